"""Journeys of the last pictures and window details: the Scenes panel's
toolbar, the effect kinds' pictures in the Select Effect tree and the Add
Effect menu, the timeline's sunken bottom edge, the undo history that
leaves the frame active, and Explore showing an SWF file selected in the
desktop's file manager.

The pictures are checked against the program's own art, drawn here by
rsvg-convert from the same SVG files: where a picture's opaque pixels show
within a tolerance (two renderers smooth edges a little differently)."""
import os
import struct
import subprocess
import tempfile

import pyatspi
from PIL import Image

from context import SKIN_PANEL, add_entrance_effect, draw_rectangle, eventually
from driver import JourneyFailure, extents, is_showing, node_name, role_name, scaled, wait_until, walk
from whole_program import history_window, toolbar_button

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PICTURES = os.path.join(SOURCE, "src", "Tessel", "ui", "drawing", "pictures")


def picture_cells(number, count):
    """The 16 x 16 cells of the program's picture strip, as RGBA images."""
    with tempfile.NamedTemporaryFile(suffix=".png", prefix="journey-art-") as scratch:
        subprocess.run(["rsvg-convert", "-o", scratch.name, os.path.join(PICTURES, f"{number}.svg")], check=True)
        with Image.open(scratch.name) as strip:
            strip = strip.convert("RGBA")
            return [strip.crop((16 * i, 0, 16 * i + 16, 16)) for i in range(count)]


def match_share(shot, box, cell, tolerance=48):
    """The largest share of the cell's opaque pixels that the screenshot
    shows (within the tolerance per channel) at one place in box."""
    x0, y0, w, h = box
    with Image.open(shot) as image:
        pixels = image.convert("RGB").load()
        width, height = image.size
    opaque = [(x, y, cell.getpixel((x, y))[:3]) for y in range(16) for x in range(16) if cell.getpixel((x, y))[3] >= 250]
    if not opaque:
        return 0.0
    best = 0.0
    for oy in range(max(y0, 0), min(y0 + h, height) - 15):
        for ox in range(max(x0, 0), min(x0 + w, width) - 15):
            hits = sum(1 for x, y, colour in opaque
                       if all(abs(a - b) <= tolerance for a, b in zip(pixels[ox + x, oy + y], colour)))
            best = max(best, hits / len(opaque))
    return best


def scenes_toolbar(s):
    """The Scenes panel's toolbar and its five buttons in order."""
    def found():
        for bar in s.find_all(s.frame, "tool bar"):
            buttons = [n for n in walk(bar) if role_name(n) == "push button"]
            if [node_name(b) for b in buttons][:2] == ["Add Scene", "Insert Scene"]:
                return bar, buttons
        return None
    return wait_until(found, 10, what="the Scenes panel's toolbar")


def check_scenes_toolbar(c):
    """Each button shows its own picture: Add and Insert (enabled with one
    scene) from the enabled strip, the others from the disabled strip; the
    pointer over Insert brings the hot background under it."""
    s = c.session
    _, buttons = scenes_toolbar(s)
    c.check([node_name(b) for b in buttons] == ["Add Scene", "Insert Scene", "Delete Scene", "Move Up", "Move Down"],
            f"the Scenes toolbar holds {[node_name(b) for b in buttons]}")
    enabled, disabled = picture_cells(590, 5), picture_cells(624, 5)
    shot = s.screenshot("scenes-toolbar")
    for index, button in enumerate(buttons[:5]):
        cell = (enabled if index < 2 else disabled)[index]
        share = match_share(shot, extents(button), cell)
        c.check(share >= 0.9, f"the Scenes toolbar's '{node_name(button)}' shows {share:.0%} of its own picture")
    # Hot: the background under the pointer, the picture still over it.
    x, y, w, h = extents(buttons[1])
    before = s.look((x, y, w, h))
    s.move(x + w // 2, y + h // 2)
    c.repainted((x, y, w, h), before, what="the Insert Scene button to show the pointer over it")
    shot = s.screenshot("scenes-toolbar-hot")
    with Image.open(shot) as image:
        edge = image.convert("RGB").getpixel((x + 1, y + h // 2))
    c.check(edge != SKIN_PANEL["Gray"], f"under the pointer the Insert Scene button's edge stays the panel colour {edge}")
    c.check(match_share(shot, (x, y, w, h), enabled[1]) >= 0.9, "under the pointer Insert Scene loses its picture")
    s.move(x + w // 2, y - 60)


def check_kind_pictures(c):
    """The Add Effect menu's Entrance, Emphasis and Exit, and the same rows
    of the Select Effect tree, show the pictures of their kind."""
    s = c.session
    kinds = picture_cells(411, 3)
    s.click(s.find(s.frame, "push button", "Add Effect"))
    items = {}
    for group in ("Entrance", "Emphasis", "Exit"):
        items[group] = wait_until(lambda g=group: s._popup_item(g), 5, what=f"Add Effect > {group}")
    shot = s.screenshot("add-effect-kinds")
    for index, (group, item) in enumerate(items.items()):
        x, y, w, h = extents(item)
        share = match_share(shot, (x, y, min(w, 40), h), kinds[index])
        c.check(share >= 0.9, f"Add Effect > {group} shows {share:.0%} of its kind's picture")
    s.menu_items(["Select..."], "Add Effect")
    dialog = wait_until(lambda: next((w for w in s.windows() if node_name(w) == "Select Effect" and is_showing(w)),
                                     None), 10, what="the Select Effect dialog")
    rows = {}
    for group in ("Entrance", "Emphasis", "Exit"):
        rows[group] = s.find(dialog, None, group, what=f"the tree's {group} row")
    shot = s.screenshot("select-effect-kinds")
    for index, (group, row) in enumerate(rows.items()):
        x, y, w, h = extents(row)
        share = match_share(shot, (x - 24, y, 64, h), kinds[index])
        c.check(share >= 0.9, f"the Select Effect tree's {group} row shows {share:.0%} of its kind's picture")
    s.press_button(dialog, "Cancel")
    wait_until(lambda: not is_showing(dialog), 10, what="the Select Effect dialog to close")


def check_sunken_strip(c):
    """Under the timeline's names the bottom strip has a sunken top edge:
    one darker line over the names background."""
    s = c.session
    timeline = s.find(s.frame, "frame", "TimeLine", what="the timeline")
    bars = [n for n in walk(timeline) if role_name(n) == "scroll bar" and extents(n)[2] > extents(n)[3]]
    if not c.check(bars, "the timeline shows no frame scroll bar"):
        return
    x, y, w, h = extents(bars[0])
    shot = s.screenshot("timeline-bottom-strip")
    names = SKIN_PANEL["Gray"]
    with Image.open(shot) as image:
        rgb = image.convert("RGB")
        edge = [rgb.getpixel((px, y)) for px in range(x - 60, x - 10)]
        below = [rgb.getpixel((px, y + 3)) for px in range(x - 60, x - 10)]
    c.check(all(p == names for p in below), f"the strip under the names shows {set(below)}, not the names background")
    c.check(all(p == edge[0] and sum(p) < sum(names) - 60 for p in edge),
            f"the strip's top edge shows {set(edge)}, not one line darker than the names background")


def window_property(s, window, name):
    return subprocess.run(["xprop", "-id", window, name], capture_output=True, text=True, env=s.env).stdout


def check_history_keeps_the_frame_active(c):
    """While the Undo history is open the frame stays the active window: the
    history window tells the window manager that it takes neither the
    keyboard nor activation, the keyboard stays with the frame, and Escape
    typed there still closes the history."""
    s = c.session
    button = toolbar_button(s, "Undo")
    x, y, w, h = extents(button)
    s.move(x + w - 5, y + h // 2)
    s.xdotool("click", 1)
    window = history_window(s)
    s.screenshot("undo-history-open")
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Undo History$"], capture_output=True,
                           text=True, env=s.env).stdout.split()
    if c.check(found, "the undo history has no X window of its own"):
        hints = window_property(s, found[0], "WM_HINTS")
        c.check("accepts input or input focus: False" in hints,
                f"the history window asks the window manager for the keyboard: {hints.strip()}")
        user_time = window_property(s, found[0], "_NET_WM_USER_TIME")
        c.check(user_time.strip().endswith("= 0"), f"the history window asks to be activated: {user_time.strip()}")
    focus = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True, env=s.env).stdout.strip()
    c.check(focus == s.xdotool_window(), f"the keyboard went to X window {focus}, not the frame's")
    c.check(s.frame.getState().contains(pyatspi.STATE_ACTIVE), "the frame is not the active window under the history")
    s.keys("Escape")
    eventually(lambda: not is_showing(window), 5, what="Escape to close the history")


# ---------------------------------------------------------------- Explore

FAKE_FILE_MANAGER = r'''
import sys
from gi.repository import Gio, GLib

XML = """<node><interface name="org.freedesktop.FileManager1">
<method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
<method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
<method name="ShowItemProperties"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
</interface></node>"""


def write(line):
    with open(sys.argv[1], "a") as log:
        log.write(line + "\n")


def called(connection, sender, path, interface, method, parameters, invocation):
    for uri in parameters.unpack()[0]:
        write(f"{method} {uri}")
    invocation.return_value(None)


def bus_acquired(connection, name):
    interface = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    connection.register_object("/org/freedesktop/FileManager1", interface, called, None, None)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1", Gio.BusNameOwnerFlags.NONE, bus_acquired,
                 lambda connection, name: write("ready"), lambda connection, name: write("lost"))
GLib.MainLoop().run()
'''


def tiny_swf(path):
    """A one-frame SWF with nothing on it."""
    body = b"\x00" + struct.pack("<HH", 12 << 8, 1) + b"\x40\x00" + b"\x00\x00"
    with open(path, "wb") as f:
        f.write(b"FWS" + bytes([6]) + struct.pack("<I", 8 + len(body)) + body)


def journey_explore_selects(c):
    """Explore on an SWF file in the resource tab's folder tree asks the
    desktop's file manager (here a stand-in on the journey's session bus)
    to show that file selected: ShowItems with the file's URI."""
    home = c.path("home")
    movies = os.path.join(home, "Desktop", "movies")
    os.makedirs(movies, exist_ok=True)
    movie = os.path.join(movies, "clip.swf")
    tiny_swf(movie)
    log = os.path.join(c.work, "file-manager.log")
    manager = subprocess.Popen(["/usr/bin/python3", "-c", FAKE_FILE_MANAGER, log])
    try:
        def lines():
            try:
                with open(log) as f:
                    return f.read().split("\n")
            except OSError:
                return []
        wait_until(lambda: "ready" in lines(), 10, what="the stand-in file manager on the session bus")
        s = c.start(env={"HOME": home})
        select = s.find(s.frame, None, "Select resource", what="the resource tab's 'Select resource' button")
        x, y, w, h = extents(select)
        tree = (x - 150, y + h + 5, 150, 110)
        shown = s.look(tree)
        s.click(select)
        shown = c.repainted(tree, shown, what="the folder tree to drop down")

        def key(*keys, text=None):
            nonlocal shown
            if text:
                s.type_text(text)
            else:
                s.keys(*keys)
            shown = c.repainted(tree, shown, what=f"the folder tree to take {text or '+'.join(keys)}")
        # "Local", the Desktop, its folder "movies", the file in it.
        key("Home")
        key(text="L")
        for _ in range(5):
            key("Right")
        s.screenshot("swf-file-in-tree")
        s.keys("Menu")
        texts = eventually(s.popup_texts, 5, what="the tree's context menu")
        s.screenshot("tree-context-menu")
        if not c.check(texts and any(t.startswith("Explore") for t in texts), f"the tree's menu offers {texts}"):
            raise JourneyFailure("no Explore")
        s.menu_items(["Explore"], "the folder tree's menu")
        uri = "file://" + movie
        asked = eventually(lambda: [line for line in lines() if line.startswith("Show")] or None, 10,
                           what="the file manager to be asked")
        c.check(asked == [f"ShowItems {uri}"], f"Explore asked the file manager {asked}, not to show {uri} selected")
        # The drop-down, when it still shows, closes before the menu bar is used.
        s.close_menus()
        s.keys("Escape")
        code = s.quit()
        c.check(code == 0, f"the program exited with status {code}")
    finally:
        manager.terminate()
        manager.wait(timeout=scaled(10))


def journey_last_pictures(c):
    """The Scenes toolbar's own pictures; a rectangle drawn, the kinds'
    pictures in the Add Effect menu and the Select Effect tree; an entrance
    effect added, the timeline's sunken bottom edge; the Undo history
    opened over an active frame."""
    s = c.start()
    check_scenes_toolbar(c)
    draw_rectangle(c)
    check_kind_pictures(c)
    add_entrance_effect(c)
    check_sunken_strip(c)
    check_history_keeps_the_frame_active(c)
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")
