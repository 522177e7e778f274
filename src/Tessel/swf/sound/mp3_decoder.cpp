/*
 * Turns MP3 bytes fed in pieces into 16-bit samples, at most one frame per call. Decode appends
 * the bytes to m_pending, NextFrame cuts whole frames from it, libavcodec decodes them, and
 * CopyChannel converts its sample format into the caller's buffers. m_read marks how far the
 * pending bytes are used up, so frames left over from one call come out in later calls made
 * without new data. A caller should drain them that way before feeding more, or the pending bytes
 * pile up.
 */
#include "Tessel/swf/sound/mp3_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include "Tessel/swf/sound/mp3_data.h"

namespace {

// Pending bytes already used are dropped once they reach this many.
constexpr std::size_t kCompactBytes = 64 * 1024;

std::int16_t ToSample(float value) {
    // NaN decodes as silence; the rest is rounded and held to 16 bits.
    if (!(value == value)) return 0;
    const float scaled = value * 32768.0f;
    // The limits are tested before the cast, since a value of 1.0 scales to 32768, one more than
    // 16 bits hold.
    if (scaled >= 32767.0f) return 32767;
    if (scaled <= -32768.0f) return -32768;
    return std::int16_t(std::lrintf(scaled));
}

std::int16_t ToSample(std::int16_t value) { return value; }
std::int16_t ToSample(std::int32_t value) { return std::int16_t(value >> 16); }

// Copies count samples of channel c of a decoded frame in any of the sample
// formats libavcodec's MP3 decoders give.
void CopyChannel(const AVFrame& frame, int c, int count, std::int16_t* out) {
    const int channels = frame.ch_layout.nb_channels;
    const auto format = AVSampleFormat(frame.format);
    const bool planar = av_sample_fmt_is_planar(format);
    const std::uint8_t* base = planar ? frame.extended_data[c] : frame.extended_data[0];
    // Planar data has one array per channel; in interleaved stereo, channel 1 is read from values
    // 1, 3, 5 and so on.
    const int step = planar ? 1 : channels;
    const int first = planar ? 0 : c;
    auto copy = [&](auto sample) {
        using T = decltype(sample);
        const T* values = reinterpret_cast<const T*>(base);
        for (int i = 0; i < count; ++i) out[i] = ToSample(values[first + i * step]);
    };
    switch (format) {
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP: copy(float()); break;
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P: copy(std::int16_t()); break;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P: copy(std::int32_t()); break;
    default: std::fill(out, out + count, std::int16_t(0)); break;
    }
}

}  // namespace

CMp3Decoder::CMp3Decoder() {
    // libavcodec reports damaged frames on stderr; a library stays quiet.
    static std::once_flag once;
    // The log level is global to the process, so it is set once and not for each decoder.
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MP3);
    if (!codec) return;
    m_context = avcodec_alloc_context3(codec);
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    // On failure the free calls also null the pointers, so m_context is null and IsOpen reports
    // false.
    if (!m_context || !m_packet || !m_frame || avcodec_open2(m_context, codec, nullptr) < 0) {
        avcodec_free_context(&m_context);
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
    }
}

CMp3Decoder::~CMp3Decoder() {
    avcodec_free_context(&m_context);
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
}

void CMp3Decoder::Reset() {
    m_pending.clear();
    m_read = 0;
    m_first = Mp3DecodedHeader{};
    if (m_context) avcodec_flush_buffers(m_context);
}

bool CMp3Decoder::NextFrame(std::size_t& at, std::size_t& length) {
    const std::size_t size = m_pending.size();
    Mp3FrameHeader header;
    while (m_read + 4 <= size) {
        if (!ParseMp3FrameHeader(m_pending.data() + m_read, header)) {
            ++m_read;
            continue;
        }
        length = std::size_t(header.dataLength) + 4;
        // m_read stays on the header of an incomplete frame, so the next call tries it again once
        // more bytes are in.
        if (size - m_read < length) return false;
        at = m_read;
        m_read += length;
        return true;
    }
    return false;
}

int CMp3Decoder::Decode(const std::uint8_t* data, std::size_t count, std::int16_t* left, std::int16_t* right,
                        Mp3DecodedHeader* header) {
    if (!m_context || !left || !right) return -1;
    if (data && count > 0) {
        // Dropping used bytes shifts the rest to the front, so it waits until 64 KiB have gathered
        // and is not done per call.
        if (m_read >= kCompactBytes) {
            m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(m_read));
            m_read = 0;
        }
        m_pending.insert(m_pending.end(), data, data + count);
    }
    std::size_t at = 0, length = 0;
    while (NextFrame(at, length)) {
        m_packet->data = m_pending.data() + at;
        m_packet->size = int(length);
        const int sent = avcodec_send_packet(m_context, m_packet);
        // The packet only borrows bytes of m_pending, which may move at the next insert, so no
        // pointer is left in it.
        m_packet->data = nullptr;
        m_packet->size = 0;
        if (sent < 0) continue;
        // Getting no frame may also mean that the decoder wants more input; either way the next
        // pending frame is tried.
        if (avcodec_receive_frame(m_context, m_frame) < 0) continue;
        const int channels = m_frame->ch_layout.nb_channels;
        // The cap keeps the copy inside the caller's buffers.
        const int samples = std::min(m_frame->nb_samples, kMp3MaxFrameSamples);
        if (samples <= 0 || channels < 1 || channels > 2) {
            av_frame_unref(m_frame);
            continue;
        }
        CopyChannel(*m_frame, 0, samples, left);
        if (channels == 2) CopyChannel(*m_frame, 1, samples, right);
        av_frame_unref(m_frame);
        if (!m_first.headerParsed) {
            Mp3FrameHeader parsed;
            ParseMp3FrameHeader(m_pending.data() + at, parsed);
            m_first.headerParsed = true;
            m_first.channels = channels;
            m_first.sampleRate = parsed.sampleRate;
            m_first.bitRate = parsed.bitRate;
            m_first.mode = parsed.channelMode;
            m_first.samplesPerFrame = parsed.samplesPerFrame;
        }
        if (header && m_first.headerParsed) *header = m_first;
        return samples;
    }
    if (header && m_first.headerParsed) *header = m_first;
    return 0;
}
