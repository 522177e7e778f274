// FLV reading of arbitrary bytes, and decoding of what it yields.
#include <cstddef>
#include <cstdint>

#include "Tessel/model/video/flv_picture.h"
#include "Tessel/model/video/flv_reader.h"
#include "Tessel/model/video/video_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FlvContent content;
    ReadFlvData(data, size, content);
    if (content.mp3.size() > size || content.frames.size() > size) __builtin_trap();
    // Decoding a picture the size the decoder allows (16 million pixels) took
    // seconds a run; small pictures take the same paths through the decoder.
    constexpr uint32_t kMaxDecodedPixels = 512 * 512;
    bool small = true;
    for (const auto& frame : content.frames) {
        uint16_t width = 0, height = 0;
        uint8_t type = 0;
        if (ParseFlvPictureHeader(frame.data(), frame.size(), width, height, type) &&
            uint32_t(width) * height > kMaxDecodedPixels)
            small = false;
    }
    if (small && !content.frames.empty() && content.frames.size() <= 4)
        DecodeVideoFrameToDib(content.frames, int(content.frames.size()) - 1);
    return 0;
}
