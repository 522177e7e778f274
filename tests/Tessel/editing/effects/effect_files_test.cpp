/*
 * Exercises three user-facing paths: configuring an instance's effects through a property sheet,
 * saving and applying effect settings files, and saving and loading single elements as files. A
 * fixture opens a fresh document, places instances straight into the scene and swaps the real
 * dialogs for a fake that records each request and answers as told. Because the helpers bypass the
 * command manager, an undo step seen in a test comes from the code under test. Files are written
 * to the fixture's folder, then read back through the same API, cut or patched at byte level, or
 * handed to outside readers and a player.
 */
#include "Tessel/editing/effects/effect_configure.h"
#include "Tessel/editing/effects/effect_settings_file.h"
#include "Tessel/editing/effects/effect_windows.h"
#include "Tessel/editing/effects/element_file_commands.h"
#include "Tessel/effects/element_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/editor/text/rich_text.h"
#include "Tessel/effects/build.h"
#include "Tessel/effects/effect_preview.h"
#include "Tessel/effects/sample_text.h"
#include "Tessel/export/export_support.h"
#include "Tessel/model/commands/command_manager.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/timeline.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "support/external_tools.h"

namespace {

namespace fs = std::filesystem;

const CLSID kBigBang = MakeGuid("{67542D72-BE52-437E-89A1-F5800917EF63}");
// Stands for an effect whose plug-in is not registered. Tests use it to reach the paths that
// refuse to configure, build or load an effect, so it must stay a class id that nothing registers.
const CLSID kMissing = MakeGuid("{0F0E0D0C-0B0A-0908-0706-050403020100}");

// A sheet that records what it was asked and edits the working set as the
// user would, then confirms or cancels.
class FakeEffectWindows : public IEffectWindows {
public:
    // The fake's own address serves as a recognisable window handle. ShowPropertySheet compares
    // its parent with it, which proves that callers pass on what GetMainWindow gave them.
    void* GetMainWindow() override { return this; }
    // Applies the edits to the set it is handed even when confirm is false. A cancelled run
    // therefore leaves a changed working set behind, and the caller passes only if it throws that
    // set away instead of copying it back.
    bool ShowPropertySheet(void* parent, int x, int y, const std::string& title, ITSL_Parameters* edited,
                           const std::vector<CLSID>& pageList, int start) override {
        ++sheets;
        EXPECT_EQ(parent, this);
        EXPECT_EQ(x, kSheetCentred);
        EXPECT_EQ(y, kSheetCentred);
        lastTitle = title;
        pages = pageList;
        startPage = start;
        seen.clear();
        for (const auto& [key, value] : edits) {
            CComBSTR name(key.c_str());
            CComVariant before;
            // The old value is noted before the edit overwrites it, so seen holds what the user
            // would have found in the sheet. A key that is absent or has no integer form gets no
            // entry, and a later seen.at on it throws and fails the test.
            if (SUCCEEDED(edited->GetValue(name.Get(), before.Receive()))) {
                CComVariant asInt;
                if (SUCCEEDED(VariantChangeType(&asInt, &before, 0, VT_I4))) seen[key] = asInt.lVal;
            }
            CComVariant v;
            v.vt = VT_I4;
            v.lVal = value;
            edited->SetValue(name.Get(), v);
        }
        return confirm;
    }
    bool AskSaveFileName(const std::string& title, const std::string& filter, const std::string& extension,
                         const std::string& initialName, std::string& path) override {
        // The request is flattened into one string so that a test can compare all four arguments
        // at once. The filter contains bars of its own, so the string is meant for comparing and
        // not for splitting.
        dialog = title + "|" + filter + "|" + extension + "|" + initialName;
        path = savePath;
        // An empty savePath plays the user who cancels the dialog; any other text is the chosen
        // file.
        return !savePath.empty();
    }
    void BeginWaitCursor() override { ++waits; }

    bool confirm = true;
    std::map<std::string, int> edits;
    std::map<std::string, int> seen;
    int sheets = 0;
    int waits = 0;
    std::string lastTitle;
    std::vector<CLSID> pages;
    int startPage = -1;
    std::string dialog;
    std::string savePath;
};

// The default fallback of -999 marks a key as absent. Tests compare with it to show that a
// parameter never reached a set, so no test should store that value itself.
int GetInt(ITSL_Parameters* parameters, const char* key, int fallback = -999) {
    return ReadIntParameter(parameters, key, fallback);
}

// Writes directly into the set and so adds no undo step. A failed ASSERT here leaves only this
// helper; the calling test is marked failed but runs on.
void SetInt(ITSL_Parameters* parameters, const char* key, int value) {
    CComVariant v;
    v.vt = VT_I4;
    v.lVal = value;
    CComBSTR name(key);
    ASSERT_EQ(parameters->SetValue(name.Get(), v), S_OK);
}

// The parameters as "name=value" lines, in order.
std::string Dump(ITSL_Parameters* parameters) {
    std::string out;
    ComPtr<IUnknown> enumerator;
    if (FAILED(parameters->GetEnumerator(enumerator.Receive()))) return "?";
    ComPtr<IEnumVARIANT> items;
    enumerator->QueryInterface(IEnumVARIANT::iid, items.ReceiveVoid());
    CComVariant item;
    // Next returns S_OK only while it delivers the one item asked for, so the end of the
    // collection and an error both end the loop.
    while (items->Next(1, item.Receive(), nullptr) == S_OK) {
        ComPtr<ITSL_Parameter> parameter;
        item.punkVal->QueryInterface(ITSL_Parameter::iid, parameter.ReceiveVoid());
        CComBSTR name;
        CComVariant value, text;
        parameter->GetName(name.Receive());
        parameter->GetValue(value.Receive());
        // Values without a string form are listed as "object". Comparing two dumps thus shows that
        // such a parameter is present, but not whether its content changed.
        if (SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR))) out += name.ToAnsi() + "=" + CComBSTR(text.bstrVal).ToAnsi() + ";";
        else out += name.ToAnsi() + "=object;";
    }
    return out;
}

// The streams and root class id as python3-olefile lists them.
std::string OleListing(const fs::path& path) {
    // Python prints the class id, one space, then the sorted entries; an empty class id therefore
    // leaves a leading space. Error output is merged into the result so that callers can find "No
    // module named" in it and tell a missing module from a wrong listing.
    const std::string command =
        "/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
        "print(o.root.clsid, ' '.join(sorted('/'.join(e) for e in o.listdir(streams=True, storages=True))))\" " +
        test_support::ShellQuote(path) + " 2>&1";
    return test_support::RunCommand(command).output;
}

// Gives each test a new document, a stage editor with state and the fake windows. The add helpers
// return raw pointers or references to objects owned by the scene or by an instance. Those objects
// live on the heap behind unique_ptr, so the handles stay valid while the vectors around them
// grow.
class EffectFilesTest : public export_test::ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        // The hooks go in before the document is created, and HasState is checked afterwards,
        // since the tests take their command manager from the stage editor. A failed ASSERT in
        // SetUp makes gtest skip the test body.
        InstallDocumentStageHooks();
        ASSERT_TRUE(doc_->OnNewDocument());
        movie_ = doc_->GetMovie();
        movie_->width = 200;
        movie_->height = 100;
        // The demonstration movie test expects this rate again in the header of the exported
        // movie.
        movie_->frameRate = 12.0f;
        ASSERT_TRUE(GetStageEditor().HasState());
        SetEffectWindows(&windows_);
    }
    void TearDown() override {
        // The registered pointer refers to a member of this fixture, so it is withdrawn before the
        // fixture is destroyed.
        SetEffectWindows(nullptr);
        ExportTest::TearDown();
        SetElementOutlineHooks({});
    }
    CCommandManager& Manager() { return GetStageEditor().GetCommandManager(); }
    CInstance* AddInstance(CElement* element, int x = 0, int y = 0) {
        // The first two matrix values are the scales and the last two the translation; x and y
        // thus place an unscaled instance.
        auto instance = std::make_unique<CInstance>(element, CMatrix(1, 1, 0, 0, x, y), CCxform());
        CInstance* raw = instance.get();
        Scene().instances.push_back(std::move(instance));
        return raw;
    }
    CInstance* AddText(const std::u16string& text) {
        auto element = MakeSampleText(text, CTextFormat("Arial", 400, 0, 0, 0, 0, 0, "", ""));
        // release ends the unique_ptr's ownership before the symbols take their reference.
        // Otherwise the element would be deleted at the end of this function while the instance
        // still points to it.
        CRichTextElement* raw = element.release();
        Symbols().AddRef(raw);
        return AddInstance(raw);
    }
    CInstance* AddShape(int size = 200) { return AddInstance(edit_test::NewRectangleShape(&Symbols(), size, size)); }
    // Appends without checking for overlap or order, so a test decides the exact start and length.
    // Start and length count frames, and an effect ends at start plus length.
    CEffectInstance& AddEffect(CInstance& instance, const CLSID& clsid, int start, int length) {
        auto effect = std::make_unique<CEffectInstance>(clsid);
        effect->start = start;
        effect->length = length;
        instance.effects.push_back(std::move(effect));
        return *instance.effects.back();
    }
    fs::path Path(const std::string& name) const { return folder_ / name; }

    FakeEffectWindows windows_;
};

// ---------------------------------------------------------------- configuration

TEST_F(EffectFilesTest, ConfiguringWithoutAnEffectChangesTheCommonSetInOneStep) {
    CInstance* instance = AddShape();
    ITSL_Parameters* common = instance->commonParameters.Get();
    const std::string before = Dump(common);
    // Two common keys and one foreign key are edited together. The foreign one must be dropped on
    // the way back, and a single Undo must restore both common ones.
    windows_.edits = {{"Common.Loop", 0}, {"Common.AddShadow", 1}, {"Effect.Own", 7}};
    ASSERT_TRUE(ConfigureEffect(*instance, nullptr));
    EXPECT_EQ(windows_.lastTitle, "Effect Settings");
    ASSERT_EQ(windows_.pages.size(), 1u);
    EXPECT_TRUE(windows_.pages[0] == CLSID_CPageCommon);
    EXPECT_EQ(windows_.startPage, 0);
    EXPECT_EQ(GetInt(common, "Common.Loop"), 0);
    EXPECT_EQ(GetInt(common, "Common.AddShadow"), 1);
    // Only common keys reach the instance's set.
    EXPECT_EQ(GetInt(common, "Effect.Own"), -999);
    ASSERT_TRUE(Manager().CanUndo());
    Manager().Undo();
    EXPECT_EQ(Dump(common), before);
    Manager().Redo();
    EXPECT_EQ(GetInt(common, "Common.AddShadow"), 1);

    // Cancelled: nothing changes, no step is added.
    Manager().Undo();
    windows_.confirm = false;
    EXPECT_FALSE(ConfigureEffect(*instance, nullptr));
    EXPECT_EQ(Dump(common), before);
    EXPECT_FALSE(Manager().CanUndo());
}

TEST_F(EffectFilesTest, ConfiguringAnEffectSplitsCommonAndOwnKeysAndUndoRestoresBoth) {
    CInstance* instance = AddShape();
    CEffectInstance& effect = AddEffect(*instance, kBigBang, 0, 10);
    ASSERT_TRUE(effect.generator) << "the effect pack is not registered in the build tree";
    // Common.Loop is placed in both sets with different values, 0 on the instance and 1 on the
    // effect. The sheet has to show 0, which proves that the instance's value wins when the two
    // sets are merged for editing.
    SetInt(instance->commonParameters.Get(), "Common.Loop", 0);
    SetInt(effect.parameters.Get(), "Common.Loop", 1);
    SetInt(effect.parameters.Get(), "BigBang.Speed", 3);
    const std::string commonBefore = Dump(instance->commonParameters.Get());
    const std::string ownBefore = Dump(effect.parameters.Get());

    windows_.edits = {{"Common.Loop", 1}, {"BigBang.Speed", 5}};
    ASSERT_TRUE(ConfigureEffect(*instance, &effect));
    // The sheet showed the instance's value, on the effect's first page.
    EXPECT_EQ(windows_.seen.at("Common.Loop"), 0);
    EXPECT_EQ(windows_.seen.at("BigBang.Speed"), 3);
    // Page 0 is the common page, so index 1 is the first page the effect itself contributes.
    EXPECT_EQ(windows_.startPage, 1);
    ASSERT_GE(windows_.pages.size(), 2u);
    EXPECT_TRUE(windows_.pages[0] == CLSID_CPageCommon);
    EXPECT_EQ(GetInt(instance->commonParameters.Get(), "Common.Loop"), 1);
    EXPECT_EQ(GetInt(effect.parameters.Get(), "BigBang.Speed"), 5);
    // After confirming, the effect's set may hold no common key at all, not even the Common.Loop
    // it had before. Undo has to bring that stray key back, which the comparison with ownBefore
    // checks.
    for (const std::string& key : GetCommonParameterKeys())
        EXPECT_EQ(GetInt(effect.parameters.Get(), key.c_str()), -999) << key;

    Manager().Undo();
    EXPECT_EQ(Dump(instance->commonParameters.Get()), commonBefore);
    EXPECT_EQ(Dump(effect.parameters.Get()), ownBefore);
    EXPECT_FALSE(Manager().CanUndo());
}

TEST_F(EffectFilesTest, AnEffectWithoutPlugInIsNotConfigured) {
    CInstance* instance = AddShape();
    CEffectInstance& effect = AddEffect(*instance, kMissing, 0, 10);
    EXPECT_FALSE(ConfigureEffect(*instance, &effect));
    // The refusal must come before any sheet is opened; the user sees only the message.
    EXPECT_EQ(windows_.sheets, 0);
    ASSERT_EQ(sink_.messages.size(), 1u);
    EXPECT_EQ(sink_.messages[0], kConfigureEffectMissingText);
    sink_.messages.clear();
    // The Select Effect dialog's sheet: no page at all counts as confirmed.
    EXPECT_EQ(ShowEffectSheet(kMissing, nullptr, 0, 0, "t", {}, -1, nullptr), 1);
    EXPECT_EQ(windows_.sheets, 0);
    windows_.confirm = false;
    // A start page of -1 leaves the choice to the function. With one page passed in, it opens at
    // index 1, the first page after the given ones, and a cancelled sheet returns 0.
    EXPECT_EQ(ShowEffectSheet(kBigBang, windows_.GetMainWindow(), kSheetCentred, kSheetCentred, "t", {CLSID_CPageCommon}, -1,
                              instance->commonParameters.Get()),
              0);
    EXPECT_EQ(windows_.startPage, 1);
}

// ---------------------------------------------------------------- settings files

TEST_F(EffectFilesTest, SettingsScaleByPartsAndStartAfterExistingEffects) {
    CInstance* source = AddText(u"ABCD");
    ASSERT_EQ(source->CountEffectParts(), 4);
    // The first effect starts at frame 10 and not at 0, so the test can tell whether starts are
    // stored relative to the first effect. The second one starts 6 frames later, and it is this
    // distance that gets scaled.
    AddEffect(*source, kBigBang, 10, 1);
    CEffectInstance& effect = AddEffect(*source, kBigBang, 16, 30);
    SetInt(effect.parameters.Get(), "BigBang.Speed", 9);
    SetInt(source->commonParameters.Get(), "Common.AddShadow", 1);
    const fs::path file = Path("four.zvd");
    ASSERT_EQ(SaveEffectSettings(*source, file), S_OK);
    // Saving needs a build of the effects, but the source instance must not be left with a built
    // timeline.
    EXPECT_FALSE(source->builtTimeline);

    struct Case {
        std::u16string text;
        int firstStart, firstLength, secondStart, secondLength;
    };
    // Times are multiplied by target parts over the 4 source parts. With 8 parts, length 1 becomes
    // 2, the distance 6 becomes 12 and length 30 becomes 60. With 2 parts, the distance becomes 3
    // and the length 15. With 1 part, 6/4 truncates to 1 and 30/4 to 7.
    const Case cases[] = {
        {u"ABCDEFGH", 0, 2, 12, 60},
        {u"AB", 0, 1, 3, 15},
        // One frame of four parts on one part: truncated to 0, kept at 1.
        {u"A", 0, 1, 1, 7},
    };
    for (const Case& c : cases) {
        CInstance* target = AddText(c.text);
        ASSERT_EQ(ApplyEffectSettings(*target, file), S_OK);
        ASSERT_EQ(target->effects.size(), 2u);
        EXPECT_EQ(target->effects[0]->start, c.firstStart);
        EXPECT_EQ(target->effects[0]->length, c.firstLength);
        EXPECT_EQ(target->effects[1]->start, c.secondStart);
        EXPECT_EQ(target->effects[1]->length, c.secondLength);
        EXPECT_EQ(GetInt(target->effects[1]->parameters.Get(), "BigBang.Speed"), 9);
        EXPECT_EQ(GetInt(target->commonParameters.Get(), "Common.AddShadow"), 1);
        // One undo step takes all of it back.
        Manager().Undo();
        EXPECT_TRUE(target->effects.empty());
        EXPECT_EQ(GetInt(target->commonParameters.Get(), "Common.AddShadow"), -999);
    }

    // A target with effects ending at frame 40 gets the new ones after them.
    CInstance* busy = AddShape();
    AddEffect(*busy, kBigBang, 30, 10);
    ASSERT_EQ(ApplyEffectSettings(*busy, file), S_OK);
    ASSERT_EQ(busy->effects.size(), 3u);
    EXPECT_EQ(busy->effects[1]->start, 40);
    EXPECT_EQ(busy->effects[1]->length, 1);
    EXPECT_EQ(busy->effects[2]->start, 40 + 1);
    EXPECT_EQ(busy->effects[2]->length, 7);
}

// Damaged and foreign files apply nothing.
TEST_F(EffectFilesTest, BadSettingsFilesApplyNothing) {
    CInstance* source = AddShape();
    AddEffect(*source, kBigBang, 0, 10);
    const fs::path good = Path("good.zvd");
    ASSERT_EQ(SaveEffectSettings(*source, good), S_OK);

    // Copies the info stream of the good file into a new storage after letting change alter its
    // bytes. The checks are EXPECT because ASSERT cannot be used in a lambda that returns a value.
    // Both storages are opened exclusively and are released on return, before the copy is opened
    // again.
    auto rewriteInfo = [&](const std::string& name, const std::function<void(std::vector<std::uint8_t>&)>& change) {
        ComPtr<IStorage> in;
        EXPECT_EQ(StgOpenStorage(good, STGM_READ | STGM_SHARE_EXCLUSIVE, in.Receive()), S_OK);
        ComPtr<IStream> info;
        EXPECT_EQ(in->OpenStream(u"info", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, info.Receive()), S_OK);
        std::vector<std::uint8_t> bytes = model_test::ModelTest::Contents(info.Get());
        change(bytes);
        ComPtr<IStorage> out;
        EXPECT_EQ(StgCreateDocfile(Path(name), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, out.Receive()),
                  S_OK);
        ComPtr<IStream> stream;
        EXPECT_EQ(out->CreateStream(u"info", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                    stream.Receive()),
                  S_OK);
        EXPECT_EQ(WriteExact(stream.Get(), bytes.data(), ULONG(bytes.size())), S_OK);
        EXPECT_EQ(out->Commit(0), S_OK);
        return Path(name);
    };
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> change;
        HRESULT expected;
    };
    // Two groups of damage give two results. Changes near the start of the stream, to the
    // signature, version or part count, give E_UNEXPECTED. Damage to the effect data, such as an
    // unknown class id, a cut end or a wild value before the first effect, gives E_FAIL.
    const Case cases[] = {
        {"magic.zvd", [](auto& b) { b[0] = 'X'; }, E_UNEXPECTED},
        {"version.zvd", [](auto& b) { b[12] = 2; }, E_UNEXPECTED},
        {"noparts.zvd", [](auto& b) { b[18] = b[19] = b[20] = b[21] = 0; }, E_UNEXPECTED},
        {"missing.zvd",
         [](auto& b) {
             // The effect's CLSID: 16 bytes before its start, length and
             // parameters at the end of the stream.
             const auto at = std::search(b.begin(), b.end(), reinterpret_cast<const std::uint8_t*>(&kBigBang),
                                         reinterpret_cast<const std::uint8_t*>(&kBigBang) + 16);
             // A failed ASSERT leaves only this lambda. The copy is then written unpatched, but
             // the test is already marked as failed.
             ASSERT_NE(at, b.end());
             std::copy_n(reinterpret_cast<const std::uint8_t*>(&kMissing), 16, at);
         },
         E_FAIL},
        {"short.zvd", [](auto& b) { b.resize(b.size() - 5); }, E_FAIL},
        {"count.zvd",
         [](auto& b) {
             const auto at = std::search(b.begin(), b.end(), reinterpret_cast<const std::uint8_t*>(&kBigBang),
                                         reinterpret_cast<const std::uint8_t*>(&kBigBang) + 16);
             ASSERT_NE(at, b.end());
             // Sets the four bytes directly before the first effect's class id to 0xFFFFFFFF, so
             // the loader meets an impossible number and must give up without applying the one
             // effect that is really there.
             std::fill_n(at - 4, 4, std::uint8_t(0xFF));
         },
         E_FAIL},
    };
    for (const Case& c : cases) {
        const fs::path file = rewriteInfo(c.name, c.change);
        CInstance* target = AddShape();
        const std::string before = Dump(target->commonParameters.Get());
        const HRESULT hr = ApplyEffectSettings(*target, file);
        EXPECT_EQ(hr, c.expected) << c.name;
        EXPECT_TRUE(target->effects.empty()) << c.name;
        EXPECT_EQ(Dump(target->commonParameters.Get()), before) << c.name;
        // The undo stack is shared by all cases, and adding a shape does not touch it. A step left
        // by any failed load would therefore show up here.
        EXPECT_FALSE(Manager().CanUndo()) << c.name;
    }
    EXPECT_NE(ApplyEffectSettings(*AddShape(), Path("absent.zvd")), S_OK);
}

TEST_F(EffectFilesTest, SavingWithoutEffectsOrWithAFailedBuildLeavesNoFile) {
    CInstance* plain = AddShape();
    EXPECT_EQ(SaveEffectSettings(*plain, Path("none.zvd")), E_UNEXPECTED);
    EXPECT_FALSE(fs::exists(Path("none.zvd")));
    // The build stops at the question about the missing effect.
    AddEffect(*plain, kMissing, 0, 10);
    // Answers the question with no, which ends the build. The save must then return E_FAIL and
    // leave no partly written file behind.
    sink_.answer = false;
    EXPECT_EQ(SaveEffectSettings(*plain, Path("failed.zvd")), E_FAIL);
    EXPECT_FALSE(fs::exists(Path("failed.zvd")));
    sink_.questions.clear();
}

// The file as independent readers see it, and its demonstration movie as
// the player plays it.
TEST_F(EffectFilesTest, SettingsFileAndDemoMovieReadByOutsideTools) {
    CInstance* source = AddShape(300);
    AddEffect(*source, kBigBang, 2, 12);
    SetInt(source->commonParameters.Get(), "Common.Loop", 0);
    const fs::path file = Path("demo.zvd");
    ASSERT_EQ(SaveEffectSettings(*source, file), S_OK);
    const fs::path movie = Path("demo.swf");
    ASSERT_EQ(ExtractDemoMovie(file, movie), S_OK);
    EXPECT_NE(ExtractDemoMovie(Path("absent.zvd"), Path("x.swf")), S_OK);

    const std::string listing = OleListing(file);
    if (listing.find("No module named") != std::string::npos) TESSEL_MISSING_TOOL("python3-olefile");
    // A settings file names no class.
    EXPECT_EQ(listing, " demo info\n");

    const test_support::ParsedSwf parsed = test_support::ParseSwf(movie);
    // A parse failure is blamed on the environment only when no reader is installed at all. With a
    // reader present, the next check fails and shows its output.
    if (!parsed.parsed && test_support::NodeReaders().empty()) TESSEL_MISSING_TOOL("npm swf-parser");
    ASSERT_TRUE(parsed.parsed) << parsed.output;
    EXPECT_EQ(parsed.values.at("header.frameRate"), "12");
    // SWF frame sizes are in twips, 20 to a pixel, so 4200 is 210 pixels.
    EXPECT_EQ(parsed.values.at("header.frameSize.xMax"), "4200");
    EXPECT_EQ(parsed.values.at("header.frameCount"), "1");
    bool stops = false;
    // One matching action block anywhere in the movie is enough; the flag is never reset by later
    // blocks.
    for (const auto& [path, result] : parsed.actions) stops = stops || result == "ok 7 0";
    EXPECT_TRUE(stops);

    std::string reason;
    test_support::PlayOptions options;
    options.waitMs = 800;
    const auto played = test_support::PlayMovies({movie}, options, reason);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(played[0].loaded) << played[0].error;
    EXPECT_TRUE(played[0].problems.empty()) << (played[0].problems.empty() ? "" : played[0].problems[0]);
}

// ---------------------------------------------------------------- element files

TEST_F(EffectFilesTest, ElementFileRoundTripsThePlacedData) {
    CInstance* source = AddShape(240);
    source->name = "crate";
    source->actionScript = "on(press){trace(1);}";
    source->colorMode = 2;
    source->fadeColor = 0x123456;
    source->mask = 1;
    // Locked and hidden are set here to show that they do not come back: the loaded instance ends
    // up unlocked and visible, while name, script, colours, mask, centre, matrix and effects are
    // restored.
    source->locked = 1;
    source->visible = false;
    source->transformCenterX = 33;
    source->matrix = CMatrix(2, 1, 0, 0, 700, 900);
    source->cxform.alphaMul = 0.5f;
    CEffectInstance& effect = AddEffect(*source, kBigBang, 3, 9);
    SetInt(effect.parameters.Get(), "BigBang.Speed", 4);
    SetInt(source->commonParameters.Get(), "Common.Loop", 0);
    const fs::path file = Path("crate.zvs");
    ASSERT_EQ(SaveInstanceToFile(*source, file), S_OK);

    CInstance loaded;
    std::vector<std::unique_ptr<CElement>> created;
    ASSERT_EQ(LoadInstanceFromFile(loaded, file, created), S_OK);
    ASSERT_TRUE(loaded.element);
    EXPECT_EQ(loaded.element->typeCode, ElementType::kShape);
    ASSERT_EQ(created.size(), 1u);
    // The instance only points to the element; created owns it. Callers must keep created alive as
    // long as they use loaded.element, and hand over or delete its entries afterwards.
    EXPECT_EQ(created[0].get(), loaded.element);
    EXPECT_EQ(loaded.name, "crate");
    EXPECT_EQ(loaded.actionScript, source->actionScript);
    EXPECT_EQ(loaded.colorMode, 2);
    EXPECT_EQ(loaded.fadeColor, 0x123456u);
    EXPECT_EQ(loaded.mask, 1);
    EXPECT_EQ(loaded.transformCenterX, 33);
    EXPECT_EQ(loaded.locked, 0);
    EXPECT_TRUE(loaded.visible);
    EXPECT_EQ(loaded.matrix.translateX, 700);
    EXPECT_FLOAT_EQ(loaded.matrix.scaleX, 2.0f);
    EXPECT_FLOAT_EQ(loaded.cxform.alphaMul, 0.5f);
    ASSERT_EQ(loaded.effects.size(), 1u);
    EXPECT_EQ(loaded.effects[0]->start, 3);
    EXPECT_EQ(loaded.effects[0]->length, 9);
    EXPECT_EQ(GetInt(loaded.effects[0]->parameters.Get(), "BigBang.Speed"), 4);
    EXPECT_EQ(GetInt(loaded.commonParameters.Get(), "Common.Loop"), 0);
    for (auto& element : created) DeleteOwnedElement(element.release());

    const std::string listing = OleListing(file);
    if (listing.find("No module named") != std::string::npos) TESSEL_MISSING_TOOL("python3-olefile");
    // In contrast to a settings file, an element file carries a class id on its root storage, next
    // to the three entries.
    EXPECT_EQ(listing, "7E815CE2-021F-4F19-AB47-DA843B356976 Contents Elm Trans\n");
}

// A movie clip comes back as a movie clip placing the same drawing.
TEST_F(EffectFilesTest, MovieClipElementFileRoundTrips) {
    auto* clip = new CMovieClipElement;
    Symbols().AddRef(clip);
    // The layer spans 3 frames with its single placement in the first key frame, which gives the
    // frame count and the position to compare after loading.
    CLayer* layer = clip->timeline->AddLayer(std::make_unique<CLayer>("L", 3));
    CShapeElement* box = edit_test::NewRectangleShape(&Symbols(), 120, 80);
    layer->keyFrames[0]->AddPlacement(box, CMatrix(1, 1, 0, 0, 40, 0), CCxform(), 0, nullptr);
    CInstance* source = AddInstance(clip, 300, 200);
    source->name = "reel";
    const fs::path file = Path("reel.zvm");
    ASSERT_EQ(SaveInstanceToFile(*source, file), S_OK);
    CInstance loaded;
    std::vector<std::unique_ptr<CElement>> created;
    ASSERT_EQ(LoadInstanceFromFile(loaded, file, created), S_OK);
    ASSERT_TRUE(loaded.element);
    ASSERT_TRUE(loaded.element->IsKindOf(ElementType::kMovieClip));
    auto* read = static_cast<CMovieClipElement*>(loaded.element);
    ASSERT_EQ(read->GetTimeline()->GetFrameCount(), 3);
    const auto& placements = read->GetTimeline()->layers[0]->keyFrames[0]->placements;
    ASSERT_EQ(placements.size(), 1u);
    ASSERT_TRUE(placements[0]->GetElement());
    EXPECT_EQ(placements[0]->GetElement()->typeCode, ElementType::kShape);
    EXPECT_EQ(placements[0]->GetFrame(0)->matrix.translateX, 40);
    EXPECT_EQ(loaded.name, "reel");
    EXPECT_EQ(loaded.matrix.translateY, 200);
    // Two elements are created, the clip and the shape placed inside it. Both belong to the
    // caller, not just the clip that the instance points to.
    EXPECT_EQ(created.size(), 2u);
    for (auto& element : created) DeleteOwnedElement(element.release());
}

TEST_F(EffectFilesTest, DamagedPlacedDataGivesAFreshPlacement) {
    CInstance* source = AddShape(240);
    source->name = "crate";
    source->matrix = CMatrix(1, 1, 0, 0, 700, 900);
    AddEffect(*source, kBigBang, 3, 9);
    const fs::path file = Path("crate.zvs");
    ASSERT_EQ(SaveInstanceToFile(*source, file), S_OK);
    // "Elm" cut in its common parameters, after the effect record: nothing
    // of it is taken, not even the effect read whole.
    {
        // The inner scope releases the storage and stream before the file is loaded, because they
        // are opened for exclusive use.
        ComPtr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(file, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root.Receive()), S_OK);
        ComPtr<IStream> elm;
        ASSERT_EQ(root->OpenStream(u"Elm", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, elm.Receive()), S_OK);
        STATSTG stat;
        // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed; only the
        // size is needed here.
        ASSERT_EQ(elm->Stat(&stat, STATFLAG_NONAME), S_OK);
        ULARGE_INTEGER size;
        size.QuadPart = stat.cbSize.QuadPart - 30;
        ASSERT_EQ(elm->SetSize(size), S_OK);
        ASSERT_EQ(root->Commit(0), S_OK);
    }
    CInstance loaded;
    loaded.name = "mine";
    std::vector<std::unique_ptr<CElement>> created;
    // Loading still succeeds, since the element itself is intact. The name set beforehand
    // survives, and the matrix stays at 0 instead of the saved 700, which shows that the damaged
    // data is dropped as a whole.
    ASSERT_EQ(LoadInstanceFromFile(loaded, file, created), S_OK);
    EXPECT_EQ(loaded.name, "mine");
    EXPECT_TRUE(loaded.effects.empty());
    EXPECT_EQ(loaded.matrix.translateX, 0);
    ASSERT_TRUE(loaded.element);
    for (auto& element : created) DeleteOwnedElement(element.release());
    // Releasing the elements leaves null entries in the vector. They are cleared so that the empty
    // checks below speak only of the loads that follow.
    created.clear();

    // A text saved as an element file is no shape, button or movie clip.
    ASSERT_EQ(SaveInstanceToFile(*AddText(u"Hi"), Path("text.zvs")), S_OK);
    CInstance text;
    EXPECT_EQ(LoadInstanceFromFile(text, Path("text.zvs"), created), E_UNEXPECTED);
    EXPECT_TRUE(created.empty());
    EXPECT_FALSE(text.element);

    // A file of something else than an element file.
    std::ofstream(Path("junk.zvs")) << "not an element file";
    CInstance other;
    EXPECT_NE(LoadInstanceFromFile(other, Path("junk.zvs"), created), S_OK);
    EXPECT_TRUE(created.empty());
    EXPECT_FALSE(other.element);
}

TEST_F(EffectFilesTest, DescriptionsAreReadUpTo1024Bytes) {
    CInstance* source = AddShape(100);
    const fs::path file = Path("described.zvs");
    // Covers an empty text, one exactly at the limit and one beyond it. The 1100 bytes are written
    // without error but read back as the first 1024.
    for (const std::size_t length : {std::size_t(0), std::size_t(1024), std::size_t(1100)}) {
        ASSERT_EQ(SaveInstanceToFile(*source, file), S_OK);
        const std::string text(length, 'd');
        ASSERT_EQ(WriteDescription(file, text), S_OK);
        ComPtr<ITSL_Object> object;
        std::string read;
        ASSERT_EQ(ReadDescription(file, object.Receive(), read), S_OK);
        EXPECT_EQ(read, text.substr(0, 1024));
        ASSERT_TRUE(object);
    }
    // A plain shape file has no description and no transform.
    ComPtr<ITSL_Object> object;
    CElementFileInfo info;
    info.flags = 3;
    EXPECT_NE(ReadObjectFile(Path("absent.zvs"), object.Receive(), info), S_OK);
    // The file exists and was read successfully above, so E_POINTER can only come from the null
    // output pointer.
    EXPECT_EQ(ReadObjectFile(file, nullptr, info), E_POINTER);
}

TEST_F(EffectFilesTest, SaveSelectedElementHandler) {
    const auto& handlers = GetElementFileHandlers();
    ASSERT_EQ(handlers.count(kSaveElementToFileCommandId), 1u);
    const CDocumentEditHandler& save = handlers.at(kSaveElementToFileCommandId);
    // Nothing is selected yet, so the command is disabled.
    EXPECT_FALSE(save.enabled());

    CInstance* shape = AddShape(100);
    shape->name = "box";
    CInstance* photo = AddText(u"T");
    // The instances were put into the scene behind the stage's back. The refresh comes before
    // select, which reads each instance's stageObject.
    RefreshCurrentScene(false);
    auto select = [](CInstance* instance) {
        CStageObjectList list;
        list.Add(CStagePos(instance->stageObject));
        GetStageEditor().SetSelection(list, false);
    };
    select(photo);
    ASSERT_TRUE(save.enabled());
    save.handler();
    ASSERT_EQ(sink_.messages.size(), 1u);
    EXPECT_EQ(sink_.messages[0], "Can not save this type of element as file.");
    // The type is checked before the user is asked for a name, so the dialog must not have opened
    // for a text.
    EXPECT_TRUE(windows_.dialog.empty());
    sink_.messages.clear();

    select(shape);
    windows_.savePath = Path("box.zvs").string();
    save.handler();
    // The string splits into the title, the filter "Shape (*.zvs)|*.zvs||", the extension "zvs"
    // and the suggested name "box", which is the instance's own name.
    EXPECT_EQ(windows_.dialog, "Save Instance|Shape (*.zvs)|*.zvs|||zvs|box");
    EXPECT_TRUE(sink_.messages.empty());
    EXPECT_GE(windows_.waits, 1);
    CInstance loaded;
    std::vector<std::unique_ptr<CElement>> created;
    ASSERT_EQ(LoadInstanceFromFile(loaded, Path("box.zvs"), created), S_OK);
    EXPECT_EQ(loaded.name, "box");
    for (auto& element : created) DeleteOwnedElement(element.release());

    // A folder that does not exist makes the save fail after the dialog was confirmed. The user
    // must then get exactly one message.
    windows_.savePath = (Path("no-such-folder") / "box.zvs").string();
    save.handler();
    ASSERT_EQ(sink_.messages.size(), 1u);
    EXPECT_EQ(sink_.messages[0], "Failed to export resource.");
    sink_.messages.clear();
}

}  // namespace
