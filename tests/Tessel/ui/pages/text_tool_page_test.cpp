// The text tool page over a real document: the values it shows and enables
// in the idle and editing situations, its changes through the tool, and the
// lock.
#include <gtest/gtest.h>

// The model helpers name a variable as Qt names a keyword: they come first.
#include "Tessel/editing/commands/edit_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QTest>

#include "Tessel/editing/commands/stage_command_factory.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/text_tool.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/ui/controls/drop_slider.h"
#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/controls/font_name_combo.h"
#include "Tessel/ui/controls/number_edit.h"
#include "Tessel/ui/controls/transparent_button.h"
#include "Tessel/ui/controls/window_services.h"
#include "Tessel/ui/drawing/static_previews.h"
#include "Tessel/ui/pages/text_tool_page.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "text_tool_page_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class TextToolPageTest : public edit_test::EditTest {
protected:
    void SetUp() override {
        App();
        EditTest::SetUp();
        InstallEditCommandHooks();
        page = std::make_unique<CTextToolPanelPage>();
    }
    void TearDown() override {
        if (Tool() && Tool()->IsEditing()) Tool()->CancelEdit();
        page.reset();
        EditTest::TearDown();
    }
    CTextTool* Tool() const { return page->GetTextTool(); }
    QComboBox* Combo(int id) const { return static_cast<QComboBox*>(page->Control(id)); }
    CNumberEdit* Spin(int id) const { return dynamic_cast<CNumberEdit*>(page->Control(id)); }
    QAbstractButton* Button(int id) const { return static_cast<QAbstractButton*>(page->Control(id)); }

    std::unique_ptr<CTextToolPanelPage> page;
};

TEST_F(TextToolPageTest, IdleShowsAndSetsTheDefaults) {
    ASSERT_NE(Tool(), nullptr);
    EXPECT_EQ(Combo(1242)->currentIndex(), 0);
    EXPECT_EQ(Spin(1245)->GetIntValue(), 24);
    EXPECT_EQ(Combo(1244)->currentText(), "Times New Roman");
    EXPECT_FALSE(page->Control(1298)->isEnabled());  // no link for a new text
    EXPECT_TRUE(page->Control(1290)->isEnabled());   // letter spacing, static

    Spin(1245)->selectAll();
    QTest::keyClicks(Spin(1245), "13");
    QTest::keyClick(Spin(1245), Qt::Key_Return);
    EXPECT_EQ(Tool()->GetTextEditor().defaultFormat.size, 260);

    // Dynamic: letter spacing is not allowed and its default goes back to 0.
    Tool()->GetTextEditor().defaultFormat.letterSpacing = 40;
    emit Combo(1242)->activated(1);
    page->ReloadPage();
    EXPECT_EQ(Tool()->GetDefaults().settings.kind, 1);
    EXPECT_EQ(Tool()->GetTextEditor().defaultFormat.letterSpacing, 0);
    EXPECT_FALSE(page->Control(1290)->isEnabled());
    EXPECT_TRUE(page->Control(1249)->isEnabled());  // border

    Button(1249)->click();
    EXPECT_EQ(Tool()->GetDefaults().settings.border, 1);
}

TEST_F(TextToolPageTest, EditingSetsTheSelectionAndFollowsTheNotifications) {
    CTextEditor& editor = Tool()->GetTextEditor();
    editor.box = CElementRect{0, 0, 4000, 600};
    Tool()->BeginEdit(1);  // "TextInplaceEdit" reloads the page
    for (char16_t c : std::u16string(u"bold")) Tool()->OnChar(c, 1, 0);
    editor.SelectAll();
    page->ReloadPage();
    EXPECT_FALSE(Button(1240)->isChecked());
    Button(1240)->click();
    ASSERT_FALSE(editor.lines.empty());
    EXPECT_EQ(editor.lines[0]->runs[0]->bold, 1);
    page->ReloadPage();
    EXPECT_TRUE(Button(1240)->isChecked());
    // Pressed again: bold goes.
    Button(1240)->click();
    EXPECT_EQ(editor.lines[0]->runs[0]->bold, 0);
    // The alignment shown pressed does nothing when pressed.
    const std::size_t steps = editor.undo.size();
    page->ReloadPage();
    ASSERT_TRUE(Button(1285)->isChecked());
    Button(1285)->click();
    EXPECT_EQ(editor.undo.size(), steps);
    Button(1243)->click();
    EXPECT_EQ(editor.lines[0]->alignment, 1);
}

// The colour popup: the user picks the colour given.
class PickingPopup : public IColorPopup {
public:
    void SetColor(std::uint32_t colorRef, int) override { color = colorRef; }
    std::uint32_t GetColor() const override { return color; }
    QSize GetSize() const override { return {100, 80}; }
    void ShowAt(const QRect&) override {
        color = next;
        if (picked) picked();
    }
    void Hide() override {}
    bool IsVisible() const override { return false; }
    void SetListener(std::function<void()> p, std::function<void()>) override { picked = std::move(p); }
    bool RunAdvancedDialog(QWidget*, bool, std::uint32_t&, int&) override { return false; }
    std::uint32_t color = kNoColor, next = kNoColor;
    std::function<void()> picked;
};

TEST_F(TextToolPageTest, TheColourButtonColoursTheSelection) {
    PickingPopup popup;
    CWindowServices services;
    services.colorPopup = &popup;
    LendWindowServices(page->window(), &services);
    CTextEditor& editor = Tool()->GetTextEditor();
    editor.box = CElementRect{0, 0, 4000, 600};
    Tool()->BeginEdit(1);
    for (char16_t c : std::u16string(u"blue")) Tool()->OnChar(c, 1, 0);
    editor.SelectAll();
    page->ReloadPage();
    auto* button = static_cast<CColorButton*>(page->Control(1199));
    popup.next = 0xC08040;  // 0x00BBGGRR
    button->click();
    ASSERT_FALSE(editor.lines.empty());
    EXPECT_EQ(editor.lines[0]->runs[0]->color, 0xC08040u);
    page->ReloadPage();
    EXPECT_EQ(button->GetColor(), 0xC08040u);
    LendWindowServices(page->window(), nullptr);
}

// A number edit hands on what the user typed, on Enter or when it loses
// the focus, once: the page losing the focus later (another tool chosen,
// the edit ended) changes the text no more.
TEST_F(TextToolPageTest, TheSizeTypedIsHandedOnOnce) {
    CTextEditor& editor = Tool()->GetTextEditor();
    editor.box = CElementRect{0, 0, 4000, 600};
    Tool()->BeginEdit(1);
    for (char16_t c : std::u16string(u"Hello")) Tool()->OnChar(c, 1, 0);
    editor.SelectAll();
    CNumberEdit* size = Spin(1245);
    auto type = [size](const char* text) {
        QTest::keyClick(size, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(size, text);
    };
    auto loseFocus = [size] {
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(size, &out);
    };
    auto sizeShown = [this] {
        CTextFormat f;
        return (Tool()->GetSelectionFormat(f) & FormatMask::kSize) ? f.size : -1;
    };

    type("36");
    QTest::keyClick(size, Qt::Key_Return);
    ASSERT_FALSE(editor.lines.empty());
    EXPECT_EQ(editor.lines[0]->runs[0]->size, 720);
    const std::size_t editSteps = editor.undo.size();
    loseFocus();
    EXPECT_EQ(editor.undo.size(), editSteps);

    // The edit ends: the new text is one step and stays selected.
    Tool()->EndEdit();
    const std::size_t steps = Manager().GetHistory().size();
    ASSERT_EQ(steps, 1u);
    ASSERT_FALSE(GetStageEditor().GetSelection().IsEmpty());
    EXPECT_EQ(sizeShown(), 720);
    loseFocus();
    EXPECT_EQ(Manager().GetHistory().size(), steps);

    // A value the page wrote is not the user's.
    page->ReloadPage();
    QTest::keyClick(size, Qt::Key_Return);
    loseFocus();
    EXPECT_EQ(Manager().GetHistory().size(), steps);

    // Typed and left without Enter: handed on as the focus goes.
    type("30");
    loseFocus();
    EXPECT_EQ(Manager().GetHistory().size(), steps + 1);
    EXPECT_EQ(sizeShown(), 600);
}

TEST_F(TextToolPageTest, ALockedTextDisablesEveryControl) {
    page->SetLockTest([] { return true; });
    page->OnLockChanged();
    for (int id : {1242, 1247, 1251, 1249, 1421, 1422, 1398, 1244, 1245, 1199, 1240, 1241, 1285, 1243, 1246, 1290,
                   1248, 1291, 1292, 1295, 1289, 1298, 1250})
        EXPECT_FALSE(page->Control(id)->isEnabled()) << id;
    page->SetLockTest([] { return false; });
    page->OnLockChanged();
    EXPECT_TRUE(page->Control(1242)->isEnabled());
}

// The toggles are picture buttons and the fields' labels pictures; a click
// on a toggle sets the text tool's property.
TEST_F(TextToolPageTest, TogglesArePictureButtonsThatSetTheToolsProperties) {
    for (int id : {1247, 1251, 1249, 1240, 1241, 1285, 1243, 1246}) {
        auto* button = dynamic_cast<CTransparentBtn*>(page->Control(id));
        ASSERT_NE(button, nullptr) << id;
        EXPECT_FALSE(button->GetImage().isNull()) << id;
        EXPECT_FALSE(button->accessibleName().isEmpty()) << id;
    }
    for (int id : {1286, 1296, 1293, 1294, 1297, 1288, 1033}) {
        auto* icon = dynamic_cast<CStaticBitmap*>(page->Control(id));
        ASSERT_NE(icon, nullptr) << id;
        EXPECT_FALSE(icon->GetImage().isNull()) << id;
    }
    emit Combo(1242)->activated(1);
    page->ReloadPage();
    const struct {
        int id;
        int CTextFieldSettings::*field;
    } toggles[] = {{1247, &CTextFieldSettings::canSelect}, {1251, &CTextFieldSettings::canEdit},
                   {1249, &CTextFieldSettings::border}};
    for (const auto& toggle : toggles) {
        const int before = Tool()->GetDefaults().settings.*toggle.field;
        ASSERT_TRUE(Button(toggle.id)->isEnabled()) << toggle.id;
        QTest::mouseClick(Button(toggle.id), Qt::LeftButton);
        EXPECT_EQ(Tool()->GetDefaults().settings.*toggle.field, before ? 0 : 1) << toggle.id;
        page->ReloadPage();
        EXPECT_EQ(Button(toggle.id)->isChecked(), before == 0) << toggle.id;
    }
}

}  // namespace

namespace {

class RecordingSink : public IMessageSink {
public:
    void ShowMessage(const std::string& text, MessageBoxType) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

}  // namespace

// A size beyond the range is corrected to the bound with one message, and
// the corrected size is what the text gets.
TEST_F(TextToolPageTest, ASizeOutOfRangeIsCorrectedWithOneMessage) {
    RecordingSink sink;
    SetMessageSink(&sink);
    CTextEditor& editor = Tool()->GetTextEditor();
    editor.box = CElementRect{0, 0, 4000, 600};
    Tool()->BeginEdit(1);
    for (char16_t c : std::u16string(u"Hi")) Tool()->OnChar(c, 1, 0);
    editor.SelectAll();
    CNumberEdit* size = Spin(1245);
    size->setFocus();
    QTest::keyClick(size, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(size, "5000");
    QTest::keyClick(size, Qt::Key_Return);
    EXPECT_EQ(size->text(), "2048");
    ASSERT_FALSE(editor.lines.empty());
    EXPECT_EQ(editor.lines[0]->runs[0]->size, 2048 * 20);
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(size, &out);
    QApplication::processEvents();
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], "A number between 1 and 2048 is required. Closest value inserted.");
    // Not a number: the stored value comes back, with its own message.
    QTest::keyClick(size, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(size, "abc");
    QTest::keyClick(size, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(size->text(), "2048");
    ASSERT_EQ(sink.messages.size(), 2u);
    EXPECT_EQ(sink.messages[1], "'abc' is not a valid number.");
    SetMessageSink(nullptr);
}

// The page's controls are the program's own: number edits with their
// drop-down sliders, the font-name box and committing edits.
TEST_F(TextToolPageTest, FieldsAreNumberEditsWithSliders) {
    for (int id : {1422, 1245, 1290, 1291, 1292, 1295, 1289}) EXPECT_NE(Spin(id), nullptr) << id;
    const struct {
        int slider, buddy, minimum, maximum;
    } sliders[] = {{1287, 1245, 8, 96},  {1099, 1290, -60, 60}, {1101, 1291, -200, 200},
                   {1102, 1292, 0, 200}, {1103, 1295, 0, 200},  {1100, 1289, -360, 360}};
    for (const auto& row : sliders) {
        auto* button = dynamic_cast<CDropSliderButton*>(page->Control(row.slider));
        ASSERT_NE(button, nullptr) << row.slider;
        EXPECT_EQ(button->GetSlider()->GetBuddy(), page->Control(row.buddy)) << row.slider;
        EXPECT_EQ(button->GetSlider()->minimum(), row.minimum) << row.slider;
        EXPECT_EQ(button->GetSlider()->maximum(), row.maximum) << row.slider;
    }
    EXPECT_NE(dynamic_cast<CFontNameComboBox*>(page->Control(1244)), nullptr);
    EXPECT_NE(dynamic_cast<CSmartComboBox*>(page->Control(1250)), nullptr);
    EXPECT_NE(dynamic_cast<CSmartEdit*>(page->Control(1398)), nullptr);
    EXPECT_NE(dynamic_cast<CSmartEdit*>(page->Control(1298)), nullptr);
}
