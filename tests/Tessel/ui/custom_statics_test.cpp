// The gradient bar's stop rules, the checkerboard and fill previews, the grey
// and brightened pictures, the picture button, the text and link labels and
// the web-site panel, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <cstdlib>
#include <vector>

#include "Tessel/ui/controls/labels.h"
#include "Tessel/ui/controls/transparent_button.h"
#include "Tessel/ui/drawing/gradient_fill_editor.h"
#include "Tessel/ui/drawing/static_previews.h"
#include "Tessel/ui/resources/website_wnd.h"

namespace {

// Exercises drawing code and small widgets at two levels. The stop list, checkerboard and picture
// filters are plain objects or functions called directly, while widgets get synthetic events and
// are read back through grab(), Compose() or their getters. Tests that create a widget call App()
// first, because Qt needs an application object before the first widget exists; the others do
// without. That application is what the widget tests share, since each test builds its own
// controls. For the gradient bar the two levels meet: the stop list's ColorAt() is the reference
// the painted pixels are held against.
QApplication& App() {
    static int argc = 1;
    static char name[] = "custom_statics_tests";
    static char* argv[] = {name, nullptr};
    // Built on the first call and kept for the rest of the process. QApplication holds a reference
    // to argc and uses argv for as long as it lives, so both are static here; plain locals would
    // dangle once this function returned.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A bar 256 pixels wide: x = ratio + 6.
CGradientStopList FreshStops() {
    CGradientStopList stops;
    // The size comes before any press, because positions are worked out from it: 268 - 12 gives a
    // bar 256 wide, and 30 - 8 gives a bar 22 high.
    stops.SetClientSize(268, 30);
    // Leaves black at ratio 0 and white at ratio 255, with stop 0 selected; the cases below count
    // their stops from these two.
    stops.Reset();
    return stops;
}

// The largest difference in a single channel, with alpha left out. For example (255, 127, 127)
// against (253, 130, 127) gives 3, so a tolerance bounds each channel on its own and not their
// sum.
int ChannelDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Delivers the event straight to the widget and returns once it is handled. The point may lie
// outside the widget, which is how a drag under mouse capture is imitated. `buttons` is what is
// held after the event, so a release passes Qt::NoButton.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    // A move is not caused by a button, so Qt expects NoButton here and the held ones in
    // `buttons`; press, release and double click name the left button.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(GradientStops, GeometryAndAFreshEditor) {
    CGradientStopList stops = FreshStops();
    EXPECT_EQ(stops.BarWidth(), 256);
    EXPECT_EQ(stops.BarHeight(), 22);
    ASSERT_EQ(stops.Count(), 2);
    EXPECT_EQ(stops.Stops()[0].color, CColor(0, 0, 0, 255));
    EXPECT_EQ(stops.Stops()[0].ratio, 0);
    EXPECT_EQ(stops.Stops()[1].color, CColor(255, 255, 255, 255));
    EXPECT_EQ(stops.Stops()[1].ratio, 255);
    EXPECT_EQ(stops.GetSelectedStop(), 0);
    // x = W * r / 255 + 6; a press within 5 pixels hits.
    EXPECT_EQ(stops.XOfRatio(255), 262);
    // Stop 0 sits at x = 6, so 11 is 5 away and hits, while 12 is 6 away and misses. Stop 1 at 262
    // gives the same limits from its other side, 257 and 256.
    EXPECT_EQ(stops.HitTest(11), 0);
    EXPECT_EQ(stops.HitTest(12), -1);
    EXPECT_EQ(stops.HitTest(257), 1);
    EXPECT_EQ(stops.HitTest(256), -1);
    // Adding on an empty list: black, then white, whatever the place.
    CGradientStopList empty;
    empty.SetClientSize(268, 30);
    // AddStop returns the index of the new stop. The second call asks for a smaller ratio than the
    // first and still gets index 1: the list keeps the order of adding, not of ratio.
    EXPECT_EQ(empty.AddStop(100), 0);
    EXPECT_EQ(empty.AddStop(10), 1);
    EXPECT_EQ(empty.Stops()[0].color, CColor(0, 0, 0, 255));
    EXPECT_EQ(empty.Stops()[1].color, CColor(255, 255, 255, 255));
}

// Every case runs a whole gesture on a fresh bar: press, any drags, release. Codes are gathered
// separately for press and release, because selecting is reported at once while a change is
// reported when the button comes up.
TEST(GradientStops, ClicksAndDrags) {
    // One mouse position during the drag. x sets the ratio; y decides whether the stop is still on
    // the bar or has been pulled off.
    struct Move {
        int x, y;
    };
    // One gesture with its expected outcome. `accepted` is what Press returns, and the stop
    // indexes follow the order of adding.
    struct Case {
        const char* name;
        int extraStops;  // added beforehand at 40, 80, ...
        int pressX;
        std::vector<Move> moves;
        bool accepted;
        std::vector<int> pressCodes, releaseCodes;
        int count;          // stops afterwards
        int selected;       // selected afterwards
        int selectedRatio;  // -1: not checked
    };
    // Ratios are the press rule turned round and cut to whole numbers: x = 134 gives 128 * 255 /
    // 256 = 127, and x = 170 gives 164 * 255 / 256 = 163. The client area is 30 high, so y = 50 is
    // the last position that keeps a stop and 51 removes it; above the top, -1 is already off. A
    // drag that ends at its old ratio still reports a change, as the clamp at the left end shows.
    const Case cases[] = {
        {"a ninth stop beeps", 6, 150, {}, false, {}, {}, 8, 0, -1},
        {"a still click adds and selects", 0, 134, {}, true, {0x1000}, {}, 3, 2, 127},
        {"a still click on a stop only selects", 0, 262, {}, true, {0x1000}, {}, 2, 1, 255},
        {"a drag moves", 0, 134, {{170, 10}}, true, {0x1000}, {0x1001}, 3, 2, 163},
        {"a drag past the left end clamps", 0, 6, {{-50, 10}}, true, {0x1000}, {0x1001}, 2, 0, 0},
        {"a drag past the right end clamps", 0, 6, {{900, 10}}, true, {0x1000}, {0x1001}, 2, 0, 255},
        {"dragged far below, a third stop goes", 0, 134, {{134, 51}}, true, {0x1000}, {0x1001}, 2, 1, 255},
        {"dragged above, a third stop goes", 0, 134, {{134, -1}}, true, {0x1000}, {0x1001}, 2, 1, 255},
        {"moved, then dragged off: both reported", 0, 134, {{150, 10}, {150, 60}}, true, {0x1000},
         {0x1001, 0x1001}, 2, 1, 255},
        {"20 pixels below still counts as on", 0, 134, {{134, 50}}, true, {0x1000}, {0x1001}, 3, 2, 127},
        {"with two stops a stop stays", 0, 262, {{262, 80}}, true, {0x1000}, {}, 2, 1, 255},
    };
    for (const Case& c : cases) {
        CGradientStopList stops = FreshStops();
        // Six extra stops fill the list to eight. Those nearest to the press at 150 lie at x = 126
        // and 166, so the press hits none of them and is refused as an addition.
        for (int i = 0; i < c.extraStops; ++i) stops.AddStop(40 * (i + 1));
        std::vector<int> codes;
        EXPECT_EQ(stops.Press(c.pressX, codes), c.accepted) << c.name;
        EXPECT_EQ(codes, c.pressCodes) << c.name;
        // Cleared so that the codes compared after Release are its own and not those left by
        // Press.
        codes.clear();
        // Drag takes no code list: whatever it changes is held back until Release reports it.
        for (const Move& m : c.moves) stops.Drag(m.x, m.y);
        // Also called after a refused press, where it has to report nothing and leave no drag
        // running.
        stops.Release(codes);
        EXPECT_EQ(codes, c.releaseCodes) << c.name;
        EXPECT_EQ(stops.Count(), c.count) << c.name;
        EXPECT_EQ(stops.GetSelectedStop(), c.selected) << c.name;
        // The check for a negative selection comes first, because -1 cast to std::size_t would
        // index far outside the stops.
        if (c.selectedRatio >= 0 && stops.GetSelectedStop() >= 0)
            EXPECT_EQ(stops.Stops()[std::size_t(stops.GetSelectedStop())].ratio, c.selectedRatio) << c.name;
        EXPECT_FALSE(stops.IsDragging()) << c.name;
    }
}

// Follows one added stop through its blend, out to a gradient and back into a second list, then
// checks the selection after removals.
TEST(GradientStops, AnAddedStopTakesTheBlendAndGradientsRoundTrip) {
    CGradientStopList stops = FreshStops();
    std::vector<int> codes;
    // x = 134 lies halfway between black and white and hits neither, so the press adds a stop at
    // ratio 127.
    ASSERT_TRUE(stops.Press(6 + 128, codes));
    stops.Release(codes);
    // The new stop is at index 2, after white, although its ratio lies between the other two.
    const CColor mid = stops.Stops()[2].color;
    // The blend at ratio 127 is about 127 in each channel; the tolerance of 2 leaves room for
    // rounding, while the equal channels below show it is a true grey.
    EXPECT_NEAR(mid.r, 128, 2);
    EXPECT_EQ(mid.r, mid.g);
    EXPECT_EQ(mid.g, mid.b);
    EXPECT_EQ(mid.a, 255);
    // Out to a gradient: sorted by ratio there; back in, in that order.
    CRenderLinearGradient gradient;
    // Sorting moves the added stop from index 2 in the list to index 1 in the gradient. The loaded
    // list keeps that sorted order, so its index 1 holds `mid`.
    stops.GetGradient(gradient);
    ASSERT_EQ(gradient.GetStops().size(), 3u);
    EXPECT_EQ(gradient.GetStops()[1].ratio, 127);
    CGradientStopList loaded;
    loaded.SetGradient(gradient);
    ASSERT_EQ(loaded.Count(), 3);
    EXPECT_EQ(loaded.Stops()[1].color, mid);
    EXPECT_EQ(loaded.GetSelectedStop(), 0);
    // Removing selects the stop before.
    loaded.SelectStop(2);
    loaded.RemoveStop(2);
    EXPECT_EQ(loaded.GetSelectedStop(), 1);
    // There is no stop before the first one, so the selection stays at 0 and does not fall to -1.
    loaded.RemoveStop(0);
    EXPECT_EQ(loaded.GetSelectedStop(), 0);
}

TEST(GradientBar, TheBarShowsTheRenderersColoursAndTheWidgetReportsClicks) {
    App();
    CStaticLinearGradientFill bar;
    // The same size as FreshStops uses, so x = 134 again means ratio 127 and adds a stop when
    // pressed.
    bar.resize(268, 30);
    bar.show();
    CRenderLinearGradient red;
    red.AddStop(CColor(255, 0, 0, 255), 0);
    red.AddStop(CColor(0, 0, 255, 255), 255);
    bar.SetGradient(red);
    // A fixed pixel format makes pixel() return plain RGB values that can be compared with the
    // colours computed from the stops.
    const QImage shot = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const CGradientStopList& stops = bar.GetStops();
    // Columns from near the left end to near the right, all inside the bar, which runs from x = 6
    // to 262. The tolerance of 4 allows for the renderer's own interpolation.
    for (int x : {10, 70, 134, 200, 255}) {
        const CColor expected = stops.ColorAt(x);
        EXPECT_LE(ChannelDistance(shot.pixel(x, 10), qRgb(expected.r, expected.g, expected.b)), 4) << x;
    }
    // The spy starts after SetGradient, so it counts just the notifications caused by the mouse.
    QSignalSpy spy(&bar, &CStaticLinearGradientFill::notify);
    // y = 25 is within the 30-pixel client area, so the stop is not pulled off. The press adds and
    // selects, the move is silent, and the release reports the change: two notifications for three
    // events.
    SendMouse(&bar, QEvent::MouseButtonPress, {134, 25}, Qt::LeftButton);
    SendMouse(&bar, QEvent::MouseMove, {150, 25}, Qt::LeftButton);
    SendMouse(&bar, QEvent::MouseButtonRelease, {150, 25}, Qt::NoButton);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toInt(), kGradientStopSelected);
    EXPECT_EQ(spy.at(1).at(0).toInt(), kGradientStopsChanged);
    EXPECT_EQ(bar.GetStops().Count(), 3);
    EXPECT_EQ(bar.GetSelectedStop(), 2);
}

// A cell is grey when x / 6 + y / 6 is even. (18, 13) gives 3 + 2 = 5 and is white; (12, 12) gives
// 4 and is grey. The 20 by 14 size is no multiple of 6, so cells cut off at the right and bottom
// edges are covered too.
TEST(Checkerboard, CellsOfSixAlternateGreyAndWhite) {
    const QImage board = MakeCheckerboard(20, 14);
    const struct {
        int x, y;
        QRgb colour;
    } cells[] = {{0, 0, kCheckerGrey},  {5, 5, kCheckerGrey},   {6, 0, 0xFFFFFFFF}, {0, 6, 0xFFFFFFFF},
                 {6, 6, kCheckerGrey},  {12, 0, kCheckerGrey},  {18, 13, 0xFFFFFFFF}, {12, 12, kCheckerGrey}};
    for (const auto& cell : cells) EXPECT_EQ(board.pixel(cell.x, cell.y), cell.colour) << cell.x << "," << cell.y;
}

TEST(ColorSwatch, NoColourShowsTheCheckerboardAndAlphaBlendsOverIt) {
    App();
    CAlphaColorSwatch swatch;
    // All bits set means no colour at all, not opaque white: the swatch must equal the bare
    // checkerboard.
    swatch.SetColor(0xFFFFFFFFu);
    EXPECT_EQ(swatch.Compose(12, 12), MakeCheckerboard(12, 12));
    // Red sits in the lowest byte here, the reverse of a QRgb, where 0x0000FF would be blue.
    swatch.SetColor(0x0000FF);  // red
    swatch.SetAlpha(128);
    // At alpha 128 the background keeps 127 / 255 of its value. Over white, green is 255 * 127 /
    // 255 = 127. Over grey 192, red comes to about 223.6 and green to about 95.6, hence 223 and
    // 96.
    const QImage half = swatch.Compose(12, 12);
    EXPECT_EQ(half.pixel(6, 0), qRgb(255, 127, 127));  // over white
    EXPECT_EQ(half.pixel(0, 0), qRgb(223, 96, 96));    // over grey 192
    swatch.SetAlpha(255);
    EXPECT_EQ(swatch.Compose(12, 12).pixel(0, 0), qRgb(255, 0, 0));
}

// Follows one preview through several fills. The build count tells a repaint from the cache apart
// from a new rendering, which the pixels alone could not show.
TEST(FillPreview, CachesUntilANewFillOrSizeAndKeepsTheFillAlive) {
    App();
    CStaticFillStyle preview;
    preview.resize(40, 20);
    CRenderSolidFill* fill = new CRenderSolidFill(CColor(0, 0, 255, 128));
    preview.SetFillStyle(fill);
    // The preview holds the one counted reference, so the test neither deletes this fill nor
    // touches it after another one is set.
    EXPECT_EQ(fill->GetRefCount(), 1);
    // The same fill again stays alive.
    preview.SetFillStyle(fill);
    // Releasing the old fill before taking the new one would drop the count to zero and destroy
    // the very object being set.
    EXPECT_EQ(fill->GetRefCount(), 1);
    QImage first = preview.grab().toImage();
    // A second paint with the same fill and size has to come from the cache, so the count stays at
    // 1.
    preview.grab();
    EXPECT_EQ(preview.GetBuildCount(), 1);
    // Half blue over the checkerboard: the cells still show.
    EXPECT_NE(first.pixel(0, 0), first.pixel(6, 0));
    // Over a grey cell of 192, half-transparent blue pulls red down to about 96 and lifts blue to
    // about 223, so both comparisons hold with a wide margin.
    EXPECT_LT(qRed(first.pixel(0, 0)), 192);
    EXPECT_GT(qBlue(first.pixel(0, 0)), 192);
    preview.resize(50, 20);
    preview.grab();
    EXPECT_EQ(preview.GetBuildCount(), 2);
    CRef<CRenderFill> other(new CRenderSolidFill(CColor(0, 255, 0, 255)));
    preview.SetFillStyle(other.Get());
    const QImage green = preview.grab().toImage();
    EXPECT_EQ(preview.GetBuildCount(), 3);
    // The mask drops the alpha byte. An opaque fill must leave nothing of the checkerboard.
    EXPECT_EQ(green.pixel(10, 10) & 0xFFFFFF, 0x00FF00u);
    // The caller's gradient keeps its own matrix.
    CRef<CRenderLinearGradient> gradient(new CRenderLinearGradient());
    gradient->AddStop(CColor(0, 0, 0, 255), 0);
    gradient->AddStop(CColor(255, 255, 255, 255), 255);
    // Fitting the ramp to the preview needs a matrix of its own. The copy taken here shows that
    // the caller's object comes back unchanged although the ramp visibly runs from left to right.
    const CAffineMatrix before = gradient->GetMatrix();
    preview.SetFillStyle(gradient.Get());
    const QImage ramp = preview.grab().toImage();
    EXPECT_TRUE(gradient->GetMatrix() == before);
    EXPECT_LT(qRed(ramp.pixel(2, 10)), qRed(ramp.pixel(47, 10)));

    // The repeated rows of a linear gradient are the rows the whole
    // rectangle gives, alpha over both checkerboard bands included.
    CRef<CRenderLinearGradient> seeThrough(new CRenderLinearGradient());
    seeThrough->AddStop(CColor(255, 0, 0, 60), 0);
    seeThrough->AddStop(CColor(0, 0, 255, 220), 255);
    // One canvas serves both renderings, so the second must not depend on what the first left
    // behind.
    CRasterCanvas canvas;
    // The shortcut under test; the full rendering over the same checkerboard below is what it has
    // to match.
    const QImage rows = RenderFillPreview(canvas, *seeThrough.Get(), 50, 40);
    const QImage checker = MakeCheckerboard(50, 40);
    RenderFillOnCanvas(canvas, *seeThrough.Get(), 50, 40, &checker);
    // Keeps the 50 by 40 area that was asked for, as a deep copy that no longer depends on the
    // canvas.
    const QImage whole = CanvasImage(canvas).copy(0, 0, 50, 40);
    // Compares all 2000 pixels. The checkerboard changes its row pattern every 6 lines, so 40 rows
    // cross both patterns several times. The ASSERT ends the test at the first mismatch and spares
    // a flood of failures.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_LE(ChannelDistance(rows.pixel(x, y), whole.pixel(x, y)), 1) << x << "," << y;
}

// The build count must stand still on a plain repaint and rise by one after a clear and after a
// resize.
TEST(ShapePreview, DrawsAgainAfterAResizeOrAClear) {
    App();
    CStaticShapePreview preview;
    preview.resize(30, 30);
    const QImage framed = preview.grab().toImage();
    preview.grab();
    EXPECT_EQ(preview.GetBuildCount(), 1);
    // The corner belongs to the frame, drawn in the palette's highlight colour; the middle, with
    // no shape set, is white.
    EXPECT_EQ(framed.pixel(0, 0), preview.palette().color(QPalette::Highlight).rgb());
    EXPECT_EQ(framed.pixel(15, 15), qRgb(255, 255, 255));
    preview.ClearPreview();
    preview.grab();
    EXPECT_EQ(preview.GetBuildCount(), 2);
    preview.resize(40, 30);
    preview.grab();
    EXPECT_EQ(preview.GetBuildCount(), 3);
}

TEST(BitmapStaticButton, AReleaseOutsideSendsNothing) {
    App();
    CBitmapStaticButton button;
    button.resize(20, 20);
    QSignalSpy clicks(&button, &CBitmapStaticButton::clicked);
    // A move with the left button held sets the pressed state even though no press came first.
    SendMouse(&button, QEvent::MouseMove, {5, 5}, Qt::LeftButton);
    EXPECT_TRUE(button.IsPressed());
    // x = 30 lies outside the 20-pixel button, so this release ends the gesture without a click.
    SendMouse(&button, QEvent::MouseButtonRelease, {30, 5}, Qt::NoButton);
    EXPECT_EQ(clicks.count(), 0);
    SendMouse(&button, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
    SendMouse(&button, QEvent::MouseButtonRelease, {5, 5}, Qt::NoButton);
    EXPECT_EQ(clicks.count(), 1);
}

// Grey lifts the range: black becomes 85 while white stays 255. The channels do not weigh the
// same, since (240, 10, 250) has the higher average yet comes out darker than (100, 150, 200).
// Brightening adds 20 to each channel and stops at 255, so 240 and 250 both end there. The key
// colour survives the grey filter but not the brightening, where its green becomes 20.
TEST(PictureFilters, GreyAndBrightenedPixels) {
    const struct {
        QRgb in;
        QRgb grey;
        QRgb light;  // +20
    } rows[] = {
        {qRgb(0, 0, 0), qRgb(85, 85, 85), qRgb(20, 20, 20)},
        {qRgb(255, 255, 255), qRgb(255, 255, 255), qRgb(255, 255, 255)},
        {qRgb(100, 150, 200), qRgb(179, 179, 179), qRgb(120, 170, 220)},
        {qRgb(240, 10, 250), qRgb(153, 153, 153), qRgb(255, 30, 255)},
        {kPictureKey, kPictureKey, qRgb(255, 20, 255)},
    };
    // One pixel per row of the table, so index i means the same in the source, both results and
    // the expected values.
    QImage source(int(std::size(rows)), 1, QImage::Format_ARGB32);
    for (int i = 0; i < source.width(); ++i) source.setPixel(i, 0, rows[i].in);
    const QImage grey = CreateGrayBitmap(source);
    const QImage light = CreateBrightenedBitmap(source, 20);
    for (int i = 0; i < source.width(); ++i) {
        EXPECT_EQ(grey.pixel(i, 0), rows[i].grey) << i;
        EXPECT_EQ(light.pixel(i, 0), rows[i].light) << i;
    }
    // No picture in, no picture out: a null image must pass through without its pixels being read.
    EXPECT_TRUE(CreateGrayBitmap(QImage()).isNull());
}

TEST(TransparentButton, PicturesToggleAndTheKeyShowsTheBackground) {
    App();
    QWidget parent;
    QPalette back = parent.palette();
    // A colour with three different channels, low enough that adding 20 does not clamp; a swapped
    // channel or a wrong brightening would show.
    back.setColor(QPalette::Window, QColor(10, 100, 200));
    parent.setPalette(back);
    parent.resize(100, 100);
    auto* button = new CTransparentBtn(&parent);
    button->setGeometry(10, 10, 24, 24);
    parent.show();
    // A missing picture leaves the button without one.
    EXPECT_FALSE(button->LoadBitmap(99999));
    EXPECT_TRUE(button->GetImage().isNull());
    EXPECT_TRUE(button->LoadBitmap(4363));
    // Loading a picture also prepares its grey version.
    EXPECT_FALSE(button->GetGrayImage().isNull());
    // A magenta picture: the parent's background shows through in every
    // state, brightened while hovered.
    QImage key(8, 8, QImage::Format_ARGB32);
    key.fill(kPictureKey);
    button->SetImage(key);
    EXPECT_EQ(button->Compose().pixel(12, 12), qRgb(10, 100, 200));
    button->setEnabled(false);
    EXPECT_EQ(button->Compose().pixel(12, 12), qRgb(10, 100, 200));
    button->setEnabled(true);
    // Sent by hand, with the same point in button, window and global coordinates: (5, 5) in a
    // button placed at (10, 10) is (15, 15) in the parent.
    QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
    QApplication::sendEvent(button, &enter);
    EXPECT_TRUE(button->IsHover());
    // The background shown through the key is brightened as well, by 20 per channel: (10, 100,
    // 200) becomes (30, 120, 220).
    EXPECT_EQ(button->Compose().pixel(12, 12), qRgb(30, 120, 220));

    // An ordinary button keeps what the owner set; a toggle button is
    // checked by a release inside and cleared by one outside.
    button->click();
    EXPECT_FALSE(button->isChecked());
    button->SetToggle(true);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(button->isChecked());
    // The button is checked at this point. (60, 60) is outside its 24 by 24 area, so the release
    // clears the state instead of leaving it as it was.
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    EXPECT_FALSE(button->isChecked());
    button->SetChecked(true, true);
    EXPECT_TRUE(button->isChecked());
    // A double click counts as a second click.
    button->SetToggle(false);
    // Created after the earlier clicks, so the count starts at zero here.
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Qt delivers a quick second press as a double-click event in place of a press. The button has
    // to arm on it, or the release that follows would give no click.
    SendMouse(button, QEvent::MouseButtonDblClick, {5, 5}, Qt::LeftButton);
    SendMouse(button, QEvent::MouseButtonRelease, {5, 5}, Qt::NoButton);
    EXPECT_EQ(clicks.count(), 2);
}

TEST(TextLabel, FontsStylesAndAutoSize) {
    App();
    QWidget parent;
    auto* label = new CTextLabel(&parent);
    // Placed away from the origin so that a refit which also moved the label would be noticed
    // below.
    label->move(7, 9);
    label->setText(QStringLiteral("Hello"));
    const QSize fitted = label->size();
    // Auto-size means the bounding box of the text plus 2 pixels in each direction, measured with
    // the label's own font.
    EXPECT_EQ(fitted, QFontMetrics(label->MakeFont()).boundingRect(QRect(0, 0, 4096, 4096), 0, "Hello").size() +
                          QSize(2, 2));
    label->setText(QStringLiteral("Hello, wider world"));
    EXPECT_GT(label->width(), fitted.width());
    EXPECT_EQ(label->pos(), QPoint(7, 9));
    // A face of 32 bytes is refused, 31 taken.
    const QString face = label->MakeFont().family();
    EXPECT_FALSE(label->SetFontName(QString(32, QChar('x'))));
    EXPECT_EQ(label->MakeFont().family(), face);
    EXPECT_TRUE(label->SetFontName(QString(31, QChar('x'))));
    EXPECT_EQ(label->MakeFont().family(), QString(31, QChar('x')));
    // Auto-size off, then on again: nothing resizes until text or font change.
    label->ModifyStyle(CTextLabel::kAutoSize, 0);
    label->resize(3, 3);
    // The first argument lists the styles to remove, the second those to add. Setting the flag
    // again does not measure the text, so the label stays at 3 by 3.
    label->ModifyStyle(0, CTextLabel::kAutoSize);
    EXPECT_EQ(label->size(), QSize(3, 3));
    // Bold changes the font, and that triggers the refit which the style change alone did not.
    label->SetBold(true);
    EXPECT_TRUE(label->MakeFont().bold());
    EXPECT_GT(label->width(), 3);
    EXPECT_TRUE(label->GetLabelStyle() & CTextLabel::kBold);
    // Size in points at the screen's resolution.
    label->SetFontSize(72);
    EXPECT_EQ(label->MakeFont().pixelSize(), int(std::lround(label->screen()->logicalDotsPerInchY())));
}

// Without a button held, a move onto the link takes the mouse capture, and a move off it gives the
// capture back along with the plain colour.
TEST(LinkLabel, HoverCapturesAndTheClickReleasesFirst) {
    App();
    QWidget parent;
    parent.resize(200, 100);
    auto* link = new CLinkLabel(&parent);
    link->setText(QStringLiteral("Visit"));
    link->move(10, 10);
    parent.show();
    EXPECT_EQ(link->GetTextColor(), QColor(0, 0, 192));
    EXPECT_TRUE(link->MakeFont().underline());
    SendMouse(link, QEvent::MouseMove, {2, 2}, Qt::NoButton);
    EXPECT_TRUE(link->IsHovering());
    EXPECT_TRUE(link->IsCaptured());
    EXPECT_EQ(link->GetTextColor(), QColor(0, 0, 255));
    // A point outside the label reaches it in practice because it holds the capture; without that
    // it could miss the pointer leaving and stay highlighted.
    SendMouse(link, QEvent::MouseMove, {-20, 2}, Qt::NoButton);
    EXPECT_FALSE(link->IsHovering());
    EXPECT_FALSE(link->IsCaptured());
    EXPECT_EQ(link->GetTextColor(), QColor(0, 0, 192));
    // Back in, then a click: the grab is gone before the owner hears.
    SendMouse(link, QEvent::MouseMove, {2, 2}, Qt::NoButton);
    // Starts as true, so the check at the end fails as well when the signal never arrives.
    bool capturedAtClick = true;
    QObject::connect(link, &CLinkLabel::clicked, [&] { capturedAtClick = link->IsCaptured(); });
    // The press alone sends the click; no release is needed.
    SendMouse(link, QEvent::MouseButtonPress, {2, 2}, Qt::LeftButton);
    EXPECT_FALSE(capturedAtClick);
}

TEST(WebsitePanel, TheLinkHandsItsOpenerTheAddressAndStaysCentredUnderTheParagraph) {
    App();
    CWebsitWnd panel;
    std::vector<QString> opened;
    // Replaces the opener with one that records the address, so the click can be checked without
    // opening anything.
    panel.SetOpener([&](const QString& address) { opened.push_back(address); });
    // One tall and one wide size: the paragraph starts at 400 / 4 = 100 and 300 / 4 = 75. Resizing
    // the same panel shows that the positions are worked out anew.
    for (QSize size : {QSize(240, 400), QSize(400, 300)}) {
        panel.resize(size);
        panel.show();
        QApplication::processEvents();
        const QRect paragraph = panel.ParagraphRect();
        EXPECT_EQ(paragraph.top(), size.height() / 4);
        const QRect link = panel.GetLink()->geometry();
        // QRect::bottom() is the last row inside the rectangle, so the + 1 steps to the first row
        // below the paragraph before the gap is added.
        EXPECT_EQ(link.top(), paragraph.bottom() + 1 + CWebsitWnd::kLinkGap);
        // The link's middle lies 15 pixels right of the panel's, at 135 for a width of 240 and 215
        // for 400; the tolerance of 2 takes up the halving of odd widths.
        EXPECT_NEAR(link.left() + link.width() / 2, size.width() / 2 + 15, 2);
    }
    EXPECT_EQ(panel.GetLink()->text(), QStringLiteral("Visit Resource"));
    QTest::mouseClick(panel.GetLink(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], CWebsitWnd::DownloadAddress());
    EXPECT_TRUE(opened[0].startsWith(QStringLiteral("https://")));
    // A placeholder address: no domain this project does not own.
    EXPECT_TRUE(QUrl(opened[0]).host().endsWith(QStringLiteral(".example.org"))) << opened[0].toStdString();
}

}  // namespace
