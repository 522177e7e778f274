#pragma once
// Test images built in memory with the image libraries directly, so that
// decoders are checked against data they did not write themselves.

#include <cstdint>
#include <vector>

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

// A BMP file image: 14-byte file header, 40-byte information header, the
// given palette (B, G, R, reserved entries) and the given pixel rows as is.
Bytes MakeBmp(int width, int height, int bits, int compression, const Bytes& palette,
              const Bytes& rows, std::uint32_t colorsUsed = 0, std::uint32_t headerSize = 40);
// The same without the file header (a packed DIB).
Bytes MakeDib(int width, int height, int bits, int compression, const Bytes& palette,
              const Bytes& rows, std::uint32_t colorsUsed = 0, std::uint32_t headerSize = 40);

// A PNG written by libpng. colorType and depth as libpng takes them; rows
// tightly packed as libpng expects. trns, when not empty, is the tRNS chunk
// (palette alphas for palette images).
Bytes MakePng(int width, int height, int colorType, int depth, const Bytes& rows,
              const Bytes& palette = {}, const Bytes& trns = {});

// A baseline JPEG written by libjpeg from rows of `components` bytes a pixel
// (1 grey, 3 RGB, 4 CMYK), quality 100.
Bytes MakeJpeg(int width, int height, int components, const Bytes& rows);

// zlib compress2 of the bytes.
Bytes Deflate(const Bytes& data);

}  // namespace fixtures
