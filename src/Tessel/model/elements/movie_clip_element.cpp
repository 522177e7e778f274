/*
 * Implements a library element that carries its own timeline. The clip holds the timeline alone
 * and is recorded as its owner, so replacements go through SetTimeline, which renews that link.
 * Loading and copying both run the base element's part first and then install a new timeline. Most
 * methods use the timeline without a null check, which holds because it is created in the
 * constructor and SetTimeline never leaves it empty.
 */
#include "Tessel/model/elements/movie_clip_element.h"

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/serialize_context.h"

CMovieClipElement::CMovieClipElement() : timeline(std::make_unique<CTimeline>()) {
    typeCode = ElementType::kMovieClip;
    timeline->owner = this;
    CSerializeContext::StampElement(this);
}

// Delegates first, so the timeline and its owner link exist before the layer is added.
CMovieClipElement::CMovieClipElement(CElement* element, const CMatrix& m, const CCxform& c) : CMovieClipElement() {
    std::string layerName;
    timeline->MakeLayerName(layerName);
    CLayer* layer = timeline->AddLayer(std::make_unique<CLayer>(layerName, 1));
    // Drops the translation, so the element's origin coincides with the clip's origin.
    CMatrix linear = m;
    linear.translateX = 0;
    linear.translateY = 0;
    layer->keyFrames.front()->AddPlacement(element, linear, c, 0);
}

CMovieClipElement::~CMovieClipElement() {
    // The timeline goes first: its placements leave their elements' users
    // while this element is still whole.
    timeline.reset();
}

CByteWriter& CMovieClipElement::Save(CByteWriter& writer) const {
    CElement::Save(writer);
    timeline->Save(writer);
    writer.WriteString(secondName);
    writer.WriteBool(isGroup);
    writer.WriteBool(reservedFlag);
    return writer;
}

// Reads in exactly the order Save writes. A fresh timeline is installed first, so nothing of the
// old one remains and the owner is set while the record is read.
void CMovieClipElement::Load(CByteReader& reader) {
    CElement::Load(reader);
    SetTimeline(std::make_unique<CTimeline>());
    timeline->Load(reader);
    reader.ReadString(secondName);
    reader.ReadBool(isGroup);
    reader.ReadBool(reservedFlag);
}

// Returns 1 on success, also for copying onto itself, and -1 when the target is no movie clip or
// the base copy fails. The target gets a clone of the timeline, not a shared one.
int CMovieClipElement::CopyTo(CElement* target) const {
    auto* clip = dynamic_cast<CMovieClipElement*>(target);
    if (!clip) return -1;
    if (clip == this) return 1;
    if (CElement::CopyTo(clip) != 1) return -1;
    clip->SetTimeline(timeline->Clone());
    clip->secondName = secondName;
    clip->isGroup = isGroup;
    clip->reservedFlag = reservedFlag;
    return 1;
}

std::unique_ptr<CElement> CMovieClipElement::Clone() const {
    auto copy = std::make_unique<CMovieClipElement>();
    if (CopyTo(copy.get()) != 1) return nullptr;
    return copy;
}

void CMovieClipElement::CollectUsedElements(std::vector<CElement*>& list) const {
    timeline->CollectUsedElements(list);
}

// The result points into the stored blocks, so it is valid only while that list is unchanged.
const CActionBlock* CMovieClipElement::FindInitBlock() const {
    if (!timeline->initActions) return nullptr;
    for (const CActionBlock& block : timeline->initActions->storedBlocks)
        if (block.initMarker) return &block;
    return nullptr;
}

// Null gives an empty timeline instead of none. The previous timeline is destroyed here, and
// pointers into it with it.
void CMovieClipElement::SetTimeline(std::unique_ptr<CTimeline> newTimeline) {
    timeline = newTimeline ? std::move(newTimeline) : std::make_unique<CTimeline>();
    timeline->owner = this;
}
