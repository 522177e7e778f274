"""Journeys of the program's start and its documents: a blank movie, a
document saved and reopened, drawings imported, damaged input, SWF movies
opened, imported as parts or with their scripts, and MP3 sounds."""
import math
import os
import random
import re
import struct
import subprocess

from PIL import Image, ImageChops

import readers
from context import (add_entrance_effect, content, differing, draw_rectangle, eventually, export_movie, insert_file,
                     insert_image, open_document, open_text_box, shape_to_animate)
from driver import JourneyFailure, extents, is_showing, node_name, role_name, wait_until


# The stage's default size and colour (Movie defaults of a fresh profile).
STAGE_SIZE = (400, 300)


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
    eventually(lambda: c.canvas_black_share(c.grab()) < 0.01, 10, what="the grown canvas to be painted")
    shot = s.screenshot("window-grown")
    black = c.canvas_black_share(shot)
    c.check(black < 0.01, f"after the window grew {black:.0%} of the canvas is left black (unpainted)")

    # Zoom in twice and back to 100 %: the picture follows the zoom.
    before = c.stage_box(shot)
    s.click(s.find(s.frame, "push button", "Zoom in"))
    s.click(s.find(s.frame, "push button", "Zoom in"))
    wait_until(lambda: node_name(zoom) != "100%", 5, what="the zoom label to change")

    def zoomed_as_labelled(box):
        want_w = STAGE_SIZE[0] * int(node_name(zoom).rstrip("%")) / 100
        return abs(box[2] - min(want_w, extents(c.stage_viewport())[2])) <= 6 or box[2] > before[2] + 20
    if before is not None:
        eventually(lambda: zoomed_as_labelled(c.stage_box() or (0, 0, 0, 0)), 10,
                   what="the stage to be painted at the new zoom")
    shot = s.screenshot("zoomed-in")
    zoomed = c.stage_box(shot)
    percent = int(node_name(zoom).rstrip("%"))
    if c.check(zoomed is not None and before is not None, "no stage painted after zooming in"):
        c.check(zoomed_as_labelled(zoomed),
                f"at {percent} % the stage is painted {zoomed[2]} wide (was {before[2]} at 100 %)")
    c.check(c.canvas_black_share(shot) < 0.01, "after zooming part of the canvas is left black")
    s.click(s.find(s.frame, "push button", "Zoom to 100%"))
    wait_until(lambda: node_name(zoom) == "100%", 5, what="the zoom to return to 100 %")
    eventually(lambda: abs((c.stage_box() or (0, 0, 0, 0))[2] - STAGE_SIZE[0]) <= 3, 10,
               what="the stage to be painted at 100 % again")
    back = c.stage_box(s.screenshot("zoom-100"))
    c.check(back is not None and abs(back[2] - STAGE_SIZE[0]) <= 3,
            f"back at 100 % the stage is painted {back and back[2]} wide")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


# ---------------------------------------------------------------- save and reopen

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
    open_text_box(c, c.stage_point(0.55, 0.1), c.stage_point(0.9, 0.25))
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
    open_document(c, "banner.zva")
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

    def open_dialog():
        """The Open dialog, once it shows; "Save changes" questions before it
        are answered No."""
        box = s.message_box(timeout=0)
        if box is not None and any("Save changes" in t for t in s.texts(box)):
            questions.append(" | ".join(s.texts(box)))
            s.screenshot("save-changes")
            s.press_button(box, "No")
            wait_until(lambda: box not in s.windows() or not is_showing(box), 10, what="the question to close")
        return any(re.search("Open", node_name(w)) for w in s.windows() if w != s.frame and role_name(w) == "dialog")
    eventually(open_dialog, 20, what="the Open dialog")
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


# ---------------------------------------------------------------- a truncated image

def journey_truncated_image(c):
    """Insert > Image of a PNG cut off in its pixel data (its header still
    reads): one message naming the file with the decoder's reason, the
    document not marked modified, and saved again it is byte for byte the
    file saved before."""
    noise = random.Random(80)
    picture = Image.new("RGB", (96, 96))
    picture.putdata([tuple(noise.randrange(256) for _ in range(3)) for _ in range(96 * 96)])
    whole = c.path("whole.png")
    picture.save(whole)
    with open(whole, "rb") as f:
        data = f.read()
    truncated = c.path("truncated.png")
    with open(truncated, "wb") as f:
        f.write(data[:300])
    s = c.start()
    draw_rectangle(c)
    before = c.save_as("before.zva")
    title = s.title()
    c.check(not title.endswith("*"), f"after Save As the title is '{title}'")

    s.menu("Insert", "Image...")
    s.file_dialog("Image|Open|Insert", truncated)
    for w in s.windows():
        if node_name(w) == "Import Image":
            s.read_window(w)
            s.press_button(w, "OK")
    found = c.messages(timeout=3.0)
    s.screenshot("truncated-image")
    c.check(len(found) == 1, f"inserting a truncated PNG gave {len(found)} messages: {found}")
    if found:
        c.check("truncated.png" in found[0], f"the message does not name the file: {found[0]}")
        c.check("ends early" in found[0], f"the message gives not the decoder's reason: {found[0]}")
    c.check(s.title() == title, f"after the failed insert the title is '{s.title()}', was '{title}'")
    after = c.save_as("after.zva")
    with open(before.path, "rb") as f:
        first = f.read()
    with open(after.path, "rb") as f:
        second = f.read()
    c.check(first == second, "saved after the failed insert, the document differs from the one saved before "
                             f"(streams {differing(content(before), content(after))})")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


# ---------------------------------------------------------------- reasons of failed opens

def resource_label_names(s, name):
    """Whether the resource tab's label (above its thumbnails or player)
    names the file: its current folder or movie."""
    try:
        s.find(s.frame, "label", name, timeout=1, showing=False)
        return True
    except JourneyFailure:
        return False


def journey_open_reasons(c):
    """File > Open of files that cannot be opened, each message with the
    reason the reader or the system gave: random bytes named .swf (taken
    apart for the resource panel, which then does not keep the file as its
    movie, also after a restart), a document the user may not read, and a
    damaged document; the last two say different things."""
    bad_movie = c.path("random.swf")
    with open(bad_movie, "wb") as f:
        f.write(random.Random(81).randbytes(4096))
    locked = c.path("locked.zva")
    damaged = c.path("damaged.zva")
    for path, seed in ((locked, 82), (damaged, 83)):
        with open(path, "wb") as f:
            f.write(random.Random(seed).randbytes(8192))
    os.chmod(locked, 0)
    # The superuser reads every file: the program runs without that power.
    prefix = None
    if os.geteuid() == 0:
        prefix = ["setpriv", "--bounding-set", "-dac_override,-dac_read_search",
                  "--inh-caps", "-dac_override,-dac_read_search"]
    s = c.start(prefix=prefix)
    c.save_as("kept.zva")
    title = s.title()

    s.menu("File", "Open...")
    s.file_dialog("Open", bad_movie)
    dialog = s.window("^Import SWF$", 30)
    s.click(s.find(dialog, "radio button", "Parse the file and import the parts."))
    s.press_button(dialog, "OK")
    found = c.messages(timeout=5.0)
    s.screenshot("random-swf")
    c.check(len(found) == 1, f"opening a random-bytes movie gave {len(found)} messages: {found}")
    if found:
        c.check("random.swf" in found[0], f"the message does not name the file: {found[0]}")
        c.check("Shockwave Flash" in found[0], f"the message does not say the file is no movie: {found[0]}")
    c.check(s.title() == title, f"after the random-bytes movie the title is '{s.title()}', was '{title}'")
    c.check(not resource_label_names(s, "random.swf"),
            "the resource panel shows the random-bytes movie as its current one")

    texts = {}
    for path in (locked, damaged):
        name = os.path.basename(path)
        s.menu("File", "Open...")
        s.file_dialog("Open", path)
        found = c.messages(timeout=3.0)
        s.screenshot(f"open-{name}")
        c.check(len(found) == 1, f"opening {name} gave {len(found)} messages: {found}")
        if found:
            c.check(name in found[0], f"the message does not name the file: {found[0]}")
            texts[name] = found[0].replace(path, "")
        c.check(s.title() == title, f"after opening {name} the title is '{s.title()}', was '{title}'")
    if texts.get("locked.zva"):
        c.check("Permission denied" in texts["locked.zva"],
                f"the unreadable document's message gives not the system's reason: {texts['locked.zva']}")
    if texts.get("locked.zva") and texts.get("damaged.zva"):
        c.check(texts["locked.zva"] != texts["damaged.zva"],
                f"an unreadable and a damaged document get the same message: {texts['damaged.zva']}")
        c.check("Permission denied" not in texts["damaged.zva"],
                f"the damaged document's message says: {texts['damaged.zva']}")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")

    # The next start: the resource panel is not on the random-bytes movie.
    profile = os.path.join(s.profile, "config", "Kalimbrex", "Vandrel Tavisto.ini")
    with open(profile, encoding="utf-8", errors="replace") as f:
        kept = f.read().lower()
    # The folder is kept as bytes: as text or as hexadecimal digits.
    c.check("random.swf" not in kept and b"random.swf".hex() not in kept.replace(" ", ""),
            "the profile keeps the random-bytes movie")
    s = c.start(name="restart")
    s.screenshot("restarted")
    c.check(not resource_label_names(s, "random.swf"),
            "after a restart the resource panel shows the random-bytes movie")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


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
        def coloured(shot):
            box = c.stage_box(shot)
            if box is None:
                return 0
            x, y, w, h = box
            with Image.open(shot) as image:
                stage = image.convert("RGB").crop((x + 3, y + 3, x + w - 3, y + h - 3))
            # A pixel is coloured when its channels lie more than 60 apart.
            red, green, blue = stage.split()
            spread = ImageChops.subtract(ImageChops.lighter(ImageChops.lighter(red, green), blue),
                                         ImageChops.darker(ImageChops.darker(red, green), blue))
            return sum(spread.histogram()[61:])
        eventually(lambda: coloured(c.grab()) > 20, 10, what="the movie to be painted on the stage")
        return coloured(c.session.screenshot(label))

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


# ---------------------------------------------------------------- imports that look like their source

def shape_tags(movie):
    """(code, bounds, fill count, line count) of every shape tag of a movie,
    sprites included; the counts of the first style arrays, -1 for the line
    count behind a fill it cannot read."""
    found = []

    def rect(data, pos):
        r = readers.BitReader(data, pos)
        n = r.read(5)
        values = [r.read(n, True) for _ in range(4)]
        return values, r.end()

    def walk(tags):
        for code, data in tags:
            if code == 39 and len(data) > 4:
                walk(readers.read_tags(data, 4))
            if code not in (2, 22, 32, 83) or len(data) < 4:
                continue
            bounds, pos = rect(data, 2)
            if code == 83:
                pos = rect(data, pos)[1] + 1
            rgba = code in (32, 83)

            def count(at):
                n = data[at]
                if n == 0xFF and code != 2:
                    return struct.unpack_from("<H", data, at + 1)[0], at + 3
                return n, at + 1
            fills, pos = count(pos)
            lines = -1
            try:
                for _ in range(fills):
                    kind = data[pos]
                    pos += 1
                    if kind == 0:
                        pos += 4 if rgba else 3
                    elif kind in (0x10, 0x12, 0x13):
                        pos = readers.read_matrix(data, pos)[1]
                        pos += 1 + (data[pos] & 0x0F) * (5 if rgba else 4) + (2 if kind == 0x13 else 0)
                    elif 0x40 <= kind <= 0x43:
                        pos = readers.read_matrix(data, pos + 2)[1]
                    else:
                        raise IndexError(kind)
                lines = count(pos)[0]
            except IndexError:
                pass
            found.append((code, bounds, fills, lines))
    walk(movie.tags)
    return found


def journey_import_looks(c):
    """Drawings and movies of other programs come in looking as they do
    there. Inkscape's EMF of the corpus scene (recorded for a 1200-dpi
    device) comes in at the scene's size of 400 by 300 pixels, not twelve
    times larger; the scene's SVG keeps the orange its style element gives
    the star by id and the translucency of its circle, in the saved document
    and the exported movie; FreeHEP's movie of shapes drawn under a clipping
    shape (all of them DefineShape4) keeps every shape's fills and lines."""
    corpus = c.corpus
    if not corpus or not os.path.isdir(corpus):
        raise JourneyFailure(f"no corpus folder ({corpus!r}); set TESSEL_CORPUS_DIR")
    emf = os.path.join(corpus, "metafile", "scene_inkscape.emf")
    svg = os.path.join(corpus, "svg", "scene.svg")
    swf = os.path.join(corpus, "swf-other-writers", "misc", "TestShapes.swf")
    s = c.start()

    def import_file(path, label):
        s.menu("File", "Import...")
        s.file_dialog("Import|Open", path)
        if path.endswith(".swf"):
            dialog = s.window("^Import SWF$", 30)
            s.click(s.find(dialog, "radio button", "Import the file as a whole movie clip."))
            s.press_button(dialog, "OK")
            wait_until(lambda: dialog not in s.windows() or not is_showing(dialog), 10, what="Import SWF to close")
        found = c.messages(timeout=2.0)
        c.check(not found, f"importing {os.path.basename(path)} gave: {found}")
        return s.screenshot(f"imported-{label}")

    # The EMF alone, so that the exported shapes are its own.
    import_file(emf, "emf")
    movie = readers.Swf(export_movie(c, "emf.swf"))
    shapes = shape_tags(movie)
    if c.check(shapes, "the exported EMF holds no shape"):
        left = min(b[0] for _, b, _, _ in shapes)
        right = max(b[1] for _, b, _, _ in shapes)
        top = min(b[2] for _, b, _, _ in shapes)
        bottom = max(b[3] for _, b, _, _ in shapes)
        width, height = (right - left) / 20.0, (bottom - top) / 20.0
        c.check(300 <= width <= 420 and 220 <= height <= 320,
                f"the EMF's shapes span {width:.0f} by {height:.0f} pixels, not about the scene's 400 by 300")

    s.menu("File", "New")
    c.messages(timeout=1.0)
    import_file(svg, "svg")
    # The movie's clipping shape (a black square over the whole drawing)
    # only clips: the stage shows the drawing, not the square.
    black = c.canvas_black_share(import_file(swf, "swf"))
    c.check(black < 0.4, f"the imported movie shows as a black square ({black:.0%} of the canvas black)")
    saved = c.save_as("imported.zva")
    library = b"".join(data for name, data in saved.streams.items() if name.startswith("Lib/S"))
    # Solid fills as saved: the fill type 1 and the colour's R, G, B, A.
    orange = struct.pack("<i", 1) + bytes((0xFF, 0xA5, 0x00, 0xFF))
    translucent = struct.pack("<i", 1) + bytes((0x00, 0xAA, 0xFF, 153))
    c.check(orange in library, "the star has not the orange its style element gives its id")
    c.check(translucent in library, "the circle's fill lost its opacity of 0.6")
    movie = readers.Swf(export_movie(c, "imported.swf"))
    shapes = shape_tags(movie)
    empty = [(code, bounds) for code, bounds, fills, lines in shapes if fills == 0 and lines == 0]
    c.check(len(shapes) > 40, f"the exported movie holds only {len(shapes)} shapes")
    c.check(not empty, f"{len(empty)} exported shapes have neither fills nor lines: {empty[:3]}")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


def double_loop_svg(path, segments):
    """A black path of `segments` straight pieces that runs twice round the
    drawing's middle, the second time on a wavy radius that crosses the
    first: the middle is enclosed twice, the wave's lobes once."""
    half = segments // 2
    points = []
    for loop in range(2):
        for i in range(half):
            angle = 2 * math.pi * i / half
            radius = 100 if loop == 0 else 100 + 10 * math.sin(9 * angle)
            points.append(f"{200 + radius * math.cos(angle):.3f},{150 + radius * math.sin(angle):.3f}")
    with open(path, "w", encoding="utf-8") as f:
        f.write("<svg xmlns='http://www.w3.org/2000/svg' width='400' height='300'>"
                f"<path fill='black' d='M{' L'.join(points)}Z'/></svg>\n")


def filled_share(picture):
    """Of the pixels inside the box round the dark pixels, the share that is
    dark: about 0.78 for a filled round middle, far less for a ring."""
    grey = picture.convert("L")
    dark = grey.point(lambda v: 255 if v < 128 else 0)
    box = dark.getbbox()
    if box is None:
        return 0.0, None
    count = sum(1 for v in dark.crop(box).getdata() if v)
    return count / ((box[2] - box[0]) * (box[3] - box[1])), box


def journey_large_svg_path(c):
    """A path of 20,000 pieces that runs twice round its middle comes in
    filled as rsvg-convert draws it, middle and all, without a message; saved
    and opened again, its exported animated GIF shows it so."""
    svg = c.path("double-loop.svg")
    double_loop_svg(svg, 20000)
    expected_png = c.path("double-loop-rsvg.png")
    subprocess.run(["rsvg-convert", "-o", expected_png, svg], check=True)
    with Image.open(expected_png) as drawn:
        flat = Image.new("RGB", drawn.size, "white")
        flat.paste(drawn, mask=drawn.convert("RGBA").split()[3])
        expected, _ = filled_share(flat)
    s = c.start()
    s.menu("File", "Import...")
    s.file_dialog("Import|Open", svg)
    found = c.messages(timeout=5.0)
    c.check(not found, f"importing the path gave: {found}")
    s.screenshot("imported-double-loop")
    c.save_as("double-loop.zva")
    # The saved document, opened again, is what is exported.
    open_document(c, "double-loop.zva")
    s.screenshot("reopened-double-loop")
    gif = export_movie(c, "double-loop.gif")
    with Image.open(gif) as image:
        image.seek(0)
        share, box = filled_share(image.convert("RGB"))
    c.check(box is not None, "the exported GIF shows nothing of the path")
    # The ring alone (the middle left empty) fills well under half its box.
    c.check(abs(share - expected) < 0.03,
            f"the exported GIF fills {share:.2f} of the path's box, rsvg-convert {expected:.2f}")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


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


def journey_swf_scripts_replay(c):
    """A movie of another compiler whose frame actions the decompiler once
    printed so that they compiled to other behaviour (a register reset to
    undefined in a loop, a property index read from a variable, stores to
    this and _root): imported as a movie clip, the saved document holds the
    forms that compile to the same actions, and the exported movie traces
    what the original does. Then a movie whose loop no printed form plays
    alike: its script says the movie keeps its byte code, and the movie
    exported after the import and after the document is opened again
    traces what the original does."""
    blocks = [bytes.fromhex(h) for h in (
        # function f() { for (var i = 0; i < 2; ++i) { var v = undefined; if (i == 0) v = 1; trace(v); } } f();
        # with i and v in registers 1 and 2
        "9B 06 00 66 00 00 00 5B 00 96 05 00 07 00 00 00 00 87 01 00 01 17 96 07 00 04 01 07 02 00 00 00 48 12 9D"
        " 02 00 3D 00 96 01 00 03 87 01 00 02 17 96 07 00 04 01 07 00 00 00 00 49 12 9D 02 00 0D 00 96 05 00 07 01"
        " 00 00 00 87 01 00 02 17 96 02 00 04 02 26 96 02 00 04 01 50 87 01 00 01 17 99 02 00 B2 FF 96 08 00 07 00"
        " 00 00 00 00 66 00 3D 17 00",
        # var i = 6; trace(getProperty("/", i));
        "96 08 00 00 69 00 07 06 00 00 00 3C 96 06 00 00 2F 00 00 69 00 1C 22 26 00",
        # this = "a"; _root = "b"; as the first player's compiler wrote them
        "96 09 00 00 74 68 69 73 00 00 61 00 1D 96 0A 00 00 5F 72 6F 6F 74 00 00 62 00 1D 00")]
    movie = c.path("replay.swf")
    swf_with_frame_actions(movie, blocks, version=6)
    s = c.start(movie)
    dialog = s.window("^Import SWF$", 30)
    s.click(s.find(dialog, "radio button", "Import the file as a whole movie clip."))
    s.press_button(dialog, "OK")
    wait_until(lambda: dialog not in s.windows() or not is_showing(dialog), 10, what="Import SWF to close")
    found = c.messages(timeout=2.0)
    c.check(not found, f"importing the movie gave: {found}")
    s.screenshot("imported")
    document = c.save_as("replay.zva")
    for text in ("var _loc2 = undefined;", 'getProperty("/", eval("i"))', 'set("this", "a");', 'set("_root", "b");'):
        c.check(document.holds_text(text), f"the saved document does not hold {text!r}")
    for text in ("var _loc2;", '_root = "b"', 'this = "a"'):
        c.check(not document.holds_text(text), f"the saved document still holds {text!r}")
    from scripts import play_traces
    exported = export_movie(c, "replay-export.swf")
    traces = play_traces(c, exported, "100")
    if traces is None:
        c.fail("the movie player could not run the exported movie")
    else:
        c.check(traces[:3] == ["1", "undefined", "100"], f"the exported movie traced {traces}")

    # Byte code no printed loop plays alike: the import keeps it, and the
    # movie exported plays as the original, also from the document opened
    # again.
    uneven = c.path("uneven.swf")
    swf_with_frame_actions(uneven, [uneven_for_in()], version=6)
    s.menu("File", "New")
    c.messages(timeout=1.0)
    s.menu("File", "Import...")
    s.file_dialog("Import|Open", uneven)
    dialog = s.window("^Import SWF$", 30)
    s.click(s.find(dialog, "radio button", "Import the file as a whole movie clip."))
    s.press_button(dialog, "OK")
    wait_until(lambda: dialog not in s.windows() or not is_showing(dialog), 10, what="Import SWF to close")
    found = c.messages(timeout=2.0)
    c.check(not found, f"importing uneven.swf gave: {found}")
    document = c.save_as("uneven.zva")
    c.check(document.holds_text("the movie keeps this script's byte code"),
            "the saved document's script does not say that the movie keeps its byte code")
    expected = ["pass", "f", "after"]
    traces = play_traces(c, uneven, "after")
    c.check(traces == expected, f"the original uneven.swf traced {traces}")
    traces = play_traces(c, export_movie(c, "uneven-export.swf"), "after")
    c.check(traces == expected, f"the movie exported after the import traced {traces}, the original {expected}")
    open_document(c, "uneven.zva")
    traces = play_traces(c, export_movie(c, "uneven-reopened.swf"), "after")
    c.check(traces == expected, f"the movie exported from the document opened again traced {traces}")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


def uneven_for_in():
    """function f() { trace("f"); } c = true; o = {a: 1, b: 2};
    for (k in o) { trace("pass"); if (c) f(); } trace("after"); stop();
    where the call's value stays on the stack in one branch only: the
    player takes it as the next name, which ends the loop after one pass."""
    def push(*values):
        data = b""
        for v in values:
            if v is None:
                data += b"\x02"
            elif v is True:
                data += b"\x05\x01"
            elif isinstance(v, int):
                data += b"\x07" + struct.pack("<i", v)
            elif isinstance(v, tuple):  # a register
                data += b"\x04" + bytes([v[0]])
            else:
                data += b"\x00" + v.encode() + b"\x00"
        return action(0x96, data)

    def action(code, data=b""):
        return bytes([code]) + (struct.pack("<H", len(data)) + data if code >= 0x80 else b"")

    def branch(code, offset):
        return action(code, struct.pack("<h", offset))

    call = push(0, "f") + action(0x3D)
    body = push("pass") + action(0x26) + push("c") + action(0x1C) + action(0x12) + branch(0x9D, len(call)) + call
    cleanup = push(None) + action(0x49) + action(0x12) + branch(0x9D, -11)
    one = push("k", (0,)) + action(0x1D) + body
    test = action(0x87, b"\x00") + push(None) + action(0x49) + branch(0x9D, len(one) + 5 + len(cleanup))
    loop = push("o") + action(0x1C) + action(0x55) + test + one + branch(0x99, -(len(test) + len(one) + 5)) + cleanup
    f = push("f") + action(0x26)
    return (action(0x9B, b"f\x00" + struct.pack("<HH", 0, len(f))) + f
            + push("c", True) + action(0x1D)
            + push("o", 0, "Object") + action(0x40) + action(0x1D)
            + push("o") + action(0x1C) + push("a", 1) + action(0x4F)
            + push("o") + action(0x1C) + push("b", 2) + action(0x4F)
            + loop + push("after") + action(0x26) + action(0x07) + b"\x00")


# ---------------------------------------------------------------- SWF parts into the resource cache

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
    if dropped:
        eventually(lambda: not any(role_name(w) != "frame" for w in s.windows()), 5,
                   what="the folder tree to close")
    c.check(s.title() == title, f"the parts import changed the title to '{s.title()}' (marked modified?)")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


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
    """An MP3 sound inserts, saves and exports as MP3, also into an AVI
    whose sound lasts as long as its pictures; an MP3 whose frames carry
    random bytes inserts without harm (the program neither crashes nor
    reports a sanitizer error) and leaves the document usable."""
    good = write_mp3(c, "tone.mp3")
    hostile = write_mp3(c, "hostile.mp3", hostile=True)
    s = c.start()
    insert_file(c, ("Insert", "Sound..."), good, "Sound|Open|Insert")
    c.check(not c.messages(timeout=1.5), "inserting an MP3 sound gave a message")
    eventually(lambda: s.title().endswith("*"), 5, what="the sound to mark the document modified")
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
    # As AVI: the sound's stream lasts as long as the pictures', to a frame.
    video, audio, rate = readers.avi_durations(export_movie(c, "sounds.avi"))
    if c.check(video and audio and rate, f"the AVI's streams last {video} s (video) and {audio} s (audio)"):
        c.check(abs(audio - video) <= 1 / rate,
                f"the AVI's sound lasts {audio:.3f} s, its pictures {video:.3f} s (a frame is {1 / rate:.3f} s)")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")
