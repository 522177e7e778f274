// Drives the rasteriser with geometry, matrices, clips and styles taken
// from the input, as imported shapes can bring any of them: coordinates
// anywhere in the int32 range, degenerate or huge matrices, fill indices
// beyond the table, zero and huge stroke widths. Checks: no access outside
// the canvas or the scratch tables and no undefined arithmetic
// (sanitizers).

#include "Tessel/swf/render/raster_canvas.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every choice below is drawn from this provider in sequence, so adding, removing or moving a
    // Consume call makes saved inputs decode to a different scene.
    FuzzedDataProvider in(data, size);
    CRasterCanvas canvas(in.ConsumeIntegralInRange(1, 40), in.ConsumeIntegralInRange(1, 40));
    canvas.SetColor(CColor(in.ConsumeIntegral<std::uint32_t>()));
    canvas.Clear();
    CRenderFillArray fills;
    CRenderLineArray lines;
    CRef<CRenderBitmap> bitmap(new CRenderBitmap);
    // The two flags are independent, so the dimensions can be 1 x 1, 2 x 1, 1 x 2 or 2 x 2 against
    // the same two pixel values.
    bitmap->SetBits({0xFF102030, 0x80405060}, in.ConsumeBool() ? 2 : 1, in.ConsumeBool() ? 1 : 2);
    // The floating-point draws span lowest to max of float, so the factors can be huge but are
    // finite.
    auto matrix = [&] {
        return CAffineMatrix(in.ConsumeFloatingPoint<float>(), in.ConsumeFloatingPoint<float>(),
                             in.ConsumeFloatingPoint<float>(), in.ConsumeFloatingPoint<float>(),
                             in.ConsumeIntegral<std::int32_t>(), in.ConsumeIntegral<std::int32_t>());
    };
    fills.Add(new CRenderSolidFill(in.ConsumeIntegral<std::uint32_t>()));
    auto* linear = new CRenderLinearGradient;
    // The two stop positions are drawn separately, so they may coincide or run backwards, such as
    // 200 and then 10.
    linear->AddStop(CColor(0xFFFF0000), in.ConsumeIntegral<std::uint8_t>());
    linear->AddStop(CColor(0x800000FF), in.ConsumeIntegral<std::uint8_t>());
    linear->SetMatrix(matrix());
    fills.Add(linear);
    auto* radial = new CRenderRadialGradient;
    radial->AddStop(CColor(0xFF00FF00), in.ConsumeIntegral<std::uint8_t>());
    radial->SetMatrix(matrix());
    fills.Add(radial);
    auto* tiled = new CRenderTiledBitmapFill(bitmap.Get());
    tiled->SetMatrix(matrix());
    fills.Add(tiled);
    auto* clamped = new CRenderClampedBitmapFill(bitmap.Get());
    clamped->SetMatrix(matrix());
    fills.Add(clamped);
    // This width can be negative or close to the int32 limits; the next one stays within 0 to
    // 2000.
    lines.Add(new CRenderLineStyle(in.ConsumeIntegral<std::int32_t>(), CColor(0xFF000000)));
    lines.Add(new CRenderLineStyle(in.ConsumeIntegralInRange(0, 2000), CColor(0x80FFFFFF)));

    canvas.SetMatrix(matrix());
    canvas.SetLineScale(in.ConsumeIntegralInRange(0, 1000));
    // The four values are unrelated, so the rectangle may be empty or inverted.
    if (in.ConsumeBool())
        canvas.SetClipRect(in.ConsumeIntegral<std::int32_t>(), in.ConsumeIntegral<std::int32_t>(),
                           in.ConsumeIntegral<std::int32_t>(), in.ConsumeIntegral<std::int32_t>());
    // Both tables are passed by address and must stay alive until Render has run.
    canvas.SetFillStyles(&fills);
    canvas.SetLineStyles(&lines);
    // Mixes the full int32 range with small values, since only 2001 of the 2^32 possible values
    // lie within -1000 to 1000 and full-range draws would hardly ever hit them.
    auto coordinate = [&] {
        return in.ConsumeBool() ? in.ConsumeIntegral<std::int32_t>() : in.ConsumeIntegralInRange(-1000, 1000);
    };
    // Picking the operation uses up a byte, so the loop ends. If the input runs out inside an
    // operation, the provider returns range minimums, and coordinate() then gives -1000.
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange(0, 6)) {
        case 0: canvas.MoveTo(coordinate(), coordinate()); break;
        case 1: canvas.LineTo(coordinate(), coordinate()); break;
        case 2: canvas.CurveTo(coordinate(), coordinate(), coordinate(), coordinate()); break;
        // Five fills were added, so -2, -1 and 6 to 8 name no entry; likewise -1 and 3 for the two
        // line styles below.
        case 3: canvas.SetFill0(in.ConsumeIntegralInRange(-2, 8)); break;
        case 4: canvas.SetFill1(in.ConsumeIntegralInRange(-2, 8)); break;
        case 5: canvas.SetLineStyle(in.ConsumeIntegralInRange(-1, 3)); break;
        default:
            // These calls take their colour directly and can come between the path calls, while an
            // outline is still unfinished.
            canvas.HLine(coordinate(), coordinate(), coordinate(), CColor(in.ConsumeIntegral<std::uint32_t>()));
            canvas.RectOutline(coordinate(), coordinate(), coordinate(), coordinate(), CColor(0x80FF00FF));
            canvas.FillRectTwips(coordinate(), coordinate(), coordinate(), coordinate(), CColor(0x40FFFFFF));
            break;
        }
    }
    canvas.Render();
    return 0;
}
