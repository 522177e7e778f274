/*
 * Saves, loads, copies and edits one span of a layer's frames together with its placements,
 * actions, sound and tween settings. Callers pass absolute frame numbers, while placements index
 * their states from the start of the span, so methods subtract start before passing a frame on.
 * Each placement holds states for the span's length, which is why a change of length goes through
 * SetLength. Finding the next key frame, and with it the tween check, works through the owner
 * layer and finds nothing without one.
 */
#include "Tessel/model/elements/key_frame.h"

#include <algorithm>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/load_checks.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/model/elements/video_element.h"

namespace {

// The shortest placement record (older layout, no clip actions, no state).
constexpr std::size_t kMinPlacementRecord = 2 + 2 + 4 + 2 + 1 + 4 + 4 + 4 + 4 + 4;

constexpr std::uint8_t kHasFrameActions = 1;
constexpr std::uint8_t kHasSound = 2;

// Skips null and keeps first-seen order. Entries already in the list count as seen, so one list
// can gather from several key frames.
void AddOnce(std::vector<CElement*>& list, CElement* element) {
    if (element && std::find(list.begin(), list.end(), element) == list.end()) list.push_back(element);
}

}  // namespace

// A new key frame always has a sound object, so a non-null sound does not mean that a sound is
// used.
CKeyFrame::CKeyFrame(std::uint16_t start, std::uint16_t length)
    : start(start), length(length), sound(std::make_unique<CSoundInfo>()) {}

CKeyFrame::~CKeyFrame() = default;

CByteWriter& CKeyFrame::Save(CByteWriter& writer, int first, int count) const {
    // With start 10, length 5, first 12 and count 9, the limit is 10 + 5 - 12 = 3, so three frames
    // are written and placements save from their index 2. first must not lie beyond the span's
    // end, as std::clamp needs an upper limit of at least 0.
    count = std::clamp(count, 0, int(start) + int(length) - first);
    writer.WriteUInt32(flags);
    writer.WriteInt16(static_cast<std::int16_t>(first));
    writer.WriteInt16(static_cast<std::int16_t>(count));
    writer.WriteUInt32(static_cast<std::uint32_t>(placements.size()));
    for (const auto& placement : placements) placement->Save(writer, first - start, count);
    writer.WriteString(label);
    writer.WriteByte(static_cast<std::uint8_t>((frameActions ? kHasFrameActions : 0) | (sound ? kHasSound : 0)));
    if (frameActions) frameActions->Save(writer);
    if (sound) {
        sound->Save(writer);
    } else {
        // Load reads a sound record in every case, so a default one fills the place; without it
        // the tween bytes would be read as sound.
        CSoundInfo().Save(writer);
    }
    writer.WriteByte(tweenPosition).WriteByte(tweenScale).WriteByte(rotationMode).WriteByte(tweenColor);
    writer.WriteInt(rotationCount).WriteInt(positionEase).WriteInt(scaleEase).WriteInt(rotationEase).WriteInt(colorEase);
    writer.WriteBool(orientToPath).WriteBool(followGuidePath);
    return writer;
}

CByteWriter& CKeyFrame::SaveAll(CByteWriter& writer) const { return Save(writer, start, length); }

void CKeyFrame::Load(CByteReader& reader) {
    reader.ReadUInt32(flags);
    std::int16_t value = 0;
    reader.ReadInt16(value);
    // The cast back to unsigned restores values above 32767: 40000 is stored as -25536 and becomes
    // 40000 again.
    start = static_cast<std::uint16_t>(value);
    reader.ReadInt16(value);
    length = static_cast<std::uint16_t>(value);
    std::uint32_t count = 0;
    reader.ReadUInt32(count);
    // Rejects a count that the remaining bytes cannot hold before any placement is made.
    CheckCount(reader, count, kMinPlacementRecord, "placements");
    placements.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<CPlacement> placement = g_placementFactory->Create();
        placement->owner = this;
        placement->Load(reader);
        placements.push_back(std::move(placement));
    }
    reader.ReadString(label);
    std::uint8_t presence = 0;
    reader.ReadByte(presence);
    // Drops actions from before the load, since a record without the presence bit would otherwise
    // leave them in place.
    frameActions.reset();
    if (presence & kHasFrameActions) {
        auto actions = std::make_unique<CActionElement>();
        actions->Load(reader);
        frameActions = std::move(actions);
    }
    // The sound record is there whatever the presence byte says.
    auto soundInfo = std::make_unique<CSoundInfo>();
    soundInfo->Load(reader);
    sound = std::move(soundInfo);
    reader.ReadByte(tweenPosition).ReadByte(tweenScale).ReadByte(rotationMode).ReadByte(tweenColor);
    reader.ReadInt(rotationCount).ReadInt(positionEase).ReadInt(scaleEase).ReadInt(rotationEase).ReadInt(colorEase);
    reader.ReadBool(orientToPath).ReadBool(followGuidePath);
}

CPlacement* CKeyFrame::AddPlacementEx(CElement* element, const CMatrix& matrix, const CCxform& cxform,
                                      std::uint16_t ratio, const std::vector<std::unique_ptr<CFilter>>* filters,
                                      bool atEnd) {
    flags |= kPlacementAdded;
    std::unique_ptr<CPlacement> placement = g_placementFactory->Create();
    placement->SetElement(element);
    placement->SetCxformMode(cxform);
    auto state = std::make_unique<CPlacementFrame>(matrix, cxform, ratio);
    // The state gets clones, so the caller keeps its own filters; null entries are left out.
    if (filters)
        for (const auto& filter : *filters)
            if (filter) state->filters.push_back(filter->Clone());
    placement->SetFrames(std::move(state), length, false);
    placement->owner = this;
    CPlacement* added = placement.get();
    if (atEnd) {
        placements.push_back(std::move(placement));
    } else {
        // The front is the lowest place in the stacking order, so every existing placement moves
        // up by one index.
        placements.insert(placements.begin(), std::move(placement));
    }
    return added;
}

CPlacement* CKeyFrame::AddPlacement(CElement* element, const CMatrix& matrix, const CCxform& cxform,
                                    std::uint16_t ratio, const std::vector<std::unique_ptr<CFilter>>* filters) {
    return AddPlacementEx(element, matrix, cxform, ratio, filters, true);
}

// Not the same as passing null filters to the other overload, which appends instead.
CPlacement* CKeyFrame::AddPlacement(CElement* element, const CMatrix& matrix, const CCxform& cxform,
                                    std::uint16_t ratio) {
    return AddPlacementEx(element, matrix, cxform, ratio, nullptr, false);
}

void CKeyFrame::CollectFrameStates(std::vector<CPlacementFrame*>& out, int frame) const {
    // With start 10 and length 5, frames 10 to 14 pass and become placement indexes 0 to 4. out is
    // added to, not cleared, and a placement without a state adds nothing.
    if (frame < start || frame >= int(start) + int(length)) return;
    for (const auto& placement : placements)
        if (CPlacementFrame* state = placement->GetFrame(frame - start)) out.push_back(state);
}

bool CKeyFrame::IsEmpty() const {
    // The sound object usually exists, so its setting decides whether it counts as content.
    const bool soundInUse = sound && sound->useSound != CSoundInfo::kNoSound;
    return placements.empty() && !frameActions && !soundInUse && label.empty();
}

void CKeyFrame::SetLength(int newLength) {
    newLength = std::clamp(newLength, 0, 0xFFFF);
    if (newLength == length) return;
    for (const auto& placement : placements) placement->SetFrameCount(newLength);
    length = static_cast<std::uint16_t>(newLength);
    // The following key frames must be renumbered before the tween is computed, because the next
    // one is found by its start. Growing from start 10, length 5 to length 8 moves the end from 15
    // to 18, and the neighbour must start at 18 by then.
    if (owner) owner->RenumberFrom(this);
    if ((flags & kMotionTween) && !(flags & kStatic)) CreateMotionTween();
}

void CKeyFrame::SetClipDepth(std::uint16_t clipDepth) {
    for (const auto& placement : placements) placement->clipDepth = clipDepth;
}

void CKeyFrame::CollectUsedElements(std::vector<CElement*>& list) const {
    for (const auto& placement : placements) AddOnce(list, placement->GetElement());
    // The sound element is listed whatever useSound says.
    if (sound) AddOnce(list, sound->sound);
}

CElement* CKeyFrame::FindVideoSound() const {
    for (const auto& placement : placements) {
        CElement* element = placement->GetElement();
        if (!element || !element->IsKindOf(ElementType::kVideo)) continue;
        auto* video = dynamic_cast<CVideoElement*>(element);
        // The first video with a sound setting decides, even if its sound is null; later videos
        // are not looked at.
        if (video && video->GetSoundInfo()) return video->GetSoundInfo()->sound;
    }
    return nullptr;
}

std::unique_ptr<CKeyFrame> CKeyFrame::Clone() const {
    auto copy = std::make_unique<CKeyFrame>(start, length);
    copy->flags = flags;
    for (const auto& placement : placements) {
        std::unique_ptr<CPlacement> clone = placement->Clone();
        // Clones must point to the copy, not to the key frame they were cloned from.
        clone->owner = copy.get();
        copy->placements.push_back(std::move(clone));
    }
    copy->label = label;
    copy->frameActions = frameActions ? frameActions->CloneAction() : nullptr;
    // Also replaces the default sound made by the constructor, so a null sound stays null in the
    // copy.
    copy->sound = sound ? sound->Clone() : nullptr;
    copy->tweenPosition = tweenPosition;
    copy->tweenScale = tweenScale;
    copy->rotationMode = rotationMode;
    copy->tweenColor = tweenColor;
    copy->rotationCount = rotationCount;
    copy->positionEase = positionEase;
    copy->scaleEase = scaleEase;
    copy->rotationEase = rotationEase;
    copy->colorEase = colorEase;
    copy->orientToPath = orientToPath;
    copy->followGuidePath = followGuidePath;
    return copy;
}

CKeyFrame* CKeyFrame::GetNextKeyFrame() const {
    if (!owner) return nullptr;
    // The search goes by start frame, not by list position. Leaving out this key frame matters at
    // length 0, where its end equals its own start.
    const int end = int(start) + int(length);
    for (const auto& keyFrame : owner->keyFrames)
        if (keyFrame.get() != this && keyFrame->start == end) return keyFrame.get();
    return nullptr;
}

bool CKeyFrame::CanTween() const {
    const CKeyFrame* next = GetNextKeyFrame();
    // Equal sizes also keep the index loop within both lists. Elements are compared by pointer and
    // position, so A, B against B, A fails, while two key frames without placements pass.
    if (!next || next->placements.size() != placements.size()) return false;
    for (std::size_t i = 0; i < placements.size(); ++i)
        if (placements[i]->GetElement() != next->placements[i]->GetElement()) return false;
    return true;
}
