// The MP3 decoder over arbitrary bytes fed in arbitrary pieces, as imported
// sound files and the sounds of documents and movies reach it. Byte 0 sets
// the piece length (1 to 256 bytes). Checks: no access outside the input
// and no undefined arithmetic (sanitizers); every frame of samples comes
// from a frame our own frame check accepted: it holds the samples of an
// MPEG layer III frame, and there are no more frames of samples than places
// in the input where a checked frame header starts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Tessel/swf/sound/mp3_data.h"
#include "Tessel/swf/sound/mp3_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t piece = std::size_t(data[0]) + 1;
    ++data;
    --size;
    std::size_t headers = 0;
    Mp3FrameHeader header;
    for (std::size_t at = 0; at + 4 <= size; ++at)
        if (ParseMp3FrameHeader(data + at, header)) ++headers;
    CMp3Decoder decoder;
    if (!decoder.IsOpen()) std::abort();
    std::int16_t left[kMp3MaxFrameSamples], right[kMp3MaxFrameSamples];
    Mp3DecodedHeader first;
    std::size_t frames = 0;
    auto take = [&](int n) {
        if (n < 0) std::abort();
        if (n == 0) return false;
        if (n != 576 && n != 1152) std::abort();
        if (!first.headerParsed || (first.channels != 1 && first.channels != 2)) std::abort();
        if (++frames > headers) std::abort();
        return true;
    };
    for (std::size_t at = 0; at < size; at += piece) {
        const std::size_t count = size - at < piece ? size - at : piece;
        if (!take(decoder.Decode(data + at, count, left, right, &first))) continue;
        while (take(decoder.Decode(nullptr, 0, left, right, &first))) {
        }
    }
    // A new stream after a reset starts from nothing.
    decoder.Reset();
    if (decoder.Decode(nullptr, 0, left, right) != 0) std::abort();
    return 0;
}
