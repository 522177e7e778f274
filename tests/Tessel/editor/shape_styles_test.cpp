/*
 * Checks how the editor turns a document's styles and images into the objects the renderer draws
 * with. One test converts fills and a line and reads the paints back through their render types,
 * one runs a table of fills through NormalizeFillStyle, which edits them in place, and one decodes
 * a small image held in memory. The converters and the decoder hand back raw pointers, which the
 * tests put in a CRef wherever an object is expected, so that it is released when the test ends.
 */
#include "Tessel/editor/shape_styles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/shape_element.h"

namespace {

// Takes a new paint or style and releases it at the end of the test.
template <class T>
struct Held {
    explicit Held(T* p) : ref(p) {}
    T* operator->() const { return ref.Get(); }
    T* Get() const { return ref.Get(); }
    CRef<T> ref;
};

TEST(ShapeStyles, GradientsKeepStopsAndMatrix) {
    CFillStyle fill(CFillStyle::kLinearGradient);
    fill.gradient = std::make_unique<CGradient>();
    fill.gradient->AddRecord(std::make_unique<CGradientRecord>(10, CRGBA(255, 0, 0, 128)));
    fill.gradient->AddRecord(std::make_unique<CGradientRecord>(200, CRGBA(0, 0, 255)));
    // The two matrix types order their fields differently: this one lists both scales and then
    // both skews, the render matrix puts the skews between the scales. So 2, 3, 0.5, -0.5 here
    // must come out as 2, 0.5, -0.5, 3 below.
    fill.gradientMatrix = CMatrix(2.0f, 3.0f, 0.5f, -0.5f, 7, 9);
    Held<CRenderFill> paint(FillStyleToShapeFill(fill));
    ASSERT_EQ(paint->GetFillType(), kRenderFillLinearGradient);
    EXPECT_EQ(paint->GetMatrix(), CAffineMatrix(2.0f, 0.5f, -0.5f, 3.0f, 7, 9));
    const auto& stops = static_cast<CRenderGradientFill*>(paint.Get())->GetStops();
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0].color, 0x80FF0000u);
    EXPECT_EQ(stops[1].ratio, 200);

    fill.type = CFillStyle::kRadialGradient;
    Held<CRenderFill> radial(FillStyleToShapeFill(fill));
    EXPECT_EQ(radial->GetFillType(), kRenderFillRadialGradient);
    // The fill still holds its gradient and stops, so the null result can come from nothing but
    // the unknown type.
    fill.type = 6;
    EXPECT_EQ(FillStyleToShapeFill(fill), nullptr);

    CLineStyle line;
    line.width = 60;
    line.color = CRGBA(1, 2, 3, 4);
    Held<CRenderLineStyle> style(LineStyleToRenderLineStyle(line));
    EXPECT_EQ(style->GetWidth(), 60);
    EXPECT_EQ(style->GetColor().GetARGB(), 0x04010203u);
}

TEST(ShapeStyles, NormalisationTable) {
    struct Case {
        int32_t type;
        bool withGradient;
        int32_t expectedType;
    };
    // A type survives when its data is there or when the function does not know it: the radial row
    // has a gradient and stays, the linear row has none and becomes solid, and 9 passes through
    // untouched.
    const Case cases[] = {{CFillStyle::kNone, false, CFillStyle::kSolid},
                          {CFillStyle::kSolid, false, CFillStyle::kSolid},
                          {CFillStyle::kLinearGradient, false, CFillStyle::kSolid},
                          {CFillStyle::kRadialGradient, true, CFillStyle::kRadialGradient},
                          {CFillStyle::kTiledBitmap, false, CFillStyle::kSolid},
                          {CFillStyle::kClippedBitmap, false, CFillStyle::kSolid},
                          {9, false, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CFillStyle fill(c.type);
        fill.color = CRGBA(10, 20, 30);
        if (c.withGradient) fill.gradient = std::make_unique<CGradient>();
        NormalizeFillStyle(fill);
        EXPECT_EQ(fill.type, c.expectedType);
        // A rewritten type also loses its colour to transparent black, while an untouched fill
        // keeps 10, 20, 30.
        const bool changed = c.type != c.expectedType || c.type == CFillStyle::kNone;
        EXPECT_EQ(fill.color, changed ? CRGBA(0, 0, 0, 0) : CRGBA(10, 20, 30));
    }
}

TEST(ShapeStyles, IndexedImagesDecodeThroughTheirPalette) {
    // 2 x 1 pixels, 8 bits, a palette of two entries (B, G, R, reserved).
    const uint8_t bytes[] = {'B', 'M', 66, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,
                             40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0, 4, 0, 0, 0,
                             0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
                             0, 0, 0xFF, 0, 0xFF, 0, 0, 0,  // red, blue
                             1, 0, 0, 0};
    auto data = std::make_unique<uint8_t[]>(sizeof(bytes));
    std::memcpy(data.get(), bytes, sizeof(bytes));
    CImageElement image;
    image.SetImageData(std::move(data), sizeof(bytes), CImageElement::kFormatBmp);
    ASSERT_EQ(image.width, 2);
    CRef<CRenderBitmap> bitmap(DecodeImageBitmap(&image));
    ASSERT_TRUE(bitmap);
    // The palette lists red before blue but the pixels come out blue then red, so a decoder that
    // ignored the indices would fail. The mask leaves the top byte unchecked.
    EXPECT_EQ(bitmap->GetBits()[0] & 0xFFFFFFu, 0x0000FFu);
    EXPECT_EQ(bitmap->GetBits()[1] & 0xFFFFFFu, 0xFF0000u);

    CShapeElement shape;
    EXPECT_EQ(DecodeImageBitmap(&shape), nullptr);
    EXPECT_EQ(DecodeImageBitmap(nullptr), nullptr);
}

}  // namespace
