#pragma once
// The properties panel's choice of pages, without windows: five
// notifications queue a switch of mode (1 movie, 2 scene, 3 auxiliary
// scene, 4 tool, 5 object); running a queued switch tells the panel which
// containers to rebuild, which pages to reload and which outer tab to show.
#include <deque>
#include <vector>

// The pages of the panel, in the order the panel holds them.
enum PropertiesPage : int {
    kPageMovieProperties,
    kPageFlipAlbum,
    kPageSceneProperties,
    kPageSceneAuxiliary,
    kPageSceneActions,
    kPageAuxSceneProperties,
    kPageObjectGeneral,
    kPageLine,
    kPageFill,
    kPageTextFormat,
    kPageComponentParameters,
    kPageColorTransform,
    kPageObjectActions,
    kPageShapeTool,
    kPageTextTool,
    kPageCount,
};

// The outer tabs and the containers they own.
enum PropertiesTab : int { kTabMovie, kTabScene, kTabObject, kTabTool, kTabOutput };

struct CPropertiesPageInfo {
    int templateId;
    int titleId;  // string-table id of the tab text
    int container;
};
const CPropertiesPageInfo& GetPropertiesPageInfo(int page);
// Whether a type code is of a kind: a kind whose low byte is 0 names the
// whole category of its high byte.
bool IsTypeOfKind(int typeCode, int kind);

// Element type codes the panel tells apart.
constexpr int kTypeShape = 0x201, kTypeText = 0x202, kTypeButton = 0x203, kTypeMovieClip = 0x600,
              kTypeComponent = 0x700;
// Tool ids with no tool page or no switch.
constexpr int kPanelToolTransform = 0, kPanelToolReshape = 1, kPanelToolHand = 13, kPanelToolText = 21;

// What the panel reads of the document and the stage editor.
class IPropertiesContext {
public:
    virtual ~IPropertiesContext() = default;
    virtual bool HasTemplateDescriptor() const = 0;
    virtual int GetSelectionCount() const = 0;
    // The first selected instance (identity only; null when none).
    virtual const void* GetFirstSelectedInstance() const = 0;
    // The instance's element type code.
    virtual int GetTypeCode(const void* instance) const = 0;
    virtual bool ShapeHasLine(const void* instance) const = 0;
    virtual bool ShapeHasFill(const void* instance) const = 0;
    // Makes a tool current; with notify a change fires "ToolPropSet".
    virtual void SetTool(int id, bool notify) = 0;
};

// What the panel does with its windows.
class IPropertiesView {
public:
    virtual ~IPropertiesView() = default;
    // Takes every page off the container, then appends the pages (creating
    // and reloading each, unless it is in `noReload`) and selects page k.
    virtual void RebuildContainer(int container, const std::vector<int>& pages, int select,
                                  const std::vector<int>& noReload) = 0;
    virtual void ClearContainer(int container) = 0;
    virtual void ReloadPage(int page) = 0;
    // The actions pages: the scene actions follow the current scene (null),
    // the object actions the given instance.
    virtual void SetPageObject(int page, const void* instance) = 0;
    virtual void SetPageTool(int page, int tool) = 0;
    virtual void SelectOuterTab(int tab) = 0;
    virtual void EnableOuterTab(int tab, bool enable) = 0;
    virtual void RepaintOuterTabs() = 0;
};

class CPropertiesModes {
public:
    CPropertiesModes(IPropertiesContext& context, IPropertiesView& view) : m_context(context), m_view(view) {}

    // The notifications: each queues at most one switch.
    void OnMoviePropSet();
    void OnScenePropSet();
    void OnBkScenePropSet();
    void OnToolPropSet(int toolId);
    void OnSelect();

    bool HasPending() const { return !m_pending.empty(); }
    const std::deque<int>& GetPending() const { return m_pending; }
    // Runs the oldest queued switch; false when none was queued.
    bool RunNext();
    // Carries out a switch to a mode.
    void Switch(int mode);

    int GetMode() const { return m_mode; }
    int GetLastTool() const { return m_lastTool; }
    const void* GetLastObject() const { return m_lastObject; }

private:
    void Post(int mode) { m_pending.push_back(mode); }
    void ShowMovie();
    void ShowScene();
    void ShowAuxScene();
    void ShowTool();
    void ShowObject();
    void RememberObject(const void* instance);

    IPropertiesContext& m_context;
    IPropertiesView& m_view;
    std::deque<int> m_pending;
    int m_mode = 0;
    int m_lastTool = 0;
    const void* m_lastObject = nullptr;
    // What the last object was when it was shown: it may be gone since.
    int m_lastType = 0;
    bool m_lastHasLine = false;
    bool m_lastHasFill = false;
};
