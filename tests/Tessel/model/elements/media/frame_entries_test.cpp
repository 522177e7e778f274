/*
 * Checks how a timeline of layers, key frames and placements is flattened into lists of entries
 * per frame: place, move, remove, label, sound and actions. The tests build small timelines with
 * the fixture's helpers, run a build call and compare the lists with the timeline. The build also
 * writes back into the timeline, assigning depths, clip depths and ratios, and entries point at
 * the placements' own states, so the timeline must stay alive while entries are read. Button
 * timelines have a separate build that yields state records, and the stream sound format is
 * searched for without any build.
 */
#include "Tessel/model/elements/frame_entries.h"

#include <gtest/gtest.h>

#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/elements_test_util.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/model/elements/video_element.h"

using namespace elements_test;

namespace {

class FrameEntriesTest : public ElementsTest {
protected:
    // Appends a layer (below the existing ones) with key frames (start, length).
    CLayer* AddLayer(CTimeline& timeline, std::initializer_list<std::pair<int, int>> keys) {
        CLayer* layer = timeline.AddLayer(std::make_unique<CLayer>("Layer", 0));
        for (auto [start, length] : keys) {
            auto key = std::make_unique<CKeyFrame>(std::uint16_t(start), std::uint16_t(length));
            // The key frame is pushed straight into the layer's list, so its link back to the
            // layer has to be set by hand.
            key->owner = layer;
            layer->keyFrames.push_back(std::move(key));
        }
        return layer;
    }
    // keyIndex counts key frames, not frames: with keys at 0 and 7, index 1 is the one starting at
    // frame 7. That key frame must already exist, as the index is not checked.
    CPlacement* Place(CLayer* layer, int keyIndex, CElement* element, const std::string& name = "") {
        CPlacement* p = layer->keyFrames[std::size_t(keyIndex)]->AddPlacement(element, CMatrix(), CCxform(), 0);
        p->instanceName = name;
        return p;
    }
    static int Count(const FrameEntryList& list, std::uint8_t CFrameEntry::*flag) {
        // The pointer to member picks the flag, so one helper serves removes, new characters and
        // sounds; any nonzero value counts as set.
        return int(std::count_if(list.begin(), list.end(), [flag](const auto& e) { return (*e).*flag != 0; }));
    }

    // Placements are made from the addresses of these elements, so they live in the fixture, which
    // outlasts the timelines local to a test.
    CShapeElement shape;
    CMorphShapeElement morph;
    CMovieClipElement clip;
};

}  // namespace

TEST_F(FrameEntriesTest, RemoveOnlyBeforeTheEnd) {
    // The shape stays for 10 frames in both rounds. In a timeline of 10 it lasts to the end and
    // needs no remove. An empty second layer stretches the timeline to 12, and the shape must then
    // go at frame 10, the first frame it is not on.
    for (int frames : {10, 12}) {
        CTimeline timeline;
        CLayer* layer = AddLayer(timeline, {{0, 10}});
        Place(layer, 0, &shape);
        if (frames == 12) AddLayer(timeline, {{0, 12}});
        CTimelineEntries entries;
        entries.BuildFrameEntries(timeline);
        ASSERT_EQ(entries.FrameCount(), frames);
        const auto& first = entries.GetFrameEntries(0);
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0]->newCharacter, 1);
        EXPECT_EQ(first[0]->hasRatio, 0);
        EXPECT_EQ(first[0]->state->owner->depth, 1);
        int removes = 0;
        for (int f = 0; f < frames; ++f) removes += Count(entries.GetFrameEntries(f), &CFrameEntry::remove);
        EXPECT_EQ(removes, frames == 12 ? 1 : 0);
        if (frames == 12) EXPECT_EQ(Count(entries.GetFrameEntries(10), &CFrameEntry::remove), 1);
        // Frames outside the range, on either side, give an empty list, so callers need no bounds
        // check of their own.
        EXPECT_TRUE(entries.GetFrameEntries(frames).empty());
        EXPECT_TRUE(entries.GetFrameEntries(-1).empty());
    }
}

TEST_F(FrameEntriesTest, SamePlacementInTheNextKeyFrameMoves) {
    CTimeline timeline;
    CLayer* layer = AddLayer(timeline, {{0, 5}, {5, 5}, {10, 5}});
    Place(layer, 0, &shape, "a");
    Place(layer, 1, &shape, "a");
    Place(layer, 2, &shape, "b");  // another name: removed and placed anew
    CTimelineEntries entries;
    entries.BuildFrameEntries(timeline);
    const auto& at5 = entries.GetFrameEntries(5);
    ASSERT_EQ(at5.size(), 1u);
    EXPECT_EQ(at5[0]->move, 1);
    EXPECT_EQ(at5[0]->remove, 0);
    EXPECT_EQ(at5[0]->newCharacter, 0);
    // The move takes its state from the second key frame's placement, not from the one that first
    // put the shape on stage.
    EXPECT_EQ(at5[0]->state, layer->keyFrames[1]->placements[0]->GetFrame(0));
    const auto& at10 = entries.GetFrameEntries(10);
    EXPECT_EQ(Count(at10, &CFrameEntry::remove), 1);
    EXPECT_EQ(Count(at10, &CFrameEntry::newCharacter), 1);
}

TEST_F(FrameEntriesTest, TweensMoveAndMorphsGetRatios) {
    CTimeline timeline;
    CLayer* layer = AddLayer(timeline, {{0, 4}});
    CKeyFrame& key = *layer->keyFrames[0];
    Place(layer, 0, &morph);
    key.flags = CKeyFrame::kMotionTween;
    // The placement gets a state for each frame before the build, so that each tweened frame can
    // hold its own ratio.
    key.placements[0]->MakePerFrame();
    CTimelineEntries entries;
    entries.BuildFrameEntries(timeline);
    EXPECT_EQ(Count(entries.GetFrameEntries(0), &CFrameEntry::newCharacter), 1);
    for (int f = 1; f < 4; ++f) {
        const auto& list = entries.GetFrameEntries(f);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]->move, 1);
        EXPECT_EQ(list[0]->hasRatio, 1);
        // Ratios rise by 65536 / 4 = 16384 per frame of the four-frame key: 0, 16384, 32768,
        // 49152. The last one stays below 65536 and so fits in 16 bits.
        EXPECT_EQ(list[0]->state->ratio, f * 16384);
    }
    EXPECT_EQ(key.placements[0]->GetFrame(0)->ratio, 0);

    // A static morph becomes per frame with the same ratios.
    CTimeline still;
    CLayer* stillLayer = AddLayer(still, {{0, 4}});
    CPlacement* p = Place(stillLayer, 0, &morph);
    CTimelineEntries stillEntries;
    stillEntries.BuildFrameEntries(still);
    // The build itself switched the placement to per-frame states, so a timeline can come out
    // changed.
    EXPECT_TRUE(p->IsPerFrame());
    EXPECT_EQ(p->GetFrame(3)->ratio, 49152);
    EXPECT_EQ(stillEntries.GetFrameEntries(2)[0]->state, p->GetFrame(2));
}

TEST_F(FrameEntriesTest, MaskDepths) {
    CTimeline timeline;
    // Top to bottom: plain P, mask M, masked B, masked A.
    CLayer* p = AddLayer(timeline, {{0, 3}});
    CLayer* m = AddLayer(timeline, {{0, 3}});
    CLayer* b = AddLayer(timeline, {{0, 3}});
    CLayer* a = AddLayer(timeline, {{0, 3}});
    m->mask = 1;
    a->masked = b->masked = 1;
    CPlacement* pp = Place(p, 0, &shape);
    CPlacement* mp = Place(m, 0, &shape);
    CPlacement* bp = Place(b, 0, &shape);
    CPlacement* ap = Place(a, 0, &shape);
    CTimelineEntries entries;
    entries.BuildFrameEntries(timeline);
    // The mask takes the lowest depth and the layers under it follow from the bottom up, A at 2
    // and B at 3. Clip depth 4 belongs to no placement, and P starts above it at 5, out of the
    // mask's reach.
    EXPECT_EQ(mp->depth, 1);
    EXPECT_EQ(ap->depth, 2);
    EXPECT_EQ(bp->depth, 3);
    EXPECT_EQ(mp->clipDepth, 4);
    EXPECT_EQ(pp->depth, 5);
    const auto& list = entries.GetFrameEntries(0);
    ASSERT_EQ(list.size(), 4u);
    // The mask comes first in the list, so it is in place before the content it clips.
    EXPECT_EQ(list[0]->state, mp->GetFrame(0));
    EXPECT_EQ(list[0]->hasClipDepth, 1);
    EXPECT_EQ(list[1]->hasClipDepth, 0);
}

TEST_F(FrameEntriesTest, ClipsPlacedLaterGetTheirFrameAsRatio) {
    CTimeline timeline;
    CLayer* layer = AddLayer(timeline, {{0, 7}, {7, 3}});
    // The key frame at 0 stays empty, so the clip first appears at frame 7, and that number
    // becomes its ratio.
    CPlacement* p = Place(layer, 1, &clip);
    CTimelineEntries entries;
    entries.BuildFrameEntries(timeline);
    const auto& list = entries.GetFrameEntries(7);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->hasRatio, 1);
    EXPECT_EQ(p->GetFrame(0)->ratio, 7);
}

TEST_F(FrameEntriesTest, SoundsLabelsAndActions) {
    // Declared before the timeline and so destroyed after it, since the sound infos in the key
    // frames are made from its address.
    CSoundElement sound;
    CTimeline timeline;
    CLayer* layer = AddLayer(timeline, {{0, 4}, {4, 2}});
    CKeyFrame& first = *layer->keyFrames[0];
    first.sound = std::make_unique<CSoundInfo>(&sound);
    first.sound->useSound = CSoundInfo::kStreamSound;
    first.label = "intro";
    first.frameActions = std::make_unique<CActionElement>();
    CKeyFrame& second = *layer->keyFrames[1];
    second.sound = std::make_unique<CSoundInfo>(&sound);  // an event sound
    CTimelineEntries entries;
    entries.BuildFrameEntries(timeline);
    const auto& at0 = entries.GetFrameEntries(0);
    ASSERT_EQ(at0.size(), 3u);
    // The order within a frame is fixed here: stream start, then label, then actions, each in an
    // entry of its own.
    EXPECT_EQ(at0[0]->streamSoundStart, 1);
    EXPECT_EQ(at0[1]->hasLabel, 1);
    EXPECT_EQ(at0[1]->label, "intro");
    EXPECT_EQ(at0[2]->frameActions, 1);
    EXPECT_EQ(at0[2]->actions, first.frameActions.get());
    // The stream's key frame covers frames 0 to 3, and the stop falls on the last of them, not on
    // frame 4, where the event sound starts.
    EXPECT_EQ(Count(entries.GetFrameEntries(3), &CFrameEntry::streamSoundStop), 1);
    EXPECT_EQ(Count(entries.GetFrameEntries(4), &CFrameEntry::eventSound), 1);
}

TEST_F(FrameEntriesTest, ButtonStates) {
    {
        CTimeline button;
        CLayer* layer = AddLayer(button, {{0, 1}});
        Place(layer, 0, &shape);
        CTimelineEntries entries;
        entries.BuildButtonStates(button);
        const auto& records = entries.GetButtonStates();
        ASSERT_EQ(records.size(), 1u);
        // Indexes 0 to 3 are Up, Over, Down and Hit. The key frame is one frame long but fills all
        // four, because no later key frame replaces it.
        EXPECT_TRUE(records[0]->Has(0) && records[0]->Has(1) && records[0]->Has(2) && records[0]->Has(3));
    }
    {
        CSoundElement sound;
        CTimeline button;
        // The second key frame also has length 1, yet it holds for Over, Down and Hit, as the next
        // one starts only at frame 5.
        CLayer* layer = AddLayer(button, {{0, 1}, {1, 1}, {5, 2}});
        Place(layer, 0, &shape);
        CPlacement* over = Place(layer, 1, &shape);
        Place(layer, 2, &shape);  // starts after the Hit frame: not a state
        layer->keyFrames[1]->sound = std::make_unique<CSoundInfo>(&sound);
        CTimelineEntries entries;
        entries.BuildButtonStates(button);
        const auto& records = entries.GetButtonStates();
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[0]->state, nullptr);  // the sound of the Over frame
        // A sound counts for the state its key frame starts in and is not spread to Down, unlike
        // the placement in the same key frame.
        EXPECT_TRUE(records[0]->Has(1) && !records[0]->Has(2));
        EXPECT_TRUE(records[1]->Has(0) && !records[1]->Has(1) && !records[1]->Has(2));
        EXPECT_EQ(records[2]->state, over->GetFrame(0));
        EXPECT_TRUE(records[2]->Has(1) && records[2]->Has(2) && records[2]->Has(3) && !records[2]->Has(0));
        EXPECT_EQ(over->depth, 1);
    }
}

TEST_F(FrameEntriesTest, StreamSoundFormat) {
    CSoundElement sound;
    sound.exportMode = 2;
    sound.exportRateCode = 2;
    sound.exportBitRate = 48;
    sound.exportStereo = 1;
    CTimeline timeline;
    CLayer* layer = AddLayer(timeline, {{0, 2}, {2, 2}});
    int rate = 0, kbps = 0;
    bool stereo = false, several = false;
    // No key frame has a sound yet, so there is no format to report.
    EXPECT_FALSE(FindStreamSoundFormat(timeline, rate, kbps, stereo, several));
    layer->keyFrames[0]->sound = std::make_unique<CSoundInfo>(&sound);
    layer->keyFrames[0]->sound->useSound = CSoundInfo::kStreamSound;
    ASSERT_TRUE(FindStreamSoundFormat(timeline, rate, kbps, stereo, several));
    // Rate code 2 is returned as 22050 Hz; the bit rate and the stereo flag come from the export
    // fields set above.
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(kbps, 48);
    EXPECT_TRUE(stereo);
    EXPECT_FALSE(several);

    // A video with a sound of its own counts as a second stream.
    CVideoElement video;
    auto videoSound = std::make_unique<CSoundElement>();
    // The info is made from the raw address first; moving the unique_ptr afterwards leaves the
    // sound where it is, so the address stays valid.
    auto info = std::make_unique<CSoundInfo>(videoSound.get());
    video.SetSound(std::move(info), std::move(videoSound));
    Place(layer, 1, &video);
    ASSERT_TRUE(FindStreamSoundFormat(timeline, rate, kbps, stereo, several));
    // The second stream sets several, while the rate remains that of the first.
    EXPECT_TRUE(several);
    EXPECT_EQ(rate, 22050);
}
