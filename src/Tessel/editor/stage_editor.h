#pragma once
// The single stage editor: for the open document, the displayed scene's
// stage tree, the undo history, the 22 tools and the current one, the
// selection, the view transform between the canvas window and the stage,
// the off-screen canvas the stage is rendered into, grid and guides, and the
// drawing tools' current line and fill style.
//
// Its heavy state exists only while a document is open (CreateState to
// DestroyState); callers test HasState first. Windows are reached through
// IStageWindow; until one is bound, renders go to the canvas and paints
// nowhere. Everything runs on the user-interface thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Tessel/core/signals/signals.h"
#include "Tessel/editor/mouse_tracker.h"
#include "Tessel/editor/shape_builders.h"
#include "Tessel/editor/stage_commands.h"
#include "Tessel/editor/stage_model.h"
#include "Tessel/editor/stage_object_list.h"
#include "Tessel/editor/stage_tools.h"
#include "Tessel/editor/stage_window.h"
#include "Tessel/editor/twips_dc.h"
#include "Tessel/model/commands/command_manager.h"
#include "Tessel/swf/render/raster_canvas.h"
#include "Tessel/swf/render/render_paint.h"
#include "platform/com/unknown.h"

class CPointList;
class IPathEffectHost;
class IUpdateLockHook;
class CProfile;

// Guide positions in stage twips, each vector ascending.
struct CGuideLines {
    std::vector<std::int32_t> horizontal;  // y positions
    std::vector<std::int32_t> vertical;    // x positions
    void Clear() {
        horizontal.clear();
        vertical.clear();
    }
    // Index of the value in the horizontal (flag set) or vertical vector, or
    // where it would be inserted; 0 for an empty vector.
    int FindIndex(std::int32_t value, bool horizontalGuides) const;
};

// The grid as the grid page exchanges it: COLORREF colour, cell size in twips.
struct CGridSettings {
    std::uint32_t color = 0xC0C0C0;
    std::int32_t x = 400;
    std::int32_t y = 400;
    bool operator==(const CGridSettings&) const = default;
};

// A complete view: zoom, origin (view twips of stage point (0, 0)), scroll
// extents in pixels and stage mode.
struct CViewState {
    double scale = 1.0;
    double originX = 0.0;
    double originY = 0.0;
    int extentX = 3277;
    int extentY = 3277;
    int mode = 1;
};

struct CPixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const CPixelSize&) const = default;
};

// Tool ids, the tool array's indexes.
enum : int {
    kToolTransform = 0,
    kToolReshape = 1,
    kToolLine = 2,
    kToolOval = 3,
    kToolRectangle = 4,
    kToolPencil = 5,
    kToolPen = 6,
    kToolInkBottle = 7,
    kToolGradient = 8,
    kToolFillTransform = 9,
    kToolPathPencil = 10,
    kToolZoomIn = 11,
    kToolZoomOut = 12,
    kToolHand = 13,
    kToolPolygon = 14,
    kToolRoundRect = 15,
    kToolStar = 16,
    kToolPathLine = 17,
    kToolPathPolygon = 18,
    kToolPathOval = 19,
    kToolPathPen = 20,
    kToolText = 21,
    kToolCount = 22,
};

// Cursor resource ids of the cursor table.
enum : int { kFirstCursorId = 102, kLastCursorId = 140, kCursorCount = kLastCursorId - kFirstCursorId + 1 };

// The state of an open document.
struct CStageEditorState {
    // The canvas is 400 x 400 pixels, white, in the screen layout; its
    // pixels go into spare's memory when it has room for them.
    explicit CStageEditorState(std::vector<std::uint32_t>&& spare = {});
    // A state whose view and canvas start at the given size.
    CStageEditorState(int viewWidth, int viewHeight, std::vector<std::uint32_t>&& spare = {});
    ~CStageEditorState();
    CStageEditorState(const CStageEditorState&) = delete;
    CStageEditorState& operator=(const CStageEditorState&) = delete;

    CStageRoot root;
    CRenderLineStyle* lineStyle = nullptr;  // one reference held
    CRenderFill* fillStyle = nullptr;       // one reference held; null: no fill
    // The document's undo history: a new, empty one with every state.
    CCommandManager commandManager;
    CToolArray tools;
    // Six active pens then their inactive twins; three brushes likewise.
    CStagePen pens[12];
    CStageBrush brushes[6];
    CCursorHandle cursors[kCursorCount] = {};
    CRasterCanvas canvas;
    // Band canvases of a render drawn on several threads, kept between renders.
    std::vector<std::unique_ptr<CRasterCanvas>> bands;
    IStageWindow* canvasWindow = nullptr;
    double scale = 1.0;
    double originX = 0.0;
    double originY = 0.0;
    int extentX = 3277;
    int extentY = 3277;
    int stageWidth = 400;
    int stageHeight = 300;
    int viewWidth = 400;
    int viewHeight = 300;
    std::uint32_t backgroundColor = 0xFFFFFF;
    CStageObjectList selection;
    // The selection changed without "Select" since it was last announced:
    // the listeners still show the one before.
    bool selectionUnannounced = false;
    CPointList* activePath = nullptr;  // not owned
    bool guideLinesShown = true;
    int stageMode = 1;
    int refreshSuspendCount = 0;
    CTwipsRect pendingRefresh;  // stage twips
    // Objects appended on top while refresh was suspended, to be drawn over
    // the canvas when it resumes (RepaintAddedOnTop), and their area.
    std::vector<CStagePos> pendingOnTop;
    std::vector<CTwipsRect> pendingOnTopBounds;  // of each, in stage twips
    CTwipsRect pendingOnTopArea;  // stage twips
    int repaintSuspendCount = 0;
    CTwipsRect pendingPaint;  // canvas pixels
    std::uint32_t workAreaColor = 0xC0C0C0;
    std::uint32_t gridColor = 0xC0C0C0;
    std::int32_t gridX = 400;
    std::int32_t gridY = 400;
    bool gridShown = false;
    bool snapToGrid = false;
    CGuideLines guides;
    bool rulersShown = true;
    bool canvasBorder = true;
    CStagePos currentObject;
};

// What the canvas window was last painted from: the paints and renders made
// so far, the view's origin, scale and size, and the focus the overlay pens
// follow. While the mark stays the same, a paint shows the same pixels but
// where a tool's overlay changed.
struct CPaintMark {
    int paints = 0;
    int renders = 0;
    double originX = 0;
    double originY = 0;
    double scale = 0;
    int viewWidth = 0;
    int viewHeight = 0;
    bool focused = false;
    bool operator==(const CPaintMark&) const = default;
};

class CStageEditor {
public:
    CStageEditor();
    CStageEditor(const CStageEditor&) = delete;
    CStageEditor& operator=(const CStageEditor&) = delete;
    virtual ~CStageEditor();

    // --- State and settings ---------------------------------------------
    bool HasState() const { return m_state != nullptr; }
    // A fresh state with the settings of the profile; an earlier state is
    // destroyed first.
    void CreateState();
    // Writes the settings to the profile, clears the stage root's layers
    // (contents are the document's) and drops the state.
    void DestroyState();
    // The profile the settings are kept in (the application's by default;
    // null: defaults are used and nothing is written).
    void SetProfile(CProfile* profile) { m_profile = profile; }
    CProfile* GetProfile() const { return m_profile; }
    // The view size new states start with until a window gives its own;
    // zero or less: the usual 400 x 300 view on a 400 x 400 canvas.
    void SetInitialViewSize(int width, int height) {
        m_initialViewWidth = width;
        m_initialViewHeight = height;
    }
    // Where the cursors come from; null: every cursor is null.
    void SetCursorLibrary(ICursorLibrary* library) { m_cursorLibrary = library; }
    // Records the canvas window; tools receive it as their window.
    void BindWindow(IStageWindow* window);
    CStageEditorState* GetState() const { return m_state.get(); }

    // The accessors below require a state.
    CStageRoot* GetRoot() const { return &m_state->root; }
    CStageObjectList& GetSelection() const { return m_state->selection; }
    CGuideLines& GetGuides() const { return m_state->guides; }
    CCommandManager& GetCommandManager() const { return m_state->commandManager; }
    CToolArray& GetToolArray() const { return m_state->tools; }
    CTool* GetCurrentTool() const { return m_state->tools.GetCurrent(); }
    int GetCurrentToolId() const { return m_state->tools.GetCurrentIndex(); }
    CStagePos GetCurrentLayer() const { return m_state->root.GetCurrentLayer(); }
    // When it differs: ends path editing and repaints.
    void SetCurrentLayer(CStagePos layer);
    // What a change of the current layer does besides the change, for a
    // stage that keeps its layer: ends path editing and repaints.
    void ReenterCurrentLayer();
    CStagePos GetCurrentObject() const { return m_state->currentObject; }
    void SetCurrentObject(CStagePos pos) { m_state->currentObject = pos; }
    CPixelSize GetStageSize() const { return {m_state->stageWidth, m_state->stageHeight}; }
    CPixelSize GetViewSize() const { return {m_state->viewWidth, m_state->viewHeight}; }
    IStageWindow* GetCanvasWindow() const { return m_state->canvasWindow; }
    std::uint32_t GetWorkAreaColor() const { return m_state->workAreaColor; }
    std::uint32_t GetBackgroundColor() const { return m_state->backgroundColor; }
    bool IsGridShown() const { return m_state->gridShown; }
    bool IsSnapToGrid() const { return m_state->snapToGrid; }
    bool AreRulersShown() const { return m_state->rulersShown; }
    bool IsCanvasBorderShown() const { return m_state->canvasBorder; }
    int GetMaskDisplay() const { return m_maskDisplay; }
    void GetGridSettings(CGridSettings& out) const;
    CRasterCanvas& GetCanvas() const { return m_state->canvas; }

    void ShowGrid(bool show);
    void SetSnapToGrid(bool snap);
    void SetGridSettings(const CGridSettings& settings);
    void ShowRulers(bool show);
    void SetShowCanvasBorder(bool show);
    void SetBackgroundColor(std::uint32_t color, bool repaint);
    void SetWorkAreaColor(std::uint32_t color);
    void SetMaskDisplay(int flag);

    // --- Repaint and update lock ----------------------------------------
    // Renders a part of the stage (stage twips) into the canvas again, or
    // collects it while refresh is suspended.
    void RepaintRect(const CTwipsRect& rect);
    void RepaintAll();
    // Objects just appended, in this order, at the top of the last layer,
    // with nothing else on the stage changed: drawn over the canvas as it
    // stands, which gives the pixels a render of their area gives, at the
    // cost of these objects alone. Held until refresh resumes; when anything
    // else is pending by then, or they are no longer the topmost, their area
    // is repainted as RepaintRect does.
    void RepaintAddedOnTop(const std::vector<CStagePos>& objects);
    // Grid, stage objects and background scenes of a rectangle in view twips.
    void RenderRegion(const CTwipsRect& rect);
    // The most threads a render of many objects draws the view with, in
    // bands of rows, each band as the whole render draws it: 1 draws on the
    // calling thread alone; 0 (at first) takes the machine's cores, four at
    // most.
    void SetRenderThreads(int threads) { m_renderThreads = threads; }
    // Composes the window image on the painter (null: only forgets a pending
    // paint), or records a pending paint while repaint is suspended.
    void Paint(IStagePainter* painter);
    // Paint on the canvas window; nothing without a state, window or painter.
    void RepaintNow();
    // Paint on the canvas window of the pixels of area alone (client pixels,
    // ends included, cut to the view), when only they would change: the
    // window keeps its other pixels as last painted.
    void RepaintNowWithin(const CPixelRect& area);
    // The mark of the current paint; meaningless without a state.
    CPaintMark GetPaintMark() const;
    void SuspendRefresh(bool resume);
    void SuspendRepaint(bool resume);
    // Overlay pens 0-5 and brushes 0-2: the inactive twin while the canvas
    // window does not have the focus.
    const CStagePen* GetPen(int index) const;
    const CStageBrush* GetBrush(int index) const;
    void CreatePensAndBrushes();
    void DeletePensAndBrushes();
    // Draws the scene's background scenes (with mask display) on the canvas,
    // its matrix the view's: those listed before the scene's own place
    // under its objects (overScene false), the rest over them (true);
    // installed by the document side.
    using BackgroundSceneDrawer = std::function<void(CRasterCanvas& canvas, bool maskDisplay, bool overScene)>;
    void SetBackgroundSceneDrawer(BackgroundSceneDrawer drawer) { m_drawBackgroundScenes = std::move(drawer); }
    // Renders made so far (RepaintRect outside a suspension) and paints.
    int GetRenderCount() const { return m_renderCount; }
    int GetPaintCount() const { return m_paintCount; }

    // --- Tools and cursors ----------------------------------------------
    void SetTool(int id, bool notify);
    CCursorHandle GetCursor(int id) const;
    void CreateTools();
    void LoadCursors();
    // A new fill from the profile, one reference held by the caller, or null.
    CRenderFill* LoadFillStyle();
    void SaveFillStyle();
    void OnSelectSignal(std::intptr_t argument);

    // --- View transform, zoom and scrolling -----------------------------
    void StageToView(std::int32_t& x, std::int32_t& y) const;
    void ViewToStage(std::int32_t& x, std::int32_t& y) const;
    void GetViewMatrix(CAffineMatrix& out) const;
    void GetInverseViewMatrix(CAffineMatrix& out) const;
    int GetZoomPercent() const;
    void GetViewRect(CTwipsRect& out) const;
    CPixelRect GetCanvasPixelRect() const;
    CPixelSize GetScrollExtent() const { return {m_state->extentX, m_state->extentY}; }
    void GetDefaultViewState(CViewState& out, int mode) const;
    void GetViewState(CViewState& out) const;
    void SetViewState(const CViewState* view, bool repaint);
    // The canvas takes the view's size; repaint: the whole view is rendered
    // again, left for the caller that changes the view further and renders
    // it once (a render before the origin is set is wasted).
    void SetViewSize(int width, int height, bool repaint = true);
    // Clamps to 1..2880 per axis and hands the clamped size back.
    void SetStageSize(CPixelSize& size, bool repaint);
    void CenterStage();
    void SetZoom(int percent, std::int32_t x, std::int32_t y);
    void ZoomIn(std::int32_t x, std::int32_t y);
    void ZoomOut(std::int32_t x, std::int32_t y);
    void SetZoomCentered(int percent);
    void ZoomToRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
    void GetOriginRangeX(double& lowest, double& highest) const;
    void GetOriginRangeY(double& lowest, double& highest) const;
    bool ClampOrigin();
    int GetHScrollPos() const;
    int GetVScrollPos() const;
    void UpdateHScrollBar(bool redraw);
    void UpdateVScrollBar(bool redraw);
    void ScrollHorizontal(int pixels);
    void ScrollVertical(int pixels);
    void Scroll(int dx, int dy);
    void OnHScroll(int pixels);
    void OnVScroll(int pixels);
    void UpdateToolTransforms();

    // --- Grid, guides and snapping --------------------------------------
    bool SnapToGrid(std::int32_t& x, std::int32_t& y) const;
    bool SnapToGuides(std::int32_t& x, std::int32_t& y) const;
    void SnapPointToGridAndGuides(std::int32_t& x, std::int32_t& y) const;
    void SnapPoint(std::int32_t& x, std::int32_t& y) const;
    CPointList* SnapToPath(std::int32_t& x, std::int32_t& y) const;
    CPointList* FindPathAt(std::int32_t x, std::int32_t y) const;
    CPointList* GetActivePath() const { return m_state->activePath; }
    void SetActivePath(CPointList* path);
    // The motion paths of a layer in a stable order; installed by the
    // document side (none without it).
    using MotionPathSource = std::function<void(CStagePos layer, std::vector<CPointList*>& out)>;
    void SetMotionPathSource(MotionPathSource source) { m_motionPaths = std::move(source); }

    // --- Selection and hit tests ----------------------------------------
    // Nothing when the list equals the selection; else the selection becomes
    // a copy of it, path editing ends for a non-empty one, "Select" fires
    // with notify, 1001 is dispatched and the window repainted once. A list
    // the caller no longer needs is taken over rather than copied. A list
    // equal to a selection that was changed without notify since "Select"
    // last fired is announced with notify all the same.
    void SetSelection(const CStageObjectList& list, bool notify);
    void SetSelection(CStageObjectList&& list, bool notify);
    void PrepareTargets(CStageObjectList& list, bool order, bool notify);
    void PrepareTargets(CStageObjectList&& list, bool order, bool notify);
    void FilterForTool(CStageObjectList& list, const CTool* tool) const;
    void OrderByDepth(CStageObjectList& list) const;
    static bool CanToolActOn(const CTool* tool, CStagePos pos);
    // Point in the tool's client twips (view twips).
    void SelectAt(const CTwipsPoint& point, CStageObjectList& list, const CTool* tool);
    void MarqueeSelect(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, const CTool* tool);
    void SelectAll();
    void MarkPrimary(CStagePos pos);
    // Puts a rebuilt stage object in the place of the one it replaces, as
    // primary too when that one was; the tools that keep the selected
    // objects are told, since the old object is about to be deleted. A
    // selection without the old object stays as it is.
    void ReplaceSelected(CStagePos old, CStagePos replacement);
    void ReselectForTool(CStageObjectList& list, const CTool* tool);
    // Four corners and the centre, stage twips.
    void GetSelectionFrame(CTwipsPoint out[5]) const;
    // Points in view twips.
    CStagePos HitTestTop(const CTwipsPoint& point) const;
    CStagePos HitTestObject(const CTwipsPoint& point) const;
    CStagePos HitTestForTool(const CTwipsPoint& point, const CTool* tool) const;
    // Whether a point (stage twips) lies on the selected instance's motion
    // path; installed by the on-stage path editor.
    using PathHitTest = std::function<bool(std::int32_t x, std::int32_t y)>;
    void SetSelectedPathHitTest(PathHitTest test) { m_pathHitTest = std::move(test); }

    // Whether a stage object's document object is shown; every owner is
    // visible while none is installed.
    void SetVisibilityTest(bool (*isVisible)(void* owner)) { m_isVisible = isVisible; }
    bool IsOwnerVisible(CStagePos pos) const;
    // Whether a stage object's document object is locked (not moved or
    // transformed on the stage); none is while no test is installed.
    void SetLockTest(bool (*isLocked)(void* owner)) { m_isLocked = isLocked; }
    bool IsOwnerLocked(CStagePos pos) const;
    // Draws the motion path being edited over the composed image, before
    // the selection frames; installed by the on-stage path editor.
    using MotionPathPainter = std::function<void(IStagePainter* painter)>;
    void SetMotionPathPainter(MotionPathPainter painter) { m_paintMotionPath = std::move(painter); }
    // The padlock at the registration point of every selected object that
    // is locked and visible.
    void DrawLockMarkers(IStagePainter* painter);

    // --- Stroke and fill picking (stage twips) --------------------------
    bool HitTestEdge(std::int32_t x, std::int32_t y, CStagePos& object, CStagePos& group, CStagePos& edge) const;
    bool HitTestRegion(std::int32_t x, std::int32_t y, CStagePos& object, CStagePos& group) const;
    bool IsOverEdge(std::int32_t x, std::int32_t y) const;
    // Edge tolerance for a line style width (twips) at the current zoom.
    int EdgeTolerance(std::int32_t lineWidth) const;

    // True when the point lies in a shape region that takes the current fill.
    bool IsOverFillableRegion(std::int32_t x, std::int32_t y) const;
    // ... and the current fill is a gradient.
    bool IsOverGradientRegion(std::int32_t x, std::int32_t y) const;
    // The object, group and fill style index under a point in view twips for
    // a tool (through its transform); false when none.
    bool HitTestFill(const CTwipsPoint& point, const CTool* tool, CStagePos& object, CStagePos& group,
                     std::int32_t& fillStyle) const;
    // One-click stroke and fill at a point in stage twips: nothing without a
    // hit; true when a command ran.
    bool StrokeEdgeAt(std::int32_t x, std::int32_t y);
    bool FillRegionAt(std::int32_t x, std::int32_t y);
    bool ExecuteTransformFill(CStagePos object, CRenderFill* fill, const CAffineMatrix& matrix);
    // The paint bucket's drag (stage twips) lays the current gradient out
    // over the region under its start; a short one fills as a click.
    bool ApplyGradientDrag(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
    // A gradient or bitmap fill lies under the point (stage twips).
    bool IsOverTransformableFill(std::int32_t x, std::int32_t y) const;

    // --- Edit operations: each runs one command through the command manager
    // and returns its result (false also without a factory).
    void SetCommandFactory(IStageCommandFactory* factory) { m_commands = factory; }
    bool ExecuteTransform(const CStageObjectList& objects, const std::vector<CAffineMatrix>& matrices);
    bool ExecuteBendEdge(const CBendRecord& record, double t, const CTwipsPoint& point);
    // The point in stage twips; modes other than 1 and 2 run nothing.
    bool ExecuteReshape(const CReshapeRecord& record, std::int32_t x, std::int32_t y);
    bool ExecuteDrawShape(CStagePos shape);
    // The same for a shape a builder just made: freed when no command
    // takes it over.
    bool DrawBuiltShape(CStagePos shape);
    bool ExecuteMoveTransformCenter(CStagePos object, std::int32_t x, std::int32_t y);
    // Moves the selection by (dx, dy) twips; with Ctrl in flags adds moved
    // copies of it instead, leaving it in place. A move of the same objects
    // as the step before joins that step.
    bool MoveSelection(std::int32_t dx, std::int32_t dy, std::uint32_t flags);
    // A click of the Reshape tool: removes a vertex, or splits an edge at a
    // point in stage twips.
    bool ExecuteReshapePoint(CStagePos object, CStagePos group, CStagePos vertex);
    bool ExecuteInsertPoint(CStagePos object, CStagePos group, CStagePos edge, std::int32_t x, std::int32_t y);
    // Build the shape with the current styles and draw it.
    bool AddPenShape(const CPenPath& path);
    bool AddStarShape(const CTwipsPoint* outer, const CTwipsPoint* inner, int count);
    // The current line style's width in whole pixels at the current zoom.
    int GetLineWidthPixels() const;

    // --- Motion-path effects (stage_path_effect.cpp) --------------------
    // Starts a path effect of the effect category: a ready path is applied
    // at once, otherwise the path tool its kind asks for becomes current.
    HRESULT StartPathEffect(const CLSID& effect);
    // The effect waiting for a drawn path; all zero when none.
    const CLSID& GetPendingPathEffect() const { return m_pendingPathEffect; }
    // Hand a drawn path, as a chain of quadratic curves, to the pending
    // effect; each consumes what it builds.
    HRESULT ApplyLinePath(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
    HRESULT ApplyOvalPath(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
    HRESULT ApplyPolygonPath(const CTwipsPoint* vertices, int count);
    HRESULT ApplyPenPath(const CPenPath& path);
    HRESULT ApplyPencilPath(const DoublePoint* points, int count);
    HRESULT ApplyDrawnPath(CPointList* list);
    // Adds the effect with the path object as its "Path" to the first
    // selected object through the installed host (E_FAIL without one).
    HRESULT ApplyPathEffect(const CLSID& effect, IUnknown* path);
    void SetPathEffectHost(IPathEffectHost* host) { m_pathEffects = host; }

    // --- Current styles -------------------------------------------------
    CRenderLineStyle* GetLineStyle() const;
    CRenderFill* GetFillStyle() const;
    // Make the style current and, with a selection, apply it to the selected
    // shapes by one command.
    void SetLineStyle(CRenderLineStyle* style);
    void SetFillStyle(CRenderFill* fill);
    // The current styles themselves, whatever is selected.
    CRenderLineStyle* GetCurrentLineStyle() const { return m_state->lineStyle; }
    CRenderFill* GetCurrentFillStyle() const { return m_state->fillStyle; }

private:
    friend class CStageEditorUpdateHook;
    // Registers the hooks the application installs into the editor.
    friend bool RegisterStageEditorInstallables();

    // Rendered rectangles grow by this on every side (stage twips), so that
    // anti-aliased edges and line caps are drawn again too.
    static constexpr std::int32_t kRepaintMargin = 21;

    void RefreshView();
    void RefreshAndRepaint();
    // The pasteboard colour over the strip's pixels the stage background
    // leaves.
    void FillPasteboard(const CPixelRect& pixels);
    void DrawStageBackground();
    void DrawGrid();
    void DrawSelectionFrames(IStagePainter* painter);
    void DrawGuideLines(IStagePainter* painter);
    void RenderStrip(const CPixelRect& pixels);
    // Makes the list the selection (its old contents come back in the list)
    // and tells of it; the caller has found the two to differ.
    void TakeSelection(CStageObjectList& list, bool notify);
    // With notify, fires "Select" for a selection changed without it since
    // it last fired.
    void AnnounceUnannouncedSelection(bool notify);
    // What PrepareTargets does to the list before it becomes the selection.
    void FilterAndOrder(CStageObjectList& list, bool order) const;
    // The view pixels a repaint of the stage area renders: the area grown by
    // the repaint margin, snapped outwards to whole pixels.
    CPixelRect RepaintedPixels(const CTwipsRect& area) const;
    // Draws or hands on the held objects of RepaintAddedOnTop, before the
    // outermost resume of refresh.
    void FlushAddedOnTop();
    bool AreTopmost(const std::vector<CStagePos>& objects) const;
    void RenderOnTop(const std::vector<CStagePos>& objects, const std::vector<CTwipsRect>& bounds,
                     const CTwipsRect& area);
    void ScrollAxis(bool vertical, int pixels);
    void ApplyExtents(double scale);
    std::vector<CPointList*> CurrentLayerPaths() const;
    CPointList* NearestPath(std::int32_t& x, std::int32_t& y, double best, bool move) const;
    CStagePos HitTestStage(const CTwipsPoint& point, const CAffineMatrix& m, const CTool* tool) const;
    void SetStyleReference(CRenderLineStyle* style);
    void SetFillReference(CRenderFill* fill);
    bool Run(std::unique_ptr<CCommand> command);

    class SelectListener : public CSignalListener {
    public:
        explicit SelectListener(CStageEditor& editor) : m_editor(editor) {}
        void OnSignal(std::intptr_t argument) override { m_editor.OnSelectSignal(argument); }

    private:
        CStageEditor& m_editor;
    };

    int m_maskDisplay = 1;
    CLSID m_pendingPathEffect{};
    IPathEffectHost* m_pathEffects = nullptr;
    CStagePathSink m_pathSink{this};
    SelectListener m_selectListener{*this};
    CSignal* m_selectSignal = nullptr;
    std::unique_ptr<CStageEditorState> m_state;
    bool (*m_isVisible)(void* owner) = nullptr;
    bool (*m_isLocked)(void* owner) = nullptr;
    CProfile* m_profile;
    ICursorLibrary* m_cursorLibrary = nullptr;
    IStageCommandFactory* m_commands = nullptr;
    BackgroundSceneDrawer m_drawBackgroundScenes;
    MotionPathPainter m_paintMotionPath;
    MotionPathSource m_motionPaths;
    PathHitTest m_pathHitTest;
    std::unique_ptr<IUpdateLockHook> m_lockHook;
    // The canvas memory of the last state, for the next: a document opened
    // after another draws into memory already in place.
    std::vector<std::uint32_t> m_sparePixels;
    std::vector<std::unique_ptr<CRasterCanvas>> m_spareBands;
    int m_renderCount = 0;
    int m_renderThreads = 0;
    int m_initialViewWidth = 0;
    int m_initialViewHeight = 0;
    int m_paintCount = 0;
};

// The program's stage editor.
CStageEditor& GetStageEditor();

// Fires a named notification when it is registered.
void FireStageSignal(const char* name, std::intptr_t argument);

// Rounding of the view transform: half away from zero, clamped to int32.
std::int32_t RoundHalfAway(double value);
