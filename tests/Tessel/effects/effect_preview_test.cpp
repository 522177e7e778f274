/*
 * Drives CEffectPreviewBuilder through the order it needs: stage metrics, a prepare step from an
 * instance or a text, a build with an effect generator, then writing the movie. The fixture
 * supplies what these steps share, namely the generator, two parameter sets, a library made
 * current for the process and a scratch folder. Some tests inspect the builder's timeline and its
 * list of elements with their disposal marks. Others write a movie and read it back through a
 * separate parser, whose result is a flat map keyed by dotted paths. The last test does the same
 * with the demonstration movie built from the installed effects.
 */
#include "Tessel/effects/effect_preview.h"

#include <gtest/gtest.h>

#include <random>

#include "Quorvel/Quorvel.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/text/rich_text.h"
#include "Tessel/effects/sample_text.h"
#include "Tessel/model/document/effect_list.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/model/elements/timeline.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/bstr.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"
#include "platform/folders.h"
#include "platform/registry/registry.h"
#include "support/external_tools.h"

namespace {

// Class of the generator that SetUp creates and that the tests pass to their build calls.
const CLSID kBigBang = MakeGuid("{67542D72-BE52-437E-89A1-F5800917EF63}");

// Makes a rectangle with its corner at the origin. Sizes are in twentieths of a pixel, so 400 by
// 200 is 20 by 10 pixels. The colour keeps red in its low byte, which makes 0x0000FF red.
std::unique_ptr<CShapeElement> MakeBox(int width, int height) {
    auto shape = std::make_unique<CShapeElement>();
    MakeRectShape(*shape, CElementRect{0, 0, width, height}, 0x0000FF);
    return shape;
}

// The effect pack and the object model come from the build tree's registry;
// sample texts take their fonts from the test's library.
class EffectPreviewTest : public ::testing::Test {
protected:
    // The registry file has to be chosen and COM started before the generator is created, because
    // the class is looked up there. A failed ASSERT ends SetUp early and skips the test body, but
    // TearDown still runs.
    void SetUp() override {
        SetRegistryFile(TESSEL_BUILD_REGISTRY);
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        CSerializeContext* context = CSerializeContext::Instance();
        // The context is shared by the whole process, so the library that was current is
        // remembered and put back in TearDown.
        previous_ = context->currentLibrary;
        context->currentLibrary = &library_;
        ASSERT_EQ(CoCreateInstance(kBigBang, nullptr, CLSCTX_ALL, ITSL_EffectGenerator::iid, bigBang_.ReceiveVoid()),
                  S_OK)
            << "the effect pack is not registered in the build tree";
        // The first set holds the options a test chooses, such as "Common.Loop"; the second is
        // filled by the build with values about the clip.
        effectParameters_ = CreateParameterSet();
        clipParameters_ = CreateParameterSet();
        ASSERT_TRUE(effectParameters_ && clipParameters_);
        // A random suffix keeps test processes that run at the same time out of each other's
        // folders.
        std::random_device random;
        folder_ = std::filesystem::temp_directory_path() / ("tessel-preview-" + std::to_string(random()));
        std::filesystem::create_directories(folder_);
    }
    // Interface pointers are released first, since none may be used once COM is shut down and a
    // library still in use can't be unloaded.
    void TearDown() override {
        bigBang_ = nullptr;
        effectParameters_ = nullptr;
        clipParameters_ = nullptr;
        // Must happen before the fixture is destroyed, or the shared context would keep pointing
        // at a library_ that no longer exists.
        CSerializeContext::Instance()->currentLibrary = previous_;
        // release() gives up the unique_ptr's claim before the deletion, so the vector's
        // destructor doesn't delete the same element again.
        for (auto& element : owned_) DeleteOwnedElement(element.release());
        CoFreeUnusedLibraries();
        CoUninitialize();
        SetRegistryFile({});
        // With an error code the removal reports failure instead of throwing, so a leftover file
        // can't break the teardown.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    // Stores the value as a 32-bit integer variant. A failed ASSERT leaves only this helper: the
    // calling test is marked as failed but goes on.
    static void SetInt(ITSL_Parameters* parameters, const char* key, int value) {
        CComVariant v;
        v.vt = VT_I4;
        v.lVal = value;
        CComBSTR name(key);
        ASSERT_EQ(parameters->SetValue(name.Get(), v), S_OK);
    }
    // Takes ownership for the rest of the test and hands back the plain pointer, which is read
    // before the move empties the unique_ptr. It stays valid until TearDown.
    template <class T>
    T* Own(std::unique_ptr<T> element) {
        T* raw = element.get();
        owned_.push_back(std::move(element));
        return raw;
    }
    // Returns the first layer with that name, or null, so a test can also check that a layer is
    // absent.
    static const CLayer* FindLayer(const CTimeline& timeline, const std::string& name) {
        for (const auto& layer : timeline.layers)
            if (layer->name == name) return layer.get();
        return nullptr;
    }

    CLibrary library_;
    CLibrary* previous_ = nullptr;
    ComPtr<ITSL_EffectGenerator> bigBang_;
    ComPtr<ITSL_Parameters> effectParameters_;
    ComPtr<ITSL_Parameters> clipParameters_;
    // Instances and builders borrow these elements. They are locals of the test body and are
    // destroyed before TearDown frees the elements.
    std::vector<std::unique_ptr<CElement>> owned_;
    std::filesystem::path folder_;
};

// Both calls must refuse by returning false when nothing is prepared, and the refused write must
// not leave an empty file behind.
TEST_F(EffectPreviewTest, NothingToWriteBeforeAnyPreparation) {
    CEffectPreviewBuilder builder;
    EXPECT_FALSE(builder.WriteMovie(folder_ / "empty.swf", 0xFFFFFF, true));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "empty.swf"));
    EXPECT_FALSE(builder.Build(bigBang_.Get(), 0, 10, effectParameters_.Get(), clipParameters_.Get()));
}

// Without "Common.Loop" the preview stops at its end; with 1 it loops, and
// a second build replaces the first one's elements.
TEST_F(EffectPreviewTest, PreviewStopsAtItsEndUnlessTheEffectLoops) {
    CShapeElement* box = Own(MakeBox(400, 200));
    CInstance instance(box, CMatrix(1, 1, 0, 0, 1000, 800), CCxform());
    CEffectPreviewBuilder builder;
    builder.SetMovieMetrics(550, 400, 24.0f);
    // Preparing takes the placement from the instance, so the translation of 1000 units, or 50
    // pixels, shows up in the builder's matrix.
    ASSERT_TRUE(builder.PrepareFromInstance(instance, instance.commonParameters.Get()));
    EXPECT_EQ(builder.GetMatrix().translateX, 1000);
    ASSERT_EQ(builder.GetElements().size(), 1u);
    EXPECT_EQ(builder.GetElements()[0].first, box);
    // The box belongs to the fixture. If the builder deleted it too, TearDown would free it a
    // second time.
    EXPECT_EQ(builder.GetElements()[0].second, CEffectPreviewBuilder::kKeep);

    ASSERT_TRUE(builder.Build(bigBang_.Get(), 0, 12, effectParameters_.Get(), clipParameters_.Get()));
    const CTimeline* built = builder.GetBuilt();
    ASSERT_TRUE(built);
    // Twelve frames are numbered 0 to 11. The "Action" layer holds an empty key frame of 12 - 1 =
    // 11 frames, followed by a key frame at 11 with the stop.
    EXPECT_EQ(built->GetFrameCount(), 12);
    const CLayer* action = FindLayer(*built, "Action");
    ASSERT_TRUE(action);
    ASSERT_EQ(action->keyFrames.size(), 2u);
    EXPECT_EQ(action->keyFrames[0]->start, 0);
    EXPECT_EQ(action->keyFrames[0]->length, 11);
    EXPECT_FALSE(action->keyFrames[0]->frameActions);
    EXPECT_EQ(action->keyFrames[1]->start, 11);
    ASSERT_TRUE(action->keyFrames[1]->frameActions);
    EXPECT_EQ(action->keyFrames[1]->frameActions->sourceText, "stop();");
    // The clip parameters carry the clip's placement.
    CComVariant matrix;
    CComBSTR key("MovieClip.Matrix");
    EXPECT_EQ(clipParameters_->GetValue(key.Get(), matrix.Receive()), S_OK);
    // The matrix travels as an object behind an interface pointer, not as plain numbers.
    EXPECT_EQ(matrix.vt, VT_UNKNOWN);

    // The builder keeps what was prepared, so changing a parameter and building again is enough.
    SetInt(effectParameters_.Get(), "Common.Loop", 1);
    ASSERT_TRUE(builder.Build(bigBang_.Get(), 0, 12, effectParameters_.Get(), clipParameters_.Get()));
    EXPECT_FALSE(FindLayer(*builder.GetBuilt(), "Action"));
    // A length of one frame needs no empty key frame before the stop.
    SetInt(effectParameters_.Get(), "Common.Loop", 0);
    ASSERT_TRUE(builder.Build(bigBang_.Get(), 0, 1, effectParameters_.Get(), clipParameters_.Get()));
    // The layer is looked up again because the pointer found earlier belongs to a timeline that
    // has since been replaced.
    action = FindLayer(*builder.GetBuilt(), "Action");
    ASSERT_TRUE(action);
    ASSERT_EQ(action->keyFrames.size(), 1u);
    // With one frame the last frame is also the first, so the stop sits at 0 and the key frame
    // count drops from two to one.
    EXPECT_EQ(action->keyFrames[0]->start, 0);
}

TEST_F(EffectPreviewTest, SampleTextBreaksApartIntoPiecesTheBuilderDeletes) {
    const CTextFormat format("Arial", 600, 0x000000, 0, 0, 0, 0, "", "");
    CEffectPreviewBuilder builder;
    builder.SetMovieMetrics(550, 400, 12.0f);
    // Break apart is on when the set does not say otherwise.
    ASSERT_TRUE(builder.PrepareFromText(u"Fox", format, effectParameters_.Get()));
    // One layer with a single key frame carries three placements, one for each letter of "Fox".
    const CTimeline* content = builder.GetContent();
    ASSERT_TRUE(content);
    ASSERT_EQ(content->layers.size(), 1u);
    EXPECT_EQ(content->layers[0]->name, "Layer1");
    ASSERT_EQ(content->layers[0]->keyFrames.size(), 1u);
    EXPECT_EQ(content->layers[0]->keyFrames[0]->placements.size(), 3u);
    int pieces = 0;
    // Unlike the box in the instance test, these shapes are made during preparation and have no
    // other owner, so the builder has to delete them.
    for (const auto& [element, disposal] : builder.GetElements()) {
        EXPECT_EQ(element->typeCode, ElementType::kShape);
        EXPECT_EQ(disposal, CEffectPreviewBuilder::kDeleteOnClear);
        ++pieces;
    }
    EXPECT_EQ(pieces, 3);
    // The text box sits in the middle of the stage.
    const TextBoxSize size = CalcTextBoxSize(u"Fox", format);
    // The stage is 550 * 20 = 11000 units wide and 400 * 20 = 8000 high. A box 3000 units wide
    // would start at (11000 - 3000) / 2 = 4000. Measuring the same text here keeps the expectation
    // independent of the font's metrics.
    EXPECT_EQ(builder.GetMatrix().translateX, (11000 - size.width) / 2);
    EXPECT_EQ(builder.GetMatrix().translateY, (8000 - size.height) / 2);

    // Break apart off: the sample text itself, with its library font kept.
    SetInt(effectParameters_.Get(), "Common.BreakApart", 0);
    // Preparing again on the same builder replaces the three pieces with one placement of the
    // whole text.
    ASSERT_TRUE(builder.PrepareFromText(u"Fox", format, effectParameters_.Get()));
    ASSERT_EQ(builder.GetContent()->layers[0]->keyFrames[0]->placements.size(), 1u);
    // The flags avoid assuming an order in the list, and they make the test fail if either element
    // is missing, when the checks in the loop would never run.
    bool sawText = false, sawFont = false;
    for (const auto& [element, disposal] : builder.GetElements()) {
        if (element->typeCode == ElementType::kText) {
            sawText = true;
            EXPECT_EQ(disposal, CEffectPreviewBuilder::kDeleteOnClear);
        }
        if (element->typeCode == ElementType::kFont) {
            sawFont = true;
            EXPECT_EQ(disposal, CEffectPreviewBuilder::kKeep);
        }
    }
    EXPECT_TRUE(sawText);
    EXPECT_TRUE(sawFont);
    builder.Clear();
    EXPECT_TRUE(builder.GetElements().empty());
    // Clearing empties the builder's list, yet the font marked kKeep must still be found in the
    // library that owns it.
    EXPECT_TRUE(library_.FindFont("Arial", false, false));
}

TEST_F(EffectPreviewTest, GroupPreviewsItsOwnTimelineWithoutCopyingIt) {
    auto group = std::make_unique<CMovieClipElement>();
    // The group is marked both on the element and in its timeline's flags; the check below
    // confirms that it is recognised before the preview relies on it.
    group->isGroup = true;
    group->timeline->flags |= CTimeline::kGroupTimeline;
    CLayer* layer = group->timeline->AddLayer(std::make_unique<CLayer>("L", 1));
    CShapeElement* box = Own(MakeBox(100, 100));
    layer->keyFrames[0]->AddPlacement(box, CMatrix(), CCxform(), 0, nullptr);
    // Moving the unique_ptr leaves the element where it is, so the layer and box pointers taken
    // before stay valid.
    CMovieClipElement* clip = Own(std::move(group));
    ASSERT_TRUE(IsGroupElement(clip));
    CInstance instance(clip, CMatrix(1, 1, 0, 0, 70, 90), CCxform());
    {
        // The inner scope runs the builder's destructor before the final checks, which would
        // otherwise miss a deletion made there.
        CEffectPreviewBuilder builder;
        ASSERT_TRUE(builder.PrepareFromInstance(instance, instance.commonParameters.Get()));
        // Compares addresses: the preview must use the group's own timeline. As everything in it
        // is borrowed, each listed element has to be marked kKeep.
        EXPECT_EQ(builder.GetContent(), clip->GetTimeline());
        EXPECT_EQ(builder.GetMatrix().translateY, 90);
        for (const auto& entry : builder.GetElements()) EXPECT_EQ(entry.second, CEffectPreviewBuilder::kKeep);
    }
    // The builder is gone; the group and its content are whole.
    ASSERT_EQ(clip->GetTimeline()->layers.size(), 1u);
    EXPECT_EQ(clip->GetTimeline()->layers[0]->keyFrames[0]->placements[0]->GetElement(), box);
}

TEST_F(EffectPreviewTest, RectShapeIsAFramedRectangle) {
    CShapeElement shape;
    MakeRectShape(shape, CElementRect{10, 20, 110, 70}, 0x00332211);
    ASSERT_EQ(shape.lineStyles.size(), 1u);
    // Twenty units make a frame line one pixel wide.
    EXPECT_EQ(shape.lineStyles[0]->width, 20);
    EXPECT_EQ(shape.lineStyles[0]->color, CRGBA(0, 0, 0, 255));
    ASSERT_EQ(shape.fillStyles.size(), 1u);
    // Read from the low byte up, 0x00332211 gives red 0x11, green 0x22 and blue 0x33, with full
    // opacity added.
    EXPECT_EQ(shape.fillStyles[0]->color, CRGBA(0x11, 0x22, 0x33, 255));
    ASSERT_EQ(shape.records.size(), 5u);
    // The cast is unchecked and relies on the style change coming first. It carries the starting
    // corner, and the other four records match the four sides.
    auto* move = static_cast<CStyleChangeRecord*>(shape.records[0].get());
    EXPECT_EQ(move->moveX, 10);
    EXPECT_EQ(move->moveY, 20);
    // The bounds follow the rectangle itself and aren't widened by half the line width, which
    // would give 0 instead of 10 on the left.
    EXPECT_EQ(shape.bounds, (CElementRect{10, 20, 110, 70}));
}

// The written movie as an independent reader sees it: the stage size with
// its margin, the rate, and the animated clip's frames ending in a stop.
TEST_F(EffectPreviewTest, WrittenPreviewReadsBackWithItsFramesAndStop) {
    CShapeElement* box = Own(MakeBox(400, 200));
    CInstance instance(box, CMatrix(1, 1, 0, 0, 5000, 5000), CCxform());
    CEffectPreviewBuilder builder;
    builder.SetMovieMetrics(550, 400, 24.0f);
    ASSERT_TRUE(builder.PrepareFromInstance(instance, instance.commonParameters.Get()));
    ASSERT_TRUE(builder.BuildWithDefaultLength(bigBang_.Get(), effectParameters_.Get(), clipParameters_.Get()));
    // The effect chooses the length, so it is read back after the build. It must exceed 1, or the
    // search below could take the one-frame stage clip for the animated one.
    const int frames = builder.GetBuilt()->GetFrameCount();
    ASSERT_GT(frames, 1);
    const auto path = folder_ / "preview.swf";
    ASSERT_TRUE(builder.WriteMovie(path, 0xFFFFFF, false));
    ASSERT_TRUE(builder.WriteMovie(folder_ / "framed.swf", 0x00FF00, true));
    // Writing changes nothing the builder holds: it can write again.
    ASSERT_TRUE(builder.WriteMovie(folder_ / "again.swf", 0xFFFFFF, false));
    EXPECT_EQ(std::filesystem::file_size(path), std::filesystem::file_size(folder_ / "again.swf"));

    const test_support::ParsedSwf parsed = test_support::ParseSwf(path);
    // A failed parse is put down to a missing tool only if no reader is installed; otherwise the
    // next assertion reports it.
    if (!parsed.parsed && test_support::NodeReaders().empty()) TESSEL_MISSING_TOOL("npm swf-parser");
    ASSERT_TRUE(parsed.parsed) << parsed.output;
    EXPECT_EQ(parsed.values.at("header.frameSize.xMin"), "0");
    // The extra 200 units are ten pixels added to the stage size.
    EXPECT_EQ(parsed.values.at("header.frameSize.xMax"), std::to_string(11000 + 200));
    EXPECT_EQ(parsed.values.at("header.frameSize.yMax"), std::to_string(8000 + 200));
    EXPECT_EQ(parsed.values.at("header.frameRate"), "24");
    // The main timeline has a single frame because the animation runs inside a sprite.
    EXPECT_EQ(parsed.values.at("header.frameCount"), "1");
    // The sprite of the animated clip: its frame count and its last frame's
    // action, a stop.
    bool found = false;
    // Tags are numbered without gaps, so the first missing index ends the loop.
    for (int i = 0; !found && parsed.values.count("tags." + std::to_string(i) + ".type"); ++i) {
        const std::string tag = "tags." + std::to_string(i);
        if (parsed.values.at(tag + ".type") != "DefineSprite") continue;
        if (parsed.values.at(tag + ".frameCount") != std::to_string(frames)) continue;
        found = true;
        const int count = std::stoi(parsed.values.at(tag + ".tags.length"));
        // Two or more frames need at least two ShowFrame tags, and the stop adds a third tag.
        ASSERT_GE(count, 3);
        const std::string last = tag + ".tags." + std::to_string(count - 1);
        EXPECT_EQ(parsed.values.at(last + ".type"), "ShowFrame");
        int shown = 0;
        for (int t = 0; t < count; ++t)
            if (parsed.values.at(tag + ".tags." + std::to_string(t) + ".type") == "ShowFrame") ++shown;
        EXPECT_EQ(shown, frames);
        // The stop is in the last frame: after the last but one ShowFrame.
        int t = count - 2;
        bool stop = false;
        // Walks back from the tag before the final ShowFrame to the previous ShowFrame, which
        // covers just the last frame's tags. In the SWF format action code 7 is stop and 0 ends
        // the list.
        for (; t >= 0 && parsed.values.at(tag + ".tags." + std::to_string(t) + ".type") != "ShowFrame"; --t)
            if (parsed.values.at(tag + ".tags." + std::to_string(t) + ".type") == "DoAction")
                stop = parsed.actions.count(tag + ".tags." + std::to_string(t) + ".actions") &&
                       parsed.actions.at(tag + ".tags." + std::to_string(t) + ".actions") == "ok 7 0";
        EXPECT_TRUE(stop) << "no stop action in the last frame";
    }
    EXPECT_TRUE(found) << "no sprite of " << frames << " frames";

    // Without background the clip lands in the middle of the stage wherever
    // the instance stands: the stage clip places it at the same spot.
    CInstance moved(box, CMatrix(1, 1, 0, 0, -3000, 200), CCxform());
    CEffectPreviewBuilder other;
    other.SetMovieMetrics(550, 400, 24.0f);
    ASSERT_TRUE(other.PrepareFromInstance(moved, moved.commonParameters.Get()));
    ASSERT_TRUE(other.BuildWithDefaultLength(bigBang_.Get(), effectParameters_.Get(), clipParameters_.Get()));
    ASSERT_TRUE(other.WriteMovie(folder_ / "moved.swf", 0xFFFFFF, false));
    const test_support::ParsedSwf second = test_support::ParseSwf(folder_ / "moved.swf");
    ASSERT_TRUE(second.parsed) << second.output;
    // Finds the first one-frame sprite, the stage clip, and returns a matrix field of its first
    // tag, or "none" if there is no such sprite.
    auto stagePlacement = [](const test_support::ParsedSwf& movie, const char* field) {
        for (int i = 0; movie.values.count("tags." + std::to_string(i) + ".type"); ++i) {
            const std::string tag = "tags." + std::to_string(i);
            if (movie.values.at(tag + ".type") == "DefineSprite" && movie.values.at(tag + ".frameCount") == "1")
                return movie.values.at(tag + ".tags.0.matrix." + field);
        }
        return std::string("none");
    };
    // Without this check two movies lacking a stage clip would both give "none" and compare as
    // equal.
    EXPECT_NE(stagePlacement(parsed, "translateX"), "none");
    EXPECT_EQ(stagePlacement(parsed, "translateX"), stagePlacement(second, "translateX"));
    EXPECT_EQ(stagePlacement(parsed, "translateY"), stagePlacement(second, "translateY"));
}

}  // namespace

namespace {

// The Add Effect menu's demonstration movie: a stretch per installed
// entrance, emphasis and exit effect, labelled with its name, in the
// private temporary folder.
TEST_F(EffectPreviewTest, TheDemonstrationMovieLabelsAStretchPerEffect) {
    // The effect list is shared, so it is reloaded now that SetUp has selected the build tree's
    // registry.
    CEffectList::Reload();
    const std::filesystem::path movie = WriteEffectDemonstrationMovie();
    ASSERT_FALSE(movie.empty());
    EXPECT_EQ(movie.parent_path(), GetPrivateTempDirectory());
    EXPECT_EQ(movie.extension(), ".swf");
    const test_support::ParsedSwf parsed = test_support::ParseSwf(movie);
    // The movie lies outside the fixture's folder, so TearDown wouldn't remove it. Deleting it
    // before the assertions that can end the test avoids leaving it behind.
    std::filesystem::remove(movie);
    if (!parsed.parsed && test_support::NodeReaders().empty()) TESSEL_MISSING_TOOL("npm swf-parser");
    ASSERT_TRUE(parsed.parsed) << parsed.output;
    std::vector<std::string> labels;
    for (int i = 0; parsed.values.count("tags." + std::to_string(i) + ".type"); ++i) {
        const std::string tag = "tags." + std::to_string(i);
        if (parsed.values.at(tag + ".type") == "FrameLabel") labels.push_back(parsed.values.at(tag + ".name"));
    }
    std::size_t expected = 0;
    for (const CEffectList::Entry* entry : CEffectList::GetInstance().GetEntries()) {
        // Unnamed entries and both path kinds get no stretch, so they don't count towards the
        // expected labels.
        if (entry->name.empty() || entry->kind == TSL_EffectKindPath || entry->kind == TSL_EffectKindDrawnPath)
            continue;
        ++expected;
        EXPECT_NE(std::find(labels.begin(), labels.end(), entry->name), labels.end()) << entry->name;
    }
    // The search above finds missing labels; the equal count also rules out extra ones.
    EXPECT_EQ(labels.size(), expected);
    EXPECT_GT(std::stoi(parsed.values.at("header.frameCount")), static_cast<int>(expected));
}

}  // namespace
