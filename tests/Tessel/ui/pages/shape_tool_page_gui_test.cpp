// The shape tool page offscreen over a real document: its controls edit the
// stage editor's current line and fill, the rows follow the tool, images are
// imported and deleted through the undo history.
#include <gtest/gtest.h>

// The model's helpers first: they name a variable "signals", a Qt keyword.
#include "Tessel/editing/commands/edit_support.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QPushButton>
#include <QTest>

#include <fstream>
#include <functional>

#include "Tessel/canvas/canvas_support.h"
#include "Tessel/editing/commands/stage_command_factory.h"
#include "Tessel/editor/draw_tools.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/controls/bitmap_fill_list.h"
#include "Tessel/ui/controls/number_edit.h"
#include "Tessel/ui/controls/window_services.h"
#include "Tessel/ui/dialogs/color_palette_popup.h"
#include "Tessel/ui/drawing/color_controls.h"
#include "Tessel/ui/drawing/gradient_fill_editor.h"
#include "Tessel/ui/drawing/static_previews.h"
#include "Tessel/ui/pages/shape_tool_page.h"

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
        // The window's activation gives its first field the focus now, not
        // in the middle of a step.
        QApplication::processEvents();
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
    // Types the text over the field's text and presses Enter.
    void TypeText(CNumberEdit* box, const QString& text) {
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
        QApplication::processEvents();
    }
    void TypeInto(CNumberEdit* box, int value) { TypeText(box, QString::number(value)); }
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
    TypeInto(Control<CNumberEdit>(kIdAlpha), 50);
    EXPECT_EQ(Editor().GetCurrentLineStyle()->GetColor().a, 127);
    // "ff" typed in the hex edit is blue.
    QLineEdit* hex = Control<QLineEdit>(kIdHex);
    hex->clear();
    QTest::keyClicks(hex, "ff");
    EXPECT_EQ(Control<CNumberEdit>(kIdRed)->GetIntValue(), 0);
    EXPECT_EQ(Control<CNumberEdit>(kIdBlue)->GetIntValue(), 255);
    EXPECT_EQ(Editor().GetCurrentLineStyle()->GetColor(), CColor(0, 0, 255, 127));
    // Width 0 applies no line; the page shows it again as 0.00.
    TypeText(Control<CNumberEdit>(kIdLineWidth), "0.0");
    EXPECT_TRUE(IsNoLine(Editor().GetCurrentLineStyle()));
    TypeText(Control<CNumberEdit>(kIdLineWidth), "2.5");
    EXPECT_EQ(Editor().GetCurrentLineStyle()->GetWidth(), 50);
    TypeText(Control<CNumberEdit>(kIdLineWidth), "0.0");
    CShapeToolPage reopened;
    EXPECT_EQ(reopened.findChild<CNumberEdit*>(QString::number(kIdLineWidth))->text(), "0.00");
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
        EXPECT_EQ(Control<CNumberEdit>(kIdPoints)->isVisible(), row.points) << row.tool;
        EXPECT_EQ(Control<CNumberEdit>(kIdRadius)->isVisible(), row.radius) << row.tool;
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
        EXPECT_EQ(Control<QLabel>(label)->buddy(), Control<CNumberEdit>(field)) << label;
        EXPECT_EQ(Control<QLabel>(label)->text().at(0), QChar('&')) << label;
    }
    // The settings act on the current tool directly.
    Editor().SetTool(kToolStar, false);
    page->SetTool(kToolStar);
    TypeInto(Control<CNumberEdit>(kIdPoints), 7);
    EXPECT_EQ(static_cast<CStarTool*>(Editor().GetToolArray().GetAt(kToolStar))->GetPointCount(), 7);
    Editor().SetTool(kToolRoundRect, false);
    page->SetTool(kToolRoundRect);
    TypeInto(Control<CNumberEdit>(kIdRadius), 12);
    EXPECT_EQ(static_cast<CRoundRectTool*>(Editor().GetToolArray().GetAt(kToolRoundRect))->GetRadius(), 240);
}

// The properties panel is often lower than the page: the page scrolls and
// its controls keep their sizes.
TEST_F(ShapeToolPageTest, ALowPageScrollsInsteadOfSqueezingItsControls) {
    page->SetTool(kToolRectangle);
    page->resize(600, 80);
    page->show();
    QApplication::processEvents();
    for (int id : {int(kIdFillType), int(kIdRed), int(kIdGreen), int(kIdBlue), int(kIdHex)}) {
        QWidget* control = Control<QWidget>(id);
        EXPECT_GE(control->height(), control->minimumSizeHint().height()) << id;
    }
    EXPECT_TRUE(page->GetScrollBar()->isVisible());
    EXPECT_GT(page->GetScrollBar()->maximum(), 0);
    EXPECT_GE(page->GetContent()->height(), page->GetContentHeight());
    // A line down moves the controls up by 10 pixels; growing the page so
    // that everything fits scrolls them back.
    const int top = page->GetContent()->y();
    page->OnVScroll(PageScrollCode::LineDown);
    EXPECT_EQ(page->GetContent()->y(), top - 10);
    page->resize(600, page->GetPageHeight() + 10);
    QApplication::processEvents();
    EXPECT_EQ(page->GetScrollPosition(), 0);
    EXPECT_EQ(page->GetContent()->y(), 0);
    EXPECT_FALSE(page->GetScrollBar()->isVisible());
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
        TypeInto(Control<CNumberEdit>(kIdGreen), Control<CNumberEdit>(kIdGreen)->GetIntValue() == 200 ? 100 : 200);
        QApplication::processEvents();
    });
    ASSERT_NE(Editor().GetCurrentFillStyle(), nullptr);
    EXPECT_EQ(Editor().GetCurrentFillStyle()->GetFillType(), kRenderFillSolid);
    EXPECT_EQ(static_cast<CRenderSolidFill*>(Editor().GetCurrentFillStyle())->GetColor().g,
              Control<CNumberEdit>(kIdGreen)->GetIntValue());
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
    CWindowServices services;
    services.colorPopup = &popup;
    LendWindowServices(page->window(), &services);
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
    EXPECT_EQ(Control<CNumberEdit>(kIdRed)->GetIntValue(), 0xC0);
    EXPECT_EQ(Control<QLineEdit>(kIdHex)->text(), "#c08040");
    EXPECT_EQ(button->GetColor(), 0x4080C0u);
    LendWindowServices(page->window(), nullptr);
}

// The program's own popup: a press on the fill button, a press on a palette
// cell and its release give the selected shape that fill in one step.
TEST_F(ShapeToolPageTest, APaletteCellPickedInThePopupFillsTheSelectionInOneStep) {
    CColorPalettePopup popup;
    CWindowServices services;
    services.colorPopup = &popup;
    LendWindowServices(page->window(), &services);
    page->SetTool(kToolRectangle);
    CInstance* box = AddInstances({"box"}).front();
    Select({box});
    ChooseFillType(1);
    Select({box});
    auto* button = Control<CColorButton>(kIdFillColor);
    const std::size_t steps = Manager().GetHistory().size();
    CheckUndoRedoOf([&] {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_TRUE(popup.isVisible());
        CColorPaletteGrid* grid = popup.GetGrid();
        const int cw = grid->width() / 19, ch = grid->height() / 15;
        const QPoint cell(9 * cw + cw / 2, 3 * ch + ch / 2);  // 0x33, 0x66, 0x99
        QTest::mousePress(grid, Qt::LeftButton, {}, cell);
        QTest::mouseRelease(grid, Qt::LeftButton, {}, cell);
        QApplication::processEvents();
        EXPECT_FALSE(popup.isVisible());
    });
    EXPECT_EQ(Manager().GetHistory().size(), steps + 1);
    ASSERT_NE(Editor().GetCurrentFillStyle(), nullptr);
    EXPECT_EQ(static_cast<CRenderSolidFill*>(Editor().GetCurrentFillStyle())->GetColor(),
              CColor(0x33, 0x66, 0x99, 255));
    EXPECT_EQ(Control<QLineEdit>(kIdHex)->text(), "#336699");
    LendWindowServices(page->window(), nullptr);
}

// The square and the bar: a drag applies once, when it ends.
TEST_F(ShapeToolPageTest, ADragOnTheColourSquareAppliesOnceWhenItEnds) {
    page->SetTool(kToolRectangle);
    CInstance* box = AddInstances({"box"}).front();
    Select({box});
    ChooseFillType(1);
    Select({box});
    auto* square = Control<CSatValPicker>(kIdSatVal);
    auto* hue = Control<CHueSlider>(kIdHue);
    ASSERT_NE(square, nullptr);
    ASSERT_NE(hue, nullptr);
    EXPECT_FALSE(hue->IsHorizontal());
    const std::size_t steps = Manager().GetHistory().size();
    CheckUndoRedoOf([&] {
        QTest::mousePress(square, Qt::LeftButton, {}, QPoint(1, 1));
        for (int x = 5; x < 40; x += 5) {
            QMouseEvent move(QEvent::MouseMove, QPointF(x, x), square->mapToGlobal(QPointF(x, x)), Qt::NoButton,
                             Qt::LeftButton, {});
            QApplication::sendEvent(square, &move);
        }
        EXPECT_EQ(Manager().GetHistory().size(), steps);
        QTest::mouseRelease(square, Qt::LeftButton, {}, QPoint(35, 35));
    });
    EXPECT_EQ(Manager().GetHistory().size(), steps + 1);
    // Full saturation at the left: a point left of the middle is saturated.
    EXPECT_GT(page->GetColorModel().saturation, 128);
    // The hue bar moves the square's hue.
    QTest::mouseClick(hue, Qt::LeftButton, {}, QPoint(5, hue->height() / 3));
    EXPECT_EQ(square->GetHue(), hue->GetHue());
    EXPECT_EQ(page->GetColorModel().hue, hue->GetHue());
}

TEST_F(ShapeToolPageTest, BitmapFillImportsOnAnEmptyListAndFallsBackOnCancel) {
    page->SetTool(kToolRectangle);
    ChooseFillType(1);
    CRenderFill* before = Editor().GetCurrentFillStyle();
    // Cancelled: the page shows solid red, the editor keeps its fill.
    chosen.clear();
    ChooseFillType(5);
    EXPECT_EQ(Control<QComboBox>(kIdFillType)->currentIndex(), 1);
    EXPECT_EQ(Control<CNumberEdit>(kIdRed)->GetIntValue(), 255);
    EXPECT_EQ(Control<CNumberEdit>(kIdGreen)->GetIntValue(), 0);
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
    // The picture buttons import another image and delete it again.
    auto* importButton = Control<QAbstractButton>(kIdImportImage);
    ASSERT_TRUE(importButton->isVisible());
    chosen = WriteImage("second.png");
    QTest::mouseClick(importButton, Qt::LeftButton);
    ASSERT_EQ(page->GetImages().size(), 2u);
    Control<CBitmapFillList>(kIdBitmapList)->SelectItem(1, true);
    QTest::mouseClick(Control<QAbstractButton>(kIdDeleteImage), Qt::LeftButton);
    ASSERT_EQ(page->GetImages().size(), 1u);
    // Deleting the only image switches the fill type to "None".
    Control<CBitmapFillList>(kIdBitmapList)->SelectItem(0, true);
    page->OnDeleteImage();
    EXPECT_TRUE(page->GetImages().empty());
    EXPECT_EQ(Control<QComboBox>(kIdFillType)->currentIndex(), 0);
    EXPECT_EQ(Editor().GetCurrentFillStyle(), nullptr);
    EXPECT_TRUE(messages.Take().empty());
}

// Another document in place of the one whose images the bitmap list shows
// (File > New, File > Open): the list and the page forget the images, which
// went with their document, so that reading the list's items as a screen
// reader does (each one's name and description) reads no freed image; an
// image imported then is the new document's.
TEST_F(ShapeToolPageTest, AnotherDocumentTakesItsImagesOutOfTheBitmapList) {
    const std::string saved = (Folder() / "without-images.zva").string();
    ASSERT_TRUE(doc->DoSave(saved));
    const struct {
        const char* title;
        std::function<bool()> replace;
    } ways[] = {
        {"File > New", [&] { return doc->OnNewDocument(); }},
        {"File > Open", [&] { return doc->OnOpenDocument(saved); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.title);
        page->SetTool(kToolRectangle);
        chosen = WriteImage("tile.png");
        ChooseFillType(5);
        auto* list = Control<CBitmapFillList>(kIdBitmapList);
        ASSERT_EQ(list->GetItemCount(), 1);
        ASSERT_TRUE(way.replace());
        EXPECT_TRUE(page->GetImages().empty());
        EXPECT_EQ(list->GetItemCount(), 0);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
        ASSERT_NE(accessible, nullptr);
        for (int i = 0; i < accessible->childCount(); ++i) {
            QAccessibleInterface* child = accessible->child(i);
            ASSERT_NE(child, nullptr);
            child->text(QAccessible::Name);
            child->text(QAccessible::Description);
            child->state();
        }
        chosen = WriteImage("after.png");
        ChooseFillType(5);
        ASSERT_EQ(page->GetImages().size(), 1u);
        EXPECT_TRUE(Symbols().Contains(page->GetImages().front()));
        EXPECT_EQ(list->GetItemCount(), 1);
    }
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
    Control<CBitmapFillList>(kIdBitmapList)->SelectItem(0, true);
    page->OnDeleteImage();
    const auto shown = messages.Take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Can not delete this image because it is used by other symbol(s) as fill style.");
    EXPECT_EQ(page->GetImages().size(), 1u);
    EXPECT_EQ(Manager().GetHistory().size(), steps);
}

// The gradient bar: every change made on it reaches the selected shape as
// one undoable step; a click that only selects a stop changes nothing.
TEST_F(ShapeToolPageTest, TheGradientBarChangesTheSelectionsFillOneStepPerChange) {
    page->SetTool(kToolRectangle);
    CInstance* box = AddInstances({"box"}).front();
    Select({box});
    ChooseFillType(2);
    auto* bar = Control<CStaticLinearGradientFill>(kIdGradient);
    ASSERT_TRUE(bar->isVisible());
    QApplication::processEvents();
    const int y = bar->height() - 3;
    auto mouse = [&](QEvent::Type type, int x, int atY, Qt::MouseButtons buttons) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(x, atY), bar->mapToGlobal(QPointF(x, atY)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(bar, &event);
    };
    auto drag = [&](int from, int to, int toY) {
        mouse(QEvent::MouseButtonPress, from, y, Qt::LeftButton);
        if (from != to || toY != y) mouse(QEvent::MouseMove, to, toY, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, toY, Qt::NoButton);
    };
    auto fillStops = [&] {
        std::vector<std::pair<std::uint32_t, int>> out;
        auto* fill = Editor().GetCurrentFillStyle();
        if (fill && fill->GetFillType() == kRenderFillLinearGradient)
            for (const CRenderGradientStop& stop : static_cast<CRenderGradientFill*>(fill)->GetStops())
                out.emplace_back(stop.color, stop.ratio);
        return out;
    };
    const CGradientStopList& stops = bar->GetStops();
    ASSERT_EQ(fillStops().size(), 2u);
    // An undo or redo reloads the bar in ratio order: the added stop is the
    // one between the ends.
    auto inner = [&] {
        for (int i = 0; i < stops.Count(); ++i)
            if (stops.Stops()[std::size_t(i)].ratio != 0 && stops.Stops()[std::size_t(i)].ratio != 255) return i;
        return -1;
    };

    // A click between the stops adds one with the blend there.
    Select({box});
    std::size_t steps = Manager().GetHistory().size();
    const int middle = stops.XOfRatio(128);
    CheckUndoRedoOf([&] { drag(middle, middle, y); });
    EXPECT_EQ(Manager().GetHistory().size(), steps + 1);
    ASSERT_EQ(fillStops().size(), 3u);
    // Its colour is the blend of its neighbours, shown in the colour controls;
    // it is still the selected stop after the undo and redo.
    ASSERT_GE(inner(), 0);
    EXPECT_EQ(bar->GetSelectedStop(), inner());
    const CColor first = stops.Stops().front().color, last = stops.Stops().back().color,
                 added = stops.Stops()[std::size_t(inner())].color;
    EXPECT_NEAR(added.g, (first.g + last.g) / 2, 2);
    EXPECT_NEAR(added.b, (first.b + last.b) / 2, 2);
    EXPECT_EQ(Control<CNumberEdit>(kIdGreen)->GetIntValue(), added.g);
    EXPECT_EQ(Control<CNumberEdit>(kIdBlue)->GetIntValue(), added.b);
    EXPECT_EQ(page->GetTarget(), kShapeTargetFill);

    // Selecting a stop shows its colour and changes nothing.
    Select({box});
    steps = Manager().GetHistory().size();
    drag(stops.XOfRatio(0), stops.XOfRatio(0), y);
    EXPECT_EQ(Manager().GetHistory().size(), steps);
    EXPECT_EQ(bar->GetSelectedStop(), 0);
    EXPECT_EQ(Control<CNumberEdit>(kIdGreen)->GetIntValue(), first.g);

    // The colour controls colour the selected stop.
    Select({box});
    CheckUndoRedoOf([&] {
        TypeInto(Control<CNumberEdit>(kIdGreen), first.g == 200 ? 100 : 200);
        QApplication::processEvents();
    });
    EXPECT_EQ(int(fillStops().front().first >> 8 & 0xFF), first.g == 200 ? 100 : 200);

    // A drag moves the stop in one step.
    Select({box});
    steps = Manager().GetHistory().size();
    const int third = stops.XOfRatio(stops.Stops()[std::size_t(inner())].ratio);
    CheckUndoRedoOf([&] { drag(third, third + 30, y); });
    EXPECT_EQ(Manager().GetHistory().size(), steps + 1);
    EXPECT_EQ(stops.Stops()[std::size_t(inner())].ratio, stops.RatioOfX(third + 30));

    // Dragged off the control it goes, in one step.
    Select({box});
    steps = Manager().GetHistory().size();
    const int moved = stops.XOfRatio(stops.Stops()[std::size_t(inner())].ratio);
    CheckUndoRedoOf([&] { drag(moved, moved, bar->height() + 40); });
    EXPECT_EQ(Manager().GetHistory().size(), steps + 1);
    EXPECT_EQ(fillStops().size(), 2u);

    // A half-transparent stop keeps its alpha byte when it is selected.
    CRef<CRenderLinearGradient> seeThrough(new CRenderLinearGradient());
    seeThrough->AddStop(CColor(10, 20, 30, 128), 0);
    seeThrough->AddStop(CColor(40, 50, 60, 255), 255);
    Select({});
    Editor().SetFillStyle(seeThrough.Get());
    page->ReloadPage();
    page->SetTarget(kShapeTargetFill);
    drag(stops.XOfRatio(255), stops.XOfRatio(255), y);
    drag(stops.XOfRatio(0), stops.XOfRatio(0), y);
    EXPECT_EQ(Control<CNumberEdit>(kIdAlpha)->GetIntValue(), 50);
    EXPECT_EQ(stops.Stops()[0].color, CColor(10, 20, 30, 128));

    // The preview shows the fill over the checkerboard.
    auto* preview = Control<CStaticFillStyle>(kIdPreview);
    ASSERT_NE(preview->GetFillStyle(), nullptr);
    EXPECT_EQ(preview->GetFillStyle()->GetFillType(), kRenderFillLinearGradient);
}

// The images show as thumbnails in the grid; a click on one makes it the
// bitmap of the fill, the previous one drawn with its own pixels.
TEST_F(ShapeToolPageTest, AClickOnAThumbnailChoosesTheBitmapOfTheFill) {
    page->SetTool(kToolRectangle);
    chosen = WriteImage("first.png");
    ChooseFillType(4);
    ASSERT_EQ(page->GetImages().size(), 1u);
    chosen = WriteImage("second.png");
    CImageElement* second = page->ImportImage();
    ASSERT_NE(second, nullptr);
    auto* list = Control<CBitmapFillList>(kIdBitmapList);
    ASSERT_EQ(list->GetItemCount(), 2);
    ASSERT_TRUE(list->isVisible());
    const QImage shown = list->viewport()->grab().toImage();
    // A 4 x 3 picture fills its 28-pixel area across, about 21 rows down.
    const QImage* thumbnail = list->GetThumbnail(0);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->width(), 28);
    EXPECT_NEAR(thumbnail->height(), 21, 1);
    EXPECT_EQ(QColor(thumbnail->pixel(14, 10)), QColor(0, 128, 255));
    EXPECT_EQ(QColor(shown.pixel(list->GetItemRect(0).center())), QColor(0, 128, 255));

    const QRect cell = list->GetItemRect(list->FindBitmap(second));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(list->GetSingleSelection(), 1);
    ASSERT_NE(Editor().GetCurrentFillStyle(), nullptr);
    EXPECT_EQ(Editor().GetCurrentFillStyle()->GetFillType(), kRenderFillClampedBitmap);
    EXPECT_EQ(static_cast<CRenderBitmapFill*>(Editor().GetCurrentFillStyle())->GetBitmap(),
              static_cast<CRenderBitmap*>(second->displayObject));
    EXPECT_TRUE(messages.Take().empty());
}

}  // namespace

// A colour picked for the selected shape is one step; undoing it shows the
// shape's earlier colour again on the button and in the colour fields, and
// redoing shows the picked one. The reload itself adds no step.
TEST_F(ShapeToolPageTest, UndoAndRedoShowTheSelectedShapesColoursAgain) {
    struct Case {
        const char* what;
        int button;
        int target;
    };
    const auto color = [](std::uint32_t ref) { return CColor(ref & 0xFF, (ref >> 8) & 0xFF, ref >> 16, 255); };
    for (const Case& c : {Case{"fill", kIdFillColor, kShapeTargetFill}, Case{"line", kIdLineColor, kShapeTargetLine}}) {
        SCOPED_TRACE(c.what);
        page->SetTool(kToolRectangle);
        CInstance* box = AddInstances({std::string("box ") + c.what}).front();
        Select({box});
        page->ReloadPage();
        auto* button = Control<CColorButton>(c.button);
        // The shape's own colour first (0x00BBGGRR), then the one undone.
        page->ChooseColor(c.button, color(0x336699), 255);
        const std::size_t steps = Manager().GetHistory().size();
        page->ChooseColor(c.button, color(0x112233), 255);
        ASSERT_EQ(Manager().GetHistory().size(), steps + 1);
        EXPECT_EQ(button->GetColor(), 0x112233u);

        ASSERT_TRUE(Manager().Undo());
        EXPECT_EQ(button->GetColor(), 0x336699u);
        EXPECT_EQ(Control<QLineEdit>(kIdHex)->text(), "#996633");
        EXPECT_EQ(page->GetTarget(), c.target);
        EXPECT_EQ(Manager().GetHistory().size(), steps + 1);
        EXPECT_TRUE(Manager().CanRedo());

        ASSERT_TRUE(Manager().Redo());
        EXPECT_EQ(button->GetColor(), 0x112233u);
        EXPECT_EQ(Control<QLineEdit>(kIdHex)->text(), "#332211");
        EXPECT_EQ(Manager().GetHistory().size(), steps + 1);
        EXPECT_FALSE(Manager().CanRedo());
    }
}
