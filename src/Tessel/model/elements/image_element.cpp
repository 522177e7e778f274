/*
 * Keeps an image as its encoded BMP, PNG or JPEG bytes together with size and depth, and moves it
 * between files, documents and the export. Importing a BMP file, or loading one from an old
 * document, converts it to PNG; decoding to pixels happens on demand. The bytes and dataLength
 * belong together, and readers treat null data as length 0. JPEG rewriting and encoding go through
 * temporary files, which are read back and deleted by the method that made them.
 */
#include "Tessel/model/elements/image_element.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/core/values/rgba.h"
#include "Tessel/model/elements/load_checks.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/swf/reader/bitmap_decoding.h"
#include "Tessel/swf/render/image_source.h"
#include "platform/deflate.h"
#include "platform/folders.h"

namespace {

// Used when an image that is not a JPEG is exported without settings of its own.
constexpr int kDefaultExportQuality = 90;

// An empty file reads successfully as no bytes, so callers that need content test for that
// themselves.
bool ReadWholeFile(const std::string& path, ByteVector& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A new empty file "~<prefix><n>" with the first free n in the private
// temporary folder; empty when none can be made.
std::string MakeTempFile(const char* prefix) {
    std::filesystem::path dir;
    try {
        dir = GetPrivateTempDirectory();
    } catch (const std::exception&) {
        return {};
    }
    for (int n = 0; n < 100000; ++n) {
        const std::string path = (dir / ("~" + std::string(prefix) + std::to_string(n))).string();
        // O_EXCL makes the test for a free name and the creation one step, so two processes cannot
        // get the same file. Mode 0600 keeps it to the owner.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            ::close(fd);
            // The file stays behind, empty, to hold the name until a writer fills it; the caller
            // has to remove it.
            return path;
        }
        // A taken name moves on to the next number. Another error, such as a missing permission,
        // would repeat for each number, so the search ends.
        if (errno != EEXIST) return {};
    }
    return {};
}

// Empty input gives null, matching the rule that an image without bytes has no data pointer.
std::unique_ptr<std::uint8_t[]> CopyBytes(const ByteVector& v) {
    if (v.empty()) return nullptr;
    auto p = std::make_unique<std::uint8_t[]>(v.size());
    std::memcpy(p.get(), v.data(), v.size());
    return p;
}

}  // namespace

CImageElement::CImageElement() {
    typeCode = ElementType::kImage;
    CSerializeContext::StampElement(this);
}

CImageElement::~CImageElement() = default;

// The field order is the one the first branch of Load reads, so the two must change together.
// Sizes go through a signed 16-bit value and back without loss: 40000 is written as -25536 and
// loads as 40000.
CByteWriter& CImageElement::Save(CByteWriter& writer) const {
    CElement::Save(writer);
    writer.WriteUInt32(static_cast<std::uint32_t>(format));
    writer.AddBlob(data.get(), data ? static_cast<std::size_t>(dataLength) : 0);
    writer.WriteInt16(static_cast<std::int16_t>(width));
    writer.WriteInt16(static_cast<std::int16_t>(height));
    writer.WriteByte(bitsPerPixel);
    writer.WriteString(sourceName);
    writer.WriteUInt32(static_cast<std::uint32_t>(exportCompression));
    writer.WriteByte(ownJpegSettings);
    return writer.WriteByte(jpegQuality);
}

// Three record layouts are told apart by the document's version: above 2.2 the one Save writes,
// otherwise the legacy image with trailing fields that depend on the version. Without a context
// the record is read as legacy with a depth but without a source name or export settings.
void CImageElement::Load(CByteReader& reader) {
    CElement::Load(reader);
    CSerializeContext* context = CSerializeContext::Instance();
    std::uint32_t value = 0;
    reader.ReadUInt32(value);
    format = static_cast<std::int32_t>(value);
    if (context && context->CompareVersion(2, 2) > 0) {
        std::uint32_t length = 0;
        reader.ReadBlob(data, length);
        dataLength = static_cast<std::int32_t>(length);
        std::int16_t w = 0, h = 0;
        reader.ReadInt16(w);
        reader.ReadInt16(h);
        width = static_cast<std::uint16_t>(w);
        height = static_cast<std::uint16_t>(h);
        reader.ReadByte(bitsPerPixel);
        reader.ReadString(sourceName);
        reader.ReadUInt32(value);
        exportCompression = static_cast<std::int32_t>(value);
        reader.ReadByte(ownJpegSettings);
        reader.ReadByte(jpegQuality);
        return;
    }
    LoadLegacyImage(reader);
    const bool withDepth = !context || context->CompareVersion(1, 0) > 0;
    if (withDepth) {
        std::uint8_t depth = 0;
        reader.ReadByte(depth);
        // The converted data knows its own depth.
        if (bitsPerPixel == 0) bitsPerPixel = depth;
        // The value is not used; reading it moves the reader past the field.
        reader.ReadUInt32(value);
    }
    if (context && context->CompareVersion(1, 61) > 0) {
        reader.ReadString(sourceName);
        reader.ReadUInt32(value);
        exportCompression = static_cast<std::int32_t>(value);
        reader.ReadByte(ownJpegSettings);
        reader.ReadByte(jpegQuality);
    } else {
        // These records carry no export settings, so the image exports in its own format.
        // LoadLegacyImage has run by now, so a converted BMP gives PNG here.
        exportCompression = format;
        ownJpegSettings = 0;
        jpegQuality = 75;
        sourceName.clear();
    }
}

// Reads the fixed part of an old record. The palette and the last two blobs are read and dropped,
// because the fields after them can be reached only by reading through.
void CImageElement::LoadLegacyImage(CByteReader& reader) {
    std::unique_ptr<std::uint8_t[]> image, dropped, bits;
    std::uint32_t imageLength = 0, droppedLength = 0, bitsLength = 0;
    reader.ReadBlob(image, imageLength);
    std::int16_t w = 0, h = 0;
    reader.ReadInt16(w);
    reader.ReadInt16(h);
    width = static_cast<std::uint16_t>(w);
    height = static_cast<std::uint16_t>(h);
    CheckCount(reader, 256, 4, "palette entries");
    CRGBA entry;
    for (int i = 0; i < 256; ++i) entry.Load(reader);
    reader.ReadBlob(dropped, droppedLength);
    reader.ReadBlob(bits, bitsLength);
    // Zero marks the depth as unknown, which makes Load take the depth byte stored after this
    // part.
    bitsPerPixel = 0;
    data = std::move(image);
    dataLength = static_cast<std::int32_t>(imageLength);
    if (format == kFormatBmp) {
        std::uint16_t bw = 0, bh = 0;
        std::uint8_t depth = 0;
        // The size in the BMP header, when readable, replaces the one stored in the record.
        if (ReadBmpInfo(data.get(), imageLength, bw, bh, depth)) {
            width = bw;
            height = bh;
            bitsPerPixel = depth;
        }
        ByteVector png;
        // If the conversion fails, the BMP bytes and format stay as they were loaded.
        if (imageLength > 0 && BmpToPng(png, data.get(), imageLength, false)) {
            data = CopyBytes(png);
            dataLength = static_cast<std::int32_t>(png.size());
            format = kFormatPng;
        }
    }
    // Other formats keep their image bytes: the stored lossless bitmap bits
    // of old documents are not converted here.
}

// Gives 1 on success, also for a copy onto itself, and -1 when the target is not an image or the
// base copy fails. The bytes are duplicated, so the two elements share no data.
int CImageElement::CopyTo(CElement* target) const {
    auto* image = dynamic_cast<CImageElement*>(target);
    if (!image) return -1;
    if (image == this) return 1;
    if (CElement::CopyTo(image) != 1) return -1;
    image->format = format;
    image->dataLength = data ? dataLength : 0;
    image->data.reset();
    if (data && dataLength > 0) {
        image->data = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(dataLength));
        std::memcpy(image->data.get(), data.get(), static_cast<std::size_t>(dataLength));
    }
    image->width = width;
    image->height = height;
    image->bitsPerPixel = bitsPerPixel;
    image->sourceName = sourceName;
    image->exportCompression = exportCompression;
    image->ownJpegSettings = ownJpegSettings;
    image->jpegQuality = jpegQuality;
    return 1;
}

std::unique_ptr<CElement> CImageElement::Clone() const {
    auto copy = std::make_unique<CImageElement>();
    if (CopyTo(copy.get()) != 1) return nullptr;
    return copy;
}

// Takes size and depth from the bytes themselves. An unreadable BMP or PNG sets the format to
// none, which is how callers learn of it. The last branch serves whatever is neither, and leaves
// format and bitsPerPixel as they were.
void CImageElement::ReadSize() {
    const std::size_t length = data ? static_cast<std::size_t>(dataLength) : 0;
    if (format == kFormatBmp) {
        if (!ReadBmpInfo(data.get(), length, width, height, bitsPerPixel)) format = kFormatNone;
    } else if (format == kFormatPng) {
        if (!ReadPngInfo(data.get(), length, width, height, bitsPerPixel)) format = kFormatNone;
    } else {
        int w = 0, h = 0;
        GetJpegSize(data.get(), length, w, h);
        width = static_cast<std::uint16_t>(w);
        height = static_cast<std::uint16_t>(h);
    }
}

// The old image is dropped first, so a failed import does not bring it back. After a failure the
// format is none, but bytes may already be stored, so test the result or the format, not the data.
bool CImageElement::ImportFile(const std::string& path, std::string* reason) {
    data.reset();
    dataLength = 0;
    format = kFormatNone;
    std::string why;
    // The branches below set the format before the data is checked, so each failure has to reset
    // it.
    auto fail = [&](std::string text) {
        format = kFormatNone;
        if (reason) *reason = std::move(text);
        return false;
    };
    // The system's reason for a file that does not open or read.
    auto unreadable = [&](int error) { return fail(error ? std::strerror(error) : "The file cannot be read"); };
    ByteVector bytes;
    std::uint8_t head[3] = {};
    {
        // A directory opens as a stream whose first read throws.
        std::error_code error;
        const auto status = std::filesystem::status(path, error);
        // Tested ahead of error, since a missing file may set that as well.
        if (status.type() == std::filesystem::file_type::not_found) return unreadable(ENOENT);
        if (error) return fail(error.message());
        if (!std::filesystem::is_regular_file(status)) return fail("Not a file");
        // A stream need not set errno, so it is cleared first; if it is still 0 after a failure,
        // the general text is used instead of an unrelated older error.
        errno = 0;
        std::ifstream in(path, std::ios::binary);
        if (!in) return unreadable(errno);
        in.read(reinterpret_cast<char*>(head), 3);
    }
    if (head[0] == 'B' && head[1] == 'M') {
        errno = 0;
        if (!ReadWholeFile(path, bytes)) return unreadable(errno);
        ByteVector png;
        // The failure is only noted here; it is returned below, once the branches meet again.
        if (!BmpToPng(png, bytes.data(), bytes.size(), false)) why = "The BMP data is damaged";
        bytes = std::move(png);
        format = kFormatPng;
    } else if (IsJpegFile(path.c_str())) {
        // A lossless rewrite drops whatever the file carries beyond the image.
        const std::string temp = MakeTempFile("jpg");
        // If any step of the rewrite fails, the file's own bytes are used instead, so a failed
        // rewrite alone does not fail the import.
        if (temp.empty() || TranscodeJpegFile(path.c_str(), temp.c_str()) != 1 || !ReadWholeFile(temp, bytes)) {
            if (!ReadWholeFile(path, bytes)) bytes.clear();
        }
        if (!temp.empty()) std::remove(temp.c_str());
        format = kFormatJpeg;
    } else {
        errno = 0;
        if (!ReadWholeFile(path, bytes)) return unreadable(errno);
        static constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        // The length test comes first because comparing 8 bytes would read past the end of a
        // shorter file.
        if (bytes.size() < 8 || std::memcmp(bytes.data(), kPngSignature, 8) != 0)
            why = "Not a BMP, JPEG or PNG image";
        format = kFormatPng;
    }
    data = CopyBytes(bytes);
    dataLength = static_cast<std::int32_t>(bytes.size());
    if (format == kFormatJpeg) {
        int w = 0, h = 0;
        GetJpegFileSize(path.c_str(), w, h);
        width = static_cast<std::uint16_t>(w);
        height = static_cast<std::uint16_t>(h);
        bitsPerPixel = 24;
        if (width == 0 || height == 0) return fail("The JPEG data is damaged");
    } else {
        if (!why.empty()) return fail(why);
        // The header alone would let a file cut off in its pixel data pass:
        // the whole image has to decode.
        if (!CheckPngData(data.get(), bytes.size(), &why)) return fail(why);
        ReadSize();
    }
    // Catches a ReadSize that could not read the header.
    if (format == kFormatNone) return fail("The image data is damaged");
    // By default the image exports in the format it is now held in, so an imported BMP exports as
    // PNG.
    exportCompression = format;
    return true;
}

// Takes over the bytes; the length is ignored when they are null. Size comes from the bytes, not
// the caller, and for data that cannot be read as BMP or PNG the format may end as none.
void CImageElement::SetImageData(std::unique_ptr<std::uint8_t[]> bytes, std::int32_t length, std::int32_t newFormat) {
    data = std::move(bytes);
    dataLength = data ? length : 0;
    format = newFormat;
    ReadSize();
}

// Exchanges the picture only: source name, export compression and JPEG settings stay with their
// elements.
void CImageElement::SwapData(CImageElement& other) {
    std::swap(format, other.format);
    std::swap(dataLength, other.dataLength);
    std::swap(data, other.data);
    std::swap(width, other.width);
    std::swap(height, other.height);
    std::swap(bitsPerPixel, other.bitsPerPixel);
    renderCache.reset();
}

// Gives the bits per pixel of the decoded rows; EncodeJpegWithAlpha accepts 8, with a palette, or
// 32, without one. JPEG data leaves the palette empty.
int CImageElement::DecodePixels(std::vector<std::uint8_t>& palette, std::vector<std::uint8_t>& pixels) const {
    const std::size_t length = data ? static_cast<std::size_t>(dataLength) : 0;
    if (format == kFormatBmp) return DecodeBmp(data.get(), length, palette, pixels, false);
    if (format == kFormatPng) return DecodePngPixels(data.get(), length, palette, pixels);
    palette.clear();
    return DecodeJpegToArgb(data.get(), length, pixels);
}

// Splits the image into a JPEG and a deflated plane of one alpha byte per pixel. A stored JPEG
// succeeds with alpha left empty. Both outputs are cleared first and filled at the end, so a false
// result leaves them empty.
bool CImageElement::EncodeJpegWithAlpha(std::vector<std::uint8_t>& jpeg, std::vector<std::uint8_t>& alpha) const {
    jpeg.clear();
    alpha.clear();
    const std::size_t length = data ? static_cast<std::size_t>(dataLength) : 0;
    if (format == kFormatJpeg) {
        ByteVector pixels;
        if (ownJpegSettings && DecodeJpegToArgb(data.get(), length, pixels) == 32) {
            const std::string temp = MakeTempFile("jpg");
            ByteVector written;
            const bool ok = !temp.empty() &&
                            WriteBitmapAsJpeg(24, width, height, pixels.data(), pixels.size(), nullptr, 0, temp.c_str(),
                                              jpegQuality) == 1 &&
                            ReadWholeFile(temp, written) && !written.empty();
            if (!temp.empty()) std::remove(temp.c_str());
            if (ok) {
                jpeg = std::move(written);
                return true;
            }
        }
        // Without settings of its own, or when encoding again fails, the stored JPEG goes out
        // unchanged and loses no further quality.
        jpeg.assign(data.get(), data.get() + length);
        return true;
    }
    ByteVector palette, pixels;
    const int bits = DecodePixels(palette, pixels);
    if (bits != 8 && bits != 32) return false;
    // Widened because the product of two 16-bit sizes can overflow an int.
    const std::size_t w = width, h = height;
    // Rows of 8-bit pixels are padded to a multiple of 4 bytes: width 5 gives (5 + 3) & ~3 = 8. At
    // 32 bits the same width takes 20 bytes and needs no padding.
    const std::size_t stride = bits == 8 ? (w + 3) & ~std::size_t{3} : w * 4;
    // The loops below index by stride and height, so a shorter pixel buffer must stop here.
    if (w == 0 || h == 0 || pixels.size() < stride * h) return false;
    // The plane has no row padding. An 8-bit pixel finds its alpha in the fourth byte of its
    // palette entry, so index 7 reads byte 31; a 32-bit pixel has it in its first byte.
    ByteVector plane(w * h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            plane[y * w + x] = bits == 8 ? palette[4 * pixels[y * stride + x] + 3] : pixels[y * stride + 4 * x];
    ByteVector packed;
    if (!DeflateBuffer(plane.data(), plane.size(), 1, packed)) return false;

    // The writer reads palette entries as (skipped byte, red, green, blue).
    ByteVector table;
    // A 32-bit image has no palette, so the table stays empty.
    if (bits == 8) {
        table.resize(1024);
        // Moves the last byte of each entry to the front: (10, 20, 30, 255) becomes (255, 10, 20,
        // 30).
        for (int i = 0; i < 256; ++i) {
            table[4 * i] = palette[4 * i + 3];
            table[4 * i + 1] = palette[4 * i];
            table[4 * i + 2] = palette[4 * i + 1];
            table[4 * i + 3] = palette[4 * i + 2];
        }
    }
    const std::string temp = MakeTempFile("jpg");
    if (temp.empty()) return false;
    ByteVector written;
    const int quality = ownJpegSettings ? jpegQuality : kDefaultExportQuality;
    const bool ok = WriteBitmapAsJpeg(bits, width, height, pixels.data(), pixels.size(), table.data(), table.size(),
                                      temp.c_str(), quality) == 1 &&
                    ReadWholeFile(temp, written) && !written.empty();
    // Removed before the result is tested, so a failed encoding leaves no file behind.
    std::remove(temp.c_str());
    if (!ok) return false;
    jpeg = std::move(written);
    alpha = std::move(packed);
    return true;
}
