#pragma once
// A thin MP3 layer over the LAME encoder and its hip decoder. Handles are
// opaque; every call tolerates a null handle and then does nothing (or
// returns 0 / -1), so a failed LameInit or New_LameDecodeInit cannot crash a
// caller that forgets to check.

#include <cstddef>
#include <cstdint>

using LameHandle = void*;
using LameDecodeHandle = void*;

// What the decoder found in the first frame header it parsed.
struct LameMp3Header {
    bool headerParsed = false;
    int channels = 0;
    int sampleRate = 0;
    int bitRate = 0;          // kbit/s
    int mode = 0;             // MPEG channel mode: 0 stereo, 1 joint, 2 dual, 3 mono
    int samplesPerFrame = 0;  // 1152 or 576
};

// LAME's channel modes as LameSetMode takes them.
inline constexpr int kLameModeStereo = 0;
inline constexpr int kLameModeMono = 3;

// Largest number of samples per channel that one New_LameDecode1 call yields.
inline constexpr int kLameMaxFrameSamples = 1152;

// Encoder. The encoder writes constant bit rate frames and no leading
// information frame, so its output can be cut into stream blocks.
LameHandle LameInit();
void LameSetInSamplerate(LameHandle handle, int hz);
void LameSetOutSamplerate(LameHandle handle, int hz);
void LameSetMode(LameHandle handle, int mode);
void LameSetBRate(LameHandle handle, int kbps);
// Returns 0 on success, negative when the parameters are refused.
int LameInitParams(LameHandle handle);
// Encodes samples per channel (mono: pass the same buffer twice); returns the
// bytes written to out, negative on error (out too small, bad parameters).
int LameEncodeBuffer(LameHandle handle, const int16_t* left, const int16_t* right, int samples, uint8_t* out,
                     int outSize);
// Writes out the frames pending for everything passed so far without ending
// the stream: the next LameEncodeBuffer goes on where the last one stopped.
int LameEncodeFlush(LameHandle handle, uint8_t* out, int outSize);
void LameClose(LameHandle handle);

// Decoder.
LameDecodeHandle New_LameDecodeInit();
// Feeds bytes (count may be 0) and returns at most one frame of samples per
// channel: > 0 samples, 0 when more input is needed, -1 on a decode error.
// left and right must hold kLameMaxFrameSamples values; header is filled once
// the first header has been parsed.
int New_LameDecode1Headers(LameDecodeHandle handle, const uint8_t* data, size_t count, int16_t* left, int16_t* right,
                           LameMp3Header* header);
int New_LameDecode1(LameDecodeHandle handle, const uint8_t* data, size_t count, int16_t* left, int16_t* right);
void New_LameDecodeExit(LameDecodeHandle handle);
