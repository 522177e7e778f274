// The grid dialog on a stage editor of its own, offscreen.
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include "../../editor/stage_editor_fixture.h"
#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/controls/number_edit.h"
#include "Tessel/ui/controls/window_services.h"
#include "Tessel/ui/dialogs/grid_dialog.h"
#include "support/deadline.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "grid_dialog_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the test events' input device goes before it at exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class GridDialog : public stage_test::StageFixture {
protected:
    void SetUp() override {
        App();
        StageFixture::SetUp();
        Open();
    }
};

TEST_F(GridDialog, ShowsTheGridAndAppliesEachChangeAtOnce) {
    editor.SetGridSettings({0x0000FF, 400, 300});
    CPropGrid dialog(editor);
    EXPECT_EQ(dialog.GetWidthField()->GetIntValue(), 20);
    EXPECT_EQ(dialog.GetHeightField()->GetIntValue(), 15);
    EXPECT_EQ(dialog.GetColor(), 0xFF0000u);  // the record keeps red low

    // A width typed and committed as the field is left.
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, test_support::ScaledMs(5000)));
    dialog.GetWidthField()->setFocus();
    dialog.GetWidthField()->selectAll();
    QTest::keyClicks(dialog.GetWidthField(), "33");
    QTest::keyClick(dialog.GetWidthField(), Qt::Key_Tab);
    CGridSettings settings;
    editor.GetGridSettings(settings);
    EXPECT_EQ(settings.x, 660);
    EXPECT_EQ(settings.y, 300);
    // Out of range: Enter corrects it to 40 and, the value having been
    // refused, leaves the dialog open.
    dialog.GetHeightField()->setFocus();
    dialog.GetHeightField()->selectAll();
    QTest::keyClicks(dialog.GetHeightField(), "99");
    QTest::keyClick(dialog.GetHeightField(), Qt::Key_Return);
    EXPECT_EQ(dialog.GetHeightField()->text(), "40");
    EXPECT_TRUE(dialog.isVisible());
    editor.GetGridSettings(settings);
    EXPECT_EQ(settings.y, 800);

    // Only the colour: the sizes stay; the same colour again changes nothing.
    editor.ShowGrid(true);
    int renders = editor.GetRenderCount();
    dialog.SetColor(0x00FF00);
    editor.GetGridSettings(settings);
    EXPECT_EQ(settings.color, 0x00FF00u);
    EXPECT_EQ(settings.x, 660);
    int after = editor.GetRenderCount();
    EXPECT_GT(after, renders);
    dialog.SetColor(0x00FF00);
    EXPECT_EQ(editor.GetRenderCount(), after);

    // (Clicked on the box itself: a wide row leaves its middle empty.)
    QTest::mouseClick(dialog.GetShowBox(), Qt::LeftButton, {}, QPoint(6, dialog.GetShowBox()->height() / 2));
    EXPECT_EQ(editor.IsGridShown(), dialog.GetShowBox()->isChecked());
    QTest::mouseClick(dialog.GetSnapBox(), Qt::LeftButton, {}, QPoint(6, dialog.GetSnapBox()->height() / 2));
    EXPECT_TRUE(editor.IsSnapToGrid());
    // Enter on an accepted value commits it and closes the dialog (its
    // default button); closing keeps it all.
    dialog.GetWidthField()->setFocus();
    QTest::keyClick(dialog.GetWidthField(), Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(editor.IsSnapToGrid());
    editor.GetGridSettings(settings);
    EXPECT_EQ(settings.x, 660);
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

TEST_F(GridDialog, TheColourButtonShowsAndPicksTheGridColour) {
    editor.SetGridSettings({0x0000FF, 400, 300});
    PickingPopup popup;
    CWindowServices services;
    services.colorPopup = &popup;
    CPropGrid dialog(editor);
    LendWindowServices(&dialog, &services);
    dialog.show();
    CColorButton* button = dialog.GetColorButton();
    EXPECT_EQ(button->GetColor(), 0x0000FFu);  // both 0x00BBGGRR
    popup.next = 0x336699;
    QTest::mouseClick(button, Qt::LeftButton);
    CGridSettings settings;
    editor.GetGridSettings(settings);
    EXPECT_EQ(settings.color, 0x336699u);
    EXPECT_EQ(dialog.GetColor(), 0x996633u);
}

}  // namespace
