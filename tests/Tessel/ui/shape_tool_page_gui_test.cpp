// The shape tool page offscreen over a real document: its controls edit the
// stage editor's current line and fill, the rows follow the tool, images are
// imported and deleted through the undo history.
#include <gtest/gtest.h>

// The model's helpers first: they name a variable "signals", a Qt keyword.
#include "Tessel/editing/commands/edit_support.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <fstream>

#include "Tessel/canvas/canvas_support.h"
#include "Tessel/editing/commands/stage_command_factory.h"
#include "Tessel/editor/draw_tools.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/ui/flat_button.h"
#include "Tessel/ui/shape_tool_page.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "shape_tool_page_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class ShapeToolPageTest : public edit_test::EditTest {
protected:
    void SetUp() override {
        App();
        EditTest::SetUp();
        InstallEditCommandHooks();
        SetMessageSink(&messages);
        page = std::make_unique<CShapeToolPage>();
        page->resize(300, 400);
        page->show();
        page->SetImageChooser([this] { return chosen; });
    }
    void TearDown() override {
        page.reset();
        SetMessageSink(nullptr);
        EditTest::TearDown();
    }
    template <class T>
    T* Control(int id) {
        return page->findChild<T*>(QString::number(id));
    }
    CStageEditor& Editor() { return GetStageEditor(); }
    void TypeInto(QSpinBox* box, int value) {
        box->setValue(value);
        QApplication::processEvents();
    }
    void ChooseFillType(int index) {
        Control<QComboBox>(kIdFillType)->setCurrentIndex(index);
        page->OnFillTypeChange();
    }
    // A small PNG file in the test folder.
    std::string WriteImage(const char* name) {
        QImage image(4, 3, QImage::Format_ARGB32);
        image.fill(QColor(0, 128, 255));
        const std::string path = (Folder() / name).string();
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }

    canvas_test::RecordingMessages messages;
    std::unique_ptr<CShapeToolPage> page;
    std::string chosen;
};

TEST_F(ShapeToolPageTest, LineWidthAlphaAndHexEditTheCurrentLine) {
    page->SetTool(kToolRectangle);
    EXPECT_EQ(page->GetTarget(), kShapeTargetLine);
    // Alpha 50 % gives the byte 127.
    TypeInto(Control<QSpinBox>(kIdAlpha), 50);
    EXPECT_EQ(Editor().GetCurrentLineStyle()->GetColor().a, 127);
    // "ff" typed in the hex edit is blue.
    QLineEdit* hex = Control<QLineEdit>(kIdHex);
    hex->clear();
    QTest::keyClicks(hex, "ff");
    EXPECT_EQ(Control<QSpinBox>(kIdRed)->value(), 0);
    EXPECT_EQ(Control<QSpinBox>(kIdBlue)->value(), 255);
    EXPECT_EQ(Editor().GetCurrentLineStyle()->GetColor(), CColor(0, 0, 255, 127));
    // Width 0 applies no line; the page shows it again as 0.00.
    Control<QDoubleSpinBox>(kIdLineWidth)->setValue(0.0);
    EXPECT_TRUE(IsNoLine(Editor().GetCurrentLineStyle()));
    Control<QDoubleSpinBox>(kIdLineWidth)->setValue(2.5);
    EXPECT_EQ(Editor().GetCurrentLineStyle()->GetWidth(), 50);
    Control<QDoubleSpinBox>(kIdLineWidth)->setValue(0.0);
    CShapeToolPage reopened;
    EXPECT_EQ(reopened.findChild<QDoubleSpinBox*>(QString::number(kIdLineWidth))->value(), 0.0);
    EXPECT_TRUE(messages.Take().empty());
}

TEST_F(ShapeToolPageTest, RowsFollowTheTool) {
    struct Row {
        int tool;
        bool fill, points, radius;
    } rows[] = {{kToolLine, false, false, false},   {kToolPencil, false, false, false}, {kToolPen, false, false, false},
                {kToolOval, true, false, false},    {kToolPolygon, true, true, false},  {kToolStar, true, true, false},
                {kToolRoundRect, true, false, true}};
    for (const Row& row : rows) {
        page->SetTarget(kShapeTargetFill);
        page->SetTool(row.tool);
        EXPECT_EQ(Control<QComboBox>(kIdFillType)->isVisible(), row.fill) << row.tool;
        EXPECT_EQ(Control<CColorButton>(kIdFillColor)->isVisible(), row.fill) << row.tool;
        EXPECT_EQ(page->GetTarget(), row.fill ? kShapeTargetFill : kShapeTargetLine) << row.tool;
        EXPECT_EQ(Control<QSpinBox>(kIdPoints)->isVisible(), row.points) << row.tool;
        EXPECT_EQ(Control<QSpinBox>(kIdRadius)->isVisible(), row.radius) << row.tool;
    }
    // Shown for a tool, both colour buttons show their colours.
    page->SetTool(kToolRectangle);
    ASSERT_EQ(Editor().GetFillStyle()->GetFillType(), kRenderFillSolid);
    const CColor fill = static_cast<CRenderSolidFill*>(Editor().GetFillStyle())->GetColor();
    EXPECT_EQ(Control<CColorButton>(kIdFillColor)->GetColor(),
              std::uint32_t(fill.r) | std::uint32_t(fill.g) << 8 | std::uint32_t(fill.b) << 16);
    EXPECT_EQ(Control<CColorButton>(kIdFillColor)->GetAlpha(), fill.a);
    // The colour rows' labels carry the mnemonics of their number fields.
    const int labels[][2] = {{1177, kIdRed}, {1178, kIdGreen}, {1179, kIdBlue}, {1492, kIdAlpha}};
    for (const auto& [label, field] : labels) {
        EXPECT_EQ(Control<QLabel>(label)->buddy(), Control<QSpinBox>(field)) << label;
        EXPECT_EQ(Control<QLabel>(label)->text().at(0), QChar('&')) << label;
    }
    // The settings act on the current tool directly.
    Editor().SetTool(kToolStar, false);
    page->SetTool(kToolStar);
    TypeInto(Control<QSpinBox>(kIdPoints), 7);
    EXPECT_EQ(static_cast<CStarTool*>(Editor().GetToolArray().GetAt(kToolStar))->GetPointCount(), 7);
    Editor().SetTool(kToolRoundRect, false);
    page->SetTool(kToolRoundRect);
    TypeInto(Control<QSpinBox>(kIdRadius), 12);
    EXPECT_EQ(static_cast<CRoundRectTool*>(Editor().GetToolArray().GetAt(kToolRoundRect))->GetRadius(), 240);
}

// The properties panel is often lower than the page: the page scrolls and
// its controls keep their sizes.
TEST_F(ShapeToolPageTest, ALowPageScrollsInsteadOfSqueezingItsControls) {
    page->SetTool(kToolRectangle);
    page->resize(600, 80);
    QApplication::processEvents();
    for (int id : {int(kIdFillType), int(kIdRed), int(kIdGreen), int(kIdBlue), int(kIdHex)}) {
        QWidget* control = Control<QWidget>(id);
        EXPECT_GE(control->height(), control->minimumSizeHint().height()) << id;
    }
    auto* scroll = page->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_GE(scroll->widget()->height(), page->GetContentHeight());
}

TEST_F(ShapeToolPageTest, FillTypesBuildTheirPaintsAndApplyToTheSelectionAsOneStep) {
    page->SetTool(kToolRectangle);
    CInstance* box = AddInstances({"box"}).front();
    Select({box});
    // A solid fill applied to the selected shape by one undoable command.
    ChooseFillType(1);
    EXPECT_EQ(page->GetTarget(), kShapeTargetFill);
    EXPECT_EQ(Manager().GetHistory().size(), 1u);
    // (The edit rebuilt the stage: the shape is selected again.)
    Select({box});
    CheckUndoRedoOf([&] {
        Control<QSpinBox>(kIdGreen)->setValue(Control<QSpinBox>(kIdGreen)->value() == 200 ? 100 : 200);
        QApplication::processEvents();
    });
    ASSERT_NE(Editor().GetCurrentFillStyle(), nullptr);
    EXPECT_EQ(Editor().GetCurrentFillStyle()->GetFillType(), kRenderFillSolid);
    EXPECT_EQ(static_cast<CRenderSolidFill*>(Editor().GetCurrentFillStyle())->GetColor().g,
              Control<QSpinBox>(kIdGreen)->value());
    // Gradients come with their stops; "None" applies no fill.
    Select({});
    ChooseFillType(2);
    EXPECT_EQ(Editor().GetCurrentFillStyle()->GetFillType(), kRenderFillLinearGradient);
    ChooseFillType(0);
    EXPECT_EQ(Editor().GetCurrentFillStyle(), nullptr);
    EXPECT_FALSE(Control<CColorButton>(kIdFillColor)->isEnabled());
}

// The colour popup as the line colour button sees it: the user picks a
// colour in it.
class PickingPopup : public IColorPopup {
public:
    void SetColor(std::uint32_t colorRef, int) override { color = colorRef; }
    std::uint32_t GetColor() const override { return color; }
    QSize GetSize() const override { return {100, 80}; }
    void ShowAt(const QRect&) override { ++shown; }
    void Hide() override {}
    bool IsVisible() const override { return false; }
    void SetListener(std::function<void()> p, std::function<void()>) override { picked = std::move(p); }
    bool RunAdvancedDialog(QWidget*, bool, std::uint32_t&, int&) override { return false; }
    std::uint32_t color = kNoColor;
    int shown = 0;
    std::function<void()> picked;
};

TEST_F(ShapeToolPageTest, AColourPickedOnTheLineButtonBecomesTheLineColourInOneStep) {
    PickingPopup popup;
    SetColorPopup(&popup);
    page->SetTool(kToolRectangle);
    CInstance* box = AddInstances({"box"}).front();
    Select({box});
    page->SetTarget(kShapeTargetFill);
    auto* button = Control<CColorButton>(kIdLineColor);
    // Pressing the button drops the popup and makes the line the target.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(popup.shown, 1);
    EXPECT_EQ(page->GetTarget(), kShapeTargetLine);
    const std::size_t steps = Manager().GetHistory().size();
    CheckUndoRedoOf([&] {
        popup.color = 0x4080C0;  // 0x00BBGGRR
        ASSERT_TRUE(popup.picked);
        popup.picked();
    });
    EXPECT_EQ(Manager().GetHistory().size(), steps + 1);
    EXPECT_EQ(Editor().GetCurrentLineStyle()->GetColor(), CColor(0xC0, 0x80, 0x40, 255));
    EXPECT_EQ(Control<QSpinBox>(kIdRed)->value(), 0xC0);
    EXPECT_EQ(Control<QLineEdit>(kIdHex)->text(), "#c08040");
    EXPECT_EQ(button->GetColor(), 0x4080C0u);
    SetColorPopup(nullptr);
}

TEST_F(ShapeToolPageTest, BitmapFillImportsOnAnEmptyListAndFallsBackOnCancel) {
    page->SetTool(kToolRectangle);
    ChooseFillType(1);
    CRenderFill* before = Editor().GetCurrentFillStyle();
    // Cancelled: the page shows solid red, the editor keeps its fill.
    chosen.clear();
    ChooseFillType(5);
    EXPECT_EQ(Control<QComboBox>(kIdFillType)->currentIndex(), 1);
    EXPECT_EQ(Control<QSpinBox>(kIdRed)->value(), 255);
    EXPECT_EQ(Control<QSpinBox>(kIdGreen)->value(), 0);
    EXPECT_EQ(Editor().GetCurrentFillStyle(), before);
    // A file that is no image: the warning names it, nothing changes.
    chosen = (Folder() / "not-an-image.png").string();
    { std::ofstream(chosen) << "text"; }
    ChooseFillType(5);
    const auto shown = messages.Take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("not-an-image.png"), std::string::npos);
    EXPECT_TRUE(page->GetImages().empty());
    // An image: imported into the library as one step, its tiled fill applied.
    chosen = WriteImage("tile.png");
    const std::size_t steps = Manager().GetHistory().size();
    ChooseFillType(5);
    ASSERT_EQ(page->GetImages().size(), 1u);
    EXPECT_EQ(Manager().GetHistory().size(), steps + 1);
    EXPECT_TRUE(Symbols().Contains(page->GetImages().front()));
    ASSERT_NE(Editor().GetCurrentFillStyle(), nullptr);
    EXPECT_EQ(Editor().GetCurrentFillStyle()->GetFillType(), kRenderFillTiledBitmap);
    EXPECT_EQ(static_cast<CRenderBitmapFill*>(Editor().GetCurrentFillStyle())->GetBitmap()->GetWidth(), 4);
    // Deleting the only image switches the fill type to "None".
    Control<QListWidget>(kIdBitmapList)->setCurrentRow(0);
    page->OnDeleteImage();
    EXPECT_TRUE(page->GetImages().empty());
    EXPECT_EQ(Control<QComboBox>(kIdFillType)->currentIndex(), 0);
    EXPECT_EQ(Editor().GetCurrentFillStyle(), nullptr);
    EXPECT_TRUE(messages.Take().empty());
}

TEST_F(ShapeToolPageTest, AnImageUsedAsAFillIsNotDeleted) {
    page->SetTool(kToolRectangle);
    CInstance* box = AddInstances({"box"}).front();
    chosen = WriteImage("used.png");
    Select({box});
    ChooseFillType(4);
    ASSERT_EQ(page->GetImages().size(), 1u);
    ASSERT_EQ(Editor().GetCurrentFillStyle()->GetFillType(), kRenderFillClampedBitmap);
    ASSERT_TRUE(Symbols().FindShapesUsing(page->GetImages().front(), nullptr));
    const std::size_t steps = Manager().GetHistory().size();
    Control<QListWidget>(kIdBitmapList)->setCurrentRow(0);
    page->OnDeleteImage();
    const auto shown = messages.Take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Can not delete this image because it is used by other symbol(s) as fill style.");
    EXPECT_EQ(page->GetImages().size(), 1u);
    EXPECT_EQ(Manager().GetHistory().size(), steps);
}

}  // namespace
