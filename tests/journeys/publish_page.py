"""The published page in a browser of today: a rectangle of a chosen colour
published by File > Publish... into a new HTML page, which gets the movie
and the player the program bundles beside it, and shows the rectangle when
a browser opens it from a web server (tests/support/player/page.mjs)."""
import json
import os
import re
import shutil
import subprocess
from urllib.parse import unquote

from context import FILL, eventually
from driver import JourneyFailure, wait_until
from templates_and_wizards import publish_wizard, set_field

HERE = os.path.dirname(os.path.abspath(__file__))
PLAYER_SOURCE = os.path.join(HERE, "..", "support", "player")
# The files of the player's folder that the tests' programs take.
PLAYER_FILES = ("package.json", "package-lock.json", "play.mjs", "page.mjs")
PLAYER_PACKAGES = ("@ruffle-rs/ruffle", "playwright-core")


def page_viewer(c):
    """The folder of the tests' headless browser with its npm packages, set up
    as the C++ tests set it up (tests/support/external_tools.cpp): in the
    build tree that TESSEL_JOURNEY_PLAYER_WORK names, under one lock with
    them, the packages installed again only when their lock file changed;
    without it in the journey's own folder. None, with the reason recorded,
    when node, npm, flock or the browser are missing or the install fails."""
    missing = [tool for tool in ("node", "npm", "flock") if not shutil.which(tool)]
    browser = os.environ.get("CHROMIUM") or "/usr/bin/chromium"
    if not os.path.exists(browser):
        missing.append(f"the browser {browser} (Debian package chromium)")
    if missing:
        c.fail("the page cannot be opened in a browser: missing " + ", ".join(missing))
        return None
    work = os.environ.get("TESSEL_JOURNEY_PLAYER_WORK") or c.path("player")
    os.makedirs(work, exist_ok=True)
    script = "set -e; "
    for name in PLAYER_FILES:
        source = os.path.join(PLAYER_SOURCE, name)
        script += f"cmp -s '{source}' '{name}' || cp '{source}' '{name}'; "
    present = " && ".join(f"[ -d 'node_modules/{package}' ]" for package in PLAYER_PACKAGES)
    script += (f"if ! {{ {present} && cmp -s package-lock.json .installed-lock.json; }}; then "
               "npm ci --no-audit --no-fund --silent; cp package-lock.json .installed-lock.json; fi")
    done = subprocess.run(["flock", ".install.lock", "sh", "-c", script], cwd=work, capture_output=True, text=True)
    if done.returncode != 0 or not all(os.path.isdir(os.path.join(work, "node_modules", p)) for p in PLAYER_PACKAGES):
        c.fail(f"the browser's packages did not install in {work}: {(done.stdout + done.stderr)[-600:]}")
        return None
    return os.path.join(work, "page.mjs")


def show_page(c, viewer, page, colour):
    """The page in the headless browser until it shows the colour (the
    viewer's own wait, stretched by the deadline factor): its JSON answer,
    and its last look kept as the step's screenshot."""
    s = c.session
    s.step += 1
    picture = os.path.join(s.shots, f"{s.step:02d}-page-in-browser.png")
    with open(os.path.join(s.shots, "steps.txt"), "a") as steps:
        steps.write(f"{s.step:02d} page in a browser\n")
    done = subprocess.run(["node", viewer, "--colour", colour, "--png", picture, "--pixels", "500", page],
                          capture_output=True, text=True)
    for line in reversed(done.stdout.splitlines()):
        if line.startswith("{"):
            return json.loads(line)
    raise JourneyFailure(f"the page viewer gave no answer (exit {done.returncode}): "
                         f"{(done.stdout + done.stderr)[-600:]}")


def journey_publish_page(c):
    """A rectangle filled with the Tool tab's colour, File > Publish...,
    "Insert Flash movie to HTML file" into a page that does not exist yet:
    after Yes to creating it, Insert and Save write a whole page beside the
    movie and the player's files, which keeps the object and embed of the
    movie and loads the player from beside it; a browser that opens the page
    from a web server shows the rectangle's colour."""
    s = c.start()
    c.choose_tool("Rectangle")
    c.choose_colours_on_tool_tab()
    s.drag(c.stage_point(0.25, 0.25), c.stage_point(0.75, 0.75))
    eventually(lambda: s.title().endswith("*"), 5, what="the rectangle to be drawn")
    site = c.path("site")
    os.makedirs(site, exist_ok=True)
    page = os.path.join(site, "index.html")

    wizard = publish_wizard(s)
    s.click(s.find(wizard, "radio button", "Insert Flash movie (*.swf) to HTML file", what="the insert choice"))
    s.press_button(wizard, "Next >")
    s.find(wizard, "label", "HTML Options", what="the HTML options page")
    s.press_button(wizard, "Next >")
    combo = s.find(wizard, "combo box", "HTML file", what="the HTML file box")
    edits = [n for n in s.find_all(combo, "text")]
    set_field(s, edits[0] if edits else combo, page)
    s.press_button(wizard, "Next >")
    asked = c.messages(timeout=10, answer=("Yes",),
                       until=lambda: s.find(wizard, "text", "HTML file text", timeout=0))
    c.check(any("does not exist. Create now?" in text for text in asked), f"creating the new page asked {asked}")
    editor = s.find(wizard, "text", "HTML file text", what="the HTML editor")

    def html_shown():
        return editor.queryText().getText(0, -1)
    s.press_button(wizard, "Insert")
    eventually(lambda: "</object>" in html_shown(), 10, what="the code to be inserted")
    s.screenshot("publish-page-inserted")
    s.press_button(wizard, "Save")
    # The page is written last, once the movie and the player are beside it.
    wait_until(lambda: os.path.getsize(page) > 0, 120, what="the page to be saved")
    s.press_button(wizard, "Next >")
    wait_until(lambda: s.find(wizard, "label", "Wizard Finished", timeout=0), 20, what="the wizard's last page")
    s.press_button(wizard, "Finish")
    wait_until(lambda: wizard not in s.windows(), 20, what="the wizard to close")

    # Beside the page: the movie its code names and the player's files.
    with open(page, "rb") as f:
        saved = f.read().decode("utf-8", "replace")
    source = re.search(r'<embed src="([^"]+)"', saved)
    c.check(source and os.path.isfile(os.path.join(site, unquote(source.group(1)))),
            f"the page's embed names no movie beside it: {saved[:400]!r}")
    folder = os.path.join(site, "ruffle")
    beside = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    c.check(any(name.endswith(".wasm") for name in beside) and "ruffle.js" in beside,
            f"the player's folder beside the page holds {beside}")
    # The page keeps the object and embed the code gives, and loads the
    # player before its body.
    head = saved.split("</head>")[0]
    c.check('<script src="ruffle/ruffle.js"></script>' in head, f"the page's head does not load the player: {head!r}")
    c.check("<object classid=" in saved and "</object>" in saved, "the page lost its object and embed")

    viewer = page_viewer(c)
    if viewer is not None:
        shown = show_page(c, viewer, page, FILL)
        c.check(shown["shown"], f"a browser showed the page without the rectangle's colour #{FILL}: "
                                f"{shown['pixels']} pixels of it in its last look ({shown['png']})")
        c.check(not shown["problems"], f"the browser reported {shown['problems']}")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")
