"""A text edited after its document was saved and opened again in a new
start of the program: each edit with the Text tool reaches the saved
document, and the text's box keeps the width it was drawn with."""
import struct

import readers
from context import eventually, open_text_box
from drawing import glyph_pixel
from driver import JourneyFailure

# The bit of a text's saved line count that says its box is kept as drawn.
KEPT_BOX = 0x40000000


def text_box(document, text):
    """Where the saved document keeps text as a text of one line of one run:
    the text's box (left, right, top, bottom; twips) and its line count as
    saved (the kept-box bit included), or None when no text holds it so. A
    run is its format (a face, seven 32-bit values, a link URL and target,
    each string a 32-bit length and its bytes) and its text; the line before
    it is nine 32-bit values and its run count, and before the line stand
    the box and the line count."""
    wanted = text.encode("latin-1")
    for name, data in document.streams.items():
        if not name.startswith("Lib/"):
            continue
        for start in range(60, len(data) - 4):
            face_length = struct.unpack_from("<I", data, start)[0]
            if not 0 < face_length <= 64:
                continue
            pos = start + 4
            face = data[pos:pos + face_length]
            if len(face) != face_length or not all(32 <= b < 127 for b in face):
                continue
            pos += face_length + 24
            strings = []
            for _ in range(3):
                if pos + 4 > len(data):
                    break
                length = struct.unpack_from("<I", data, pos)[0]
                if length > 1024 or pos + 4 + length > len(data):
                    break
                strings.append(data[pos + 4:pos + 4 + length])
                pos += 4 + length
            if len(strings) != 3 or strings[2] != wanted:
                continue
            runs = struct.unpack_from("<i", data, start - 4)[0]
            lines = struct.unpack_from("<I", data, start - 44)[0]
            box = struct.unpack_from("<iiii", data, start - 60)
            if runs == 1 and lines & ~KEPT_BOX == 1:
                return box, lines
    return None


def journey_text_reopen(c):
    """A text box drawn far wider than the word typed in it ("Hello") is
    saved, the program quit, started again and the document opened by File >
    Open. With the
    Text tool the text is edited three times: a letter typed at its end
    (ended by Tools > Transform), Home and Delete (ended by a click on the
    empty stage), and everything cut, pasted back and a letter typed (ended
    by Tools > Transform). After each edit the saved document holds the new
    text on one line in the box as drawn; Undo brings the text before the
    last edit back and Redo the last edit again."""
    s = c.start()
    c.choose_tool("Text")
    a, b = c.stage_point(0.1, 0.4), c.stage_point(0.8, 0.55)
    open_text_box(c, a, b)
    s.type_text("Hello")
    c.choose_tool("Transform")
    eventually(lambda: s.title().endswith("*"), 5, what="the text to be placed")
    drawn = c.save_as("drawn.zva")
    first = text_box(drawn, "Hello")
    if not c.check(first is not None, "the saved document holds no text 'Hello' on one line"):
        raise JourneyFailure("no text saved")
    (left, right, _, _), _ = first
    width = right - left
    # The box is as wide as it was drawn: the drag's pixels in twips by the
    # stage's width on screen against the movie's.
    prop = drawn.streams.get("Main/Prop", b"")
    movie_width = struct.unpack_from("<Hiif", prop)[1] if len(prop) >= 14 else 0
    shown = c.stage_box()
    per_pixel = 20.0 * movie_width / shown[2] if movie_width and shown else 20.0
    c.check(abs(width - (b[0] - a[0]) * per_pixel) <= 3 * per_pixel,
            f"the drawn box is saved {width} twips wide, not the {b[0] - a[0]} pixels drawn "
            f"({per_pixel:.1f} twips a pixel)")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")

    # A new start on a blank document, and File > Open, as a user reopens
    # a document: the open replaces the document the start made.
    s = c.start(name="reopened")
    s.menu("File", "Open...")
    s.file_dialog("Open", c.path("drawn.zva"))
    c.check(not c.messages(timeout=1.0, until=lambda: "drawn.zva" in s.title()),
            "opening the saved document gave a message")
    opened = eventually(lambda: "drawn.zva" in s.title(), 15, what="the document to open")
    if not c.check(opened, f"after File > Open of drawn.zva the title is '{s.title()}'"):
        raise JourneyFailure("the document did not open")
    s.screenshot("reopened")
    # The text's box on screen, with room for the frame the Text tool draws.
    area = (a[0] - 6, a[1] - 6, b[0] - a[0] + 12, b[1] - a[1] + 12)

    def edit(label, keys, end_by_click):
        """Starts editing the text with a click on one of its glyphs, gives
        the keys (xdotool key names; a plain word is typed) and ends the
        edit; then waits until the document is marked modified."""
        c.choose_tool("Text")
        shot = s.screenshot(f"before {label}")
        at = glyph_pixel(shot, (a[0], a[1], b[0], b[1]))
        if at is None:
            raise JourneyFailure(f"before {label} the canvas shows no glyph of the text")
        before = s.look(area)
        s.move(*at)
        s.xdotool("click", 1)
        c.repainted(area, before, what="the text to be edited in its box")
        for key in keys:
            if key.startswith("type:"):
                s.type_text(key[5:])
            else:
                s.keys(key)
        s.screenshot(f"{label} typed")
        if end_by_click:
            s.move(*c.stage_point(0.5, 0.85))
            s.xdotool("click", 1)
        else:
            c.choose_tool("Transform")
        eventually(lambda: s.title().endswith("*"), 5, what=f"{label} to change the document")
        s.screenshot(f"{label} done")

    def saved_holds(name, text, what):
        document = c.save_as(name)
        found = text_box(document, text)
        if not c.check(found is not None,
                       f"after {what} the saved document holds no text '{text}' on one line "
                       f"(holds '{text}' at all: {document.holds_text(text)})"):
            return
        (l2, r2, _, _), _ = found
        c.check(r2 - l2 == width, f"after {what} the text's box is {r2 - l2} twips wide, not the {width} drawn")

    edit("a letter at the end", ["End", "type:!"], False)
    saved_holds("typed.zva", "Hello!", "a letter typed at the end")
    edit("home and delete", ["Home", "Delete"], True)
    saved_holds("deleted.zva", "ello!", "Home and Delete")
    edit("cut and paste", ["ctrl+a", "ctrl+x", "ctrl+v", "type:?"], False)
    saved_holds("pasted.zva", "ello!?", "a cut, a paste and a letter typed")

    s.menu("Edit", "Undo")
    eventually(lambda: s.title().endswith("*"), 5, what="Undo to change the document")
    s.screenshot("undone")
    saved_holds("undone.zva", "ello!", "Undo of the last edit")
    s.menu("Edit", "Redo")
    eventually(lambda: s.title().endswith("*"), 5, what="Redo to change the document")
    s.screenshot("redone")
    saved_holds("redone.zva", "ello!?", "Redo of the last edit")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")
