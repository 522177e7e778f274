#!/usr/bin/env python3
"""Checks that the source tree keeps its layers.

Every folder of src/ stands on a floor. A file may include headers of its own
floor and of the floors below it, never of a floor above: the check names
each include that reaches up, by file and line. The plug-ins are reached
through the object model only: nothing outside a plug-in includes its
headers. Qt headers may be included only in the folders that hold windows,
directly or through a header of those folders. A library target may link
only libraries of its own floor and below (the CMakeLists.txt files under
src/). A source file in a folder that the table does not know fails too, so
that a new folder is given its floor.

Process-wide hooks (functions at namespace scope in a header named Set...
or Install... that take one interface, callable or object, and Install...
functions that take nothing) and mutable globals (g_... defined at namespace
scope) are counted: neither may rise above the figure held here, and a
change that removes one lowers it.

Each hook says why it is process-wide in the comment directly above its
declaration (the run of // lines that ends on the line before it): the
comment holds "Process-wide:" followed by the reason (which layer needs it,
who installs it, why no object could carry it). A declaration that the
pattern takes for a hook but that changes one object only says so with
"Not process-wide:" instead. A hook without either is named by file and line.

    scripts/check_layers.py [ROOT] [--hooks N] [--globals N]

ROOT is the checkout (default: the one holding this script); its src/ is
checked. --hooks and --globals give other figures to hold than the table's.
Exits 0 when the tree keeps its layers, 1 when it does not.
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

# The plug-ins: no folder outside one includes from it.
PLUGINS = ("Velmora1", "Trevant", "Drummel")

# The figures held: process-wide hooks and mutable globals in src/ today.
HOOKS_HELD = 44
GLOBALS_HELD = 95

SOURCE_SUFFIXES = (".h", ".hpp", ".inc", ".c", ".cc", ".cpp", ".y", ".l")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
QT_HEADER = re.compile(r"^(Qt[A-Za-z0-9]*/|Q[A-Za-z0-9_]*$|Qsci/)")
# A hook: "void SetX(IThing* thing);", "void SetX(XHook hook);", "void InstallX();"
# (a Set... that takes nothing is a command, not a hook).
HOOK = re.compile(r"^(?:void|bool) (Install[A-Z]\w*\(\)|(?:Set|Install)[A-Z]\w*\("
                  r"(?:(?:const )?[A-Z][\w:<>]*(?:\*|&)? ?\w+|std::function<.*> \w+)\));")
# What the comment directly above a hook says of it.
HOOK_REASON = re.compile(r"\b(?:Process-wide|Not process-wide):")
# A mutable global: a definition at namespace scope of a g_... name that is not const.
GLOBAL = re.compile(r"^(?!extern\b)(?:static |inline |thread_local )*[A-Za-z_][\w:<>, *&]*[ *&](g_\w+) *(?:=|;|\{|\[)")
CONSTANT = re.compile(r"\bconst(?:expr|init)?\b")
# Link lists of the CMake files: the call, its target and the libraries it names.
CMAKE_CALL = re.compile(r"\b(tessel_add_library|target_link_libraries)\s*\(", re.S)
TESSEL_LIB = re.compile(r"\btessel::(\w+)")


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


def top_of(path):
    return path.split("/", 1)[0]


def read_sources(src):
    """Every source file under src, by its path from src: its lines."""
    files = {}
    for dirpath, dirnames, filenames in os.walk(src):
        dirnames.sort()
        for name in sorted(filenames):
            if name.endswith(SOURCE_SUFFIXES):
                full = os.path.join(dirpath, name)
                with open(full, encoding="utf-8", errors="replace") as f:
                    files[os.path.relpath(full, src).replace(os.sep, "/")] = f.read().splitlines()
    return files


def includes(rel, lines, tops):
    """The includes of a file: (line number, quote, target, path from src or None)."""
    for number, line in enumerate(lines, 1):
        m = INCLUDE.match(line)
        if not m:
            continue
        quote, target = m.groups()
        path = None
        if quote == '"':
            # A path relative to the file, else one from src/.
            local = os.path.normpath(os.path.join(os.path.dirname(rel), target)).replace(os.sep, "/")
            if "/" not in target or target.startswith("."):
                path = local
            elif target.split("/", 1)[0] in tops:
                path = target
        yield number, quote, target, path


def qt_headers(included):
    """The headers of the window folders that bring Qt to who includes them:
    they include Qt, or another such header."""
    bringing = set()
    changed = True
    while changed:
        changed = False
        for rel, found in included.items():
            if rel in bringing or not in_folders(rel, QT_FOLDERS):
                continue
            for _, quote, target, path in found:
                if (quote == "<" and QT_HEADER.match(target)) or path in bringing:
                    bringing.add(rel)
                    changed = True
                    break
    return bringing


def check_links(src):
    """Links of the CMake files under src that reach a higher floor."""
    problems = []
    owners = {}  # alias -> folder of the CMakeLists.txt that defines it
    calls = []
    for dirpath, dirnames, filenames in os.walk(src):
        dirnames.sort()
        if "CMakeLists.txt" not in filenames:
            continue
        folder = os.path.relpath(dirpath, src).replace(os.sep, "/")
        with open(os.path.join(dirpath, "CMakeLists.txt"), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for m in CMAKE_CALL.finditer(text):
            depth, end = 1, m.end()
            while end < len(text) and depth:
                depth += {"(": 1, ")": -1}.get(text[end], 0)
                end += 1
            words = text[m.end():end - 1].split()
            if m.group(1) == "tessel_add_library" and len(words) > 1:
                owners[words[1]] = folder
            calls.append((folder, text, m.end(), words))
    for folder, text, at, words in calls:
        own = folder_of(folder)
        if own is None:
            continue
        for word in words[1:]:
            lib = TESSEL_LIB.fullmatch(word)
            if not lib or lib.group(1) not in owners:
                continue
            other = folder_of(owners[lib.group(1)])
            if other is not None and FLOORS[other] > FLOORS[own]:
                line = text.count("\n", 0, text.index(word, at)) + 1
                problems.append(f"src/{folder}/CMakeLists.txt:{line}: {words[0]} ({own}, floor {FLOORS[own]}) "
                                f"links {word} of {other} (floor {FLOORS[other]}), a higher layer")
    return problems


def comment_above(lines, number):
    """The run of // lines that ends on the line before line `number` (1-based)."""
    at = number - 1
    while at > 0 and lines[at - 1].lstrip().startswith("//"):
        at -= 1
    return "\n".join(lines[at:number - 1])


def unexplained_hooks(files, hooks):
    """The hooks whose comment directly above does not say why they are process-wide."""
    problems = []
    for place in hooks:
        rel, number = place[len("src/"):].rsplit(":", 1)
        lines = files[rel]
        if not HOOK_REASON.search(comment_above(lines, int(number))):
            name = HOOK.match(lines[int(number) - 1]).group(1).split("(")[0]
            problems.append(f"{place}: the hook {name} does not say why it is process-wide: the comment "
                            "directly above it gives the reason after \"Process-wide:\" (scripts/check_layers.py)")
    return problems


def count_hooks_and_globals(files):
    hooks, globals_ = [], []
    for rel, lines in files.items():
        for number, line in enumerate(lines, 1):
            if rel.endswith(".h") and HOOK.match(line):
                hooks.append(f"src/{rel}:{number}")
            m = GLOBAL.match(line)
            if m and not CONSTANT.search(line[:m.start(1)]):
                globals_.append(f"src/{rel}:{number}")
    return hooks, globals_


def check(root, hooks_held=HOOKS_HELD, globals_held=GLOBALS_HELD):
    """The problems found under root/src, one text each."""
    src = os.path.join(root, "src")
    tops = {name for name in os.listdir(src) if os.path.isdir(os.path.join(src, name))}
    files = read_sources(src)
    included = {rel: list(includes(rel, lines, tops)) for rel, lines in files.items()}
    bringing = qt_headers(included)
    problems = []
    for rel, lines in files.items():
        own = folder_of(rel)
        if own is None:
            problems.append(f"src/{rel}: its folder has no floor in the layer table "
                            "(scripts/check_layers.py)")
            continue
        window = in_folders(rel, QT_FOLDERS)
        for number, quote, target, path in included[rel]:
            where = f"src/{rel}:{number}"
            if quote == "<":
                if QT_HEADER.match(target) and not window:
                    problems.append(f"{where}: includes Qt's <{target}> outside the window folders "
                                    f"({', '.join(QT_FOLDERS)})")
                continue
            if path is None or path.startswith(".."):
                continue
            other = folder_of(path)
            if other is None:
                continue
            if FLOORS[other] > FLOORS[own]:
                problems.append(f"{where}: {own} (floor {FLOORS[own]}) includes \"{target}\" "
                                f"of {other} (floor {FLOORS[other]}), a higher layer")
            if top_of(path) in PLUGINS and top_of(path) != top_of(rel):
                problems.append(f"{where}: includes \"{target}\" of the plug-in {top_of(path)}, "
                                "which is reached through the object model only")
            if path in bringing and not window:
                problems.append(f"{where}: includes \"{target}\", which brings Qt, outside the window folders "
                                f"({', '.join(QT_FOLDERS)})")
    problems += check_links(src)
    hooks, globals_ = count_hooks_and_globals(files)
    problems += unexplained_hooks(files, hooks)
    if len(hooks) > hooks_held:
        problems.append(f"src: {len(hooks)} process-wide hooks, more than the {hooks_held} held: a new hook says "
                        "in its header why its callers cannot be handed the interface, and the figure in "
                        "scripts/check_layers.py goes up only with a reason")
    if len(globals_) > globals_held:
        problems.append(f"src: {len(globals_)} mutable globals, more than the {globals_held} held "
                        "(scripts/check_layers.py)")
    if len(hooks) < hooks_held or len(globals_) < globals_held:
        problems.append(f"src: {len(hooks)} process-wide hooks and {len(globals_)} mutable globals, fewer than "
                        f"the {hooks_held} and {globals_held} held: lower the figures in scripts/check_layers.py")
    return problems


def main(argv):
    args = argv[1:]
    held = {"--hooks": HOOKS_HELD, "--globals": GLOBALS_HELD}
    for option in held:
        if option in args:
            at = args.index(option)
            held[option] = int(args[at + 1])
            del args[at:at + 2]
    root = args[0] if args else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if not os.path.isdir(os.path.join(root, "src")):
        print(f"check_layers: no src folder in {root}", file=sys.stderr)
        return 2
    problems = check(root, held["--hooks"], held["--globals"])
    for p in problems:
        print(p)
    if problems:
        print(f"check_layers: {len(problems)} place(s) break the layers")
        return 1
    print("check_layers: every include keeps to its layer")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
