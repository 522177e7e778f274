"""Lists a compound file with olefile, an independent reader.

One line per element, sorted: "root <clsid>", "storage <path> <clsid>",
"stream <path> <hex bytes>". Paths join names with "/"; a class id is
olefile's text form, "-" when the class id is null.
"""
import sys

import olefile


def main(path):
    if not olefile.isOleFile(path):
        print("not a compound file")
        return 1
    ole = olefile.OleFileIO(path)
    lines = ["root " + (ole.root.clsid or "-")]
    for entry in ole.listdir(streams=True, storages=True):
        name = "/".join(entry)
        if ole.get_type(entry) == olefile.STGTY_STORAGE:
            lines.append("storage %s %s" % (name, ole.getclsid(entry) or "-"))
        else:
            lines.append("stream %s %s" % (name, ole.openstream(entry).read().hex()))
    ole.close()
    print("\n".join(sorted(lines)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
