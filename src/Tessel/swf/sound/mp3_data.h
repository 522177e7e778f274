#pragma once
// Recognising and measuring MPEG audio Layer III data in memory. Every
// routine reads only inside [data, data + size).

#include <cstddef>
#include <cstdint>

// Decoder delay: the first decoded samples of a stream that carry no sound.
inline constexpr int kMp3DecoderDelay = 1104;

struct Mp3FrameHeader {
    int version = 0;         // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int sampleRate = 0;      // Hz
    int samplesPerFrame = 0; // 1152 (MPEG-1) or 576
    int bitRate = 0;         // kbit/s
    int channelMode = 0;     // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    bool padding = false;
    int dataLength = 0;      // bytes after the 4-byte header
};

// Size of a leading ID3v2 tag including its 10-byte header, 0 when there is none.
uint32_t GetId3v2Size(const uint8_t* data, size_t size);
// Parses the 4 bytes at header. Free-format frames (bit-rate index 0) and the
// reserved index 15 are refused: their length cannot be known from the header.
bool ParseMp3FrameHeader(const uint8_t* header, Mp3FrameHeader& out);
// The frame holding samplePosition (counted from the first frame): its byte
// offset, its index and its first sample.
bool FindMp3Frame(const uint8_t* data, size_t size, uint32_t samplePosition, size_t& offset, int& frameIndex,
                  uint32_t& frameStartSample);
// Offset of the first frame behind the ID3v2 tag and any zero bytes.
bool FindFirstMp3Frame(const uint8_t* data, size_t size, size_t& offset);

struct Mp3Info {
    uint32_t samples = 0;  // per channel, without the decoder delay
    bool isMp3 = false;    // the first frame header is valid
    bool stereo = false;
    int rateCode = 0;      // as SoundRateToHz reads it
    int bitRate = 0;       // kbit/s of the first frame
    int sampleRate = 0;    // Hz of the first frame
    int channelMode = 0;
    size_t firstFrame = 0; // byte offset of the first frame
};
// Where the data the decoder may be fed ends, walking the frames from first:
// before a frame cut off by the end of the data, else at size (bytes that are
// no frame header end the walk and stay in, for the decoder to skip).
size_t GetMp3DataEnd(const uint8_t* data, size_t size, size_t first);

// Walks all frames; true when they hold samples beyond the decoder delay.
bool GetMp3Info(const uint8_t* data, size_t size, Mp3Info& info);
