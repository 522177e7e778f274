#pragma once
// Recognising and reading RIFF WAVE data with PCM samples in memory, and
// converting other sound files to 16-bit PCM WAV through libsndfile.

#include <cstddef>
#include <cstdint>
#include <string>

struct WavInfo {
    int channelsMinusOne = 0;  // 0 mono, 1 stereo
    int rateCode = 0;          // as SoundRateToHz reads it
    bool is16Bit = false;
    uint32_t dataSize = 0;     // bytes of sample data inside the buffer
    uint32_t sampleFrames = 0;
};

// Little-endian 32-bit value at p (the caller checks that 4 bytes remain).
uint32_t ReadLe32(const uint8_t* p);
// Checks the RIFF header (its size must match the buffer exactly), walks the
// chunks (odd sizes are followed by a pad byte) and reads "fmt " and "data".
// Only PCM with one or two channels is accepted; a data chunk that claims more
// than the buffer holds is cut to what it holds.
bool ParseWavData(const uint8_t* data, size_t size, WavInfo& info, size_t& dataOffset);
bool IsWavData(const uint8_t* data, size_t size);
bool GetWavDataInfo(const uint8_t* data, size_t size, uint32_t& samples, bool& is16Bit, int& channelsMinusOne,
                    int& rateCode);
// Byte offset of sampleFrame and the bytes of data from there on; false with
// the offset of the data end and 0 bytes when the frame lies outside the data.
bool GetWavDataAt(const uint8_t* data, size_t size, uint32_t sampleFrame, size_t& byteOffset, size_t& bytesLeft);
bool GetWavDataStart(const uint8_t* data, size_t size, size_t& byteOffset, size_t& bytesLeft);

// Converts a sound file to 16-bit PCM WAV in a new temporary file whose path
// goes to outPath. A file that already is 16-bit PCM WAV leaves outPath empty
// (the caller keeps using its own file). False when the file cannot be read or
// the target cannot be written.
bool ConvertSoundFileToWav(const char* path, std::string& outPath);
