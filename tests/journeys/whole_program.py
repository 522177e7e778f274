"""Journeys through the parts of the program that answer from the windows:
the undo history under the toolbar's Undo and Redo arrows, moves that join
one undo step, the edit keys inside a text being edited, a timeline sound's
Properties sheet, background scenes shown under the main scene, a motion
path picked with the Reshape tool and snapped to, and toolbar buttons moved
with Shift held."""
import struct

from PIL import Image

import readers
from context import content, differing, draw_rectangle, eventually, insert_file, is_selected, open_text_box
from drawing import one_straight_path, unscaled_positions
from driver import JourneyFailure, children, extents, is_enabled, is_showing, node_name, role_name, wait_until, walk


# ---------------------------------------------------------------- undo history

def toolbar_button(s, name):
    """The main toolbar's button of that name (the menu items share it)."""
    found = [n for n in walk(s.frame) if node_name(n) == name and "button" in role_name(n)]
    if not found:
        raise JourneyFailure(f"the toolbar has no '{name}' button")
    return found[0]


def history_window(s, word="Undo"):
    """The drop-down under Undo or Redo, once it shows: readers of the
    screen hear it as the "Undo History" or the "Redo History"."""
    name = f"{word} History"

    def shown():
        for w in s.windows():
            if node_name(w) == name and is_showing(w):
                return w
            for n in walk(w):
                if node_name(n) == name and is_showing(n):
                    return n
        return None
    try:
        return wait_until(shown, 10, what=f"the {word.lower()} history drop-down")
    except JourneyFailure:
        for w in s.windows():
            print("window:", role_name(w), repr(node_name(w)), [(role_name(n), node_name(n)) for n in walk(w)][:12])
        raise


def history_parts(s, window):
    """The list of the drop-down and its count line."""
    nodes = list(walk(window))
    lists = [n for n in nodes if node_name(n) == "History"]
    labels = [n for n in nodes if role_name(n) == "label"]
    if not lists or not labels:
        raise JourneyFailure(f"the drop-down holds {[(role_name(n), node_name(n)) for n in nodes]}")
    return lists[0], labels[0]


def history_rows(node):
    """The history list's rows as readers of the screen get them: its list
    items, newest first (the list has no description repeating them)."""
    return [node_name(n) for n in children(node) if role_name(n) == "list item"]


def pick_history_row(c, arrow_of, row, expected_count):
    """Opens the drop-down of a toolbar button's arrow, checks its rows and
    count line, and releases the button over the row (zero-based)."""
    s = c.session
    button = toolbar_button(s, arrow_of)
    wait_until(lambda: is_enabled(button), 10, what=f"{arrow_of} to be enabled")
    x, y, w, h = extents(button)
    s.move(x + w - 5, y + h // 2)
    s.xdotool("click", 1)
    word = "Undo" if arrow_of == "Undo" else "Redo"
    window = history_window(s, word)
    listed, count = history_parts(s, window)
    rows = eventually(lambda: history_rows(listed), 5, what="the history's rows as list items") or []
    c.check(not listed.description, f"the {word} history's list is also described as {listed.description!r}: "
            "a reader of the screen hears each row twice")
    c.check(eventually(lambda: node_name(count) == f"{word} 1 Action", 5, what="the count line"),
            f"the drop-down's count line reads '{node_name(count)}', not '{word} 1 Action'")
    s.screenshot(f"{word.lower()}-history")
    lx, ly, lw, lh = extents(listed)
    shown = max(1, min(len(rows), 8))
    row_height = lh / shown
    s.move(lx + lw // 2, int(ly + row_height * (row + 0.5)))
    s.xdotool("mousedown", 1)
    counted = eventually(lambda: node_name(count) == expected_count, 5, what="the count line to follow")
    s.screenshot(f"{word.lower()}-row-{row + 1}")
    c.check(counted, f"with row {row + 1} under the pressed button the count line reads '{node_name(count)}'")
    s.xdotool("mouseup", 1)
    eventually(lambda: not is_showing(window), 5, what="the drop-down to close")
    return rows


def journey_undo_history(c):
    """Four rectangles, the document saved after the first. Undo's arrow
    lists the history newest first with "Undo 1 Action" under it; held on
    the third row it counts three actions, and released there it undoes
    three steps: the saved document equals the one saved after the first
    rectangle. Redo's arrow lists the three, and its third row redoes them
    all: the saved document equals the one with four rectangles."""
    s = c.start()
    draw_rectangle(c, 0.05, 0.1, 0.15, 0.2)
    one = c.save_as("one.zva")
    draw_rectangle(c, 0.3, 0.1, 0.15, 0.2)
    draw_rectangle(c, 0.55, 0.1, 0.15, 0.2)
    draw_rectangle(c, 0.05, 0.5, 0.15, 0.2)
    four = c.save_as("four.zva")
    c.check(four.count(readers.SHAPE) == 4, f"the document holds {four.element_types()}")

    rows = pick_history_row(c, "Undo", 2, "Undo 3 Actions")
    c.check(len(rows) >= 4, f"the Undo history lists {rows}, not the four rectangles")
    c.check(len(set(rows[:3])) == 1 and rows[0], f"the newest three rows are {rows[:3]}, not three of one kind")
    undone = c.save_as("undone.zva")
    changed = differing(content(one), content(undone))
    c.check(not changed, f"three steps undone do not give the document saved after one rectangle back: {changed}")

    rows = pick_history_row(c, "Redo", 2, "Redo 3 Actions")
    c.check(len(rows) == 3, f"the Redo history lists {rows}, not the three undone steps")
    redone = c.save_as("redone.zva")
    changed = differing(content(four), content(redone))
    c.check(not changed, f"three steps redone do not give the document with four rectangles back: {changed}")

    # Escape closes the drop-down without undoing anything.
    button = toolbar_button(s, "Undo")
    x, y, w, h = extents(button)
    s.move(x + w - 5, y + h // 2)
    s.xdotool("click", 1)
    window = history_window(s)
    s.keys("Escape")
    eventually(lambda: not is_showing(window), 5, what="Escape to close the drop-down")
    kept = c.save_as("kept.zva")
    c.check(not differing(content(four), content(kept)), "Escape in the drop-down changed the document")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


# ---------------------------------------------------------------- moves

def grip_of(c, box):
    """A point inside the rectangle away from its centre (a press on the
    centre of a selected object takes its transform centre)."""
    fx, fy, fw, fh = box
    return c.stage_point(fx + fw / 4, fy + fh / 4)


def journey_moves_merge(c):
    """Two drags of the same rectangle in a row undo in one step: one Undo
    gives the document saved before them back. A drag of the other
    rectangle between two drags of the first keeps them apart: one Undo
    then takes only the last drag back, the other rectangle staying
    moved."""
    s = c.start()
    a, b = (0.1, 0.1, 0.2, 0.2), (0.55, 0.55, 0.2, 0.2)
    draw_rectangle(c, *a)
    draw_rectangle(c, *b)
    placed = c.save_as("placed.zva")
    start = sorted(unscaled_positions(placed))
    if not c.check(len(start) == 2, f"the saved scene holds {start}, not two unscaled rectangles"):
        s.quit()
        return
    c.choose_tool("Transform")
    ax, ay = grip_of(c, a)
    s.drag((ax, ay), (ax + 40, ay))
    s.drag((ax + 40, ay), (ax + 40, ay + 30))
    twice = c.save_as("twice.zva")
    c.check(sorted(unscaled_positions(twice)) != start, "the two drags moved nothing")
    s.menu("Edit", "Undo")
    once_undone = c.save_as("twice-undone.zva")
    changed = differing(content(placed), content(once_undone))
    c.check(not changed, f"one Undo does not take both drags of one rectangle back (streams differ: {changed}; "
            f"{start} moved to {sorted(unscaled_positions(twice))}, undone to {sorted(unscaled_positions(once_undone))})")
    s.menu("Edit", "Redo")
    redone = c.save_as("twice-redone.zva")
    c.check(not differing(content(twice), content(redone)), "Redo does not give both drags back")

    bx, by = grip_of(c, b)
    s.drag((bx, by), (bx - 30, by))
    s.drag((ax + 40, ay + 30), (ax + 60, ay + 30))
    apart = c.save_as("apart.zva")
    s.menu("Edit", "Undo")
    last_undone = c.save_as("apart-undone.zva")
    after = sorted(unscaled_positions(last_undone))
    # Sorted by x, the first rectangle comes first.
    expected = [sorted(unscaled_positions(twice))[0], sorted(unscaled_positions(apart))[1]]
    c.check(after == expected, "one Undo after a drag of the other rectangle in between does not take back only "
            f"the last drag: {after}, not {expected}")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


# ---------------------------------------------------------------- text clipboard

def journey_text_clipboard(c):
    """In a text being edited: Ctrl+A and Ctrl+C copy "Hello", End and
    Ctrl+V paste it after itself, Home and Delete take the first letter,
    Shift+Right four times and Ctrl+X cut "ello", End and Ctrl+V paste it at
    the end. The saved document holds one text, "Helloello", and no copy of
    anything on the stage."""
    s = c.start()
    c.choose_tool("Text")
    open_text_box(c, c.stage_point(0.15, 0.4), c.stage_point(0.85, 0.55))
    s.type_text("Hello")
    s.keys("ctrl+a")
    s.keys("ctrl+c")
    s.keys("End")
    s.keys("ctrl+v")
    s.screenshot("pasted")
    s.keys("Home")
    s.keys("Delete")
    s.keys("shift+Right", "shift+Right", "shift+Right", "shift+Right")
    s.keys("ctrl+x")
    s.keys("End")
    s.keys("ctrl+v")
    s.screenshot("cut-and-pasted")
    c.choose_tool("Transform")
    eventually(lambda: s.title().endswith("*"), 5, what="the text to be placed")
    document = c.save_as("clipboard.zva")
    c.check(document.count(readers.TEXT) == 1, f"the library holds {document.element_types()}, not one text")
    c.check(len(document.element_types()) == 1, f"the library holds {document.element_types()}: the stage was pasted into")
    c.check(document.holds_text("Helloello"), "the saved text is not 'Helloello'")
    c.check(not document.holds_text("HelloHello"), "the saved text still holds the paste before Delete and Cut")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


# ---------------------------------------------------------------- sound info

def properties_sheet(s, timeout=10):
    def found():
        for w in s.windows():
            if node_name(w) == "Properties" and is_showing(w):
                return w
        return None
    return s.read_window(wait_until(found, timeout, what="the Properties sheet"))


def journey_sound_info(c):
    """A sound inserted on the timeline: a double click on its row opens its
    Properties sheet (Cancel leaves it); "Sound Info..." of the row's menu
    opens it again, a new name typed there and OK: the saved document holds
    the sound under that name."""
    s = c.start()
    timeline = s.find(s.frame, "frame", "TimeLine")
    rows = c.timeline_rows(timeline)
    insert_file(c, ("Insert", "Sound..."), c.write_sound("beep.wav"), "Sound|Open|Insert")
    c.messages(timeout=1.0)
    # The timeline's rows have no trace on the accessibility bus: the new
    # sound row shows in its picture.
    c.timeline_rows(timeline, rows)
    x, y, w, h = extents(timeline)
    s.screenshot("sound-inserted")
    opened = None
    for row in (1, 0):
        at = (x + 40, y + 20 + 18 * row + 9)
        s.move(*at)
        s.xdotool("click", "--repeat", 2, "--delay", 80, 1)
        try:
            opened = properties_sheet(s, 3)
            break
        except JourneyFailure:
            s.close_menus()
    if not c.check(opened is not None, "a double click on the sound row opened no Properties sheet"):
        raise JourneyFailure("no Properties sheet")
    s.screenshot("properties-by-double-click")
    s.press_button(opened, "Cancel")
    eventually(lambda: not is_showing(opened) or opened not in s.windows(), 5, what="the sheet to close")

    s.move(*at)
    s.xdotool("click", 3)
    eventually(lambda: s._popup_item("Sound Info..."), 5, what="the sound row's menu")
    item = s._popup_item("Sound Info...")
    if not c.check(item is not None, f"the sound row's menu holds {s.popup_texts()}, no 'Sound Info...'"):
        raise JourneyFailure("no Sound Info...")
    s.click(item)
    sheet = properties_sheet(s)
    fields = [n for n in walk(sheet) if role_name(n) == "text" and is_enabled(n)]
    name = next((n for n in fields if "beep" in (n.queryText().getText(0, -1) if n else "")), None)
    if not c.check(name is not None, "the Properties sheet shows no field with the sound's name"):
        raise JourneyFailure("no name field")
    s.click(name)
    s.keys("ctrl+a")
    s.type_text("Chime")
    s.screenshot("sound-renamed")
    s.press_button(sheet, "OK")
    eventually(lambda: not is_showing(sheet) or sheet not in s.windows(), 5, what="the sheet to close")
    document = c.save_as("sound-info.zva")
    c.check(document.count(readers.SOUND) == 1, f"the library holds {document.element_types()}, not one sound")
    c.check(document.holds_text("Chime"), "the saved document does not hold the sound's new name")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


# ---------------------------------------------------------------- background scenes

def page_tab(s, name):
    found = [n for n in walk(s.frame) if role_name(n) == "page tab" and node_name(n) == name]
    if not found:
        raise JourneyFailure(f"no page tab '{name}'")
    return found


def ink_share(shot, box):
    """The share of pixels in box (screen left, top, right, bottom) that are
    not white, and their mean darkness."""
    with Image.open(shot) as image:
        area = image.convert("L").crop(box)
        values = list(area.getdata())
    inked = [v for v in values if v < 250]
    return len(inked) / max(1, len(values)), (sum(255 - v for v in inked) / len(inked)) if inked else 0.0


def journey_background_scene(c):
    """An auxiliary scene with a rectangle, used by the main scene and moved
    before the scene's own entry: the stage of the main scene shows the
    rectangle faded under its own; Mask Display off takes it away, on brings
    it back. The saved main scene lists the auxiliary scene first."""
    s = c.start()
    draw_rectangle(c, 0.05, 0.55, 0.2, 0.3)
    main_tab = page_tab(s, "Main")[0]
    aux_tab = page_tab(s, "Auxiliary")[0]
    c.open_tab(aux_tab)
    aux = s.find(s.frame, "list", "Auxiliary", what="the Auxiliary film strip")
    adds = [n for n in s.find_all(aux, "push button") if node_name(n) == "Add Scene"]
    if not c.check(adds, "the Auxiliary film strip has no 'Add Scene' button"):
        raise JourneyFailure("no Add Scene")
    s.click(adds[0])
    eventually(lambda: [n for n in children(aux) if role_name(n) == "list item"], 5, what="the auxiliary scene")
    s.screenshot("aux-scene-added")
    far = (0.6, 0.1, 0.3, 0.3)
    draw_rectangle(c, *far)
    c.open_tab(main_tab)
    strip = s.find(s.frame, "list", "Main", what="the Main film strip")
    first = [n for n in children(strip) if role_name(n) == "list item"]
    s.click(first[0])
    eventually(lambda: is_selected(first[0]), 5, what="the main scene to be chosen")

    # The scene's page of used auxiliary scenes.
    c.open_tab(s.find(s.frame, "page tab", "Scene", what="the properties panel's Scene tab"))
    def available_items():
        # The page's list of available scenes: items named after the new
        # auxiliary scene, the lowest on screen (the film strips are above).
        found = [n for n in walk(s.frame) if role_name(n) == "list item" and node_name(n).startswith("AuxScene")]
        return sorted(found, key=lambda n: -extents(n)[1])
    if not eventually(available_items, 3, what="the page of auxiliary scenes"):
        tabs = [n for n in walk(s.frame) if role_name(n) == "page tab" and "uxiliary" in node_name(n)
                and node_name(n) != "Auxiliary"]
        if not c.check(tabs, "the Scene tab has no page of auxiliary scenes"):
            raise JourneyFailure("no auxiliary scenes page")
        c.open_tab(tabs[0])
    items = eventually(available_items, 5, what="the available auxiliary scene")
    if not c.check(items, "the page lists no available auxiliary scene"):
        raise JourneyFailure("no auxiliary scene to use")
    s.click(items[0])
    add = c.control("Add")
    if not c.check(add is not None, "the page has no 'Add' button"):
        raise JourneyFailure("no Add button")
    eventually(lambda: is_enabled(add), 5, what="Add to be enabled")
    s.click(add)
    # The page's picture button (the effect toolbar has a "Move up" of its
    # own, higher up): the lowest on screen.
    ups = sorted((n for n in walk(s.frame) if node_name(n) == "Move up" or n.description == "Move up"),
                 key=lambda n: -extents(n)[1])
    if not c.check(ups, "the page has no 'Move up' button"):
        raise JourneyFailure("no Move up button")
    up = ups[0]
    eventually(lambda: is_enabled(up), 5, what="Move up to be enabled")
    s.click(up)
    eventually(lambda: s.title().endswith("*"), 5, what="the scene's list to change")
    # The auxiliary rectangle's place on the stage, inset from its edges.
    x0, y0 = c.stage_point(far[0] + 0.03, far[1] + 0.03)
    x1, y1 = c.stage_point(far[0] + far[2] - 0.03, far[1] + far[3] - 0.03)
    # The stage is repainted with the auxiliary scene under the main one.
    eventually(lambda: ink_share(c.grab(), (x0, y0, x1, y1))[0] > 0.8, 5,
               what="the stage to show the auxiliary scene")
    shown = s.screenshot("aux-under-main")
    share, darkness = ink_share(shown, (x0, y0, x1, y1))
    own = ink_share(shown, (*c.stage_point(0.08, 0.58), *c.stage_point(0.22, 0.82)))
    c.check(share > 0.8, f"the auxiliary scene's rectangle covers {share:.0%} of its place on the main stage")
    c.check(0 < darkness < own[1], f"the auxiliary rectangle shows {darkness:.0f} dark, the main one {own[1]:.0f}: "
            "not faded")

    mask = s.find(s.frame, None, "Mask Display", what="the Mask Display switch")
    s.click(mask)
    eventually(lambda: ink_share(c.grab(), (x0, y0, x1, y1))[0] < 0.05, 5,
               what="the stage to be repainted without the auxiliary scene")
    hidden = s.screenshot("mask-display-off")
    share_off, _ = ink_share(hidden, (x0, y0, x1, y1))
    c.check(share_off < 0.05, f"with Mask Display off the auxiliary rectangle still covers {share_off:.0%}")
    s.click(mask)
    eventually(lambda: ink_share(c.grab(), (x0, y0, x1, y1))[0] > 0.8, 5,
               what="the stage to be repainted with the auxiliary scene")
    back = s.screenshot("mask-display-on")
    c.check(ink_share(back, (x0, y0, x1, y1))[0] > 0.8, "Mask Display on again does not show the auxiliary scene")

    document = c.save_as("background.zva")
    scene = document.streams.get("Main/Scenes/S1", b"")
    used = struct.unpack_from("<HIii", scene) if len(scene) >= 14 else None
    c.check(used is not None and used[1:] == (2, 0, -1),
            f"the saved main scene lists the used scenes {used}, not the auxiliary one before its own")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


# ---------------------------------------------------------------- motion path

def journey_motion_path_snap(c):
    """A rectangle with a Line motion path, a second rectangle. The Reshape
    tool picks the path with a click on it (its points are shown); a drag of
    the second rectangle that ends near the path puts it onto the path: the
    saved position lies on the saved line."""
    s = c.start()
    draw_rectangle(c, 0.05, 0.35, 0.1, 0.3)
    start = c.stage_point(0.1, 0.5)
    s.click(s.find(s.frame, "push button", "Add Effect"))
    s.menu_items(["Motion Path"], "Add Effect")
    s.menu_items(["Line"], "Add Effect > Motion Path")
    eventually(lambda: not s.popup_texts(), 5, what="Add Effect's menu to close")
    end = c.stage_point(0.9, 0.5)
    stage = extents(c.stage_viewport())
    plain = s.look(stage)
    s.drag(start, end)
    # The drawn path leaves no trace outside the stage: the stage shows it.
    c.repainted(stage, plain, what="the drawn path on the stage")
    draw_rectangle(c, 0.5, 0.05, 0.1, 0.15)
    before = c.save_as("snap-before.zva")
    path = one_straight_path(c, before, "with the line drawn")
    if path is None:
        raise JourneyFailure("no path")

    # The Reshape tool: a click on the path (away from the rectangles)
    # makes it the path shown with its points.
    c.choose_tool("Reshape")
    middle = c.stage_point(0.5, 0.5)

    def marked(shot):
        # The pixels drawn around the line's middle, where the picked path
        # shows its control point.
        with Image.open(shot) as image:
            rgb = image.convert("RGB")
            return sum(1 for dx in range(-5, 6) for dy in range(-5, 6)
                       if rgb.getpixel((middle[0] + dx, middle[1] + dy)) != (255, 255, 255))
    s.move(*c.stage_point(0.7, 0.85))
    # The stage at rest with the tool chosen and the pointer off the path.
    c.repainted(stage, what="the stage to be at rest")
    unpicked = marked(s.screenshot("reshape-tool"))
    on_path = c.stage_point(0.7, 0.5)
    s.move(*on_path)
    s.xdotool("click", 1)
    eventually(lambda: marked(c.grab()) > unpicked + 4, 5, what="the picked path's points on the stage")
    picked = marked(s.screenshot("path-picked"))
    c.check(picked > unpicked + 4, f"a click of the Reshape tool on the path shows no points on it "
            f"({picked} pixels drawn at its middle, {unpicked} before)")

    # The second rectangle dragged from its centre to just off the path.
    c.choose_tool("Transform")
    centre = c.stage_point(0.55, 0.125)
    target = c.stage_point(0.55, 0.5)
    s.drag(centre, (target[0], target[1] - 6), steps=12)
    after = c.save_as("snap-after.zva")
    moved = [p for p in unscaled_positions(after) if p not in unscaled_positions(before)]
    was = [p for p in unscaled_positions(before) if p not in unscaled_positions(after)]
    line = one_straight_path(c, after, "after the drag")
    prop = after.streams.get("Main/Prop", b"")
    if c.check(len(moved) == 1 and len(was) == 1, f"the drag moved {was} to {moved}, not one rectangle") and \
            line is not None and len(prop) >= 10:
        width, height = struct.unpack_from("<Hii", prop)[1:]
        # The rectangle's centre (what the drag snaps) before the drag, in
        # stage twips, moved by the saved offset.
        x = 0.55 * width * 20 + moved[0][0] - was[0][0]
        y = 0.125 * height * 20 + moved[0][1] - was[0][1]
        x0, y0, _, _, x1, y1 = line
        dx, dy = x1 - x0, y1 - y0
        distance = abs((x - x0) * dy - (y - y0) * dx) / max(1.0, (dx * dx + dy * dy) ** 0.5)
        # Dropped 6 pixels (120 twips) off it, the centre lies on the line
        # within the rectangle's own pixel rounding.
        c.check(distance < 50, f"the dragged rectangle's centre lies {distance:.0f} twips off the path")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


# ---------------------------------------------------------------- toolbar

def journey_toolbar_shift_drag(c):
    """Shift held, the toolbar's Save button dragged past Cut: it now sits
    after Cut, and the next start shows it there. Dragged off the bar it is
    gone."""
    s = c.start()

    def order():
        bar = [n for n in walk(s.frame) if role_name(n) == "tool bar"]
        if not bar:
            raise JourneyFailure("no toolbar")
        buttons = [n for n in walk(bar[0]) if "button" in role_name(n)]
        return [node_name(n) for n in sorted(buttons, key=lambda n: extents(n)[0])]

    names = order()
    if not c.check("Save" in names and "Cut" in names, f"the toolbar holds {names}"):
        s.quit()
        return
    save, cut = toolbar_button(s, "Save"), toolbar_button(s, "Cut")
    sx, sy, sw, sh = extents(save)
    cx, cy, cw, ch = extents(cut)
    s.xdotool("keydown", "shift")
    s.drag((sx + sw // 2, sy + sh // 2), (cx + cw * 3 // 4, cy + ch // 2))
    s.xdotool("keyup", "shift")
    moved = eventually(lambda: order().index("Save") == order().index("Cut") + 1, 5, what="Save to follow Cut")
    s.screenshot("save-moved")
    c.check(moved, f"after the Shift-drag the toolbar reads {order()}")
    c.check(not s.title().endswith("*"), "the Shift-drag ran a command")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")
    s = c.start()
    c.check(order().index("Save") == order().index("Cut") + 1, f"the next start shows the toolbar {order()}")
    save = toolbar_button(s, "Save")
    sx, sy, sw, sh = extents(save)
    frame = extents(s.frame)
    s.xdotool("keydown", "shift")
    s.drag((sx + sw // 2, sy + sh // 2), (sx + sw // 2, frame[1] + frame[3] // 2))
    s.xdotool("keyup", "shift")
    gone = eventually(lambda: "Save" not in order(), 5, what="Save to leave the bar")
    c.check(gone, f"dropped off the bar, Save stays: {order()}")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")
