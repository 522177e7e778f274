#pragma once
// The movie-clip element (kind 0x600, also 0x601): a symbol with its own
// timeline. The component element (kind 0x700) derives from it.

#include <memory>
#include <string>
#include <vector>

#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/timeline.h"

struct CActionBlock;

// Record: the base record, the timeline record, string second name, bool
// is group, bool reserved flag.
class CMovieClipElement : public CElement {
public:
    // Type code 0x600 and an empty timeline owned by the clip.
    CMovieClipElement();
    // Wraps one element: a layer with one key frame of length 1 placing the
    // element with the matrix's linear part (no translation) and the colour
    // transform.
    CMovieClipElement(CElement* element, const CMatrix& matrix, const CCxform& cxform);
    ~CMovieClipElement() override;

    CByteWriter& Save(CByteWriter& writer) const override;
    // Throws CByteReadError for a short or broken record.
    void Load(CByteReader& reader) override;
    int CopyTo(CElement* target) const override;
    std::unique_ptr<CElement> Clone() const override;
    // The elements placed directly on the timeline and its key-frame sounds.
    void CollectUsedElements(std::vector<CElement*>& list) const override;

    // The first stored block of the init actions with the initialisation
    // marker, or null.
    const CActionBlock* FindInitBlock() const;

    CTimeline* GetTimeline() const { return timeline.get(); }
    // Replaces the timeline; the clip becomes its owner.
    void SetTimeline(std::unique_ptr<CTimeline> newTimeline);

    std::unique_ptr<CTimeline> timeline;
    // Saved, loaded and copied; read by nothing else.
    std::string secondName;
    // A clip that holds a group.
    bool isGroup = false;
    // Saved, loaded and copied; read by nothing else.
    bool reservedFlag = false;
};

// The component element, for the users of this header that place components.
#include "Tessel/model/elements/component_element.h"  // IWYU pragma: export
