/*
 * Renders placed sounds at a common output rate and packs their mix into MP3 stream blocks, one
 * per SWF frame. CSoundStream decodes a sound, applies its envelope, resamples it block by block
 * and serves ReadSamples from the current block. CSoundStreamEncoder sums the streams, feeds LAME
 * and cuts the result into payloads. Init comes first, as it sets the rate and frame size that
 * AddSound and EncodeFrame use. EncodeFrame is then called once for each SWF frame in order, since
 * sample position, frame count and carry run on from call to call.
 */
#include "Tessel/swf/sound/sound_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "Tessel/swf/sound/mp3_data.h"
#include "Tessel/swf/sound/sound_rate.h"
#include "Tessel/swf/sound/wav_data.h"
#include "Tessel/swf/writer/swf_media.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxPhases = 320;
constexpr int kMp3FeedBytes = 1024;
constexpr int kMaxEmptyDecodes = 10;
// Frames decoded ahead of a seek target: the bit reservoir of a frame may
// reach up to 511 bytes back, which at low bit rates spans several frames,
// and the decoder's first output after a start carries no usable sound.
constexpr int kSeekPrimeFrames = 8;

int16_t ClampSample(double value) { return int16_t(std::clamp(value, -32768.0, 32767.0)); }

// Blackman-windowed sinc over x in 0..order.
double FilterKernel(double x, int order, double cutoff) {
    double u = std::clamp(x / order, 0.0, 1.0);
    // At the centre the sine and its divisor are both zero; the limit there is the cutoff, with
    // the window at 1.
    if (std::fabs(u - 0.5) < 1e-9) return cutoff;
    double window = 0.42 - 0.5 * std::cos(2 * kPi * u) + 0.08 * std::cos(4 * kPi * u);
    double t = (u - 0.5) * order;
    return window * std::sin(kPi * cutoff * t) / (kPi * t);
}

}  // namespace

CSoundStream::CSoundStream(int id, const SoundStreamSource& source, int start, int outputRate, int channelShift,
                           int count, uint8_t quality)
    : m_id(id),
      m_source(source),
      m_loops(std::max(source.loops, 0)),
      m_start(start),
      m_outputRate(outputRate > 0 ? outputRate : 44100),
      m_channelShift(channelShift ? 1 : 0),
      m_sourceRate(SoundRateToHz(source.rateCode)),
      m_sourceStereo(source.isStereo) {
    if (m_sourceRate <= 0) m_sourceRate = m_outputRate;
    m_ratio = float(m_sourceRate) / float(m_outputRate);
    // Length in output sample frames over the loops: 22050 samples at 22050 Hz played twice give
    // 22050 * 2 / 0.5 = 88200 at 44100 Hz. Zero loops give a total of 0, which means silence.
    m_total = int64_t(double(source.sampleCount) * m_loops / m_ratio);

    bool readable = source.soundData != nullptr && source.soundDataLength > 0 && source.sampleCount > 0;
    if (readable && source.soundFormat == 1) {
        size_t first = 0;
        readable = FindFirstMp3Frame(source.soundData, source.soundDataLength, first);
        if (readable) {
            m_mp3Start = first;
            // A frame cut off by the end of the data is left out: the decoder
            // goes on from the start when a stream loops, and would take the
            // first frame's bytes as the rest of the cut one.
            m_mp3Size = GetMp3DataEnd(source.soundData, source.soundDataLength, first) - first;
            readable = m_mp3Size > 0;
        }
        if (readable) {
            m_readPosition = first;
            m_decoder = std::make_unique<CMp3Decoder>();
            if (!m_decoder->IsOpen()) m_decoder.reset();
            m_cacheLeft.resize(kMp3MaxFrameSamples);
            m_cacheRight.resize(kMp3MaxFrameSamples);
        }
    } else if (readable) {
        WavInfo info;
        size_t offset = 0;
        readable = ParseWavData(source.soundData, source.soundDataLength, info, offset) && info.sampleFrames > 0;
        if (readable) {
            m_source.isStereo = m_sourceStereo = info.channelsMinusOne == 1;
            m_source.is16Bit = info.is16Bit;
        }
    }
    // A total of 0 makes ReadSamples return before it fills a block, so the sound data is not
    // read.
    if (!readable) m_total = 0;

    // Two values at least, so that a stereo block holds one frame and the clamp in FillBlock has a
    // valid range.
    m_block.assign(size_t(std::max(count, 2)), 0);

    int g = std::gcd(m_sourceRate, m_outputRate);
    // The fractional input position repeats after output rate / gcd steps: 2 for 22050 to 44100
    // Hz, 147 for 48000 to 44100. A pair such as 8000 to 44100 would need 441 and is capped, with
    // the nearest phase used instead.
    m_phases = std::min(m_outputRate / g, kMaxPhases);
    m_order = quality < 7 ? 31 : 7;
    // For a whole-number ratio output samples fall exactly on input samples, so the order is made
    // even to give the filter a middle tap.
    if (std::fabs(m_ratio - std::round(m_ratio)) < 0.0001f) m_order += 1;
    // When the rate goes down, the cutoff falls to half the output rate, which is 0.5 of the
    // input's range for 44100 to 22050 Hz, to keep higher tones from folding back.
    m_cutoff = std::min(1.0f, float(m_outputRate) / float(m_sourceRate));
    int tables = 2 * m_phases + 1;
    int taps = m_order + 1;
    m_taps.resize(size_t(tables) * taps);
    for (int i = 0; i < tables; ++i) {
        float* table = &m_taps[size_t(i) * taps];
        double sum = 0;
        for (int j = 0; j < taps; ++j) {
            // Table i is the filter shifted by (i - m_phases) / (2 * m_phases) samples, from -0.5
            // to 0.5; the middle table is unshifted.
            double h = FilterKernel(j - double(i - m_phases) / (2.0 * m_phases), m_order, m_cutoff);
            table[j] = float(h);
            sum += h;
        }
        // Taps that sum to 1 keep the loudness the same from phase to phase.
        if (sum != 0)
            for (int j = 0; j < taps; ++j) table[j] = float(table[j] / sum);
    }
}

CSoundStream::~CSoundStream() = default;

// Position and count are in output sample frames. The return value counts frames from the start of
// the buffer, silence before the sound's start included; the rest of the buffer is zero. With
// start 1000, position 900 and count 576, the first 100 frames stay silent and up to 476 are
// copied.
int CSoundStream::ReadSamples(int16_t* buffer, int position, int count) {
    if (count <= 0) return 0;
    const int channels = 1 << m_channelShift;
    std::fill(buffer, buffer + size_t(count) * channels, int16_t(0));
    int64_t e = int64_t(position) - m_start;
    if (e >= m_total) return 0;
    int written = 0;
    int64_t source = e;
    if (e < 0) {
        if (-e >= count) return 0;
        written = int(-e);
        source = 0;
    }
    while (written < count && source < m_total) {
        if (source < m_blockFirst || source >= m_blockFirst + m_blockFrames) FillBlock(source);
        int64_t n = std::min<int64_t>({count - written, m_blockFirst + m_blockFrames - source, m_total - source});
        if (n <= 0) break;
        std::memcpy(buffer + (size_t(written) << m_channelShift),
                    m_block.data() + (size_t(source - m_blockFirst) << m_channelShift),
                    size_t(n) * channels * sizeof(int16_t));
        written += int(n);
        source += n;
    }
    return written;
}

void CSoundStream::FillBlock(int64_t first) {
    // A block ends where the sound does: a short sound (a preview asks for
    // blocks of over a hundred thousand frames) is not looped round and
    // resampled to the block's end only to be cut there.
    const int frames = int(std::clamp<int64_t>(m_total - first, 1, int64_t(m_block.size()) >> m_channelShift));
    // The filter reaches half its order before the block's first input
    // sample; those samples are read too, so that a block joins the one
    // before it without a click (only the sound's very start sees silence).
    const int64_t sourceStart = int64_t(double(first) * m_ratio);
    // Near the sound's start fewer samples exist than the filter wants, so lead shrinks and
    // Resample treats the missing ones as silence.
    const int64_t lead = std::min<int64_t>(sourceStart, m_order / 2);
    const int64_t s = sourceStart - lead;
    const float step = 44100.0f / float(m_sourceRate);
    int64_t envelopePosition = int64_t(double(s) * step);
    // For 57600 output frames at ratio 0.5 and order 31, a block with full lead wants 28800 + 31 +
    // 1 + 15 = 28847 input samples, enough for the taps of the last output sample.
    const size_t wanted = size_t(int64_t(double(frames) * m_ratio)) + size_t(m_order) + 1 + size_t(lead);
    const bool monoOutput = m_channelShift == 0;
    std::vector<float> left, right;
    left.reserve(wanted);
    right.reserve(wanted);

    // Envelope and channel rules for one decoded sample frame.
    const bool hasEnvelope = !m_source.envelope.Points().empty();
    auto take = [&](int16_t l, int16_t r, int64_t index) {
        int16_t outLeft = l;
        int16_t outRight = m_sourceStereo ? r : l;
        if (hasEnvelope) {
            // Envelope positions count at 44.1 kHz over the whole sound with its loops, hence the
            // step: at 11025 Hz each input sample moves on by 4.
            uint32_t at = uint32_t(int64_t(double(index) * step) + envelopePosition);
            outLeft = m_source.envelope.Apply(outLeft, at, false);
            outRight = m_source.envelope.Apply(outRight, at, true);
        }
        // Mono output is the sum of both channels, not their average, so it may clip.
        if (monoOutput && m_sourceStereo) outLeft = ClampSample(double(outLeft) + double(outRight));
        left.push_back(outLeft);
        right.push_back(outRight);
    };

    if (m_source.soundFormat == 1) {
        int16_t decodedLeft[kMp3MaxFrameSamples] = {}, decodedRight[kMp3MaxFrameSamples] = {};
        int empty = 0;
        while (left.size() < wanted && empty < kMaxEmptyDecodes) {
            int decoded = DecodeMp3At(s + int64_t(left.size()), decodedLeft, decodedRight);
            // Empty results are counted over the whole block; after ten of them the loop ends and
            // the rest becomes silence, so undecodable data cannot hang it.
            if (decoded <= 0) {
                ++empty;
                continue;
            }
            int used = int(std::min<size_t>(size_t(decoded), wanted - left.size()));
            for (int k = 0; k < used; ++k) take(decodedLeft[k], decodedRight[k], k);
            // The index given to take starts at 0 for each decoded run, so the base moves on by
            // the run; the WAV branch keeps the base and lets index run on.
            envelopePosition += int64_t(double(decoded) * step);
        }
    } else if (m_total > 0) {
        const uint8_t* data = m_source.soundData;
        const size_t size = m_source.soundDataLength;
        const size_t frameBytes = size_t(1) << (m_sourceStereo ? 1 : 0) << (m_source.is16Bit ? 1 : 0);
        size_t offset = 0, bytesLeft = 0;
        if (!GetWavDataAt(data, size, uint32_t(s % m_source.sampleCount), offset, bytesLeft))
            GetWavDataStart(data, size, offset, bytesLeft);
        auto sampleAt = [&](size_t at) -> int16_t {
            // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
            // becomes 32512.
            if (!m_source.is16Bit) return int16_t((int(data[at]) - 128) * 256);
            return int16_t(uint16_t(data[at] | data[at + 1] << 8));
        };
        const size_t second = m_source.is16Bit ? 2 : 1;
        int64_t index = 0;
        while (left.size() < wanted) {
            if (bytesLeft < frameBytes) {
                // The end of the data wraps to its start, which is how loops continue. If not even
                // one frame is there, the loop ends instead of spinning.
                GetWavDataStart(data, size, offset, bytesLeft);
                if (bytesLeft < frameBytes) break;
            }
            int16_t l = sampleAt(offset);
            int16_t r = m_sourceStereo ? sampleAt(offset + second) : l;
            take(l, r, index++);
            offset += frameBytes;
            bytesLeft -= frameBytes;
        }
    }
    left.resize(wanted, 0.0f);
    right.resize(wanted, 0.0f);

    Resample(left, 0, frames, int(lead));
    if (!monoOutput) Resample(right, 1, frames, int(lead));
    m_blockFirst = first;
    m_blockFrames = frames;
}

void CSoundStream::Resample(const std::vector<float>& input, int channel, int frames, int lead) {
    const int taps = m_order + 1;
    const int half = m_order / 2;
    const int64_t size = int64_t(input.size());
    int16_t* out = m_block.data() + channel;
    if (m_ratio == 1.0f) {
        // Equal rates: the filter is a unit impulse at the middle tap (the
        // sinc is zero at every other whole offset), so the input is copied.
        for (int i = 0; i < frames; ++i)
            out[size_t(i) << m_channelShift] = i + lead < size ? ClampSample(input[size_t(i + lead)]) : 0;
        return;
    }
    const double offset = 0.5 * (m_order % 2);
    for (int i = 0; i < frames; ++i) {
        double c = double(i) * m_ratio;
        int64_t d = int64_t(std::floor(c));
        double q = c - double(d) - offset;
        // For 22050 to 44100 Hz, m_phases is 2 and the offset 0.5. Output 0 has q = -0.5 and takes
        // table 0, whose peak lies on input sample 0; output 1 at c = 0.5 has q = 0 and takes
        // table 2, which peaks midway between samples 0 and 1.
        int phase = int(std::floor(2.0 * m_phases * q + m_phases + 0.5));
        phase = std::clamp(phase, 0, 2 * m_phases);
        const float* table = &m_taps[size_t(phase) * taps];
        int64_t base = d - half + lead;
        float sum = 0;
        // Taps that lie wholly inside the input take this path without bounds checks, summed in
        // four lanes; the other path skips samples outside, which count as silence.
        if (base >= 0 && base + taps <= size) {
            const float* in = input.data() + base;
            float partial[4] = {0, 0, 0, 0};
            int j = 0;
            for (; j + 4 <= taps; j += 4)
                for (int k = 0; k < 4; ++k) partial[k] += table[j + k] * in[j + k];
            for (; j < taps; ++j) partial[0] += table[j] * in[j];
            sum = (partial[0] + partial[1]) + (partial[2] + partial[3]);
        } else {
            for (int j = 0; j < taps; ++j) {
                int64_t k = base + j;
                if (k >= 0 && k < size) sum += table[j] * input[size_t(k)];
            }
        }
        out[size_t(i) << m_channelShift] = ClampSample(sum);
    }
}

// The cache has to go with the decoder's state: a stale run would make the next position look
// sequential.
void CSoundStream::RestartDecoder() {
    if (m_decoder) m_decoder->Reset();
    m_cacheCount = 0;
}

// Returns decoded samples from position on, at most one frame's worth, taken from the cached run
// if it covers the position. left and right need room for kMp3MaxFrameSamples values.
int CSoundStream::DecodeMp3At(int64_t position, int16_t* left, int16_t* right) {
    const int64_t samples = m_source.sampleCount;
    if (!m_decoder || samples <= 0) return 0;
    const int64_t c = position % samples;
    if (m_cacheCount > 0 && c >= m_cacheFirst && c < m_cacheFirst + m_cacheCount) {
        int n = int(m_cacheFirst + m_cacheCount - c);
        std::memcpy(left, &m_cacheLeft[size_t(c - m_cacheFirst)], size_t(n) * sizeof(int16_t));
        std::memcpy(right, &m_cacheRight[size_t(c - m_cacheFirst)], size_t(n) * sizeof(int16_t));
        return n;
    }
    const uint8_t* data = m_source.soundData;
    const size_t end = m_mp3Start + m_mp3Size;
    int64_t skip = 0;
    // Sequential means that the position follows directly on the cached run, wrapped at the
    // sound's length, or that nothing is cached and reading stands at the first frame. Other
    // positions go through SeekMp3.
    bool sequential = m_cacheCount > 0 ? c == (m_cacheFirst + m_cacheCount) % samples
                                       : c == 0 && m_readPosition == m_mp3Start;
    if (!sequential) return SeekMp3(c, left, right);
    // Sample 0 lies behind the decoder delay: with 1152-sample frames the first frame gives 48
    // samples; with 576-sample frames the first is dropped whole and the second gives 48.
    if (c == 0) skip = kMp3DecoderDelay;

    // A mono stream fills only the left buffer.
    int16_t decodedLeft[kMp3MaxFrameSamples] = {}, decodedRight[kMp3MaxFrameSamples] = {};
    // Bytes fed without output before the data is taken as undecodable.
    const size_t feedLimit = 2 * m_mp3Size + 8 * kMp3FeedBytes + size_t(skip) * 4;
    size_t fed = 0;
    for (;;) {
        // A chunk of 1024 bytes can hold several frames, so pending ones are taken out before more
        // is fed.
        int n = m_decoder->Decode(nullptr, 0, decodedLeft, decodedRight);
        if (n <= 0) {
            if (fed > feedLimit) {
                m_cacheCount = 0;
                return 0;
            }
            // The data is fed as a ring, so a looping sound runs on without a decoder reset.
            if (m_readPosition >= end) m_readPosition = m_mp3Start;
            size_t length = std::min<size_t>(kMp3FeedBytes, end - m_readPosition);
            n = m_decoder->Decode(data + m_readPosition, length, decodedLeft, decodedRight);
            m_readPosition += length;
            fed += length;
        }
        if (n <= 0) continue;
        if (n > skip) {
            int produced = n - int(skip);
            std::memcpy(m_cacheLeft.data(), decodedLeft + skip, size_t(produced) * sizeof(int16_t));
            std::memcpy(m_cacheRight.data(), decodedRight + skip, size_t(produced) * sizeof(int16_t));
            m_cacheFirst = c;
            m_cacheCount = produced;
            std::memcpy(left, m_cacheLeft.data(), size_t(produced) * sizeof(int16_t));
            std::memcpy(right, m_cacheRight.data(), size_t(produced) * sizeof(int16_t));
            return produced;
        }
        skip -= n;
        fed = 0;
    }
}

// Restarts decoding at a sample c within one loop. For c = 10000 and 1152-sample frames, the delay
// makes it sample 11104, which lies in frame 9 starting at 10368. Frames 1 to 9 are decoded, the
// first 736 values of frame 9 are skipped and the other 416 returned. On failure the cache stays
// empty and the result is 0.
int CSoundStream::SeekMp3(int64_t c, int16_t* left, int16_t* right) {
    const uint8_t* data = m_source.soundData;
    const size_t size = m_source.soundDataLength;
    const size_t end = m_mp3Start + m_mp3Size;
    RestartDecoder();
    size_t targetOffset = 0;
    int targetIndex = 0;
    uint32_t targetStart = 0;
    if (!FindMp3Frame(data, size, uint32_t(c + kMp3DecoderDelay), targetOffset, targetIndex, targetStart)) return 0;
    Mp3FrameHeader header;
    ParseMp3FrameHeader(data + targetOffset, header);
    const int frameSamples = header.samplesPerFrame;
    size_t offset = targetOffset;
    int index = targetIndex;
    uint32_t start = targetStart;
    if (targetIndex > 0) {
        uint32_t primeStart = uint32_t(std::max(0, targetIndex - kSeekPrimeFrames)) * uint32_t(frameSamples);
        if (!FindMp3Frame(data, size, primeStart, offset, index, start)) return 0;
    }
    // Each frame is fed whole; once all output is drained, the decoder has
    // given everything up to the end of the frame just fed, so the last
    // frameSamples values belong to that frame.
    std::vector<int16_t> tailLeft, tailRight;
    int16_t decodedLeft[kMp3MaxFrameSamples] = {}, decodedRight[kMp3MaxFrameSamples] = {};
    for (; index <= targetIndex && offset + 4 <= end; ++index) {
        if (!ParseMp3FrameHeader(data + offset, header)) return 0;
        size_t length = std::min<size_t>(size_t(header.dataLength) + 4, end - offset);
        int n = m_decoder->Decode(data + offset, length, decodedLeft, decodedRight);
        offset += length;
        while (n > 0) {
            tailLeft.insert(tailLeft.end(), decodedLeft, decodedLeft + n);
            tailRight.insert(tailRight.end(), decodedRight, decodedRight + n);
            n = m_decoder->Decode(nullptr, 0, decodedLeft, decodedRight);
        }
    }
    m_readPosition = offset;
    if (index <= targetIndex || tailLeft.size() < size_t(frameSamples)) return 0;
    const size_t frameFirst = tailLeft.size() - size_t(frameSamples);
    const size_t inFrame = size_t(c + kMp3DecoderDelay - targetStart);
    const int produced = frameSamples - int(inFrame);
    std::memcpy(m_cacheLeft.data(), tailLeft.data() + frameFirst + inFrame, size_t(produced) * sizeof(int16_t));
    std::memcpy(m_cacheRight.data(), tailRight.data() + frameFirst + inFrame, size_t(produced) * sizeof(int16_t));
    m_cacheFirst = c;
    m_cacheCount = produced;
    std::memcpy(left, m_cacheLeft.data(), size_t(produced) * sizeof(int16_t));
    std::memcpy(right, m_cacheRight.data(), size_t(produced) * sizeof(int16_t));
    return produced;
}

CSoundStreamEncoder::CSoundStreamEncoder() = default;

CSoundStreamEncoder::~CSoundStreamEncoder() {
    m_streams.clear();
    LameClose(m_lame);
}

// At 44100 Hz and 12 fps a SWF frame has 3675 samples, or about 3.19 MP3 frames. A frame rate that
// is zero, negative or NaN becomes 12. False means that LAME could not be created or refused the
// parameters.
bool CSoundStreamEncoder::Init(float fps, bool stereo, int rateIndex, int bitrate) {
    m_rate = rateIndex >= 3 ? 44100 : rateIndex == 2 ? 22050 : 11025;
    m_stereo = stereo;
    m_bitrate = bitrate;
    m_samplesPerMp3Frame = rateIndex >= 3 ? 1152 : 576;
    if (!(fps > 0.0f)) fps = 12.0f;
    m_samplesPerSwfFrame = int(float(m_rate) / fps);
    m_mp3FramesPerSwfFrame = (float(m_rate) / fps) / float(m_samplesPerMp3Frame);
    m_carry = 0.0f;
    m_framesWritten = 0;
    m_framesOut = 0;
    m_samplesFed = 0;
    m_blocks = 0;
    // The first block starts with the decoder delay, so its seek value covers those samples.
    m_seekSamples = kMp3DecoderDelay;
    m_nextId = 0;
    LameClose(m_lame);
    m_lame = LameInit();
    LameSetInSamplerate(m_lame, m_rate);
    LameSetOutSamplerate(m_lame, m_rate);
    LameSetMode(m_lame, stereo ? kLameModeStereo : kLameModeMono);
    LameSetBRate(m_lame, bitrate);
    return LameInitParams(m_lame) >= 0;
}

std::unique_ptr<CSwfSoundStreamHead2Tag> CSoundStreamEncoder::CreateStreamHead() const {
    uint8_t code = m_rate == 44100 ? 3 : m_rate == 22050 ? 2 : 1;
    uint8_t stereo = m_stereo ? 1 : 0;
    // The first byte holds the rate code in bits 2 and 3, the 16-bit flag in bit 1 and the stereo
    // flag in bit 0: 44100 Hz stereo gives 15. The sample count is rounded down, to 1837 for the
    // 1837.5 of 24 fps.
    return std::make_unique<CSwfSoundStreamHead2Tag>(uint8_t(code << 2 | 2 | stereo), 2, 1, stereo,
                                                     uint16_t(m_samplesPerSwfFrame), code);
}

int CSoundStreamEncoder::AddSound(const SoundStreamSource& source, int startFrame) {
    int id = m_nextId++;
    // A block of 115200 values is 57600 stereo frames, and quality 1 selects the long filter. The
    // source's sound data must outlive the stream, which reads it on demand.
    m_streams.push_back(std::make_unique<CSoundStream>(id, source, m_samplesPerSwfFrame * startFrame, m_rate,
                                                       m_stereo ? 1 : 0, 115200, 1));
    return id;
}

void CSoundStreamEncoder::RemoveSound(int id) {
    auto it = std::find_if(m_streams.begin(), m_streams.end(), [id](const auto& s) { return s->Id() == id; });
    if (it != m_streams.end()) m_streams.erase(it);
}

void CSoundStreamEncoder::MixAt(int64_t position, int count) {
    const int channels = m_stereo ? 2 : 1;
    m_mix.assign(size_t(count) * channels, 0);
    m_read.resize(size_t(count) * channels);
    for (auto& stream : m_streams) {
        int got = stream->ReadSamples(m_read.data(), int(position), count);
        // Sums stay wide until the streams are all in: 30000 + 20000 - 25000 gives 25000, where
        // clamping after each step would give 7767.
        for (size_t i = 0, values = size_t(got) * channels; i < values; ++i) m_mix[i] += m_read[i];
    }
    m_left.resize(size_t(count));
    m_right.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        if (m_stereo) {
            m_left[i] = int16_t(std::clamp(m_mix[size_t(i) * 2], -32768, 32767));
            m_right[i] = int16_t(std::clamp(m_mix[size_t(i) * 2 + 1], -32768, 32767));
        } else {
            m_left[i] = m_right[i] = int16_t(std::clamp(m_mix[size_t(i)], -32768, 32767));
        }
    }
}

int CSoundStreamEncoder::EncodeNextMp3Frame(std::vector<uint8_t>& payload) {
    const int count = m_samplesPerMp3Frame;
    MixAt(m_samplesFed, count);
    m_samplesFed += count;
    m_out.resize(size_t(count) * 5 / 4 + 7200);
    const size_t before = payload.size();
    int bytes = LameEncodeBuffer(m_lame, m_left.data(), m_stereo ? m_right.data() : m_left.data(), count,
                                 m_out.data(), int(m_out.size()));
    if (bytes > 0) {
        // Zero bytes ahead of the first frame would stop the header count below, so they are left
        // out.
        int from = 0;
        while (from < bytes && m_out[size_t(from)] == 0) ++from;
        payload.insert(payload.end(), m_out.begin() + from, m_out.begin() + bytes);
    }
    // The flush brings out the frames LAME has pending, so that they land in this block and not in
    // a later one.
    bytes = LameEncodeFlush(m_lame, m_out.data(), int(m_out.size()));
    if (bytes > 0) payload.insert(payload.end(), m_out.begin(), m_out.begin() + bytes);
    // LAME hands out whole frames; count them by their headers.
    int frames = 0;
    for (size_t at = before; at + 4 <= payload.size();) {
        Mp3FrameHeader header;
        if (!ParseMp3FrameHeader(payload.data() + at, header)) break;
        at += size_t(header.dataLength) + 4;
        ++frames;
    }
    return frames;
}

std::vector<uint8_t> CSoundStreamEncoder::EncodeFramePayload(bool last) {
    // At 44100 Hz and 12 fps the first call plans 3 frames and carries about 0.19. The next SWF
    // frame then starts 219 samples into the following block, so 219 is kept as that block's seek
    // value, while this block writes the one set before. A high frame rate can plan 0 frames for a
    // block.
    float x = m_carry + m_mp3FramesPerSwfFrame;
    float n = std::floor(x);
    m_carry = x - n;
    m_framesWritten += int(n);
    const uint16_t seek = m_seekSamples;
    m_seekSamples = uint16_t(int(float(m_samplesPerMp3Frame) * m_carry));

    // LAME finishes a frame only once it has read some samples past it: it
    // is fed until it has handed out the frames planned so far, so that each
    // block holds its own frames. The last block also takes the frames that
    // hold the encoder's delay, so that the sound's end is heard.
    ++m_blocks;
    int64_t wanted = m_framesWritten;
    if (last) {
        // Everything up to the end of this SWF frame, behind the delay.
        const double through = double(m_blocks) * m_mp3FramesPerSwfFrame * m_samplesPerMp3Frame + kMp3DecoderDelay;
        // If the first block is also the last at 12 fps and 44100 Hz, 3675 + 1104 = 4779 samples
        // need 5 frames, not the 3 planned.
        wanted = std::max(wanted, int64_t(std::ceil(through / m_samplesPerMp3Frame)));
    }
    std::vector<uint8_t> payload(4);
    int frames = 0;
    // LAME's look-ahead is below three frames; a bound keeps a refusing
    // encoder from looping.
    for (int64_t fed = 0, limit = wanted - m_framesOut + 8; m_framesOut < wanted && fed < limit; ++fed) {
        const int got = EncodeNextMp3Frame(payload);
        frames += got;
        m_framesOut += got;
    }

    // Without streams the block is dropped only here, after silence has been encoded and the
    // counters moved on, so a sound added later keeps its place.
    if (m_streams.empty()) return {};
    // The sample count and the seek value go low byte first into the 4 bytes reserved at the
    // front.
    const uint16_t blockSamples = uint16_t(std::min(m_samplesPerMp3Frame * frames, 0xFFFF));
    payload[0] = uint8_t(blockSamples);
    payload[1] = uint8_t(blockSamples >> 8);
    payload[2] = uint8_t(seek);
    payload[3] = uint8_t(seek >> 8);
    return payload;
}

std::unique_ptr<CSwfSoundStreamBlockTag> CSoundStreamEncoder::EncodeFrame(bool last) {
    bool haveStreams = !m_streams.empty();
    std::vector<uint8_t> payload = EncodeFramePayload(last);
    if (!haveStreams) return nullptr;
    return std::make_unique<CSwfSoundStreamBlockTag>(std::move(payload));
}
