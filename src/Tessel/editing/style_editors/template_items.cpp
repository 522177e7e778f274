/*
 * Gathers the texts, shapes and key-frame sounds reachable from a clip's or button's timeline, one
 * entry per element with the places that use it. CollectTemplateItems clears the result and starts
 * Walk, which descends through nested clips and buttons and files its finds through EntryFor.
 * CanEditTemplate runs the same collection into a temporary result just to learn whether it is
 * empty.
 */
#include "Tessel/editing/style_editors/template_items.h"

#include <set>
#include <utility>

#include "Tessel/model/document/instance.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/elements/timeline.h"

namespace {


// The type code alone picks the class for the static_cast, so it must agree with the object's real
// class. Codes 0x600 to 0x6FF count as clips.
const CTimeline* TimelineOf(const CElement* element) {
    if (!element) return nullptr;
    if (element->typeCode == ElementType::kButton)
        return static_cast<const CButtonElement*>(element)->timeline.get();
    if ((element->typeCode & 0xFF00) == 0x600) return static_cast<const CMovieClipElement*>(element)->timeline.get();
    return nullptr;
}

// Searches by element address and appends when there is no match. The list holds pointers, so the
// returned reference stays good when the list grows.
CTemplateItem& EntryFor(std::vector<std::unique_ptr<CTemplateItem>>& list, CElement* element) {
    for (auto& item : list)
        if (item->element == element) return *item;
    list.push_back(std::make_unique<CTemplateItem>());
    list.back()->element = element;
    return *list.back();
}

void Walk(CTemplateItems& out, const CElement* element, std::set<const CElement*>& walking) {
    const CTimeline* timeline = TimelineOf(element);
    // A clip that places itself, directly or not, is walked once.
    if (!timeline || !walking.insert(element).second) return;
    const bool button = element->typeCode == ElementType::kButton;
    for (const auto& layer : timeline->layers) {
        if (!layer) continue;
        for (std::size_t k = 0; k < layer->keyFrames.size(); ++k) {
            CKeyFrame* frame = layer->keyFrames[k].get();
            if (!frame) continue;
            // Skipped null key frames still count, so the index stays the position in the layer.
            const int index = static_cast<int>(k);
            if (frame->sound && frame->sound->sound) {
                CTemplateItem& entry = EntryFor(out.sounds, frame->sound->sound);
                // The first place found settles inButton; later uses of the same sound don't
                // change it.
                if (entry.places.empty()) entry.inButton = button;
                entry.places.push_back({layer.get(), index, nullptr});
            }
            for (const auto& placement : frame->placements) {
                CElement* placed = placement ? placement->GetElement() : nullptr;
                if (!placed) continue;
                if (placed->typeCode == ElementType::kText) {
                    EntryFor(out.texts, placed).places.push_back({layer.get(), index, placement.get()});
                } else if (placed->typeCode == ElementType::kShape) {
                    EntryFor(out.shapes, placed).places.push_back({layer.get(), index, placement.get()});
                } else if ((placed->typeCode & 0xFF00) == 0x600 || placed->typeCode == ElementType::kButton) {
                    Walk(out, placed, walking);
                }
            }
        }
    }
    // The set holds only the current path. A clip placed twice side by side is therefore walked
    // twice and its contents list both visits; only nesting within itself is stopped.
    walking.erase(element);
}

}  // namespace

void CTemplateItems::Clear() {
    texts.clear();
    shapes.clear();
    sounds.clear();
    nextTextNumber = 1;
    nextShapeNumber = 1;
}

void CollectTemplateItems(CTemplateItems& out, const CElement* element) {
    out.Clear();
    std::set<const CElement*> walking;
    Walk(out, element, walking);
}

bool CanEditTemplate(const CInstance* instance) {
    if (!instance || instance->locked) return false;
    const CElement* element = instance->element;
    // The instance's own element needs exactly 0x600, while Walk accepts the whole 0x6xx range for
    // nested clips.
    if (!element || (element->typeCode != 0x600 && element->typeCode != ElementType::kButton)) return false;
    CTemplateItems items;
    CollectTemplateItems(items, element);
    return !items.IsEmpty();
}
