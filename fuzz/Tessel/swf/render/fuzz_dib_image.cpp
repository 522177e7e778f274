// Packed DIBs, PNG and JPEG data from the input through the rasteriser's
// image sources (the first byte picks the source), then drawn through a
// clamped and a tiled bitmap paint.

#include "Tessel/swf/render/image_source.h"
#include "Tessel/swf/render/raster_canvas.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t* body = data + 1;
    const std::size_t length = size - 1;
    std::unique_ptr<CImageSource> source;
    CJpegImageSource* jpeg = nullptr;
    switch (data[0] % 3) {
    case 0: source = std::make_unique<CDibImageSource>(body, length); break;
    case 1: source = std::make_unique<CPngImageSource>(body, length); break;
    default:
        // The raw pointer only serves the SetMemory call, which the base type is not used for;
        // source owns the object. The second range is the first half of the same bytes, 50 of 101.
        jpeg = new CJpegImageSource;
        source.reset(jpeg);
        jpeg->SetMemory(body, length, body, length / 2);
    }
    CRef<CRenderBitmap> bitmap(new CRenderBitmap);
    // Load's result and HasBits must agree both ways: a failed load may leave no bits behind, and
    // a successful one must have them.
    if (!bitmap->Load(*source)) {
        if (bitmap->HasBits()) std::abort();
        return 0;
    }
    if (!bitmap->HasBits()) std::abort();
    // Keeps each run short: 256 x 256 is still drawn, 257 x 256 is not. Widening before the
    // product keeps it from overflowing int.
    if (std::size_t(bitmap->GetWidth()) * bitmap->GetHeight() > (std::size_t{1} << 16)) return 0;
    CRasterCanvas canvas(16, 16);
    CRenderFillArray fills;
    auto* clamped = new CRenderClampedBitmapFill(bitmap.Get());
    clamped->SetMatrix(CAffineMatrix(7, 1, -2, 9, -50, 30));
    fills.Add(clamped);
    fills.Add(new CRenderTiledBitmapFill(bitmap.Get()));
    canvas.SetFillStyles(&fills);
    canvas.SetFill0(1);
    canvas.SetFill1(2);
    // The outline closes on its starting point and reaches far beyond the 16 x 16 canvas on every
    // side.
    canvas.MoveTo(-100, -100);
    canvas.LineTo(400, 0);
    canvas.CurveTo(300, 300, 0, 400);
    canvas.LineTo(-100, -100);
    canvas.Render();
    return 0;
}
