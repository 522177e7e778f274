"""A user who edits from the keyboard: the Edit menu opened by Alt+E and
its items chosen by their letters, a colour typed into the Fill page's Hex
field and committed with Enter, and the undo history under Undo's arrow
walked with the arrow keys and taken with Enter. Each step is checked in
the saved document."""
from context import content, differing, draw_rectangle, eventually, holds_colour, is_selected, written_whole
from driver import JourneyFailure, children, extents, is_enabled, is_showing, node_name, role_name, wait_until, walk
from drawing import unscaled_positions

# The rectangle drawn first, as fractions of the stage (x, y, width, height).
RECTANGLE = (0.1, 0.3, 0.25, 0.3)
TYPED_FILL = "123456"


def instances(document):
    """The instances of the scene (every one saved with an unscaled,
    unturned matrix: drawn and pasted rectangles)."""
    return len(unscaled_positions(document))


def edit_by_keys(c, letter, item, selected=True):
    """Alt+E opens the Edit menu with the keyboard on the main window; its
    item is chosen by its letter. Whether the menu offered the item and,
    with a shape selected, Cut, Copy and Delete (the selection's commands),
    as the menu opened with the mouse does."""
    s = c.session
    s.focus_window(s.frame)
    # The pointer rests on the stage: over the menu bar its moves would
    # open the menus under it.
    s.move(*c.stage_point(0.9, 0.9))
    s.keys("alt+e")
    wait_until(lambda: s._popup_item(item), 5, what="the Edit menu opened by Alt+E")
    s.screenshot(f"alt-e-for-{item.lower()}")
    states = {}
    for name in (("Cut", "Copy", "Delete") if selected else ()) + (item,):
        node = s._popup_item(name)
        states[name] = node is not None and is_enabled(node)
    offered = all(states.values())
    c.check(offered, f"Alt+E opens the Edit menu with {states}" + (" for the selected shape" if selected else ""))
    s.keys(letter)
    if eventually(lambda: not s._open_popups(), 5, what=f"'{letter}' to choose Edit > {item}") is None:
        c.fail(f"'{letter}' in the Edit menu opened by Alt+E did not choose {item}")
        s.close_menus()
    return offered


def open_undo_history(c):
    """Clicks the arrow of the toolbar's Undo button; the drop-down's list
    and count line once they show."""
    s = c.session
    buttons = [n for n in walk(s.frame) if node_name(n) == "Undo" and "button" in role_name(n)]
    if not buttons:
        raise JourneyFailure("the toolbar has no 'Undo' button")
    button = buttons[0]
    wait_until(lambda: is_enabled(button), 10, what="Undo to be enabled")
    x, y, w, h = extents(button)
    s.move(x + w - 5, y + h // 2)
    s.xdotool("click", 1)

    def shown():
        for window in s.windows():
            for node in walk(window):
                if node_name(node) == "Undo History" and is_showing(node):
                    return node
        return None
    window = wait_until(shown, 10, what="the undo history drop-down")
    nodes = list(walk(window))
    lists = [n for n in nodes if role_name(n) == "list" and node_name(n) == "History"]
    labels = [n for n in nodes if role_name(n) == "label"]
    if not lists or not labels:
        raise JourneyFailure(f"the drop-down holds {[(role_name(n), node_name(n)) for n in nodes]}")
    return window, lists[0], labels[0]


def rows_of(listed):
    """The rows of the history list as readers of the screen get them: its
    list items, each with its name and whether it is selected."""
    return [(node_name(n), is_selected(n)) for n in children(listed) if role_name(n) == "list item"]


def journey_keyboard_edit(c):
    """A rectangle drawn and selected. Alt+E then C copies it and Alt+E then
    P pastes a second one; Alt+E then T cuts the pasted one; pasted again,
    Alt+E then D deletes it: the saved documents hold two, one and one
    rectangles. "#123456" typed into the Fill page's Hex field and Enter:
    one undo step "Change Fill", and the saved rectangle is filled with
    0x123456; Ctrl+E with the keyboard still in the field exports the
    movie. The undo history opened under Undo's arrow lists its rows as
    list items; Down twice highlights three of them with "Undo 3 Actions",
    and Enter undoes the three steps: the saved document is the one after
    the cut."""
    s = c.start()
    draw_rectangle(c, *RECTANGLE)
    drawn = c.save_as("drawn.zva")
    if not c.check(instances(drawn) == 1, f"the drawn rectangle is not saved: {drawn.element_types()}"):
        s.quit()
        return

    edit_by_keys(c, "c", "Copy")
    edit_by_keys(c, "p", "Paste")
    pasted = c.save_as("pasted.zva")
    c.check(instances(pasted) == 2, f"Alt+E, C then Alt+E, P leave {instances(pasted)} rectangles, not 2 "
            f"(library {pasted.element_types()})")
    edit_by_keys(c, "t", "Cut")
    cut = c.save_as("cut.zva")
    c.check(instances(cut) == 1, f"Alt+E, T on the pasted rectangle leaves {instances(cut)} rectangles, not 1")
    # The cut took the selection with it; the pasted rectangle is selected.
    edit_by_keys(c, "p", "Paste", selected=False)
    edit_by_keys(c, "d", "Delete")
    deleted = c.save_as("deleted.zva")
    c.check(instances(deleted) == 1, f"Alt+E, D on the pasted rectangle leaves {instances(deleted)} rectangles, not 1")

    # The rectangle selected again; its Fill page's Hex field typed into.
    fx, fy, fw, fh = RECTANGLE
    s.move(*c.stage_point(fx + fw / 2, fy + fh / 2))
    s.xdotool("click", 1)
    tab = s.find(s.frame, "page tab", "Object", timeout=10, what="the properties panel's Object tab")
    eventually(lambda: is_enabled(tab), 5, what="the Object tab for the selected rectangle")
    c.open_tab(tab)
    c.open_tab(s.find(s.frame, "page tab", "Fill", what="the rectangle's Fill page"))
    hex_field = c.control("Hex")
    if not c.check(hex_field is not None, "the Fill page has no Hex field"):
        s.quit()
        return
    s.click(hex_field)
    s.keys("ctrl+a")
    s.type_text("#" + TYPED_FILL)
    eventually(lambda: any(TYPED_FILL in text.lower() for text in s.texts(hex_field)), 5,
               what=f"the Hex field to show #{TYPED_FILL}")
    s.screenshot("fill-typed")
    s.keys("Return")
    c.modified("Enter in the Hex field")
    filled = c.save_as("filled.zva")
    changed = differing(content(deleted), content(filled))
    c.check(any(name.startswith("Lib") and holds_colour(filled.streams[name], TYPED_FILL) for name in changed),
            f"the saved rectangle is not filled with 0x{TYPED_FILL} (streams changed: {changed})")

    # Ctrl+E with the keyboard in the Hex field exports, as Ctrl+S saves
    # from it (a line edit under X11 would take it as a move to the end of
    # its line).
    s.click(hex_field)
    s.keys("ctrl+e")
    asked = eventually(lambda: next((w for w in s.windows() if node_name(w).startswith("Export")), None), 10,
                       what="Ctrl+E in the Hex field to open the export's file dialog")
    if c.check(asked is not None, "Ctrl+E in the Hex field opened no export"):
        movie = c.path("from-hex-field.swf")
        s.file_dialog("Export", movie)
        c.check(eventually(lambda: written_whole(movie), 60, what="the movie exported from the Hex field"),
                "Ctrl+E in the Hex field wrote no movie")

    # The history: one "Change Fill" step on top.
    window, listed, count = open_undo_history(c)
    rows = eventually(lambda: rows_of(listed), 5, what="the history's rows as list items") or []
    names = [name for name, _ in rows]
    s.screenshot("undo-history")
    c.check(len(names) >= 4 and names[0] == "Change Fill" and names[1] != "Change Fill",
            f"the undo history lists {names}: not one 'Change Fill' step on top")
    c.check(eventually(lambda: node_name(count) == "Undo 1 Action", 5, what="the count line") is not None,
            f"the drop-down's count line reads '{node_name(count)}', not 'Undo 1 Action'")
    # Down twice: three rows highlighted; Enter takes them.
    s.keys("Down", "Down")
    counted = eventually(lambda: node_name(count) == "Undo 3 Actions", 5, what="the count line to follow the keys")
    s.screenshot("undo-history-down-twice")
    c.check(counted, f"after Down twice the count line reads '{node_name(count)}', not 'Undo 3 Actions'")
    selected = [chosen for _, chosen in rows_of(listed)]
    c.check(selected[:4] == [True, True, True, False],
            f"after Down twice the rows selected are {selected}, not the first three")
    c.check(is_showing(window), "the drop-down closed on Down")
    s.keys("Return")
    c.check(eventually(lambda: not is_showing(window), 5, what="Enter to close the drop-down") is not None,
            "Enter does not close the undo history")
    undone = c.save_as("undone.zva")
    changed = differing(content(cut), content(undone))
    c.check(not changed, f"Down, Down, Enter in the undo history do not undo three steps back to the cut: "
            f"streams {changed} differ ({instances(undone)} rectangles)")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")
