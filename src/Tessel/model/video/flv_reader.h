#pragma once
// Reading an FLV file (version 1) into the encoded frames of a video and its
// MP3 sound. Frames stay encoded, byte for byte as the file holds them.

#include <cstdint>
#include <string>
#include <vector>

// Progress: stage 0 once the header is accepted (position 0), stage 1 after
// every tag (returning 0 cancels), stage 2 after the last tag (position =
// file length). Positions and the length are 64-bit, split in halves.
using FlvProgressCallback = int (*)(int stage, unsigned positionLow, unsigned positionHigh, unsigned lengthLow,
                                    unsigned lengthHigh, void* userData);

enum class FlvReadStatus {
    Ok,               // read to the end (also a file that is not FLV: nothing read)
    UnsupportedCodec, // a video tag of a codec other than Sorenson H.263
    Cancelled,        // the progress callback returned 0
    BadTag,           // an audio or video tag without room for its media header
    FileError,        // the file cannot be opened or read
};

struct FlvContent {
    uint32_t codecId = 0;   // 2 once a Sorenson H.263 tag was read
    uint16_t width = 0;     // largest picture width over readable headers
    uint16_t height = 0;    // largest picture height, taken on its own
    uint16_t frameCount = 0;
    uint8_t streamFlags = 0;
    std::vector<std::vector<uint8_t>> frames;  // one per video tag, in file order
    std::vector<uint8_t> mp3;                  // the MP3 audio tags joined; empty after a failed read
};

struct FlvReadResult {
    FlvReadStatus status = FlvReadStatus::Ok;
    std::string message;  // for the user: the string table's text or the file error
    uint64_t offset = 0;  // where reading stopped on an error
    bool ok() const { return status == FlvReadStatus::Ok; }
};

// The size fields are set only when the tag loop ends normally. A tag cut off
// by the end of the file ends the loop like the end of the file.
FlvReadResult ReadFlvFile(const char* path, FlvContent& content, FlvProgressCallback progress = nullptr,
                          void* userData = nullptr);
// The same reading over bytes in memory.
FlvReadResult ReadFlvData(const uint8_t* data, size_t size, FlvContent& content,
                          FlvProgressCallback progress = nullptr, void* userData = nullptr);
