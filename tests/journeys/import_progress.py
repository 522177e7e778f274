"""A long import that the user watches and stops: File > Import of an SVG
whose one path crosses itself about two million times shows a progress
window while the main window goes on answering; Cancel leaves the document
as it was, and a small drawing imported next comes in whole."""
import math
import time

import pyatspi

import readers
from context import content, differing, export_movie
from driver import is_showing, node_name, role_name, scaled, seconds_text, wait_until, walk
from import_errors import ShapeEdges


def hatching_path(lines, size):
    """The data of one path of `lines` horizontal strokes run back and forth
    down a square of `size`, then `lines` vertical ones back and forth across
    it: every horizontal stroke crosses every vertical one (lines squared
    crossings), and under the non-zero rule each crossing cuts the fill."""
    step = size / (lines + 1)
    points = []
    for i in range(1, lines + 1):
        y = i * step
        xs = (0, size) if i % 2 else (size, 0)
        points += [(xs[0], y), (xs[1], y)]
    for i in range(1, lines + 1):
        x = i * step
        ys = (0, size) if i % 2 else (size, 0)
        points += [(x, ys[0]), (x, ys[1])]
    return "M" + " L".join(f"{x:.2f},{y:.2f}" for x, y in points) + "Z"


def walk_path(segments, size, seed):
    """The data of one closed random walk of `segments` straight steps over a
    square of `size` that crosses itself all over: a path within the cut's
    bounds that takes it about a second to cut."""
    x = y = size / 2
    heading = 0.0
    step = 3.5 * size / math.sqrt(segments)
    points = []
    for _ in range(segments):
        seed = (seed * 1664525 + 1013904223) % (1 << 32)
        heading += ((seed >> 8) / (1 << 24) - 0.5) * 2.4
        x = min(max(x + step * math.cos(heading), 5.0), size - 5.0)
        y = min(max(y + step * math.sin(heading), 5.0), size - 5.0)
        points.append((x, y))
    return "M" + " L".join(f"{x:.1f},{y:.1f}" for x, y in points) + "Z"


def hatching_svg(path, lines, walks, colour):
    """A drawing of the hatching of `lines` strokes each way, then `walks`
    random walks of 100,000 steps: each path is cut on its own, so the
    conversion takes several seconds however quickly the hatching alone goes
    (past the cut's bounds it is filled by the even-odd rule at once)."""
    size = 800
    paths = [hatching_path(lines, size)] + [walk_path(100_000, size, 20240611 + i) for i in range(walks)]
    with open(path, "w", encoding="utf-8") as f:
        f.write(f"<svg xmlns='http://www.w3.org/2000/svg' width='{size}' height='{size}'>")
        for data in paths:
            f.write(f"<path fill='{colour}' fill-rule='nonzero' d='{data}'/>")
        f.write("</svg>\n")


def answer_time(node):
    """Seconds the program takes to answer one question over the bus (the
    window's extents, which the bus never caches)."""
    began = time.monotonic()
    node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return time.monotonic() - began


def progress_window(s):
    """The program's progress window (a window other than the main one that
    holds a progress bar and a Cancel button), or None."""
    for window in s.windows():
        if window == s.frame:
            continue
        try:
            nodes = list(walk(window))
        except Exception:
            continue
        if any(role_name(n) == "progress bar" for n in nodes) and any(
                role_name(n) == "push button" and node_name(n) == "Cancel" for n in nodes):
            return window
    return None


def journey_import_progress(c):
    """File > Import of a hatching of 1,420 by 1,420 strokes (about two
    million crossings) and six long random walks: a progress window shows
    within half a second (a little more on a slow machine) and stays while
    the conversion runs; the
    main window answers the accessibility bus meanwhile, each answer quick.
    Cancel closes it soon with nothing added: the title shows no change,
    there is nothing to undo, and the document saved then is the one saved
    before the import. A small drawing imported after it comes in whole: the
    exported movie holds its shape at its size."""
    big = c.path("hatching.svg")
    hatching_svg(big, 1420, 6, "black")
    small = c.path("small.svg")
    with open(small, "w", encoding="utf-8") as f:
        f.write("<svg xmlns='http://www.w3.org/2000/svg' width='400' height='300'>"
                "<rect x='50' y='40' width='250' height='150' fill='#20a040'/></svg>\n")
    s = c.start()
    before = c.save_as("before.zva")
    title = s.title()

    s.menu("File", "Import...")
    s.file_dialog("Import|Open", big)
    asked = time.monotonic()
    window = wait_until(lambda: progress_window(s), 5, 0.05, what="the import's progress window")
    shown_after = time.monotonic() - asked
    s.screenshot("converting")
    # The file dialog's close is seen a moment after the import starts: the
    # window shows within half a second of that, allowing for the bus.
    c.check(shown_after <= scaled(1.0), f"the progress window showed {seconds_text(shown_after)} after the file "
                                        "dialog closed")
    # While it shows, the main window answers, each time quickly: ten
    # questions a tenth of a second apart.
    answers = []
    while len(answers) < 10 and is_showing(window):
        answers.append(answer_time(s.frame))
        time.sleep(0.1)
    c.check(is_showing(window), f"the conversion ended after {len(answers)} answers; the journey needs a longer one")
    slowest = max(answers) if answers else None
    c.check(answers and slowest < scaled(0.5),
            f"the main window took {slowest} s to answer while the progress window showed")
    c.check(node_name(s.frame) == title, f"while converting the title is '{node_name(s.frame)}'")
    s.press_button(window, "Cancel")
    cancelled = time.monotonic()
    # A converter that looks at the stop only between its steps ends at the
    # next one: the wait allows a whole conversion, the check below the time
    # a prompt stop takes.
    wait_until(lambda: progress_window(s) is None, 300, 0.05, what="the progress window to close after Cancel")
    closed_after = time.monotonic() - cancelled
    # The main window is idle again: it answers at once.
    idle = answer_time(s.frame)
    s.screenshot("cancelled")
    print(f"import-progress: the progress window showed after {shown_after:.2f} s; the main window answered "
          f"{len(answers)} times while it showed, the slowest in {slowest:.3f} s; Cancel closed it after "
          f"{closed_after:.2f} s, then the main window answered in {idle:.3f} s")
    c.check(closed_after < scaled(2.0), f"after Cancel the progress window stayed {seconds_text(closed_after)}")
    found = c.messages(timeout=1.0)
    c.check(not found, f"the cancelled import gave: {found}")
    c.check(s.title() == title, f"after Cancel the title is '{s.title()}', was '{title}'")
    c.check(not c.undo_enabled(), "after Cancel there is something to undo")
    after = c.save_as("after-cancel.zva")
    with open(before.path, "rb") as f:
        first = f.read()
    with open(after.path, "rb") as f:
        second = f.read()
    c.check(first == second, "saved after the cancelled import, the document differs from the one saved before "
                             f"(streams {differing(content(before), content(after))})")

    # A small drawing goes in to the end, with no message.
    s.menu("File", "Import...")
    s.file_dialog("Import|Open", small)
    found = c.messages(timeout=2.0)
    c.check(not found, f"importing small.svg gave: {found}")
    wait_until(lambda: progress_window(s) is None, 10, what="the small import to end")
    s.screenshot("small-imported")
    saved = c.save_as("small.zva")
    c.check(saved.count(readers.SHAPE) >= 1, f"the saved document holds no shape: {saved.element_types()}")
    movie = readers.Swf(export_movie(c, "small.swf"))
    shapes = [shape for shape in ShapeEdges(movie).shapes if shape]
    # 250 by 150 pixels: 5000 by 3000 twips.
    rectangles = [bounds for bounds, _, _ in shapes
                  if abs((bounds[1] - bounds[0]) - 5000) <= 60 and abs((bounds[3] - bounds[2]) - 3000) <= 60]
    c.check(len(rectangles) == 1, f"the exported movie has not one shape of 250 by 150 pixels: {shapes}")
    c.check(any(bytes.fromhex("20a040") in data for code, data in movie.tags if code in (2, 22, 32, 83)),
            "the exported movie's shapes do not hold the drawing's green")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")
