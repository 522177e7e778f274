#!/usr/bin/env python3
"""Checks that the source tree keeps its layers, from the build's own facts.

Every folder of src/ stands on a floor. A file may include headers of its own
floor and of the floors below it, never of a floor above. The includes are
taken as the compiler resolves them: every translation unit of the compile
commands CMake exports is parsed by the compiler's own front end (libclang,
with each command's flags), and each #include directive of a file of src/ is
judged by the file it resolves to, its real path (so a symlinked file or
folder, an added include folder, a computed include or a header of any
suffix is judged where it really lies), while text the compiler skips
(#if 0, comments, strings) is never read. An include that goes through
files outside src/ (a header the build writes, an outside library's) is
judged by the files of src/ it reaches through them; what a unit of a
target of src/ includes by its compile options (-include, the text of a
precompiled header) or compiles from outside src/ (a generated source, a
source copied into the build folder) is judged by the target's floor, by
the files of src/ it reaches. A file of src/ that no unit
reaches is parsed on its own, with the flags of a unit of its folder. The
plug-ins are reached through the object model only: nothing outside a
plug-in includes its headers. Qt headers may be included only in the
folders that hold windows, directly or through a header of those folders;
ui/core among them stays free of Qt.

Links are taken as CMake resolves them: its dependency graph (--graphviz)
and its file API's code model name what each target links and compiles,
however the CMake files say it (a function, a loop, link_libraries,
set_property, a variable, pkg-config, a function of cmake/). A link goes
through whatever lies between (an INTERFACE or IMPORTED target, an outside
library) to the targets of the tree it reaches, and an archive named by its
path, a -l item or a -l link option stands for the target of the tree that
makes the file. A target may
link only targets of its own floor and below and compile only sources of
its own floor and below, and link Qt only when it compiles files of the
window folders: Qt itself, an outside library that brings Qt (one named for
Qt, as QScintilla's), or a target of the tree that links either, however
far down (a loaded module or a program, which nothing links, may link a
library that brings Qt). A source file in a folder that the table does not
know fails too, so that a new folder is given its floor.

Process-wide hooks and mutable globals are counted from the compiler's
syntax tree: neither may rise above the figure held here, and a change that
removes one lowers it. A hook is a function declared in a header, at
namespace scope or a class's static member, that takes a pointer, a
callable or a type holding one (by any alias, in any argument) and whose
definition stores where the whole process reaches it (a variable of static
storage: at namespace scope, a class's static member, a function's static;
or what an accessor of one returns) a pointer or a callable, when it is
named Set... or Install..., or one of its arguments that is one, whatever
its name. A Set... or Install... whose definition the tree does not hold
counts, and an Install... that takes nothing installs such. Storage of one
thread (thread_local) is not process-wide for a hook. A mutable global is
a variable defined at namespace scope or as a class's static member
(constinit, inline, a template's, a thread's own among them) that is not
const, or a const one whose object holds a mutable member, or a reference
bound to what new made; or a class's object (a singleton), a pointer or a
callable (or a container or struct that holds one) that a function, a
lambda at namespace scope among them, keeps in a static or thread_local
variable.

Each hook says why it is process-wide in the comment directly above its
declaration (the run of // lines that ends on the line before it): the
comment holds "Process-wide:" followed by the reason (which layer needs it,
who installs it, why no object could carry it). A declaration that the
check takes for a hook but that changes one object only says so with
"Not process-wide:" instead. A hook without either is named by file and
line.

    scripts/check_layers.py [ROOT [BUILD]] [--hooks N] [--globals N] [--list] [-j N]

ROOT is the checkout (default: the one holding this script); its src/ is
checked. BUILD is a folder CMake configured ROOT into; without one, a
scratch folder is configured (without tests and benchmarks) and removed.
The compile commands, the file API's code model and CMake's link graph are
asked of it (it is configured again when they are missing). --hooks and
--globals give other figures to hold than the table's; --list names every
hook and mutable global counted; -j the parses run at once (default: the
cores). Needs libclang's Python bindings (Debian's python3-clang-14).
Exits 0 when the tree keeps its layers, 1 when it does not, 2 when it could
not be checked.
"""

import json
import multiprocessing
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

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
# runtime's state and error of each thread (platform/com); from 120 to 135
# when the compiler's syntax tree took the place of patterns, which had
# missed them: globals defined with their struct (Drummel's lifetime) or
# with parentheses (the preview's saved place), a pointer to a const
# callable (the application's validator), a thread's list of const pointers
# (the effects' conversion), and functions' statics that hold pointers: the
# singletons of the path editor, the signals' stand-ins, the resource
# cache, the shape renderer and the command names, the maps and lists of
# pointers of the stage's styles and the sizing bars, and the object-model
# library's table of factories; from 135 to 175 when storage that stays
# writable behind a function or a const name was counted: the singletons
# that functions keep in statics of a class's type (tables of names and
# colours, the code hints' table, the null context, locks, once-flags and
# caches of the platform, the side libraries, import, export and the
# windows' dialogs), and const tables with a mutable member (the plug-ins'
# icon tables). Hooks went from 46 to 50 when a hook of any name was
# counted by what it stores: the bitmaps' links to their images, the
# compile run's movie and main timeline, and the property pages'
# factories, each with its reason in its header; globals from 175 to 176
# with the SVG cut's pool of freed large blocks, one per thread as the
# stage's free list: the cut's arrays are standard vectors whose allocator
# has no state, so the pool cannot be handed to each of them.)
HOOKS_HELD = 50
GLOBALS_HELD = 176

# Files of the tree the check reads: sources and headers of any suffix.
SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".hxx", ".h++", ".inc", ".inl", ".ipp", ".tcc", ".c", ".cc", ".cpp",
                   ".cxx", ".c++", ".y", ".l")
HEADER_SUFFIXES = (".h", ".hh", ".hpp", ".hxx", ".h++", ".inc", ".inl", ".ipp", ".tcc")
# Qt's headers by the name they are included by: by module folder, by class
# name, by its lower-case file names (<qobject.h>), and QScintilla's.
QT_HEADER = re.compile(r"^(Qt[A-Za-z0-9]*/|Q[A-Za-z0-9_]*$|q[a-z0-9_]*\.h$|Qsci/)")
# Qt's headers by where they lie.
QT_PLACE = re.compile(r"/qt[56]/|/Qsci/")
# What the comment directly above a hook says of it.
HOOK_REASON = re.compile(r"\b(?:Process-wide|Not process-wide):")
HOOK_NAME = re.compile(r"^(?:Set|Install)[A-Z]\w*$")
# An outside library that brings Qt: one whose name, file or pkg-config
# module is named for Qt (Qt6::Widgets, QScintilla's qscintilla2_qt6, ...).
QT_NAMED = re.compile(r"(?i)(?:^|[^a-z])qt\d*(?:[^a-z]|$)|^Qt\d")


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


def window_note():
    return f"({', '.join(QT_FOLDERS)}, but not {', '.join(QT_FREE_FOLDERS)})"


def comment_above(lines, number):
    """The run of // lines that ends on the line before line `number` (1-based)."""
    at = number - 1
    while at > 0 and lines[at - 1].lstrip().startswith("//"):
        at -= 1
    return "\n".join(lines[at:number - 1])


def tree_files(src):
    """Every source file under src (symlinks left out: they name another
    file), by its path from src."""
    found = []
    for dirpath, dirnames, filenames in os.walk(src):
        dirnames.sort()
        for name in sorted(filenames):
            full = os.path.join(dirpath, name)
            if name.endswith(SOURCE_SUFFIXES) and not os.path.islink(full):
                found.append(os.path.relpath(full, src).replace(os.sep, "/"))
    return found


# ---------------------------------------------------------------------------
# The build's facts: a configured folder, its compile commands, the file API's
# code model and CMake's link graph.

def configure(root, build, log):
    """Configures root into build with the compile commands, the code model
    and the link graph asked for. True when it configured."""
    query = os.path.join(build, ".cmake", "api", "v1", "query")
    os.makedirs(query, exist_ok=True)
    open(os.path.join(query, "codemodel-v2"), "w").close()
    os.makedirs(os.path.join(build, "layers-graph"), exist_ok=True)
    command = ["cmake", "-S", root, "-B", build, "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON",
               "--graphviz=" + os.path.join(build, "layers-graph", "links.dot")]
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        # One batch per target: each header is parsed once for a target's
        # sources.
        command += ["-DTESSEL_TESTS=OFF", "-DTESSEL_BENCH=OFF", "-DTESSEL_UNITY_BUILD=ON",
                    "-Wno-dev"]
        if shutil.which("ninja"):
            command += ["-G", "Ninja"]
    env = dict(os.environ)
    env.setdefault("CC", "clang" if shutil.which("clang") else "cc")
    env.setdefault("CXX", "clang++" if shutil.which("clang++") else "c++")
    with open(log, "w") as out:
        return subprocess.run(command, stdout=out, stderr=subprocess.STDOUT, env=env).returncode == 0


def read_code_model(build):
    """The targets of the file API's reply: name -> its facts."""
    reply = os.path.join(build, ".cmake", "api", "v1", "reply")
    index = sorted(f for f in os.listdir(reply) if f.startswith("index-"))[-1]
    with open(os.path.join(reply, index)) as f:
        codemodel = json.load(f)["reply"]["codemodel-v2"]["jsonFile"]
    with open(os.path.join(reply, codemodel)) as f:
        model = json.load(f)
    targets = {}
    source_dir = model["paths"]["source"]
    for configuration in model["configurations"][:1]:
        for entry in configuration["targets"]:
            with open(os.path.join(reply, entry["jsonFile"])) as f:
                targets[entry["name"]] = json.load(f)
    return source_dir, targets


def backtrace_place(target, index, root):
    """Where in src/ a backtrace of the code model starts: the innermost
    frame that lies under src/ (a call of a function of cmake/ is named where
    src/ calls it), as "src/...:line"."""
    graph = target.get("backtraceGraph")
    if graph is None or index is None:
        return None
    nodes, files = graph["nodes"], graph["files"]
    while index is not None:
        node = nodes[index]
        path = files[node["file"]]
        full = path if os.path.isabs(path) else os.path.join(root, path)
        rel = os.path.relpath(os.path.realpath(full), os.path.realpath(root)).replace(os.sep, "/")
        if rel.startswith("src/") and "line" in node:
            return f"{rel}:{node['line']}"
        index = node.get("parent")
    return None


def read_link_graph(build):
    """CMake's link graph: node -> its name (a target's or an outside
    library's), and the links, (from, to) by name."""
    path = os.path.join(build, "layers-graph", "links.dot")
    names, links = {}, []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.match(r'\s*"(node\d+)" \[ label = "((?:[^"\\]|\\.)*)"', line)
            if m:
                names[m.group(1)] = m.group(2).split("\\n")[0]
                continue
            m = re.match(r'\s*"(node\d+)" -> "(node\d+)"', line)
            if m:
                links.append((m.group(1), m.group(2)))
    return [(names[a], names[b]) for a, b in links if a in names and b in names]


class TreeTargets:
    """The targets of the code model with what the checks ask of them: the
    folder of src/ that defines each, the sources it compiles, the target
    that compiles each source (by its real path), and where a target's
    CMake file names it."""

    def __init__(self, root, build):
        self.root = root
        self.source_dir, self.targets = read_code_model(build)
        self.real_root = os.path.realpath(root)
        self.folder = {}  # target -> the folder of src/ whose CMake file defines it
        self.compiled = {}  # target -> the paths from src/ of the sources it compiles
        self.owners = {}  # real path of a source -> the target that compiles it
        self.files = {}  # the real path and the file name of a target's artifact -> the target
        for name, t in self.targets.items():
            defined = self.src_path(t["paths"]["source"])
            if defined is not None and defined != ".":
                self.folder[name] = defined
            self.compiled[name] = [p for p in (self.src_path(s["path"]) for s in t.get("sources", [])
                                               if not s.get("isGenerated")) if p]
            for source in t.get("sources", []):
                self.owners.setdefault(self.full(source["path"]), name)
            for artifact in t.get("artifacts", []):
                path = artifact["path"]
                full = os.path.realpath(path if os.path.isabs(path) else os.path.join(build, path))
                self.files.setdefault(full, name)
                self.files.setdefault(os.path.basename(path), name)

    def full(self, path):
        return os.path.realpath(path if os.path.isabs(path) else os.path.join(self.source_dir, path))

    def src_path(self, path):
        rel = os.path.relpath(self.full(path), os.path.join(self.real_root, "src")).replace(os.sep, "/")
        return None if rel.startswith("..") else rel

    def floor(self, name):
        """The table entry of the folder that defines a target, or None."""
        return folder_of(self.folder[name]) if name in self.folder else None

    def windowed(self, name):
        return may_use_qt(self.folder.get(name, "")) or any(may_use_qt(f) for f in self.compiled.get(name, ()))

    def by_link_item(self, item):
        """The target of the tree a link item names other than by its name:
        an archive or library by its path or file name, or a -l option
        (-lNAME, -l:FILE). None for anything else."""
        if item.startswith("-l"):
            wanted = item[3:] if item.startswith("-l:") else item[2:]
            candidates = [wanted] if item.startswith("-l:") else \
                ["lib" + wanted + suffix for suffix in (".a", ".so")]
            for candidate in candidates:
                if candidate in self.files:
                    return self.files[candidate]
            return wanted if not item.startswith("-l:") and wanted in self.targets else None
        if "/" in item or item.endswith((".a", ".so")) or re.search(r"\.so\.\d", item):
            found = self.files.get(os.path.realpath(item)) if os.path.isabs(item) else None
            return found or self.files.get(os.path.basename(item))
        return None

    def place(self, name, other=None):
        """Where src/ names a target (or its link of another): "src/...:line"."""
        t = self.targets[name]
        if other is not None:
            for dependency in t.get("dependencies", []):
                if dependency["id"].split("::")[0] == other:
                    found = backtrace_place(t, dependency.get("backtrace"), self.root)
                    if found:
                        return found
        return backtrace_place(t, t.get("backtrace"), self.root) or f"src/{self.folder[name]}/CMakeLists.txt"


def check_links(root, build, tree):
    """Links and sources of the targets that reach a higher floor, and links
    of Qt from a target outside the window folders, as CMake resolves them.
    A link goes through whatever lies between (an INTERFACE or IMPORTED
    target, an outside library) to the targets of the tree it reaches; an
    archive named by its path and a -l option (in the link graph or among a
    linked target's options) are taken for the target of the tree that
    makes the file."""
    targets, folder = tree.targets, tree.folder
    problems = []
    links = {}
    for a, b in read_link_graph(build):
        links.setdefault(a, []).append(b)
    # The link options the code model gives a linked target's command line.
    options = {}
    for name, t in targets.items():
        for fragment in t.get("link", {}).get("commandFragments", []):
            for word in shlex.split(fragment.get("fragment", "")):
                if tree.by_link_item(word):
                    options.setdefault(name, []).append((word, fragment.get("backtrace")))
    leaves = {n for n, t in targets.items() if t["type"] in ("EXECUTABLE", "MODULE_LIBRARY")}

    def resolved(node):
        """A node of the graph as the tree's target it stands for, or None."""
        if node in targets:
            return node
        return tree.by_link_item(node)

    # The outside libraries that bring Qt: named for it, or linking one that
    # is (a pkg-config module's target links Qt's files).
    outside = {b for bs in links.values() for b in bs if resolved(b) is None} | \
        {a for a in links if resolved(a) is None}
    qt_outside = {n for n in outside if QT_NAMED.search(re.sub(r"^lib", "", os.path.basename(n)))}
    changed = True
    while changed:
        changed = False
        for n in outside - qt_outside:
            if any(b in qt_outside for b in links.get(n, ())):
                qt_outside.add(n)
                changed = True

    def is_qt(name):
        return name in qt_outside

    def reached(name):
        """What a target links, however far through nodes that are not the
        tree's targets: (what it names in the graph, the tree's target it
        stands for or None, the nodes between)."""
        found = []
        seen = {name}
        stack = [(b, ()) for b in reversed(links.get(name, ()))]
        while stack:
            node, between = stack.pop()
            if node in seen:
                continue
            seen.add(node)
            target = resolved(node)
            found.append((node, target, between))
            if target is None and not is_qt(node):
                stack += [(b, between + (node,)) for b in reversed(links.get(node, ()))]
        return found

    # The tree's targets that bring Qt to who links them.
    bringing = {n for n in targets if any(is_qt(b) for b, _, _ in reached(n))}
    changed = True
    while changed:
        changed = False
        for n in targets:
            if n not in bringing and any(t in bringing for _, t, _ in reached(n) if t):
                bringing.add(n)
                changed = True

    def through(node, target, between):
        steps = list(between) + ([node] if target is not None and node != target else [])
        return f" through {', '.join(steps)}" if steps else ""

    for name in sorted(targets):
        if name not in folder:
            continue
        own = folder_of(folder[name])
        if own is None:
            continue
        judged = set()
        found = [(node, linked, between, None) for node, linked, between in reached(name)] + \
            [(word, tree.by_link_item(word), ("its link options",), backtrace_place(targets[name], backtrace, root))
             for word, backtrace in options.get(name, ())]
        for node, linked, between, where in found:
            way = through(node, linked, between)
            if not tree.windowed(name):
                if linked is None and is_qt(node):
                    what = f"Qt's {node}" if re.match(r"Qt\d*::", node) else f"{node}, which brings Qt,"
                    problems.append(f"{tree.place(name)}: {name} ({own}) links {what}{way} outside the window "
                                    f"folders {window_note()}")
                elif linked in bringing and linked != name and name not in leaves and (linked, "qt") not in judged:
                    judged.add((linked, "qt"))
                    problems.append(f"{tree.place(name, linked)}: {name} ({own}) links {linked}, which brings Qt "
                                    f"through its links{way}, outside the window folders {window_note()}")
            if linked in folder and linked != name and linked not in judged:
                other = folder_of(folder[linked])
                if other is not None and FLOORS[other] > FLOORS[own]:
                    judged.add(linked)
                    problems.append(f"{where or tree.place(name, linked)}: {name} ({own}, floor {FLOORS[own]}) links "
                                    f"{linked} of {other} (floor {FLOORS[other]}), a higher layer{way}")
        for path in sorted(set(tree.compiled.get(name, ()))):
            other = folder_of(path)
            if other is not None and FLOORS[other] > FLOORS[own]:
                problems.append(f"{tree.place(name)}: {name} ({own}, floor {FLOORS[own]}) compiles src/{path} of "
                                f"{other} (floor {FLOORS[other]}), a higher layer")
    return problems


# ---------------------------------------------------------------------------
# The compiler's view of each unit: includes, variables, hooks.

def load_clang():
    """libclang's Python bindings: Debian's, whichever Python runs this."""
    try:
        import clang.cindex as cindex  # noqa: F401
    except ImportError:
        for folder in ("/usr/lib/python3/dist-packages",):
            if os.path.isdir(os.path.join(folder, "clang")) and folder not in sys.path:
                sys.path.append(folder)
        import clang.cindex as cindex
    if not cindex.Config.loaded:
        try:
            cindex.Index.create()
        except Exception:  # the library under another name than the bindings look for
            cindex.Config.loaded = False
            for candidate in sorted(os.listdir("/usr/lib/x86_64-linux-gnu"), reverse=True) \
                    if os.path.isdir("/usr/lib/x86_64-linux-gnu") else []:
                if re.fullmatch(r"libclang-\d+\.so(\.\d+)*", candidate):
                    cindex.Config.set_library_file(os.path.join("/usr/lib/x86_64-linux-gnu", candidate))
                    break
    return cindex


def unit_flags(entry):
    """A compile command's flags for a parse: without the compiler, its
    output, the source and the build's precompiled header (whose text stays
    a forced include)."""
    words = entry["arguments"][1:] if "arguments" in entry else shlex.split(entry["command"])[1:]
    flags = []
    skip = 0
    source = entry["file"]
    for at, word in enumerate(words):
        if skip:
            skip -= 1
            continue
        if word in ("-o", "-MF", "-MT", "-MQ"):
            skip = 1
        elif word == "-Xclang" and at + 3 < len(words) and words[at + 1] == "-include-pch" \
                and words[at + 2] == "-Xclang":
            skip = 3
        elif word == "-Xclang" and at + 3 < len(words) and words[at + 1] == "-include" \
                and words[at + 2] == "-Xclang":
            # The text of the build's precompiled header, included as the
            # compiler includes it (the front end's own option, so that the
            # build's precompiled file beside it is not taken): a forced
            # include.
            flags += words[at:at + 4]
            skip = 3
        elif word == "-Xclang" and at + 1 < len(words) and words[at + 1] == "-emit-pch":
            skip = 1  # the build's making of its precompiled header: parsed as a unit all the same
        elif word in ("-c", "-MD", "-MMD", "-Winvalid-pch") or word == source or \
                os.path.join(entry["directory"], word) == source:
            continue
        else:
            flags.append(word)
    return flags + ["-w", "-ferror-limit=0"]


_STATE = {}


def _init_worker(root, pch):
    cindex = load_clang()
    _STATE["ci"] = cindex
    _STATE["index"] = cindex.Index.create()
    _STATE["root"] = os.path.realpath(root)
    _STATE["src"] = os.path.join(os.path.realpath(root), "src")
    _STATE["pch"] = pch
    _STATE["done"] = set()  # files of src/ this worker has read
    _STATE["real"] = {}
    _STATE["paths"] = {}
    _STATE["sent"] = set()  # edges between files outside src/ this worker has sent


def _real(name):
    cache = _STATE["paths"]
    if name not in cache:
        cache[name] = os.path.realpath(name)
    return cache[name]


def _rel(name):
    """A file's path from src/ (its real path), or None outside src/."""
    cache = _STATE["real"]
    if name not in cache:
        real = os.path.realpath(name)
        rel = os.path.relpath(real, _STATE["src"]).replace(os.sep, "/")
        cache[name] = None if rel.startswith("..") else rel
    return cache[name]


def holds_pointer(t, depth=0, seen=None):
    """Whether a type is or holds a pointer or a callable: a pointer, a
    function, std::function, a container or template of one (by its
    arguments), an array of one, or a type of the tree with a member that
    holds one."""
    ci = _STATE["ci"]
    K = ci.TypeKind
    if depth > 8:
        return False
    seen = set() if seen is None else seen
    t = t.get_canonical()
    k = t.kind
    if k in (K.POINTER, K.MEMBERPOINTER, K.BLOCKPOINTER, K.FUNCTIONPROTO, K.FUNCTIONNOPROTO):
        return True
    if k in (K.LVALUEREFERENCE, K.RVALUEREFERENCE):
        return holds_pointer(t.get_pointee(), depth + 1, seen)
    if k in (K.CONSTANTARRAY, K.INCOMPLETEARRAY, K.VARIABLEARRAY, K.DEPENDENTSIZEDARRAY):
        return holds_pointer(t.element_type, depth + 1, seen)
    if k == K.RECORD:
        key = t.spelling
        if key in seen:
            return False
        seen.add(key)
        declaration = t.get_declaration()
        if declaration.spelling in ("function", "move_only_function", "function_ref", "QFunctionPointer"):
            return True
        for i in range(max(0, t.get_num_template_arguments())):
            argument = t.get_template_argument_type(i)
            if argument.kind != K.INVALID and holds_pointer(argument, depth + 1, seen):
                return True
        location = declaration.location
        if location.file is not None and _rel(location.file.name) is not None:
            for field in t.get_fields():
                if holds_pointer(field.type, depth + 1, seen):
                    return True
        return False
    if k in (K.UNEXPOSED, K.DEPENDENT, K.ELABORATED, K.TYPEDEF):
        return "*" in t.spelling or "function<" in t.spelling or "(*)" in t.spelling
    return False


def is_object(t):
    """Whether a type is a class's object (or an array of them): storage a
    singleton keeps, which its member functions may change."""
    K = _STATE["ci"].TypeKind
    t = t.get_canonical()
    while t.kind in (K.CONSTANTARRAY, K.INCOMPLETEARRAY, K.VARIABLEARRAY):
        t = t.element_type.get_canonical()
    return t.kind == K.RECORD


def has_mutable_member(t, depth=0, seen=None):
    """Whether a class's object holds a mutable member, in itself, a base
    or a member's object, of the tree's own classes: writable though the
    object is const. (The standard library's mutable members, a hash
    table's rehash hint, change only under its non-const calls.)"""
    ci = _STATE["ci"]
    K = ci.TypeKind
    if depth > 6:
        return False
    seen = set() if seen is None else seen
    t = t.get_canonical()
    while t.kind in (K.CONSTANTARRAY, K.INCOMPLETEARRAY, K.VARIABLEARRAY):
        t = t.element_type.get_canonical()
    if t.kind != K.RECORD or t.spelling in seen:
        return False
    seen.add(t.spelling)
    location = t.get_declaration().location
    if location.file is None or _rel(location.file.name) is None:
        return False
    for field in t.get_fields():
        if field.is_mutable_field() or has_mutable_member(field.type, depth + 1, seen):
            return True
    for part in t.get_declaration().get_children():
        if part.kind == ci.CursorKind.CXX_BASE_SPECIFIER and has_mutable_member(part.type, depth + 1, seen):
            return True
    return False


def heap_reference(var):
    """Whether a variable is a reference to writable storage that its
    initializer makes with new (or make_unique, make_shared)."""
    ci = _STATE["ci"]
    K = ci.TypeKind
    t = var.type.get_canonical()
    if t.kind not in (K.LVALUEREFERENCE, K.RVALUEREFERENCE) or t.get_pointee().is_const_qualified():
        return False
    for node in var.walk_preorder():
        if node.kind == ci.CursorKind.CXX_NEW_EXPR or \
                node.kind == ci.CursorKind.CALL_EXPR and node.spelling in ("make_unique", "make_shared"):
            return True
    return False


def is_constant(t):
    ci = _STATE["ci"]
    K = ci.TypeKind
    t = t.get_canonical()
    while t.kind in (K.CONSTANTARRAY, K.INCOMPLETEARRAY, K.VARIABLEARRAY, K.DEPENDENTSIZEDARRAY):
        if t.is_const_qualified():
            return True
        t = t.element_type.get_canonical()
    if t.kind in (K.LVALUEREFERENCE, K.RVALUEREFERENCE):
        return True  # a reference names storage defined elsewhere
    return t.is_const_qualified()


FUNCTION_KINDS = None
CLASS_KINDS = None


def _kinds():
    global FUNCTION_KINDS, CLASS_KINDS
    if FUNCTION_KINDS is None:
        C = _STATE["ci"].CursorKind
        FUNCTION_KINDS = {C.FUNCTION_DECL, C.CXX_METHOD, C.CONSTRUCTOR, C.DESTRUCTOR, C.CONVERSION_FUNCTION,
                          C.FUNCTION_TEMPLATE, C.LAMBDA_EXPR}
        CLASS_KINDS = {C.CLASS_DECL, C.STRUCT_DECL, C.UNION_DECL, C.CLASS_TEMPLATE,
                       C.CLASS_TEMPLATE_PARTIAL_SPECIALIZATION}


def storage_of(var):
    """"global", "member", "local" (a function's static or thread_local) or
    None (a variable of automatic storage), and whether it is a thread's."""
    ci = _STATE["ci"]
    C = ci.CursorKind
    thread = var.tls_kind != ci.TLSKind.NONE
    parent = var.semantic_parent
    kind = parent.kind if parent is not None else C.TRANSLATION_UNIT
    if kind in CLASS_KINDS:
        return "member", thread
    if kind in FUNCTION_KINDS or kind in (C.COMPOUND_STMT,):
        static = var.storage_class == ci.StorageClass.STATIC
        return ("local" if static or thread else None), thread
    return "global", thread


def strip(expr):
    C = _STATE["ci"].CursorKind
    while expr is not None and expr.kind in (C.UNEXPOSED_EXPR, C.PAREN_EXPR):
        children = list(expr.get_children())
        if not children:
            break
        expr = children[0]
    return expr


def root_of(expr):
    """What an lvalue expression writes into: ("var", the variable) or
    ("call", the function called) or None."""
    C = _STATE["ci"].CursorKind
    for _ in range(16):
        expr = strip(expr)
        if expr is None:
            return None
        if expr.kind == C.DECL_REF_EXPR:
            target = expr.referenced
            return ("var", target) if target is not None and target.kind == C.VAR_DECL else None
        if expr.kind in (C.MEMBER_REF_EXPR, C.ARRAY_SUBSCRIPT_EXPR, C.UNARY_OPERATOR):
            children = list(expr.get_children())
            if not children:
                # A member of the object itself.
                target = expr.referenced
                if target is not None and target.kind == C.VAR_DECL:
                    return ("var", target)
                return None
            expr = children[0]
            continue
        if expr.kind == C.CALL_EXPR:
            target = expr.referenced
            if target is None:
                return None
            if target.spelling.startswith("operator") and target.spelling not in ("operator()",):
                children = list(expr.get_children())
                if children:
                    expr = children[0] if target.kind != C.CXX_METHOD or len(children) < 2 else children[0]
                    continue
            return ("call", target.get_usr())
        return None
    return None


MUTATORS = {"store", "exchange", "push_back", "emplace_back", "push_front", "emplace_front", "insert",
            "emplace", "assign", "reset", "swap", "operator[]", "try_emplace", "insert_or_assign"}


def passes_argument(expr):
    """Whether a value written is one of the function's arguments (moved,
    cast or converted)."""
    C = _STATE["ci"].CursorKind
    for _ in range(8):
        expr = strip(expr)
        if expr is None:
            return False
        if expr.kind == C.DECL_REF_EXPR:
            target = expr.referenced
            return target is not None and target.kind == C.PARM_DECL
        children = list(expr.get_children())
        if not children:
            return False
        called = expr.referenced if expr.kind == C.CALL_EXPR else None
        if expr.kind == C.CALL_EXPR and (called is None or called.kind != C.CONSTRUCTOR) and \
                expr.spelling not in ("move", "forward"):
            return False
        if expr.kind not in (C.CALL_EXPR, C.CXX_STATIC_CAST_EXPR, C.CSTYLE_CAST_EXPR, C.CXX_FUNCTIONAL_CAST_EXPR,
                             C.CXX_REINTERPRET_CAST_EXPR, C.CXX_CONST_CAST_EXPR):
            return False
        expr = children[-1]
    return False


def writes_of(body):
    """The writes of a function's body: (what is written into, whether the
    value written holds a pointer or a callable, whether it is one of the
    function's arguments)."""
    C = _STATE["ci"].CursorKind
    found = []
    for node in body.walk_preorder():
        kind = node.kind
        if kind in (C.BINARY_OPERATOR, C.COMPOUND_ASSIGNMENT_OPERATOR):
            children = list(node.get_children())
            if len(children) != 2:
                continue
            if kind == C.BINARY_OPERATOR:
                end = children[0].extent.end.offset
                op = next((tok.spelling for tok in node.get_tokens() if tok.extent.start.offset >= end), "")
                if op != "=":
                    continue
            found.append((root_of(children[0]), holds_pointer(children[0].type), passes_argument(children[1])))
        elif kind == C.CALL_EXPR:
            name = node.spelling
            children = list(node.get_children())
            if not children:
                continue
            if name == "operator=":
                found.append((root_of(children[0]), holds_pointer(children[0].type),
                              any(passes_argument(c) for c in children[1:])))
            elif name in MUTATORS:
                callee = strip(children[0])
                if callee is not None and callee.kind == C.MEMBER_REF_EXPR:
                    base = list(callee.get_children())
                    if base:
                        found.append((root_of(base[0]), holds_pointer(base[0].type),
                                      any(passes_argument(c) for c in children[1:])))
    return found


def returns_static(body):
    """Whether a function's body returns a variable of static storage (an
    accessor of one)."""
    C = _STATE["ci"].CursorKind
    for node in body.walk_preorder():
        if node.kind == C.RETURN_STMT:
            for child in node.get_children():
                target = root_of(child)
                if target and target[0] == "var":
                    storage, thread = storage_of(target[1])
                    if storage and not thread:
                        return True
    return False


def static_target(target):
    """A write's target as the check keeps it: ("static", holds) for a
    variable of process-wide storage, ("call", usr) or None."""
    if target is None:
        return None
    if target[0] == "call":
        return target
    storage, thread = storage_of(target[1])
    if storage and not thread:
        return ("static",)
    return None


def parse_unit(job):
    """Parses one unit; what it finds in the files of src/."""
    ci = _STATE["ci"]
    _kinds()
    C = ci.CursorKind
    path, directory, flags, header = job
    if header:
        flags = flags + ["-x", "c++-header"] if not path.endswith((".c",)) else flags
    pch = _STATE["pch"].get("qt" if any("/qt6/" in f for f in flags) else "std")
    if pch and not header:
        flags = flags + ["-include-pch", pch, "-Xclang", "-fno-validate-pch"]
    try:
        os.chdir(directory)
    except OSError:
        pass
    options = ci.TranslationUnit.PARSE_DETAILED_PROCESSING_RECORD | ci.TranslationUnit.PARSE_INCOMPLETE
    started = time.process_time()
    try:
        tu = _STATE["index"].parse(path, args=flags, options=options)
    except ci.TranslationUnitLoadError:
        return {"failed": path}
    parsed = time.process_time()
    done = _STATE["done"]
    result = {"includes": [], "variables": [], "declarations": [], "definitions": [], "reached": set(),
              "failed": None, "outside": set(), "forced": set()}
    sent = _STATE["sent"]
    for included in tu.get_includes():
        name = included.include.name
        rel = _rel(name)
        if rel is not None:
            result["reached"].add(rel)
        source = included.source
        if source is None:
            # Included by the command's options (-include, a precompiled
            # header's text): the unit's own include.
            result["forced"].add(_real(name))
        elif _rel(source.name) is None:
            # An include of a file outside src/ (a header of the build
            # folder, a copied source, an outside library's header).
            edge = (_real(source.name), _real(name))
            if edge not in sent:
                sent.add(edge)
                result["outside"].add(edge)
    main = _rel(path)
    if main is not None:
        result["reached"].add(main)
    fresh = set()

    def in_tree(cursor):
        f = cursor.location.file
        if f is None:
            return None
        rel = _rel(f.name)
        if rel is None or rel in done:
            return None
        fresh.add(rel)
        return rel

    def handle(child, rel, scope):
        try:
            kind = child.kind
        except ValueError:  # a kind newer than the bindings
            return
        if kind == C.VAR_DECL:
            storage, thread = storage_of(child)
            if storage and (storage == "local" or child.is_definition()):
                constant = is_constant(child.type)
                # Storage that stays writable behind a const name: a
                # mutable member, or a reference bound to what new made.
                lasting = has_mutable_member(child.type) or heap_reference(child)
                constant = constant and not lasting
                result["variables"].append((rel, child.location.line, child.spelling, storage, constant,
                                            thread, storage == "local" and not constant and
                                            (lasting or is_object(child.type) or holds_pointer(child.type))))
            # Its initializer's expressions (a lambda's statics among them).
            visit(child, rel, "function")
        elif kind in FUNCTION_KINDS:
            name = child.spelling
            named = HOOK_NAME.match(name) is not None
            arguments = list(child.get_arguments()) if kind in (C.FUNCTION_DECL, C.CXX_METHOD) else []
            takes = any(holds_pointer(a.type) for a in arguments)
            if kind in (C.FUNCTION_DECL, C.CXX_METHOD) and (named or takes) and \
                    (kind == C.FUNCTION_DECL or child.is_static_method()) and scope != "function":
                result["declarations"].append((
                    child.get_usr(), name, rel, child.extent.start.line, len(arguments), takes))
            body = None
            if kind != C.LAMBDA_EXPR and child.is_definition():
                for part in child.get_children():
                    if part.kind == C.COMPOUND_STMT:
                        body = part
            if body is not None:
                writes = [(static_target(target), holds, passed) for target, holds, passed in writes_of(body)] \
                    if named or takes else []
                accessor = child.result_type.kind in (ci.TypeKind.LVALUEREFERENCE, ci.TypeKind.POINTER) \
                    and returns_static(body)
                if writes or accessor or named:
                    result["definitions"].append((child.get_usr(), [w for w in writes if w[0]], accessor))
            visit(child, rel, "function")
        elif kind in CLASS_KINDS:
            visit(child, rel, "class")
        elif kind in (C.NAMESPACE, C.LINKAGE_SPEC, C.UNEXPOSED_DECL):
            visit(child, rel, scope)
        elif scope == "function" and (kind.is_statement() or kind.is_expression() or kind == C.DECL_STMT):
            visit(child, rel, scope)

    def visit(cursor, rel, scope):
        for child in cursor.get_children():
            handle(child, rel, scope)

    macros = (C.MACRO_DEFINITION, C.MACRO_INSTANTIATION)
    for cursor in tu.cursor.get_children():
        try:
            kind = cursor.kind
        except ValueError:
            continue
        if kind in macros:
            continue
        if kind == C.INCLUSION_DIRECTIVE:
            rel = in_tree(cursor)
            if rel is None:
                continue
            try:
                target = cursor.get_included_file().name
            except AssertionError:
                target = None
            result["includes"].append((rel, cursor.location.line, cursor.spelling,
                                       os.path.realpath(target) if target else None))
            continue
        rel = in_tree(cursor)
        if rel is not None:
            handle(cursor, rel, "namespace")
    done.update(fresh)
    result["unit"] = _real(path)
    result["times"] = (parsed - started, time.process_time() - parsed, header)
    return result


def unit_jobs(root, build, tree):
    """The units to parse: (source, folder, flags, is a header) for each
    compile command of a source of the tree (directly or in a batch of a
    unity build) and of every source a target of src/ compiles wherever it
    lies (a generated source, a copy in the build folder). moc's output is
    left out: moc writes it from the target's own headers, which are read
    where they lie, and it includes nothing else of the tree."""
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    real_root = os.path.realpath(root)
    real_build = os.path.realpath(build)
    jobs = []
    for entry in entries:
        path = entry["file"] if os.path.isabs(entry["file"]) else os.path.join(entry["directory"], entry["file"])
        real = os.path.realpath(path)
        inside = real.startswith(os.path.join(real_root, "src") + os.sep)
        # Outside src/: a source that a target of src/ compiles (a unity
        # batch, a generated or copied source), or one the build makes in
        # its folder of src/.
        ours = tree.owners.get(real) in tree.folder or (
            real.startswith(real_build + os.sep) and os.path.relpath(real, real_build).startswith("src" + os.sep))
        if not inside and (not ours or "_autogen" in real):
            continue
        jobs.append((path, entry["directory"], unit_flags(entry), False))
    return jobs


def generate_sources(build, jobs):
    """Makes the generated sources the units compile (a grammar's parser)
    that the build has not made yet."""
    missing = [os.path.relpath(p, build) for p, _, _, _ in jobs if not os.path.exists(p)]
    unity = [p for p, _, _, _ in jobs if os.path.exists(p) and "/Unity/" in p]
    for path in unity:
        with open(path, encoding="utf-8", errors="replace") as f:
            for m in re.finditer(r'#include "([^"]+)"', f.read()):
                if not os.path.exists(m.group(1)) and m.group(1).startswith(os.path.realpath(build)):
                    missing.append(os.path.relpath(m.group(1), os.path.realpath(build)))
    if missing:
        subprocess.run(["cmake", "--build", build, "--target"] + sorted(set(missing)),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def unit_sources(path):
    """The sources a unit compiles: itself, or a unity batch's sources."""
    if "/Unity/" not in path or not os.path.exists(path):
        return [path]
    with open(path, encoding="utf-8", errors="replace") as f:
        return re.findall(r'#include "([^"]+)"', f.read())


def unit_size(path):
    """About how much a unit compiles: its bytes, a unity batch's sources'."""
    try:
        size = os.path.getsize(path)
        if "/Unity/" in path:
            with open(path, encoding="utf-8", errors="replace") as f:
                size = sum(os.path.getsize(m) for m in re.findall(r'#include "([^"]+)"', f.read())
                           if os.path.exists(m))
        return size
    except OSError:
        return 0


STANDARD_HEADERS = ("string", "string_view", "vector", "map", "memory", "functional", "algorithm", "optional",
                    "variant", "set", "unordered_map", "cstdint", "cstring", "cmath", "array", "mutex", "atomic",
                    "sstream", "fstream", "filesystem", "chrono", "thread", "span", "cstddef", "utility", "tuple",
                    "list", "deque", "limits", "stdexcept")


def without_forced(flags):
    """A unit's flags without its forced includes (-include X, and the
    front end's own -Xclang -include -Xclang X)."""
    kept = []
    at = 0
    while at < len(flags):
        if flags[at] == "-include" and at + 1 < len(flags):
            at += 2
        elif flags[at:at + 3] == ["-Xclang", "-include", "-Xclang"] and at + 3 < len(flags):
            at += 4
        else:
            kept.append(flags[at])
            at += 1
    return kept


def make_pch(job):
    """One precompiled header: (its kind, its path) or (its kind, None)
    when it could not be made."""
    kind, path, flags = job
    cindex = load_clang()
    try:
        tu = cindex.Index.create().parse(path, args=["-x", "c++-header"] + flags,
                                         options=cindex.TranslationUnit.PARSE_INCOMPLETE)
        tu.save(path + ".pch")
        return kind, path + ".pch"
    except Exception:  # noqa: BLE001  (a unit parses without one, only slower)
        return kind, None


def make_pchs(root, jobs, folder, jobs_count):
    """Precompiled headers for the parses, so that each unit does not parse
    the standard library's and Qt's headers again: one of the standard
    headers for the units without Qt, one of Qt's widget headers too for the
    units with them, each made with the flags of one of its units, both at
    once. None for a kind with few units."""
    qt_header = os.path.join(root, "cmake", "precompiled", "qt_widgets.h")
    wanted = []
    for kind in ("std", "qt"):
        units = [j for j in jobs if any("/qt6/" in f for f in j[2]) == (kind == "qt")]
        if len(units) < 8 or kind == "qt" and not os.path.exists(qt_header):
            continue
        path = os.path.join(folder, f"{kind}.hpp")
        with open(path, "w") as f:
            if kind == "qt":
                f.write(f'#include "{qt_header}"\n')
            f.write("".join(f"#include <{name}>\n" for name in STANDARD_HEADERS))
        # Made without the unit's forced includes, which each unit reads
        # itself, so that a parse sees what they include.
        wanted.append((kind, path, without_forced(units[0][2])))
    if len(wanted) < 2 or jobs_count < 2:
        made = [make_pch(job) for job in wanted]
    else:
        with multiprocessing.get_context("fork").Pool(len(wanted)) as pool:
            made = pool.map(make_pch, wanted)
    return {kind: path for kind, path in made if path}


def parse_all(root, build, jobs_count, scratch, tree):
    """Every unit of the build parsed, then every file of src/ that none
    reaches parsed on its own; the findings merged."""
    jobs = unit_jobs(root, build, tree)
    generate_sources(build, jobs)
    pch = make_pchs(root, jobs, scratch, jobs_count)
    merged = {"includes": set(), "variables": set(), "declarations": set(), "definitions": {}, "reached": set(),
              "failed": [], "outside": set(), "forced": {}}

    def merge(results):
        for r in results:
            if r.get("failed"):
                merged["failed"].append(r["failed"])
                continue
            merged["includes"].update(r["includes"])
            merged["variables"].update(r["variables"])
            merged["declarations"].update(r["declarations"])
            merged["reached"].update(r["reached"])
            merged["outside"].update(r["outside"])
            merged["forced"].setdefault(r["unit"], set()).update(r["forced"])
            merged.setdefault("times", []).append(r["times"])
            for usr, writes, accessor in r["definitions"]:
                known = merged["definitions"].setdefault(usr, [[], False])
                known[0] += writes
                known[1] = known[1] or accessor

    context = multiprocessing.get_context("fork")
    # The longest units first, so that the last to end is short.
    jobs.sort(key=lambda j: -unit_size(j[0]))
    with context.Pool(jobs_count, _init_worker, (root, pch)) as pool:
        merge(pool.imap_unordered(parse_unit, jobs))
        # Files no unit reaches: on their own, with the flags of a unit of
        # the nearest folder.
        src = os.path.join(os.path.realpath(root), "src")
        flags_by_folder = {}
        for path, directory, flags, _ in jobs:
            for source in unit_sources(path):
                rel = os.path.relpath(os.path.realpath(source), src)
                if not rel.startswith(".."):
                    flags_by_folder.setdefault(os.path.dirname(rel), (directory, flags))
        default = (build, ["-std=c++20", "-I" + src, "-w"])
        alone = []
        for rel in tree_files(src):
            if rel in merged["reached"] or rel.endswith((".y", ".l")):
                continue
            folder = os.path.dirname(rel)
            while folder not in flags_by_folder and folder:
                folder = os.path.dirname(folder)
            directory, flags = flags_by_folder.get(folder, default)
            alone.append((os.path.join(src, rel), directory, flags, rel.endswith(HEADER_SUFFIXES)))
        merge(pool.imap_unordered(parse_unit, alone))
    if os.environ.get("CHECK_LAYERS_TIMES"):
        times = merged.get("times", [])
        print(f"units {len(jobs)}, alone {len(alone)}, parse {sum(t[0] for t in times):.1f}s, "
              f"walk {sum(t[1] for t in times):.1f}s, alone's parse {sum(t[0] for t in times if t[2]):.1f}s, "
              f"units with forced includes {sum(1 for f in merged['forced'].values() if f)}, "
              f"includes outside src/ {len(merged['outside'])}",
              file=sys.stderr)
    return merged


def find_hooks(facts):
    """The process-wide hooks: (place, name, line, header's lines)."""
    definitions = facts["definitions"]
    accessors = {usr for usr, (_, accessor) in definitions.items() if accessor}
    hooks = {}
    for usr, name, rel, line, count, takes in sorted(facts["declarations"]):
        if not rel.endswith(HEADER_SUFFIXES):
            continue
        if name.startswith("Install") and count == 0:
            hooks.setdefault(usr, (rel, line, name))
            continue
        if not takes:
            continue
        known = definitions.get(usr)
        if known is None and not HOOK_NAME.match(name):
            continue
        # A function of another name than Set.../Install... is a hook when
        # it stores one of its arguments.
        named = HOOK_NAME.match(name) is not None
        stores = known is None or any(holds and (named or passed) and
                                      (target[0] == "static" or target[1] in accessors)
                                      for target, holds, passed in known[0])
        if stores:
            hooks.setdefault(usr, (rel, line, name))
    found = []
    for usr, (rel, line, name) in sorted(hooks.items(), key=lambda x: x[1]):
        found.append((f"src/{rel}:{line}", name, line, rel))
    # One hook declared in two headers counts once, at its first.
    return sorted(set(found))


def count_globals(facts):
    """The places of the mutable globals."""
    places = set()
    for rel, line, name, storage, constant, thread, holds in facts["variables"]:
        if storage in ("global", "member") and not constant or storage == "local" and holds:
            places.add((rel, line, name))
    return [f"src/{rel}:{line}" for rel, line, name in sorted(places)]


def check_includes(root, build, facts, tree):
    """The includes that reach up, into a plug-in or to Qt outside the window
    folders, as the compiler resolved them: each include of a file of src/,
    through whatever files outside src/ it goes (a header of the build
    folder, an outside library's), judged by the file's floor; and what a
    unit of a target of src/ includes by its compile options (-include, a
    precompiled header) or compiles from outside src/ (a generated or copied
    source), judged by the target's floor."""
    src = os.path.join(os.path.realpath(root), "src")
    real_build = os.path.realpath(build)
    problems = []

    def rel_of(path):
        rel = os.path.relpath(path, src).replace(os.sep, "/")
        return None if rel.startswith("..") else rel

    def shown(path):
        if path.startswith(real_build + os.sep):
            return "the build folder's " + os.path.relpath(path, real_build).replace(os.sep, "/")
        return path

    def is_qt_file(path):
        return rel_of(path) is None and QT_PLACE.search(path) is not None

    following = {}
    for a, b in facts["outside"]:
        following.setdefault(a, set()).add(b)
    reach_of = {}

    def reach(path):
        """What a file outside src/ reaches through files outside src/: the
        files of src/ (by their path from src/) and whether Qt."""
        if path not in reach_of:
            files, qt = set(), False
            seen, stack = {path}, [path]
            while stack:
                for b in following.get(stack.pop(), ()):
                    if b in seen:
                        continue
                    seen.add(b)
                    rel = rel_of(b)
                    if rel is not None:
                        files.add(rel)
                    elif is_qt_file(b):
                        qt = True
                    else:
                        stack.append(b)
            reach_of[path] = (sorted(files), qt)
        return reach_of[path]

    edges = {}
    for rel, line, spelled, target in sorted(facts["includes"], key=lambda x: (x[0], x[1], x[2], x[3] or "")):
        to = rel_of(target) if target is not None else None
        qt = (target is not None and is_qt_file(target)) or \
            (target is None and QT_HEADER.match(spelled) is not None)
        edges.setdefault(rel, []).append((line, spelled, to, qt, None))
        if target is not None and to is None and not qt:
            files, qt_reached = reach(target)
            for reached in files:
                edges[rel].append((line, spelled, reached, False, shown(target)))
            if qt_reached:
                edges[rel].append((line, spelled, None, True, shown(target)))
    # The headers of the window folders that bring Qt to who includes them.
    bringing = set()
    changed = True
    while changed:
        changed = False
        for rel, found in edges.items():
            if rel in bringing or not may_use_qt(rel):
                continue
            if any(qt or to in bringing for _, _, to, qt, _ in found):
                bringing.add(rel)
                changed = True
    for rel in sorted(edges):
        own = folder_of(rel)
        if own is None:
            continue
        window = may_use_qt(rel)
        for line, spelled, to, qt, via in edges[rel]:
            where = f"src/{rel}:{line}"
            way = f" through {via}" if via else ""
            if qt and not window:
                if via:
                    problems.append(f"{where}: includes \"{spelled}\", which brings Qt{way}, outside the window "
                                    f"folders {window_note()}")
                else:
                    problems.append(f"{where}: includes Qt's <{spelled}> outside the window folders {window_note()}")
            if to is None:
                continue
            other = folder_of(to)
            if other is None:
                continue
            if FLOORS[other] > FLOORS[own]:
                problems.append(f"{where}: {own} (floor {FLOORS[own]}) includes \"{spelled}\" "
                                f"of {other} (floor {FLOORS[other]}), a higher layer (src/{to}){way}")
            if top_of(to) in PLUGINS and top_of(to) != top_of(rel):
                problems.append(f"{where}: includes \"{spelled}\" of the plug-in {top_of(to)}{way}, "
                                "which is reached through the object model only")
            if to in bringing and not window:
                problems.append(f"{where}: includes \"{spelled}\", which brings Qt{way}, outside the window folders "
                                f"{window_note()}")

    # What the units of a target include by its options or compile from
    # outside src/, judged by the target's floor.
    judged = set()
    for unit, forced in sorted(facts["forced"].items()):
        name = tree.owners.get(unit)
        own = tree.floor(name) if name else None
        if own is None:
            continue
        roots = [(path, "which its compile options include") for path in sorted(forced)]
        if rel_of(unit) is None and "/Unity/" not in unit:
            roots.append((unit, "a source it compiles"))
        for path, how in roots:
            rel = rel_of(path)
            files, qt = ([rel], False) if rel is not None else reach(path)
            head = f"{tree.place(name)}: {name} ({own}"
            tail = f" through {shown(path) if rel is None else 'src/' + rel}, {how}"
            for to in files:
                other = folder_of(to)
                if other is None or (name, to) in judged:
                    continue
                judged.add((name, to))
                if FLOORS[other] > FLOORS[own]:
                    problems.append(f"{head}, floor {FLOORS[own]}) reaches src/{to} of {other} "
                                    f"(floor {FLOORS[other]}), a higher layer,{tail}")
                if top_of(to) in PLUGINS and top_of(to) != top_of(tree.folder[name]):
                    problems.append(f"{head}) reaches src/{to} of the plug-in {top_of(to)},{tail}, which is "
                                    "reached through the object model only")
                if to in bringing and not tree.windowed(name):
                    problems.append(f"{head}) reaches src/{to}, which brings Qt,{tail}, outside the window folders "
                                    f"{window_note()}")
            if qt and not tree.windowed(name) and (name, path) not in judged:
                judged.add((name, path))
                problems.append(f"{head}) reaches Qt's headers{tail}, outside the window folders {window_note()}")
    return problems


def unexplained_hooks(root, hooks):
    """The hooks whose comment directly above does not say why they are process-wide."""
    problems = []
    for place, name, line, rel in hooks:
        with open(os.path.join(root, "src", rel), encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
        if not HOOK_REASON.search(comment_above(lines, line)):
            problems.append(f"{place}: the hook {name} does not say why it is process-wide: the comment "
                            "directly above it gives the reason after \"Process-wide:\" (scripts/check_layers.py)")
    return problems


def check(root, build, jobs_count, scratch, hooks_held=HOOKS_HELD, globals_held=GLOBALS_HELD, listing=False):
    """The problems found under root/src, one text each."""
    src = os.path.join(root, "src")
    problems = []
    for rel in tree_files(src):
        if folder_of(rel) is None:
            problems.append(f"src/{rel}: its folder has no floor in the layer table (scripts/check_layers.py)")
    tree = TreeTargets(root, build)
    facts = parse_all(root, build, jobs_count, scratch, tree)
    for failed in facts["failed"]:
        problems.append(f"{failed}: the compiler could not parse it")
    problems += check_includes(root, build, facts, tree)
    problems += check_links(root, build, tree)
    hooks = find_hooks(facts)
    globals_ = count_globals(facts)
    if listing:
        for place, name, _, _ in hooks:
            print(f"{place}: hook {name}")
        for place in globals_:
            print(f"{place}: mutable global")
    problems += unexplained_hooks(root, hooks)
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
    held = {"--hooks": HOOKS_HELD, "--globals": GLOBALS_HELD, "-j": len(os.sched_getaffinity(0))}
    for option in held:
        if option in args:
            at = args.index(option)
            held[option] = int(args[at + 1])
            del args[at:at + 2]
    root = os.path.abspath(args[0]) if args else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if not os.path.isdir(os.path.join(root, "src")):
        print(f"check_layers: no src folder in {root}", file=sys.stderr)
        return 2
    try:
        load_clang().Index.create()
    except Exception as e:  # noqa: BLE001
        print(f"check_layers: libclang's Python bindings are missing (python3-clang-14): {e}", file=sys.stderr)
        return 2
    scratch = tempfile.mkdtemp(prefix="check-layers-")
    try:
        build = os.path.abspath(args[1]) if len(args) > 1 else os.path.join(scratch, "build")
        log = os.path.join(scratch, "configure.log")
        known = all(os.path.exists(os.path.join(build, f)) for f in
                    ("compile_commands.json", os.path.join("layers-graph", "links.dot"),
                     os.path.join(".cmake", "api", "v1", "reply")))
        if not known and not configure(root, build, log):
            with open(log, encoding="utf-8", errors="replace") as f:
                print(f.read()[-4000:], file=sys.stderr)
            print(f"check_layers: {root} does not configure", file=sys.stderr)
            return 2
        problems = check(root, build, held["-j"], scratch, held["--hooks"], held["--globals"], listing)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for p in problems:
        print(p)
    if problems:
        print(f"check_layers: {len(problems)} place(s) break the layers")
        return 1
    print("check_layers: every include keeps to its layer")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
