/*
 * Turns raw pixels into an in-memory JPEG, stores that buffer and writes a tag built on it into
 * the stream.
 */
#include "Tessel/import/vector/jpeg_keeper.h"

#include "Tessel/swf/render/image_source.h"
#include "Tessel/swf/writer/swf_media.h"

uint16_t CJpegBufferKeeper::WriteJpegTag(int32_t width, int32_t height, std::span<const uint8_t> argb, int quality,
                                         CSwfStream& tags) {
    std::vector<uint8_t> jpeg;
    if (!WriteBitmapAsJpeg(32, width, height, argb.data(), argb.size(), nullptr, 0, jpeg, quality) || jpeg.empty() ||
        jpeg.size() > size_t(INT32_MAX))
        return 0;
    // Growing a deque at its end leaves earlier blocks in place, so pointers held for older tags
    // stay valid.
    m_blocks.push_back(std::move(jpeg));
    const std::vector<uint8_t>& kept = m_blocks.back();
    CSwfDefineBitsJpeg2Tag image(kept.data(), static_cast<int32_t>(kept.size()), false);
    image.Write(tags);
    return image.GetCharacterId();
}
