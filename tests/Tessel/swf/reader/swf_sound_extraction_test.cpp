// Sound extraction: the WAVE writer, the ADPCM decoder and GetSoundData,
// checked against ffmpeg, which decodes ADPCM and MP3 sound straight out of
// an SWF movie. ADPCM data of every code size come from bit streams written
// here and from ffmpeg's own encoder (4-bit only).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "Tessel/swf/reader/adpcm_decoder.h"
#include "Tessel/swf/reader/swf_reader.h"
#include "Tessel/swf/reader/wav_format_chunk.h"
#include "support/external_tools.h"
#include "swf_test_movie.h"

namespace fs = std::filesystem;
using namespace swf_test_movie;
using test_support::ShellQuote;

namespace {

std::uint32_t Le32(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

std::vector<std::int16_t> WaveSamples(const Bytes& wave) {
    std::vector<std::int16_t> samples((wave.size() - 44) / 2);
    std::memcpy(samples.data(), wave.data() + 44, samples.size() * 2);
    return samples;
}

// ADPCM data of frames sample frames with random codes: the code size, then
// per packet of 4096 frames a header of a 16-bit value and a 6-bit index for
// each channel, then one code per channel and frame.
Bytes AdpcmData(int codeBits, bool stereo, int frames, unsigned seed) {
    std::mt19937 random(seed);
    Body b;
    b.Bits(static_cast<std::uint32_t>(codeBits - 2), 2);
    const int channels = stereo ? 2 : 1;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            if (f % 4096 == 0)
                b.Bits(random() & 0x3FFF, 16).Bits(random() % 60, 6);
            else
                b.Bits(random() & ((1u << codeBits) - 1), codeBits);
        }
    return b.b;
}

class TempFolder {
public:
    TempFolder() : m_path(fs::temp_directory_path() / ("swf_sound_" + std::to_string(::getpid()))) {
        fs::create_directories(m_path);
    }
    ~TempFolder() { fs::remove_all(m_path); }
    fs::path operator/(const std::string& name) const { return m_path / name; }

private:
    fs::path m_path;
};

void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The 16-bit samples ffmpeg decodes from the movie's sound.
std::vector<std::int16_t> FfmpegSamples(const TempFolder& dir, const Bytes& movie, std::string& error) {
    WriteFile(dir / "in.swf", movie);
    const auto result = test_support::RunCommand("ffmpeg -v error -y -f swf -i " + ShellQuote(dir / "in.swf") +
                                                 " -f s16le " + ShellQuote(dir / "out.raw") + " 2>&1");
    std::vector<std::int16_t> samples;
    if (result.status != 0) {
        error = result.output;
        return samples;
    }
    const Bytes raw = ReadFile(dir / "out.raw");
    samples.resize(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
}

// A movie with one DefineSound of the data.
Bytes DefineSoundMovie(int format, int rate, bool stereo, std::uint32_t frames, const Bytes& data) {
    Movie m;
    m.Add(14, Body().U16(1).U8(static_cast<unsigned>((format << 4) | (rate << 2) | 2 | (stereo ? 1 : 0))).U32(frames).Raw(data));
    return m.ShowFrame().End().Build();
}

// A movie with one DefineSound of the MP3 data, its rate and channels
// those of the first frame.
Bytes Mp3SoundMovie(const Bytes& mp3) {
    int rate = 3;
    bool stereo = true;
    for (std::size_t at = 0; at + 4 <= mp3.size(); ++at)
        if (mp3[at] == 0xFF && (mp3[at + 1] & 0xE0) == 0xE0) {
            const int version = (mp3[at + 1] >> 3) & 3;
            rate = version == 3 ? 3 : version == 2 ? 2 : 1;
            stereo = (mp3[at + 3] >> 6) != 3;
            break;
        }
    Bytes body{0, 0};  // SeekSamples
    body.insert(body.end(), mp3.begin(), mp3.end());
    return DefineSoundMovie(2, rate, stereo, 0, body);
}

// A movie with a stream head of the format and one block per frame.
Bytes StreamMovie(int format, int rate, bool stereo, const std::vector<Bytes>& blocks, std::vector<int> frames = {}) {
    Movie m;
    const unsigned bits = static_cast<unsigned>((format << 4) | (rate << 2) | 2 | (stereo ? 1 : 0));
    m.Add(18, Body().U8(bits & 0x0F).U8(bits).U16(4096));
    int frame = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const int wanted = frames.empty() ? static_cast<int>(i) : frames[i];
        for (; frame < wanted; ++frame) m.ShowFrame();
        m.Add(Tag(19, blocks[i], true));
    }
    return m.ShowFrame().End().Build();
}

struct Extracted {
    bool ok = false;
    Bytes data;
};

// GetSoundData of the first DefineSound or stream head of the movie.
Extracted Extract(const Bytes& movie) {
    CSwfReader reader;
    Extracted e;
    if (reader.ParseData(movie.data(), movie.size()) != 1) return e;
    for (CSwfTagNode* node : reader.GetRoot()->children)
        if (node->tagCode == kSwfDefineSound || node->tagCode == kSwfSoundStreamHead ||
            node->tagCode == kSwfSoundStreamHead2) {
            e.ok = reader.GetSoundData(e.data, *node);
            break;
        }
    return e;
}

void ExpectSameSamples(const std::vector<std::int16_t>& ours, const std::vector<std::int16_t>& theirs,
                       std::size_t count) {
    ASSERT_GE(ours.size(), count);
    ASSERT_GE(theirs.size(), count);
    for (std::size_t i = 0; i < count; ++i)
        if (ours[i] != theirs[i]) {
            ADD_FAILURE() << "sample " << i << ": ours " << ours[i] << " ffmpeg " << theirs[i];
            return;
        }
}

#define REQUIRE_FFMPEG()                                                  \
    if (!test_support::HaveCommand("ffmpeg") || !test_support::HaveCommand("ffprobe")) { \
        TESSEL_MISSING_TOOL("ffmpeg and ffprobe (Debian package ffmpeg)"); \
    }

TEST(WavFormatChunk, HeaderValuesFollowTheSwfRates) {
    const CWavFormatChunk chunk(true, true, 3);
    std::vector<std::uint8_t> samples(4000, 7), wave;
    ASSERT_TRUE(chunk.BuildWaveFile(wave, samples.data(), samples.size()));
    ASSERT_EQ(wave.size(), 4044u);
    EXPECT_EQ(std::string(wave.begin(), wave.begin() + 4), "RIFF");
    EXPECT_EQ(Le32(wave, 4), 4036u);
    EXPECT_EQ(Le32(wave, 24), 44096u);
    EXPECT_EQ(Le32(wave, 28), 176384u);
    EXPECT_EQ(wave[32], 4);
    EXPECT_EQ(wave[34], 16);
    EXPECT_EQ(Le32(wave, 40), 4000u);
    for (const auto& [code, rate] : {std::pair{0, 5512u}, std::pair{1, 11024u}, std::pair{2, 22048u}})
        EXPECT_EQ(CWavFormatChunk(false, false, code).SampleRate(), rate);
}

TEST(AdpcmDecoder, CodesStepsAndPackets) {
    // 4-bit code 7 from value 0 and index 0: 7 + 3 + 1 and the rest step 0.
    Body b;
    b.Bits(2, 2).Bits(0, 16).Bits(0, 6).Bits(7, 4).Bits(7, 4);
    std::int16_t out[3] = {};
    CAdpcmDecoder decoder(b.b.data(), b.b.size(), false);
    decoder.Decode(out, 2);
    EXPECT_EQ(out[1], 11);
    EXPECT_EQ(decoder.CodeBits(), 4);
    // Its index rose by 8: step 16 for the next code, 16 + 8 + 4 + 2.
    decoder.Decode(out + 2, 1);
    EXPECT_EQ(out[2], 11 + 30);

    // Frame 4096 starts a new packet with its own initial value.
    Body two;
    two.Bits(0, 2).Bits(100, 16).Bits(10, 6);
    for (int f = 1; f < 4096; ++f) two.Bits(1, 2);
    two.Bits(static_cast<std::uint32_t>(-1234) & 0xFFFF, 16).Bits(3, 6);
    std::vector<std::int16_t> samples(4097);
    CAdpcmDecoder(two.b.data(), two.b.size(), false).Decode(samples.data(), 4097);
    EXPECT_EQ(samples[0], 100);
    EXPECT_EQ(samples[4096], -1234);

    // Missing bits read as zeros, never past the data.
    const std::uint8_t tiny[] = {0x40};
    samples.assign(6000, 1);
    CAdpcmDecoder(tiny, 1, true).Decode(samples.data(), 3000);
    EXPECT_EQ(samples[0], 0);

    struct Case {
        int codeBits;
        bool stereo;
        int frames;
    };
    // Whole packets, then a last one whose frames the bits tell.
    for (const Case c : {Case{2, false, 1}, Case{3, false, 4096}, Case{4, true, 4097}, Case{5, true, 9000},
                         Case{2, true, 8192}, Case{5, false, 2}}) {
        const Bytes data = AdpcmData(c.codeBits, c.stereo, c.frames, 1);
        const std::int64_t counted = CAdpcmDecoder::FramesInData(data.data(), data.size(), c.stereo);
        EXPECT_GE(counted, c.frames);
        EXPECT_LE(counted, c.frames + 1) << c.codeBits;
    }
    EXPECT_EQ(CAdpcmDecoder::FramesInData(tiny, 1, false), 0);
}

TEST(SoundExtraction, AdpcmEqualsFfmpegSampleForSample) {
    REQUIRE_FFMPEG();
    TempFolder dir;
    struct Case {
        int codeBits;
        bool stereo;
        std::vector<int> blockFrames;  // one DefineSound of the first when a single entry
    };
    const Case cases[] = {
        {2, false, {5000}},          {3, true, {4096}},          {4, false, {10}},         {5, true, {8200}},
        {2, true, {4096, 4096, 300}}, {3, false, {1, 4097, 4096}}, {4, true, {9000, 2}},     {5, false, {8192, 50}},
    };
    unsigned seed = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.codeBits) + (c.stereo ? " stereo " : " mono ") + std::to_string(c.blockFrames.size()));
        const int channels = c.stereo ? 2 : 1;
        std::string error;
        if (c.blockFrames.size() == 1) {
            const Bytes data = AdpcmData(c.codeBits, c.stereo, c.blockFrames[0], ++seed);
            const Bytes movie = DefineSoundMovie(1, 2, c.stereo, static_cast<std::uint32_t>(c.blockFrames[0]), data);
            const auto theirs = FfmpegSamples(dir, movie, error);
            ASSERT_TRUE(error.empty()) << error;
            const Extracted ours = Extract(movie);
            ASSERT_TRUE(ours.ok);
            EXPECT_EQ(Le32(ours.data, 40), static_cast<std::uint32_t>(c.blockFrames[0] * channels * 2));
            ExpectSameSamples(WaveSamples(ours.data), theirs, static_cast<std::size_t>(c.blockFrames[0] * channels));
        }
        std::vector<Bytes> blocks;
        for (const int frames : c.blockFrames) blocks.push_back(AdpcmData(c.codeBits, c.stereo, frames, ++seed));
        const Bytes movie = StreamMovie(1, 1, c.stereo, blocks);
        const auto theirs = FfmpegSamples(dir, movie, error);
        ASSERT_TRUE(error.empty()) << error;
        const Extracted ours = Extract(movie);
        ASSERT_TRUE(ours.ok);
        const auto samples = WaveSamples(ours.data);
        EXPECT_EQ(samples.size(), theirs.size());
        ExpectSameSamples(samples, theirs, theirs.size());
    }
}

// The 4-bit ADPCM packets of ffmpeg's own encoder, as its FLV file holds
// them, decode alike as DefineSound bodies and as stream blocks.
TEST(SoundExtraction, FfmpegEncodedAdpcmDecodesAlike) {
    REQUIRE_FFMPEG();
    const fs::path corpus = test_support::CorpusDir();
    if (corpus.empty()) {
        TESSEL_MISSING_CORPUS("swf-other-writers/misc/ffmpeg_adpcm_swf.flv");
    }
    const Bytes flv = ReadFile(corpus / "swf-other-writers/misc/ffmpeg_adpcm_swf.flv");
    ASSERT_GT(flv.size(), 13u);
    std::vector<Bytes> packets;
    std::uint8_t flags = 0;
    for (std::size_t at = 13; at + 11 <= flv.size();) {
        const std::size_t size = (flv[at + 1] << 16) | (flv[at + 2] << 8) | flv[at + 3];
        if (at + 11 + size > flv.size()) break;
        if (flv[at] == 8 && size > 1) {
            flags = flv[at + 11];
            packets.emplace_back(flv.begin() + static_cast<long>(at + 12), flv.begin() + static_cast<long>(at + 11 + size));
        }
        at += 11 + size + 4;
    }
    ASSERT_FALSE(packets.empty());
    ASSERT_EQ(flags >> 4, 1) << "not ADPCM";
    const bool stereo = flags & 1;
    const int rate = (flags >> 2) & 3;
    TempFolder dir;
    std::string error;
    const Bytes streamMovie = StreamMovie(1, rate, stereo, packets);
    const auto theirs = FfmpegSamples(dir, streamMovie, error);
    ASSERT_TRUE(error.empty()) << error;
    const Extracted ours = Extract(streamMovie);
    ASSERT_TRUE(ours.ok);
    EXPECT_EQ(WaveSamples(ours.data).size(), theirs.size());
    ExpectSameSamples(WaveSamples(ours.data), theirs, theirs.size());

    const Bytes soundMovie = DefineSoundMovie(1, rate, stereo, 4096, packets.front());
    const auto one = FfmpegSamples(dir, soundMovie, error);
    ASSERT_TRUE(error.empty()) << error;
    ExpectSameSamples(WaveSamples(Extract(soundMovie).data), one, 4096u * (stereo ? 2 : 1));
}

TEST(SoundExtraction, Mp3StreamEqualsFfmpegCopyAndWavesReadInFfprobe) {
    REQUIRE_FFMPEG();
    TempFolder dir;
    const auto made = test_support::RunCommand(
        "ffmpeg -v error -y -f lavfi -i sine=duration=2:sample_rate=22050 -c:a libmp3lame -f swf " +
        ShellQuote(dir / "m.swf") + " && ffmpeg -v error -y -i " + ShellQuote(dir / "m.swf") +
        " -c:a copy -f mp3 -id3v2_version 0 -write_xing 0 " + ShellQuote(dir / "m.mp3") + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    const Extracted mp3 = Extract(ReadFile(dir / "m.swf"));
    ASSERT_TRUE(mp3.ok);
    EXPECT_TRUE(mp3.data == ReadFile(dir / "m.mp3")) << mp3.data.size() << " bytes";

    // Our WAVE files as ffprobe reads them.
    struct Case {
        int format, rate;
        bool stereo;
        std::uint32_t frames;
        Bytes data;
        const char* expected;
    };
    const Case cases[] = {
        {3, 3, true, 1000, Bytes(4000, 0), "pcm_s16le,44096,2,16,0.022678"},
        {1, 0, false, 5000, AdpcmData(3, false, 5000, 3), "pcm_s16le,5512,1,16,0.907112"},
    };
    for (const Case& c : cases) {
        const Extracted wave = Extract(DefineSoundMovie(c.format, c.rate, c.stereo, c.frames, c.data));
        ASSERT_TRUE(wave.ok);
        WriteFile(dir / "s.wav", wave.data);
        const auto probe = test_support::RunCommand(
            "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,bits_per_sample,duration -of csv=p=0 " +
            ShellQuote(dir / "s.wav") + " 2>&1");
        ASSERT_EQ(probe.status, 0) << probe.output;
        EXPECT_EQ(probe.output.substr(0, probe.output.find('\n')), c.expected);
    }
}

// A DefineSound whose first frame is the encoder's information frame (with
// the gapless header): the extracted data is the sound's data, and decodes
// as the movie's sound does.
TEST(SoundExtraction, Mp3WithInformationFrameDecodesLikeTheMovie) {
    REQUIRE_FFMPEG();
    TempFolder dir;
    const auto made = test_support::RunCommand(
        "ffmpeg -v error -y -f lavfi -i sine=duration=1:sample_rate=22050 -c:a libmp3lame -f mp3 -id3v2_version 0 " +
        ShellQuote(dir / "info.mp3") + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    const Bytes mp3 = ReadFile(dir / "info.mp3");
    ASSERT_GT(mp3.size(), 200u);
    ASSERT_NE(std::string(mp3.begin(), mp3.begin() + 200).find("Info"), std::string::npos) << "no information frame";
    Bytes body{0, 0};
    body.insert(body.end(), mp3.begin(), mp3.end());
    const Bytes movie = DefineSoundMovie(2, 2, false, 22050, body);
    const Extracted ours = Extract(movie);
    ASSERT_TRUE(ours.ok);
    ASSERT_TRUE(ours.data == mp3);
    std::string error;
    const auto theirs = FfmpegSamples(dir, movie, error);
    ASSERT_TRUE(error.empty()) << error;
    const auto again = FfmpegSamples(dir, Mp3SoundMovie(ours.data), error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_GT(theirs.size(), 22050u);
    EXPECT_EQ(again.size(), theirs.size());
    ExpectSameSamples(again, theirs, theirs.size());
}

TEST(SoundExtraction, StreamSlotsAndGaps) {
    // MP3 blocks of frames 1, 2, 4, 5, 6: frame 3 repeats frame 2's block.
    std::vector<Bytes> blocks;
    for (std::uint8_t k = 1; k <= 5; ++k) blocks.push_back(Bytes{0, 0, 0, 0, k, k});
    Extracted e = Extract(StreamMovie(2, 1, false, blocks, {1, 2, 4, 5, 6}));
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.data, (Bytes{1, 1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 5}));

    // Two PCM blocks of frames 1 and 5: two slots, no gap filled.
    e = Extract(StreamMovie(3, 0, false, {Bytes{1, 0}, Bytes{2, 0}}, {1, 5}));
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(WaveSamples(e.data), (std::vector<std::int16_t>{1, 2}));
    // Two MP3 blocks apart: each once.
    e = Extract(StreamMovie(2, 0, false, {Bytes{0, 0, 0, 0, 7}, Bytes{0, 0, 0, 0, 8}}, {0, 9}));
    EXPECT_EQ(e.data, (Bytes{7, 8}));
    // Blocks of 4 bytes or less give nothing; a head without blocks gives
    // nothing and succeeds.
    e = Extract(StreamMovie(2, 0, false, {Bytes{0, 0, 0, 0}, Bytes{1, 2}, Bytes{0, 0, 0, 0, 9}}));
    EXPECT_EQ(e.data, (Bytes{9}));
    e = Extract(StreamMovie(2, 0, false, {}));
    EXPECT_TRUE(e.ok);
    EXPECT_TRUE(e.data.empty());
}

TEST(SoundExtraction, DefineSoundFormats) {
    const Bytes mp3{0xFF, 0xFB, 0x90, 0x64, 1, 2, 3};
    Bytes body{0x34, 0x12};  // SeekSamples
    body.insert(body.end(), mp3.begin(), mp3.end());
    Extracted e = Extract(DefineSoundMovie(2, 3, true, 1152, body));
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.data, mp3);
    // Nellymoser is not extracted.
    EXPECT_FALSE(Extract(DefineSoundMovie(6, 1, false, 100, Bytes(20, 1))).ok);
    // 16-bit mono ADPCM of 4096 samples: 8192 data bytes.
    e = Extract(DefineSoundMovie(1, 1, false, 4096, AdpcmData(4, false, 4096, 9)));
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.data.size(), 8192u + 44);
    // A sample count far beyond the data is held to what the data holds.
    e = Extract(DefineSoundMovie(1, 1, false, 0xFFFFFFF0u, AdpcmData(4, false, 100, 9)));
    ASSERT_TRUE(e.ok);
    EXPECT_LE(e.data.size(), 44u + 2 * 101);
}

TEST(SoundExtraction, FfmpegVideoStreamsGiveTheirFramesAndSize) {
    REQUIRE_FFMPEG();
    TempFolder dir;
    const auto made = test_support::RunCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=5:duration=1 -c:v flv1 -f swf " +
        ShellQuote(dir / "v.swf") + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    const auto probe = test_support::RunCommand(
        "ffprobe -v error -select_streams v -count_frames -show_entries stream=width,height,nb_read_frames -of csv=p=0 " +
        ShellQuote(dir / "v.swf") + " 2>&1");
    ASSERT_EQ(probe.status, 0) << probe.output;
    int width = 0, height = 0, frames = 0;
    ASSERT_EQ(std::sscanf(probe.output.c_str(), "%d,%d,%d", &width, &height, &frames), 3) << probe.output;
    CSwfReader reader;
    ASSERT_EQ(reader.ParseFile((dir / "v.swf").c_str()), 1);
    const CSwfTagNode* stream = nullptr;
    for (const CSwfTagNode* n : reader.GetRoot()->children)
        if (n->tagCode == kSwfDefineVideoStream) stream = n;
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->bounds.xmax, width * 20);
    EXPECT_EQ(stream->bounds.ymax, height * 20);
    EXPECT_EQ(static_cast<int>(stream->children.size()), frames);
    EXPECT_EQ(*stream->GetProperty("Codec"), "Sorenson H.263");
}

std::vector<std::int16_t> RawSamples(const Bytes& raw) {
    std::vector<std::int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
}

// Corpus movies with one sound (a DefineSound, or a stream head whose blocks
// leave no frame out) in 16-bit PCM, ADPCM or MP3: what GetSoundData gives
// decodes to the samples ffmpeg decodes from the movie itself. MP3 sounds
// may start later in ffmpeg's decode by the seek samples it skips.
TEST(SoundExtraction, CorpusSoundsDecodeLikeFfmpeg) {
    REQUIRE_FFMPEG();
    const fs::path corpus = test_support::CorpusDir();
    if (corpus.empty()) {
        TESSEL_MISSING_CORPUS("the SWF movies of other writers");
    }
    TempFolder dir;
    std::size_t compared = 0;
    std::vector<std::string> differences;
    for (const char* folder : {"swf-avm1", "swf-avm2", "swf-other-writers"}) {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(corpus / folder, error); !error && it != fs::end(it);
             it.increment(error)) {
            if (!it->is_regular_file() || it->path().extension() != ".swf") continue;
            CSwfReader reader;
            if (reader.ParseFile(it->path().c_str()) != 1) continue;
            std::vector<const CSwfTagNode*> sounds;
            for (const CSwfTagNode* n : reader.GetRoot()->children)
                if (n->tagCode == kSwfDefineSound ||
                    ((n->tagCode == kSwfSoundStreamHead || n->tagCode == kSwfSoundStreamHead2) && !n->children.empty()))
                    sounds.push_back(n);
            if (sounds.size() != 1) continue;
            const CSwfTagNode& sound = *sounds.front();
            const std::string format = *sound.GetProperty("Compressed Format");
            const bool mp3 = format == "MP3";
            if (!mp3 && format != "ADPCM" && !(format == "uncompressed little-endian" && *sound.GetProperty("Sample Size") == "16-bits"))
                continue;
            bool gaps = false;
            for (std::size_t b = 1; b < sound.children.size(); ++b)
                gaps |= sound.children[b]->ordinal != sound.children[b - 1]->ordinal + 1;
            if (gaps) continue;
            Bytes ours;
            if (!reader.GetSoundData(ours, sound) || ours.empty()) {
                differences.push_back(it->path().string() + ": no sound extracted");
                continue;
            }
            std::vector<std::int16_t> ourSamples;
            if (mp3) {
                // Our MP3 goes through the same reader and decoder as the
                // movie's: a plain .mp3 file would be cut by the gapless
                // header of a leading encoder information frame.
                WriteFile(dir / "ours.swf", Mp3SoundMovie(ours));
                const auto decoded = test_support::RunCommand("ffmpeg -v error -y -f swf -i " + ShellQuote(dir / "ours.swf") +
                                                              " -map 0:a:0 -f s16le " + ShellQuote(dir / "ours.raw") + " 2>&1");
                if (decoded.status != 0) {
                    differences.push_back(it->path().string() + ": ffmpeg cannot decode our MP3: " + decoded.output);
                    continue;
                }
                ourSamples = RawSamples(ReadFile(dir / "ours.raw"));
            } else {
                ourSamples = WaveSamples(ours);
            }
            const auto theirs = test_support::RunCommand("ffmpeg -v error -y -f swf -i " + ShellQuote(it->path()) +
                                                         " -map 0:a:0 -f s16le " + ShellQuote(dir / "theirs.raw") + " 2>&1");
            if (theirs.status != 0) continue;  // a movie ffmpeg cannot read
            const auto theirSamples = RawSamples(ReadFile(dir / "theirs.raw"));
            if (theirSamples.empty()) continue;
            ++compared;
            // ffmpeg may decode one more frame from padding bits, and skips
            // the seek samples of MP3 sounds.
            std::size_t skip = 0;
            if (mp3 && ourSamples.size() > theirSamples.size()) skip = ourSamples.size() - theirSamples.size();
            const std::size_t count = std::min(ourSamples.size() - skip, theirSamples.size());
            const bool close = theirSamples.size() <= ourSamples.size() - skip + 2 && ourSamples.size() - skip <= theirSamples.size() + 2;
            if (!close || !std::equal(ourSamples.begin() + static_cast<long>(skip), ourSamples.begin() + static_cast<long>(skip + count),
                                      theirSamples.begin()))
                differences.push_back(it->path().string() + ": " + format + " " + std::to_string(ourSamples.size()) +
                                      " samples, ffmpeg " + std::to_string(theirSamples.size()));
        }
    }
    std::printf("%zu corpus sounds compared with ffmpeg, %zu differ\n", compared, differences.size());
    EXPECT_GT(compared, 0u);
    for (const std::string& d : differences) ADD_FAILURE() << d;
}

}  // namespace
