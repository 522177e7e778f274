#pragma once
// Image elements (kind 0x101): one bitmap of the library kept as encoded
// file bytes (JPEG, PNG or BMP) with its pixel size.
//
// Record (after the element base), formats above 2.2: uint32 format,
// deferred blob data, int16 width, int16 height, byte bitsPerPixel, string
// sourceName, uint32 exportCompression, byte ownJpegSettings, byte
// jpegQuality. Older formats carry the legacy image block (blob image bytes,
// int16 width, int16 height, a 256-entry palette, a dropped blob, blob
// bitmap bits) and fewer settings; BMP data from them is converted to PNG.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/model/elements/element.h"

class CImageElement : public CAssetElement {
public:
    static constexpr std::int32_t kFormatNone = 0;
    static constexpr std::int32_t kFormatJpeg = 1;
    static constexpr std::int32_t kFormatPng = 2;
    static constexpr std::int32_t kFormatBmp = 3;

    // A drawing object other parts attach to the image.
    class CRenderCache {
    public:
        virtual ~CRenderCache() = default;
    };

    CImageElement();
    ~CImageElement() override;

    CByteWriter& Save(CByteWriter& writer) const override;
    void Load(CByteReader& reader) override;
    // Copies every saved field and duplicates the data; not the cache.
    int CopyTo(CElement* target) const override;
    std::unique_ptr<CElement> Clone() const override;

    // Imports a BMP (converted to PNG), JPEG (copied losslessly) or PNG
    // file; false for an unreadable file or data no decoder accepts, with
    // the system's or the decoder's reason in reason when given.
    bool ImportFile(const std::string& path, std::string* reason = nullptr);
    // Takes the bytes; format 3 BMP, 2 PNG, anything else JPEG (the format
    // as given). A BMP or PNG that does not decode leaves format 0.
    void SetImageData(std::unique_ptr<std::uint8_t[]> bytes, std::int32_t length, std::int32_t format);
    // Exchanges the pictures (format, data, size, depth) with other and
    // drops this element's render cache.
    void SwapData(CImageElement& other);
    // Decodes the data: 8 (indexed, 1024-byte R, G, B, A palette, rows
    // padded to 4) or 32 (A, R, G, B), rows top first; 0 on failure.
    int DecodePixels(std::vector<std::uint8_t>& palette, std::vector<std::uint8_t>& pixels) const;
    // The JPEG data and, for images that are not JPEG, the zlib-compressed
    // alpha plane an SWF bitmap needs.
    bool EncodeJpegWithAlpha(std::vector<std::uint8_t>& jpeg, std::vector<std::uint8_t>& alpha) const;

    const std::uint8_t* GetData() const { return data.get(); }

    std::int32_t format = kFormatNone;
    std::int32_t dataLength = 0;
    std::unique_ptr<std::uint8_t[]> data;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    // 8, 24 or 32 as the decoders report it.
    std::uint8_t bitsPerPixel = 0;
    std::unique_ptr<CRenderCache> renderCache;
    std::string sourceName;
    // 1 JPEG data (images that are not JPEG get an alpha plane), 2 or 3 a
    // lossless bitmap.
    std::int32_t exportCompression = 1;
    std::uint8_t ownJpegSettings = 0;
    std::uint8_t jpegQuality = 75;

private:
    void LoadLegacyImage(CByteReader& reader);
    // Reads width, height and depth from the data of the format.
    void ReadSize();
};
