"""Journeys of the program's language: the effect pack, the motion-path
plug-in and the navigation-bar wizard speak English like the rest of the
program, and Chinese when the user's locale is Chinese (LANG=zh_CN.UTF-8):
every text the accessibility tree reads in Add Effect's menus, an added
effect's timeline row and settings pages, and every page of the wizard."""
import re

import pyatspi

from context import eventually, shape_to_animate, submenu_texts
from driver import JourneyFailure, extents, is_enabled, is_showing, node_name, role_name, wait_until, walk
from effects import add_effect_menus

# Han characters and the full-width forms Chinese texts punctuate with.
CHINESE = re.compile("[\u3400-\u9fff\uf900-\ufaff\uff01-\uff5e\u3000-\u303f]")

# The texts each language shows, as the accessibility tree reads them (the
# mnemonic's "&" taken out).
TEXTS = {
    "en": {
        "clock": "Clock", "entrance": "Compress", "oval": "Oval", "page": "Settings",
        "page texts": ["Interval:", "Order:", "Start angle:", "Radius:", "Times:", "Rotation:", "Swirl"],
        "wizard": "Navigation Wizard", "template page": "Choose a Template", "next": "Next >",
        "finish": "Finish", "buttons page": "Add Navigation Buttons", "add": "Add...", "button dialog": "Add Button",
        "continue": "Continue adding", "ok": "OK", "layout": "Vertical", "done": "The navigation bar is complete.",
        "pointer": "File > Publish...", "scene": "Main Scene",
        "range": "Please enter a number between 0 and 2880. The nearest value was entered.",
    },
    "zh": {
        "clock": "钟", "entrance": "压缩", "oval": "椭圆", "page": "设定",
        "page texts": ["间隔(I):", "次序(O):", "开始角度(S):", "半径(A):", "时间(T):", "旋转方向(R):", "旋涡"],
        "wizard": "导航向导", "template page": "选择模板", "next": "下一步(N) >",
        "finish": "完成", "buttons page": "添加导航按钮", "add": "添加(A)...", "button dialog": "添加按钮",
        "continue": "继续添加", "ok": "确定", "layout": "垂直(V)", "done": "导航条生成完成。",
        "pointer": "文件->发布", "scene": "主场景",
        "range": "请填入0到2880之间的一个数字。最近的值被填入。",
    },
}

CHINESE_LOCALE = {"LANG": "zh_CN.UTF-8", "LC_ALL": "", "LC_MESSAGES": "", "LANGUAGE": ""}


def every_text(s, node):
    """Every name, description and text under node, the hidden ones too."""
    found = []
    for n in walk(node, showing_only=False):
        for text in (node_name(n), getattr(n, "description", "") or ""):
            if text:
                found.append(text)
        try:
            t = n.queryText()
            value = t.getText(0, t.characterCount)
            if value:
                found.append(value)
        except Exception:
            pass
    return found


def check_language(c, language, where, texts):
    """Under the English default no text holds a Chinese character; the
    Chinese run's expected texts are checked by the caller."""
    if language == "en":
        chinese = sorted({t for t in texts if CHINESE.search(t)})
        c.check(not chinese, f"{where} shows Chinese in the English program: {chinese}")


def effect_tip(s, timeline):
    """The timeline's tip of its effect row, found by pointing at the rows
    of the names column one by one (the rows themselves are painted)."""
    # Tips show in the active window only.
    s.focus_window(s.frame)
    x, y, w, h = extents(timeline)
    # The rows start below the effect buttons and the frame ruler.
    _, top, _, height = extents(s.find(s.frame, "push button", "Add Effect"))
    for row_y in range(top + height + 20, y + min(h, 200), 9):
        s.move(x + 58, row_y)
        s.move(x + 60, row_y)
        tip = eventually(lambda: next((n for n in s.app if n is not None and role_name(n) == "tool tip"
                                       and is_showing(n) and "Start:" in " ".join(every_text(s, n))), None),
                         1.5, what="the effect row's tip")
        if tip is not None:
            return " ".join(every_text(s, tip))
    return None


def plugin_texts(c, language):
    texts = TEXTS[language]
    s = c.start(env=CHINESE_LOCALE if language == "zh" else None)

    # Add Effect's menus: every group of both plug-ins.
    shape_to_animate(c)
    groups = add_effect_menus(c)
    listed = [item for items in groups.values() for item in items]
    check_language(c, language, "Add Effect's menus", listed)
    c.check(texts["entrance"] in groups.get("Entrance", []),
            f"Add Effect > Entrance lists {groups.get('Entrance')}, not the pack's {texts['entrance']}")
    c.check(texts["oval"] in groups.get("Motion Path", []),
            f"Add Effect > Motion Path lists {groups.get('Motion Path')}, not {texts['oval']}")
    group = next((g for g, items in groups.items() if texts["clock"] in items), None)
    if group is None:
        raise JourneyFailure(f"no Add Effect submenu lists {texts['clock']}: {groups}")

    # The pack's Clock added; its settings sheet (opened as it is added, else
    # by Config...) with the pack's page.
    s.click(s.find(s.frame, "push button", "Add Effect"))
    s.menu_items([group], "Add Effect")
    submenu_texts(s, group)
    s.menu_items([texts["clock"]], f"Add Effect > {group}")
    config = s.find(s.frame, "push button", "Config...")
    eventually(lambda: any(node_name(w) == "Effect Settings" for w in s.windows()) or is_enabled(config), 10,
               what="the Clock effect to be added")
    if not any(node_name(w) == "Effect Settings" for w in s.windows()):
        s.click(config)
    sheet = s.window("^Effect Settings$", 20)
    tab = s.find(sheet, "page tab", texts["page"], what=f"the pack's page {texts['page']}")
    c.open_tab(tab)
    shown = wait_until(lambda: (lambda t: t if all(p in t for p in texts["page texts"]) else None)(
        [re.sub(r"&", "", t) for t in every_text(s, sheet)]), 10, what="the pack's page texts")
    s.screenshot("pack-page")
    check_language(c, language, "the Clock effect's settings", shown)
    # A radius out of range: the shared number field's message, from the
    # program's own catalogue.
    radius = next((n for n in s.find_all(sheet, "text") if n.queryText().getText(0, -1) == "100"), None)
    if c.check(radius is not None, "the pack's page has no radius field showing 100"):
        s.focus_window(sheet)
        s.click(radius)
        s.keys("ctrl+a")
        s.type_text("9999")
        eventually(lambda: radius.queryText().getText(0, -1) == "9999", 5, what="the radius field to show 9999")
        # Leaving the page checks its numbers.
        s.click(s.find(sheet, "page tab", "Effect", what="the sheet's Effect tab"))
        said = c.messages(timeout=5)
        c.check(any(texts["range"] in m for m in said), f"a radius of 9999 gave {said}, not {texts['range']!r}")
        check_language(c, language, "the number field's message", said)
    if sheet in s.windows() and is_showing(sheet):
        s.press_button(sheet, "OK")
    wait_until(lambda: sheet not in s.windows() or not is_showing(sheet), 10, what="the sheet to close")

    # The effect's row on the timeline, read from its tip.
    timeline = s.find(s.frame, "frame", "TimeLine")
    tip = effect_tip(s, timeline)
    s.screenshot("timeline-row")
    if c.check(tip is not None, "pointing at the timeline's rows shows no effect's tip"):
        c.check(texts["clock"] in tip, f"the effect row's tip reads {tip!r}, not {texts['clock']}")
        check_language(c, language, "the effect's timeline row", [tip])
    document = c.save_as("effect.zva")
    c.check(document.holds_text(texts["clock"]), f"the saved document does not name the effect {texts['clock']}")

    # The navigation-bar wizard, every page and the button dialog.
    s.menu("File", "New From Template...")
    chooser = s.window("^New From Template$", 30)
    s.click(s.find(chooser, "list item", "Navigation Buttons", what="the navigation wizard in the template chooser"))
    s.press_button(chooser, "OK")
    wizard = s.window(f"^{re.escape(texts['wizard'])}$", 30)
    s.find(wizard, "label", texts["template page"], what="the template page")
    next_button = s.find(wizard, "push button", texts["next"], what="the wizard's Next")
    wait_until(lambda: is_enabled(next_button), 10, what="Next to be enabled on the template page")
    s.screenshot("wizard-templates")
    check_language(c, language, "the wizard's template page", every_text(s, wizard))
    s.press_button(wizard, texts["next"])
    s.find(wizard, "label", texts["buttons page"], what="the buttons page")
    s.press_button(wizard, texts["add"])
    dialog = s.window(f"^{re.escape(texts['button dialog'])}$", 20)
    fields = wait_until(lambda: [n for n in walk(dialog) if role_name(n) == "text"][:3] or None, 10,
                        what="the button dialog's three boxes")
    keep = s.find(dialog, "check box", texts["continue"], what="the continue box")
    s.screenshot("button-dialog")
    check_language(c, language, "the button dialog", every_text(s, dialog))
    for field, value in zip(fields, ("Home", "index.html")):
        s.focus_window(dialog)
        s.click(field)
        s.keys("ctrl+a")
        s.type_text(value)
    if keep.getState().contains(pyatspi.STATE_CHECKED):
        s.click(keep)
    s.press_button(dialog, texts["ok"])
    wait_until(lambda: dialog not in s.windows() or not is_showing(dialog), 20, what="the button dialog to close")
    s.screenshot("wizard-buttons")
    check_language(c, language, "the wizard's buttons page", every_text(s, wizard))
    s.press_button(wizard, texts["next"])
    s.click(s.find(wizard, "radio button", texts["layout"], what="the vertical layout"))
    s.screenshot("wizard-layout")
    check_language(c, language, "the wizard's layout page", every_text(s, wizard))
    s.press_button(wizard, texts["next"])
    s.find(wizard, "label", texts["done"], timeout=60, what="the generation to complete")
    s.screenshot("wizard-generated")
    log = every_text(s, wizard)
    check_language(c, language, "the wizard's last page", log)
    c.check(any(texts["pointer"] in t for t in log), f"the wizard's last page does not point to {texts['pointer']}")
    if language == "en":
        # The menu item it points to is there.
        publish = s.find(s.frame, "menu item", "Publish...", showing=False, timeout=5)
        c.check(publish is not None, "the program has no File > Publish... for the wizard's pointer")
    s.press_button(wizard, texts["finish"])
    wait_until(lambda: wizard not in s.windows() or not is_showing(wizard), 20, what="the wizard to close")
    # The built bar becomes the document (its size fills the Movie tab).
    eventually(lambda: (s.find(s.frame, "text", "Width", timeout=0) or None) and
               s.find(s.frame, "text", "Width", timeout=0).queryText().getText(0, -1) not in ("", "400"), 10,
               what="the built movie to open")
    bar = c.save_as("navigation.zva")
    c.check(bar is not None and bar.holds_text(texts["scene"]),
            f"the wizard's document does not name its scene {texts['scene']}")
    code = s.quit()
    c.check(code == 0, f"the program exited with status {code}")


def journey_plugin_texts(c):
    """Under the default locale: Add Effect's menus, the pack's Clock effect
    added (its timeline row's tip, its settings pages and the message of a
    radius out of range) and the whole navigation-bar wizard show no Chinese
    character, and the wizard's last
    page points to File > Publish..., which the program has; the saved
    documents name the effect "Clock" and the wizard's scene "Main Scene"."""
    plugin_texts(c, "en")


def journey_plugin_texts_zh(c):
    """The same with LANG=zh_CN.UTF-8: the plug-ins' Chinese texts ("钟",
    "设定", "导航向导", "添加(A)...", the pointer to "文件->发布"), the number
    field's message from the program's own catalogue, and the
    saved documents name the effect "钟" and the wizard's scene "主场景"."""
    plugin_texts(c, "zh")
