#pragma once
// Decoding of MP3 data that comes from outside: imported sound files and the
// sounds of documents and movies. Bytes are fed in any pieces; the decoder
// cuts whole frames out of them with the frame check of mp3_data.h (MPEG 1,
// 2 or 2.5 layer III with a known bit rate and sample rate), skips every byte
// that does not start such a frame, and hands only whole, checked frames to
// libavcodec's MP3 decoder.

#include <cstddef>
#include <cstdint>
#include <vector>

// What the decoder found in the first frame header it decoded.
struct Mp3DecodedHeader {
    bool headerParsed = false;
    int channels = 0;
    int sampleRate = 0;
    int bitRate = 0;          // kbit/s
    int mode = 0;             // MPEG channel mode: 0 stereo, 1 joint, 2 dual, 3 mono
    int samplesPerFrame = 0;  // 1152 or 576
};

// Largest number of samples per channel that one Decode call yields.
inline constexpr int kMp3MaxFrameSamples = 1152;

class CMp3Decoder {
public:
    CMp3Decoder();
    ~CMp3Decoder();
    CMp3Decoder(const CMp3Decoder&) = delete;
    CMp3Decoder& operator=(const CMp3Decoder&) = delete;

    // False when libavcodec has no MP3 decoder; Decode then gives -1.
    bool IsOpen() const { return m_context != nullptr; }

    // Feeds count bytes (data may be null when count is 0) and returns at
    // most one frame of samples per channel: > 0 samples, 0 when more input
    // is needed. A mono stream fills only left. left and right must hold
    // kMp3MaxFrameSamples values. header is filled from the first frame that
    // decodes. A frame that does not decode is dropped; the frames after it
    // decode on. Returns -1 only when the decoder is not open.
    int Decode(const std::uint8_t* data, std::size_t count, std::int16_t* left, std::int16_t* right,
               Mp3DecodedHeader* header = nullptr);

    // Forgets the bytes fed and the decoder's state: the next bytes start a
    // new stream.
    void Reset();

private:
    // The next whole checked frame in the pending bytes: its offset and
    // length; false when the bytes end before one is whole.
    bool NextFrame(std::size_t& at, std::size_t& length);

    struct AVCodecContext* m_context = nullptr;
    struct AVPacket* m_packet = nullptr;
    struct AVFrame* m_frame = nullptr;
    std::vector<std::uint8_t> m_pending;
    std::size_t m_read = 0;  // bytes of m_pending already used
    Mp3DecodedHeader m_first;
};
