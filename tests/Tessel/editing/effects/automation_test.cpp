// The automation object on a document with its stage and undo history, the
// class's registration, and New From Template with the test wizards: the
// two-scene wizard's document saves, exports and plays without warnings.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editing/effects/automation.h"
#include "Tessel/editing/effects/wizard/test_wizard_ids.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/element_refs.h"
#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/effects/conversion.h"
#include "Tessel/effects/element_file.h"
#include "Tessel/export/export_entry.h"
#include "Tessel/export/export_support.h"
#include "Tessel/model/document/template_info.h"
#include "platform/registry/registry.h"
#include "platform/string_table.h"
#include "support/external_tools.h"

namespace {

namespace fs = std::filesystem;

// Creates a COM object and asks for T's interface. A failure is recorded without stopping the
// test, so the caller goes on with an empty pointer.
template <class T>
ComPtr<T> Create(const CLSID& clsid) {
    ComPtr<T> out;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, T::iid, out.ReceiveVoid()), S_OK);
    return out;
}

// A filled rectangle of width × height twips as an object-model shape.
ComPtr<ITSL_Shape> Rectangle(LONG width, LONG height) {
    auto shape = Create<ITSL_Shape>(CLSID_TSL_Shape);
    auto fill = Create<ITSL_SolidFill>(CLSID_TSL_SolidFill);
    ComPtr<ITSL_Color> color;
    // The colour is changed in place and not put back: what the fill hands out is its own colour.
    // The style and record lists below work the same way.
    fill->GetColor(color.Receive());
    color->SetColor(255, 0, 0, 255);
    ComPtr<ITSL_FillStyleList> fills;
    shape->GetFillStyles(fills.Receive());
    fills->Add(fill.Get());
    ComPtr<ITSL_ShapeRecordList> records;
    shape->GetRecords(records.Receive());
    auto start = Create<ITSL_StyleChangeRecord>(CLSID_TSL_StyleChangeRecord);
    start->PutMoveX(0);
    start->PutMoveY(0);
    // Style indexes count from 1, so this is the fill added above.
    start->PutFillStyle1(1);
    records->Add(start.Get());
    // For 100 by 50 the edges are (100, 0), (0, 50), (-100, 0) and (0, -50); they sum to zero, so
    // the outline closes at its start.
    for (auto [dx, dy] : {std::pair<LONG, LONG>{width, 0}, {0, height}, {-width, 0}, {0, -height}}) {
        auto edge = Create<ITSL_StraightEdgeRecord>(CLSID_TSL_StraightEdgeRecord);
        edge->PutDx(dx);
        edge->PutDy(dy);
        records->Add(edge.Get());
    }
    // The bounds follow from the records, so this has to come after the last edge is added.
    shape->UpdateBounds();
    return shape;
}

// Stands in for the program's windows. The list of calls shows whether a wizard run switched
// template building on and back off, and in which order.
class RecordingAutomationWindows : public IAutomationWindows {
public:
    LONG GetMainWindowHandle() override { return 0x1234; }
    void* GetDialogParent() override { return nullptr; }
    void SetTemplateBuild(bool building) override { calls.push_back(building ? "build on" : "build off"); }
    std::vector<std::string> calls;
};

// Adds to the export fixture a private registry, recording windows and an automation object on the
// open document. Most tests act through app_ and then read the model directly, which catches a
// call that reports success without changing anything.
class Automation : public export_test::ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        // The build's registry with the test wizards added, as the register
        // tool adds a plug-in.
        const fs::path registry = folder_ / "registry.reg";
        // The register tool writes to its registry file, so it gets a copy and the build's own
        // file stays as it was.
        fs::copy_file(TESSEL_BUILD_REGISTRY, registry);
        SetRegistryFile(registry);
        const std::string command = std::string(TESSEL_REGISTER_TOOL) + " --registry '" + registry.string() + "' '" +
                                    TESSEL_TEST_WIZARD + "' > /dev/null";
        // The call waits for the tool to finish, so the wizard is registered before the document
        // and the automation object are made.
        ASSERT_EQ(std::system(command.c_str()), 0);
        InstallDocumentStageHooks();
        SetEditWindows(&editWindows_);
        SetAutomationWindows(&windows_);
        ASSERT_TRUE(doc_->OnNewDocument());
        // This is a plain copy of the document's pointer. A test that replaces the movie has to
        // read it again.
        movie_ = doc_->GetMovie();
        ASSERT_TRUE(GetStageEditor().HasState());
        ASSERT_EQ(CreateAutomationObject(app_.Receive()), S_OK);
    }
    void TearDown() override {
        // The object and the class object both count towards GetAutomationObjectCount, so both
        // must be let go before the check for 0.
        app_.Reset();
        RevokeAutomationClassObject();
        EXPECT_EQ(GetAutomationObjectCount(), 0);
        SetAutomationWindows(nullptr);
        SetEditWindows(nullptr);
        ExportTest::TearDown();
        SetElementOutlineHooks({});
    }

    // Needs a current scene; there is none after CreateNewMovie(false).
    CSceneBase& Current() { return *movie_->currentScene; }
    CCommandManager& Manager() { return GetStageEditor().GetCommandManager(); }
    // A shape placed through the automation object at (x, 0).
    LONG Place(LONG x, LONG width = 100, LONG height = 50) {
        auto matrix = Create<ITSL_Matrix>(CLSID_TSL_Matrix);
        // The first four numbers are an identity matrix and the last two the translation.
        matrix->SetElements(1, 0, 0, 1, x, 0);
        LONG position = 0;
        EXPECT_EQ(app_->CreateInstance(Rectangle(width, height).Get(), matrix.Get(), nullptr, &position), S_OK);
        // Positions count from 1 and a new object goes last: the first call in an empty scene
        // returns 1, the next 2.
        return position;
    }
    // Every stream of the saved document, by path.
    edit_test::Streams Snapshot() {
        ComPtr<IStorage> root;
        const fs::path path = folder_ / "snapshot.zva";
        // STGM_CREATE replaces the file of an earlier snapshot, so one test can take several.
        EXPECT_EQ(StgCreateDocfile(path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root.Receive()), S_OK);
        edit_test::Streams streams;
        // EXPECT does not leave the function, so a failed create has to be caught before the root
        // is used.
        if (!root) return streams;
        EXPECT_EQ(doc_->SaveToStorage(root.Get()), S_OK);
        edit_test::CollectStreams(root.Get(), "", streams);
        return streams;
    }
    std::vector<std::string> SceneNames() {
        std::vector<std::string> names;
        for (const auto& scene : movie_->scenes) names.push_back(scene->name);
        return names;
    }

    edit_test::RecordingEditWindows editWindows_;
    RecordingAutomationWindows windows_;
    ComPtr<ITSL_Application> app_;
};

TEST_F(Automation, AddsScenesOnlyAtPositionsInTheList) {
    CComBSTR name("Added");
    // Positions count from 1 and may be at most one past the end. With the single starting scene
    // that allows 1 and 2, and 3 would leave a gap.
    for (LONG bad : {0L, -1L, 3L}) EXPECT_EQ(app_->AddScene(bad, name.Get()), E_FAIL) << bad;
    EXPECT_EQ(app_->AddScene(2, name.Get()), S_OK);
    CComBSTR first("First");
    // Adding at 1 pushes the existing scenes back, which gives First, Scene 1, Added.
    EXPECT_EQ(app_->AddScene(1, first.Get()), S_OK);
    EXPECT_EQ(SceneNames(), (std::vector<std::string>{"First", "Scene 1", "Added"}));
    LONG total = 0;
    EXPECT_EQ(app_->get_TotalScenes(&total), S_OK);
    EXPECT_EQ(total, 3);
    // Choosing a scene, unlike adding one, has no place past the end: with three scenes 4 is
    // refused.
    EXPECT_EQ(app_->SetCurScene(4), E_FAIL);
    EXPECT_EQ(app_->SetCurScene(0), E_FAIL);
    ASSERT_EQ(app_->SetCurScene(3), S_OK);
    EXPECT_EQ(Current().name, "Added");

    // Deleting the last scene shows the one before it first.
    ASSERT_EQ(app_->DeleteScene(), S_OK);
    EXPECT_EQ(SceneNames(), (std::vector<std::string>{"First", "Scene 1"}));
    EXPECT_EQ(Current().name, "Scene 1");
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(SceneNames(), (std::vector<std::string>{"First", "Scene 1", "Added"}));
    // Undo restores which scene is shown as well as the list.
    EXPECT_EQ(Current().name, "Added");

    CComBSTR renamed("Renamed");
    ASSERT_EQ(app_->put_SceneName(renamed.Get()), S_OK);
    BSTR read = nullptr;
    ASSERT_EQ(app_->get_SceneName(&read), S_OK);
    EXPECT_EQ(BstrToAnsi(read), "Renamed");
    // The string returned by the getter belongs to the caller.
    SysFreeString(read);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Current().name, "Added");
}

TEST_F(Automation, WithoutACurrentSceneDeleteSceneIsAnInvalidArgument) {
    // Replaces the movie by one without a current scene, so movie_ must be read again.
    ASSERT_TRUE(doc_->CreateNewMovie(false));
    movie_ = doc_->GetMovie();
    // DeleteScene answers with a different code from the other calls that miss a scene.
    EXPECT_EQ(app_->DeleteScene(), E_INVALIDARG);
    BSTR script = nullptr;
    EXPECT_EQ(app_->get_EnterSceneActionScript(&script), E_FAIL);
    LONG position = 0;
    EXPECT_EQ(app_->CreateInstance(Rectangle(10, 10).Get(), nullptr, nullptr, &position), E_FAIL);
}

TEST_F(Automation, CommandsTheHistoryCannotRunAreFailures) {
    // With an object in the scene, put_Background(0) names an existing instance, so its failure
    // below does not come from a bad index.
    Place(0);
    ASSERT_EQ(app_->Select(1, VARIANT_FALSE), S_OK);
    auto parameters = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
    CInstance* instance = Scene().instances[0].get();
    // Without the stage's state there is no history to run commands in.
    GetStageEditor().DestroyState();
    CComBSTR name("Added");
    EXPECT_EQ(app_->AddScene(1, name.Get()), E_FAIL);
    EXPECT_EQ(app_->DeleteScene(), E_FAIL);
    EXPECT_EQ(app_->put_Background(0), E_FAIL);
    // A refused command must leave the model as it was, so scenes, instances, background and
    // effects are checked after the return codes.
    EXPECT_EQ(SceneNames(), std::vector<std::string>{"Scene 1"});
    EXPECT_EQ(Scene().instances.size(), 1u);
    EXPECT_EQ(Scene().background, nullptr);
    EXPECT_EQ(app_->AddEffectByClsid(0, export_test::kBigBang, 1, 5, parameters.Get()), E_FAIL);
    EXPECT_TRUE(instance->effects.empty());
    // Gives the stage back the state that SetUp found, before TearDown runs.
    GetStageEditor().CreateState();
}

TEST_F(Automation, MovieSizeIsStoredAsGivenAndTheStageClampsIt) {
    doc_->SetModifiedFlag(false);
    ASSERT_EQ(app_->SetMovieSize(5000, 0), S_OK);
    EXPECT_EQ(movie_->width, 5000);
    EXPECT_EQ(movie_->height, 0);
    LONG width = 0, height = 0;
    ASSERT_EQ(app_->GetMovieSize(&width, &height), S_OK);
    // The getter reports the clamped size while the movie keeps what was given: 5000 reads as 2880
    // and 0 as 1.
    EXPECT_EQ(width, 2880);
    EXPECT_EQ(height, 1);
    EXPECT_TRUE(doc_->IsModified());
    // The size is changed directly, outside the undo history, though the document still counts as
    // modified.
    EXPECT_FALSE(Manager().CanUndo());
}

TEST_F(Automation, FrameRateTakesOnlyFinitePositiveRates) {
    // The movie stores the rate as a float. 1e300 is finite as a double but overflows to infinity
    // there, and 1e-300 becomes 0, so a check of the double alone would let both through.
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 0.0, -12.0, 1e300, 1e-300};
    doc_->SetModifiedFlag(false);
    const float before = movie_->frameRate;
    for (double rate : bad) EXPECT_EQ(app_->put_FrameRate(rate), E_INVALIDARG) << rate;
    EXPECT_EQ(movie_->frameRate, before);
    EXPECT_FALSE(doc_->IsModified());
    ASSERT_EQ(app_->put_FrameRate(29.97), S_OK);
    double rate = 0;
    ASSERT_EQ(app_->get_FrameRate(&rate), S_OK);
    // 29.97 has no exact float, so what comes back is the nearest float widened to double, not the
    // number passed in.
    EXPECT_EQ(rate, static_cast<double>(29.97f));
    EXPECT_TRUE(doc_->IsModified());
}

TEST_F(Automation, DirectChangesMarkTheDocumentModified) {
    const std::vector<std::pair<std::string, std::function<HRESULT()>>> changes = {
        {"BgColor", [&] { return app_->put_BgColor(0x00FF8040); }},
        {"enter script", [&] { CComBSTR s("trace(1);"); return app_->put_EnterSceneActionScript(s.Get()); }},
        {"exit script", [&] { CComBSTR s("trace(2);"); return app_->put_ExitSceneActionScript(s.Get()); }},
        {"movie sound", [&] { CComBSTR s("Scene 1"); return app_->SetMovieSound(nullptr, s.Get(), 1, 3); }},
        {"instance script", [&] {
             Place(0);
             app_->Select(1, VARIANT_FALSE);
             CComBSTR s("on (press) { play(); }");
             return app_->put_InstanceActionScript(s.Get());
         }},
    };
    for (const auto& [name, change] : changes) {
        // Cleared before each entry, so a change cannot pass on the flag set by the one before it.
        doc_->SetModifiedFlag(false);
        EXPECT_EQ(change(), S_OK) << name;
        EXPECT_TRUE(doc_->IsModified()) << name;
    }
    EXPECT_EQ(movie_->backgroundColor, 0x00FF8040);
    EXPECT_EQ(GetStageEditor().GetBackgroundColor(), 0x00FF8040u);
    EXPECT_EQ(Scene().enterScript, "trace(1);");
    EXPECT_EQ(Scene().exitScript, "trace(2);");
    ASSERT_TRUE(movie_->movieSound);
    // Only VARIANT_TRUE itself sets the loop flag.
    EXPECT_FALSE(movie_->movieSound->soundInfo->hasLoops);
    // The sound was set with 1 for the loop argument, while VARIANT_TRUE is -1. The count of 3 is
    // stored although the loop flag stays off.
    EXPECT_EQ(movie_->movieSound->soundInfo->loopCount, 3);
    EXPECT_EQ(movie_->movieSound->startScene, "Scene 1");
    EXPECT_EQ(Scene().instances[0]->actionScript, "on (press) { play(); }");
}

TEST_F(Automation, SelectedObjectPropertiesNeedExactlyOneSelection) {
    Place(0);
    Place(500);
    BSTR text = nullptr;
    // These properties fail with nothing selected, as here, and with two objects selected, as
    // further down.
    EXPECT_EQ(app_->get_InstanceName(&text), E_FAIL);
    ASSERT_EQ(app_->Select(1, VARIANT_FALSE), S_OK);
    // VARIANT_TRUE adds to the selection; VARIANT_FALSE replaces it.
    ASSERT_EQ(app_->Select(2, VARIANT_TRUE), S_OK);
    EXPECT_EQ(GetStageEditor().GetSelection().GetCount(), 2);
    EXPECT_EQ(app_->get_InstanceActionScript(&text), E_FAIL);
    VARIANT_BOOL mask = VARIANT_FALSE;
    EXPECT_EQ(app_->get_InstanceMask(&mask), E_FAIL);
    ASSERT_EQ(app_->Select(2, VARIANT_FALSE), S_OK);
    EXPECT_EQ(GetStageEditor().GetSelection().GetCount(), 1);
    // A bad position fails without touching the selection: the name set next still lands on the
    // second object.
    EXPECT_EQ(app_->Select(3, VARIANT_FALSE), E_FAIL);

    CComBSTR name("box");
    ASSERT_EQ(app_->put_InstanceName(name.Get()), S_OK);
    EXPECT_EQ(Scene().instances[1]->name, "box");
    ASSERT_EQ(app_->put_InstanceMask(VARIANT_TRUE), S_OK);
    ASSERT_EQ(app_->get_InstanceMask(&mask), S_OK);
    EXPECT_EQ(mask, VARIANT_TRUE);

    // The common parameters handed out are the instance's own, live set.
    ComPtr<ITSL_Parameters> common;
    ASSERT_EQ(app_->get_EffectCommonParameters(common.Receive()), S_OK);
    EXPECT_EQ(common.Get(), Scene().instances[1]->commonParameters.Get());
}

TEST_F(Automation, CommonParametersPutIsOneUndoStep) {
    Place(0);
    auto values = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
    export_test::SetInt(values.Get(), "Common.Loop", 0);
    EXPECT_EQ(app_->put_EffectCommonParameters(values.Get()), E_FAIL) << "nothing selected";
    ASSERT_EQ(app_->Select(1, VARIANT_FALSE), S_OK);
    ASSERT_EQ(app_->put_EffectCommonParameters(values.Get()), S_OK);
    // The same pointer is read after the put and after the undo. It shows 0 and then 1, so the
    // values are written into the instance's own set and the set itself is not exchanged.
    ITSL_Parameters* common = Scene().instances[0]->commonParameters.Get();
    CComVariant loop;
    CComBSTR key("Common.Loop");
    ASSERT_EQ(common->GetValue(key.Get(), &loop), S_OK);
    EXPECT_EQ(loop.lVal, 0);
    ASSERT_TRUE(Manager().Undo());
    CComVariant restored;
    ASSERT_EQ(common->GetValue(key.Get(), &restored), S_OK);
    // The instance's value was 1 before the put, and undo must bring that back.
    EXPECT_EQ(restored.lVal, 1);
    EXPECT_EQ(app_->put_EffectCommonParameters(nullptr), E_FAIL);
}

TEST_F(Automation, ObjectsLoadFromElementFiles) {
    const fs::path path = folder_ / "box.zvs";
    CElementFileInfo info;
    info.flags = CElementFileInfo::kDescription;
    info.description = "A red box";
    ASSERT_EQ(WriteObjectFile(Rectangle(100, 50).Get(), path, info), S_OK);
    CComBSTR name(path.string());
    // The file name is valid here; the null output pointer alone causes the error.
    EXPECT_EQ(app_->LoadObjectFromFile(name.Get(), nullptr), E_POINTER);
    ComPtr<ITSL_Object> object;
    ASSERT_EQ(app_->LoadObjectFromFile(name.Get(), object.Receive()), S_OK);
    LONG type = 0;
    ASSERT_EQ(object->GetType(&type), S_OK);
    EXPECT_EQ(type, TSL_TYPE_SHAPE);
    LONG position = 0;
    EXPECT_EQ(app_->CreateInstance(object.Get(), nullptr, nullptr, &position), S_OK);
    CComBSTR missing((folder_ / "missing.zvs").string());
    EXPECT_TRUE(FAILED(app_->LoadObjectFromFile(missing.Get(), object.Receive())));
    // The pointer held the box from the earlier load, so being empty now shows that a failed load
    // leaves no old object behind.
    EXPECT_FALSE(object);
}

TEST_F(Automation, TemplateParametersGetWritesNullAndPutSetsTheDescriptor) {
    // A non-null pointer of the wrong type that is compared but not used. Finding null afterwards
    // proves that the getter wrote to it.
    auto* sentinel = reinterpret_cast<ITSL_TemplateParameters*>(app_.Get());
    ITSL_TemplateParameters* out = sentinel;
    EXPECT_EQ(app_->get_TemplatePara(&out), S_OK);
    EXPECT_EQ(out, nullptr);
    auto parameters = Create<ITSL_TemplateParameters>(CLSID_TSL_TemplateParameters);
    ASSERT_EQ(parameters->SetKind(1), S_OK);
    ASSERT_EQ(app_->put_TemplatePara(parameters.Get()), S_OK);
    ASSERT_NE(doc_->GetTemplateInfo(), nullptr);
    EXPECT_EQ(doc_->GetTemplateInfo()->GetKind(), 1);
    // With a descriptor the stage shows white whatever the movie's colour.
    ASSERT_EQ(app_->put_BgColor(0x00102030), S_OK);
    EXPECT_EQ(GetStageEditor().GetBackgroundColor(), 0xFFFFFFu);
}

TEST_F(Automation, EffectsAreAddedByPositionAndOnlyOfTheEffectCategory) {
    Place(0);
    auto parameters = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
    CComBSTR bigBang("Tessel.BigBang"), unknown("Tessel.NoSuchEffect");
    EXPECT_EQ(app_->AddEffect(0, bigBang.Get(), 1, 10, parameters.Get()), E_FAIL) << "nothing selected";
    ASSERT_EQ(app_->Select(1, VARIANT_FALSE), S_OK);
    // Start frames count from 1 and the length must be at least 1, so 0 is refused for either.
    EXPECT_EQ(app_->AddEffect(0, bigBang.Get(), 0, 10, parameters.Get()), E_FAIL);
    EXPECT_EQ(app_->AddEffect(0, bigBang.Get(), 1, 0, parameters.Get()), E_FAIL);
    EXPECT_EQ(app_->AddEffect(0, bigBang.Get(), 1, 10, nullptr), E_FAIL);
    EXPECT_EQ(app_->AddEffect(0, unknown.Get(), 1, 10, parameters.Get()), E_FAIL);
    // Being a known class id is not enough: a matrix, the application and a wizard are all turned
    // away.
    for (const CLSID& notAnEffect : {CLSID_TSL_Matrix, CLSID_TSL_Application, kTwoSceneWizard})
        EXPECT_EQ(app_->AddEffectByClsid(0, notAnEffect, 1, 10, parameters.Get()), E_FAIL);
    EXPECT_EQ(app_->AddEffectByClsid(0, export_test::kMissingEffect, 1, 10, parameters.Get()), E_FAIL);
    CInstance& instance = *Scene().instances[0];
    EXPECT_TRUE(instance.effects.empty());

    // The effect position counts from 1. Position 0 in the empty list adds this effect; position 1
    // then puts the second before it; position 7, past the end, appends the third. The order
    // becomes second, first, third.
    ASSERT_EQ(app_->AddEffect(0, bigBang.Get(), 3, 10, parameters.Get()), S_OK);
    auto second = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
    ASSERT_EQ(app_->AddEffectByClsid(1, export_test::kBigBang, 1, 5, second.Get()), S_OK);
    auto third = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
    ASSERT_EQ(app_->AddEffectByClsid(7, export_test::kBigBang, 20, 4, third.Get()), S_OK);
    ASSERT_EQ(instance.effects.size(), 3u);
    // The sets are compared by address: the instance keeps the very object it was given, which
    // also tells the three effects apart.
    EXPECT_EQ(instance.effects[0]->parameters.Get(), second.Get());
    EXPECT_EQ(instance.effects[1]->parameters.Get(), parameters.Get());
    // Start frames are stored counting from 0, so 3 becomes 2 and, for the third effect, 20
    // becomes 19.
    EXPECT_EQ(instance.effects[1]->start, 2);
    EXPECT_EQ(instance.effects[1]->length, 10);
    EXPECT_EQ(instance.effects[2]->parameters.Get(), third.Get());
    EXPECT_EQ(instance.effects[2]->start, 19);
    ASSERT_TRUE(Manager().Undo());
    // Each added effect is its own undo step, so this takes away one of the three.
    EXPECT_EQ(instance.effects.size(), 2u);
}

TEST_F(Automation, BackgroundIsOneUndoStepThatRestoresInstanceAndFormerBackground) {
    Place(0);
    Place(300);
    Place(600);
    CScene& scene = Scene();
    CInstance* middle = scene.instances[1].get();
    // This index counts from 0, unlike the positions of Select. With three objects 0 to 2 are
    // valid; 3 and -1 are accepted but do nothing.
    EXPECT_EQ(app_->put_Background(3), S_OK);
    EXPECT_EQ(app_->put_Background(-1), S_OK);
    // Placing the objects has already put commands in the history, so CanUndo alone would say
    // nothing. The check is that the newest command is not of type 118.
    EXPECT_FALSE(Manager().CanUndo() && Manager().GetCommandType(Manager().GetCurrent()) == 118);
    EXPECT_EQ(scene.background, nullptr);

    const edit_test::Streams before = Snapshot();
    ASSERT_EQ(app_->put_Background(1), S_OK);
    ASSERT_NE(scene.background, nullptr);
    // The instance is moved and not copied: the background holds the same object, and the scene's
    // list shrinks to two.
    EXPECT_EQ(scene.background->GetContent(), middle);
    EXPECT_EQ(scene.background->mode, CSceneBackground::kStretched);
    EXPECT_EQ(scene.instances.size(), 2u);
    const edit_test::Streams after = Snapshot();

    // A second background replaces the first; undo brings the first back.
    CInstance* last = scene.instances[1].get();
    ASSERT_EQ(app_->put_Background(1), S_OK);
    EXPECT_EQ(scene.background->GetContent(), last);
    EXPECT_EQ(scene.instances.size(), 1u);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(scene.background->GetContent(), middle);
    EXPECT_EQ(Snapshot(), after);

    // The second round starts from what Redo built, so ownership of the instance has to pass
    // cleanly both ways more than once. The pointer check shows that undo returns the same object
    // to its old place in the order.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(Manager().Undo());
        EXPECT_EQ(scene.background, nullptr);
        ASSERT_EQ(scene.instances.size(), 3u);
        EXPECT_EQ(scene.instances[1].get(), middle);
        EXPECT_EQ(Snapshot(), before);
        ASSERT_TRUE(Manager().Redo());
        EXPECT_EQ(Snapshot(), after);
    }

    // Background scenes have no background picture.
    movie_->bkScenes.push_back(std::make_unique<CBkScene>());
    movie_->SetCurrentScene(movie_->bkScenes.back().get(), false);
    EXPECT_EQ(app_->put_Background(0), E_FAIL);
}

TEST_F(Automation, DrawCentresTheObjectScaledIntoTheBox) {
    // Green is used by neither the shape nor the box's white ground, so a pixel that is still
    // green was not drawn on.
    std::vector<DWORD> pixels(60 * 50, 0xFF00FF00u);
    TSL_PixelBuffer target{pixels.data(), 60, 50};
    // Rows from the top, as the box sees them.
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(49 - y) * 60 + x]; };
    // A width of 0 counts as success, not as a bad argument.
    ASSERT_EQ(app_->Draw(Rectangle(100, 50).Get(), &target, 10, 5, 0, 40, 0), S_OK);
    EXPECT_EQ(at(30, 25), 0xFF00FF00u) << "an empty box draws nothing";
    EXPECT_EQ(app_->Draw(nullptr, &target, 10, 5, 40, 40, 0), E_POINTER);
    ComPtr<ITSL_Object> text;
    ASSERT_EQ(CoCreateInstance(CLSID_TSL_StaticText, nullptr, CLSCTX_ALL, ITSL_Object::iid, text.ReceiveVoid()),
              S_OK);
    // A static text object is refused, though it is a valid object.
    EXPECT_EQ(app_->Draw(text.Get(), &target, 10, 5, 40, 40, 0), E_FAIL);

    // Scale min(800 / 100, 800 / 50) = 8: a 40 × 20 pixel box in the
    // middle of the 40 × 40 box at (10, 5).
    ASSERT_EQ(app_->Draw(Rectangle(100, 50).Get(), &target, 10, 5, 40, 40, 0), S_OK);
    EXPECT_EQ(at(5, 25), 0xFF00FF00u) << "outside the box";
    EXPECT_EQ(at(30, 25) & 0xFFFFFFu, 0xFF0000u) << "the shape's middle";
    // The box covers x 10 to 50 and y 5 to 45. The 20 pixel high shape leaves 10 free above and
    // below, so it fills y 15 to 35: (11, 16) is just inside its corner, while rows 12 and 38 show
    // the white ground.
    EXPECT_EQ(at(11, 16) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(at(30, 12) & 0xFFFFFFu, 0xFFFFFFu) << "above the shape, inside the box";
    EXPECT_EQ(at(30, 38) & 0xFFFFFFu, 0xFFFFFFu) << "below the shape";
    // A box reaching past the target is clipped.
    ASSERT_EQ(app_->Draw(Rectangle(100, 50).Get(), &target, 40, -10, 40, 40, 0), S_OK);
    EXPECT_TRUE(Symbols().GetCounts().empty()) << "Draw keeps nothing";
}

TEST_F(Automation, ObjectsPlacedOutsideAWizardJoinTheLibraryNamed) {
    ASSERT_EQ(Place(0), 1);
    ASSERT_EQ(Place(200), 2);
    EXPECT_EQ(Symbols().GetCounts().size(), 2u);
    for (const auto& [element, count] : Symbols().GetCounts()) {
        // rfind with position 0 tests just the beginning of the name.
        EXPECT_EQ(element->name.rfind("Symbol ", 0), 0u) << element->name;
        EXPECT_EQ(count, 2);
    }
    EXPECT_EQ(Scene().instances[1]->matrix.translateX, 200);
    // Undo takes the instance away; the element stays in the library.
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Scene().instances.size(), 1u);
    // Undo removes a placement, not the library entry, so the count stays at two after one of the
    // two instances is gone.
    EXPECT_EQ(Symbols().GetCounts().size(), 2u);
}

TEST_F(Automation, ZOrderAndGroupingNeedTheirSelections) {
    EXPECT_EQ(app_->BringForward(), E_FAIL);
    EXPECT_EQ(app_->Group(), E_FAIL);
    EXPECT_EQ(app_->Ungroup(), E_FAIL);
    Place(0);
    Place(300);
    ASSERT_EQ(app_->Select(1, VARIANT_FALSE), S_OK);
    // One selected object is too few to make a group.
    EXPECT_EQ(app_->Group(), E_FAIL);
    EXPECT_EQ(app_->Ungroup(), E_FAIL) << "a shape is no group";
    CInstance* first = Scene().instances[0].get();
    ASSERT_EQ(app_->BringToFront(), S_OK);
    // The end of the list is the front, so the first object moves from index 0 to 1.
    EXPECT_EQ(Scene().instances[1].get(), first);
    // Position 1 now names the other object. The moved one stays selected, so both are selected
    // for the grouping.
    ASSERT_EQ(app_->Select(1, VARIANT_TRUE), S_OK);
    ASSERT_EQ(app_->Group(), S_OK);
    // The group takes the place of both objects as a single instance; Ungroup puts two back.
    ASSERT_EQ(Scene().instances.size(), 1u);
    ASSERT_EQ(app_->Select(1, VARIANT_FALSE), S_OK);
    ASSERT_EQ(app_->Ungroup(), S_OK);
    EXPECT_EQ(Scene().instances.size(), 2u);
}

// A sound object holding a WAV file of `seconds` of 8-bit mono silence at
// 11025 Hz.
ComPtr<ITSL_Sound> Silence(double seconds) {
    // The cast drops the fraction: 0.55 * 11025 = 6063.75 becomes 6063 samples, a little less than
    // the time asked for.
    const auto samples = static_cast<std::uint32_t>(seconds * 11025);
    std::vector<BYTE> wav;
    auto text = [&](const char* t) { wav.insert(wav.end(), t, t + 4); };
    // WAV numbers are stored with the lowest byte first, whatever the machine's own order.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) wav.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        wav.push_back(static_cast<BYTE>(v));
        wav.push_back(static_cast<BYTE>(v >> 8));
    };
    text("RIFF");
    // The RIFF size leaves out its own 8 byte header: 4 bytes for "WAVE", 24 for the format chunk
    // and 8 for the data header make 36, plus one byte a sample.
    u32(36 + samples);
    text("WAVE");
    text("fmt ");
    u32(16);
    // Format 1 is plain PCM, followed by one channel. With one byte a sample the byte rate equals
    // the sample rate, and the block size is 1.
    u16(1);
    u16(1);
    u32(11025);
    u32(11025);
    u16(1);
    u16(8);
    text("data");
    u32(samples);
    // 8-bit WAV samples are unsigned, so silence is the middle value 0x80; zeros would be full
    // negative swing.
    wav.insert(wav.end(), samples, 0x80);
    auto block = Create<ITSL_DataBlock>(CLSID_TSL_DataBlock);
    block->SetData(wav.data(), static_cast<LONG>(wav.size()));
    auto sound = Create<ITSL_Sound>(CLSID_TSL_Sound);
    EXPECT_EQ(sound->PutData(block.Get()), S_OK);
    return sound;
}

TEST_F(Automation, SceneSoundsLastAtLeastOneFrame) {
    movie_->frameRate = 12.0f;
    LONG position = 0;
    // 551 samples last about 0.05 s, or 0.6 of a frame at 12 frames a second. Truncation alone
    // would give 0, so the length is raised to 1.
    ASSERT_EQ(app_->AddSceneSound(Silence(0.05).Get(), 4, &position), S_OK);
    EXPECT_EQ(position, 1);
    ASSERT_EQ(app_->AddSceneSound(Silence(0.55).Get(), 0, &position), S_OK);
    EXPECT_EQ(position, 2);
    ASSERT_EQ(Scene().sounds.size(), 2u);
    // The start frame is stored as passed, without the shift by one that effects get.
    EXPECT_EQ(Scene().sounds[0]->startFrame, 4);
    EXPECT_EQ(Scene().sounds[0]->frameCount, 1);
    // 6063 / 11025 * 12 is about 6.6, which is cut to 6 and not rounded to 7.
    EXPECT_EQ(Scene().sounds[1]->frameCount, 6) << "0.5499 s at 12 frames a second, truncated";
    // Sound positions count from 1, so with two sounds both 3 and 0 are out of range.
    EXPECT_EQ(app_->DeleteSceneSound(3), E_INVALIDARG);
    EXPECT_EQ(app_->DeleteSceneSound(0), E_INVALIDARG);
    ASSERT_EQ(app_->DeleteSceneSound(1), S_OK);
    EXPECT_EQ(Scene().sounds.size(), 1u);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Scene().sounds.size(), 2u);

    CComBSTR start("Scene 1");
    ASSERT_EQ(app_->SetMovieSound(Silence(0.2).Get(), start.Get(), VARIANT_TRUE, 2), S_OK);
    ASSERT_TRUE(movie_->movieSound && movie_->movieSound->soundInfo->sound);
    EXPECT_TRUE(movie_->movieSound->soundInfo->hasLoops);
    // The library must hold the movie's sound as well, since the object passed in is released at
    // the end of the call above.
    EXPECT_TRUE(Symbols().Contains(movie_->movieSound->soundInfo->sound));
}

TEST_F(Automation, SceneSoundsNeedAConvertibleSoundAndAValidPosition) {
    EXPECT_EQ(app_->DeleteSceneSound(1), E_INVALIDARG);
    LONG position = 0;
    EXPECT_EQ(app_->AddSceneSound(nullptr, 1, &position), E_UNEXPECTED);
    // The pointer really leads to a shape, so the call has to find out the object's kind itself
    // and not rely on the declared type.
    EXPECT_EQ(app_->SetMovieSound(reinterpret_cast<ITSL_Sound*>(Rectangle(10, 10).Get()), nullptr, 0, 0),
              E_UNEXPECTED);
    EXPECT_EQ(movie_->movieSound, nullptr);
}

TEST_F(Automation, TheClassIsCreatableInThisProcessAndRegistered) {
    ComPtr<ITSL_Application> created;
    // An automation object already exists in app_, but it was made directly. COM cannot create the
    // class until its class object is registered.
    EXPECT_EQ(CoCreateInstance(CLSID_TSL_Application, nullptr, CLSCTX_ALL, ITSL_Application::iid,
                               created.ReceiveVoid()),
              REGDB_E_CLASSNOTREG);
    ASSERT_EQ(RegisterAutomationClassObject(), S_OK);
    // Registering again is harmless and answers S_FALSE, without adding to the count checked
    // below.
    EXPECT_EQ(RegisterAutomationClassObject(), S_FALSE);
    ASSERT_EQ(CoCreateInstance(CLSID_TSL_Application, nullptr, CLSCTX_ALL, ITSL_Application::iid,
                               created.ReceiveVoid()),
              S_OK);
    // Both objects and the class object hold the program's module.
    EXPECT_EQ(GetAutomationObjectCount(), 3);
    ComPtr<IDispatch> dispatch;
    EXPECT_EQ(created.As(&dispatch), S_OK);
    ComPtr<ITSL_Object> other;
    // The application is not one of the drawable objects, so asking it for that interface must
    // fail.
    EXPECT_EQ(created.As(&other), E_NOINTERFACE);
    LONG window = 0;
    ASSERT_EQ(created->get_hWnd(&window), S_OK);
    EXPECT_EQ(window, 0x1234);

    const std::string clsid = GuidToString(CLSID_TSL_Application);
    const std::string key = "CLSID\\" + clsid;
    // The flag chooses between writing the entries and removing them; the path becomes the
    // LocalServer32 value.
    ASSERT_EQ(UpdateAutomationRegistration(true, "/opt/tavisto/bin/Tavisto"), S_OK);
    using R = RegistryRoot;
    EXPECT_EQ(RegistryGetString(R::ClassesRoot, key, ""), "TSL_Application Class");
    EXPECT_EQ(RegistryGetString(R::ClassesRoot, key + "\\ProgID", ""), "Tessel.TSL_Application.1");
    EXPECT_EQ(RegistryGetString(R::ClassesRoot, key + "\\VersionIndependentProgID", ""), "Tessel.TSL_Application");
    EXPECT_TRUE(RegistryKeyExists(R::ClassesRoot, key + "\\Programmable"));
    EXPECT_EQ(RegistryGetString(R::ClassesRoot, key + "\\LocalServer32", ""), "/opt/tavisto/bin/Tavisto");
    // The class is served by the running program and not by a library loaded into the caller, so
    // this key must be absent.
    EXPECT_FALSE(RegistryKeyExists(R::ClassesRoot, key + "\\InprocServer32"));
    EXPECT_EQ(RegistryGetString(R::ClassesRoot, key, "AppID"), GuidToString(APPID_Tessel));
    EXPECT_EQ(RegistryGetString(R::ClassesRoot, key + "\\TypeLib", ""), GuidToString(LIBID_TesselLib));
    EXPECT_EQ(RegistryGetString(R::ClassesRoot, "Tessel.TSL_Application\\CurVer", ""), "Tessel.TSL_Application.1");
    EXPECT_EQ(RegistryGetString(R::ClassesRoot, "Tessel.TSL_Application.1\\CLSID", ""), clsid);
    EXPECT_EQ(RegistryGetString(R::ClassesRoot, "AppID\\" + GuidToString(APPID_Tessel), ""), "Tessel");
    EXPECT_EQ(RegistryGetString(R::ClassesRoot, "AppID\\Tessel.exe", "AppID"), GuidToString(APPID_Tessel));
    ASSERT_EQ(UpdateAutomationRegistration(false, "/opt/tavisto/bin/Tavisto"), S_OK);
    // Removal is checked at the class id, the program id and the AppID entry, as they lie in
    // separate parts of the registry.
    EXPECT_FALSE(RegistryKeyExists(R::ClassesRoot, key));
    EXPECT_FALSE(RegistryKeyExists(R::ClassesRoot, "Tessel.TSL_Application"));
    EXPECT_FALSE(RegistryKeyExists(R::ClassesRoot, "AppID\\Tessel.exe"));
}

// ------------------------------------------------------------ wizard runs

TEST_F(Automation, AWizardThatCannotBeCreatedChangesNothing) {
    ASSERT_EQ(RegisterAutomationClassObject(), S_OK);
    CMovie* before = movie_;
    const CLSID missing = MakeGuid("{3B9E6C20-5A41-4F7D-9C2E-7D10A8B4E0EE}");
    // The wizard is created before the document is touched: the movie keeps its address, and
    // template building is not switched on.
    EXPECT_EQ(RunTemplateWizard(*doc_, missing), TemplateWizardOutcome::kEnded);
    EXPECT_EQ(sink_.messages, std::vector<std::string>{"Failed to initialize this template."});
    EXPECT_EQ(doc_->GetMovie(), before);
    EXPECT_TRUE(windows_.calls.empty());
}

TEST_F(Automation, AFailingWizardShowsItsErrorAndLeavesABlankDocument) {
    ASSERT_EQ(RegisterAutomationClassObject(), S_OK);
    EXPECT_EQ(RunTemplateWizard(*doc_, kFailingWizard), TemplateWizardOutcome::kFailed);
    EXPECT_EQ(sink_.messages, std::vector<std::string>{kFailingWizardText});
    // Building is switched off again after the failure too; otherwise the program would stay in
    // that mode.
    EXPECT_EQ(windows_.calls, (std::vector<std::string>{"build on", "build off"}));
    // By now the document has a new movie, so the pointer from SetUp is out of date.
    movie_ = doc_->GetMovie();
    EXPECT_EQ(SceneNames(), std::vector<std::string>{"Scene 1"});
    EXPECT_FALSE(Manager().CanUndo());
}

TEST_F(Automation, TheTwoSceneWizardBuildsADocumentThatSavesExportsAndPlays) {
    ASSERT_EQ(RegisterAutomationClassObject(), S_OK);
    // Cleared first, so the modified state checked later comes from the wizard run.
    doc_->SetModifiedFlag(false);
    ASSERT_EQ(RunTemplateWizard(*doc_, kTwoSceneWizard), TemplateWizardOutcome::kBuilt)
        << (sink_.messages.empty() ? "" : sink_.messages.front());
    EXPECT_TRUE(sink_.messages.empty());
    EXPECT_EQ(windows_.calls, (std::vector<std::string>{"build on", "build off"}));
    // Just the last call is compared; the run may make others before it.
    EXPECT_EQ(editWindows_.calls.back(), "SelectTab 0");
    movie_ = doc_->GetMovie();
    EXPECT_EQ(SceneNames(), (std::vector<std::string>{"Intro", "Main"}));
    EXPECT_EQ(movie_->width, 320);
    EXPECT_EQ(movie_->frameRate, 15.0f);
    EXPECT_EQ(Current().name, "Intro");
    // The wizard's steps cannot be undone; the new document is modified.
    EXPECT_FALSE(Manager().CanUndo());
    EXPECT_FALSE(Manager().CanRedo());
    EXPECT_TRUE(doc_->IsModified());

    CScene& intro = Scene(0);
    ASSERT_EQ(intro.instances.size(), 1u);
    EXPECT_EQ(intro.instances[0]->name, "redBox");
    ASSERT_EQ(intro.instances[0]->effects.size(), 1u);
    EXPECT_EQ(intro.instances[0]->effects[0]->clsid, export_test::kBigBang);
    // Frames count from 0 in the model, so the effect covers frames 0 to 11 of the intro.
    EXPECT_EQ(intro.instances[0]->effects[0]->start, 0);
    EXPECT_EQ(intro.instances[0]->effects[0]->length, 12);
    CScene& main = Scene(1);
    ASSERT_EQ(main.instances.size(), 1u);
    ASSERT_NE(main.background, nullptr);
    EXPECT_EQ(main.background->mode, CSceneBackground::kStretched);
    // Every element the wizard made is named and kept by the library.
    EXPECT_EQ(Symbols().GetCounts().size(), 3u);
    for (const auto& [element, count] : Symbols().GetCounts()) {
        EXPECT_FALSE(element->name.empty());
        EXPECT_GE(count, 1);
    }

    const fs::path document = folder_ / "wizard.zva";
    ASSERT_TRUE(doc_->OnSaveDocument(document.string()));
    // A successful save clears the modified flag that the wizard left set.
    EXPECT_FALSE(doc_->IsModified());
    const fs::path movie = folder_ / "wizard.swf";
    CComBSTR path(movie.string());
    ASSERT_EQ(app_->ExportMovie(path.Get(), VARIANT_TRUE), S_OK);
    EXPECT_EQ(doc_->exportPath, movie.string());
    // The message is evaluated when the check fails, and then the list has a first entry.
    EXPECT_TRUE(sink_.messages.empty()) << sink_.messages.front();

    test_support::PlayOptions options;
    // Playing ends once the movie traces "main", which is the second scene's text.
    options.until = "main";
    // The intro plays its twelve frames first; a busy machine plays slowly.
    options.waitMs = 10000;
    std::string reason;
    const auto played = test_support::PlayMovies({movie}, options, reason);
    // An empty result means that no player could be run, and the reason says why.
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(played[0].loaded) << played[0].error;
    // The order of the traces shows that the intro runs first and playback goes on into the second
    // scene.
    EXPECT_EQ(played[0].traces, (std::vector<std::string>{"intro", "main"}));
    EXPECT_EQ(played[0].problems, std::vector<std::string>());
}

}  // namespace
