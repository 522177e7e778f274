/*
 * Turns one encoded frame into a bitmap by running libavcodec from an earlier frame, a key frame
 * where one is near, up to the wanted one, since inter frames hold only changes to the picture
 * before. The last picture the decoder yields is converted to 24-bit BGR by libswscale and then
 * packed bottom-up into 32-bit pixels. The decoder objects live for one call, so nothing is kept
 * between calls.
 */
#include "Tessel/model/video/video_decoder.h"

#include "Tessel/model/video/flv_picture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace {

struct CodecContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleFree {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

bool IsKeyFrame(const std::vector<uint8_t>& frame) {
    uint16_t width = 0, height = 0;
    uint8_t type = 0;
    // A header that cannot be read counts as no key frame, so the search steps on past a damaged
    // or empty frame.
    return ParseFlvPictureHeader(frame.data(), frame.size(), width, height, type) && type == kFlvKeyFrame;
}

}  // namespace

int FindDecodeStart(const std::vector<std::vector<uint8_t>>& frames, int index) {
    if (index < 0 || size_t(index) >= frames.size()) return -1;
    int at = index;
    // With no key frame near, index 20 is stepped back eleven times and the search settles on 9.
    // From index 5 it would run below 0 and give -1.
    for (int steps = 0; !IsKeyFrame(frames[size_t(at)]); ++steps) {
        if (steps == kMaxKeyFrameSteps) break;
        if (--at < 0) return -1;
    }
    return at;
}

std::optional<VideoFrameBitmap> DecodeVideoFrameToDib(const std::vector<std::vector<uint8_t>>& frames, int index) {
    const int start = FindDecodeStart(frames, index);
    if (start < 0) return std::nullopt;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FLV1);
    if (!codec) return std::nullopt;
    std::unique_ptr<AVCodecContext, CodecContextFree> context(avcodec_alloc_context3(codec));
    if (!context) return std::nullopt;
    // Picture headers can claim up to 65535 x 65535 pixels; no real stream
    // comes near the limit, a damaged one must not make us allocate gigabytes.
    context->max_pixels = kMaxVideoPixels;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return std::nullopt;
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> decoded(av_frame_alloc());
    std::unique_ptr<AVFrame, FrameFree> last(av_frame_alloc());
    if (!packet || !decoded || !last) return std::nullopt;

    bool havePicture = false;
    auto receive = [&] {
        while (avcodec_receive_frame(context.get(), decoded.get()) == 0) {
            // av_frame_move_ref expects an empty target, so the older picture is released first.
            // Afterwards decoded is empty again and ready for the next call.
            av_frame_unref(last.get());
            av_frame_move_ref(last.get(), decoded.get());
            havePicture = true;
        }
    };
    std::vector<uint8_t> padded;
    for (int i = start; i <= index; ++i) {
        const auto& frame = frames[size_t(i)];
        if (frame.empty()) continue;
        // The decoder may read a little past the end of a packet.
        padded.assign(frame.begin(), frame.end());
        padded.resize(frame.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        packet->data = padded.data();
        packet->size = int(frame.size());
        if (avcodec_send_packet(context.get(), packet.get()) < 0) continue;  // a broken frame is passed over
        receive();
    }
    // A null packet tells the decoder that the stream is over, which brings out pictures it still
    // holds.
    if (avcodec_send_packet(context.get(), nullptr) == 0) receive();
    if (!havePicture || last->width <= 0 || last->height <= 0 ||
        int64_t(last->width) * last->height > kMaxVideoPixels)
        return std::nullopt;

    const int width = last->width;
    const int height = last->height;
    std::unique_ptr<SwsContext, ScaleFree> scale(sws_getContext(width, height, AVPixelFormat(last->format), width,
                                                                height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr,
                                                                nullptr, nullptr));
    if (!scale) return std::nullopt;
    uint8_t* bgr[4] = {};
    int lineSize[4] = {};
    // bgr has no owning object: a return added between here and av_freep would have to free bgr[0]
    // itself.
    if (av_image_alloc(bgr, lineSize, width, height, AV_PIX_FMT_BGR24, 32) < 0) return std::nullopt;
    sws_scale(scale.get(), last->data, last->linesize, 0, height, bgr, lineSize);

    VideoFrameBitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels.resize(size_t(width) * size_t(height));
    // Rows are lineSize apart, which is more than width x 3 for most widths.
    for (int row = 0; row < height; ++row) {
        // Flips the picture: with a height of 3, target rows 0, 1 and 2 are read from source rows
        // 2, 1 and 0.
        const uint8_t* source = bgr[0] + size_t(height - 1 - row) * size_t(lineSize[0]);
        uint32_t* target = bitmap.pixels.data() + size_t(row) * size_t(width);
        for (int x = 0; x < width; ++x, source += 3)
            target[x] = 0xFF000000u | uint32_t(source[2]) << 16 | uint32_t(source[1]) << 8 | source[0];
    }
    av_freep(&bgr[0]);
    return bitmap;
}
