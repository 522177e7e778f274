"""A shipped component's label as real text: a push button placed from the
Component page, its label typed with a lower-case and an accented letter on
its Parameters page, the movie exported: the movie embeds a font with those
letters' outlines, its label field draws with that font, and the player
plays it without a warning, the label centred on the button."""
import os
import shutil
import struct

import readers
from context import eventually, export_movie
from driver import JourneyFailure, node_name, role_name, walk, wait_until

LABEL = "Caf\u00e9 ok"
# The name the movie exports the labels' clip under (the classes attach it).
LABEL_FIELD = "TavistoLabelField"

DEFINE_EDIT_TEXT, DEFINE_FONT2, DEFINE_FONT3, EXPORT_ASSETS = 37, 48, 75, 56


def rect_bytes(data, pos):
    """The length of the RECT record at pos."""
    bits = data[pos] >> 3
    return (5 + 4 * bits + 7) // 8


def embedded_fonts(movie):
    """Each DefineFont2/3 of the movie: {font id: (name, {code: outline bytes})},
    the outline being the bytes of the glyph's shape."""
    fonts = {}
    for code, data in movie.tags:
        if code not in (DEFINE_FONT2, DEFINE_FONT3) or len(data) < 5:
            continue
        font_id, flags = struct.unpack_from("<HB", data, 0)
        wide_offsets, wide_codes = flags & 0x08, flags & 0x04
        name_length = data[4]
        name = data[5:5 + name_length].rstrip(b"\0").decode("utf-8", "replace")
        pos = 5 + name_length
        count = struct.unpack_from("<H", data, pos)[0]
        pos += 2
        table = pos
        offset_format, offset_size = ("<I", 4) if wide_offsets else ("<H", 2)
        offsets = [struct.unpack_from(offset_format, data, table + i * offset_size)[0] for i in range(count + 1)]
        # The last offset is where the code table starts.
        code_format, code_size = ("<H", 2) if wide_codes else ("<B", 1)
        codes = [struct.unpack_from(code_format, data, table + offsets[count] + i * code_size)[0]
                 for i in range(count)]
        fonts[font_id] = (name, {codes[i]: data[table + offsets[i]:table + offsets[i + 1]] for i in range(count)})
    return fonts


def text_fields(movie):
    """Each DefineEditText of the movie: (field id, font id or None, whether
    it draws with the font's glyphs)."""
    fields = []
    for code, data in movie.tags:
        if code != DEFINE_EDIT_TEXT:
            continue
        field_id = struct.unpack_from("<H", data, 0)[0]
        pos = 2 + rect_bytes(data, 2)
        first, second = data[pos], data[pos + 1]
        font_id = struct.unpack_from("<H", data, pos + 2)[0] if first & 0x01 else None
        fields.append((field_id, font_id, bool(second & 0x01)))
    return fields


def rect_values(data, pos):
    """The four signed fields of the RECT record at pos: xmin, xmax, ymin,
    ymax in twips."""
    bits = data[pos] >> 3
    read = pos * 8 + 5
    fields = []
    for _ in range(4):
        field = 0
        for _ in range(bits):
            field = (field << 1) | ((data[read // 8] >> (7 - read % 8)) & 1)
            read += 1
        if bits and field & (1 << (bits - 1)):
            field -= 1 << bits
        fields.append(field)
    return fields


def text_field_records(movie):
    """Each DefineEditText of the movie as a dict: its bounds (xmin, xmax,
    ymin, ymax in twips), the letters' height, and its layout (align, left
    and right margins, indent, leading) when it has one."""
    records = []
    for code, data in movie.tags:
        if code != DEFINE_EDIT_TEXT:
            continue
        record = {"bounds": rect_values(data, 2)}
        pos = 2 + rect_bytes(data, 2)
        first, second = data[pos], data[pos + 1]
        pos += 2
        if first & 0x01:
            record["font"], record["height"] = struct.unpack_from("<HH", data, pos)
            pos += 4
        if first & 0x04:
            pos += 4
        if first & 0x02:
            pos += 2
        if second & 0x20:
            record["layout"] = struct.unpack_from("<BHHhh", data, pos)
        records.append(record)
    return records


def exported_names(movie):
    names = {}
    for code, data in movie.tags:
        if code != EXPORT_ASSETS:
            continue
        count = struct.unpack_from("<H", data, 0)[0]
        pos = 2
        for _ in range(count):
            character = struct.unpack_from("<H", data, pos)[0]
            end = data.index(b"\0", pos + 2)
            names[data[pos + 2:end].decode("utf-8", "replace")] = character
            pos = end + 1
    return names


def stage_size(movie):
    """The movie's stage in pixels, from its header's frame rectangle."""
    xmin, xmax, ymin, ymax = rect_values(movie.body, 0)
    return (xmax - xmin) // 20, (ymax - ymin) // 20


def label_within_face(picture):
    """The button's face (the box of the picture's pixels that are not the
    white stage) and the label's ink in it (its dark pixels), each as
    (left, top, right, bottom) past the last pixel; None for either that is
    not there."""
    from PIL import Image
    with Image.open(picture) as shown:
        image = shown.convert("RGB")
    face = image.point(lambda v: 255 if v < 235 else 0).convert("L").point(lambda v: 255 if v else 0).getbbox()
    if face is None:
        return None, None
    inner = image.crop(face)
    ink = inner.convert("L").point(lambda v: 255 if v < 90 else 0).getbbox()
    if ink is None:
        return face, None
    return face, (face[0] + ink[0], face[1] + ink[1], face[0] + ink[2], face[1] + ink[3])


def check_label_centred(c, face, ink, what):
    """The label's ink lies inside the face, centred on it within 3 pixels
    each way, as the stage shows it."""
    if not c.check(face is not None and ink is not None, f"{what}: no button face {face} or no label ink {ink}"):
        return
    print(f"   {what}: face {face}, label ink {ink}", flush=True)
    c.check(face[0] < ink[0] and ink[2] < face[2] and face[1] < ink[1] and ink[3] < face[3],
            f"{what}: the label's ink {ink} runs out of the button's face {face}")
    dx = (ink[0] + ink[2]) / 2 - (face[0] + face[2]) / 2
    dy = (ink[1] + ink[3]) / 2 - (face[1] + face[3]) / 2
    c.check(abs(dx) <= 3 and abs(dy) <= 3,
            f"{what}: the label's ink {ink} is off the centre of the face {face} by {dx:+.1f}, {dy:+.1f} pixels")


def journey_component_labels(c):
    """The Component page's "Push Button" placed by a double-click, the label
    "Cafe ok" with an accented e typed on its Parameters page and Enter;
    the exported movie holds the label, its one text field draws with a font
    the movie embeds (not a font of the player's), the font has each letter
    of the label with its outline, the field's clip is exported for the
    button's class, the field is a box from its origin with centred letters
    and no margins, and the player plays the movie, whose button traces its
    label, without a warning and with the label centred on the button's
    face as the stage shows it."""
    from scripts import play_movie
    s = c.start()
    c.open_tab(s.find(s.frame, "page tab", "Component", what="the resource tab's Component page"))
    tree = s.find(s.frame, None, "Components", what="the Components tree")
    item = wait_until(lambda: next((n for n in walk(tree) if node_name(n) == "Push Button"), None), 10,
                      what="the Push Button in the Components tree")
    s.click(item)
    s.xdotool("click", "--repeat", "2", "--delay", "80", "1")
    c.open_tab(s.find(s.frame, "page tab", "Parameters", timeout=20, what="the component's Parameters page"))
    edit = wait_until(lambda: next((n for n in walk(s.frame) if role_name(n) == "text" and
                                    n.queryText().getText(0, -1) == "Button"), None), 10,
                      what="the label field showing Button")
    # xdotool types "é" through a key it maps for the moment; a program busy
    # on a crowded machine may read that key before the new mapping and take
    # nothing. The field is typed again while it does not show the label.
    for _ in range(3):
        s.click(edit)
        s.keys("ctrl+a")
        s.type_text(LABEL)
        if eventually(lambda: edit.queryText().getText(0, -1) == LABEL, 5, what="the label typed into its field"):
            break
    s.keys("Return")
    taken = eventually(lambda: s.title().endswith("*") and edit.queryText().getText(0, -1) == LABEL, 10,
                       what="the typed label to be taken")
    s.screenshot("label-typed")
    if not taken:
        raise JourneyFailure(f"the label field shows '{edit.queryText().getText(0, -1)}', not '{LABEL}'")

    path = export_movie(c, "labels.swf")
    # Kept beside the screenshots, to look at when a check fails.
    shutil.copyfile(path, os.path.join(c.shots, "labels.swf"))
    movie = readers.Swf(path)
    fonts = embedded_fonts(movie)
    fields = text_fields(movie)
    c.check(len(fields) == 1, f"the movie has the text fields {fields}, not one for the labels")
    font = None
    for field_id, font_id, outlines in fields:
        c.check(font_id is not None and outlines,
                f"the text field {field_id} draws with {'a device font' if font_id is None else 'no outlines'}")
        font = fonts.get(font_id)
        c.check(font is not None, f"the text field's font {font_id} is not among the movie's fonts {sorted(fonts)}")
    if font is not None:
        name, glyphs = font
        print(f"   the label's font: {name}", flush=True)
        for letter in sorted(set(LABEL)):
            outline = glyphs.get(ord(letter))
            c.check(outline is not None, f"the font {name} has no glyph for '{letter}': it has {sorted(glyphs)}")
            # A letter's shape is more than the bit counts and the end record
            # of the space's.
            c.check(outline is None or letter == " " or len(outline) > 4,
                    f"the font's glyph for '{letter}' has no outline")
    # The label field: a box from its own origin, 12-pixel letters centred
    # in it, no margins, indent or leading that would move them.
    for record in text_field_records(movie):
        print(f"   the label field: {record}", flush=True)
        xmin, xmax, ymin, ymax = record["bounds"]
        c.check(xmin == 0 and ymin == 0 and xmax > 0 and ymax > 0,
                f"the label field's box {record['bounds']} does not start at its origin")
        c.check(record.get("height") == 240, f"the label field's letters are {record.get('height')} twips high, not 240")
        c.check(record.get("layout") == (2, 0, 0, 0, 0),
                f"the label field's layout (align, margins, indent, leading) is {record.get('layout')}, "
                "not centred without margins")
    names = exported_names(movie)
    c.check(LABEL_FIELD in names, f"the movie exports {sorted(names)}, not the labels' clip {LABEL_FIELD}")
    c.check(LABEL.encode("utf-8") in movie.body, "the movie does not hold the typed label")

    width, height = stage_size(movie)
    pictures = os.path.join(c.shots, "played")
    played = play_movie(c, path, f"PushButton label={LABEL}", picture=(pictures, width, height))
    if played is None:
        c.fail("the movie player could not run the exported movie")
    else:
        traces = played.get("traces", [])
        c.check(f"PushButton label={LABEL}" in traces, f"the exported movie traced {traces}")
        c.check(not played.get("problems"), f"the player warned: {played.get('problems')}")
        # The label as the stage shows it: centred on the button's face.
        shown = played.get("png")
        if c.check(shown and os.path.exists(shown), f"the player left no picture of the stage: {shown}"):
            check_label_centred(c, *label_within_face(shown), "the exported movie")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")
