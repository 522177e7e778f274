#pragma once
// Timelines of movie clips, buttons and components: a stack of layers, each
// a contiguous run of key frames.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/core/geometry/point_list.h"
#include "Tessel/model/elements/key_frame.h"

class CActionElement;
class CByteReader;
class CByteWriter;
class CElement;
class CTimeline;

// Record: uint32 number, string name, bools visible, locked, mask, masked,
// uint32 key-frame count and the key frames, uint32 guide-path count and per
// path int32 point count and per point int32 kind, x, y.
//
// Invariant: the first key frame starts at 0 and each next one where the
// previous one ends.
class CLayer {
public:
    // With a non-zero initial length, one key frame (0, length).
    explicit CLayer(const std::string& name = std::string(), int initialLength = 0);
    virtual ~CLayer();
    CLayer(const CLayer&) = delete;
    CLayer& operator=(const CLayer&) = delete;

    virtual CByteWriter& Save(CByteWriter& writer) const;
    // Throws CByteReadError for a short or broken record.
    virtual void Load(CByteReader& reader);

    // The end of the last key frame; 0 without key frames.
    int GetFrameCount() const;
    // The key frame whose span holds the frame, or null.
    CKeyFrame* FindKeyFrame(int frame) const;
    // Index of the key frame in the list, or -1.
    int IndexOf(const CKeyFrame* keyFrame) const;
    // Starts from 0, each next one where the previous one ends.
    void RenumberKeyFrames();
    // The same from that key frame on, keeping its start.
    void RenumberFrom(const CKeyFrame* keyFrame);
    // Takes the key frame holding the frame out of the list (the caller owns
    // it) and renumbers; null when there is none.
    std::unique_ptr<CKeyFrame> RemoveKeyFrameAt(int frame);
    // Splits the key frame holding the frame so that one starts at it and
    // returns that one; null beyond the layer's end.
    CKeyFrame* SplitKeyFrameAt(int frame);
    // Puts the key frame at frame f: inside the layer it goes before the key
    // frame split off at f; beyond the end the last key frame is extended
    // (extend) or a gap key frame is added, then it is appended (its start
    // must already be f). Returns it.
    CKeyFrame* InsertKeyFrame(std::unique_ptr<CKeyFrame> keyFrame, int f, bool extend);
    void CollectFrameStates(std::vector<CPlacementFrame*>& out, int frame) const;
    void SetClipDepth(std::uint16_t clipDepth);
    // True when every key frame is empty.
    bool IsEmpty() const;
    void CollectUsedElements(std::vector<CElement*>& list) const;
    // Name, flags, cloned key frames and guide paths; no owner, number 0.
    std::unique_ptr<CLayer> Clone() const;
    // Destroys the key frames and guide paths.
    void Clear();

    std::string name;
    std::uint8_t visible = 1;
    std::uint8_t locked = 0;
    // This layer masks the masked layers below it.
    std::uint8_t mask = 0;
    // This layer is masked by the nearest mask layer above it.
    std::uint8_t masked = 0;
    std::vector<std::unique_ptr<CKeyFrame>> keyFrames;
    CTimeline* owner = nullptr;
    // The motion guides drawn on the layer.
    std::vector<std::unique_ptr<CPointList>> guidePaths;
    std::int32_t number = 0;
};

// Record (formats 1.61 and later): uint32 layer count and the layers, int32
// editor value 2, int32 editor value 1, int32 layer counter, uint32 flags,
// bool has init actions and the actions, two int32 vectors (uint32 count,
// values). Format 1.5: the layers, uint32 count and that many strings
// (ignored), editor value 1, counter, flags, init actions, the vectors.
class CTimeline {
public:
    // A button's timeline.
    static constexpr std::uint32_t kButtonTimeline = 0x80000000u;
    // A group's timeline.
    static constexpr std::uint32_t kGroupTimeline = 0x40000000u;

    CTimeline();
    virtual ~CTimeline();
    CTimeline(const CTimeline&) = delete;
    CTimeline& operator=(const CTimeline&) = delete;

    virtual CByteWriter& Save(CByteWriter& writer) const;
    // Replaces the layers. Throws CByteReadError for a short or broken record
    // or a format version without a timeline layout.
    virtual void Load(CByteReader& reader);

    // Appends at the bottom; the layer's number becomes the layer counter.
    CLayer* AddLayer(std::unique_ptr<CLayer> layer);
    // Inserts just above the existing layer (appends when it is not here).
    CLayer* InsertLayerBefore(const CLayer* existing, std::unique_ptr<CLayer> layer);
    // Inserts a masked layer below the mask layer "Mask Layer <maskNumber>";
    // false, with the layer left to the caller, when there is none.
    bool InsertMaskedLayer(std::unique_ptr<CLayer>& layer, int maskNumber);
    // Advances the layer counter and names "Layer <counter>".
    void MakeLayerName(std::string& out);
    // Exact, case-sensitive, top to bottom.
    CLayer* FindLayerByName(const std::string& text) const;
    // The largest layer frame count.
    std::uint16_t GetFrameCount() const;
    // Bottom layer first.
    void CollectFrameStates(std::vector<CPlacementFrame*>& out, int frame) const;
    // From the second layer down, the first key frame that starts at the
    // frame and has no sound in use.
    CKeyFrame* FindKeyFrameStartingAt(int frame) const;
    void CollectUsedElements(std::vector<CElement*>& list) const;
    // Cloned layers and init actions, editor value 1, counter, flags and
    // owner; editor value 2 back to -1; the int vectors are not copied.
    std::unique_ptr<CTimeline> Clone() const;

    // Index 0 is the top layer.
    std::vector<std::unique_ptr<CLayer>> layers;
    // Kept for the editor; carried through save, load and clone.
    std::int32_t editorValue1 = 0;
    std::int32_t editorValue2 = -1;
    std::int32_t layerCounter = 0;
    std::uint32_t flags = 0;
    // The movie clip, button or component holding the timeline; not owned.
    CElement* owner = nullptr;
    // The clip's initialisation actions (kind 4).
    std::unique_ptr<CActionElement> initActions;
    // Saved and restored as they are.
    std::vector<std::int32_t> vector1;
    std::vector<std::int32_t> vector2;
};

// The decimal number that starts at the first digit of the layer's name;
// -1 when the name holds no digit.
int ParseLayerNumber(const CLayer& layer);

// The word of default layer names.
extern const char* const kLayerWord;
// The word of mask layer names.
extern const char* const kMaskLayerWord;
