#!/usr/bin/env python3
"""Checks that the source tree keeps its layers.

Every folder of src/ stands on a floor. A file may include headers of its own
floor and of the floors below it, never of a floor above: the check names
each include that reaches up, by file and line, whether it names its header
in quotes or in angle brackets, and judges a path where it ends (a path in
quotes from the file's own folder first, as the compiler takes it; every
"." and ".." resolved). The plug-ins are reached
through the object model only: nothing outside a plug-in includes its
headers. Qt headers may be included only in the folders that hold windows,
directly or through a header of those folders; ui/core among them stays
free of Qt. A library target may link only libraries of its own floor and
below, by alias or by target name, named in the call, through a variable
or inside a generator expression, and Qt only when it compiles files of the
window folders: Qt itself, an outside library that brings Qt (one found by
a name of Qt's, as QScintilla's), or a library of the tree that links
either, however far down (the CMake files under src/; a loaded module or a
program, which nothing links, may link a library that brings Qt). A source
file in a folder that the table does not know fails too, so
that a new folder is given its floor.

Process-wide hooks and mutable globals are counted: neither may rise above
the figure held here, and a change that removes one lowers it. A hook is a
function of a header named Set... or Install..., at namespace scope or a
class's static member (declared on a line of its own or on its class's
line), that stores a pointer or a callable where the whole
process reaches it: it takes a pointer, a callable or a struct of them (by
any alias, in any number of arguments, whatever it returns, declared on one
line or several, defined inline or not) and its definition writes a
namespace-scope or static variable or what an accessor of one returns (not
a parameter or a local of its own that shares a static's name); an
Install... that takes nothing installs such. Storage of one thread
(thread_local) is not process-wide for a hook. A mutable global is a
variable defined at namespace scope (in any namespace, or a class's static
member defined there), whatever its name, that is not const (a thread's
own among them), or a pointer or callable a function keeps in a static (an
inline function of a header too).

Each hook says why it is process-wide in the comment directly above its
declaration (the run of // lines that ends on the line before it): the
comment holds "Process-wide:" followed by the reason (which layer needs it,
who installs it, why no object could carry it). A declaration that the
check takes for a hook but that changes one object only says so with
"Not process-wide:" instead. A hook without either is named by file and
line.

    scripts/check_layers.py [ROOT] [--hooks N] [--globals N] [--list]

ROOT is the checkout (default: the one holding this script); its src/ is
checked. --hooks and --globals give other figures to hold than the table's;
--list names every hook and mutable global counted.
Exits 0 when the tree keeps its layers, 1 when it does not.
"""

import bisect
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
# own operator new reaches; from 115 to 120 when globals of any name were
# counted: the object-model library's registrations of its classes in the
# process's class table (TesselCom/module.cpp: their lock, their cookies and
# their count, as process-wide as the table they stand for) and the object
# runtime's state and error of each thread (platform/com).)
HOOKS_HELD = 46
GLOBALS_HELD = 120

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


def includes(rel, lines, tops, known=()):
    """The includes of a file: (line number, quote, target, path from src or
    None). A path is taken as the compiler takes it: in quotes, from the
    file's own folder first when a file is there (known: the paths of the
    tree's files), else from src/; every "." and ".." in it resolved, so that
    a path that climbs inside ("Tessel/model/../ui/x.h") is judged where it
    ends."""
    for number, line in enumerate(lines, 1):
        m = INCLUDE.match(line)
        if not m:
            continue
        quote, target = m.groups()
        path = None
        beside = os.path.normpath(os.path.join(os.path.dirname(rel), target)).replace(os.sep, "/")
        if quote == '"' and ("/" not in target or target.startswith(".") or beside in known):
            # A path relative to the file.
            path = beside
        elif target.split("/", 1)[0] in tops:
            # A path from src/, in quotes or in angle brackets alike.
            path = os.path.normpath(target).replace(os.sep, "/")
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


def cmake_calls(text, names):
    """The calls of the named commands in a CMake text: (name, where its
    arguments start, its arguments split at blanks), comments left out."""
    text = re.sub(r"#[^\n]*", lambda m: " " * len(m.group(0)), text)
    for m in re.finditer(r"(?<![\w${])(" + "|".join(names) + r")\s*\(", text, re.I):
        words = bracketed(text, m.end()).split()
        yield m.group(1).lower(), m.end(), words


# An outside library that brings Qt: one whose file or pkg-config module is
# named for Qt (QScintilla's qscintilla2_qt6, ...).
QT_NAMED = re.compile(r"(?i)(?:^|[^a-z])qt\d*(?:[^a-z]|$)|^Qt")


def expand(word, variables, depth=0):
    """A word of a CMake call with its variables replaced by their values (a
    word may become several); names inside generator expressions are taken
    out as words of their own ("$<$<CONFIG:Debug>:Qt6::Widgets>" names
    Qt6::Widgets)."""
    m = re.search(r"\$\{(\w+)\}", word)
    if m and depth < 8:
        values = variables.get(m.group(1))
        if values is not None:
            out = []
            for value in values or [""]:
                out += expand(word[:m.start()] + value + word[m.end():], variables, depth + 1)
            return out
    if "$<" in word:
        return re.findall(r"(?:\w+::)?[\w.+-]+", re.sub(r"\$\{\w+\}", " ", word))
    return [word]


def check_links(src):
    """Links of the CMake files under src that reach a higher floor, by alias
    (tessel::x) or by target name, and links of Qt from a library outside the
    window folders: of Qt itself, of an outside library that brings Qt, or of
    a library of the tree that links Qt (however far down its links), named
    in the call, through a variable or in a generator expression."""
    problems = []
    owners = {}  # alias and target name -> folder of the CMake file that defines it
    sources = {}  # target name -> the folders of the files it compiles
    variables = {}  # variable -> its values, from every set() and list(APPEND) of the files
    qt_outside = set()  # outside libraries that bring Qt
    calls = []
    texts = []
    for dirpath, dirnames, filenames in os.walk(src):
        dirnames.sort()
        folder = os.path.relpath(dirpath, src).replace(os.sep, "/")
        for name in sorted(filenames):
            if name == "CMakeLists.txt" or name.endswith(".cmake"):
                with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as f:
                    texts.append((folder, f"{folder}/{name}", f.read()))
    for folder, path, text in texts:
        for command, _, words in cmake_calls(text, ("set", "list", "find_library", "pkg_check_modules")):
            if command == "set" and words:
                values = words[1:words.index("CACHE")] if "CACHE" in words else words[1:]
                variables.setdefault(words[0], []).extend(values)
            elif command == "list" and len(words) > 1 and words[0].upper() in ("APPEND", "PREPEND"):
                variables.setdefault(words[1], []).extend(words[2:])
            elif command == "find_library" and words:
                named = words[words.index("NAMES") + 1:] if "NAMES" in words else words[1:2]
                if any(QT_NAMED.search(n) for n in named if not n.isupper()):
                    qt_outside.add("${" + words[0] + "}")
            elif command == "pkg_check_modules" and words:
                modules = [w for w in words[1:] if not w.isupper()]
                if any(QT_NAMED.search(n) for n in modules):
                    qt_outside.add("PkgConfig::" + words[0])
    # A variable of such a library's file keeps its own name, to be known.
    for word in qt_outside:
        if word.startswith("${"):
            variables.pop(word[2:-1], None)
    for folder, path, text in texts:
        for command, at, words in cmake_calls(text, ("tessel_add_library", "tessel_add_ui_library",
                                                     "target_link_libraries")):
            defines = command != "target_link_libraries"
            if defines and len(words) > 1:
                owners["tessel::" + words[1]] = folder
                owners[words[0]] = folder
                listed = words[words.index("SOURCES") + 1:] if "SOURCES" in words else []
                listed = [w for w in listed if w.isascii() and not w.isupper() and "$" not in w]
                sources[words[0]] = {os.path.normpath(os.path.join(folder, os.path.dirname(w))).replace(os.sep, "/")
                                     for w in listed}
            if words:
                linked = [(word, name) for word in words[2 if defines else 1:]
                          for name in (expand(word, variables) if word not in qt_outside else [word])]
                calls.append((folder, path, text, at, linked, words[0]))

    def is_qt(name):
        return bool(QT_LIB.fullmatch(name)) or name in qt_outside

    # The tree's libraries that bring Qt to who links them: they link Qt or
    # such a library.
    links = {}
    for folder, path, text, at, linked, target in calls:
        links.setdefault(target, set()).update(name for _, name in linked)
    bringing = {t for t, names in links.items() if any(is_qt(n) for n in names)}
    alias_of = {}  # tessel::x -> its target
    # Loaded modules and programs: nothing links them, so what their links
    # bring reaches no other library.
    leaves = set()
    for folder, path, text in texts:
        for command, _, words in cmake_calls(text, ("tessel_add_library", "tessel_add_ui_library")):
            if len(words) > 1:
                alias_of["tessel::" + words[1]] = words[0]
        for command, _, words in cmake_calls(text, ("add_library", "add_executable")):
            if words and (command == "add_executable" or "MODULE" in words[1:2]):
                leaves.add(words[0])
    changed = True
    while changed:
        changed = False
        for target, names in links.items():
            if target not in bringing and any(alias_of.get(n, n) in bringing for n in names):
                bringing.add(target)
                changed = True
    for folder, path, text, at, linked, target in calls:
        own = folder_of(folder)
        if own is None:
            continue
        # A library that compiles files of a window folder may link Qt.
        windowed = may_use_qt(folder) or any(may_use_qt(f) for f in sources.get(target, ()))
        for word, name in linked:
            line = text.count("\n", 0, text.index(word, at)) + 1
            where = f"src/{path}:{line}"
            if not windowed:
                if is_qt(name):
                    what = f"Qt's {name}" if QT_LIB.fullmatch(name) else f"{name}, which brings Qt,"
                    problems.append(f"{where}: {target} ({own}) links {what} "
                                    f"outside the window folders ({', '.join(QT_FOLDERS)}, "
                                    f"but not {', '.join(QT_FREE_FOLDERS)})")
                elif alias_of.get(name, name) in bringing and alias_of.get(name, name) != target and \
                        target not in leaves:
                    problems.append(f"{where}: {target} ({own}) links {name}, which brings Qt through its "
                                    f"links, outside the window folders ({', '.join(QT_FOLDERS)}, "
                                    f"but not {', '.join(QT_FREE_FOLDERS)})")
            if name not in owners or name == target:
                continue
            other = folder_of(owners[name])
            if other is not None and FLOORS[other] > FLOORS[own]:
                problems.append(f"{where}: {target} ({own}, floor {FLOORS[own]}) "
                                f"links {name} of {other} (floor {FLOORS[other]}), a higher layer")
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
    """The definitions of a function (of class `owner`, for a static member):
    in a header, inline, or in any source file. Each: (file, its parameters,
    its body)."""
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
                yield rel, rest, bracketed(after, opening.end(), "{", "}")


# A name a statement of a body declares: after its type ("CSlot& slot =",
# "auto* made{", "for (Hook hook :"), not after a word that starts a
# statement.
DECLARED = re.compile(r"(?:^|[;{}(])\s*(?!(?:return|delete|throw|co_return|else|case|goto)\b)"
                      r"((?:static\s+|const\s+|constexpr\s+|thread_local\s+)*)[A-Za-z_][\w:]*(?:<[^;{}]*?>)?"
                      r"(?:\s*[*&]+\s*|\s+)(?:const\s+)?(\w+)\s*(?:=(?!=)|\{|;|:(?!:)|\[)")


def local_names(parameters, body):
    """The names a function's definition keeps to itself: its parameters and
    what its body declares, but for its statics."""
    names = set()
    for parameter in top_level_split(parameters):
        m = re.search(r"\(\s*[*&]\s*(\w+)\s*\)|(\w+)\s*(?:\[[^]]*\]\s*)*$", parameter.split("=", 1)[0].strip())
        if m:
            names.add(m.group(1) or m.group(2))
    for m in DECLARED.finditer(code_only(body)):
        if "static" not in m.group(1) and "thread_local" not in m.group(1):
            names.add(m.group(2))
    return names


def stores_process_wide(texts, statics, name, owner):
    """Whether a definition of the function writes process-wide storage; None
    when the tree holds no definition of it. A name the definition declares
    itself (a parameter, a local) is its own, whatever is static elsewhere."""
    found = None
    for rel, parameters, body in bodies(texts, name, owner):
        found = False
        own = local_names(parameters, body)
        for m in STORE.finditer(body):
            if m.group(2) or m.group(1) not in own and (m.group(1) in statics[rel] or
                                                         m.group(1) in statics.get("", ())):
                return True
    return found


# A class's static member named like a hook, after the class's head or
# another member on the same line ("struct C { static void SetHook(...);").
STATIC_HOOK_IN_LINE = re.compile(r"[{;]\s*(?:(?:public|protected|private)\s*:(?!:)\s*)?static\s+"
                                 r"(?:(?:inline|\[\[nodiscard\]\])\s+)*(?:[\w:<>,*&]+\s+)*?[\w:<>*&]*?"
                                 r"[\s*&]((?:Set|Install)[A-Z]\w*)\s*\(")
CLASS_HEAD = re.compile(r"^\s*(?:template\s*<[^>]*>\s*)?(?:struct|class)\s+(\w+)\b[^;{]*\{")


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
        offset = 0  # of the line in the text
        for number, line in enumerate(lines, 1):
            line_at, offset = offset, offset + len(line) + 1
            m = STRUCT.match(line) or re.match(r"^(\s*)(?:struct|class)\s+(\w+)\b[^;]*$", line)
            if m and not line.rstrip().endswith(";"):
                owner = m.group(2)
            if line.lstrip().startswith(("//", "return", "#")):
                continue
            # (name, where its arguments start, its class or None)
            found = []
            m = HOOK_NAME.match(line)
            if m and (not line[:1].isspace() or line.lstrip().startswith("static ")):
                found.append((m.group(1), m.end(), owner if line[:1].isspace() else None))
            head = CLASS_HEAD.match(line)
            for m in STATIC_HOOK_IN_LINE.finditer(line, head.end() - 1 if head else 0):
                found.append((m.group(1), m.end(), head.group(1) if head else owner))
            for name, end, member_of in found:
                arguments = bracketed(text, line_at + end)
                if name.startswith("Install") and not top_level_split(arguments):
                    hooks.append((f"src/{rel}:{number}", name, number, lines))
                    continue
                if not takes_pointer_or_callable(arguments, holding):
                    continue
                stores = stores_process_wide(texts, statics, name, member_of)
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



# Where code_only looks: what starts a comment, a literal or a preprocessor
# line.
LEXEME_START = re.compile(r"//|/\*|R\"|\"|'|^[ \t]*#", re.M)
STRING_END = re.compile(r'(?:[^"\\\n]|\\.)*"?')
CHARACTER_END = re.compile(r"(?:[^'\\\n]|\\.){1,8}'")


def code_only(text):
    """The text with comments, the contents of string and character literals
    and preprocessor lines blanked (line breaks kept), so that braces and
    semicolons in them do not count."""
    out = []
    at = 0

    def spaces(found):
        return "\n".join(" " * len(part) for part in found.split("\n"))

    while True:
        m = LEXEME_START.search(text, at)
        if not m:
            break
        begin, lexeme = m.start(), m.group(0)
        out.append(text[at:begin])
        if lexeme == "//":
            end = text.find("\n", begin)
            end = len(text) if end < 0 else end
            out.append(spaces(text[begin:end]))
        elif lexeme == "/*":
            end = text.find("*/", begin + 2)
            end = len(text) if end < 0 else end + 2
            out.append(spaces(text[begin:end]))
        elif lexeme.endswith("#"):
            end = begin
            while True:
                end = text.find("\n", end)
                if end < 0 or text[end - 1] != "\\":
                    break
                end += 1
            end = len(text) if end < 0 else end
            out.append(spaces(text[begin:end]))
        elif lexeme == 'R"' and (begin == 0 or not text[begin - 1].isalnum() and text[begin - 1] != "_" or
                                 text[max(0, begin - 2):begin] == "u8" or text[begin - 1] in "uUL"):
            opening = text.find("(", begin)
            delimiter = text[begin + 2:opening]
            end = text.find(")" + delimiter + '"', opening)
            end = len(text) if end < 0 or opening < 0 else end + len(delimiter) + 2
            out.append('R"' + spaces(text[begin + 2:end - 1]) + text[end - 1:end])
        elif lexeme == "'" and begin and text[begin - 1] in "0123456789abcdefABCDEF":
            # A digit separator.
            end = begin + 1
            out.append("'")
        elif lexeme == "'" and CHARACTER_END.match(text, begin + 1):
            end = CHARACTER_END.match(text, begin + 1).end()
            out.append("'" + " " * (end - begin - 2) + "'")
        else:
            start = begin + len(lexeme) if lexeme != "'" else begin + 1
            if lexeme == "'":
                end = start
                out.append("'")
            else:
                end = STRING_END.match(text, start).end()
                out.append(text[begin:start] + spaces(text[start:end - 1]) + text[end - 1:end])
        at = end
    out.append(text[at:])
    return "".join(out)


QUALIFIERS = re.compile(r"(?:\s*(?:\b(?:const|volatile|noexcept|override|final|mutable|try)\b|&&?))+\s*$")


def top_level_assignment(text):
    """Where the first "=" outside brackets of a text is (not one of "==",
    "<=", ...), or -1."""
    if "=" not in text:
        return -1
    depth = 0
    for at, c in enumerate(text):
        depth += {"(": 1, "[": 1, ")": -1, "]": -1}.get(c, 0)
        if c == "=" and depth <= 0 and text[at + 1:at + 2] != "=" and text[at - 1:at] not in ("=", "!", "<", ">"):
            return at
    return -1


def brace_kind(statement, parens, parent):
    """What a brace opens, by the statement before it: "namespace", "class",
    "function" (a body), "block" (a block of a body) or "init" (a brace in an
    expression or an initializer, after which the statement goes on)."""
    p = statement.strip()
    if parens or parent == "init" and not p.endswith((")", "]")) and not QUALIFIERS.search(p):
        return "init"
    if re.search(r"\bnamespace\b[\w\s:]*$", p) or re.fullmatch(r'extern\s*"\s*"', p):
        return "namespace"
    top = re.sub(r"<[^<>]*>", "", re.sub(r"<[^<>]*>", "", p))
    if re.search(r"(?:^|[\s;])(?:class|struct|union|enum)\b", top) and "=" not in top and "(" not in top:
        return "class"
    inner = parent in ("function", "block", "init")
    if not p or p.endswith(":") and inner or re.fullmatch(r"(?:else|do|try)", p) or \
            inner and re.match(r"(?:if|for|while|switch|catch|else\s+if)\b|\}?\s*(?:else|catch)\b", p):
        return "block"
    if re.match(r"return\b", p) or top_level_assignment(re.sub(r"\boperator\s*[^\w\s(]+\s*\(", "(", p)) >= 0:
        return "init"
    if p.endswith(("]", ",", "(", "=")):
        return "init"
    bare = re.sub(r"\s*->\s*[^()]*$", "", QUALIFIERS.sub("", p)) if ")" in p else p
    if bare.endswith((")", "}")):
        return "function"
    return "init"


def scan_statements(text):
    """The statements of a file's code: (scope, line number, text), scope
    "namespace" for one at namespace scope, "local" for one inside a
    function's body, "member" for one in a class's body. A brace of an
    initializer or an expression stays in its statement as "{}"."""
    code = code_only(text)
    breaks = [m.start() for m in NEWLINE.finditer(code)]
    statements = []
    stack = []  # (kind, the statement before the brace, its start, the brackets open before it)
    pending, start, parens = [], None, 0
    last = 0
    for m in STATEMENT_END.finditer(code):
        at, c = m.start(), m.group(0)
        segment = code[last:at]
        if start is None:
            first = NOT_BLANK.search(segment)
            if first:
                start = bisect.bisect_left(breaks, last + first.start()) + 1
        pending.append(segment)
        parens = max(0, parens + segment.count("(") + segment.count("[") - segment.count(")") - segment.count("]"))
        last = at + 1
        if c == "{":
            parent = stack[-1][0] if stack else "namespace"
            kind = brace_kind("".join(pending), parens, parent)
            stack.append((kind, pending, start, parens))
            pending, start, parens = [], None, 0
        elif c == "}":
            if not stack:
                continue
            kind, before, before_start, parens = stack.pop()
            if kind in ("init", "class"):
                pending, start = before + ["{}"], before_start
            else:
                pending, start, parens = [], None, 0
        elif parens:  # a ";" in brackets: a for loop's
            pending.append(c)
        else:
            kind = stack[-1][0] if stack else "namespace"
            if start is not None:
                scope = {"namespace": "namespace", "class": "member"}.get(kind, "local")
                statements.append((scope, start, "".join(pending).strip()))
            pending, start = [], None
    return statements


NEWLINE = re.compile("\n")
STATEMENT_END = re.compile(r"[{};]")
NOT_BLANK = re.compile(r"\S")


# Words a statement at namespace scope starts with that define no variable.
NOT_A_VARIABLE = re.compile(r"(?:using|typedef|template|namespace|static_assert|friend|extern|class|struct|union|"
                            r"enum|concept|asm|export|import|module)\b")


def namespace_variable(statement):
    """The name a statement at namespace scope defines a variable of (a
    class's static member by its qualified name), or None; and whether the
    variable is constant."""
    s = re.sub(r"\[\[.*?\]\]|\balignas\s*\([^)]*\)", "", statement).strip()
    # A macro's use without a semicolon on a line of its own before it.
    s = re.split(r"\)[ \t]*\n\s*(?=[A-Za-z_])", s)[-1]
    s = re.sub(r"^(?:(?:static|inline|thread_local)\s+)+", "", s)
    # A type named with its kind ("struct sigaction g_previous[2]").
    s = re.sub(r"^(?:struct|class|union|enum)\s+(?=(?:\w+::)*\w+[\s*&]+\w[^{}]*$)", "", s)
    if not s or NOT_A_VARIABLE.match(s) or re.search(r"\boperator\b|=\s*(?:default|delete)$", s):
        return None, False
    assignment = top_level_assignment(s)
    declarator = (s[:assignment] if assignment >= 0 else s).strip()
    initialised = assignment >= 0
    if ")" in declarator and QUALIFIERS.search(declarator.split(")")[-1] or " "):
        return None, False
    if declarator.endswith("{}"):
        declarator, initialised = declarator[:-2].strip(), True
    m = re.search(r"\(\s*[*&]\s*((?:\w+::)*\w+)\s*\)\s*(?:\([^()]*\)\s*)?(?:\[[^]]*\]\s*)*$", declarator)
    if m:
        return m.group(1), bool(CONSTANT.search(declarator[:m.start()]))
    declarator = re.sub(r"(?:\[[^]]*\]\s*)+$", "", declarator)
    m = re.fullmatch(r"(.*?[\w>*&)])\s*[*&]*\s*((?:\w+::)*\w+)", declarator, re.S)
    if not m or declarator.endswith(")") or not re.search(r"\w", m.group(1)) or \
            not initialised and "(" in m.group(1):
        return None, False
    return m.group(2), bool(CONSTANT.search(m.group(1)))


def holds_pointer(kind, holding):
    """Whether a variable's type is a pointer, a callable or a type of the tree
    that holds one."""
    kind = kind.strip()
    return kind.endswith("*") or kind.startswith("std::function<") or kind.split("::")[-1] in holding


# A function's static in a statement of its body.
STATIC_IN_BODY = re.compile(r"^static\s+(?!const)([A-Za-z_][\w:<>, *&()]*?)[ *&](\w+)\s*(?:=|\{|$)", re.S)


def count_globals(files, holding):
    """The places of the mutable globals: variables defined at namespace scope
    (in any namespace, a class's static members by their qualified names)
    that are not constant, whatever their names, and the pointers and
    callables that functions (inline ones of headers among them) keep in a
    static."""
    globals_ = []
    for rel, lines in files.items():
        if rel.endswith((".y", ".l")):
            # A grammar's code: the lines of its definitions alone.
            for number, line in enumerate(lines, 1):
                m = GLOBAL.match(line)
                m_local = LOCAL_STATIC.match(line)
                if m and not CONSTANT.search(line[:m.start(1)]) or \
                        m_local and not CONSTANT.search(m_local.group(1)) and holds_pointer(m_local.group(1), holding):
                    globals_.append(f"src/{rel}:{number}")
            continue
        for scope, number, statement in scan_statements("\n".join(lines)):
            if scope == "namespace":
                name, constant = namespace_variable(statement)
                if name and not constant:
                    globals_.append(f"src/{rel}:{number}")
            elif scope == "local":
                m = STATIC_IN_BODY.match(statement)
                if m and not CONSTANT.search(m.group(1)) and holds_pointer(m.group(1), holding):
                    globals_.append(f"src/{rel}:{number}")
    return globals_


def check(root, hooks_held=HOOKS_HELD, globals_held=GLOBALS_HELD):
    """The problems found under root/src, one text each."""
    src = os.path.join(root, "src")
    tops = {name for name in os.listdir(src) if os.path.isdir(os.path.join(src, name))}
    files = read_sources(src)
    included = {rel: list(includes(rel, lines, tops, files)) for rel, lines in files.items()}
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
    listing = "--list" in args
    if listing:
        args.remove("--list")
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
    if listing:
        files = read_sources(os.path.join(root, "src"))
        for place, name, _, _ in find_hooks(files):
            print(f"{place}: hook {name}")
        for place in count_globals(files, holding_types(files, structs_too=False)):
            print(f"{place}: mutable global")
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
