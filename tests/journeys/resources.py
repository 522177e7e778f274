"""Journeys of the resource tab: its skin's colours, the thumbnails of a
folder picked in its folder tree, and the stock resources."""
import os

from PIL import Image, ImageChops

import readers
from context import SKIN_PANEL, eventually
from driver import JourneyFailure, children, extents, is_showing, node_name, role_name

BUTTON = 0x203


# ---------------------------------------------------------------- skins

def journey_resource_skin(c):
    """View > Theme > Blue repaints the resource tab: its background takes
    the Blue skin's panel colour and the search box keeps the skin's field
    colour; the choice is kept in the profile and is back at the next start."""
    panel = SKIN_PANEL
    field = (0xFF, 0xFF, 0xFF)

    def colours(s, label=None):
        """Inside and around the search box, in the step's screenshot (or in
        a look at the screen without a label)."""
        return c.search_box_colours(s.screenshot(label) if label else c.grab())

    s = c.start()
    inside, around = colours(s, "resource tab gray")
    c.check(inside == field, f"the search box shows {inside}, not the field colour {field}")
    c.check(around == panel["Gray"], f"the resource tab shows {around} around its search box, not Gray's panel colour")
    s.menu("View", "Theme", "Blue")
    eventually(lambda: colours(s)[1] == panel["Blue"], 10, what="the resource tab to be repainted in Blue")
    inside, around = colours(s, "resource tab blue")
    c.check(inside == field, f"after Blue the search box shows {inside}, not the field colour {field}")
    c.check(around == panel["Blue"], f"after Blue the resource tab shows {around}, not Blue's panel colour")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")
    stored = []
    for folder, _, files in os.walk(os.path.join(c.work, "profile")):
        for name in files:
            try:
                with open(os.path.join(folder, name), errors="replace") as f:
                    stored += [line.strip() for line in f if "SkinType" in line]
            except OSError:
                pass
    c.check(any(line.replace(" ", "").endswith("=1") for line in stored), f"the profile keeps the skin as {stored}")
    s = c.start(name="again")
    inside, around = colours(s, "resource tab after restart")
    c.check(around == panel["Blue"], f"after a restart the resource tab shows {around}, not Blue's panel colour")


# ---------------------------------------------------------------- resource tab thumbnails

def journey_resource_thumbnails(c):
    """The resource tab's folder tree (its drop-down, walked by the keyboard:
    "Local", the Desktop, a folder of images on it) shows the folder's
    images as thumbnails; "Add to Scene" from an image's context menu places
    it; the saved document holds that image."""
    home = c.path("home")
    images = os.path.join(home, "Desktop", "images")
    os.makedirs(images, exist_ok=True)
    colours = {"blue.png": (30, 60, 200), "green.png": (30, 180, 60)}
    for name, colour in colours.items():
        Image.new("RGB", (24, 16), colour).save(os.path.join(images, name))
    s = c.start(env={"HOME": home})
    select = s.find(s.frame, None, "Select resource", what="the resource tab's 'Select resource' button")
    # The drop-down and its tree are no window on the accessibility bus:
    # the tree's picture under the button says when it shows and when a key
    # has moved in it or opened a folder (read in the background).
    x, y, w, h = extents(select)
    tree = (x - 150, y + h + 5, 150, 110)
    shown = s.look(tree)
    s.click(select)
    shown = c.repainted(tree, shown, what="the folder tree to drop down")

    def key(*keys, text=None):
        nonlocal shown
        if text:
            s.type_text(text)
        else:
            s.keys(*keys)
        shown = c.repainted(tree, shown, what=f"the folder tree to take {text or '+'.join(keys)}")
    # The tree has the focus: the first root, "Local", into the Desktop, and
    # its first folder.
    key("Home")
    key(text="L")
    for _ in range(3):
        key("Right")
    s.screenshot("images-folder-in-tree")
    s.keys("Escape")
    label = s.find(s.frame, "label", "images", timeout=10, showing=False, what="'images' as the resource tab's folder")
    c.check(label is not None, "the resource tab does not show the images folder")
    view = s.find(s.frame, None, "Resources", what="the resource tab's thumbnail view")
    s.screenshot("thumbnails")
    # The thumbnails as a screen reader reads them: one item an image, in
    # name order, named by its file.
    shown = eventually(lambda: [node_name(n) for n in children(view) if role_name(n) == "list item"] or None, 5,
                       what="the thumbnails as list items")
    c.check(shown == ["blue.png", "green.png"], f"the thumbnail view reads {shown}, not the folder's two images")
    blue = [n for n in children(view) if role_name(n) == "list item" and node_name(n) == "blue.png"]
    # blue.png's context menu, opened on its item's place.
    if blue:
        s.click(blue[0], button=3)
    else:
        s.click(view, button=3, offset=(33, 40))
    eventually(s.popup_texts, 5, what="the thumbnail's menu")
    texts = s.popup_texts()
    s.screenshot("thumbnail-menu")
    c.check(any(t.startswith("Add to Scene") for t in texts) and any(t.startswith("Properties") for t in texts),
            f"the thumbnail's menu offers {texts}")
    s.menu_items(["Add to Scene"], "the thumbnail's menu")
    # The image comes in with the Import Image question, or at once.
    eventually(lambda: any(node_name(w) == "Import Image" for w in s.windows()) or s.title().endswith("*"), 10,
               what="the image to be added")
    for w in s.windows():
        if node_name(w) == "Import Image":
            s.read_window(w)
            s.press_button(w, "OK")
    found = c.messages(timeout=1.0)
    c.check(not found, f"adding the image to the scene gave: {found}")
    s.screenshot("image-added")
    document = c.save_as("thumbnails.zva")
    c.check(document.count(readers.IMAGE) == 1,
            f"the saved document's library holds {document.element_types()}, not the one image added")


# ---------------------------------------------------------------- stock resources

def _thumbnail_names(view):
    return [node_name(n) for n in children(view) if role_name(n) == "list item"]


def journey_stock_resources(c):
    """The stock resources that come with the program: the resource tab
    first opens on stock backgrounds; "button" typed into
    the resource tab's search box finds the stock buttons; "Add to Scene"
    on one places it; Insert > Sound opens the sound picker on the stock
    sounds, and one of them goes into the scene. The saved document holds
    the button and the sound."""
    if c.installed:
        # The installed program has them in its data folder, none beside it.
        prefix = os.path.dirname(os.path.dirname(os.path.abspath(c.program)))
        stock = os.path.join(prefix, "share", "tavisto", "Resource", "Default")
        c.check(os.path.isfile(os.path.join(stock, "Misc", "Sounds", "Chime.wav")),
                f"the install holds no stock sounds under {stock}")
        c.check(not os.path.exists(os.path.join(prefix, "bin", "Resource")), "the install puts resources beside the program")
    s = c.start()
    # A first start opens the stock backgrounds of a sunny day.
    label = s.find(s.frame, "label", "Day", timeout=10, showing=False, what="'Day' as the resource tab's folder")
    c.check(label is not None, "the resource tab does not open on the stock folder 'Day'")
    view = s.find(s.frame, None, "Resources", what="the resource tab's thumbnail view")
    first = eventually(lambda: _thumbnail_names(view) or None, 10, what="the first start's thumbnails")
    s.screenshot("first-start")
    c.check(first == ["Meadow.png", "Sunset.png"], f"the resource tab first shows {first}, not the day backgrounds")
    box = s.find(s.frame, None, "Search resource", what="the resource tab's search box")
    s.click(box)
    s.type_text("button")
    s.keys("Return")
    found = eventually(lambda: [t for t in s.texts(s.frame) if t.startswith("Total found:")] or None, 10,
                       what="the search's 'Total found' label")
    count = int(found[0].split(":")[1]) if found else 0
    c.check(count >= 4, f"searching 'button' in the stock resources found {found}")
    view = s.find(s.frame, None, "Resources", what="the resource tab's thumbnail view")
    shown = eventually(lambda: _thumbnail_names(view) or None, 10, what="the search results as list items")
    s.screenshot("search-button")
    c.check(shown is not None and "Blue Button.zvb" in shown and all(n.endswith(".zvb") for n in shown),
            f"the search results read {shown}, not the stock buttons")
    item = [n for n in children(view) if role_name(n) == "list item" and node_name(n) == "Blue Button.zvb"]
    if not item:
        raise JourneyFailure("no 'Blue Button.zvb' among the search results")
    # Its thumbnail shows the button: its blue face.
    x, y, w, h = extents(item[0])
    with Image.open(c.grab()) as shot:
        thumbnail = shot.convert("RGB").crop((x, y, x + w, y + h))
        blue = sum(1 for p in thumbnail.getdata() if abs(p[0] - 40) < 30 and abs(p[1] - 90) < 30 and abs(p[2] - 170) < 30)
    c.check(blue >= 20, f"the thumbnail of 'Blue Button.zvb' shows {blue} pixels of the button's blue")
    s.click(item[0], button=3)
    eventually(s.popup_texts, 5, what="the thumbnail's menu")
    s.menu_items(["Add to Scene"], "the thumbnail's menu")
    eventually(lambda: s.title().endswith("*"), 10, what="the button to be added")
    c.check(not c.messages(timeout=1.0), "adding the stock button gave a message")
    s.screenshot("button-added")

    # Insert > Sound: the picker opens on the stock sounds (nothing in the
    # profile names another folder).
    s.menu("Insert", "Sound...")
    dialog = s.window("^Select Sound$", 20)
    sounds = s.find(dialog, None, "Resources", timeout=10, what="the thumbnails of 'Select Sound'")
    names = eventually(lambda: _thumbnail_names(sounds) or None, 10, what="the stock sounds as list items")
    s.screenshot("stock-sounds")
    c.check(names is not None and "Chime.wav" in names and all(n.endswith(".wav") for n in names),
            f"'Select Sound' opens on {names}, not the stock sounds")
    chime = [n for n in children(sounds) if role_name(n) == "list item" and node_name(n) == "Chime.wav"]
    if not chime:
        raise JourneyFailure("no 'Chime.wav' in 'Select Sound'")
    s.click(chime[0])
    s.screenshot("sound-picked")
    s.press_button(dialog, "OK")
    eventually(lambda: dialog not in s.windows() or not is_showing(dialog), 20, what="'Select Sound' to close")
    c.check(not c.messages(timeout=1.0), "inserting the stock sound gave a message")
    document = c.save_as("stock.zva")
    types = document.element_types()
    c.check(document.count(BUTTON) == 1, f"the saved document's library holds {types}, not the stock button")
    c.check(document.count(readers.SOUND) == 1, f"the saved document's library holds {types}, not the stock sound")
    # The sound is the stock chime: 0.9 seconds at 22050 Hz.
    c.check(any(len(data) > 19845 * 2 for name, data in document.streams.items() if name.startswith("Lib/S")),
            "no library stream of the saved document is large enough for the chime's samples")


# ---------------------------------------------------------------- components

COMPONENT_LABEL = "Journey Go"


def changed_pixels(first, second, area, tolerance=24):
    """The pixels of area (x, y, w, h on screen) that differ between two
    screenshots, as a bounding box on screen and a count."""
    box = (area[0], area[1], area[0] + area[2], area[1] + area[3])
    with Image.open(first) as a, Image.open(second) as b:
        diff = ImageChops.difference(a.convert("RGB").crop(box), b.convert("RGB").crop(box))
    mask = diff.convert("L").point(lambda v: 255 if v > tolerance else 0)
    bound = mask.getbbox()
    if bound is None:
        return None, 0
    found = (area[0] + bound[0], area[1] + bound[1], bound[2] - bound[0], bound[3] - bound[1])
    return found, mask.histogram()[255]


def journey_components(c):
    """The resource tab's Component page lists the shipped components under
    "User Interface"; a double-click on "Push Button" places one on the
    stage, whose Parameters page shows its label; a new label typed there
    and Enter redraws the button's picture on the stage (and nothing else
    there), and code for its "click" event typed on the Action page: the
    saved document holds both, the exported movie runs the button's class,
    which traces the new label, and a click on the button runs the code."""
    from context import export_movie
    from driver import JourneyFailure, walk, wait_until
    s = c.start()
    tab = s.find(s.frame, "page tab", "Component", what="the resource tab's Component page")
    c.open_tab(tab)
    tree = s.find(s.frame, None, "Components", what="the Components tree")
    names = []
    try:
        wait_until(lambda: "Push Button" in [node_name(n) for n in walk(tree)] or None, 10,
                   what="the shipped components in the tree")
    except JourneyFailure:
        pass
    names = [node_name(n) for n in walk(tree) if node_name(n)]
    empty = s.screenshot("components")
    for expected in ("User Interface", "Push Button", "Check Box"):
        c.check(expected in names, f"the Components tree lists {names}, not '{expected}'")
    item = next((n for n in walk(tree) if node_name(n) == "Push Button"), None)
    if item is None:
        s.quit()
        return
    s.click(item)
    s.xdotool("click", "--repeat", "2", "--delay", "80", "1")
    params = s.find(s.frame, "page tab", "Parameters", timeout=20, what="the component's Parameters page")
    c.open_tab(params)
    edit = wait_until(lambda: next((n for n in walk(s.frame) if role_name(n) == "text" and
                                    n.queryText().getText(0, -1) == "Button"), None), 10,
                      what="the label field showing Button")
    placed = s.screenshot("parameters")
    # The component's place on the screen: what its placing changed on the
    # otherwise empty stage (its picture and its selection frame).
    canvas = extents(c.stage_viewport())
    where, _ = changed_pixels(empty, placed, canvas)
    c.check(where is not None, "placing the component changed nothing on the stage")
    s.click(edit)
    s.keys("ctrl+a")
    s.type_text(COMPONENT_LABEL)
    s.keys("Return")
    eventually(lambda: s.title().endswith("*") and edit.queryText().getText(0, -1) == COMPONENT_LABEL, 10,
               what="the new label to be taken")
    # The stage picture shows the new label: the component's place is
    # drawn anew, and nothing else on the stage changes.
    if where is not None:
        redrawn = eventually(lambda: changed_pixels(placed, c.grab(), where)[1] >= 30 or None, 20,
                             what="the component's picture on the stage to show the new label")
        shot = s.screenshot("label-typed")
        c.check(redrawn is not None, "the component's picture on the stage still shows the old label")
        moved, _ = changed_pixels(placed, shot, canvas)
        inside = moved is not None and moved[0] >= where[0] and moved[1] >= where[1] and \
            moved[0] + moved[2] <= where[0] + where[2] and moved[1] + moved[3] <= where[1] + where[3]
        c.check(moved is None or inside,
                f"the label edit changed the stage at {moved}, outside the component at {where}")
    else:
        s.screenshot("label-typed")
    # The Action page lists the component's event; the code typed for it
    # runs when the button is clicked in the exported movie.
    c.open_tab(s.find(s.frame, "page tab", "Action", what="the component's Action page"))
    event = s.find(s.frame, "list item", "click", timeout=10, what="the component's event click")
    s.click(event)
    editor = s.find(s.frame, None, "ActionScript", what="the script editor on the Action page")
    s.click(editor)
    handler = 'trace("journey button clicked");'
    s.type_text(handler)
    eventually(lambda: handler in editor.queryText().getText(0, -1), 5, what="the click handler in the editor")
    s.screenshot("click-handler")
    document = c.save_as("components.zva")
    c.check(document is not None and document.holds_text(COMPONENT_LABEL),
            "the saved document does not hold the new label")
    c.check(document is not None and document.holds_text(handler),
            "the saved document does not hold the click handler")
    movie = export_movie(c, "components.swf")
    trace = f"PushButton label={COMPONENT_LABEL}"
    # The button's place in the movie: the one thing on its first frame,
    # its face 100 x 24 pixels from its origin.
    import readers
    from scripts import play_movie
    placed = [m for m, _ in readers.Swf(movie).frames()[0].values() if m is not None]
    tx, ty = placed[0][2] if placed else (0, 0)
    played = play_movie(c, movie, "journey button clicked", click=(tx / 20 + 50, ty / 20 + 12))
    if played is None:
        c.fail("the movie player could not run the exported movie")
    else:
        traces = played.get("traces", [])
        c.check(trace in traces, f"the exported movie traced {traces}, not '{trace}'")
        c.check("journey button clicked" in traces, f"a click on the button traced {traces}")
        c.check(not played.get("problems"), f"the player warned: {played.get('problems')}")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")
