#pragma once
// The JPEG images of one conversion: each is compressed in memory and kept
// until the movie is written, since its DefineBitsJPEG2 tag points into it
// rather than copying it; the keeper frees them all when it goes.

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

class CSwfStream;

class CJpegBufferKeeper {
public:
    // Compresses width x height pixels of A, R, G, B bytes (composited onto
    // black) at the quality and writes a DefineBitsJPEG2 tag of them into
    // tags. The tag's character id, or 0 when the image cannot be compressed
    // (nothing is written then).
    uint16_t WriteJpegTag(int32_t width, int32_t height, std::span<const uint8_t> argb, int quality, CSwfStream& tags);

private:
    std::deque<std::vector<uint8_t>> m_blocks;
};
