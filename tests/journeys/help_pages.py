"""Journeys of the help: F1 on the stage and in the script editor, and the
Help menu's commands, each open the page the program means, at its anchor,
from the help that ships with the program (beside the built program, or in
the installed prefix). Addresses go to the desktop's opener (xdg-open); a
stand-in of it on the program's PATH writes down each address it is given."""
import os
import re
import stat
import urllib.parse

import pyatspi

from context import eventually, export_movie, is_focused
from driver import JourneyFailure, wait_until, walk
from scripts import play_traces


def stand_in_browser(c):
    """A folder with an xdg-open that notes its arguments, one a line, in a
    log; the program's environment with that folder first on its PATH."""
    folder = c.path("stand-in-browser")
    os.makedirs(folder, exist_ok=True)
    log = os.path.join(folder, "opened.log")
    opener = os.path.join(folder, "xdg-open")
    with open(opener, "w") as script:
        script.write(f'#!/bin/sh\nfor a in "$@"; do printf "%s\\n" "$a" >> "{log}"; done\n')
    os.chmod(opener, os.stat(opener).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
    return log, {"PATH": folder + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin")}


def opened(log):
    try:
        with open(log) as lines:
            return [line.strip() for line in lines if line.strip()]
    except FileNotFoundError:
        return []


def next_opened(c, log, before, what):
    """The next address the program hands the opener; None (a failed check)
    when none comes, with what the program said instead."""
    try:
        return wait_until(lambda: opened(log)[before] if len(opened(log)) > before else None, 15,
                          what=f"{what} to open an address")
    except JourneyFailure:
        said = c.messages(timeout=2)
        c.fail(f"{what} opened nothing; the program said {said}")
        return None


def check_page(c, address, page, anchor, what):
    """The address is a file of the shipped help: the page asked for, at the
    anchor asked for, which the page has; installed, it lies in the prefix."""
    url = urllib.parse.urlsplit(address or "")
    path = urllib.parse.unquote(url.path)
    c.check(url.scheme == "file" and path.endswith("/help/" + page),
            f"{what} opened {address!r}, not the help page {page}")
    c.check(url.fragment == anchor, f"{what} opened {address!r}: anchor {url.fragment!r}, not {anchor!r}")
    c.check(os.path.isfile(path), f"{what} opened the page {path}, which does not exist")
    if c.installed:
        prefix = os.path.dirname(os.path.dirname(os.path.abspath(c.program)))
        c.check(path.startswith(os.path.join(prefix, "share", "tavisto", "help") + "/"),
                f"the installed program opened {path}, outside its prefix {prefix}")
    if anchor and os.path.isfile(path):
        with open(path, encoding="utf-8") as text:
            ids = set(re.findall(r'\s(?:id|name)="([^"]+)"', text.read()))
        c.check(anchor in ids, f"the page {path} has no anchor {anchor!r}")


def journey_help(c):
    """F1 with the stage focused opens the stage's page; F1 in a dialog the
    dialog's; F1 in the script editor with the caret on a word opens the
    script reference at that word; Help > Help Topics, Tutorial and View
    Samples open theirs; the Three Scenes sample the samples page links to
    opens, and its exported movie plays to its third scene's trace."""
    log, env = stand_in_browser(c)
    s = c.start(env=env)

    s.move(*c.stage_point(0.85, 0.15))
    s.xdotool("click", 1)
    eventually(lambda: is_focused(c.stage_viewport()), 5, what="the stage to take the keyboard")
    s.keys("F1")
    address = next_opened(c, log, 0, "F1 on the stage")
    s.screenshot("f1-stage")
    check_page(c, address, "interface/stage.htm", "", "F1 on the stage")

    for number, (item, page) in enumerate((("Help Topics", "index.htm"), ("Tutorial...", "tutorial/overview.htm"),
                                           ("View Samples...", "samples/index.htm"))):
        s.menu("Help", item)
        address = next_opened(c, log, 1 + number, f"Help > {item}")
        check_page(c, address, page, "", f"Help > {item}")
    samples_page = urllib.parse.unquote(urllib.parse.urlsplit(address or "").path)

    # A dialog's F1 opens the page of the dialog, a sheet's that of the
    # page it shows.
    for number, (path, title, page) in enumerate(((("View", "Edit Grid..."), "^Grid$", "dialog/grid.htm"),
                                                  (("Tools", "Options..."), "^Options$", "dialog/options.htm"))):
        s.menu(*path)
        dialog = s.window(title, 15)
        s.focus_window(dialog)
        eventually(lambda: dialog.getState().contains(pyatspi.STATE_ACTIVE) and
                   any(is_focused(n) for n in walk(dialog)), 5, what=f"the {title.strip('^$')} dialog's keyboard")
        s.keys("F1")
        address = next_opened(c, log, 4 + number, f"F1 in the {title.strip('^$')} dialog")
        s.screenshot("f1-dialog")
        check_page(c, address, page, "", f"F1 in the {title.strip('^$')} dialog")
        s.keys("Escape")
        wait_until(lambda: dialog not in s.windows(), 10, what="the dialog to close")

    open_sample(c, samples_page)

    # The Scene tab's Action page: a word typed, the caret left on it.
    c.open_tab(s.find(s.frame, "page tab", "Scene", what="the properties panel's Scene tab"))
    c.open_tab(s.find(s.frame, "page tab", "Action", what="the Scene tab's Action page"))
    editor = s.find(s.frame, None, "ActionScript", what="the script editor on the Action tab")
    s.click(editor)
    wait_until(lambda: is_focused(editor), 10, what="the script editor to take the keyboard")
    s.keys("ctrl+a")
    s.type_text("gotoAndPlay(2);")
    s.keys("Home", "Right", "Right", "Right")
    s.keys("F1")
    address = next_opened(c, log, 6, "F1 in the script editor")
    s.screenshot("f1-script")
    check_page(c, address, "as/index.htm", "gotoAndPlay", "F1 in the script editor")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


def open_sample(c, samples_page):
    """The samples page's Three Scenes document, where its link leads (the
    program's data folder): File > Open shows it, and its exported movie
    plays its three scenes up to the third one's trace."""
    s = c.session
    links = []
    if os.path.isfile(samples_page):
        with open(samples_page, encoding="utf-8") as text:
            links = re.findall(r'href="([^"]*Three%20Scenes\.zva)"', text.read())
    c.check(links, f"the samples page {samples_page} has no link to the Three Scenes sample")
    if not links:
        return
    sample = os.path.normpath(os.path.join(os.path.dirname(samples_page), urllib.parse.unquote(links[0])))
    c.check(os.path.isfile(sample), f"the samples page links to {sample}, which does not exist")
    if c.installed:
        prefix = os.path.dirname(os.path.dirname(os.path.abspath(c.program)))
        c.check(sample.startswith(os.path.join(prefix, "share", "tavisto", "Samples") + "/"),
                f"the installed samples page leads to {sample}, outside the prefix {prefix}")
    if not os.path.isfile(sample):
        return
    s.menu("File", "Open...")
    s.file_dialog("Open", sample)
    wait_until(lambda: "Three Scenes.zva" in s.title(), 15, what="the sample to open")
    s.screenshot("sample-open")
    said = c.messages(timeout=1)
    c.check(not said, f"opening the sample said {said}")
    if c.installed:
        return
    movie = export_movie(c, "three-scenes.swf")
    # Two scenes of effects play first: about seven seconds.
    traces = play_traces(c, movie, "The third scene begins.", wait=20000)
    if traces is None:
        c.fail("the movie player could not run the exported sample")
    else:
        c.check("The third scene begins." in traces, f"the exported sample traced {traces}")
