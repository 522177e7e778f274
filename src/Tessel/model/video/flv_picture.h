#pragma once
// The picture header of a Sorenson H.263 frame (SWF video codec 2).

#include <cstddef>
#include <cstdint>

enum FlvFrameType : uint8_t { kFlvKeyFrame = 0, kFlvInterFrame = 1, kFlvDisposableFrame = 2 };

// Reads the start code, version 0 or 1, the size code with the width and
// height it gives, and the picture type. False for 4 bytes or less, a wrong
// start code or version, size code 7, or data too short for the size fields.
bool ParseFlvPictureHeader(const uint8_t* data, size_t length, uint16_t& width, uint16_t& height,
                           uint8_t& frameType);
// The same reading under the name the video import uses.
inline bool GetH263PictureSize(const uint8_t* data, size_t length, uint16_t& width, uint16_t& height,
                               uint8_t& frameType) {
    return ParseFlvPictureHeader(data, length, width, height, frameType);
}
