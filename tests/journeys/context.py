"""What every journey works with: the Context that starts the program and
records the checks, the steps a user takes in any window (saving, menus,
the Tool tab, the stage) and the ones several families of journeys share
(a rectangle drawn and selected, an entrance effect, files inserted,
movies exported)."""
import os
import re
import struct
import time
import wave
import zlib

import pyatspi
from PIL import Image, ImageChops

import readers
from driver import (JourneyFailure, Session, children, extents, is_enabled, is_showing, node_name, role_name, shown_item, save_screen,
                    scaled, seconds_text, strip_accel, wait_until, walk)


# The colours chosen on the Tool tab before drawing.
FILL, LINE = "E03010", "1040C0"
# The panel colour of each skin (the resource tab's background).
SKIN_PANEL = {"Gray": (0xD6, 0xD6, 0xD6), "Blue": (0xDD, 0xEC, 0xFF)}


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
            reads = session.reads
            if reads["windows"]:
                print(f"   ({session.name}: read {reads['windows']} windows as a screen reader does, "
                      f"{reads['nodes']} nodes in {reads['seconds']:.1f} s)", flush=True)

    # ------------------------------------------------------------ sessions

    def start(self, *arguments, blank=True, name=None, env=None, prefix=None):
        """Starts the program; a start without a file offers the templates
        first, and blank picks Blank Document there. prefix: a command that
        runs the program (its words before the program's path)."""
        session = Session(self.program, self.shots, self.work, name or f"run{len(self.sessions) + 1}", env)
        session.prefix = list(prefix or [])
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
        message box is up. timeout is what a quick machine needs (scaled
        here): without until, all of it is waited for a message that may
        come."""
        s = self.session
        found = []
        end = time.monotonic() + scaled(timeout)
        while time.monotonic() < end:
            box = s.message_box(timeout=0)
            if box is None:
                if until is not None and until():
                    break
                # Polls: a message box may come at any time until the end.
                time.sleep(0.1)
                continue
            texts = s.texts(box)
            found.append(" | ".join(texts))
            s.screenshot("message")
            s.press_button(box, answer)
            wait_until(lambda: box not in s.windows() or not is_showing(box), 10, what="the message box to close")
            end = time.monotonic() + scaled(min(timeout, 1.0))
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

    def grab(self):
        """A look at the screen that is no step of the journey: a scratch
        screenshot, for waiting on a repaint."""
        return save_screen(os.path.join(self.work, "stage-scratch.png"), self.session.env)

    def repainted(self, box, before=None, timeout=5, what="the screen to be repainted"):
        """Waits until box (x, y, w, h on screen) shows another picture than
        before (when given) and the same one in two looks in a row: the trace
        a change leaves that the accessibility bus does not report. The last
        look (bytes), or None when it does not come within scaled(timeout)."""
        s = self.session
        last = [None]

        def settled():
            now = s.look(box)
            previous, last[0] = last[0], now
            return now if now == previous and now != before else None
        return eventually(settled, timeout, what=what)

    def stage_box(self, shot=None):
        """The stage's rectangle on screen, found in a screenshot of the
        canvas: the movie's white background inside the grey work area
        (every second pixel of every second row looked at)."""
        if shot is None:
            shot = self.grab()
        x, y, w, h = extents(self.stage_viewport())
        with Image.open(shot) as image:
            canvas = image.convert("RGB").crop((x, y, x + w, y + h))
        found = white_box(canvas, 2)
        if found is None:
            return None
        left, top, right, bottom = found
        return (x + left, y + top, right - left + 2, bottom - top + 2)

    def timeline_rows(self, timeline, before=None):
        """The picture of the timeline's rows (which have no trace on the
        accessibility bus); with before, once it shows other rows than
        before and is laid out."""
        s = self.session
        x, y, w, h = extents(timeline)
        box = (x, y, min(w, 300), h)
        if before is None:
            return s.look(box)
        return self.repainted(box, before, what="the timeline to show the new row")

    def search_box_colours(self, shot):
        """The colours inside and around the resource tab's search box in a
        screenshot: the skin's field and panel colours."""
        s = self.session
        box = s.find(s.frame, "text", "Search resource", what="the resource tab's search box")
        x, y, w, h = extents(box)
        with Image.open(shot) as image:
            rgb = image.convert("RGB")
            return rgb.getpixel((x + w - 6, y + h // 2)), rgb.getpixel((x - 4, y + h // 2))

    def canvas_black_share(self, shot):
        """The share of pure black pixels in the canvas: parts left unpainted."""
        x, y, w, h = extents(self.stage_viewport())
        with Image.open(shot) as image:
            canvas = image.convert("RGB").crop((x, y, x + w, y + h))
        # A pixel is black when the brightest of its channels is 0.
        red, green, blue = canvas.split()
        brightest = ImageChops.lighter(ImageChops.lighter(red, green), blue)
        return brightest.histogram()[0] / max(1, canvas.width * canvas.height)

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

    def modified(self, what):
        """Waits for the modified mark ("*") in the title: the program took
        an edit of a document that was unchanged since its start or its last
        save."""
        s = self.session
        wait_until(lambda: s.title().endswith("*"), 10, what=f"{what} to mark the document modified")

    def open_tab(self, tab, what=None):
        """Clicks a page tab and waits until it is the current one: the one
        marked selected (a sheet's tab bar marks it focused instead)."""
        s = self.session
        s.click(tab)
        wait_until(lambda: is_selected(tab) or is_focused(tab), 10,
                   what=what or f"the tab '{node_name(tab)}' to open")
        # The page a dialog's tab opens is read as a screen reader reads it
        # (the main window's own panels are not: their tree is large).
        window = tab
        try:
            while window.parent is not None and role_name(window.parent) != "application":
                window = window.parent
        except Exception:
            window = None
        if window is not None and window != s.frame:
            s.read_window(window, showing_only=True)
        return tab

    def choose_in_list(self, box, keys, chosen):
        """Drops the list of a list box down with a click and picks an item
        by keys; the box's text is its current item once the pick is taken
        (the caller checks it)."""
        s = self.session
        s.click(box)
        wait_until(lambda: box.getState().contains(pyatspi.STATE_EXPANDED), 10,
                   what=f"the list of '{node_name(box)}' to drop down")
        s.keys(*keys)
        eventually(lambda: shown_item(box) == chosen, 10, what=f"'{chosen}' chosen in the list")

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
            eventually(lambda: extents(node)[1] != y, 1, what="the wheel to scroll the page")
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


def white_box(image, step=1):
    """The bounds (left, top, right, bottom; the last white pixel's, not
    past it) of the pure white pixels of an RGB image, every step-th pixel
    of every step-th row looked at from the top left; None without one."""
    red, green, blue = image.split()
    darkest = ImageChops.darker(ImageChops.darker(red, green), blue)
    data = darkest.point(lambda v: 255 if v == 255 else 0).tobytes()
    width = image.width
    left = right = top = bottom = None
    for y in range(0, image.height, step):
        row = data[y * width:(y + 1) * width:step]
        first = row.find(b"\xff")
        if first < 0:
            continue
        last = row.rfind(b"\xff")
        left = first if left is None else min(left, first)
        right = last if right is None else max(right, last)
        top = y if top is None else top
        bottom = y
    if top is None:
        return None
    return left * step, top, right * step, bottom


def content(document):
    """What a user's edit changes: the library and the movie (the header
    streams hold the version and template only)."""
    return {name: data for name, data in document.streams.items() if not name.startswith("Doc/")}


def differing(a, b):
    names = sorted(set(a) | set(b))
    return [n for n in names if a.get(n) != b.get(n)]


# ---------------------------------------------------------------- waits and states

def eventually(condition, timeout=5.0, what="condition"):
    """condition()'s answer once it holds, or None when it does not hold
    within timeout: the wait before a check, which then says what failed.
    A wait in vain is noted in the journey's output."""
    try:
        return wait_until(condition, timeout, what=what)
    except JourneyFailure:
        print(f"   (waited {seconds_text(scaled(timeout))} in vain for {what})", flush=True)
        return None


def is_selected(node):
    try:
        return node.getState().contains(pyatspi.STATE_SELECTED)
    except Exception:
        return False


def is_focused(node):
    try:
        return node.getState().contains(pyatspi.STATE_FOCUSED)
    except Exception:
        return False


# ---------------------------------------------------------------- steps several families share

def submenu_texts(s, group):
    """The texts of the submenu opened from the item group."""
    return wait_until(lambda: s.popup_texts(of=group), 5, what=f"the {group} submenu")


def draw_rectangle(c, fx=0.1, fy=0.35, fw=0.25, fh=0.3):
    s = c.session
    c.choose_tool("Rectangle")
    s.drag(c.stage_point(fx, fy), c.stage_point(fx + fw, fy + fh))
    # A drawn shape ends selected: Add Effect takes it, and the document is
    # marked modified (from the second rectangle on, both hold already).
    add = s.find(s.frame, "push button", "Add Effect")
    eventually(lambda: is_enabled(add) and s.title().endswith("*"), 5, what="the rectangle to be drawn")
    s.screenshot("rectangle")
    # The Transform tool selects it (the steps after it wait for what they
    # need of the selection).
    c.choose_tool("Transform")
    s.move(*c.stage_point(fx + fw / 2, fy + fh / 2))
    s.xdotool("click", 1)


def add_entrance_effect(c, name=None):
    """Add Effect > Entrance > name (the first one when None), chosen by its
    text; a settings dialog it asks is accepted as it comes."""
    s = c.session
    s.click(s.find(s.frame, "push button", "Add Effect"))
    s.menu_items(["Entrance"], "Add Effect")
    name = name or submenu_texts(s, "Entrance")[0]
    s.menu_items([name], "Add Effect > Entrance")

    # The added effect is the timeline's current one (Remove takes it), or
    # its settings dialog asks first.
    remove = s.find(s.frame, "push button", "Remove")

    def dialogs():
        return [w for w in s.windows() if role_name(w) == "dialog" and w != s.frame]
    eventually(lambda: dialogs() or is_enabled(remove), 5, what=f"the effect {name} to be added")
    for w in dialogs():
        s.read_window(w)
        s.screenshot("effect-settings")
        s.press_button(w, "OK")
        wait_until(lambda: w not in s.windows() or not is_showing(w), 10, what="the effect's settings to close")
    return name


def open_oval_path_settings(c):
    """Add Effect > Motion Path > Oval on the selected object; the messages
    it may show first are accepted. The Effect Settings sheet it opens."""
    s = c.session
    s.click(s.find(s.frame, "push button", "Add Effect"))
    wait_until(lambda: s._popup_item("Motion Path"), 5, what="Add Effect > Motion Path")
    s.keys("Down", "Down", "Down", "Down", "Right")
    submenu_texts(s, "Motion Path")
    s.menu_items(["Oval"], "Add Effect > Motion Path")
    for _ in range(4):
        if any(node_name(w) == "Effect Settings" for w in s.windows()):
            break
        box = s.message_box(timeout=3)
        if box is None:
            break
        s.press_button(box, "OK")
        wait_until(lambda: box not in s.windows() or not is_showing(box), 10, what="the message to close")
    return s.window("^Effect Settings$", 20)


def insert_image(c):
    """Insert > Image... of a small picture made here; its instance ends
    selected on the stage."""
    s = c.session
    s.menu("Insert", "Image...")
    s.file_dialog("Image|Open|Insert", c.write_image())
    for w in s.windows():
        if node_name(w) == "Import Image":
            s.read_window(w)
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
    eventually(lambda: is_enabled(add), 5, what="Add Effect to be enabled with the rectangle selected")
    if c.check(is_enabled(add), "the rectangle tool drew nothing to select (Add Effect stays disabled)"):
        return True
    insert_image(c)
    wait_until(lambda: is_enabled(add), 5, what="Add Effect to be enabled with the inserted image selected")
    return False


def written_whole(path):
    """Whether the movie file is there to its end: an SWF as long as its
    header says (a compressed one's stream ends), a GIF up to its trailer,
    an AVI up to the size its RIFF header gives."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return False
    if not data:
        return False
    if data[:3] == b"FWS" and len(data) >= 8:
        return struct.unpack_from("<I", data, 4)[0] == len(data)
    if data[:3] == b"CWS" and len(data) >= 8:
        stream = zlib.decompressobj()
        try:
            stream.decompress(data[8:])
        except zlib.error:
            return False
        return stream.eof
    if data[:3] == b"GIF":
        return data.endswith(b";")
    if data[:4] == b"RIFF" and len(data) >= 8:
        return 0 < struct.unpack_from("<I", data, 4)[0] and struct.unpack_from("<I", data, 4)[0] + 8 <= len(data)
    return True


def export_movie(c, name, opener=None):
    """File > Export Movie... (or what opener does to open its file dialog:
    a key) to name in the work folder; the export's settings dialogs
    accepted as they come. Returns once the file is written whole and no
    export window is left."""
    s = c.session
    path = c.path(name)
    if opener is None:
        s.menu("File", "Export Movie...")
    else:
        opener()
    s.file_dialog("Export", path)
    end = time.monotonic() + scaled(120)
    while time.monotonic() < end:
        for title in ("AVI Settings", "GIF Settings"):
            for w in s.windows():
                if node_name(w) == title:
                    s.read_window(w)
                    s.screenshot(title)
                    s.press_button(w, "OK")
        box = s.message_box(timeout=0)
        if box is not None:
            texts = s.texts(box)
            s.press_button(box, ("OK", "No", "Close"))
            raise JourneyFailure(f"exporting {name} gave the message: {' | '.join(texts)}")
        if written_whole(path) and not any(
                re.search("Export|Progress|Settings", node_name(w)) for w in s.windows() if w != s.frame):
            return path
        # Polls the file and the windows until the export has ended.
        time.sleep(0.2)
    raise JourneyFailure(f"{name} was not exported within {seconds_text(scaled(120))}")


def open_document(c, name):
    """File > New, then File > Open... of name in the work folder; fails on a
    message and waits for the title to name it."""
    s = c.session
    s.menu("File", "New")
    c.messages(timeout=1.0)
    s.menu("File", "Open...")
    s.file_dialog("Open", c.path(name))
    c.check(not c.messages(timeout=1.0), f"opening {name} gave a message")
    wait_until(lambda: name in s.title(), 10, what=f"the title to name {name}")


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
    # The thumbnails are read in the background: the view lists them as
    # its items once they are there.
    eventually(lambda: any(role_name(n) == "list item" for n in children(view)), 10,
               what=f"the thumbnails of '{title}' as list items")
    s.click(view, offset=(33, 40))
    wait_until(lambda: is_focused(view), 10, what=f"the thumbnails of '{title}' to take the click")
    s.screenshot("resource-picked")
    s.press_button(dialog, "OK")
    wait_until(lambda: dialog not in s.windows() or not is_showing(dialog), 20, what=f"'{title}' to close")


def private_temp_files(c, prefix):
    found = []
    for root, _, files in os.walk(os.path.join(c.session.profile, "tmp")):
        found += [os.path.join(root, f) for f in files if f.startswith(prefix)]
    return found


def open_text_box(c, start, end):
    """A drag of the Text tool (chosen already) from start to end (screen
    points) opens a text box to type in. The box has no trace on the
    accessibility bus: the wait is for its picture on the stage."""
    s = c.session
    box = (min(start[0], end[0]), min(start[1], end[1]), abs(end[0] - start[0]) + 1, abs(end[1] - start[1]) + 1)
    before = s.look(box)
    s.drag(start, end)
    c.repainted(box, before, what="the text box to show")


def band_select(c, start, end, before=None):
    """A band dragged over the stage with the Transform tool (chosen
    already) from start to end selects what it holds. The selection leaves
    no trace on the accessibility bus (Add Effect may be enabled already):
    the wait is for the stage's picture of the selection, another one than
    before (a look at the stage; by default the one before the drag)."""
    s = c.session
    stage = extents(c.stage_viewport())
    if before is None:
        before = s.look(stage)
    s.drag(start, end)
    c.repainted(stage, before, what="the band's selection on the stage")
