#pragma once
// Mixing placed sounds into one MP3 sound stream, one SoundStreamBlock per
// SWF frame. Each CSoundStream decodes its sound (MP3 or PCM WAV), applies
// the envelope, converts channels and resamples to the export rate; the
// encoder mixes the streams and encodes the mix with LAME.

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "Tessel/swf/sound/lame_api.h"
#include "Tessel/swf/sound/mp3_decoder.h"
#include "Tessel/swf/sound/sound_envelope.h"
#include "Tessel/swf/writer/swf_media.h"

// What a stream reads of a placed sound. The data is not owned: it must
// outlive the stream.
struct SoundStreamSource {
    uint8_t soundFormat = 0;  // 1 MP3, anything else a RIFF WAVE with PCM data
    const uint8_t* soundData = nullptr;
    size_t soundDataLength = 0;
    uint32_t sampleCount = 0;  // per channel
    bool is16Bit = false;
    bool isStereo = false;
    int rateCode = 0;
    int loops = 1;
    CSoundEnvelope envelope;
};

class CSoundStream {
public:
    // start: first output sample; count: values of the output block
    // (interleaved when channelShift is 1); quality below 7 gives the long filter.
    CSoundStream(int id, const SoundStreamSource& source, int start, int outputRate, int channelShift, int count,
                 uint8_t quality);
    ~CSoundStream();
    CSoundStream(const CSoundStream&) = delete;
    CSoundStream& operator=(const CSoundStream&) = delete;

    // Writes count sample frames from output position into buffer (zeroed
    // first) and returns how many frames of the buffer the sound reaches.
    int ReadSamples(int16_t* buffer, int position, int count);

    int Id() const { return m_id; }
    int64_t TotalLength() const { return m_total; }
    int Phases() const { return m_phases; }
    int Order() const { return m_order; }
    float Cutoff() const { return m_cutoff; }
    float Ratio() const { return m_ratio; }

private:
    void FillBlock(int64_t first);
    int DecodeMp3At(int64_t position, int16_t* left, int16_t* right);
    // Restarts decoding a few frames before the frame holding sound sample c.
    int SeekMp3(int64_t c, int16_t* left, int16_t* right);
    // input[lead] is the sample at the block's first output position.
    void Resample(const std::vector<float>& input, int channel, int frames, int lead);
    void RestartDecoder();

    int m_id;
    SoundStreamSource m_source;
    int m_loops;
    int64_t m_start;
    int m_outputRate;
    int m_channelShift;
    int m_sourceRate;
    bool m_sourceStereo;
    float m_ratio;
    int64_t m_total;

    // MP3 decoding.
    size_t m_mp3Start = 0;
    size_t m_mp3Size = 0;
    std::unique_ptr<CMp3Decoder> m_decoder;
    size_t m_readPosition = 0;
    int64_t m_cacheFirst = 0;
    int m_cacheCount = 0;
    std::vector<int16_t> m_cacheLeft, m_cacheRight;

    // Output block.
    std::vector<int16_t> m_block;
    int64_t m_blockFirst = 0;
    int m_blockFrames = 0;

    // Polyphase filter: 2P + 1 tables of N + 1 taps.
    int m_phases = 1;
    int m_order = 31;
    float m_cutoff = 1.0f;
    std::vector<float> m_taps;
};

class CSoundStreamEncoder {
public:
    CSoundStreamEncoder();
    ~CSoundStreamEncoder();
    CSoundStreamEncoder(const CSoundStreamEncoder&) = delete;
    CSoundStreamEncoder& operator=(const CSoundStreamEncoder&) = delete;

    // rateIndex 3, 2, 1 for 44100, 22050, 11025 Hz (0 is taken as 1: MP3
    // cannot carry 5512 Hz); bitrate in kbit/s. False when LAME refuses.
    bool Init(float fps, bool stereo, int rateIndex, int bitrate);
    std::unique_ptr<CSwfSoundStreamHead2Tag> CreateStreamHead() const;
    // The sound starts at the first sample of SWF frame startFrame.
    int AddSound(const SoundStreamSource& source, int startFrame);
    void RemoveSound(int id);
    // The block of the next SWF frame; null while no sound is added. The
    // last block of a stream (last) also holds the frames of the encoder's
    // delay, so that the stream's end is heard.
    std::unique_ptr<CSwfSoundStreamBlockTag> EncodeFrame(bool last = false);
    // The block payload (sample count of the MP3 frames it holds, seek
    // samples, the frames) of the next SWF frame; empty while no sound is
    // added.
    std::vector<uint8_t> EncodeFramePayload(bool last = false);

    int SampleRate() const { return m_rate; }
    int SamplesPerSwfFrame() const { return m_samplesPerSwfFrame; }
    int SamplesPerMp3Frame() const { return m_samplesPerMp3Frame; }
    uint16_t NextSeekSamples() const { return m_seekSamples; }

private:
    // Mixes count sample frames from the position into m_left and m_right.
    void MixAt(int64_t position, int count);
    // Feeds LAME the next MP3 frame's worth of the mix and appends what it
    // hands out; the number of MP3 frames appended.
    int EncodeNextMp3Frame(std::vector<uint8_t>& payload);

    LameHandle m_lame = nullptr;
    bool m_stereo = false;
    int m_rate = 0;
    int m_bitrate = 0;
    int m_samplesPerSwfFrame = 0;
    int m_samplesPerMp3Frame = 1152;
    float m_mp3FramesPerSwfFrame = 0.0f;
    float m_carry = 0.0f;
    int64_t m_framesWritten = 0;  // MP3 frames planned through the last block
    int64_t m_framesOut = 0;      // MP3 frames LAME handed out
    int64_t m_samplesFed = 0;     // sample frames given to LAME
    int64_t m_blocks = 0;         // blocks encoded
    uint16_t m_seekSamples = 1104;
    int m_nextId = 0;
    std::list<std::unique_ptr<CSoundStream>> m_streams;
    std::vector<int32_t> m_mix;
    std::vector<int16_t> m_read, m_left, m_right;
    std::vector<uint8_t> m_out;
};
