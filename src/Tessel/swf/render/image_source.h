#pragma once
// Image sources: stored image data decoded into the pixels of a
// CRenderBitmap (width x height 0xAARRGGBB words, bottom row first), and the
// JPEG files written for image elements.
//
// Every decoder checks its data against its size and fails (false, the
// bitmap left without pixels) on truncated, inconsistent or oversized data.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CRenderBitmap;

class CImageSource {
public:
    virtual bool Decode(CRenderBitmap* bitmap) = 0;
    virtual ~CImageSource() = default;
};

// A packed DIB: a 40-byte information header, the colour table or the
// three bit-field masks, then the pixel rows bottom-up. Uncompressed or
// bit-field pixels of 1, 2, 4, 8, 16, 24 or 32 bits; the caller keeps the
// data.
class CDibImageSource : public CImageSource {
public:
    CDibImageSource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Decode(CRenderBitmap* bitmap) override;

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

// JPEG from a file (mode 1) or from memory with an optional zlib-compressed
// alpha plane of width x height bytes (mode 2). Grey and RGB images only.
class CJpegImageSource : public CImageSource {
public:
    static constexpr int kModeFile = 1;
    static constexpr int kModeMemory = 2;

    CJpegImageSource() = default;
    // Mode 2; the caller keeps the data.
    void SetMemory(const std::uint8_t* data, std::size_t size, const std::uint8_t* alpha, std::size_t alphaSize);
    // Mode 1.
    void SetFile(const std::string& path);
    bool Decode(CRenderBitmap* bitmap) override;
    bool DecodeFile(CRenderBitmap* bitmap);
    bool DecodeMemory(CRenderBitmap* bitmap);

private:
    int m_mode = 0;
    std::string m_path;
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    const std::uint8_t* m_alpha = nullptr;
    std::size_t m_alphaSize = 0;
};

// PNG data; the caller keeps it.
class CPngImageSource : public CImageSource {
public:
    CPngImageSource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Decode(CRenderBitmap* bitmap) override;

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

// Copies a JPEG file's coefficients into a new file without decoding the
// pixels: 1, or -1 when either file fails or the source is not a JPEG.
int TranscodeJpegFile(const char* sourcePath, const char* targetPath);

// Writes bitmap data as a baseline JPEG of the quality (its low byte).
// Formats 1, 2, 4 and 8: one index byte a pixel, rows padded to 4 bytes,
// colours from table entries of 4 bytes (x, R, G, B); 16, 24 and 32: A, R,
// G, B bytes a pixel, composited onto black. Rows are written in the order
// they are stored. 1 on success, 0 on an unknown format, data or table
// shorter than the image needs, or a file or library error.
int WriteBitmapAsJpeg(int format, int width, int height, const std::uint8_t* data, std::size_t dataSize,
                      const std::uint8_t* table, std::size_t tableSize, const char* path, int quality);
// The same into memory: jpeg receives the file's bytes (empty on failure).
int WriteBitmapAsJpeg(int format, int width, int height, const std::uint8_t* data, std::size_t dataSize,
                      const std::uint8_t* table, std::size_t tableSize, std::vector<std::uint8_t>& jpeg,
                      int quality);
