/*
 * Builds and tears down the stage editor's per-document state, and handles its settings, current
 * tool and current styles. CreateState reads the profile, makes the styles and tools and installs
 * the update lock hook; DestroyState writes the settings back, releases what the state holds and
 * keeps the pixel and band buffers for the next state. Most setters use the state unchecked, so
 * they need CreateState first. Objects added on top are drawn straight over the canvas, held until
 * the outermost update lock ends, or turned into an ordinary repaint of their area.
 */
#include "Tessel/editor/stage_editor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Tessel/core/signals/stand_ins.h"
#include "Tessel/editor/draw_tools.h"
#include "Tessel/editor/fill_tools.h"
#include "Tessel/editor/gradient_records.h"
#include "Tessel/editor/render_object_tree.h"
#include "Tessel/editor/text_tool.h"
#include "Tessel/editor/transform_tools.h"
#include "Tessel/model/commands/update_lock.h"
#include "platform/profile.h"

namespace {

// Vertex counts read from the profile stay within what the shape tool page
// offers, so a damaged profile cannot ask for huge point arrays.
constexpr int kMinVertexCount = 3;
constexpr int kMaxVertexCount = 50;
constexpr std::int32_t kMinCornerRadius = 20;
// Grid distances from the profile are clamped to this range: a stored 0 becomes 80 and a stored
// 2000 becomes 800.
constexpr std::int32_t kMinGridSize = 80;
constexpr std::int32_t kMaxGridSize = 800;


// Every write rewrites the whole profile file: values already stored are
// left alone, so closing a document that changed no setting writes nothing.
void WriteInt(CProfile& profile, const char* section, const char* entry, int value) {
    // A fallback that differs from the value in some bits can never equal it, so a missing entry
    // is seen as different and gets written. With the value itself as the fallback, a missing
    // entry would look already stored.
    const int unlikely = value ^ 0x5A5A5A5A;
    if (profile.GetProfileInt(section, entry, unlikely) != value) profile.WriteProfileInt(section, entry, value);
}

void WriteString(CProfile& profile, const char* section, const char* entry, const std::string& value) {
    // The added character serves the same end as the altered number in WriteInt: a missing entry
    // cannot compare equal.
    if (profile.GetProfileString(section, entry, value + "?") != value) profile.WriteProfileString(section, entry, value);
}

}  // namespace

void FireStageSignal(const char* name, std::intptr_t argument) {
    // A name that nobody registered is passed over silently.
    if (CSignal* signal = CSignalRegistry::Instance()->Find(name)) signal->Fire(argument);
}

std::int32_t RoundHalfAway(double value) {
    if (std::isnan(value)) return 0;
    const double r = value < 0 ? value - 0.5 : value + 0.5;
    if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

// Binary search in an ascending list. It returns the index of a match, or else the place where the
// value would be inserted: in 100, 200, 300 the value 250 gives 2, and 400 gives 3. The caller has
// to compare the entry to tell the two cases apart, and must expect an index equal to the size.
int CGuideLines::FindIndex(std::int32_t value, bool horizontalGuides) const {
    const std::vector<std::int32_t>& v = horizontalGuides ? horizontal : vertical;
    int lo = 0, hi = static_cast<int>(v.size()) - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        if (v[static_cast<std::size_t>(mid)] == value) return mid;
        if (v[static_cast<std::size_t>(mid)] < value)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return lo;
}

// The canvas's pixels are filled once, white, in the screen layout.
CStageEditorState::CStageEditorState(std::vector<std::uint32_t>&& spare)
    : canvas(400, 400, true, CColor(255, 255, 255, 255), std::move(spare)) {}

CStageEditorState::CStageEditorState(int width, int height, std::vector<std::uint32_t>&& spare)
    : canvas(width, height, true, CColor(255, 255, 255, 255), std::move(spare)),
      viewWidth(std::max(width, 1)),
      viewHeight(std::max(height, 1)) {}

CStageEditorState::~CStageEditorState() {
    // Tools may unregister handlers and look at the editor while they go.
    tools.DeleteAll();
}

// The update lock of the command layer holds off the editor's renders and
// paints while the editor has a state.
class CStageEditorUpdateHook : public IUpdateLockHook {
public:
    explicit CStageEditorUpdateHook(CStageEditor& editor) : m_editor(editor) {}
    void BeginUpdate() override {
        if (!m_editor.HasState()) return;
        // Here false suspends and true resumes, so each BeginUpdate needs its EndUpdate or the
        // counts stay raised.
        m_editor.SuspendRefresh(false);
        m_editor.SuspendRepaint(false);
    }
    void EndUpdate(bool outermost) override {
        if (!m_editor.HasState()) return;
        // Must run before the resume below: the flush draws directly only while the suspend count
        // is still 1.
        if (outermost) m_editor.FlushAddedOnTop();
        m_editor.SuspendRefresh(true);
        m_editor.SuspendRepaint(true);
    }

private:
    CStageEditor& m_editor;
};

// Shows objects just added at the top of the stack, given from bottom to top, without rendering
// what lies beneath when that can be avoided. Drawing straight onto the canvas is right only if
// the canvas is up to date, so a waiting refresh, or objects still held back, leads to a normal
// repaint of the area.
void CStageEditor::RepaintAddedOnTop(const std::vector<CStagePos>& objects) {
    if (!m_state || objects.empty()) return;
    CStageEditorState& s = *m_state;
    // Handles that are not the topmost objects are not followed.
    if (!AreTopmost(objects)) {
        RepaintAll();
        return;
    }
    CTwipsRect area;
    std::vector<CTwipsRect> bounds(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        objects[i].GetBounds(bounds[i]);
        objects[i].TransformBounds(bounds[i]);
        // The union is built from normalised copies, while the bounds are kept as transformed for
        // the per-object test in RenderOnTop.
        CTwipsRect normalized = bounds[i];
        normalized.Normalize();
        area.Union(normalized);
    }
    const bool suspended = s.refreshSuspendCount > 0;
    // Part of the canvas is already out of date, so the objects join the pending repaint instead
    // of being drawn over old pixels.
    if (!s.pendingRefresh.IsEmpty()) {
        RepaintRect(area);
    } else if (suspended) {
        // Held for the outermost update lock's end; a suspension of another
        // kind ends where nothing draws them.
        if (CUpdateLock::GetNestingCount() > 0 && CUpdateLock::GetHook() == m_lockHook.get()) {
            // Objects and bounds grow together, because the flush pairs them by index.
            s.pendingOnTop.insert(s.pendingOnTop.end(), objects.begin(), objects.end());
            s.pendingOnTopBounds.insert(s.pendingOnTopBounds.end(), bounds.begin(), bounds.end());
            s.pendingOnTopArea.Union(area);
        } else {
            RepaintRect(area);
        }
    } else if (s.pendingOnTop.empty()) {
        RenderOnTop(objects, bounds, area);
    } else {
        // Held objects lie beneath these and are not on the canvas yet, so drawing the new ones
        // now would reverse the stacking.
        RepaintRect(area);
    }
}

// Settles the objects held during an update lock. It uses the state unchecked, so the caller makes
// sure there is one.
void CStageEditor::FlushAddedOnTop() {
    CStageEditorState& s = *m_state;
    if (s.pendingOnTop.empty()) return;
    std::vector<CStagePos> objects;
    // The held lists are emptied before anything is drawn, so the outcome of this flush cannot
    // leave objects behind to be drawn twice.
    objects.swap(s.pendingOnTop);
    std::vector<CTwipsRect> bounds;
    bounds.swap(s.pendingOnTopBounds);
    const CTwipsRect area = s.pendingOnTopArea;
    s.pendingOnTopArea.SetEmpty();
    // Only this resume ends the suspension, nothing else waits and the
    // objects are still the topmost: the canvas holds everything under them.
    if (s.refreshSuspendCount == 1 && s.pendingRefresh.IsEmpty() && AreTopmost(objects))
        RenderOnTop(objects, bounds, area);
    else
        RepaintRect(area);
}

// Compares the list with the last layer's children, both from the back. With children A, B, C the
// list B, C passes, while A, C fails when A meets B. An empty list passes if there is a layer.
bool CStageEditor::AreTopmost(const std::vector<CStagePos>& objects) const {
    // Handles are compared, never followed, until they are known to be in
    // the layer.
    CStageRoot& root = m_state->root;
    if (root.GetLayersBegin() == root.GetLayersEnd()) return false;
    const CStagePos layer = root.GetLayersEnd().Prev();
    const CStagePos end = layer.GetChildrenEnd();
    CStagePos child = layer.GetChildrenLast();
    for (auto it = objects.rbegin(); it != objects.rend(); ++it, child = child.Prev())
        if (child == end || child != *it) return false;
    return true;
}

// Draws the objects over the pixels already on the canvas, in list order. It requires what
// AreTopmost checks, a last layer that holds them, and a canvas that is current below them.
void CStageEditor::RenderOnTop(const std::vector<CStagePos>& objects, const std::vector<CTwipsRect>& bounds,
                               const CTwipsRect& area) {
    CStageEditorState& s = *m_state;
    const CStagePos layer = s.root.GetLayersEnd().Prev();
    // Counted even when the layer's mode makes the next line leave without drawing.
    ++m_renderCount;
    if (!(layer.GetLayerMode() & 1)) return;
    // The pixel rectangle a repaint of the area renders, as the clip.
    const CPixelRect pixels = RepaintedPixels(area);
    CTwipsRect clip;
    // Whole pixels are turned back into twips, 20 to the pixel, so pixels 3 to 10 become 60 to
    // 200. The clip then matches what RepaintRect would have covered.
    clip.Set(pixels.left * 20, pixels.top * 20, pixels.right * 20, pixels.bottom * 20);
    CRasterCanvas& canvas = s.canvas;
    CTwipsRect savedClip;
    canvas.GetClipRect(savedClip);
    canvas.SetClipRectTwips(clip);
    canvas.SetLineScale(GetZoomPercent());
    CAffineMatrix view;
    GetViewMatrix(view);
    canvas.SetMatrix(view);
    canvas.SetColorTransform(CFixedCxform());
    CTwipsRect shown;
    GetViewRect(shown);
    shown.Normalize();
    // The margin keeps objects that lie just outside the view among those drawn.
    shown.Inflate(kRepaintMargin, kRepaintMargin);
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (bounds[i].Intersects(shown) && IsOwnerVisible(objects[i])) RenderObjectTree(objects[i], canvas);
    // Undoes the view matrix and the clip set above, so that later drawing on the canvas is not
    // confined to this area.
    canvas.SetMatrix(CAffineMatrix());
    canvas.SetClipRectTwips(savedClip);
}

// The hook is made here but takes no locks until CreateState installs it.
CStageEditor::CStageEditor()
    : m_profile(&GetAppProfile()), m_lockHook(std::make_unique<CStageEditorUpdateHook>(*this)) {}

CStageEditor::~CStageEditor() {
    DestroyState();
    // The hook is process-wide and another editor may have installed its own since, so only this
    // editor's is removed.
    if (CUpdateLock::GetHook() == m_lockHook.get()) CUpdateLock::SetHook(nullptr);
}

CStageEditor& GetStageEditor() {
    static CStageEditor editor;
    return editor;
}

// Registers each part that other code has to install, with a test that answers true while the part
// is still absent. The results are collected in a list first so that every registration runs; a
// chain of && would stop at the first failure.
bool RegisterStageEditorInstallables() {
    const auto registered = {
        RegisterInstallable("CStageEditor::SetCommandFactory", [] { return !GetStageEditor().m_commands; }),
        RegisterInstallable("CStageEditor::SetPathEffectHost", [] { return !GetStageEditor().m_pathEffects; }),
        RegisterInstallable("CStageEditor::SetVisibilityTest", [] { return !GetStageEditor().m_isVisible; }),
        RegisterInstallable("CStageEditor::SetLockTest", [] { return !GetStageEditor().m_isLocked; }),
        RegisterInstallable("CStageEditor::SetCursorLibrary", [] { return !GetStageEditor().m_cursorLibrary; }),
        RegisterInstallable("CStageEditor::SetBackgroundSceneDrawer",
                            [] { return !GetStageEditor().m_drawBackgroundScenes; }),
        RegisterInstallable("CStageEditor::SetMotionPathSource", [] { return !GetStageEditor().m_motionPaths; }),
        RegisterInstallable("CStageEditor::SetSelectedPathHitTest", [] { return !GetStageEditor().m_pathHitTest; }),
        RegisterInstallable("CStageEditor::SetMotionPathPainter",
                            [] { return !GetStageEditor().m_paintMotionPath; }),
    };
    return std::all_of(registered.begin(), registered.end(), [](bool done) { return done; });
}

namespace {
// Exists for its initialiser, which makes the registrations at program start.
[[maybe_unused]] const bool g_installablesRegistered = RegisterStageEditorInstallables();
}  // namespace

// Replaces a former state with a new one. DestroyState comes first because it saves the old
// settings, which are then read back below, and because it hands over the spare buffers used here.
void CStageEditor::CreateState() {
    DestroyState();
    const bool sized = m_initialViewWidth > 0 && m_initialViewHeight > 0;
    m_state = sized ? std::make_unique<CStageEditorState>(m_initialViewWidth, m_initialViewHeight,
                                                          std::move(m_sparePixels))
                    : std::make_unique<CStageEditorState>(std::move(m_sparePixels));
    // A moved-from vector has unspecified contents, so it is set to empty explicitly.
    m_sparePixels = {};
    CStageEditorState& s = *m_state;
    // The scroll extents a view of that size has, as SetViewSize gives.
    if (sized) ApplyExtents(s.scale);
    s.bands = std::move(m_spareBands);
    m_spareBands.clear();
    CProfile* profile = m_profile;
    // Without a profile each setting takes its fallback.
    auto readInt = [profile](const char* section, const char* entry, int fallback) {
        return profile ? profile->GetProfileInt(section, entry, fallback) : fallback;
    };

    std::int32_t width = readInt("LineStyle", "Width", 20);
    std::uint32_t color = static_cast<std::uint32_t>(readInt("LineStyle", "Color", static_cast<int>(0xFF000000u)));
    // A stored width of 0 becomes a line of width 1 with its alpha cleared: colour 0xFF336699
    // turns into 0x00336699, so the line is there but fully transparent.
    if (width == 0) {
        width = 1;
        color &= 0x00FFFFFFu;
    }
    s.lineStyle = new CRenderLineStyle(width, CColor(color));
    // The state's own reference, given back by SetStyleReference in DestroyState. LoadFillStyle
    // already returns its fill with one.
    s.lineStyle->AddRef();
    s.fillStyle = LoadFillStyle();

    s.gridX = std::clamp(readInt("Views\\Grid", "X-Distance", 400), kMinGridSize, kMaxGridSize);
    s.gridY = std::clamp(readInt("Views\\Grid", "Y-Distance", 400), kMinGridSize, kMaxGridSize);
    s.gridColor = static_cast<std::uint32_t>(readInt("Views\\Grid", "Color", 0xC0C0C0));
    s.gridShown = readInt("Views\\Grid", "Show", 0) != 0;
    s.snapToGrid = readInt("Views\\Grid", "Snap", 0) != 0;
    s.guideLinesShown = readInt("Views\\Guide Line", "Show", 1) != 0;
    s.rulersShown = readInt("Views\\Ruler", "Show", 1) != 0;

    CreatePensAndBrushes();
    LoadCursors();
    s.canvas.SetColor(CColor(ColorRefToArgb(s.workAreaColor)));
    CreateTools();
    UpdateToolTransforms();
    m_maskDisplay = readInt("Scene Set", "Mask Display", 1);

    // The signal is remembered so that DestroyState disconnects the listener from the one it was
    // connected to; a missing signal is allowed.
    m_selectSignal = CSignalRegistry::Instance()->Find("Select");
    if (m_selectSignal) m_selectSignal->Connect(&m_selectListener);

    // The editor with the open document takes the update locks.
    CUpdateLock::SetHook(m_lockHook.get());
}

// The order matters: the listener is disconnected first, the settings are saved while the styles
// and tools still exist, and the buffers are moved out just before the state goes. Without a state
// it does nothing, so CreateState and the destructor can call it at any time.
void CStageEditor::DestroyState() {
    if (!m_state) return;
    CStageEditorState& s = *m_state;
    if (m_selectSignal) {
        m_selectSignal->Disconnect(&m_selectListener);
        m_selectSignal = nullptr;
    }

    if (CProfile* profile = m_profile) {
        if (s.lineStyle) {
            WriteInt(*profile, "LineStyle", "Width", s.lineStyle->GetWidth());
            WriteInt(*profile, "LineStyle", "Color", static_cast<int>(s.lineStyle->GetColor().GetARGB()));
        }
        SaveFillStyle();
        CToolArray& tools = s.tools;
        // The cast gives null for a slot that is empty or holds another kind of tool, and the
        // stored setting is then left alone.
        if (auto* round = dynamic_cast<CRoundRectTool*>(tools.GetAt(kToolRoundRect)))
            WriteInt(*profile, "Tools\\Round Rect", "Radius", round->GetRadius());
        if (auto* polygon = dynamic_cast<CPolygonTool*>(tools.GetAt(kToolPolygon)))
            WriteInt(*profile, "Tools\\Polygon", "Vertex", polygon->GetVertexCount());
        if (auto* star = dynamic_cast<CStarTool*>(tools.GetAt(kToolStar)))
            WriteInt(*profile, "Tools\\Star", "Vertex", star->GetPointCount());
        if (auto* pathPolygon = dynamic_cast<CPathPolygonTool*>(tools.GetAt(kToolPathPolygon)))
            WriteInt(*profile, "Tools\\Polygon Guide Line", "Vertex", pathPolygon->GetVertexCount());
        WriteInt(*profile, "Views\\Grid", "X-Distance", s.gridX);
        WriteInt(*profile, "Views\\Grid", "Y-Distance", s.gridY);
        WriteInt(*profile, "Views\\Grid", "Color", static_cast<int>(s.gridColor));
        WriteInt(*profile, "Views\\Grid", "Show", s.gridShown ? 1 : 0);
        WriteInt(*profile, "Views\\Grid", "Snap", s.snapToGrid ? 1 : 0);
        WriteInt(*profile, "Views\\Guide Line", "Show", s.guideLinesShown ? 1 : 0);
        WriteInt(*profile, "Views\\Ruler", "Show", s.rulersShown ? 1 : 0);
    }

    SetStyleReference(nullptr);
    SetFillReference(nullptr);
    // The stage objects show content they do not own.
    s.root.ClearLayers();
    DeletePensAndBrushes();
    // The pixel and band buffers outlive the state so that the next CreateState can reuse them.
    m_sparePixels = std::move(s.canvas.DetachBitmap().pixels);
    m_spareBands = std::move(s.bands);
    m_state.reset();
}

// The window is kept in the state, so it has to be bound again after each CreateState.
void CStageEditor::BindWindow(IStageWindow* window) {
    m_state->canvasWindow = window;
    CToolArray& tools = m_state->tools;
    for (int i = 0; i < tools.GetCount(); ++i)
        if (CTool* tool = tools.GetAt(i)) tool->SetWindow(window);
}

void CStageEditor::SetStyleReference(CRenderLineStyle* style) {
    // The new reference is taken before the old one is dropped; otherwise setting the current
    // style again could free it in between.
    if (style) style->AddRef();
    if (m_state->lineStyle) m_state->lineStyle->Release();
    m_state->lineStyle = style;
}

void CStageEditor::SetFillReference(CRenderFill* fill) {
    // Same order as for the line style, for the same reason.
    if (fill) fill->AddRef();
    if (m_state->fillStyle) m_state->fillStyle->Release();
    m_state->fillStyle = fill;
}

void CStageEditor::GetGridSettings(CGridSettings& out) const {
    out.color = m_state->gridColor;
    out.x = m_state->gridX;
    out.y = m_state->gridY;
}

void CStageEditor::RefreshAndRepaint() {
    RepaintAll();
    RepaintNow();
}

void CStageEditor::ShowGrid(bool show) {
    if (m_state->gridShown == show) return;
    m_state->gridShown = show;
    RefreshAndRepaint();
}

void CStageEditor::SetSnapToGrid(bool snap) { m_state->snapToGrid = snap; }

void CStageEditor::SetGridSettings(const CGridSettings& settings) {
    CGridSettings current;
    GetGridSettings(current);
    if (current == settings) return;
    m_state->gridColor = settings.color;
    m_state->gridX = settings.x;
    m_state->gridY = settings.y;
    // The settings are stored even while the grid is hidden, but only a visible grid needs a new
    // picture.
    if (m_state->gridShown) RefreshAndRepaint();
}

void CStageEditor::ShowRulers(bool show) {
    if (m_state->rulersShown == show) return;
    m_state->rulersShown = show;
    // Unlike the grid, the rulers do without RepaintAll.
    RepaintNow();
}

void CStageEditor::SetShowCanvasBorder(bool show) {
    if (m_state->canvasBorder == show) return;
    m_state->canvasBorder = show;
    RefreshAndRepaint();
}

void CStageEditor::SetBackgroundColor(std::uint32_t color, bool repaint) {
    if (m_state->backgroundColor == color) return;
    m_state->backgroundColor = color;
    // With repaint false the colour is only stored, and refreshing the view is up to the caller.
    if (repaint) RefreshAndRepaint();
}

void CStageEditor::SetWorkAreaColor(std::uint32_t color) {
    if (m_state->workAreaColor == color) return;
    m_state->workAreaColor = color;
    m_state->canvas.SetColor(CColor(ColorRefToArgb(color)));
    m_state->canvas.Clear();
    RefreshAndRepaint();
}

void CStageEditor::SetMaskDisplay(int flag) {
    m_maskDisplay = flag;
    // Before a document there is no stage to draw again.
    if (HasState()) RefreshAndRepaint();
}

void CStageEditor::SetCurrentLayer(CStagePos layer) {
    // Choosing the current layer again keeps the active path; ReenterCurrentLayer is the way to
    // reset it without a change of layer.
    if (m_state->root.GetCurrentLayer() == layer) return;
    m_state->root.SetCurrentLayer(layer);
    ReenterCurrentLayer();
}

void CStageEditor::ReenterCurrentLayer() {
    SetActivePath(nullptr);
    RefreshAndRepaint();
}

// --- Tools -------------------------------------------------------------------

void CStageEditor::SetTool(int id, bool notify) {
    CToolArray& tools = m_state->tools;
    if (id == tools.GetCurrentIndex() || id < 0 || id >= tools.GetCount()) return;
    if (CTool* old = tools.GetCurrent()) old->Deactivate();
    if (CTool* tool = tools.SetCurrent(id)) tool->Activate();
    if (notify) FireStageSignal("ToolPropSet", id);
}

CCursorHandle CStageEditor::GetCursor(int id) const {
    if (id < kFirstCursorId || id > kLastCursorId) return nullptr;
    // The table starts at kFirstCursorId, so that id maps to entry 0.
    return m_state->cursors[id - kFirstCursorId];
}

void CStageEditor::LoadCursors() {
    for (int i = 0; i < kCursorCount; ++i)
        m_state->cursors[i] = m_cursorLibrary ? m_cursorLibrary->LoadCursor(kFirstCursorId + i) : nullptr;
}

// The position at which a tool is added becomes its id, so this order must agree with the kTool
// constants. The static casts further down rely on it: a tool inserted in the middle would make
// them treat an object as the wrong class.
void CStageEditor::CreateTools() {
    CToolArray& tools = m_state->tools;
    tools.Add(std::make_unique<CTransformTool>(this));
    tools.Add(std::make_unique<CReshapeTool>(this));
    tools.Add(std::make_unique<CLineTool>(this));
    tools.Add(std::make_unique<COvalTool>(this));
    tools.Add(std::make_unique<CRectangleTool>(this));
    tools.Add(std::make_unique<CPencilTool>(this));
    tools.Add(std::make_unique<CPenTool>(this));
    tools.Add(std::make_unique<CInkBottleTool>(this));
    tools.Add(std::make_unique<CGradientTool>(this));
    tools.Add(std::make_unique<CFillTransformTool>(this));
    tools.Add(std::make_unique<CPathPencilTool>(&m_pathSink));
    tools.Add(std::make_unique<CZoomTool>(this, true));
    tools.Add(std::make_unique<CZoomTool>(this, false));
    tools.Add(std::make_unique<CHandTool>(this));
    tools.Add(std::make_unique<CPolygonTool>(this));
    tools.Add(std::make_unique<CRoundRectTool>(this));
    tools.Add(std::make_unique<CStarTool>(this));
    tools.Add(std::make_unique<CPathLineTool>(&m_pathSink));
    tools.Add(std::make_unique<CPathPolygonTool>(&m_pathSink));
    tools.Add(std::make_unique<CPathOvalTool>(&m_pathSink));
    tools.Add(std::make_unique<CPathPenTool>(&m_pathSink));
    tools.Add(std::make_unique<CTextTool>(this));
    if (m_state->canvasWindow)
        for (int i = 0; i < tools.GetCount(); ++i) tools.GetAt(i)->SetWindow(m_state->canvasWindow);

    CProfile* profile = m_profile;
    auto readCount = [profile](const char* section, int current) {
        const int value = profile ? profile->GetProfileInt(section, "Vertex", current) : current;
        // Clamped to what the tool accepts: a stored 2 becomes 3 and a stored 1000 becomes 50.
        return std::clamp(value, kMinVertexCount, kMaxVertexCount);
    };
    auto* round = static_cast<CRoundRectTool*>(tools.GetAt(kToolRoundRect));
    const std::int32_t radius =
        profile ? profile->GetProfileInt("Tools\\Round Rect", "Radius", round->GetRadius()) : round->GetRadius();
    round->SetRadius(std::max(radius, kMinCornerRadius));
    auto* polygon = static_cast<CPolygonTool*>(tools.GetAt(kToolPolygon));
    polygon->SetVertexCount(readCount("Tools\\Polygon", polygon->GetVertexCount()));
    auto* star = static_cast<CStarTool*>(tools.GetAt(kToolStar));
    star->SetPointCount(readCount("Tools\\Star", star->GetPointCount()));
    auto* pathPolygon = static_cast<CPathPolygonTool*>(tools.GetAt(kToolPathPolygon));
    pathPolygon->SetVertexCount(readCount("Tools\\Polygon Guide Line", pathPolygon->GetVertexCount()));
}

// Rebuilds the fill that SaveFillStyle stored. The result carries one reference that passes to the
// caller; null means no fill.
CRenderFill* CStageEditor::LoadFillStyle() {
    CProfile* profile = m_profile;
    const int type = profile ? profile->GetProfileInt("FillStyle", "Type", kRenderFillSolid) : kRenderFillSolid;
    CRenderFill* fill = nullptr;
    if (type == kRenderFillLinearGradient || type == kRenderFillRadialGradient) {
        CRenderGradientFill* gradient = type == kRenderFillLinearGradient
                                            ? static_cast<CRenderGradientFill*>(new CRenderLinearGradient())
                                            : static_cast<CRenderGradientFill*>(new CRenderRadialGradient());
        const std::string text =
            profile ? profile->GetProfileString(
                          "FillStyle", type == kRenderFillLinearGradient ? "LinearRecords" : "RadiaRecords", "")
                    : std::string();
        // Without stored records the gradient gets two default stops, so it is never left without
        // any.
        if (text.empty()) {
            gradient->AddStop(CColor(255, 0, 0, 255), 155);
            gradient->AddStop(CColor(200, 50, 0, 255), 100);
        } else {
            for (const CRenderGradientStop& stop : ParseGradientRecords(text))
                gradient->AddStop(CColor(stop.color), stop.ratio);
        }
        fill = gradient;
    } else if (type == 255) {
        // SaveFillStyle writes 255 for a null fill, so this brings the absence of a fill back.
        return nullptr;
    } else {
        // Types other than the gradients and 255 all end here as a solid fill, opaque red if no
        // colour is stored.
        const int color = profile ? profile->GetProfileInt("FillStyle", "SolidColor", static_cast<int>(0xFFFF0000u))
                                  : static_cast<int>(0xFFFF0000u);
        fill = new CRenderSolidFill(static_cast<std::uint32_t>(color));
    }
    fill->AddRef();
    return fill;
}

void CStageEditor::SaveFillStyle() {
    CProfile* profile = m_profile;
    if (!profile) return;
    CRenderFill* fill = m_state->fillStyle;
    const int type = fill ? fill->GetFillType() : 255;
    WriteInt(*profile, "FillStyle", "Type", type);
    // A bitmap fill matches neither branch and leaves only its type number, which LoadFillStyle
    // reads back as a solid fill with the stored colour.
    if (type == kRenderFillSolid) {
        WriteInt(*profile, "FillStyle", "SolidColor",
                                 static_cast<int>(static_cast<CRenderSolidFill*>(fill)->GetColor().GetARGB()));
    } else if (type == kRenderFillLinearGradient || type == kRenderFillRadialGradient) {
        const auto* gradient = static_cast<const CRenderGradientFill*>(fill);
        WriteString(*profile, "FillStyle", type == kRenderFillLinearGradient ? "LinearRecords" : "RadiaRecords",
                                    FormatGradientRecords(gradient->GetStops()));
    }
}

void CStageEditor::OnSelectSignal(std::intptr_t) {
    // A selection made while the path pencil is active switches to the transform tool; other tools
    // stay as they are.
    if (m_state && GetCurrentToolId() == kToolPathPencil) SetTool(kToolTransform, true);
}

// --- Current styles ----------------------------------------------------------

namespace {

// The first outline group of the first selected object, when it is a shape.
CStagePos FirstSelectedShapeGroup(const CStageObjectList& selection) {
    // Both paths through the body return, so only the first selected object counts, however many
    // follow.
    for (CStagePos pos : selection) {
        if (!pos.IsValid() || !(pos.GetContentFlags() & kContentOutline)) return CStagePos();
        CStagePos group = pos.GetGroupsBegin();
        return group != pos.GetGroupsEnd() ? group : CStagePos();
    }
    return CStagePos();
}

}  // namespace

// Prefers the first line style of the selected shape and falls back to the editor's current one
// when the selection has no outline or its group has no lines. The pointer is borrowed: no
// reference is added, so a caller that keeps it must add its own.
CRenderLineStyle* CStageEditor::GetLineStyle() const {
    CStagePos group = FirstSelectedShapeGroup(m_state->selection);
    if (group.IsSet()) {
        CRenderLineArray& lines = group.GetLineStyles();
        if (lines.GetCount() > 0) return lines.GetAt(1);
    }
    return m_state->lineStyle;
}

CRenderFill* CStageEditor::GetFillStyle() const {
    CStagePos group = FirstSelectedShapeGroup(m_state->selection);
    // Decided apart from the line style: a selected shape with a fill but no lines gives its own
    // fill here, while GetLineStyle gives the editor's current line.
    if (group.IsSet()) {
        CRenderFillArray& fills = group.GetFillStyles();
        if (fills.GetCount() > 0) return fills.GetAt(1);
    }
    return m_state->fillStyle;
}
