"""The shipped banner templates as a user meets them: each opened from File
> New From Template > Banner, its title retyped with the Text tool, saved
and exported; the saved document holds the new title beside the banner's
other texts and its effects, the exported movie animates, and a banner
exported as an animated GIF keeps its solid colours exact."""
import re
import uuid

from PIL import Image, ImageChops

import readers
from context import eventually, export_movie
from driver import JourneyFailure, extents, is_enabled, is_showing, node_name, role_name, wait_until

# The effect pack's entrance effect, which every banner's texts come in
# with: its class id as a saved effect holds it.
COMPRESS = uuid.UUID("A20B6792-CF9D-436C-A8A0-512674B135B8").bytes_le

CORAL, GOLD, WHITE = (230, 83, 70), (250, 214, 92), (255, 255, 255)

# What each shipped banner shows: its category in the banner dialog, its
# size, background, the title's colour and centre (movie pixels), the texts
# beside the title, and the title it is given here.
BANNERS = [
    dict(name="spring-sale", category="Sale", size=(468, 60), background=CORAL, title="SPRING SALE", ink=WHITE,
         centre=(180, 30), others=["Up to 30% off"], new="SUMMER SALE"),
    dict(name="grand-opening", category="Events", size=(728, 90), background=(31, 42, 68), title="Grand Opening",
         ink=GOLD, centre=(260, 45), others=["Saturday, 10 am to 6 pm"], new="Now Open"),
    dict(name="greetings", category="Greetings", size=(300, 250), background=(34, 102, 68), title="Season's",
         ink=GOLD, centre=(150, 70), others=["Greetings", "from all of us"], new="Warmest"),
]


def colour_box(image, colour):
    """The bounding box (left, top, right, bottom) of the pixels of exactly
    the colour in the image, or None."""
    solid = Image.new("RGB", image.size, colour)
    # Any channel that differs makes the pixel's grey level non-zero.
    differs = ImageChops.difference(image, solid).point(lambda v: 255 if v else 0).convert("L")
    return differs.point(lambda v: 255 if v == 0 else 0).getbbox()


def banner_on_canvas(c, banner):
    """Where the canvas shows the banner's background colour on screen
    (x, y, width, height), and whether that box has the banner's
    proportions (the whole stage in view); None while the canvas does not
    show the colour."""
    x, y, w, h = extents(c.stage_viewport())
    with Image.open(c.grab()) as image:
        canvas = image.convert("RGB").crop((x, y, x + w, y + h))
    box = colour_box(canvas, banner["background"])
    if box is None or box[2] - box[0] < 40:
        return None
    left, top, right, bottom = box
    width, height = banner["size"]
    whole = abs((right - left) * height - (bottom - top) * width) <= 3 * width
    return (x + left, y + top, right - left, bottom - top), whole


def show_whole_banner(c, banner):
    """The banner's stage on screen, zoomed out with the canvas's Zoom out
    button until all of it is in view."""
    s = c.session
    for _ in range(4):
        shown = eventually(lambda: banner_on_canvas(c, banner), 20, what=f"the {banner['name']} banner on the stage")
        if not shown:
            break
        if shown[1]:
            return shown[0]
        zoom = s.find(s.frame, "label", re.compile(r"^\d+%$"), what="the zoom label")
        before = node_name(zoom)
        s.click(s.find(s.frame, "push button", "Zoom out"))
        wait_until(lambda: node_name(zoom) != before, 5, what="the zoom label to change")
        eventually(lambda: (banner_on_canvas(c, banner) or (None, False))[1], 10,
                   what=f"the {banner['name']} banner to be painted whole")
    raise JourneyFailure(f"the {banner['name']} banner does not show whole on the stage")


def title_point(shot, stage, banner):
    """A point on a glyph of the banner's title on screen: in the title's
    row of the stage, the pixel of its colour with the most of that colour
    around it."""
    sx, sy, sw, _ = stage
    scale = sw / banner["size"][0]
    cx, cy = banner["centre"]
    box = (int(sx + (cx - 140) * scale), int(sy + (cy - 12) * scale),
           int(sx + (cx + 140) * scale), int(sy + (cy + 12) * scale))
    with Image.open(shot) as image:
        region = image.convert("RGB").crop(box)
    pixels = region.load()
    ink = {(i, j) for j in range(region.size[1]) for i in range(region.size[0]) if pixels[i, j] == banner["ink"]}
    if not ink:
        return None
    best = max(sorted(ink), key=lambda p: sum((p[0] + dx, p[1] + dy) in ink for dx in (-1, 0, 1) for dy in (-1, 0, 1)))
    return (box[0] + best[0], box[1] + best[1])


def open_banner(c, banner):
    """File > New From Template > Banner, the banner's category chosen in
    the dialog's tree (which then lists it alone) and OK: the new document
    shows the banner on the stage."""
    s = c.session
    s.menu("File", "New From Template...")
    chooser = s.window("^New From Template$", 30)
    s.click(s.find(chooser, "list item", "Banner", what="Banner in the template list"))
    s.press_button(chooser, "OK")
    dialog = s.window("^Banner template$", 30)
    category = s.find(dialog, None, banner["category"], what=f"the category {banner['category']} in the tree")
    c.check(role_name(category) in ("table cell", "tree item", "list item"),
            f"{banner['category']} is a {role_name(category)}, not an item of the tree")
    s.click(category)
    eventually(lambda: s.find(dialog, "label", "Total:  1", timeout=0) is not None, 10,
               what=f"the dialog to list the one banner of {banner['category']}")
    s.screenshot(f"{banner['name']} chosen")
    ok = s.find(dialog, "push button", "OK")
    wait_until(lambda: is_enabled(ok), 10, what="OK to be enabled by the selected preview")
    s.press_button(dialog, "OK")
    wait_until(lambda: dialog not in s.windows() or not is_showing(dialog), 20, what="the banner dialog to close")
    stage = show_whole_banner(c, banner)
    c.check("[Untitled]" in s.title(), f"the new document's title is '{s.title()}'")
    s.screenshot(f"{banner['name']} opened")
    return stage


def retype_title(c, banner, stage):
    """The Text tool clicked on a glyph of the title edits it: all of it
    selected and the new title typed; Transform ends the edit."""
    s = c.session
    c.choose_tool("Text")
    point = title_point(s.screenshot(f"{banner['name']} before the edit"), stage, banner)
    if point is None:
        raise JourneyFailure(f"the stage shows no glyph of the title '{banner['title']}'")
    before = s.look(stage)
    s.move(*point)
    s.xdotool("click", 1)
    c.repainted(stage, before, what="the title to be edited in its box")
    s.keys("ctrl+a")
    s.type_text(banner["new"])
    s.screenshot(f"{banner['name']} retyped")
    c.choose_tool("Transform")


def library_holds(document, text):
    """Whether an element of the saved document's library holds the text."""
    narrow, wide = text.encode("utf-8"), text.encode("utf-16-le")
    return any(narrow in data or wide in data for name, data in document.streams.items() if name.startswith("Lib/"))


def animates(movie):
    """Whether some timeline of the movie (the main one or a clip's) shows
    its objects differently from one frame to another."""
    timelines = [movie.frames()] + list(movie.sprites().values())
    return any(len({repr(sorted(frame.items())) for frame in timeline}) > 1 for timeline in timelines)


def journey_banners_gif(c):
    """Each shipped banner from File > New From Template > Banner: its title
    retyped, saved as a document that holds the new title, the banner's
    other texts and its effects (and no longer the old title), and exported
    as a movie that animates. The coral sale banner exported as an animated
    GIF has the movie's frames, differing, in a palette that holds its
    coral, gold and white exactly, with the coral filling most of every
    frame."""
    s = c.start(blank=False)
    chooser = s.window("^New From Template$", 30)
    s.press_button(chooser, "Cancel")
    wait_until(lambda: chooser not in s.windows() or not is_showing(chooser), 20, what="the start-up chooser to close")
    exported = {}
    for banner in BANNERS:
        stage = open_banner(c, banner)
        retype_title(c, banner, stage)
        document = c.save_as(f"{banner['name']}.zva")
        c.check(document.holds_text(banner["new"]), f"the saved {banner['name']} holds no '{banner['new']}'")
        # The scene keeps the banner's name, which may share words with the
        # title: the texts are the library's.
        c.check(not library_holds(document, banner["title"]),
                f"the saved {banner['name']}'s library still holds the old title '{banner['title']}'")
        for text in banner["others"]:
            c.check(document.holds_text(text), f"the saved {banner['name']} lost its text '{text}'")
        c.check(COMPRESS in document.scene_bytes(), f"the saved {banner['name']} lost its texts' effects")
        path = export_movie(c, f"{banner['name']}.swf")
        movie = readers.Swf(path)
        c.check(movie.frame_count > 24 and movie.show_frames() == movie.frame_count,
                f"the exported {banner['name']} has {movie.frame_count} frames, its tags show {movie.show_frames()}")
        c.check(animates(movie), f"every frame of the exported {banner['name']} shows the same")
        exported[banner["name"]] = movie

    # The document open now is the last banner's; the sale banner again,
    # as a GIF.
    sale = BANNERS[0]
    open_banner(c, sale)
    gif = export_movie(c, "spring-sale.gif")
    count, distinct = readers.gif_frames(gif)
    c.check(count == exported["spring-sale"].frame_count,
            f"the GIF has {count} frames, the movie {exported['spring-sale'].frame_count}")
    c.check(distinct > 1, "every frame of the GIF is the same picture")
    with Image.open(gif) as image:
        c.check(image.size == sale["size"], f"the GIF is {image.size}, not the banner's {sale['size']}")
        table = image.global_palette.palette if getattr(image, "global_palette", None) else b""
        palette = {tuple(table[i:i + 3]) for i in range(0, len(table) - 2, 3)}
        for colour in (CORAL, GOLD, WHITE):
            c.check(colour in palette, f"the GIF's colour table does not hold {colour} exactly")
        c.check((255, 102, 51) not in palette, "the GIF's colour table holds the web-safe stand-in for the coral")
        coral_share = []
        for index in range(count):
            image.seek(index)
            frame = image.convert("RGB")
            pixels = frame.getcolors(frame.size[0] * frame.size[1]) or []
            coral = sum(n for n, colour in pixels if colour == CORAL)
            coral_share.append(coral / (frame.size[0] * frame.size[1]))
        c.check(min(coral_share) > 0.5, f"coral fills only {min(coral_share):.0%} of a frame of the GIF")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")
