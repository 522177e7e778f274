"""Journeys of the Properties page's placement fields: a rectangle's
position and size typed in the running program land in the saved document
as typed, the fields not typed stay, and the same number again or a refused
text changes nothing and makes no undo step; under the C locale and under
de_DE.UTF-8, where the fields take the user's decimal comma as well."""
import struct

from context import draw_rectangle, eventually
from driver import JourneyFailure
from locale_numbers import decimal_comma_locale


def saved_matrix(document, tx, ty):
    """The saved instance matrix (scale x, skew 0, skew 1, scale y, x, y)
    whose translation is (tx, ty) twips; None when the scenes hold none."""
    scene = document.scene_bytes()
    at = scene.find(struct.pack("<ii", tx, ty))
    if at < 16:
        return None
    return struct.unpack_from("<ffffii", scene, at - 16)


def placement_fields(c):
    fields = {}
    for name in ("X Position", "Y Position", "Width", "Height"):
        node = c.control(name)
        if node is None:
            raise JourneyFailure(f"the Properties page has no '{name}' field")
        fields[name] = node
    return fields


def typed_placement(c, german):
    """The steps of both journeys: a rectangle drawn and selected, its
    Properties page open. Width 150.5 (typed with the user's decimal mark),
    then Y 100 five times, then X 110.5, the Width's own text again, and
    "abc" into Height (refused with a message); under the C locale "110,5"
    in X is refused too. The saved matrix moves to (2210, 2000) twips, its
    height scale stays 1 exactly, its width scale gives 3010 twips; three
    undo steps take the rectangle back to where it was drawn, and redone it
    saves the same."""
    mark = "," if german else "."
    s = c.start(env=decimal_comma_locale(c) if german else None)
    draw_rectangle(c)
    c.open_tab(s.find(s.frame, "page tab", "Object", timeout=10, what="the properties panel's Object tab"))
    c.open_tab(s.find(s.frame, "page tab", "Properties", what="the Properties page"))
    fields = placement_fields(c)

    def shown(name):
        return fields[name].queryText().getText(0, -1)

    def enter(name, text, refused=None):
        s.click(fields[name])
        s.keys("ctrl+a")
        s.type_text(text)
        s.keys("Return")
        if refused:
            said = c.messages(timeout=3, until=lambda: False)
            c.check(any(refused in m for m in said), f"'{text}' in {name} gave {said}, not \"{refused}\"")

    drawn = {name: shown(name) for name in fields}
    s.screenshot("drawn")
    if drawn["Y Position"] == "100" or drawn["X Position"] == "110.5" or drawn["Width"] == "150.5":
        raise JourneyFailure(f"the rectangle was drawn where the journey types: {drawn}")
    width_px = float(drawn["Width"])

    enter("Width", f"150{mark}5")
    eventually(lambda: shown("Width") == "150.5", 5, what="the Width field to take 150.5")
    for _ in range(5):
        enter("Y Position", "100")
    eventually(lambda: shown("Y Position") == "100", 5, what="the Y field to take 100")
    if not german:
        enter("X Position", "110,5", refused="'110,5' is not a valid number.")
    enter("X Position", f"110{mark}5")
    eventually(lambda: shown("X Position") == "110.5", 5, what="the X field to take 110.5")
    enter("Width", shown("Width"))
    enter("Height", "abc", refused="'abc' is not a valid number.")
    s.screenshot("typed")
    now = {name: shown(name) for name in fields}
    expected = {"X Position": "110.5", "Y Position": "100", "Width": "150.5", "Height": drawn["Height"]}
    c.check(now == expected, f"after the typing the fields show {now}, not {expected}")

    name = "placement-de.zva" if german else "placement.zva"
    document = c.save_as(name)
    matrix = saved_matrix(document, 2210, 2000)
    if c.check(matrix is not None, "the saved document holds no instance at (2210, 2000) twips (110.5, 100 pixels)"):
        a, b, skew, d, _, _ = matrix
        c.check(b == 0.0 and skew == 0.0 and d == 1.0,
                f"the saved matrix's other terms moved: skews {b}, {skew}, height scale {d}")
        width = a * width_px * 20
        c.check(abs(width - 3010) <= 2.5,
                f"the saved width scale {a} makes {width:.2f} twips of a {width_px} pixel shape, not 3010")

    # Three steps: the width, Y and X. The creeping entries made more.
    for _ in range(3):
        s.menu("Edit", "Undo")
    eventually(lambda: {n: shown(n) for n in fields} == drawn, 5,
               what=f"three undo steps to take the fields back to {drawn}")
    undone = {n: shown(n) for n in fields}
    c.check(undone == drawn, f"three undo steps show {undone}, not the drawn {drawn}")
    s.screenshot("undone")
    for _ in range(3):
        s.menu("Edit", "Redo")
    eventually(lambda: shown("X Position") == "110.5", 5, what="the redone X")
    again = c.save_as("redone-" + name)
    c.check(saved_matrix(again, 2210, 2000) == matrix, "the redone document saves another matrix")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


def journey_typed_placement(c):
    """Under the C locale: see typed_placement."""
    typed_placement(c, german=False)


def journey_typed_placement_de(c):
    """Under LANG and LC_ALL de_DE.UTF-8, typed with decimal commas: see
    typed_placement."""
    typed_placement(c, german=True)
