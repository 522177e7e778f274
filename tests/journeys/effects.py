"""Journeys of the effects: the Add Effect menus with the plug-ins'
effects played in the preview and exported, the effect settings sheet and
its custom fill, the effect pack's own page and its slider, and the tips
an effect and a sound on the timeline bring."""
import os
import re
import struct
import time
import uuid
import wave

import pyatspi
from PIL import Image

import readers
from context import (add_entrance_effect, band_select, content, differing, draw_rectangle, eventually, export_movie,
                     insert_file, is_focused, open_oval_path_settings, private_temp_files, shape_to_animate,
                     submenu_texts)
from driver import (JourneyFailure, extents, grab_box, grab_screen, holds_within, is_enabled, is_showing, node_name,
                    role_name, scaled, shown_item, wait_until, walk)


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
        groups[group] = submenu_texts(s, group)
        s.screenshot(f"add-effect-{group}")
    s.close_menus()
    return groups


def center(node):
    x, y, w, h = extents(node)
    return x + w // 2, y + h // 2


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

    # The preview plays it: its window shows two different pictures, each
    # of more than one colour (an empty window, or one not painted yet,
    # shows one). The effect plays for less than a second, and its clip
    # then holds its last picture; the window is looked at often from the
    # movie's first picture on (play_preview). A preview seen holding one
    # picture all the same (the looks starved on a busy machine) is opened
    # again (File > Preview plays the movie from its start) until two
    # pictures show or the time is up.
    try:
        preview, pictures = None, []
        end = time.monotonic() + scaled(60)
        while True:
            preview, pictures = play_preview(c, preview)
            if len(pictures) != 1 or time.monotonic() > end:
                break
            print("   (the preview held one picture; File > Preview again)", flush=True)
        c.check(len(pictures) > 1, "the preview shows a still picture")
        box = place_on_screen(preview)
        # Escape closes it, also with the keyboard in the player after a
        # click on the movie (no window manager draws a close button here).
        s.move(box[0] + box[2] // 2, box[1] + box[3] // 2)
        s.xdotool("click", 1)
        s.keys("Escape")
        c.check(eventually(lambda: preview not in s.windows() or not is_showing(preview), 10,
                           what="Escape to close the preview") is not None,
                "Escape with the keyboard in the playing movie does not close the preview")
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


# How long one picture shows before the preview is taken to hold it: the
# effect's movie plays for less than a second.
PREVIEW_HOLD = 3
# How long the preview may show no picture of the movie: the player starts
# with its window, and on a busy machine the program takes seconds to make
# the window's drawing surface, start the web engine and compile the
# player's module before the movie's first frame.
PREVIEW_START = 60


def place_on_screen(node):
    """Where node is on screen (x, y, w, h), asked until the program answers
    with a size: it answers late while it makes a window."""
    def place():
        box = extents(node)
        return box if box[2] > 0 and box[3] > 0 else None
    return wait_until(place, 30, what=f"the place on screen of {role_name(node)} '{node_name(node)}'")


def play_preview(c, previous=None):
    """File > Preview; its window (another than previous) and the pictures
    of more than one colour it showed from the movie's first picture on,
    until it showed two or held one for PREVIEW_HOLD seconds (scaled). A
    window that shows no picture of the movie within PREVIEW_START seconds
    (scaled) fails the step. The looks read the window's part of the screen
    alone, a few hundredths of a second apart: a frame of the movie shows
    for a twenty-fourth of a second."""
    s = c.session
    s.menu("File", "Preview")
    preview = wait_until(
        lambda: next((w for w in s.windows() if node_name(w).startswith("Preview") and w != previous), None), 30,
        what="a window titled Preview")
    box = place_on_screen(preview)
    pictures, seen = [], []
    # When the picture seen last was first seen.
    since = [None]

    def look():
        """Whether the window shows a picture of more than one colour; a new
        one is kept."""
        picture = grab_box(s.env, box)
        if all(low == high for low, high in picture.getextrema()):
            return False
        pixels = picture.tobytes()
        if pixels not in pictures:
            pictures.append(pixels)
            seen.append(picture)
            since[0] = time.monotonic()
        return True

    wait_until(look, PREVIEW_START, interval=0.02, what="the preview to show a picture of the movie")
    holds_within(lambda: look() and (len(pictures) > 1 or time.monotonic() - since[0] > scaled(PREVIEW_HOLD)),
                 PREVIEW_HOLD * 2, interval=0.02)
    # Each picture seen is a step's screenshot: the screen as it is now, the
    # window's part as it was seen.
    screen = grab_screen(s.env)
    for picture in seen:
        shot = screen.copy()
        shot.paste(picture, box[:2])
        s.screenshot("preview", shot)
    s.read_window(preview)
    return preview, pictures


# ---------------------------------------------------------------- tips and the sound preview

def tip_box(c, timeout):
    """The program's check message box (titled with the program's name), or
    None when none shows within timeout."""
    s = c.session
    try:
        return s.window("^Vandrel Tavisto$", timeout)
    except JourneyFailure:
        return None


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
    band_select(c, c.stage_point(0.01, 0.02), c.stage_point(0.7, 0.45))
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
    eventually(lambda: is_checked(check), 5, what="the tip's box to be ticked")
    s.screenshot("group-tip-ticked")
    s.press_button(box, "OK")
    wait_until(lambda: box not in s.windows() or not is_showing(box), 10, what="the tip to close")
    for w in s.windows():
        if role_name(w) == "dialog" and w != s.frame:
            s.read_window(w)
            s.press_button(w, "OK")
    remove = s.find(s.frame, "push button", "Remove")
    eventually(lambda: is_enabled(remove), 10, what="the effect on the timeline")
    s.screenshot("first-effect")

    # Two more rectangles and an effect on both: no tip now.
    draw_rectangle(c, 0.05, 0.6, 0.2, 0.2)
    draw_rectangle(c, 0.35, 0.6, 0.2, 0.2)
    c.choose_tool("Transform")
    band_select(c, c.stage_point(0.01, 0.55), c.stage_point(0.7, 0.95))
    s.click(s.find(s.frame, "push button", "Add Effect"))
    s.menu_items(["Entrance", entrance], "Add Effect")
    c.check(tip_box(c, 3) is None, "the tip before grouping showed again after its box was ticked")
    for w in s.windows():
        if role_name(w) == "dialog" and w != s.frame:
            s.read_window(w)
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
    if balloon is not None:
        eventually(lambda: not is_showing(balloon) or balloon not in s.windows(), 5, what="the balloon to go")
        c.check(not is_showing(balloon) or balloon not in s.windows(), "the balloon stayed after the next clicks")
    c.choose_tool("Transform")

    # A twenty-second sound on the timeline, played from its menu. Its
    # thumb moves less than half a pixel a frame: between reading where the
    # thumb is and pressing there, the movie (which reports its frames in
    # bursts on a busy machine) may move it a few frames, and the press must
    # still land on the thumb (beside it, a press steps the thumb by a page
    # and the drag after it moves nothing).
    sound = c.path("long.wav")
    with wave.open(sound, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(22050)
        out.writeframes(b"".join(struct.pack("<h", int(6000 * (((i // 40) % 2) * 2 - 1))) for i in range(22050 * 20)))
    timeline = s.find(s.frame, "frame", "TimeLine")
    rows = c.timeline_rows(timeline)
    insert_file(c, ("Insert", "Sound..."), sound, "Sound|Open|Insert")
    c.check(not c.messages(timeout=1.0), "inserting a sound gave a message")
    # The timeline's rows have no trace on the accessibility bus: the new
    # sound row shows in its picture.
    c.timeline_rows(timeline, rows)
    x, y, w, h = extents(timeline)
    # The sound rows come first: the header, then the sound, under the
    # frame ruler.
    s.screenshot("sound-inserted")
    played = False
    for row in (1, 0):
        s.move(x + 40, y + 20 + 18 * row + 9 + getattr(c, "timeline_offset", 0))
        s.xdotool("click", 3)
        eventually(lambda: s._popup_item("Play Sound") or s.popup_texts(), 5, what="the timeline's menu")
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
        # Dropped at three quarters, the sound plays on from there. The
        # press aims a little ahead of the thumb's middle, where the playing
        # sound takes it.
        x, y, w, h = extents(slider)
        s.drag((x + 8 + int(value.currentValue * (w - 16) / max(1, value.maximumValue)) + 2, y + h // 2),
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
        wait_until(lambda: box not in s.windows() or not is_showing(box), 10, what="the message to close")
    sheet = s.window("^Effect Settings$", 20)
    s.screenshot("effect-settings-sheet")
    tab = s.find(sheet, "page tab", "Effect")
    c.check(tab is not None, "the sheet has no Effect tab")
    # The sheet opens on the path's own page: the border is on the Effect tab.
    c.open_tab(tab)
    border = s.find(sheet, "check box", "Add border")
    c.check(not is_checked(border), "Add border starts ticked")
    s.click(border)
    eventually(lambda: is_checked(border), 5, what="Add border to be ticked")
    c.check(is_checked(border), "Add border did not take the click")
    s.screenshot("border-ticked")
    s.press_button(sheet, "OK")
    wait_until(lambda: not any(node_name(w) == "Effect Settings" for w in s.windows()), 10,
               what="the sheet to close")
    timeline = s.find(s.frame, "frame", "TimeLine")

    def on_timeline():
        return "Oval" in " ".join(s.texts(timeline)) or is_enabled(s.find(s.frame, "push button", "Remove"))
    eventually(on_timeline, 10, what="the effect on the timeline")
    s.screenshot("oval-added")
    c.check(on_timeline(), "the timeline shows no effect after the settings were confirmed")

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
    c.open_tab(s.find(sheet, "page tab", "Effect"))
    border = s.find(sheet, "check box", "Add border")
    c.check(is_checked(border), "Config... shows Add border clear although it was confirmed ticked")
    s.click(border)
    eventually(lambda: not is_checked(border), 5, what="Add border to be cleared")
    c.check(not is_checked(border), "Add border did not take the second click")
    s.screenshot("border-cleared")
    s.press_button(sheet, "OK")
    wait_until(lambda: not any(node_name(w) == "Effect Settings" for w in s.windows()), 10,
               what="the sheet to close")
    eventually(lambda: s.title().endswith("*"), 5, what="the changed settings to mark the document modified")
    changed = c.save_as("effect-settings-changed.zva")
    cleared = parameter_record("Common.TextBorder", 3, 0)
    c.check(any(cleared in data for data in changed.streams.values()),
            "after Config... the saved document holds no Common.TextBorder of 0")
    c.check(any(oval in data for data in changed.streams.values()), "after Config... the oval path effect is gone")
    s.keys("ctrl+z")
    eventually(lambda: s.title().endswith("*"), 5, what="Ctrl+Z to mark the document modified")
    undone = c.save_as("effect-settings-undone.zva")
    c.check(any(record in data for data in undone.streams.values()),
            "after Ctrl+Z the saved document holds no Common.TextBorder of 1")
    differ = differing(content(document), content(undone))
    c.check(not differ, f"Ctrl+Z does not give the document saved before Config... back (streams differ: {differ})")
    s.keys("ctrl+y")
    eventually(lambda: s.title().endswith("*"), 5, what="Ctrl+Y to mark the document modified")
    redone = c.save_as("effect-settings-redone.zva")
    differ = differing(content(changed), content(redone))
    c.check(not differ, f"Ctrl+Y does not give the document changed by Config... back (streams differ: {differ})")
    c.check(any(cleared in data for data in redone.streams.values()),
            "after Ctrl+Y the saved document holds no Common.TextBorder of 0")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


# ---------------------------------------------------------------- the effect pack's settings page

def open_clock_page(c):
    """Starts the program, adds the effect pack's Clock to a shape and
    opens the pack's page "Settings" of its settings sheet (opened as the effect
    is added, else by the timeline's Config...): the session and the sheet."""
    s = c.start()
    shape_to_animate(c)
    groups = add_effect_menus(c)
    group = next((g for g, items in groups.items() if "Clock" in items), None)
    if group is None:
        raise JourneyFailure(f"no Add Effect submenu lists the Clock effect: {groups}")
    s.click(s.find(s.frame, "push button", "Add Effect"))
    s.menu_items([group], "Add Effect")
    submenu_texts(s, group)
    s.menu_items(["Clock"], f"Add Effect > {group}")
    # The sheet opens as the effect is added, or the effect is added at once
    # and is the timeline's current one (Config... takes it).
    config = s.find(s.frame, "push button", "Config...")
    wait_until(lambda: any(node_name(w) == "Effect Settings" for w in s.windows()) or is_enabled(config), 10,
               what="the Clock's settings sheet or the added effect")
    if not any(node_name(w) == "Effect Settings" for w in s.windows()):
        s.click(config)
    sheet = s.window("^Effect Settings$", 20)
    tab = s.find(sheet, "page tab", "Settings")
    if tab is None:
        raise JourneyFailure("the Clock effect's sheet has no Settings tab")
    c.open_tab(tab)
    return s, sheet


def journey_pack_page(c):
    """The effect pack's Clock added to a shape; its settings sheet
    (opened as the effect is added, else by the timeline's Config...) shows
    the pack's page "Settings" beside the Effect tab; the radius is changed to
    321 and OK pressed; the saved document holds the Clock effect's Radius
    of 321."""
    s, sheet = open_clock_page(c)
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
    eventually(lambda: radius.queryText().getText(0, -1) == "321", 5, what="the radius field to show 321")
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


def journey_pack_page_slider(c):
    """The Clock effect's page: the start angle's drop-down slider is
    pressed and dragged upwards in one go, without letting the button go in
    between; the angle field follows the drag from its first step and holds
    the thumb's value when the button is released; OK, and the saved
    document holds the Clock effect's StartAngle of that value."""
    s, sheet = open_clock_page(c)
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
    # The slider that drops down is no window on the accessibility bus: it
    # shows above the arrow, where the pointer moves on it once it is there.
    above = (press[0] - 8, press[1] - 100, 17, 80)
    closed = s.look(above)
    s.move(*press)
    s.xdotool("mousedown", 1)
    c.repainted(above, closed, what="the slider to drop down")
    s.screenshot("pack-slider-open")
    # One step up already moves the field.
    s.move(press[0], press[1] - 12)
    eventually(lambda: angle.queryText().getText(0, -1) != before, 5, what="the angle to follow the first step")
    first = angle.queryText().getText(0, -1)
    for step in range(2, 6):
        s.move(press[0], press[1] - 12 * step)
        # Paces the pointer as a hand's: the slider takes every step.
        time.sleep(0.05)
    eventually(lambda: angle.queryText().getText(0, -1) != first, 5, what="the angle to follow the drag")
    dragged = c.repainted(above, what="the slider's thumb to follow the drag")
    s.screenshot("pack-slider-dragged")
    s.xdotool("mouseup", 1)
    # The release closes the slider (what it would change in the field has
    # changed by then).
    c.repainted(above, dragged, what="the slider to close on the release")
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


def journey_effect_reopen(c):
    """The pack's Clock added to a rectangle, the document saved and opened
    in a new start. The rectangle clicked (the timeline shows its row and
    its effect's row selected): Config... opens the Clock's sheet on its
    page "Settings", beside the Effect tab, with the saved radius. OK with
    nothing changed leaves the undo history and the document alone; the
    radius changed to 234 and OK, the saved document holds it, one undo
    step."""
    s = c.start()
    shape_to_animate(c)
    groups = add_effect_menus(c)
    group = next((g for g, items in groups.items() if "Clock" in items), None)
    if group is None:
        raise JourneyFailure(f"no Add Effect submenu lists the Clock effect: {groups}")
    s.click(s.find(s.frame, "push button", "Add Effect"))
    s.menu_items([group], "Add Effect")
    submenu_texts(s, group)
    s.menu_items(["Clock"], f"Add Effect > {group}")
    config = s.find(s.frame, "push button", "Config...")
    wait_until(lambda: any(node_name(w) == "Effect Settings" for w in s.windows()) or is_enabled(config), 10,
               what="the Clock's settings sheet or the added effect")
    if any(node_name(w) == "Effect Settings" for w in s.windows()):
        s.press_button(s.window("^Effect Settings$", 20), "OK")
        wait_until(lambda: not any(node_name(w) == "Effect Settings" for w in s.windows()), 10,
                   what="the sheet to close")
    saved = c.save_as("clock.zva")
    clock = struct.pack("<H", 1) + uuid.UUID("{16651253-C128-4BC3-9825-CC714ED64F81}").bytes_le
    c.check(any(clock in data for data in saved.streams.values()), "the saved document holds no Clock effect")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")

    s = c.start(name="reopened")
    s.menu("File", "Open...")
    s.file_dialog("Open", c.path("clock.zva"))
    if not c.check(eventually(lambda: "clock.zva" in s.title(), 15, what="the document to open"),
                   f"after File > Open of clock.zva the title is '{s.title()}'"):
        raise JourneyFailure("the document did not open")
    # The rectangle selected on the stage: its row and its effect's row.
    c.choose_tool("Transform")
    s.move(*c.stage_point(0.1 + 0.25 / 2, 0.35 + 0.3 / 2))
    s.xdotool("click", 1)
    config = s.find(s.frame, "push button", "Config...")
    wait_until(lambda: is_enabled(config), 10, what="Config... to be enabled with the rectangle selected")
    s.screenshot("rectangle-selected")

    def open_sheet(what):
        s.click(config)
        sheet = s.window("^Effect Settings$", 20)
        tabs = [node_name(n) for n in s.find_all(sheet, "page tab")]
        c.check(tabs == ["Effect", "Settings"], f"{what}: Config... opens a sheet with the tabs {tabs}, "
                "not the Effect tab and the Clock's Settings")
        fields = [n for n in s.find_all(sheet, "text") if n.queryText().getText(0, -1) == "100"]
        c.check(fields, f"{what}: the sheet opens on no page that shows the saved radius of 100")
        return sheet, fields

    def close(sheet):
        s.press_button(sheet, "OK")
        wait_until(lambda: not any(node_name(w) == "Effect Settings" for w in s.windows()), 10,
                   what="the sheet to close")

    sheet, fields = open_sheet("the first time")
    s.screenshot("config-opened")
    close(sheet)
    c.check(not s.title().endswith("*"), f"OK with nothing changed marks the document modified: '{s.title()}'")
    c.check(not c.undo_enabled(), "OK with nothing changed made an undo step")
    kept = c.save_as("kept.zva")
    differ = differing(content(saved), content(kept))
    c.check(not differ, f"OK with nothing changed changed the saved document (streams {differ})")

    sheet, fields = open_sheet("the second time")
    if fields:
        radius = fields[0]
        s.click(radius)
        s.keys("ctrl+a")
        s.type_text("234")
        eventually(lambda: radius.queryText().getText(0, -1) == "234", 5, what="the radius field to show 234")
        s.screenshot("radius-typed")
    close(sheet)
    eventually(lambda: s.title().endswith("*"), 5, what="the changed radius to mark the document modified")
    c.check(c.undo_enabled(), "the changed radius made no undo step")
    changed = c.save_as("changed.zva")
    c.check(any(parameter_record("Radius", 3, 234) in data for data in changed.streams.values()),
            "the saved document holds no Radius of 234")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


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
    sheet = open_oval_path_settings(c)
    c.open_tab(s.find(sheet, "page tab", "Effect"))
    custom_fill = s.find(sheet, "check box", "Custom fill")
    s.click(custom_fill)
    eventually(lambda: is_checked(custom_fill), 5, what="Custom fill to be ticked")
    style = wait_until(lambda: next((n for n in s.find_all(sheet, "combo box") if shown_item(n) == "None"), None), 10,
                       what="the fill style list showing None")
    c.choose_in_list(style, ("Home", "Down", "Down", "Return"), "Linear Gradient")
    c.check(shown_item(style) == "Linear Gradient", f"the fill style list shows '{shown_item(style)}'")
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
    # Paces the pointer: the bar, which tracks it, sees it there first.
    time.sleep(0.1)
    s.xdotool("click", 1)
    # The bar takes the keyboard with the click that adds the stop.
    eventually(lambda: is_focused(bar), 5, what="the gradient bar to take the click")
    # The square neither takes the keyboard nor shows the picked colour on
    # the accessibility bus: the bar's picture shows the stop's new colour.
    stops = extents(bar)
    added = c.repainted(stops, what="the bar to show the added stop")
    x, y, w, h = extents(square)
    s.move(x, y)
    # Paces the pointer, as for the bar: the square tracks it too.
    time.sleep(0.1)
    s.xdotool("click", 1)
    c.repainted(stops, added, what="the bar to show the stop's new colour")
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


# ---------------------------------------------------------------- effect icons

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def read_bitmap_art(path):
    """The pictures of a plug-in's bitmap art by id: rows of (r, g, b), None
    where the art has its see-through key."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = text.split('R"art(', 1)[1].rsplit(')art"', 1)[0]
    colours, bitmaps, current = {".": None}, {}, None
    for line in text.splitlines():
        line = line.rstrip()
        if not line:
            current = None
        elif line.startswith("#"):
            continue
        elif line.startswith("colour "):
            _, char, value = line.split()
            colours[char] = tuple(int(value[i:i + 2], 16) for i in (0, 2, 4))
        elif line.startswith("bitmap "):
            current = bitmaps.setdefault(int(line.split()[1]), [])
        elif current is not None:
            current.append([colours[c] for c in line])
    return bitmaps


def find_icon(shot, box, icons, tolerance=24):
    """The id of the icon drawn at full size somewhere in box (x, y, w, h)
    of the screenshot: every drawn pixel of the icon matches; None when
    none is there."""
    x0, y0, w, h = box
    with Image.open(shot) as image:
        rgb = image.convert("RGB")
        pixels = rgb.load()
        right, bottom = min(x0 + w, rgb.width) - 16, min(y0 + h, rgb.height) - 16
        for oy in range(max(y0, 0), bottom + 1):
            for ox in range(max(x0, 0), right + 1):
                for number, rows in icons.items():
                    if all(colour is None or all(abs(a - b) <= tolerance for a, b in zip(pixels[ox + cx, oy + cy], colour))
                           for cy, row in enumerate(rows) for cx, colour in enumerate(row)):
                        return number
    return None


def journey_effect_icons(c):
    """Each effect shows its own icon: the Add Effect submenus show the icon
    its plug-in carries beside every effect (the four path effects four
    different ones), and an effect added to a shape shows its icon on its
    timeline row. The pixels are checked against the plug-ins' own art."""
    pack = read_bitmap_art(os.path.join(SOURCE, "src", "Velmora1", "effect_icons.art"))
    paths = read_bitmap_art(os.path.join(SOURCE, "src", "Trevant", "path_icons.art"))
    icons = {**pack, **paths}
    s = c.start()
    shape_to_animate(c)
    button = s.find(s.frame, "push button", "Add Effect")
    s.click(button)
    seen = {}
    for group in ("Entrance", "Emphasis", "Exit", "Motion Path"):
        item = wait_until(lambda: s._popup_item(group), 5, what=f"Add Effect > {group}")
        s.move(*center(item))
        s.click(item)
        names = submenu_texts(s, group)
        shot = s.screenshot(f"add-effect-{group}-icons")
        found = {}
        for name in names:
            node = s._popup_item(name)
            if node is None:
                continue
            x, y, w, h = extents(node)
            found[name] = find_icon(shot, (x, y, min(w, 48), h), icons)
        seen[group] = found
        missing = [name for name, number in found.items() if number is None]
        c.check(found and not missing, f"Add Effect > {group}: no plug-in icon beside {missing or names}")
    s.close_menus()
    with open(os.path.join(c.shots, "icons-seen.txt"), "w") as listing:
        for group, found in seen.items():
            listing.write(f"{group}: {found}\n")
    motion = [n for n in seen.get("Motion Path", {}).values() if n is not None]
    c.check(sorted(motion) == sorted(paths), f"the motion paths show the icons {motion}, not the four of their plug-in")
    others = {n for g in ("Entrance", "Emphasis", "Exit") for n in seen.get(g, {}).values() if n is not None}
    c.check(len(others) >= 4 and others <= set(pack),
            f"the effect pack's effects show the icons {sorted(others)}, not several of the pack's own")
    # The one entrance effect on the shape: its row on the timeline shows
    # the icon its menu item showed.
    entrance = add_entrance_effect(c)
    expected = seen.get("Entrance", {}).get(entrance)
    timeline = s.find(s.frame, "frame", "TimeLine")
    x, y, w, h = extents(timeline)
    shot = s.screenshot("timeline-effect-icon")
    shown = find_icon(shot, (x, y, min(w, 260), h), {expected: icons[expected]} if expected else icons)
    c.check(shown is not None and shown == expected,
            f"the timeline shows the icon {shown} for {entrance}, not the {expected} of its menu item")
