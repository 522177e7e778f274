"""Drives the real program as a user does: windows, menus and buttons found by
their texts through the accessibility bus (AT-SPI), pressed with the mouse and
keyboard through xdotool, one screenshot a step. A button is clicked only
once the pointer is seen over that very button (Session.press).

A Session is one start of the program with a fresh profile; it lives inside
an X server and a D-Bus session that run_journey.py starts."""
import ctypes
import os
import re
import subprocess
import tempfile
import time

import pyatspi
from gi.repository import GLib
from PIL import Image, ImageGrab


class JourneyFailure(Exception):
    """A step that could not be done: the journey stops there."""


def _deadline_factor():
    """How much longer than on a quick machine a wait may last here:
    scripts/test.sh sets TESSEL_DEADLINE_FACTOR (at least 1) from a
    calibration of the machine it runs on. Read as the C++ tests read it: a
    number with a "." at the start of the text; unset, unreadable, below 1
    (or absurdly large) it is 1."""
    text = os.environ.get("TESSEL_DEADLINE_FACTOR", "")
    number = re.match(r"\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?", text)
    if not number:
        return 1.0
    value = float(number.group(0))
    return value if 1.0 <= value <= 1000.0 else 1.0


DEADLINE_FACTOR = _deadline_factor()


def scaled(seconds):
    """A deadline of seconds on a quick machine, for this one."""
    return seconds * DEADLINE_FACTOR


def seconds_text(seconds):
    """A length of time for a message: whole seconds, tenths below ten."""
    return f"{seconds:.0f} s" if seconds >= 10 else f"{seconds:.1f} s"


def wait_until(condition, timeout=20.0, interval=0.1, what="condition"):
    """Polls condition() until it answers truthily; returns that answer.
    timeout is what a quick machine needs; the wait allows scaled(timeout).
    A look that took long (a walk of a large accessibility tree, which the
    program answers node by node) is followed by a pause as long: the
    program under test keeps at least half of the time for itself."""
    limit = scaled(timeout)
    end = time.monotonic() + limit
    last_error = None
    while True:
        began = time.monotonic()
        try:
            value = condition()
            if value:
                return value
        except Exception as error:  # the tree changes while it is walked
            last_error = error
        now = time.monotonic()
        if now > end:
            raise JourneyFailure(f"timed out after {seconds_text(limit)} waiting for {what}"
                                 + (f" (last error: {last_error})" if last_error else ""))
        time.sleep(max(interval, min(now - began, end - now)))


def holds_within(condition, timeout, interval=0.1):
    """Whether condition() holds at some look within scaled(timeout): for
    what can only be seen not to happen, which takes the whole time."""
    try:
        return wait_until(condition, timeout, interval)
    except JourneyFailure:
        return None


def grab_screen(env):
    """The whole screen as an RGB image: read in this process from the X
    server that env names, or by ImageMagick's import when that fails."""
    try:
        image = ImageGrab.grab(xdisplay=env.get("DISPLAY") or None)
        return image if image.mode == "RGB" else image.convert("RGB")
    except Exception:
        pass
    with tempfile.NamedTemporaryFile(suffix=".png", prefix="journey-screen-") as scratch:
        subprocess.run(["import", "-window", "root", scratch.name], env=env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        with Image.open(scratch.name) as shot:
            return shot.convert("RGB")


def grab_box(env, box):
    """The pixels of box (x, y, w, h on screen) as an RGB image: only that
    part read from the X server when it answers, else cut from a look at
    the whole screen."""
    picture = XDisplay.of(env.get("DISPLAY", "")).picture(box)
    if picture is not None:
        return picture
    x, y, w, h = box
    return grab_screen(env).crop((x, y, x + w, y + h))


def save_screen(path, env, image=None):
    """The screen (or image, a look at it taken before) saved as a PNG at
    path, quickly compressed: the journeys take hundreds."""
    (grab_screen(env) if image is None else image).save(path, "PNG", compress_level=1)
    return path


def screen_part(env, box):
    """The pixels of box (x, y, w, h on screen) as bytes, for telling looks
    at the screen apart."""
    x, y, w, h = box
    return grab_screen(env).crop((x, y, x + w, y + h)).tobytes()


def role_name(node):
    try:
        return node.getRoleName()
    except Exception:
        return "?"


def node_name(node):
    try:
        return node.name or ""
    except Exception:
        return ""


def shown_item(box):
    """The item a list box shows: its text (a box is named by its label, not
    by its item)."""
    try:
        return box.queryText().getText(0, -1)
    except Exception:
        return ""


def children(node):
    try:
        count = node.childCount
    except Exception:
        return []
    result = []
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            child = None
        if child is not None:
            result.append(child)
    return result


def is_showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def is_enabled(node):
    try:
        return node.getState().contains(pyatspi.STATE_ENABLED)
    except Exception:
        return False


def walk(node, showing_only=True, limit=20000):
    """Every node below node, breadth first; hidden subtrees are skipped."""
    queue = [node]
    seen = 0
    while queue and seen < limit:
        current = queue.pop(0)
        seen += 1
        yield current
        for child in children(current):
            if showing_only and not is_showing(child):
                continue
            queue.append(child)


def ancestors(node, limit=64):
    """The nodes holding node, its parent first, up to its top-level window
    (the application is left out)."""
    chain = []
    current = node
    for _ in range(limit):
        try:
            parent = current.parent
        except Exception:
            break
        if parent is None or role_name(parent) == "application":
            break
        chain.append(parent)
        current = parent
    return chain


def same_node(a, b):
    """Whether a and b are one node of the program's: the same object, or
    the same role, name and place on screen (two handles of one node)."""
    if a == b:
        return True
    try:
        return role_name(a) == role_name(b) and node_name(a) == node_name(b) and extents(a) == extents(b)
    except Exception:
        return False


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def dump(node, depth=0, out=None, max_depth=12):
    """The tree as text, for a failure's log."""
    out = [] if out is None else out
    if depth > max_depth:
        return out
    try:
        x, y, w, h = extents(node)
        box = f" [{x},{y} {w}x{h}]"
    except Exception:
        box = ""
    out.append("  " * depth + f"{role_name(node)} '{node_name(node)}'{box}")
    for child in children(node):
        if is_showing(child):
            dump(child, depth + 1, out, max_depth)
    return out


# What a screen reader asks of a node, each read on its own: a node that
# went away meanwhile, or lacks an interface, answers with an error, which
# is no fault of the program's (the walk checks that it is still running).
def _read_text(node):
    text = node.queryText()
    text.getText(0, -1)
    caret = text.caretOffset
    if text.characterCount:
        text.getTextAtOffset(max(0, min(caret, text.characterCount - 1)), pyatspi.TEXT_BOUNDARY_LINE_START)
        text.getNSelections()


def _read_value(node):
    value = node.queryValue()
    return value.currentValue, value.minimumValue, value.maximumValue


def _read_actions(node):
    action = node.queryAction()
    return [(action.getName(i), action.getKeyBinding(i)) for i in range(action.nActions)]


def _read_relations(node):
    return [[relation.getRelationType()] + [node_name(relation.getTarget(i)) for i in range(relation.getNTargets())]
            for relation in node.getRelationSet()]


# Of every node: its name, role, description and states; of a node that
# shows, also its attributes, place among its siblings, relations, place on
# screen, text (with the caret's line), value, actions and selection.
BRIEF_READS = (
    lambda node: node.name,
    lambda node: node.getRoleName(),
    lambda node: node.description,
)
FULL_READS = (
    lambda node: node.getAttributes(),
    lambda node: node.getIndexInParent(),
    _read_relations,
    lambda node: node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS),
    _read_text,
    _read_value,
    _read_actions,
    lambda node: node.querySelection().nSelectedChildren,
)


def read_tree(root, showing_only=False, brief=False, limit=3000):
    """Reads the accessibility tree under root as a screen reader reads it
    (BRIEF_READS of every node, FULL_READS too of those that show, unless
    brief) with their children; the parts that do not show too, unless
    showing_only. Returns the number of nodes read (at most limit)."""
    count = 0
    queue = [root]
    while queue and count < limit:
        node = queue.pop()
        count += 1
        try:
            showing = node.getState().contains(pyatspi.STATE_SHOWING)
        except Exception:
            showing = False
        for read in BRIEF_READS + (FULL_READS if showing and not brief else ()):
            try:
                read(node)
            except Exception:
                pass
        if showing or not showing_only:
            queue.extend(children(node))
    return count


def strip_accel(text):
    return text.replace("&", "").split("\t")[0].strip()


class XDisplay:
    """A connection of this process to an X server, for what the pointer is
    over (one a display, kept for the journey's run)."""
    _open = {}

    @classmethod
    def of(cls, name):
        if name not in cls._open:
            cls._open[name] = cls(name)
        return cls._open[name]

    def __init__(self, name):
        x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        window, pointer_to = ctypes.c_ulong, ctypes.POINTER
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = window
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XQueryPointer.argtypes = [ctypes.c_void_p, window, pointer_to(window), pointer_to(window),
                                      pointer_to(ctypes.c_int), pointer_to(ctypes.c_int), pointer_to(ctypes.c_int),
                                      pointer_to(ctypes.c_int), pointer_to(ctypes.c_uint)]
        x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, window, window, ctypes.c_int, ctypes.c_int,
                                              pointer_to(ctypes.c_int), pointer_to(ctypes.c_int), pointer_to(window)]
        x11.XGetGeometry.argtypes = [ctypes.c_void_p, window, pointer_to(window), pointer_to(ctypes.c_int),
                                     pointer_to(ctypes.c_int), pointer_to(ctypes.c_uint), pointer_to(ctypes.c_uint),
                                     pointer_to(ctypes.c_uint), pointer_to(ctypes.c_uint)]
        # A window gone between two looks answers with an error, which
        # Xlib's own handler would end this process for: the look answers
        # None instead.
        handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, event: 0)
        x11.XSetErrorHandler.restype = ctypes.c_void_p
        x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
        x11.XSetErrorHandler(ctypes.cast(handler, ctypes.c_void_p))
        XDisplay._handler = handler
        self.x11 = x11
        self.display = x11.XOpenDisplay(name.encode()) if name else None
        self.root = x11.XDefaultRootWindow(self.display) if self.display else 0

    def repeats_keys(self):
        """Whether the server repeats a key held down (None: unknown)."""
        if not self.display:
            return None

        class KeyboardState(ctypes.Structure):
            _fields_ = [("key_click_percent", ctypes.c_int), ("bell_percent", ctypes.c_int),
                        ("bell_pitch", ctypes.c_uint), ("bell_duration", ctypes.c_uint),
                        ("led_mask", ctypes.c_ulong), ("global_auto_repeat", ctypes.c_int),
                        ("auto_repeats", ctypes.c_char * 32)]
        state = KeyboardState()
        self.x11.XGetKeyboardControl.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x11.XGetKeyboardControl(self.display, ctypes.byref(state))
        return state.global_auto_repeat != 0

    def pointer(self):
        """The pointer's place and the places of the windows under it, the
        top-level one first (see Session.pointer); None without a display."""
        if not self.display:
            return None
        x11, c = self.x11, ctypes
        root, child = c.c_ulong(), c.c_ulong()
        x, y, wx, wy, mask = c.c_int(), c.c_int(), c.c_int(), c.c_int(), c.c_uint()
        if not x11.XQueryPointer(self.display, self.root, c.byref(root), c.byref(child), c.byref(x), c.byref(y),
                                 c.byref(wx), c.byref(wy), c.byref(mask)):
            return None
        boxes = []
        window = child.value
        for _ in range(32):
            if not window:
                break
            boxes.append(self.place(window))
            # The window's mapped child under the pointer, if any.
            inner, ix, iy = c.c_ulong(), c.c_int(), c.c_int()
            if not x11.XTranslateCoordinates(self.display, self.root, window, x.value, y.value, c.byref(ix),
                                             c.byref(iy), c.byref(inner)):
                break
            window = inner.value
        return (x.value, y.value), [box for box in boxes if box is not None]

    def picture(self, box):
        """The pixels of box (x, y, w, h on screen) as an RGB image, read
        from the server alone (a look at a part of the screen costs a
        fraction of a whole screen's); None without a display or when the
        server refused."""
        if not self.display:
            return None
        x11, c = self.x11, ctypes

        class XImage(c.Structure):
            _fields_ = [("width", c.c_int), ("height", c.c_int), ("xoffset", c.c_int), ("format", c.c_int),
                        ("data", c.c_void_p), ("byte_order", c.c_int), ("bitmap_unit", c.c_int),
                        ("bitmap_bit_order", c.c_int), ("bitmap_pad", c.c_int), ("depth", c.c_int),
                        ("bytes_per_line", c.c_int), ("bits_per_pixel", c.c_int)]
        x11.XGetImage.restype = c.POINTER(XImage)
        x11.XGetImage.argtypes = [c.c_void_p, c.c_ulong, c.c_int, c.c_int, c.c_uint, c.c_uint, c.c_ulong, c.c_int]
        x11.XDestroyImage.argtypes = [c.POINTER(XImage)]
        x, y, w, h = box
        all_planes, z_pixmap = 0xFFFFFFFF, 2
        image = x11.XGetImage(self.display, self.root, x, y, w, h, all_planes, z_pixmap)
        if not image:
            return None
        try:
            fields = image.contents
            if fields.bits_per_pixel != 32 or not fields.data:
                return None
            data = c.string_at(fields.data, fields.bytes_per_line * fields.height)
            return Image.frombytes("RGB", (fields.width, fields.height), data, "raw", "BGRX", fields.bytes_per_line, 1)
        finally:
            x11.XDestroyImage(image)

    def place(self, window):
        """Where window is on screen (x, y, w, h), or None."""
        x11, c = self.x11, ctypes
        root, gx, gy = c.c_ulong(), c.c_int(), c.c_int()
        w, h, border, depth = c.c_uint(), c.c_uint(), c.c_uint(), c.c_uint()
        if not x11.XGetGeometry(self.display, window, c.byref(root), c.byref(gx), c.byref(gy), c.byref(w),
                                c.byref(h), c.byref(border), c.byref(depth)):
            return None
        ax, ay, unused = c.c_int(), c.c_int(), c.c_ulong()
        if not x11.XTranslateCoordinates(self.display, window, self.root, 0, 0, c.byref(ax), c.byref(ay),
                                         c.byref(unused)):
            return None
        return ax.value, ay.value, w.value, h.value


class Session:
    """One run of the program with its own profile and a folder of screenshots."""

    def __init__(self, program, shots, work, name, extra_env=None):
        self.program = program
        self.shots = shots
        self.work = work
        self.name = name
        self.step = 0
        self.process = None
        self.app = None
        # Words put before the program's path (a command that runs it).
        self.prefix = []
        self.log_path = os.path.join(work, f"{name}.log")
        self.profile = os.path.join(work, "profile")
        self.env = dict(os.environ)
        for key, folder in (("TESSEL_CONFIG_HOME", "config"), ("TESSEL_DATA_HOME", "data"),
                            ("TESSEL_CACHE_HOME", "cache"), ("TESSEL_TEMP_HOME", "tmp")):
            path = os.path.join(self.profile, folder)
            os.makedirs(path, exist_ok=True)
            self.env[key] = path
        runtime = os.path.join(self.profile, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.env.update({
            "XDG_RUNTIME_DIR": runtime,
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "QTWEBENGINE_CHROMIUM_FLAGS": "--no-sandbox",
            # Leaks are the smoke test's matter; a journey checks what the
            # user sees, and a sanitizer error still ends the program.
            # The web engine behind the preview frees with another size than
            # it allocated, which the sanitizer would stop the program for.
            "ASAN_OPTIONS": "detect_leaks=0:symbolize=0:new_delete_type_mismatch=0",
            # The program notes in its output which button each message box
            # was answered with (answers()).
            "TESSEL_LOG_ANSWERS": "1",
        })
        self.env.pop("TESSEL_REGISTRY_FILE", None)
        # The walks of whole windows (read_window): how many, of how many
        # nodes, how long they took; and the dialogs whose next page is read
        # once it shows.
        self.reads = {"windows": 0, "nodes": 0, "seconds": 0.0}
        self._turned = []
        # The titles of the windows read whole so far.
        self._read_titles = set()
        if extra_env:
            self.env.update(extra_env)
        os.makedirs(shots, exist_ok=True)

    # ------------------------------------------------------------ the program

    def start(self, *arguments, cwd=None):
        # Popup menus that are no menu bar's (a button's menu) are no child of
        # the application on the bus: they are caught as they show.
        self.shown_popups = []

        def on_showing(event):
            try:
                if event.detail1 == 1 and event.source.getRole() == pyatspi.ROLE_POPUP_MENU:
                    self.shown_popups.append(event.source)
                    del self.shown_popups[:-8]
            except Exception:
                pass
        # xdotool presses and lets go of a key in two requests: a server
        # that repeats held keys types a letter again and again when xdotool
        # stalls between them on a busy machine (run_journey.py starts it
        # with -r).
        if XDisplay.of(self.env.get("DISPLAY", "")).repeats_keys():
            raise JourneyFailure("the X server repeats held keys: typed texts would come out with letters doubled")
        self._listener = on_showing
        pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
        self.started = time.monotonic()
        self.log = open(self.log_path, "ab")
        self.process = subprocess.Popen([*self.prefix, self.program, *arguments], env=self.env, stdout=self.log,
                                        stderr=subprocess.STDOUT, cwd=cwd or self.work)
        self.app = wait_until(self._find_app, 90, 0.25, "the program on the accessibility bus")
        self.frame = wait_until(self._find_frame, 90, 0.25, "the main window")
        return self

    def _find_app(self):
        if self.process.poll() is not None:
            raise JourneyFailure(f"the program ended at start with status {self.process.returncode}:\n"
                                 + self.output()[-3000:])
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            try:
                if app.get_process_id() == self.process.pid:
                    return app
            except Exception:
                continue
        return None

    def _find_frame(self):
        for window in self.windows():
            if node_name(window).startswith("Vandrel Tavisto - ["):
                return window
        return None

    def output(self):
        try:
            with open(self.log_path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    ANSWER = re.compile(r'^answer: "(.*)" to "(.*)"$', re.M)

    def answers(self):
        """The answers the program was given to its message boxes so far, in
        order: (button text, the box's text) from its output."""
        return self.ANSWER.findall(self.output())

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def quit(self, timeout=60):
        """Ends the program by File > Exit; answers "No" to a save question.
        timeout: what a quick machine needs, scaled here."""
        if not self.alive():
            return self.process.returncode if self.process else None
        try:
            self.menu("File", "Exit")
            end = time.monotonic() + scaled(timeout)
            while self.alive() and time.monotonic() < end:
                box = self.message_box(timeout=0)
                if box is not None:
                    self.press_button(box, ("No", "&No"))
                # Polls (the program's end leaves no event to wait on).
                try:
                    self.process.wait(0.2)
                except subprocess.TimeoutExpired:
                    pass
        except JourneyFailure:
            pass
        if self.alive():
            self.process.kill()
            self.process.wait()
            raise JourneyFailure("the program did not quit by File > Exit")
        return self.process.returncode

    def require_alive(self):
        if self.process is not None and self.process.poll() is not None:
            raise JourneyFailure(f"the program is no longer running (exit status {self.process.returncode})")

    def stop_listening(self):
        if getattr(self, "_listener", None) is not None:
            try:
                pyatspi.Registry.deregisterEventListener(self._listener, "object:state-changed:showing")
            except Exception:
                pass
            self._listener = None

    def kill(self):
        self.stop_listening()
        if self.alive():
            self.process.kill()
            self.process.wait()

    # ------------------------------------------------------------ windows

    def windows(self):
        """The program's visible top-level windows (frame, dialogs, popup menus)."""
        if self.app is None:
            return []
        return [w for w in children(self.app) if is_showing(w)]

    def window(self, title, timeout=20):
        """The visible top-level window whose title matches the regular expression."""
        pattern = re.compile(title)

        def found():
            for w in self.windows():
                if pattern.search(node_name(w)):
                    return w
            return None
        return self.read_window(wait_until(found, timeout, what=f"a window titled /{title}/"))

    def read_window(self, window, showing_only=False):
        """Reads the window's whole accessibility tree as a screen reader
        does (read_tree), then checks that the program lived through it: a
        fault of the program's accessibility (a freed object asked for its
        name) fails the step that opened the window. A window of a title
        read whole before in the session (the tenth Save As) is read again
        briefly, only what shows: most of a walk's time goes to the reads a
        shown node gets. Returns the window."""
        began = time.monotonic()
        title = node_name(window)
        again = not showing_only and title in self._read_titles
        if not showing_only:
            self._read_titles.add(title)
        nodes = read_tree(window, showing_only or again, brief=again)
        self.reads["windows"] += 1
        self.reads["nodes"] += nodes
        self.reads["seconds"] += time.monotonic() - began
        self.require_alive()
        return window

    def title(self):
        return node_name(self.frame)

    def find(self, root, role=None, name=None, timeout=10, showing=True, what=None):
        """The first node below root of that role whose name matches name (a
        regular expression, or a plain text compared without '&')."""
        self.require_alive()
        def matches(node):
            if role and role_name(node) != role:
                return False
            if name is None:
                return True
            text = strip_accel(node_name(node))
            if isinstance(name, re.Pattern):
                return bool(name.search(text))
            return text == name

        def found():
            for node in walk(root, showing):
                if matches(node):
                    return node
            return None
        node = found() if timeout == 0 else wait_until(found, timeout, what=what or f"{role or 'a node'} '{name}'")
        # A dialog that turned a page shows the new one once something is
        # found on it: what it shows is read then (its hidden pages were
        # read with the window).
        if node is not None and root in self._turned:
            self._turned.remove(root)
            self.read_window(root, showing_only=True)
        return node

    def find_all(self, root, role=None, showing=True):
        return [n for n in walk(root, showing) if role is None or role_name(n) == role]

    def message_box(self, timeout=10):
        """A visible message box (alert) or None when timeout is 0 and none is up.
        A message box is a top-level window, or inside one of the dialogs: the
        main frame's large tree is not walked for it. A box found is read as
        a whole (read_window) before it is handed back."""
        box = self._message_box(timeout)
        return self.read_window(box) if box is not None else None

    def _message_box(self, timeout):
        def found():
            for w in self.windows():
                if role_name(w) == "alert":
                    return w
                if w == self.frame:
                    continue
                for node in walk(w):
                    if role_name(node) == "alert":
                        return node
            return None
        if timeout == 0:
            return found()
        return wait_until(found, timeout, what="a message box")

    def texts(self, node):
        """Every name and text under node, for reading a message."""
        result = []
        for n in walk(node):
            name = node_name(n)
            if name:
                result.append(name)
            if role_name(n) in ("label", "text", "static"):
                try:
                    t = n.queryText()
                    value = t.getText(0, t.characterCount)
                    if value and value not in result:
                        result.append(value)
                except Exception:
                    pass
        return result

    # ------------------------------------------------------------ input

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *[str(a) for a in arguments]], check=True, env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def move(self, x, y):
        """Moves the pointer; xdotool's wait for the move would never end
        when the pointer is there already."""
        where = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True, text=True,
                               env=self.env).stdout
        at = dict(line.split("=", 1) for line in where.split() if "=" in line)
        if at.get("X") == str(x) and at.get("Y") == str(y):
            return
        self.xdotool("mousemove", "--sync", x, y)

    # The roles whose press is an answer or a command: clicked only once the
    # pointer is seen over that very control.
    BUTTON_ROLES = ("push button", "toggle button")

    def click(self, node, button=1, offset=None):
        """Clicks node at its middle (or at offset from its top left corner).
        A button is clicked only once the pointer is over it (press)."""
        if role_name(node) in self.BUTTON_ROLES:
            self.press(node, button, offset)
            return
        x, y, w, h = extents(node)
        if w <= 0 or h <= 0:
            raise JourneyFailure(f"{role_name(node)} '{node_name(node)}' has no size on screen")
        px, py = (x + w // 2, y + h // 2) if offset is None else (x + offset[0], y + offset[1])
        self.move(px, py)
        # Paces the pointer: the control sees it arrive before the press.
        time.sleep(0.05)
        self.xdotool("click", button)

    def press(self, node, button=1, offset=None, timeout=10):
        """Clicks the button node once the pointer is over that very button:
        the pointer is moved to its middle (or offset), and the click waits
        until the button's place on screen is the same before and after the
        move, the X window under the pointer is the window the button is in,
        where the program places it, and the program's own hit test at the
        pointer answers the button. A window still being laid out or placed,
        or another window over the button, holds the click back (within
        scaled(timeout)); a button never seen under the pointer fails the
        step, naming what was there instead."""
        what = f"{role_name(node)} '{strip_accel(node_name(node))}'"
        state = {"why": "not looked at"}

        def pointer_over():
            self.require_alive()
            box = extents(node)
            x, y, w, h = box
            if w <= 0 or h <= 0 or not is_showing(node):
                state["why"] = f"it shows no size on screen ({w}x{h})"
                return None
            point = (x + w // 2, y + h // 2) if offset is None else (x + offset[0], y + offset[1])
            self.move(*point)
            reason = self._not_under_pointer(node, box, point)
            state["why"] = reason
            return None if reason else point
        try:
            wait_until(pointer_over, timeout, interval=0.05, what=f"the pointer over {what}")
        except JourneyFailure as error:
            raise JourneyFailure(f"{error}: {state['why']}") from None
        # Paces the pointer: the control sees it arrive before the press.
        time.sleep(0.05)
        self.xdotool("click", button)

    def pointer(self):
        """The pointer's place on screen and the places (x, y, w, h) of the
        X windows under it, the top-level one first and the innermost last;
        None when the X server cannot be asked."""
        return XDisplay.of(self.env.get("DISPLAY", "")).pointer()

    def _not_under_pointer(self, node, box, point):
        """Why the pointer at point is not over node, whose place on screen
        was box before the pointer moved; None when it is."""
        now = extents(node)
        if now != box:
            return f"it moved from {box} to {now} while the pointer went to it"
        x, y, w, h = box
        if not (x <= point[0] < x + w and y <= point[1] < y + h):
            return f"the point {point} lies outside it at {box}"
        pointer = self.pointer()
        if pointer is None or pointer[0] != point:
            return f"the pointer is at {pointer[0] if pointer else 'an unknown place'}, not at {point}"
        # The window the program placed the button in is an X window under
        # the pointer, at the same place: not one still being mapped or
        # moved, nor under another window (a window manager's frame around
        # it is one of the X windows under the pointer).
        chain = ancestors(node)
        x_boxes = set(pointer[1])
        window = None
        for holder in chain:
            try:
                if extents(holder) in x_boxes:
                    window = holder
                    break
            except Exception:
                continue
        if window is None:
            return f"the X windows under the pointer are at {pointer[1]}, none where a window holding it is"
        # The program's hit test at the pointer, in that window: the button,
        # a part of it, or a container that cannot tell its children apart
        # there; nothing else showing.
        try:
            hit = window.queryComponent().getAccessibleAtPoint(point[0], point[1], pyatspi.DESKTOP_COORDS)
        except Exception:
            hit = None
        if hit is None or same_node(hit, node) or any(same_node(hit, holder) for holder in chain) \
                or any(same_node(node, holder) for holder in ancestors(hit)):
            return None
        if not is_showing(hit):
            return None
        return f"the program has {role_name(hit)} '{strip_accel(node_name(hit))}' at {extents(hit)} under the pointer"

    def focus_window(self, node):
        """Gives the keyboard to the top-level window holding node (there is no
        window manager to do it): a click on its title-less edge is not
        possible, so the X window under its centre is focused."""
        x, y, w, h = extents(node)
        self.move(x + w // 2, y + min(h // 2, 10))
        window_id = subprocess.run(["xdotool", "getmouselocation", "--shell"], capture_output=True, text=True,
                                   env=self.env).stdout
        found = re.search(r"WINDOW=(\d+)", window_id)
        if found:
            subprocess.run(["xdotool", "windowfocus", "--sync", found.group(1)], env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def xdotool_window(self):
        """The X window of the main frame."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", r"^Vandrel Tavisto - \["],
                               capture_output=True, text=True, env=self.env).stdout.split()
        if not found:
            raise JourneyFailure("no X window of the main frame")
        return found[0]

    def keys(self, *keys):
        self.xdotool("key", "--clearmodifiers", "--delay", 40, *keys)

    def type_text(self, text):
        self.xdotool("type", "--clearmodifiers", "--delay", 20, text)

    def drag(self, start, end, steps=8, button=1):
        """A press at start, moves in steps, a release at end (screen points)."""
        self.move(*start)
        self.xdotool("mousedown", button)
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            self.move(x, y)
            # Paces the pointer, as a hand moves it: every step is taken.
            time.sleep(0.02)
        self.xdotool("mouseup", button)

    # ------------------------------------------------------------ menus

    def menu(self, *path):
        """Opens the menu bar's menu path[0] with a click and clicks each item
        after it by its text (submenus open on the way)."""
        bar = self.find(self.frame, "menu bar", timeout=10)
        item = self.find(bar, None, path[0], timeout=10, what=f"menu '{path[0]}'")
        self.focus_window(self.frame)
        self.click(item)
        self.menu_items(path[1:], path[0])

    def menu_items(self, path, opened_from=""):
        """Clicks the items of path in the popup menus that are open."""
        trail = opened_from
        for text in path:
            trail += " > " + text
            item = wait_until(lambda: self._popup_item(text), 10, what=f"menu item '{trail}'")
            if not is_enabled(item):
                self.keys("Escape", "Escape", "Escape")
                raise JourneyFailure(f"menu item '{trail}' is disabled")
            self.click(item)

    def _open_popups(self):
        """The popup menus that are open: under the menu bar's items and as
        windows of their own (a button's menu)."""
        context = GLib.MainContext.default()
        for _ in range(2000):
            if not context.iteration(False):
                break
        roots = [w for w in self.windows() if w != self.frame]
        roots += [p for p in getattr(self, "shown_popups", []) if is_showing(p)]
        try:
            roots.insert(0, self.find(self.frame, "menu bar", timeout=0))
        except Exception:
            pass
        popups = []
        for root in roots:
            if root is None:
                continue
            for node in walk(root):
                if role_name(node) == "popup menu":
                    popups.append(node)
        return popups

    def _popup_item(self, text):
        for popup in reversed(self._open_popups()):
            for node in children(popup):
                if role_name(node) in ("menu item", "menu", "check menu item", "radio menu item") \
                        and strip_accel(node_name(node)) == text and is_showing(node):
                    return node
        return None

    def popup_texts(self, of=None):
        """The item texts of the newest open popup menu (or of the submenu of
        the item named of)."""
        for popup in reversed(self._open_popups()):
            if of is not None:
                try:
                    owner = popup.parent
                except Exception:
                    continue
                if strip_accel(node_name(owner)) != of:
                    continue
            items = [strip_accel(node_name(n)) for n in children(popup)
                     if role_name(n) in ("menu item", "menu", "check menu item", "radio menu item")]
            if items:
                return items
        return []

    def wait_menus_closed(self, timeout=5):
        """Until no popup menu is open: a clicked item's command has run by
        then, in the event that closed its menu."""
        wait_until(lambda: not self._open_popups(), timeout, what="the menus to close")

    def close_menus(self):
        """Escape for each open menu, the innermost first, each once the
        one before it has closed."""
        for _ in range(4):
            count = len(self._open_popups())
            if not count:
                return
            self.keys("Escape")
            holds_within(lambda: len(self._open_popups()) < count, 2)

    # The buttons that turn a wizard's or a sheet's page.
    PAGE_TURNS = ("Next >", "< Back", "Next", "Back")

    def press_button(self, root, names):
        names = (names,) if isinstance(names, str) else names
        for name in names:
            button = self.find(root, "push button", strip_accel(name), timeout=0)
            if button is not None:
                self.click(button)
                if strip_accel(name) in self.PAGE_TURNS and root is not self.frame and root not in self._turned:
                    self._turned.append(root)
                return True
        raise JourneyFailure(f"no button {names} in '{node_name(root)}':\n" + "\n".join(dump(root)))

    # ------------------------------------------------------------ file dialogs

    def file_dialog(self, title, path, accept=("Save", "Open")):
        """Fills the file dialog titled /title/ with path and accepts it. A
        dialog that goes from the accessibility bus while it is filled (one
        of the same title still closing when it was looked for) is looked for
        again, and the name is pressed in only once the field holds it."""
        end = time.monotonic() + scaled(20)
        while True:
            dialog = self.window(title, 20)
            try:
                field = wait_until(lambda: self._file_name_field(dialog), 10, what="the file dialog's name field")
                try:
                    field.queryEditableText().setTextContents(path)
                except Exception:
                    self.click(field)
                    self.keys("ctrl+a")
                    self.type_text(path)
                self.screenshot("file-dialog")
                self.focus_window(dialog)
                try:
                    wait_until(lambda: shown_item(field) == path, 2, 0.05, what="the name in the field")
                    break
                except JourneyFailure:
                    problem = f"its name field holds '{shown_item(field)}'"
            except (NotImplementedError, GLib.Error) as error:
                problem = f"it went from the bus ({error!r})"
            if time.monotonic() > end:
                raise JourneyFailure(f"the file dialog '{title}' could not be filled with {path}: {problem}")
            print(f"   (the file dialog '{title}': {problem}; looked for again)", flush=True)
        self.click(field)
        self.keys("End", "Return")
        wait_until(lambda: not is_showing(dialog) or dialog not in self.windows(), 20,
                   what=f"the file dialog '{title}' to close")

    def _file_name_field(self, dialog):
        fields = [n for n in walk(dialog) if role_name(n) == "text"]
        for node in fields:
            try:
                if node.queryEditableText() is not None and is_enabled(node):
                    # The name field is the one labelled "File name:".
                    for relation in node.getRelationSet():
                        for i in range(relation.getNTargets()):
                            if "name" in node_name(relation.getTarget(i)).lower():
                                return node
            except Exception:
                continue
        # Without labels: the last editable field (the name field is below
        # the folder list).
        return fields[-1] if fields else None

    # ------------------------------------------------------------ screenshots

    def screenshot(self, label, image=None):
        """The step's screenshot (image when given: a look taken before)."""
        self.step += 1
        with open(os.path.join(self.shots, "steps.txt"), "a") as steps:
            steps.write(f"{self.step:02d} {label} at {time.monotonic() - self.started:.1f} s\n")
        path = os.path.join(self.shots, f"{self.step:02d}-{re.sub(r'[^a-z0-9]+', '-', label.lower())}.png")
        try:
            save_screen(path, self.env, image)
        except (OSError, subprocess.CalledProcessError):
            pass
        return path

    def look(self, box):
        """The pixels of box (x, y, w, h on screen) now: a look that is no
        step of the journey, for waiting on a repaint."""
        return screen_part(self.env, box)
