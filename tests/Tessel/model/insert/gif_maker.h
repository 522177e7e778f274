/*
 * Builds GIF files in memory so that reader tests can state exact pixels. MakeGif writes one
 * global palette and then each FrameSpec in turn, with giflib passing its output to a callback
 * that appends to the returned vector. Colours follow a fixed formula, so a test can work out the
 * expected pixel from a palette index alone. Solid makes the common one-colour frame, which tests
 * then adjust.
 */
#pragma once
// Small GIF files written through giflib for the tests: a palette, frames
// with their place, delay, transparency, disposal and interlacing.

#include <gif_lib.h>

#include <cstdint>
#include <vector>

namespace gif_test {

struct FrameSpec {
    int left = 0, top = 0, width = 0, height = 0;
    // width x height palette indices, rows top first.
    std::vector<std::uint8_t> indices;
    // Counted in hundredths of a second, the unit of the GIF format.
    int delay = 0;
    int transparent = NO_TRANSPARENT_COLOR;
    int disposal = DISPOSAL_UNSPECIFIED;
    bool interlace = false;
    // Written without a graphic control extension.
    bool noControl = false;
};

// Palette entry i: i * 10, 255 - i * 10, i (four colours are enough).
inline std::vector<std::uint8_t> MakeGif(int width, int height, const std::vector<FrameSpec>& frames,
                                         int colors = 4) {
    std::vector<std::uint8_t> out;
    int error = 0;
    // giflib keeps the vector's address as UserData and writes through it until EGifCloseFile, so
    // the vector has to stay in place until then.
    GifFileType* gif = EGifOpen(&out,
                                [](GifFileType* file, const GifByteType* data, int length) {
                                    auto* bytes = static_cast<std::vector<std::uint8_t>*>(file->UserData);
                                    bytes->insert(bytes->end(), data, data + length);
                                    // Reporting the full length tells giflib that the write
                                    // succeeded.
                                    return length;
                                },
                                &error);
    if (!gif) return out;
    // Selects the 89a signature, the version that defines graphic control extensions.
    EGifSetGifVersion(gif, true);
    std::vector<GifColorType> palette(static_cast<std::size_t>(colors));
    for (int i = 0; i < colors; ++i)
        palette[static_cast<std::size_t>(i)] = {static_cast<GifByteType>(i * 10), static_cast<GifByteType>(255 - i * 10),
                                                static_cast<GifByteType>(i)};
    // giflib accepts only powers of two as the colour count. Above 25 colours the casts wrap:
    // entry 26 has red 260 - 256 = 4.
    ColorMapObject* map = GifMakeMapObject(colors, palette.data());
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    for (const FrameSpec& frame : frames) {
        if (!frame.noControl) {
            GraphicsControlBlock control{frame.disposal, false, frame.delay, frame.transparent};
            GifByteType block[4];
            const std::size_t length = EGifGCBToExtension(&control, block);
            // A control extension applies to the image that follows it, so it has to be written
            // before the image descriptor.
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block);
        }
        // The null colour map makes the frame use the global palette.
        EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlace, nullptr);
        auto row = [&](int y) {
            EGifPutLine(gif, const_cast<GifPixelType*>(frame.indices.data()) + static_cast<std::size_t>(y) * frame.width,
                        frame.width);
        };
        // giflib stores lines in the order it is given them, so the four interlace passes are made
        // here. With 9 rows the order is 0, 8, 4, 2, 6, 1, 3, 5, 7.
        if (frame.interlace) {
            static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = kStart[pass]; y < frame.height; y += kStep[pass]) row(y);
        } else {
            for (int y = 0; y < frame.height; ++y) row(y);
        }
    }
    // Closing writes the trailer through the callback, so the vector is complete only after this
    // call.
    EGifCloseFile(gif, &error);
    // The screen descriptor took its own copy of the map, so this one is still ours to free.
    GifFreeMapObject(map);
    return out;
}

// A frame filling w x h at (x, y) with one index.
inline FrameSpec Solid(int x, int y, int w, int h, std::uint8_t index, int delay = 0) {
    FrameSpec frame;
    frame.left = x;
    frame.top = y;
    frame.width = w;
    frame.height = h;
    frame.indices.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), index);
    frame.delay = delay;
    return frame;
}

}  // namespace gif_test
