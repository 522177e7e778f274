"""The keyboard after the program's other windows: right after each export
(File > Export Movie... and Ctrl+E, as SWF, animated GIF and AVI), Publish,
a closed Preview, an Import and Fast Export, without a click into the main
window, Ctrl+S saves the document and Ctrl+Z or Ctrl+Y takes the next edit:
the main window is active again and the stage has the keyboard back. A
Preview takes the keyboard as it opens: Escape closes it without a click.
Walked without a window manager, and under one (Openbox) in a German
locale."""
import os
import re
import shutil
import subprocess

import pyatspi

import readers
from context import draw_rectangle, eventually, export_movie, is_focused, written_whole
from driver import JourneyFailure, is_showing, node_name, scaled, wait_until
from locale_numbers import decimal_comma_locale
from pending_edits import mtime, send_close, written_anew
from templates_and_wizards import publish_movie


def window_active(window):
    """Whether the window is the active one, as a screen reader sees it."""
    try:
        return window.getState().contains(pyatspi.STATE_ACTIVE)
    except Exception:
        return False


def frame_active(s):
    """Whether the main window is the active one, as a screen reader sees it."""
    return window_active(s.frame)


def start_window_manager(c):
    """Openbox on the journey's X server, with a home of the journey's own;
    the process, once it has taken the screen (_NET_SUPPORTING_WM_CHECK on
    the root window)."""
    home = c.path("wm-home")
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_DATA_HOME=os.path.join(home, "data"))
    log = open(c.path("openbox.log"), "wb")
    process = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=log, stderr=subprocess.STDOUT)
    log.close()

    def running():
        if process.poll() is not None:
            raise JourneyFailure(f"openbox ended at start with status {process.returncode}")
        found = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True,
                               env=env).stdout
        return "window id" in found
    wait_until(running, 20, what="the window manager to take the screen")
    return process


class Rounds:
    """The document a.zva with two rectangles, the second of which the
    second shortcut of each round takes away (Ctrl+Z) or brings back
    (Ctrl+Y): what each Ctrl+S must save is known."""

    def __init__(self, c):
        self.c = c
        self.s = c.session
        self.path = c.path("a.zva")
        self.shapes = 2
        # Shapes an import added besides the rectangles (at least one).
        self.imported = False

    def after(self, step):
        """Ctrl+S and then the next edit's key, pressed at once after step
        ended, without a click or a focus given to the main window."""
        c, s = self.c, self.s
        before = mtime(self.path)
        s.keys("ctrl+s")
        saved = eventually(lambda: written_anew(self.path, before) and not s.title().endswith("*"), 10,
                           what=f"Ctrl+S after {step} to save a.zva")
        s.screenshot(f"ctrl-s after {step}")
        if c.check(saved, f"Ctrl+S right after {step} did not save a.zva (title '{s.title()}')"):
            count = readers.Document(self.path).count(readers.SHAPE)
            right = count > self.shapes if self.imported else count == self.shapes
            c.check(right, f"Ctrl+S after {step} saved {count} shapes, the document holds "
                           f"{'more than ' if self.imported else ''}{self.shapes}")
        c.check(frame_active(s), f"after {step} the main window is not the active one")
        stage = c.stage_viewport()
        c.check(is_focused(stage), f"after {step} the stage does not have the keyboard back")
        if not saved:
            # The rest of the journey needs the document saved: the menu does it.
            s.menu("File", "Save")
            wait_until(lambda: written_anew(self.path, before) and not s.title().endswith("*"), 20,
                       what="File > Save to save a.zva")
        # The second shortcut: the document changes again for the next round.
        # (After an import Ctrl+Z takes the import away: Redo has nothing.)
        key, item = ("ctrl+z", "Undo") if self.shapes == 2 or self.imported else ("ctrl+y", "Redo")
        s.keys(key)
        taken = eventually(lambda: s.title().endswith("*"), 10, what=f"{key} after {step} to change the document")
        if not c.check(taken, f"{key} right after {step} and Ctrl+S changed nothing (title '{s.title()}')"):
            s.menu("Edit", item)
            c.modified(f"Edit > {item}")
        self.shapes = 1 if self.shapes == 2 else 2


def walk_rounds(c):
    s = c.session
    draw_rectangle(c, 0.1, 0.2, 0.25, 0.25)
    draw_rectangle(c, 0.55, 0.55, 0.25, 0.25)
    saved = c.save_as("a.zva")
    c.check(saved.count(readers.SHAPE) == 2, f"a.zva holds {saved.element_types()}, not two shapes")
    rounds = Rounds(c)
    # The first change, from the menu: the rounds start modified.
    s.menu("Edit", "Undo")
    c.modified("Edit > Undo")
    rounds.shapes = 1

    def menu_export(name):
        export_movie(c, name)

    menu_export("a.swf")
    rounds.after("File > Export Movie... (SWF)")

    export_movie(c, "b.swf", lambda: s.keys("ctrl+e"))
    rounds.after("Ctrl+E (SWF)")

    menu_export("a.gif")
    rounds.after("File > Export Movie... (GIF)")

    menu_export("a.avi")
    rounds.after("File > Export Movie... (AVI)")

    published = c.path("published.swf")
    publish_movie(s, published)
    c.check(written_whole(published), "Publish wrote no published.swf")
    rounds.after("File > Publish...")

    s.menu("File", "Preview")
    preview = s.window("^Preview", 30)
    s.screenshot("preview")
    send_close(s, "^Preview")
    wait_until(lambda: preview not in s.windows() or not is_showing(preview), 20, what="the preview to close")
    rounds.after("closing File > Preview")

    # The preview takes the keyboard as it opens: Escape, pressed without a
    # click into it, closes it at once.
    s.menu("File", "Preview")
    preview = s.window("^Preview", 30)
    s.screenshot("preview-again")
    active = eventually(lambda: window_active(preview), 10, what="the preview to take the keyboard")
    c.check(active is not None, "the preview opened by File > Preview is not the active window")
    s.keys("Escape")
    closed = eventually(lambda: preview not in s.windows() or not is_showing(preview), 10,
                        what="Escape to close the preview it opened")
    s.screenshot("preview-escape")
    if not c.check(closed is not None, "Escape right after File > Preview opened it did not close the preview"):
        send_close(s, "^Preview")
        wait_until(lambda: preview not in s.windows() or not is_showing(preview), 20, what="the preview to close")
    rounds.after("Escape in File > Preview")

    # Fast Export writes to the last movie's path again (Publish's).
    movies = {name: mtime(c.path(name)) for name in os.listdir(c.work) if name.endswith(".swf")}

    def fast_exported():
        written = [name for name, before in movies.items() if written_anew(c.path(name), before)]
        return written and all(written_whole(c.path(name)) for name in written) and not any(
            re.search("Export|Progress", node_name(w)) for w in s.windows() if w != s.frame)
    s.menu("File", "Fast Export")
    wait_until(fast_exported, 60, what="Fast Export to write the last movie again")
    rounds.after("File > Fast Export")

    # An SVG drawing imported: a shape more in what Ctrl+S saves.
    svg = c.path("square.svg")
    with open(svg, "w") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300">'
                '<rect x="100" y="80" width="120" height="120" fill="#30c060"/></svg>')
    s.menu("File", "Import...")
    s.file_dialog("Import|Open", svg)
    found = c.messages(timeout=1.0)
    c.check(not found, f"importing square.svg gave: {found}")
    rounds.imported = True
    rounds.after("File > Import...")

    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


def journey_keys_after_windows(c):
    """Without a window manager: no one but the program gives the keyboard
    back to its main window."""
    c.start()
    walk_rounds(c)


def journey_keys_after_windows_wm(c):
    """Under Openbox and de_DE.UTF-8: the window manager activates windows
    itself, and the program's own activation goes through it."""
    if not shutil.which("openbox"):
        raise JourneyFailure("no window manager: openbox (Debian package openbox) is missing")
    manager = start_window_manager(c)
    try:
        c.start(env=decimal_comma_locale(c))
        walk_rounds(c)
    finally:
        manager.terminate()
        try:
            manager.wait(scaled(10))
        except subprocess.TimeoutExpired:
            manager.kill()
            manager.wait()
