#pragma once
// What the movie-clip template sheet offers to edit inside a clip or button:
// the texts, shapes and key-frame sounds its timeline uses, nested clips and
// buttons walked too, each with the places it occurs. The instance page
// enables "Advanced..." only when something is found; the sheet lists the
// same entries. And the hook through which the instance page opens that
// sheet: the program installs it, nothing runs without one.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CElement;
class CInstance;
class CKeyFrame;
class CLayer;
class CPlacement;

struct CTemplatePlace {
    CLayer* layer = nullptr;
    // Counted from 0 within the layer.
    int keyFrame = 0;
    // Null for a sound's place.
    CPlacement* placement = nullptr;
};

struct CTemplateItem {
    // The text or shape element; for a sound, the sound element.
    CElement* element = nullptr;
    std::vector<CTemplatePlace> places;
    // Set by the sheet when it lists the entry.
    int number = 0;
    // Sounds: whether the walked element is a button.
    bool inButton = false;
};

struct CTemplateItems {
    std::vector<std::unique_ptr<CTemplateItem>> texts;
    std::vector<std::unique_ptr<CTemplateItem>> shapes;
    std::vector<std::unique_ptr<CTemplateItem>> sounds;
    // The sheet's running numbers, reset to 1 by every collection.
    int nextTextNumber = 1;
    int nextShapeNumber = 1;
    bool IsEmpty() const { return texts.empty() && shapes.empty() && sounds.empty(); }
    void Clear();
};

// Frees what was collected and walks the element's own timeline (a clip's
// or a button's; anything else gives nothing).
void CollectTemplateItems(CTemplateItems& out, const CElement* element);

// The instance page's "Advanced..." rule: not locked, a movie clip (0x600)
// or button (0x203), and something to edit inside.
bool CanEditTemplate(const CInstance* instance);

