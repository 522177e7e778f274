#pragma once
// The video element: an embedded video as the encoded frames of an SWF video
// stream (Sorenson H.263), optionally with its own sound, which the element
// owns together with the sound's use.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tessel/model/elements/element.h"
#include "Tessel/model/video/flv_reader.h"
#include "Tessel/model/video/video_decoder.h"

class CSoundElement;
class CSoundInfo;

// Record after the CElement part: uint32 codec id, int16 width, height and
// frame count, byte flags, uint32 n and n deferred blobs (the frames); from
// format 2.4 on, int32 use of the sound (0 for none) and, when not 0, the
// sound element's whole record, its settings, bool has loops, int32 loops.
class CVideoElement : public CAssetElement {
public:
    CVideoElement();
    ~CVideoElement() override;

    CByteWriter& Save(CByteWriter& writer) const override;
    void Load(CByteReader& reader) override;
    // The stream fields and copies of the frames; the target's sound stays.
    int CopyTo(CElement* target) const override;
    // Frames without the sound.
    std::unique_ptr<CElement> Clone() const override;

    // Gives the element a sound of its own (both may be null).
    void SetSound(std::unique_ptr<CSoundInfo> info, std::unique_ptr<CSoundElement> sound);
    CSoundInfo* GetSoundInfo() const { return soundInfo.get(); }
    CSoundElement* GetSoundElement() const { return soundElement.get(); }

    std::uint32_t codecId = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t frameCount = 0;
    std::uint8_t videoFlags = 0;
    std::vector<std::vector<std::uint8_t>> frames;

private:
    std::unique_ptr<CSoundInfo> soundInfo;
    std::unique_ptr<CSoundElement> soundElement;
};

// Frame index of the element decoded into a bottom-up 32-bit picture;
// nullopt for an index at or past the frame count or a frame that cannot be
// decoded.
std::optional<VideoFrameBitmap> DecodeVideoFrameToDib(const CVideoElement& video, int index);

// Reads an FLV file into the element: its frames and, when the read
// succeeds, its MP3 audio as the video's sound. False for a video codec
// other than Sorenson H.263, a cancel or a file error; message then holds
// the text to show (empty for a cancel).
bool ReadFlvFile(const char* path, CVideoElement* video, FlvProgressCallback progress, void* userData,
                 std::string* message = nullptr);
