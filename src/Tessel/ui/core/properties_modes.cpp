/*
 * Chooses which property pages the panel shows, as a small state machine. The notifications only
 * queue mode numbers; RunNext takes the oldest and Switch hands it to a Show method, which reads
 * the context as it is then, not as it was when the mode was queued. The Show methods for movie,
 * scene, auxiliary scene and object compare m_mode with their own mode to decide between reloading
 * pages in place and rebuilding a container. m_mode therefore describes the last switch that ran,
 * while m_lastTool and m_lastObject let repeated notifications be dropped.
 */
#include "Tessel/ui/core/properties_modes.h"

#include <array>

namespace {

// The rows are indexed by PropertiesPage, so they must stay in the enum's order. A row left out
// would still compile, with the last entries filled with zeros.
constexpr std::array<CPropertiesPageInfo, kPageCount> kPages = {{
    {4192, 497, kTabMovie},   // movie properties
    {450, 498, kTabMovie},    // flip album
    {4212, 497, kTabScene},   // scene properties
    {4220, 499, kTabScene},   // scene auxiliary scenes
    {4221, 500, kTabScene},   // scene actions
    {451, 497, kTabScene},    // auxiliary scene properties
    {4209, 497, kTabObject},  // object general
    {4198, 501, kTabObject},  // line
    {4193, 502, kTabObject},  // fill
    {4201, 503, kTabObject},  // text format
    {530, 504, kTabObject},   // component parameters
    {4195, 505, kTabObject},  // colour transform
    {4221, 500, kTabObject},  // object actions
    {581, 497, kTabTool},     // shape tool
    {4201, 497, kTabTool},    // text tool
}};

// ShowObject treats the two types as interchangeable, since both get the same pages: general,
// colour transform and actions.
bool IsClipOrButton(int code) { return code == kTypeMovieClip || code == kTypeButton; }

}  // namespace

// A negative page turns into a huge index, so at() throws std::out_of_range for it as it does for
// one past the end.
const CPropertiesPageInfo& GetPropertiesPageInfo(int page) { return kPages.at(static_cast<std::size_t>(page)); }

bool IsTypeOfKind(int typeCode, int kind) {
    // With kind 0x600 a code of 0x601 matches, as both give 6. Kind 0x201 has a low byte and needs
    // the exact code.
    if ((kind & 0xFF) == 0) return (typeCode >> 8) == (kind >> 8);
    return typeCode == kind;
}

void CPropertiesModes::OnMoviePropSet() { Post(1); }

void CPropertiesModes::OnScenePropSet() {
    Post(2);
    // Without notify no tool switch is queued behind the scene switch, so m_lastTool has to be set
    // by hand here.
    m_context.SetTool(kPanelToolTransform, false);
    m_lastTool = kPanelToolTransform;
}

void CPropertiesModes::OnBkScenePropSet() {
    // Queued before the tool is set, so that a tool switch queued by the announcement runs after
    // this one.
    Post(3);
    // Announcing the tool may come back through OnToolPropSet first.
    m_context.SetTool(kPanelToolTransform, true);
    // Also covers the case where the tool was already current and nothing was announced.
    m_lastTool = kPanelToolTransform;
}

// A repeated tool queues nothing. Reshape is remembered without a switch, so going from text to
// reshape and back to text queues mode 4 again.
void CPropertiesModes::OnToolPropSet(int toolId) {
    if (toolId == m_lastTool) return;
    m_lastTool = toolId;
    if (toolId != kPanelToolReshape) Post(4);
}

void CPropertiesModes::OnSelect() {
    if (m_context.GetSelectionCount() == 0) {
        // Forgetting the object keeps ShowObject from taking its reload path for the next
        // selection.
        m_lastObject = nullptr;
        Post(1);
        return;
    }
    // Another mode is on show, so even the object shown last needs a switch to bring its pages
    // back.
    if (m_mode != 5) {
        Post(5);
        return;
    }
    // The same single object is already on show. A multiple selection goes on to ShowObject, which
    // disables the object tab.
    if (m_context.GetSelectionCount() == 1 && m_context.GetFirstSelectedInstance() == m_lastObject) return;
    Post(5);
}

bool CPropertiesModes::RunNext() {
    if (m_pending.empty()) return false;
    int mode = m_pending.front();
    // Taken off before the switch runs, so a notification raised during the switch is simply
    // queued behind the rest.
    m_pending.pop_front();
    Switch(mode);
    return true;
}

void CPropertiesModes::Switch(int mode) {
    switch (mode) {
    case 1: ShowMovie(); break;
    case 2: ShowScene(); break;
    case 3: ShowAuxScene(); break;
    case 4: ShowTool(); break;
    case 5: ShowObject(); break;
    default: break;
    }
}

void CPropertiesModes::ShowMovie() {
    bool album = m_context.HasTemplateDescriptor();
    if (m_mode == 1) {
        m_view.ReloadPage(kPageMovieProperties);
        if (album) m_view.ReloadPage(kPageFlipAlbum);
        return;
    }
    std::vector<int> pages = {kPageMovieProperties};
    if (album) pages.push_back(kPageFlipAlbum);
    m_view.RebuildContainer(kTabMovie, pages, 0, {});
    m_view.EnableOuterTab(kTabObject, false);
    m_view.SelectOuterTab(kTabMovie);
    m_mode = 1;
}

void CPropertiesModes::ShowScene() {
    bool actions = !m_context.HasTemplateDescriptor();
    if (m_mode == 2) {
        m_view.ReloadPage(kPageSceneProperties);
        m_view.ReloadPage(kPageSceneAuxiliary);
        // Null makes the actions page follow the current scene, which may have changed since the
        // page was built.
        if (actions) m_view.SetPageObject(kPageSceneActions, nullptr);
        return;
    }
    std::vector<int> pages = {kPageSceneProperties, kPageSceneAuxiliary};
    if (actions) pages.push_back(kPageSceneActions);
    m_view.RebuildContainer(kTabScene, pages, 0, {});
    if (actions) m_view.SetPageObject(kPageSceneActions, nullptr);
    m_view.SelectOuterTab(kTabScene);
    m_mode = 2;
}

void CPropertiesModes::ShowAuxScene() {
    if (m_mode == 3) {
        m_view.ReloadPage(kPageAuxSceneProperties);
        return;
    }
    m_view.RebuildContainer(kTabScene, {kPageAuxSceneProperties}, 0, {});
    m_view.SelectOuterTab(kTabScene);
    m_mode = 3;
}

void CPropertiesModes::ShowTool() {
    // The text tool (21) has its own page, transform (0) and hand (13) have none, and other ids
    // share the shape tool page.
    int page = -1;
    if (m_lastTool == kPanelToolText) page = kPageTextTool;
    else if (m_lastTool != kPanelToolTransform && m_lastTool != kPanelToolHand) page = kPageShapeTool;
    // The tool is set before the rebuild, which reloads the page.
    if (page == kPageShapeTool) m_view.SetPageTool(kPageShapeTool, m_lastTool);
    if (page >= 0) {
        m_view.RebuildContainer(kTabTool, {page}, 0, {});
        m_view.EnableOuterTab(kTabTool, true);
        m_view.SelectOuterTab(kTabTool);
        m_mode = 4;
        return;
    }
    m_view.ClearContainer(kTabTool);
    m_view.EnableOuterTab(kTabTool, false);
    // With no tool page, an empty selection falls back to the movie tab. Otherwise the outer tab
    // stays as it is, and mode 4 makes the next OnSelect queue an object switch.
    if (m_context.GetSelectionCount() == 0) {
        m_view.SelectOuterTab(kTabMovie);
        m_mode = 1;
    } else {
        m_view.RepaintOuterTabs();
        m_mode = 4;
    }
}

// Takes a snapshot of type, line and fill, so that ShowObject can compare later without asking
// about the old instance. Null resets the snapshot.
void CPropertiesModes::RememberObject(const void* instance) {
    m_lastObject = instance;
    m_lastType = instance ? m_context.GetTypeCode(instance) : 0;
    m_lastHasLine = instance && m_context.ShapeHasLine(instance);
    m_lastHasFill = instance && m_context.ShapeHasFill(instance);
}

void CPropertiesModes::ShowObject() {
    const void* current = m_context.GetFirstSelectedInstance();
    int count = m_context.GetSelectionCount();
    int code = current ? m_context.GetTypeCode(current) : 0;
    // The same kind as the last object: reload the pages in place.
    if (m_mode == 5 && count == 1 && current && m_lastObject &&
        (code == m_lastType || (IsClipOrButton(code) && IsClipOrButton(m_lastType)))) {
        bool line = m_context.ShapeHasLine(current), fill = m_context.ShapeHasFill(current);
        // A shape's page set depends on its line and fill: going from a shape with a line only to
        // one with both needs a rebuild.
        if (code != kTypeShape || (line == m_lastHasLine && fill == m_lastHasFill)) {
            m_view.ReloadPage(kPageObjectGeneral);
            if (code == kTypeShape) {
                if (line) m_view.ReloadPage(kPageLine);
                if (fill) m_view.ReloadPage(kPageFill);
            }
            if (code == kTypeComponent) m_view.ReloadPage(kPageComponentParameters);
            m_view.ReloadPage(kPageColorTransform);
            m_view.SetPageObject(kPageObjectActions, current);
            RememberObject(current);
            return;
        }
    }
    m_view.ClearContainer(kTabObject);
    // No selection and a multiple selection end alike: the object tab is disabled and the movie
    // tab shown.
    if (count != 1 || !current) {
        m_view.EnableOuterTab(kTabObject, false);
        m_view.SelectOuterTab(kTabMovie);
        RememberObject(nullptr);
        m_mode = 1;
        return;
    }
    std::vector<int> pages = {kPageObjectGeneral};
    std::vector<int> noReload;
    bool text = false;
    // Picks the pages between the general page and the two closing ones. A shape with line and
    // fill gets general, line, fill, colour transform and actions; an unlisted type gets just the
    // three common pages.
    if (IsTypeOfKind(code, kTypeShape)) {
        if (m_context.ShapeHasLine(current)) pages.push_back(kPageLine);
        if (m_context.ShapeHasFill(current)) pages.push_back(kPageFill);
    } else if (IsTypeOfKind(code, kTypeMovieClip) || IsTypeOfKind(code, kTypeButton)) {
    } else if (IsTypeOfKind(code, kTypeText)) {
        pages.push_back(kPageTextFormat);
        noReload.push_back(kPageTextFormat);
        text = true;
    } else if (IsTypeOfKind(code, kTypeComponent)) {
        pages.push_back(kPageComponentParameters);
    }
    pages.push_back(kPageColorTransform);
    pages.push_back(kPageObjectActions);
    // Index 1 is the text format page, which was pushed right after the general page; other types
    // open on the general page.
    m_view.RebuildContainer(kTabObject, pages, text ? 1 : 0, noReload);
    m_view.SetPageObject(kPageObjectActions, current);
    m_view.EnableOuterTab(kTabObject, true);
    m_view.SelectOuterTab(kTabObject);
    RememberObject(m_context.GetFirstSelectedInstance());
    m_mode = 5;
}
