/*
 * Builds BMP, PNG, JPEG and zlib data in memory for decoder tests. The bitmap headers are written
 * field by field into a zeroed buffer, and a file image is a packed bitmap with 14 bytes put in
 * front. PNG, JPEG and zlib data come from the libraries' own encoders, whose output ends up in a
 * returned byte vector. The bitmap builders check nothing, so that tests can ask for contradictory
 * headers, whereas a libpng or zlib error ends the process.
 */
#include "Tessel/swf/image_fixtures.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace fixtures {
namespace {

// Overwrites two existing bytes, low byte first, and ignores the upper half of v; Put32 relies on
// that. The buffer must already reach at + 1.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, v);
    Put16(b, at + 2, v >> 16);
}

void PngAppend(png_structp png, png_bytep data, png_size_t n) {
    // The pointer is the output vector that MakePng registers with png_set_write_fn.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// An explicit empty function is needed because libpng's default flush would treat the vector
// pointer as a FILE*.
void PngNoFlush(png_structp) {}

}  // namespace

Bytes MakeDib(int width, int height, int bits, int compression, const Bytes& palette,
              const Bytes& rows, std::uint32_t colorsUsed, std::uint32_t headerSize) {
    // The header always occupies 40 bytes. headerSize changes just the size field, so a value such
    // as 124 gives a header that claims more than is there.
    Bytes b(40, 0);
    Put32(b, 0, headerSize);
    Put32(b, 4, static_cast<std::uint32_t>(width));
    // A negative height is stored in two's complement, which is how a BMP marks rows as top-down.
    Put32(b, 8, static_cast<std::uint32_t>(height));
    Put16(b, 12, 1);
    Put16(b, 14, static_cast<std::uint32_t>(bits));
    Put32(b, 16, static_cast<std::uint32_t>(compression));
    Put32(b, 32, colorsUsed);
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

Bytes MakeBmp(int width, int height, int bits, int compression, const Bytes& palette,
              const Bytes& rows, std::uint32_t colorsUsed, std::uint32_t headerSize) {
    Bytes dib = MakeDib(width, height, bits, compression, palette, rows, colorsUsed, headerSize);
    Bytes b(14 + dib.size(), 0);
    std::copy(dib.begin(), dib.end(), b.begin() + 14);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<std::uint32_t>(14 + dib.size()));
    // The pixel offset counts everything passed as palette, including bit field masks: 12 mask
    // bytes give 14 + 40 + 12 = 66.
    Put32(b, 10, static_cast<std::uint32_t>(14 + 40 + palette.size()));
    return b;
}

Bytes MakePng(int width, int height, int colorType, int depth, const Bytes& rows,
              const Bytes& palette, const Bytes& trns) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this has to come before the calls that write.
    if (setjmp(png_jmpbuf(png))) std::abort();
    png_set_write_fn(png, &out, PngAppend, PngNoFlush);
    png_set_IHDR(png, info, width, height, depth, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) {
        std::vector<png_color> plte(palette.size() / 3);
        for (std::size_t i = 0; i < plte.size(); ++i)
            plte[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
        png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
    }
    if (!trns.empty()) {
        // Palette images take their alphas from the trns array; the colour structure matters for
        // grey and RGB images, where it means sample value 0.
        png_color_16 grey{};
        png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), &grey);
    }
    png_write_info(png, info);
    // Asked of libpng because rows can be packed below a byte per pixel: two 4-bit grey pixels
    // make a stride of 1.
    const std::size_t stride = png_get_rowbytes(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rows.data() + y * stride));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes MakeJpeg(int width, int height, int components, const Bytes& rows) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error handler must be in place before jpeg_create_compress, which may already report
    // through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // A null buffer of size 0 tells libjpeg to allocate the output itself, leaving the caller to
    // free it.
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // The defaults depend on in_color_space, so it is set first; the quality comes after because
    // the defaults would overwrite it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rows.data() + c.next_scanline * width * components);
        jpeg_write_scanlines(&c, &row, 1);
    }
    // Finishing flushes the last data and sets the final mem and size, so the copy has to wait
    // until after it.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(mem, mem + size);
    std::free(mem);
    return out;
}

Bytes Deflate(const Bytes& data) {
    // compressBound gives the worst case; compress2 then replaces size with the length really
    // written, to which the vector is cut.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK) std::abort();
    out.resize(size);
    return out;
}

}  // namespace fixtures
