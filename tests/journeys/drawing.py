"""Journeys of the drawing tools and the controls that shape a drawing:
each tool's gesture with Undo and Redo, text and its font size, gradient
and bitmap fills on the Tool tab, the colour popups, a motion path's
handle on the stage and the toolbar's picture menu."""
import os
import re
import struct
import subprocess
import time

from PIL import Image

import readers
from context import (FILL, LINE, content, differing, eventually, export_movie, holds_colour, is_focused,
                     is_selected, open_text_box, shape_to_animate)
from driver import (JourneyFailure, children, extents, is_enabled, is_showing, node_name, role_name, shown_item,
                    strip_accel, wait_until, walk)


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
            # The pace of a hand: the stroke takes every point.
            time.sleep(0.03)
        s.xdotool("mouseup", 1)
    elif tool == "pen":
        for p in (a, (b[0], a[1]), b):
            s.move(*p)
            s.xdotool("click", 1)
            # Paces the clicks apart in time: each one a point, none a double
            # click.
            time.sleep(0.15)
        s.xdotool("click", 3)  # the right button ends the path
    # Each gesture follows a save: the new shape marks the document modified.
    eventually(lambda: s.title().endswith("*"), 5, what=f"the {tool} tool's shape")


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
        if slot == 0:
            # The saved document undone is modified again: the title says so
            # in the event that ran Undo, read once the menu has closed.
            s.wait_menus_closed()
            title = s.title()
            c.check(title.endswith("*"), f"right after Undo the title is '{title}', without the '*'")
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
    open_text_box(c, c.stage_point(0.3, 0.4), c.stage_point(0.7, 0.55))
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


IDENTITY_SCALES = struct.pack("<ffff", 1.0, 0.0, 0.0, 1.0)


def unscaled_positions(document):
    """The translations (twips) of the scene's instances saved with an
    unscaled, unturned matrix: four floats 1, 0, 0, 1, then x and y."""
    data = document.scene_bytes()
    found = []
    at = data.find(IDENTITY_SCALES)
    while at >= 0:
        if at + 24 <= len(data):
            found.append(struct.unpack_from("<ii", data, at + 16))
        at = data.find(IDENTITY_SCALES, at + 1)
    return found


def glyph_pixel(shot, box):
    """The darkest-surrounded dark pixel inside box (left, top, right,
    bottom; screen pixels) of a screenshot: a point on a drawn glyph."""
    left, top, right, bottom = box
    with Image.open(shot) as image:
        rgb = image.convert("RGB")
        dark = {(x, y) for y in range(top, bottom) for x in range(left, right)
                if max(rgb.getpixel((x, y))) < 80}
    if not dark:
        return None
    return max(sorted(dark), key=lambda p: sum((p[0] + dx, p[1] + dy) in dark
                                               for dx in (-1, 0, 1) for dy in (-1, 0, 1)))


def journey_text_move(c):
    """A text typed, the edit ended by the Transform tool, then a click on
    the empty stage: nothing is selected. A click on one of the text's
    glyphs selects it again, and a drag from there moves it: the saved
    document holds the text at its new place."""
    s = c.start()
    c.choose_tool("Text")
    a, b = c.stage_point(0.3, 0.4), c.stage_point(0.7, 0.55)
    open_text_box(c, a, b)
    s.type_text("Abc")
    c.choose_tool("Transform")
    add = s.find(s.frame, "push button", "Add Effect")
    eventually(lambda: s.title().endswith("*") and is_enabled(add), 5, what="the text to be committed and selected")
    placed = c.save_as("text-placed.zva")
    c.check(placed.count(readers.TEXT) == 1, f"the library holds {placed.element_types()}, not one text")
    before = unscaled_positions(placed)
    if not c.check(len(before) == 1, f"the saved scene holds {before}, not one unscaled text"):
        s.quit()
        return

    s.move(*c.stage_point(0.5, 0.85))
    s.xdotool("click", 1)
    c.check(eventually(lambda: not is_enabled(add), 5, what="the selection to be emptied") is not None,
            "a click on the empty stage left something selected")
    shot = s.screenshot("text-deselected")
    at = glyph_pixel(shot, (a[0], a[1], b[0], b[1]))
    if not c.check(at is not None, "the canvas shows no glyph of the text in its box"):
        s.quit()
        return
    s.move(*at)
    s.xdotool("click", 1)
    if not c.check(eventually(lambda: is_enabled(add), 5, what="the text to be selected") is not None,
                   f"a click on the text's glyph at {at} selected nothing"):
        s.quit()
        return
    s.screenshot("text-selected")
    # Paces the press of the drag apart in time from the click: it is no
    # double click.
    time.sleep(0.6)
    dx, dy = 60, 40
    s.drag(at, (at[0] + dx, at[1] + dy))
    # The saved document is changed: it is marked modified again.
    eventually(lambda: s.title().endswith("*"), 5, what="the text to be moved")
    s.screenshot("text-moved")
    moved = c.save_as("text-moved.zva")
    after = unscaled_positions(moved)
    if c.check(len(after) == 1, f"the saved scene holds {after}, not one unscaled text"):
        # The stage is shown at some zoom: the drag's pixels in twips by the
        # stage's width on screen against the movie's.
        prop = moved.streams.get("Main/Prop", b"")
        width = struct.unpack_from("<Hiif", prop)[1] if len(prop) >= 14 else 0
        shown = c.stage_box()
        per_pixel = 20.0 * width / shown[2] if width and shown else 20.0
        (x0, y0), (x1, y1) = before[0], after[0]
        c.check(abs((x1 - x0) - dx * per_pixel) <= 2 * per_pixel and abs((y1 - y0) - dy * per_pixel) <= 2 * per_pixel,
                f"the text moved from {before[0]} to {after[0]} twips, not by {dx} x {dy} pixels "
                f"({per_pixel:.1f} twips a pixel)")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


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
    eventually(lambda: s.title().endswith("*"), 5, what="the rectangle to be drawn")
    if not c.open_tool_tab("the rectangle tool"):
        s.quit()
        return
    fill_type = c.control("Fill Style", showing=False)
    if not c.check(fill_type is not None, "the Tool tab has no 'Fill Style' list") or not c.scroll_into_view(fill_type):
        s.quit()
        return
    # The list opens on a click; the third item is "Linear Gradient".
    c.choose_in_list(fill_type, ("Home", "Down", "Down", "Return"), "Linear Gradient")
    c.check(shown_item(fill_type) == "Linear Gradient", f"the fill style list shows '{shown_item(fill_type)}'")
    bar = c.control("Click to add Gradient Pointer. Drag pointer out to remove.", showing=False)
    if not c.check(bar is not None, "the Tool tab shows no gradient bar for a linear gradient") or \
            not c.scroll_into_view(bar):
        s.quit()
        return
    s.screenshot("gradient-chosen")
    x, y, w, h = extents(bar)
    s.move(x + w // 2, y + h - 4)
    # Paces the pointer: the bar, which tracks it, sees it there first.
    time.sleep(0.1)
    s.xdotool("click", 1)
    # The bar takes the keyboard with the click that adds the stop.
    eventually(lambda: is_focused(bar), 5, what="the gradient bar to take the click")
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
        (n for n in walk(s.frame, False) if role_name(n) == "combo box" and shown_item(n) in types), None)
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
    eventually(lambda: is_focused(grid), 5, what="the thumbnail grid to take the click")
    s.screenshot("first-thumbnail-chosen")
    s.drag(c.stage_point(0.2, 0.3), c.stage_point(0.6, 0.7))
    # The drawn rectangle ends selected: Add Effect takes it.
    add = s.find(s.frame, "push button", "Add Effect")
    eventually(lambda: is_enabled(add), 5, what="the rectangle to be drawn")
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


def journey_kept_data(c):
    """What the user made comes back from a save and a reopen. Under a
    locale whose decimal mark is a comma (LC_NUMERIC de_DE), a new movie
    takes the default frame rate 29.97 that the Movie tab set as default
    (exported movie of the new document, and again after a save and a
    reopen); an image imported into the Tool tab's bitmap fills and used by
    no fill yet stays in the saved document, and in the one saved after
    reopening it."""
    locales = c.path("locales")
    os.makedirs(locales, exist_ok=True)
    made = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", os.path.join(locales, "de_DE.UTF-8")],
                          capture_output=True, text=True)
    if made.returncode != 0:
        raise JourneyFailure(f"localedef could not make de_DE.UTF-8 (Debian package locales): {made.stderr[-500:]}")
    # The defaults as the Movie tab's "Set as default" leaves them.
    profile = os.path.join(c.work, "profile", "config", "Kalimbrex", "Vandrel Tavisto.ini")
    os.makedirs(os.path.dirname(profile), exist_ok=True)
    with open(profile, "a", encoding="utf-8") as f:
        f.write('\n[Movie]\n"Set Default"=1\n"Frame Rate"="29.97"\n"Width"=400\n"Height"=300\n')
    s = c.start(env={"LOCPATH": locales, "LC_NUMERIC": "de_DE.UTF-8"})

    def rate_of(movie):
        return readers.Swf(export_movie(c, movie)).frame_rate

    rate = rate_of("new.swf")
    c.check(abs(rate - 29.97) < 0.01, f"the new movie plays at {rate:.2f} frames a second, not the default 29.97")

    c.choose_tool("Rectangle")
    if not c.open_tool_tab("the rectangle tool"):
        s.quit()
        return
    spare = c.write_image("spare.png")
    style = c.control("Fill Style", showing=False)
    if not c.check(style is not None, "the Tool tab has no 'Fill Style' box") or not c.scroll_into_view(style):
        s.quit()
        return
    s.click(style)
    item = None
    for window in s.windows():
        item = s.find(window, "list item", "Clipped Bitmap", timeout=0) or s.find(
            window, "menu item", "Clipped Bitmap", timeout=0)
        if item is not None:
            break
    if item is None:
        item = s.find(s.frame, "list item", "Clipped Bitmap", timeout=5, showing=False,
                      what="'Clipped Bitmap' in the Fill Style list")
    s.click(item)
    # The empty grid asks for an image, which comes into the library unused.
    s.file_dialog("Insert Image", spare, accept=("Open",))
    c.check(not c.messages(timeout=0.5), "importing the image gave a message")
    s.screenshot("image-in-the-grid")
    first = c.save_as("kept.zva")
    c.check(len(library_elements(first, readers.IMAGE)) == 1,
            f"the saved library holds {first.element_types()}, not the imported image")

    s.menu("File", "Open...")
    s.file_dialog("Open", first.path)
    c.messages(timeout=1.0)
    s.screenshot("reopened")
    rate = rate_of("reopened.swf")
    c.check(abs(rate - 29.97) < 0.01, f"the reopened movie plays at {rate:.2f} frames a second, not 29.97")
    second = c.save_as("kept-again.zva")
    c.check(len(library_elements(second, readers.IMAGE)) == 1,
            f"saved after reopening, the library holds {second.element_types()}, not the imported image")
    c.check(not differing(content(first), content(second)), "the document saved after reopening differs")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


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
    eventually(s.popup_texts, 5, what="the Rectangle button's menu")
    s.screenshot("shape-menu")
    c.check(s.popup_texts() == ["Rectangle", "Round Rectangle", "Polygon", "Star"],
            f"the Rectangle button's menu offers {s.popup_texts()}")
    s.menu_items(["Star"], "Rectangle")
    eventually(lambda: not s.popup_texts(), 5, what="the Rectangle button's menu to close")

    # The line colour: the colour button drops the colour popup down.
    if c.open_tool_tab("the star tool"):
        colour = c.control("Line Color", showing=False)
        if c.check(colour is not None, "the Tool tab has no 'Line Color' button") and c.scroll_into_view(colour):
            s.click(colour)
            try:
                eventually(lambda: s.find(s.app, None, "More Colors", timeout=0) or s.message_box(timeout=0), 5,
                           what="the colour popup or a tip")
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
    # Paces the second drag after a pause, as a hand's would: its press at
    # the same point is no double click.
    time.sleep(0.3)
    s.drag(centre, (centre[0] + 90, centre[1] + 20))
    eventually(lambda: s.title().endswith("*"), 5, what="the star to be drawn")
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
        # The drop-down is no window on the accessibility bus: its picture
        # around the point below the label says when it shows.
        under = (x - 80, y + h + 40, 41, 41)
        closed = s.look(under)
        s.click(select)
        dropped = c.repainted(under, closed, what="the folder drop-down to show")
        shot = s.screenshot("folder-drop-down")
        with Image.open(shot) as image:
            below = image.convert("RGB").getpixel((x - 60, y + h + 60))
        s.move(x - 60, y + h + 60)
        s.xdotool("click", 3)
        eventually(s.popup_texts, 5, what="the folder drop-down's menu")
        texts = s.popup_texts()
        s.screenshot("folder-menu")
        c.check(texts[:1] == ["Explore"] and any(t.startswith("Refresh") for t in texts),
                f"the folder drop-down's menu offers {texts} (the drop-down shows {below} under the label)")
        s.keys("Escape")
        eventually(lambda: not s.popup_texts(), 5, what="the folder menu to close")
        s.keys("Escape")
        # Nor does the bus say when the drop-down has closed: its picture goes.
        c.repainted(under, dropped, what="the folder drop-down to close")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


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
    eventually(lambda: not s.popup_texts(), 5, what="Add Effect's menu to close")
    # The path tool draws from the rectangle's centre (the object's
    # position, where the path's start is shown).
    end = c.stage_point(0.6, 0.3)
    stage = extents(c.stage_viewport())
    plain = s.look(stage)
    s.drag(centre, end)
    # The drawn path leaves no trace outside the stage: the stage shows it.
    c.repainted(stage, plain, what="the drawn path on the stage")
    s.screenshot("line-path-drawn")
    before = c.save_as("path-before.zva")
    path = one_straight_path(c, before, "with the line drawn")
    if path is None:
        raise JourneyFailure("no path to edit")
    x0, y0, _, _, x1, y1 = path

    # The effect is selected in the timeline: its end handle sits at the end
    # of the drawn line. Hovering it, then dragging it by (40, 30) pixels.
    s.move(*end)
    # Paces the pointer: it rests on the handle before the press, as a
    # hand's does.
    time.sleep(0.3)
    s.screenshot("end-handle-hovered")
    moved_to = (end[0] + 40, end[1] + 30)
    s.drag(end, moved_to)
    # The saved path is changed: the document is marked modified again.
    eventually(lambda: s.title().endswith("*"), 5, what="the path's end to move")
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


# ---------------------------------------------------------------- font size field

def journey_font_size_field(c):
    """A text selected on the stage, a font size typed into its size field
    and Enter: a size beyond the largest is corrected to 2048 with one
    message, the field shows it, and the saved document holds the text at
    2048 points (in twips)."""
    s = c.start()
    c.choose_tool("Text")
    open_text_box(c, c.stage_point(0.3, 0.4), c.stage_point(0.6, 0.55))
    # One letter: at 2048 points each letter would wrap onto its own line.
    s.type_text("H")
    c.choose_tool("Transform")
    eventually(lambda: s.title().endswith("*"), 5, what="the text to be placed")
    # The text selected: a click on an empty part of the stage gives the
    # canvas the keyboard, and Ctrl+A (taken after the click, in order)
    # selects everything on it.
    s.move(*c.stage_point(0.9, 0.9))
    s.xdotool("click", 1)
    s.keys("ctrl+a")
    add = s.find(s.frame, "push button", "Add Effect")
    eventually(lambda: is_enabled(add), 5, what="the text to be selected")
    s.screenshot("text-selected")
    size = None
    for tab in ("Object", "Tool"):
        node = s.find(s.frame, "page tab", tab, timeout=5)
        if node is not None and is_enabled(node):
            c.open_tab(node)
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


# ---------------------------------------------------------------- colour popup

# A palette cell (row, column) and the colour it holds as RGB: the web-safe
# block's 0x33, 0x66, 0x99.
PALETTE_CELL, PALETTE_COLOUR = (3, 9), "336699"


def journey_colour_popup(c):
    """A rectangle is drawn (and stays selected); the fill colour button on
    the Tool tab drops the palette popup down, a click on a palette cell
    picks that colour, the popup closes and the rectangle's fill takes it in
    one undo step; the saved document holds the colour. Read as a screen
    reader reads it, the palette is a list of cells named by their colours,
    walked by the arrows, Enter picking. A drag from the line colour button
    onto the stage picks the pixel under the pointer."""
    s = c.start()
    c.choose_tool("Rectangle")
    s.drag(c.stage_point(0.1, 0.35), c.stage_point(0.35, 0.65))
    eventually(lambda: s.title().endswith("*"), 5, what="the rectangle to be drawn")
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
    eventually(lambda: s.find(s.app, None, "Palette", timeout=0) or s.message_box(timeout=0), 5,
               what="the palette popup or a tip")
    c.messages(timeout=0.3, answer=("OK",))
    # The tip offered on the first use of a colour button closes the popup's
    # gesture; the button is clicked again once it is gone.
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
    eventually(lambda: s.find(s.app, None, "Palette", timeout=0) is None, 5, what="the palette popup to close")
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

    # As a screen reader reads it: the palette is a list of its cells named
    # by their colours, the fill's own (red) selected; Right moves to the
    # next cell and Enter picks it.
    s.click(button)
    grid = s.find(s.app, None, "Palette", timeout=5, what="the palette popup's grid")
    cells = [n for n in children(grid) if role_name(n) == "list item"] if grid is not None else []
    c.check(len(cells) == 14 * 19 and node_name(cells[3 * 19 + 9]) == "#" + PALETTE_COLOUR.lower(),
            f"the palette reads as {len(cells)} list items, cell (3, 9) named "
            f"{node_name(cells[3 * 19 + 9]) if len(cells) > 3 * 19 + 9 else None!r}")
    chosen = [node_name(n) for n in cells if is_selected(n)]
    c.check(chosen == ["#ff0000"], f"the palette opened on the red fill selects {chosen}")
    s.keys("Right")
    moved = eventually(lambda: [node_name(n) for n in cells if is_selected(n)] == ["#990000"], 5,
                       what="Right to select the next cell")
    s.screenshot("palette-right")
    c.check(moved, f"Right in the palette selects {[node_name(n) for n in cells if is_selected(n)]}, not #990000")
    s.keys("Return")
    eventually(lambda: s.find(s.app, None, "Palette", timeout=0) is None, 5, what="Enter to close the palette")
    shown = eventually(lambda: any("990000" in t.lower() for t in s.texts(hexfield)) if hexfield else None, 5,
                       what="the Hex field to show the cell Enter picked")
    c.check(shown, f"Enter in the palette leaves the Hex field at {s.texts(hexfield) if hexfield else None}")
    s.menu("Edit", "Undo")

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
        if hexfield is not None:
            eventually(lambda: any(pixel in t.lower() for t in s.texts(hexfield)), 5,
                       what="the Hex field to show the picked pixel")
        s.screenshot("screen-picked")
        shown = s.texts(hexfield) if hexfield is not None else []
        c.check(any(pixel in t.lower() for t in shown),
                f"a drag from the line colour button onto the stage shows {shown}, not the pixel's #{pixel}")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")
