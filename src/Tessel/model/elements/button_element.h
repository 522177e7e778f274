#pragma once
// Button elements (kind 0x203): a timeline of four one-frame states (Up,
// Over, Down, Hit) with the button's condition actions, also read from
// DefineButton and DefineButton2 tags.
//
// Record (after the element base): bool isButton2, then the timeline.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/core/geometry/filters.h"
#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/timeline.h"

class CButtonElement : public CElement {
public:
    // The state frames.
    static constexpr int kUpFrame = 0;
    static constexpr int kOverFrame = 1;
    static constexpr int kDownFrame = 2;
    static constexpr int kHitFrame = 3;

    // One layer with four key frames of one frame each.
    CButtonElement();
    ~CButtonElement() override;

    CByteWriter& Save(CByteWriter& writer) const override;
    void Load(CByteReader& reader) override;
    // The timeline is copied, the actions cloned.
    int CopyTo(CElement* target) const override;
    std::unique_ptr<CElement> Clone() const override;
    // The elements the timeline places.
    void CollectUsedElements(std::vector<CElement*>& list) const override;

    // Reads the whole DefineButton (7) or DefineButton2 (34) tag held in the
    // raw data; other tag codes do nothing. Characters are looked up in the
    // serialization context's library; reads never leave the raw data.
    void ReadSwf(int swfVersion);

    std::unique_ptr<CTimeline> timeline;
    // The condition actions read from SWF; not saved.
    std::unique_ptr<CActionElement> actions;
    bool isButton2 = false;

private:
    void SetTimeline(std::unique_ptr<CTimeline> newTimeline);
    CLayer* LayerForDepth(int depth);
    void ReadButtonRecord(std::uint8_t flags, bool withCxform);
    void AddActionBlock(std::uint32_t conditions, std::int32_t length, int swfVersion);

    // The word of layer names ("Layer"), while ReadSwf runs.
    std::string m_layerWord;
};
