/*
 * Holds one sound of the library as its raw MP3 or WAV bytes plus facts derived from them: sample
 * count, channels, rate code, bit rate and duration. Bytes come in through a file import, a direct
 * set or a document load; SetDataPointer stores them, AnalyzeData derives the facts, and
 * BuildWavePreview then decodes the bytes into small 8-bit curves. That order matters, because the
 * preview, the export and the stream source all rely on soundFormat, sampleCount and rateCode
 * already matching the bytes. Export either passes MP3 frames through or decodes and encodes again
 * with LAME. The free functions at the end turn a CSoundInfo into a source for the stream encoder.
 */
#include "Tessel/model/elements/sound_element.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/elements/load_checks.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/swf/sound/lame_api.h"
#include "Tessel/swf/sound/mp3_data.h"
#include "Tessel/swf/sound/mp3_decoder.h"
#include "Tessel/swf/sound/wav_data.h"

namespace {

// LAME's documented worst case for one call is 1.25 * samples + 7200 bytes; for kBlockFrames that
// is 1440 + 7200 = 8640. Raise this together with kBlockFrames.
constexpr int kEncodeOutputSize = 8640;
// Samples per channel in one MPEG-1 Layer III frame.
constexpr int kBlockFrames = 1152;
// The WAV preview is resampled to this rate; the MP3 preview divides the decoded rate by it to get
// a thinning step.
constexpr int kPreviewRate = 5512;

// Layer III bit rates in kbit/s. Both lists have to stay ascending, since GetMp3ExportParams takes
// the first entry that is large enough.
constexpr int kMpeg1Bitrates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int kMpeg2Bitrates[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

// A whole file, or false with a message; files past 2 GiB do not fit a sound.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    // Opening at the end makes tellg below return the file size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        error = "The file \"" + path + "\" could not be opened.";
        return false;
    }
    std::streamoff size = in.tellg();
    // tellg gives -1 on failure. The upper bound keeps the callers' casts of the size to int32
    // lossless.
    if (size < 0 || size > std::numeric_limits<std::int32_t>::max()) {
        error = "The file \"" + path + "\" is too large for a sound.";
        return false;
    }
    bytes.resize(std::size_t(size));
    in.seekg(0);
    // An empty file skips the read and succeeds with no bytes, so callers find out from the
    // analysis that there is no sound.
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        error = "The file \"" + path + "\" could not be read.";
        return false;
    }
    return true;
}

// Keeps the high byte and flips its top bit, turning signed into unsigned: -32768 gives 0, 0 gives
// 0x80, 32767 gives 0xFF.
std::uint8_t PreviewByte(std::int16_t value) { return std::uint8_t((std::uint16_t(value) >> 8) ^ 0x80); }

// One preview byte per group of n values: the group's first value.
std::vector<std::uint8_t> ThinPreview(const std::vector<std::int16_t>& values, int n) {
    // The callers' integer division gives 0 for rates below kPreviewRate; the step of 1 then keeps
    // each value and avoids dividing by zero. An incomplete last group is dropped: 20 values with
    // n = 8 give 2 bytes, from values 0 and 8.
    if (n < 1) n = 1;
    std::vector<std::uint8_t> out(values.size() / std::size_t(n));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = PreviewByte(values[i * std::size_t(n)]);
    return out;
}

// Decodes MP3 frames from the first frame on, dropping the decoder delay,
// and hands each frame's remaining samples to take(left, right, count);
// take returns false to stop. The header of the first frame goes to header.
// Returns the samples handed over, or -1 when take stopped.
template <class Take>
long long DecodeMp3(const std::uint8_t* data, std::size_t size, Mp3DecodedHeader& header, Take take) {
    std::size_t first = 0;
    // Bytes ahead of the first frame, such as a tag, are never fed to the decoder.
    if (!FindFirstMp3Frame(data, size, first)) return 0;
    CMp3Decoder decoder;
    if (!decoder.IsOpen()) return 0;
    std::int16_t left[kMp3MaxFrameSamples] = {}, right[kMp3MaxFrameSamples] = {};
    long long produced = 0;
    // Counted in samples per channel and carried across frames. Were the delay 1500 with frames of
    // 1152, the first frame would be dropped whole, the second would lose 348 and hand over 804.
    long long skip = kMp3DecoderDelay;
    // Every whole frame is in the decoder after the first call; each further
    // call gives the next frame until none is left.
    for (int n = decoder.Decode(data + first, size - first, left, right, &header); n > 0;
         n = decoder.Decode(nullptr, 0, left, right, &header)) {
        int from = 0;
        if (skip > 0) {
            from = int(std::min<long long>(skip, n));
            skip -= from;
        }
        // A frame used up by the delay is not passed on, so take never sees a count of 0.
        if (n > from) {
            produced += n - from;
            if (!take(left + from, right + from, n - from, header)) return -1;
        }
    }
    return produced;
}

// Returns an encoder ready for samples, which the caller has to close with LameClose, or null when
// LAME refuses the settings. When the two rates differ, LAME does the resampling.
LameHandle OpenEncoder(int inRate, int outRate, bool stereo, int bitRate) {
    LameHandle lame = LameInit();
    LameSetInSamplerate(lame, inRate);
    LameSetOutSamplerate(lame, outRate);
    LameSetMode(lame, stereo ? kLameModeStereo : kLameModeMono);
    LameSetBRate(lame, bitRate);
    // LAME applies the settings above only here, so they have to be made before this call.
    if (LameInitParams(lame) < 0) {
        LameClose(lame);
        return nullptr;
    }
    return lame;
}

}  // namespace

CSoundElement::CSoundElement() {
    typeCode = ElementType::kSound;
    CSerializeContext::StampElement(this);
}

CSoundElement::~CSoundElement() {
    // The element owns the converted file that ImportFile left behind.
    if (!tempFilePath.empty()) std::remove(tempFilePath.c_str());
}

// The field order is the file format and has to match the newest path through Load. pcmPreview,
// the temporary file path and the progress callback are not stored.
CByteWriter& CSoundElement::Save(CByteWriter& writer) const {
    CElement::Save(writer);
    // Without data the length is written as 0, whatever soundDataLength holds.
    writer.AddBlob(soundData.get(), std::size_t(soundData ? soundDataLength : 0));
    writer.WriteByte(soundFormat);
    writer.WriteDouble(duration);
    writer.WriteUInt32(sampleCount);
    writer.WriteByte(is16Bit);
    writer.WriteByte(isStereo);
    writer.WriteByte(rateCode);
    // The cast keeps the 16 bits; Load casts back to unsigned, so values above 32767 survive the
    // round trip.
    writer.WriteInt16(std::int16_t(bitRate));
    writer.WriteByte(exportFormat);
    writer.WriteByte(exportStereo);
    writer.WriteByte(exportRateCode);
    writer.WriteInt16(std::int16_t(exportBitRate));
    writer.AddBlob(wavePreview.data(), wavePreview.size());
    writer.WriteString(sourceName);
    writer.WriteByte(exportMode);
    return writer;
}

// Older document versions hold shorter records, so each version check decides where the record
// ends or which field is absent. A field that is absent and not derived from the data keeps the
// value the element had before.
void CSoundElement::Load(CByteReader& reader) {
    CElement::Load(reader);
    const CSerializeContext* context = CSerializeContext::Instance();
    std::uint32_t length = 0;
    reader.ReadBlob(soundData, length);
    // The blob length is unsigned but soundDataLength is signed; a larger length would turn
    // negative.
    if (length > std::uint32_t(std::numeric_limits<std::int32_t>::max())) ThrowLoadError(reader, "sound data");
    soundDataLength = std::int32_t(length);
    reader.ReadByte(soundFormat);
    reader.ReadDouble(duration);
    wavePreview.clear();
    pcmPreview.clear();
    // Records up to 1.0 end after the duration. The rest is derived from the bytes, and the
    // duration just read is replaced as well.
    if (context->CompareVersion(1, 0) <= 0) {
        AnalyzeData();
        BuildWavePreview();
        return;
    }
    reader.ReadUInt32(sampleCount);
    reader.ReadByte(is16Bit);
    reader.ReadByte(isStereo);
    reader.ReadByte(rateCode);
    // A stored count of 0 is taken as not known. The analysis then also replaces the format,
    // channel, rate and duration values read above.
    if (sampleCount == 0) AnalyzeData();
    // Up to 1.60 no preview is stored, so it is built from the data.
    if (context->CompareVersion(1, 60) <= 0) {
        BuildWavePreview();
        return;
    }
    // Records above 1.60 and up to 1.61 have the export fields and the preview, but neither the
    // bit rate nor the source name and export mode after the preview.
    const bool above161 = context->CompareVersion(1, 61) > 0;
    std::int16_t value = 0;
    if (above161) {
        reader.ReadInt16(value);
        bitRate = std::uint16_t(value);
    }
    reader.ReadByte(exportFormat);
    reader.ReadByte(exportStereo);
    reader.ReadByte(exportRateCode);
    if (context->CompareVersion(2, 1) > 0) {
        reader.ReadInt16(value);
        exportBitRate = std::uint16_t(value);
    }
    std::unique_ptr<std::uint8_t[]> preview;
    std::uint32_t previewLength = 0;
    reader.ReadBlob(preview, previewLength);
    wavePreview.assign(preview.get(), preview.get() + previewLength);
    if (!above161) return;
    reader.ReadString(sourceName);
    reader.ReadByte(exportMode);
}

// Returns 1 when the target holds a deep copy, and -1 when it is null, not a sound or refused by
// the base class; in those cases the sound fields of the target stay untouched.
int CSoundElement::CopyTo(CElement* target) const {
    auto* sound = dynamic_cast<CSoundElement*>(target);
    if (!sound) return -1;
    // Copying onto itself would replace soundData with a new buffer before its old bytes were
    // read.
    if (sound == this) return 1;
    if (CElement::CopyTo(sound) != 1) return -1;
    // The temporary file stays with this element alone: two owners would
    // each delete it.
    sound->progressUserData = progressUserData;
    if (soundData && soundDataLength > 0) {
        sound->soundData = std::make_unique<std::uint8_t[]>(std::size_t(soundDataLength));
        std::memcpy(sound->soundData.get(), soundData.get(), std::size_t(soundDataLength));
        sound->soundDataLength = soundDataLength;
    } else {
        sound->soundData.reset();
        sound->soundDataLength = 0;
    }
    sound->duration = duration;
    sound->soundFormat = soundFormat;
    sound->sampleCount = sampleCount;
    sound->is16Bit = is16Bit;
    sound->isStereo = isStereo;
    sound->rateCode = rateCode;
    sound->bitRate = bitRate;
    sound->wavePreview = wavePreview;
    sound->exportFormat = exportFormat;
    sound->exportStereo = exportStereo;
    sound->exportRateCode = exportRateCode;
    sound->exportBitRate = exportBitRate;
    sound->pcmPreview = pcmPreview;
    sound->sourceName = sourceName;
    sound->exportMode = exportMode;
    return 1;
}

std::unique_ptr<CElement> CSoundElement::Clone() const {
    auto copy = std::make_unique<CSoundElement>();
    if (CopyTo(copy.get()) != 1) return nullptr;
    return copy;
}

// On false, m_error holds the reason, except when the progress callback stopped the preview: then
// it stays empty, and the new bytes and their analysis remain in place.
bool CSoundElement::ImportFile(const std::string& path) {
    m_error.clear();
    // A return before AnalyzeData leaves the format at none, so the preview and the export treat
    // the element as having no sound.
    soundFormat = kSoundNone;
    // The first argument is the phase: 0 start, 1 decoding, 2 finished. The callback's result
    // counts only in phase 1, where 0 stops the decoding.
    if (progressCallback) progressCallback(0, 0, 100, progressUserData);
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, bytes, m_error)) return false;
    std::size_t first = 0;
    // MP3 is tried first and kept as it is; everything else has to end up as WAV data.
    if (!FindFirstMp3Frame(bytes.data(), bytes.size(), first)) {
        std::string converted;
        if (!ConvertSoundFileToWav(path.c_str(), converted)) {
            m_error = "The file \"" + path + "\" is not a sound file that can be read.";
            return false;
        }
        // An empty name means the conversion succeeded without writing a new file, so the bytes
        // already read are used.
        if (!converted.empty()) {
            bool read = ReadWholeFile(converted, bytes, m_error);
            // The previous temporary file goes unless the converter reused its path. The new path
            // is recorded even when the read failed, so that the destructor still deletes that
            // file.
            if (!tempFilePath.empty() && tempFilePath != converted) std::remove(tempFilePath.c_str());
            tempFilePath = converted;
            if (!read) return false;
        }
        if (!IsWavData(bytes.data(), bytes.size())) {
            m_error = "The file \"" + path + "\" holds no PCM sound of one or two channels.";
            return false;
        }
    }
    auto data = std::make_unique<std::uint8_t[]>(bytes.size() ? bytes.size() : 1);
    if (!bytes.empty()) std::memcpy(data.get(), bytes.data(), bytes.size());
    SetDataPointer(std::move(data), std::int32_t(bytes.size()));
    if (!AnalyzeData()) {
        m_error = "The file \"" + path + "\" holds no sound samples.";
        return false;
    }
    if (!BuildWavePreview()) return false;
    if (progressCallback) progressCallback(2, 100, 100, progressUserData);
    return true;
}

// Takes ownership of the bytes, even when it returns false for data that is neither MP3 nor WAV. A
// preview stopped by the callback still counts as success.
bool CSoundElement::SetSoundData(std::unique_ptr<std::uint8_t[]> bytes, std::int32_t length) {
    SetDataPointer(std::move(bytes), length);
    if (!AnalyzeData()) return false;
    BuildWavePreview();
    return true;
}

// Frees the old buffer, so a stream source made earlier must no longer be used. The derived fields
// are not updated; AnalyzeData has to follow.
void CSoundElement::SetDataPointer(std::unique_ptr<std::uint8_t[]> bytes, std::int32_t length) {
    soundData = std::move(bytes);
    // Null data or a negative length becomes 0, so a positive length implies a buffer.
    soundDataLength = soundData ? std::max(length, 0) : 0;
}

// Tries MP3, then WAV. On failure only the duration and the format are reset; the other derived
// fields keep their old values, so callers have to check the result or soundFormat.
bool CSoundElement::AnalyzeData() {
    const std::uint8_t* data = soundData.get();
    const std::size_t size = data ? std::size_t(soundDataLength) : 0;
    Mp3Info mp3;
    if (GetMp3Info(data, size, mp3)) {
        sampleCount = mp3.samples;
        // MP3 is decoded to 16-bit samples.
        is16Bit = 1;
        isStereo = mp3.stereo ? 1 : 0;
        rateCode = std::uint8_t(std::clamp(mp3.rateCode, 0, 255));
        bitRate = std::uint16_t(mp3.bitRate);
        soundFormat = kSoundMp3;
    } else {
        WavInfo wav;
        std::size_t offset = 0;
        if (!ParseWavData(data, size, wav, offset)) {
            duration = 0.0;
            soundFormat = kSoundNone;
            return false;
        }
        // Counts frames, not single values: a stereo pair is one. bitRate is left as it was for
        // WAV.
        sampleCount = wav.sampleFrames;
        is16Bit = wav.is16Bit ? 1 : 0;
        isStereo = wav.channelsMinusOne == 1 ? 1 : 0;
        rateCode = std::uint8_t(wav.rateCode);
        soundFormat = kSoundWav;
    }
    // For example, 88200 samples at 44100 Hz give 2.0 seconds.
    duration = double(sampleCount) / double(SoundRateToHz(rateCode));
    return true;
}

// The source borrows the element's bytes, so the element has to outlive it and keep its data
// unchanged meanwhile.
SoundStreamSource CSoundElement::MakeStreamSource(int loops) const {
    SoundStreamSource source;
    source.soundFormat = soundFormat;
    source.soundData = soundData.get();
    source.soundDataLength = soundData ? std::size_t(soundDataLength) : 0;
    source.sampleCount = sampleCount;
    source.is16Bit = is16Bit != 0;
    source.isStereo = isStereo != 0;
    source.rateCode = rateCode;
    source.loops = loops;
    return source;
}

// MP3 data fills wavePreview, WAV data fills pcmPreview. Returns false only when the progress
// callback stops the decoding, and wavePreview then keeps its old content.
bool CSoundElement::BuildWavePreview() {
    const std::uint8_t* data = soundData.get();
    const std::size_t size = data ? std::size_t(soundDataLength) : 0;
    if (soundFormat == kSoundMp3) {
        std::vector<std::int16_t> values;
        Mp3DecodedHeader header;
        long long done = 0;
        long long result = DecodeMp3(data, size, header, [&](const std::int16_t* l, const std::int16_t* r, int n,
                                                             const Mp3DecodedHeader& h) {
            // Stereo values are interleaved left, right; mono adds one value per sample.
            for (int i = 0; i < n; ++i) {
                values.push_back(l[i]);
                if (h.channels == 2) values.push_back(r[i]);
            }
            done += n;
            // The check avoids a division by zero, and done is 64-bit so that the product does not
            // overflow. With 11520 of 44100 samples done, the callback gets 26.
            if (progressCallback && sampleCount != 0)
                return progressCallback(1, int(done * 100 / sampleCount), 100, progressUserData) != 0;
            return true;
        });
        if (result < 0) return false;
        // The step is 8 for 44100 Hz, 4 for 22050 and 2 for 11025.
        wavePreview = ThinPreview(values, header.sampleRate / kPreviewRate);
        return true;
    }
    wavePreview.clear();
    pcmPreview.clear();
    if (soundFormat != kSoundWav || sampleCount == 0) return true;
    // Shifting a frame count by this gives the count of interleaved values: 1000 stereo frames are
    // 2000 values.
    const int channelShift = isStereo ? 1 : 0;
    CSoundStream stream(0, MakeStreamSource(1), 0, kPreviewRate, channelShift, 115200, 1);
    const int64_t frames = stream.TotalLength();
    // Starts as zeros, so frames the stream does not deliver show as silence, 0x80 in the preview.
    std::vector<std::int16_t> values(std::size_t(frames) << channelShift);
    // Counted in frames: 57600 for stereo, which again makes 115200 values per read.
    const int chunk = 115200 >> channelShift;
    for (int64_t at = 0; at < frames; at += chunk) {
        int count = int(std::min<int64_t>(chunk, frames - at));
        stream.ReadSamples(values.data() + (std::size_t(at) << channelShift), int(at), count);
    }
    // The stream already delivers kPreviewRate, so nothing is thinned and each value only becomes
    // a byte.
    pcmPreview = ThinPreview(values, 1);
    return true;
}

// The length the sound has at 44.1 kHz, with the fraction cut off: 1000 samples at 22050 Hz count
// as 2000.
std::uint32_t CSoundElement::GetSampleCount44k() const {
    return std::uint32_t(44100.0 / double(SoundRateToHz(rateCode)) * double(sampleCount));
}

void CSoundElement::SetExportFormat(int rateHz, int rate, bool stereo) {
    exportRateCode = std::uint8_t(HzToRateCode(rateHz));
    exportBitRate = std::uint16_t(rate);
    exportStereo = stereo ? 1 : 0;
}

void CSoundElement::GetMp3ExportParams(int& rateHz, int& rate, bool& stereo) const {
    const int hz = SoundRateToHz(rateCode);
    // Picks one of the four SWF rates, rounding up between them: 16000 becomes 22050 and 32000
    // becomes 44100. The limits of 5513 and 11026 let a rate that was rounded up by one stay in
    // its class.
    rateHz = hz <= 5513 ? 5512 : hz <= 11026 ? 11025 : hz <= 22050 ? 22050 : 44100;
    // Sounds other than MP3 keep this rate.
    rate = 16;
    if (soundFormat == kSoundMp3) {
        // The list goes by the rate the sound is exported at: a 32 or 48 kHz
        // source is exported at 44.1 kHz, where MPEG-1 rates apply.
        const bool mpeg1 = rateHz == 44100;
        const int* list = mpeg1 ? kMpeg1Bitrates : kMpeg2Bitrates;
        const std::size_t count = mpeg1 ? std::size(kMpeg1Bitrates) : std::size(kMpeg2Bitrates);
        for (std::size_t i = 0; i < count; ++i) {
            // The first listed rate not below the source's own: at 44100 Hz, 100 gives 112 and 24
            // gives 32.
            if (list[i] >= int(bitRate)) {
                rate = list[i];
                break;
            }
        }
    }
    stereo = isStereo != 0;
}

// Returns the MP3 stream, or an empty vector when there is no sound or the encoder cannot be
// opened.
std::vector<std::uint8_t> CSoundElement::EncodeMp3(int rateHz, int rate, bool stereo) const {
    std::vector<std::uint8_t> out;
    const std::uint8_t* data = soundData.get();
    const std::size_t size = data ? std::size_t(soundDataLength) : 0;
    std::vector<std::uint8_t> buffer(kEncodeOutputSize);
    if (soundFormat == kSoundMp3) {
        std::size_t first = 0;
        if (!FindFirstMp3Frame(data, size, first)) return out;
        Mp3FrameHeader frame;
        ParseMp3FrameHeader(data + first, frame);
        // Passes the original frames on without loss. The rate, bit rate and stereo arguments have
        // no effect here, so the caller must not assume that the result follows them.
        if (exportMode == 1 && frame.channelMode != 2 &&
            (frame.sampleRate == 11025 || frame.sampleRate == 22050 || frame.sampleRate == 44100))
            return std::vector<std::uint8_t>(data + first, data + size);
        LameHandle lame = OpenEncoder(frame.sampleRate, rateHz, stereo, rate);
        if (!lame) return out;
        bool started = false;
        // Output is dropped until a chunk starts with 0xFF, the first byte of an MP3 frame sync;
        // from then on everything is kept. The flush passes all = true and is kept in any case.
        // Counts of 0 or below, where LAME is still buffering or reports an error, add nothing.
        auto append = [&](int bytes, bool all) {
            if (bytes <= 0) return;
            if (!all && !started && buffer[0] != 0xFF) return;
            started = true;
            out.insert(out.end(), buffer.begin(), buffer.begin() + bytes);
        };
        Mp3DecodedHeader header;
        long long decoded = DecodeMp3(data, size, header, [&](const std::int16_t* l, const std::int16_t* r, int n,
                                                              const Mp3DecodedHeader& h) {
            // LAME is given two channels, so a mono source repeats its left one.
            const std::int16_t* right = h.channels == 2 ? r : l;
            // Each encoder call overwrites buffer, so its bytes have to be appended before the
            // next call.
            append(LameEncodeBuffer(lame, l, right, n, buffer.data(), int(buffer.size())), false);
            return true;
        });
        if (decoded > 0) {
            // The flush keeps the stream open; silence pushes out the samples
            // the encoder still holds.
            std::vector<std::int16_t> silence(kBlockFrames, 0);
            append(LameEncodeBuffer(lame, silence.data(), silence.data(), kBlockFrames, buffer.data(),
                                    int(buffer.size())),
                   false);
            append(LameEncodeFlush(lame, buffer.data(), int(buffer.size())), true);
        }
        LameClose(lame);
        // Nothing decoded means no sound, and the result is empty.
        if (decoded <= 0) out.clear();
        return out;
    }
    if (soundFormat != kSoundWav || sampleCount == 0) return out;
    const int sourceRate = SoundRateToHz(rateCode);
    LameHandle lame = OpenEncoder(sourceRate, rateHz, stereo, rate);
    if (!lame) return out;
    bool started = false;
    // Skips zero bytes ahead of the first output: 00 00 FF FB is added from FF on. A chunk of
    // zeros alone is dropped and the search goes on in the next one.
    auto appendFromFirstNonZero = [&](int bytes) {
        if (bytes <= 0) return;
        int from = 0;
        if (!started) {
            while (from < bytes && buffer[std::size_t(from)] == 0) ++from;
            if (from == bytes) return;
            started = true;
        }
        out.insert(out.end(), buffer.begin() + from, buffer.begin() + bytes);
    };
    const int channelShift = isStereo ? 1 : 0;
    // Reads at the sound's own rate, leaving any change to rateHz to LAME.
    CSoundStream stream(0, MakeStreamSource(1), 0, sourceRate, channelShift, 115200, 1);
    std::vector<std::int16_t> block(std::size_t(kBlockFrames) << channelShift);
    std::vector<std::int16_t> left(kBlockFrames), right(kBlockFrames);
    for (std::uint32_t read = 0; read < sampleCount;) {
        int got = stream.ReadSamples(block.data(), int(read), kBlockFrames);
        // Data shorter than sampleCount claims ends the loop here; read would otherwise stop
        // advancing.
        if (got <= 0) break;
        for (int i = 0; i < got; ++i) {
            // For stereo, frame 3 takes values 6 and 7. For mono the shift is 0, so both channels
            // take value 3.
            left[std::size_t(i)] = block[std::size_t(i) << channelShift];
            right[std::size_t(i)] = block[(std::size_t(i) << channelShift) + std::size_t(channelShift)];
        }
        appendFromFirstNonZero(LameEncodeBuffer(lame, left.data(), right.data(), got, buffer.data(), int(buffer.size())));
        read += std::uint32_t(got);
    }
    // A block of silence pushes out samples that the encoder still holds before the flush.
    std::vector<std::int16_t> silence(kBlockFrames, 0);
    int bytes = LameEncodeBuffer(lame, silence.data(), silence.data(), kBlockFrames, buffer.data(), int(buffer.size()));
    if (bytes > 0) out.insert(out.end(), buffer.begin(), buffer.begin() + bytes);
    bytes = LameEncodeFlush(lame, buffer.data(), int(buffer.size()));
    if (bytes > 0) out.insert(out.end(), buffer.begin(), buffer.begin() + bytes);
    LameClose(lame);
    return out;
}

// Returns the format code of an MP3 or WAV file, or 0 with the output arguments untouched. Unlike
// ImportFile it converts nothing, so other sound files give 0.
int CSoundElement::AnalyzeFile(const std::string& path, double& duration, std::uint32_t& sampleCount,
                               bool& is16Bit, bool& isStereo, std::uint8_t& rateCode, std::uint16_t& bitRate) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!ReadWholeFile(path, bytes, error)) return 0;
    CSoundElement probe;
    auto data = std::make_unique<std::uint8_t[]>(bytes.size() ? bytes.size() : 1);
    if (!bytes.empty()) std::memcpy(data.get(), bytes.data(), bytes.size());
    probe.SetDataPointer(std::move(data), std::int32_t(bytes.size()));
    if (!probe.AnalyzeData()) return 0;
    duration = probe.duration;
    sampleCount = probe.sampleCount;
    is16Bit = probe.is16Bit != 0;
    isStereo = probe.isStereo != 0;
    rateCode = probe.rateCode;
    bitRate = probe.bitRate;
    return probe.soundFormat;
}

// Null when the info names no element or one that is not a sound. The result is borrowed.
CSoundElement* GetSoundElement(const CSoundInfo& info) {
    if (!info.sound || !info.sound->IsKindOf(ElementType::kSound)) return nullptr;
    return dynamic_cast<CSoundElement*>(info.sound);
}

// Returns -1 when the info has no sound, otherwise the encoder's own result. The source points
// into the element's bytes, which have to stay in place while it is in use.
int AddSoundInfo(CSoundStreamEncoder& encoder, const CSoundInfo& info, int startFrame) {
    const CSoundElement* sound = GetSoundElement(info);
    if (!sound) return -1;
    SoundStreamSource source = sound->MakeStreamSource(info.hasLoops ? info.loopCount : 1);
    // Has to run before prepared is read in the next line, so that the envelope matches the
    // current settings.
    info.settings.PrepareEnvelope();
    source.envelope = info.settings.prepared;
    return encoder.AddSound(source, startFrame);
}
