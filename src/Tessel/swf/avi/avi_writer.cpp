#include "Tessel/swf/avi/avi_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr int kFrameRateScale = 100;
constexpr int kSampleRates[] = {11025, 22050, 44100};

const AVOutputFormat* AviFormat() { return av_guess_format("avi", nullptr, nullptr); }

// Encoders that probe for hardware print their failures; the probing is
// expected to fail for most of them.
void QuietLibraries() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

// The pixel format the encoder is fed: planar 4:2:0 when it takes it, else
// the first it lists that the scaler can write.
AVPixelFormat EncoderPixelFormat(const AVCodec* codec) {
    if (!codec->pix_fmts) return AV_PIX_FMT_YUV420P;
    for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
        if (*f == AV_PIX_FMT_YUV420P) return *f;
    for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
        if (sws_isSupportedOutput(*f)) return *f;
    return AV_PIX_FMT_NONE;
}

int FrameRateUnits(float frameRate) {
    const double rate = static_cast<double>(frameRate) * kFrameRateScale + 0.5;
    if (!(rate >= 1.0)) return kFrameRateScale;
    return static_cast<int>(std::min(rate, 1e8));
}

// An opened encoder for the size, or null.
AVCodecContext* OpenEncoder(const AVCodec* codec, int width, int height, int rate) {
    const AVPixelFormat format = EncoderPixelFormat(codec);
    if (format == AV_PIX_FMT_NONE) return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context) return nullptr;
    context->width = width;
    context->height = height;
    context->pix_fmt = format;
    context->time_base = AVRational{kFrameRateScale, rate};
    context->framerate = AVRational{rate, kFrameRateScale};
    // Every frame a key frame, no reordering.
    context->gop_size = 1;
    context->max_b_frames = 0;
    context->thread_count = 1;
    if (avcodec_open2(context, codec, nullptr) < 0) avcodec_free_context(&context);
    return context;
}

// The compress query: the encoder opens at the size and takes a picture.
bool CanCompress(const AVCodec* codec, int width, int height) {
    AVCodecContext* context = OpenEncoder(codec, width, height, 12 * kFrameRateScale);
    if (!context) return false;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool ok = false;
    if (frame && packet) {
        frame->format = context->pix_fmt;
        frame->width = width;
        frame->height = height;
        if (av_frame_get_buffer(frame, 0) >= 0) {
            for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->buf[plane]; ++plane)
                std::memset(frame->buf[plane]->data, 0, frame->buf[plane]->size);
            frame->pts = 0;
            ok = avcodec_send_frame(context, frame) >= 0 && avcodec_send_frame(context, nullptr) >= 0;
            while (ok) {
                const int status = avcodec_receive_packet(context, packet);
                if (status == AVERROR_EOF) break;
                if (status < 0) ok = false;
                av_packet_unref(packet);
            }
        }
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return ok;
}

// Encoders whose AVI files readers do not take back: DPX pictures come back
// with their samples in the wrong byte order, SpeedHQ is not recognised
// under the code the muxer gives it, Ut Video's planes are refused, and
// VC-2 pictures of small sizes come back far from what was encoded.
bool ReadersRefuse(AVCodecID id) {
    return id == AV_CODEC_ID_DPX || id == AV_CODEC_ID_SPEEDHQ || id == AV_CODEC_ID_UTVIDEO || id == AV_CODEC_ID_DIRAC;
}

bool Offerable(const AVCodec* codec) {
    return av_codec_is_encoder(codec) && !ReadersRefuse(codec->id) && codec->type == AVMEDIA_TYPE_VIDEO && codec->id != AV_CODEC_ID_RAWVIDEO &&
           !(codec->capabilities & (AV_CODEC_CAP_EXPERIMENTAL | AV_CODEC_CAP_HARDWARE));
}

std::uint32_t AviTag(AVCodecID id) {
    const AVOutputFormat* avi = AviFormat();
    if (!avi || avformat_query_codec(avi, id, FF_COMPLIANCE_NORMAL) != 1) return 0;
    return av_codec_get_tag(avi->codec_tag, id);
}

// The encoder for the code: the muxer's codec for it, the first encoder of
// that codec that libavcodec lists.
const AVCodec* FindEncoder(std::uint32_t fourCC) {
    const AVOutputFormat* avi = AviFormat();
    if (!avi || fourCC == 0) return nullptr;
    const AVCodecID id = av_codec_get_id(avi->codec_tag, fourCC);
    if (id == AV_CODEC_ID_NONE || AviTag(id) != fourCC) return nullptr;
    void* iterator = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&iterator))
        if (codec->id == id && Offerable(codec)) return codec;
    return nullptr;
}

// The length of the MP3 frame whose header starts at p (0 when it is not
// one) and its sample count.
std::size_t Mp3FrameLength(const std::uint8_t* p, std::size_t available, int& samples) {
    static const int kBitRates[2][16] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
                                         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
    static const int kRates[3] = {44100, 48000, 32000};
    if (available < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
    const int version = p[1] >> 3 & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int layer = p[1] >> 1 & 3;     // 1 layer III
    const int bitIndex = p[2] >> 4, rateIndex = p[2] >> 2 & 3, padding = p[2] >> 1 & 1;
    if (version == 1 || layer != 1 || bitIndex == 0 || bitIndex == 15 || rateIndex == 3) return 0;
    const bool mpeg1 = version == 3;
    const int rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int bitRate = kBitRates[mpeg1 ? 0 : 1][bitIndex] * 1000;
    samples = mpeg1 ? 1152 : 576;
    return static_cast<std::size_t>((mpeg1 ? 144 : 72) * bitRate / rate + padding);
}

// The muxer declares an uncompressed picture's size as width x height x 3;
// the rows it holds are padded to 4 bytes as every 24-bit DIB's are. The
// video format's image size (the 21st byte of the first stream format, the
// video stream's) is set to what the rows take. False when the file cannot
// be patched.
bool DeclarePaddedImageSize(const std::string& path, std::uint32_t imageSize) {
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file) return false;
    std::uint8_t head[4096];
    const std::size_t read = std::fread(head, 1, sizeof head, file);
    bool ok = false;
    for (std::size_t i = 0; i + 8 + 24 <= read; ++i) {
        if (std::memcmp(head + i, "strf", 4) != 0) continue;
        const std::size_t field = i + 8 + 20;
        const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(imageSize), static_cast<std::uint8_t>(imageSize >> 8),
                                       static_cast<std::uint8_t>(imageSize >> 16),
                                       static_cast<std::uint8_t>(imageSize >> 24)};
        ok = std::fseek(file, static_cast<long>(field), SEEK_SET) == 0 && std::fwrite(bytes, 1, 4, file) == 4;
        break;
    }
    return std::fclose(file) == 0 && ok;
}

}  // namespace

struct CAviWriter::State {
    AVFormatContext* format = nullptr;
    AVStream* video = nullptr;
    AVStream* audio = nullptr;
    AVCodecContext* encoder = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    std::uint32_t fourCC = 0;
    int width = 0;
    int height = 0;
    bool headerWritten = false;
    bool failed = false;
    std::int64_t audioSamples = 0;
    std::string path;

    ~State() {
        sws_freeContext(scaler);
        av_frame_free(&picture);
        av_packet_free(&packet);
        avcodec_free_context(&encoder);
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    bool WriteHeader() {
        if (headerWritten) return true;
        AVDictionary* options = nullptr;
        // Uncompressed rows are stored bottom row first, as a DIB; the
        // header says so with a positive height.
        av_dict_set(&options, "flipped_raw_rgb", "1", 0);
        const int status = avformat_write_header(format, &options);
        av_dict_free(&options);
        headerWritten = status >= 0;
        return headerWritten && Flushed();
    }
    bool Flushed() {
        avio_flush(format->pb);
        return format->pb->error >= 0;
    }
    bool Write(AVPacket* p) {
        const int status = av_write_frame(format, p);
        av_packet_unref(p);
        return status >= 0;
    }
    // Hands the encoder a picture (null drains it) and writes what it
    // gives back.
    bool Encode(AVFrame* frame) {
        if (avcodec_send_frame(encoder, frame) < 0) return false;
        for (;;) {
            const int status = avcodec_receive_packet(encoder, packet);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
            if (status < 0) return false;
            av_packet_rescale_ts(packet, encoder->time_base, video->time_base);
            packet->stream_index = video->index;
            if (!Write(packet)) return false;
        }
    }
};

std::vector<CAviCodec> ListAviCodecs(int width, int height) {
    QuietLibraries();
    std::vector<CAviCodec> list;
    void* iterator = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&iterator)) {
        if (!Offerable(codec)) continue;
        const std::uint32_t tag = AviTag(codec->id);
        if (tag == 0 || FindEncoder(tag) != codec) continue;
        if (std::any_of(list.begin(), list.end(), [tag](const CAviCodec& c) { return c.fourCC == tag; })) continue;
        if (!CanCompress(codec, width, height)) continue;
        list.push_back({tag, codec->long_name ? codec->long_name : codec->name});
    }
    return list;
}

std::string GetAviCodecDescription(std::uint32_t fourCC) {
    const AVCodec* codec = FindEncoder(fourCC);
    if (!codec) return {};
    return codec->long_name ? codec->long_name : codec->name;
}

CAviWriter::CAviWriter() = default;

CAviWriter::~CAviWriter() { Close(); }

std::uint32_t CAviWriter::GetCompressor() const { return m_state ? m_state->fourCC : 0; }

bool CAviWriter::Open(const std::string& path, int width, int height, float frameRate, std::uint32_t compressor) {
    if (m_state || width <= 0 || height <= 0) return false;
    QuietLibraries();
    auto state = std::make_unique<State>();
    state->width = width;
    state->height = height;
    state->path = path;
    if (avformat_alloc_output_context2(&state->format, AviFormat(), nullptr, path.c_str()) < 0) return false;
    const int rate = FrameRateUnits(frameRate);
    if (const AVCodec* codec = FindEncoder(compressor)) {
        state->encoder = OpenEncoder(codec, width, height, rate);
        if (state->encoder) state->fourCC = compressor;
    }
    state->video = avformat_new_stream(state->format, nullptr);
    state->packet = av_packet_alloc();
    if (!state->video || !state->packet) return false;
    state->video->time_base = AVRational{kFrameRateScale, rate};
    state->video->avg_frame_rate = AVRational{rate, kFrameRateScale};
    state->video->r_frame_rate = state->video->avg_frame_rate;
    if (state->encoder) {
        if (avcodec_parameters_from_context(state->video->codecpar, state->encoder) < 0) return false;
        state->video->codecpar->codec_tag = compressor;
        state->picture = av_frame_alloc();
        if (!state->picture) return false;
        state->picture->format = state->encoder->pix_fmt;
        state->picture->width = width;
        state->picture->height = height;
        if (av_frame_get_buffer(state->picture, 0) < 0) return false;
        state->scaler = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, state->encoder->pix_fmt,
                                       SWS_POINT, nullptr, nullptr, nullptr);
        if (!state->scaler) return false;
    } else {
        AVCodecParameters* par = state->video->codecpar;
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = AV_CODEC_ID_RAWVIDEO;
        par->codec_tag = 0;
        par->format = AV_PIX_FMT_BGR24;
        par->bits_per_coded_sample = 24;
        par->width = width;
        par->height = height;
    }
    if (avio_open(&state->format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    m_state = std::move(state);
    return true;
}

bool CAviWriter::AddAudioStream(int sampleRateIndex, int bitRate, int channelIndex) {
    if (!m_state || m_state->audio || m_state->headerWritten) return false;
    if (sampleRateIndex < 0 || sampleRateIndex > 2 || bitRate <= 0 || channelIndex < 0 || channelIndex > 1)
        return false;
    AVStream* audio = avformat_new_stream(m_state->format, nullptr);
    if (!audio) return false;
    const int rate = kSampleRates[sampleRateIndex];
    AVCodecParameters* par = audio->codecpar;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AV_CODEC_ID_MP3;
    par->codec_tag = 0x0055;
    par->sample_rate = rate;
    av_channel_layout_default(&par->ch_layout, channelIndex + 1);
    par->bit_rate = static_cast<std::int64_t>(bitRate) * 1000;
    par->frame_size = rate >= 32000 ? 1152 : 576;
    audio->time_base = AVRational{1, rate};
    m_state->audio = audio;
    return true;
}

bool CAviWriter::WriteFrame(const std::uint8_t* bits, std::size_t size, const std::uint8_t* sound,
                            std::size_t soundSize) {
    if (!m_state || m_state->failed || !bits) return false;
    State& s = *m_state;
    const std::size_t stride = AviRowBytes(s.width);
    if (size < stride * static_cast<std::size_t>(s.height)) return false;
    if (!s.WriteHeader()) return false;
    bool ok = true;
    if (s.encoder) {
        if (av_frame_make_writable(s.picture) < 0) return false;
        // The rows come bottom first: start at the top row, step backwards.
        const std::uint8_t* top[1] = {bits + stride * static_cast<std::size_t>(s.height - 1)};
        const int strides[1] = {-static_cast<int>(stride)};
        sws_scale(s.scaler, top, strides, 0, s.height, s.picture->data, s.picture->linesize);
        s.picture->pts = m_frameCounter;
        ok = s.Encode(s.picture);
    } else {
        const std::size_t frameBytes = stride * static_cast<std::size_t>(s.height);
        if (av_new_packet(s.packet, static_cast<int>(frameBytes)) < 0) return false;
        std::memcpy(s.packet->data, bits, frameBytes);
        s.packet->pts = s.packet->dts = m_frameCounter;
        s.packet->duration = 1;
        s.packet->flags |= AV_PKT_FLAG_KEY;
        s.packet->stream_index = s.video->index;
        ok = s.Write(s.packet);
    }
    if (ok && s.audio && sound && soundSize > 0) {
        // One chunk per MP3 frame; bytes that do not parse go as one chunk.
        std::size_t at = 0;
        while (ok && at < soundSize) {
            int samples = 0;
            std::size_t length = Mp3FrameLength(sound + at, soundSize - at, samples);
            if (length == 0 || length > soundSize - at) length = soundSize - at;
            if (av_new_packet(s.packet, static_cast<int>(length)) < 0) return false;
            std::memcpy(s.packet->data, sound + at, length);
            // The muxer counts an audio stream without a block size in
            // its own time base, one unit an MP3 frame: a time given in
            // samples would read as that many frames and be padded with
            // empty chunks up to it.
            const AVRational sampleTime{1, s.audio->codecpar->sample_rate};
            s.packet->pts = s.packet->dts = av_rescale_q(s.audioSamples, sampleTime, s.audio->time_base);
            s.packet->duration = av_rescale_q(samples, sampleTime, s.audio->time_base);
            s.packet->flags |= AV_PKT_FLAG_KEY;
            s.packet->stream_index = s.audio->index;
            s.audioSamples += samples;
            ok = s.Write(s.packet);
            at += length;
        }
    }
    if (ok) ok = s.Flushed();
    if (!ok) {
        s.failed = true;
        return false;
    }
    ++m_frameCounter;
    return true;
}

bool CAviWriter::Close() {
    if (!m_state) return true;
    State& s = *m_state;
    bool ok = !s.failed && s.WriteHeader();
    if (ok && s.encoder) ok = s.Encode(nullptr);
    if (ok) ok = av_write_trailer(s.format) >= 0 && s.Flushed();
    if (s.format->pb && avio_closep(&s.format->pb) < 0) ok = false;
    if (ok && !s.encoder)
        ok = DeclarePaddedImageSize(s.path, static_cast<std::uint32_t>(AviRowBytes(s.width) * s.height));
    m_state.reset();
    return ok;
}
