#!/usr/bin/env python3
"""Checks that the source tree keeps its layers.

Every folder of src/ stands on a floor. A file may include headers of its own
floor and of the floors below it, never of a floor above: the check names
each include that reaches up, by file and line. Qt headers may be included
only in the folders that hold windows. A source file in a folder that the
table does not know fails too, so that a new folder is given its floor.

    scripts/check_layers.py [ROOT]

ROOT is the checkout (default: the one holding this script); its src/ is
checked. Exits 0 when the tree keeps its layers, 1 when it does not.
"""

import os
import re
import sys

# Each folder of src/ (or a folder inside one) with its floor, bottom up. A
# file belongs to the longest entry its path starts with. Folders on one
# floor do not depend on each other's place.
FLOORS = {
    "platform": 0,
    # The libraries beside the program: command names, cursors, the
    # ActionScript compiler, the FLV encoder, the plug-in interfaces.
    "Ferrule": 1,
    "Brindle": 1,
    "Halvix": 1,
    "Vidrel": 1,
    "Quorvel": 1,
    # The settings pages' base and sheet, with windows: the program and the
    # plug-ins' pages both build on them.
    "QuorvelPages": 2,
    # The object-model server the plug-ins and the program share.
    "TesselCom": 2,
    # The plug-ins: they reach the program through the object model only.
    "Velmora1": 3,
    "Trevant": 3,
    "Drummel": 3,
    # The program, bottom up.
    "Tessel/core": 10,
    "Tessel/swf": 11,
    "Tessel/import": 12,
    "Tessel/model": 13,
    "Tessel/script": 14,
    "Tessel/publish": 15,
    "Tessel/editor": 16,
    "Tessel/effects": 17,
    "Tessel/export": 18,
    "Tessel/editing": 19,
    "Tessel/ui": 20,
    # The window layer's folders, one for each kind of window code; their
    # libraries stack in the order src/Tessel/ui/CMakeLists.txt gives.
    "Tessel/ui/core": 20,
    "Tessel/ui/drawing": 20,
    "Tessel/ui/prompts": 20,
    "Tessel/ui/player": 20,
    "Tessel/ui/controls": 20,
    "Tessel/ui/dialogs": 20,
    "Tessel/ui/panels": 20,
    "Tessel/ui/script": 20,
    "Tessel/ui/resources": 20,
    "Tessel/ui/pages": 20,
    "Tessel/ui/templates": 20,
    "Tessel/ui/shell": 20,
    "Tessel/ui/timeline": 20,
    "Tessel/canvas": 21,
    "Tessel/app": 22,
}

# The folders that may include Qt: the controls, the design canvas's window,
# the application and the plug-ins' settings pages.
QT_FOLDERS = (
    "Tessel/ui",
    "Tessel/canvas/window",
    "Tessel/app",
    "QuorvelPages",
    "Velmora1/pages",
    "Trevant/pages",
    "Drummel/pages",
)

SOURCE_SUFFIXES = (".h", ".hpp", ".inc", ".c", ".cc", ".cpp", ".y", ".l")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
QT_HEADER = re.compile(r"^(Qt[A-Za-z0-9]*/|Q[A-Za-z0-9_]*$|Qsci/)")


def folder_of(path):
    """The table entry a path under src/ belongs to, or None."""
    best = None
    for entry in FLOORS:
        if path == entry or path.startswith(entry + "/"):
            if best is None or len(entry) > len(best):
                best = entry
    return best


def in_folders(path, folders):
    return any(path == f or path.startswith(f + "/") for f in folders)


def check(root):
    """The problems found under root/src, one text each."""
    src = os.path.join(root, "src")
    tops = {name for name in os.listdir(src) if os.path.isdir(os.path.join(src, name))}
    problems = []
    for dirpath, dirnames, filenames in os.walk(src):
        dirnames.sort()
        for name in sorted(filenames):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            own = folder_of(rel)
            if own is None:
                problems.append(f"src/{rel}: its folder has no floor in the layer table "
                                "(scripts/check_layers.py)")
                continue
            with open(full, encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
            for number, line in enumerate(lines, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                quote, target = m.groups()
                where = f"src/{rel}:{number}"
                if quote == "<":
                    if QT_HEADER.match(target) and not in_folders(rel, QT_FOLDERS):
                        problems.append(f"{where}: includes Qt's <{target}> outside the window folders "
                                        f"({', '.join(QT_FOLDERS)})")
                    continue
                # A path relative to the file, else one from src/.
                local = os.path.normpath(os.path.join(os.path.dirname(rel), target)).replace(os.sep, "/")
                if "/" not in target or target.startswith("."):
                    path = local
                elif target.split("/", 1)[0] in tops:
                    path = target
                else:
                    continue
                other = folder_of(path)
                if other is None or path.startswith(".."):
                    continue
                if FLOORS[other] > FLOORS[own]:
                    problems.append(f"{where}: {own} (floor {FLOORS[own]}) includes \"{target}\" "
                                    f"of {other} (floor {FLOORS[other]}), a higher layer")
    return problems


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if not os.path.isdir(os.path.join(root, "src")):
        print(f"check_layers: no src folder in {root}", file=sys.stderr)
        return 2
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f"check_layers: {len(problems)} place(s) break the layers")
        return 1
    print("check_layers: every include keeps to its layer")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
