"""Journeys of the script editor on the Scene tab's Action page: a script
typed, checked and traced by the exported movie, and the editor's member
hints and the tooltip of a line marked with an error."""
import os
import subprocess

from context import eventually, export_movie, is_focused
from driver import JourneyFailure, children, extents, role_name, scaled, wait_until


# ---------------------------------------------------------------- the ActionScript editor

SCRIPT_TRACE = "h68-journey"


def play_traces(c, movie, until, wait=5000):
    """What the movie traces in the tests' player (tests/support/player in
    the build tree, installed there with npm on first use) within wait
    milliseconds; None when the player cannot run."""
    played = play_movie(c, movie, until, wait)
    return None if played is None else played.get("traces", [])


def play_movie(c, movie, until=None, wait=5000, click=None, picture=None):
    """The player's account of the movie (loaded, error, traces, problems),
    played until it traced until or for wait milliseconds; with click (x, y
    in the movie's pixels) the mouse is pressed and released there once it
    plays; with picture (a folder, and the player's width and height), the
    stage as it showed then, in "png". None when the player cannot run."""
    # The screenshots go to journeys/<name> of the build tree, also for an
    # installed program.
    build = os.path.abspath(os.path.join(c.shots, "..", ".."))
    folder = os.path.join(build, "tests", "support", "player")
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "player")
    if not os.path.isdir(os.path.join(folder, "node_modules")):
        os.makedirs(folder, exist_ok=True)
        for name in ("package.json", "package-lock.json", "play.mjs"):
            with open(os.path.join(source, name), "rb") as src, open(os.path.join(folder, name), "wb") as dst:
                dst.write(src.read())
        subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=folder, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=scaled(600))
    if not os.path.exists(os.path.join(folder, "play.mjs")):
        return None
    # The player scales its wait by TESSEL_DEADLINE_FACTOR itself (it has
    # this environment).
    command = ["node", os.path.join(folder, "play.mjs"), "--wait", str(wait)]
    if until is not None:
        command += ["--until", until]
    if click is not None:
        command += ["--click", f"{click[0]},{click[1]}"]
    if picture is not None:
        folder_of_pictures, width, height = picture
        command += ["--png", folder_of_pictures, "--size", f"{width}x{height}"]
    result = subprocess.run(command + [movie], capture_output=True, text=True, timeout=scaled(300))
    import json
    for line in result.stdout.splitlines():
        try:
            return json.loads(line)
        except ValueError:
            continue
    return None


def member_list(s):
    """The editor's member list: a window of its own beside the main one."""
    return [w for w in s.windows() if w != s.frame and role_name(w) != "alert"]


def journey_script_editor(c):
    """The Scene tab's Action tab: a script typed into the editor (the
    member list shows after a dot and is left with Escape), Save As commits
    it; the saved document holds the script as the scene's enter script,
    and the exported movie traces it."""
    s = c.start()
    tab = s.find(s.frame, "page tab", "Scene", what="the properties panel's Scene tab")
    c.open_tab(tab)
    c.open_tab(s.find(s.frame, "page tab", "Action", what="the Scene tab's Action page"))
    editor = s.find(s.frame, None, "ActionScript", what="the script editor on the Action tab")
    s.click(editor)
    wait_until(lambda: is_focused(editor), 10, what="the script editor to take the keyboard")
    s.type_text("_root.")
    eventually(lambda: member_list(s), 5, what="the member list")
    s.screenshot("member-list")
    s.keys("Escape")
    # A script with an error on its third line: Check Syntax lists it in
    # the Output pane.
    s.keys("ctrl+a")
    for line in ("a = 1;", "b = 2;", "c = = ;"):
        s.type_text(line)
        s.keys("Return")
    s.click(s.find(s.frame, None, "Check Syntax", what="the Check Syntax button"))
    try:
        wait_until(lambda: any("line3:" in t for t in s.texts(s.frame)) or None, 20,
                   what="the error of line 3 in the Output pane")
        c.check(True, "")
    except JourneyFailure:
        c.fail("the Output pane does not list an error of line 3")
    s.screenshot("syntax-error")
    c.open_tab(s.find(s.frame, "page tab", "Scene", what="the Scene tab again"))
    editor = s.find(s.frame, None, "ActionScript", what="the script editor again")
    s.click(editor)
    s.keys("ctrl+a")
    s.type_text(f'trace("{SCRIPT_TRACE}");')
    eventually(lambda: editor.queryText().getText(0, -1) == f'trace("{SCRIPT_TRACE}");', 5,
               what="the script in the editor")
    s.screenshot("script-typed")
    document = c.save_as("script.zva")
    script = f'trace("{SCRIPT_TRACE}");'
    c.check(document is not None and document.holds_text(script),
            "the saved document does not hold the typed script")
    movie = export_movie(c, "script.swf")
    traces = play_traces(c, movie, SCRIPT_TRACE)
    if traces is None:
        c.fail("the movie player could not run the exported movie")
    else:
        c.check(SCRIPT_TRACE in traces, f"the exported movie traced {traces}")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


# ---------------------------------------------------------------- the script editor's own hints and tooltip

def journey_script_hints(c):
    """The Scene tab's Action tab: a variable declared as an Array and then,
    back on its line, retyped as a String; "s." lists the String members
    ("cha" selects charAt, Enter completes it). Check Syntax marks a line with
    an error; the mouse resting on that line shows its message in a
    tooltip. The saved document holds the completed call."""
    s = c.start()
    c.open_tab(s.find(s.frame, "page tab", "Scene", what="the properties panel's Scene tab"))
    c.open_tab(s.find(s.frame, "page tab", "Action", what="the Scene tab's Action page"))
    editor = s.find(s.frame, None, "ActionScript", what="the script editor on the Action tab")
    s.click(editor)
    wait_until(lambda: is_focused(editor), 10, what="the script editor to take the keyboard")
    s.keys("ctrl+a")
    s.type_text("var s:Array;")
    s.keys("Return")
    s.type_text("s.")
    eventually(lambda: member_list(s), 5, what="the Array members")
    s.keys("Escape")
    s.keys("BackSpace", "BackSpace")
    # Back on the first line: Array becomes String.
    s.keys("ctrl+Home", "End", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace")
    s.type_text("String;")
    s.keys("ctrl+End")
    s.type_text("s.cha")
    eventually(lambda: member_list(s), 5, what="the String members")
    s.screenshot("string-members")
    s.keys("Return")
    s.type_text("(0);")
    s.keys("Return")
    s.type_text("c = = ;")
    s.click(s.find(s.frame, None, "Check Syntax", what="the Check Syntax button"))
    listed = wait_until(lambda: next((t for t in s.texts(s.frame) if t.startswith("line3:")), None), 20,
                        what="the error of line 3 in the Output pane")
    message = listed[len("line3:"):].strip()
    # The Output pane came to the front: back to the Scene tab.
    c.open_tab(s.find(s.frame, "page tab", "Scene", what="the Scene tab again"))
    # The third line's text row lies two and a half lines below the editor's
    # top; the line height depends on the font found, so a few are tried,
    # each given time to rest.
    editor = s.find(s.frame, None, "ActionScript", what="the script editor after Check Syntax")
    x, y, w, h = extents(editor)

    # The tip is a top-level window of its own: every one is looked at, shown
    # or not (on a loaded machine the bus may report the tip's window before
    # its showing state), and only this error's tip carries its message. The
    # main window's tree is not walked: on a loaded machine, walking it while
    # the mouse rests keeps the tip from showing.
    def tip():
        for w in children(s.app):
            if role_name(w) in ("tool tip", "tooltip") and message in " ".join(s.texts(w)):
                return w
        return None
    shown = None
    for line in (15, 14, 16, 13, 17, 18):
        s.move(x + 80, y + 2 * line + line // 2)
        # The tip shows after a rest of 250 ms; a loaded machine takes longer
        # to show it and to expose it on the accessibility bus.
        shown = eventually(tip, 3, what=f"the tooltip with line {line}'s rest")
        if shown is not None:
            break
    c.check(shown is not None, f"resting the mouse on the marked line shows no tooltip with {message!r}")
    s.screenshot("error-tooltip")
    s.click(editor)
    s.keys("ctrl+End", "shift+Home", "BackSpace", "BackSpace")
    eventually(lambda: "c = =" not in editor.queryText().getText(0, -1), 5, what="the marked line to be removed")
    document = c.save_as("script-hints.zva")
    c.check(document is not None and document.holds_text("s.charAt(0);"),
            "the saved document does not hold the completed call s.charAt(0);")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


# ---------------------------------------------------------------- members of the built-in objects, Check Syntax's verdict

def journey_script_members(c):
    """The Scene tab's Action tab: "Math." lists the Math members ("flo"
    and Enter complete floor), Ctrl+Space lists the global functions for
    the word typed so far ("getTim" and Enter complete getTimer). Check
    Syntax on the clean script reports "No error found." in the Output pane
    and opens no message box. The saved document holds both completed
    calls."""
    s = c.start()
    c.open_tab(s.find(s.frame, "page tab", "Scene", what="the properties panel's Scene tab"))
    c.open_tab(s.find(s.frame, "page tab", "Action", what="the Scene tab's Action page"))
    editor = s.find(s.frame, None, "ActionScript", what="the script editor on the Action tab")
    s.click(editor)
    wait_until(lambda: is_focused(editor), 10, what="the script editor to take the keyboard")

    def text():
        return editor.queryText().getText(0, -1)
    s.keys("ctrl+a")
    s.type_text("var n = Math.")
    eventually(lambda: member_list(s), 5, what="the Math members after the dot")
    c.check(bool(member_list(s)), "typing \"Math.\" shows no member list")
    s.type_text("flo")
    s.screenshot("math-members")
    s.keys("Return")
    eventually(lambda: "Math.floor" in text(), 5, what="floor to be completed")
    s.type_text("(2.5);")
    s.keys("Return")
    s.type_text("var t = getTim")
    s.keys("ctrl+space")
    eventually(lambda: member_list(s), 5, what="the member list after Ctrl+Space")
    c.check(bool(member_list(s)), "Ctrl+Space shows no member list")
    s.screenshot("ctrl-space-members")
    s.keys("Return")
    eventually(lambda: "getTimer" in text(), 5, what="getTimer to be completed")
    s.type_text("();")
    eventually(lambda: "getTimer();" in text(), 5, what="the typed call to reach the editor")
    c.check("var n = Math.floor(2.5);" in text() and "var t = getTimer();" in text(),
            f"the editor holds {text()!r}")

    s.click(s.find(s.frame, None, "Check Syntax", what="the Check Syntax button"))
    reported = eventually(lambda: any(t.strip() == "No error found." for t in s.texts(s.frame)), 20,
                          what="the clean check's verdict in the Output pane")
    boxes = c.messages(timeout=1.5)
    c.check(reported, "the clean check's verdict is not in the Output pane")
    c.check(not boxes, f"the clean check opened message boxes {boxes}")
    s.screenshot("check-syntax-output")

    c.open_tab(s.find(s.frame, "page tab", "Scene", what="the Scene tab again"))
    document = c.save_as("script-members.zva")
    c.check(document is not None and document.holds_text("Math.floor(2.5);") and
            document.holds_text("getTimer();"),
            "the saved document does not hold the completed calls")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")
