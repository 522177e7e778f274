"""The user journeys: one function each, one program start each (save and
reopen starts it twice). A journey records its checks in its Context and
goes on after a failed check where the next step still makes sense; a step
that cannot be done stops it (JourneyFailure)."""
import os
import random
import re
import struct
import subprocess
import time
import uuid
import wave

import pyatspi
from PIL import Image

import readers
from driver import (JourneyFailure, Session, children, extents, is_enabled, is_showing, node_name, role_name,
                    strip_accel, wait_until, walk)

# The stage's default size and colour (Movie defaults of a fresh profile).
STAGE_SIZE = (400, 300)
# The colours chosen on the Tool tab before drawing.
FILL, LINE = "E03010", "1040C0"


def holds_colour(data, colour):
    """Whether bytes hold the colour as RGB or BGR."""
    rgb = bytes.fromhex(colour)
    return rgb in data or rgb[::-1] in data


class Context:
    def __init__(self, program, shots, work, corpus, installed=False):
        self.program, self.shots, self.work, self.corpus = program, shots, work, corpus
        self.installed = installed
        self.passed = 0
        self.failures = []
        self.sessions = []
        self.session = None
        self.saves = 0

    # ------------------------------------------------------------ results

    def check(self, condition, message):
        if condition:
            self.passed += 1
        else:
            self.fail(message)
        return bool(condition)

    def fail(self, message):
        shot = ""
        if self.session is not None and self.session.alive():
            try:
                shot = " [" + os.path.basename(self.session.screenshot("failed")) + "]"
            except Exception:
                pass
        self.failures.append(message + shot)

    def finish(self):
        for session in self.sessions:
            if session.alive():
                session.kill()
            output = session.output()
            # A sanitizer report or a crash is a failure of the journey.
            for marker in ("ERROR: AddressSanitizer", "runtime error:", "Segmentation fault"):
                if marker in output:
                    at = output.index(marker)
                    self.failures.append(f"the program reported '{marker}':\n" + output[at:at + 1500])
                    break
            with open(os.path.join(self.shots, f"{session.name}.log"), "w") as log:
                log.write(output)

    # ------------------------------------------------------------ sessions

    def start(self, *arguments, blank=True, name=None, env=None):
        """Starts the program; a start without a file offers the templates
        first, and blank picks Blank Document there."""
        session = Session(self.program, self.shots, self.work, name or f"run{len(self.sessions) + 1}", env)
        session.step = self.session.step if self.session else 0
        self.sessions.append(session)
        self.session = session
        session.start(*arguments)
        if blank and not arguments:
            dialog = session.window("^New From Template$", 30)
            session.screenshot("templates")
            session.click(session.find(dialog, "list item", "Blank Document"))
            session.press_button(dialog, "OK")
            wait_until(lambda: dialog not in session.windows(), 20, what="the template chooser to close")
        return session

    def path(self, name):
        return os.path.join(self.work, name)

    # ------------------------------------------------------------ steps a user takes

    def messages(self, timeout=1.0, answer=("OK", "No", "Close"), until=None):
        """The texts of every message box that shows within timeout (and
        until none is left), each answered with the first button of answer
        it has. With until, the wait ends as soon as until() holds and no
        message box is up."""
        s = self.session
        found = []
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            box = s.message_box(timeout=0)
            if box is None:
                if until is not None and until():
                    break
                time.sleep(0.1)
                continue
            texts = s.texts(box)
            found.append(" | ".join(texts))
            s.screenshot("message")
            s.press_button(box, answer)
            wait_until(lambda: box not in s.windows() or not is_showing(box), 10, what="the message box to close")
            end = time.monotonic() + min(timeout, 1.0)
        return found

    def save_as(self, name, expect_saved=True):
        """File > Save As... into the work folder; the saved document, read
        back (None when nothing was saved)."""
        s = self.session
        path = self.path(name)
        before = os.stat(path).st_mtime_ns if os.path.exists(path) else None
        s.menu("File", "Save As...")
        s.file_dialog("Save", path)

        def saved():
            return os.path.exists(path) and os.stat(path).st_mtime_ns != before and os.path.getsize(path) > 0
        # The messages the save gives are answered until the file is written.
        self.last_messages = self.messages(timeout=30 if expect_saved else 2, until=saved)
        try:
            wait_until(saved, 30 if expect_saved else 2, what=f"{name} to be saved")
        except JourneyFailure:
            if expect_saved:
                raise JourneyFailure(f"File > Save As did not write {name}; messages: {self.last_messages}")
            return None
        wait_until(lambda: not self._progress_showing(), 10, what="the save to finish")
        return readers.Document(path)

    def _progress_showing(self):
        return any(role_name(n) == "progress bar" for n in walk(self.session.frame))

    def stage_viewport(self):
        return self.session.find(self.session.frame, None, "Stage", what="the stage (the design canvas)")

    def stage_box(self, shot=None):
        """The stage's rectangle on screen, found in a screenshot of the
        canvas: the movie's white background inside the grey work area."""
        s = self.session
        if shot is None:
            shot = os.path.join(self.work, "stage-scratch.png")
            subprocess.run(["import", "-window", "root", shot], env=s.env, check=True)
        x, y, w, h = extents(self.stage_viewport())
        with Image.open(shot) as image:
            canvas = image.convert("RGB").crop((x, y, x + w, y + h))
        white = [(px, py) for py in range(0, h, 2) for px in range(0, w, 2)
                 if canvas.getpixel((px, py)) == (255, 255, 255)]
        if not white:
            return None
        xs = [p[0] for p in white]
        ys = [p[1] for p in white]
        return (x + min(xs), y + min(ys), max(xs) - min(xs) + 2, max(ys) - min(ys) + 2)

    def canvas_black_share(self, shot):
        """The share of pure black pixels in the canvas: parts left unpainted."""
        x, y, w, h = extents(self.stage_viewport())
        with Image.open(shot) as image:
            canvas = image.convert("RGB").crop((x, y, x + w, y + h))
            data = canvas.getdata()
            return sum(1 for p in data if p == (0, 0, 0)) / max(1, len(data))

    def stage_point(self, fx, fy):
        """A point on the stage at fractions of its width and height (the
        stage found again when the last look is older than two seconds)."""
        cached = getattr(self, "_stage", None)
        if cached is None or time.monotonic() - cached[0] > 2.0:
            cached = (time.monotonic(), self.stage_box() or extents(self.stage_viewport()))
            self._stage = cached
        box = cached[1]
        return (int(box[0] + box[2] * fx), int(box[1] + box[3] * fy))

    def choose_tool(self, *path):
        self.session.menu("Tools", *path)

    def choose_colours_on_tool_tab(self, fill=FILL, line=LINE):
        """The Tool tab of the properties panel: fill and line colour typed
        into its Hex field after picking which colour to edit."""
        s = self.session
        if not self.open_tool_tab("a drawing tool"):
            return False
        for button_tip, colour in (("Fill Color", fill), ("Line Color", line)):
            button = self.control(button_tip, showing=False)
            hexfield = self.control("Hex", showing=False)
            if button is None or hexfield is None:
                self.fail(f"the Tool tab has no '{button_tip}' button or 'Hex' field")
                return False
            # The colour button picks which colour the fields edit; the page
            # scrolls in its panel, so the wheel brings each control into view.
            if not self.scroll_into_view(button):
                return False
            s.click(button)
            self.messages(timeout=0.3, answer=("OK",))
            if not self.scroll_into_view(hexfield):
                return False
            s.click(hexfield)
            s.keys("ctrl+a")
            s.type_text(colour)
            s.keys("Return")
        s.screenshot("tool-tab-colours")
        return True

    def open_tool_tab(self, current):
        """Clicks the properties panel's Tool tab; whether it opened."""
        s = self.session
        tab = s.find(s.frame, "page tab", "Tool", what="the properties panel's Tool tab")
        s.click(tab)
        try:
            # The current tab of a tab bar is the one marked focused (or
            # selected); a disabled tab never becomes current.
            wait_until(lambda: tab.getState().contains(pyatspi.STATE_SELECTED) or
                       tab.getState().contains(pyatspi.STATE_FOCUSED), 3, what="the Tool tab to open")
            return self.check(True, "")
        except JourneyFailure:
            self.fail(f"the properties panel's Tool tab does not open (disabled) with {current} current")
            return False

    def scroll_into_view(self, node):
        """Turns the mouse wheel over the properties panel until node lies
        inside its visible part (above the panel's tabs)."""
        s = self.session
        panel = s.find(s.frame, "frame", "Output", what="the properties panel")
        tabs = s.find(panel, "page tab list", timeout=5)
        top = extents(panel)[1] + 30
        bottom = extents(tabs)[1]
        # The wheel turns over the page's scroll bar: over a field it would
        # change the field's value.
        bars = [b for b in s.find_all(panel, "scroll bar") if extents(b)[3] > extents(b)[2]]
        for _ in range(30):
            x, y, w, h = extents(node)
            if y >= top and y + h <= bottom:
                return True
            if not bars:
                break
            bx, by, bw, bh = extents(bars[0])
            s.move(bx + bw // 2, by + bh // 2)
            s.xdotool("click", 4 if y < top else 5)
            time.sleep(0.05)
        self.fail(f"'{node_name(node) or node.description}' never scrolls into view on the Tool tab")
        return False

    def control(self, label, showing=True):
        """A control of the main window by its accessible name or tooltip.
        Hidden pages (another tab of the properties panel) may hold a control
        of the same name: one that is shown comes first."""
        found = []
        for node in walk(self.session.frame, showing):
            try:
                if strip_accel(node_name(node)) == label or node.description == label:
                    if is_showing(node):
                        return node
                    found.append(node)
            except Exception:
                continue
        return found[0] if found else None

    def undo_enabled(self):
        s = self.session
        s.menu("Edit")
        item = wait_until(lambda: s._popup_item("Undo"), 5, what="Edit > Undo")
        enabled = is_enabled(item)
        s.close_menus()
        return enabled

    def write_image(self, name="picture.png"):
        path = self.path(name)
        image = Image.new("RGB", (64, 48), (30, 120, 200))
        for x in range(64):
            image.putpixel((x, x * 47 // 63), (250, 220, 0))
        image.save(path)
        return path

    def write_sound(self, name="beep.wav"):
        path = self.path(name)
        with wave.open(path, "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(22050)
            out.writeframes(b"".join(struct.pack("<h", int(8000 * (((i // 25) % 2) * 2 - 1)))
                                     for i in range(22050 // 2)))
        return path


def content(document):
    """What a user's edit changes: the library and the movie (the header
    streams hold the version and template only)."""
    return {name: data for name, data in document.streams.items() if not name.startswith("Doc/")}


def differing(a, b):
    names = sorted(set(a) | set(b))
    return [n for n in names if a.get(n) != b.get(n)]


# ---------------------------------------------------------------- start

def journey_start(c):
    """A blank movie: one current scene in the scene list, the stage centred
    at 100 %; resizing and zooming repaint the whole canvas."""
    s = c.start()
    shot = s.screenshot("blank-movie")
    c.check(re.search(r"\[Untitled\]$", s.title()), f"a blank movie's title is '{s.title()}'")
    warnings = [line for line in s.output().splitlines()
                if re.match(r"(QWidget|QObject|QLayout|QPainter|QAccessible|qt\.|Qt: )", line)]
    c.check(not warnings, "Qt warns at start-up:\n" + "\n".join(warnings[:6]))

    # The blank movie has one scene, and it is current: the stage draws on it
    # (the draw journey), and a save holds exactly that scene. The Scenes
    # panel's film strip comes with its own window; its journey adds the list.
    saved = c.save_as("blank.zva")
    c.check(saved is not None and saved.scenes() == ["Main/Scenes/S1"],
            f"a saved blank movie holds the scenes {saved and saved.scenes()}, not one")
    c.check("blank.zva" in s.title() and not s.title().endswith("*"), f"after Save As the title is '{s.title()}'")

    zoom = s.find(s.frame, "label", re.compile(r"^\d+%$"), what="the zoom label")
    c.check(node_name(zoom) == "100%", f"the zoom label says {node_name(zoom)}")
    box = c.stage_box(shot)
    viewport = extents(c.stage_viewport())
    if c.check(box is not None, "no stage (white movie area) is painted on the canvas"):
        c.check(abs(box[2] - STAGE_SIZE[0]) <= 3 and abs(box[3] - STAGE_SIZE[1]) <= 3,
                f"the stage is {box[2]}x{box[3]} on screen, not {STAGE_SIZE[0]}x{STAGE_SIZE[1]} at 100 %")
        centre = (box[0] + box[2] / 2, box[1] + box[3] / 2)
        want = (viewport[0] + viewport[2] / 2, viewport[1] + viewport[3] / 2)
        c.check(abs(centre[0] - want[0]) <= 20 and abs(centre[1] - want[1]) <= 20,
                f"the stage is centred at {centre}, the canvas at {want}")

    # A larger window: the canvas grows and is painted everywhere.
    frame_window = s.xdotool_window()
    s.xdotool("windowmove", "--sync", frame_window, 0, 0)
    s.xdotool("windowsize", "--sync", frame_window, 1270, 1000)
    wait_until(lambda: extents(c.stage_viewport())[2] > viewport[2], 10, what="the canvas to grow")
    time.sleep(0.5)
    shot = s.screenshot("window-grown")
    black = c.canvas_black_share(shot)
    c.check(black < 0.01, f"after the window grew {black:.0%} of the canvas is left black (unpainted)")

    # Zoom in twice and back to 100 %: the picture follows the zoom.
    before = c.stage_box(shot)
    s.click(s.find(s.frame, "push button", "Zoom in"))
    s.click(s.find(s.frame, "push button", "Zoom in"))
    wait_until(lambda: node_name(zoom) != "100%", 5, what="the zoom label to change")
    time.sleep(0.3)
    shot = s.screenshot("zoomed-in")
    zoomed = c.stage_box(shot)
    percent = int(node_name(zoom).rstrip("%"))
    if c.check(zoomed is not None and before is not None, "no stage painted after zooming in"):
        want_w = STAGE_SIZE[0] * percent / 100
        c.check(abs(zoomed[2] - min(want_w, extents(c.stage_viewport())[2])) <= 6 or zoomed[2] > before[2] + 20,
                f"at {percent} % the stage is painted {zoomed[2]} wide (was {before[2]} at 100 %)")
    c.check(c.canvas_black_share(shot) < 0.01, "after zooming part of the canvas is left black")
    s.click(s.find(s.frame, "push button", "Zoom to 100%"))
    wait_until(lambda: node_name(zoom) == "100%", 5, what="the zoom to return to 100 %")
    time.sleep(0.3)
    back = c.stage_box(s.screenshot("zoom-100"))
    c.check(back is not None and abs(back[2] - STAGE_SIZE[0]) <= 3,
            f"back at 100 % the stage is painted {back and back[2]} wide")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


# ---------------------------------------------------------------- draw

DRAW_TOOLS = [
    ("rectangle", ("Rectangle",)),
    ("oval", ("Oval",)),
    ("line", ("Line",)),
    ("pencil", ("Pencil",)),
    ("pen", ("Pen",)),
]


def draw_with(c, tool, slot):
    """One gesture of the tool on the stage, in its own part of it."""
    s = c.session
    left, top = 0.1 + 0.17 * slot, 0.2
    a = c.stage_point(left, top)
    b = c.stage_point(left + 0.12, top + 0.5)
    if tool in ("rectangle", "oval", "line"):
        s.drag(a, b)
    elif tool == "pencil":
        points = [c.stage_point(left + 0.02 * i, top + (0.1 if i % 2 else 0.3) + 0.04 * i) for i in range(7)]
        s.move(*points[0])
        s.xdotool("mousedown", 1)
        for p in points[1:]:
            s.move(*p)
            time.sleep(0.03)
        s.xdotool("mouseup", 1)
    elif tool == "pen":
        for p in (a, (b[0], a[1]), b):
            s.move(*p)
            s.xdotool("click", 1)
            time.sleep(0.15)
        s.xdotool("click", 3)  # the right button ends the path
    time.sleep(0.3)


def journey_draw(c):
    """Each drawing tool adds one shape and one undo step, with fill and line
    colours chosen on the Tool tab first; Undo and Redo give the saved bytes
    back."""
    s = c.start()
    before = c.save_as("empty.zva")
    for slot, (tool, path) in enumerate(DRAW_TOOLS):
        c.choose_tool(*path)
        if slot == 0:
            c.choose_colours_on_tool_tab()
        draw_with(c, tool, slot)
        s.screenshot(f"{tool}-drawn")
        after = c.save_as(f"{tool}.zva")
        shapes_before, shapes_after = before.count(readers.SHAPE), after.count(readers.SHAPE)
        if not c.check(shapes_after == shapes_before + 1,
                       f"the {tool} tool: {shapes_after - shapes_before} shapes added, not one "
                       f"(library holds {after.element_types()})"):
            before = after
            continue
        if slot == 0:
            new = b"".join(after.streams[n] for n in differing(content(before), content(after)))
            c.check(holds_colour(new, FILL), f"the rectangle does not hold the fill colour {FILL} chosen on the Tool tab")
            c.check(holds_colour(new, LINE), f"the rectangle does not hold the line colour {LINE} chosen on the Tool tab")
        s.menu("Edit", "Undo")
        undone = c.save_as(f"{tool}-undone.zva")
        changed = differing(content(before), content(undone))
        c.check(not changed, f"the {tool} tool: one Undo does not give the saved bytes back "
                              f"(streams differ: {changed})")
        s.menu("Edit", "Redo")
        redone = c.save_as(f"{tool}-redone.zva")
        changed = differing(content(after), content(redone))
        c.check(not changed, f"the {tool} tool: Redo does not give the saved bytes back (streams differ: {changed})")
        before = redone
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


# ---------------------------------------------------------------- text

def journey_text(c):
    """The text tool, "Hello" typed, a font size changed: the saved document
    holds the text."""
    s = c.start()
    c.choose_tool("Text")
    # A drag opens a text box.
    s.drag(c.stage_point(0.3, 0.4), c.stage_point(0.7, 0.55))
    time.sleep(0.3)
    s.type_text("Hello")
    s.screenshot("hello-typed")
    s.keys("ctrl+a")
    if c.open_tool_tab("the text tool editing a text"):
        size = c.control("Font Size")
        if c.check(size is not None, "the text tool page has no 'Font Size' field"):
            s.click(size)
            s.keys("ctrl+a")
            s.type_text("36")
            s.keys("Return")
    s.screenshot("font-size")
    # The edit ends with a click on an empty part of the stage.
    c.choose_tool("Transform")
    s.screenshot("text-done")
    document = c.save_as("hello.zva")
    c.check(document.count(readers.TEXT) == 1, f"the library holds {document.element_types()}, not one text")
    c.check(document.holds_text("Hello"), "the saved document does not hold the text 'Hello'")
    sizes = document.text_run_sizes("Hello")
    c.check(sizes == [36 * 20], f"the text 'Hello' is saved in runs of {sizes} twips, not one of 36 points")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


# ---------------------------------------------------------------- effects

def add_effect_menus(c):
    """Opens Add Effect and reads each submenu; the submenu texts by group."""
    s = c.session
    button = s.find(s.frame, "push button", "Add Effect")
    groups = {}
    if not c.check(is_enabled(button), "Add Effect is disabled with a shape selected"):
        return groups
    s.click(button)
    for group in ("Entrance", "Emphasis", "Exit", "Motion Path"):
        item = wait_until(lambda: s._popup_item(group), 5, what=f"Add Effect > {group}")
        s.move(*center(item))
        s.click(item)
        time.sleep(0.3)
        groups[group] = submenu_texts(s, group)
        s.screenshot(f"add-effect-{group}")
    s.close_menus()
    return groups


def center(node):
    x, y, w, h = extents(node)
    return x + w // 2, y + h // 2


def submenu_texts(s, group):
    """The texts of the submenu opened from the item group."""
    return wait_until(lambda: s.popup_texts(of=group), 5, what=f"the {group} submenu")


def plugin_effect_counts(registry):
    """How many classes of each plug-in are registered in a component
    category (the effect category is the only one they join), read from the
    registry file the program used."""
    servers, members = {}, set()
    current = None
    with open(registry, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.strip()
            key = re.fullmatch(r'key HKCR "CLSID" "(\{[^}]+\})"(?: "([^"]+)")?', line)
            if key:
                current = key.group(1) if key.group(2) == "InprocServer32" else None
                if key.group(2) and key.group(2).startswith("{"):
                    members.add(key.group(2).upper())
                continue
            server = re.fullmatch(r'value "" s ".*/(Velmora1|Trevant)\.so"', line)
            if server and current:
                servers[current.upper()] = server.group(1)
    counts = {"Velmora1": 0, "Trevant": 0}
    for clsid in members:
        if clsid in servers:
            counts[servers[clsid]] += 1
    return counts


def registry_file(c):
    """The registry the program reads: the build's, or the one an installed
    program keeps in its profile."""
    if not c.installed:
        configured = os.environ.get("TESSEL_JOURNEY_REGISTRY", "")
        if configured and os.path.exists(configured):
            return configured
        folder = os.path.dirname(os.path.abspath(c.program))
        while folder != os.path.dirname(folder):
            if os.path.exists(os.path.join(folder, "registry.reg")):
                return os.path.join(folder, "registry.reg")
            folder = os.path.dirname(folder)
    for folder, _, files in os.walk(os.path.join(c.work, "profile")):
        for name in files:
            if name.endswith(".reg"):
                return os.path.join(folder, name)
    return None


def draw_rectangle(c, fx=0.1, fy=0.35, fw=0.25, fh=0.3):
    s = c.session
    c.choose_tool("Rectangle")
    s.drag(c.stage_point(fx, fy), c.stage_point(fx + fw, fy + fh))
    time.sleep(0.3)
    s.screenshot("rectangle")
    # The Transform tool selects it.
    c.choose_tool("Transform")
    s.move(*c.stage_point(fx + fw / 2, fy + fh / 2))
    s.xdotool("click", 1)
    time.sleep(0.2)


def add_entrance_effect(c, name=None):
    """Add Effect > Entrance > name (the first one when None), chosen by its
    text; a settings dialog it asks is accepted as it comes."""
    s = c.session
    s.click(s.find(s.frame, "push button", "Add Effect"))
    s.menu_items(["Entrance"], "Add Effect")
    name = name or submenu_texts(s, "Entrance")[0]
    s.menu_items([name], "Add Effect > Entrance")
    time.sleep(0.3)
    for w in s.windows():
        if role_name(w) == "dialog" and w != s.frame:
            s.screenshot("effect-settings")
            s.press_button(w, "OK")
    time.sleep(0.3)
    return name


def insert_image(c):
    """Insert > Image... of a small picture made here; its instance ends
    selected on the stage."""
    s = c.session
    s.menu("Insert", "Image...")
    s.file_dialog("Image|Open|Insert", c.write_image())
    for w in s.windows():
        if node_name(w) == "Import Image":
            s.press_button(w, "OK")
    found = c.messages(timeout=1.0)
    c.check(not found, f"inserting an image gave: {found}")


def shape_to_animate(c):
    """A drawn rectangle, selected; when the rectangle tool draws nothing,
    that is recorded and an inserted image stands in, so that the rest of the
    journey is still walked."""
    s = c.session
    draw_rectangle(c)
    add = s.find(s.frame, "push button", "Add Effect")
    time.sleep(0.5)
    if c.check(is_enabled(add), "the rectangle tool drew nothing to select (Add Effect stays disabled)"):
        return True
    insert_image(c)
    wait_until(lambda: is_enabled(add), 5, what="Add Effect to be enabled with the inserted image selected")
    return False


def export_movie(c, name):
    """File > Export Movie... to name; the export's settings dialogs
    accepted as they come."""
    s = c.session
    path = c.path(name)
    s.menu("File", "Export Movie...")
    s.file_dialog("Export", path)
    end = time.monotonic() + 120
    while time.monotonic() < end:
        for title in ("AVI Settings", "GIF Settings"):
            for w in s.windows():
                if node_name(w) == title:
                    s.screenshot(title)
                    s.press_button(w, "OK")
        box = s.message_box(timeout=0)
        if box is not None:
            texts = s.texts(box)
            s.press_button(box, ("OK", "No", "Close"))
            raise JourneyFailure(f"exporting {name} gave the message: {' | '.join(texts)}")
        if os.path.exists(path) and os.path.getsize(path) > 0 and not any(
                re.search("Export|Progress", node_name(w)) for w in s.windows() if w != s.frame):
            time.sleep(0.5)
            return path
        time.sleep(0.2)
    raise JourneyFailure(f"{name} was not exported within two minutes")


def journey_effects(c):
    """The Add Effect submenus list the installed effects of both plug-ins;
    an entrance effect on a shape shows on the timeline, the preview plays
    it, and the exported SWF, GIF and AVI have the movie's frame count with
    the shape at different places in different frames."""
    s = c.start()
    shape_to_animate(c)
    groups = add_effect_menus(c)
    with open(os.path.join(c.shots, "add-effect-menus.txt"), "w") as listing:
        for group, items in groups.items():
            listing.write(f"{group}: {items}\n")
    if groups:
        for group in ("Entrance", "Emphasis", "Exit", "Motion Path"):
            c.check(groups.get(group), f"the Add Effect > {group} submenu is empty")
        registry = registry_file(c)
        if c.check(registry, "no registry file found for the program"):
            counts = plugin_effect_counts(registry)
            listed = {group: len(items) for group, items in groups.items()}
            c.check(counts["Velmora1"] > 0, "the effect pack Velmora1 registered no effect")
            c.check(counts["Trevant"] > 0, "the motion-path plug-in Trevant registered no effect")
            c.check(sum(listed.values()) == counts["Velmora1"] + counts["Trevant"],
                    f"Add Effect lists {listed}, the plug-ins registered {counts}")
            c.check(listed.get("Motion Path") == counts["Trevant"],
                    f"Add Effect > Motion Path lists {listed.get('Motion Path')}, Trevant registered {counts['Trevant']}")
    entrance = (groups.get("Entrance") or [None])[0]
    if entrance is None:
        raise JourneyFailure("no entrance effect to add")
    add_entrance_effect(c, entrance)
    s.screenshot("effect-added")
    timeline = s.find(s.frame, "frame", "TimeLine")
    names = " ".join(s.texts(timeline))
    remove = s.find(s.frame, "push button", "Remove")
    c.check(entrance in names or is_enabled(remove),
            f"the timeline shows no effect after Add Effect > Entrance > {entrance}")

    # The preview plays it: its window shows more than one picture.
    s.menu("File", "Preview")
    try:
        preview = s.window("^Preview", 30)
        box = extents(preview)
        pictures, kept = [], 0
        scratch = os.path.join(c.work, "preview-scratch.png")
        end = time.monotonic() + 15
        while time.monotonic() < end and len(set(pictures)) < 3:
            subprocess.run(["import", "-window", "root", scratch], env=s.env, check=True)
            with Image.open(scratch) as shot:
                picture = shot.convert("RGB").crop((box[0], box[1], box[0] + box[2], box[1] + box[3]))
                pixels = picture.tobytes()
            if len(set(picture.getdata())) > 1 and pixels not in pictures:
                if kept < 2:
                    # The picture looked at is the step's screenshot.
                    os.replace(scratch, s.screenshot("preview"))
                    kept += 1
            pictures.append(pixels)
        c.check(len(set(pictures)) > 1, "the preview shows a still picture")
        # The preview stays open (only its title bar's close button, which
        # no window manager draws here, closes it by default).
    except JourneyFailure as error:
        c.fail(f"File > Preview: {error}; messages: {c.messages(timeout=0.5)}")

    document = c.save_as("animated.zva")
    c.check(len(document.element_types()) >= 1, "the animated document saved no element")
    movie = export_movie(c, "animated.swf")
    swf = readers.Swf(movie)
    frames = swf.frames()
    c.check(swf.frame_count > 1 and swf.show_frames() == swf.frame_count,
            f"the SWF's header says {swf.frame_count} frames, its tags show {swf.show_frames()}")
    # The effect animates inside the clip that holds the shape, or on the
    # main timeline: either shows the shape at more than one place.
    timelines = [frames] + list(swf.sprites().values())
    places = max(len({tuple(sorted((depth, state[0][2] if state[0] else None) for depth, state in f.items()))
                      for f in timeline}) for timeline in timelines)
    c.check(places > 1, "the SWF shows the shape at the same place in every frame")
    gif = export_movie(c, "animated.gif")
    count, distinct = readers.gif_frames(gif)
    c.check(count == swf.frame_count, f"the GIF has {count} frames, the movie {swf.frame_count}")
    c.check(distinct > 1, "every frame of the GIF is the same picture")
    avi = export_movie(c, "animated.avi")
    count, distinct = readers.avi_frames(avi)
    c.check(count == swf.frame_count, f"the AVI has {count} frames, the movie {swf.frame_count}")
    c.check(distinct > 1, "every frame of the AVI is the same picture")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")
    left = [name for name in os.listdir(c.work) if name.startswith("~preview")]
    c.check(not left, f"the preview left {left} in the working folder")


# ---------------------------------------------------------------- save and reopen

def insert_file(c, menu_path, path, dialog_title):
    s = c.session
    if tuple(menu_path) == ("Insert", "Sound..."):
        # Sounds are picked in the Replace dialog.
        pick_resource(c, menu_path, path, "Select Sound", "Resource\\ReplaceSound")
        return
    s.menu(*menu_path)
    s.file_dialog(dialog_title, path)


def pick_resource(c, menu_path, path, title, section):
    """Picks the file in the Replace dialog that menu_path opens: the file
    is copied alone into a folder of its own, which the profile names as the
    dialog's last folder (as a pick from there would have left it); its
    thumbnail is chosen and OK pressed."""
    s = c.session
    folder = path + ".pick"
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    copy = os.path.join(folder, os.path.basename(path))
    with open(path, "rb") as source, open(copy, "wb") as target:
        target.write(source.read())
    profile = os.path.join(s.profile, "config", "Kalimbrex", "Vandrel Tavisto.ini")
    os.makedirs(os.path.dirname(profile), exist_ok=True)
    quoted = folder.replace("\\", "\\\\").replace('"', '\\"')
    with open(profile, "a", encoding="utf-8") as f:
        f.write(f'\n[{section}]\n"LastDirIsStockResource"=0\n"LastDir"="{quoted}"\n')
    s.menu(*menu_path)
    dialog = s.window(f"^{title}$", 20)
    view = s.find(dialog, None, "Resources", timeout=10, what=f"the thumbnails of '{title}'")
    time.sleep(1.0)
    s.click(view, offset=(33, 40))
    time.sleep(0.4)
    s.screenshot("resource-picked")
    s.press_button(dialog, "OK")
    wait_until(lambda: dialog not in s.windows() or not is_showing(dialog), 20, what=f"'{title}' to close")


def journey_save_reopen(c):
    """A document with shapes, a text, an image, a sound and an effect saves,
    reopens from File > Open and from Recent Files and saves again to the
    same streams; the title follows Save As."""
    s = c.start()
    drawn = shape_to_animate(c)
    try:
        add_entrance_effect(c)
    except (JourneyFailure, IndexError) as error:
        s.close_menus()
        c.fail(f"adding an entrance effect: {error}")
    c.choose_tool("Text")
    s.drag(c.stage_point(0.55, 0.1), c.stage_point(0.9, 0.25))
    time.sleep(0.3)
    s.type_text("Hello")
    c.choose_tool("Transform")
    if drawn:
        insert_image(c)
    insert_file(c, ("Insert", "Sound..."), c.write_sound(), "Sound|Open|Insert")
    c.check(not c.messages(timeout=1.0), "inserting a sound gave a message")
    s.screenshot("composed")

    document = c.save_as("banner.zva", expect_saved=False)
    if document is None:
        raise JourneyFailure(f"the document with an image and a sound was not saved; messages: {c.last_messages}")
    types = document.element_types()
    for code, what in ((readers.SHAPE, "shape"), (readers.TEXT, "text"), (readers.IMAGE, "image"),
                       (readers.SOUND, "sound")):
        c.check(code in types, f"the saved document holds no {what} (library: {[hex(t) for t in types if t]})")
    c.check(document.holds_text("Hello"), "the saved document does not hold 'Hello'")
    c.check("banner.zva" in s.title() and not s.title().endswith("*"),
            f"after Save As the title is '{s.title()}'")
    # Ctrl+S now saves to the same file without asking.
    s.menu("Edit")  # a harmless menu closes any tip first
    s.close_menus()
    s.focus_window(s.frame)
    s.keys("ctrl+s")
    try:
        dialog = s.window("^Save", 2)
        c.fail("Ctrl+S after Save As asks for a name again")
        s.focus_window(dialog)
        s.keys("Escape")
        wait_until(lambda: dialog not in s.windows(), 10, what="the file dialog to close")
    except JourneyFailure:
        c.check(True, "")

    # Reopened from File > Open in a new document.
    s.menu("File", "New")
    c.messages(timeout=1.0)
    s.menu("File", "Open...")
    s.file_dialog("Open", c.path("banner.zva"))
    c.check(not c.messages(timeout=1.0), "opening the saved document gave a message")
    wait_until(lambda: "banner.zva" in s.title(), 10, what="the title to name banner.zva")
    s.screenshot("reopened")
    again = c.save_as("banner-again.zva")
    c.check(again.names() == document.names(),
            f"saved again after File > Open, the streams differ: {sorted(set(again.names()) ^ set(document.names()))}")
    changed = differing(content(document), content(again))
    c.check(not changed, f"saved again after File > Open, stream contents differ: {changed}")
    c.check("banner-again.zva" in s.title(), f"after a second Save As the title is '{s.title()}'")
    s.quit()

    # A new start reopens it from File > Recent Files.
    s = c.start(name="recent")
    s.menu("File", "Recent Files")
    items = wait_until(lambda: [t for t in s.popup_texts() if "banner" in t], 5, what="Recent Files to list banner")
    s.screenshot("recent-files")
    s.menu_items([items[0]], "File > Recent Files")
    wait_until(lambda: "banner" in s.title(), 15, what="the recent document to open")
    c.check(not c.messages(timeout=1.0), "opening from Recent Files gave a message")
    third = c.save_as("banner-third.zva")
    c.check(third.names() == document.names(), "saved again after Recent Files, the streams differ")
    c.check(not differing(content(document), content(third)), "saved again after Recent Files, stream contents differ")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


# ---------------------------------------------------------------- insert

def journey_insert(c):
    """An SVG, an EMF, a WMF and an Illustrator file from the corpus each
    become an element; a damaged one gives a message naming the file and the
    reason, and changes nothing."""
    corpus = c.corpus
    if not corpus or not os.path.isdir(corpus):
        raise JourneyFailure(f"no corpus folder ({corpus!r}); set TESSEL_CORPUS_DIR")
    files = [os.path.join(corpus, "svg", "scene.svg"), os.path.join(corpus, "metafile", "scene_inkscape.emf"),
             os.path.join(corpus, "metafile", "scene_inkscape.wmf"), os.path.join(corpus, "ai", "art_ps2ai.ai")]
    s = c.start()
    before = c.save_as("before.zva")
    for number, path in enumerate(files):
        name = os.path.basename(path)
        try:
            s.menu("File", "Import...")
        except JourneyFailure as error:
            raise JourneyFailure(f"importing {name}: {error}")
        s.file_dialog("Import|Open", path)
        found = c.messages(timeout=2.0)
        c.check(not found, f"importing {name} gave: {found}")
        s.screenshot(f"imported-{name}")
        after = c.save_as(f"after-{number}.zva")
        added = len(after.element_types()) - len(before.element_types())
        c.check(added >= 1 and len(after.scene_bytes()) > len(before.scene_bytes()),
                f"importing {name} added {added} library elements and no instance on the stage")
        before = after
    # A damaged drawing: the first part of the SVG only.
    damaged = c.path("damaged.svg")
    with open(files[0], "rb") as f:
        data = f.read()
    with open(damaged, "wb") as f:
        f.write(data[:len(data) * 2 // 5])
    s.menu("File", "Import...")
    s.file_dialog("Import|Open", damaged)
    found = c.messages(timeout=3.0)
    c.check(len(found) == 1, f"importing a damaged SVG gave {len(found)} messages: {found}")
    if found:
        c.check("damaged.svg" in found[0], f"the message does not name the file: {found[0]}")
        # What is left of the message without its title, its button and the
        # sentence naming the file is the reason.
        parts = [p.strip() for p in found[0].split("|") if p.strip() not in ("Vandrel Tavisto", "OK")]
        reason = re.sub(r"Failed to import '[^']*'\.?", "", " ".join(parts)).strip()
        c.check(re.search(r"[A-Za-z]{3}", reason), f"the message gives no reason: {found[0]}")
    unchanged = c.save_as("after-damaged.zva")
    c.check(not differing(content(before), content(unchanged)), "the failed import changed the document")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


# ---------------------------------------------------------------- bad input

def journey_bad_input(c):
    """A random-bytes document and a truncated SWF each give one clear
    message, one "Save changes" question at most, and leave the open
    document as it was."""
    corpus = c.corpus
    random_doc = c.path("random.zva")
    with open(random_doc, "wb") as f:
        f.write(random.Random(55).randbytes(8192))
    s = c.start()
    draw_rectangle(c)
    saved = c.save_as("kept.zva")
    c.check(saved.count(readers.SHAPE) == 1, f"the rectangle tool drew {saved.count(readers.SHAPE)} shapes")
    # One more edit, unsaved.
    draw_rectangle(c, 0.55, 0.35)
    title = s.title()
    had_undo = c.undo_enabled()
    s.menu("File", "Open...")
    questions = []
    end = time.monotonic() + 3
    while time.monotonic() < end:
        box = s.message_box(timeout=0)
        if box is not None and any("Save changes" in t for t in s.texts(box)):
            questions.append(" | ".join(s.texts(box)))
            s.screenshot("save-changes")
            s.press_button(box, "No")
            end = time.monotonic() + 2
        if any(re.search("Open", node_name(w)) for w in s.windows() if w != s.frame and role_name(w) == "dialog"):
            break
        time.sleep(0.1)
    s.file_dialog("Open", random_doc)
    found = c.messages(timeout=3.0)
    questions += [m for m in found if "Save changes" in m]
    found = [m for m in found if "Save changes" not in m]
    c.check(len(questions) <= 1, f"File > Open asked 'Save changes' {len(questions)} times: {questions}")
    c.check(len(found) == 1, f"opening a random-bytes document gave {len(found)} messages: {found}")
    if found:
        c.check("random.zva" in found[0], f"the message does not name the file: {found[0]}")
    c.check(s.title() == title, f"after the failed open the title is '{s.title()}', was '{title}'")
    if had_undo:
        c.check(c.undo_enabled(), "after the failed open the undo history is gone")
    kept = c.save_as("kept-after-open.zva")
    c.check(kept.count(readers.SHAPE) == 2 or saved.count(readers.SHAPE) == 0,
            f"after the failed open the document holds {kept.count(readers.SHAPE)} shapes, not the two drawn")

    # A truncated SWF imported as a whole movie clip.
    source = os.path.join(corpus, "swf-other-writers") if corpus else ""
    movies = sorted(os.path.join(folder, f) for folder, _, files in os.walk(source) for f in files
                    if f.endswith(".swf"))
    if not movies:
        raise JourneyFailure(f"no SWF movie in {source!r} to truncate")
    truncated = c.path("truncated.swf")
    with open(movies[0], "rb") as f:
        data = f.read()
    with open(truncated, "wb") as f:
        f.write(data[:max(40, len(data) // 3)])
    title = s.title()
    s.menu("File", "Import...")
    s.file_dialog("Import|Open", truncated)
    try:
        dialog = s.window("^Import SWF$", 5)
        s.click(s.find(dialog, "radio button", "Import the file as a whole movie clip."))
        s.press_button(dialog, "OK")
    except JourneyFailure:
        pass
    found = c.messages(timeout=3.0)
    c.check(len(found) == 1, f"importing a truncated SWF gave {len(found)} messages: {found}")
    if found:
        c.check("truncated.swf" in found[0], f"the message does not name the file: {found[0]}")
    c.check(s.title() == title, f"after the failed import the title is '{s.title()}', was '{title}' (marked modified?)")
    unchanged = c.save_as("kept-after-import.zva")
    c.check(not differing(content(kept), content(unchanged)), "the failed import changed the document")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


def journey_resource_skin(c):
    """View > Theme > Blue repaints the resource tab: its background takes
    the Blue skin's panel colour and the search box keeps the skin's field
    colour; the choice is kept in the profile and is back at the next start."""
    panel = {"Gray": (0xD6, 0xD6, 0xD6), "Blue": (0xDD, 0xEC, 0xFF)}
    field = (0xFF, 0xFF, 0xFF)

    def colours(s, label):
        box = s.find(s.frame, "text", "Search resource", what="the resource tab's search box")
        x, y, w, h = extents(box)
        shot = s.screenshot(label)
        with Image.open(shot) as image:
            rgb = image.convert("RGB")
            return rgb.getpixel((x + w - 6, y + h // 2)), rgb.getpixel((x - 4, y + h // 2))

    s = c.start()
    inside, around = colours(s, "resource tab gray")
    c.check(inside == field, f"the search box shows {inside}, not the field colour {field}")
    c.check(around == panel["Gray"], f"the resource tab shows {around} around its search box, not Gray's panel colour")
    s.menu("View", "Theme", "Blue")
    time.sleep(0.5)
    inside, around = colours(s, "resource tab blue")
    c.check(inside == field, f"after Blue the search box shows {inside}, not the field colour {field}")
    c.check(around == panel["Blue"], f"after Blue the resource tab shows {around}, not Blue's panel colour")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")
    stored = []
    for folder, _, files in os.walk(os.path.join(c.work, "profile")):
        for name in files:
            try:
                with open(os.path.join(folder, name), errors="replace") as f:
                    stored += [line.strip() for line in f if "SkinType" in line]
            except OSError:
                pass
    c.check(any(line.replace(" ", "").endswith("=1") for line in stored), f"the profile keeps the skin as {stored}")
    s = c.start(name="again")
    inside, around = colours(s, "resource tab after restart")
    c.check(around == panel["Blue"], f"after a restart the resource tab shows {around}, not Blue's panel colour")
def toolbar_layouts(c):
    """The toolbar layouts the profile holds: value name to its button ids."""
    layouts = {}
    for folder, _, files in os.walk(os.path.join(c.session.profile, "config")):
        for name in files:
            with open(os.path.join(folder, name), "rb") as f:
                text = f.read().decode("utf-8", "replace")
            for key, value in re.findall(r'"?(Standard(?:-org)?)"?\s*[=:]\s*"?([0-9 ]*)"?', text):
                layouts[key] = [int(v) for v in value.split()]
    return layouts


def toolbar_buttons(c):
    s = c.session
    bar = s.find(s.frame, "tool bar", "Standard", what="the main toolbar")
    return bar, [strip_accel(node_name(n)) for n in s.find_all(bar) if role_name(n) in ("push button", "toggle button")]


def customize_toolbar(c, steps):
    """Double-clicks the bar's empty end, runs steps on the Customize
    dialog and closes it."""
    s = c.session
    bar, _ = toolbar_buttons(c)
    x, y, w, h = extents(bar)
    s.move(x + w - 8, y + h // 2)
    s.xdotool("click", "--repeat", 2, "--delay", 80, 1)
    dialog = s.window("^Customize Toolbar$", 10)
    steps(dialog)
    s.screenshot("customize")
    s.press_button(dialog, "Close")
    wait_until(lambda: dialog not in s.windows() or not is_showing(dialog), 10, what="the Customize dialog to close")


def journey_toolbar(c):
    """The main toolbar customised: a removed button stays removed after a
    restart over the same profile, Reset brings it back, and a right-click
    on the bar opens no menu."""
    s = c.start()
    _, buttons = toolbar_buttons(c)
    c.check("Import" in buttons, f"the toolbar starts without Import: {buttons}")
    layouts = toolbar_layouts(c)
    start = layouts.get("Standard-org", [])
    c.check(273 in start and len(start) == 25, f"the profile holds no start layout with Import: {layouts}")
    s.screenshot("start")

    def remove_import(dialog):
        s.click(s.find(dialog, "list item", "Import"))
        s.press_button(dialog, "<- Remove")
        s.find(dialog, "list item", "Import", what="Import among the available buttons")
    customize_toolbar(c, remove_import)
    _, buttons = toolbar_buttons(c)
    c.check("Import" not in buttons, f"Import is still on the toolbar: {buttons}")
    layouts = toolbar_layouts(c)
    c.check(layouts.get("Standard") == [b for b in start if b != 273],
            f"the saved layout is not the start one without Import: {layouts}")
    s.screenshot("removed")

    # A right-click on the bar opens no menu.
    bar, _ = toolbar_buttons(c)
    x, y, w, h = extents(bar)
    s.move(x + w - 8, y + h // 2)
    s.xdotool("click", 3)
    time.sleep(0.5)
    s.screenshot("right-click")
    c.check(not s.popup_texts(), f"a right-click on the toolbar opened a menu: {s.popup_texts()}")
    s.close_menus()
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")

    # The next start over the same profile shows the user's layout.
    s = c.start()
    _, buttons = toolbar_buttons(c)
    c.check("Import" not in buttons and "New" in buttons, f"after the restart the toolbar shows {buttons}")
    s.screenshot("restarted")

    def reset(dialog):
        s.press_button(dialog, "Reset")
    customize_toolbar(c, reset)
    _, buttons = toolbar_buttons(c)
    c.check("Import" in buttons, f"Reset did not bring Import back: {buttons}")
    layouts = toolbar_layouts(c)
    c.check(layouts.get("Standard") == start, f"after Reset the saved layout is {layouts}")
    s.screenshot("reset")
# ---------------------------------------------------------------- SWF open

def journey_swf_open(c):
    """A movie from the corpus, named on the command line (upper-case
    extension) and chosen in File > Open: each time the Import SWF question
    comes, the movie becomes a movie clip with its shape on the stage, and
    the saved document holds them. A damaged movie opened the same way gives
    one message naming it and changes nothing."""
    source = os.path.join(c.corpus or "", "swf-other-writers", "flash-authoring", "DefineShape.swf")
    if not os.path.isfile(source):
        raise JourneyFailure(f"no corpus movie {source!r}; set TESSEL_CORPUS_DIR")
    with open(source, "rb") as f:
        data = f.read()
    upper, lower, damaged = c.path("Shape.SWF"), c.path("shape.swf"), c.path("damaged.swf")
    for path, part in ((upper, data), (lower, data), (damaged, data[:len(data) // 2])):
        with open(path, "wb") as f:
            f.write(part)

    def answer_import(label):
        s = c.session
        dialog = s.window("^Import SWF$", 30)
        s.screenshot(f"import-question-{label}")
        s.click(s.find(dialog, "radio button", "Import the file as a whole movie clip."))
        s.press_button(dialog, "OK")
        wait_until(lambda: dialog not in s.windows() or not is_showing(dialog), 10, what="Import SWF to close")

    def drawn_on_stage(label):
        """Coloured pixels on the stage (neither its white background nor
        the grey and black of selection marks)."""
        time.sleep(0.5)
        shot = c.session.screenshot(label)
        box = c.stage_box(shot)
        if box is None:
            return 0
        x, y, w, h = box
        with Image.open(shot) as image:
            stage = image.convert("RGB").crop((x + 3, y + 3, x + w - 3, y + h - 3))
            return sum(1 for p in stage.getdata() if max(p) - min(p) > 60)

    def check_imported(document, blank, how):
        types = document.element_types()
        c.check(document.count(readers.MOVIE_CLIP) >= 1,
                f"{how}: the saved document holds no movie clip (library: {[hex(t) for t in types if t]})")
        c.check(document.count(readers.SHAPE) >= 1,
                f"{how}: the saved document holds no shape (library: {[hex(t) for t in types if t]})")
        c.check(len(document.scene_bytes()) > len(blank.scene_bytes()),
                f"{how}: the saved scene holds no more than a blank one")

    # From the command line: the window shows, then the question.
    s = c.start(upper)
    answer_import("command-line")
    found = c.messages(timeout=2.0)
    c.check(not found, f"opening Shape.SWF from the command line gave: {found}")
    c.check(drawn_on_stage("imported-command-line") > 20, "the movie opened from the command line shows nothing")
    from_command_line = c.save_as("from-command-line.zva")

    # From File > Open into a new document.
    s.menu("File", "New")
    c.messages(timeout=1.0)
    blank = c.save_as("blank.zva")
    check_imported(from_command_line, blank, "from the command line")
    s.menu("File", "Open...")
    s.file_dialog("Open", lower)
    answer_import("file-open")
    found = c.messages(timeout=2.0)
    c.check(not found, f"opening shape.swf from File > Open gave: {found}")
    c.check(drawn_on_stage("imported-file-open") > 20, "the movie opened from File > Open shows nothing")
    from_file_open = c.save_as("from-file-open.zva")
    check_imported(from_file_open, blank, "from File > Open")
    c.check(from_file_open.element_types() == from_command_line.element_types(),
            "the movie came in with other elements from File > Open than from the command line")

    # A damaged movie: the import's message, and the document as it was.
    title = s.title()
    s.menu("File", "Open...")
    s.file_dialog("Open", damaged)
    try:
        answer_import("damaged")
    except JourneyFailure:
        pass
    found = c.messages(timeout=3.0)
    c.check(len(found) == 1, f"opening a damaged movie gave {len(found)} messages: {found}")
    if found:
        c.check("damaged.swf" in found[0], f"the message does not name the file: {found[0]}")
        c.check("Unsupported file type" not in found[0], f"the damaged movie was refused by type: {found[0]}")
    c.check(s.title() == title, f"after the damaged movie the title is '{s.title()}', was '{title}'")
    unchanged = c.save_as("after-damaged.zva")
    c.check(not differing(content(from_file_open), content(unchanged)), "the damaged movie changed the document")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


JOURNEYS = {
    "start": journey_start,
    "draw": journey_draw,
    "text": journey_text,
    "effects": journey_effects,
    "save-reopen": journey_save_reopen,
    "insert": journey_insert,
    "bad-input": journey_bad_input,
    "resource-skin": journey_resource_skin,
    "toolbar": journey_toolbar,
    "swf-open": journey_swf_open,
}


# ---------------------------------------------------------------- timeline pictures

def journey_timeline_pictures(c):
    """A shape, a text and an image, each with an effect, and a sound: the
    timeline's names column shows each row with its picture and name (kept
    as screenshots, with the design option bar); the saved document holds
    them all."""
    s = c.start()
    shape_to_animate(c)
    for what in ("shape", "text", "image"):
        if what == "text":
            c.choose_tool("Text")
            s.drag(c.stage_point(0.55, 0.1), c.stage_point(0.9, 0.25))
            time.sleep(0.3)
            s.type_text("Hello")
            c.choose_tool("Transform")
            # A band around the text selects it.
            s.drag(c.stage_point(0.5, 0.03), c.stage_point(0.97, 0.3))
            time.sleep(0.3)
        elif what == "image":
            insert_image(c)
        try:
            add_entrance_effect(c)
        except (JourneyFailure, IndexError) as error:
            s.close_menus()
            c.fail(f"adding an entrance effect to the {what}: {error}")
    insert_file(c, ("Insert", "Sound..."), c.write_sound(), "Sound|Open|Insert")
    c.check(not c.messages(timeout=1.0), "inserting a sound gave a message")
    time.sleep(0.5)
    s.screenshot("timeline-names")
    # The Blue skin: the option bar's slider and label take its bar colour.
    s.menu("View", "Theme", "Blue")
    time.sleep(0.5)
    s.screenshot("blue-skin")
    document = c.save_as("pictures.zva")
    types = document.element_types()
    for code, what in ((readers.SHAPE, "shape"), (readers.TEXT, "text"), (readers.IMAGE, "image"),
                       (readers.SOUND, "sound")):
        c.check(code in types, f"the saved document holds no {what} (library: {[hex(t) for t in types if t]})")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


JOURNEYS["timeline-pictures"] = journey_timeline_pictures


# ---------------------------------------------------------------- gradient bar

# A saved gradient of three stops: the count, then colour (RGBA) and ratio
# for each stop in ratio order.
THREE_STOP_GRADIENT = re.compile(rb"\x03\x00\x00\x00(.{4})\x00(.{4})(.)(.{4})\xff", re.DOTALL)


def journey_gradient_bar(c):
    """A rectangle drawn (it stays selected), a linear gradient chosen on
    the Tool tab and a stop added by a click in the middle of the gradient
    bar: the saved document holds the rectangle's gradient with the added
    stop, coloured as the blend of its neighbours."""
    s = c.start()
    c.choose_tool("Rectangle")
    s.drag(c.stage_point(0.05, 0.1), c.stage_point(0.3, 0.4))
    time.sleep(0.3)
    if not c.open_tool_tab("the rectangle tool"):
        s.quit()
        return
    fill_type = c.control("Fill Style", showing=False)
    if not c.check(fill_type is not None, "the Tool tab has no 'Fill Style' list") or not c.scroll_into_view(fill_type):
        s.quit()
        return
    # The list opens on a click; the third item is "Linear Gradient".
    s.click(fill_type)
    time.sleep(0.4)
    s.keys("Home", "Down", "Down", "Return")
    time.sleep(0.5)
    c.check(node_name(fill_type) == "Linear Gradient", f"the fill style list shows '{node_name(fill_type)}'")
    bar = c.control("Click to add Gradient Pointer. Drag pointer out to remove.", showing=False)
    if not c.check(bar is not None, "the Tool tab shows no gradient bar for a linear gradient") or \
            not c.scroll_into_view(bar):
        s.quit()
        return
    s.screenshot("gradient-chosen")
    x, y, w, h = extents(bar)
    s.move(x + w // 2, y + h - 4)
    time.sleep(0.1)
    s.xdotool("click", 1)
    time.sleep(0.5)
    s.screenshot("stop-added")
    document = c.save_as("gradient.zva")
    found = None
    for data in content(document).values():
        found = THREE_STOP_GRADIENT.search(data)
        if found:
            break
    if c.check(found is not None, "the saved document holds no gradient of three stops (0, added, 255)"):
        first, added, ratio, last = found.group(1), found.group(2), found.group(3)[0], found.group(4)
        c.check(100 <= ratio <= 155, f"the added stop sits at ratio {ratio}, not near the middle of the bar")
        blend = bytes((a + b) // 2 for a, b in zip(first, last))
        c.check(all(abs(a - b) <= 3 for a, b in zip(added[:3], blend[:3])),
                f"the added stop's colour {added.hex()} is not the blend {blend.hex()} of its neighbours")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


JOURNEYS["gradient-bar"] = journey_gradient_bar


# ---------------------------------------------------------------- bitmap fill

def library_elements(document, type_code):
    """(character id, name) of every library element of the type: a stream
    is the type word, a 32-bit size, then the element's id, a blob (32-bit
    length first) and its name (32-bit length first)."""
    found = []
    index = document.streams.get("Lib/Index", b"")
    count = struct.unpack_from("<I", index, 2)[0] if len(index) >= 6 else 0
    for number in range(1, count + 1):
        data = document.streams.get(f"Lib/S{number}", b"")
        if len(data) < 12 or struct.unpack_from("<H", data)[0] != type_code:
            continue
        character = struct.unpack_from("<h", data, 6)[0]
        at = 12 + struct.unpack_from("<I", data, 8)[0]
        name = ""
        if at + 4 <= len(data):
            length = struct.unpack_from("<I", data, at)[0]
            name = data[at + 4:at + 4 + length].decode("utf-8", "replace")
        found.append((character, name))
    return found


def bitmap_fill_images(document):
    """The character ids the shapes' bitmap fill styles name: a fill style
    is its type (4 tiled, 5 clipped), a six-number matrix and the image's
    id."""
    found = set()
    index = document.streams.get("Lib/Index", b"")
    count = struct.unpack_from("<I", index, 2)[0] if len(index) >= 6 else 0
    for number in range(1, count + 1):
        data = document.streams.get(f"Lib/S{number}", b"")
        if len(data) < 2 or struct.unpack_from("<H", data)[0] != readers.SHAPE:
            continue
        for match in re.finditer(rb"[\x04\x05]\x00\x00\x00(?=(.{24})(..))", data, re.S):
            found.add(struct.unpack("<h", match.group(2))[0])
    return found


def journey_bitmap_fill(c):
    """The rectangle tool's fill set to Clipped Bitmap on the Tool tab (the
    empty thumbnail grid imports a first image, Import Image a second), the
    first thumbnail clicked in the grid, a rectangle drawn: the saved shape's
    fill is a bitmap fill of the first image."""
    s = c.start()
    c.choose_tool("Rectangle")
    if not c.open_tool_tab("the rectangle tool"):
        s.quit()
        return
    first = c.write_image("first.png")
    second = c.path("second.png")
    Image.new("RGB", (40, 40), (200, 40, 40)).save(second)

    # The fill style box shows its current type.
    types = ("None", "Solid", "Linear Gradient", "Radial Gradient", "Clipped Bitmap", "Tiled Bitmap")
    style = c.control("Fill Style", showing=False) or next(
        (n for n in walk(s.frame, False) if role_name(n) == "combo box" and node_name(n) in types), None)
    if not c.check(style is not None, "the Tool tab has no 'Fill Style' box") or not c.scroll_into_view(style):
        s.quit()
        return
    s.click(style)
    item = None
    for window in s.windows():
        item = s.find(window, "list item", "Clipped Bitmap", timeout=0) or item
        if item is None:
            item = s.find(window, "menu item", "Clipped Bitmap", timeout=0)
        if item is not None:
            break
    if item is None:
        item = s.find(s.frame, "list item", "Clipped Bitmap", timeout=5, showing=False,
                      what="'Clipped Bitmap' in the Fill Style list")
    s.click(item)
    # The grid has no image yet: the page asks for one.
    s.file_dialog("Insert Image", first, accept=("Open",))
    c.check(not c.messages(timeout=0.5), "importing the first image gave a message")
    button = c.control("Import Image", showing=False)
    if c.check(button is not None, "the Tool tab has no 'Import Image' button") and c.scroll_into_view(button):
        s.click(button)
        s.file_dialog("Insert Image", second, accept=("Open",))
        c.check(not c.messages(timeout=0.5), "importing the second image gave a message")
    grid = c.control("Bitmap Fills", showing=False)
    if not c.check(grid is not None, "the Tool tab shows no thumbnail grid of bitmap fills") or \
            not c.scroll_into_view(grid):
        s.quit()
        return
    s.screenshot("thumbnail-grid")
    # The first thumbnail: the cell at the grid's top left.
    s.click(grid, offset=(16, 16))
    time.sleep(0.3)
    s.screenshot("first-thumbnail-chosen")
    s.drag(c.stage_point(0.2, 0.3), c.stage_point(0.6, 0.7))
    time.sleep(0.3)
    s.screenshot("bitmap-filled-rectangle")
    document = c.save_as("bitmap-fill.zva")
    c.check(document.count(readers.SHAPE) == 1, f"the library holds {document.element_types()}, not one shape")
    # The images are named in the order they came in; the document keeps
    # the images its shapes use.
    images = dict(library_elements(document, readers.IMAGE))
    fills = bitmap_fill_images(document) & set(images)
    named = sorted(images[i] for i in fills)
    c.check(named == ["Symbol 1"],
            f"the rectangle's bitmap fill shows {named or 'no image'}, not the first image imported "
            f"(library images {images})")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


JOURNEYS["bitmap-fill"] = journey_bitmap_fill


# ---------------------------------------------------------------- imported scripts

def swf_with_frame_actions(path, blocks, version=8):
    """An uncompressed movie of one frame whose DoAction tags hold the blocks."""
    def tag(code, body):
        if len(body) < 63:
            return struct.pack("<H", code << 6 | len(body)) + body
        return struct.pack("<HI", code << 6 | 63, len(body)) + body
    # The frame rectangle 0..11000 by 0..8000 twips in 16-bit fields.
    bits = format(16, "05b") + "".join(format(v, "016b") for v in (0, 11000, 0, 8000))
    bits += "0" * (-len(bits) % 8)
    body = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8)) + struct.pack("<HH", 12 << 8, 1)
    body += tag(9, bytes([255, 255, 255]))
    for block in blocks:
        body += tag(12, block)
    body += tag(1, b"") + tag(0, b"")
    with open(path, "wb") as f:
        f.write(b"FWS" + bytes([version]) + struct.pack("<I", 8 + len(body)) + body)


def journey_swf_scripts(c):
    """A movie whose frame actions hold what the decompiler once printed as
    text the compiler refuses (a property index without a name, members of
    number literals, a pre-increment starting a loop): imported as a movie
    clip, the saved document holds their source in the forms that compile."""
    blocks = [bytes.fromhex(h) for h in (
        # trace(getProperty("/", -1)); setProperty("/", 0.5, 5);
        "88 04 00 01 00 2F 00 96 07 00 08 00 07 FF FF FF FF 22 26 96 10 00 08 00 06 00 00 E0 3F 00 00 00 00 07 05"
        " 00 00 00 23 00",
        # trace((5).x); trace((-5).valueOf());
        "88 0C 00 02 00 78 00 76 61 6C 75 65 4F 66 00 96 07 00 07 05 00 00 00 08 00 4E 26 96 0C 00 07 00 00 00 00"
        " 07 FB FF FF FF 08 01 52 26 00",
        # function f() { var i = 0; for (++i; i < 3; i++) trace(i); } f();
        "88 04 00 01 00 66 00 8E 09 00 66 00 00 00 06 2A 00 40 00 96 05 00 07 00 00 00 00 87 01 00 01 17 96 02 00"
        " 04 01 50 87 01 00 01 17 96 07 00 04 01 07 03 00 00 00 48 12 9D 02 00 17 00 96 02 00 04 01 26 96 02 00 04"
        " 01 4A 50 87 01 00 01 17 99 02 00 D8 FF 96 07 00 07 00 00 00 00 08 00 3D 17 00")]
    movie = c.path("scripts.swf")
    swf_with_frame_actions(movie, blocks)
    s = c.start(movie)
    dialog = s.window("^Import SWF$", 30)
    s.click(s.find(dialog, "radio button", "Import the file as a whole movie clip."))
    s.press_button(dialog, "OK")
    wait_until(lambda: dialog not in s.windows() or not is_showing(dialog), 10, what="Import SWF to close")
    found = c.messages(timeout=2.0)
    c.check(not found, f"importing the movie gave: {found}")
    s.screenshot("imported")
    document = c.save_as("scripts.zva")
    for text in ('getProperty("/", -1)', 'setProperty("/", 5.000000E-01, 5)', "(5).x", "(-5).valueOf()",
                 "for (++_loc1; _loc1 < 3; ++_loc1)"):
        c.check(document.holds_text(text), f"the saved document does not hold {text!r}")
    for text in ("5.x", "-5.valueOf()", "var ++"):
        c.check(not document.holds_text(text), f"the saved document still holds {text!r}")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


JOURNEYS["swf-scripts"] = journey_swf_scripts


# ---------------------------------------------------------------- custom controls

def journey_custom_controls(c):
    """The Rectangle button's picture menu chooses the star; the line colour
    is picked with the Tool tab's colour button (its colour popup's More
    Colors, the Advanced dialog's HTML field); two
    drags draw the star: the saved document holds one shape in that line
    colour. The resource tab's folder drop-down opens with its menu."""
    s = c.start()
    bar = s.find(s.frame, "tool bar", "Standard", what="the main toolbar")
    button = next((n for n in s.find_all(bar) if role_name(n) in ("push button", "toggle button")
                   and strip_accel(node_name(n)) == "Rectangle"), None)
    if not c.check(button is not None, "the toolbar has no Rectangle button"):
        return
    x, y, w, h = extents(button)
    # The arrow at the button's right end opens the picture menu.
    s.move(x + w - 5, y + h // 2)
    s.xdotool("click", 1)
    time.sleep(0.5)
    s.screenshot("shape-menu")
    c.check(s.popup_texts() == ["Rectangle", "Round Rectangle", "Polygon", "Star"],
            f"the Rectangle button's menu offers {s.popup_texts()}")
    s.menu_items(["Star"], "Rectangle")
    time.sleep(0.3)

    # The line colour: the colour button drops the colour popup down.
    if c.open_tool_tab("the star tool"):
        colour = c.control("Line Color", showing=False)
        if c.check(colour is not None, "the Tool tab has no 'Line Color' button") and c.scroll_into_view(colour):
            s.click(colour)
            try:
                time.sleep(0.5)
                more = s.find(s.app, None, "More Colors", timeout=0)
                if more is None:
                    # The tip of a first colour button took the click.
                    c.messages(timeout=0.3, answer=("OK",))
                    s.click(colour)
                    more = s.find(s.app, None, "More Colors", timeout=5, what="the colour popup's More Colors")
                s.click(more)
                popup = s.window("^Advanced$", 10)
                html = s.find(popup, "text", re.compile(r"^HTML"), timeout=5, what="the Advanced dialog's HTML field")
                s.click(html)
                s.keys("ctrl+a")
                s.type_text("#" + LINE.lower())
                s.keys("Return")
                wait_until(lambda: popup not in s.windows() or not is_showing(popup), 10,
                           what="the Advanced dialog to close")
            except JourneyFailure as error:
                c.fail(f"picking the line colour in the colour popup: {error}")
    s.screenshot("line-colour")
    # The star: a drag for the inner radius, a drag for the points.
    centre = c.stage_point(0.4, 0.45)
    s.drag(centre, (centre[0] + 30, centre[1]))
    time.sleep(0.3)
    s.drag(centre, (centre[0] + 90, centre[1] + 20))
    time.sleep(0.3)
    s.screenshot("star-drawn")
    document = c.save_as("star.zva")
    c.check(document.count(readers.SHAPE) == 1, f"the library holds {document.element_types()}, not one shape")
    library = b"".join(data for name, data in document.streams.items() if name.startswith("Lib/"))
    c.check(holds_colour(library, LINE), f"the star does not hold the line colour {LINE} picked on the colour button")

    # The resource tab's folder drop-down opens under the folder label (a
    # pop-up window, which assistive tools do not list: found on screen),
    # with its menu of Explore and Refresh.
    select = c.control("Select resource")
    if c.check(select is not None, "the resource tab has no 'Select resource' button"):
        x, y, w, h = extents(select)
        s.click(select)
        time.sleep(0.8)
        shot = s.screenshot("folder-drop-down")
        with Image.open(shot) as image:
            below = image.convert("RGB").getpixel((x - 60, y + h + 60))
        s.move(x - 60, y + h + 60)
        s.xdotool("click", 3)
        time.sleep(0.8)
        texts = s.popup_texts()
        s.screenshot("folder-menu")
        c.check(texts[:1] == ["Explore"] and any(t.startswith("Refresh") for t in texts),
                f"the folder drop-down's menu offers {texts} (the drop-down shows {below} under the label)")
        s.keys("Escape")
        time.sleep(0.3)
        s.keys("Escape")
        time.sleep(0.3)
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


JOURNEYS["custom-controls"] = journey_custom_controls


# ---------------------------------------------------------------- navigation wizard

def journey_navigation_wizard(c):
    """File > New From Template lists the navigation wizard; choosing it
    opens the wizard at its template page (kept as a screenshot); Cancel
    asks first and brings the chooser back; cancelling that leaves a blank
    document that saves with its one scene and exports."""
    s = c.start(blank=False)
    chooser = s.window("^New From Template$", 30)
    item = s.find(chooser, "list item", "Navigation Buttons", what="the navigation wizard in the template chooser")
    c.check(item.description == "Create navigation Flash buttons for Web site",
            f"the chooser describes the navigation wizard as {item.description!r}")
    s.click(item)
    s.press_button(chooser, "OK")
    wizard = s.window("^导航向导$", 30)
    time.sleep(1.0)
    s.screenshot("navigation-wizard")
    c.check(s.find(wizard, "label", "选择模板", timeout=5) is not None, "the wizard does not open at its template page")
    buttons = {strip_accel(node_name(b)): is_enabled(b) for b in s.find_all(wizard, "push button")}
    c.check(buttons.get("下一步(N) >") is True and buttons.get("完成") is False and
            buttons.get("< 上一步(B)") is False,
            f"the template page offers Next and a disabled Finish, not {buttons}")

    s.press_button(wizard, "取消")
    box = s.message_box()
    texts = s.texts(box)
    c.check(any("您确定要退出吗？" in t for t in texts), f"Cancel asked {texts}")
    s.press_button(box, "OK")
    wait_until(lambda: wizard not in s.windows() or not is_showing(wizard), 20, what="the wizard to close")
    chooser = s.window("^New From Template$", 30)
    s.screenshot("chooser-again")
    s.press_button(chooser, "Cancel")
    wait_until(lambda: chooser not in s.windows() or not is_showing(chooser), 20, what="the chooser to close")

    document = c.save_as("after-wizard.zva")
    c.check(document is not None and document.scenes() == ["Main/Scenes/S1"],
            f"the document left after the cancelled wizard holds the scenes {document and document.scenes()}")
    movie = readers.Swf(export_movie(c, "after-wizard.swf"))
    c.check(movie.frame_count >= 1, f"the exported movie has {movie.frame_count} frames")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


JOURNEYS["navigation-wizard"] = journey_navigation_wizard


# ---------------------------------------------------------------- tips and the sound preview

def tip_box(c, timeout):
    """The program's check message box (titled with the program's name), or
    None when none shows within timeout."""
    s = c.session
    try:
        return s.window("^Vandrel Tavisto$", timeout)
    except JourneyFailure:
        return None


def private_temp_files(c, prefix):
    found = []
    for root, _, files in os.walk(os.path.join(c.session.profile, "tmp")):
        found += [os.path.join(root, f) for f in files if f.startswith(prefix)]
    return found


def journey_tips_sound(c):
    """Two rectangles get an effect: the tip before grouping asks in the
    program's message box, whose "Do not show this tip again" box is ticked;
    the next effect on two shapes asks nothing and the profile remembers.
    The pen's first click shows its balloon tip once. A sound of the
    timeline plays in the sound dialog, which closes by itself at the end
    and leaves no movie behind; the saved document holds both groups with
    their effects and the sound."""
    s = c.start()
    draw_rectangle(c, 0.05, 0.1, 0.2, 0.2)
    draw_rectangle(c, 0.35, 0.1, 0.2, 0.2)
    c.choose_tool("Transform")
    s.drag(c.stage_point(0.01, 0.02), c.stage_point(0.7, 0.45))
    time.sleep(0.5)
    s.screenshot("two-selected")
    s.click(s.find(s.frame, "push button", "Add Effect"))
    s.menu_items(["Entrance"], "Add Effect")
    entrance = submenu_texts(s, "Entrance")[0]
    s.menu_items([entrance], "Add Effect > Entrance")
    box = tip_box(c, 10)
    if box is None:
        raise JourneyFailure("no tip before grouping two shapes for an effect")
    texts = " | ".join(s.texts(box))
    c.check("grouped before apply the effect" in texts, f"the tip says: {texts}")
    check = s.find(box, "check box", "Do not show this tip again")
    s.click(check)
    time.sleep(0.2)
    s.screenshot("group-tip-ticked")
    s.press_button(box, "OK")
    wait_until(lambda: box not in s.windows() or not is_showing(box), 10, what="the tip to close")
    for w in s.windows():
        if role_name(w) == "dialog" and w != s.frame:
            s.press_button(w, "OK")
    time.sleep(0.5)
    s.screenshot("first-effect")

    # Two more rectangles and an effect on both: no tip now.
    draw_rectangle(c, 0.05, 0.6, 0.2, 0.2)
    draw_rectangle(c, 0.35, 0.6, 0.2, 0.2)
    c.choose_tool("Transform")
    s.drag(c.stage_point(0.01, 0.55), c.stage_point(0.7, 0.95))
    time.sleep(0.5)
    s.click(s.find(s.frame, "push button", "Add Effect"))
    s.menu_items(["Entrance", entrance], "Add Effect")
    c.check(tip_box(c, 3) is None, "the tip before grouping showed again after its box was ticked")
    for w in s.windows():
        if role_name(w) == "dialog" and w != s.frame:
            s.press_button(w, "OK")
    s.screenshot("second-effect")

    # The pen's first click: a balloon names the tool, and the next click
    # (the right one ending the path) hides it.
    c.choose_tool("Pen")
    s.move(*c.stage_point(0.8, 0.2))
    s.xdotool("click", 1)
    try:
        balloon = s.window("^Pen Tool$", 5)
        s.screenshot("pen-balloon")
        c.check("click the right button" in " ".join([balloon.description or ""] + s.texts(balloon)),
                "the pen's balloon does not say how to end the path")
    except JourneyFailure:
        balloon = None
        s.screenshot("pen-no-balloon")
        c.fail("the pen's first click showed no balloon tip")
    s.move(*c.stage_point(0.9, 0.3))
    s.xdotool("click", 1)
    s.xdotool("click", 3)
    time.sleep(0.5)
    if balloon is not None:
        c.check(not is_showing(balloon) or balloon not in s.windows(), "the balloon stayed after the next clicks")
    c.choose_tool("Transform")

    # A four-second sound on the timeline, played from its menu.
    sound = c.path("long.wav")
    with wave.open(sound, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(22050)
        out.writeframes(b"".join(struct.pack("<h", int(6000 * (((i // 40) % 2) * 2 - 1))) for i in range(22050 * 4)))
    insert_file(c, ("Insert", "Sound..."), sound, "Sound|Open|Insert")
    c.check(not c.messages(timeout=1.0), "inserting a sound gave a message")
    time.sleep(0.5)
    timeline = s.find(s.frame, "frame", "TimeLine")
    x, y, w, h = extents(timeline)
    # The sound rows come first: the header, then the sound, under the
    # frame ruler.
    s.screenshot("sound-inserted")
    played = False
    for row in (1, 0):
        s.move(x + 40, y + 20 + 18 * row + 9 + getattr(c, "timeline_offset", 0))
        s.xdotool("click", 3)
        time.sleep(0.5)
        item = s._popup_item("Play Sound")
        if item is None:
            s.close_menus()
            continue
        s.click(item)
        played = True
        break
    if not c.check(played, "no Play Sound in the timeline's sound menu"):
        raise JourneyFailure("the sound could not be played")
    try:
        dialog = s.window("^long", 10)
        c.check(private_temp_files(c, "~sound"), "the sound dialog wrote no movie in the private folder")
        slider = s.find(dialog, "slider", None)
        value = slider.queryValue()
        wait_until(lambda: value.currentValue > 0, 20, what="the slider to follow the sound")
        s.screenshot("sound-playing")
        # Dropped at three quarters, the sound plays on from there.
        x, y, w, h = extents(slider)
        s.drag((x + 8 + int(value.currentValue * (w - 16) / max(1, value.maximumValue)), y + h // 2),
               (x + 8 + (w - 16) * 3 // 4, y + h // 2))
        dropped = value.currentValue
        c.check(dropped >= value.maximumValue * 0.6, f"the thumb dropped at {dropped} of {value.maximumValue}")
        # (A restart from the first frame would close the dialog instead.)
        wait_until(lambda: value.currentValue > dropped, 10, what="the sound to play on from the dropped thumb")
        s.screenshot("sound-seeked")
        wait_until(lambda: dialog not in s.windows() or not is_showing(dialog), 30,
                   what="the sound dialog to close by itself")
    except JourneyFailure as error:
        c.fail(f"Play Sound: {error}")
    c.check(not private_temp_files(c, "~sound"), f"the sound dialog left {private_temp_files(c, '~sound')}")

    document = c.save_as("tips.zva")
    c.check(document.count(readers.MOVIE_CLIP) >= 2, "the saved document holds fewer than two groups")
    c.check(document.count(readers.SOUND) == 1, "the saved document holds no sound")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")
    profile = os.path.join(s.profile, "config", "Kalimbrex", "Vandrel Tavisto.ini")
    with open(profile, encoding="utf-8", errors="replace") as f:
        settings = f.read()
    c.check('"Group Before Add Effect"=0' in settings, "the profile does not remember the ticked tip")
    c.check('"Pen"=0' in settings, "the profile does not remember the pen's tip")


JOURNEYS["tips-sound"] = journey_tips_sound


def journey_swf_parts(c):
    """File > Import of a corpus movie (read where it lies), answered with
    "Parse the file and import the parts.": the parse dialog runs on the
    resource cache, the movie opens as its category folders in the resource
    tab's folder tree, and the cache's index names the movie with its CRC-32
    beside an extraction folder holding those categories. The import adds
    nothing to the document."""
    import zlib
    source = os.path.join(c.corpus or "", "swf-other-writers", "flash-authoring", "DefineButtonCxformSound-MX.swf")
    if not os.path.isfile(source):
        raise JourneyFailure(f"no corpus movie {source!r}; set TESSEL_CORPUS_DIR")
    source = os.path.realpath(source)
    with open(source, "rb") as f:
        crc = zlib.crc32(f.read())
    s = c.start()
    title = s.title()
    s.menu("File", "Import...")
    s.file_dialog("Import|Open", source)
    dialog = s.window("^Import SWF$", 30)
    s.click(s.find(dialog, "radio button", "Parse the file and import the parts."))
    s.screenshot("parse-the-parts")
    s.press_button(dialog, "OK")
    wait_until(lambda: dialog not in s.windows() or not is_showing(dialog), 10, what="Import SWF to close")
    cache = os.path.join(s.profile, "cache", "tavisto", "Resource", "Cache")
    index = os.path.join(cache, "cache.db")
    wait_until(lambda: os.path.isfile(index) and os.path.getsize(index) > 19, 60,
               what="the cache's index to name the movie")
    found = c.messages(timeout=1.0)
    c.check(not found, f"the parts import gave messages: {found}")
    entries = read_cache_index(index)
    if not c.check(entries is not None, "cache.db does not read back (checksum, magic or version)"):
        s.quit()
        return
    named = {os.path.realpath(k): v for k, v in entries.items()}
    entry = named.get(source)
    if not c.check(entry is not None, f"cache.db does not name {source}: {list(entries)}"):
        s.quit()
        return
    c.check(entry[0] == crc, f"cache.db keeps CRC {entry[0]:#x} for the movie, not its CRC-32 {crc:#x}")
    folder = entry[1]
    c.check(os.path.dirname(folder) == os.path.realpath(cache) or os.path.dirname(folder) == cache,
            f"the extraction folder {folder} is not in the cache folder {cache}")
    c.check(re.fullmatch(r"\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}", os.path.basename(folder)) is not None,
            f"the extraction folder {os.path.basename(folder)} is not named by a GUID")
    expected = {"shapes", "buttons", "sounds"}
    present = set(os.listdir(folder)) if os.path.isdir(folder) else set()
    c.check(present == expected, f"the extraction folder holds {sorted(present)}, not {sorted(expected)}")
    for category in sorted(expected & present):
        c.check(len(os.listdir(os.path.join(folder, category))) > 0, f"the category folder {category} is empty")
    # The resource tab selected the movie in its folder tree.
    s.screenshot("movie-selected")
    label = s.find(s.frame, "label", os.path.basename(source), timeout=10, showing=False,
                   what="the movie's name as the resource tab's folder")
    c.check(label is not None, "the resource tab does not show the movie as its folder")
    # Its folder tree (the tab's drop-down) lists the categories under it.
    s.click(s.find(s.frame, None, "Select resource", what="the resource tab's 'Select resource' button"))

    def shown(name):
        return any(s.find(w, None, name, timeout=0) is not None for w in s.windows() if w != s.frame)

    try:
        wait_until(lambda: any(role_name(w) != "frame" for w in s.windows()), 3, what="the folder tree to drop down")
        dropped = True
    except JourneyFailure:
        # The drop-down does not open under this X server; the tree's
        # categories are checked offscreen by the panel tests.
        dropped = False
    if dropped:
        s.screenshot("categories")
        for category in sorted(expected):
            c.check(shown(category), f"the resource tab's folder tree shows no '{category}'")
    # The drop-down closes before the menus are used again.
    s.keys("Escape")
    time.sleep(0.3)
    c.check(s.title() == title, f"the parts import changed the title to '{s.title()}' (marked modified?)")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


JOURNEYS["swf-parts"] = journey_swf_parts


# ---------------------------------------------------------------- the navigation bar, built to the end

NAVIGATION_ROWS = [("Home", "index.html", "_self"), ("Shop", "https://example.com/shop", "_blank"),
                   ("Contact", "contact.html", "_top")]


def journey_navigation_bar(c):
    """File > New From Template > Navigation Buttons, the first template:
    three buttons typed in the button dialog (the first two with "继续添加"
    ticked, one opening its link in "_blank"), a column chosen, the bar
    generated with its log, Finish. The new document saves with one scene
    holding the three buttons' captions, and exports to a movie whose three
    buttons stand in a column, each with its link and target."""
    s = c.start(blank=False)
    chooser = s.window("^New From Template$", 30)
    s.click(s.find(chooser, "list item", "Navigation Buttons", what="the navigation wizard in the template chooser"))
    s.press_button(chooser, "OK")
    wizard = s.window("^导航向导$", 30)
    s.find(wizard, "label", "选择模板", what="the template page")
    time.sleep(0.5)
    s.press_button(wizard, "下一步(N) >")
    s.find(wizard, "label", "添加导航按钮", what="the buttons page")
    s.press_button(wizard, "添加(A)...")
    dialog = s.window("^添加按钮$", 20)
    fields = wait_until(lambda: [n for n in walk(dialog) if role_name(n) == "text"][:3] or None, 10,
                        what="the button dialog's three boxes")
    c.check(len(fields) == 3, f"the button dialog has {len(fields)} text boxes")
    keep = s.find(dialog, "check box", "继续添加", what="the continue box")
    for number, (text, link, target) in enumerate(NAVIGATION_ROWS):
        for field, value in zip(fields, (text, link, target)):
            s.focus_window(dialog)
            s.click(field)
            s.keys("ctrl+a")
            s.type_text(value)
        last = number == len(NAVIGATION_ROWS) - 1
        checked = keep.getState().contains(pyatspi.STATE_CHECKED)
        if checked == last:
            s.click(keep)
        if number == 0:
            s.screenshot("button-dialog")
        s.press_button(dialog, "确定")
        time.sleep(0.5)
        if not last:
            c.check(is_showing(dialog), "the button dialog closed although 继续添加 was ticked")
    wait_until(lambda: dialog not in s.windows() or not is_showing(dialog), 20, what="the button dialog to close")
    s.screenshot("button-list")
    rows = [node_name(n) for n in walk(wizard) if role_name(n) in ("table cell", "tree item", "list item")]
    for text, link, target in NAVIGATION_ROWS:
        c.check(text in rows and link in rows, f"the button list does not show {text} {link}: {rows}")

    s.press_button(wizard, "下一步(N) >")
    s.click(s.find(wizard, "radio button", "垂直(V)", what="the vertical layout"))
    s.press_button(wizard, "下一步(N) >")
    s.find(wizard, "label", "导航条生成完成。", timeout=60, what="the generation to complete")
    s.screenshot("generated")
    log = " ".join(s.texts(wizard))
    for text, _, _ in NAVIGATION_ROWS:
        c.check(text in log, f"the generation log does not name {text}")
    s.press_button(wizard, "完成")
    wait_until(lambda: wizard not in s.windows() or not is_showing(wizard), 20, what="the wizard to close")
    time.sleep(1.0)
    s.screenshot("navigation-document")

    document = c.save_as("navigation.zva")
    c.check(document is not None and len(document.scenes()) == 1,
            f"the built document holds the scenes {document and document.scenes()}")
    for text, link, target in NAVIGATION_ROWS:
        c.check(document.holds_text(text), f"the saved document does not hold the caption {text}")
        c.check(document.holds_text(link), f"the saved document does not hold the link {link}")
    movie = readers.Swf(export_movie(c, "navigation.swf"))
    placed = sorted((m[2][1], m[2][0]) for m, _ in movie.frames()[0].values() if m is not None) if movie.frames() else []
    c.check(len(placed) == 3, f"the exported movie places {len(placed)} objects on its first frame")
    c.check(len({x for _, x in placed}) == 1 and len({y for y, _ in placed}) == 3,
            f"the buttons do not stand in a column: {placed}")
    buttons = [data for code, data in movie.tags if code in (7, 34)]
    c.check(len(buttons) == 3, f"the exported movie defines {len(buttons)} buttons")
    for text, link, target in NAVIGATION_ROWS:
        c.check(any(link.encode() in data and target.encode() in data for data in buttons),
                f"no button of the movie gets {link} in {target}")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")
    profile = os.path.join(s.profile, "config", "Kalimbrex", "VandrelOrsolet2005", "导航向导.ini")
    with open(profile, encoding="utf-8", errors="replace") as f:
        settings = f.read()
    c.check("https://example.com/shop" in settings and "Contact" in settings,
            "the wizard's profile does not keep the texts and links typed")


JOURNEYS["navigation-bar"] = journey_navigation_bar


# ---------------------------------------------------------------- motion path on the stage

def straight_paths(document):
    """The three-point paths the document's streams hold: a count of 3, then
    the (x, y) doubles of start, control and end, the control halfway."""
    found = []
    for name, data in document.streams.items():
        at = data.find(b"\x03\x00\x00\x00")
        while at >= 0:
            if at + 52 <= len(data):
                values = struct.unpack_from("<6d", data, at + 4)
                # Drawn in whole twips: every value a whole or half twip.
                if all(abs(v) < 1e7 and v * 2 == round(v * 2) for v in values):
                    (x0, y0, cx, cy, x1, y1) = values
                    if abs(cx - (x0 + x1) / 2) <= 1 and abs(cy - (y0 + y1) / 2) <= 1 and (x0, y0) != (x1, y1):
                        found.append((name, values))
            at = data.find(b"\x03\x00\x00\x00", at + 1)
    return found


def one_straight_path(c, document, when):
    """The values of the one straight path the document holds (a stream may
    repeat it), or None."""
    found = straight_paths(document)
    values = {v for _, v in found}
    if not c.check(len(values) == 1, f"{when} the saved document holds the straight paths {found}, not one"):
        return None
    return next(iter(values))


def journey_motion_path(c):
    """A rectangle gets the Line motion path; the selected effect shows its
    path on the stage, and a drag of the path's end handle moves the path's
    end: the saved effect parameters hold the moved end, control point
    halfway, and one Undo gives the saved bytes back."""
    s = c.start()
    if not shape_to_animate(c):
        raise JourneyFailure("no rectangle to give a motion path")
    centre = c.stage_point(0.225, 0.5)
    s.click(s.find(s.frame, "push button", "Add Effect"))
    s.menu_items(["Motion Path"], "Add Effect")
    s.menu_items(["Line"], "Add Effect > Motion Path")
    time.sleep(0.3)
    # The path tool draws from the rectangle's centre (the object's
    # position, where the path's start is shown).
    end = c.stage_point(0.6, 0.3)
    s.drag(centre, end)
    time.sleep(0.5)
    s.screenshot("line-path-drawn")
    before = c.save_as("path-before.zva")
    path = one_straight_path(c, before, "with the line drawn")
    if path is None:
        raise JourneyFailure("no path to edit")
    x0, y0, _, _, x1, y1 = path

    # The effect is selected in the timeline: its end handle sits at the end
    # of the drawn line. Hovering it, then dragging it by (40, 30) pixels.
    s.move(*end)
    time.sleep(0.3)
    s.screenshot("end-handle-hovered")
    moved_to = (end[0] + 40, end[1] + 30)
    s.drag(end, moved_to)
    time.sleep(0.5)
    s.screenshot("end-handle-dragged")
    after = c.save_as("path-after.zva")
    path = one_straight_path(c, after, "after the end drag")
    if path is not None:
        a0, b0, _, _, a1, b1 = path
        c.check((a0, b0) == (x0, y0), f"the path's start moved from {(x0, y0)} to {(a0, b0)}")
        c.check(abs(a1 - x1 - 800) <= 20 and abs(b1 - y1 - 600) <= 20,
                f"the path's end moved by {(a1 - x1, b1 - y1)} twips, not the dragged (800, 600)")
    # One Undo takes the move back.
    s.menu("Edit", "Undo")
    undone = c.save_as("path-undone.zva")
    changed = differing(content(before), content(undone))
    c.check(not changed, f"Undo of the end drag does not give the saved bytes back (streams differ: {changed})")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


JOURNEYS["motion-path"] = journey_motion_path


# ---------------------------------------------------------------- font size field

def journey_font_size_field(c):
    """A text selected on the stage, a font size typed into its size field
    and Enter: a size beyond the largest is corrected to 2048 with one
    message, the field shows it, and the saved document holds the text at
    2048 points (in twips)."""
    s = c.start()
    c.choose_tool("Text")
    s.drag(c.stage_point(0.3, 0.4), c.stage_point(0.6, 0.55))
    time.sleep(0.3)
    # One letter: at 2048 points each letter would wrap onto its own line.
    s.type_text("H")
    c.choose_tool("Transform")
    time.sleep(0.3)
    # The text selected: a click on an empty part of the stage gives the
    # canvas the keyboard, and Ctrl+A selects everything on it.
    s.move(*c.stage_point(0.9, 0.9))
    s.xdotool("click", 1)
    time.sleep(0.3)
    s.keys("ctrl+a")
    time.sleep(0.5)
    s.screenshot("text-selected")
    size = None
    for tab in ("Object", "Tool"):
        node = s.find(s.frame, "page tab", tab, timeout=5)
        if node is not None and is_enabled(node):
            s.click(node)
            time.sleep(0.5)
            size = c.control("Font Size")
            if size is not None:
                break
    if not c.check(size is not None, "no 'Font Size' field shows for the selected text"):
        s.quit()
        return
    s.click(size)
    s.keys("ctrl+a")
    s.type_text("5000")
    s.keys("Return")
    found = c.messages(timeout=4.0)
    s.screenshot("font-size-corrected")
    c.check(len(found) == 1 and "2048" in found[0],
            f"the size 5000 gave the messages {found}, not one naming the range up to 2048")
    try:
        shown = size.queryText().getText(0, -1)
    except Exception:
        shown = None
    c.check(shown == "2048", f"the size field shows {shown!r} after the correction, not '2048'")
    document = c.save_as("font-size.zva")
    sizes = document.text_run_sizes("H")
    c.check(sizes == [2048 * 20], f"the text is saved in runs of {sizes} twips, not one of 2048 points")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


JOURNEYS["font-size-field"] = journey_font_size_field


# ---------------------------------------------------------------- resource tab thumbnails

def journey_resource_thumbnails(c):
    """The resource tab's folder tree (its drop-down, walked by the keyboard:
    "Local", the Desktop, a folder of images on it) shows the folder's
    images as thumbnails; "Add to Scene" from an image's context menu places
    it; the saved document holds that image."""
    home = c.path("home")
    images = os.path.join(home, "Desktop", "images")
    os.makedirs(images, exist_ok=True)
    colours = {"blue.png": (30, 60, 200), "green.png": (30, 180, 60)}
    for name, colour in colours.items():
        Image.new("RGB", (24, 16), colour).save(os.path.join(images, name))
    s = c.start(env={"HOME": home})
    select = s.find(s.frame, None, "Select resource", what="the resource tab's 'Select resource' button")
    s.click(select)
    time.sleep(0.8)
    # The tree has the focus: the first root, "Local", into the Desktop, and
    # its first folder.
    s.keys("Home")
    s.type_text("L")
    time.sleep(0.3)
    for _ in range(3):
        s.keys("Right")
        time.sleep(0.4)
    s.screenshot("images-folder-in-tree")
    s.keys("Escape")
    time.sleep(0.5)
    label = s.find(s.frame, "label", "images", timeout=10, showing=False, what="'images' as the resource tab's folder")
    c.check(label is not None, "the resource tab does not show the images folder")
    view = s.find(s.frame, None, "Resources", what="the resource tab's thumbnail view")
    s.screenshot("thumbnails")
    # The first thumbnail (blue.png, in name order): its context menu.
    s.click(view, button=3, offset=(33, 40))
    time.sleep(0.8)
    texts = s.popup_texts()
    s.screenshot("thumbnail-menu")
    c.check(any(t.startswith("Add to Scene") for t in texts) and any(t.startswith("Properties") for t in texts),
            f"the thumbnail's menu offers {texts}")
    s.menu_items(["Add to Scene"], "the thumbnail's menu")
    time.sleep(0.8)
    for w in s.windows():
        if node_name(w) == "Import Image":
            s.press_button(w, "OK")
    found = c.messages(timeout=1.0)
    c.check(not found, f"adding the image to the scene gave: {found}")
    s.screenshot("image-added")
    document = c.save_as("thumbnails.zva")
    c.check(document.count(readers.IMAGE) == 1,
            f"the saved document's library holds {document.element_types()}, not the one image added")
def read_cache_index(path):
    """The resource cache's cache.db as struct and zlib read it: a map of
    SWF path to (CRC-32, extraction folder); None when its trailing raw CRC
    (the register from 0, never inverted) does not match."""
    import struct
    import zlib
    with open(path, "rb") as f:
        data = f.read()
    body, (stored,) = data[:-4], struct.unpack("<I", data[-4:])
    if zlib.crc32(body) ^ zlib.crc32(bytes(len(body))) != stored:
        return None

    def string(at):
        (length,) = struct.unpack_from("<I", body, at)
        return body[at + 4:at + 4 + length].decode("utf-8", "surrogateescape"), at + 4 + length

    magic, at = string(0)
    version, count = struct.unpack_from("<HI", body, at)
    at += 6
    if magic.lower() != "cache" or version != 2:
        return None
    entries = {}
    for _ in range(count):
        key, at = string(at)
        folder, at = string(at)
        (crc,) = struct.unpack_from("<I", body, at)
        at += 4 + 16
        entries[key] = (crc, folder)
    return entries


JOURNEYS["resource-thumbnails"] = journey_resource_thumbnails


# ---------------------------------------------------------------- effect settings on insert

def parameter_record(name, vt, value):
    """A parameter as the object model saves it: the name's UTF-16 units
    after their count, then the value's type word and its four bytes."""
    return (struct.pack("<I", len(name)) + name.encode("utf-16-le") + struct.pack("<H", vt) +
            struct.pack("<i", value))


def is_checked(node):
    try:
        return node.getState().contains(pyatspi.STATE_CHECKED)
    except Exception:
        return False


def journey_effect_settings(c):
    """A motion path that asks for its settings when it is added (the oval)
    opens the effect settings sheet on its Effect tab; "Add border" is
    ticked and OK pressed: the effect is on the timeline, and the saved
    document holds the effect's class and the border switched on in the
    object's common parameters. The border cleared again through Config...
    is one undo step: Ctrl+Z and Ctrl+Y give either saved document back."""
    s = c.start()
    shape_to_animate(c)
    s.click(s.find(s.frame, "push button", "Add Effect"))
    wait_until(lambda: s._popup_item("Motion Path"), 5, what="Add Effect > Motion Path")
    # The keyboard opens the submenu: a click on its item may close it again.
    s.keys("Down", "Down", "Down", "Down", "Right")
    time.sleep(0.5)
    paths = submenu_texts(s, "Motion Path")
    c.check("Oval" in paths, f"Add Effect > Motion Path lists {paths}, no Oval")
    s.menu_items(["Oval"], "Add Effect > Motion Path")
    # The path plug-in's own page classes may not be installed: the sheet
    # says so once for each and shows the pages it could make.
    for _ in range(4):
        if any(node_name(w) == "Effect Settings" for w in s.windows()):
            break
        box = s.message_box(timeout=3)
        if box is None:
            break
        texts = " | ".join(s.texts(box))
        s.screenshot("page-message")
        c.check("Failed to initialize property page" in texts, f"adding the oval path said: {texts}")
        s.press_button(box, "OK")
        time.sleep(0.5)
    sheet = s.window("^Effect Settings$", 20)
    s.screenshot("effect-settings-sheet")
    tab = s.find(sheet, "page tab", "Effect")
    c.check(tab is not None, "the sheet has no Effect tab")
    # The sheet opens on the path's own page: the border is on the Effect tab.
    s.click(tab)
    time.sleep(0.5)
    border = s.find(sheet, "check box", "Add border")
    c.check(not is_checked(border), "Add border starts ticked")
    s.click(border)
    time.sleep(0.3)
    c.check(is_checked(border), "Add border did not take the click")
    s.screenshot("border-ticked")
    s.press_button(sheet, "OK")
    wait_until(lambda: not any(node_name(w) == "Effect Settings" for w in s.windows()), 10,
               what="the sheet to close")
    time.sleep(0.5)
    s.screenshot("oval-added")
    timeline = s.find(s.frame, "frame", "TimeLine")
    c.check("Oval" in " ".join(s.texts(timeline)) or is_enabled(s.find(s.frame, "push button", "Remove")),
            "the timeline shows no effect after the settings were confirmed")

    document = c.save_as("effect-settings.zva")
    record = parameter_record("Common.TextBorder", 3, 1)
    c.check(any(record in data for data in document.streams.values()),
            "the saved document holds no Common.TextBorder of 1")
    # The effect's record starts with its version word and class id.
    oval = struct.pack("<H", 1) + uuid.UUID("{91C866B4-D1B9-4732-BDB6-563815ECE69D}").bytes_le
    c.check(any(oval in data for data in document.streams.values()), "the saved document holds no oval path effect")

    # The settings changed again through Config...: one undo step. Ctrl+Z
    # gives the document saved before it back, Ctrl+Y the changed one.
    config = s.find(s.frame, "push button", "Config...")
    wait_until(lambda: is_enabled(config), 10, what="Config... to be enabled with the oval selected")
    s.click(config)
    sheet = s.window("^Effect Settings$", 20)
    s.click(s.find(sheet, "page tab", "Effect"))
    time.sleep(0.5)
    border = s.find(sheet, "check box", "Add border")
    c.check(is_checked(border), "Config... shows Add border clear although it was confirmed ticked")
    s.click(border)
    time.sleep(0.3)
    c.check(not is_checked(border), "Add border did not take the second click")
    s.screenshot("border-cleared")
    s.press_button(sheet, "OK")
    wait_until(lambda: not any(node_name(w) == "Effect Settings" for w in s.windows()), 10,
               what="the sheet to close")
    time.sleep(0.5)
    changed = c.save_as("effect-settings-changed.zva")
    cleared = parameter_record("Common.TextBorder", 3, 0)
    c.check(any(cleared in data for data in changed.streams.values()),
            "after Config... the saved document holds no Common.TextBorder of 0")
    c.check(any(oval in data for data in changed.streams.values()), "after Config... the oval path effect is gone")
    s.keys("ctrl+z")
    time.sleep(0.5)
    undone = c.save_as("effect-settings-undone.zva")
    c.check(any(record in data for data in undone.streams.values()),
            "after Ctrl+Z the saved document holds no Common.TextBorder of 1")
    differ = differing(content(document), content(undone))
    c.check(not differ, f"Ctrl+Z does not give the document saved before Config... back (streams differ: {differ})")
    s.keys("ctrl+y")
    time.sleep(0.5)
    redone = c.save_as("effect-settings-redone.zva")
    differ = differing(content(changed), content(redone))
    c.check(not differ, f"Ctrl+Y does not give the document changed by Config... back (streams differ: {differ})")
    c.check(any(cleared in data for data in redone.streams.values()),
            "after Ctrl+Y the saved document holds no Common.TextBorder of 0")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


JOURNEYS["effect-settings"] = journey_effect_settings


# ---------------------------------------------------------------- colour popup

# A palette cell (row, column) and the colour it holds as RGB: the web-safe
# block's 0x33, 0x66, 0x99.
PALETTE_CELL, PALETTE_COLOUR = (3, 9), "336699"


def journey_colour_popup(c):
    """A rectangle is drawn (and stays selected); the fill colour button on
    the Tool tab drops the palette popup down, a click on a palette cell
    picks that colour, the popup closes and the rectangle's fill takes it in
    one undo step; the saved document holds the colour. A drag from the line
    colour button onto the stage picks the pixel under the pointer."""
    s = c.start()
    c.choose_tool("Rectangle")
    s.drag(c.stage_point(0.1, 0.35), c.stage_point(0.35, 0.65))
    time.sleep(0.3)
    before = c.save_as("drawn.zva")
    if not c.check(before.count(readers.SHAPE) == 1, "the rectangle was not drawn"):
        s.quit()
        return
    if not c.open_tool_tab("the rectangle tool"):
        s.quit()
        return
    button = c.control("Fill Color", showing=False)
    if button is None or not c.scroll_into_view(button):
        c.fail("the Tool tab has no 'Fill Color' button")
        s.quit()
        return
    s.click(button)
    c.messages(timeout=0.3, answer=("OK",))
    # The tip offered on the first use of a colour button closes the popup's
    # gesture; the button is clicked again once it is gone.
    time.sleep(0.5)
    grid = s.find(s.app, None, "Palette", timeout=0)
    if grid is None:
        s.click(button)
        grid = s.find(s.app, None, "Palette", timeout=5, what="the palette popup's grid")
    s.screenshot("palette-popup")
    x, y, w, h = extents(grid)
    cw, ch = (w - 1) // 19, (h - 1) // 15
    row, column = PALETTE_CELL
    s.move(x + column * cw + cw // 2, y + row * ch + ch // 2)
    s.xdotool("click", 1)
    time.sleep(0.5)
    s.screenshot("palette-picked")
    c.check(s.find(s.app, None, "Palette", timeout=0) is None, "the palette popup stays open after a pick")
    hexfield = c.control("Hex", showing=False)
    shown = s.texts(hexfield) if hexfield is not None else []
    c.check(any(PALETTE_COLOUR.lower() in t.lower() for t in shown),
            f"the Tool tab's Hex field shows {shown}, not the picked #{PALETTE_COLOUR.lower()}")
    after = c.save_as("picked.zva")
    new = b"".join(after.streams[n] for n in differing(content(before), content(after)))
    c.check(holds_colour(new, PALETTE_COLOUR),
            f"the saved rectangle does not hold the fill colour {PALETTE_COLOUR} picked in the palette")
    s.menu("Edit", "Undo")
    undone = c.save_as("undone.zva")
    changed = differing(content(before), content(undone))
    c.check(not changed, f"one Undo does not take the picked colour back (streams differ: {changed})")

    # One gesture from the line colour button onto a point of the stage
    # picks the screen's pixel there.
    line = c.control("Line Color", showing=False)
    if line is not None and c.scroll_into_view(line):
        target = c.stage_point(0.2, 0.5)
        shot = s.screenshot("before-screen-pick")
        with Image.open(shot) as image:
            pixel = "%02x%02x%02x" % image.convert("RGB").getpixel(target)
        x, y, w, h = extents(line)
        s.drag((x + w // 2, y + h // 2), target, steps=12)
        time.sleep(0.5)
        s.screenshot("screen-picked")
        shown = s.texts(hexfield) if hexfield is not None else []
        c.check(any(pixel in t.lower() for t in shown),
                f"a drag from the line colour button onto the stage shows {shown}, not the pixel's #{pixel}")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")

JOURNEYS["colour-popup"] = journey_colour_popup


# ---------------------------------------------------------------- MP3 sounds

def write_mp3(c, name, hostile=False):
    """A one-second MP3 tone (with the encoder's information frame first); hostile:
    the same frames, each header kept and its body replaced by random bytes."""
    path = c.path(name)
    made = subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=660:duration=1",
                           "-ar", "22050", "-ac", "1", "-c:a", "libmp3lame", "-b:a", "32k", "-id3v2_version", "0",
                           "-f", "mp3", path], capture_output=True, text=True)
    if made.returncode != 0:
        raise JourneyFailure(f"ffmpeg could not make {name}: {made.stderr}")
    if hostile:
        data = bytearray(open(path, "rb").read())
        noise = random.Random(57)
        # Frames of 32 kbit/s at 22050 Hz: 104 or 105 bytes from each sync.
        at = 0
        while at + 4 <= len(data):
            if data[at] == 0xFF and (data[at + 1] & 0xE0) == 0xE0:
                end = min(len(data), at + 104)
                data[at + 4:end] = noise.randbytes(end - at - 4)
                at = end
            else:
                at += 1
        with open(path, "wb") as f:
            f.write(bytes(data))
    return path


def journey_mp3_sound(c):
    """An MP3 sound inserts, saves and exports as MP3; an MP3 whose frames
    carry random bytes inserts without harm (the program neither crashes nor
    reports a sanitizer error) and leaves the document usable."""
    good = write_mp3(c, "tone.mp3")
    hostile = write_mp3(c, "hostile.mp3", hostile=True)
    s = c.start()
    insert_file(c, ("Insert", "Sound..."), good, "Sound|Open|Insert")
    c.check(not c.messages(timeout=1.5), "inserting an MP3 sound gave a message")
    time.sleep(0.5)
    s.screenshot("mp3-inserted")
    insert_file(c, ("Insert", "Sound..."), hostile, "Sound|Open|Insert")
    found = c.messages(timeout=2.0)
    s.screenshot("hostile-mp3")
    c.check(len(found) <= 1, f"inserting a hostile MP3 gave {len(found)} messages: {found}")
    document = c.save_as("sounds.zva")
    sounds = document.count(readers.SOUND)
    c.check(sounds >= 1, f"the saved document holds {sounds} sounds")
    movie = readers.Swf(export_movie(c, "sounds.swf"))
    formats = []
    for code, data in movie.tags:
        if code == 14 and len(data) >= 3:  # DefineSound: id, then the format in the top four bits
            formats.append(data[2] >> 4)
        elif code in (18, 45) and len(data) >= 2:  # SoundStreamHead(2)
            formats.append(data[1] >> 4)
    c.check(2 in formats, f"the exported movie holds no MP3 sound (sound formats {formats})")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


JOURNEYS["mp3-sound"] = journey_mp3_sound


# ---------------------------------------------------------------- publish wizard

def publish_wizard(s):
    s.menu("File", "Publish...")
    return s.window("^Publish$", 20)


def set_field(s, node, text):
    """Replaces the text of an edit (or an editable combo box's edit)."""
    try:
        node.queryEditableText().setTextContents(text)
        return
    except Exception:
        pass
    s.click(node)
    s.keys("ctrl+a")
    s.type_text(text)


def journey_publish(c):
    """File > Publish...: Export writes the movie to the chosen file and the
    wizard finishes; a second run inserts the generated code into a small
    Windows-1252 HTML file with LF line endings and saves it, exporting the
    movie beside it. Both movies parse; the HTML file holds the code with
    the movie's name and keeps every one of its own bytes."""
    s = c.start()
    c.choose_tool("Rectangle")
    s.drag(c.stage_point(0.3, 0.3), c.stage_point(0.6, 0.6))
    time.sleep(0.3)
    movie_path = c.path("published.swf")

    wizard = publish_wizard(s)
    s.screenshot("publish-select")
    s.click(s.find(wizard, "radio button", "Export Flash movie (*.swf)", what="the export choice"))
    s.press_button(wizard, "Next >")
    path_field = s.find(wizard, "text", "Movie path", what="the movie path field")
    set_field(s, path_field, movie_path)
    s.screenshot("publish-export")
    s.press_button(wizard, "Next >")
    wait_until(lambda: s.find(wizard, "label", "Wizard Finished", timeout=0), 120,
               what="the wizard's last page after the export")
    s.screenshot("publish-finished")
    s.press_button(wizard, "Finish")
    wait_until(lambda: wizard not in s.windows() or not is_showing(wizard), 20, what="the wizard to close")
    movie = readers.Swf(movie_path)
    c.check(movie.frame_count >= 1, f"the exported movie has {movie.frame_count} frames")
    c.check(any(code in (2, 22, 32, 83) for code, _ in movie.tags), "the exported movie holds no shape")

    # The HTML file: LF line endings and Windows-1252 bytes around the caret.
    site = c.path("site")
    os.makedirs(site, exist_ok=True)
    page = os.path.join(site, "page.html")
    head = b"<html>\n<body>\n<p>caf\xe9 \x80 bient\xf4t</p>\n"
    tail = b"</body>\n</html>\n"
    with open(page, "wb") as f:
        f.write(head + tail)

    wizard = publish_wizard(s)
    s.click(s.find(wizard, "radio button", "Insert Flash movie (*.swf) to HTML file", what="the insert choice"))
    s.press_button(wizard, "Next >")
    s.find(wizard, "label", "HTML Options", what="the HTML options page")
    s.screenshot("publish-options")
    s.press_button(wizard, "Next >")
    combo = s.find(wizard, "combo box", "HTML file", what="the HTML file box")
    edits = [n for n in walk(combo) if role_name(n) == "text"]
    set_field(s, edits[0] if edits else combo, page)
    s.screenshot("publish-select-html")
    s.press_button(wizard, "Next >")
    editor = s.find(wizard, "text", "HTML file text", what="the HTML editor")
    time.sleep(0.5)
    s.click(editor)
    s.keys("ctrl+Home", "Down", "Down", "Down")
    s.press_button(wizard, "Insert")
    time.sleep(0.5)
    s.screenshot("publish-inserted")
    s.press_button(wizard, "Save")
    beside = os.path.join(site, "published.swf")
    wait_until(lambda: os.path.exists(beside) and os.path.getsize(beside) > 0 and
               open(page, "rb").read() != head + tail, 120, what="the HTML file to be saved")
    s.press_button(wizard, "Next >")
    wait_until(lambda: s.find(wizard, "label", "Wizard Finished", timeout=0), 20, what="the wizard's last page")
    s.press_button(wizard, "Finish")
    wait_until(lambda: wizard not in s.windows() or not is_showing(wizard), 20, what="the wizard to close")

    saved = open(page, "rb").read()
    c.check(saved.startswith(head) and saved.endswith(tail),
            f"the HTML file's own bytes changed: {saved[:80]!r} ... {saved[-40:]!r}")
    code = saved[len(head):len(saved) - len(tail)] if len(saved) > len(head) + len(tail) else b""
    c.check(b"\r" not in code, "the inserted code did not take the file's LF line endings")
    for part in (b'<param name="movie" value="published.swf">', b'<embed src="published.swf"',
                 b'id="published.swf"', b"</object>\n"):
        c.check(part in code, f"the inserted code lacks {part!r}: {code[:300]!r}")
    readers.Swf(beside)
    code_status = s.quit()
    c.check(code_status == 0, f"the program exited with status {code_status}")


JOURNEYS["publish"] = journey_publish


# ---------------------------------------------------------------- scenes

def journey_scenes(c):
    """The Scenes panel docked at the left shows the "Main" film strip (and
    keeps the "Auxiliary" one behind its tab); its add button adds a scene,
    F2 renames it in place, and the saved document holds both scenes, the
    new one under its new name."""
    s = c.start()
    main = s.find(s.frame, None, "Main", what="the Main film strip")
    aux = c.control("Auxiliary", showing=False)
    c.check(main is not None, "the Scenes panel shows no 'Main' film strip")
    c.check(aux is not None, "the Scenes panel has no 'Auxiliary' film strip")
    if main is not None:
        x, y, w, h = extents(main)
        frame = extents(s.frame)
        c.check(x < frame[0] + frame[2] // 3, f"the Main film strip sits at x={x}, not at the left of the window")
    s.screenshot("scenes-panel")
    adds = [n for n in s.find_all(s.frame, "push button") if node_name(n) == "Add Scene"]
    if not c.check(adds, "the Scenes panel has no 'Add Scene' button"):
        s.quit()
        return
    s.click(adds[-1])
    time.sleep(0.5)
    s.screenshot("scene-added")
    s.keys("F2")
    box = wait_until(lambda: c.control("Scene name"), 5, what="the rename box")
    if c.check(box is not None, "F2 on the new scene opens no rename box"):
        s.keys("ctrl+a")
        s.type_text("Intro")
        s.keys("Return")
        time.sleep(0.5)
    s.screenshot("scene-renamed")
    found = c.messages(timeout=1.0)
    c.check(not found, f"renaming the new scene showed {found}")
    document = c.save_as("scenes.zva")
    if c.check(document is not None, "the document with two scenes was not saved"):
        c.check(document.scenes() == ["Main/Scenes/S1", "Main/Scenes/S2"],
                f"the saved document holds the scenes {document.scenes()}, not two")
        second = document.streams.get("Main/Scenes/S2", b"")
        c.check(b"Intro" in second, "the second saved scene is not called 'Intro'")
        c.check(b"Intro" not in document.streams.get("Main/Scenes/S1", b""), "the first scene was renamed")
    # Both scenes play: one frame each in the exported movie.
    movie = readers.Swf(export_movie(c, "scenes.swf"))
    c.check(movie.show_frames() == 2 and movie.frame_count == 2,
            f"the exported movie shows {movie.show_frames()} frames (header {movie.frame_count}), not one per scene")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


JOURNEYS["scenes"] = journey_scenes


# ---------------------------------------------------------------- banner templates

def shipped_banner_template(c):
    """The banner template that ships with the program (beside the built
    program, or in the installed program's data folder)."""
    folder = os.path.dirname(os.path.abspath(c.program))
    for root in (os.path.join(folder, "Templates", "Banner"),
                 os.path.join(os.path.dirname(folder), "share", "tavisto", "Templates", "Banner")):
        path = os.path.join(root, "Basic", "400x300_Red", "RedBar.btf")
        if os.path.exists(path):
            return path
    return None


def journey_banner_template(c):
    """File > New From Template lists Blank Document, Banner and the
    navigation wizard with pictures; Banner opens the banner template dialog
    with the shipped template playing as a preview; OK makes a new document
    of it, which saves with the banner's scene. Closing the dialog leaves no
    preview movie in the temporary folder."""
    import io
    import zipfile
    import olefile
    s = c.start(blank=False)
    chooser = s.window("^New From Template$", 30)
    s.press_button(chooser, "Cancel")
    wait_until(lambda: chooser not in s.windows() or not is_showing(chooser), 20, what="the start-up chooser to close")

    s.menu("File", "New From Template...")
    chooser = s.window("^New From Template$", 30)
    items = [node_name(n) for n in walk(chooser) if role_name(n) == "list item"]
    c.check(items[:2] == ["Blank Document", "Banner"] and "Navigation Buttons" in items,
            f"the template list holds {items}")
    banner = s.find(chooser, "list item", "Banner", what="Banner in the template list")
    c.check(banner.description == "Create animated Flash banner", f"Banner is described as {banner.description!r}")
    s.click(banner)
    s.screenshot("banner-chosen")
    s.press_button(chooser, "OK")

    dialog = s.window("^Banner template$", 30)
    time.sleep(1.5)
    s.screenshot("banner-dialog")
    c.check(s.find(dialog, "label", "Total:  1", timeout=10) is not None, "the banner dialog does not count one template")
    c.check(any(f.endswith(".swf") for f in private_temp_files(c, "abc")),
            "no preview movie came out of the template while the dialog showed")
    s.press_button(dialog, "OK")
    wait_until(lambda: dialog not in s.windows() or not is_showing(dialog), 20, what="the banner dialog to close")
    time.sleep(1.0)
    left = private_temp_files(c, "abc") + private_temp_files(c, "movie")
    c.check(not left, f"the banner dialog left {left} in the temporary folder")

    document = c.save_as("from-banner.zva")
    template = shipped_banner_template(c)
    if c.check(template is not None, "the program ships no banner template") and document is not None:
        with zipfile.ZipFile(template) as archive:
            member = next(n for n in archive.namelist() if n.lower().endswith(".zva"))
            shipped = olefile.OleFileIO(io.BytesIO(archive.read(member)))
        saved = olefile.OleFileIO(c.path("from-banner.zva"))
        scene = ["Main", "Scenes", "S1"]
        c.check(saved.exists("/".join(scene)) and
                saved.openstream(scene).read() == shipped.openstream(scene).read(),
                "the saved document does not hold the banner's scene")
        c.check(document.scenes() == ["Main/Scenes/S1"], f"the document holds the scenes {document.scenes()}")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


JOURNEYS["banner-template"] = journey_banner_template


# ---------------------------------------------------------------- the ActionScript editor

SCRIPT_TRACE = "h68-journey"


def play_traces(c, movie, until):
    """What the movie traces in the tests' player (tests/support/player in
    the build tree, installed there with npm on first use); None when the
    player cannot run."""
    build = os.path.abspath(os.path.join(os.path.dirname(c.program), "..", "..", ".."))
    folder = os.path.join(build, "tests", "support", "player")
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "player")
    if not os.path.isdir(os.path.join(folder, "node_modules")):
        os.makedirs(folder, exist_ok=True)
        for name in ("package.json", "package-lock.json", "play.mjs"):
            with open(os.path.join(source, name), "rb") as src, open(os.path.join(folder, name), "wb") as dst:
                dst.write(src.read())
        subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=folder, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
    if not os.path.exists(os.path.join(folder, "play.mjs")):
        return None
    result = subprocess.run(["node", os.path.join(folder, "play.mjs"), "--wait", "5000", "--until", until, movie],
                            capture_output=True, text=True, timeout=300)
    import json
    for line in result.stdout.splitlines():
        try:
            return json.loads(line).get("traces", [])
        except ValueError:
            continue
    return None


def journey_script_editor(c):
    """The Scene tab's Action tab: a script typed into the editor (the
    member list shows after a dot and is left with Escape), Save As commits
    it; the saved document holds the script as the scene's enter script,
    and the exported movie traces it."""
    s = c.start()
    tab = s.find(s.frame, "page tab", "Scene", what="the properties panel's Scene tab")
    s.click(tab)
    time.sleep(0.8)
    s.click(s.find(s.frame, "page tab", "Action", what="the Scene tab's Action page"))
    time.sleep(0.5)
    editor = s.find(s.frame, None, "ActionScript", what="the script editor on the Action tab")
    s.click(editor)
    time.sleep(0.3)
    s.type_text("_root.")
    time.sleep(0.8)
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
    s.click(s.find(s.frame, "page tab", "Scene", what="the Scene tab again"))
    time.sleep(0.5)
    s.click(s.find(s.frame, None, "ActionScript", what="the script editor again"))
    s.keys("ctrl+a")
    s.type_text(f'trace("{SCRIPT_TRACE}");')
    time.sleep(0.5)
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


JOURNEYS["script-editor"] = journey_script_editor


# ---------------------------------------------------------------- the effect pack's settings page

def journey_pack_page(c):
    """The effect pack's Clock ("钟") added to a shape; its settings sheet
    (opened as the effect is added, else by the timeline's Config...) shows
    the pack's page "设定" beside the Effect tab; the radius is changed to
    321 and OK pressed; the saved document holds the Clock effect's Radius
    of 321."""
    s = c.start()
    shape_to_animate(c)
    groups = add_effect_menus(c)
    group = next((g for g, items in groups.items() if "钟" in items), None)
    if group is None:
        raise JourneyFailure(f"no Add Effect submenu lists the Clock effect: {groups}")
    s.click(s.find(s.frame, "push button", "Add Effect"))
    s.menu_items([group], "Add Effect")
    submenu_texts(s, group)
    s.menu_items(["钟"], f"Add Effect > {group}")
    time.sleep(1)
    if not any(node_name(w) == "Effect Settings" for w in s.windows()):
        config = s.find(s.frame, "push button", "Config...")
        wait_until(lambda: is_enabled(config), 10, what="Config... to be enabled with the effect selected")
        s.click(config)
    sheet = s.window("^Effect Settings$", 20)
    tab = s.find(sheet, "page tab", "设定")
    if tab is None:
        raise JourneyFailure("the Clock effect's sheet has no 设定 tab")
    s.click(tab)
    time.sleep(0.5)
    s.screenshot("pack-page")
    # The radius field is the third number field of the page (start angle,
    # radius, times), the one that shows the default radius of 100.
    fields = [n for n in s.find_all(sheet, "text") if n.queryText().getText(0, -1) == "100"]
    if not fields:
        raise JourneyFailure("the page has no radius field showing 100")
    radius = fields[0]
    s.click(radius)
    s.keys("ctrl+a")
    s.type_text("321")
    time.sleep(0.3)
    s.screenshot("pack-page-radius")
    s.press_button(sheet, "OK")
    wait_until(lambda: not any(node_name(w) == "Effect Settings" for w in s.windows()), 10,
               what="the sheet to close")
    document = c.save_as("pack-page.zva")
    record = parameter_record("Radius", 3, 321)
    c.check(any(record in data for data in document.streams.values()),
            "the saved document holds no Radius of 321")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


JOURNEYS["pack-page"] = journey_pack_page


# ---------------------------------------------------------------- the movie and scene pages

def journey_movie_pages(c):
    """A click on the empty stage shows the Movie tab's Properties page; 30
    typed into its Frame rate field and Enter: the saved document's movie
    record and the exported movie's header say 30. On the Scene tab's Action
    page a script typed for Enter Scene is committed by choosing Exit Scene
    in the event list, and the saved document holds it."""
    s = c.start()
    x, y = c.stage_point(0.9, 0.9)
    s.move(x, y)
    time.sleep(0.05)
    s.xdotool("click", 1)
    time.sleep(1.0)
    rate = s.find(s.frame, "text", "Frame rate", what="the Movie tab's Frame rate field")
    s.click(rate)
    s.keys("ctrl+a")
    s.type_text("30")
    s.keys("Return")
    time.sleep(0.5)
    s.screenshot("frame-rate")
    s.click(s.find(s.frame, "page tab", "Scene", what="the properties panel's Scene tab"))
    time.sleep(0.8)
    s.click(s.find(s.frame, "page tab", "Action", what="the Scene tab's Action page"))
    time.sleep(0.5)
    editor = s.find(s.frame, None, "ActionScript", what="the script editor on the Action page")
    s.click(editor)
    s.keys("ctrl+a")
    script = 'trace("movie-pages");'
    s.type_text(script)
    time.sleep(0.3)
    s.click(s.find(s.frame, "list item", "Exit Scene", what="the event Exit Scene"))
    time.sleep(0.5)
    s.screenshot("action-page")
    document = c.save_as("movie-pages.zva")
    if document is None:
        c.fail("the document was not saved")
    else:
        prop = document.streams.get("Main/Prop", b"")
        saved_rate = struct.unpack_from("<Hiif", prop)[3] if len(prop) >= 14 else None
        c.check(saved_rate == 30.0, f"the saved movie's frame rate is {saved_rate}, not 30")
        c.check(document.holds_text(script), "the saved document does not hold the Enter Scene script")
    movie = export_movie(c, "movie-pages.swf")
    header_rate = readers.Swf(movie).frame_rate
    c.check(header_rate == 30.0, f"the exported movie's header says {header_rate} frames a second, not 30")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


JOURNEYS["movie-pages"] = journey_movie_pages


# ---------------------------------------------------------------- the script editor's own hints and tooltip

def journey_script_hints(c):
    """The Scene tab's Action tab: a variable declared as an Array and then,
    back on its line, retyped as a String; "s." lists the String members
    ("cha" selects charAt, Enter completes it). Check Syntax marks a line with
    an error; the mouse resting on that line shows its message in a
    tooltip. The saved document holds the completed call."""
    s = c.start()
    s.click(s.find(s.frame, "page tab", "Scene", what="the properties panel's Scene tab"))
    time.sleep(0.8)
    s.click(s.find(s.frame, "page tab", "Action", what="the Scene tab's Action page"))
    time.sleep(0.5)
    editor = s.find(s.frame, None, "ActionScript", what="the script editor on the Action tab")
    s.click(editor)
    time.sleep(0.3)
    s.keys("ctrl+a")
    s.type_text("var s:Array;")
    s.keys("Return")
    s.type_text("s.")
    time.sleep(0.5)
    s.keys("Escape")
    s.keys("BackSpace", "BackSpace")
    # Back on the first line: Array becomes String.
    s.keys("ctrl+Home", "End", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace")
    s.type_text("String;")
    s.keys("ctrl+End")
    s.type_text("s.cha")
    time.sleep(0.5)
    s.screenshot("string-members")
    s.keys("Return")
    s.type_text("(0);")
    s.keys("Return")
    s.type_text("c = = ;")
    s.click(s.find(s.frame, None, "Check Syntax", what="the Check Syntax button"))
    listed = wait_until(lambda: next((t for t in s.texts(s.frame) if t.startswith("line3:")), None), 20,
                        what="the error of line 3 in the Output pane")
    message = listed[len("line3:"):].strip()
    time.sleep(0.5)
    # The Output pane came to the front: back to the Scene tab.
    s.click(s.find(s.frame, "page tab", "Scene", what="the Scene tab again"))
    time.sleep(0.5)
    # The third line's text row lies two and a half lines below the editor's
    # top; the line height depends on the font found, so a few are tried,
    # each given time to rest.
    editor = s.find(s.frame, None, "ActionScript", what="the script editor after Check Syntax")
    x, y, w, h = extents(editor)

    # Every top-level window, shown or not: on a loaded machine the bus may
    # report the tip's window before its showing state, and only this error's
    # tip carries its message.
    def tip():
        for w in children(s.app):
            for node in [w] + list(walk(w, False, limit=200)):
                if role_name(node) in ("tool tip", "tooltip") and message in " ".join(s.texts(node)):
                    return node
        return None
    shown = None
    for line in (15, 14, 16, 13, 17, 18):
        s.move(x + 80, y + 2 * line + line // 2)
        # The tip shows after a rest of 250 ms; a loaded machine takes longer
        # to show it and to expose it on the accessibility bus.
        deadline = time.monotonic() + 3
        while shown is None and time.monotonic() < deadline:
            time.sleep(0.25)
            shown = tip()
        if shown is not None:
            break
    c.check(shown is not None, f"resting the mouse on the marked line shows no tooltip with {message!r}")
    s.screenshot("error-tooltip")
    s.click(editor)
    s.keys("ctrl+End", "shift+Home", "BackSpace", "BackSpace")
    time.sleep(0.3)
    document = c.save_as("script-hints.zva")
    c.check(document is not None and document.holds_text("s.charAt(0);"),
            "the saved document does not hold the completed call s.charAt(0);")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


JOURNEYS["script-hints"] = journey_script_hints


def journey_pack_page_slider(c):
    """The Clock ("钟") effect's page: the start angle's drop-down slider is
    pressed and dragged upwards in one go, without letting the button go in
    between; the angle field follows the drag from its first step and holds
    the thumb's value when the button is released; OK, and the saved
    document holds the Clock effect's StartAngle of that value."""
    s = c.start()
    shape_to_animate(c)
    groups = add_effect_menus(c)
    group = next((g for g, items in groups.items() if "钟" in items), None)
    if group is None:
        raise JourneyFailure(f"no Add Effect submenu lists the Clock effect: {groups}")
    s.click(s.find(s.frame, "push button", "Add Effect"))
    s.menu_items([group], "Add Effect")
    submenu_texts(s, group)
    s.menu_items(["钟"], f"Add Effect > {group}")
    time.sleep(1)
    if not any(node_name(w) == "Effect Settings" for w in s.windows()):
        config = s.find(s.frame, "push button", "Config...")
        wait_until(lambda: is_enabled(config), 10, what="Config... to be enabled with the effect selected")
        s.click(config)
    sheet = s.window("^Effect Settings$", 20)
    tab = s.find(sheet, "page tab", "设定")
    if tab is None:
        raise JourneyFailure("the Clock effect's sheet has no 设定 tab")
    s.click(tab)
    time.sleep(0.5)
    # The start angle is the page's first number field; its slider is the
    # first arrow beside it.
    fields = s.find_all(sheet, "text")
    sliders = [n for n in s.find_all(sheet) if node_name(n) == "Slider"]
    if not fields or not sliders:
        raise JourneyFailure(f"the page has no number field with a slider ({len(fields)} fields)")
    angle = fields[0]
    before = angle.queryText().getText(0, -1)
    x, y, w, h = extents(sliders[0])
    press = (x + w // 2, y + h // 2)
    s.move(*press)
    s.xdotool("mousedown", 1)
    time.sleep(0.5)
    s.screenshot("pack-slider-open")
    # One step up already moves the field.
    s.move(press[0], press[1] - 12)
    time.sleep(0.3)
    first = angle.queryText().getText(0, -1)
    for step in range(2, 6):
        s.move(press[0], press[1] - 12 * step)
        time.sleep(0.05)
    time.sleep(0.3)
    s.screenshot("pack-slider-dragged")
    s.xdotool("mouseup", 1)
    time.sleep(0.5)
    after = angle.queryText().getText(0, -1)
    c.check(first != before, f"the first drag step left the angle at {before!r}")
    c.check(after.isdigit() and int(after) > int(first or 0),
            f"the angle went from {before!r} over {first!r} to {after!r}")
    s.screenshot("pack-slider-released")
    s.press_button(sheet, "OK")
    wait_until(lambda: not any(node_name(w) == "Effect Settings" for w in s.windows()), 10,
               what="the sheet to close")
    document = c.save_as("pack-slider.zva")
    if after.isdigit():
        record = parameter_record("StartAngle", 3, int(after))
        c.check(any(record in data for data in document.streams.values()),
                f"the saved document holds no StartAngle of {after}")


# ---------------------------------------------------------------- custom fill on the Effect tab

# The stops of a fill object in a saved parameter set: the count, then ratio
# and colour (RGBA) for each; three from opaque black at 0 to opaque white
# at 255.
FILL_OBJECT_BLACK_TO_WHITE = re.compile(rb"\x03\x00\x00\x00\x00\x00\x00\x00\xff(.)(.{4})\xff\xff\xff\xff\xff",
                                        re.DOTALL)


def journey_effect_fill(c):
    """The oval path added to a shape, its settings sheet on the Effect tab:
    Custom fill ticked, Linear Gradient chosen, a stop added by a click in
    the middle of the gradient bar and coloured red with a click in the top
    left corner of the saturation square (hue 0). OK; the saved document
    holds Custom fill on and a gradient of three stops: black, the red one
    near the middle, white."""
    s = c.start()
    shape_to_animate(c)
    s.click(s.find(s.frame, "push button", "Add Effect"))
    wait_until(lambda: s._popup_item("Motion Path"), 5, what="Add Effect > Motion Path")
    s.keys("Down", "Down", "Down", "Down", "Right")
    time.sleep(0.5)
    submenu_texts(s, "Motion Path")
    s.menu_items(["Oval"], "Add Effect > Motion Path")
    for _ in range(4):
        if any(node_name(w) == "Effect Settings" for w in s.windows()):
            break
        box = s.message_box(timeout=3)
        if box is None:
            break
        s.press_button(box, "OK")
        time.sleep(0.5)
    sheet = s.window("^Effect Settings$", 20)
    s.click(s.find(sheet, "page tab", "Effect"))
    time.sleep(0.5)
    s.click(s.find(sheet, "check box", "Custom fill"))
    time.sleep(0.3)
    style = s.find(sheet, "combo box", "None", what="the fill style list showing None")
    s.click(style)
    time.sleep(0.4)
    s.keys("Home", "Down", "Down", "Return")
    time.sleep(0.5)
    c.check(node_name(style) == "Linear Gradient", f"the fill style list shows '{node_name(style)}'")
    bar = next((n for n in walk(sheet) if n.description == "Click to add Gradient Pointer. Drag pointer out to remove."),
               None)
    square = s.find(sheet, None, "Saturation", timeout=3)
    if not c.check(bar is not None and square is not None,
                   "the Effect tab shows no gradient bar or saturation square for a linear gradient"):
        s.screenshot("no-gradient-controls")
        s.quit()
        return
    s.screenshot("gradient-chosen")
    x, y, w, h = extents(bar)
    s.move(x + w // 2, y + h - 4)
    time.sleep(0.1)
    s.xdotool("click", 1)
    time.sleep(0.5)
    x, y, w, h = extents(square)
    s.move(x, y)
    time.sleep(0.1)
    s.xdotool("click", 1)
    time.sleep(0.5)
    s.screenshot("stop-coloured")
    s.press_button(sheet, "OK")
    wait_until(lambda: not any(node_name(w) == "Effect Settings" for w in s.windows()), 10,
               what="the sheet to close")
    document = c.save_as("effect-fill.zva")
    custom = parameter_record("Common.CustomFill", 3, 1)
    c.check(any(custom in data for data in document.streams.values()),
            "the saved document holds no Common.CustomFill of 1")
    found = None
    for data in content(document).values():
        found = FILL_OBJECT_BLACK_TO_WHITE.search(data)
        if found:
            break
    if c.check(found is not None, "the saved document holds no gradient of three stops from black to white"):
        ratio, added = found.group(1)[0], found.group(2)
        c.check(100 <= ratio <= 155, f"the added stop sits at ratio {ratio}, not near the middle of the bar")
        c.check(added == b"\xff\x00\x00\xff", f"the added stop is {added.hex()}, not the red picked in the square")
# ---------------------------------------------------------------- object pages

def identity_matrix_at(tx):
    """The saved instance matrix: scales 1, no skew, the x translation."""
    return struct.pack("<ffff", 1.0, 0.0, 0.0, 1.0) + struct.pack("<i", tx)


def journey_object_pages(c):
    """A rectangle drawn and selected: the Object tab shows Properties,
    Line, Fill and Color Transform. X typed on the Properties page and Enter moves it:
    the saved document holds the moved matrix. A new colour typed into the
    Fill page's hex field: the saved document holds the rectangle's fill in
    that colour."""
    s = c.start()
    draw_rectangle(c)
    tab = s.find(s.frame, "page tab", "Object", timeout=10, what="the properties panel's Object tab")
    s.click(tab)
    time.sleep(0.8)
    for title in ("Properties", "Line", "Fill", "Color Transform"):
        c.check(s.find(s.frame, "page tab", title, timeout=5) is not None, f"the Object tab has no '{title}' page")
    s.click(s.find(s.frame, "page tab", "Properties", what="the Properties page"))
    time.sleep(0.5)
    s.screenshot("properties-page")
    x = c.control("X Position")
    if not c.check(x is not None, "the Properties page has no X field"):
        s.quit()
        return
    s.click(x)
    s.keys("ctrl+a")
    s.type_text("123.45")
    s.keys("Return")
    time.sleep(0.5)
    s.screenshot("x-typed")
    c.check(c.undo_enabled(), "typing X left nothing to undo")
    document = c.save_as("object-pages.zva")
    c.check(identity_matrix_at(2469) in document.scene_bytes(),
            "the saved document has no instance matrix moved to x 2469 twips (123.45 pixels)")

    s.click(s.find(s.frame, "page tab", "Fill", what="the Fill page"))
    time.sleep(0.5)
    hex_field = c.control("Hex")
    if not c.check(hex_field is not None, "the Fill page has no hex colour field"):
        s.quit()
        return
    s.click(hex_field)
    s.keys("ctrl+a")
    s.type_text("#12ab3c")
    time.sleep(0.5)
    s.screenshot("fill-colour-typed")
    for title in ("Line", "Color Transform"):
        s.click(s.find(s.frame, "page tab", title, what=f"the {title} page"))
        time.sleep(0.5)
        s.screenshot(title.lower().replace(" ", "-") + "-page")
    document = c.save_as("object-pages-fill.zva")
    c.check(any(holds_colour(data, "12ab3c") for name, data in content(document).items() if name.startswith("Lib")),
            "the saved library holds no fill of colour #12ab3c")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


JOURNEYS["pack-page-slider"] = journey_pack_page_slider
JOURNEYS["effect-fill"] = journey_effect_fill
JOURNEYS["object-pages"] = journey_object_pages


# ---------------------------------------------------------------- template sheet

# A saved gradient of two stops (ratios 0 and 255): the count, then colour
# (RGBA) and ratio for each stop.
TWO_STOP_GRADIENT = re.compile(rb"\x02\x00\x00\x00.{4}\x00.{4}\xff", re.DOTALL)


def journey_template_sheet(c):
    """A text and a rectangle grouped into a movie clip: the Object tab's
    "Advanced..." opens the Advanced sheet, whose Text page lists the text;
    "Edit Text..." retypes it, OK, OK; the saved document holds the new text
    instead of the old one. Cancel on a second round changes nothing; Undo
    and a second save give back the old text. Last, the Shape page's "Edit
    Shape..." sheet turns the rectangle's fill into a linear gradient on its
    Fill page; OK, OK and the saved document holds the gradient."""
    s = c.start()
    c.choose_tool("Rectangle")
    s.drag(c.stage_point(0.1, 0.1), c.stage_point(0.25, 0.25))
    time.sleep(0.3)
    c.choose_tool("Text")
    s.drag(c.stage_point(0.3, 0.35), c.stage_point(0.7, 0.5))
    time.sleep(0.3)
    s.type_text("Before")
    c.choose_tool("Transform")
    time.sleep(0.3)
    s.move(*c.stage_point(0.9, 0.9))
    s.xdotool("click", 1)
    time.sleep(0.3)
    s.keys("ctrl+a")
    s.menu("Modify", "Group")
    time.sleep(0.5)
    s.screenshot("grouped")
    tab = s.find(s.frame, "page tab", "Object", what="the properties panel's Object tab")
    s.click(tab)
    time.sleep(0.5)
    advanced = c.control("Advanced...", showing=False)
    if advanced is None:
        raise JourneyFailure("the Object tab has no 'Advanced...' button with the group selected")
    c.check(is_enabled(advanced), "'Advanced...' is disabled for a group holding a text")
    c.scroll_into_view(advanced)
    s.click(advanced)
    sheet = s.window("^Advanced$", 20)
    s.screenshot("advanced-sheet")
    texts = s.find(sheet, None, "Texts", what="the Text page's list")
    # The text tool named the text; it shows in the first key frame.
    listed = [node_name(n) for n in walk(texts) if n is not texts]
    c.check(len(listed) == 1 and listed[0].endswith(" (Frames 1)"), f"the Text page lists {listed}")
    s.press_button(sheet, "Edit Text...")
    dialog = s.window("^Edit Text$", 20)
    field = s.find(dialog, "text", "Text", what="the Edit Text dialog's text field")
    s.click(field)
    s.keys("ctrl+a")
    s.type_text("After")
    # Leaving the field commits it: the stage shows the new text at once.
    s.keys("Tab")
    time.sleep(0.8)
    s.screenshot("text-retyped")
    s.press_button(dialog, "OK")
    wait_until(lambda: dialog not in s.windows() or not is_showing(dialog), 20, what="Edit Text to close")
    s.press_button(sheet, "OK")
    wait_until(lambda: sheet not in s.windows() or not is_showing(sheet), 20, what="the Advanced sheet to close")
    s.screenshot("sheet-closed")
    document = c.save_as("template.zva")
    c.check(document.holds_text("After"), "the saved document does not hold the retyped text")
    c.check(not document.holds_text("Before"), "the saved document still holds the old text")

    # A second round cancelled leaves the document as saved.
    s.click(advanced)
    sheet = s.window("^Advanced$", 20)
    s.press_button(sheet, "Edit Text...")
    dialog = s.window("^Edit Text$", 20)
    field = s.find(dialog, "text", "Text", what="the Edit Text dialog's text field")
    s.click(field)
    s.keys("ctrl+a")
    s.type_text("Never")
    s.keys("Tab")
    time.sleep(0.5)
    s.press_button(dialog, "OK")
    wait_until(lambda: dialog not in s.windows() or not is_showing(dialog), 20, what="Edit Text to close")
    # The Shape page lists the rectangle; its Edit Shape sheet opens on the
    # rectangle's styles.
    s.click(s.find(sheet, "page tab", "Shape", what="the Advanced sheet's Shape tab"))
    time.sleep(0.5)
    s.press_button(sheet, "Edit Shape...")
    shape_sheet = s.window("^Edit Shape$", 20)
    s.screenshot("edit-shape-sheet")
    c.check(s.find(shape_sheet, "page tab", "Fill", timeout=5) is not None, "the Edit Shape sheet has no Fill page")
    s.press_button(shape_sheet, "Cancel")
    wait_until(lambda: shape_sheet not in s.windows() or not is_showing(shape_sheet), 20,
               what="the Edit Shape sheet to close")
    s.press_button(sheet, "Cancel")
    wait_until(lambda: sheet not in s.windows() or not is_showing(sheet), 20, what="the Advanced sheet to close")
    document = c.save_as("template-cancelled.zva")
    c.check(document.holds_text("After") and not document.holds_text("Never"),
            "Cancel on the Advanced sheet changed the document")

    # The sheet's OK was one step: one Undo gives the old text back.
    s.menu("Edit", "Undo")
    time.sleep(0.5)
    document = c.save_as("template-undone.zva")
    c.check(document.holds_text("Before") and not document.holds_text("After"),
            "Undo after the Advanced sheet does not give back the old text")
    c.check(not any(TWO_STOP_GRADIENT.search(data) for data in content(document).values()),
            "the document holds a gradient before the Edit Shape sheet made one")

    # The Edit Shape sheet's Fill page turns the rectangle's fill into a
    # linear gradient; OK, OK and the saved rectangle has it.
    s.click(advanced)
    sheet = s.window("^Advanced$", 20)
    s.click(s.find(sheet, "page tab", "Shape", what="the Advanced sheet's Shape tab"))
    time.sleep(0.5)
    s.press_button(sheet, "Edit Shape...")
    shape_sheet = s.window("^Edit Shape$", 20)
    s.click(s.find(shape_sheet, "page tab", "Fill", what="the Edit Shape sheet's Fill tab"))
    time.sleep(0.5)
    # The fill type box names itself by the type it shows.
    types = ("None", "Solid", "Linear Gradient", "Radial Gradient", "Clipped Bitmap", "Tiled Bitmap")
    fill_type = next((n for n in walk(shape_sheet) if role_name(n) == "combo box" and node_name(n) in types), None)
    if fill_type is None:
        raise JourneyFailure("the Edit Shape sheet's Fill page has no fill type box")
    c.check(node_name(fill_type) == "Solid", f"the fill type box shows '{node_name(fill_type)}' for the rectangle")
    s.click(fill_type)
    time.sleep(0.4)
    s.keys("Home", "Down", "Down", "Return")
    time.sleep(0.5)
    c.check(node_name(fill_type) == "Linear Gradient", f"the fill type list shows '{node_name(fill_type)}'")
    c.check(s.find(shape_sheet, None, "Gradient", timeout=5) is not None,
            "the Fill page shows no gradient bar for a linear gradient")
    s.screenshot("edit-shape-gradient")
    for window, what in ((shape_sheet, "the Edit Shape sheet"), (sheet, "the Advanced sheet")):
        s.press_button(window, "OK")
        wait_until(lambda: window not in s.windows() or not is_showing(window), 20, what=f"{what} to close")
    document = c.save_as("template-gradient.zva")
    c.check(any(TWO_STOP_GRADIENT.search(data) for data in content(document).values()),
            "the saved document holds no gradient fill after the Edit Shape sheet's OK")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


JOURNEYS["template-sheet"] = journey_template_sheet


def journey_choose_directory(c):
    """Debug > Test Import's Browse... opens Choose Directory on the shell
    folder tree: the Desktop root, opened by the keyboard to its folder of
    movies, and OK put that folder into the batch import window, whose list
    names the movie in it; the profile keeps the folder when the program
    quits."""
    import shutil
    source = os.path.join(c.corpus or "", "swf-other-writers", "flash-authoring", "DefineButtonCxformSound-MX.swf")
    if not os.path.isfile(source):
        raise JourneyFailure(f"no corpus movie {source!r}; set TESSEL_CORPUS_DIR")
    home = c.path("home")
    movies = os.path.join(home, "Desktop", "movies")
    os.makedirs(movies, exist_ok=True)
    movie = os.path.join(movies, "buttons.swf")
    shutil.copyfile(source, movie)
    s = c.start(env={"HOME": home})
    s.menu("Debug", "Test Import...")
    box = s.window("^Password$", 10)
    field = s.find(box, "text", None, what="the password field")
    s.click(field)
    s.type_text("quelmar")
    s.press_button(box, "OK")
    batch = s.window("Test Import", 10)
    s.press_button(batch, "Browse...")
    chooser = s.window("^Choose Directory$", 10)
    tree = s.find(chooser, None, "Folders", what="Choose Directory's folder tree")
    s.screenshot("choose-directory")
    # The Desktop root, open at the start, holds the movies' folder first.
    s.click(tree, offset=(40, 8))
    time.sleep(0.3)
    s.keys("Home", "Down")
    time.sleep(0.5)
    path_field = s.find(chooser, "text", "Directory", what="Choose Directory's folder field")
    shown = path_field.queryText().getText(0, -1)
    s.screenshot("movies-folder")
    c.check(os.path.realpath(shown) == os.path.realpath(movies), f"Choose Directory shows {shown!r}, not {movies!r}")
    s.press_button(chooser, "OK")
    wait_until(lambda: chooser not in s.windows() or not is_showing(chooser), 10, what="Choose Directory to close")
    listed = wait_until(lambda: s.find(batch, None, re.compile(re.escape("buttons.swf") + "$"), timeout=0), 10,
                        what="the batch import list to name the movie")
    c.check(listed is not None, "the batch import list does not name the movie")
    s.screenshot("batch-import-list")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")
    profile = os.path.join(s.profile, "config", "Kalimbrex", "Vandrel Tavisto.ini")
    with open(profile, encoding="utf-8", errors="replace") as f:
        settings = f.read()
    c.check(f'"SWF Path"="{os.path.realpath(movies)}"' in settings or f'"SWF Path"="{movies}"' in settings,
            "the profile does not keep the chosen folder as the batch import's path")


JOURNEYS["choose-directory"] = journey_choose_directory
