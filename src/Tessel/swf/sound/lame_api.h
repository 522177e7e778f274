#pragma once
// A thin layer over the LAME MP3 encoder. Handles are opaque; every call
// tolerates a null handle and then does nothing (or returns 0 / -1), so a
// failed LameInit cannot crash a caller that forgets to check. MP3 data is
// decoded by CMp3Decoder (mp3_decoder.h).

#include <cstddef>
#include <cstdint>

using LameHandle = void*;

// LAME's channel modes as LameSetMode takes them.
inline constexpr int kLameModeStereo = 0;
inline constexpr int kLameModeMono = 3;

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

