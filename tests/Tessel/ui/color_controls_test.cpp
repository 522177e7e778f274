// The colour pickers offscreen: hue bar and square point mappings, the
// palette and its custom colours in a sandboxed profile, the popup driven
// by mouse and keys as a user drives it and read as a screen reader reads
// it, and the advanced dialog's fields.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Tessel/model/document/colors.h"
#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/controls/font_preview.h"
#include "Tessel/ui/controls/labels.h"
#include "Tessel/ui/controls/window_services.h"
#include "Tessel/ui/dialogs/color_palette_popup.h"
#include "Tessel/ui/drawing/color_controls.h"
#include "platform/profile.h"

namespace fs = std::filesystem;

namespace {

// Only one QApplication may exist, so tests that use widgets share this one, made on the first
// call. It keeps referring to argc and argv, hence the statics, and it is not deleted, so it is
// still there when static objects are destroyed at exit.
QApplication& App() {
    static int argc = 1;
    static char name[] = "color_controls_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The application's profile pointed at a file of the test's own.
class SandboxProfile {
public:
    SandboxProfile() {
        // The process id and the counter give each instance its own folder, even when several
        // follow one another in one process.
        m_folder = fs::temp_directory_path() /
                   ("color_controls_test_" + std::to_string(::getpid()) + "_" + std::to_string(++s_count));
        fs::create_directories(m_folder);
        // Has to be read before SetPath replaces it, as the destructor puts it back.
        m_old = GetAppProfile().GetPath();
        GetAppProfile().SetPath(m_folder / "profile.ini");
    }
    ~SandboxProfile() {
        // The profile leaves the folder before the folder is deleted.
        GetAppProfile().SetPath(m_old);
        // With an error code remove_all reports a failed delete without throwing, which in a
        // destructor would end the program.
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }

private:
    static inline int s_count = 0;
    fs::path m_folder;
    fs::path m_old;
};

// Points outside the bar or the square count as the nearest edge: 400 on a 360 pixel bar gives
// 360, and -7 gives 0. The far end stays 360 and does not wrap to 0. The scaling is not a plain
// proportion: 50 of 100 gives 178, not 180.
TEST(ColorPointMappings, HueBarAndSquare) {
    struct HueCase {
        int along, length, hue;
    } hues[] = {
        {0, 360, 0}, {180, 360, 180}, {360, 360, 360}, {400, 360, 360}, {-7, 360, 0},
        {359, 360, 359}, {50, 100, 178}, {100, 100, 360},
    };
    for (const HueCase& c : hues) EXPECT_EQ(HueFromPoint(c.along, c.length), c.hue) << c.along << "/" << c.length;
    // The way back, from a hue and a bar length to the marker's position.
    EXPECT_EQ(HueMarkerPos(360, 360), 360);
    EXPECT_EQ(HueMarkerPos(180, 360), 180);
    EXPECT_EQ(HueMarkerPos(0, 100), 0);

    // Both values fall with distance from the top left: in a 255 pixel square, x 128 gives
    // saturation 255 - 128 = 127 and y 64 gives value 191.
    struct SquareCase {
        int x, y, width, height, saturation, value;
    } squares[] = {
        {0, 0, 255, 255, 255, 255},     {255, 255, 255, 255, 0, 0},   {-3, 300, 255, 255, 255, 0},
        {128, 64, 255, 255, 127, 191},  {50, 25, 100, 50, 129, 130},
    };
    for (const SquareCase& c : squares) {
        // -1 is outside the range of results, so an output left unwritten fails.
        int s = -1, v = -1;
        SatValFromPoint(c.x, c.y, c.width, c.height, s, v);
        EXPECT_EQ(s, c.saturation) << c.x << "," << c.y;
        EXPECT_EQ(v, c.value) << c.x << "," << c.y;
    }
    int x = 0, y = 0;
    SatValMarkerPos(255, 255, 255, 255, x, y);
    EXPECT_EQ(QPoint(x, y), QPoint(0, 0));
    SatValMarkerPos(0, 0, 255, 255, x, y);
    EXPECT_EQ(QPoint(x, y), QPoint(255, 255));
}

TEST(ColorPointMappings, TheWidgetsReportPressesDragsAndTheDragsEnd) {
    App();
    CHueSlider bar;
    bar.resize(360, 12);
    int notes = 0;
    // The notification carries no hue, only a code; the value is read from the widget.
    QObject::connect(&bar, &CHueSlider::notify, [&](int code) {
        EXPECT_EQ(code, 0x1000);
        ++notes;
    });
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(180, 5));
    EXPECT_EQ(bar.GetHue(), 180);
    EXPECT_TRUE(bar.IsDragging());
    // Built by hand to state the held button: a move has no button of its own, and the left one is
    // in the set of pressed buttons.
    QMouseEvent move(QEvent::MouseMove, QPointF(500, 5), QPointF(500, 5), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&bar, &move);
    // 500 is past the end of the 360 pixel bar, so the drag stops at 360.
    EXPECT_EQ(bar.GetHue(), 360);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(500, 5));
    EXPECT_FALSE(bar.IsDragging());
    // One each for the press, the drag and the release.
    EXPECT_EQ(notes, 3);

    CSatValPicker square;
    square.resize(255, 255);
    // (QTest takes the point (0, 0) for the centre.)
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(0, 0), QPointF(0, 0), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&square, &press);
    QTest::mouseRelease(&square, Qt::LeftButton, {}, QPoint(1, 1));
    // The release was at (1, 1), so the corner itself is set directly before it is read.
    square.SatValFromPoint(QPoint(0, 0));
    EXPECT_EQ(square.GetSaturation(), 255);
    EXPECT_EQ(square.GetValue(), 255);
    // The widget's pixels end at 254; 255 is just past them and is needed to reach 0 in both
    // values.
    QTest::mouseClick(&square, Qt::LeftButton, {}, QPoint(255, 255));
    EXPECT_EQ(square.GetSaturation(), 0);
    EXPECT_EQ(square.GetValue(), 0);
    // Full saturation is drawn at the left, full value at the top.
    const QImage image = DrawSatValImage(0, 64, 64);
    // Hue 0 is red: the top left pixel is pure red, while at the right the missing saturation
    // brings in green and so turns it towards white.
    EXPECT_GT(qRed(image.pixel(0, 0)), 240);
    EXPECT_LT(qGreen(image.pixel(0, 0)), 10);
    EXPECT_GT(qGreen(image.pixel(63, 0)), 240);
}

// Colours hold red in the low byte: MakeColorRef(0x99, 0, 0) is 0x000099, and 0x0000FF is red.
TEST(Palette, SearchFindsTheFirstCellAndSkipsTheGap) {
    const PaletteTable& table = GetPaletteTable();
    struct Case {
        std::uint32_t color;
        int row, column;
    } cases[] = {
        {0x0000FF, 6, 0},   // red: the first column, not the web-safe cell
        {0x000000, 0, 0},   {0xFFFFFF, 5, 0}, {0xFF00FF, 11, 0},
        {MakeColorRef(0x33, 0x66, 0x99), 3, 9},
        {MakeColorRef(0x99, 0x00, 0x00), 6, 1},
        {0x123456, -1, -1},
    };
    for (const Case& c : cases) {
        // Starting at 0 shows that a failed search writes -1 to both outputs.
        int row = 0, column = 0;
        EXPECT_EQ(FindPaletteColor(table, c.color, row, column), c.row >= 0) << std::hex << c.color;
        EXPECT_EQ(row, c.row) << std::hex << c.color;
        EXPECT_EQ(column, c.column) << std::hex << c.color;
    }
    // The same red stands in row 6 twice, at columns 0 and 13, so the first case above does choose
    // between two cells.
    EXPECT_EQ(table[6][13], 0x0000FFu);
}

TEST(Palette, GridSelectsByPressAndDragButNeverTheGap) {
    App();
    SandboxProfile sandbox;
    // Written before LoadCustomColors, which reads the profile into the table. Slot 2 lands in the
    // first custom row, 13, at column 2.
    GetAppProfile().WriteProfileInt("Color Swatch", "Color #2", 0x445566);
    LoadCustomColors();
    CColorPaletteGrid grid;
    grid.SetHoverSelect(false);
    // 19 columns by 15 rows of 10 pixels, plus one for the closing line, so a point divided by 10
    // gives its cell.
    grid.resize(19 * 10 + 1, 15 * 10 + 1);
    int notes = 0;
    QObject::connect(&grid, &CColorPaletteGrid::notify, [&](int) { ++notes; });
    // (25, 125) is column 2, row 12, the gap: nothing is selected and nobody is notified.
    QTest::mousePress(&grid, Qt::LeftButton, {}, QPoint(25, 125));
    EXPECT_EQ(grid.GetColor(), 0xFFFFFFFFu);
    EXPECT_EQ(notes, 0);
    // Dragged from the gap into the custom colours.
    QMouseEvent move(QEvent::MouseMove, QPointF(25, 135), QPointF(25, 135), Qt::NoButton, Qt::LeftButton, {});
    // 135 / 10 is row 13. A press that began in the gap still selects once the drag reaches a
    // cell.
    QApplication::sendEvent(&grid, &move);
    EXPECT_EQ(grid.GetSelectedRow(), 13);
    EXPECT_EQ(grid.GetSelectedColumn(), 2);
    EXPECT_EQ(grid.GetColor(), 0x445566u);
    EXPECT_EQ(notes, 1);
    grid.SetColor(0x0000FF);
    EXPECT_EQ(grid.GetSelectedRow(), 6);
    // No colour clears the selection instead of keeping the last cell.
    grid.SetColor(kNoColor);
    EXPECT_EQ(grid.GetSelectedRow(), -1);
}

// The keys walk the cells: the arrows by one, stopping at the edges and
// stepping over the gap row, Home and End to the ends of a row; from no
// cell any of them takes the first.
TEST(Palette, KeysWalkTheCellsOverTheGap) {
    // Row and column -1 stand for no cell. Row 12 is the gap, so Down from row 11 gives 13 and Up
    // from 13 gives 11, in the same column.
    struct Case {
        int key;
        int row, column;
        int toRow, toColumn;
    } cases[] = {
        {Qt::Key_Right, -1, -1, 0, 0}, {Qt::Key_Down, -1, -1, 0, 0},   {Qt::Key_Right, 0, 0, 0, 1},
        {Qt::Key_Left, 0, 0, 0, 0},    {Qt::Key_Right, 3, 18, 3, 18},  {Qt::Key_Up, 0, 4, 0, 4},
        {Qt::Key_Down, 11, 4, 13, 4},  {Qt::Key_Up, 13, 4, 11, 4},     {Qt::Key_Down, 14, 4, 14, 4},
        {Qt::Key_Home, 7, 9, 7, 0},    {Qt::Key_End, 7, 9, 7, 18},     {Qt::Key_Down, 6, 9, 7, 9},
    };
    for (const Case& c : cases) {
        int row = c.row, column = c.column;
        // True means that the key is a walking key, not that the cell changed: Left at (0, 0)
        // stays there and still gives true.
        EXPECT_TRUE(PaletteCellAfterKey(c.key, row, column)) << c.key << " from " << c.row << "," << c.column;
        EXPECT_EQ(std::make_pair(row, column), std::make_pair(c.toRow, c.toColumn))
            << c.key << " from " << c.row << "," << c.column;
    }
    int row = 2, column = 3;
    // Any other key is refused and leaves the cell as it was.
    EXPECT_FALSE(PaletteCellAfterKey(Qt::Key_A, row, column));
    EXPECT_EQ(std::make_pair(row, column), std::make_pair(2, 3));
}

TEST(Palette, CustomColoursFillTheFirstFreeSlotThenShiftForward) {
    SandboxProfile sandbox;
    CProfile& profile = GetAppProfile();
    LoadCustomColors();
    EXPECT_EQ(GetPaletteTable()[13][0], 0xFFFFFFu);  // missing: white
    AddCustomColor(0x010203);
    EXPECT_EQ(profile.GetProfileInt("Color Swatch", "Color #0", -1), 0x010203);
    EXPECT_EQ(GetPaletteTable()[13][0], 0x010203u);
    // Each slot gets its own number as its colour, which makes the later shift easy to read.
    for (int i = 1; i < 38; ++i) AddCustomColor(static_cast<std::uint32_t>(i));
    EXPECT_EQ(profile.GetProfileInt("Color Swatch", "Color #37", -1), 37);
    // The 38 slots fill rows 13 and 14, 19 to a row: slot 37 is row 13 + 37 / 19 = 14, column 37 %
    // 19 = 18.
    EXPECT_EQ(GetPaletteTable()[14][18], 37u);
    // All 38 used: the first goes, the new colour is the last.
    AddCustomColor(0xABCDEF);
    // Every slot takes its successor's colour, so slot 0 now holds 1 and 0x010203 is gone.
    EXPECT_EQ(profile.GetProfileInt("Color Swatch", "Color #0", -1), 1);
    EXPECT_EQ(profile.GetProfileInt("Color Swatch", "Color #36", -1), 37);
    EXPECT_EQ(profile.GetProfileInt("Color Swatch", "Color #37", -1), 0xABCDEF);
    EXPECT_EQ(GetPaletteTable()[14][18], 0xABCDEFu);
}

// The percent is alpha * 100 / 255, rounded: 1 gives 0.39, so 0, and 2 gives 0.78, so 1. 127 and
// 128 both give 50, so an alpha cannot be recovered exactly from its percent.
TEST(AlphaPercent, RoundsToTheNearest) {
    struct Case {
        int alpha, percent;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {128, 50}, {127, 50}, {254, 100}, {255, 100}, {64, 25}};
    for (const Case& c : cases) EXPECT_EQ(AlphaToPercentRounded(c.alpha), c.percent) << c.alpha;
}

TEST(AdvancedFields, HtmlSquareAndInitialValues) {
    CAdvancedColorFields fields;
    for (const char* typed : {"ff0000", "#ff0000"}) {
        ASSERT_TRUE(fields.SetHtml(typed));
        EXPECT_EQ(fields.red, 255);
        EXPECT_EQ(fields.green, 0);
        EXPECT_EQ(fields.blue, 0);
        EXPECT_EQ(fields.hue, 0);
        EXPECT_EQ(fields.saturation, 100);
        EXPECT_EQ(fields.value, 100);
        EXPECT_EQ(fields.html, typed);  // kept as typed
    }
    // Refused text leaves the fields alone, so red still has the 255 from the loop.
    EXPECT_FALSE(fields.SetHtml(""));
    EXPECT_EQ(fields.red, 255);
    // The square's 0..255 become percents rounded half away from zero.
    fields.SetFromSquare(120, 128, 191);
    // 128 * 100 / 255 is 50.2 and 191 * 100 / 255 is 74.9, which gives 50 and 75.
    EXPECT_EQ(fields.saturation, 50);
    EXPECT_EQ(fields.value, 75);
    EXPECT_EQ(fields.hue, 120);
    EXPECT_EQ(fields.green, 191);
    EXPECT_EQ(fields.html, ColorToHtmlString(fields.GetColor()));
    fields.SetInitial(0x00FF80, 128);
    EXPECT_EQ(fields.initialAlpha, 50);
    // Brings back both the colour and the alpha given to SetInitial, undoing what SetFromSquare
    // did.
    fields.ResetToInitial();
    EXPECT_EQ(fields.red, 0x80);
    EXPECT_EQ(fields.green, 0xFF);
    // The alpha was kept as a percent: 50 * 255 / 100 is 127.5, cut to 127, so the 128 passed in
    // does not come back.
    EXPECT_EQ(fields.GetAlpha(), 127);
}

TEST(AdvancedDialog, TypedFieldsMoveTheOthersAndTheSquare) {
    App();
    SandboxProfile sandbox;
    CDlgColorAdvanced dialog;
    dialog.EnableAlpha(false);
    dialog.SetColor(0x000000, 255);
    // The dialog's controls carry their numeric ids as object names, and these tests find them
    // that way; renaming one makes the lookup return null.
    auto edit = [&](int id) { return dialog.findChild<QLineEdit*>(QString::number(id)); };
    EXPECT_FALSE(edit(1022)->isEnabled());
    // Its slider goes with it.
    EXPECT_FALSE(dialog.findChild<QWidget*>(QStringLiteral("1024"))->isEnabled());
    // keyClicks types at the cursor, so the old text has to go first.
    edit(1106)->clear();
    QTest::keyClicks(edit(1106), "#00ff00");
    // Pure green: 1008 shows green 255, 1004 the hue 120 and 1005 the saturation 100.
    EXPECT_EQ(edit(1008)->text(), "255");
    EXPECT_EQ(edit(1004)->text(), "120");
    EXPECT_EQ(edit(1005)->text(), "100");
    // The field being typed in keeps its text, while the other fields follow it.
    EXPECT_EQ(edit(1106)->text(), "#00ff00");
    auto* square = dialog.findChild<CSatValPicker*>(QStringLiteral("1003"));
    EXPECT_EQ(square->GetHue(), 120);
    // Blue typed: the text follows the other field.
    edit(1009)->setText(QStringLiteral("255"));
    // Green 255 with blue 255 is cyan, hue 180; this time the text is rewritten, as the edit came
    // from another field.
    EXPECT_EQ(edit(1106)->text(), "#00ffff");
    EXPECT_EQ(edit(1004)->text(), "180");
    // A click at the square's bottom-left: full saturation, no value.
    QTest::mouseClick(square, Qt::LeftButton, {}, QPoint(0, square->height()));
    EXPECT_EQ(edit(1006)->text(), "0");
    // At value 0 the colour is black whatever the hue and saturation.
    EXPECT_EQ(dialog.GetColor(), 0u);
    // Add to Custom Colors stores the colour in the profile.
    dialog.SetColor(0x112233, 255);
    dialog.OnAddToCustomColors();
    // The sandboxed profile starts without custom colours, so the first free slot is 0.
    EXPECT_EQ(GetAppProfile().GetProfileInt("Color Swatch", "Color #0", -1), 0x112233);
    // A value out of range keeps the dialog open on OK.
    edit(1007)->setText(QStringLiteral("300"));
    // Closes a modal message if accept opens one, as that would otherwise block the test.
    QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

// A screen whose every pixel has one colour.
class FakeScreen : public IScreenPixelReader {
public:
    // Notes the point asked for, so that a test can check that it came in screen coordinates.
    // Returning true means that the pixel could be read.
    bool ReadPixel(QPoint global, std::uint32_t& colorRef) override {
        last = global;
        colorRef = color;
        return true;
    }
    // Red is in the low byte here too, so this is red 0x99, green 0x66, blue 0x33.
    std::uint32_t color = 0x336699;
    QPoint last;
};

// The button has no pointer to the popup from the test; the popup is reached through the services
// lent to the button's window. The popup reads the fake screen, and `picks` counts the picks the
// button reports.
class PopupTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        popup = std::make_unique<CColorPalettePopup>();
        popup->SetPixelReader(&screen);
        services.colorPopup = popup.get();
        window = std::make_unique<QWidget>();
        LendWindowServices(window.get(), &services);
        window->resize(300, 80);
        // The window owns the button as its child, so the raw pointer is valid only until the
        // window is reset.
        button = new CColorButton(window.get());
        button->setGeometry(10, 10, 40, 20);
        button->SetColor(0x000000, 255);
        window->show();
        // Lets the window's show events finish before positions are mapped to the screen.
        QApplication::processEvents();
        QObject::connect(button, &CFlatButton::notify, [this](int code) {
            // The button uses the same signal for other codes, which must not count as picks.
            if (code == kColorButtonPicked) ++picks;
        });
    }
    void TearDown() override {
        popup->Hide();
        // Deletes the button with the window while the popup and the services still exist.
        window.reset();
        popup.reset();
    }
    // `local` may lie outside the target: a widget that got the press keeps receiving the moves,
    // in its own coordinates, wherever the pointer goes.
    void Move(QWidget* target, QPoint local) {
        const QPoint global = target->mapToGlobal(local);
        QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(global), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(target, &move);
    }
    void Release(QWidget* target, QPoint local) {
        QTest::mouseRelease(target, Qt::LeftButton, {}, local);
        // Runs what the release has queued, so that callers can check the result at once.
        QApplication::processEvents();
    }
    // The centre of a palette cell in the button's coordinates.
    QPoint CellInButton(int row, int column) {
        CColorPaletteGrid* grid = popup->GetGrid();
        // Integer division drops the extra pixel of the closing line: a grid 191 wide has cells of
        // 191 / 19 = 10.
        const int cw = grid->width() / 19, ch = grid->height() / 15;
        const QPoint global = grid->mapToGlobal(QPoint(column * cw + cw / 2, row * ch + ch / 2));
        return button->mapFromGlobal(global);
    }

    FakeScreen screen;
    CWindowServices services;
    std::unique_ptr<CColorPalettePopup> popup;
    std::unique_ptr<QWidget> window;
    CColorButton* button = nullptr;
    int picks = 0;
};

TEST_F(PopupTest, ADragFromTheButtonOntoACellPicksIt) {
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->GetReadout(1031), "0");
    EXPECT_EQ(popup->GetReadout(1035), "100");
    const QPoint cell = CellInButton(6, 0);  // red
    // Sent to the button, which had the press, although the pointer is over the popup. The colour
    // is only previewed until the release.
    Move(button, cell);
    EXPECT_EQ(popup->GetColor(), 0x0000FFu);
    EXPECT_EQ(popup->GetReadout(1031), "255");
    Release(button, cell);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(button->GetColor(), 0x0000FFu);
}

TEST_F(PopupTest, ADragOntoTheScreenPicksThePixelUnderThePointer) {
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    // Right of the popup: away from the button and the popup.
    const QPoint away = button->mapFromGlobal(popup->frameGeometry().topRight() + QPoint(20, 5));
    Move(button, away);
    // The point reaches the reader in screen coordinates, not in the button's.
    EXPECT_EQ(screen.last, button->mapToGlobal(away));
    Release(button, away);
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(button->GetColor(), 0x336699u);
}

TEST_F(PopupTest, AClickOpensItAndALaterPressOnACellPicks) {
    // Press and release both fall on the button, so this opens the popup without choosing
    // anything.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    // Released over the button: the popup stays.
    ASSERT_TRUE(popup->isVisible());
    CColorPaletteGrid* grid = popup->GetGrid();
    const int cw = grid->width() / 19, ch = grid->height() / 15;
    const QPoint cell(cw / 2, 7 * ch + ch / 2);  // green
    // Sent to the grid itself, since no drag from the button is under way any more.
    QTest::mousePress(grid, Qt::LeftButton, {}, cell);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, cell);
    QApplication::processEvents();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(button->GetColor(), 0x00FF00u);
    EXPECT_EQ(picks, 1);
}

TEST_F(PopupTest, AKeyClosesItWithoutAPickEvenAfterAGridPick) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(popup->isVisible());
    CColorPaletteGrid* grid = popup->GetGrid();
    // Pressed in row 7 but not released: the popup holds a pick that has not yet reached the
    // button.
    QTest::mousePress(grid, Qt::LeftButton, {}, QPoint(3, 7 * (grid->height() / 15) + 3));
    EXPECT_TRUE(popup->IsPicked());
    // Keys go to the button, as the popup does not take the keyboard.
    QTest::keyClick(button, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(picks, 0);
    EXPECT_EQ(button->GetColor(), 0x000000u);
}

TEST_F(PopupTest, MoreColorsOpensTheAdvancedDialogWhoseOkColoursTheButton) {
    button->EnableAlpha(true);
    button->SetColor(0x000000, 128);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(popup->isVisible());
    auto* more = popup->findChild<QWidget*>(QStringLiteral("1034"));
    ASSERT_NE(more, nullptr);
    bool seen = false;
    // Queued before the press, because the dialog is modal and holds up the code below until it is
    // closed.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CDlgColorAdvanced*>(QApplication::activeModalWidget());
        // Leaves `seen` false, which fails the test further down.
        if (!dialog) return;
        seen = true;
        auto* alpha = dialog->findChild<QLineEdit*>(QStringLiteral("1022"));
        // The button's alpha of 128 arrives as a percent: 50.2, shown as 50.
        EXPECT_EQ(alpha->text(), "50");
        auto* html = dialog->findChild<QLineEdit*>(QStringLiteral("1106"));
        html->selectAll();
        QTest::keyClicks(html, "#c08040");
        alpha->setText(QStringLiteral("20"));
        dialog->accept();
    });
    QTest::mousePress(more, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseRelease(more, Qt::LeftButton, {}, QPoint(3, 3));
    QApplication::processEvents();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(popup->isVisible());
    // #c08040 has red first, whereas the packed colour has it in the low byte, so the bytes appear
    // reversed.
    EXPECT_EQ(button->GetColor(), 0x4080C0u);
    EXPECT_EQ(button->GetAlpha(), 51);  // 20 % x 255 / 100
    EXPECT_EQ(picks, 1);
}

// The popup opened from the button, then the keys pressed where the
// keyboard is (the button: the popup never takes it). The arrows walk the
// palette, its preview following, without a pick; Enter or Space picks
// the cell reached; Escape, or any other key, closes without one.
TEST_F(PopupTest, TheKeysWalkThePaletteAndEnterOrSpacePicks) {
    struct Case {
        std::vector<int> keys;
        std::uint32_t shown;  // the preview before the last key
        bool picked;
    } cases[] = {
        // From black (0, 0): down twice, right once.
        {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Return}, MakeColorRef(0x00, 0x00, 0x66), true},
        {{Qt::Key_Right, Qt::Key_Right, Qt::Key_Space}, MakeColorRef(0x00, 0x33, 0x00), true},
        {{Qt::Key_Down, Qt::Key_Enter}, 0x333333, true},
        {{Qt::Key_End, Qt::Key_Escape}, MakeColorRef(0x66, 0xFF, 0x00), false},
        {{Qt::Key_Down, Qt::Key_A}, 0x333333, false},
    };
    for (const Case& c : cases) {
        // Every case starts again from black, whose cell is (0, 0), whatever the case before it
        // picked.
        button->SetColor(0x000000, 255);
        picks = 0;
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_TRUE(popup->isVisible());
        // Sends all keys but the last, which ends the walk and is checked apart.
        for (std::size_t i = 0; i + 1 < c.keys.size(); ++i) QTest::keyClick(button, Qt::Key(c.keys[i]));
        EXPECT_TRUE(popup->isVisible()) << "the arrows closed it";
        EXPECT_EQ(popup->GetColor(), c.shown) << c.keys.back();
        EXPECT_EQ(picks, 0) << "an arrow picked";
        QTest::keyClick(button, Qt::Key(c.keys.back()));
        QApplication::processEvents();
        EXPECT_FALSE(popup->isVisible()) << c.keys.back();
        EXPECT_EQ(picks, c.picked ? 1 : 0) << c.keys.back();
        // Without a pick the button keeps its black, although the preview had moved on.
        EXPECT_EQ(button->GetColor(), c.picked ? c.shown : 0x000000u) << c.keys.back();
    }
}

// Readers of the screen see the palette as a list of its cells, row by row
// without the gap, each named by its colour as the colour fields write it;
// the current colour's cell is selected and has the keys, the keys move
// it, and pressing a cell picks its colour.
TEST_F(PopupTest, ScreenReadersSeeEachCellByItsColourAndPickOne) {
    button->SetColor(0x0000FF, 255);  // red
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(popup->isVisible());
    CColorPaletteGrid* grid = popup->GetGrid();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), "Palette");
    // 14 rows of 19 cells: the grid has 15 rows, and the gap row is left out.
    ASSERT_EQ(list->childCount(), 14 * 19);
    const struct {
        int index;
        const char* name;
        int row, column;
    } cells[] = {
        {0, "#000000", 0, 0},
        {6 * 19, "#ff0000", 6, 0},
        {3 * 19 + 9, "#336699", 3, 9},
        {12 * 19, nullptr, 13, 0},  // the first custom colour, after the gap
    };
    // Before the gap the index is row * 19 + column, so (3, 9) is 66. After it one row is missing:
    // row 13 starts at 12 * 19 = 228.
    for (const auto& cell : cells) {
        QAccessibleInterface* item = list->child(cell.index);
        ASSERT_NE(item, nullptr) << cell.index;
        EXPECT_EQ(item->role(), QAccessible::ListItem) << cell.index;
        // A custom colour depends on the profile, so its expected name is made from the table and
        // not written out.
        const QString name = cell.name ? QString::fromLatin1(cell.name)
                                       : QString::fromStdString(ColorToHtmlString(GetPaletteTable()[13][0]));
        EXPECT_EQ(item->text(QAccessible::Name), name) << cell.index;
        EXPECT_EQ(item->parent(), list);
        EXPECT_EQ(list->indexOfChild(item), cell.index);
        const QRect place = grid->CellRect(cell.row, cell.column);
        EXPECT_EQ(item->rect().center(), grid->mapToGlobal(place.center())) << cell.index;
        // The item's rectangle is in screen coordinates, and a point in it has to lead back to the
        // same item.
        EXPECT_EQ(list->childAt(item->rect().center().x(), item->rect().center().y()), item) << cell.index;
    }
    QAccessibleInterface* red = list->child(6 * 19);
    EXPECT_TRUE(red->state().selected);
    // Reported as focused although the keyboard stays with the button, so that a screen reader can
    // follow the cell that the keys act on.
    EXPECT_TRUE(red->state().focused);
    EXPECT_FALSE(list->child(0)->state().selected);
    EXPECT_EQ(list->focusChild(), red);

    // The keys move the selected cell, the one they act on.
    QTest::keyClick(button, Qt::Key_Right);
    EXPECT_FALSE(red->state().selected);
    // The cell at (6, 1), index 115, the same #990000 that the search test finds there.
    QAccessibleInterface* next = list->child(6 * 19 + 1);
    EXPECT_EQ(next->text(QAccessible::Name), "#990000");
    EXPECT_TRUE(next->state().selected);
    EXPECT_EQ(list->focusChild(), next);

    // Pressed by a reader of the screen: the colour is picked at once.
    QAccessibleActionInterface* press = list->child(3 * 19 + 9)->actionInterface();
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    // Needs no mouse release to finish the pick, unlike a press on the grid.
    press->doAction(QAccessibleActionInterface::pressAction());
    QApplication::processEvents();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(button->GetColor(), MakeColorRef(0x33, 0x66, 0x99));
}

TEST_F(PopupTest, NoColourEmptiesTheReadouts) {
    popup->SetColor(kNoColor, 128);
    // The alpha readout, 1035, is blank too, even though an alpha of 128 was passed.
    for (int id : {1031, 1032, 1033, 1035}) EXPECT_EQ(popup->GetReadout(id), "") << id;
    popup->SetColor(0x102030, 128);
    // 0x102030 has 0x30, 48, as red in the low byte and 0x10, 16, as blue in the high one.
    EXPECT_EQ(popup->GetReadout(1031), "48");
    EXPECT_EQ(popup->GetReadout(1033), "16");
    EXPECT_EQ(popup->GetReadout(1035), "50");
}

// The rectangle is the label plus 10 each way, 90 by 30. At y 750 it would end at 780, below the
// 768 pixel screen, so it moves up to 768 - 30 = 738.
TEST(FontPreview, PlacementFaceAndFocus) {
    struct Case {
        int x, y;
        QSize label;
        int screenHeight;
        QRect rect;
    } cases[] = {
        {100, 50, {80, 20}, 768, {100, 50, 90, 30}},
        {100, 750, {80, 20}, 768, {100, 738, 90, 30}},    // pushed up
        {1270, 50, {80, 20}, 768, {1270, 50, 90, 30}},    // never sideways
    };
    for (const Case& c : cases) EXPECT_EQ(FontPreviewRect(c.x, c.y, c.label, c.screenHeight), c.rect);

    App();
    // Holds the focus while the preview appears, so that a preview taking it would be noticed.
    QLineEdit owner;
    owner.show();
    owner.activateWindow();
    owner.setFocus();
    QApplication::processEvents();
    CDlgFontPreview preview;
    preview.ShowPreview(10, 10, QStringLiteral("DejaVu Sans"), 18, true, false);
    EXPECT_TRUE(preview.isVisible());
    EXPECT_EQ(preview.GetLabel()->MakeFont().family(), "DejaVu Sans");
    EXPECT_EQ(preview.GetLabel()->pos(), QPoint(5, 5));
    // A margin of 5 pixels on each side makes the window 10 larger than its label.
    EXPECT_EQ(preview.size(), preview.GetLabel()->size() + QSize(10, 10));
    const QString longFace(40, QLatin1Char('x'));
    preview.ShowPreview(10, 10, longFace, 18, false, false);
    EXPECT_EQ(preview.GetLabel()->text(), longFace);
    // The label shows the 40 character name as its text, but the font made for it is still DejaVu
    // Sans.
    EXPECT_EQ(preview.GetLabel()->MakeFont().family(), "DejaVu Sans");
    // Focus changes arrive as events, so they are let through before the focus is checked.
    QApplication::processEvents();
    EXPECT_FALSE(preview.hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), &owner);
}

}  // namespace
