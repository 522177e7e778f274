/*
 * Runs effects on an instance through BuildEffects and checks the timeline left in builtTimeline,
 * the questions asked on failure and the reference counts in the symbol library. The fixture
 * prepares the registry, COM, a message sink and a library holding one shape; a test then adds
 * effects, sets parameters and builds. Some tests call the engine directly with their own library,
 * others go through the members of CInstance and CSceneBackground, which need the installed hooks
 * and a document library first. The last tests cover how an HRESULT and the thread's error
 * information become text.
 */
#include "Tessel/effects/build.h"

#include <gtest/gtest.h>

#include <thread>

#include "Tessel/editor/text/rich_text.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/model/elements/timeline.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/bstr.h"
#include "Quorvel/Quorvel.h"
#include "platform/com/com_error_info.h"
#include "platform/com/error_info.h"
#include "platform/com/object.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"
#include "platform/registry/registry.h"

namespace {

const CLSID kBigBang = MakeGuid("{67542D72-BE52-437E-89A1-F5800917EF63}");
// Nothing is registered under this id, so an effect made with it has no generator.
const CLSID kMissing = MakeGuid("{0F0E0D0C-0B0A-0908-0706-050403020100}");

// Records every question and answers with a fixed choice.
class RecordingSink : public IMessageSink, public IQuestionSink {
public:
    void ShowMessage(const std::string& text, MessageBoxType) override { messages.push_back(text); }
    // A build may ask from a worker thread, so the calling thread is noted with each question. The
    // vectors have no lock, and a test must join its worker before reading them.
    bool AskYesNo(const std::string& text, MessageBoxType type, bool defaultYes) override {
        questions.push_back(text);
        EXPECT_EQ(type, MessageBoxType::Warning);
        EXPECT_FALSE(defaultYes);
        threads.push_back(std::this_thread::get_id());
        return answer;
    }
    bool answer = false;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<std::thread::id> threads;
};

// The effect pack and the object model come from the build tree's registry.
class BuildEffectsTest : public ::testing::Test {
protected:
    // The registry file has to be set before effects are created, since their classes are found
    // through it. CoInitialize must return S_OK: S_FALSE would mean that this thread was already
    // initialised, for example by a test that did not balance its calls.
    void SetUp() override {
        SetRegistryFile(TESSEL_BUILD_REGISTRY);
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        SetMessageSink(&sink_);
        auto shape = std::make_unique<CShapeElement>();
        auto fill = std::make_unique<CFillStyle>(CFillStyle::kSolid);
        shape->fillStyles.push_back(std::move(fill));
        auto move = std::make_unique<CStyleChangeRecord>();
        move->hasMoveTo = 1;
        move->hasFillStyle1 = 1;
        // Fill styles are numbered from 1, so this selects the one pushed above.
        move->fillStyle1 = 1;
        shape->records.push_back(std::move(move));
        // The three edges add up to (0, 0), so the outline closes on its starting point as a right
        // triangle, 200 by 100.
        shape->records.push_back(std::make_unique<CStraightEdgeRecord>(200, 0));
        shape->records.push_back(std::make_unique<CStraightEdgeRecord>(0, 100));
        shape->records.push_back(std::make_unique<CStraightEdgeRecord>(-200, -100));
        shape->name = "box";
        shape_ = shape.get();
        // The library takes ownership and counts the first reference, while shape_ stays a plain
        // pointer for the tests to compare with.
        symbols_.AddRef(shape.release());
        instance_ = std::make_unique<CInstance>(shape_, CMatrix(1, 1, 0, 0, 500, 600), CCxform());
        instance_->name = "box 1";
    }
    // The instance goes first, because its effects hold COM objects whose code lives in a library
    // that the later calls may unload. The sink is detached because it is a member and dies with
    // the fixture.
    void TearDown() override {
        instance_.reset();
        SetMessageSink(nullptr);
        CoFreeUnusedLibraries();
        CoUninitialize();
        SetRegistryFile({});
    }
    // The generator is already there, or missing, when the constructor returns, so tests can check
    // it at once. The returned reference survives further calls: the vector holds pointers, and
    // growing it does not move the effects.
    CEffectInstance& AddEffect(const CLSID& clsid, int start, int length) {
        auto effect = std::make_unique<CEffectInstance>(clsid);
        effect->start = start;
        effect->length = length;
        effect->name = "BigBang";
        instance_->effects.push_back(std::move(effect));
        return *instance_->effects.back();
    }
    // A failed ASSERT returns from this helper only; the calling test goes on.
    static void SetInt(ITSL_Parameters* parameters, const char* key, int value) {
        CComVariant v;
        v.vt = VT_I4;
        v.lVal = value;
        CComBSTR name(key);
        ASSERT_EQ(parameters->SetValue(name.Get(), v), S_OK);
    }
    bool Build() { return BuildEffects(*instance_, {550, 400, &symbols_}); }
    // Returns the first layer of that name and needs a finished build, since builtTimeline is not
    // checked for null. A build can hold two layers named "Action", and the second has to be
    // reached by index.
    const CLayer* FindLayer(const std::string& name) const {
        for (const auto& layer : instance_->builtTimeline->layers)
            if (layer->name == name) return layer.get();
        return nullptr;
    }

    // Declared before instance_ and so destroyed after it, which keeps the shape alive as long as
    // an instance points to it.
    CSymbolLibrary symbols_;
    RecordingSink sink_;
    CShapeElement* shape_ = nullptr;
    std::unique_ptr<CInstance> instance_;
};

TEST_F(BuildEffectsTest, WithoutEffectsNothingIsBuilt) {
    EXPECT_TRUE(Build());
    EXPECT_FALSE(instance_->builtTimeline);
}

TEST_F(BuildEffectsTest, BigBangOnAShapeGivesTheEffectsTimeline) {
    CEffectInstance& effect = AddEffect(kBigBang, 5, 10);
    ASSERT_TRUE(effect.generator) << "the effect pack is not registered in the build tree";
    SetInt(instance_->commonParameters.Get(), "Common.Loop", 0);
    ASSERT_TRUE(Build());
    EXPECT_TRUE(sink_.questions.empty());
    const CTimeline& built = *instance_->builtTimeline;
    ASSERT_EQ(built.layers.size(), 2u);
    const CLayer& content = *built.layers[0];
    // A start of 5 gives one empty key frame for frames 0 to 4, followed by ten key frames of the
    // effect at frames 5 to 14.
    ASSERT_EQ(content.keyFrames.size(), 11u);
    EXPECT_EQ(content.keyFrames[0]->start, 0);
    EXPECT_EQ(content.keyFrames[0]->length, 5);
    EXPECT_TRUE(content.keyFrames[0]->placements.empty());
    for (int f = 1; f <= 10; ++f) {
        const CKeyFrame& frame = *content.keyFrames[static_cast<size_t>(f)];
        EXPECT_EQ(frame.start, 4 + f);
        ASSERT_EQ(frame.placements.size(), 1u);
        // The shape comes back as the document's own element.
        EXPECT_EQ(frame.placements[0]->GetElement(), shape_);
    }
    // The instance matrix is not on the objects: the clip is placed at it.
    const CPlacementFrame& last = *content.keyFrames[10]->placements[0]->GetFrame(0);
    EXPECT_NEAR(last.matrix.scaleX, 3, 1e-5);
    EXPECT_NEAR(last.matrix.scaleY, 0.4, 1e-5);
    EXPECT_EQ(last.matrix.translateX, 0);
    EXPECT_EQ(last.cxform.alphaMul, 0);
    const CPlacementFrame& first = *content.keyFrames[1]->placements[0]->GetFrame(0);
    EXPECT_NEAR(first.matrix.scaleX, 0.733, 0.0005);
    EXPECT_NEAR(first.matrix.scaleY, 1.667, 0.0005);
    EXPECT_NEAR(first.cxform.alphaMul, 0.733, 0.0005);

    const CLayer* action = FindLayer("Action");
    ASSERT_TRUE(action);
    ASSERT_EQ(action->keyFrames.size(), 2u);
    // With looping off, the stop sits on the last frame, 5 + 10 - 1 = 14, so an empty key frame of
    // length 14 covers frames 0 to 13 before it.
    EXPECT_EQ(action->keyFrames[0]->length, 14);
    EXPECT_EQ(action->keyFrames[1]->start, 14);
    ASSERT_TRUE(action->keyFrames[1]->frameActions);
    EXPECT_EQ(action->keyFrames[1]->frameActions->sourceText, "stop();");
    EXPECT_GE(symbols_.GetCount(shape_), 1);
}

TEST_F(BuildEffectsTest, AutoPlayOffStopsTheFirstFrameOnce) {
    AddEffect(kBigBang, 0, 10);
    SetInt(instance_->commonParameters.Get(), "Common.AutoPlay", 0);
    ASSERT_TRUE(Build());
    const CLayer* action = FindLayer("Action");
    ASSERT_TRUE(action);
    ASSERT_EQ(action->keyFrames.size(), 1u);
    EXPECT_EQ(action->keyFrames[0]->start, 0);
    // The script stops only while firstRun is undefined and then defines it, so a clip that comes
    // round to frame 0 again plays on.
    EXPECT_EQ(action->keyFrames[0]->frameActions->sourceText,
              "if(firstRun == undefined){stop();firstRun = false;}");
}

TEST_F(BuildEffectsTest, AMissingPlugInAsksAndYesBuildsTheOthers) {
    CEffectInstance& missing = AddEffect(kMissing, 0, 10);
    missing.name = "Gone";
    EXPECT_FALSE(missing.generator);
    AddEffect(kBigBang, 0, 10);
    // Answering yes skips the failed effect and goes on with the next, while no, further down,
    // ends the whole build with false.
    sink_.answer = true;
    ASSERT_TRUE(Build());
    ASSERT_EQ(sink_.questions.size(), 1u);
    EXPECT_EQ(sink_.questions[0],
              "Failed to build effect \"Gone\" for instance \"box 1\". The effect does not exist on your system or it "
              "is not registered correctly. Ignore this error and continue anyway?");
    // All ten key frames come from the registered effect; the missing one adds none.
    EXPECT_EQ(instance_->builtTimeline->layers[0]->keyFrames.size(), 10u);

    sink_.answer = false;
    EXPECT_FALSE(Build());
}

TEST_F(BuildEffectsTest, AFailingGeneratorAsksWithTheErrorAndNoStops) {
    CEffectInstance& effect = AddEffect(kBigBang, 0, 10);
    SetInt(effect.parameters.Get(), "Order", 3);  // no object ever starts: E_FAIL
    // The sink still has its default answer of no, so the failure ends the build.
    EXPECT_FALSE(Build());
    ASSERT_EQ(sink_.questions.size(), 1u);
    EXPECT_EQ(sink_.questions[0],
              "Failed to build effect \"" + effect.GetName() +
                  "\" for instance \"box 1\": Unspecified error\r\nIgnore this error and continue anyway?");
    // The document's element survives the failed build.
    EXPECT_TRUE(symbols_.Contains(shape_));
    EXPECT_EQ(shape_->name, "box");
}

TEST_F(BuildEffectsTest, BuildsOnAWorkerThreadAndAsksFromThere) {
    AddEffect(kMissing, 0, 5).name = "Gone";
    AddEffect(kBigBang, 0, 10);
    sink_.answer = true;
    bool built = false;
    std::thread::id worker;
    std::thread thread([&] {
        worker = std::this_thread::get_id();
        // COM is initialised per thread, so the fixture's call does not cover the worker, and this
        // one needs its own CoUninitialize.
        CoInitialize(nullptr);
        built = Build();
        CoUninitialize();
    });
    // The join comes before every read of built, worker and the sink, which the worker writes
    // without a lock.
    thread.join();
    EXPECT_TRUE(built);
    ASSERT_EQ(sink_.threads.size(), 1u);
    // The question is asked on the thread that builds and is not passed to the main thread.
    EXPECT_EQ(sink_.threads[0], worker);
}

TEST_F(BuildEffectsTest, ATextBreaksApartIntoOneObjectPerLetter) {
    CFontElement font("DejaVu Sans", false, false);
    auto text = std::make_unique<CTextElement>();
    text->name = "word";
    // The u16string leaves out the terminating zero, which a loop over the bare literal would add
    // as a fifth character.
    for (char16_t code : std::u16string(u"WORD")) {
        auto c = std::make_unique<CTextChar>();
        c->code = code;
        c->font = &font;
        c->height = 400;
        // The size is read before the push, so the letters stand at x = 0, 300, 600 and 900.
        c->x = 300 * static_cast<int>(text->chars.size());
        text->chars.push_back(std::move(c));
    }
    CTextElement* word = text.get();
    symbols_.AddRef(text.release());
    instance_ = std::make_unique<CInstance>(word, CMatrix(), CCxform());
    AddEffect(kBigBang, 0, 12);
    ASSERT_TRUE(Build());
    const CLayer& content = *instance_->builtTimeline->layers[0];
    ASSERT_EQ(content.keyFrames.size(), 12u);
    // One object per letter is already placed on the first frame. The test sets no
    // Common.BreakApart, so splitting is what happens by default.
    ASSERT_EQ(content.keyFrames[0]->placements.size(), 4u);
    // The letters are new shapes that the document keeps now.
    for (const auto& placement : content.keyFrames[0]->placements) {
        EXPECT_EQ(placement->GetElement()->typeCode, ElementType::kShape);
        EXPECT_TRUE(symbols_.Contains(placement->GetElement()));
    }
    instance_.reset();
}

// A static text that holds only glyph records (as imported movies give) gets
// its lines from them and goes to the effect whole.
TEST_F(BuildEffectsTest, AStaticTextOfGlyphRecordsBuildsWhole) {
    CFontElement font("DejaVu Sans", false, false);
    auto text = std::make_unique<CRichTextElement>();
    text->name = "word";
    text->bounds = CElementRect{0, 0, 1200, 500};
    for (char16_t code : std::u16string(u"WORD"))
        text->AddRun(code, &font, CRGBA(0, 0, 0), 300 * static_cast<int>(text->chars.size()), 400, 400, 0);
    CRichTextElement* word = text.get();
    symbols_.AddRef(text.release());
    instance_ = std::make_unique<CInstance>(word, CMatrix(), CCxform());
    // Set after instance_ is replaced, because the parameters belong to the instance and the old
    // one took its own along.
    SetInt(instance_->commonParameters.Get(), "Common.BreakApart", 0);
    AddEffect(kBigBang, 0, 12);
    ASSERT_TRUE(Build());
    // The test itself adds only runs, so the line and the box must have been made during the
    // build. The glyph records stay: chars still has its four entries below.
    ASSERT_EQ(word->lines.size(), 1u);
    EXPECT_EQ(word->lines[0]->GetText(), u"WORD");
    EXPECT_EQ(word->box, word->bounds);
    const CLayer& content = *instance_->builtTimeline->layers[0];
    ASSERT_EQ(content.keyFrames.size(), 12u);
    ASSERT_EQ(content.keyFrames[0]->placements.size(), 1u);
    EXPECT_EQ(content.keyFrames[0]->placements[0]->GetElement(), word);
    EXPECT_EQ(word->chars.size(), 4u);
    instance_.reset();
}

// The member that export calls reaches the engine through the hook.
TEST_F(BuildEffectsTest, TheInstanceMemberBuildsThroughTheInstalledEngine) {
    AddEffect(kBigBang, 0, 10);
    // Clears a hook that another test may have left. An instance with effects then cannot build,
    // whereas one without effects succeeds because it has nothing to ask the engine for.
    SetEffectBuildHook(nullptr);
    EXPECT_FALSE(instance_->BuildEffects());
    CInstance plain(shape_, CMatrix(), CCxform());
    EXPECT_TRUE(plain.BuildEffects());

    InstallEffectBuilder();
    // The member takes no arguments, so the library that keeps the results has to be set
    // beforehand.
    SetDocumentSymbolLibrary(&symbols_);
    SetInt(instance_->commonParameters.Get(), "Common.AutoPlay", 0);
    SetInt(instance_->commonParameters.Get(), "Common.Loop", 0);
    EXPECT_TRUE(instance_->BuildEffects());
    ASSERT_TRUE(instance_->builtTimeline);
    const CTimeline& built = *instance_->builtTimeline;
    // The content comes first, then one layer for the AutoPlay stop and one for the Loop stop.
    // Both are named "Action", hence the access by index. The second stop sits at 0 + 10 - 1 = 9.
    ASSERT_EQ(built.layers.size(), 3u);
    EXPECT_EQ(built.layers[0]->keyFrames.size(), 10u);
    EXPECT_EQ(built.layers[1]->name, "Action");
    EXPECT_EQ(built.layers[1]->keyFrames[0]->frameActions->sourceText,
              "if(firstRun == undefined){stop();firstRun = false;}");
    EXPECT_EQ(built.layers[2]->name, "Action");
    ASSERT_EQ(built.layers[2]->keyFrames.size(), 2u);
    EXPECT_EQ(built.layers[2]->keyFrames[1]->start, 9);
    EXPECT_EQ(built.layers[2]->keyFrames[1]->frameActions->sourceText, "stop();");

    // The member release gives back the counts the build took.
    const std::int32_t held = symbols_.GetCount(shape_);
    instance_->ReleaseEffects();
    EXPECT_FALSE(instance_->builtTimeline);
    EXPECT_EQ(symbols_.GetCount(shape_), held - 1);
    // A second release must not lower the counts again, or the library could free a shape that is
    // still in use.
    instance_->ReleaseEffects();  // nothing left to release
    EXPECT_EQ(symbols_.GetCount(shape_), held - 1);

    // Without a document there is nothing to keep the results in.
    SetDocumentSymbolLibrary(nullptr);
    EXPECT_FALSE(instance_->BuildEffects());
    // Hooks outlive the fixture, so they are removed before the next test runs.
    SetEffectBuildHook(nullptr);
    SetEffectReleaseHook(nullptr);
}

TEST_F(BuildEffectsTest, ABackgroundBuildsInItsContentsOwnCoordinatesAndKeepsItsPlacement) {
    InstallEffectBuilder();
    SetDocumentSymbolLibrary(&symbols_);
    CSceneBackground background;
    EXPECT_TRUE(background.BuildEffects());  // empty content: nothing to build
    CCxform tint;
    tint.redAdd = 100;
    const CMatrix placed(2, 2, 0, 0, 40, 80);
    background.SetContent(std::make_unique<CInstance>(shape_, placed, tint));
    // Content without effects counts as success and leaves no timeline.
    EXPECT_TRUE(background.BuildEffects());
    EXPECT_FALSE(background.GetContent()->builtTimeline);

    auto effect = std::make_unique<CEffectInstance>(kBigBang);
    effect->length = 6;
    background.GetContent()->effects.push_back(std::move(effect));
    ASSERT_TRUE(background.BuildEffects());
    const CInstance& content = *background.GetContent();
    // The build works without the content's own matrix and colour, so both must be in place again
    // afterwards.
    EXPECT_EQ(content.matrix.scaleX, placed.scaleX);
    EXPECT_EQ(content.matrix.translateX, 40);
    EXPECT_EQ(content.matrix.translateY, 80);
    EXPECT_EQ(content.cxform.redAdd, 100);
    ASSERT_TRUE(content.builtTimeline);
    const CKeyFrame& first = *content.builtTimeline->layers[0]->keyFrames[0];
    ASSERT_EQ(first.placements.size(), 1u);
    // The content's colour transform was identity during the build.
    EXPECT_EQ(first.placements[0]->GetFrame(0)->cxform.redAdd, 0);
    SetDocumentSymbolLibrary(nullptr);
    SetEffectBuildHook(nullptr);
}

TEST_F(BuildEffectsTest, ReleasingABuildGivesBackItsCountsAndFreesOnlyItsOwnElements) {
    const std::int32_t before = symbols_.GetCount(shape_);
    AddEffect(kBigBang, 0, 8);
    ASSERT_TRUE(Build());
    // The build takes one count for the shape, however many of its frames show it.
    EXPECT_EQ(symbols_.GetCount(shape_), before + 1);
    // Building again gives back the first build's counts before taking new ones.
    ASSERT_TRUE(Build());
    EXPECT_EQ(symbols_.GetCount(shape_), before + 1);
    // The call reads the timeline to learn which elements to give back, so it has to run before
    // the reset.
    ReleaseBuiltTimeline(*instance_->builtTimeline, symbols_);
    instance_->builtTimeline.reset();
    EXPECT_EQ(symbols_.GetCount(shape_), before);
    EXPECT_EQ(shape_->name, "box");
}

TEST_F(BuildEffectsTest, ReleasingASplitTextFreesTheLetters) {
    CFontElement font("DejaVu Sans", false, false);
    auto text = std::make_unique<CTextElement>();
    for (char16_t code : std::u16string(u"AB")) {
        auto c = std::make_unique<CTextChar>();
        c->code = code;
        c->font = &font;
        c->height = 400;
        c->x = 300 * static_cast<int>(text->chars.size());
        text->chars.push_back(std::move(c));
    }
    CTextElement* word = text.get();
    symbols_.AddRef(text.release());
    const std::size_t held = symbols_.GetCounts().size();
    instance_ = std::make_unique<CInstance>(word, CMatrix(), CCxform());
    AddEffect(kBigBang, 0, 4);
    // No split parameter is set, so the two letters become two new elements that exist only for
    // this build.
    ASSERT_TRUE(Build());
    // Two letters (the font is not the library's and is left alone).
    EXPECT_EQ(symbols_.GetCounts().size(), held + 2);
    for (const auto& placement : instance_->builtTimeline->layers[0]->keyFrames[0]->placements)
        EXPECT_EQ(symbols_.GetCount(placement->GetElement()), 1);
    ReleaseBuiltTimeline(*instance_->builtTimeline, symbols_);
    instance_->builtTimeline.reset();
    EXPECT_EQ(symbols_.GetCounts().size(), held);
    EXPECT_EQ(symbols_.GetCount(word), 1);
    instance_.reset();
}

TEST(DescribeHresult, KnownAndUnknownCodes) {
    EXPECT_EQ(DescribeHresult(static_cast<std::int32_t>(0x80004005u)), "Unspecified error");
    // A code without a known text is shown as eight hexadecimal digits.
    EXPECT_EQ(DescribeHresult(static_cast<std::int32_t>(0x80041234u)), "Unknown error (0x80041234)");
}

// A generator that reports its failures through the thread's error
// information for one interface only.
class ErrorReporter : public ComObject<ISupportErrorInfo> {
public:
    // S_FALSE tells the caller that any information on the thread does not belong to a call on
    // that interface, so it must not be used.
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        return riid == ITSL_EffectGenerator::iid ? S_OK : S_FALSE;
    }
};

TEST(ComErrorInfo, TheObjectsTextThenTheSystemsThenNothing) {
    ErrorReporter reporter;
    std::string text = "untouched";
    // The object's own description for the interface it reports on.
    ReportError(ITSL_EffectGenerator::iid, "Test", "The generator ran out of letters", E_FAIL);
    // Reading takes the information off the thread, as GetErrorInfo does, so the same call made
    // again below falls back to the system text.
    EXPECT_TRUE(CComErrorInfo(&reporter, ITSL_EffectGenerator::iid, E_FAIL).GetDescription(text));
    EXPECT_EQ(text, "The generator ran out of letters");
    // No error information set: the system text of E_FAIL.
    EXPECT_TRUE(CComErrorInfo(&reporter, ITSL_EffectGenerator::iid, E_FAIL).GetDescription(text));
    EXPECT_EQ(text, "Unspecified error");
    // Information left for another interface is not taken.
    ReportError(ITSL_EffectGenerator::iid, "Test", "stale", E_FAIL);
    // The reporter answers S_FALSE for ITSL_EffectInfo, so "stale" is passed over and the text
    // comes from the code itself.
    EXPECT_TRUE(CComErrorInfo(&reporter, ITSL_EffectInfo::iid, static_cast<HRESULT>(0x80041234u))
                    .GetDescription(text));
    EXPECT_EQ(text, "Unknown error (0x80041234)");
    // Clears whatever the refused call may have left, so that the checks below start without error
    // information.
    SetErrorInfo(0, nullptr);
    // Without an object: the system text; a success says nothing.
    EXPECT_TRUE(CComErrorInfo(nullptr, ITSL_EffectGenerator::iid, E_FAIL).GetDescription(text));
    EXPECT_EQ(text, "Unspecified error");
    // Gives the text a known value again, to show that a call returning false does not write to
    // it. S_FALSE is a success code as well, so it has no description either.
    text = "untouched";
    EXPECT_FALSE(CComErrorInfo(&reporter, ITSL_EffectGenerator::iid, S_OK).GetDescription(text));
    EXPECT_FALSE(CComErrorInfo(nullptr, ITSL_EffectGenerator::iid, S_FALSE).GetDescription(text));
    EXPECT_EQ(text, "untouched");
}

}  // namespace
