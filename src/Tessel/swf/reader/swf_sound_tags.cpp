// Sound tags: DefineSound, the stream heads and blocks, StartSound and
// StartSound2, their dump walks, and sound extraction.

#include <algorithm>
#include <cstring>

#include "Tessel/swf/reader/adpcm_decoder.h"
#include "Tessel/swf/reader/swf_reader.h"
#include "Tessel/swf/reader/wav_format_chunk.h"

namespace {

// The tables are indexed directly by the raw bit fields, so their sizes must match the field
// widths: 4 bits reach 16 formats, 2 bits 4 rates, 1 bit 2 sizes and 2 types. Formats without a
// name need an "unknown" entry, because the parsers look a name up without a range check.
constexpr const char* kSoundFormatNames[16] = {
    "uncompressed", "ADPCM",   "MP3",     "uncompressed little-endian", "unknown", "unknown",
    "Nellymoser",   "unknown", "unknown", "unknown",                    "unknown", "unknown",
    "unknown",      "unknown", "unknown", "MIDI"};
constexpr const char* kSoundRateNames[4] = {"5.5kHz", "11kHz", "22kHz", "44kHz"};
constexpr const char* kSoundSizeNames[2] = {"8-bits", "16-bits"};
constexpr const char* kSoundTypeNames[2] = {"mono", "stereo"};

// Values of the 4-bit format field. The dump and extraction switches handle these four, and other
// formats fall to their default branches.
enum SoundFormat { kNativePcm = 0, kAdpcm = 1, kMp3 = 2, kLittleEndianPcm = 3 };

// The most bytes a sound extraction hands out.
constexpr std::size_t kMaxSoundBytes = std::size_t{1} << 30;

// SOUNDINFO flags.
enum : std::uint8_t {
    // Each set bit means that one more field follows the flag byte, in ascending bit order. Flags
    // 0x05, for instance, announce an in point and then a loop count.
    kHasInPoint = 0x01,
    kHasOutPoint = 0x02,
    kHasLoops = 0x04,
    kHasEnvelope = 0x08,
};

// The format fields of a sound: 4 bits format, 2 rate, 1 size, 1 type.
struct SoundFormatFields {
    // Raw field values as read, usable as indexes into the name tables. A nonzero size means
    // 16-bit samples and a nonzero type means stereo.
    int format, rate, size, type;
};

// Consumes exactly one byte, high bits first, so the four reads must stay in this order. 0x2F is
// 0010 11 1 1: format 2 (MP3), rate 3 (44kHz), size 1 (16-bit), type 1 (stereo).
SoundFormatFields ReadFormatFields(CSwfBitReader& in) {
    SoundFormatFields f{};
    f.format = static_cast<int>(in.GetBits(4));
    f.rate = static_cast<int>(in.GetBits(2));
    f.size = static_cast<int>(in.GetBits(1));
    f.type = static_cast<int>(in.GetBits(1));
    return f;
}

// A WAVE file of frames ADPCM sample frames decoded from the data.
bool DecodeAdpcmToWave(std::vector<std::uint8_t>& out, const std::vector<std::pair<const std::uint8_t*, std::size_t>>& parts,
                       const std::vector<std::int64_t>& frames, bool stereo, int rate) {
    // parts and frames run in parallel: frames[i] is the count decoded from parts[i], so both must
    // have the same length and no count may be negative.
    const std::size_t channels = stereo ? 2 : 1;
    std::size_t total = 0;
    // Adds up the output size before anything is allocated, checking the limit after each part.
    // 2048 stereo frames come to 2048 * 2 * 2 = 8192 bytes.
    for (const std::int64_t n : frames) {
        total += static_cast<std::size_t>(n) * channels * 2;
        if (total > kMaxSoundBytes) return false;
    }
    // Decoded ADPCM is 16-bit whatever the tag's size bit says.
    const CWavFormatChunk chunk(stereo, true, rate);
    out.assign(CWavFormatChunk::kHeaderBytes + total, 0);
    if (!chunk.WriteHeader(out.data(), total)) return false;
    // The decoded samples follow the header directly. This pointer moves in 16-bit units, while
    // the loop below writes through it byte by byte.
    auto* samples = reinterpret_cast<std::int16_t*>(out.data() + CWavFormatChunk::kHeaderBytes);
    std::vector<std::int16_t> block;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::size_t values = static_cast<std::size_t>(frames[i]) * channels;
        block.resize(values);
        // Each part gets a decoder of its own, so no predictor state carries over from one stream
        // block to the next.
        CAdpcmDecoder(parts[i].first, parts[i].second, stereo).Decode(block.data(), frames[i]);
        for (std::size_t v = 0; v < values; ++v) {
            const auto u = static_cast<std::uint16_t>(block[v]);
            auto* p = reinterpret_cast<std::uint8_t*>(samples) + 2 * v;
            // WAVE data is little-endian, so the low byte goes first whatever the byte order of
            // the host: 0x1234 is stored as 34 12.
            p[0] = static_cast<std::uint8_t>(u);
            p[1] = static_cast<std::uint8_t>(u >> 8);
        }
        samples += values;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Handlers

void CSwfReader::ParseDefineSound(const std::string& prefix) {
    const char* p = prefix.c_str();
    const std::uint16_t id = m_in.ReadU16();
    // The ordinal is the sound counter minus one, which is zero-based only if the counter already
    // includes this tag.
    CSwfTagNode* node = AddTagNodeToRoot(id, kSwfDefineSound, static_cast<std::uint16_t>(counters[kSounds] - 1));
    Print(m_dump, "%stagDefineSound: ", p);
    const SoundFormatFields f = ReadFormatFields(m_in);
    const std::uint32_t count = m_in.ReadU32();
    Print(m_dump, "%s %s %s %s NumberOfSamples:%d (%08x)\n", kSoundFormatNames[f.format], kSoundRateNames[f.rate],
          kSoundSizeNames[f.size], kSoundTypeNames[f.type], static_cast<int>(count), count);
    // The properties are added before the switch test below, so the node carries them even when no
    // sample data is dumped.
    node->AddProperty("Compressed Format", kSoundFormatNames[f.format]);
    node->AddProperty("Sample Rate", kSoundRateNames[f.rate]);
    node->AddProperty("Sample Type", kSoundTypeNames[f.type]);
    node->AddProperty("Sample Size", kSoundSizeNames[f.size]);
    node->AddProperty("Sample Count", count);
    // The format-specific data is left unread here. GetSoundData does not depend on it, since it
    // reads the tag again from the node's offset.
    if (!sampleSwitch) return;
    switch (f.format) {
        case kNativePcm: Print(m_dump, "%s  uncompressed samples\n", p); break;
        case kAdpcm:
            // DumpAdpcm expects a block header whenever this counter is a multiple of 4096, so it
            // must be zero at the start of each tag's data.
            m_adpcmSampleCounter = 0;
            DumpAdpcm(count, f.type != 0, f.size != 0);
            break;
        case kMp3: {
            // The seek field is signed, hence the cast: 0xFFFF is shown as -1. It sits before the
            // first frame and has to be consumed before the frame walk.
            const int seek = static_cast<std::int16_t>(m_in.ReadU16());
            Print(m_dump, "%s  MP3: delay:%d\n", p, seek);
            DumpMp3Frames(prefix, static_cast<int>(count));
            break;
        }
        case kLittleEndianPcm: Print(m_dump, "%s  uncompressed little-endian samples\n", p); break;
        default: break;
    }
}

// Reads a stream head and keeps its format in the m_stream members. Stream blocks carry no format
// of their own, so ParseSoundStreamBlock decodes them by what was stored here last.
void CSwfReader::ParseSoundStreamHead(const std::string& prefix, bool isHead2) {
    CSwfTagNode* node = AddTagNodeToRoot(0, isHead2 ? kSwfSoundStreamHead2 : kSwfSoundStreamHead,
                                         static_cast<std::uint16_t>(counters[kStreamHeads] - 1));
    // A head inside a sprite becomes the sprite's child, where FindStreamHead looks it up. One on
    // the main timeline is remembered in m_currentStreamHead instead.
    if (m_currentSprite)
        Link(m_currentSprite, node);
    else
        m_currentStreamHead = node;
    m_currentFrame->soundStreamHead = node;
    // The upper four bits of the first byte are skipped. The rest is the recommended playback
    // format, laid out like the second byte but without a format field.
    m_in.GetBits(4);
    const int playRate = static_cast<int>(m_in.GetBits(2));
    const int playSize = static_cast<int>(m_in.GetBits(1));
    const int playType = static_cast<int>(m_in.GetBits(1));
    const SoundFormatFields f = ReadFormatFields(m_in);
    m_streamCompression = f.format;
    m_streamRate = f.rate;
    m_streamSize = f.size;
    m_streamType = f.type;
    m_streamSampleCount = m_in.ReadU16();
    node->AddProperty("Compressed Format", kSoundFormatNames[f.format]);
    node->AddProperty("Sample Rate", kSoundRateNames[f.rate]);
    node->AddProperty("Sample Type", kSoundTypeNames[f.type]);
    node->AddProperty("Sample Size", kSoundSizeNames[f.size]);
    node->AddProperty("Average Sample Count", m_streamSampleCount);
    // Only MP3 heads have this extra field after the sample count, so reading it for another
    // format would run into whatever follows.
    if (f.format == kMp3) node->AddProperty("MP3 Latency Seek", static_cast<unsigned>(m_in.ReadU16()));
    node->AddProperty("Playback Rate", kSoundRateNames[playRate]);
    node->AddProperty("Playback Type", kSoundTypeNames[playType]);
    node->AddProperty("Playback Size", kSoundSizeNames[playSize]);
    Print(m_dump, "%stagSoundStreamHead%s: %s %s %s %s AverageSamplesPerFrame:%d\n", prefix.c_str(), isHead2 ? "2" : "",
          kSoundFormatNames[f.format], kSoundRateNames[f.rate], kSoundSizeNames[f.size], kSoundTypeNames[f.type],
          m_streamSampleCount);
}

// Dumps one stream block according to the most recent head, which therefore has to be parsed
// first. The frame number becomes the node's ordinal, and GetSoundData later uses it to find gaps
// between blocks.
void CSwfReader::ParseSoundStreamBlock(const std::string& prefix, int frame) {
    const char* p = prefix.c_str();
    CSwfTagNode* node = AddTagNodeToRoot(0, kSwfSoundStreamBlock, static_cast<std::uint16_t>(frame));
    CSwfTagNode* head = m_currentSprite ? m_currentSprite->FindStreamHead() : m_currentStreamHead;
    Link(head, node);
    Print(m_dump, "%stagSoundStreamBlock: ", p);
    switch (m_streamCompression) {
        case kNativePcm: Print(m_dump, "%s  uncompressed samples\n", p); break;
        case kAdpcm:
            m_adpcmSampleCounter = 0;
            // An ADPCM block has no sample count of its own, so the head's average per frame sets
            // the length of the walk. Extraction measures the data with FramesInData instead.
            DumpAdpcm(m_streamSampleCount, m_streamType != 0, m_streamSize != 0);
            break;
        case kMp3: {
            // MP3 blocks open with a 16-bit sample count and a signed 16-bit seek value. These are
            // the four bytes that GetSoundData strips from each block.
            const int count = m_in.ReadU16();
            const int seek = static_cast<std::int16_t>(m_in.ReadU16());
            Print(m_dump, "%s  MP3: SamplesPerFrame:%d Delay:%d\n", p, count, seek);
            DumpMp3Frames(prefix, count);
            break;
        }
        default: break;
    }
}

// Kind 2 names its sound by class, any other kind by character id, so only the id form can be tied
// to a sound node. The new node is owned by the current frame and is not added to the root.
void CSwfReader::ParseStartSound(const std::string& prefix, int kind) {
    const char* p = prefix.c_str();
    m_currentFrame->AddTagNode(std::make_unique<CSwfTagNode>(0, kind == 2 ? kSwfStartSound2 : kSwfStartSound, 0,
                                                             m_nodeOffset, m_nodeLength));
    if (kind == 2) {
        const std::string name = DecodeString(m_in.ReadString());
        Print(m_dump, "%stagStartSound2 \tSounClassName:%s\n", p, name.c_str());
    } else {
        const std::uint16_t id = m_in.ReadU16();
        CSwfTagNode* sound = m_root->FindById(id, true);
        // FindById tests the node it is called on first, so an id equal to the root's own returns
        // the root, which is not a sound.
        if (sound == m_root.get()) sound = nullptr;
        if (m_currentSprite && id != 0) {
            // The id is recorded even when no such sound was found. The link is made only if the
            // sprite does not already have that id, which keeps repeated starts from adding the
            // same child again.
            m_currentSprite->referencedIds.insert(id);
            if (!m_currentSprite->FindById(id, false) && sound) Link(m_currentSprite, sound);
        }
        if (sound) sound->userIds.insert(m_currentSpriteOrdinal);
        Print(m_dump, "%stagStartSound \ttagid %-5u\n", p, id);
    }
    if (detailSwitch) ParseSoundInfo(prefix, false);
}

// SOUNDINFO at the cursor, with its dump lines.
void CSwfReader::ParseSoundInfo(const std::string& prefix, bool forButton) {
    const char* p = prefix.c_str();
    // The flag byte decides which fields follow, and each one present must be read in turn to
    // reach the next. With 0x0C the in and out points are absent, so the loop count comes first
    // and the envelope after it.
    const std::uint8_t flags = m_in.ReadU8();
    Print(m_dump, "      ");
    if (forButton)
        Print(m_dump, "%ssound code %u", p, flags);
    else
        Print(m_dump, "%scode %-3u", p, flags);
    if (flags & kHasInPoint) Print(m_dump, forButton ? " inpoint %u" : " inpoint %u ", m_in.ReadU32());
    if (flags & kHasOutPoint) Print(m_dump, " outpoint %u", m_in.ReadU32());
    if (flags & kHasLoops) Print(m_dump, " loops %u", static_cast<unsigned>(m_in.ReadU16()));
    Print(m_dump, "\n");
    if (!(flags & kHasEnvelope)) return;
    const unsigned points = m_in.ReadU8();
    // Each envelope point takes 8 bytes: a 32-bit position and two 16-bit levels. The overrun test
    // stops the loop when the count byte promises more points than the data holds.
    for (unsigned i = 0; i < points && !m_in.Overrun(); ++i) {
        const std::uint32_t position = m_in.ReadU32();
        const unsigned left = m_in.ReadU16();
        const unsigned right = m_in.ReadU16();
        Print(m_dump, "\n");
        Print(m_dump, "      ");
        Print(m_dump, "%smark44 %u", p, position);
        Print(m_dump, " left chanel %u", left);
        Print(m_dump, " right chanel %u", right);
        Print(m_dump, "\n");
    }
}

// Walks MP3 data header by header, jumping over each frame's payload, and stops at the tag end or
// at the first header it cannot accept. sampleCount only tells whether there is anything to walk
// and does not limit the number of frames.
void CSwfReader::DumpMp3Frames(const std::string& prefix, int sampleCount) {
    if (!soundDataSwitch) return;
    if (sampleCount <= 0) {
        Print(m_dump, "\n");
        return;
    }
    static constexpr int kRates[3] = {44100, 48000, 32000};
    static constexpr int kRatesV1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static constexpr int kRatesV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    for (int k = 0;; ++k) {
        // Each declarator is a full expression of its own, so the four reads happen left to right,
        // in header byte order.
        const std::uint8_t h0 = m_in.ReadU8(), h1 = m_in.ReadU8(), h2 = m_in.ReadU8(), h3 = m_in.ReadU8();
        const int versionBits = (h1 >> 3) & 3;
        const int rateIndex = (h2 >> 2) & 3;
        const bool mpeg1 = versionBits == 3;
        // The table holds MPEG1 rates. MPEG2 halves them and MPEG2.5 quarters them, so index 0
        // gives 44100, 22050 or 11025 Hz. Index 3 is reserved and becomes 0, which the check below
        // rejects.
        const int sampleRate = rateIndex == 3 ? 0 : kRates[rateIndex] >> (mpeg1 ? 0 : versionBits == 2 ? 1 : 2);
        // Bit rate indexes 0 and 15 map to 0 and are rejected below, since no frame length can be
        // computed from them.
        const int bitRate = (mpeg1 ? kRatesV1 : kRatesV2)[h2 >> 4] * 1000;
        // Accepts only a full 11-bit sync, a version other than the reserved 1, and layer bits 1,
        // which stand for Layer III. This must come before the frame length is computed, because
        // that divides by sampleRate.
        if (m_in.Overrun() || h0 != 0xFF || h1 < 0xE0 || versionBits == 1 || ((h1 >> 1) & 3) != 1 || sampleRate == 0 ||
            bitRate == 0) {
            Print(m_dump, "\t\tBAD MP3 FRAME HEADER\n");
            Print(m_dump, "\n");
            return;
        }
        const bool stereo = (h3 >> 6) != 3;
        // Counts 16-bit values or samples per frame over all channels: an MPEG1 stereo frame has
        // 1152 per channel, so 2304, and an MPEG2 mono frame has 576.
        const int decoded = (stereo ? 1152 : 576) * (mpeg1 ? 2 : 1);
        // Frame length less the 4 header bytes already read, plus one if the padding bit is set.
        // For MPEG1 at 128 kbps and 44100 Hz, 144 * 128000 / 44100 gives 417, so 413 bytes remain.
        // The smallest result is 20, so every round moves forward.
        const int encoded = (mpeg1 ? 144 : 72) * bitRate / sampleRate + ((h2 >> 1) & 1) - 4;
        Print(m_dump, "%s  Frame%d: MPEG%s Layer%d %dHz %s %dbps size:Encoded:%d Decoded:%d\n", prefix.c_str(), k,
              mpeg1 ? "1" : versionBits == 2 ? "2" : "2.5", 3, sampleRate, stereo ? "stereo" : "mono", bitRate, encoded,
              decoded);
        // A frame that reaches or passes the tag end is the last one. Going on would read a header
        // from beyond the tag.
        if (m_in.Tell() + encoded >= m_tagEnd) {
            Print(m_dump, "\n");
            return;
        }
        m_in.Skip(encoded);
    }
}

// Walks ADPCM data one sample frame at a time. The caller resets m_adpcmSampleCounter, and count
// is only an upper bound because an overrun ends the walk early.
void CSwfReader::DumpAdpcm(std::int64_t count, bool stereo, bool is16) {
    if (!soundDataSwitch) return;
    // The 2-bit field stores the code width less two, giving 2 to 5 bits per code. It appears
    // once, ahead of all the blocks.
    const int bits = static_cast<int>(m_in.GetBits(2)) + 2;
    Print(m_dump, "%d-bit ADPCM %d-bit %s ", bits, is16 ? 16 : 8, stereo ? "stereo" : "mono");
    if (!sampleSwitch) Print(m_dump, "\n");
    const int channels = stereo ? 2 : 1;
    int value[2] = {0, 0}, index[2] = {0, 0};
    // Single samples are printed for mono only, but the codes are still read and applied
    // otherwise, which keeps the cursor in step.
    const bool perSample = sampleSwitch && !stereo;
    // The walk ends at the tag end: what lies beyond is not dumped.
    for (std::int64_t frame = 0; frame < count && !m_in.Overrun(); ++frame, ++m_adpcmSampleCounter) {
        // Every 4096 frames a new block starts with a raw sample and a 6-bit step index per
        // channel. That raw sample is itself the first frame, so 4095 coded frames follow it.
        if (m_adpcmSampleCounter % 4096 == 0) {
            for (int c = 0; c < channels; ++c) {
                value[c] = is16 ? m_in.GetSBits(16) : static_cast<int>(m_in.GetBits(8));
                index[c] = static_cast<int>(m_in.GetBits(6));
                if (perSample) Print(m_dump, "initial sample:%d index:%d\n", value[c], index[c]);
            }
        } else {
            for (int c = 0; c < channels; ++c) {
                const int code = static_cast<int>(m_in.GetBits(bits));
                value[c] = CAdpcmDecoder::ApplyCode(code, bits, value[c], index[c]);
                value[c] = (!stereo && !is16) ? std::clamp(value[c], 0, 255) : std::clamp(value[c], -32768, 32767);
                if (perSample) {
                    Print(m_dump, "%-2d=>%-6d ", code, value[c]);
                    if (!is16 && (m_adpcmSampleCounter + 1) % 4096 == 0)
                        Print(m_dump, "\nind:%d vp:%d delta:%d\n", index[c], value[c], code);
                }
            }
        }
        if (perSample && frame % 4 == 3) Print(m_dump, "\n");
    }
}

// ---------------------------------------------------------------------------
// Extraction

bool CSwfReader::GetSoundData(std::vector<std::uint8_t>& out, const CSwfTagNode& node) {
    // Signed, so that it can be compared with the node's signed offset and length without
    // conversion.
    const auto size = static_cast<std::int64_t>(m_buffer.size());
    // The body of the node's tag: a view that ends at the tag end.
    auto bodyOf = [&](const CSwfTagNode& n, CSwfBitReader& in) {
        // A tag header takes at least two bytes, so a shorter node has nothing to read.
        if (n.dataOffset < 0 || n.dataLength < 2 || n.dataOffset >= size) return false;
        in.Reset(m_buffer.data(), m_buffer.size());
        in.Seek(n.dataOffset);
        const CSwfTagHeader h = in.ReadTagHeader();
        // The body ends at whichever comes first: the length in the tag header, the node's
        // recorded extent or the end of the buffer. A header that claims too much therefore cannot
        // push the view past the other two.
        const std::int64_t end = std::min({h.End(), std::int64_t(n.dataOffset) + n.dataLength, size});
        in.SetLimit(static_cast<std::size_t>(std::max<std::int64_t>(end, 0)));
        return true;
    };
    CSwfBitReader in;
    if (!bodyOf(node, in)) return false;
    if (node.tagCode == kSwfDefineSound) {
        in.ReadU16();
        const SoundFormatFields f = ReadFormatFields(in);
        const std::uint32_t count = in.ReadU32();
        if (in.Overrun()) return false;
        switch (f.format) {
            case kNativePcm:
            case kLittleEndianPcm:
                // Both PCM formats are copied unchanged behind a WAVE header, with the sample size
                // taken from the tag. ADPCM, by contrast, always comes out as 16-bit.
                return CWavFormatChunk(f.type != 0, f.size != 0, f.rate).BuildWaveFile(out, in.Here(), in.Remaining());
            case kAdpcm: {
                const std::uint8_t* data = in.Here();
                const std::size_t length = in.Remaining();
                // Nothing is sized past what the data can hold.
                const std::int64_t frames =
                    std::min<std::int64_t>(count, CAdpcmDecoder::FramesInData(data, length, f.type != 0));
                return DecodeAdpcmToWave(out, {{data, length}}, {frames}, f.type != 0, f.rate);
            }
            case kMp3:
                // Skips the seek field so that the output starts at the first MP3 frame. MP3 data
                // is handed out as it is, without a WAVE header.
                in.ReadU16();
                if (in.Overrun()) return false;
                out.assign(in.Here(), in.Here() + in.Remaining());
                return true;
            default: return false;
        }
    }
    if (node.tagCode != kSwfSoundStreamHead && node.tagCode != kSwfSoundStreamHead2) return false;
    // Skips the playback byte. The stream format that follows describes the stored data, and the
    // average sample count after it is not needed here.
    in.ReadU8();
    const SoundFormatFields f = ReadFormatFields(in);
    in.ReadU16();
    if (in.Overrun()) return false;
    std::vector<const CSwfTagNode*> blocks;
    for (const CSwfTagNode* child : node.children)
        if (child->tagCode == kSwfSoundStreamBlock) blocks.push_back(child);
    // A head without blocks counts as success and leaves out as the caller passed it.
    if (blocks.empty()) return true;

    // One slot per frame from the first block's to the last block's, when
    // there are more than two blocks and they span that many frames; else
    // one per block. A frame without a block repeats the one before in MP3
    // streams and stays silent in the others.
    using Slot = std::pair<const std::uint8_t*, std::size_t>;
    std::size_t slotCount = blocks.size();
    const std::int64_t first = blocks.front()->ordinal;
    if (blocks.size() > 2) {
        // Blocks on frames 3, 4 and 6 span 4 frames, so 4 slots are made. A span smaller than the
        // number of blocks, as when several share a frame, keeps one slot per block.
        const std::int64_t span = std::int64_t(blocks.back()->ordinal) - first + 1;
        if (span >= static_cast<std::int64_t>(slotCount)) slotCount = static_cast<std::size_t>(span);
    }
    std::vector<Slot> slots(slotCount, Slot{nullptr, 0});
    std::size_t i = 0;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        // Gaps only where the slots left still leave one for every block.
        while (first + static_cast<std::int64_t>(i) < blocks[b]->ordinal && i + (blocks.size() - b) < slotCount) {
            if (f.format == kMp3 && i > 0) slots[i] = slots[i - 1];
            ++i;
        }
        CSwfBitReader block;
        // A block whose tag cannot be read leaves its slot empty rather than failing the whole
        // extraction.
        if (bodyOf(*blocks[b], block) && block.Here()) slots[i] = {block.Here(), block.Remaining()};
        ++i;
    }

    const bool stereo = f.type != 0;
    switch (f.format) {
        case kNativePcm:
        case kLittleEndianPcm: {
            std::vector<std::uint8_t> samples;
            for (const Slot& s : slots) {
                if (samples.size() + s.second > kMaxSoundBytes) return false;
                samples.insert(samples.end(), s.first, s.first + s.second);
            }
            return CWavFormatChunk(stereo, f.size != 0, f.rate).BuildWaveFile(out, samples.data(), samples.size());
        }
        case kAdpcm: {
            std::vector<Slot> parts;
            std::vector<std::int64_t> frames;
            for (const Slot& s : slots) {
                // An empty slot has no data to take a code width from, so it never reaches the
                // decoder. Skipping it in both lists keeps parts and frames aligned.
                if (!s.second) continue;
                parts.push_back(s);
                frames.push_back(CAdpcmDecoder::FramesInData(s.first, s.second, stereo));
            }
            return DecodeAdpcmToWave(out, parts, frames, stereo, f.rate);
        }
        case kMp3: {
            // Each block without its sample count and seek field.
            out.clear();
            for (const Slot& s : slots) {
                // A slot of 4 bytes or fewer holds no MP3 data after its two leading fields, and
                // the test also keeps the range below from running backwards.
                if (s.second <= 4) continue;
                if (out.size() + s.second > kMaxSoundBytes) return false;
                out.insert(out.end(), s.first + 4, s.first + s.second);
            }
            return true;
        }
        default: return false;
    }
}
