/*
 * Checks how gradient, bitmap and solid paints turn device coordinates into ARGB pixels, and how
 * the styles and tables that hold them count references. A paint gets its stops, bitmap or matrix
 * first; Prepare then combines these with a colour transform and a device matrix, and sampling
 * follows through CopySpan, BlendSpan or GetColorAt. Spans are given as y, first x, last x with
 * both ends included, so the buffer needs last - first + 1 entries. Objects made with new start
 * without references: the paint, table or CRef that receives one adds a reference, and the last
 * release deletes it.
 */
#include "Tessel/swf/render/render_paint.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Packed as 0xAARRGGBB, the layout the ramps and spans use as well.
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;

// Gradient and bitmap paints prepared with the identity: device units are
// twips and gradient or bitmap units.
template <class Fill>
void PrepareIdentity(Fill& fill) {
    fill.Prepare(CFixedCxform(), CAffineMatrix());
}

// Entry i from 1 upwards holds (i - 1) / 255 of the way from red to blue. Entry 2 is one step
// along, red 254 and blue 1; entry 255 is 254 steps along, red 1 and blue 254, so pure blue is not
// reached.
TEST(GradientRamp, TwoStopsReachTheLastColourOneStepLate) {
    CRenderLinearGradient g;
    g.AddStop(CColor(kRed), 0);
    g.AddStop(CColor(kBlue), 255);
    PrepareIdentity(g);
    const std::uint32_t* ramp = g.GetRamp();
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(ramp[0], kRed);
    EXPECT_EQ(ramp[1], kRed);
    EXPECT_EQ(ramp[2], 0xFFFE0001u);
    EXPECT_EQ(ramp[255], 0xFF0100FEu);  // 254 of 255 steps
}

// One stop fills the whole ramp whatever its ratio. Two stops at the same ratio make a hard edge
// instead of a blend: entries up to and including 50 take the first colour, entries from 51 on the
// second.
TEST(GradientRamp, SingleStopAndEqualRatios) {
    CRenderRadialGradient single;
    single.AddStop(CColor(kGreen), 128);
    PrepareIdentity(single);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(single.GetRamp()[i], kGreen) << i;

    CRenderLinearGradient step;
    step.AddStop(CColor(kRed), 50);
    step.AddStop(CColor(kBlue), 50);
    PrepareIdentity(step);
    EXPECT_EQ(step.GetRamp()[0], kRed);
    EXPECT_EQ(step.GetRamp()[50], kRed);
    EXPECT_EQ(step.GetRamp()[51], kBlue);
    EXPECT_EQ(step.GetRamp()[255], kBlue);
}

// Stops are kept sorted by ratio although they are added as 200, 50, 200. Red must stay ahead of
// blue at 200, because the order of equal ratios decides which colour lies on which side of the
// hard edge.
TEST(GradientRamp, StopsKeepInsertionOrderAmongEqualRatios) {
    CRenderLinearGradient g;
    g.AddStop(CColor(kRed), 200);
    g.AddStop(CColor(kGreen), 50);
    g.AddStop(CColor(kBlue), 200);
    const auto& stops = g.GetStops();
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_EQ(stops[0].ratio, 50);
    EXPECT_EQ(stops[1].color, kRed);
    EXPECT_EQ(stops[2].color, kBlue);

    // A clone copies stops, matrix and transform, not the ramp.
    g.SetMatrix(CAffineMatrix(2, 0, 0, 2, 5, 6));
    // Gives g a ramp before it is cloned; without this the null check on the copy's ramp would
    // prove nothing. The copy needs its own Prepare before it can draw.
    PrepareIdentity(g);
    std::unique_ptr<CRenderLinearGradient> copy(g.Clone());
    EXPECT_EQ(copy->GetStops().size(), 3u);
    EXPECT_EQ(copy->GetMatrix(), g.GetMatrix());
    EXPECT_EQ(copy->GetRamp(), nullptr);
}

TEST(GradientRamp, ColourTransformAppliesToStops) {
    CRenderLinearGradient g;
    g.AddStop(CColor(kRed), 0);
    CFixedCxform half;
    // Multipliers are 16.16 fixed point, so 0x8000 is one half: 255 * 0x8000 >> 16 = 127 = 0x7F.
    // Red stays 0xFF, so the ramp's colours are not multiplied by their alpha.
    half.aMul = 0x8000;
    g.Prepare(half, CAffineMatrix());
    EXPECT_EQ(g.GetRamp()[0], 0x7FFF0000u);
    EXPECT_EQ(g.GetColorAt(0, 0), CColor(0x7FFF0000u));
}

// The linear index maps -16384..16383 onto 0..255, 128 units per entry: x = 0 gives 16384 / 128 =
// 128. Coordinates outside that range clamp to the end entries.
TEST(GradientLookup, LinearAndRadialIndices) {
    CRenderLinearGradient linear;
    linear.AddStop(CColor(kRed), 0);
    linear.AddStop(CColor(kBlue), 255);
    PrepareIdentity(linear);
    EXPECT_EQ(linear.IndexAt(-20000, 0), 0);
    EXPECT_EQ(linear.IndexAt(-16384, 0), 0);
    EXPECT_EQ(linear.IndexAt(0, 0), 128);
    EXPECT_EQ(linear.IndexAt(16383, 0), 255);
    EXPECT_EQ(linear.IndexAt(40000, 0), 255);

    // The radial index grows with the distance from the origin, 64 units per entry: 8192 / 64 =
    // 128. At the rim 16384 / 64 = 256 is one too many and clamps to 255.
    CRenderRadialGradient radial;
    radial.AddStop(CColor(kRed), 0);
    radial.AddStop(CColor(kBlue), 255);
    PrepareIdentity(radial);
    EXPECT_EQ(radial.IndexAt(0, 0), 0);
    EXPECT_EQ(radial.IndexAt(8192, 0), 128);
    EXPECT_EQ(radial.IndexAt(0, -16384), 255);
    EXPECT_EQ(radial.IndexAt(16384, 0), 255);
    // The squares add up to 8e18, far beyond 32 bits but still within a signed 64-bit integer.
    EXPECT_EQ(radial.IndexAt(2000000000, 2000000000), 255);

    // A span samples like single lookups, one step of x per sample.
    std::vector<std::uint32_t> span(3);
    // The span straddles x = 8192, where entry 128 begins, so a start or step that is off by one
    // shows up.
    radial.CopySpan(0, 8191, 8193, span.data());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(span[i], radial.GetColorAt(8191 + i, 0).GetARGB());
}

// A paint with no ramp leaves the caller's buffer as it was instead of writing transparent pixels,
// while a single lookup returns transparent black.
TEST(GradientLookup, WithoutStopsOrRampNothingIsDrawn) {
    CRenderLinearGradient g;
    std::vector<std::uint32_t> span(2, 0x12345678);
    g.CopySpan(0, 0, 1, span.data());
    EXPECT_EQ(span[0], 0x12345678u);
    EXPECT_EQ(g.GetColorAt(0, 0), CColor(0, 0, 0, 0));
}

// A 4 x 2 bitmap whose pixel (column, image row from the top) is
// 0xFF000000 | row << 8 | column.
CRenderBitmap* MakeBitmap(int width, int height) {
    // Returned without a reference, so the caller must hand it to a paint or a CRef. Rows are
    // stored bottom-up: in a bitmap of height 2, image row 0 goes to stored row 1.
    auto* bitmap = new CRenderBitmap;
    std::vector<std::uint32_t> bits(std::size_t(width) * height);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) bits[std::size_t(height - 1 - r) * width + c] = 0xFF000000u | r << 8 | c;
    bitmap->SetBits(std::move(bits), width, height);
    return bitmap;
}

// One image pixel per canvas pixel: bitmap pixels to twips x20 (shifted by
// the given twips), twips to quarter pixels x0.2.
template <typename Fill>
void PrepareAtPixelScale(Fill& fill, float dx = 0, float dy = 0) {
    // The two scales multiply to 20 * 0.2 = 4, so an image pixel spans four quarter samples. A
    // shift of 10 twips is 2 quarter samples, half a canvas pixel.
    fill.SetMatrix(CAffineMatrix(20, 0, 0, 20, dx, dy));
    fill.Prepare(CFixedCxform(), CAffineMatrix(0.2f, 0, 0, 0.2f, 0, 0));
}

// The paint of each pixel from first to last on pixel row `row` (all four
// quarter samples of a pixel must agree).
template <typename Fill>
std::vector<std::uint32_t> PixelRow(const Fill& fill, int row, int first, int last) {
    std::vector<std::uint32_t> samples(std::size_t(4) * (last - first + 1));
    // Row 1, pixel 2 reads quarter row 6 at x = 8..11. The first and fourth samples of each group
    // are compared, so a paint has to give one colour per canvas pixel even where it mixes image
    // pixels.
    fill.CopySpan(4 * row + 2, 4 * first, 4 * last + 3, samples.data());
    std::vector<std::uint32_t> pixels;
    for (std::size_t i = 0; i < samples.size(); i += 4) {
        EXPECT_EQ(samples[i], samples[i + 3]) << "pixel " << first + int(i / 4);
        pixels.push_back(samples[i]);
    }
    return pixels;
}

TEST(BitmapPaint, ImagePixelsLandOnCanvasPixelsAndClampOrRepeatOutside) {
    // Pixel (column, row from the top) of the 4 x 2 image is row << 8 | column.
    CRenderClampedBitmapFill clamped(MakeBitmap(4, 2));
    PrepareAtPixelScale(clamped);
    // Columns -2 and -1 repeat column 0, and columns 4 and 5 repeat column 3. Rows clamp alike:
    // row 9 reads image row 1 and row -5 reads row 0.
    EXPECT_EQ(PixelRow(clamped, 0, -2, 5), (std::vector<std::uint32_t>{0xFF000000, 0xFF000000, 0xFF000000, 0xFF000001,
                                                                        0xFF000002, 0xFF000003, 0xFF000003,
                                                                        0xFF000003}));
    EXPECT_EQ(PixelRow(clamped, 1, 2, 2), (std::vector<std::uint32_t>{0xFF000102}));
    EXPECT_EQ(PixelRow(clamped, 9, 2, 2), (std::vector<std::uint32_t>{0xFF000102}));
    EXPECT_EQ(PixelRow(clamped, -5, -5, -5), (std::vector<std::uint32_t>{0xFF000000}));
    EXPECT_EQ(clamped.GetFillType(), kRenderFillClampedBitmap);

    // The tiled image repeats with its own period, starting at its origin.
    CRenderTiledBitmapFill tiled(MakeBitmap(4, 2));
    PrepareAtPixelScale(tiled);
    // Wrapping has to work for negative coordinates too: column -1 reads column 3 and row -1 reads
    // row 1, where a plain remainder would give a negative index.
    EXPECT_EQ(PixelRow(tiled, 1, -1, 4), (std::vector<std::uint32_t>{0xFF000103, 0xFF000100, 0xFF000101, 0xFF000102,
                                                                      0xFF000103, 0xFF000100}));
    EXPECT_EQ(PixelRow(tiled, 2, 0, 0), (std::vector<std::uint32_t>{0xFF000000}));
    EXPECT_EQ(PixelRow(tiled, -1, 0, 0), (std::vector<std::uint32_t>{0xFF000100}));
    EXPECT_EQ(tiled.GetFillType(), kRenderFillTiledBitmap);
}

TEST(BitmapPaint, PixelsBetweenImagePixelCentresAreMixed) {
    // A black and a white image pixel side by side, the image shifted by half
    // a canvas pixel: the centre of canvas pixel 1 lies halfway between them.
    auto* bitmap = new CRenderBitmap;
    bitmap->SetBits({0xFF000000u, 0xFFFFFFFFu}, 2, 1);
    CRenderClampedBitmapFill clamped(bitmap);
    PrepareAtPixelScale(clamped, 10, 0);
    // In twips the shifted image pixel centres lie at 20 and 40, the canvas pixel centres at 10,
    // 30 and 50. The middle one gets half of each, 127.5 cut to 0x7F; the outer two lie beyond the
    // image centres and clamp to pure black and white.
    EXPECT_EQ(PixelRow(clamped, 0, 0, 2), (std::vector<std::uint32_t>{0xFF000000, 0xFF7F7F7F, 0xFFFFFFFF}));

    // Tiled, the edge between the last and the first pixel mixes too.
    CRenderTiledBitmapFill tiled(bitmap);
    PrepareAtPixelScale(tiled, 10, 0);
    // With a period of two pixels, every canvas centre lies halfway between a black and a white
    // one, so no pure colour is left.
    EXPECT_EQ(PixelRow(tiled, 0, 0, 2), (std::vector<std::uint32_t>{0xFF7F7F7F, 0xFF7F7F7F, 0xFF7F7F7F}));

    // Rows mix the same way: a white row over a black one, shifted half a pixel down.
    auto* rows = new CRenderBitmap;
    rows->SetBits({0xFF000000u, 0xFFFFFFFFu}, 1, 2);  // stored bottom-up: white on top
    CRenderClampedBitmapFill vertical(rows);
    PrepareAtPixelScale(vertical, 0, 10);
    EXPECT_EQ(PixelRow(vertical, 0, 0, 0), (std::vector<std::uint32_t>{0xFFFFFFFF}));
    EXPECT_EQ(PixelRow(vertical, 1, 0, 0), (std::vector<std::uint32_t>{0xFF7F7F7F}));
    EXPECT_EQ(PixelRow(vertical, 2, 0, 0), (std::vector<std::uint32_t>{0xFF000000}));
}

// With one pixel, width - 1 and height - 1 are both zero and there is no neighbour to mix with.
// Coordinates on either side of the image must still yield that pixel.
TEST(BitmapPaint, OnePixelBitmapsSampleWithoutDividingByZero) {
    CRenderBitmap* bitmap = MakeBitmap(1, 1);
    CRenderTiledBitmapFill tiled(bitmap);
    CRenderClampedBitmapFill clamped(bitmap);
    PrepareIdentity(tiled);
    PrepareIdentity(clamped);
    for (int x : {-7, 0, 1, 9}) {
        EXPECT_EQ(tiled.GetColorAt(x, x), CColor(0xFF000000u));
        EXPECT_EQ(clamped.GetColorAt(x, -x), CColor(0xFF000000u));
    }
    std::vector<std::uint32_t> span(3);
    tiled.CopySpan(5, -1, 1, span.data());
    EXPECT_EQ(span, (std::vector<std::uint32_t>(3, 0xFF000000u)));
}

TEST(BitmapPaint, TransformIsAppliedAndEmptyBitmapsDrawNothing) {
    CRenderClampedBitmapFill fill(MakeBitmap(2, 1));
    CFixedCxform toRed;
    // Add terms are 16.16 as well, so this adds a full 255 to red: column 1 goes from 0xFF000001
    // to 0xFFFF0001.
    toRed.rAdd = 255 << 16;
    fill.Prepare(toRed, CAffineMatrix());
    std::vector<std::uint32_t> span(1);
    fill.CopySpan(0, 1, 1, span.data());
    EXPECT_EQ(span[0], 0xFFFF0001u);

    // A bitmap that never received bits behaves like a gradient without stops: the span keeps its
    // 7 and the lookup is transparent black.
    CRenderTiledBitmapFill empty(new CRenderBitmap);
    PrepareIdentity(empty);
    span[0] = 7;
    empty.CopySpan(0, 0, 0, span.data());
    EXPECT_EQ(span[0], 7u);
    EXPECT_EQ(empty.GetColorAt(0, 0), CColor(0, 0, 0, 0));
}

TEST(SolidPaint, PreparedColourAndBlending) {
    CRenderSolidFill fill(CColor(255, 0, 0, 128));
    CFixedCxform t;
    t.gAdd = 10 << 16;
    fill.SetColor(CColor(255, 0, 0, 128));
    fill.Prepare(t, CAffineMatrix());
    // Green becomes 0 + 10 = 0x0A, while the alpha of 128 stays 0x80.
    EXPECT_EQ(fill.GetPreparedColor(), 0x80FF0A00u);
    std::vector<std::uint32_t> span(2, 0xFF0000FF);
    fill.BlendSpan(0, 3, 4, span.data());
    // Red 0 + 255 * 128 >> 8, blue 255 - 128; the alpha byte cleared.
    EXPECT_EQ(span[0] >> 24, 0u);
    EXPECT_EQ(span[0] >> 16 & 0xFF, 127u);
    EXPECT_EQ(span[0] & 0xFF, 127u);
    // Copying overwrites the blended pixels with the prepared colour, alpha included, whatever was
    // there before.
    fill.CopySpan(0, 3, 4, span.data());
    EXPECT_EQ(span[1], 0x80FF0A00u);
    // Zero alpha keeps the destination's colour but still clears its alpha byte.
    EXPECT_EQ(BlendPixel(0xFFFFFFFF, 0xFF123456, 0), 0x00123456u);
}

TEST(StyleTables, OneBasedLookupAndReferences) {
    CRenderFillArray fills;
    auto* solid = new CRenderSolidFill(kRed);
    EXPECT_EQ(fills.Add(solid), 1);
    // A null paint still takes up an index, so later indices stay in step. Looking it up gives
    // null, just as index 0 and indices past the end do.
    EXPECT_EQ(fills.Add(nullptr), 2);
    EXPECT_EQ(solid->GetRefCount(), 1);
    EXPECT_EQ(fills.GetAt(0), nullptr);
    EXPECT_EQ(fills.GetAt(1), solid);
    EXPECT_EQ(fills.GetAt(2), nullptr);
    EXPECT_EQ(fills.GetAt(3), nullptr);
    auto* other = new CRenderSolidFill(kBlue);
    fills.SetAt(2, other);
    fills.SetAt(1, other);  // releases (and deletes) the first paint
    EXPECT_EQ(other->GetRefCount(), 2);
    // Drops both references to the second paint and so deletes it; the raw pointer must not be
    // used afterwards.
    fills.RemoveAll();
    EXPECT_EQ(fills.GetCount(), 0);
}

TEST(StyleTables, LineStyleMakesItsPaintOnceAndClonesShareIt) {
    CRef<CRenderLineStyle> line(new CRenderLineStyle(40, CColor(kGreen)));
    // The style owns the paint and this pointer adds no reference. The paint has to exist before
    // Clone for the copy to share it, which brings the count to 2: one for the style, one for the
    // copy.
    CRenderFill* fill = line->GetFill();
    EXPECT_EQ(line->GetFill(), fill);
    EXPECT_EQ(fill->GetColorAt(0, 0), CColor(kGreen));
    CRef<CRenderLineStyle> copy(line->Clone());
    EXPECT_EQ(copy->GetFill(), fill);
    EXPECT_EQ(copy->GetWidth(), 40);
    EXPECT_EQ(fill->GetRefCount(), 2);

    CRenderLineStyle defaults;
    EXPECT_EQ(defaults.GetWidth(), 20);
    EXPECT_EQ(defaults.GetColor(), CColor(0, 0, 0, 255));
}

TEST(StyleTables, BitmapIsSharedByClonesAndSwapped) {
    CRef<CRenderBitmap> bitmap(MakeBitmap(2, 2));
    CRef<CRenderClampedBitmapFill> fill(new CRenderClampedBitmapFill(bitmap.Get()));
    EXPECT_EQ(bitmap->GetRefCount(), 2);
    {
        CRef<CRenderFill> copy(fill->Clone());
        EXPECT_EQ(bitmap->GetRefCount(), 3);
    }
    EXPECT_EQ(bitmap->GetRefCount(), 2);
    // Setting the bitmap already held must balance its AddRef and Release, leaving one reference
    // for the CRef and one for the paint.
    fill->SetBitmap(bitmap.Get());
    EXPECT_EQ(bitmap->GetRefCount(), 2);
    fill->SetBitmap(nullptr);
    EXPECT_EQ(bitmap->GetRefCount(), 1);
}

// Three threads each make 100000 balanced pairs. The CRef holds its own reference throughout, so
// no Release should reach zero and delete the bitmap midway. Plain, non-atomic counting could lose
// updates and end on another value.
TEST(StyleTables, ReferenceCountsHoldAcrossThreads) {
    CRef<CRenderBitmap> bitmap(new CRenderBitmap);
    auto churn = [&] {
        for (int i = 0; i < 100000; ++i) {
            bitmap->AddRef();
            bitmap->Release();
        }
    };
    std::thread a(churn), b(churn);
    churn();
    // Both threads must finish before the count is read and before the bitmap, captured by
    // reference, goes out of scope.
    a.join();
    b.join();
    EXPECT_EQ(bitmap->GetRefCount(), 1);
}

}  // namespace
