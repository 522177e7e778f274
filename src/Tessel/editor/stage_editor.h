#pragma once
// The single stage editor as the document model meets it: the per-document
// state with the displayed scene's stage tree, the selection, the guides,
// the current tool and the current object, and the selection operations the
// model calls. Windows, painting and the tools themselves come with the
// design canvas; until then repaint requests go nowhere.
#include <cstdint>
#include <memory>
#include <vector>

#include "Tessel/editor/stage_model.h"
#include "Tessel/editor/stage_object_list.h"
#include "Tessel/model/commands/command_manager.h"

// A stage tool as the selection operations see it.
class CTool {
public:
    // What a tool can act on.
    enum : std::uint32_t {
        kActsOnPickable = 2,         // content flag 4
        kActsOnReshapeable = 4,      // content flag 8
        kActsOnOutlines = 8,         // content flag 1
        kActsOnOutlines2 = 16,       // content flag 1
    };
    virtual ~CTool() = default;
    virtual void Activate() {}
    // Ends what the tool was doing (its pending operation is finished).
    virtual void Deactivate() {}
    virtual std::uint32_t GetFlags() const { return 0; }
};

// Guide positions in stage twips, each vector ascending.
struct CGuideLines {
    std::vector<std::int32_t> horizontal;  // y positions
    std::vector<std::int32_t> vertical;    // x positions
    void Clear() {
        horizontal.clear();
        vertical.clear();
    }
};

// The state of an open document.
struct CStageEditorState {
    CStageRoot root;
    CStageObjectList selection;
    CGuideLines guides;
    CTool* currentTool = nullptr;  // not owned
    CStagePos currentObject;
    void* activePath = nullptr;  // not owned
    // The document's undo history: a new, empty one with every state.
    CCommandManager commandManager;
};

class CStageEditor {
public:
    CStageEditor() = default;
    CStageEditor(const CStageEditor&) = delete;
    CStageEditor& operator=(const CStageEditor&) = delete;
    virtual ~CStageEditor();

    bool HasState() const { return m_state != nullptr; }
    // A fresh state with an empty stage root; an earlier state is destroyed
    // first.
    void CreateState();
    // Clears the stage root's layers (contents are the document's) and drops
    // the state.
    void DestroyState();

    // The accessors below require a state.
    CStageRoot* GetRoot() const { return &m_state->root; }
    CStageObjectList& GetSelection() const { return m_state->selection; }
    CGuideLines& GetGuides() const { return m_state->guides; }
    CTool* GetCurrentTool() const { return m_state->currentTool; }
    void SetCurrentTool(CTool* tool) { m_state->currentTool = tool; }
    CStagePos GetCurrentLayer() const { return m_state->root.GetCurrentLayer(); }
    void SetCurrentLayer(CStagePos layer) { m_state->root.SetCurrentLayer(layer); }
    CStagePos GetCurrentObject() const { return m_state->currentObject; }
    void SetCurrentObject(CStagePos pos) { m_state->currentObject = pos; }

    // Nothing when the list equals the selection; else the selection becomes
    // a copy of it and, with notify, "Select" fires with 0.
    void SetSelection(const CStageObjectList& list, bool notify);
    // Filters the list for the current tool, with order sorts it topmost
    // first, then SetSelection.
    void PrepareTargets(CStageObjectList& list, bool order, bool notify);
    // Keeps the positions the tool can act on whose document object is
    // visible; the primary stays when it remains. Nothing without a tool.
    void FilterForTool(CStageObjectList& list, const CTool* tool) const;
    // Rebuilds the list from the stage tree, topmost first; positions not in
    // the tree or not visible drop out, and there is no primary.
    void OrderByDepth(CStageObjectList& list) const;
    static bool CanToolActOn(const CTool* tool, CStagePos pos);
    CCommandManager& GetCommandManager() const { return m_state->commandManager; }
    // Repaints the whole visible stage or a rectangle of it, collected while
    // an update lock is held; RepaintNow draws what is pending (no window
    // yet: nothing).
    void RepaintAll() {}
    void RepaintRect(const CTwipsRect&) {}
    void RepaintNow() {}

    // Whether a stage object's document object is shown; every owner is
    // visible while none is installed.
    void SetVisibilityTest(bool (*isVisible)(void* owner)) { m_isVisible = isVisible; }
    bool IsOwnerVisible(CStagePos pos) const;

private:
    std::unique_ptr<CStageEditorState> m_state;
    bool (*m_isVisible)(void* owner) = nullptr;
};

// The program's stage editor.
CStageEditor& GetStageEditor();
