/*
 * Writes the sound, bitmap and video tags of a movie. Each tag's Write builds a body in a local
 * stream, with fixed fields first and bulk data after them, and hands it to Emit, which adds the
 * tag header. Most bulk data is stored as it was given; the lossless bitmap instead compresses its
 * colour table and pixels in the constructor, so whether that worked is known before Write runs.
 */
#include "Tessel/swf/writer/swf_media.h"

#include <algorithm>

#include "platform/deflate.h"

namespace {

void Emit(CSwfStream& stream, uint16_t code, CSwfStream& body) {
    stream.WriteTag(code, static_cast<uint32_t>(body.GetSize()), &body);
}

uint32_t Bit(bool flag) { return flag ? 1 : 0; }

// The stream takes the block by address and copies it when the movie is written, so the vector
// must stay alive and unchanged until then. An empty vector adds no block.
void AppendData(CSwfStream& body, const std::vector<uint8_t>& data) {
    if (!data.empty()) body.AppendBlock(data.data(), static_cast<int32_t>(data.size()));
}

// The SOI and EOI markers of the empty encoding-table stream that precedes
// the image in the JPEG tags.
void WriteEmptyEncodingTables(CSwfStream& body) {
    for (uint8_t b : {0xFF, 0xD8, 0xFF, 0xD9}) body.WriteByte(b);
}

}  // namespace

bool SwfCompress(const uint8_t* data, std::size_t size, int level, std::vector<uint8_t>& out) {
    return DeflateBuffer(data, size, level, out);
}

CSwfSoundInfo::CSwfSoundInfo(uint8_t sync, bool hasEnvelope, bool hasLoops, bool hasOutPoint, bool hasInPoint,
                             uint32_t inPoint, uint32_t outPoint, uint16_t loopCount,
                             std::unique_ptr<CSwfSoundEnvelope> firstPoint)
    : m_sync(sync),
      m_hasEnvelope(hasEnvelope),
      m_hasLoops(hasLoops),
      m_hasOutPoint(hasOutPoint),
      m_hasInPoint(hasInPoint),
      m_inPoint(inPoint),
      m_outPoint(outPoint),
      m_loopCount(loopCount) {
    if (firstPoint) m_points.push_back(std::move(firstPoint));
}

// The flags run from envelope down to in point, but the optional fields follow in the opposite
// order, starting with the in point. The flags alone decide what is written: points added without
// hasEnvelope are left out. The point count is one byte, so an envelope has room for 255 points.
// An info with just two envelope points takes 1 + 1 + 2 * 8 = 18 bytes.
void CSwfSoundInfo::Write(CSwfStream& stream) const {
    stream.WriteBits(m_sync & 0x0F, 4);
    stream.WriteBits(Bit(m_hasEnvelope), 1);
    stream.WriteBits(Bit(m_hasLoops), 1);
    stream.WriteBits(Bit(m_hasOutPoint), 1);
    stream.WriteBits(Bit(m_hasInPoint), 1);
    if (m_hasInPoint) stream.WriteUI32(m_inPoint);
    if (m_hasOutPoint) stream.WriteUI32(m_outPoint);
    if (m_hasLoops) stream.WriteUI16(m_loopCount);
    if (m_hasEnvelope) {
        stream.WriteByte(static_cast<uint32_t>(m_points.size()));
        for (const auto& point : m_points) {
            stream.WriteUI32(point->position);
            stream.WriteUI16(point->left);
            stream.WriteUI16(point->right);
        }
    }
}

CSwfDefineSoundTag::CSwfDefineSoundTag() : CSwfCharacterTag(NextCharacterId()) {}

// Reads the public fields as they stand now, so the builder must have filled them before. The four
// bit fields add up to 8 bits, which puts sampleCount on a byte boundary.
void CSwfDefineSoundTag::Write(CSwfStream& stream) {
    CSwfStream body;
    body.WriteUI16(m_id);
    body.WriteBits(format, 4);
    body.WriteBits(rate, 2);
    body.WriteBits(size, 1);
    body.WriteBits(type, 1);
    body.WriteUI32(sampleCount);
    AppendData(body, soundData);
    Emit(stream, kSwfDefineSound, body);
}

void CSwfStartSoundTag::Write(CSwfStream& stream) {
    CSwfStream body;
    body.WriteUI16(m_soundId);
    // The info is required here; a null one has no default as it has in the button sound tag.
    m_info->Write(body);
    Emit(stream, kSwfStartSound, body);
}

// The rate comes last among the parameters but is written second, between compression and size.
CSwfSoundStreamHead2Tag::CSwfSoundStreamHead2Tag(uint8_t playback, uint8_t compression, uint8_t size, uint8_t type,
                                                 uint16_t sampleCount, uint8_t rate)
    : CSwfCharacterTag(0),
      m_playback(playback),
      m_compression(compression),
      m_size(size),
      m_type(type),
      m_sampleCount(sampleCount),
      m_rate(rate) {}

void CSwfSoundStreamHead2Tag::Write(CSwfStream& stream) {
    CSwfStream body;
    body.WriteByte(m_playback);
    body.WriteBits(m_compression, 4);
    body.WriteBits(m_rate, 2);
    body.WriteBits(m_size, 1);
    body.WriteBits(m_type, 1);
    body.WriteUI16(m_sampleCount);
    body.WriteUI16(0);  // LatencySeek
    Emit(stream, kSwfSoundStreamHead2, body);
}

void CSwfSoundStreamBlockTag::Write(CSwfStream& stream) {
    CSwfStream body;
    AppendData(body, m_data);
    Emit(stream, kSwfSoundStreamBlock, body);
}

// After construction m_data points either at the caller's buffer or at m_owned, so Write treats
// both alike. A negative length counts as 0, and Write then does not touch the pointer.
CSwfDefineBitsJpeg2Tag::CSwfDefineBitsJpeg2Tag(const uint8_t* data, int32_t length, bool copy)
    : CSwfCharacterTag(NextCharacterId()), m_data(data), m_length(std::max(length, 0)) {
    if (copy && m_length > 0) {
        m_owned.assign(data, data + m_length);
        m_data = m_owned.data();
    }
}

void CSwfDefineBitsJpeg2Tag::Write(CSwfStream& stream) {
    CSwfStream body;
    body.WriteUI16(m_id);
    WriteEmptyEncodingTables(body);
    if (m_length > 0) body.AppendBlock(m_data, m_length);
    // The closing EOI marker is added whatever the data ends with. For 1000 bytes of data the body
    // is 2 + 4 + 1000 + 2 = 1008 bytes.
    body.WriteByte(0xFF);
    body.WriteByte(0xD9);
    Emit(stream, kSwfDefineBitsJpeg2, body);
}

CSwfDefineBitsJpeg3Tag::CSwfDefineBitsJpeg3Tag(const uint8_t* jpeg, int32_t jpegLength, const uint8_t* alpha,
                                               int32_t alphaLength)
    : CSwfCharacterTag(NextCharacterId()) {
    if (jpegLength > 0) m_jpeg.assign(jpeg, jpeg + jpegLength);
    if (alphaLength > 0) m_alpha.assign(alpha, alpha + alphaLength);
}

void CSwfDefineBitsJpeg3Tag::Write(CSwfStream& stream) {
    CSwfStream body;
    body.WriteUI16(m_id);
    // Counts the encoding tables (4), the JPEG data and the closing EOI (2).
    body.WriteUI32(static_cast<uint32_t>(m_jpeg.size() + 6));
    WriteEmptyEncodingTables(body);
    AppendData(body, m_jpeg);
    body.WriteByte(0xFF);
    body.WriteByte(0xD9);
    AppendData(body, m_alpha);
    Emit(stream, kSwfDefineBitsJpeg3, body);
}

int32_t CSwfDefineBitsLosslessTag::RowBytes(uint8_t format, uint16_t width) {
    // The format number is the power of two of the pixel size: 3 gives 8 bits, 4 gives 16 and 5
    // gives 32, with higher numbers held at 32.
    const int32_t bitsPerPixel = 1 << std::min<int>(format, 5);
    // Rounds up to whole bytes, then to a multiple of 4: 5 pixels of 8 bits take 5 bytes and
    // become 8, and 3 pixels of 16 bits take 6 and also become 8.
    int32_t bytes = (bitsPerPixel * width + 7) / 8;
    if (bytes % 4 != 0) bytes += 4 - bytes % 4;
    return bytes;
}

CSwfDefineBitsLosslessTag::CSwfDefineBitsLosslessTag(uint8_t format, uint16_t width, uint16_t height,
                                                     int colorTableSize, const uint8_t* colorTable,
                                                     const uint8_t* pixels, bool hasAlpha)
    : CSwfCharacterTag(NextCharacterId()),
      m_format(format),
      m_width(width),
      m_height(height),
      m_colorTableSize(colorTableSize),
      m_hasAlpha(hasAlpha) {
    const std::size_t tableBytes = colorTableSize > 0 ? static_cast<std::size_t>(colorTableSize) * (hasAlpha ? 4 : 3) : 0;
    // This many bytes are read from pixels, so the caller's rows must include their padding: a 10
    // by 10 bitmap of 8 bits needs 10 * 12 = 120 bytes, not 100.
    const std::size_t pixelBytes = static_cast<std::size_t>(height) * static_cast<std::size_t>(RowBytes(format, width));
    std::vector<uint8_t> plain;
    plain.reserve(tableBytes + pixelBytes);
    // The table goes ahead of the pixels in the same buffer, because both form a single compressed
    // stream.
    if (tableBytes) plain.insert(plain.end(), colorTable, colorTable + tableBytes);
    if (pixelBytes) plain.insert(plain.end(), pixels, pixels + pixelBytes);
    m_compressed = SwfCompress(plain.data(), plain.size(), 9, m_data);
}

CSwfDefineBitsLosslessTag::CSwfDefineBitsLosslessTag(uint8_t format, uint16_t width, uint16_t height,
                                                     int colorTableSize, const uint8_t* colorTable,
                                                     const uint8_t* pixels)
    : CSwfDefineBitsLosslessTag(format, width, height, colorTableSize, colorTable, pixels, true) {}

void CSwfDefineBitsLosslessTag::Write(CSwfStream& stream) {
    CSwfStream body;
    body.WriteUI16(m_id);
    body.WriteByte(m_format);
    body.WriteUI16(m_width);
    body.WriteUI16(m_height);
    // The byte holds the entry count less one, so 256 colours fit as 255. A colour-mapped bitmap
    // therefore needs between 1 and 256 entries. The other formats have no such byte.
    if (m_format <= ColorMapped8) body.WriteByte(static_cast<uint32_t>(m_colorTableSize - 1));
    AppendData(body, m_data);
    Emit(stream, m_hasAlpha ? kSwfDefineBitsLossless2 : kSwfDefineBitsLossless, body);
}

CSwfDefineVideoStreamTag::CSwfDefineVideoStreamTag(uint16_t frameCount, uint16_t width, uint16_t height,
                                                   uint8_t flags, uint8_t codec)
    : CSwfCharacterTag(NextCharacterId()),
      m_frameCount(frameCount),
      m_width(width),
      m_height(height),
      m_flags(flags),
      m_codec(codec) {}

void CSwfDefineVideoStreamTag::Write(CSwfStream& stream) {
    CSwfStream body;
    body.WriteUI16(m_id);
    body.WriteUI16(m_frameCount);
    body.WriteUI16(m_width);
    body.WriteUI16(m_height);
    body.WriteByte(m_flags);
    body.WriteByte(m_codec);
    Emit(stream, kSwfDefineVideoStream, body);
}

void CSwfVideoFrameTag::Write(CSwfStream& stream) {
    CSwfStream body;
    // The frame has no character id of its own; it names the video stream it belongs to.
    body.WriteUI16(m_streamId);
    body.WriteUI16(m_frameNumber);
    AppendData(body, m_data);
    Emit(stream, kSwfVideoFrame, body);
}
