"""Independent readers of what the program leaves: the document (a compound
file), SWF movies, animated GIFs and AVI files."""
import json
import struct
import subprocess
import zlib

import olefile

SHAPE, TEXT, IMAGE, SOUND, MOVIE_CLIP = 0x201, 0x202, 0x101, 0x102, 0x600


class Document:
    """A saved document: Doc/{Magic,Version,Template}, Lib/{Index,S1..Sn}
    (one stream a library element, a type word first),
    Main/{Scenes/S1.., Bkgnd Scenes/.., MovieSound/Sound, Prop}."""

    def __init__(self, path):
        self.path = path
        with olefile.OleFileIO(path) as ole:
            self.streams = {"/".join(entry): ole.openstream(entry).read()
                            for entry in ole.listdir(streams=True, storages=False)}

    def names(self):
        return sorted(self.streams)

    def element_types(self):
        """The type code of every library element, in stream order."""
        index = self.streams.get("Lib/Index", b"")
        if len(index) < 6:
            return []
        count = struct.unpack_from("<I", index, 2)[0]
        types = []
        for number in range(1, count + 1):
            data = self.streams.get(f"Lib/S{number}", b"")
            types.append(struct.unpack_from("<H", data)[0] if len(data) >= 2 else None)
        return types

    def count(self, type_code):
        return sum(1 for t in self.element_types() if t is not None and (t & 0xFF00) == (type_code & 0xFF00)
                   and (type_code & 0xFF == 0 or t == type_code))

    def scenes(self):
        return sorted(n for n in self.streams if n.startswith("Main/Scenes/"))

    def holds_text(self, text):
        """Whether some stream holds text in UTF-8/Latin-1 or UTF-16."""
        narrow, wide = text.encode("utf-8"), text.encode("utf-16-le")
        return any(narrow in data or wide in data for data in self.streams.values())

    def text_run_sizes(self, text):
        """The sizes (twips) of the rich-text runs that hold exactly text: a
        run is its format (face, size, colour, bold, italic, letter spacing,
        baseline shift, link URL and target) and then its text, each string
        a 32-bit length and its bytes."""
        wanted = text.encode("latin-1")
        sizes = []
        for data in self.streams.values():
            for start in range(0, len(data) - 4):
                face_length = struct.unpack_from("<I", data, start)[0]
                if not 0 < face_length <= 64:
                    continue
                pos = start + 4
                face = data[pos:pos + face_length]
                if len(face) != face_length or not all(32 <= b < 127 for b in face):
                    continue
                pos += face_length
                if pos + 24 > len(data):
                    continue
                size = struct.unpack_from("<i", data, pos)[0]
                pos += 24
                strings = []
                for _ in range(3):
                    if pos + 4 > len(data):
                        break
                    length = struct.unpack_from("<I", data, pos)[0]
                    if length > 1024 or pos + 4 + length > len(data):
                        break
                    strings.append(data[pos + 4:pos + 4 + length])
                    pos += 4 + length
                if len(strings) == 3 and strings[2] == wanted:
                    sizes.append(size)
        return sizes

    def scene_bytes(self):
        return b"".join(self.streams[n] for n in self.scenes())


# ---------------------------------------------------------------- SWF

class Swf:
    """Header and tags of a SWF movie, with the display list per frame."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        if len(data) < 8 or data[:3] not in (b"FWS", b"CWS"):
            raise ValueError(f"{path}: not a SWF movie (signature {data[:3]!r})")
        self.version = data[3]
        self.length = struct.unpack_from("<I", data, 4)[0]
        body = data[8:]
        if data[:3] == b"CWS":
            body = zlib.decompress(body)
        if len(body) + 8 != self.length:
            raise ValueError(f"{path}: header length {self.length}, body {len(body) + 8}")
        self.body = body
        bits = body[0] >> 3
        rect_bytes = (5 + 4 * bits + 7) // 8
        pos = rect_bytes
        self.frame_rate = body[pos + 1] + body[pos] / 256.0
        self.frame_count = struct.unpack_from("<H", body, pos + 2)[0]
        pos += 4
        self.tags = read_tags(body, pos)

    def show_frames(self):
        return sum(1 for code, _ in self.tags if code == 1)

    def frames(self):
        """Per frame: {depth: (matrix, colour transform)} of the root timeline."""
        return timeline_frames(self.tags)

    def sprites(self):
        """Each movie clip's own timeline: {sprite id: frames as frames() gives them}."""
        result = {}
        for code, data in self.tags:
            if code != 39 or len(data) < 4:
                continue
            sprite_id = struct.unpack_from("<H", data, 0)[0]
            result[sprite_id] = timeline_frames(read_tags(data, 4))
        return result


def read_tags(body, pos):
    tags = []
    while pos + 2 <= len(body):
        code_length = struct.unpack_from("<H", body, pos)[0]
        pos += 2
        code, length = code_length >> 6, code_length & 0x3F
        if length == 0x3F:
            length = struct.unpack_from("<I", body, pos)[0]
            pos += 4
        if pos + length > len(body):
            raise ValueError(f"tag {code} runs past the end of its timeline")
        tags.append((code, body[pos:pos + length]))
        pos += length
        if code == 0:
            break
    return tags


def timeline_frames(tags):
    if True:
        display, frames = {}, []
        for code, data in tags:
            if code in (26, 70):  # PlaceObject2, PlaceObject3
                flags = data[0]
                pos = 1
                if code == 70:
                    flags3 = data[1]
                    pos = 2
                depth = struct.unpack_from("<H", data, pos)[0]
                pos += 2
                if code == 70 and (flags3 & 0x08 or (flags3 & 0x10)):
                    # A class name: skipped with the string.
                    if flags3 & 0x08:
                        end = data.index(0, pos)
                        pos = end + 1
                matrix = cxform = None
                old = display.get(depth, (None, None))
                if flags & 0x02:
                    pos += 2  # character id
                if flags & 0x04:
                    matrix, pos = read_matrix(data, pos)
                if flags & 0x08:
                    cxform, pos = read_cxform(data, pos)
                display[depth] = (matrix if matrix is not None else old[0],
                                  cxform if cxform is not None else old[1])
            elif code == 28:  # RemoveObject2
                display.pop(struct.unpack_from("<H", data, 0)[0], None)
            elif code == 5:
                display.pop(struct.unpack_from("<H", data, 2)[0], None)
            elif code == 1:
                frames.append(dict(display))
        return frames


class BitReader:
    def __init__(self, data, pos):
        self.data, self.bit = data, pos * 8

    def read(self, count, signed=False):
        value = 0
        for _ in range(count):
            byte = self.data[self.bit >> 3]
            value = (value << 1) | ((byte >> (7 - (self.bit & 7))) & 1)
            self.bit += 1
        if signed and count and value & (1 << (count - 1)):
            value -= 1 << count
        return value

    def end(self):
        return (self.bit + 7) // 8


def read_matrix(data, pos):
    r = BitReader(data, pos)
    scale = rotate = None
    if r.read(1):
        n = r.read(5)
        scale = (r.read(n, True), r.read(n, True))
    if r.read(1):
        n = r.read(5)
        rotate = (r.read(n, True), r.read(n, True))
    n = r.read(5)
    translate = (r.read(n, True), r.read(n, True))
    return (scale, rotate, translate), r.end()


def read_cxform(data, pos):
    r = BitReader(data, pos)
    has_add, has_mult = r.read(1), r.read(1)
    n = r.read(4)
    mult = tuple(r.read(n, True) for _ in range(4)) if has_mult else None
    add = tuple(r.read(n, True) for _ in range(4)) if has_add else None
    return (mult, add), r.end()


# ---------------------------------------------------------------- GIF and AVI

def gif_frames(path):
    """Frame count and the number of distinct frame pictures of a GIF."""
    from PIL import Image, ImageSequence
    with Image.open(path) as image:
        pictures = [frame.convert("RGB").tobytes() for frame in ImageSequence.Iterator(image)]
    return len(pictures), len(set(pictures))


def avi_frames(path):
    """Frame count (ffprobe, every frame decoded) and distinct frames."""
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                            "-show_entries", "stream=nb_read_frames,codec_name,width,height",
                            "-of", "json", path], capture_output=True, text=True)
    if probe.returncode != 0:
        raise ValueError(f"ffprobe could not read {path}: {probe.stderr.strip()}")
    stream = json.loads(probe.stdout)["streams"][0]
    frames = int(stream["nb_read_frames"])
    digest = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "framemd5", "-"],
                            capture_output=True, text=True)
    sums = [line.split(",")[-1].strip() for line in digest.stdout.splitlines() if line and not line.startswith("#")]
    return frames, len(set(sums))


def avi_durations(path):
    """The lengths in seconds that the AVI's stream headers give its video
    and its audio stream (None for a stream it lacks), and the video's
    frame rate, as ffprobe reads them."""
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries",
                            "stream=codec_type,duration,r_frame_rate", "-of", "json", path],
                           capture_output=True, text=True)
    if probe.returncode != 0:
        raise ValueError(f"ffprobe could not read {path}: {probe.stderr.strip()}")
    found = {"video": None, "audio": None}
    rate = None
    for stream in json.loads(probe.stdout)["streams"]:
        kind = stream.get("codec_type")
        if kind in found and found[kind] is None and "duration" in stream:
            found[kind] = float(stream["duration"])
        if kind == "video" and rate is None:
            num, _, den = stream.get("r_frame_rate", "0/1").partition("/")
            rate = float(num) / float(den or 1) if float(den or 1) else None
    return found["video"], found["audio"], rate
