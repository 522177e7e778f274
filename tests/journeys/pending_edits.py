"""What a user is still typing when a command writes or drops the document:
a text on the stage whose edit was not ended, new or one already in the
document, and a colour typed into the Fill page's Hex field without Enter.
Each file a command writes holds what the screen shows, and every way of
dropping the document asks first."""
import ctypes
import os
import subprocess
import time

import readers
from component_labels import embedded_fonts
from context import draw_rectangle, eventually, export_movie, holds_colour, open_text_box, private_temp_files
from drawing import glyph_pixel
from driver import JourneyFailure, is_enabled, is_showing, scaled, wait_until
from templates_and_wizards import publish_movie

TYPED_FILL = "123456"
# The message box's Cancel and Yes buttons, in English and German.
CANCEL = ("Cancel", "&Cancel", "Abbrechen", "&Abbrechen")
YES = ("Yes", "&Yes", "Ja", "&Ja")


def letters_of(movie):
    """Every letter the movie's embedded fonts hold."""
    return {chr(code) for _, (_, glyphs) in embedded_fonts(movie).items() for code in glyphs}


def written_anew(path, before):
    """Whether path was written since its modification time before (None: it
    did not exist)."""
    return os.path.exists(path) and os.path.getsize(path) > 0 and os.stat(path).st_mtime_ns != before


def mtime(path):
    return os.stat(path).st_mtime_ns if os.path.exists(path) else None


def saved_state(path, before, labels):
    """What a save left at path, for a failed check: whether the file is
    there, whether it was written since its modification time before, and
    which of the texts typed (labels) and library elements it holds."""
    name = os.path.basename(path)
    if not os.path.exists(path):
        return f"{name} does not exist"
    now = os.stat(path)
    written = "written anew" if now.st_mtime_ns != before else "not written"
    try:
        document = readers.Document(path)
    except (OSError, ValueError) as error:
        return f"{name} was {written} (modified {now.st_mtime_ns}, before {before}), unreadable: {error}"
    held = [label for label in labels if document.holds_text(label)]
    return (f"{name} was {written} (modified {now.st_mtime_ns}, before {before}; {now.st_size} bytes), holding"
            f" the texts {held} of {labels} and the library {document.element_types()}")


def send_close(s, title=r"^Vandrel Tavisto - \["):
    """Asks the window whose title matches to close as a window manager's
    close button does (there is none here): WM_PROTOCOLS with
    WM_DELETE_WINDOW sent to it."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title], capture_output=True, text=True,
                           env=s.env).stdout.split()
    if not found:
        raise JourneyFailure(f"no X window titled '{title}'")
    window = int(found[0])
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]

    display = x11.XOpenDisplay(s.env["DISPLAY"].encode())
    if not display:
        raise JourneyFailure(f"cannot open the X display {s.env['DISPLAY']}")
    try:
        event = Event()
        event.message.type = 33  # ClientMessage
        event.message.window = window
        event.message.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.message.format = 32
        event.message.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


def journey_pending_edits(c):
    """Texts typed with the Text tool whose edit is never ended, then:
    Ctrl+S of the untitled document (its Save dialog), the toolbar's Save,
    File > Save As (an existing text edited), File > Export Movie, File >
    Publish (an existing text edited) and File > Preview each write the
    text; Undo after the save takes the text away as one step. "#123456"
    typed into the Fill page's Hex field without Enter is in what File >
    Save As writes, and another one typed makes Ctrl+O ask whether to save
    after its Open dialog. With a text being typed, File > Exit, Ctrl+Q,
    Ctrl+N, Ctrl+O and the window's close ask whether to save (Cancel keeps
    the program, the edit ended as one step that Undo takes back); Yes to
    the close saves the text."""
    s = c.start()
    texts = {}

    def type_new(label, fy):
        """A box of the Text tool at fy of the stage's height, the label
        typed into it; the edit goes on."""
        c.choose_tool("Text")
        a, b = c.stage_point(0.05, fy), c.stage_point(0.45, fy + 0.12)
        open_text_box(c, a, b)
        s.type_text(label)
        texts[label] = (a, b)
        s.screenshot(f"typing {label}")

    def type_into(label, letter):
        """The text typed as label edited again with the Text tool: a click
        on one of its glyphs, End and a letter; the edit goes on."""
        c.choose_tool("Text")
        a, b = texts[label]
        shot = s.screenshot(f"before editing {label}")
        at = glyph_pixel(shot, (a[0], a[1], b[0], b[1]))
        if at is None:
            raise JourneyFailure(f"the canvas shows no glyph of the text '{label}'")
        area = (a[0] - 6, a[1] - 6, b[0] - a[0] + 12, b[1] - a[1] + 12)
        before = s.look(area)
        s.move(*at)
        s.xdotool("click", 1)
        c.repainted(area, before, what=f"the text '{label}' to be edited in its box")
        s.keys("End")
        s.type_text(letter)
        s.screenshot(f"typing {letter} after {label}")

    def shortcut(*keys):
        s.focus_window(s.frame)
        s.move(*c.stage_point(0.9, 0.95))
        s.keys(*keys)

    # Ctrl+S of the untitled document: its Save dialog, and the file holds
    # the text; the title shows it saved.
    typed = c.path("typed.zva")
    type_new("Abc", 0.05)
    shortcut("ctrl+s")
    s.file_dialog("Save", typed)
    wait_until(lambda: written_anew(typed, None) and "typed.zva" in s.title(), 30, what="Ctrl+S to write typed.zva")
    saved = readers.Document(typed)
    c.check(saved.holds_text("Abc"), f"Ctrl+S of a text being typed saved no 'Abc' (library {saved.element_types()})")
    c.check(eventually(lambda: not s.title().endswith("*"), 5) is not None,
            f"after Ctrl+S the title '{s.title()}' still marks the document modified")

    # Undo: the text as one step, back to the empty document.
    s.menu("Edit", "Undo")
    c.modified("Undo of the text")
    undone = c.save_as("undone.zva")
    c.check(not undone.holds_text("Abc") and not undone.element_types(),
            f"one Undo after the save left the text: library {undone.element_types()}")
    s.menu("Edit", "Redo")
    c.modified("Redo of the text")

    # The toolbar's Save, with a second text being typed.
    type_new("Def", 0.25)
    before = mtime(c.path("undone.zva"))
    save = s.find(s.frame, "push button", "Save", what="the toolbar's Save button")
    s.click(save)
    document_path = c.path("undone.zva")
    wait_until(lambda: written_anew(document_path, before), 30, what="the toolbar's Save to write undone.zva")
    saved = readers.Document(document_path)
    c.check(saved.holds_text("Abc") and saved.holds_text("Def"),
            f"the toolbar's Save of a text being typed: 'Abc' saved {saved.holds_text('Abc')}, "
            f"'Def' saved {saved.holds_text('Def')}")

    # File > Save As, an existing text edited.
    type_into("Abc", "Z")
    edited = c.save_as("edited.zva")
    c.check(edited.holds_text("AbcZ"), "File > Save As while 'Z' is typed after 'Abc' saved no 'AbcZ'")
    c.check(eventually(lambda: not s.title().endswith("*"), 5) is not None,
            f"after Save As the title '{s.title()}' still marks the document modified")

    # File > Export Movie, a new text being typed: the movie embeds its
    # letters, and the document is marked modified by the ended edit.
    type_new("Ghi", 0.45)
    movie = readers.Swf(export_movie(c, "typed.swf"))
    letters = letters_of(movie)
    c.check(set("GhiAbcZDef") <= letters,
            f"the movie exported while 'Ghi' is typed embeds the letters {sorted(letters)}")
    c.check(eventually(lambda: s.title().endswith("*"), 5) is not None,
            f"after the export of a text being typed the title '{s.title()}' shows no change")

    # File > Publish, an existing text edited.
    type_into("Def", "Y")
    published = c.path("published.swf")
    publish_movie(s, published)
    letters = letters_of(readers.Swf(published))
    c.check("Y" in letters, f"the movie published while 'Y' is typed after 'Def' embeds the letters {sorted(letters)}")

    # File > Preview, a new text being typed: the movie it plays embeds the
    # text's letters.
    type_new("Jkl", 0.65)
    # The preview's movie goes beside the export or the document, or into
    # the program's temporary folder.
    def previews():
        found = [c.path(name) for name in os.listdir(c.work) if name.startswith("~preview")]
        return set(found + private_temp_files(c, "~preview"))
    previews_before = previews()
    s.menu("File", "Preview")
    preview = s.window("^Preview", 30)
    s.screenshot("preview")

    def preview_movie():
        for path in sorted(previews() - previews_before):
            if path.endswith(".swf"):
                try:
                    return readers.Swf(path)
                except (OSError, ValueError):
                    return None
        return None
    shown = wait_until(preview_movie, 30, what="the preview's movie beside the document")
    letters = letters_of(shown)
    c.check(set("Jkl") <= letters, f"the preview of 'Jkl' being typed plays a movie with the letters {sorted(letters)}")
    # The preview window lies over the stage: closed.
    send_close(s, "^Preview")
    wait_until(lambda: preview not in s.windows() or not is_showing(preview), 20, what="the preview to close")

    # Each way of dropping the document asks while something is typed;
    # Cancel keeps it with the edit ended, and Undo takes that step back.
    def asks(how, start, act, answer=CANCEL):
        start()
        act()
        box = s.message_box(timeout=15)
        texts_shown = s.texts(box) if box is not None else []
        s.screenshot(f"asked on {how}")
        if not c.check(box is not None and any("coloured.zva" in t for t in texts_shown),
                       f"{how}, with something typed, did not ask to save (message {texts_shown})"):
            return False
        s.press_button(box, answer)
        return True

    def kept(how):
        wait_until(lambda: not s.message_box(timeout=0), 10, what="the question to close")
        c.check(s.alive() and eventually(lambda: s.title().endswith("*"), 5) is not None,
                f"after {how} and Cancel the title '{s.title() if s.alive() else ''}' shows no change")
        s.menu("Edit", "Undo")
        c.check(eventually(lambda: not s.title().endswith("*"), 5) is not None,
                f"after {how}, Cancel and one Undo the title '{s.title()}' still marks a change")

    def open_typed():
        shortcut("ctrl+o")
        s.file_dialog("Open", typed)

    # A colour typed into the Fill page's Hex field, no Enter: Save As
    # writes it.
    draw_rectangle(c, 0.6, 0.3, 0.3, 0.3)
    tab = s.find(s.frame, "page tab", "Object", timeout=10, what="the properties panel's Object tab")
    eventually(lambda: is_enabled(tab), 5, what="the Object tab for the selected rectangle")
    c.open_tab(tab)
    c.open_tab(s.find(s.frame, "page tab", "Fill", what="the rectangle's Fill page"))
    hex_field = c.control("Hex")
    if hex_field is None:
        raise JourneyFailure("the Fill page has no Hex field")
    s.click(hex_field)
    s.keys("ctrl+a")
    s.type_text("#" + TYPED_FILL)
    eventually(lambda: any(TYPED_FILL in text.lower() for text in s.texts(hex_field)), 5,
               what=f"the Hex field to show #{TYPED_FILL}")
    s.screenshot("hex-typed")
    coloured = c.save_as("coloured.zva")
    c.check(any(name.startswith("Lib") and holds_colour(data, TYPED_FILL) for name, data in coloured.streams.items()),
            f"File > Save As while #{TYPED_FILL} is typed in the Hex field saved the rectangle without it")
    c.check(eventually(lambda: not s.title().endswith("*"), 5) is not None,
            f"after Save As of the typed colour the title '{s.title()}' still marks the document modified")

    # Another colour typed, and Ctrl+O: the Open dialog comes first, the
    # question after it.
    def type_colour():
        s.click(hex_field)
        s.keys("ctrl+a")
        s.type_text("#654321")
        eventually(lambda: any("654321" in text.lower() for text in s.texts(hex_field)), 5,
                   what="the Hex field to show #654321")
    if asks("Ctrl+O with a colour typed", type_colour, open_typed):
        kept("Ctrl+O with a colour typed")

    for how, start, act in (
            ("File > Exit", lambda: type_new("Mno", 0.82), lambda: s.menu("File", "Exit")),
            ("Ctrl+Q", lambda: type_into("Ghi", "X"), lambda: shortcut("ctrl+q")),
            ("Ctrl+N", lambda: type_new("Pqr", 0.82), lambda: shortcut("ctrl+n")),
            ("Ctrl+O", lambda: type_into("Jkl", "W"), open_typed)):
        if asks(how, start, act):
            kept(how)

    # The window's close, and Yes: the text typed is saved, and the program
    # ends.
    document_path = c.path("coloured.zva")
    before = mtime(document_path)
    answered = len(s.answers())
    if asks("closing the window", lambda: type_new("Stu", 0.82), lambda: send_close(s), YES):
        end = time.monotonic() + scaled(30)
        while s.alive() and time.monotonic() < end:
            time.sleep(0.2)
        given = [button for button, _ in s.answers()[answered:]]
        c.check(given == ["Yes"], f"the question on closing the window was answered {given}, not Yes")
        c.check(not s.alive(), "Yes to the question on closing the window left the program running")
        c.check(written_anew(document_path, before) and readers.Document(document_path).holds_text("Stu"),
                "Yes to the question on closing the window did not save the text 'Stu' being typed: the program"
                f" was answered {given}; {saved_state(document_path, before, list(texts))}")
    if s.alive():
        code = s.quit()
        c.check(code == 0, f"the program exited with status {code}")
    else:
        c.check(s.process.returncode == 0, f"the program exited with status {s.process.returncode}")
