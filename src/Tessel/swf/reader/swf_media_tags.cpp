// Bitmap and video tags.

#include <zlib.h>

#include <algorithm>

#include "Tessel/swf/reader/bitmap_decoding.h"
#include "Tessel/swf/reader/swf_reader.h"

// ---------------------------------------------------------------------------
// Bitmaps

void CSwfReader::ParseJpegTables(const std::string& prefix) {
    // Remembered so that GetBitmapData can merge the tables into DefineBits images. Dispatch has
    // already raised the counter, hence the minus one for a zero-based ordinal.
    m_jpegTables = AddTagNodeToRoot(0, kSwfJpegTables, static_cast<std::uint16_t>(counters[kJpegTables] - 1));
    Print(m_dump, "%stagJPEGTables\n", prefix.c_str());
}

// The node goes into the tree first because GetBitmapData finds the image through the node's
// offset and length. It reads with its own cursor, so m_in stays just after the id.
void CSwfReader::ParseDefineBits(const std::string& prefix, std::uint16_t code) {
    const std::uint16_t id = m_in.ReadU16();
    CSwfTagNode* node = AddTagNodeToRoot(id, code, static_cast<std::uint16_t>(counters[kImages] - 1));
    const char* format = code == kSwfDefineBits        ? "%stagDefineBits \ttagid %-5u\n"
                         : code == kSwfDefineBitsJpeg2 ? "%stagDefineBitsJPEG2 \ttagid %-5u\n"
                                                       : "%stagDefineBitsJPEG3 \ttagid %-5u\n";
    Print(m_dump, format, prefix.c_str(), id);
    std::vector<std::uint8_t> image;
    int width = 0, height = 0;
    if (GetBitmapData(image, *node) && !image.empty()) {
        if (code == kSwfDefineBitsJpeg3) {
            std::uint16_t w = 0, h = 0;
            std::uint8_t depth = 0;
            // A DefineBitsJPEG3 image comes back from GetBitmapData as a PNG, so its size is read
            // from a PNG header and not from JPEG data.
            if (ReadPngInfo(image.data(), image.size(), w, h, depth)) {
                width = w;
                height = h;
            }
        } else {
            GetJpegSize(image.data(), image.size(), width, height);
        }
    }
    // Bounds are in twips, 20 to a pixel, in the order xmin, xmax, ymin, ymax: 100 x 50 pixels
    // gives {0, 2000, 0, 1000}. An image that could not be decoded gets an empty rectangle.
    node->bounds = {0, std::max(width, 0) * 20, 0, std::max(height, 0) * 20};
}

// The pixel size stands in the tag itself, so nothing is inflated here unless the dump is on. With
// detailSwitch at 0 the node stays without bounds and properties.
void CSwfReader::ParseDefineBitsLossless(const std::string& prefix, bool isLossless2) {
    const std::uint16_t id = m_in.ReadU16();
    CSwfTagNode* node = AddTagNodeToRoot(id, isLossless2 ? kSwfDefineBitsLossless2 : kSwfDefineBitsLossless,
                                         static_cast<std::uint16_t>(counters[kImages] - 1));
    Print(m_dump, isLossless2 ? "%stagDefineBitsLossless2 tagid %-5u\n" : "%stagDefineBitsLossless tagid %-5u\n",
          prefix.c_str(), id);
    if (detailSwitch == 0) return;
    const int format = m_in.ReadU8();
    const int width = m_in.ReadU16();
    const int height = m_in.ReadU16();
    node->bounds = {0, width * 20, 0, height * 20};
    int tableSize = 0;
    int bytesPerPixel = 0;
    switch (format) {
        case 3:
            // The byte is the last colour index, not the count: 255 means 256 entries, which is
            // why DumpLosslessData adds one.
            tableSize = m_in.ReadU8();
            bytesPerPixel = 1;
            break;
        case 4:
            bytesPerPixel = 2;
            // 15-bit pixels belong to DefineBitsLossless: decoded without alpha.
            if (isLossless2) node->tagCode = kSwfDefineBitsLossless;
            break;
        case 5: bytesPerPixel = 4; break;
        default: return;
    }
    node->AddProperty("Byte Per Pixel", bytesPerPixel);
    if (format == 3) node->AddProperty("Color Table Size", tableSize);
    Print(m_dump, "%sformat %-3u width %-5u height %-5u tableSize %d\n", prefix.c_str(), static_cast<unsigned>(format),
          static_cast<unsigned>(width), static_cast<unsigned>(height), tableSize);
    if (m_dump && dumpSwitch) DumpLosslessData(prefix, format, width, height, tableSize, isLossless2);
}

// The colour table and the pixel rows of a lossless bitmap as hex. The
// compressed input is the rest of the tag; a stream that ends early dumps
// what it gave.
void CSwfReader::DumpLosslessData(const std::string&, int format, int width, int height, int tableSize,
                                  bool isLossless2) {
    // Here() and Remaining() leave the cursor where it is; the tag loop seeks to the tag's end
    // afterwards.
    const std::uint8_t* data = m_in.Here();
    const std::size_t size = m_in.Remaining();
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = data ? static_cast<uInt>(std::min<std::size_t>(size, 0xFFFFFFFFu)) : 0;
    // Lossless2 tables hold RGBA entries.
    const int entryBytes = isLossless2 ? 4 : 3;
    // A tableSize of 255 with RGBA entries makes 256 * 4 = 1024 bytes. The other formats have no
    // table, and the vector stays empty.
    std::vector<std::uint8_t> table(format == 3 ? static_cast<std::size_t>(tableSize + 1) * entryBytes : 0);
    int status = Z_OK;
    if (!table.empty()) {
        z.next_out = table.data();
        z.avail_out = static_cast<uInt>(table.size());
        while (z.avail_out > 0 && status == Z_OK) status = inflate(&z, Z_PARTIAL_FLUSH);
        // Z_BUF_ERROR with no input left means that the data ended early, which is not treated as
        // damage.
        if (status != Z_OK && status != Z_STREAM_END && !(status == Z_BUF_ERROR && z.avail_in == 0)) {
            Print(m_dump, "Zlib cmap error : %s\n", z.msg ? z.msg : "");
            inflateEnd(&z);
            return;
        }
        // Trimmed to the bytes that arrived; the loop below then prints whole entries and drops a
        // partial last one.
        table.resize(table.size() - z.avail_out);
    }
    Print(m_dump, "\n");
    for (std::size_t e = 0; e + entryBytes <= table.size(); e += entryBytes) {
        if (entryBytes == 4)
            Print(m_dump, "%02x%02x%02x%02x ", table[e], table[e + 1], table[e + 2], table[e + 3]);
        else
            Print(m_dump, "%02x%02x%02x ", table[e], table[e + 1], table[e + 2]);
        if ((e / entryBytes) % 8 == 7) Print(m_dump, "\n");
    }
    const int bytesPerPixel = format == 3 ? 1 : format == 4 ? 2 : 4;
    // Rows are padded to a multiple of 4 bytes: 8-bit pixels at width 5 take 8 bytes, 16-bit
    // pixels at width 3 take 6, padded to 8.
    const std::size_t row = (static_cast<std::size_t>(bytesPerPixel) * width + 3) & ~std::size_t{3};
    // Only as many rows as the compressed data can give.
    const std::size_t most = std::min<std::size_t>(row * height, size * 1032 + 64);
    std::vector<std::uint8_t> pixels(most);
    // The table and the pixels share one zlib stream, so z carries on where the table stopped. If
    // the stream already ended there, no pixels exist.
    if (status != Z_STREAM_END && !pixels.empty()) {
        z.next_out = pixels.data();
        z.avail_out = static_cast<uInt>(std::min<std::size_t>(pixels.size(), 0xFFFFFFFFu));
        status = Z_OK;
        while (z.avail_out > 0 && status == Z_OK) status = inflate(&z, Z_PARTIAL_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && !(status == Z_BUF_ERROR && z.avail_in == 0)) {
            Print(m_dump, "Zlib data error : %s\n", z.msg ? z.msg : "");
            inflateEnd(&z);
            return;
        }
        pixels.resize(pixels.size() - z.avail_out);
    } else {
        pixels.clear();
    }
    inflateEnd(&z);
    Print(m_dump, "\n");
    for (std::size_t at = 0; row && at < pixels.size(); at += row) {
        // The last row may be short when the stream stopped early, so its end is clamped to the
        // data.
        for (std::size_t b = at; b < std::min(at + row, pixels.size()); ++b) Print(m_dump, "%02x", pixels[b]);
        Print(m_dump, "\n");
    }
    Print(m_dump, "\n");
}

// ---------------------------------------------------------------------------
// Video

namespace {

// The codec byte is the index; 0, 1 and values past the table read as "unknown".
const char* CodecName(unsigned codec) {
    static constexpr const char* kNames[] = {"unknown",      "unknown",
                                             "Sorenson H.263", "Screen video",
                                             "On2 Truemotion VP6", "On2 Truemotion VP6 with alpha"};
    return codec < std::size(kNames) ? kNames[codec] : "unknown";
}

}  // namespace

void CSwfReader::ParseDefineVideoStream(const std::string& prefix) {
    const std::uint16_t id = m_in.ReadU16();
    auto owned = std::make_unique<CSwfTagNode>(id, kSwfDefineVideoStream, 0, m_nodeOffset, m_nodeLength);
    CSwfTagNode* node = owned.get();
    // Inside a sprite the stream becomes a child of that sprite and records it as a user. On the
    // main timeline it becomes m_currentVideoStream instead.
    if (m_currentSprite) {
        m_currentSprite->referencedIds.insert(id);
        Link(m_currentSprite, node);
        node->userIds.insert(m_currentSprite->id);
    } else {
        m_currentVideoStream = node;
    }
    // Moving the unique_ptr leaves the object in place, so node stays valid for the properties
    // added below.
    AddToRoot(std::move(owned));
    const unsigned frames = m_in.ReadU16();
    node->AddProperty("Frame Count", frames);
    const int width = m_in.ReadU16();
    const int height = m_in.ReadU16();
    node->bounds = {0, width * 20, 0, height * 20};
    const std::uint8_t flags = m_in.ReadU8();
    const std::uint8_t codec = m_in.ReadU8();
    // The required version is raised here and not lowered: codec 3 asks for at least 7, codec 4
    // and above for at least 8.
    if (codec == 3 && requiredVersion < 7) requiredVersion = 7;
    if (codec >= 4 && requiredVersion < 8) requiredVersion = 8;
    static constexpr const char* kDeblocking[] = {"Use video packet value", "off", "on", "unknown"};
    const char* smoothing = (flags & 1) ? "smoothing on(higher quality)" : "smoothing off(faster)";
    node->AddProperty("Codec", CodecName(codec));
    node->AddProperty("Smoothing", smoothing);
    // Bit 0 is smoothing and bits 1 and 2 choose the deblocking text: flags of 5 give smoothing on
    // and index 2, "on".
    node->AddProperty("Deblocking", kDeblocking[(flags >> 1) & 3]);
    Print(m_dump, "%stagVideoStreamHead: \ttagid:%d \tframe count: %d\twidth: %d\theight: %d\tSmoothing: %s\tCodec: %s\n",
          prefix.c_str(), id, frames, width, height, smoothing, CodecName(codec));
}

// The frame number is stored as the node's ordinal. The root owns the node; the link to its stream
// is made from a plain pointer. The picture data is left unread, to be found through the node's
// offset.
void CSwfReader::ParseVideoFrame(const std::string& prefix) {
    const std::uint16_t streamId = m_in.ReadU16();
    const std::uint16_t frame = m_in.ReadU16();
    auto owned = std::make_unique<CSwfTagNode>(streamId, kSwfVideoFrame, frame, m_nodeOffset, m_nodeLength);
    Link(m_root->FindVideoStream(streamId), owned.get());
    AddToRoot(std::move(owned));
    Print(m_dump, "%stagVideoStreamBlock: \thead id:%d \tframe number: %d\n", prefix.c_str(), streamId, frame);
}
