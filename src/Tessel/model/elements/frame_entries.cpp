/*
 * Turns a timeline's layers, key frames and placements into per-frame export lists, and a button's
 * timeline into state records. The frame build first appends sounds, labels and actions, then
 * walks the layers from the bottom up while m_depth hands the next free depth from layer to layer.
 * The button build keeps its own local depth counter. Both also write into the timeline (depths,
 * and for frames clip depths and ratios), and the entries point into it without owning, so the
 * timeline must outlive the lists.
 */
#include "Tessel/model/elements/frame_entries.h"

#include <algorithm>

#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/model/elements/video_element.h"

namespace {

// Lets GetFrameEntries return a reference even for a frame outside the range.
const FrameEntryList kNoEntries;

CVideoElement* AsVideo(CElement* element) {
    return element && element->IsKindOf(ElementType::kVideo) ? dynamic_cast<CVideoElement*>(element) : nullptr;
}

bool IsMorph(const CElement* element) { return element && element->IsKindOf(ElementType::kMorphShape); }

bool IsClipOrButton(const CElement* element) {
    return element && (element->IsKindOf(ElementType::kMovieClip) || element->IsKindOf(ElementType::kButton));
}

}  // namespace

// Gives null for a frame outside the timeline, so callers test the result. Entries are held by
// unique_ptr, so a returned pointer stays valid while the list grows.
CFrameEntry* CTimelineEntries::Append(int frame) {
    if (frame < 0 || frame >= int(m_frames.size())) return nullptr;
    m_frames[std::size_t(frame)].push_back(std::make_unique<CFrameEntry>());
    return m_frames[std::size_t(frame)].back().get();
}

const FrameEntryList& CTimelineEntries::GetFrameEntries(int frame) const {
    if (frame < 0 || frame >= int(m_frames.size())) return kNoEntries;
    return m_frames[std::size_t(frame)];
}

void CTimelineEntries::BuildFrameEntries(CTimeline& timeline) {
    m_frames.clear();
    const int frameCount = timeline.GetFrameCount();
    m_frames.resize(std::size_t(frameCount));

    // This pass runs before any placement is handled, so within a frame the sounds, labels and
    // actions come ahead of the placement entries.
    for (const auto& layer : timeline.layers) {
        for (const auto& k : layer->keyFrames) {
            CSoundInfo* sound = k->sound.get();
            if (sound && sound->useSound == CSoundInfo::kStreamSound) {
                if (CFrameEntry* e = Append(k->start)) {
                    e->sound = sound;
                    e->streamSoundStart = 1;
                }
                // The stop belongs to the last frame the key frame covers: start 4 and length 3
                // stop on frame 6. With length 1, start and stop are two entries of the same
                // frame.
                if (CFrameEntry* e = Append(k->start + k->length - 1)) {
                    e->sound = sound;
                    e->streamSoundStop = 1;
                }
            }
            if (!k->label.empty())
                if (CFrameEntry* e = Append(k->start)) {
                    e->label = k->label;
                    e->hasLabel = 1;
                }
            if (k->frameActions)
                if (CFrameEntry* e = Append(k->start)) {
                    e->actions = k->frameActions.get();
                    e->frameActions = 1;
                }
            if (sound && sound->useSound == CSoundInfo::kEventSound)
                if (CFrameEntry* e = Append(k->start)) {
                    e->sound = sound;
                    e->eventSound = 1;
                }
        }
    }

    // Depths start at 1 on each build, so rebuilding an unchanged timeline assigns the same
    // numbers.
    m_depth = 1;
    const CLayer* lastMask = nullptr;
    const auto& layers = timeline.layers;
    // A mask has a smaller index than the layers it masks, so this walk meets the masked layers
    // first; the mask is then built ahead of them to get the lower depth. With a mask at index 0,
    // masked layers at 1 and 2 and one placement each, the mask gets depth 1, layer 2 gets 2 and
    // layer 1 gets 3. On reaching index 0 the clip depth becomes 4, and the next layer would start
    // at 5.
    for (int i = int(layers.size()) - 1; i >= 0; --i) {
        CLayer& layer = *layers[std::size_t(i)];
        if (layer.mask) {
            // A mask already built for its masked layers must not be built twice; one that no
            // masked layer asked for is built here.
            if (&layer != lastMask) BuildLayerEntries(layer, frameCount);
            layer.SetClipDepth(std::uint16_t(m_depth));
            ++m_depth;
            lastMask = &layer;
            continue;
        }
        if (layer.masked) {
            // The nearest mask above applies, whatever plain layers lie between. Further masked
            // layers under the same mask find it in lastMask and skip the build.
            for (int j = i - 1; j >= 0; --j) {
                if (!layers[std::size_t(j)]->mask) continue;
                const CLayer* mask = layers[std::size_t(j)].get();
                if (mask != lastMask) {
                    BuildLayerEntries(*mask, frameCount);
                    lastMask = mask;
                }
                break;
            }
        }
        BuildLayerEntries(layer, frameCount);
    }
}

// Key frames of one layer all count their depths from the same base, so successive key frames
// reuse depths, and the layer takes as many as its fullest key frame. From base 3, key frames with
// 2 and 5 placements use depths 3 to 4 and 3 to 7, and m_depth ends at 8.
void CTimelineEntries::BuildLayerEntries(const CLayer& layer, int frameCount) {
    const int base = m_depth;
    int top = m_depth;
    for (const auto& k : layer.keyFrames) {
        const bool isStatic = k->flags & CKeyFrame::kStatic;
        const bool isTween = !isStatic && (k->flags & CKeyFrame::kMotionTween);
        // A key frame that is neither static nor a motion tween yields no entries and takes no
        // depths.
        if (!isStatic && !isTween) continue;
        int d = base;
        const int start = k->start, length = k->length;
        for (const auto& p : k->placements) {
            CPlacement& placement = *p;
            placement.depth = std::uint16_t(d++);
            // A placement that the previous key frame removes here with the same
            // character at the same depth moves instead.
            CFrameEntry* entry = nullptr;
            // The removal looked for was appended by an earlier key frame of this layer, so key
            // frames must come in time order. Clip actions are compared by pointer: both absent,
            // or the same object.
            if (start >= 0 && start < frameCount) {
                for (const auto& candidate : m_frames[std::size_t(start)]) {
                    if (!candidate->remove || !candidate->state || !candidate->state->owner) continue;
                    const CPlacement* other = candidate->state->owner;
                    if (other->depth == placement.depth && other->GetElement() == placement.GetElement() &&
                        other->instanceName == placement.instanceName &&
                        other->clipActions.get() == placement.clipActions.get()) {
                        entry = candidate.get();
                        entry->remove = 0;
                        entry->move = 1;
                        entry->newCharacter = 0;
                        break;
                    }
                }
            }
            if (!entry) {
                entry = Append(start);
                if (!entry) continue;
                entry->newCharacter = 1;
            }
            entry->state = placement.GetFrame(0);
            // Only a flag can be set here: a mask's clip depth is known after the layers it masks
            // have their depths.
            entry->hasClipDepth = layer.mask ? 1 : 0;

            CElement* element = placement.GetElement();
            CVideoElement* video = AsVideo(element);
            const bool morph = IsMorph(element);
            if (morph || video) {
                if (isStatic) placement.MakePerFrame();
                entry->hasRatio = 1;
                if (video && video->GetSoundInfo()) {
                    if (CFrameEntry* e = Append(start)) {
                        e->sound = video->GetSoundInfo();
                        e->streamSoundStart = 1;
                    }
                    if (CFrameEntry* e = Append(start + length - 1)) {
                        e->sound = video->GetSoundInfo();
                        e->streamSoundStop = 1;
                    }
                }
            } else if (IsClipOrButton(element) && entry->newCharacter && start > 0) {
                // A clip or button newly placed on frame 12 gets ratio 12. One on frame 0, or one
                // continued as a move, has no ratio.
                entry->hasRatio = 1;
                if (CPlacementFrame* first = placement.GetFrame(0)) first->ratio = std::uint16_t(start);
            } else {
                entry->hasRatio = 0;
            }
            // Frames after the first: ratios of morphs and videos, moves of tweens.
            if (morph || video || isTween) {
                // Morph ratios rise in whole steps and stay below 65536 because i is less than
                // length. Length 10 gives a step of 6553, so frame 1 gets 6553 and frame 9 gets
                // 58977.
                const int step = length > 0 ? 65536 / length : 0;
                for (int i = 1; i < length; ++i) {
                    CPlacementFrame* state = placement.GetFrame(i);
                    if (!state) break;
                    CFrameEntry* move = Append(start + i);
                    if (!move) break;
                    move->state = state;
                    move->move = 1;
                    if (morph) {
                        state->ratio = std::uint16_t(i * step);
                        move->hasRatio = 1;
                    } else if (video) {
                        state->ratio = std::uint16_t(i);
                        move->hasRatio = 1;
                    }
                }
            }
            // The removal falls on the first frame after the key frame, where the next key frame
            // may turn it into a move. A key frame running to the timeline's end needs none: start
            // 5 and length 10 of 15 frames adds nothing.
            if (start + length < frameCount)
                if (CFrameEntry* removal = Append(start + length)) {
                    removal->state = placement.GetFrame(0);
                    removal->remove = 1;
                }
        }
        top = std::max(top, d);
    }
    m_depth = top;
}

void CTimelineEntries::BuildButtonStates(CTimeline& timeline) {
    m_buttonStates.clear();
    for (const auto& layer : timeline.layers) {
        for (const auto& k : layer->keyFrames) {
            // Stopping here relies on the key frames being sorted by start.
            if (k->start > 3) break;
            if (k->sound && k->sound->useSound == CSoundInfo::kEventSound) {
                auto record = std::make_unique<CButtonStateRecord>();
                record->sound = k->sound.get();
                // A sound record flags just the state its key frame starts on, unlike a placement,
                // which covers the whole span.
                record->flags[k->start] = 1;
                m_buttonStates.push_back(std::move(record));
            }
        }
    }
    int depth = 1, highest = 0;
    for (auto it = timeline.layers.rbegin(); it != timeline.layers.rend(); ++it)
        BuildButtonLayerStates(**it, depth, highest);
    // When the placements stop short of the Hit state, the records reaching the highest used state
    // are extended through it. If one record covers Up and another Up and Over, highest is 1 and
    // only the second also gets Down and Hit.
    if (highest >= 3) return;
    for (const auto& record : m_buttonStates) {
        if (!record->state) continue;
        int recordHighest = -1;
        for (int i = 0; i < 4; ++i)
            if (record->flags[std::size_t(i)]) recordHighest = i;
        if (recordHighest != highest) continue;
        for (int i = highest + 1; i < 4; ++i) record->flags[std::size_t(i)] = 1;
    }
}

void CTimelineEntries::BuildButtonLayerStates(const CLayer& layer, int& depth, int& highest) {
    const int base = depth;
    int top = depth;
    for (const auto& k : layer.keyFrames) {
        if (k->start > 3) break;
        const bool isStatic = k->flags & CKeyFrame::kStatic;
        const bool isTween = !isStatic && (k->flags & CKeyFrame::kMotionTween);
        int d = base;
        // Frames past Hit are cut off: start 1 and length 10 cover states 1 to 3.
        const int first = k->start, last = std::min(3, k->start + k->length - 1);
        for (const auto& p : k->placements) {
            if (!isStatic && !isTween) break;
            p->depth = std::uint16_t(d++);
            // A static placement looks the same in all its states, so one record carries several
            // flags; a tween has a state of its own per frame and needs one record for each.
            if (isStatic) {
                auto record = std::make_unique<CButtonStateRecord>();
                record->state = p->GetFrame(0);
                for (int i = first; i <= last; ++i) {
                    record->flags[std::size_t(i)] = 1;
                    highest = std::max(highest, i);
                }
                m_buttonStates.push_back(std::move(record));
            } else {
                for (int i = first; i <= last; ++i) {
                    auto record = std::make_unique<CButtonStateRecord>();
                    record->state = p->GetFrame(i - first);
                    record->flags[std::size_t(i)] = 1;
                    highest = std::max(highest, i);
                    m_buttonStates.push_back(std::move(record));
                }
            }
        }
        top = std::max(top, d);
    }
    depth = top;
}

// The outputs are written only where a format is found, and several is never cleared, so the
// caller must initialize all of them.
bool FindStreamSoundFormat(const CTimeline& timeline, int& rateHz, int& bitRate, bool& stereo, bool& several) {
    bool found = false;
    for (const auto& layer : timeline.layers) {
        for (const auto& k : layer->keyFrames) {
            const CSoundInfo* s = k->sound.get();
            const bool streamed = s && s->useSound == CSoundInfo::kStreamSound;
            const CElement* v = k->FindVideoSound();
            if (!streamed && !v) continue;
            // Later finds only raise several; the format stays that of the first. A key frame with
            // both a streamed sound and a video sound counts once, and the streamed sound is the
            // one used.
            if (found) {
                several = true;
                continue;
            }
            found = true;
            if (streamed) {
                const CSoundElement* sound = GetSoundElement(*s);
                // The sound still counts as found, though rate, bit rate and stereo keep the
                // caller's values; the same holds for an exportMode other than 1 or 2.
                if (!sound) continue;
                if (sound->exportMode == 1) {
                    sound->GetMp3ExportParams(rateHz, bitRate, stereo);
                } else if (sound->exportMode == 2) {
                    rateHz = SoundRateToHz(sound->exportRateCode);
                    bitRate = sound->exportBitRate;
                    stereo = sound->exportStereo != 0;
                }
            } else if (const auto* sound =
                           v->IsKindOf(ElementType::kSound) ? dynamic_cast<const CSoundElement*>(v) : nullptr) {
                rateHz = SoundRateToHz(sound->exportRateCode);
                bitRate = sound->exportBitRate;
                stereo = sound->exportStereo != 0;
            }
        }
    }
    return found;
}
