#pragma once
// The sound element: one sound of the library as the bytes of an MP3 or a
// WAV file, the facts read from them, an 8-bit waveform preview and the
// settings with which it is exported; and the bridge from a sound's use
// (CSoundInfo) to the sound stream encoder.

#include <cstdint>
#include <memory>
#include <string>

#include "Tessel/model/elements/element.h"
#include "Tessel/swf/sound/sound_rate.h"
#include "Tessel/swf/sound/sound_stream.h"

class CSoundInfo;

// Progress of import (stage 0 start, 1 preview building, 2 done); returning 0
// during stage 1 cancels.
using SoundProgressCallback = int (*)(int stage, int value, int max, std::intptr_t userData);

enum SoundFormat : std::uint8_t { kSoundNone = 0, kSoundMp3 = 1, kSoundWav = 2 };

// Record after the CElement part (format versions above 2.1): deferred blob
// sound data, byte format, double duration, uint32 sample count, bytes
// 16-bit, stereo, rate code, int16 bit rate, bytes export format, export
// stereo, export rate code, int16 export bit rate, deferred blob wave
// preview, string source name, byte export mode. Older layouts keep fewer
// fields (see Load).
class CSoundElement : public CAssetElement {
public:
    CSoundElement();
    ~CSoundElement() override;

    CByteWriter& Save(CByteWriter& writer) const override;
    void Load(CByteReader& reader) override;
    // Every field but the callback and the temporary file, the buffers
    // duplicated; -1 for a target that is not a sound element.
    int CopyTo(CElement* target) const override;
    std::unique_ptr<CElement> Clone() const override;

    // Reads a sound file; other formats than MP3 and WAV are converted to
    // 16-bit WAV first. False when the file cannot be read or recognised or
    // the preview was cancelled; error() then says why.
    bool ImportFile(const std::string& path);
    // Takes the bytes over, analyses them and builds the preview.
    bool SetSoundData(std::unique_ptr<std::uint8_t[]> bytes, std::int32_t length);
    // Takes the bytes over without analysis.
    void SetDataPointer(std::unique_ptr<std::uint8_t[]> bytes, std::int32_t length);
    // MP3 facts first, else the WAV header; false (format 0) for neither.
    bool AnalyzeData();
    // False only when cancelled through the callback.
    bool BuildWavePreview();
    double GetDuration() const { return duration; }
    // Samples per channel counted at 44.1 kHz.
    std::uint32_t GetSampleCount44k() const;
    int GetSampleRateHz() const { return SoundRateToHz(rateCode); }
    void SetExportFormat(int rateHz, int bitRate, bool stereo);
    // Rate, bit rate and channels that keep an MP3 as it is where possible.
    void GetMp3ExportParams(int& rateHz, int& bitRate, bool& stereo) const;
    // The sound as MP3 frames at the rate and bit rate; empty when nothing
    // was decoded or encoded.
    std::vector<std::uint8_t> EncodeMp3(int rateHz, int bitRate, bool stereo) const;
    // Reads a file's facts without making an element: 0 unknown, 1 MP3, 2 WAV.
    static int AnalyzeFile(const std::string& path, double& duration, std::uint32_t& sampleCount, bool& is16Bit,
                           bool& isStereo, std::uint8_t& rateCode, std::uint16_t& bitRate);

    const std::uint8_t* GetSoundData() const { return soundData.get(); }
    std::int32_t GetSoundDataLength() const { return soundDataLength; }
    const std::vector<std::uint8_t>& GetWavePreview() const { return wavePreview; }
    const std::vector<std::uint8_t>& GetPcmPreview() const { return pcmPreview; }
    const std::string& error() const { return m_error; }
    // What a sound stream reads of this sound (data not owned by the source).
    SoundStreamSource MakeStreamSource(int loops) const;

    std::string tempFilePath;
    SoundProgressCallback progressCallback = nullptr;
    std::intptr_t progressUserData = 0;
    double duration = 0.0;
    std::uint8_t soundFormat = kSoundNone;
    std::uint32_t sampleCount = 0;
    std::uint8_t is16Bit = 0;
    std::uint8_t isStereo = 0;
    std::uint8_t rateCode = 0;
    std::uint16_t bitRate = 0;
    std::uint8_t exportFormat = 2;
    std::uint8_t exportStereo = 0;
    std::uint8_t exportRateCode = 1;
    std::uint16_t exportBitRate = 32;
    std::string sourceName;
    // 0 fixed defaults, 1 keep the MP3 where possible, 2 the export fields.
    std::uint8_t exportMode = 0;

private:
    std::unique_ptr<std::uint8_t[]> soundData;
    std::int32_t soundDataLength = 0;
    std::vector<std::uint8_t> wavePreview;
    std::vector<std::uint8_t> pcmPreview;
    std::string m_error;
};

// The sound element of the use, or null.
CSoundElement* GetSoundElement(const CSoundInfo& info);
// Adds the use's sound to the encoder from SWF frame startFrame on, with the
// envelope its settings prepare; -1 when the use has no sound element.
int AddSoundInfo(CSoundStreamEncoder& encoder, const CSoundInfo& info, int startFrame);
