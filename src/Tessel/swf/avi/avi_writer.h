#pragma once
// A small AVI writer for the AVI export: one video stream of 24-bit
// frames, stored uncompressed (BGR rows, bottom row first, each row padded
// to 4 bytes as in a DIB) or through a video encoder, and optionally one
// MP3 audio stream whose blocks are stored as they come, one MP3 frame per
// chunk. The file is written by libavformat's AVI muxer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Makes a four-character code from its letters.
constexpr std::uint32_t MakeFourCC(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

// A video encoder offered for AVI files.
struct CAviCodec {
    std::uint32_t fourCC = 0;
    // The encoder's description (UTF-8).
    std::string description;
};
// The encoders that the AVI muxer can tag with a four-character code and
// that open for a width x height picture, in a stable order; each code
// once.
std::vector<CAviCodec> ListAviCodecs(int width, int height);
// The description of the encoder the code stands for; empty when none.
std::string GetAviCodecDescription(std::uint32_t fourCC);

// Bytes of one stored row of a 24-bit frame: width x 3 rounded up to 4.
inline std::size_t AviRowBytes(int width) { return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t(3); }

class CAviWriter {
public:
    CAviWriter();
    virtual ~CAviWriter();
    CAviWriter(const CAviWriter&) = delete;
    CAviWriter& operator=(const CAviWriter&) = delete;

    // Creates the file with the video stream. compressor 0 stores frames
    // uncompressed; a code without an encoder that opens at the size does
    // too. False when the file or the stream cannot be made.
    bool Open(const std::string& path, int width, int height, float frameRate, std::uint32_t compressor);
    // The MP3 stream: sample-rate index 0, 1, 2 for 11025, 22050, 44100 Hz,
    // bit rate in kbit/s, channel index 0 mono, 1 stereo. False before Open
    // or when the stream cannot be added; only before the first frame.
    bool AddAudioStream(int sampleRateIndex, int bitRate, int channelIndex);
    // One frame of AviRowBytes(width) x height bytes, BGR, bottom row
    // first, and the MP3 frames that go with it (null or empty for none).
    // False when a write fails; the frame counter then stays.
    bool WriteFrame(const std::uint8_t* bits, std::size_t size, const std::uint8_t* sound, std::size_t soundSize);
    // Writes the index and closes the file; false when that fails. The
    // destructor closes a file still open.
    bool Close();

    int GetFrameCount() const { return m_frameCounter; }
    // The code of the encoder in use; 0 for uncompressed frames.
    std::uint32_t GetCompressor() const;

private:
    struct State;
    int m_frameCounter = 0;
    std::unique_ptr<State> m_state;
};
