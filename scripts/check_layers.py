#!/usr/bin/env python3
"""Checks that the source tree keeps its layers.

Every folder of src/ stands on a floor. A file may include headers of its own
floor and of the floors below it, never of a floor above: the check names
each include that reaches up, by file and line, whether it names its header
in quotes or in angle brackets. The plug-ins are reached
through the object model only: nothing outside a plug-in includes its
headers. Qt headers may be included only in the folders that hold windows,
directly or through a header of those folders; ui/core among them stays
free of Qt. A library target may link only libraries of its own floor and
below, by alias or by target name, and Qt only when it compiles files of the
window folders (the CMakeLists.txt files under src/). A source file in a folder that the table does not know fails too, so
that a new folder is given its floor.

Process-wide hooks and mutable globals are counted: neither may rise above
the figure held here, and a change that removes one lowers it. A hook is a
function of a header named Set... or Install..., at namespace scope or a
class's static member, that stores a pointer or a callable where the whole
process reaches it: it takes a pointer, a callable or a struct of them (by
any alias, in any number of arguments, whatever it returns, declared on one
line or several, defined inline or not) and its definition writes a
namespace-scope or static variable or what an accessor of one returns; an
Install... that takes nothing installs such. Storage of one thread
(thread_local) is not process-wide. A mutable global is a g_..., s_... or
t_... variable defined at namespace scope or as a class's static member, or
a function's static pointer or callable, that is not const.

Each hook says why it is process-wide in the comment directly above its
declaration (the run of // lines that ends on the line before it): the
comment holds "Process-wide:" followed by the reason (which layer needs it,
who installs it, why no object could carry it). A declaration that the
check takes for a hook but that changes one object only says so with
"Not process-wide:" instead. A hook at namespace scope without either is
named by file and line; a class's static hook is counted only.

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
    # ActionScript compiler, the FLV encoder, the plug-in interfaces. Each
    # stands on its own floor: none uses another today, and a new use has to
    # go up this list, never down it.
    "Ferrule": 1,
    "Brindle": 2,
    "Halvix": 3,
    "Vidrel": 4,
    "Quorvel": 5,
    # The settings pages' base and sheet, with windows: the program and the
    # plug-ins' pages both build on them.
    "QuorvelPages": 6,
    # The object-model server the plug-ins and the program share.
    "TesselCom": 6,
    # The plug-ins: they reach the program through the object model only.
    "Velmora1": 7,
    "Trevant": 7,
    "Drummel": 7,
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
    # The window layer: each folder uses only the folders before it, in the
    # order src/Tessel/ui/CMakeLists.txt gives. That file's own library,
    # tessel::ui, gathers the folders up to the shell and stands with it.
    "Tessel/ui": 31,
    "Tessel/ui/core": 20,
    "Tessel/ui/drawing": 21,
    "Tessel/ui/prompts": 22,
    "Tessel/ui/player": 23,
    "Tessel/ui/controls": 24,
    "Tessel/ui/dialogs": 25,
    "Tessel/ui/panels": 26,
    "Tessel/ui/script": 27,
    "Tessel/ui/resources": 28,
    "Tessel/ui/pages": 29,
    "Tessel/ui/templates": 30,
    "Tessel/ui/shell": 31,
    "Tessel/ui/timeline": 32,
    "Tessel/canvas": 40,
    "Tessel/app": 41,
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

# Folders inside the window folders that stay free of Qt: they build without
# the GUI too.
QT_FREE_FOLDERS = ("Tessel/ui/core",)

# The plug-ins: no folder outside one includes from it.
PLUGINS = ("Velmora1", "Trevant", "Drummel")

# The figures held: process-wide hooks and mutable globals in src/ today.
# (Globals went from 113 to 115 with the stage's pool of small records: a
# free list per thread and the list of the chunks it cuts, which the records'
# own operator new reaches.)
HOOKS_HELD = 46
GLOBALS_HELD = 115

SOURCE_SUFFIXES = (".h", ".hpp", ".inc", ".c", ".cc", ".cpp", ".y", ".l")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
# Qt's headers: by module folder, by class name, by its lower-case file names
# (<qobject.h>), and QScintilla's.
QT_HEADER = re.compile(r"^(Qt[A-Za-z0-9]*/|Q[A-Za-z0-9_]*$|q[a-z0-9_]*\.h$|Qsci/)")
# A function named like a hook, where it starts a line of a header: at
# namespace scope (not indented) or a class's static member, whatever it
# returns and however its arguments run on.
HOOK_NAME = re.compile(r"^\s*(?:(?:static|inline|extern|\[\[nodiscard\]\])\s+)*(?:[\w:<>,*&]+\s+)*?[\w:<>*&]*?"
                       r"[\s*&]((?:Set|Install)[A-Z]\w*)\s*\(")
# Process-wide storage that a hook's body writes: a name defined at namespace
# scope or as a static, or what an accessor of a static returns ("Opener() =").
STORE = re.compile(r"(?<![\w.>:])(\w+)(\(\))?(?:(?:\.|->)\w+)*\s*(?:=(?!=)|\.store\(|\.exchange\()")
# Names a file defines with static storage: at namespace scope, as a class's
# static member (C::s_x), or as a function's static.
STATIC_NAME = re.compile(r"^(?:(?:static|inline)\s+)*(?!return\b|using\b|typedef\b|namespace\b|thread_local\b)"
                         r"[A-Za-z_][\w:<>, *&]*?(?:[ *&](?:\w+::)*(\w+)|\(\*(\w+)\)\([^)]*\))\s*(?:=|;|\{|\[)")
LOCAL_STATIC = re.compile(r"^\s+static\s+(?!const)"
                          r"([A-Za-z_][\w:<>, *&()]*?)[ *&](\w+)\s*(?:=|;|\{)")
# A type that holds a pointer or a callable.
POINTER_TYPE = re.compile(r"\*|\bstd::function\b")
# Type aliases and structs of the tree, to tell which types hold one.
ALIAS = re.compile(r"^\s*(?:using\s+(\w+)\s*=\s*([^;]*);|typedef\s+([^;(]*?)\b(\w+)\s*;|"
                   r"typedef\s+([^;]*\(\s*\*\s*(\w+)\s*\)[^;]*);)", re.M)
STRUCT = re.compile(r"^(\s*)(?:struct|class)\s+(\w+)\b[^;]*\{\s*$")
# What the comment directly above a hook says of it.
HOOK_REASON = re.compile(r"\b(?:Process-wide|Not process-wide):")
# A mutable global: a definition at namespace scope (or of a class's static
# member) of a g_..., s_... or t_... name that is not const, or a function's
# static pointer or callable (counted in source files, where a class's static
# members are not declared).
GLOBAL = re.compile(r"^(?!extern\b)(?:static |inline |thread_local )*[A-Za-z_][\w:<>, *&]*(?:[ *&]|\(\*)"
                    r"((?:\w+::)*[gst]_\w+)(?:\)\([^)]*\))? *(?:=|;|\{|\[)")
CONSTANT = re.compile(r"\bconst(?:expr|init)?\b")
# Link lists of the CMake files: the call, its target and the libraries it names.
CMAKE_CALL = re.compile(r"(?<![\w$])(tessel_add_library|tessel_add_ui_library|target_link_libraries)\s*\(", re.S)
TESSEL_LIB = re.compile(r"\btessel::(\w+)")
QT_LIB = re.compile(r"\bQt6?::\w+")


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


def may_use_qt(path):
    return in_folders(path, QT_FOLDERS) and not in_folders(path, QT_FREE_FOLDERS)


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
        if quote == '"' and ("/" not in target or target.startswith(".")):
            # A path relative to the file.
            path = os.path.normpath(os.path.join(os.path.dirname(rel), target)).replace(os.sep, "/")
        elif target.split("/", 1)[0] in tops:
            # A path from src/, in quotes or in angle brackets alike.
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
            if rel in bringing or not may_use_qt(rel):
                continue
            for _, quote, target, path in found:
                if (quote == "<" and QT_HEADER.match(target)) or path in bringing:
                    bringing.add(rel)
                    changed = True
                    break
    return bringing


def check_links(src):
    """Links of the CMake files under src that reach a higher floor, by alias
    (tessel::x) or by target name, and links of Qt from a library outside the
    window folders."""
    problems = []
    owners = {}  # alias and target name -> folder of the CMakeLists.txt that defines it
    sources = {}  # target name -> the folders of the files it compiles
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
            defines = m.group(1) != "target_link_libraries"
            if defines and len(words) > 1:
                owners["tessel::" + words[1]] = folder
                owners[words[0]] = folder
                listed = words[words.index("SOURCES") + 1:] if "SOURCES" in words else []
                listed = [w for w in listed if w.isascii() and not w.isupper() and "$" not in w]
                sources[words[0]] = {os.path.normpath(os.path.join(folder, os.path.dirname(w))).replace(os.sep, "/")
                                     for w in listed}
            calls.append((folder, text, m.end(), words[2 if defines else 1:], words[0]))
    for folder, text, at, linked, target in calls:
        own = folder_of(folder)
        if own is None:
            continue
        # A library that compiles files of a window folder may link Qt.
        windowed = may_use_qt(folder) or any(may_use_qt(f) for f in sources.get(target, ()))
        for word in linked:
            line = text.count("\n", 0, text.index(word, at)) + 1
            if QT_LIB.fullmatch(word) and not windowed:
                problems.append(f"src/{folder}/CMakeLists.txt:{line}: {target} ({own}) links Qt's {word} "
                                f"outside the window folders ({', '.join(QT_FOLDERS)}, "
                                f"but not {', '.join(QT_FREE_FOLDERS)})")
            if word not in owners or word == target:
                continue
            other = folder_of(owners[word])
            if other is not None and FLOORS[other] > FLOORS[own]:
                problems.append(f"src/{folder}/CMakeLists.txt:{line}: {target} ({own}, floor {FLOORS[own]}) "
                                f"links {word} of {other} (floor {FLOORS[other]}), a higher layer")
    return problems


def comment_above(lines, number):
    """The run of // lines that ends on the line before line `number` (1-based)."""
    at = number - 1
    while at > 0 and lines[at - 1].lstrip().startswith("//"):
        at -= 1
    return "\n".join(lines[at:number - 1])


def bracketed(text, at, open_="(", close=")"):
    """The text from `at` (just after an opening bracket) to its closing one."""
    depth, end = 1, at
    while end < len(text) and depth:
        depth += {open_: 1, close: -1}.get(text[end], 0)
        end += 1
    return text[at:end - 1]


def top_level_split(text):
    """The parts of an argument list, split at the commas outside brackets."""
    parts, depth, start = [], 0, 0
    for at, c in enumerate(text):
        depth += {"(": 1, "<": 1, "{": 1, "[": 1, ")": -1, ">": -1, "}": -1, "]": -1}.get(c, 0)
        if c == "," and depth == 0:
            parts.append(text[start:at])
            start = at + 1
    parts.append(text[start:])
    return [p.strip() for p in parts if p.strip() and p.strip() != "void"]


def holding_types(files, structs_too=True):
    """The names of the tree's types that hold a pointer or a callable: aliases
    of one, and (structs_too) structs with a member that is one."""
    aliases, structs = {}, {}
    for rel, lines in files.items():
        for m in ALIAS.finditer("\n".join(lines)):
            aliases[m.group(1) or m.group(4) or m.group(6)] = m.group(2) or m.group(3) or m.group(5)
        for number, line in enumerate(lines if structs_too else ()):
            m = STRUCT.match(line)
            if m:
                members = []
                for inner in lines[number + 1:]:
                    if inner.startswith(m.group(1) + "}"):
                        break
                    if not inner.strip().startswith("//"):
                        members.append(inner)
                structs[m.group(2)] = [x for x in members if x.rstrip().endswith(";") and
                                       ("(*" in x or "(" not in x)]
    holding = set()
    changed = True
    while changed:
        changed = False
        for name, text in aliases.items():
            if name not in holding and (POINTER_TYPE.search(text) or "(*" in text or
                                        any(w in holding for w in re.findall(r"\w+", text))):
                holding.add(name)
                changed = True
        for name, members in structs.items():
            if name not in holding and any(POINTER_TYPE.search(x) or
                                           any(w in holding for w in re.findall(r"\w+", x)) for x in members):
                holding.add(name)
                changed = True
    return holding


def takes_pointer_or_callable(arguments, holding):
    for argument in top_level_split(arguments):
        words = re.findall(r"\w+", argument.split("=", 1)[0])
        if POINTER_TYPE.search(argument) or "(" in argument or any(w in holding for w in words):
            return True
    return False


def static_names(lines):
    """The names a file gives static storage, and the accessors that return one."""
    names = set()
    for line in lines:
        m = STATIC_NAME.match(line)
        if m:
            names.add(m.group(1) or m.group(2))
        m = LOCAL_STATIC.match(line)
        if m:
            names.add(m.group(2))
    return names


def bodies(texts, name, owner):
    """The bodies of the definitions of a function (of class `owner`, for a
    static member): in a header, inline, or in any source file."""
    qualified = re.compile(r"(?:^|[\s*&:])" + (re.escape(owner) + r"::" if owner else "") + re.escape(name) + r"\s*\(")
    for rel, text in texts.items():
        if name not in text:
            continue
        for m in qualified.finditer(text):
            line_start = text.rfind("\n", 0, m.start()) + 1
            if not owner and text[line_start].isspace() and not text[line_start:m.start()].strip().startswith("static"):
                continue
            rest = bracketed(text, m.end())
            after = text[m.end() + len(rest) + 1:]
            opening = re.match(r"[^;{]*\{", after)
            if opening and "=" not in opening.group(0):
                yield rel, bracketed(after, opening.end(), "{", "}")


def stores_process_wide(texts, statics, name, owner):
    """Whether a definition of the function writes process-wide storage; None
    when the tree holds no definition of it."""
    found = None
    for rel, body in bodies(texts, name, owner):
        found = False
        for m in STORE.finditer(body):
            if m.group(2) or m.group(1) in statics[rel] or m.group(1) in statics.get("", ()):
                return True
    return found


def find_hooks(files):
    """The process-wide hooks: functions of a header, at namespace scope or a
    class's static members, named Set... or Install..., that store a pointer
    or a callable where the whole process reaches it (an Install... that takes
    nothing installs such). A declaration whose definition the tree does not
    hold counts when it takes a pointer or a callable.
    Each: (place, name, line number, lines of its header)."""
    holding = holding_types(files)
    statics = {rel: static_names(lines) for rel, lines in files.items()}
    statics[""] = set().union(*[statics[rel] for rel in statics if rel.endswith(".h")]) if statics else set()
    texts = {rel: "\n".join(lines) for rel, lines in files.items()}
    hooks = []
    for rel, lines in files.items():
        if not rel.endswith(".h"):
            continue
        text = texts[rel]
        owner = None
        for number, line in enumerate(lines, 1):
            m = STRUCT.match(line) or re.match(r"^(\s*)(?:struct|class)\s+(\w+)\b[^;]*$", line)
            if m and not line.rstrip().endswith(";"):
                owner = m.group(2)
            m = HOOK_NAME.match(line)
            if not m or line.lstrip().startswith(("//", "return", "#")):
                continue
            indented = line[:1].isspace()
            if indented and not line.lstrip().startswith("static "):
                continue
            at = sum(len(x) + 1 for x in lines[:number - 1]) + m.end()
            arguments = bracketed(text, at)
            name = m.group(1)
            if name.startswith("Install") and not top_level_split(arguments):
                hooks.append((f"src/{rel}:{number}", name, number, lines))
                continue
            if not takes_pointer_or_callable(arguments, holding):
                continue
            stores = stores_process_wide(texts, statics, name, owner if indented else None)
            if stores or stores is None:
                hooks.append((f"src/{rel}:{number}", name, number, lines))
    return hooks


def unexplained_hooks(hooks):
    """The hooks whose comment directly above does not say why they are process-wide."""
    problems = []
    for place, name, number, lines in hooks:
        if not HOOK_REASON.search(comment_above(lines, number)):
            problems.append(f"{place}: the hook {name} does not say why it is process-wide: the comment "
                            "directly above it gives the reason after \"Process-wide:\" (scripts/check_layers.py)")
    return problems


def count_globals(files, holding):
    globals_ = []
    for rel, lines in files.items():
        for number, line in enumerate(lines, 1):
            m = GLOBAL.match(line)
            if m and not CONSTANT.search(line[:m.start(1)]):
                globals_.append(f"src/{rel}:{number}")
                continue
            m = LOCAL_STATIC.match(line)
            if m and not rel.endswith(".h") and not CONSTANT.search(m.group(1)):
                kind = m.group(1).strip()
                if kind.endswith("*") or kind.startswith("std::function<") or kind.split("::")[-1] in holding:
                    globals_.append(f"src/{rel}:{number}")
    return globals_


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
        window = may_use_qt(rel)
        for number, quote, target, path in included[rel]:
            where = f"src/{rel}:{number}"
            if quote == "<" and QT_HEADER.match(target) and not window:
                problems.append(f"{where}: includes Qt's <{target}> outside the window folders "
                                f"({', '.join(QT_FOLDERS)}, but not {', '.join(QT_FREE_FOLDERS)})")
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
                                f"({', '.join(QT_FOLDERS)}, but not {', '.join(QT_FREE_FOLDERS)})")
    problems += check_links(src)
    found = find_hooks(files)
    hooks = [place for place, _, _, _ in found]
    globals_ = count_globals(files, holding_types(files, structs_too=False))
    problems += unexplained_hooks(found)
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
