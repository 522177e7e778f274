// The custom controls: flat buttons (states, strip frames, the colour
// popup's place and the colour face), the bitmap menu's measures, the
// picture button's images, the effect-settings list over a folder and the
// folder drop-down's Explore.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItem>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <QTreeView>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "Tessel/effects/text_style.h"
#include "Tessel/model/commands/command.h"
#include "Tessel/model/commands/command_manager.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/ui/controls/dlg_undo.h"
#include "Tessel/ui/controls/ebitmap_btn.h"
#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/controls/icon_list_box.h"
#include "Tessel/ui/controls/window_services.h"
#include "Tessel/ui/drawing/dib_section.h"
#include "Tessel/ui/resources/resource_panel.h"
#include "Tessel/ui/resources/tran_wnd_res_tree.h"
#include "Tessel/ui/shell/bmp_menu.h"
#include "platform/string_table.h"
#include "support/deadline.h"
#include "ui_test_app.h"

namespace fs = std::filesystem;

namespace {

// --- Flat buttons --------------------------------------------------------

TEST(FlatButtonState, MouseSequencesGiveClicksChecksAndDrawStates) {
    enum Step { kMoveIn, kMoveOut, kPress, kReleaseIn, kReleaseOut };
    struct Case {
        const char* name;
        std::uint32_t style;
        std::vector<Step> steps;
        int clicks;
        bool checked;
        int drawState;
        bool hot;
    } cases[] = {
        {"hover", kFlatDefaultStyle, {kMoveIn}, 0, false, kFlatDrawHot, true},
        {"hover and leave", kFlatDefaultStyle, {kMoveIn, kMoveOut}, 0, false, kFlatDrawNormal, false},
        {"click", kFlatDefaultStyle, {kMoveIn, kPress, kReleaseIn}, 1, false, kFlatDrawNormal, true},
        {"press inside, release outside", kFlatDefaultStyle, {kMoveIn, kPress, kMoveOut, kReleaseOut}, 0, false,
         kFlatDrawNormal, false},
        {"dragged out and back", kFlatDefaultStyle, {kPress, kMoveOut, kMoveIn}, 0, false, kFlatDrawPressed, true},
        {"release without press", kFlatDefaultStyle, {kMoveIn, kReleaseIn}, 0, false, kFlatDrawHot, true},
        {"check button click", kFlatDefaultStyle | kFlatStyleCheckBox, {kMoveIn, kPress, kReleaseIn}, 1, true,
         kFlatDrawPressed, true},
        {"checked stays pressed outside", kFlatDefaultStyle | kFlatStyleCheckBox,
         {kMoveIn, kPress, kReleaseIn, kMoveOut}, 1, true, kFlatDrawPressed, false},
        {"check button released outside", kFlatDefaultStyle | kFlatStyleCheckBox,
         {kMoveIn, kPress, kMoveOut, kReleaseOut}, 0, false, kFlatDrawNormal, false},
        {"double click toggles twice", kFlatDefaultStyle | kFlatStyleCheckBox,
         {kMoveIn, kPress, kReleaseIn, kPress, kReleaseIn}, 2, false, kFlatDrawNormal, true},
    };
    for (const Case& c : cases) {
        CFlatButtonState state;
        state.style = c.style;
        int clicks = 0;
        for (Step step : c.steps) {
            switch (step) {
            case kMoveIn: state.MouseMove(true); break;
            case kMoveOut: state.MouseMove(false); break;
            case kPress: state.Press(); break;
            case kReleaseIn: clicks += state.Release(true); break;
            case kReleaseOut: clicks += state.Release(false); break;
            }
        }
        EXPECT_EQ(clicks, c.clicks) << c.name;
        EXPECT_EQ(state.checked, c.checked) << c.name;
        EXPECT_EQ(state.drawState, c.drawState) << c.name;
        EXPECT_EQ(state.hot, c.hot) << c.name;
    }
    // SetCheck repaints only when the draw state moves.
    CFlatButtonState state;
    EXPECT_TRUE(state.SetCheck(true));
    EXPECT_EQ(state.drawState, kFlatDrawPressed);
    EXPECT_FALSE(state.SetCheck(true));
    EXPECT_TRUE(state.SetCheck(false));
    EXPECT_EQ(state.drawState, kFlatDrawNormal);
}

// A double click as the window system delivers it: press, release, double
// click (in place of the second press), release.
void DoubleClick(QWidget* widget, QPoint at) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

TEST(FlatButton, RealMouseEventsClickAndADoubleClickCountsTwice) {
    EnsureTestApp();
    CFlatButton button;
    button.resize(30, 20);
    button.ModifyFlatStyle(0, kFlatStyleCheckBox);
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button.GetCheck(), 1);
    DoubleClick(&button, QPoint(10, 10));
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(button.GetCheck(), 1);  // toggled twice more
    // Pressed inside, released outside: nothing.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(button.GetDrawState(), kFlatDrawPressed);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(button.GetCheck(), 1);
    EXPECT_EQ(button.GetDrawState(), kFlatDrawPressed);  // a checked button looks pressed
    EXPECT_FALSE(button.IsMouseDown());
}

TEST(FlatButton, StripFramesByStyleStateAndCount) {
    struct Case {
        std::uint32_t style;
        int state, frames;
        bool enabled;
        int frame;
    } cases[] = {
        // Flat (or dark-lined) buttons show hot and pressed frames.
        {kFlatStyleFlat, kFlatDrawNormal, 3, true, 0},
        {kFlatStyleFlat, kFlatDrawHot, 3, true, 1},
        {kFlatStyleFlat, kFlatDrawPressed, 3, true, 2},
        {kFlatStyleFlat, kFlatDrawHot, 2, true, 1},
        {kFlatStyleFlat, kFlatDrawPressed, 2, true, 1},
        {kFlatStyleDarkLine, kFlatDrawHot, 3, true, 1},
        // Raised buttons only change for the press.
        {0, kFlatDrawHot, 3, true, 0},
        {0, kFlatDrawPressed, 3, true, 2},
        {0, kFlatDrawPressed, 2, true, 1},
        // A strip of four frames or one never changes.
        {kFlatStyleFlat, kFlatDrawHot, 4, true, 0},
        {kFlatStyleFlat, kFlatDrawPressed, 1, true, 0},
        // Disabled: frame 1, or the only frame.
        {kFlatStyleFlat, kFlatDrawNormal, 3, false, 1},
        {kFlatStyleFlat, kFlatDrawPressed, 1, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FlatBitmapFrame(c.style, c.state, c.frames, c.enabled), c.frame)
            << std::hex << c.style << std::dec << " state " << c.state << " frames " << c.frames << " enabled " << c.enabled;
}

TEST(FlatButton, ContentAndCaptionPlaces) {
    // Centred content moves by (1, 1) when pressed, unless the button draws
    // its own pressed look.
    CFlatButtonLayout plain = FlatButtonLayout(22, 22, 16, 16, kFlatDefaultStyle, kFlatDrawNormal);
    EXPECT_TRUE(plain.hasContent);
    EXPECT_EQ(plain.content, (CRectI{3, 3, 19, 19}));
    EXPECT_EQ(FlatButtonLayout(22, 22, 16, 16, kFlatDefaultStyle, kFlatDrawPressed).content, (CRectI{4, 4, 20, 20}));
    EXPECT_EQ(FlatButtonLayout(22, 22, 16, 16, kFlatDefaultStyle | kFlatStyleOwnPressed, kFlatDrawPressed).content,
              (CRectI{3, 3, 19, 19}));
    // With a caption the content sits at x = 6 and the caption after it;
    // the drop arrow takes 8 from the caption's right.
    CFlatButtonLayout caption = FlatButtonLayout(100, 24, 16, 16, kFlatStyleCaption | kFlatStyleDropArrow, kFlatDrawNormal);
    EXPECT_EQ(caption.content, (CRectI{6, 4, 22, 20}));
    EXPECT_EQ(caption.caption, (CRectI{25, 3, 89, 21}));
    // No content: the caption shrinks by the dark line and the thick border.
    CFlatButtonLayout empty = FlatButtonLayout(40, 20, 0, 5, kFlatStyleDarkLine | kFlatStyleThickBorder, kFlatDrawNormal);
    EXPECT_FALSE(empty.hasContent);
    EXPECT_EQ(empty.caption, (CRectI{5, 5, 35, 15}));
}

TEST(ColorButton, PopupPlacementBelowAboveAndOnTheScreen) {
    struct Case {
        const char* name;
        CRectI button;
        CRectI popup;
    } cases[] = {
        {"below, one pixel left", {100, 100, 140, 120}, {99, 120, 299, 270}},
        {"too little room below: above", {100, 900, 140, 920}, {99, 750, 299, 900}},
        {"exactly enough room below", {100, 874, 140, 874 + 20}, {99, 894, 299, 1044}},
        {"at the left edge", {0, 100, 40, 120}, {0, 120, 200, 270}},
        {"at the right edge", {1260, 100, 1280, 120}, {1080, 120, 1280, 270}},
    };
    for (const Case& c : cases) EXPECT_EQ(ColorPopupRect(c.button, 200, 150, 1280, 1044), c.popup) << c.name;
}

TEST(ColorButton, FaceIsA3PixelCheckerboardUnderTheColour) {
    const QRgb grey = qRgb(192, 192, 192), white = qRgb(255, 255, 255);
    auto checker = [&](int x, int y) { return ((x / 3 + y / 3) % 2 == 0) ? grey : white; };
    auto differences = [](const QImage& image, const std::function<QRgb(int, int)>& want) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) != (want(x, y) & 0xFFFFFF)) ++count;
        return count;
    };
    // No colour, and any colour at alpha 0: the checkerboard alone.
    for (auto [color, alpha] : {std::pair{kNoColor, 255}, std::pair{0x0000FFu, 0}}) {
        const QImage face = ColorButtonFace(16, 11, color, alpha);
        ASSERT_EQ(face.size(), QSize(16, 11));
        EXPECT_EQ(differences(face, checker), 0) << std::hex << color << " " << std::dec << alpha;
    }
    // Alpha 255: the colour everywhere (0x00BBGGRR red).
    EXPECT_EQ(differences(ColorButtonFace(16, 11, 0x0000FF, 255), [](int, int) { return qRgb(255, 0, 0); }), 0);
    // Half alpha: each cell halfway to the colour (down-rounded steps).
    const QImage half = ColorButtonFace(6, 3, 0x000000, 128);
    EXPECT_EQ(qRed(half.pixel(0, 0)), 96);
    EXPECT_EQ(qRed(half.pixel(3, 0)), 127);
    // A bad size gives no picture.
    EXPECT_TRUE(ColorButtonFace(0, 5, kNoColor, 255).isNull());

    // On the button: the face inside a 2-pixel margin, framed by a sunken
    // line, the cells counted from the face's corner; the drop triangle
    // in black at the lower right.
    EnsureTestApp();
    CColorButton button;
    button.resize(40, 20);
    const QImage shot = button.grab().toImage();
    EXPECT_EQ(shot.pixel(4, 4) & 0xFFFFFF, grey & 0xFFFFFF);
    EXPECT_EQ(shot.pixel(6, 4) & 0xFFFFFF, white & 0xFFFFFF);
    EXPECT_EQ(shot.pixel(7, 7) & 0xFFFFFF, grey & 0xFFFFFF);
    EXPECT_EQ(shot.pixel(35, 16) & 0xFFFFFF, 0u);
    button.SetColor(0x00FF00, 255);
    EXPECT_EQ(button.grab().toImage().pixel(6, 4) & 0xFFFFFF, 0x00FF00u);
}

TEST(TextStyleButton, ThePreviewIsDrawnOncePerSizeAndStyle) {
    EnsureTestApp();
    CTextStyleButton button;
    button.resize(60, 30);
    CTextStyle style;
    style.textBorder = 1;
    button.SetTextStyle(&style);
    button.grab();
    const QImage first = button.GetCachedPreview();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(54, 24));  // the client less 2 a side, less the face's 1-pixel margin
    button.grab();
    EXPECT_EQ(button.GetCachedPreview().cacheKey(), first.cacheKey());
    button.resize(80, 30);
    button.grab();
    EXPECT_EQ(button.GetCachedPreview().size(), QSize(74, 24));
    button.SetTextStyle(nullptr);
    EXPECT_TRUE(button.GetCachedPreview().isNull());
}

// A colour popup that records what the buttons ask of it.
class RecordingPopup : public IColorPopup {
public:
    void SetColor(std::uint32_t colorRef, int alpha) override {
        color = colorRef;
        log.push_back("color " + std::to_string(colorRef) + " " + std::to_string(alpha));
    }
    std::uint32_t GetColor() const override { return color; }
    QSize GetSize() const override { return {120, 90}; }
    void ShowAt(const QRect& rect) override {
        shownAt = rect;
        visible = true;
        log.push_back("show");
    }
    void Hide() override {
        visible = false;
        log.push_back("hide");
    }
    bool IsVisible() const override { return visible; }
    void SetListener(std::function<void()> p, std::function<void()> m) override {
        picked = std::move(p);
        more = std::move(m);
    }
    bool RunAdvancedDialog(QWidget*, bool alphaEnabled, std::uint32_t& colorRef, int& alpha) override {
        log.push_back(std::string("advanced ") + (alphaEnabled ? "alpha" : "opaque"));
        colorRef = 0x123456;
        alpha = 77;
        return true;
    }
    // The user picks a colour in the popup.
    void Pick(std::uint32_t colorRef) {
        color = colorRef;
        visible = false;
        if (picked) picked();
    }
    std::uint32_t color = kNoColor;
    QRect shownAt;
    bool visible = false;
    std::vector<std::string> log;
    std::function<void()> picked, more;
};

// A control finds the services of the nearest widget up its parent chain
// that was lent some, itself first; taking them back leaves it the next ones
// up. A dialog over a window finds the window's; one without a parent none.
TEST(WindowServices, TheNearestLentWidgetUpTheParentChainAnswers) {
    EnsureTestApp();
    CWindowServices outer, inner;
    QWidget top;
    auto* middle = new QWidget(&top);
    auto* control = new QWidget(middle);
    EXPECT_EQ(FindWindowServices(control), nullptr);
    LendWindowServices(&top, &outer);
    EXPECT_EQ(FindWindowServices(control), &outer);
    LendWindowServices(middle, &inner);
    EXPECT_EQ(FindWindowServices(control), &inner);
    EXPECT_EQ(FindWindowServices(&top), &outer);
    LendWindowServices(middle, nullptr);
    EXPECT_EQ(FindWindowServices(control), &outer);
    QDialog over(&top);
    EXPECT_EQ(FindWindowServices(&over), &outer);
    QDialog alone;
    EXPECT_EQ(FindWindowServices(&alone), nullptr);
}

TEST(ColorButton, DropsThePopupAndTakesAPickedColour) {
    EnsureTestApp();
    RecordingPopup popup;
    CWindowServices services;
    services.colorPopup = &popup;
    QWidget window;
    LendWindowServices(&window, &services);
    auto* button = new CColorButton(&window);
    button->setGeometry(10, 10, 40, 20);
    button->SetColor(0x00FF00, 200);
    window.show();
    std::vector<int> codes;
    QObject::connect(button, &CFlatButton::notify, [&](int code) { codes.push_back(code); });
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(codes, std::vector<int>{kColorButtonDropped});
    EXPECT_EQ(popup.log, (std::vector<std::string>{"color 65280 200", "show"}));
    const QPoint origin = button->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(popup.shownAt.topLeft(), origin + QPoint(-1, 20));
    EXPECT_EQ(popup.shownAt.size(), QSize(120, 90));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    popup.Pick(0x0000FF);
    EXPECT_EQ(codes, (std::vector<int>{kColorButtonDropped, kColorButtonPicked}));
    EXPECT_EQ(button->GetColor(), 0x0000FFu);
    EXPECT_EQ(button->GetAlpha(), 200);  // the popup's pick keeps the alpha
    // "More colours": the advanced dialog's colour and alpha.
    popup.more();
    EXPECT_EQ(button->GetColor(), 0x123456u);
    EXPECT_EQ(button->GetAlpha(), 77);
    EXPECT_EQ(popup.log.back(), "advanced alpha");
}

// --- Bitmap menu and picture button -----------------------------------------

TEST(BmpMenu, SizesAndIconsByCommand) {
    EXPECT_EQ(BmpMenuItemSize(16), QSize(35, 20));
    EXPECT_EQ(BmpMenuItemSize(24), QSize(44, 28));
    EXPECT_EQ(BmpMenuItemSize(10), QSize(28, 14));
    const std::pair<int, int> icons[] = {{33435, 0}, {33436, 1}, {33432, 2}, {33433, 3}, {1, 3}};
    for (auto [command, icon] : icons) EXPECT_EQ(BmpMenuIconIndex(command), icon) << command;

    EnsureTestApp();
    CBmpMenu menu;
    ASSERT_FALSE(menu.GetStrip().IsNull()) << "the program's strip 496";
    EXPECT_EQ(menu.GetStrip().GetHeight(), 16);
    EXPECT_EQ(menu.GetStrip().GetWidth(), 64);
    QStyleOptionMenuItem item;
    item.menuItemType = QStyleOptionMenuItem::Normal;
    item.text = QStringLiteral("Round Rectangle");
    EXPECT_EQ(menu.style()->sizeFromContents(QStyle::CT_MenuItem, &item, {}, &menu), QSize(35, 20));
    // Without a strip the items are the program's plain text items.
    CBmpMenu plain(QImage(), nullptr);
    EXPECT_NE(plain.style()->sizeFromContents(QStyle::CT_MenuItem, &item, {}, &plain), QSize(35, 20));
}

TEST(DibSection, AlphaBlendDrawsPartOfTheImageOverWhatIsThere) {
    EnsureTestApp();
    // Two 2 x 1 cells: opaque red, then half-transparent blue.
    QImage strip(4, 1, QImage::Format_ARGB32);
    strip.setPixel(0, 0, qRgba(255, 0, 0, 255));
    strip.setPixel(1, 0, qRgba(255, 0, 0, 255));
    strip.setPixel(2, 0, qRgba(0, 0, 255, 128));
    strip.setPixel(3, 0, qRgba(0, 0, 255, 128));
    CDibSection dib(strip);
    QImage target(4, 1, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        QPainter painter(&target);
        EXPECT_TRUE(dib.AlphaBlend(painter, 0, 0, 2, 1, 2, 0, 2, 1, 255));
        EXPECT_TRUE(dib.AlphaBlend(painter, 2, 0, 2, 1, 0, 0, 2, 1, 255));
        EXPECT_FALSE(dib.AlphaBlend(painter, 0, 0, 0, 1, 0, 0, 2, 1, 255));
    }
    EXPECT_NEAR(qRed(target.pixel(0, 0)), 127, 2);  // blue over white
    EXPECT_EQ(qBlue(target.pixel(0, 0)), 255);
    EXPECT_EQ(target.pixel(3, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_FALSE(CDibSection().AlphaBlend(*std::make_unique<QPainter>(&target), 0, 0, 1, 1, 0, 0, 1, 1, 255));
}

TEST(IconListBox, RecordsAndTheMagentaKeyedStrip) {
    EnsureTestApp();
    CIconListBox list;
    EXPECT_EQ(list.AddString("first"), 0);
    EXPECT_EQ(list.InsertString(0, "zero"), 0);
    EXPECT_EQ(list.GetItemImage(1), -1);
    EXPECT_FALSE(list.GetItemBold(1));
    EXPECT_EQ(list.ItemTextColor(1), list.palette().color(QPalette::WindowText));
    int value = 7;
    EXPECT_EQ(list.SetItemUserData(1, &value), nullptr);
    EXPECT_EQ(list.SetItemUserData(1, nullptr), &value);
    list.SetItemBold(0, true);
    list.SetItemColor(0, 0x102030, false);
    EXPECT_TRUE(list.GetItemBold(0));
    EXPECT_EQ(list.ItemTextColor(0), QColor(0x10, 0x20, 0x30));
    QImage strip(8, 4, QImage::Format_RGB32);
    strip.fill(qRgb(255, 0, 255));
    strip.setPixel(5, 1, qRgb(0, 128, 0));
    ASSERT_TRUE(list.LoadImageStrip(strip, 4, 0xFF00FF));
    ASSERT_EQ(list.GetImageCount(), 2);
    EXPECT_EQ(qAlpha(list.GetImage(1).pixel(0, 0)), 0);
    EXPECT_EQ(list.GetImage(1).pixel(1, 1), qRgb(0, 128, 0));
    list.SetItemImage(0, 1);
    EXPECT_EQ(list.GetItemImage(0), 1);
    EXPECT_EQ(list.ItemHeight(), QFontMetrics(list.font()).boundingRect("X").height() + 2);
}

TEST(EBitmapBtn, ImagesByStateInBothModes) {
    struct Case {
        CEBitmapState state;
        EBitmapImage png;
        EBitmapImage twoBitmaps;  // normal and selected only
        EBitmapImage fourBitmaps;
    } cases[] = {
        // pressed, disabled, checked, hover
        {{false, false, false, false}, kEBitmapNormal, kEBitmapNormal, kEBitmapNormal},
        {{false, false, false, true}, kEBitmapHover, kEBitmapNormal, kEBitmapHover},
        {{false, false, true, false}, kEBitmapPressed, kEBitmapPressed, kEBitmapPressed},
        {{true, false, false, false}, kEBitmapPressed, kEBitmapPressed, kEBitmapPressed},
        {{true, false, true, false}, kEBitmapNormal, kEBitmapNormal, kEBitmapNormal},
        {{false, true, false, true}, kEBitmapDisabled, kEBitmapNormal, kEBitmapDisabled},
        {{false, true, true, false}, kEBitmapDisabled, kEBitmapPressed, kEBitmapDisabled},
        // Drawn pressed with a selected bitmap: the disabled one is not chosen.
        {{true, true, false, false}, kEBitmapPressed, kEBitmapPressed, kEBitmapPressed},
    };
    const bool two[4] = {true, true, false, false}, four[4] = {true, true, true, true};
    for (const Case& c : cases) {
        const auto& s = c.state;
        const std::string name = std::to_string(s.pressed) + std::to_string(s.disabled) + std::to_string(s.checked) +
                                 std::to_string(s.hover);
        EXPECT_EQ(EBitmapPngImage(s), c.png) << name;
        EXPECT_EQ(EBitmapBitmapImage(s, two), c.twoBitmaps) << name;
        EXPECT_EQ(EBitmapBitmapImage(s, four), c.fourBitmaps) << name;
    }
    const bool none[4] = {false, false, false, false};
    EXPECT_EQ(EBitmapBitmapImage({}, none), kEBitmapNone);
}

TEST(EBitmapBtn, PngImagesOnlyWhenAllFourLoadAndTheOwnerChecks) {
    EnsureTestApp();
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(0, 0, 255, 255));
    CEBitmapBtn button;
    button.SetPngImages(image, image, image, QImage());
    EXPECT_FALSE(button.UsesPngImages());
    ASSERT_TRUE(button.LoadBitmaps(9006, 104));
    EXPECT_EQ(button.GetShownImage(), kEBitmapNormal);
    button.SetPngImages(image, image, image, image);
    EXPECT_TRUE(button.UsesPngImages());
    button.SetCheck(5);
    EXPECT_EQ(button.GetCheck(), 1);
    EXPECT_EQ(button.GetShownImage(), kEBitmapPressed);
    // A click never changes the check; a double click is two clicks.
    button.resize(20, 20);
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    DoubleClick(&button, QPoint(5, 5));
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(button.GetCheck(), 1);
    // Missing pictures leave the button empty rather than failing.
    CEBitmapBtn empty;
    EXPECT_FALSE(empty.LoadBitmaps(999999));
    EXPECT_EQ(empty.GetShownImage(), kEBitmapNone);
}

// --- Effect settings list ------------------------------------------------------

class RecordingSink : public IMessageSink, public IQuestionSink {
public:
    void ShowMessage(const std::string& text, MessageBoxType) override { messages.push_back(text); }
    bool AskYesNo(const std::string& text, MessageBoxType, bool) override {
        messages.push_back("? " + text);
        return answer;
    }
    std::vector<std::string> Take() { return std::exchange(messages, {}); }
    std::vector<std::string> messages;
    bool answer = true;
};

// The application exists before the fixture's list is made.
struct WithTestApp {
    WithTestApp() { EnsureTestApp(); }
};

class TemplateListTest : public ::testing::Test, protected WithTestApp {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("tessel-templates-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "Sub.zvd");
        for (const char* name : {"Blur.zvd", "Glow.zvd"}) std::ofstream(folder / name) << "settings";
        fs::create_symlink(folder / "Glow.zvd", folder / "Link.zvd");
        SetMessageSink(&sink);
        list.Fill(false, folder);
        list.setSortingEnabled(true);
        list.sortItems();
        list.SetInputAsker([this](const std::string& current, InputBoxValidator validator, std::string& out) {
            prompts.push_back(current);
            // The box stays open until its validator accepts.
            while (!answers.empty()) {
                std::string next = answers.front();
                answers.erase(answers.begin());
                if (next == "<cancel>") return false;
                if (validator(0, next.c_str())) {
                    out = next;
                    return true;
                }
            }
            return false;
        });
    }
    void TearDown() override {
        SetMessageSink(nullptr);
        fs::remove_all(folder);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int i = 0; i < list.count(); ++i) names.push_back(list.item(i)->text().toStdString());
        return names;
    }
    fs::path folder;
    RecordingSink sink;
    CElementTemplateListBox list;
    std::vector<std::string> answers, prompts;
};

TEST_F(TemplateListTest, ListsRegularFilesOnlyWithTheirImage) {
    EXPECT_EQ(Names(), (std::vector<std::string>{"Blur", "Glow"}));
    EXPECT_EQ(list.GetImageCount(), 1);
    EXPECT_EQ(list.GetItemImage(0), 0);
    EXPECT_EQ(list.GetItemPath(1), (folder / "Glow.zvd").string());
    EXPECT_EQ(list.GetSelectedPath(), "");
    // A missing folder leaves the list empty.
    CElementTemplateListBox missing;
    missing.Fill(false, folder / "nowhere");
    EXPECT_EQ(missing.count(), 0);
}

TEST_F(TemplateListTest, RenameRefusesBadNamesAsksAgainOnAClashAndIgnoresACaseChange) {
    list.setCurrentRow(0);
    // Same name in other letters: nothing happens.
    answers = {"BLUR"};
    list.RenameSelected();
    EXPECT_TRUE(fs::exists(folder / "Blur.zvd"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Blur", "Glow"}));
    // Empty and path-like names are refused by the prompt; the name of
    // another file asks again; then a free name renames.
    answers = {"  ", "../outside", "Glow", "Soft"};
    list.RenameSelected();
    EXPECT_EQ(sink.Take(), (std::vector<std::string>{LoadStringId(466), LoadStringId(8050),
                                                     FormatStringId(327, "Glow")}));
    EXPECT_EQ(prompts, (std::vector<std::string>{"Blur", "Blur", "Glow"}));
    EXPECT_FALSE(fs::exists(folder / "Blur.zvd"));
    EXPECT_TRUE(fs::exists(folder / "Soft.zvd"));
    EXPECT_FALSE(fs::exists(folder.parent_path() / "outside.zvd"));
    EXPECT_EQ(list.GetSelectedPath(), (folder / "Soft.zvd").string());
    // Cancel ends it.
    answers = {"<cancel>"};
    list.RenameSelected();
    EXPECT_TRUE(fs::exists(folder / "Soft.zvd"));
}

TEST_F(TemplateListTest, DeleteAsksAndSelectsTheNextEntry) {
    int notified = 0;
    QObject::connect(&list, &CElementTemplateListBox::selChange, [&] { ++notified; });
    list.setCurrentRow(1);
    sink.answer = false;
    list.DeleteSelected();
    EXPECT_TRUE(fs::exists(folder / "Glow.zvd"));
    EXPECT_EQ(sink.Take(), std::vector<std::string>{"? " + FormatStringId(325, "Glow")});
    sink.answer = true;
    list.DeleteSelected();
    EXPECT_FALSE(fs::exists(folder / "Glow.zvd"));
    // The last entry went: no selection, yet the owner hears of it.
    EXPECT_EQ(Names(), std::vector<std::string>{"Blur"});
    EXPECT_EQ(list.GetSelectedPath(), "");
    EXPECT_EQ(notified, 1);
    // A file that cannot go stays listed with the error shown.
    list.setCurrentRow(0);
    fs::remove(folder / "Blur.zvd");
    list.DeleteSelected();
    EXPECT_EQ(Names(), std::vector<std::string>{"Blur"});
    const std::vector<std::string> messages = sink.Take();
    // The message names the settings and gives the system's reason.
    ASSERT_EQ(messages.size(), 3u);  // the two questions, then the error
    EXPECT_EQ(messages[1], "? " + FormatStringId(325, "Blur"));
    EXPECT_EQ(messages[2].rfind(FormatStringId(326, "Blur"), 0), 0u) << messages[2];
    EXPECT_NE(messages[2].find(std::strerror(ENOENT)), std::string::npos) << messages[2];
}

// --- Folder drop-down ------------------------------------------------------------

TEST(TranWndResTree, ExploreHandsTheOpenerAFileUrlAndRefreshAsksTheOwner) {
    EnsureTestApp();
    const fs::path folder = fs::temp_directory_path() / ("tessel-explore " + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "Clips; rm -rf x");
    std::ofstream(folder / "Clips; rm -rf x" / "intro \"one\".swf") << "FWS";
    const std::string before = GetStockResourceFolder();
    SetStockResourceFolder(folder.string());
    {
        CTranWndResTree drop;
        std::vector<QUrl> opened;
        drop.SetUrlOpener([&](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        // No file manager answers: an SWF file's folder opens.
        drop.SetFileShower([](const QUrl&) { return false; });
        int refreshes = 0;
        QObject::connect(&drop, &CTranWndResTree::refreshRequested, [&] { ++refreshes; });
        CResourceFolderTree* tree = drop.GetTree();
        tree->Refresh();
        QStandardItem* clips = tree->FindByPath((folder / "Clips; rm -rf x").string(), kRootDefault);
        ASSERT_NE(clips, nullptr);
        tree->Expand(clips);
        QStandardItem* swf = tree->FindByPath((folder / "Clips; rm -rf x" / "intro \"one\".swf").string(), kRootDefault);
        ASSERT_NE(swf, nullptr);
        EXPECT_TRUE(drop.CanExplore(clips));
        EXPECT_FALSE(drop.CanExplore(tree->GetRoot(kRootWebSite)));
        drop.Explore(clips);
        drop.Explore(swf);
        drop.Explore(tree->GetRoot(kRootWebSite));
        ASSERT_EQ(opened.size(), 2u);
        for (const QUrl& url : opened) {
            EXPECT_TRUE(url.isLocalFile()) << url.toString().toStdString();
            EXPECT_EQ(url.toLocalFile().toStdString(), (folder / "Clips; rm -rf x").string());
        }
        // The context menu: Explore enabled by the item, Refresh always.
        std::unique_ptr<QMenu> menu(drop.CreateContextMenu(tree->GetRoot(kRootWebSite), nullptr));
        ASSERT_EQ(menu->actions().size(), 3);
        EXPECT_EQ(menu->actions()[0]->data().toInt(), int(CTranWndResTree::kExploreId));
        EXPECT_FALSE(menu->actions()[0]->isEnabled());
        EXPECT_EQ(menu->actions()[2]->text(), QStringLiteral("&Refresh\tF5"));
        menu->actions()[2]->trigger();
        EXPECT_EQ(refreshes, 1);
        // F5 in the tree refreshes as well.
        drop.show();
        QTest::keyClick(tree->GetView(), Qt::Key_F5);
        EXPECT_EQ(refreshes, 2);
        EXPECT_NEAR(drop.windowOpacity(), 200 / 255.0, 0.01);
    }
    SetStockResourceFolder(before);
    fs::remove_all(folder);
}

// Explore on an SWF file asks the desktop's file manager to show the file
// itself, selected in its folder (one file URI, whatever its name holds);
// only when none answers does the folder open. A folder always opens as
// itself. The tree's rows are 3 pixels taller than the style's.
TEST(TranWndResTree, ExploreShowsAnSwfFileSelectedAndTheRowsAreTaller) {
    EnsureTestApp();
    const fs::path folder = fs::temp_directory_path() / ("tessel-explore-select " + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "Clips");
    const fs::path movie = folder / "Clips" / "intro #1 \"one\".swf";
    std::ofstream(movie) << "FWS";
    const std::string before = GetStockResourceFolder();
    SetStockResourceFolder(folder.string());
    {
        CTranWndResTree drop;
        std::vector<QUrl> opened, shown;
        bool answers = true;
        drop.SetUrlOpener([&](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        drop.SetFileShower([&](const QUrl& url) {
            shown.push_back(url);
            return answers;
        });
        CResourceFolderTree* tree = drop.GetTree();
        tree->Refresh();
        QStandardItem* clips = tree->FindByPath((folder / "Clips").string(), kRootDefault);
        ASSERT_NE(clips, nullptr);
        tree->Expand(clips);
        QStandardItem* swf = tree->FindByPath(movie.string(), kRootDefault);
        ASSERT_NE(swf, nullptr);
        drop.Explore(swf);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].isLocalFile());
        EXPECT_EQ(shown[0].toLocalFile().toStdString(), movie.string());
        EXPECT_TRUE(opened.empty());
        drop.Explore(clips);
        EXPECT_EQ(shown.size(), 1u);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].toLocalFile().toStdString(), (folder / "Clips").string());
        answers = false;
        drop.Explore(swf);
        EXPECT_EQ(shown.size(), 2u);
        ASSERT_EQ(opened.size(), 2u);
        EXPECT_EQ(opened[1].toLocalFile().toStdString(), (folder / "Clips").string());

        // The same tree outside the drop-down has the style's rows.
        CResourceFolderTree plain;
        plain.Refresh();
        drop.resize(200, 300);
        drop.show();
        plain.resize(200, 300);
        plain.show();
        QApplication::processEvents();
        QTreeView* view = tree->GetView();
        QTreeView* plainView = plain.GetView();
        const QModelIndex first = view->model()->index(0, 0), plainFirst = plainView->model()->index(0, 0);
        ASSERT_TRUE(first.isValid());
        ASSERT_TRUE(plainFirst.isValid());
        EXPECT_EQ(view->visualRect(first).height(), plainView->visualRect(plainFirst).height() + 3);
        EXPECT_EQ(view->sizeHintForRow(0), plainView->sizeHintForRow(0) + 3);
    }
    SetStockResourceFolder(before);
    fs::remove_all(folder);
}

// --- Undo history drop-down ---------------------------------------------------

// The keys a widget receives.
class KeySpy : public QObject {
public:
    std::vector<int> keys;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(event)->key());
        return false;
    }
};

// While the undo history is open the frame stays the active window: the
// drop-down asks the window manager for neither activation nor the
// keyboard, and the keys typed, which go to the frame, are the list's; the
// frame's shortcuts stay quiet until the drop-down closes.
TEST(DlgUndo, TheFrameStaysActiveAndItsKeysGoToTheOpenList) {
    EnsureTestApp();
    CCommandManager manager;
    for (int type = 101; type <= 103; ++type) manager.Execute(std::make_unique<CCommand>(type));
    QMainWindow frame;
    auto* field = new QWidget(&frame);
    field->setFocusPolicy(Qt::StrongFocus);
    frame.setCentralWidget(field);
    KeySpy typed;
    field->installEventFilter(&typed);
    int undos = 0;
    QAction* undo = frame.addAction(QStringLiteral("Undo"));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QObject::connect(undo, &QAction::triggered, [&] { ++undos; });
    frame.resize(400, 300);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame, test_support::ScaledMs(5000)));
    field->setFocus();

    CDlgUndo history(&frame);
    EXPECT_TRUE(history.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(history.testAttribute(Qt::WA_ShowWithoutActivating));
    history.Prepare(true, manager);
    history.ShowAt(frame.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&history, test_support::ScaledMs(5000)));
    // The offscreen platform activates every window it shows; a window
    // manager leaves the frame active, as here.
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.isActiveWindow(); }, test_support::ScaledMs(5000)));
    int picked = -1;
    history.Track([&](int steps) { picked = steps; });
    // Down moves the list's highlight (its count line follows); a letter and
    // the frame's Undo shortcut do nothing.
    const QString before = history.GetCountText();
    QTest::keyClick(field, Qt::Key_Down);
    const QString moved = history.GetCountText();
    EXPECT_NE(moved, before);
    QTest::keyClick(field, Qt::Key_A);
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(history.GetCountText(), moved);
    EXPECT_TRUE(typed.keys.empty());
    EXPECT_EQ(undos, 0);
    EXPECT_TRUE(history.isVisible());
    EXPECT_TRUE(frame.isActiveWindow());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(picked, 0);
    EXPECT_FALSE(history.isVisible());
    // Closed, the frame has its keys and shortcuts back.
    const QString closed = history.GetCountText();
    QTest::keyClick(field, Qt::Key_A);
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_FALSE(typed.keys.empty());
    EXPECT_EQ(typed.keys.front(), Qt::Key_A);
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(history.GetCountText(), closed);
}

}  // namespace
