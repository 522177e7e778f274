// The program's number and hex edits with their messages, the drop-down
// slider, array edit, font combo boxes and the skinned page, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "Tessel/core/signals/signals.h"
#include "Tessel/model/document/progress.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/ui/controls/array_edit.h"
#include "Tessel/ui/controls/color_combo.h"
#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/controls/drop_slider.h"
#include "Tessel/ui/controls/font_name_combo.h"
#include "Tessel/ui/controls/hex_color_edit.h"
#include "Tessel/ui/controls/number_edit.h"
#include "Tessel/ui/controls/window_services.h"
#include "Tessel/ui/core/skin.h"
#include "Tessel/ui/controls/skin_property_page.h"
#include "Tessel/ui/controls/smart_edit.h"
#include "platform/profile.h"
#include "support/edit_window.h"

namespace fs = std::filesystem;

namespace {

// The application is created on the first call and then kept for the whole run, because widgets
// can't exist without one. The argument count and array are static since QApplication holds on to
// them for as long as it lives.
QApplication& App() {
    static int argc = 1;
    static char name[] = "custom_edits_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Keeps the texts in the order they were shown and drops the box type, so a test can check both
// how many messages came and what they said.
class RecordingSink : public IMessageSink {
public:
    void ShowMessage(const std::string& text, MessageBoxType) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

// A window with two fields, shown and active, so that focus moves as a
// user moves it; messages go to the recording sink.
class EditFixture : public ::testing::Test {
protected:
    // The application has to exist before the window is built, and the sink is installed before an
    // edit can report anything.
    void SetUp() override {
        App();
        SetMessageSink(&sink);
        edits = std::make_unique<tessel_test::EditWindow>();
    }
    // The window goes while the sink is still installed. The global pointer is then cleared
    // because the sink is a member of the fixture and is destroyed with it, which would leave the
    // pointer dangling for the next test.
    void TearDown() override {
        edits.reset();
        SetMessageSink(nullptr);
    }
    template <class T>
    T* Add(T* edit) {
        return edits->Add(edit);
    }
    void Type(QLineEdit* edit, const char* text) { edits->Type(edit, text); }
    void Leave() { edits->Leave(); }

    RecordingSink sink;
    std::unique_ptr<tessel_test::EditWindow> edits;
};

using NumberEditTest = EditFixture;

// Commits of a number edit: the text after the commit, the stored value
// and the message shown after the focus change.
TEST_F(NumberEditTest, CorrectsAndReports) {
    // The range is 0 to 100 in both variants. A number outside it moves to the nearer bound, while
    // text that is no number, or a forbidden empty text, brings back 7. As 7 is both the fallback
    // argument and the starting text, the rows don't tell which of the two is used. 99999999999
    // doesn't fit 32 bits and still ends at 100 rather than wrapping.
    const struct {
        bool integer;
        bool allowEmpty;
        // Switches off the message alone: the row with 150 and no report is still corrected to
        // 100.
        bool report;
        const char* typed;
        const char* shown;
        double stored;
        // Null means that the commit has to stay silent.
        const char* message;
    } rows[] = {
        {true, false, true, "150", "100", 100, "A number between 0 and 100 is required. Closest value inserted."},
        {true, false, true, "-5", "0", 0, "A number between 0 and 100 is required. Closest value inserted."},
        {true, false, true, "abc", "7", 7, "'abc' is not a valid number."},
        {true, false, true, "", "7", 7, "A number between 0 and 100 is required."},
        {true, true, true, "", "", 0, nullptr},
        {true, false, false, "150", "100", 100, nullptr},
        {true, false, true, "99999999999", "100", 100,
         "A number between 0 and 100 is required. Closest value inserted."},
        {false, false, true, "abc", "7", 7, "'abc' is not a valid number."},
        {false, false, true, "12 ", "7", 7, "'12' is not a valid number."},
        {false, false, true, "150.5", "100", 100,
         "A number between 0 and 100 is required. Closest value inserted."},
        {false, false, true, "0.5", "0.5", 0.5, nullptr},
        {false, false, true, "", "7", 7, "A number between 0 and 100 is required."},
    };
    for (const auto& row : rows) {
        // The sink belongs to the fixture, so messages of the previous row would otherwise be
        // counted again.
        sink.messages.clear();
        auto* edit = Add(new CNumberEdit);
        if (row.integer)
            edit->SetIntRange(0, 100, 7, row.allowEmpty, row.report);
        else
            edit->SetRealRange(1, 0.0, 100.0, 7.0, row.allowEmpty, row.report);
        edit->SetWindowText("7");
        // Attached after the starting text is set, so the count covers what typing and leaving the
        // field cause.
        QSignalSpy commits(edit, &CSmartEdit::commitNotify);
        Type(edit, row.typed);
        // An empty row sends no characters of its own, so one Backspace makes sure that the single
        // 7 is gone and the field is really left empty.
        if (!*row.typed) QTest::keyClick(edit, Qt::Key_Backspace);
        Leave();
        // The message comes after the focus change has been handled, so pending events must run
        // before the sink is read.
        QApplication::processEvents();
        EXPECT_EQ(commits.count(), 1) << row.typed;
        EXPECT_EQ(edit->text().toStdString(), row.shown) << row.typed;
        // The stored integer is widened to double so that both variants compare in one type; small
        // whole numbers stay exact.
        EXPECT_EQ(row.integer ? double(edit->GetStoredInt()) : edit->GetStoredReal(), row.stored) << row.typed;
        if (row.message) {
            // A fatal check, because the next line indexes the vector and would read past its end
            // if no message came.
            ASSERT_EQ(sink.messages.size(), 1u) << row.typed;
            EXPECT_EQ(sink.messages[0], row.message) << row.typed;
        } else {
            EXPECT_TRUE(sink.messages.empty()) << row.typed;
        }
        // Removed before the next row, so that two edits never compete for the focus.
        delete edit;
    }
}

TEST_F(NumberEditTest, TextLimitsAndDialogItems) {
    CNumberEdit edit;
    // The dialog helpers below address the field by number and find it through this object name,
    // the number written as text.
    edit.setObjectName("1703");
    edit.SetIntRange(-1000, 1000, 0, false, false);
    // The longest text in the range is "-1000", five characters with the sign.
    EXPECT_EQ(edit.maxLength(), 5);
    edit.SetRealRange(2, 0.0, 100.0, 0.0, false, false);
    // Six characters hold "100.00", the upper bound with two decimals.
    EXPECT_EQ(edit.maxLength(), 6);
    QWidget dialog;
    edit.setParent(&dialog);
    const struct {
        double value;
        const char* text;
    } rows[] = {{0.5, "0.5"}, {3.0, "3"}, {12.25, "12.25"}};
    // The three values are exact in binary, so reading them back can be compared without a
    // tolerance. Trailing zeros are dropped on the way in: 3.0 shows as "3", not "3.00".
    for (const auto& row : rows) {
        SetDlgItemReal(&dialog, 1703, row.value, 2, true);
        EXPECT_EQ(edit.text().toStdString(), row.text);
        bool ok = false;
        EXPECT_EQ(GetDlgItemDouble(&dialog, 1703, &ok), row.value);
        EXPECT_TRUE(ok);
    }
    // An empty field reads as 0 and still counts as a success, so the flag can't be used to tell
    // empty from zero.
    edit.setText("");
    bool ok = false;
    EXPECT_EQ(GetDlgItemDouble(&dialog, 1703, &ok), 0.0);
    EXPECT_TRUE(ok);
    // The edit lives on the stack and was declared before the dialog, so the dialog is destroyed
    // first. As a child it would then be deleted by the dialog, which must not happen to a stack
    // object.
    edit.setParent(nullptr);
}

// Position and width convert both ways by a factor of four: position 5 gives 5 x 0.25 = 1.25, and
// the text "2" gives 2 / 0.25 = 8. A negative width and a text that is no number both start the
// slider at 0.
TEST(LineWidthEdit, SliderMovesInQuarterSteps) {
    App();
    CLineWidthEdit edit;
    edit.SetRealRange(2, 0.0, 10.0, 1.0, false, false);
    edit.SliderPosChanged(5);
    EXPECT_EQ(edit.text(), "1.25");
    // Moving the slider has to mark the field as changed, just as typing would.
    EXPECT_TRUE(edit.IsModified());
    for (const auto& [text, position] : std::vector<std::pair<const char*, int>>{{"2", 8}, {"-1", 0}, {"x", 0}}) {
        edit.SetWindowText(text);
        EXPECT_EQ(edit.SliderPosInit(), position) << text;
    }
}

// A number edit as the slider's buddy shows each position and commits once
// when the slider closes; a plain edit gets "%d" texts.
TEST_F(NumberEditTest, DropSliderDrivesItsBuddy) {
    auto* edit = Add(new CNumberEdit);
    edit->SetIntRange(0, 255, 0, false, true);
    edit->SetWindowText("200");
    CDropSliderButton button(edits->Window());
    button.SetRange(0, 255);
    button.SetBuddy(edit);
    CPopupSlider* slider = button.GetSlider();
    EXPECT_EQ(slider->GetKind(), 2);
    slider->SetPosition(200);
    // The raw value runs against the position, 255 - 200 = 55, so code that wants the number shown
    // must use GetPosition and not value.
    EXPECT_EQ(slider->value(), 55);
    EXPECT_EQ(slider->GetPosition(), 200);
    slider->SetPosition(400);
    // 400 lies above the range and is cut to its upper end.
    EXPECT_EQ(slider->GetPosition(), 255);
    EXPECT_EQ(slider->size(), QSize(22, 120));

    QSignalSpy commits(edit, &CSmartEdit::commitNotify);
    button.show();
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_TRUE(slider->GetFrame()->isVisible());
    // The slider was left at 255 above, so this 200 can only come from the buddy's text, read when
    // the popup opens.
    EXPECT_EQ(slider->GetPosition(), 200);
    // The first move after popping up is skipped; the next ones drag.
    const QPoint thumb = slider->ThumbCenter();
    for (int dy : {0, -20, -40}) {
        // A move carries no causing button, but the left one is listed as held; that is how Qt
        // describes a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(thumb + QPoint(0, dy)), QPointF(slider->mapToGlobal(thumb + QPoint(0, dy))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
    }
    // Moving up raises the number. The exact amount depends on the slider's geometry, so just the
    // direction is checked.
    EXPECT_GT(edit->text().toInt(), 200);
    // The text follows the drag, but the commit waits for the popup to close; otherwise every step
    // would be checked and reported.
    EXPECT_EQ(commits.count(), 0);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(thumb), QPointF(slider->mapToGlobal(thumb)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &release);
    EXPECT_FALSE(slider->GetFrame()->isVisible());
    EXPECT_EQ(commits.count(), 1);
    // After the commit the stored number and the visible text agree again.
    EXPECT_EQ(edit->GetStoredInt(), edit->text().toInt());

    // A plain edit takes "%d" texts.
    QLineEdit plain;
    slider->SetBuddy(&plain);
    plain.setText("10");
    // The text was set after the buddy was attached, yet it is the one picked up, since the
    // position is read anew at each popup.
    slider->PopupAt(QPoint(100, 100));
    EXPECT_EQ(slider->GetPosition(), 10);
    QMouseEvent skip(QEvent::MouseMove, QPointF(thumb), QPointF(slider->mapToGlobal(thumb)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    // Reopening arms the skipping of the first move again, so the real drag needs a second event.
    QApplication::sendEvent(slider, &skip);
    QMouseEvent drag(QEvent::MouseMove, QPointF(thumb + QPoint(0, 30)), QPointF(slider->mapToGlobal(thumb + QPoint(0, 30))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slider, &drag);
    // Ends the drag by a direct call in place of a button release.
    slider->EndTracking();
    bool number = false;
    // toInt returns 0 for unreadable text too, so the flag is needed to tell a real "0" from a
    // failure.
    plain.text().toInt(&number);
    EXPECT_TRUE(number);
    EXPECT_EQ(plain.text().toInt(), slider->GetPosition());
}

using HexColorEditTest = EditFixture;

TEST_F(HexColorEditTest, RefusesNonColoursAsTyped) {
    auto* edit = Add(new CHexColorEdit);
    QTest::keyClicks(edit, "#12ab5F");
    EXPECT_EQ(edit->text(), "#12ab5F");
    EXPECT_EQ(edit->GetBeepCount(), 0);
    // A seventh digit is cut off again; the caret stays at the end.
    QTest::keyClicks(edit, "7");
    EXPECT_EQ(edit->text(), "#12ab5F");
    // Seven is the end of a full text, one "#" and six digits.
    EXPECT_EQ(edit->cursorPosition(), 7);
    // A second "#" is refused with a beep, text and caret restored.
    for (int i = 0; i < 4; ++i) QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClicks(edit, "#");
    EXPECT_EQ(edit->text(), "#12ab5F");
    EXPECT_EQ(edit->cursorPosition(), 3);
    // The count is still one, so cutting off the seventh digit earlier made no beep; a refused
    // character does.
    EXPECT_EQ(edit->GetBeepCount(), 1);
    // So is a letter that is no hex digit, wherever it goes.
    edit->setText("#12");
    QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClicks(edit, "g");
    EXPECT_EQ(edit->text(), "#12");
    // The caret stood at 2 after one step left, and the refusal puts it back there instead of at
    // the end.
    EXPECT_EQ(edit->cursorPosition(), 2);
    EXPECT_EQ(edit->GetBeepCount(), 2);
    // Pasted text passes the same filter: eight digits leave six.
    edit->clear();
    edit->insert("12345678");
    emit edit->textEdited(edit->text());
    // Without a "#" the limit is six characters, with it seven.
    EXPECT_EQ(edit->text(), "123456");
    // Deleting everything is accepted.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text(), "");
    // Text set by code is cut, never refused.
    edit->setText("#abcdef12");
    EXPECT_EQ(edit->text(), "#abcdef");
}

// Stands in for the dialog: it notes the values it was given before changing them. Accepting
// appends a value with both a comma and a slash, the two characters that need escaping; refusing
// leaves the list as it was.
class FakeValuesDialog : public IParamValuesDialog {
public:
    bool EditValues(QWidget*, std::vector<std::string>& values) override {
        seen = values;
        if (!accept) return false;
        values.push_back("e,/f");
        return true;
    }
    std::vector<std::string> seen;
    bool accept = true;
};

TEST(ArrayEdit, ShowsTheValuesAndRoundTripsThemThroughTheDialog) {
    App();
    CArrayEdit edit;
    // In the list text a comma ends a value, "/," is a comma inside one and "//" a slash. This
    // reads as the three values "x", "a,b" and "c/d".
    edit.SetArrayText("[x,a/,b,c//d,]");
    // The shown text drops the escapes, so "a,b" looks like two values. Values must therefore be
    // taken from the list text and never split from what is displayed.
    EXPECT_EQ(edit.text(), "[x,a,b,c/d]");
    EXPECT_EQ(edit.GetListText(), "x,a/,b,c//d,");
    FakeValuesDialog dialog;
    CWindowServices services;
    services.paramValues = &dialog;
    QTest::mouseDClick(&edit, Qt::LeftButton);  // no dialog lent: nothing opens
    EXPECT_TRUE(dialog.seen.empty());
    LendWindowServices(&edit, &services);
    QSignalSpy changes(&edit, &CArrayEdit::valueChanged);
    dialog.accept = false;
    QTest::mouseDClick(&edit, Qt::LeftButton);
    // A refused dialog sends no change signal and leaves the list alone.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(edit.GetListText(), "x,a/,b,c//d,");
    dialog.accept = true;
    QTest::mouseDClick(&edit, Qt::LeftButton);
    EXPECT_EQ(dialog.seen, (std::vector<std::string>{"x", "a,b", "c/d"}));
    EXPECT_EQ(changes.count(), 1);
    // The added "e,/f" is escaped to "e/,//f" and closed with its own comma.
    EXPECT_EQ(edit.GetListText(), "x,a/,b,c//d,e/,//f,");
    EXPECT_EQ(edit.text(), "[x,a,b,c/d,e,/f]");
    // The services were declared after the edit and are destroyed before it, so the loan is
    // withdrawn while both still exist.
    LendWindowServices(&edit, nullptr);
}

TEST(FontNameCombo, ListsEachInstalledFamilyOnceAndGreysAnUnknownName) {
    App();
    QWidget window;
    auto* box = new CFontNameComboBox(&window);
    EXPECT_EQ(box->FillFontList(), 1);
    QStringList seen;
    for (int i = 0; i < box->count(); ++i) {
        const QString name = box->itemText(i);
        // On Windows a leading "@" marks the variant of a font for vertical writing, which would
        // list the family a second time.
        EXPECT_FALSE(name.startsWith('@')) << name.toStdString();
        EXPECT_FALSE(seen.contains(name)) << name.toStdString();
        seen.push_back(name);
    }
    // The checks below need a first entry to stand for an installed font.
    ASSERT_GT(box->count(), 0);
    // The cast is unchecked and relies on this box creating a CFontNameEdit as its edit.
    auto* edit = static_cast<CFontNameEdit*>(box->GetSmartEdit());
    box->SetWindowText(box->itemText(0));
    EXPECT_FALSE(edit->IsShownGrey());
    box->SetWindowText("No Such Font Anywhere");
    EXPECT_TRUE(edit->IsShownGrey());
}

// A colour popup that picks a colour as soon as it shows.
class PickingPopup : public IColorPopup {
public:
    void SetColor(std::uint32_t colorRef, int) override { color = colorRef; }
    std::uint32_t GetColor() const override { return color; }
    QSize GetSize() const override { return QSize(150, 120); }
    // The pick is made from a zero timer, so it happens once events run after this call has
    // returned. The popup must stay alive until then, as the timer holds a plain pointer to it.
    void ShowAt(const QRect& rect) override {
        shownAt = rect;
        visible = true;
        ++shows;
        QTimer::singleShot(0, [this] {
            // The colour is set and the popup marked closed before the listener is called, so a
            // listener that asks for either gets the final state.
            color = picked;
            visible = false;
            if (onPicked) onPicked();
        });
    }
    void Hide() override { visible = false; }
    bool IsVisible() const override { return visible; }
    // The parameter hides the member of the same name, the colour to pick; the callback goes to
    // onPicked and the second one is dropped.
    void SetListener(std::function<void()> picked, std::function<void()> more) override {
        onPicked = std::move(picked);
        (void)more;
    }
    bool RunAdvancedDialog(QWidget*, bool, std::uint32_t&, int&) override { return false; }

    std::uint32_t color = 0;
    std::uint32_t picked = 0x00123456;
    QRect shownAt;
    bool visible = false;
    int shows = 0;
    std::function<void()> onPicked;
};

TEST(ColorComboBox, OnlyTheLastItemAsksThePopupAndEveryChoiceNotifies) {
    App();
    // Popup and services are declared before the window, so they outlive the window and the box
    // that uses them.
    PickingPopup popup;
    CWindowServices services;
    services.colorPopup = &popup;
    QWidget window;
    // Lent to the window and not to the box, which reaches the popup through its parent.
    LendWindowServices(&window, &services);
    window.setGeometry(100, 100, 300, 200);
    auto* box = new CColorComboBox(&window);
    box->setGeometry(10, 10, 120, 22);
    box->AddColor("Black", 0x000000);
    box->AddColor("Red", 0x0000FF);
    box->AddColor("Custom", 0xFFFFFF);
    window.show();
    QSignalSpy changes(box, &CColorComboBox::valueChanged);
    box->setCurrentIndex(1);
    // An ordinary item notifies at once without opening the popup.
    box->OnSelChange(1);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(popup.shows, 0);
    EXPECT_EQ(box->GetSelectedColor(), 0x0000FFu);
    box->setCurrentIndex(2);
    // The popup answers from a timer and the test runs no events itself, so this call has to keep
    // events running until the popup is done; the new colour is already stored on return.
    box->OnSelChange(2);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(popup.shows, 1);
    EXPECT_EQ(box->GetItemColor(2), 0x00123456u);
    // Below the box, its left edge one pixel left of the box's.
    const QPoint corner = box->mapToGlobal(QPoint(0, box->height()));
    EXPECT_EQ(popup.shownAt.topLeft(), QPoint(corner.x() - 1, corner.y()));
}

// A page of 300 pixels of content in a window of 100.
class TallPage : public CSkinPropertyPage {
public:
    int GetPageHeight() const override { return 300; }
};

TEST(SkinPropertyPage, ScrollsByItsStepsAndFollowsTheSkin) {
    App();
    // The registry is shared by the whole process, so the signals are registered just when no
    // earlier test has done it.
    if (!CSignalRegistry::Instance()->Find("ChangeSkin")) RegisterStartupSignals();
    ResetSkinType();
    TallPage page;
    page.resize(200, 100);
    page.show();
    QApplication::processEvents();
    EXPECT_TRUE(page.GetScrollBar()->isVisible());
    // The last position is the content height less the window height, 300 - 100.
    EXPECT_EQ(page.GetScrollBar()->maximum(), 200);
    page.OnVScroll(PageScrollCode::LineDown);
    // The content moves up by the scroll position, hence the minus sign.
    EXPECT_EQ(page.GetContent()->y(), -10);
    page.OnVScroll(PageScrollCode::PageDown);
    // A page step is 20 here, not the window's height: 10 + 20 = 30.
    EXPECT_EQ(page.GetScrollPosition(), 30);
    page.OnVScroll(PageScrollCode::ThumbTrack, 35);  // under 10 px: dropped
    EXPECT_EQ(page.GetScrollPosition(), 30);
    // 120 is one notch of a wheel turned away from the user, which scrolls back by one line step,
    // from 30 to 20.
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&page, &wheel);
    EXPECT_EQ(page.GetScrollPosition(), 20);
    page.OnVScroll(PageScrollCode::Bottom);
    EXPECT_EQ(page.GetScrollPosition(), 200);
    page.resize(200, 400);
    QApplication::processEvents();
    // With 400 pixels for 300 of content nothing is left to scroll, so the position must return to
    // 0 or the top would stay cut off.
    EXPECT_EQ(page.GetScrollPosition(), 0);
    EXPECT_FALSE(page.GetScrollBar()->isVisible());

    // A skin change recolours the page: its palette reads back the table.
    auto rgb = [](std::uint32_t c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); };
    // The helper takes red from the high byte, unlike the colour box test above, where "Red" is
    // 0x0000FF.
    EXPECT_EQ(page.palette().color(QPalette::Window), rgb(MakeSkinColors(kSkinGray).SkinPageBack));
    const CSkinColors blue = MakeSkinColors(kSkinBlue);
    // Without a main window SetSkinType fires nothing; the notification is
    // what pages follow.
    SetSkinType(kSkinBlue);
    FireNamedSignal("ChangeSkin", kSkinBlue);
    EXPECT_EQ(page.palette().color(QPalette::Window), rgb(blue.SkinPageBack));
    EXPECT_EQ(page.palette().color(QPalette::Active, QPalette::Base), rgb(blue.SkinControlBack));
    // Disabled fields take the page's own background, so they blend into it.
    EXPECT_EQ(page.palette().color(QPalette::Disabled, QPalette::Base), rgb(blue.SkinPageBack));
    // The skin is shared by the process and is put back for the tests that follow.
    ResetSkinType();
}

}  // namespace
