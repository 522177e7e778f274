"""Looks at the program that smoke_test.sh drives where xdotool cannot, through
the X library (libX11, by ctypes: the script needs no Python package):
  smoke_look.py handled PID SECONDS
      waits until the program has handled every key and click the X server
      gave it before, and what those queued for later: it answers two pings
      sent to its main window, one after the other
  smoke_look.py settle PID SECONDS
      handled, and then at rest: its main thread (that of process PID) has
      slept through 0.2 s
  smoke_look.py popups
      the program's pop-up windows on the screen (menus, drop-downs, lists;
      not tooltips): the top-level windows shown without a title, one id a
      line
A wait that takes longer than SECONDS fails (exit status 1)."""
import ctypes
import select
import sys
import time

x = ctypes.cdll.LoadLibrary("libX11.so.6")
ulong, long, vp, cint = ctypes.c_ulong, ctypes.c_long, ctypes.c_void_p, ctypes.c_int
for name, result, args in (
        ("XOpenDisplay", vp, [ctypes.c_char_p]), ("XDefaultRootWindow", ulong, [vp]),
        ("XInternAtom", ulong, [vp, ctypes.c_char_p, cint]), ("XSelectInput", cint, [vp, ulong, long]),
        ("XSendEvent", cint, [vp, ulong, cint, long, vp]), ("XFlush", cint, [vp]), ("XSync", cint, [vp, cint]),
        ("XPending", cint, [vp]), ("XNextEvent", cint, [vp, vp]), ("XConnectionNumber", cint, [vp]),
        ("XQueryTree", cint, [vp, ulong, vp, vp, vp, vp]), ("XFree", cint, [vp]),
        ("XGetWindowAttributes", cint, [vp, ulong, vp]),
        ("XGetWindowProperty", cint, [vp, ulong, ulong, long, long, cint, ulong, vp, vp, vp, vp, vp]),
        ("XSetErrorHandler", vp, [vp])):
    getattr(x, name).restype, getattr(x, name).argtypes = result, args


class WindowAttributes(ctypes.Structure):
    _fields_ = [(name, cint) for name in ("x", "y", "width", "height", "border_width", "depth")] + [
        ("visual", vp), ("root", ulong), ("window_class", cint), ("bit_gravity", cint), ("win_gravity", cint),
        ("backing_store", cint), ("backing_planes", ulong), ("backing_pixel", ulong), ("save_under", cint),
        ("colormap", ulong), ("map_installed", cint), ("map_state", cint), ("all_event_masks", long),
        ("your_event_mask", long), ("do_not_propagate_mask", long), ("override_redirect", cint), ("screen", vp)]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", cint), ("serial", ulong), ("send_event", cint), ("display", vp), ("window", ulong),
                ("message_type", ulong), ("format", cint), ("data", long * 5)]


class Event(ctypes.Union):
    _fields_ = [("type", cint), ("client", ClientMessage), ("pad", long * 24)]


CLIENT_MESSAGE, IS_VIEWABLE, STRUCTURE_NOTIFY_MASK = 33, 2, 1 << 17
# A window that goes away while it is looked at is no error here.
on_error = ctypes.CFUNCTYPE(cint, vp, vp)(lambda display, event: 0)
x.XSetErrorHandler(ctypes.cast(on_error, vp))
display = x.XOpenDisplay(None)
if not display:
    sys.exit("cannot open display")
root = x.XDefaultRootWindow(display)


def atom(name):
    return x.XInternAtom(display, name, 0)


def shown_windows():
    """The top-level windows on the screen, with their titles and types."""
    children, count, parent, top = vp(), ctypes.c_uint(), ulong(), ulong()
    if not x.XQueryTree(display, root, ctypes.byref(top), ctypes.byref(parent), ctypes.byref(children),
                        ctypes.byref(count)):
        return []
    ids = [ctypes.cast(children, ctypes.POINTER(ulong))[i] for i in range(count.value)]
    if children:
        x.XFree(children)
    found = []
    attributes = WindowAttributes()
    for window in ids:
        if not x.XGetWindowAttributes(display, window, ctypes.byref(attributes)):
            continue  # gone meanwhile
        if attributes.map_state != IS_VIEWABLE:
            continue
        values = []
        for prop in (atom(b"WM_NAME"), atom(b"_NET_WM_WINDOW_TYPE")):
            kind, form, n, after, data = ulong(), cint(), ulong(), ulong(), vp()
            x.XGetWindowProperty(display, window, prop, 0, 256, 0, 0, ctypes.byref(kind), ctypes.byref(form),
                                 ctypes.byref(n), ctypes.byref(after), ctypes.byref(data))
            if prop == atom(b"WM_NAME"):
                values.append(ctypes.string_at(data, n.value) if data and kind.value else None)
            else:
                values.append([ctypes.cast(data, ctypes.POINTER(ulong))[i] for i in range(n.value)] if data else [])
            if data:
                x.XFree(data)
        found.append((window, values[0], values[1]))
    return found


def popups():
    tooltip = atom(b"_NET_WM_WINDOW_TYPE_TOOLTIP")
    return [window for window, name, types in shown_windows() if name == b"" and tooltip not in types]


def main_window():
    """The program's main window, looked up anew: it is made again when the
    first movie player comes into it."""
    for window, name, _ in shown_windows():
        if name and name.startswith(b"Vandrel Tavisto - ["):
            return window
    return None


def answered(end):
    """Pings the main window until an answer comes; whether one came before
    end. The program answers in the order of its events, after every key and
    click the X server gave it before the ping. (A ping that goes to a main
    window just made anew finds no answer: the next goes to the new one.)"""
    protocols, ping = atom(b"WM_PROTOCOLS"), atom(b"_NET_WM_PING")
    x.XSelectInput(display, root, STRUCTURE_NOTIFY_MASK)  # answers go to the root window
    x.XSync(display, 0)
    sent = set()
    while True:
        window = main_window()
        if window is not None:
            event = Event()
            c = event.client
            c.type, c.window, c.message_type, c.format = CLIENT_MESSAGE, window, protocols, 32
            stamp = (int(time.monotonic() * 1000) + len(sent)) & 0x7FFFFFFF
            c.data[0], c.data[1], c.data[2] = ping, stamp, window
            sent.add(stamp)
            x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
            x.XFlush(display)
        retry = time.monotonic() + 1.0
        while time.monotonic() < min(retry, end):
            while x.XPending(display):
                answer = Event()
                x.XNextEvent(display, ctypes.byref(answer))
                a = answer.client
                if answer.type == CLIENT_MESSAGE and a.message_type == protocols and a.data[0] == ping \
                        and a.data[1] in sent:
                    return True
            select.select([x.XConnectionNumber(display)], [], [], max(0.0, min(retry, end) - time.monotonic()))
        if time.monotonic() >= end:
            return False


def handled(end):
    # The second ping is read in a later pass of the program's event loop
    # than the first: what the events before the first queued has run.
    return answered(end) and answered(end)


def main_thread(pid):
    """The state of the program's main thread ("S" while it sleeps) and how
    long it has run so far."""
    with open(f"/proc/{pid}/task/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    try:
        with open(f"/proc/{pid}/task/{pid}/schedstat") as f:
            ran = f.read().split()[0]
    except OSError:
        ran = " ".join(fields[11:13])  # user and system time, in clock ticks
    return fields[0], ran


def settle(pid, end):
    """Handled, and then the main thread sleeps and has not run at five looks
    over 0.2 s. (A thread that waits for a processor is no thread at rest:
    its state says so.)"""
    if not handled(end):
        return False
    looks = []
    while True:
        looks = (looks + [main_thread(pid)])[-5:]
        if len(looks) == 5 and len(set(looks)) == 1 and looks[0][0] == "S":
            return True
        if time.monotonic() > end:
            return False
        time.sleep(0.05)


command = sys.argv[1]
if command in ("handled", "settle"):
    pid, end = int(sys.argv[2]), time.monotonic() + float(sys.argv[3])
    sys.exit(0 if (handled(end) if command == "handled" else settle(pid, end)) else 1)
if command == "popups":
    for window in popups():
        print(window)
