"""Journeys of numbers under the user's locale: a program started under a
locale whose decimal mark is a comma (de_DE.UTF-8 in every category) reads
the reals of a scene's script with a decimal point, and the exported movie
computes and traces them as it does under the C locale.

(The module is not named locale.py: the journeys' folder comes first on
Python's path, and a module of that name would hide the standard library's
locale, which subprocess needs.)"""
import os
import subprocess

import readers
from context import eventually, export_movie, is_focused
from driver import JourneyFailure, wait_until
from scripts import play_movie

SCRIPT = 'var a = 1.5; trace("a=" + a); trace("b=" + (0.25 * 4)); trace("c=" + (2.75 + 1));'
TRACES = ["a=1.5", "b=1", "c=3.75"]
# The push of the double 1.5 as the movie holds it: type 6, the high word
# first, each word little endian.
PUSHED_ONE_AND_A_HALF = bytes([6, 0x00, 0x00, 0xF8, 0x3F, 0x00, 0x00, 0x00, 0x00])


def decimal_comma_locale(c):
    """The environment of a program under de_DE.UTF-8, made with localedef
    (Debian package locales) into a folder of the journey's own."""
    locales = c.path("locales")
    os.makedirs(locales, exist_ok=True)
    made = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", os.path.join(locales, "de_DE.UTF-8")],
                          capture_output=True, text=True)
    if made.returncode != 0:
        raise JourneyFailure(f"localedef could not make de_DE.UTF-8 (Debian package locales): {made.stderr[-500:]}")
    return {"LOCPATH": locales, "LANG": "de_DE.UTF-8", "LC_ALL": "de_DE.UTF-8"}


def journey_decimal_comma(c):
    """Under LANG and LC_ALL de_DE.UTF-8 the Scene tab's Action page takes a
    script with reals; the exported movie pushes 1.5 as a double and, in the
    tests' player, traces a=1.5, b=1 and c=3.75 (a decimal comma would have
    read 1.5 as 1, 0.25 as 0 and 2.75 as 2)."""
    s = c.start(env=decimal_comma_locale(c))
    c.open_tab(s.find(s.frame, "page tab", "Scene", what="the properties panel's Scene tab"))
    c.open_tab(s.find(s.frame, "page tab", "Action", what="the Scene tab's Action page"))
    editor = s.find(s.frame, None, "ActionScript", what="the script editor on the Action tab")
    s.click(editor)
    wait_until(lambda: is_focused(editor), 10, what="the script editor to take the keyboard")
    s.keys("ctrl+a")
    s.type_text(SCRIPT)
    eventually(lambda: editor.queryText().getText(0, -1) == SCRIPT, 5, what="the script in the editor")
    typed = editor.queryText().getText(0, -1)
    c.check(typed == SCRIPT, f"the editor holds {typed!r}, not the typed script")
    s.screenshot("script-typed")

    movie = export_movie(c, "decimal-comma.swf")
    c.check(PUSHED_ONE_AND_A_HALF in readers.Swf(movie).body, "the exported movie pushes no double 1.5")
    played = play_movie(c, movie, until=TRACES[-1])
    if played is None:
        c.fail("the movie player could not run the exported movie")
    else:
        traces = played.get("traces", [])
        ours = [t for t in traces if t[:2] in ("a=", "b=", "c=")]
        c.check(ours == TRACES, f"the exported movie traced {traces}, not {TRACES}")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")
