#!/usr/bin/env python3
"""An independent reader and writer of the resource cache's index, cache.db.

read FILE       prints the index, one item a line: "magic M", "version V",
                "count N", per entry "entry CRC T1 .. T8" (the time fields in
                file order), "key HEX" and "folder HEX" (the bytes in hex),
                then "crc_ok 0|1" for the trailing raw CRC and "rest N"
write FILE MAGIC VERSION [KEY FOLDER CRC T1 .. T8]...
                writes an index of those entries
crc FILE        prints the standard CRC-32 of a file
"""
import struct
import sys
import zlib


def raw_crc(data):
    # The CRC register started at 0 and never inverted: zlib's CRC-32 starts
    # at all ones and inverts at the end, and the two differ by the CRC of as
    # many zero bytes.
    return zlib.crc32(data) ^ zlib.crc32(bytes(len(data)))


def string(data, at):
    (length,) = struct.unpack_from("<I", data, at)
    at += 4
    if at + length > len(data):
        raise ValueError("string past the end")
    return data[at:at + length], at + length


def read(path):
    data = open(path, "rb").read()
    body, (stored,) = data[:-4], struct.unpack("<I", data[-4:])
    magic, at = string(body, 0)
    (version,) = struct.unpack_from("<H", body, at)
    at += 2
    (count,) = struct.unpack_from("<I", body, at)
    at += 4
    entries = []
    for _ in range(count):
        key, at = string(body, at)
        folder, at = string(body, at)
        (crc,) = struct.unpack_from("<I", body, at)
        at += 4
        time = list(struct.unpack_from("<8H", body, at))
        at += 16
        entries.append((key, folder, crc, time))
    lines = ["magic " + magic.decode("latin-1"), "version %d" % version, "count %d" % count]
    for key, folder, crc, time in entries:
        lines.append("entry %d %s" % (crc, " ".join(str(t) for t in time)))
        lines.append("key " + key.hex())
        lines.append("folder " + folder.hex())
    lines.append("crc_ok %d" % (raw_crc(body) == stored))
    lines.append("rest %d" % (len(body) - at))
    return "\n".join(lines)


def write(path, magic, version, fields):
    body = bytearray()
    magic = magic.encode("latin-1")
    body += struct.pack("<I", len(magic)) + magic
    entries = [fields[i:i + 11] for i in range(0, len(fields), 11)]
    body += struct.pack("<HI", int(version), len(entries))
    for entry in entries:
        for text in entry[:2]:
            raw = text.encode("utf-8", "surrogateescape")
            body += struct.pack("<I", len(raw)) + raw
        body += struct.pack("<I", int(entry[2])) + struct.pack("<8H", *(int(t) for t in entry[3:]))
    body += struct.pack("<I", raw_crc(bytes(body)))
    open(path, "wb").write(body)


if __name__ == "__main__":
    if sys.argv[1] == "read":
        print(read(sys.argv[2]))
    elif sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
    elif sys.argv[1] == "crc":
        print(zlib.crc32(open(sys.argv[2], "rb").read()))
