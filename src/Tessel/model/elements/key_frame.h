#pragma once
// A key frame: a span of frames of one layer with its placements, label,
// frame actions, sound and motion-tween settings.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/sound_info.h"

class CActionElement;
class CByteReader;
class CByteWriter;
class CElement;
class CLayer;

// Record: uint32 flags, int16 first (start), int16 count (length), uint32
// placement count and the placements, string label, byte presence (1 frame
// actions, 2 sound), the frame actions when present, the sound record
// (always), four bytes tween position, tween scale, rotation mode, tween
// colour, five int32 rotation count and the four eases, two bools orient to
// path and follow guide path.
class CKeyFrame {
public:
    // Each placement keeps its own states.
    static constexpr std::uint32_t kStatic = 0x100;
    // The states are computed from this key frame to the next.
    static constexpr std::uint32_t kMotionTween = 0x200;
    // Set while a tween can be made.
    static constexpr std::uint32_t kCanTweenFlag = 0x2;
    // A placement was added through AddPlacementEx.
    static constexpr std::uint32_t kPlacementAdded = 0x1;

    enum RotationMode : std::uint8_t { kNoRotation = 0, kAutoRotation = 1, kClockwise = 2, kCounterClockwise = 3 };

    CKeyFrame(std::uint16_t start, std::uint16_t length);
    virtual ~CKeyFrame();
    CKeyFrame(const CKeyFrame&) = delete;
    CKeyFrame& operator=(const CKeyFrame&) = delete;

    // Writes the frames first .. first + count - 1 as a key frame of its
    // own (count clipped to the span's end).
    virtual CByteWriter& Save(CByteWriter& writer, int first, int count) const;
    virtual CByteWriter& SaveAll(CByteWriter& writer) const;
    // Throws CByteReadError for a short or broken record.
    virtual void Load(CByteReader& reader);

    // Makes a placement of the element with one shared state for the span;
    // appended when atEnd, else put first. filters may be null.
    CPlacement* AddPlacementEx(CElement* element, const CMatrix& matrix, const CCxform& cxform, std::uint16_t ratio,
                               const std::vector<std::unique_ptr<CFilter>>* filters, bool atEnd);
    // Appends.
    CPlacement* AddPlacement(CElement* element, const CMatrix& matrix, const CCxform& cxform, std::uint16_t ratio,
                             const std::vector<std::unique_ptr<CFilter>>* filters);
    // Puts the placement first.
    CPlacement* AddPlacement(CElement* element, const CMatrix& matrix, const CCxform& cxform, std::uint16_t ratio);

    // When the frame is inside the span, appends each placement's state of
    // that frame.
    void CollectFrameStates(std::vector<CPlacementFrame*>& out, int frame) const;
    // No placement, no frame actions, no sound in use and no label.
    bool IsEmpty() const;
    // Resizes every placement, renumbers the following key frames and
    // computes a motion tween again.
    void SetLength(int length);
    void SetClipDepth(std::uint16_t clipDepth);
    // Each placement's element and the sound, once each.
    void CollectUsedElements(std::vector<CElement*>& list) const;
    // The sound element of the first placed video that has a sound setting;
    // null when no placed video has one.
    CElement* FindVideoSound() const;
    // Same span, flags, label, tween settings; cloned placements, frame
    // actions and sound; no owner layer.
    std::unique_ptr<CKeyFrame> Clone() const;

    // Motion tweening.
    // True when the next key frame starts at this one's end and places the
    // same elements in the same order.
    bool CanTween() const;
    // Marks the key frame as a motion tween and computes its states.
    void CreateMotionTween();
    void TweenPlacement(CPlacement& p, const CPlacement& q);
    void TweenMatrix(CPlacement& p, const CPlacement& q);
    void TweenColor(CPlacement& p, const CPlacement& q);
    // The key frame that starts where this one ends, or null.
    CKeyFrame* GetNextKeyFrame() const;

    std::uint32_t flags = kStatic | kCanTweenFlag;
    std::uint16_t start = 0;
    std::uint16_t length = 0;
    // Stacking order within the layer, first = lowest.
    std::vector<std::unique_ptr<CPlacement>> placements;
    CLayer* owner = nullptr;
    std::string label;
    std::unique_ptr<CActionElement> frameActions;
    std::unique_ptr<CSoundInfo> sound;
    std::uint8_t tweenPosition = 1;
    std::uint8_t tweenScale = 1;
    std::uint8_t rotationMode = kAutoRotation;
    std::uint8_t tweenColor = 1;
    std::int32_t rotationCount = 0;
    // -100 (slow start) .. 0 (linear) .. 100 (slow end).
    std::int32_t positionEase = 0;
    std::int32_t scaleEase = 0;
    std::int32_t rotationEase = 0;
    std::int32_t colorEase = 0;
    bool orientToPath = false;
    bool followGuidePath = true;
};
