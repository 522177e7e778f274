"""Journeys of the templates and wizards: the navigation wizard cancelled
and walked to the end, the banner template, the Publish wizard, the
Advanced sheet of a grouped clip and the batch import's Choose Directory."""
import os
import re
import time

import pyatspi

import readers
from context import content, eventually, export_movie, is_focused, is_selected, open_text_box, private_temp_files
from driver import JourneyFailure, extents, is_enabled, is_showing, node_name, role_name, shown_item, strip_accel, wait_until, walk


# ---------------------------------------------------------------- navigation wizard

def journey_navigation_wizard(c):
    """File > New From Template lists the navigation wizard; choosing it
    opens the wizard at its template page (kept as a screenshot); Cancel
    asks first and brings the chooser back; cancelling that leaves a blank
    document that saves with its one scene and exports."""
    s = c.start(blank=False)
    chooser = s.window("^New From Template$", 30)
    item = s.find(chooser, "list item", "Navigation Buttons", what="the navigation wizard in the template chooser")
    c.check(item.description == "Create navigation Flash buttons for Web site",
            f"the chooser describes the navigation wizard as {item.description!r}")
    s.click(item)
    s.press_button(chooser, "OK")
    wizard = s.window("^Navigation Wizard$", 30)

    def buttons():
        return {strip_accel(node_name(b)): is_enabled(b) for b in s.find_all(wizard, "push button")}

    def at_template_page():
        shown = buttons()
        return shown.get("Next >") is True and shown.get("Finish") is False and shown.get("< Back") is False
    eventually(lambda: s.find(wizard, "label", "Choose a Template", timeout=0) and at_template_page(), 10,
               what="the wizard's template page")
    s.screenshot("navigation-wizard")
    c.check(s.find(wizard, "label", "Choose a Template", timeout=5) is not None,
            "the wizard does not open at its template page")
    c.check(at_template_page(), f"the template page offers Next and a disabled Finish, not {buttons()}")
    # The templates as a screen reader reads them: named items, the first
    # one chosen.
    templates = [(node_name(n), is_selected(n)) for n in walk(wizard) if role_name(n) == "list item"]
    c.check(templates and all(name for name, _ in templates) and [chosen for _, chosen in templates].count(True) == 1
            and templates[0][1], f"the template page's list reads {templates}, not named templates, the first chosen")

    s.press_button(wizard, "Cancel")
    box = s.message_box()
    texts = s.texts(box)
    c.check(any("Do you really want to quit?" in t for t in texts), f"Cancel asked {texts}")
    s.press_button(box, "OK")
    wait_until(lambda: wizard not in s.windows() or not is_showing(wizard), 20, what="the wizard to close")
    chooser = s.window("^New From Template$", 30)
    s.screenshot("chooser-again")
    s.press_button(chooser, "Cancel")
    wait_until(lambda: chooser not in s.windows() or not is_showing(chooser), 20, what="the chooser to close")

    document = c.save_as("after-wizard.zva")
    c.check(document is not None and document.scenes() == ["Main/Scenes/S1"],
            f"the document left after the cancelled wizard holds the scenes {document and document.scenes()}")
    movie = readers.Swf(export_movie(c, "after-wizard.swf"))
    c.check(movie.frame_count >= 1, f"the exported movie has {movie.frame_count} frames")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


# ---------------------------------------------------------------- the navigation bar, built to the end

NAVIGATION_ROWS = [("Home", "index.html", "_self"), ("Shop", "https://example.com/shop", "_blank"),
                   ("Contact", "contact.html", "_top")]


def journey_navigation_bar(c):
    """File > New From Template > Navigation Buttons, the first template:
    three buttons typed in the button dialog (the first two with "Continue adding"
    ticked, one opening its link in "_blank"), a column chosen, the bar
    generated with its log, Finish. The new document saves with one scene
    holding the three buttons' captions, and exports to a movie whose three
    buttons stand in a column, each with its link and target."""
    s = c.start(blank=False)
    chooser = s.window("^New From Template$", 30)
    s.click(s.find(chooser, "list item", "Navigation Buttons", what="the navigation wizard in the template chooser"))
    s.press_button(chooser, "OK")
    wizard = s.window("^Navigation Wizard$", 30)
    s.find(wizard, "label", "Choose a Template", what="the template page")
    next_button = s.find(wizard, "push button", "Next >", what="the wizard's Next")
    wait_until(lambda: is_enabled(next_button), 10, what="Next to be enabled on the template page")
    s.press_button(wizard, "Next >")
    s.find(wizard, "label", "Add Navigation Buttons", what="the buttons page")
    s.press_button(wizard, "Add...")
    dialog = s.window("^Add Button$", 20)
    fields = wait_until(lambda: [n for n in walk(dialog) if role_name(n) == "text"][:3] or None, 10,
                        what="the button dialog's three boxes")
    c.check(len(fields) == 3, f"the button dialog has {len(fields)} text boxes")
    keep = s.find(dialog, "check box", "Continue adding", what="the continue box")
    for number, (text, link, target) in enumerate(NAVIGATION_ROWS):
        for field, value in zip(fields, (text, link, target)):
            s.focus_window(dialog)
            s.click(field)
            s.keys("ctrl+a")
            s.type_text(value)
        last = number == len(NAVIGATION_ROWS) - 1
        checked = keep.getState().contains(pyatspi.STATE_CHECKED)
        if checked == last:
            s.click(keep)
        if number == 0:
            s.screenshot("button-dialog")
        s.press_button(dialog, "OK")
        # The button takes its row in the wizard's list.
        eventually(lambda: text in [node_name(n) for n in walk(wizard)
                                    if role_name(n) in ("table cell", "tree item", "list item")], 10,
                   what=f"{text} in the button list")
        if not last:
            c.check(is_showing(dialog), "the button dialog closed although Continue adding was ticked")
    wait_until(lambda: dialog not in s.windows() or not is_showing(dialog), 20, what="the button dialog to close")
    s.screenshot("button-list")
    rows = [node_name(n) for n in walk(wizard) if role_name(n) in ("table cell", "tree item", "list item")]
    for text, link, target in NAVIGATION_ROWS:
        c.check(text in rows and link in rows, f"the button list does not show {text} {link}: {rows}")

    s.press_button(wizard, "Next >")
    s.click(s.find(wizard, "radio button", "Vertical", what="the vertical layout"))
    s.press_button(wizard, "Next >")
    s.find(wizard, "label", "The navigation bar is complete.", timeout=60, what="the generation to complete")
    s.screenshot("generated")
    log = " ".join(s.texts(wizard))
    for text, _, _ in NAVIGATION_ROWS:
        c.check(text in log, f"the generation log does not name {text}")
    s.press_button(wizard, "Finish")
    wait_until(lambda: wizard not in s.windows() or not is_showing(wizard), 20, what="the wizard to close")
    # The built bar becomes the movie: the Movie tab takes its size.
    eventually(lambda: (s.find(s.frame, "text", "Width", timeout=0) or None) and
               s.find(s.frame, "text", "Width", timeout=0).queryText().getText(0, -1) not in ("", "400"), 10,
               what="the built movie to open")
    s.screenshot("navigation-document")

    document = c.save_as("navigation.zva")
    c.check(document is not None and len(document.scenes()) == 1,
            f"the built document holds the scenes {document and document.scenes()}")
    for text, link, target in NAVIGATION_ROWS:
        c.check(document.holds_text(text), f"the saved document does not hold the caption {text}")
        c.check(document.holds_text(link), f"the saved document does not hold the link {link}")
    movie = readers.Swf(export_movie(c, "navigation.swf"))
    placed = sorted((m[2][1], m[2][0]) for m, _ in movie.frames()[0].values() if m is not None) if movie.frames() else []
    c.check(len(placed) == 3, f"the exported movie places {len(placed)} objects on its first frame")
    c.check(len({x for _, x in placed}) == 1 and len({y for y, _ in placed}) == 3,
            f"the buttons do not stand in a column: {placed}")
    buttons = [data for code, data in movie.tags if code in (7, 34)]
    c.check(len(buttons) == 3, f"the exported movie defines {len(buttons)} buttons")
    for text, link, target in NAVIGATION_ROWS:
        c.check(any(link.encode() in data and target.encode() in data for data in buttons),
                f"no button of the movie gets {link} in {target}")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")
    profile = os.path.join(s.profile, "config", "Kalimbrex", "VandrelOrsolet2005", "Navigation Wizard.ini")
    with open(profile, encoding="utf-8", errors="replace") as f:
        settings = f.read()
    c.check("https://example.com/shop" in settings and "Contact" in settings,
            "the wizard's profile does not keep the texts and links typed")


# ---------------------------------------------------------------- publish wizard

def publish_wizard(s):
    s.menu("File", "Publish...")
    return s.window("^Publish$", 20)


def set_field(s, node, text):
    """Replaces the text of an edit (or an editable combo box's edit)."""
    try:
        node.queryEditableText().setTextContents(text)
        return
    except Exception:
        pass
    s.click(node)
    s.keys("ctrl+a")
    s.type_text(text)


def publish_movie(s, path):
    """File > Publish... exporting the movie to path, the wizard finished
    and closed."""
    wizard = publish_wizard(s)
    s.click(s.find(wizard, "radio button", "Export Flash movie (*.swf)", what="the export choice"))
    s.press_button(wizard, ("Next >", "&Next >"))
    set_field(s, s.find(wizard, "text", "Movie path", what="the movie path field"), path)
    s.press_button(wizard, ("Next >", "&Next >"))
    wait_until(lambda: s.find(wizard, "label", "Wizard Finished", timeout=0), 120,
               what="the wizard's last page after the export")
    s.press_button(wizard, "Finish")
    wait_until(lambda: wizard not in s.windows() or not is_showing(wizard), 20, what="the wizard to close")


def journey_publish(c):
    """File > Publish...: Export writes the movie to the chosen file and the
    wizard finishes; a second run inserts the generated code into a small
    Windows-1252 HTML file with LF line endings and saves it, exporting the
    movie beside it. Both movies parse; the HTML file holds the code with
    the movie's name and keeps every one of its own bytes."""
    s = c.start()
    c.choose_tool("Rectangle")
    s.drag(c.stage_point(0.3, 0.3), c.stage_point(0.6, 0.6))
    eventually(lambda: s.title().endswith("*"), 5, what="the rectangle to be drawn")
    movie_path = c.path("published.swf")

    wizard = publish_wizard(s)
    s.screenshot("publish-select")
    s.click(s.find(wizard, "radio button", "Export Flash movie (*.swf)", what="the export choice"))
    s.press_button(wizard, "Next >")
    path_field = s.find(wizard, "text", "Movie path", what="the movie path field")
    set_field(s, path_field, movie_path)
    s.screenshot("publish-export")
    s.press_button(wizard, "Next >")
    wait_until(lambda: s.find(wizard, "label", "Wizard Finished", timeout=0), 120,
               what="the wizard's last page after the export")
    s.screenshot("publish-finished")
    s.press_button(wizard, "Finish")
    wait_until(lambda: wizard not in s.windows() or not is_showing(wizard), 20, what="the wizard to close")
    movie = readers.Swf(movie_path)
    c.check(movie.frame_count >= 1, f"the exported movie has {movie.frame_count} frames")
    c.check(any(code in (2, 22, 32, 83) for code, _ in movie.tags), "the exported movie holds no shape")

    # The HTML file: LF line endings and Windows-1252 bytes around the caret.
    site = c.path("site")
    os.makedirs(site, exist_ok=True)
    page = os.path.join(site, "page.html")
    head = b"<html>\n<body>\n<p>caf\xe9 \x80 bient\xf4t</p>\n"
    tail = b"</body>\n</html>\n"
    with open(page, "wb") as f:
        f.write(head + tail)

    wizard = publish_wizard(s)
    s.click(s.find(wizard, "radio button", "Insert Flash movie (*.swf) to HTML file", what="the insert choice"))
    s.press_button(wizard, "Next >")
    s.find(wizard, "label", "HTML Options", what="the HTML options page")
    s.screenshot("publish-options")
    s.press_button(wizard, "Next >")
    combo = s.find(wizard, "combo box", "HTML file", what="the HTML file box")
    edits = [n for n in walk(combo) if role_name(n) == "text"]
    set_field(s, edits[0] if edits else combo, page)
    s.screenshot("publish-select-html")
    s.press_button(wizard, "Next >")
    editor = s.find(wizard, "text", "HTML file text", what="the HTML editor")

    def html_shown():
        return editor.queryText().getText(0, -1)
    loaded = wait_until(lambda: "</html>" in html_shown() and html_shown(), 10, what="the HTML file in the editor")
    s.click(editor)
    s.keys("ctrl+Home", "Down", "Down", "Down")
    s.press_button(wizard, "Insert")
    eventually(lambda: html_shown() != loaded, 10, what="the code to be inserted")
    s.screenshot("publish-inserted")
    s.press_button(wizard, "Save")
    beside = os.path.join(site, "published.swf")
    wait_until(lambda: os.path.exists(beside) and os.path.getsize(beside) > 0 and
               open(page, "rb").read() != head + tail, 120, what="the HTML file to be saved")
    s.press_button(wizard, "Next >")
    wait_until(lambda: s.find(wizard, "label", "Wizard Finished", timeout=0), 20, what="the wizard's last page")
    s.press_button(wizard, "Finish")
    wait_until(lambda: wizard not in s.windows() or not is_showing(wizard), 20, what="the wizard to close")

    saved = open(page, "rb").read()
    c.check(saved.startswith(head) and saved.endswith(tail),
            f"the HTML file's own bytes changed: {saved[:80]!r} ... {saved[-40:]!r}")
    code = saved[len(head):len(saved) - len(tail)] if len(saved) > len(head) + len(tail) else b""
    c.check(b"\r" not in code, "the inserted code did not take the file's LF line endings")
    for part in (b'<param name="movie" value="published.swf">', b'<embed src="published.swf"',
                 b'id="published.swf"', b"</object>\n"):
        c.check(part in code, f"the inserted code lacks {part!r}: {code[:300]!r}")
    readers.Swf(beside)
    code_status = s.quit()
    c.check(code_status == 0, f"the program exited with status {code_status}")


def journey_publish_new_page(c):
    """File > Publish..., "Insert Flash movie to HTML file" into a file that
    does not exist yet: after Yes to creating it, Insert and Save write a
    whole HTML document (an HTML parser in strict mode reads it without a
    single error) whose body holds the object and embed of the movie that
    was exported beside it, with no address that would lean on the page's
    own server."""
    import html5lib
    s = c.start()
    c.choose_tool("Rectangle")
    s.drag(c.stage_point(0.3, 0.3), c.stage_point(0.6, 0.6))
    eventually(lambda: s.title().endswith("*"), 5, what="the rectangle to be drawn")
    site = c.path("new-site")
    os.makedirs(site, exist_ok=True)
    page = os.path.join(site, "index.html")

    wizard = publish_wizard(s)
    s.click(s.find(wizard, "radio button", "Insert Flash movie (*.swf) to HTML file", what="the insert choice"))
    s.press_button(wizard, "Next >")
    s.find(wizard, "label", "HTML Options", what="the HTML options page")
    s.press_button(wizard, "Next >")
    combo = s.find(wizard, "combo box", "HTML file", what="the HTML file box")
    edits = [n for n in walk(combo) if role_name(n) == "text"]
    set_field(s, edits[0] if edits else combo, page)
    s.press_button(wizard, "Next >")
    asked = c.messages(timeout=10, answer=("Yes",),
                       until=lambda: s.find(wizard, "text", "HTML file text", timeout=0))
    c.check(any("does not exist. Create now?" in text for text in asked),
            f"creating the new file asked {asked}")
    editor = s.find(wizard, "text", "HTML file text", what="the HTML editor")

    def html_shown():
        return editor.queryText().getText(0, -1)
    c.check(html_shown().strip() == "", f"the new file's editor starts with {html_shown()[:80]!r}")
    s.press_button(wizard, "Insert")
    eventually(lambda: "</object>" in html_shown(), 10, what="the code to be inserted")
    s.screenshot("publish-new-page-inserted")
    s.press_button(wizard, "Save")
    wait_until(lambda: os.path.getsize(page) > 0, 120, what="the new HTML file to be saved")
    s.press_button(wizard, "Next >")
    wait_until(lambda: s.find(wizard, "label", "Wizard Finished", timeout=0), 20, what="the wizard's last page")
    s.screenshot("publish-new-page-finished")
    s.press_button(wizard, "Finish")
    wait_until(lambda: wizard not in s.windows() or not is_showing(wizard), 20, what="the wizard to close")

    saved = open(page, "rb").read()
    parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
    try:
        document = parser.parse(saved)
    except Exception as error:  # strict mode raises on the first parse error
        c.fail(f"the new page is no whole HTML document ({error}): {saved[:300]!r}")
        document = html5lib.parse(saved, namespaceHTMLElements=False)
    c.check(saved.lstrip().lower().startswith(b"<!doctype html>"), f"the new page starts with {saved[:40]!r}")
    title = document.find("head/title")
    c.check(title is not None and (title.text or "").strip(), "the new page has no title")
    embeds = document.findall("body/object/embed")
    c.check(len(embeds) == 1, f"the new page's body holds {len(embeds)} embeds in an object")
    for element in document.iter():
        for attribute in ("codebase", "pluginspage"):
            address = element.get(attribute)
            c.check(address is None or re.match(r"https?://[^/]", address),
                    f"the {element.tag}'s {attribute} is {address!r}, no full address")
    if embeds:
        source = embeds[0].get("src") or ""
        movie_path = os.path.join(site, source)
        c.check(source.endswith(".swf") and "/" not in source and os.path.exists(movie_path),
                f"the embed's src {source!r} names no movie beside the page")
        if os.path.exists(movie_path):
            movie = readers.Swf(movie_path)
            c.check(movie.frame_count >= 1, f"the movie beside the page has {movie.frame_count} frames")
    code_status = s.quit()
    c.check(code_status == 0, f"the program exited with status {code_status}")


# ---------------------------------------------------------------- banner templates

def shipped_banner_template(c):
    """The banner template that the banner dialog lists first, as it ships
    with the program (beside the built program, or in the installed
    program's data folder): the dialog lists by size in the order its tree
    meets them, and the tree holds the category folders in reverse order of
    their names (Sale, Greetings, Events)."""
    folder = os.path.dirname(os.path.abspath(c.program))
    for root in (os.path.join(folder, "Templates", "Banner"),
                 os.path.join(os.path.dirname(folder), "share", "tavisto", "Templates", "Banner")):
        path = os.path.join(root, "Sale", "468x60_Coral", "Spring Sale.btf")
        if os.path.exists(path):
            return path
    return None


def journey_banner_template(c):
    """File > New From Template lists Blank Document, Banner and the
    navigation wizard with pictures; Banner opens the banner template dialog
    with the three shipped templates playing as previews; OK makes a new
    document of the first, which saves with the banner's scene. Closing the
    dialog leaves no preview movie in the temporary folder."""
    import io
    import zipfile
    import olefile
    s = c.start(blank=False)
    chooser = s.window("^New From Template$", 30)
    s.press_button(chooser, "Cancel")
    wait_until(lambda: chooser not in s.windows() or not is_showing(chooser), 20, what="the start-up chooser to close")

    s.menu("File", "New From Template...")
    chooser = s.window("^New From Template$", 30)
    items = [node_name(n) for n in walk(chooser) if role_name(n) == "list item"]
    c.check(items[:2] == ["Blank Document", "Banner"] and "Navigation Buttons" in items,
            f"the template list holds {items}")
    banner = s.find(chooser, "list item", "Banner", what="Banner in the template list")
    c.check(banner.description == "Create animated Flash banner", f"Banner is described as {banner.description!r}")
    s.click(banner)
    s.screenshot("banner-chosen")
    s.press_button(chooser, "OK")

    dialog = s.window("^Banner template$", 30)
    eventually(lambda: any(f.endswith(".swf") for f in private_temp_files(c, "abc")), 10,
               what="the template's preview movie")
    s.screenshot("banner-dialog")
    c.check(s.find(dialog, "label", "Total:  3", timeout=10) is not None,
            "the banner dialog does not count three templates")
    c.check(any(f.endswith(".swf") for f in private_temp_files(c, "abc")),
            "no preview movie came out of the template while the dialog showed")
    s.press_button(dialog, "OK")
    wait_until(lambda: dialog not in s.windows() or not is_showing(dialog), 20, what="the banner dialog to close")
    eventually(lambda: not (private_temp_files(c, "abc") + private_temp_files(c, "movie")), 10,
               what="the preview movie to be removed")
    left = private_temp_files(c, "abc") + private_temp_files(c, "movie")
    c.check(not left, f"the banner dialog left {left} in the temporary folder")

    document = c.save_as("from-banner.zva")
    template = shipped_banner_template(c)
    if c.check(template is not None, "the program ships no banner template") and document is not None:
        with zipfile.ZipFile(template) as archive:
            member = next(n for n in archive.namelist() if n.lower().endswith(".zva"))
            shipped = olefile.OleFileIO(io.BytesIO(archive.read(member)))
        saved = olefile.OleFileIO(c.path("from-banner.zva"))
        scene = ["Main", "Scenes", "S1"]
        c.check(saved.exists("/".join(scene)) and
                saved.openstream(scene).read() == shipped.openstream(scene).read(),
                "the saved document does not hold the banner's scene")
        c.check(document.scenes() == ["Main/Scenes/S1"], f"the document holds the scenes {document.scenes()}")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


# ---------------------------------------------------------------- template sheet

# A saved gradient of two stops (ratios 0 and 255): the count, then colour
# (RGBA) and ratio for each stop.
TWO_STOP_GRADIENT = re.compile(rb"\x02\x00\x00\x00.{4}\x00.{4}\xff", re.DOTALL)


def journey_template_sheet(c):
    """A text and a rectangle grouped into a movie clip: the Object tab's
    "Advanced..." opens the Advanced sheet, whose Text page lists the text;
    "Edit Text..." retypes it, OK, OK; the saved document holds the new text
    instead of the old one. Cancel on a second round changes nothing; Undo
    and a second save give back the old text. Last, the Shape page's "Edit
    Shape..." sheet turns the rectangle's fill into a linear gradient on its
    Fill page; OK, OK and the saved document holds the gradient."""
    s = c.start()
    c.choose_tool("Rectangle")
    s.drag(c.stage_point(0.1, 0.1), c.stage_point(0.25, 0.25))
    eventually(lambda: s.title().endswith("*"), 5, what="the rectangle to be drawn")
    c.choose_tool("Text")
    open_text_box(c, c.stage_point(0.3, 0.35), c.stage_point(0.7, 0.5))
    s.type_text("Before")
    stage = extents(c.stage_viewport())
    typed = s.look(stage)
    c.choose_tool("Transform")
    # Nor has the placed text (the document is modified already): the
    # stage shows it placed, without its box.
    c.repainted(stage, typed, what="the text to be placed")
    # A click on an empty part of the stage, then Ctrl+A, taken in order.
    s.move(*c.stage_point(0.9, 0.9))
    s.xdotool("click", 1)
    s.keys("ctrl+a")
    s.menu("Modify", "Group")
    tab = s.find(s.frame, "page tab", "Object", what="the properties panel's Object tab")
    # The group is one object: the Object tab offers its Advanced sheet.
    eventually(lambda: is_enabled(tab) and (c.control("Advanced...", showing=False) or None) and
               is_enabled(c.control("Advanced...", showing=False)), 10, what="the group to be made")
    s.screenshot("grouped")
    c.open_tab(tab)
    advanced = c.control("Advanced...", showing=False)
    if advanced is None:
        raise JourneyFailure("the Object tab has no 'Advanced...' button with the group selected")
    c.check(is_enabled(advanced), "'Advanced...' is disabled for a group holding a text")
    c.scroll_into_view(advanced)
    s.click(advanced)
    sheet = s.window("^Advanced$", 20)
    s.screenshot("advanced-sheet")
    texts = s.find(sheet, None, "Texts", what="the Text page's list")
    # The text tool named the text; it shows in the first key frame.
    listed = [node_name(n) for n in walk(texts) if n is not texts]
    c.check(len(listed) == 1 and listed[0].endswith(" (Frames 1)"), f"the Text page lists {listed}")
    s.press_button(sheet, "Edit Text...")
    dialog = s.window("^Edit Text$", 20)
    field = s.find(dialog, "text", "Text", what="the Edit Text dialog's text field")
    s.click(field)
    s.keys("ctrl+a")
    s.type_text("After")
    # Leaving the field commits it: the stage shows the new text at once,
    # which has no trace on the accessibility bus. The dialogs cover the
    # stage; the scene's thumbnail beside them shows it too.
    strip = extents(s.find(s.frame, "list", "Main", what="the Main film strip"))
    typed = s.look(strip)
    s.keys("Tab")
    c.repainted(strip, typed, what="the scene's thumbnail to show the retyped text")
    s.screenshot("text-retyped")
    s.press_button(dialog, "OK")
    wait_until(lambda: dialog not in s.windows() or not is_showing(dialog), 20, what="Edit Text to close")
    s.press_button(sheet, "OK")
    wait_until(lambda: sheet not in s.windows() or not is_showing(sheet), 20, what="the Advanced sheet to close")
    s.screenshot("sheet-closed")
    document = c.save_as("template.zva")
    c.check(document.holds_text("After"), "the saved document does not hold the retyped text")
    c.check(not document.holds_text("Before"), "the saved document still holds the old text")

    # A second round cancelled leaves the document as saved.
    s.click(advanced)
    sheet = s.window("^Advanced$", 20)
    s.press_button(sheet, "Edit Text...")
    dialog = s.window("^Edit Text$", 20)
    field = s.find(dialog, "text", "Text", what="the Edit Text dialog's text field")
    s.click(field)
    s.keys("ctrl+a")
    s.type_text("Never")
    # Leaving the field commits it before OK (the keys and the click are
    # taken in order).
    s.keys("Tab")
    s.press_button(dialog, "OK")
    wait_until(lambda: dialog not in s.windows() or not is_showing(dialog), 20, what="Edit Text to close")
    # The Shape page lists the rectangle; its Edit Shape sheet opens on the
    # rectangle's styles.
    c.open_tab(s.find(sheet, "page tab", "Shape", what="the Advanced sheet's Shape tab"))
    s.press_button(sheet, "Edit Shape...")
    shape_sheet = s.window("^Edit Shape$", 20)
    s.screenshot("edit-shape-sheet")
    c.check(s.find(shape_sheet, "page tab", "Fill", timeout=5) is not None, "the Edit Shape sheet has no Fill page")
    s.press_button(shape_sheet, "Cancel")
    wait_until(lambda: shape_sheet not in s.windows() or not is_showing(shape_sheet), 20,
               what="the Edit Shape sheet to close")
    s.press_button(sheet, "Cancel")
    wait_until(lambda: sheet not in s.windows() or not is_showing(sheet), 20, what="the Advanced sheet to close")
    document = c.save_as("template-cancelled.zva")
    c.check(document.holds_text("After") and not document.holds_text("Never"),
            "Cancel on the Advanced sheet changed the document")

    # The sheet's OK was one step: one Undo gives the old text back.
    s.menu("Edit", "Undo")
    eventually(lambda: s.title().endswith("*"), 5, what="Undo to mark the document modified")
    document = c.save_as("template-undone.zva")
    c.check(document.holds_text("Before") and not document.holds_text("After"),
            "Undo after the Advanced sheet does not give back the old text")
    c.check(not any(TWO_STOP_GRADIENT.search(data) for data in content(document).values()),
            "the document holds a gradient before the Edit Shape sheet made one")

    # The Edit Shape sheet's Fill page turns the rectangle's fill into a
    # linear gradient; OK, OK and the saved rectangle has it.
    s.click(advanced)
    sheet = s.window("^Advanced$", 20)
    c.open_tab(s.find(sheet, "page tab", "Shape", what="the Advanced sheet's Shape tab"))
    s.press_button(sheet, "Edit Shape...")
    shape_sheet = s.window("^Edit Shape$", 20)
    c.open_tab(s.find(shape_sheet, "page tab", "Fill", what="the Edit Shape sheet's Fill tab"))
    # The fill type box shows its type as its text.
    types = ("None", "Solid", "Linear Gradient", "Radial Gradient", "Clipped Bitmap", "Tiled Bitmap")
    fill_type = next((n for n in walk(shape_sheet) if role_name(n) == "combo box" and shown_item(n) in types), None)
    if fill_type is None:
        raise JourneyFailure("the Edit Shape sheet's Fill page has no fill type box")
    c.check(shown_item(fill_type) == "Solid", f"the fill type box shows '{shown_item(fill_type)}' for the rectangle")
    c.choose_in_list(fill_type, ("Home", "Down", "Down", "Return"), "Linear Gradient")
    c.check(shown_item(fill_type) == "Linear Gradient", f"the fill type list shows '{shown_item(fill_type)}'")
    c.check(s.find(shape_sheet, None, "Gradient", timeout=5) is not None,
            "the Fill page shows no gradient bar for a linear gradient")
    s.screenshot("edit-shape-gradient")
    for window, what in ((shape_sheet, "the Edit Shape sheet"), (sheet, "the Advanced sheet")):
        s.press_button(window, "OK")
        wait_until(lambda: window not in s.windows() or not is_showing(window), 20, what=f"{what} to close")
    document = c.save_as("template-gradient.zva")
    c.check(any(TWO_STOP_GRADIENT.search(data) for data in content(document).values()),
            "the saved document holds no gradient fill after the Edit Shape sheet's OK")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


# ---------------------------------------------------------------- Choose Directory

def journey_choose_directory(c):
    """Debug > Test Import's Browse... opens Choose Directory on the shell
    folder tree: the Desktop root, opened by the keyboard to its folder of
    movies, and OK put that folder into the batch import window, whose list
    names the movie in it; the profile keeps the folder when the program
    quits."""
    import shutil
    source = os.path.join(c.corpus or "", "swf-other-writers", "flash-authoring", "DefineButtonCxformSound-MX.swf")
    if not os.path.isfile(source):
        raise JourneyFailure(f"no corpus movie {source!r}; set TESSEL_CORPUS_DIR")
    home = c.path("home")
    movies = os.path.join(home, "Desktop", "movies")
    os.makedirs(movies, exist_ok=True)
    movie = os.path.join(movies, "buttons.swf")
    shutil.copyfile(source, movie)
    s = c.start(env={"HOME": home})
    s.menu("Debug", "Test Import...")
    box = s.window("^Password$", 10)
    field = s.find(box, "text", None, what="the password field")
    s.click(field)
    s.type_text("quelmar")
    s.press_button(box, "OK")
    batch = s.window("Test Import", 10)
    s.press_button(batch, "Browse...")
    chooser = s.window("^Choose Directory$", 10)
    tree = s.find(chooser, None, "Folders", what="Choose Directory's folder tree")
    s.screenshot("choose-directory")
    # The Desktop root, open at the start, holds the movies' folder first.
    s.click(tree, offset=(40, 8))
    eventually(lambda: is_focused(tree), 5, what="the folder tree to take the keyboard")
    s.keys("Home", "Down")
    path_field = s.find(chooser, "text", "Directory", what="Choose Directory's folder field")
    eventually(lambda: os.path.realpath(path_field.queryText().getText(0, -1)) == os.path.realpath(movies), 10,
               what="the movies' folder in the folder field")
    shown = path_field.queryText().getText(0, -1)
    s.screenshot("movies-folder")
    c.check(os.path.realpath(shown) == os.path.realpath(movies), f"Choose Directory shows {shown!r}, not {movies!r}")
    s.press_button(chooser, "OK")
    wait_until(lambda: chooser not in s.windows() or not is_showing(chooser), 10, what="Choose Directory to close")
    listed = wait_until(lambda: s.find(batch, None, re.compile(re.escape("buttons.swf") + "$"), timeout=0), 10,
                        what="the batch import list to name the movie")
    c.check(listed is not None, "the batch import list does not name the movie")
    s.screenshot("batch-import-list")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")
    profile = os.path.join(s.profile, "config", "Kalimbrex", "Vandrel Tavisto.ini")
    with open(profile, encoding="utf-8", errors="replace") as f:
        settings = f.read()
    c.check(f'"SWF Path"="{os.path.realpath(movies)}"' in settings or f'"SWF Path"="{movies}"' in settings,
            "the profile does not keep the chosen folder as the batch import's path")


# ---------------------------------------------------------------- page-flip album

ALBUM_SCENES = ["Cover", "Page 1", "Page 2", "Back Cover"]


def journey_album(c):
    """File > New From Template lists the page-flip album; choosing it makes
    an album of four scenes (cover, two pages, back cover) whose Movie tab
    has the Flip Album page; the Dots preloader is chosen on its Properties
    page. The saved document carries the album descriptor (kind 1, pages of
    2 x 400 + 100 by 300 + 120 pixels); the exported album plays in the
    player without a warning, its preloader first."""
    import struct
    from scripts import play_movie
    s = c.start(blank=False)
    chooser = s.window("^New From Template$", 30)
    item = s.find(chooser, "list item", "Page-flip Album", what="the page-flip album in the template chooser")
    s.screenshot("album-in-chooser")
    s.click(item)
    s.press_button(chooser, "OK")
    wait_until(lambda: chooser not in s.windows() or not is_showing(chooser), 20, what="the template chooser to close")
    # The Scenes panel shows the first ones; the saved document holds all.
    try:
        eventually(lambda: ALBUM_SCENES[0] in s.texts(s.frame), 10, what="the album's cover in the Scenes panel")
        c.check(True, "")
    except JourneyFailure as failure:
        c.fail(str(failure))
    s.screenshot("album-scenes")
    x, y = c.stage_point(0.95, 0.95)
    s.move(x, y)
    # Paces the pointer: the canvas, which tracks it, sees it there first.
    time.sleep(0.05)
    s.xdotool("click", 1)
    flip = s.find(s.frame, "page tab", "Flip Album", timeout=10, what="the Movie tab's Flip Album page")
    c.open_tab(flip)
    s.screenshot("flip-album-page")
    # The album plays the Dots preloader first.
    from pages import PRELOADER_DONE_TRACE, choose_preloader
    c.open_tab(s.find(s.frame, "page tab", "Properties", what="the Movie tab's Properties page"))
    choose_preloader(c, "Down", "Down")

    document = c.save_as("album.zva")
    scenes = document.scenes() if document else []
    c.check(len(scenes) == 4 and all(document.holds_text(name) for name in ALBUM_SCENES),
            f"the saved album has the scenes {scenes}, not {ALBUM_SCENES}")
    template = document.streams.get("Doc/Template", b"") if document else b""
    values = None
    for start in range(0, max(len(template) - 15, 0)):
        kind, version, width, height = struct.unpack_from("<iiii", template, start)
        if kind == 1 and version == 2:
            values = (width, height)
            break
    c.check(values == (900, 420), f"the saved album descriptor reads {values}, not kind 1 with pages 900 x 420")
    movie = export_movie(c, "album.swf")
    swf = readers.Swf(movie)
    c.check(swf.frame_count >= 3, f"the exported album has {swf.frame_count} frames")
    played = play_movie(c, movie, PRELOADER_DONE_TRACE, wait=5000)
    if played is None:
        c.fail("the movie player could not run the exported album")
    else:
        c.check(played.get("loaded") and not played.get("problems"),
                f"the exported album played with {played.get('error')} {played.get('problems')}")
        c.check(played.get("traces") == [PRELOADER_DONE_TRACE],
                f"the album's preloader traced {played.get('traces')}, not that the movie loaded")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")
