"""Journeys of imports that go wrong or came in wrong: an SWF movie cut
short, imported by File > Import the default way (its parts), and an SVG
rectangle with rounded corners that gives only one radius."""
import os
import re
import struct

import pyatspi

import readers
from context import content, differing, draw_rectangle, export_movie
from driver import is_showing, wait_until


def swf_tag(code, body):
    if len(body) < 63:
        return struct.pack("<H", code << 6 | len(body)) + body
    return struct.pack("<HI", code << 6 | 63, len(body)) + body


def bits_to_bytes(bits):
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def signed_bits(value, count):
    return format(value & ((1 << count) - 1), f"0{count}b")


def square_movie():
    """An uncompressed movie of one frame: a red square of 100 pixels as
    DefineShape (bytes 21 to 65), placed at depth 1 (66 to 73); 78 bytes."""
    rect = "".join(["10000"] + [signed_bits(v, 16) for v in (0, 2000, 0, 2000)])
    # Move to (0, 0) with fill style 1 on the right, four edges, the end.
    records = "0" + "00101" + "01111" + signed_bits(0, 15) + signed_bits(0, 15) + "1"
    for dx, dy in ((2000, 0), (0, 2000), (-2000, 0), (0, -2000)):
        records += "11" + "1101" + "1" + signed_bits(dx, 15) + signed_bits(dy, 15)
    records += "000000"
    shape = (struct.pack("<H", 1) + bits_to_bytes(rect) + bytes((1, 0, 0xFF, 0, 0, 0)) + bytes((0x10,))
             + bits_to_bytes(records))
    place = bytes((0x06,)) + struct.pack("<HH", 1, 1) + bits_to_bytes("00" + "00000")
    frame = bits_to_bytes("".join(["01111"] + [signed_bits(v, 15) for v in (0, 8000, 0, 6000)]))
    body = frame + struct.pack("<HH", 24 << 8, 1) + swf_tag(2, shape) + swf_tag(26, place) + swf_tag(1, b"") \
        + swf_tag(0, b"")
    return b"FWS" + bytes((8,)) + struct.pack("<I", len(body) + 8) + body


class ShapeEdges:
    """The edges of the shape tags of a movie (sprites included): for each
    DefineShape 1 to 4, its bounds (xmin, xmax, ymin, ymax in twips) and its
    counts of straight and curved edges; None for a tag it cannot read."""

    def __init__(self, movie):
        self.shapes = []
        self._walk(movie.tags)

    def _walk(self, tags):
        for code, data in tags:
            if code == 39 and len(data) > 4:
                self._walk(readers.read_tags(data, 4))
            elif code in (2, 22, 32, 83):
                try:
                    self.shapes.append(self._read(code, data))
                except IndexError:
                    self.shapes.append(None)

    @staticmethod
    def _read(code, data):
        rgba = code in (32, 83)
        r = readers.BitReader(data, 2)
        n = r.read(5)
        bounds = tuple(r.read(n, True) for _ in range(4))
        pos = r.end()
        if code == 83:
            r = readers.BitReader(data, pos)
            n = r.read(5)
            [r.read(n, True) for _ in range(4)]
            pos = r.end() + 1

        def count(at):
            if data[at] == 0xFF and code != 2:
                return struct.unpack_from("<H", data, at + 1)[0], at + 3
            return data[at], at + 1

        def fill_style(at):
            kind = data[at]
            at += 1
            if kind == 0:
                return at + (4 if rgba else 3)
            if kind in (0x10, 0x12, 0x13):
                at = readers.read_matrix(data, at)[1]
                return at + 1 + (data[at] & 0x0F) * (5 if rgba else 4) + (2 if kind == 0x13 else 0)
            if 0x40 <= kind <= 0x43:
                return readers.read_matrix(data, at + 2)[1]
            raise IndexError(f"fill style {kind:#x}")

        def styles(at):
            fills, at = count(at)
            for _ in range(fills):
                at = fill_style(at)
            lines, at = count(at)
            for _ in range(lines):
                if code == 83:
                    flags = struct.unpack_from("<H", data, at + 2)[0]
                    at += 4 + (2 if (flags >> 12) & 3 == 2 else 0)
                    at = fill_style(at) if flags & 0x0800 else at + 4
                else:
                    at += 2 + (4 if rgba else 3)
            return at

        pos = styles(pos)
        r = readers.BitReader(data, pos)
        fill_bits, line_bits = r.read(4), r.read(4)
        straight = curved = 0
        while True:
            if r.read(1):
                if r.read(1):
                    n = r.read(4) + 2
                    if r.read(1):
                        r.read(n, True), r.read(n, True)
                    else:
                        r.read(1), r.read(n, True)
                    straight += 1
                else:
                    n = r.read(4) + 2
                    [r.read(n, True) for _ in range(4)]
                    curved += 1
                continue
            flags = r.read(5)
            if not flags:
                break
            if flags & 0x01:
                n = r.read(5)
                r.read(n, True), r.read(n, True)
            r.read((fill_bits if flags & 0x02 else 0) + (fill_bits if flags & 0x04 else 0)
                   + (line_bits if flags & 0x08 else 0))
            if flags & 0x10:
                r = readers.BitReader(data, styles(r.end()))
                fill_bits, line_bits = r.read(4), r.read(4)
        return bounds, straight, curved


def journey_import_errors(c):
    """File > Import of an SWF movie cut short, answered the default way
    ("Parse the file and import the parts."): cut inside its placement (its
    shape whole before it) and cut to 52 bytes inside its shape. Each gives
    one message naming the file and where it is cut short; nothing of it
    opens (no extraction in the resource cache), the document is not marked
    modified, and saved again it is byte for byte the file saved before.
    Then an SVG rectangle that gives rx alone comes in with rounded corners:
    the exported movie's shape of it has curved edges."""
    whole = square_movie()
    cuts = {"cut.swf": len(whole) - 9, "short.swf": 52}
    for name, length in cuts.items():
        with open(c.path(name), "wb") as f:
            f.write(whole[:length])
    s = c.start()
    draw_rectangle(c)
    before = c.save_as("before.zva")
    title = s.title()
    c.check(not title.endswith("*"), f"after Save As the title is '{title}'")
    cache = os.path.join(s.profile, "cache", "tavisto", "Resource", "Cache")

    for name in cuts:
        path = c.path(name)
        s.menu("File", "Import...")
        s.file_dialog("Import|Open", path)
        dialog = s.window("^Import SWF$", 30)
        parts = s.find(dialog, "radio button", "Parse the file and import the parts.")
        c.check(parts.getState().contains(pyatspi.STATE_CHECKED),
                "Import SWF does not offer 'Parse the file and import the parts.' first")
        s.screenshot(f"import-{name}")
        s.press_button(dialog, "OK")
        wait_until(lambda: dialog not in s.windows() or not is_showing(dialog), 10, what="Import SWF to close")
        found = c.messages(timeout=30)
        s.screenshot(f"refused-{name}")
        c.check(len(found) == 1, f"importing {name} gave {len(found)} messages: {found}")
        if found:
            c.check(name in found[0], f"the message does not name {name}: {found[0]}")
            c.check(re.search(r"cut short.*byte \d+", found[0]) is not None,
                    f"the message does not say where {name} is cut short: {found[0]}")
        extractions = [e for e in os.listdir(cache) if e.startswith("{")] if os.path.isdir(cache) else []
        c.check(not extractions, f"importing {name} left extractions in the resource cache: {extractions}")
        c.check(s.title() == title, f"after importing {name} the title is '{s.title()}', was '{title}'")
    after = c.save_as("after.zva")
    with open(before.path, "rb") as f:
        first = f.read()
    with open(after.path, "rb") as f:
        second = f.read()
    c.check(first == second, "saved after the failed imports, the document differs from the one saved before "
                             f"(streams {differing(content(before), content(after))})")

    # A rectangle whose corners give rx alone: ry is the same.
    svg = c.path("rounded.svg")
    with open(svg, "w") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300">'
                '<rect x="100" y="80" width="200" height="120" rx="30" fill="#3060c0"/></svg>')
    s.menu("File", "New")
    c.messages(timeout=1.0)
    s.menu("File", "Import...")
    s.file_dialog("Import|Open", svg)
    found = c.messages(timeout=2.0)
    c.check(not found, f"importing rounded.svg gave: {found}")
    s.screenshot("rounded-imported")
    saved = c.save_as("rounded.zva")
    c.check(saved.count(readers.SHAPE) >= 1, f"the saved document holds no shape: {saved.element_types()}")
    movie = readers.Swf(export_movie(c, "rounded.swf"))
    shapes = ShapeEdges(movie).shapes
    c.check(None not in shapes, f"a shape of the exported movie does not read: {shapes}")
    rectangles = [(bounds, straight, curved) for bounds, straight, curved in (s for s in shapes if s)
                  if abs((bounds[1] - bounds[0]) - 4000) <= 60 and abs((bounds[3] - bounds[2]) - 2400) <= 60]
    if c.check(len(rectangles) == 1, f"the exported movie has not one shape of 200 by 120 pixels: {shapes}"):
        bounds, straight, curved = rectangles[0]
        c.check(curved >= 4, f"the rectangle's corners are square: {curved} curved and {straight} straight edges")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")
