/*
 * Converts a media file to FLV with FLV1 video at a constant frame rate and, where a usable audio
 * stream exists, MP3 sound. EncodeFLVFile runs one FlvEncoder for one conversion. Run opens
 * decoders, output and encoders in that order, then feeds each packet through Decode to
 * TakePicture or TakeSamples, which pass finished frames to Encode and the muxer. Video keeps one
 * scaled picture and repeats or replaces it to fit the output rate, while audio is resampled into
 * a queue and cut into encoder frames. At the end every stage is drained in the same direction.
 */
#include "Vidrel/vidrel.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// Caps the video frames written; EmitUntil then stops writing without reporting a failure. At 25
// frames a second this is reached after about 2621 seconds.
constexpr std::int64_t kMaxPictures = 65535;
// The side limit of the FLV picture header.
constexpr int kMaxSide = 65535;

// Owns its FFmpeg objects through raw pointers that start as null, so the destructor can clean up
// after a failure at any stage of Run. Meant for a single Run: counters and handles are not reset.
class FlvEncoder {
public:
    FlvEncoder() = default;
    // A copy would free the same handles a second time.
    FlvEncoder(const FlvEncoder&) = delete;
    FlvEncoder& operator=(const FlvEncoder&) = delete;
    ~FlvEncoder() {
        avcodec_free_context(&m_videoDecoder);
        avcodec_free_context(&m_videoEncoder);
        avcodec_free_context(&m_audioDecoder);
        avcodec_free_context(&m_audioEncoder);
        sws_freeContext(m_scaler);
        swr_free(&m_resampler);
        if (m_fifo) av_audio_fifo_free(m_fifo);
        av_frame_free(&m_decoded);
        av_frame_free(&m_picture);
        av_frame_free(&m_samples);
        av_packet_free(&m_packet);
        if (m_output) {
            // Freeing the format context does not close its file, so that comes first. After a
            // successful Run pb is already null and this is skipped.
            if (m_output->pb) avio_closep(&m_output->pb);
            avformat_free_context(m_output);
        }
        avformat_close_input(&m_input);
    }

    bool Run(const char* source, const char* target, double frameRate) {
        // The rate becomes a fraction, for example 12.5 becomes 25/2, so that frame times can be
        // counted in whole units of its inverse.
        m_rate = av_d2q(frameRate, 100000);
        if (m_rate.num <= 0 || m_rate.den <= 0) return false;
        if (avformat_open_input(&m_input, source, nullptr, nullptr) < 0) return false;
        if (avformat_find_stream_info(m_input, nullptr) < 0) return false;
        m_videoIndex = av_find_best_stream(m_input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (m_videoIndex < 0) return false;
        // Passing the video stream as the related one prefers sound from the same programme.
        m_audioIndex = av_find_best_stream(m_input, AVMEDIA_TYPE_AUDIO, -1, m_videoIndex, nullptr, 0);
        if (!OpenVideoDecoder()) return false;
        // Sound that cannot be decoded is dropped and the conversion goes on with video alone; a
        // failing audio encoder, by contrast, ends the run.
        if (m_audioIndex >= 0 && !OpenAudioDecoder()) m_audioIndex = -1;
        // The output context has to exist before the encoders are opened, as they read its format
        // flags and add their streams to it.
        if (avformat_alloc_output_context2(&m_output, nullptr, "flv", target) < 0 || !m_output) return false;
        if (!OpenVideoEncoder()) return false;
        if (m_audioIndex >= 0 && !OpenAudioEncoder()) return false;
        if (avio_open(&m_output->pb, target, AVIO_FLAG_WRITE) < 0) return false;
        // The header is written after both streams are added. The muxer may change their time
        // bases here, which is why Encode rescales every packet.
        if (avformat_write_header(m_output, nullptr) < 0) return false;

        m_packet = av_packet_alloc();
        m_decoded = av_frame_alloc();
        if (!m_packet || !m_decoded) return false;
        while (av_read_frame(m_input, m_packet) >= 0) {
            bool ok = true;
            if (m_packet->stream_index == m_videoIndex)
                ok = Decode(m_videoDecoder, m_packet, true);
            else if (m_packet->stream_index == m_audioIndex)
                ok = Decode(m_audioDecoder, m_packet, false);
            av_packet_unref(m_packet);
            if (!ok) return false;
        }
        // A null packet makes a decoder hand out the frames it still holds back, such as reordered
        // pictures.
        if (!Decode(m_videoDecoder, nullptr, true)) return false;
        if (m_audioDecoder && !Decode(m_audioDecoder, nullptr, false)) return false;
        // The held picture must be written before the encoder is flushed, since an encoder takes
        // no more frames after that. A source without a decodable picture fails here.
        if (!FlushPictures() || m_written == 0) return false;
        if (!Encode(m_videoEncoder, nullptr, m_videoStream)) return false;
        // The partial audio frame left in the queue goes in before the null frame that flushes the
        // encoder.
        if (m_audioEncoder && (!DrainSamples(true) || !Encode(m_audioEncoder, nullptr, m_audioStream))) return false;
        if (av_write_trailer(m_output) < 0) return false;
        // Closing here rather than in the destructor lets an error while writing out the last
        // buffered bytes count as a failure.
        return avio_closep(&m_output->pb) >= 0;
    }

private:
    // The context is a reference to the member, so one that fails halfway is still released by the
    // destructor or by OpenAudioDecoder.
    bool OpenDecoder(int index, AVCodecContext*& context) {
        const AVStream* stream = m_input->streams[index];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec) return false;
        context = avcodec_alloc_context3(codec);
        if (!context || avcodec_parameters_to_context(context, stream->codecpar) < 0) return false;
        context->pkt_timebase = stream->time_base;
        return avcodec_open2(context, codec, nullptr) >= 0;
    }
    bool OpenVideoDecoder() {
        if (!OpenDecoder(m_videoIndex, m_videoDecoder)) return false;
        m_sourceRate = av_guess_frame_rate(m_input, m_input->streams[m_videoIndex], nullptr);
        // Without a usable source rate the output rate stands in. It times pictures that carry no
        // stamp and sets how long the last one lasts.
        if (m_sourceRate.num <= 0 || m_sourceRate.den <= 0) m_sourceRate = m_rate;
        return m_videoDecoder->width > 0 && m_videoDecoder->height > 0;
    }
    bool OpenAudioDecoder() {
        if (OpenDecoder(m_audioIndex, m_audioDecoder)) return true;
        // Leaves the pointer null, which Run later takes to mean that there is no audio to drain.
        avcodec_free_context(&m_audioDecoder);
        return false;
    }

    bool OpenVideoEncoder() {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FLV1);
        if (!codec) return false;
        m_videoEncoder = avcodec_alloc_context3(codec);
        if (!m_videoEncoder) return false;
        // The sides are made even because YUV420P stores colour at half size: 641 becomes 640. A
        // side of 1 would become 0 and is raised to 2, and the upper bound 65534 is even too.
        m_width = std::clamp(m_videoDecoder->width & ~1, 2, kMaxSide - 1);
        m_height = std::clamp(m_videoDecoder->height & ~1, 2, kMaxSide - 1);
        m_videoEncoder->width = m_width;
        m_videoEncoder->height = m_height;
        m_videoEncoder->pix_fmt = AV_PIX_FMT_YUV420P;
        // One time unit is one output frame, so a picture's pts is simply its number.
        m_videoEncoder->time_base = av_inv_q(m_rate);
        m_videoEncoder->framerate = m_rate;
        m_videoEncoder->gop_size = 60;
        // A fixed quantiser: the quality does not depend on the picture size.
        m_videoEncoder->flags |= AV_CODEC_FLAG_QSCALE;
        m_videoEncoder->global_quality = FF_QP2LAMBDA * 4;
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER) m_videoEncoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(m_videoEncoder, codec, nullptr) < 0) return false;
        m_videoStream = avformat_new_stream(m_output, nullptr);
        if (!m_videoStream || avcodec_parameters_from_context(m_videoStream->codecpar, m_videoEncoder) < 0)
            return false;
        m_videoStream->time_base = m_videoEncoder->time_base;
        m_picture = av_frame_alloc();
        if (!m_picture) return false;
        // Format and size must be set before the buffer is requested, as its planes are laid out
        // from them.
        m_picture->format = AV_PIX_FMT_YUV420P;
        m_picture->width = m_width;
        m_picture->height = m_height;
        return av_frame_get_buffer(m_picture, 0) >= 0;
    }

    bool OpenAudioEncoder() {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP3);
        if (!codec) return false;
        m_audioEncoder = avcodec_alloc_context3(codec);
        if (!m_audioEncoder) return false;
        // The thresholds lie below the chosen rates: 48000 and 32000 go to 44100, 24000 to 22050
        // and 8000 to 11025.
        const int sourceRate = m_audioDecoder->sample_rate;
        // The rates an FLV file can state for MP3.
        const int rate = sourceRate >= 32000 ? 44100 : sourceRate >= 16000 ? 22050 : 11025;
        // Mono stays mono; more than two channels are mixed down to stereo by the resampler.
        const int channels = m_audioDecoder->ch_layout.nb_channels == 1 ? 1 : 2;
        m_audioEncoder->sample_rate = rate;
        av_channel_layout_default(&m_audioEncoder->ch_layout, channels);
        m_audioEncoder->sample_fmt = AV_SAMPLE_FMT_S16P;
        m_audioEncoder->bit_rate = channels == 1 ? 64000 : 128000;
        m_audioEncoder->time_base = AVRational{1, rate};
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER) m_audioEncoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(m_audioEncoder, codec, nullptr) < 0) return false;
        m_audioStream = avformat_new_stream(m_output, nullptr);
        if (!m_audioStream || avcodec_parameters_from_context(m_audioStream->codecpar, m_audioEncoder) < 0)
            return false;
        m_audioStream->time_base = m_audioEncoder->time_base;
        // A source that gives just a channel count gets the default layout for that count, because
        // the resampler needs a definite layout to map channels.
        AVChannelLayout sourceLayout;
        if (m_audioDecoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || m_audioDecoder->ch_layout.nb_channels <= 0)
            av_channel_layout_default(&sourceLayout, std::max(m_audioDecoder->ch_layout.nb_channels, 1));
        else if (av_channel_layout_copy(&sourceLayout, &m_audioDecoder->ch_layout) < 0)
            return false;
        const int made = swr_alloc_set_opts2(&m_resampler, &m_audioEncoder->ch_layout, m_audioEncoder->sample_fmt, rate,
                                             &sourceLayout, m_audioDecoder->sample_fmt, sourceRate, 0, nullptr);
        // Released before the result is checked, so that both outcomes free it.
        av_channel_layout_uninit(&sourceLayout);
        if (made < 0 || swr_init(m_resampler) < 0) return false;
        // The size is a starting capacity; the queue grows when more samples are written.
        m_fifo = av_audio_fifo_alloc(m_audioEncoder->sample_fmt, channels, std::max(m_audioEncoder->frame_size, 1152));
        m_samples = av_frame_alloc();
        return m_fifo && m_samples;
    }

    // Sends one packet, or null to drain, and takes out all frames that are ready, so the decoder
    // can accept the next packet. False means that storing or encoding failed; decoding errors
    // alone do not end the run.
    bool Decode(AVCodecContext* decoder, const AVPacket* packet, bool video) {
        // A damaged packet is skipped; the decoder goes on with the next.
        if (avcodec_send_packet(decoder, packet) < 0 && packet) return true;
        while (true) {
            const int got = avcodec_receive_frame(decoder, m_decoded);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
            if (got < 0) return true;
            const bool ok = video ? TakePicture() : TakeSamples();
            av_frame_unref(m_decoded);
            if (!ok) return false;
        }
    }

    // The picture's time in seconds from the first picture.
    double PictureTime() {
        // A picture without a stamp is placed by its number: number 50 at 25 frames a second falls
        // at 2 seconds.
        const std::int64_t stamp = m_decoded->best_effort_timestamp;
        double seconds;
        if (stamp == AV_NOPTS_VALUE)
            seconds = static_cast<double>(m_pictures) * av_q2d(av_inv_q(m_sourceRate));
        else
            seconds = static_cast<double>(stamp) * av_q2d(m_input->streams[m_videoIndex]->time_base);
        // The first picture defines time zero: stamps of 1.40 and 1.44 seconds become 0 and 0.04.
        if (m_pictures == 0) m_firstTime = seconds;
        ++m_pictures;
        // A stamp that jumps back is raised to the last picture's time, so time does not run
        // backwards.
        return std::max(seconds - m_firstTime, m_lastTime);
    }

    bool TakePicture() {
        // The held picture must be written out before scaling, which overwrites it with the new
        // one.
        const double time = PictureTime();
        // The picture held so far fills every frame that begins before this one.
        if (m_hasPicture && !EmitUntil(time)) return false;
        // The scaler is reused while the source size and format stay the same and rebuilt when
        // they change in mid-stream.
        m_scaler = sws_getCachedContext(m_scaler, m_decoded->width, m_decoded->height,
                                        static_cast<AVPixelFormat>(m_decoded->format), m_width, m_height,
                                        AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        // The encoder may still refer to the held picture's buffer; in that case this gives the
        // picture a buffer of its own.
        if (!m_scaler || av_frame_make_writable(m_picture) < 0) return false;
        if (sws_scale(m_scaler, m_decoded->data, m_decoded->linesize, 0, m_decoded->height, m_picture->data,
                      m_picture->linesize) <= 0)
            return true;
        m_hasPicture = true;
        m_lastTime = time;
        return true;
    }

    // Writes the held picture for every output frame that starts before
    // the time.
    bool EmitUntil(double time) {
        // At 10 output frames a second, a new picture at 0.25 s makes the held one fill frames 0,
        // 1 and 2. From 50 to 25 a second, the picture at 0.02 s is replaced at 0.04 s before any
        // frame starts, so it is dropped. The small margin keeps rounding from giving the old
        // picture a frame that starts exactly at the new one's time.
        const double frame = av_q2d(av_inv_q(m_rate));
        while (m_written < kMaxPictures && static_cast<double>(m_written) * frame < time - 1e-9) {
            if (!WritePicture()) return false;
        }
        return true;
    }

    bool WritePicture() {
        m_picture->pts = m_written++;
        return Encode(m_videoEncoder, m_picture, m_videoStream);
    }

    bool FlushPictures() {
        // Having no picture is not an error here; Run detects it by the zero count.
        if (!m_hasPicture) return true;
        // The last picture lasts one frame of the source.
        const double end = m_lastTime + av_q2d(av_inv_q(m_sourceRate));
        // A last picture at 2.0 s from a 25 a second source ends at 2.04 s; at 10 output frames a
        // second, frame 20 is still written, which makes 21 in all.
        if (!EmitUntil(end)) return false;
        if (m_written == 0) return WritePicture();
        return true;
    }

    bool TakeSamples() {
        // An upper bound that includes samples the resampler still holds from earlier calls, so
        // the buffer fits whatever comes out.
        const int capacity = swr_get_out_samples(m_resampler, m_decoded->nb_samples);
        if (capacity <= 0) return true;
        std::uint8_t** buffer = nullptr;
        const int channels = m_audioEncoder->ch_layout.nb_channels;
        if (av_samples_alloc_array_and_samples(&buffer, nullptr, channels, capacity, m_audioEncoder->sample_fmt, 0) < 0)
            return false;
        const int converted = swr_convert(m_resampler, buffer, capacity,
                                          const_cast<const std::uint8_t**>(m_decoded->extended_data),
                                          m_decoded->nb_samples);
        bool ok = converted >= 0;
        // Zero converted samples are fine: the resampler may just be holding its input back.
        if (converted > 0) ok = av_audio_fifo_write(m_fifo, reinterpret_cast<void**>(buffer), converted) == converted;
        // The samples are one block reached through the first plane pointer; it goes before the
        // array that holds that pointer.
        av_freep(&buffer[0]);
        av_freep(&buffer);
        return ok && DrainSamples(false);
    }

    // Cuts the queue into frames of the encoder's size and keeps the remainder for the next call.
    // With 3000 samples queued and a size of 1152, two frames go out and 696 samples wait; when
    // last is set they go out as a short third frame.
    bool DrainSamples(bool last) {
        const int size = m_audioEncoder->frame_size > 0 ? m_audioEncoder->frame_size : 1152;
        while (av_audio_fifo_size(m_fifo) >= size || (last && av_audio_fifo_size(m_fifo) > 0)) {
            const int count = std::min(size, av_audio_fifo_size(m_fifo));
            // Drops the previous buffer and resets the fields, so they are filled in again and
            // each frame gets a new buffer while the encoder may still use the old one.
            av_frame_unref(m_samples);
            m_samples->nb_samples = count;
            m_samples->format = m_audioEncoder->sample_fmt;
            m_samples->sample_rate = m_audioEncoder->sample_rate;
            if (av_channel_layout_copy(&m_samples->ch_layout, &m_audioEncoder->ch_layout) < 0 ||
                av_frame_get_buffer(m_samples, 0) < 0)
                return false;
            if (av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(m_samples->data), count) != count) return false;
            // The time base is one over the sample rate, so the pts is the number of samples sent
            // before: 0, 1152, 2304.
            m_samples->pts = m_samplesWritten;
            m_samplesWritten += count;
            if (!Encode(m_audioEncoder, m_samples, m_audioStream)) return false;
        }
        return true;
    }

    // Sends one frame, or null to flush, and writes every packet the encoder has ready. Needing
    // more input and having reached the end both finish the loop normally.
    bool Encode(AVCodecContext* encoder, const AVFrame* frame, AVStream* stream) {
        if (avcodec_send_frame(encoder, frame) < 0) return false;
        AVPacket* packet = av_packet_alloc();
        if (!packet) return false;
        bool ok = true;
        while (true) {
            const int got = avcodec_receive_packet(encoder, packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) break;
            if (got < 0) {
                ok = false;
                break;
            }
            // Converts from the encoder's units to the stream's: with FLV's milliseconds, frame 3
            // at 25 a second becomes 120.
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves the packet blank for the next
            // round. It may hold packets back to put sound and video in time order.
            if (av_interleaved_write_frame(m_output, packet) < 0) {
                ok = false;
                break;
            }
        }
        av_packet_free(&packet);
        return ok;
    }

    AVFormatContext* m_input = nullptr;
    AVFormatContext* m_output = nullptr;
    AVCodecContext* m_videoDecoder = nullptr;
    AVCodecContext* m_videoEncoder = nullptr;
    AVCodecContext* m_audioDecoder = nullptr;
    AVCodecContext* m_audioEncoder = nullptr;
    // Both streams belong to m_output and are freed with it.
    AVStream* m_videoStream = nullptr;
    AVStream* m_audioStream = nullptr;
    SwsContext* m_scaler = nullptr;
    SwrContext* m_resampler = nullptr;
    AVAudioFifo* m_fifo = nullptr;
    // Shared by both decoders; Decode empties it after each frame.
    AVFrame* m_decoded = nullptr;
    // The scaled picture that is repeated until the next one is due.
    AVFrame* m_picture = nullptr;
    AVFrame* m_samples = nullptr;
    AVPacket* m_packet = nullptr;
    AVRational m_rate{0, 1};
    AVRational m_sourceRate{0, 1};
    int m_videoIndex = -1;
    int m_audioIndex = -1;
    int m_width = 0;
    int m_height = 0;
    bool m_hasPicture = false;
    // Counts decoded pictures, whereas m_written counts output frames; the two differ whenever the
    // rates do.
    std::int64_t m_pictures = 0;
    std::int64_t m_written = 0;
    std::int64_t m_samplesWritten = 0;
    double m_firstTime = 0.0;
    double m_lastTime = 0.0;
};

}  // namespace

// Returns 1 on success and 0 otherwise. A null target returns before any file is touched; a null
// source or a rate outside 0.01 to 120, NaN included, counts as a failed conversion.
int EncodeFLVFile(const char* source, const char* target, float frameRate) {
    if (!target) return 0;
    bool ok = false;
    if (source && frameRate >= 0.01f && frameRate <= 120.0f) {
        // The inner scope destroys the encoder, and with it closes the output file, before the
        // file may be removed.
        FlvEncoder encoder;
        ok = encoder.Run(source, target, frameRate);
    }
    // A failed run leaves no partial file behind. This also removes a file that stood at the
    // target before the call.
    if (!ok) std::remove(target);
    return ok ? 1 : 0;
}
