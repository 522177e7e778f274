/*
 * Decodes DIB, JPEG and PNG data into 32-bit ARGB words, bottom row first, and writes JPEGs
 * through libjpeg. The decoders check their input, build a whole pixel vector and hand it to the
 * bitmap with SetBits as the last step; DIB rows are already bottom-up, while JPEG and PNG rows
 * are flipped on the way. Both WriteBitmapAsJpeg forms turn their input into packed RGB rows with
 * BitmapToRgb and then share CompressRgb. The libjpeg work reports errors by longjmp back into the
 * function that started it, which cleans up and returns false.
 */
#include "Tessel/swf/render/image_source.h"

#include "Tessel/swf/reader/bitmap_decoding.h"
#include "Tessel/swf/render/render_paint.h"

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

namespace {

constexpr std::size_t kDibHeaderSize = 40;
constexpr std::size_t kMaskBytes = 12;

std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Five bits to eight: 30 gives 240, and 31 is set apart to give 255 rather than 248, so that full
// intensity stays full.
std::uint32_t Expand5(std::uint32_t v) { return v == 31 ? 255 : v * 8; }

// Top-down A, R, G, B bytes into bottom-up ARGB words.
std::vector<std::uint32_t> ArgbBytesToBits(const ByteVector& argb, int width, int height) {
    std::vector<std::uint32_t> bits(std::size_t(width) * height);
    for (int r = 0; r < height; ++r) {
        const std::uint8_t* src = argb.data() + std::size_t(r) * width * 4;
        std::uint32_t* dst = bits.data() + std::size_t(height - 1 - r) * width;
        for (int x = 0; x < width; ++x, src += 4)
            dst[x] = std::uint32_t{src[0]} << 24 | std::uint32_t{src[1]} << 16 | std::uint32_t{src[2]} << 8 | src[3];
    }
    return bits;
}

// The manager must stay the first member: libjpeg hands back only a pointer to it, which
// JpegErrorExit casts to the whole struct to reach the jump buffer.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};
// libjpeg requires that error_exit does not return, and its default ends the process; the jump
// lands in the caller's setjmp block instead.
void JpegErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void JpegQuiet(j_common_ptr) {}

bool Transcode(std::FILE* in, std::FILE* out) {
    jpeg_decompress_struct src;
    jpeg_compress_struct dst;
    // One error manager serves both objects, so one recovery point does.
    JpegError error;
    src.err = dst.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.output_message = JpegQuiet;
    jpeg_create_decompress(&src);
    jpeg_create_compress(&dst);
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&dst);
        jpeg_destroy_decompress(&src);
        return false;
    }
    jpeg_stdio_src(&src, in);
    jpeg_read_header(&src, TRUE);
    // The coefficient arrays belong to src, so src has to stay alive until dst is finished.
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&src);
    // Takes over the image size, quantization tables and sampling factors, without which the
    // copied coefficients would mean other pixels.
    jpeg_copy_critical_parameters(&src, &dst);
    jpeg_stdio_dest(&dst, out);
    jpeg_write_coefficients(&dst, coefficients);
    // The coefficients are read out of src's arrays and written during this call, hence its place
    // before src is finished and destroyed.
    jpeg_finish_compress(&dst);
    jpeg_finish_decompress(&src);
    jpeg_destroy_compress(&dst);
    jpeg_destroy_decompress(&src);
    return true;
}

// Compresses the rows into a file (out) or, without one, into memory.
bool CompressRgb(std::FILE* out, std::vector<std::uint8_t>* memory, int width, int height, const std::uint8_t* rgb,
                 int quality) {
    jpeg_compress_struct c;
    JpegError error;
    c.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.output_message = JpegQuiet;
    unsigned char* buffer = nullptr;
    unsigned long bufferSize = 0;
    jpeg_create_compress(&c);
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&c);
        std::free(buffer);
        return false;
    }
    if (out != nullptr)
        jpeg_stdio_dest(&c, out);
    else
        jpeg_mem_dest(&c, &buffer, &bufferSize);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    // Only the low byte counts, and libjpeg then limits it to 1 to 100: 331 becomes 75, and -1
    // becomes 255 and so 100. TRUE keeps the quantization tables within baseline range.
    jpeg_set_quality(&c, quality & 0xFF, TRUE);
    jpeg_start_compress(&c, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is what ends the loop. The rows are
    // packed at width * 3 bytes; the cast only suits libjpeg's signature, as the samples are not
    // written to.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + std::size_t(c.next_scanline) * width * 3);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The memory destination sets buffer and bufferSize when compression finishes, so they are
    // read only now. With a file target buffer is still null, and freeing it does nothing.
    if (memory != nullptr) memory->assign(buffer, buffer + bufferSize);
    std::free(buffer);
    return true;
}

// The pixels of WriteBitmapAsJpeg's formats as RGB rows; false when they
// cannot be converted.
bool BitmapToRgb(int format, int width, int height, const std::uint8_t* data, std::size_t dataSize,
                 const std::uint8_t* table, std::size_t tableSize, ByteVector& rgb) {
    // The product is taken in 64 bits and limited before it sizes the allocation below.
    if (data == nullptr || width <= 0 || height <= 0 || std::uint64_t(width) * height > kMaxImagePixels) return false;
    const std::size_t w = std::size_t(width), h = std::size_t(height);
    // Black is the starting value, and it remains wherever an index has no complete table entry.
    rgb.assign(w * h * 3, 0);
    if (format == 1 || format == 2 || format == 4 || format == 8) {
        // Rows of indices are padded to 4 bytes: a width of 5 takes 8. The size test below counts
        // the last row's padding too.
        const std::size_t stride = (w + 3) & ~std::size_t{3};
        if (table == nullptr || dataSize < stride * h) return false;
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) {
                const std::size_t entry = std::size_t{data[y * stride + x]} * 4;
                std::uint8_t* d = &rgb[(y * w + x) * 3];
                // Index 3 starts at byte 12, so a 12-byte table does not hold it and the pixel
                // stays black. The entry's first byte is skipped.
                if (entry + 4 <= tableSize) std::memcpy(d, table + entry + 1, 3);
            }
        return true;
    }
    if (format == 16 || format == 24 || format == 32) {
        if (dataSize < w * h * 4) return false;
        for (std::size_t i = 0; i < w * h; ++i) {
            const std::uint8_t* s = data + 4 * i;
            // Scaling by alpha alone amounts to laying the pixel over black: a channel of 200 at
            // alpha 128 gives 25600 / 255 = 100.
            for (int ch = 0; ch < 3; ++ch) rgb[3 * i + ch] = static_cast<std::uint8_t>(s[1 + ch] * s[0] / 255);
        }
        return true;
    }
    return false;
}

}  // namespace

bool CDibImageSource::Decode(CRenderBitmap* bitmap) {
    // The size test stands before the first Get32, so the header fields are read only once 40
    // bytes are known to be there.
    if (bitmap == nullptr || m_data == nullptr || m_size < kDibHeaderSize || Get32(m_data) != kDibHeaderSize)
        return false;
    const std::int32_t width = static_cast<std::int32_t>(Get32(m_data + 4));
    const std::int32_t height = static_cast<std::int32_t>(Get32(m_data + 8));
    const std::uint32_t bitCount = Get16(m_data + 14);
    const std::uint32_t compression = Get32(m_data + 16);
    const std::uint32_t used = Get32(m_data + 32);
    // Bottom-up rows only; top-down (negative height) DIBs are not read.
    if (width <= 0 || height <= 0 || std::uint64_t(width) > kMaxImageSide || std::uint64_t(height) > kMaxImageSide ||
        std::uint64_t(width) * std::uint64_t(height) > kMaxImagePixels)
        return false;
    if (bitCount != 1 && bitCount != 2 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
        bitCount != 32)
        return false;
    if (compression != 0 && !(compression == 3 && (bitCount == 16 || bitCount == 32))) return false;
    // A count of 0 means the full table for the depth, 16 entries at 4 bits, and no table above 8
    // bits. A stated count holds at any depth, since those entries still lie ahead of the rows.
    const std::uint64_t colors = used != 0 ? used : (bitCount <= 8 ? std::uint64_t{1} << bitCount : 0);
    if (colors > 256) return false;
    // Row bytes rounded up to a multiple of 4: 5 pixels of 24 bits are 15 bytes, and (120 + 31) >>
    // 3 = 18 is cut down to 16.
    const std::uint64_t stride = ((std::uint64_t(width) * bitCount + 31) >> 3) & ~std::uint64_t{3};
    const std::uint64_t masks = compression == 3 ? kMaskBytes : 0;
    // The table or masks and every row must lie within the data.
    if (m_size < height * stride + 4 * colors + kDibHeaderSize + masks) return false;

    const std::uint8_t* table = m_data + kDibHeaderSize;
    const std::uint8_t* rows = table + 4 * colors + masks;
    std::vector<std::uint32_t> bits(std::size_t(width) * height);
    for (std::int32_t r = 0; r < height; ++r) {
        const std::uint8_t* src = rows + r * stride;
        std::uint32_t* dst = bits.data() + std::size_t(r) * width;
        if (bitCount <= 8) {
            const unsigned perByte = 8 / bitCount;
            const unsigned mask = (1u << bitCount) - 1;
            for (std::int32_t x = 0; x < width; ++x) {
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0.
                const unsigned shift = 8 - bitCount * (1 + x % perByte);
                const unsigned index = (src[x / perByte] >> shift) & mask;
                // An index past a shortened table gives 0, a fully transparent pixel, instead of
                // reading into the rows.
                dst[x] = index < colors ? Get32(table + 4 * index) : 0;
            }
        } else if (bitCount == 16) {
            for (std::int32_t x = 0; x < width; ++x) {
                const std::uint32_t p = Get16(src + 2 * x);
                // Five bits a channel with red on top, the highest bit ignored: 0x7C00 becomes
                // 0xFFFF0000.
                dst[x] = 0xFF000000u | Expand5(p >> 10 & 31) << 16 | Expand5(p >> 5 & 31) << 8 | Expand5(p & 31);
            }
        } else if (bitCount == 24) {
            for (std::int32_t x = 0; x < width; ++x, src += 3)
                dst[x] = 0xFF000000u | std::uint32_t{src[2]} << 16 | std::uint32_t{src[1]} << 8 | src[0];
        } else {
            // The word is taken whole, so its top byte becomes the alpha, unlike the 16 and 24-bit
            // cases, which are made opaque.
            for (std::int32_t x = 0; x < width; ++x) dst[x] = Get32(src + 4 * x);
        }
    }
    bitmap->SetBits(std::move(bits), width, height);
    return true;
}

// Only the pointers are kept: the JPEG data and the alpha plane must both outlive the decoding.
void CJpegImageSource::SetMemory(const std::uint8_t* data, std::size_t size, const std::uint8_t* alpha,
                                 std::size_t alphaSize) {
    m_mode = kModeMemory;
    m_data = data;
    m_size = size;
    m_alpha = alpha;
    m_alphaSize = alphaSize;
}

// The file is not opened until Decode, so a bad path shows up as a failure there. Whichever setter
// ran last decides the mode.
void CJpegImageSource::SetFile(const std::string& path) {
    m_mode = kModeFile;
    m_path = path;
}

// With neither setter called the mode is still 0 and decoding fails.
bool CJpegImageSource::Decode(CRenderBitmap* bitmap) {
    if (bitmap == nullptr) return false;
    if (m_mode == kModeFile) return DecodeFile(bitmap);
    if (m_mode == kModeMemory) return DecodeMemory(bitmap);
    return false;
}

bool CJpegImageSource::DecodeFile(CRenderBitmap* bitmap) {
    std::ifstream in(m_path, std::ios::binary);
    if (!in) return false;
    const ByteVector data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A second source in memory mode does the work, so this object's own data and alpha play no
    // part. The file's bytes live in this function until the decoding is over.
    CJpegImageSource memory;
    memory.SetMemory(data.data(), data.size(), nullptr, 0);
    return memory.DecodeMemory(bitmap);
}

bool CJpegImageSource::DecodeMemory(CRenderBitmap* bitmap) {
    if (bitmap == nullptr) return false;
    // Dropped before decoding, so that a failure below does not leave the previous image in place.
    bitmap->FreeBits();
    ByteVector rgb;
    int width = 0, height = 0;
    if (!DecodeJpeg(m_data, m_size, rgb, width, height)) return false;
    const std::size_t n = std::size_t(width) * height;
    ByteVector plane;
    // uLong can be narrower than size_t, and a larger size would be cut short by the cast below.
    if (m_alpha != nullptr && m_alphaSize > 0 && m_alphaSize <= ULONG_MAX) {
        plane.resize(n);
        // Goes in as the room available and comes out as the bytes inflated. Both tests are
        // needed: a 4 x 3 image whose plane inflates to 10 bytes returns Z_OK, yet 10 is not 12.
        uLongf planeSize = static_cast<uLongf>(n);
        // A plane that does not inflate to the full image leaves it opaque.
        if (uncompress(plane.data(), &planeSize, m_alpha, static_cast<uLong>(m_alphaSize)) != Z_OK || planeSize != n)
            plane.clear();
    }
    std::vector<std::uint32_t> bits(n);
    for (int r = 0; r < height; ++r) {
        const std::uint8_t* src = rgb.data() + std::size_t(r) * width * 3;
        std::uint32_t* dst = bits.data() + std::size_t(height - 1 - r) * width;
        for (int x = 0; x < width; ++x, src += 3) {
            // The alpha plane is top-down like the decoded rows, so it is indexed by r and not by
            // the flipped row. Colours are not multiplied by it.
            const std::uint32_t a = plane.empty() ? 255 : plane[std::size_t(r) * width + x];
            dst[x] = a << 24 | std::uint32_t{src[0]} << 16 | std::uint32_t{src[1]} << 8 | src[2];
        }
    }
    bitmap->SetBits(std::move(bits), width, height);
    return true;
}

bool CPngImageSource::Decode(CRenderBitmap* bitmap) {
    if (bitmap == nullptr) return false;
    bitmap->FreeBits();
    std::uint16_t width = 0, height = 0;
    std::uint8_t depth = 0;
    if (!ReadPngInfo(m_data, m_size, width, height, depth)) return false;
    ByteVector palette, pixels;
    // The result tells the layout of pixels: 32 for A, R, G, B bytes, 8 for palette indices; other
    // values fail.
    const int result = DecodePngPixels(m_data, m_size, palette, pixels);
    if (result == 32) {
        bitmap->SetBits(ArgbBytesToBits(pixels, width, height), width, height);
        return true;
    }
    if (result == 8) {
        // Index rows are padded to 4 bytes, so a width of 5 steps by 8, while the argb rows built
        // here are packed.
        const std::size_t stride = (std::size_t{width} + 3) & ~std::size_t{3};
        ByteVector argb(std::size_t{width} * height * 4);
        for (std::size_t y = 0; y < height; ++y)
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint8_t* e = &palette[4 * pixels[y * stride + x]];
                std::uint8_t* d = &argb[(y * width + x) * 4];
                // Palette entries hold alpha last; ArgbBytesToBits wants it first.
                d[0] = e[3];
                d[1] = e[0];
                d[2] = e[1];
                d[3] = e[2];
            }
        bitmap->SetBits(ArgbBytesToBits(argb, width, height), width, height);
        return true;
    }
    return false;
}

// The source is opened first, so a missing one leaves the target untouched. Opening the target
// empties it, so the two paths must name different files, and a failed copy can leave a partial
// target behind.
int TranscodeJpegFile(const char* sourcePath, const char* targetPath) {
    std::FILE* in = std::fopen(sourcePath, "rb");
    if (in == nullptr) return -1;
    std::FILE* out = std::fopen(targetPath, "wb");
    if (out == nullptr) {
        std::fclose(in);
        return -1;
    }
    const bool ok = Transcode(in, out);
    std::fclose(out);
    std::fclose(in);
    return ok ? 1 : -1;
}

int WriteBitmapAsJpeg(int format, int width, int height, const std::uint8_t* data, std::size_t dataSize,
                      const std::uint8_t* table, std::size_t tableSize, const char* path, int quality) {
    ByteVector rgb;
    // Converted before the file is opened: input that is refused neither creates nor empties the
    // target.
    if (!BitmapToRgb(format, width, height, data, dataSize, table, tableSize, rgb)) return 0;
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) return 0;
    const bool ok = CompressRgb(out, nullptr, width, height, rgb.data(), quality);
    std::fclose(out);
    return ok ? 1 : 0;
}

int WriteBitmapAsJpeg(int format, int width, int height, const std::uint8_t* data, std::size_t dataSize,
                      const std::uint8_t* table, std::size_t tableSize, std::vector<std::uint8_t>& jpeg,
                      int quality) {
    // Cleared first so that every failure returns it empty; CompressRgb fills it only after the
    // whole image is compressed. The data must therefore not lie in this vector.
    jpeg.clear();
    ByteVector rgb;
    if (!BitmapToRgb(format, width, height, data, dataSize, table, tableSize, rgb)) return 0;
    return CompressRgb(nullptr, &jpeg, width, height, rgb.data(), quality) ? 1 : 0;
}
