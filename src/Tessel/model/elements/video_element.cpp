/*
 * Stores an embedded video as encoded frames plus an optional sound, and fills it from a saved
 * record or an FLV file. Save and Load mirror each other field by field, with the sound part at
 * the end of the record. The sound and its use are two owned objects, and SetSound is where they
 * are joined, so Load and the FLV import build both completely before handing them over. Copies
 * carry the stream but not the sound.
 */
#include "Tessel/model/elements/video_element.h"

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/elements/load_checks.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/sound_info.h"

namespace {
constexpr std::uint32_t kSorensonCodec = 2;
}

CVideoElement::CVideoElement() {
    typeCode = ElementType::kVideo;
    CSerializeContext::StampElement(this);
}

// The sound's use holds a plain pointer to the sound element, so it goes first. Left to
// themselves, the members would be destroyed in reverse order of declaration, the sound element
// before its use.
CVideoElement::~CVideoElement() {
    soundInfo.reset();
    soundElement.reset();
}

// The old use is released before the old sound it points to. The new use is then linked to the
// sound owned here, replacing whatever pointer it came with.
void CVideoElement::SetSound(std::unique_ptr<CSoundInfo> info, std::unique_ptr<CSoundElement> sound) {
    soundInfo = std::move(info);
    soundElement = std::move(sound);
    if (soundInfo) soundInfo->sound = soundElement.get();
}

CByteWriter& CVideoElement::Save(CByteWriter& writer) const {
    CElement::Save(writer);
    writer.WriteUInt32(codecId);
    // The casts keep the bit pattern: a width of 40000 is written as -25536, and Load's cast back
    // to unsigned gives 40000 again.
    writer.WriteInt16(std::int16_t(width));
    writer.WriteInt16(std::int16_t(height));
    writer.WriteInt16(std::int16_t(frameCount));
    writer.WriteByte(videoFlags);
    writer.WriteUInt32(std::uint32_t(frames.size()));
    for (const auto& frame : frames) writer.AddBlob(frame.data(), frame.size());
    // Both halves are needed. With either missing, a 0 is written and the record ends there, which
    // is where Load stops too.
    const bool hasSound = soundInfo && soundElement;
    writer.WriteInt(hasSound ? soundInfo->useSound : 0);
    if (hasSound && soundInfo->useSound != 0) {
        soundElement->Save(writer);
        soundInfo->settings.Save(writer);
        writer.WriteBool(soundInfo->hasLoops);
        writer.WriteInt(soundInfo->loopCount);
    }
    return writer;
}

void CVideoElement::Load(CByteReader& reader) {
    CElement::Load(reader);
    reader.ReadUInt32(codecId);
    std::int16_t value = 0;
    reader.ReadInt16(value);
    width = std::uint16_t(value);
    reader.ReadInt16(value);
    height = std::uint16_t(value);
    reader.ReadInt16(value);
    frameCount = std::uint16_t(value);
    reader.ReadByte(videoFlags);
    std::uint32_t count = 0;
    reader.ReadUInt32(count);
    CheckCount(reader, count, 4, "video frames");
    frames.assign(count, {});
    for (auto& frame : frames) {
        std::unique_ptr<std::uint8_t[]> data;
        std::uint32_t length = 0;
        reader.ReadBlob(data, length);
        frame.assign(data.get(), data.get() + length);
    }
    // Comes before the early returns below, so a record without sound does not keep the element's
    // previous one.
    SetSound(nullptr, nullptr);
    // Records before format 2.4 end after the frames, and reading on would take bytes of whatever
    // follows.
    if (CSerializeContext::Instance()->CompareVersion(2, 4) < 0) return;
    std::int32_t use = 0;
    reader.ReadInt(use);
    if (use == 0) return;
    // Held locally until everything is read, so a throw frees both and leaves the element without
    // sound.
    auto info = std::make_unique<CSoundInfo>();
    auto sound = std::make_unique<CSoundElement>();
    info->useSound = use;
    sound->Load(reader);
    info->settings.Load(reader);
    reader.ReadBool(info->hasLoops);
    reader.ReadInt(info->loopCount);
    // The record stores the loops apart from the settings, so they are carried over to keep the
    // two in agreement: loops of 3 set the settings' count to 3 and raise the flag, while no loops
    // clear it.
    if (info->hasLoops) {
        info->settings.loopCount = std::uint16_t(info->loopCount);
        info->settings.infoFlags |= CSoundSettings::kHasLoops;
    } else {
        info->settings.infoFlags &= std::uint8_t(~CSoundSettings::kHasLoops);
    }
    SetSound(std::move(info), std::move(sound));
}

// Returns 1 for success and -1 for a target that is no video or a failed base copy. Copying onto
// itself succeeds without doing anything.
int CVideoElement::CopyTo(CElement* target) const {
    auto* video = dynamic_cast<CVideoElement*>(target);
    if (!video) return -1;
    if (video == this) return 1;
    if (CElement::CopyTo(video) != 1) return -1;
    video->codecId = codecId;
    video->width = width;
    video->height = height;
    video->frameCount = frameCount;
    video->videoFlags = videoFlags;
    video->frames = frames;
    return 1;
}

std::unique_ptr<CElement> CVideoElement::Clone() const {
    auto copy = std::make_unique<CVideoElement>();
    if (CopyTo(copy.get()) != 1) return nullptr;
    return copy;
}

// The whole frame list is passed on, as Sorenson H.263 frames can be coded as differences from
// earlier ones.
std::optional<VideoFrameBitmap> DecodeVideoFrameToDib(const CVideoElement& video, int index) {
    if (index < 0 || index >= int(video.frameCount)) return std::nullopt;
    return DecodeVideoFrameToDib(video.frames, index);
}

bool ReadFlvFile(const char* path, CVideoElement* video, FlvProgressCallback progress, void* userData,
                 std::string* message) {
    if (!video) return false;
    FlvContent content;
    FlvReadResult result = ReadFlvFile(path, content, progress, userData);
    if (message) *message = result.message;
    // Frames are added to those already present, and before the result is tested, so a read that
    // fails part way still leaves its frames here. Size, flags and frame count change only on
    // success.
    for (auto& frame : content.frames) video->frames.push_back(std::move(frame));
    if (content.codecId == kSorensonCodec) video->codecId = kSorensonCodec;
    if (!result.ok()) return false;
    video->width = content.width;
    video->height = content.height;
    video->videoFlags = content.streamFlags;
    // The count field has 16 bits, so 70000 frames are counted as 65535.
    video->frameCount = std::uint16_t(video->frames.size() < 0xFFFF ? video->frames.size() : 0xFFFF);
    if (content.mp3.empty()) return true;

    auto info = std::make_unique<CSoundInfo>();
    auto sound = std::make_unique<CSoundElement>();
    auto data = std::make_unique<std::uint8_t[]>(content.mp3.size());
    std::copy(content.mp3.begin(), content.mp3.end(), data.get());
    sound->SetDataPointer(std::move(data), std::int32_t(content.mp3.size()));
    info->useSound = CSoundInfo::kStreamSound;
    info->hasLoops = true;
    info->loopCount = 1;
    // Needs the data in place, and must run before the export format is set from the sample rate,
    // bit rate and channels.
    sound->AnalyzeData();
    sound->exportFormat = 2;
    sound->SetExportFormat(sound->GetSampleRateHz(), sound->bitRate, sound->isStereo != 0);
    video->SetSound(std::move(info), std::move(sound));
    return true;
}
