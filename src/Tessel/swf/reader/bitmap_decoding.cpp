/*
 * Decodes BMP, PNG, JPEG and SWF lossless bitmaps into plain pixel buffers, and re-encodes some of
 * them as PNG or BMP. PNG input is first rebuilt as a bottom-up BMP image, so DecodeBmp is the
 * common way to its pixels; RLE images are likewise expanded to an uncompressed BMP first. BMP
 * data must pass IsValidBmp before the other BMP helpers index into it. Decoded BMP and PNG rows
 * come out top-down, either as 8-bit indices padded to 4 bytes with an RGBA palette, or as 4-byte
 * ARGB. Errors inside libpng and libjpeg return by longjmp to a setjmp in the wrapper that made
 * the call, which frees the library state and reports false.
 */
#include "Tessel/swf/reader/bitmap_decoding.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;
constexpr std::size_t kMaskBytes = 12;
// The palette handed out has room for 256 RGBA entries whatever the image uses, so an 8-bit index
// can be looked up without a range check.
constexpr std::size_t kPaletteBytes = 256 * 4;
// Deflate cannot expand more than about 1032 to 1, so data claiming more
// pixels than that from its compressed bytes cannot be complete.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
// A Huffman-coded JPEG spends at least one bit on every 8 x 8 block's DC
// value; 4096 pixels per byte leaves a wide margin above that.
constexpr std::uint64_t kMaxJpegPixelsPerByte = 4096;

// A read or write outside a bounded buffer during RLE decompression.
class EOutOfBound : public std::exception {
public:
    const char* what() const noexcept override { return "bitmap data out of bounds"; }
};

// Walks the RLE commands. Running out of data throws, so DecompressRle needs no length test of its
// own before each byte.
class CBoundedReader {
public:
    CBoundedReader(const std::uint8_t* data, std::size_t length, std::size_t position)
        : m_data(data), m_length(length), m_position(position) {}
    std::uint8_t Read() {
        if (m_position >= m_length) throw EOutOfBound();
        return m_data[m_position++];
    }
    void AlignEven() { m_position += m_position & 1; }

private:
    const std::uint8_t* m_data;
    std::size_t m_length;
    std::size_t m_position;
};

class CBoundedWriter {
public:
    CBoundedWriter(std::uint8_t* data, std::size_t length) : m_data(data), m_length(length) {}
    void Write(std::size_t at, std::uint8_t value) {
        if (at >= m_length) throw EOutOfBound();
        m_data[at] = value;
    }
    // Replaces one half of a byte and keeps the other, because two RLE4 pixels share a byte and
    // are written one at a time.
    void WriteNibble(std::size_t at, bool high, std::uint8_t value) {
        if (at >= m_length) throw EOutOfBound();
        m_data[at] = high ? static_cast<std::uint8_t>((m_data[at] & 0x0F) | (value << 4))
                          : static_cast<std::uint8_t>((m_data[at] & 0xF0) | (value & 0x0F));
    }

private:
    std::uint8_t* m_data;
    std::size_t m_length;
};

// The little-endian helpers work byte by byte, so they need neither an aligned pointer nor a
// particular host byte order. BMP fields often lie at offsets that are not multiples of 4, such as
// the file size at 2.
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}
void Put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

std::uint64_t RoundUp4(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }
// Bytes per BMP row, padded to a multiple of 4. Three pixels of 24 bits are 72 bits: (72 + 31) /
// 32 = 3 words, so 12 bytes.
std::uint64_t BmpStride(std::uint64_t width, std::uint64_t bits) { return ((width * bits + 31) / 32) * 4; }

bool SizeAcceptable(std::uint64_t width, std::uint64_t height) {
    // The sides are tested first and the chain stops at the first failure, so the product is only
    // formed from sides within kMaxImageSide.
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

// The information header sizes read: the 40-byte header, the 52- and
// 56-byte ones that add the colour masks and the alpha mask, and the 108-
// and 124-byte ones that add colour space and profile fields after those.
bool KnownInfoHeaderSize(std::uint32_t size) {
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// The fields of a BMP information header that the readers use.
struct BmpInfo {
    std::uint32_t headerSize = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t bits = 0;
    std::uint32_t compression = 0;
    std::uint32_t paletteEntries = 0;
    // Where the palette starts: after the information header and, for bit
    // fields under the 40-byte header, the three masks that follow it.
    std::size_t paletteOffset = 0;
    // Where the pixel rows start: the file header's offset field when it
    // lies between the palette's end and the data's end (writers leave gaps
    // there, for alignment or a colour profile), else right after the
    // palette.
    std::size_t pixelOffset = 0;
    // Red, green, blue and alpha masks of bit-field pixels; zero where the
    // data holds none (a mask past the data's end is left zero too, and
    // the size check fails such an image).
    std::uint32_t masks[4] = {0, 0, 0, 0};
};

// Palette entries: colours used, or 2^bits for bit counts up to 8.
std::uint64_t PaletteEntries(std::uint32_t bits, std::uint32_t colorsUsed) {
    if (colorsUsed != 0) return colorsUsed;
    // A 4-bit image that states no count has 16 entries and an 8-bit one 256; above 8 bits there
    // is no palette unless the header states one.
    return bits <= 8 ? std::uint64_t{1} << bits : 0;
}

// Reads fixed offsets without checking them, so the caller must already know that the file header
// and at least 40 bytes of information header are present. IsValidBmp makes that check before its
// own call.
BmpInfo ReadInfo(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t* info = data + kFileHeaderSize;
    BmpInfo r;
    r.headerSize = Get32(info);
    r.width = static_cast<std::int32_t>(Get32(info + 4));
    r.height = static_cast<std::int32_t>(Get32(info + 8));
    r.bits = Get16(info + 14);
    r.compression = Get32(info + 16);
    r.paletteEntries = static_cast<std::uint32_t>(PaletteEntries(r.bits, Get32(info + 32)));
    const bool masksAfter = r.headerSize == kInfoHeaderSize && r.compression == 3;
    r.paletteOffset = kFileHeaderSize + std::size_t{r.headerSize} + (masksAfter ? kMaskBytes : 0);
    // The count is capped at 256 here so that a huge stored value cannot push the palette's end
    // far out; IsValidBmp rejects such an image afterwards. For an 8-bit image with a 40-byte
    // header and a full palette the end is 54 + 1024 = 1078.
    const std::uint64_t paletteEnd = r.paletteOffset + 4 * std::uint64_t{std::min<std::uint32_t>(r.paletteEntries, 256)};
    const std::uint32_t offset = Get32(data + 10);
    r.pixelOffset = static_cast<std::size_t>(offset >= paletteEnd && offset <= size ? offset : paletteEnd);
    if (r.compression == 3) {
        const std::size_t count = r.headerSize >= 56 ? 4 : 3;
        for (std::size_t i = 0; i < count; ++i) {
            // The masks start at byte 54 in both layouts: they follow the 40-byte header, or are
            // the fields that the larger headers add right after their first 40 bytes.
            const std::size_t at = kHeadersSize + 4 * i;
            if (at + 4 <= size) r.masks[i] = Get32(data + at);
        }
    }
    return r;
}

// Decompresses an RLE8 or RLE4 image into an uncompressed BMP image in
// *out, or, with out null, only checks that the commands stay within the
// data (the header's size needs no buffer then).
void DecompressRle(const std::uint8_t* data, std::size_t size, const BmpInfo& info, ByteVector* out) {
    // The image must have passed IsValidBmp: width and height are then positive and the palette
    // has at most 256 entries that lie within the data. Throws EOutOfBound when the commands run
    // past the data.
    const bool rle4 = info.compression == 2;
    const std::size_t width = static_cast<std::size_t>(info.width);
    const std::size_t height = static_cast<std::size_t>(info.height);
    const std::size_t stride = rle4 ? RoundUp4((width + 1) / 2) : RoundUp4(width);
    const std::size_t head = info.paletteOffset + 4 * std::size_t{info.paletteEntries};
    if (out != nullptr) {
        // Everything starts as zero, so pixels that the commands skip, by a delta, an early line
        // end or an early end of the image, keep palette index 0.
        out->assign(head + stride * height, 0);
        std::memcpy(out->data(), data, head);
        // The copied header still describes the compressed file. Its compression becomes 0, and
        // the file size and pixel offset are rewritten, since the rows now follow the palette
        // directly without any gap the source had.
        Put32(out->data() + kFileHeaderSize + 16, 0);
        Put32(out->data() + 2, static_cast<std::uint32_t>(out->size()));
        Put32(out->data() + 10, static_cast<std::uint32_t>(head));
    }

    CBoundedReader in(data, size, info.pixelOffset);
    CBoundedWriter pixels(out ? out->data() + head : nullptr, out ? stride * height : 0);
    // Does nothing when out is null, so the check and the real pass run the same command loop and
    // accept the same data. For RLE4 an even column goes into the high half of its byte.
    auto put = [&](std::size_t row, std::size_t col, std::uint8_t v) {
        if (out == nullptr) return;
        if (rle4)
            pixels.WriteNibble(row * stride + col / 2, (col & 1) == 0, v);
        else
            pixels.Write(row * stride + col, v);
    };
    std::size_t row = 0;
    std::size_t col = 0;
    // Rows are counted in file order, bottom row first. The loop ends once all rows are passed,
    // even without an end-of-image command.
    while (row < height) {
        const std::uint8_t n = in.Read();
        const std::uint8_t v = in.Read();
        if (n > 0) {
            // A run repeats v; in RLE4 its two halves alternate, high first, so n = 5 with v =
            // 0x12 gives 1, 2, 1, 2, 1. Pixels past the right edge are dropped and do not wrap
            // into the next row.
            for (std::size_t i = 0; i < n && col < width; ++i, ++col)
                put(row, col, rle4 ? static_cast<std::uint8_t>((i & 1) ? v & 0x0F : v >> 4) : v);
        } else if (v == 0) {
            ++row;
            col = 0;
        } else if (v == 1) {
            break;
        } else if (v == 2) {
            const std::uint8_t dx = in.Read();
            const std::uint8_t dy = in.Read();
            // A delta is clamped to the image's edges. A column equal to width makes later pixels
            // of that row vanish, and a row equal to height ends the loop.
            col = std::min(col + dx, width);
            row = std::min(row + dy, height);
        } else {
            // Three or more literal pixels. All of their bytes are read even when they fall beyond
            // the right edge, because the next command starts after them. In RLE4 one byte serves
            // two pixels, so it is read on even i and kept in pair for the odd one.
            std::uint8_t pair = 0;
            for (std::size_t i = 0; i < v; ++i) {
                std::uint8_t p;
                if (rle4) {
                    if ((i & 1) == 0) pair = in.Read();
                    p = (i & 1) ? pair & 0x0F : pair >> 4;
                } else {
                    p = in.Read();
                }
                if (col < width) put(row, col, p);
                ++col;
            }
            col = std::min(col, width);
        }
        // Literal blocks are padded to an even length: three RLE8 pixels take 2 + 3 bytes, and the
        // sixth is skipped here. The other commands have even lengths and leave an even position
        // as it is.
        in.AlignEven();
    }
}

// The value of a 16-bit pixel channel under a mask: the mask's largest
// value becomes 255, others are scaled by the mask's width.
std::uint8_t MaskChannel(std::uint32_t pixel, std::uint32_t mask) {
    // Must come first, because the bit-counting builtins below are undefined for zero.
    if (mask == 0) return 0;
    const int shift = __builtin_ctz(mask);
    const std::uint32_t top = mask >> shift;
    const int width = 32 - __builtin_clz(top);
    const std::uint32_t v = (pixel & mask) >> shift;
    // Shifting alone would turn a full 5-bit channel into 248, so the top value is mapped to 255
    // directly. With mask 0x03E0 the shift is 5 and the width 5: channel value 16 becomes 16 << 3
    // = 128, and 31 becomes 255.
    if (v == top) return 255;
    return static_cast<std::uint8_t>(width <= 8 ? v << (8 - width) : v >> (width - 8));
}

// Expects data that IsValidBmp accepts and that is not RLE-compressed. Returns 8 with an RGBA
// palette and one index per byte, 32 with ARGB pixels and the palette left alone, or 0 for a bit
// count it cannot read.
int DecodeUncompressedBmp(const std::uint8_t* data, std::size_t size, ByteVector& palette,
                          ByteVector& pixels, bool hasAlpha) {
    const BmpInfo info = ReadInfo(data, size);
    const std::size_t width = static_cast<std::size_t>(info.width);
    const std::size_t height = static_cast<std::size_t>(info.height);
    const std::uint8_t* table = data + info.paletteOffset;
    const std::uint8_t* bits = data + info.pixelOffset;
    const std::size_t srcStride = static_cast<std::size_t>(BmpStride(width, info.bits));
    // BMP stores the bottom row first. In an image 3 rows high, top row 0 is found 2 strides into
    // the pixel data.
    auto sourceRow = [&](std::size_t topRow) { return bits + (height - 1 - topRow) * srcStride; };

    switch (info.bits) {
    case 1:
    case 2:
    case 4:
    case 8: {
        palette.assign(kPaletteBytes, 0);
        const std::size_t entries = std::min<std::size_t>(info.paletteEntries, 256);
        bool alpha = hasAlpha;
        // Many files leave the fourth palette byte at 0. If no entry has a value there and the
        // caller does not claim alpha, all entries are made opaque; otherwise the whole image
        // would turn transparent.
        for (std::size_t i = 0; i < entries && !alpha; ++i) alpha = table[4 * i + 3] != 0;
        for (std::size_t i = 0; i < entries; ++i) {
            // The file holds blue, green, red; the palette handed out is red, green, blue, alpha.
            palette[4 * i + 0] = table[4 * i + 2];
            palette[4 * i + 1] = table[4 * i + 1];
            palette[4 * i + 2] = table[4 * i + 0];
            palette[4 * i + 3] = alpha ? table[4 * i + 3] : 255;
        }
        const std::size_t outStride = RoundUp4(width);
        const unsigned perByte = 8 / info.bits;
        const unsigned mask = (1u << info.bits) - 1;
        pixels.assign(outStride * height, 0);
        for (std::size_t r = 0; r < height; ++r) {
            const std::uint8_t* src = sourceRow(r);
            std::uint8_t* dst = pixels.data() + r * outStride;
            // Runs over the padding too. The source row stays long enough, since its stride covers
            // the width rounded up to 4 at any of these bit counts.
            for (std::size_t x = 0; x < outStride; ++x) {
                // The leftmost pixel sits in the highest bits: with 4 bits per pixel, x = 0 shifts
                // by 4 and x = 1 by 0; with 1 bit, x = 0 shifts by 7.
                const unsigned shift = 8 - info.bits * (1 + x % perByte);
                dst[x] = static_cast<std::uint8_t>((src[x / perByte] >> shift) & mask);
            }
        }
        return 8;
    }
    case 16: {
        // Without bit fields a 16-bit pixel is read as 5 bits each of red, green and blue, with
        // the top bit ignored.
        std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
        if (info.compression == 3)
            for (int i = 0; i < 3; ++i) masks[i] = info.masks[i];
        pixels.assign(width * height * 4, 0);
        for (std::size_t r = 0; r < height; ++r) {
            const std::uint8_t* src = sourceRow(r);
            std::uint8_t* dst = pixels.data() + r * width * 4;
            for (std::size_t x = 0; x < width; ++x, dst += 4) {
                const std::uint32_t p = Get16(src + 2 * x);
                dst[0] = 255;
                dst[1] = MaskChannel(p, masks[0]);
                dst[2] = MaskChannel(p, masks[1]);
                dst[3] = MaskChannel(p, masks[2]);
            }
        }
        return 32;
    }
    case 32:
        if (info.compression == 3) {
            // Bit fields: each channel where its mask says; alpha only
            // under an alpha mask, and, as for plain pixels, only when some
            // pixel has it or the caller asks for it.
            const std::uint32_t alphaMask = info.masks[3];
            // When the caller already claims alpha, the search below is skipped and the mask is
            // applied even if all alpha values are zero.
            bool alpha = alphaMask != 0 && hasAlpha;
            for (std::size_t r = 0; r < height && alphaMask != 0 && !alpha; ++r) {
                const std::uint8_t* src = sourceRow(r);
                for (std::size_t x = 0; x < width && !alpha; ++x) alpha = (Get32(src + 4 * x) & alphaMask) != 0;
            }
            pixels.assign(width * height * 4, 0);
            for (std::size_t r = 0; r < height; ++r) {
                const std::uint8_t* src = sourceRow(r);
                std::uint8_t* dst = pixels.data() + r * width * 4;
                for (std::size_t x = 0; x < width; ++x, dst += 4) {
                    const std::uint32_t p = Get32(src + 4 * x);
                    dst[0] = alpha ? MaskChannel(p, alphaMask) : 255;
                    dst[1] = MaskChannel(p, info.masks[0]);
                    dst[2] = MaskChannel(p, info.masks[1]);
                    dst[3] = MaskChannel(p, info.masks[2]);
                }
            }
            return 32;
        }
        [[fallthrough]];
    case 24: {
        const std::size_t bpp = info.bits / 8;
        // Stays false for 24-bit pixels, which have no fourth byte; the copy loop relies on this
        // to avoid reading src[3]. For 32-bit pixels the caller's flag or a single nonzero fourth
        // byte turns alpha on for the whole image.
        bool alpha = false;
        if (bpp == 4) {
            alpha = hasAlpha;
            for (std::size_t r = 0; r < height && !alpha; ++r) {
                const std::uint8_t* src = sourceRow(r);
                for (std::size_t x = 0; x < width && !alpha; ++x) alpha = src[4 * x + 3] != 0;
            }
        }
        pixels.assign(width * height * 4, 0);
        for (std::size_t r = 0; r < height; ++r) {
            const std::uint8_t* src = sourceRow(r);
            std::uint8_t* dst = pixels.data() + r * width * 4;
            for (std::size_t x = 0; x < width; ++x, src += bpp, dst += 4) {
                dst[0] = alpha ? src[3] : 255;
                dst[1] = src[2];
                dst[2] = src[1];
                dst[3] = src[0];
            }
        }
        return 32;
    }
    // IsValidBmp does not limit the bit count of uncompressed images, so a value such as 5 gets as
    // far as this and is refused here.
    default:
        return 0;
    }
}

// ---- libpng glue ----------------------------------------------------------

struct PngReadSource {
    const std::uint8_t* data;
    std::size_t length;
    std::size_t position;
};

void PngReadFromBuffer(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<PngReadSource*>(png_get_io_ptr(png));
    // The position only advances by what was copied, so it cannot pass length and this subtraction
    // cannot wrap.
    const std::size_t left = source->length - source->position;
    const std::size_t n = std::min<std::size_t>(count, left);
    std::memcpy(out, source->data + source->position, n);
    source->position += n;
    // A short read must not return normally, as libpng would take the buffer as full. png_error
    // does not come back: it ends in PngSilentError, which jumps out.
    if (n < count) {
        char message[64];
        std::snprintf(message, sizeof message, "The PNG data ends early, at byte %zu", source->length);
        png_error(png, message);
    }
}

// The library's last error message, for a caller that reports it.
struct PngErrorText {
    char text[160] = {};
};

// Keeps the message where the read structure's error pointer names a
// PngErrorText, and jumps back to the decoder's recovery point.
void PngSilentError(png_structp png, png_const_charp message) {
    // Callers that want no message pass a null error pointer, and then only the jump remains.
    if (auto* error = static_cast<PngErrorText*>(png_get_error_ptr(png)); error && message)
        std::snprintf(error->text, sizeof error->text, "%s", message);
    // libpng requires its error handler not to return; this resumes at the setjmp of the function
    // that created the structure.
    png_longjmp(png, 1);
}
void PngSilentWarning(png_structp, png_const_charp) {}

void PngWriteToVector(png_structp png, png_bytep data, png_size_t count) {
    auto* out = static_cast<ByteVector*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}
// An empty function is installed rather than null, because libpng would put its own flush in place
// of null, and that one treats the I/O pointer as a stdio file.
void PngFlushNothing(png_structp) {}

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Reads the PNG into a bottom-up BMP file image. Only plain data lives in
// this frame, because libpng leaves it through longjmp.
bool PngToBmpImage(const std::uint8_t* data, std::size_t length, ByteVector* bmp,
                   std::vector<png_bytep>* rows, bool* alpha, PngErrorText* error = nullptr) {
    if (data == nullptr || length < 8 || std::memcmp(data, kPngSignature, 8) != 0) {
        if (error) std::snprintf(error->text, sizeof error->text, "Not a PNG image");
        return false;
    }
    PngReadSource source{data, length, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, error, PngSilentError,
                                             PngSilentWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // Any later libpng error lands here a second time with a nonzero value. The vectors belong to
    // the caller, so the jump skips no destructor and their memory is released as usual.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_set_read_fn(png, &source, PngReadFromBuffer);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
    // Bytes of one unpacked row plus its filter byte: 10 RGB pixels of 8 bits are 240 bits, so 30
    // + 1 = 31.
    const std::uint64_t rawRow = (std::uint64_t{width} * png_get_channels(png, info) * depth + 7) / 8 + 1;
    // Compares the size the header claims with what the compressed bytes could expand to, before
    // the image buffer is allocated. The extra 1024 keeps very small files from failing.
    if (!SizeAcceptable(width, height) || rawRow * height > length * kMaxDeflateRatio + 1024)
        png_error(png, "PNG image too large for its data");

    // The transformations reduce the PNG variants to what the BMP can hold: 8 bits per channel at
    // most, grey as RGB, and blue first. Transparency stored in a tRNS chunk is expanded to a real
    // alpha channel, which also turns a palette image into a true-colour one.
    if (depth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_expand(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Colour type and depth are read again because png_read_update_info changed them to describe
    // the transformed rows. The choice of BMP layout below depends on these new values.
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);

    const bool palette = (colorType & PNG_COLOR_MASK_PALETTE) != 0;
    *alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    png_colorp entries = nullptr;
    int entryCount = 0;
    std::uint32_t bitCount;
    std::size_t stride;
    if (palette) {
        if (!png_get_PLTE(png, info, &entries, &entryCount) || entryCount > 256) png_error(png, "palette");
        bitCount = static_cast<std::uint32_t>(depth);
        stride = static_cast<std::size_t>(BmpStride(width, bitCount));
    } else if (*alpha) {
        bitCount = 32;
        stride = std::size_t{width} * 4;
    } else {
        bitCount = 24;
        stride = static_cast<std::size_t>(RoundUp4(std::uint64_t{width} * 3));
    }
    // libpng writes whole rows through the row pointers, so a row longer than the stride would run
    // into its neighbour or past the buffer.
    if (png_get_rowbytes(png, info) > stride) png_error(png, "unexpected row size");

    const std::size_t head = kHeadersSize + 4 * static_cast<std::size_t>(entryCount);
    bmp->assign(head + stride * height, 0);
    std::uint8_t* b = bmp->data();
    // Only the nonzero header fields are written. The compression field keeps the zero from
    // assign, which marks the rows as uncompressed.
    b[0] = 'B';
    b[1] = 'M';
    Put32(b + 2, static_cast<std::uint32_t>(bmp->size()));
    Put32(b + 10, static_cast<std::uint32_t>(head));
    Put32(b + 14, 40);
    Put32(b + 18, width);
    Put32(b + 22, height);
    Put16(b + 26, 1);
    Put16(b + 28, bitCount);
    Put32(b + 46, static_cast<std::uint32_t>(entryCount));
    for (int i = 0; i < entryCount; ++i) {
        b[kHeadersSize + 4 * i + 0] = entries[i].blue;
        b[kHeadersSize + 4 * i + 1] = entries[i].green;
        b[kHeadersSize + 4 * i + 2] = entries[i].red;
        // Palette images with transparency were expanded earlier, so the entries left here are all
        // opaque.
        b[kHeadersSize + 4 * i + 3] = 255;
    }
    rows->resize(height);
    // PNG delivers the top row first and BMP stores it last, so the pointers run backwards and no
    // flipping is needed afterwards.
    for (png_uint_32 i = 0; i < height; ++i) (*rows)[i] = b + head + (height - 1 - i) * stride;
    png_read_image(png, rows->data());
    // Reads on to the closing chunk, so data cut off after the last pixel row still fails.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool PngInfo(const std::uint8_t* data, std::size_t length, png_uint_32* width, png_uint_32* height,
             int* depth, int* colorType) {
    if (data == nullptr || length < 8 || std::memcmp(data, kPngSignature, 8) != 0) return false;
    PngReadSource source{data, length, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngSilentError,
                                             PngSilentWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_set_read_fn(png, &source, PngReadFromBuffer);
    // Reads only the chunks before the image data, and no transformation is set, so depth and
    // colour type are those stored in the file.
    png_read_info(png, info);
    png_get_IHDR(png, info, width, height, depth, colorType, nullptr, nullptr, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Writes the PNG into *out; colorType PNG_COLOR_TYPE_PALETTE takes plte.
bool EncodePng(ByteVector* out, int width, int height, int colorType, const png_color* plte,
               const std::uint8_t* rows, std::size_t stride) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngSilentError,
                                              PngSilentWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    // Output is appended to the vector while encoding, so a failure can leave part of a file in
    // it. Both callers clear it when this function returns false.
    png_set_write_fn(png, out, PngWriteToVector, PngFlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // plte must hold 256 colours, however few the pixels use.
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, plte, 256);
    png_write_info(png, info);
    // stride may be larger than a row's pixels; libpng takes only the bytes that width and colour
    // type call for.
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rows + static_cast<std::size_t>(y) * stride));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- libjpeg glue ---------------------------------------------------------

struct JpegError {
    // Must stay the first member: libjpeg hands back a pointer to the manager, and JpegErrorExit
    // casts it to the whole structure to reach the jump buffer.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info) {
    // libjpeg's own handler would end the process. This one jumps back to the decoding function,
    // which destroys cinfo and returns false.
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}
void JpegQuiet(j_common_ptr) {}

// Has to run before jpeg_create_decompress, which may itself report errors through cinfo.err. The
// error structure must live as long as cinfo, since cinfo only points to it.
void InstallJpegErrors(jpeg_decompress_struct& cinfo, JpegError& error) {
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.output_message = JpegQuiet;
}

bool JpegSizeAcceptable(const jpeg_decompress_struct& cinfo, std::size_t length) {
    const std::uint64_t w = cinfo.image_width, h = cinfo.image_height;
    // A 1000-byte stream may claim up to 4,096,000 pixels. Larger claims are turned down before
    // any pixel buffer exists.
    return SizeAcceptable(w, h) && w * h <= std::uint64_t{length} * kMaxJpegPixelsPerByte;
}

// Reads the header from a file (file != nullptr) or a memory block and
// gives the output size.
bool JpegHeaderSize(std::FILE* file, const std::uint8_t* data, std::size_t length, int* width,
                    int* height) {
    jpeg_decompress_struct cinfo;
    JpegError error;
    InstallJpegErrors(cinfo, error);
    jpeg_create_decompress(&cinfo);
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (file != nullptr)
        jpeg_stdio_src(&cinfo, file);
    else
        jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(length));
    // TRUE demands an actual image, so a stream holding only tables counts as an error and gives
    // false.
    jpeg_read_header(&cinfo, TRUE);
    // Fills in the output size without starting decompression, so no pixel is decoded.
    jpeg_calc_output_dimensions(&cinfo);
    *width = static_cast<int>(cinfo.output_width);
    *height = static_cast<int>(cinfo.output_height);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool DecodeJpegRgb(const std::uint8_t* data, std::size_t length, ByteVector* pixels, int* width,
                   int* height) {
    jpeg_decompress_struct cinfo;
    JpegError error;
    InstallJpegErrors(cinfo, error);
    jpeg_create_decompress(&cinfo);
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(length));
    jpeg_read_header(&cinfo, TRUE);
    // Placed before jpeg_start_decompress, which allocates working memory according to the claimed
    // size.
    if (!JpegSizeAcceptable(cinfo, length)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    const int components = cinfo.output_components;
    // Greyscale and three-component output are handled; four-component images such as CMYK are
    // refused.
    if (components != 1 && components != 3) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const std::size_t w = cinfo.output_width;
    const std::size_t h = cinfo.output_height;
    pixels->assign(w * h * 3, 0);
    // The row buffer comes from libjpeg's own pool, so destroying cinfo frees it on the error path
    // as well.
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                               static_cast<JDIMENSION>(w * components), 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        const std::size_t y = cinfo.output_scanline;
        if (jpeg_read_scanlines(&cinfo, row, 1) != 1) {
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
        std::uint8_t* dst = pixels->data() + y * w * 3;
        if (components == 3) {
            std::memcpy(dst, row[0], w * 3);
        } else {
            for (std::size_t x = 0; x < w; ++x) dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = row[0][x];
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

bool IsJpegStream(const std::uint8_t* p, std::size_t n) {
    // Only the start and end markers are looked at. At least 4 bytes are needed so that the two do
    // not overlap; exactly 4 is an empty stream.
    return n > 3 && p[0] == 0xFF && p[1] == 0xD8 && p[n - 2] == 0xFF && p[n - 1] == 0xD9;
}

// Inflates the colour table and then the pixel rows of lossless SWF data.
// Fails on an inflate error or when the input ends before the table is
// full or the stream has ended.
bool InflateLossless(const std::uint8_t* compressed, std::size_t compressedSize, ByteVector& table,
                     ByteVector& rows) {
    // zlib counts its input in an unsigned int, so a longer block could not be passed in one
    // piece.
    if (compressed == nullptr || compressedSize > UINT_MAX) return false;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(compressed);
    z.avail_in = static_cast<uInt>(compressedSize);
    bool ended = false;
    bool ok = true;
    // Table and rows lie back to back in one compressed stream. Inflating continues where it
    // stopped, with just the output buffer exchanged once the table is full. A table of size zero
    // is passed over.
    for (ByteVector* target : {&table, &rows}) {
        z.next_out = target->data();
        z.avail_out = static_cast<uInt>(target->size());
        // Stops when the target is full, so surplus output is ignored. If the stream ends early
        // the rest keeps its zeros and the result still counts as success; input that runs out
        // first makes inflate return an error instead.
        while (ok && !ended && z.avail_out > 0) {
            const int r = inflate(&z, Z_NO_FLUSH);
            if (r == Z_STREAM_END)
                ended = true;
            else if (r != Z_OK)
                ok = false;
        }
        if (!ok) break;
    }
    inflateEnd(&z);
    return ok;
}

std::uint8_t Unpremultiply(std::uint8_t colour, std::uint8_t alpha) {
    if (alpha == 0) return colour;
    // Colour 64 at alpha 128 becomes 64 * 255 / 128 = 127. A colour above its alpha, such as 200
    // at 100, would give 510 and is capped at 255. With alpha 0 there is nothing to divide by, so
    // the colour is returned unchanged.
    return static_cast<std::uint8_t>(std::min(255u, colour * 255u / alpha));
}

// Checks the lossless parameters and sizes the table and row buffers.
bool PrepareLossless(std::size_t compressedSize, int width, int height, int bytesPerPixel,
                     std::size_t tableEntries, std::size_t entrySize, ByteVector& table,
                     ByteVector& rows, std::size_t& stride) {
    if (bytesPerPixel <= 0 || bytesPerPixel > 4 || !SizeAcceptable(width > 0 ? width : 0, height > 0 ? height : 0))
        return false;
    // SWF rows are padded to 4 bytes: 5 pixels of 2 bytes take 12.
    stride = static_cast<std::size_t>(RoundUp4(std::uint64_t(width) * bytesPerPixel));
    const std::uint64_t raw = tableEntries * entrySize + std::uint64_t{stride} * height;
    // Refuses sizes the compressed data cannot reach before allocating for them: 100 bytes allow
    // at most 100 * 1032 + 64 = 103264.
    if (raw > std::uint64_t{compressedSize} * kMaxDeflateRatio + 64) return false;
    table.assign(tableEntries * entrySize, 0);
    rows.assign(stride * static_cast<std::size_t>(height), 0);
    return true;
}

}  // namespace

bool IsPngFile(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    std::uint8_t head[8];
    const bool ok = std::fread(head, 1, 8, f) == 8 && std::memcmp(head, kPngSignature, 8) == 0;
    std::fclose(f);
    return ok;
}

bool ReadPngInfo(const std::uint8_t* data, std::size_t length, std::uint16_t& width,
                 std::uint16_t& height, std::uint8_t& bits) {
    // The outputs get these values first, so after a failure the caller sees a 0 x 0 image of 32
    // bits.
    width = 0;
    height = 0;
    bits = 32;
    png_uint_32 w = 0, h = 0;
    int depth = 0, colorType = 0;
    if (!PngInfo(data, length, &w, &h, &depth, &colorType)) return false;
    width = static_cast<std::uint16_t>(w);
    height = static_cast<std::uint16_t>(h);
    if (colorType & PNG_COLOR_MASK_PALETTE)
        bits = static_cast<std::uint8_t>(depth);
    else
        bits = (colorType & PNG_COLOR_MASK_ALPHA) ? 32 : 24;
    return true;
}

bool CheckPngData(const std::uint8_t* data, std::size_t length, std::string* reason) {
    ByteVector bmp;
    std::vector<png_bytep> rows;
    bool alpha = false;
    PngErrorText error;
    // Runs the complete decode and throws the pixels away, so damage inside the image data is
    // found as well as a bad header.
    if (PngToBmpImage(data, length, &bmp, &rows, &alpha, &error)) return true;
    // Some failures, such as libpng refusing to create its structures, may leave no text; the
    // general message stands in then.
    if (reason) *reason = error.text[0] ? error.text : "The PNG data is damaged";
    return false;
}

int DecodePngPixels(const std::uint8_t* data, std::size_t length, ByteVector& palette,
                    ByteVector& pixels) {
    palette.clear();
    pixels.clear();
    ByteVector bmp;
    std::vector<png_bytep> rows;
    bool alpha = false;
    if (!PngToBmpImage(data, length, &bmp, &rows, &alpha)) return 0;
    // Passing alpha on matters for an image whose alpha is zero everywhere: without the flag
    // DecodeBmp would take the channel as unused and make the picture opaque.
    return DecodeBmp(bmp.data(), bmp.size(), palette, pixels, alpha);
}

bool EncodePngIndexed(ByteVector& out, const std::uint8_t* palette, const std::uint8_t* indices,
                      std::size_t indicesSize, int width, int height) {
    out.clear();
    if (palette == nullptr || indices == nullptr || width <= 0 || height <= 0 ||
        !SizeAcceptable(width, height))
        return false;
    // The index rows must be padded to 4 bytes, as DecodeBmp delivers them, and the last row's
    // padding counts too: 5 x 2 pixels need 16 bytes.
    const std::size_t stride = static_cast<std::size_t>(RoundUp4(width));
    if (indicesSize < stride * height) return false;
    png_color plte[256];
    // Reads 256 RGBA entries, so palette must be 1024 bytes long. The alpha values are not written
    // to the PNG.
    for (int i = 0; i < 256; ++i) plte[i] = {palette[4 * i], palette[4 * i + 1], palette[4 * i + 2]};
    if (!EncodePng(&out, width, height, PNG_COLOR_TYPE_PALETTE, plte, indices, stride)) {
        out.clear();
        return false;
    }
    return true;
}

bool EncodePngRgba(ByteVector& out, const std::uint8_t* pixels, std::size_t pixelsSize, int width,
                   int height) {
    out.clear();
    if (pixels == nullptr || width <= 0 || height <= 0 || !SizeAcceptable(width, height)) return false;
    // Rows are R, G, B, A without padding, unlike the index rows above.
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    if (pixelsSize < stride * height) return false;
    if (!EncodePng(&out, width, height, PNG_COLOR_TYPE_RGBA, nullptr, pixels, stride)) {
        out.clear();
        return false;
    }
    return true;
}

bool BmpToPng(ByteVector& out, const std::uint8_t* bmp, std::size_t size, bool hasAlpha) {
    // The output is emptied before the input is read, so bmp must not point into out.
    out.clear();
    std::uint16_t width, height;
    std::uint8_t bits;
    if (!ReadBmpInfo(bmp, size, width, height, bits)) return false;
    ByteVector palette, pixels;
    const int result = DecodeBmp(bmp, size, palette, pixels, hasAlpha);
    if (result == 32) {
        // Moves the leading alpha byte to the end of each pixel, turning A, R, G, B into R, G, B,
        // A.
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
            std::rotate(pixels.begin() + i, pixels.begin() + i + 1, pixels.begin() + i + 4);
        return EncodePngRgba(out, pixels.data(), pixels.size(), width, height);
    }
    if (result == 8) {
        // Without alpha the palette form can be kept. Otherwise the pixels are spelled out as
        // RGBA, because EncodePngIndexed drops the palette's alpha.
        if (!hasAlpha) return EncodePngIndexed(out, palette.data(), pixels.data(), pixels.size(), width, height);
        const std::size_t stride = static_cast<std::size_t>(RoundUp4(width));
        ByteVector rgba(std::size_t{width} * height * 4);
        for (std::size_t y = 0; y < height; ++y)
            for (std::size_t x = 0; x < width; ++x)
                std::memcpy(&rgba[(y * width + x) * 4], &palette[4 * pixels[y * stride + x]], 4);
        return EncodePngRgba(out, rgba.data(), rgba.size(), width, height);
    }
    return false;
}

bool LosslessToPng(ByteVector& out, const std::uint8_t* compressed, std::size_t compressedSize,
                   int width, int height, int bytesPerPixel, int tableSizeMinus1) {
    out.clear();
    if (tableSizeMinus1 < 0 || tableSizeMinus1 > 255) return false;
    // With 1-byte pixels the stored number is one less than the table's size, so 15 means 16
    // entries, or 64 bytes inflated ahead of the rows. In the other case the number is used as it
    // is, and 0 means no table.
    const std::size_t tableEntries =
        bytesPerPixel == 1 ? static_cast<std::size_t>(tableSizeMinus1) + 1 : static_cast<std::size_t>(tableSizeMinus1);
    ByteVector table, rows;
    std::size_t stride = 0;
    if (!PrepareLossless(compressedSize, width, height, bytesPerPixel, tableEntries, 4, table, rows, stride) ||
        !InflateLossless(compressed, compressedSize, table, rows))
        return false;
    const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    ByteVector rgba(w * h * 4, 0);
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* src = rows.data() + y * stride;
        std::uint8_t* dst = rgba.data() + y * w * 4;
        for (std::size_t x = 0; x < w; ++x, dst += 4) {
            if (bytesPerPixel == 4) {
                const std::uint8_t* p = src + 4 * x;
                // Four-byte pixels arrive as A, R, G, B with the colours multiplied by alpha,
                // while PNG wants them unmultiplied and alpha last.
                dst[0] = Unpremultiply(p[1], p[0]);
                dst[1] = Unpremultiply(p[2], p[0]);
                dst[2] = Unpremultiply(p[3], p[0]);
                dst[3] = p[0];
            } else if (src[x] < tableEntries) {
                std::memcpy(dst, &table[4 * std::size_t{src[x]}], 4);
            }
        }
    }
    return EncodePngRgba(out, rgba.data(), rgba.size(), width, height);
}

bool LosslessToBmp(ByteVector& out, const std::uint8_t* compressed, std::size_t compressedSize,
                   int width, int height, int bytesPerPixel, int tableSizeMinus1, bool rgbaTable) {
    out.clear();
    if (tableSizeMinus1 < 0 || tableSizeMinus1 > 255 ||
        (bytesPerPixel != 1 && bytesPerPixel != 2 && bytesPerPixel != 4))
        return false;
    const std::size_t tableEntries =
        bytesPerPixel == 1 ? static_cast<std::size_t>(tableSizeMinus1) + 1 : static_cast<std::size_t>(tableSizeMinus1);
    // Table entries take 4 bytes with alpha and 3 without. The size must match the data, because
    // the rows start right after the table in the inflated stream.
    const std::size_t entrySize = rgbaTable ? 4 : 3;
    ByteVector table, rows;
    std::size_t stride = 0;
    if (!PrepareLossless(compressedSize, width, height, bytesPerPixel, tableEntries, entrySize, table, rows,
                         stride) ||
        !InflateLossless(compressed, compressedSize, table, rows))
        return false;
    const std::size_t h = static_cast<std::size_t>(height);
    const std::size_t head = kHeadersSize + 4 * tableEntries;
    out.assign(head + stride * h, 0);
    std::uint8_t* b = out.data();
    // As in the PNG conversion, header fields not set here stay zero, including the compression.
    b[0] = 'B';
    b[1] = 'M';
    Put32(b + 2, static_cast<std::uint32_t>(out.size()));
    Put32(b + 10, static_cast<std::uint32_t>(head));
    Put32(b + 14, 40);
    Put32(b + 18, static_cast<std::uint32_t>(width));
    Put32(b + 22, static_cast<std::uint32_t>(height));
    Put16(b + 26, 1);
    Put16(b + 28, static_cast<std::uint32_t>(8 * bytesPerPixel));
    Put32(b + 46, static_cast<std::uint32_t>(tableEntries));
    for (std::size_t i = 0; i < tableEntries; ++i) {
        const std::uint8_t* e = &table[i * entrySize];
        std::uint8_t* d = b + kHeadersSize + 4 * i;
        // Table entries are stored red first and BMP palettes blue first; entries without alpha
        // are marked opaque.
        d[0] = e[2];
        d[1] = e[1];
        d[2] = e[0];
        d[3] = rgbaTable ? e[3] : 255;
    }
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* src = rows.data() + y * stride;
        // Rows are flipped to BMP's bottom-up order. One stride serves both sides, since both
        // formats pad rows to 4 bytes.
        std::uint8_t* dst = b + head + (h - 1 - y) * stride;
        if (bytesPerPixel == 4) {
            for (std::size_t x = 0; x + 3 < stride; x += 4) {
                // Reversing the bytes turns A, R, G, B into BMP's B, G, R, A; the values
                // themselves are not changed.
                dst[x] = src[x + 3];
                dst[x + 1] = src[x + 2];
                dst[x + 2] = src[x + 1];
                dst[x + 3] = src[x];
            }
        } else if (bytesPerPixel == 2) {
            for (std::size_t x = 0; x + 1 < stride; x += 2) {
                // Swaps the stored high-byte-first pixel into BMP's low-byte-first order: 7C 00
                // becomes 00 7C.
                dst[x] = src[x + 1];
                dst[x + 1] = src[x];
            }
        } else {
            std::memcpy(dst, src, stride);
        }
    }
    return true;
}

bool JpegWithAlphaToPng(ByteVector& out, const std::uint8_t* jpeg, std::size_t jpegSize,
                        const std::uint8_t* alpha, std::size_t alphaSize) {
    out.clear();
    ByteVector stream, rgb;
    int width = 0, height = 0;
    // The data is normalised first, because it may be a tables stream followed by an image stream,
    // which the decoder needs as one.
    if (!NormalizeJpegData(jpeg, jpegSize, stream) || !DecodeJpeg(stream.data(), stream.size(), rgb, width, height))
        return false;
    const std::size_t n = static_cast<std::size_t>(width) * height;
    // Filled with 255 so that, if the alpha data inflates to fewer than n bytes, the remaining
    // pixels are opaque. Alpha data that inflates to more than n bytes makes uncompress fail, and
    // the conversion with it.
    ByteVector plane(n, 255);
    uLongf planeSize = static_cast<uLongf>(n);
    if (alpha == nullptr || alphaSize > ULONG_MAX ||
        uncompress(plane.data(), &planeSize, alpha, static_cast<uLong>(alphaSize)) != Z_OK)
        return false;
    ByteVector rgba(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t a = plane[i];
        rgba[4 * i + 0] = Unpremultiply(rgb[3 * i + 0], a);
        rgba[4 * i + 1] = Unpremultiply(rgb[3 * i + 1], a);
        rgba[4 * i + 2] = Unpremultiply(rgb[3 * i + 2], a);
        rgba[4 * i + 3] = a;
    }
    return EncodePngRgba(out, rgba.data(), rgba.size(), width, height);
}

bool IsValidBmp(const std::uint8_t* data, std::size_t size) {
    // The checks run in a fixed order: file header, 40 bytes of information header, then the size
    // that header states. ReadInfo may only be called once these have passed.
    if (data == nullptr || size < kFileHeaderSize) return false;
    const std::uint64_t n = size - kFileHeaderSize;
    if (n < kInfoHeaderSize) return false;
    const std::uint32_t headerSize = Get32(data + kFileHeaderSize);
    if (!KnownInfoHeaderSize(headerSize) || n < headerSize) return false;
    const BmpInfo info = ReadInfo(data, size);
    // Top-down (negative height) images are not handled by the readers.
    if (info.width <= 0 || info.height <= 0 || !SizeAcceptable(std::uint32_t(info.width), std::uint32_t(info.height)))
        return false;
    switch (info.compression) {
    case 0: break;
    case 1: if (info.bits != 8) return false; break;
    case 2: if (info.bits != 4) return false; break;
    case 3: if (info.bits != 16 && info.bits != 32) return false; break;
    default: return false;
    }
    // More entries than this would make DecompressRle copy a palette that ReadInfo's capped offset
    // does not cover.
    if (info.paletteEntries > 256) return false;
    // Uncompressed images must hold all rows: 10 x 10 pixels of 24 bits need 54 + 32 * 10 = 374
    // bytes. For RLE only the start of the commands is checked here, as their length shows only
    // when DecompressRle walks them.
    std::uint64_t expected = info.pixelOffset;
    if (info.compression == 0 || info.compression == 3)
        expected += BmpStride(static_cast<std::uint32_t>(info.width), info.bits) * std::uint32_t(info.height);
    return size >= expected;
}

bool ReadBmpInfo(const std::uint8_t* data, std::size_t size, std::uint16_t& width, std::uint16_t& height,
                 std::uint8_t& bitCount) {
    width = 0;
    height = 0;
    bitCount = 32;
    if (!IsValidBmp(data, size)) return false;
    BmpInfo info = ReadInfo(data, size);
    if (info.compression == 1 || info.compression == 2) {
        // The decompressed header differs only in its compression field.
        try {
            // A dry run without a buffer, so an image whose commands run past the data is reported
            // as unreadable before anyone tries to decode it.
            DecompressRle(data, size, info, nullptr);
        } catch (const EOutOfBound&) {
            return false;
        }
    }
    width = static_cast<std::uint16_t>(info.width);
    height = static_cast<std::uint16_t>(info.height);
    bitCount = static_cast<std::uint8_t>(info.bits);
    return true;
}

int DecodeBmp(const std::uint8_t* data, std::size_t size, ByteVector& palette, ByteVector& pixels,
              bool hasAlpha) {
    palette.clear();
    pixels.clear();
    if (!IsValidBmp(data, size)) return 0;
    const BmpInfo info = ReadInfo(data, size);
    int result = 0;
    if (info.compression == 1 || info.compression == 2) {
        ByteVector plain;
        try {
            // Check the commands first, so that damaged data never gets
            // the image-sized buffer.
            DecompressRle(data, size, info, nullptr);
            DecompressRle(data, size, info, &plain);
        } catch (const EOutOfBound&) {
            return 0;
        }
        // The rebuilt image goes through the same check as a file would, since
        // DecodeUncompressedBmp relies on it.
        if (IsValidBmp(plain.data(), plain.size()))
            result = DecodeUncompressedBmp(plain.data(), plain.size(), palette, pixels, hasAlpha);
    } else {
        result = DecodeUncompressedBmp(data, size, palette, pixels, hasAlpha);
    }
    if (result == 0) {
        // A return of 0 always goes with empty buffers, so callers cannot pick up half a result.
        palette.clear();
        pixels.clear();
    }
    return result;
}

bool IsJpegFile(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    int w = 0, h = 0;
    // Parses the header through to the image's start and does not stop at the first marker, so a
    // file that merely begins like a JPEG is not accepted.
    const bool ok = JpegHeaderSize(f, nullptr, 0, &w, &h);
    std::fclose(f);
    return ok;
}

void GetJpegFileSize(const char* path, int& width, int& height) {
    width = 0;
    height = 0;
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return;
    if (!JpegHeaderSize(f, nullptr, 0, &width, &height)) width = height = 0;
    std::fclose(f);
}

void GetJpegSize(const std::uint8_t* data, std::size_t length, int& width, int& height) {
    width = 0;
    height = 0;
    // libjpeg takes the memory length as an unsigned long, so a longer block is refused and not
    // cut short.
    if (data == nullptr || length == 0 || length > ULONG_MAX) return;
    if (!JpegHeaderSize(nullptr, data, length, &width, &height)) width = height = 0;
}

bool DecodeJpeg(const std::uint8_t* data, std::size_t length, ByteVector& pixels, int& width, int& height) {
    pixels.clear();
    width = 0;
    height = 0;
    if (data == nullptr || length == 0 || length > ULONG_MAX) return false;
    if (DecodeJpegRgb(data, length, &pixels, &width, &height)) return true;
    // An error halfway through leaves the rows decoded so far in pixels; they are dropped here.
    pixels.clear();
    width = height = 0;
    return false;
}

int DecodeJpegToArgb(const std::uint8_t* data, std::size_t length, ByteVector& pixels) {
    pixels.clear();
    ByteVector rgb;
    int width = 0, height = 0;
    if (!DecodeJpeg(data, length, rgb, width, height)) return 0;
    const std::size_t n = static_cast<std::size_t>(width) * height;
    pixels.resize(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        // JPEG has no alpha, so each pixel gets an opaque byte in front. The layout and the result
        // 32 match what DecodeBmp gives for true-colour images.
        pixels[4 * i] = 255;
        std::memcpy(&pixels[4 * i + 1], &rgb[3 * i], 3);
    }
    return 32;
}

bool MergeJpegTables(const std::uint8_t* tables, std::size_t tablesLength, const std::uint8_t* image,
                     std::size_t imageLength, ByteVector& out) {
    out.clear();
    if (tables == nullptr || image == nullptr || !IsJpegStream(tables, tablesLength) ||
        !IsJpegStream(image, imageLength))
        return false;
    // Four bytes are just the two markers, so there are no tables to insert and the image is
    // copied as it is.
    if (tablesLength == 4) {
        out.assign(image, image + imageLength);
        return true;
    }
    // If no scan marker FF DA is found, the tables go in just before the image's end marker.
    std::size_t split = imageLength - 2;
    for (std::size_t i = 0; i + 1 < imageLength; ++i) {
        if (image[i] == 0xFF && image[i + 1] == 0xDA) {
            split = i;
            break;
        }
    }
    // The tables are placed ahead of the first scan, which needs them, and lose their own start
    // and end markers. Tables of 100 bytes and an image of 1000 give 1096.
    out.reserve(tablesLength + imageLength - 4);
    out.insert(out.end(), image, image + split);
    out.insert(out.end(), tables + 2, tables + tablesLength - 2);
    out.insert(out.end(), image + split, image + imageLength);
    return true;
}

bool NormalizeJpegData(const std::uint8_t* data, std::size_t length, ByteVector& out) {
    out.clear();
    if (data == nullptr || length < 8) return false;
    // Old writers put an empty FF D9 FF D8 pair in front; reading it as
    // FF D8 FF D9 turns it into an empty tables stream.
    ByteVector work(data, data + length);
    if (work[0] == 0xFF && work[1] == 0xD9 && work[2] == 0xFF && work[3] == 0xD8) std::swap(work[1], work[3]);
    if (work[0] != 0xFF || work[1] != 0xD8) return false;
    for (std::size_t p = 2; p + 1 < length; ++p) {
        if (work[p] != 0xFF || work[p + 1] != 0xD8) continue;
        // Splits only where a second start marker directly follows an end marker and the data
        // closes with one. Other FF D8 pairs, such as that of a thumbnail embedded in the
        // metadata, are passed over. After the swap above, p = 4 gives the empty tables stream
        // that MergeJpegTables drops.
        if (p > 3 && p < length - 3 && work[p - 2] == 0xFF && work[p - 1] == 0xD9 && length - p > 3 &&
            work[length - 2] == 0xFF && work[length - 1] == 0xD9)
            return MergeJpegTables(work.data(), p, work.data() + p, length - p, out);
    }
    // No second stream was found, so the data is handed on as a single image, including when its
    // end marker is absent.
    out = std::move(work);
    return true;
}
