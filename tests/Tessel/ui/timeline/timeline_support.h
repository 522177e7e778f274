/*
 * Appends an effect to an instance or a sound to a scene without a command, so there is nothing to
 * undo. The instance or scene owns the new object; the returned pointer survives later additions,
 * since the lists hold unique pointers.
 */
#pragma once
// Effects and scene sounds made directly in a scene for the timeline tests.
#include <memory>

#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"

namespace timeline_test {

inline CEffectInstance* AddEffectTo(CInstance* instance, const CLSID& clsid, int start, int length) {
    auto effect = std::make_unique<CEffectInstance>(clsid);
    effect->start = start;
    effect->length = length;
    instance->effects.push_back(std::move(effect));
    return instance->effects.back().get();
}

inline CSceneSound* AddSound(CSceneBase& scene, int start, int length) {
    auto sound = std::make_unique<CSceneSound>();
    sound->startFrame = start;
    sound->frameCount = length;
    scene.sounds.push_back(std::move(sound));
    return scene.sounds.back().get();
}

}  // namespace timeline_test
