/*
 * Builds a fixed library of three clips from the bottom up, because a placement needs a pointer to
 * an element that already exists: the leaf first, then a clip that places the leaf, then one that
 * places both. Each clip is filled while a local unique_ptr owns it and is then moved into the
 * library, whose returned raw pointer serves the later placements. MakeActions supplies the action
 * elements on the way, and FindSharedPlacement searches a finished library for a placement with a
 * shared state.
 */
#pragma once
// A library that uses every record of the symbol model: nested clips, a
// motion tween with a guide path, frame, clip and init actions, a shared
// placement, sound settings with an envelope, and an older-layout-free
// timeline with editor values and int vectors.

#include <memory>
#include <string>

#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"

namespace elements_test {

// Wraps the code in one stored block of a new action element and sets the block's extra fields
// from the kind: 65 as value byte for clip events and otherwise 0, and the init marker for init
// actions alone. The source text is kept beside the code and is not compiled from or checked
// against it.
inline std::unique_ptr<CActionElement> MakeActions(std::uint8_t kind, std::vector<std::uint8_t> code,
                                                   std::uint32_t conditions, const std::string& source) {
    auto actions = std::make_unique<CActionElement>();
    actions->actionKind = kind;
    actions->compiled = false;
    CActionBlock block;
    block.code = std::move(code);
    block.conditions = conditions;
    block.valueByte = kind == CActionElement::kClipEvent ? 65 : 0;
    block.initMarker = kind == CActionElement::kInit;
    actions->storedBlocks.push_back(block);
    actions->sourceText = source;
    return actions;
}

// The character ids are fixed at 1, 2 and 3, so the function is meant for a library that does not
// already use them.
inline void BuildRichLibrary(CLibrary& library) {
    auto leaf = std::make_unique<CMovieClipElement>();
    leaf->name = "leaf";
    leaf->characterId = 1;
    // One string serves every MakeLayerName call; each call overwrites it just before the next
    // layer is made.
    std::string layerName;
    leaf->timeline->MakeLayerName(layerName);
    CLayer* leafLayer = leaf->timeline->AddLayer(std::make_unique<CLayer>(layerName, 2));
    leafLayer->keyFrames[0]->frameActions = MakeActions(CActionElement::kFrame, {0x07, 0x00}, 0, "stop();");
    leafLayer->keyFrames[0]->label = "start";
    auto handler = std::make_unique<CEventHandlerAction>(CEventHandlerAction::kFrameEvents);
    auto go = std::make_unique<CGotoAction>();
    go->frame = 2;
    go->label = "again";
    handler->InsertChild(std::move(go), false, nullptr);
    leafLayer->keyFrames[0]->frameActions->eventHandlers.push_back(std::move(handler));
    // The move leaves the unique_ptr empty, so from here on the clip is reached through the
    // returned pointer, which stays owned by the library.
    CElement* leafElement = library.Add(std::move(leaf), true);

    auto mid = std::make_unique<CMovieClipElement>();
    mid->name = "mid";
    mid->characterId = 2;
    mid->linkageKind = 1;
    mid->linkageIdentifier = "MidClip";
    mid->timeline->MakeLayerName(layerName);
    CLayer* moving = mid->timeline->AddLayer(std::make_unique<CLayer>(layerName, 0));
    // The two spans cover frames 0 to 9 and 10 to 14. That makes 15 frames, the same length as the
    // second layer below.
    CKeyFrame* from = moving->InsertKeyFrame(std::make_unique<CKeyFrame>(0, 10), 0, false);
    CCxform start;
    CCxform end;
    end.alphaMul = 0.25f;
    end.redAdd = 40;
    CPlacement* p = from->AddPlacement(leafElement, CMatrix(1.0f, 1.0f, 0.0f, 0.0f, 100, 100), start, 0, nullptr);
    p->pointX = 50;
    p->pointY = -25;
    CKeyFrame* to = moving->InsertKeyFrame(std::make_unique<CKeyFrame>(10, 5), 10, false);
    to->AddPlacement(leafElement, CMatrix(2.0f, 0.5f, 0.3f, -0.2f, 2000, 900), end, 0, nullptr);
    auto path = std::make_unique<CPointList>();
    const int points[][3] = {{3, 150, 75}, {4, 1200, -600}, {3, 2100, 900}};
    for (const auto& point : points) {
        auto* node = new CPointList::Node;
        node->kind = point[0];
        node->x = point[1];
        node->y = point[2];
        // Inserting after the current last node keeps the points in array order; the first one
        // goes into an empty list.
        path->InsertAfter(node, path->Last());
    }
    moving->guidePaths.push_back(std::move(path));
    from->rotationMode = CKeyFrame::kClockwise;
    from->rotationCount = 1;
    from->colorEase = 50;
    from->positionEase = -30;
    from->orientToPath = true;
    // The call takes no arguments, so the second key frame, the guide path, the easing and the
    // rotation are all set before it. Moving it up would create the tween from an unfinished
    // setup.
    from->CreateMotionTween();

    mid->timeline->MakeLayerName(layerName);
    CLayer* still = mid->timeline->AddLayer(std::make_unique<CLayer>(layerName, 15));
    still->mask = 1;
    CKeyFrame* steady = still->keyFrames[0].get();
    CCxform tinted;
    // Equal colour multipliers with untouched alpha make a tint by the rules of SetCxformMode: the
    // amount is 0.5 and the red is 100 / 0.5 = 200.
    tinted.redMul = tinted.greenMul = tinted.blueMul = 0.5f;
    tinted.redAdd = 100;
    CPlacement* shared = steady->AddPlacement(leafElement, CMatrix(1.0f, 1.0f, 0.0f, 0.0f, -40, 60), tinted, 3);
    shared->instanceName = "inst";
    shared->clipActions = MakeActions(CActionElement::kClipEvent, {0x06, 0x00}, 0x20000, "onClipEvent(keyDown){play();}");
    auto clipHandler = std::make_unique<CEventHandlerAction>(CEventHandlerAction::kClipEvents);
    clipHandler->events = {CEventHandlerAction::kEnterFrame, CEventHandlerAction::kLoad};
    clipHandler->InsertChild(std::make_unique<CPlayAction>(), false, nullptr);
    shared->clipActions->eventHandlers.push_back(std::move(clipHandler));
    steady->sound->useSound = CSoundInfo::kStreamSound;
    steady->sound->hasLoops = true;
    // The loop count is stored twice, in the sound info and in its settings, and each has its own
    // flag for it. The values are kept equal so that the two agree.
    steady->sound->loopCount = 3;
    steady->sound->settings.loopCount = 3;
    steady->sound->settings.infoFlags = CSoundSettings::kHasLoops;
    steady->sound->settings.effect = CSoundSettings::kCustom;
    steady->sound->settings.envelopePoints.push_back({0, 0, 32768});
    // Between the two envelope points the second value rises from 0 to 32768 while the third falls
    // by the same amount, so mixing them up would be noticed.
    steady->sound->settings.envelopePoints.push_back({44100, 32768, 0});
    steady->label = "steady";
    // The init kind sets the marker on the stored block, which is what FindInitBlock of a clip
    // looks for.
    mid->timeline->initActions = MakeActions(CActionElement::kInit, {0x96, 0x01, 0x00, 0x00, 0x00}, 0, "#initclip");
    mid->timeline->vector1 = {1, -2, 3};
    mid->timeline->vector2 = {7};
    mid->timeline->editorValue1 = 5;
    mid->timeline->editorValue2 = 2;
    CElement* midElement = library.Add(std::move(mid), true);

    auto top = std::make_unique<CMovieClipElement>();
    top->name = "top";
    top->characterId = 3;
    top->secondName = "second";
    top->isGroup = true;
    top->reservedFlag = true;
    top->timeline->flags = CTimeline::kGroupTimeline;
    top->timeline->MakeLayerName(layerName);
    CLayer* layer = top->timeline->AddLayer(std::make_unique<CLayer>(layerName, 4));
    layer->keyFrames[0]->AddPlacement(midElement, CMatrix(), CCxform(), 0, nullptr);
    layer->keyFrames[0]->AddPlacement(leafElement, CMatrix(0.5f, 0.5f, 0.0f, 0.0f, 10, 10), CCxform(), 0, nullptr);
    // The 4-frame span is cut into frames 0 to 1 and 2 to 3, and the returned key frame is the
    // second part, whose placements have two states each.
    CKeyFrame* split = layer->SplitKeyFrameAt(2);
    // The states must be separated before the edit; a shared state would carry the 77 into both
    // frames. Index 1 is relative to the split, so it means frame 3 of the layer.
    split->placements[0]->MakePerFrame();
    split->placements[0]->GetFrame(1)->matrix.translateX = 77;
    library.Add(std::move(top), true);
}

// A placement of the library whose states are shared by several frames.
inline const CPlacement* FindSharedPlacement(const CLibrary& library) {
    // Takes the first match in library order and returns a borrowed pointer, valid as long as the
    // placement stays in the library. Elements that are not clips are skipped, and a placement of
    // one frame does not count, because nothing is shared there.
    for (const auto& element : library.elements) {
        auto* clip = dynamic_cast<const CMovieClipElement*>(element.get());
        if (!clip) continue;
        for (const auto& layer : clip->timeline->layers)
            for (const auto& keyFrame : layer->keyFrames)
                for (const auto& placement : keyFrame->placements)
                    if (!placement->IsPerFrame() && placement->GetFrameCount() > 1) return placement.get();
    }
    // Reached when no clip has such a placement, so callers have to check for null.
    return nullptr;
}

}  // namespace elements_test
