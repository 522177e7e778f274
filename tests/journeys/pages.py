"""Journeys of the main window's pages and panels: the toolbar and its
Customize dialog, the timeline's names column, the Scenes panel and its
thumbnails, and the properties panel's Movie, Scene and Object pages."""
import os
import re
import shutil
import struct
import subprocess
import time

import pyatspi
from PIL import Image, ImageChops, ImageFilter

import help_pages
import readers
from context import (SKIN_PANEL, add_entrance_effect, band_select, content, draw_rectangle, eventually, export_movie,
                     holds_colour, insert_file, insert_image, is_selected, open_oval_path_settings, open_text_box,
                     shape_to_animate, white_box)
from driver import (JourneyFailure, children, extents, grab_screen, holds_within, is_enabled, is_showing, node_name, role_name, shown_item,
                    scaled, strip_accel, wait_until)


# ---------------------------------------------------------------- toolbar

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
    # A menu that opens shows within this time; none opening can only be
    # waited out.
    holds_within(s.popup_texts, 0.5)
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


# ---------------------------------------------------------------- help and tools menus

def journey_help_and_tools(c):
    """Help > Tutorial opens the tutorial's page and Help > Check for Updates
    tells the user what happened (no update server set); the Tools menu
    names its shape submenu in words; with a drawn shape selected, the
    Reshape button and menu item are enabled and choose the Reshape tool,
    whose drag of the shape's corner changes the saved shape."""
    log, env = help_pages.stand_in_browser(c)
    s = c.start(env=env)
    s.menu("Help", "Tutorial...")
    address = help_pages.next_opened(c, log, 0, "Help > Tutorial")
    help_pages.check_page(c, address, "tutorial/overview.htm", "", "Help > Tutorial")
    s.menu("Help", "Check for Updates...")
    said = c.messages(timeout=20, until=lambda: False)
    c.check(any("No update server is set" in text for text in said),
            f"Check for Updates without a server said {said}")

    bar = s.find(s.frame, "menu bar", timeout=10)
    s.focus_window(s.frame)
    s.click(s.find(bar, None, "Tools", what="the Tools menu"))
    items = wait_until(lambda: s.popup_texts(), 5, what="the Tools menu's items")
    s.screenshot("tools-menu")
    s.close_menus()
    c.check(items and not any("-" in item for item in items),
            f"the Tools menu shows a resource name among {items}")

    # A shape just drawn is selected (Add Effect takes it): Reshape may
    # work on it at once, and after a click with the Transform tool.
    toolbar = s.find(s.frame, "tool bar", "Standard", what="the main toolbar")
    reshape = s.find(toolbar, None, "Reshape", what="the Reshape button")
    c.choose_tool("Rectangle")
    s.drag(c.stage_point(0.2, 0.3), c.stage_point(0.5, 0.6))
    add = s.find(s.frame, "push button", "Add Effect")
    eventually(lambda: is_enabled(add) and s.title().endswith("*"), 5, what="the rectangle to be drawn")
    eventually(lambda: is_enabled(reshape), 5, what="the Reshape button with the new shape selected")
    s.screenshot("shape-drawn")
    c.check(is_enabled(reshape), "the Reshape button stays disabled with the shape just drawn selected")
    c.choose_tool("Transform")
    s.move(*c.stage_point(0.35, 0.45))
    s.xdotool("click", 1)
    eventually(lambda: is_enabled(reshape), 5, what="the Reshape button with the shape selected")
    s.screenshot("shape-selected")
    c.check(is_enabled(reshape), "the Reshape button stays disabled with a shape selected")
    # A click on the empty stage clears the selection, a rubber band over
    # the shape selects it again.
    s.move(*c.stage_point(0.85, 0.15))
    s.xdotool("click", 1)
    eventually(lambda: not is_enabled(reshape), 5, what="the Reshape button without a selection")
    c.check(not is_enabled(reshape), "the Reshape button stays enabled without a selection")
    s.drag(c.stage_point(0.1, 0.2), c.stage_point(0.6, 0.7))
    eventually(lambda: is_enabled(reshape), 5, what="the Reshape button after the rubber band")
    c.check(is_enabled(reshape), "the Reshape button stays disabled with a shape selected by a rubber band")
    before = c.save_as("before-reshape.zva")
    s.menu("Tools", "Reshape")
    s.wait_menus_closed()
    # The corner at the shape's bottom right dragged outwards.
    s.drag(c.stage_point(0.5, 0.6), c.stage_point(0.65, 0.8))
    eventually(lambda: s.title().endswith("*"), 5, what="the reshaped shape")
    s.screenshot("reshaped")
    after = c.save_as("after-reshape.zva")
    c.check(before is not None and after is not None and content(before) != content(after),
            "the Reshape tool's drag left the saved shape as it was")
    # A shape of a reopened document, clicked with the Transform tool.
    s.menu("File", "Open...")
    s.file_dialog("Open", c.path("before-reshape.zva"))
    wait_until(lambda: "before-reshape.zva" in s.title(), 15, what="the saved document to open")
    c.choose_tool("Transform")
    s.move(*c.stage_point(0.35, 0.45))
    s.xdotool("click", 1)
    eventually(lambda: is_enabled(reshape), 5, what="the Reshape button in the reopened document")
    s.screenshot("reopened-selected")
    c.check(is_enabled(reshape), "the Reshape button stays disabled with a shape of a reopened document selected")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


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
            open_text_box(c, c.stage_point(0.55, 0.1), c.stage_point(0.9, 0.25))
            s.type_text("Hello")
            # The stage with the text in its box, which the Transform tool
            # ends: the text may be selected at once.
            typed = s.look(extents(c.stage_viewport()))
            c.choose_tool("Transform")
            # A band around the text selects it.
            band_select(c, c.stage_point(0.5, 0.03), c.stage_point(0.97, 0.3), typed)
        elif what == "image":
            insert_image(c)
        try:
            add_entrance_effect(c)
        except (JourneyFailure, IndexError) as error:
            s.close_menus()
            c.fail(f"adding an entrance effect to the {what}: {error}")
    timeline = s.find(s.frame, "frame", "TimeLine")
    rows = c.timeline_rows(timeline)
    insert_file(c, ("Insert", "Sound..."), c.write_sound(), "Sound|Open|Insert")
    c.check(not c.messages(timeout=1.0), "inserting a sound gave a message")
    # The timeline's rows have no trace on the accessibility bus: the new
    # sound row shows in its picture.
    c.timeline_rows(timeline, rows)
    s.screenshot("timeline-names")
    # The Blue skin: the option bar's slider and label take its bar colour
    # (as the resource tab takes its panel colour).
    s.menu("View", "Theme", "Blue")
    eventually(lambda: c.search_box_colours(c.grab())[1] == SKIN_PANEL["Blue"], 10,
               what="the window to be repainted in Blue")
    s.screenshot("blue-skin")
    document = c.save_as("pictures.zva")
    types = document.element_types()
    for code, what in ((readers.SHAPE, "shape"), (readers.TEXT, "text"), (readers.IMAGE, "image"),
                       (readers.SOUND, "sound")):
        c.check(code in types, f"the saved document holds no {what} (library: {[hex(t) for t in types if t]})")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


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
    eventually(lambda: s.title().endswith("*"), 5, what="the new scene to mark the document modified")
    s.screenshot("scene-added")
    s.keys("F2")
    box = wait_until(lambda: c.control("Scene name"), 5, what="the rename box")
    if c.check(box is not None, "F2 on the new scene opens no rename box"):
        s.keys("ctrl+a")
        s.type_text("Intro")
        s.keys("Return")
        eventually(lambda: not is_showing(box), 5, what="the rename box to close")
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


def inked(image, dark=200):
    """A mask of the pixels that are not (nearly) white: what is drawn on a
    white stage."""
    return image.convert("L").point(lambda v: 255 if v < dark else 0)


def covered_share(mask, other, reach=2):
    """The share of mask's pixels that lie within reach pixels of one of
    other's (1.0 for an empty mask)."""
    near = other.filter(ImageFilter.MaxFilter(2 * reach + 1))
    total = mask.histogram()[255]
    hit = ImageChops.multiply(mask, near).histogram()[255]
    return 1.0 if total == 0 else hit / total


def thumbnail_box(shot, strip):
    """The picture of the first scene's thumbnail on screen: the white area
    inside the film strip (the strip itself has no white)."""
    x, y, w, h = extents(strip)
    with Image.open(shot) as image:
        area = image.convert("RGB").crop((x, y, x + w, y + h))
    found = white_box(area)
    if found is None:
        return None
    left, top, right, bottom = found
    return (x + left, y + top, right - left + 1, bottom - top + 1)


def journey_scene_thumbnails(c):
    """A rectangle away from the stage's origin, an oval and a line drawn on
    the stage: the Scenes panel's thumbnail of the scene shows each where the
    stage shows it, the stage's picture scaled down, without reopening the
    document; the saved document holds the three shapes."""
    s = c.start()
    strip = s.find(s.frame, None, "Main", what="the Main film strip")
    c.choose_tool("Rectangle")
    c.choose_colours_on_tool_tab()
    gestures = [("Rectangle", (0.55, 0.5), (0.9, 0.9)), ("Oval", (0.08, 0.1), (0.4, 0.45)),
                ("Line", (0.1, 0.6), (0.45, 0.92))]
    for tool, start, end in gestures:
        if tool != "Rectangle":
            c.choose_tool(tool)
        s.drag(c.stage_point(*start), c.stage_point(*end))
        # The release ends the gesture before the next menu click is read.
        eventually(lambda: s.title().endswith("*"), 5, what=f"the {tool.lower()} to be drawn")
    # Nothing selected and the pointer off the shapes: the stage shows the
    # shapes alone.
    c.choose_tool("Transform")
    s.move(*c.stage_point(0.75, 0.2))
    # Paces the pointer: the canvas, which tracks it, sees it there first.
    time.sleep(0.05)
    s.xdotool("click", 1)
    s.move(*c.stage_point(0.97, 0.03))
    s.screenshot("shapes-drawn")

    def compared():
        shot = c.grab()
        stage = c.stage_box(shot)
        thumb = thumbnail_box(shot, strip)
        if stage is None or thumb is None or thumb[2] < 20 or thumb[3] < 20:
            return None
        with Image.open(shot) as image:
            rgb = image.convert("RGB")
            scaled = rgb.crop((stage[0], stage[1], stage[0] + stage[2], stage[1] + stage[3])).resize(
                (thumb[2], thumb[3]), Image.BOX)
            small = rgb.crop((thumb[0], thumb[1], thumb[0] + thumb[2], thumb[1] + thumb[3]))
        expected, shown = inked(scaled), inked(small)
        # What the thumbnail shows lies where the stage has it, and all the
        # stage has is in the thumbnail.
        return expected.histogram()[255], covered_share(shown, expected), covered_share(expected, shown)

    looks = []

    def shows_the_stage():
        looks.append(compared())
        return looks[-1] and looks[-1][1] >= 0.9 and looks[-1][2] >= 0.9

    # The thumbnail is looked at until it shows what the stage shows; the
    # checks below read the last look.
    holds_within(shows_the_stage, 10, interval=0.3)
    result = looks[-1] if looks else None
    s.screenshot("thumbnail")
    if c.check(result is not None, "no stage or no thumbnail of the scene found on screen"):
        ink, placed, complete = result
        c.check(ink > 150, f"the stage scaled down shows only {ink} drawn pixels: the shapes were not drawn")
        c.check(placed >= 0.9, f"only {placed:.0%} of what the thumbnail shows lies where the stage shows it")
        c.check(complete >= 0.9, f"the thumbnail shows only {complete:.0%} of what the stage shows")
    document = c.save_as("thumbnails.zva")
    c.check(document.count(readers.SHAPE) == 3, f"the saved document holds {document.element_types()}, not three shapes")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


# ---------------------------------------------------------------- a small screen

def panel_room(c):
    """The canvas and what the panels around it take, on screen: the canvas's
    width and height, the panels' room left and right of it together, above
    and below it together."""
    s = c.session
    # The canvas with its rulers, scroll bars and zoom bar.
    x, y, w, h = extents(c.stage_viewport().parent)
    fx, fy, fw, fh = extents(s.frame)
    tools = extents(s.find(s.frame, "push button", "Add Effect", what="the effect tool bar"))
    tabs = extents(s.find(s.frame, "page tab", "Movie", what="the properties panel's Movie tab"))
    return {"canvas": (w, h), "across": (x - fx) + (fx + fw - x - w),
            "above and below": (y - tools[1] - tools[3]) + (tabs[1] + tabs[3] - y - h)}


def room_when(c, holds, what):
    """The panels' room once holds(room) is true, or the last look at it
    after waiting in vain (the check that follows says what is wrong)."""
    room = eventually(lambda: (lambda r: r if holds(r) else None)(panel_room(c)), 5, what=what)
    return room or panel_room(c)


def journey_small_window(c):
    """The Scenes panel hidden and shown again from the View menu comes back
    at its width; the window made 1000 x 700: the canvas keeps the larger
    share of the room the panels share with it, and made large again the
    panels come back at their sizes."""
    s = c.start()
    strip = s.find(s.frame, None, "Main", what="the Main film strip")
    width = extents(strip)[2]
    large = panel_room(c)
    size = extents(s.frame)[2:]
    for _ in range(2):
        s.menu("View", "Scene List")
        s.wait_menus_closed()
    strip = s.find(s.frame, None, "Main", what="the Main film strip shown again")
    eventually(lambda: abs(extents(strip)[2] - width) <= 2, 5, what="the Scenes panel at its width")
    s.screenshot("scenes-shown-again")
    c.check(abs(extents(strip)[2] - width) <= 2,
            f"the Scenes panel came back {extents(strip)[2]} pixels wide, not {width}")

    window = s.xdotool_window()
    s.xdotool("windowsize", "--sync", window, 1000, 700)
    wait_until(lambda: extents(s.frame)[2:] == (1000, 700), 10, what="the main window at 1000 x 700")
    small = room_when(c, lambda r: r["canvas"][1] > r["above and below"], "the canvas to get the larger share")
    s.screenshot("small-window")
    (w, h) = small["canvas"]
    c.check(h > small["above and below"],
            f"at 1000 x 700 the canvas is {h} pixels high, the panels above and below it take {small['above and below']}")
    c.check(w > small["across"],
            f"at 1000 x 700 the canvas is {w} pixels wide, the panels beside it take {small['across']}")

    s.xdotool("windowsize", "--sync", window, *size)
    back = room_when(c, lambda r: r["above and below"] == large["above and below"] and r["across"] == large["across"],
                     "the panels at their sizes again")
    s.screenshot("large-again")
    c.check(back["above and below"] == large["above and below"] and back["across"] == large["across"],
            f"made large again the panels take {back['above and below']} above and below and {back['across']} "
            f"across, not {large['above and below']} and {large['across']} as before")


def film_strip_items(strip):
    """The scenes of a film strip as assistive tools read them: each list
    item's name, starred when it is selected."""
    return [node_name(n) + ("*" if is_selected(n) else "") for n in children(strip) if role_name(n) == "list item"]


def journey_scene_items(c):
    """The Main film strip read as a screen reader reads it: one list item a
    scene, named by the scene and marked selected. Two scenes added, the
    first one chosen by a click on its item and moved down with the panel's
    Move Down: the items follow, and the saved document holds the scenes in
    the order the items read."""
    s = c.start()
    strip = s.find(s.frame, "list", "Main", what="the Main film strip as a list")
    items = eventually(lambda: film_strip_items(strip) == ["Scene 1*"] and film_strip_items(strip), 10,
                       what="the film strip's one scene item")
    c.check(items, f"a new document's film strip reads {film_strip_items(strip)}, not the one selected 'Scene 1'")
    adds = [n for n in s.find_all(strip, "push button") if node_name(n) == "Add Scene"]
    if not c.check(adds, "the film strip's 'Add Scene' button is no longer reached under it"):
        s.quit()
        return
    for count in (2, 3):
        s.click(adds[0])
        eventually(lambda: len(film_strip_items(strip)) == count, 5, what=f"scene item {count}")
    c.check(film_strip_items(strip) == ["Scene 1", "Scene 2", "Scene 3*"],
            f"after two added scenes the film strip reads {film_strip_items(strip)}")
    s.screenshot("three-scene-items")
    # The strip has scrolled to the new scene: Scene 1 is out of view, and
    # its item's press action (what a screen reader offers) chooses it and
    # brings it back.
    first = [n for n in children(strip) if role_name(n) == "list item" and node_name(n) == "Scene 1"]
    if not c.check(first, f"the film strip has no item 'Scene 1': {film_strip_items(strip)}"):
        s.quit()
        return
    first = first[0]
    c.check(not is_showing(first), "the item of Scene 1 is said to be on screen while the strip shows Scene 3")
    actions = first.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    c.check("Press" in names, f"the item of Scene 1 offers the actions {names}, no Press")
    if "Press" in names:
        actions.doAction(names.index("Press"))
    c.check(eventually(lambda: is_selected(first) and is_showing(first), 5, what="the pressed item to be chosen"),
            f"pressing the item of Scene 1 left the strip reading {film_strip_items(strip)}")
    s.screenshot("first-scene-pressed")
    # A click on an item's place chooses it as well.
    second = [n for n in children(strip) if role_name(n) == "list item" and node_name(n) == "Scene 2"][0]
    s.click(second)
    c.check(eventually(lambda: is_selected(second), 5, what="the clicked item to be selected"),
            f"a click on the item of Scene 2 left the strip reading {film_strip_items(strip)}")
    s.click(first)
    eventually(lambda: is_selected(first), 5, what="the item of Scene 1 to be selected again")
    panel_x = extents(strip)
    downs = [n for n in s.find_all(s.frame, "push button")
             if node_name(n) == "Move Down" and panel_x[0] <= extents(n)[0] < panel_x[0] + panel_x[2]]
    if not c.check(downs, "the Scenes panel has no 'Move Down' button"):
        s.quit()
        return
    eventually(lambda: is_enabled(downs[0]), 5, what="Move Down to be enabled for the first scene")
    s.click(downs[0])
    moved = eventually(lambda: film_strip_items(strip) == ["Scene 2", "Scene 1*", "Scene 3"], 5,
                       what="the items to follow the moved scene")
    c.check(moved, f"after Move Down the film strip reads {film_strip_items(strip)}")
    s.screenshot("scene-moved-down")
    document = c.save_as("scene-items.zva")
    if c.check(document is not None, "the document with three scenes was not saved"):
        streams = document.streams
        order = []
        for stream in document.scenes():
            names = [name for name in ("Scene 1", "Scene 2", "Scene 3") if name.encode() in streams[stream]]
            order.append(names[0] if len(names) == 1 else names)
        read = [name.rstrip("*") for name in film_strip_items(strip)]
        c.check(order == read == ["Scene 2", "Scene 1", "Scene 3"],
                f"the saved document holds the scenes {order}, the film strip reads {read}")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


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
    # Paces the pointer: the canvas, which tracks it, sees it there first.
    time.sleep(0.05)
    s.xdotool("click", 1)
    movie = s.find(s.frame, "page tab", "Movie", what="the properties panel's Movie tab")
    wait_until(lambda: is_selected(movie), 10, what="the Movie tab to open")
    rate = s.find(s.frame, "text", "Frame rate", what="the Movie tab's Frame rate field")
    s.click(rate)
    s.keys("ctrl+a")
    s.type_text("30")
    s.keys("Return")
    eventually(lambda: s.title().endswith("*"), 5, what="the frame rate to mark the document modified")
    s.screenshot("frame-rate")
    c.open_tab(s.find(s.frame, "page tab", "Scene", what="the properties panel's Scene tab"))
    c.open_tab(s.find(s.frame, "page tab", "Action", what="the Scene tab's Action page"))
    editor = s.find(s.frame, None, "ActionScript", what="the script editor on the Action page")
    s.click(editor)
    s.keys("ctrl+a")
    script = 'trace("movie-pages");'
    s.type_text(script)
    eventually(lambda: script in editor.queryText().getText(0, -1), 5, what="the script in the editor")
    event = s.find(s.frame, "list item", "Exit Scene", what="the event Exit Scene")
    s.click(event)
    eventually(lambda: is_selected(event), 5, what="Exit Scene to be chosen")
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
    c.open_tab(tab)
    for title in ("Properties", "Line", "Fill", "Color Transform"):
        c.check(s.find(s.frame, "page tab", title, timeout=5) is not None, f"the Object tab has no '{title}' page")
    c.open_tab(s.find(s.frame, "page tab", "Properties", what="the Properties page"))
    s.screenshot("properties-page")
    x = c.control("X Position")
    if not c.check(x is not None, "the Properties page has no X field"):
        s.quit()
        return
    s.click(x)
    s.keys("ctrl+a")
    s.type_text("123.45")
    s.keys("Return")
    # Enter commits the field, which then shows the position to a tenth.
    eventually(lambda: x.queryText().getText(0, -1) == "123.5", 5, what="the X field to take 123.45")
    s.screenshot("x-typed")
    c.check(c.undo_enabled(), "typing X left nothing to undo")
    document = c.save_as("object-pages.zva")
    c.check(identity_matrix_at(2469) in document.scene_bytes(),
            "the saved document has no instance matrix moved to x 2469 twips (123.45 pixels)")

    c.open_tab(s.find(s.frame, "page tab", "Fill", what="the Fill page"))
    hex_field = c.control("Hex")
    if not c.check(hex_field is not None, "the Fill page has no hex colour field"):
        s.quit()
        return
    s.click(hex_field)
    s.keys("ctrl+a")
    s.type_text("#12ab3c")
    eventually(lambda: any("12ab3c" in text.lower() for text in s.texts(hex_field)), 5,
               what="the hex field to show #12ab3c")
    s.screenshot("fill-colour-typed")
    for title in ("Line", "Color Transform"):
        c.open_tab(s.find(s.frame, "page tab", title, what=f"the {title} page"))
        s.screenshot(title.lower().replace(" ", "-") + "-page")
    document = c.save_as("object-pages-fill.zva")
    c.check(any(holds_colour(data, "12ab3c") for name, data in content(document).items() if name.startswith("Lib")),
            "the saved library holds no fill of colour #12ab3c")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


# ---------------------------------------------------------------- deleted object

def journey_delete_object(c):
    """A rectangle drawn and selected, its Object tab open, then Delete
    pressed on the canvas: the Object tab is greyed and the rectangle's
    pages are gone, and the saved document holds no shape. Undo brings the
    rectangle back."""
    s = c.start()
    draw_rectangle(c)
    tab = s.find(s.frame, "page tab", "Object", timeout=10, what="the properties panel's Object tab")
    c.open_tab(tab)
    fill = s.find(s.frame, "page tab", "Fill", timeout=10, what="the rectangle's Fill page")
    s.screenshot("rectangle-pages")
    # The canvas takes the key: the rectangle clicked again, then Delete.
    s.move(*c.stage_point(0.225, 0.5))
    s.xdotool("click", 1)
    s.keys("Delete")
    c.check(eventually(lambda: not is_enabled(tab), 5, what="the Object tab to be greyed") is not None,
            "after Delete the Object tab is still enabled")
    c.check(eventually(lambda: not is_showing(fill) and
                       s.find(s.frame, "page tab", "Fill", timeout=0) is None, 5,
                       what="the deleted rectangle's Fill page to go") is not None,
            "after Delete the deleted rectangle's Fill page still shows")
    s.screenshot("deleted")
    document = c.save_as("deleted.zva")
    c.check(document.count(readers.SHAPE) == 0, f"after Delete the library holds {document.element_types()}")
    s.menu("Edit", "Undo")
    document = c.save_as("undone.zva")
    c.check(document.count(readers.SHAPE) == 1, f"after Undo the library holds {document.element_types()}")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


# ---------------------------------------------------------------- the stage behind dialogs

def changed_outside(before, after, area, hole, tolerance=24):
    """The share of the pixels of area (x, y, w, h on screen) outside hole
    that differ between two screenshots."""
    with Image.open(before) as a, Image.open(after) as b:
        box = (area[0], area[1], area[0] + area[2], area[1] + area[3])
        first, second = a.convert("RGB").crop(box), b.convert("RGB").crop(box)
    diff = ImageChops.difference(first, second).convert("L").point(lambda v: 255 if v > tolerance else 0)
    mask = Image.new("L", first.size, 255)
    hx, hy = hole[0] - area[0], hole[1] - area[1]
    mask.paste(0, (hx - 3, hy - 3, hx + hole[2] + 3, hy + hole[3] + 3))
    total = mask.histogram()[255]
    hit = ImageChops.multiply(diff, mask).histogram()[255]
    return 0.0 if total == 0 else hit / total


def move_window(s, window, x, y):
    """Moves a top-level window (there is no window manager: the X window
    itself) and waits until the accessibility bus has it there."""
    title = node_name(window)
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(title) + "$"],
                           capture_output=True, text=True, env=s.env).stdout.split()
    if not found:
        raise JourneyFailure(f"no X window titled '{title}'")
    s.xdotool("windowmove", found[-1], x, y)
    wait_until(lambda: extents(window)[:2] == (x, y), 5, what=f"the window '{title}' to move")


def journey_stage_behind_dialogs(c):
    """A rectangle on a stage zoomed out so that the dialogs leave part of it
    in view: while Save As, Publish, Insert > Image and the Effect Settings
    sheet are open, and after each is moved aside, the canvas shows the
    stage's white area and the rectangle as before, around the dialog."""
    s = c.start()
    draw_rectangle(c, 0.05, 0.05, 0.3, 0.3)
    s.move(*c.stage_point(0.97, 0.97))
    canvas = extents(c.stage_viewport())
    # The stage at rest, with the pointer off the rectangle.
    c.repainted(canvas, what="the stage to be at rest")
    reference = os.path.join(c.work, "stage-reference.png")
    s.screenshot("reference")
    shutil.copy(c.grab(), reference)

    def look(dialog, label):
        # The canvas around a dialog that shows (or moves) is painted anew
        # where the dialog was.
        eventually(lambda: changed_outside(reference, c.grab(), canvas, extents(dialog)) < 0.01, 5,
                   what=f"the canvas around {label} to be painted")
        s.screenshot(label)
        box = extents(dialog)
        share = changed_outside(reference, c.grab(), canvas, box)
        c.check(share < 0.01, f"with {label} open, {share:.1%} of the canvas around it changed")
        move_window(s, dialog, canvas[0] + canvas[2] - 60, canvas[1] + canvas[3] - 40)
        eventually(lambda: changed_outside(reference, c.grab(), canvas, extents(dialog)) < 0.01, 5,
                   what=f"the canvas around {label} to be painted after the move")
        s.screenshot(label + "-moved")
        share = changed_outside(reference, c.grab(), canvas, extents(dialog))
        c.check(share < 0.01, f"with {label} moved aside, {share:.1%} of the canvas changed")

    def closed(dialog, what):
        wait_until(lambda: dialog not in s.windows() or not is_showing(dialog), 10, what=f"{what} to close")

    s.menu("File", "Save As...")
    dialog = s.window("^Save", 20)
    look(dialog, "save-as")
    s.keys("Escape")
    closed(dialog, "Save As")
    s.menu("File", "Publish...")
    dialog = s.window("^Publish$", 20)
    look(dialog, "publish")
    s.keys("Escape")
    closed(dialog, "Publish")
    s.menu("Insert", "Image...")
    dialog = s.window("Image|Open|Insert", 20)
    look(dialog, "insert-image")
    s.keys("Escape")
    closed(dialog, "Insert > Image")
    s.menu("Insert", "Image...")
    s.file_dialog("Image|Open|Insert", c.write_image())
    question = s.window("^Import Image$", 20)
    look(question, "import-image")
    s.press_button(question, "Cancel")
    closed(question, "Import Image")
    s.move(*c.stage_point(0.15, 0.15))
    s.xdotool("click", 1)
    s.move(*c.stage_point(0.97, 0.97))
    sheet = open_oval_path_settings(c)
    look(sheet, "effect-settings")
    s.keys("Escape")
    closed(sheet, "Effect Settings")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")



# ---------------------------------------------------------------- preloader

PRELOADER_SCENE_TRACE = "preloader-journey-scene"
PRELOADER_DONE_TRACE = "Preloader: movie loaded"


def journey_preloader(c):
    """The Movie tab's Preloader list offers the shipped preloaders; "Bar.zvm"
    chosen, Preview plays it in a window of its own. The scene's Enter Scene
    script traces: the saved document names the preloader and the exported
    movie plays the preloader first (it traces once the movie has loaded),
    then the scene."""
    from scripts import play_traces
    s = c.start()
    x, y = c.stage_point(0.9, 0.9)
    s.move(x, y)
    # Paces the pointer: the canvas, which tracks it, sees it there first.
    time.sleep(0.05)
    s.xdotool("click", 1)
    movie_tab = s.find(s.frame, "page tab", "Movie", what="the properties panel's Movie tab")
    wait_until(lambda: is_selected(movie_tab), 10, what="the Movie tab to open")
    choose_preloader(c, "Down")
    preview = s.find(s.frame, "push button", "Preview...", what="the Preloader's Preview button")
    eventually(lambda: is_enabled(preview), 10, what="Preview to be enabled once Bar.zvm is chosen")

    c.open_tab(s.find(s.frame, "page tab", "Scene", what="the properties panel's Scene tab"))
    c.open_tab(s.find(s.frame, "page tab", "Action", what="the Scene tab's Action page"))
    editor = s.find(s.frame, None, "ActionScript", what="the script editor on the Action page")
    s.click(editor)
    s.keys("ctrl+a")
    script = f'trace("{PRELOADER_SCENE_TRACE}");'
    s.type_text(script)
    eventually(lambda: script in editor.queryText().getText(0, -1), 5, what="the script in the editor")
    document = c.save_as("preloader.zva")
    if document is None:
        c.fail("the document was not saved")
    else:
        c.check(b"Bar.zvm" in document.streams.get("Main/Prop", b"") or document.holds_text("Bar.zvm"),
                "the saved movie does not name the preloader Bar.zvm")
    movie = export_movie(c, "preloader.swf")
    traces = play_traces(c, movie, PRELOADER_SCENE_TRACE)
    if traces is None:
        c.fail("the movie player could not run the exported movie")
    else:
        c.check(traces[:2] == [PRELOADER_DONE_TRACE, PRELOADER_SCENE_TRACE],
                f"the exported movie traced {traces}, not the preloader and then the scene")

    # Last: the preview is modal, and only its title bar's close button
    # (which no window manager draws here) closes it while the movie player
    # has the keyboard; the journey ends with it open.
    c.open_tab(s.find(s.frame, "page tab", "Movie", what="the properties panel's Movie tab"))
    c.scroll_into_view(preview)
    s.click(preview)
    try:
        window = s.window("^Preview$", 20)

        def shows_bar():
            # The bar's blue, drawn by the preloader's preview movie; the
            # look that shows it is the step's screenshot.
            x, y, w, h = extents(window)
            shot = grab_screen(s.env)
            part = shot.crop((x, y, x + w, y + h))
            if any(abs(r - 60) < 12 and abs(g - 130) < 12 and abs(b - 200) < 12 for r, g, b in part.getdata()):
                return s.screenshot("preloader-preview", shot)
            return None
        try:
            wait_until(shows_bar, 20, interval=0.5, what="the preview to show the preloader's bar")
        except JourneyFailure:
            s.screenshot("preloader-preview")
            raise
        c.check(True, "")
    except JourneyFailure as failure:
        c.fail(str(failure))


def choose_preloader(c, *keys):
    """Picks a preloader in the Movie tab's Preloader list by keys, after
    checking that the list offers None and the shipped preloaders."""
    s = c.session
    # The list is the one beside its caption.
    caption = s.find(s.frame, "label", "Preloader:", showing=False, what="the Movie tab's Preloader caption")
    c.scroll_into_view(caption)

    def beside_caption():
        cy = extents(caption)[1] + extents(caption)[3] // 2
        boxes = [n for n in s.find_all(s.frame, "combo box") if abs(extents(n)[1] + extents(n)[3] // 2 - cy) < 12]
        return boxes[0] if boxes else None
    box = wait_until(beside_caption, 10, what="the Movie tab's Preloader list")
    s.click(box)
    items = []
    try:
        wait_until(lambda: [node_name(n) for n in walk_items(s)] or None, 10, what="the Preloader list to drop down")
        items = [node_name(n) for n in walk_items(s)]
    except JourneyFailure:
        pass
    s.screenshot("preloader-list")
    offered = items[items.index("None"):] if "None" in items else items
    c.check(offered[:3] == ["None", "Bar.zvm", "Dots.zvm"], f"the Preloader list offers {offered}")
    wanted = offered[len(keys)] if len(keys) < len(offered) else None
    # The keys go to the list once it has dropped down; on a busy machine a
    # second try drops it down again from its first item.
    for attempt in range(2):
        if attempt:
            s.click(box)
        try:
            wait_until(lambda: box.getState().contains(pyatspi.STATE_EXPANDED), 10,
                       what="the Preloader list to drop down")
            s.keys(*(("Home",) if attempt else ()), *keys, "Return")
            if wanted is None:
                return
            wait_until(lambda: shown_item(box) == wanted, 5, what=f"{wanted} chosen as the preloader")
            return
        except JourneyFailure:
            if attempt:
                raise


def walk_items(s):
    """The items of an open drop-down list of the program."""
    from driver import walk
    found = []
    for w in s.windows():
        for node in walk(w):
            if role_name(node) in ("list item", "menu item") and is_showing(node):
                found.append(node)
    return found
