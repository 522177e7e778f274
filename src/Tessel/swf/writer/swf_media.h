#pragma once
// Sound, bitmap and video tags. Payloads are written as deferred blocks, so
// they are copied once, when the movie is written; only the lossless bitmap
// tag compresses its data itself.

#include <cstdint>
#include <memory>
#include <vector>

#include "Tessel/swf/writer/swf_tags.h"

// SOUNDENVELOPE: a point in 44 kHz samples with two levels.
class CSwfSoundEnvelope {
public:
    CSwfSoundEnvelope(uint32_t position, uint16_t left, uint16_t right)
        : position(position), left(left), right(right) {}
    uint32_t position;
    uint16_t left, right;
};

// SOUNDINFO.
class CSwfSoundInfo {
public:
    // sync holds the reserved bits, SyncStop and SyncNoMultiple as one nibble.
    CSwfSoundInfo(uint8_t sync, bool hasEnvelope, bool hasLoops, bool hasOutPoint, bool hasInPoint, uint32_t inPoint,
                  uint32_t outPoint, uint16_t loopCount, std::unique_ptr<CSwfSoundEnvelope> firstPoint);
    void AddEnvelope(std::unique_ptr<CSwfSoundEnvelope> point) { m_points.push_back(std::move(point)); }
    void Write(CSwfStream& stream) const;

private:
    uint8_t m_sync;
    bool m_hasEnvelope, m_hasLoops, m_hasOutPoint, m_hasInPoint;
    uint32_t m_inPoint, m_outPoint;
    uint16_t m_loopCount;
    std::vector<std::unique_ptr<CSwfSoundEnvelope>> m_points;
};

// DefineSound; the builder fills the public fields after construction.
class CSwfDefineSoundTag : public CSwfCharacterTag {
public:
    CSwfDefineSoundTag();
    void Write(CSwfStream& stream) override;

    uint8_t format = 0;  // 4 bits; 2 is MP3
    uint8_t rate = 0;    // 2 bits
    uint8_t size = 0;    // 1 bit
    uint8_t type = 0;    // 1 bit
    uint32_t sampleCount = 0;
    // For MP3 the data begins with the two SeekSamples bytes.
    std::vector<uint8_t> soundData;
};

class CSwfStartSoundTag : public CSwfTag {
public:
    CSwfStartSoundTag(uint16_t soundId, std::unique_ptr<CSwfSoundInfo> info)
        : m_soundId(soundId), m_info(std::move(info)) {}
    void Write(CSwfStream& stream) override;

private:
    uint16_t m_soundId;
    std::unique_ptr<CSwfSoundInfo> m_info;
};

class CSwfSoundStreamHead2Tag : public CSwfCharacterTag {
public:
    // playback packs the reserved bits, PlaybackSoundRate, Size and Type.
    CSwfSoundStreamHead2Tag(uint8_t playback, uint8_t compression, uint8_t size, uint8_t type, uint16_t sampleCount,
                            uint8_t rate);
    void Write(CSwfStream& stream) override;

private:
    uint8_t m_playback, m_compression, m_size, m_type;
    uint16_t m_sampleCount;
    uint8_t m_rate;
};

// Always written with the long tag header.
class CSwfSoundStreamBlockTag : public CSwfCharacterTag {
public:
    explicit CSwfSoundStreamBlockTag(std::vector<uint8_t> data) : CSwfCharacterTag(0), m_data(std::move(data)) {}
    void Write(CSwfStream& stream) override;

private:
    std::vector<uint8_t> m_data;
};

// DefineBitsJPEG2 behind an empty encoding-table stream.
class CSwfDefineBitsJpeg2Tag : public CSwfCharacterTag {
public:
    // Without copy the caller keeps data alive until the movie is written.
    CSwfDefineBitsJpeg2Tag(const uint8_t* data, int32_t length, bool copy);
    void Write(CSwfStream& stream) override;

private:
    std::vector<uint8_t> m_owned;
    const uint8_t* m_data;
    int32_t m_length;
};

// DefineBitsJPEG3; the alpha plane must already be zlib-compressed.
class CSwfDefineBitsJpeg3Tag : public CSwfCharacterTag {
public:
    CSwfDefineBitsJpeg3Tag(const uint8_t* jpeg, int32_t jpegLength, const uint8_t* alpha, int32_t alphaLength);
    void Write(CSwfStream& stream) override;

private:
    std::vector<uint8_t> m_jpeg, m_alpha;
};

// DefineBitsLossless (code 20) or DefineBitsLossless2 (code 36, with alpha).
class CSwfDefineBitsLosslessTag : public CSwfCharacterTag {
public:
    enum Format : uint8_t { ColorMapped8 = 3, Rgb15 = 4, Rgb32 = 5 };
    // Compresses the colour table (entries of 3 or, with alpha, 4 bytes) and
    // the pixel rows, each padded to 4 bytes by the caller.
    CSwfDefineBitsLosslessTag(uint8_t format, uint16_t width, uint16_t height, int colorTableSize,
                              const uint8_t* colorTable, const uint8_t* pixels, bool hasAlpha);
    // DefineBitsLossless2.
    CSwfDefineBitsLosslessTag(uint8_t format, uint16_t width, uint16_t height, int colorTableSize,
                              const uint8_t* colorTable, const uint8_t* pixels);
    void Write(CSwfStream& stream) override;
    // False when the data could not be compressed; the tag then writes no
    // usable bitmap and the movie must not be saved.
    bool IsComplete() const override { return m_compressed; }
    // Bytes of one pixel row, padded to a multiple of 4.
    static int32_t RowBytes(uint8_t format, uint16_t width);

private:
    uint8_t m_format;
    uint16_t m_width, m_height;
    int m_colorTableSize;
    bool m_hasAlpha;
    bool m_compressed = false;
    std::vector<uint8_t> m_data;
};

class CSwfDefineVideoStreamTag : public CSwfCharacterTag {
public:
    CSwfDefineVideoStreamTag(uint16_t frameCount, uint16_t width, uint16_t height, uint8_t flags, uint8_t codec);
    void Write(CSwfStream& stream) override;

private:
    uint16_t m_frameCount, m_width, m_height;
    uint8_t m_flags, m_codec;
};

class CSwfVideoFrameTag : public CSwfCharacterTag {
public:
    CSwfVideoFrameTag(uint16_t streamId, uint16_t frameNumber, std::vector<uint8_t> data)
        : CSwfCharacterTag(0), m_streamId(streamId), m_frameNumber(frameNumber), m_data(std::move(data)) {}
    void Write(CSwfStream& stream) override;

private:
    uint16_t m_streamId, m_frameNumber;
    std::vector<uint8_t> m_data;
};

// The zlib-format deflate of a whole buffer (DeflateBuffer, levels 0 .. 12);
// false for another level and when memory runs out. Level 9 for lossless
// data, 1 for the alpha planes of JPEG bitmaps; bodies take their own.
bool SwfCompress(const uint8_t* data, std::size_t size, int level, std::vector<uint8_t>& out);
