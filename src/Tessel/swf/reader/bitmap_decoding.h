#pragma once
// Conversions between the bitmap forms that SWF reading, SWF import and the
// document's image elements meet: PNG and JPEG data, BMP file images in
// memory, the zlib-compressed lossless bitmaps of SWF and the JPEG data of
// SWF bitmap tags.
//
// Pixel forms produced:
//   result 8  (indexed): a palette of 256 entries of 4 bytes R, G, B, A, and
//             one index byte per pixel, rows top-down, each row the width
//             rounded up to a multiple of 4;
//   result 32 (ARGB):    4 bytes per pixel in memory order A, R, G, B, not
//             premultiplied, rows top-down, no padding;
//   RGB (JPEG decoding): 3 bytes per pixel R, G, B, rows top-down.
//
// A BMP file image is the 14-byte file header ("BM", file size, two reserved
// words, pixel offset), an information header of 40 bytes or one of the
// longer ones (52, 56, 108 or 124 bytes, which hold the colour masks of bit
// fields inside them), the three bit-field masks after a 40-byte header, the
// palette (B, G, R, reserved) and the pixel rows bottom-up, each padded to 4
// bytes. The pixel rows start at the file header's offset when it lies
// between the palette's end and the data's end, and right after the palette
// otherwise (an offset of 0 or one inside the headers).
//
// Bad input: every function checks its input against its length and fails
// (false or 0, outputs cleared) on truncated, inconsistent or oversized data;
// none reads outside its input. Images are limited to kMaxImageSide pixels a
// side and kMaxImagePixels in all, and no buffer is sized from a header
// before the header has been checked against the data that must fill it.
// Outputs are owned by the caller; nothing is reported to the user here.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest width or height accepted (the SWF and size fields are 16-bit).
inline constexpr std::uint32_t kMaxImageSide = 65535;
// The largest width x height accepted by any decoder.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 26;

using ByteVector = std::vector<std::uint8_t>;

// True when the file opens and begins with the 8-byte PNG signature.
bool IsPngFile(const char* path);
// Width, height and pixel depth of PNG data: the bit depth for palette
// images, else 32 with an alpha channel and 24 without. Outputs start as
// 0, 0 and 32.
bool ReadPngInfo(const std::uint8_t* data, std::size_t length, std::uint16_t& width,
                 std::uint16_t& height, std::uint8_t& bits);
// Decodes the whole of the PNG data to check it; false with the decoder's
// reason (a sentence without its full stop) in reason when given.
bool CheckPngData(const std::uint8_t* data, std::size_t length, std::string* reason);
// Decodes PNG data through a BMP image and DecodeBmp: 8 or 32 as DecodeBmp,
// 0 on failure. palette receives 1024 bytes.
int DecodePngPixels(const std::uint8_t* data, std::size_t length, ByteVector& palette,
                    ByteVector& pixels);
// A palette PNG of 8-bit indices; palette holds 256 entries R, G, B, x;
// index rows are the width rounded up to 4.
bool EncodePngIndexed(ByteVector& out, const std::uint8_t* palette, const std::uint8_t* indices,
                      std::size_t indicesSize, int width, int height);
// An RGBA PNG from R, G, B, A pixels, rows of width x 4 bytes.
bool EncodePngRgba(ByteVector& out, const std::uint8_t* pixels, std::size_t pixelsSize,
                   int width, int height);
// Decodes BMP data and writes it as PNG (indexed unless it has alpha).
bool BmpToPng(ByteVector& out, const std::uint8_t* bmp, std::size_t size, bool hasAlpha);

// Lossless SWF bitmap data (the colour table and pixel rows as one zlib
// stream) as an RGBA PNG. bytesPerPixel 4: premultiplied A, R, G, B pixels;
// 1: indices into a table of tableSizeMinus1 + 1 R, G, B, A entries.
bool LosslessToPng(ByteVector& out, const std::uint8_t* compressed, std::size_t compressedSize,
                   int width, int height, int bytesPerPixel, int tableSizeMinus1);
// The same as a BMP file image; without rgbaTable the table entries are
// 3 bytes R, G, B and the palette gets alpha 255.
bool LosslessToBmp(ByteVector& out, const std::uint8_t* compressed, std::size_t compressedSize,
                   int width, int height, int bytesPerPixel, int tableSizeMinus1,
                   bool rgbaTable);
// JPEG data with a zlib-compressed alpha plane (width x height bytes) as an
// RGBA PNG; colours are un-premultiplied by the alpha.
bool JpegWithAlphaToPng(ByteVector& out, const std::uint8_t* jpeg, std::size_t jpegSize,
                        const std::uint8_t* alpha, std::size_t alphaSize);

// True when the BMP headers are consistent with the data length.
bool IsValidBmp(const std::uint8_t* data, std::size_t size);
// Width, height and bit count of a BMP (RLE images are decompressed first).
// Outputs start as 0, 0 and 32.
bool ReadBmpInfo(const std::uint8_t* data, std::size_t size, std::uint16_t& width,
                 std::uint16_t& height, std::uint8_t& bitCount);
// Decodes a BMP: 1, 2, 4 and 8 bits give 8 (indexed), 16, 24 and 32 give
// 32 (ARGB), anything else 0. The image has alpha when hasAlpha is set or a
// palette entry's (or, uncompressed, a 32-bit pixel's) fourth byte is not
// 0; otherwise every alpha is 255. palette receives 1024 bytes.
int DecodeBmp(const std::uint8_t* data, std::size_t size, ByteVector& palette, ByteVector& pixels,
              bool hasAlpha);

// True when the JPEG library reads the file's header without error.
bool IsJpegFile(const char* path);
// The output size of a JPEG file or block; 0 and 0 on error.
void GetJpegFileSize(const char* path, int& width, int& height);
void GetJpegSize(const std::uint8_t* data, std::size_t length, int& width, int& height);
// Decodes JPEG data to RGB pixels (grey becomes three equal bytes).
bool DecodeJpeg(const std::uint8_t* data, std::size_t length, ByteVector& pixels, int& width,
                int& height);
// Decodes JPEG data to opaque ARGB pixels: 32, or 0 on failure.
int DecodeJpegToArgb(const std::uint8_t* data, std::size_t length, ByteVector& pixels);
// Joins a JPEGTables block and the image of a DefineBits tag into one JPEG
// stream; false (out empty) unless both begin FF D8, end FF D9 and are
// longer than 3 bytes.
bool MergeJpegTables(const std::uint8_t* tables, std::size_t tablesLength,
                     const std::uint8_t* image, std::size_t imageLength, ByteVector& out);
// Turns DefineBitsJPEG2-style data (possibly a leading FF D9 FF D8, possibly
// a tables stream and an image stream back to back) into one JPEG stream.
// The caller's data is never modified.
bool NormalizeJpegData(const std::uint8_t* data, std::size_t length, ByteVector& out);
