#pragma once
// Decoding one frame of a Sorenson H.263 stream for thumbnails and previews.

#include <cstdint>
#include <optional>
#include <vector>

// 32-bit pixels 0xAARRGGBB (alpha always 0xFF), rows stored bottom row first.
struct VideoFrameBitmap {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// Largest picture decoded (4096 x 4096); larger frames decode to nothing.
inline constexpr int kMaxVideoPixels = 4096 * 4096;

// Most frames stepped back from the wanted frame to find a key frame; past
// that, decoding starts at the frame reached even when it is not a key frame.
inline constexpr int kMaxKeyFrameSteps = 11;

// The first frame that decoding of frame index starts at, or -1 when stepping
// back runs before frame 0 (no key frame in reach) or index is out of range.
int FindDecodeStart(const std::vector<std::vector<uint8_t>>& frames, int index);

// Decodes the frames from FindDecodeStart up to index and returns the last
// picture; nullopt when the index is out of range, no frame can be decoded
// or the decoder cannot be had.
std::optional<VideoFrameBitmap> DecodeVideoFrameToDib(const std::vector<std::vector<uint8_t>>& frames, int index);
