/*
 * Gives editing tests a fresh document whose whole saved state can be compared byte for byte.
 * EditTest installs the stage hooks and the recording windows, then creates the document; tests
 * add instances, refresh the stage, select and execute commands. CheckUndoRedo saves the document
 * before and after an edit and expects undo and redo to reproduce those two states. Calls to the
 * windows and fired notifications are kept as text lists, which Take hands over and empties. The
 * free helpers serve fixtures that do not derive from EditTest as well.
 */
#pragma once
// A document with its stage and undo history for the editing-command tests,
// windows that record what the commands ask of them, and snapshots of the
// saved document's streams.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/editing/commands/edit_windows.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/element_refs.h"
#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/command_manager.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/model_support.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace edit_test {

using Streams = std::map<std::string, std::vector<std::uint8_t>>;

inline CMatrix Translation(std::int32_t x, std::int32_t y = 0) {
    CMatrix m;
    m.translateX = x;
    m.translateY = y;
    return m;
}

// Walks the storage depth first. With an empty prefix a top-level stream A gets the key "/A", and
// a stream B inside storage S gets "/S/B". Storages add no entry of their own, so an empty one
// leaves no trace in the map. A failed assertion leaves the current level of the recursion and
// marks the test failed.
inline void CollectStreams(IStorage* storage, const std::string& prefix, Streams& out) {
    ComPtr<IEnumSTATSTG> items;
    ASSERT_EQ(storage->EnumElements(0, nullptr, 0, items.Receive()), S_OK);
    STATSTG stat;
    while (items->Next(1, &stat, nullptr) == S_OK) {
        // The enumerator allocates the name and the caller must free it, so it is copied before
        // the release below.
        const std::u16string name(reinterpret_cast<const char16_t*>(stat.pwcsName));
        CoTaskMemFree(stat.pwcsName);
        // Points into name, which therefore has to live until the open calls are done.
        const auto* wide = reinterpret_cast<LPCOLESTR>(name.c_str());
        const std::string path = prefix + "/" + WideToAnsiString(name);
        if (stat.type == STGTY_STORAGE) {
            ComPtr<IStorage> child;
            // Compound files open child storages and streams in exclusive sharing mode, so a child
            // must be released before it can be opened again.
            ASSERT_EQ(storage->OpenStorage(wide, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, child.Receive()),
                      S_OK);
            CollectStreams(child.Get(), path, out);
        } else {
            ComPtr<IStream> stream;
            ASSERT_EQ(storage->OpenStream(wide, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Receive()), S_OK);
            out[path] = model_test::ModelTest::Contents(stream.Get());
        }
    }
}

// A filled rectangle shape with its stage content, referenced by the library
// when one is given.
inline CShapeElement* NewRectangleShape(CSymbolLibrary* symbols, std::int32_t width, std::int32_t height) {
    auto* shape = new CShapeElement;
    shape->fillStyles.push_back(std::make_unique<CFillStyle>(CFillStyle::kSolid));
    auto move = std::make_unique<CStyleChangeRecord>();
    // Fill indices count from 1, with 0 meaning no fill, so 1 picks the single style added above.
    // The style change has to come before the edges it applies to.
    move->hasMoveTo = move->hasFillStyle1 = 1;
    move->fillStyle1 = 1;
    shape->AddRecord(std::move(move));
    // Edges are relative steps. For 400 by 300 they are (400, 0), (0, 300), (-400, 0) and (0,
    // -300), which add up to zero and close the outline.
    shape->AddRecord(std::make_unique<CStraightEdgeRecord>(width, 0));
    shape->AddRecord(std::make_unique<CStraightEdgeRecord>(0, height));
    shape->AddRecord(std::make_unique<CStraightEdgeRecord>(-width, 0));
    shape->AddRecord(std::make_unique<CStraightEdgeRecord>(0, -height));
    // Set by hand to match the records, so a change to the edges must be made here too.
    shape->bounds = CElementRect{0, 0, width, height};
    // With a null library no reference is taken here, and the element's lifetime is left to the
    // caller.
    if (symbols) symbols->AddRef(shape);
    EnsureElementOutline(shape);
    return shape;
}

// Every call a command makes of the windows, as "<name> <argument>".
class RecordingEditWindows : public CNoEditWindows {
public:
    // In call order. The plain getters leave no entry; they answer from the fields below, which a
    // test sets beforehand.
    std::vector<std::string> calls;
    FocusedWindow focus = FocusedWindow::kOther;
    TimelineSelectionKind timelineKind = TimelineSelectionKind::kNothing;
    CInstance* timelineInstance = nullptr;
    CEffectInstance* timelineEffect = nullptr;
    CSceneSound* timelineSound = nullptr;
    bool textEditing = false;
    // Names for pointers in the record.
    std::function<std::string(const void*)> nameOf = [](const void* p) { return p ? "?" : "null"; };

    // Pointers go through nameOf, so the text holds no addresses: with the default a null instance
    // gives "SelectObject null" and another one "SelectObject ?". A test that must tell objects
    // apart supplies its own function.
    void SelectObject(CInstance* instance) override { calls.push_back("SelectObject " + nameOf(instance)); }
    void SelectEffect(CInstance* instance, CEffectInstance* effect) override {
        calls.push_back("SelectEffect " + nameOf(instance) + " " + nameOf(effect));
    }
    void SelectSceneSound(CSceneSound* sound) override { calls.push_back("SelectSceneSound " + nameOf(sound)); }
    void ClearSelection() override { calls.push_back("ClearSelection"); }
    void SelectSoundRow() override { calls.push_back("SelectSoundRow"); }
    void InvalidateTimeline() override { calls.push_back("InvalidateTimeline"); }
    TimelineSelectionKind GetTimelineSelectionKind() override { return timelineKind; }
    CInstance* GetTimelineSelectedInstance() override { return timelineInstance; }
    CEffectInstance* GetTimelineSelectedEffect() override { return timelineEffect; }
    CSceneSound* GetTimelineSelectedSound() override { return timelineSound; }
    void RemoveTimelineSelection() override { calls.push_back("RemoveTimelineSelection"); }
    void InsertScene(std::int32_t kind, int index, CSceneBase* scene) override {
        calls.push_back("InsertScene " + std::to_string(kind) + " " + std::to_string(index) + " " + nameOf(scene));
    }
    void DeleteItem(std::int32_t kind, int index) override {
        calls.push_back("DeleteItem " + std::to_string(kind) + " " + std::to_string(index));
    }
    void SelectTab(int tab) override { calls.push_back("SelectTab " + std::to_string(tab)); }
    void UpdateToolbarTips() override { calls.push_back("UpdateToolbarTips"); }
    FocusedWindow GetFocusedWindow() override { return focus; }
    // SetTool(3, true) is recorded as "SetTool 3 notify", and with false the last word is missing.
    void SetTool(int id, bool notify) override {
        calls.push_back("SetTool " + std::to_string(id) + (notify ? " notify" : ""));
    }
    bool IsTextEditing() override { return textEditing; }
    bool textHasSelection = false, textCanPaste = false;
    bool TextEditorHasSelection() override { return textHasSelection; }
    bool TextEditorCanPaste() override { return textCanPaste; }
    void TextEditorCopy() override { calls.push_back("TextEditorCopy"); }
    void TextEditorCut() override { calls.push_back("TextEditorCut"); }
    void TextEditorPaste() override { calls.push_back("TextEditorPaste"); }
    void TextEditorDelete() override { calls.push_back("TextEditorDelete"); }
    void CommitFocusedEdit() override { calls.push_back("CommitFocusedEdit"); }
    void DeactivateTool() override { calls.push_back("DeactivateTool"); }
    // The import-image question's answer: false cancels.
    bool importAnswer = true, importBackground = false, importTiled = false;
    // Both options are written even when the answer is false, so a test can check that a cancelled
    // import ignores them.
    bool AskImportImage(bool& background, bool& tiled) override {
        calls.push_back("AskImportImage");
        background = importBackground;
        tiled = importTiled;
        return importAnswer;
    }
    void SetSceneListRedraw(std::int32_t kind, bool redraw) override {
        calls.push_back("SetSceneListRedraw " + std::to_string(kind) + (redraw ? " on" : " off"));
    }
    void InvalidateSceneList(std::int32_t kind) override { calls.push_back("InvalidateSceneList " + std::to_string(kind)); }
    void RefreshSceneList(std::int32_t kind) override { calls.push_back("RefreshSceneList " + std::to_string(kind)); }

    // Leaves the list empty, so the next Take returns just the calls made since this one.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }
};

// A new document on the stage, recording windows installed, the start-up
// notifications registered.
class EditTest : public model_test::ModelTest {
protected:
    // The order matters: the profile is pointed into the test's folder and the hooks and windows
    // are installed before the document exists. Window calls made while it is created are
    // therefore recorded too.
    void SetUp() override {
        ModelTest::SetUp();
        model_test::RegisterTestSignals();
        GetAppProfile().SetPath(Folder() / "profile.ini");
        InstallDocumentStageHooks();
        SetEditWindows(&windows);
        NewDocument();
    }
    // The document goes first, while the windows and hooks it may use are still installed.
    // Clearing the window pointer afterwards keeps a global from pointing into a destroyed
    // fixture.
    void TearDown() override {
        doc.reset();
        SetEditWindows(nullptr);
        SetElementOutlineHooks({});
        ModelTest::TearDown();
    }

    void NewDocument() {
        // Destroys the old document before the new one is constructed; assignment alone would have
        // both alive for a moment.
        doc.reset();
        doc = std::make_unique<CTesselDoc>();
        ASSERT_TRUE(doc->OnNewDocument());
        ASSERT_TRUE(GetStageEditor().HasState());
    }

    // These accessors look everything up afresh, so they follow NewDocument and a change of the
    // current scene. References kept from before a NewDocument dangle.
    CMovie& Movie() { return *doc->GetMovie(); }
    CSceneBase& Scene() { return *Movie().currentScene; }
    CCommandManager& Manager() { return GetStageEditor().GetCommandManager(); }
    CSymbolLibrary& Symbols() { return *doc->GetSymbolLibrary(); }

    // A filled rectangle shape, referenced by the document.
    CShapeElement* NewShape(std::int32_t width, std::int32_t height = 0, bool reference = true) {
        // A height of 0 stands for half the width, so NewShape(100) is 100 by 50.
        return NewRectangleShape(reference ? &Symbols() : nullptr, width, height ? height : width / 2);
    }

    // An instance of the element at (x, 0) on top of the current scene.
    CInstance* AddInstance(CElement* element, std::int32_t x, const std::string& name = {}) {
        // The stage is not rebuilt here, so the instance needs RefreshCurrentScene before it can
        // be selected. The returned pointer is owned by the scene.
        CMatrix m;
        m.translateX = x;
        auto instance = std::make_unique<CInstance>(element, m, CCxform());
        instance->name = name;
        CInstance* raw = instance.get();
        Scene().instances.push_back(std::move(instance));
        return raw;
    }
    // Several named instances of one shape, then the stage rebuilt.
    std::vector<CInstance*> AddInstances(const std::vector<std::string>& names) {
        CShapeElement* shape = NewShape(100);
        std::vector<CInstance*> out;
        std::int32_t x = 0;
        // x grows before use, giving 200, 400, 600 and so on. The shared shape is 100 wide, so
        // neighbours stay 100 apart.
        for (const auto& name : names) out.push_back(AddInstance(shape, x += 200, name));
        RefreshCurrentScene(false);
        return out;
    }

    static void Select(const std::vector<CInstance*>& instances) {
        CStageObjectList list;
        for (CInstance* i : instances) list.Add(CStagePos(i->stageObject));
        GetStageEditor().SetSelection(list, false);
    }
    static std::vector<CInstance*> Selected() {
        std::vector<CInstance*> out;
        // The cast holds for selected instances; a selection of edges or points must not be read
        // this way.
        for (CStagePos pos : GetStageEditor().GetSelection()) out.push_back(static_cast<CInstance*>(pos.GetOwner()));
        return out;
    }
    // The names of the current scene's instances, bottom first.
    std::string Order() {
        std::string out;
        // Gives "a,b,c". The comma depends on the text so far, so unnamed instances at the bottom
        // leave no mark: "" followed by "b" gives "b".
        for (const auto& i : Scene().instances) out += (out.empty() ? "" : ",") + i->name;
        return out;
    }

    // Every stream of the saved document, by path.
    Streams Snapshot() {
        ComPtr<IStorage> root;
        const auto path = Folder() / "snapshot.zva";
        // The same path serves every snapshot: STGM_CREATE replaces the last file, whose storage
        // was released when the earlier call returned. Non-fatal checks are used because the
        // function returns a value.
        EXPECT_EQ(StgCreateDocfile(path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root.Receive()), S_OK);
        Streams streams;
        if (!root) return streams;
        EXPECT_EQ(doc->SaveToStorage(root.Get()), S_OK);
        CollectStreams(root.Get(), "", streams);
        return streams;
    }

    // Executes through the history and checks that undo gives back the saved
    // document of before and redo the one of after, twice over.
    void CheckUndoRedo(std::unique_ptr<CCommand> command, const std::string& expectChange = "changes") {
        // The lambda moves the command into the history, so it can run just once.
        CheckUndoRedoOf([&] { ASSERT_TRUE(Manager().Execute(std::move(command))); }, expectChange);
    }
    // The same for an edit that runs its own command through the history.
    void CheckUndoRedoOf(const std::function<void()>& edit, const std::string& expectChange = "changes") {
        // The edit must add exactly one undoable step, since a single Undo is expected to restore
        // this snapshot.
        const Streams before = Snapshot();
        edit();
        // A fatal assertion inside the edit leaves just the callback, so the failure has to be
        // tested for here before undo is tried.
        if (::testing::Test::HasFatalFailure()) return;
        const Streams after = Snapshot();
        // Another word than "changes" drops this one check, for edits that may leave the saved
        // document as it was. Undo and redo are compared regardless.
        if (expectChange == "changes") {
            EXPECT_NE(before, after);
        }
        // The second round undoes a redone command, which catches one that loses its saved state
        // on the first pass.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(Manager().Undo());
            EXPECT_EQ(Snapshot(), before) << "undo, round " << round;
            ASSERT_TRUE(Manager().Redo());
            EXPECT_EQ(Snapshot(), after) << "redo, round " << round;
        }
    }

    // Declared before the document so that it is destroyed after it, even when TearDown has not
    // reset the document.
    RecordingEditWindows windows;
    std::unique_ptr<CTesselDoc> doc;
};

// Records the named notifications fired while it lives, as "<name>".
class SignalRecorder {
public:
    // The listeners capture this, so the recorder must stay where it was constructed.
    explicit SignalRecorder(const std::vector<std::string>& names) {
        for (const auto& name : names)
            m_listeners.push_back(std::make_unique<CScopedSignalListener>(
                name, [this, name](std::intptr_t) { fired.push_back(name); }));
    }
    std::vector<std::string> Take() { return std::exchange(fired, {}); }
    std::vector<std::string> fired;

private:
    // Declared after fired and so destroyed before it; no listener is left when the list goes.
    std::vector<std::unique_ptr<CScopedSignalListener>> m_listeners;
};

}  // namespace edit_test
