#pragma once
// The ink bottle (7), paint bucket (8) and fill transform (9) tools, and the
// handle editors the fill transform tool shows for linear and radial
// gradients and for clipped and tiled bitmap fills.
//
// Feedback (the gradient line, the handles and the dragged extent of a fill)
// is tool state drawn over the composed stage image by Draw; a drag only
// repaints the window, it never renders the stage again.
#include <array>
#include <cstdint>
#include <memory>

#include "Tessel/editor/stage_tools.h"
#include "Tessel/swf/render/render_paint.h"

// Gives the shape whose outline is under the pointer the current line style.
// Cursor 122 over a shape edge, else 123.
class CInkBottleTool : public CStageTool {
public:
    explicit CInkBottleTool(CStageEditor* e) : CStageTool(e, 7, 16, 123, 123) {}
    void OnLButtonDown(std::uint32_t flags, const CTwipsPoint& point) override;
    bool OnSetCursor(std::uint32_t flags, const CTwipsPoint& point) override;
    // Empties the selection.
    void Activate() override;
};

// The paint bucket: a click fills the region under the pointer with the
// current fill; with a gradient current, a drag lays the gradient out along
// the drag. Cursor 120 over a region that takes the fill, else 121.
class CGradientTool : public CStageTool {
public:
    explicit CGradientTool(CStageEditor* e) : CStageTool(e, 8, 8, 121, 121) {}
    void OnLButtonDown(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnLButtonUp(std::uint32_t flags, const CTwipsPoint& point) override;
    bool OnSetCursor(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnBeginDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnEndDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnCancelDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void Draw(IStagePainter* painter) override;
    void Activate() override;

    // The gradient line of a drag under way, stage twips.
    bool IsLineShown() const { return m_lineShown; }
    CTwipsPoint GetLineStart() const { return m_start; }
    CTwipsPoint GetLineEnd() const { return m_end; }

private:
    // The press laid a gradient out (else a drag ends as a click would).
    bool m_gradientPress = false;
    bool m_lineShown = false;
    CTwipsPoint m_start;
    CTwipsPoint m_end;
};

// A fill of a shape region: the shape's stage object, the outline group and
// the fill style of that group.
struct CFillRef {
    CStagePos object;
    CStagePos group;
    CRenderFill* fill = nullptr;
};

// Hit kinds of the handle editors.
enum : int {
    kFillHitNone = 0,
    kFillHitMove = 1,       // gradient middle or centre; bitmap centre or inside
    kFillHitEnd = 2,        // gradient end handle: rotate and scale
    kFillHitScaleX = 2,     // bitmap side middles 5 and 7
    kFillHitScaleY = 3,     // bitmap side middles 4 and 6
    kFillHitCorner = 4,     // bitmap corner handle
    kFillHitRotate = 5,     // near a bitmap corner, outside
    kFillHitSkewX = 6,      // near side 0 or 2
    kFillHitSkewY = 7,      // near side 1 or 3
};

// The common base of the four handle editors. They work in view twips
// (client pixels x 20); a drag is tracked by the host (the fill transform
// tool), which hands the drag calls on to the active editor.
class CFillHandleTracker : public CStageTool {
public:
    explicit CFillHandleTracker(CStageEditor* e) : CStageTool(e, 9, 8, 0, 0) {}
    void ClientToModel(CTwipsPoint& out, int x, int y) const override { out = {x * 20, y * 20}; }
    void Activate() override { Detach(); }
    void Deactivate() override { Detach(); }
    // Starts a handle drag when the point (view twips) hits a handle.
    virtual bool HitTestAt(std::int32_t x, std::int32_t y) = 0;
    virtual void AttachFill(const CFillRef& ref) = 0;

    // The tracker whose gesture carries this editor's drags (itself when
    // none is set).
    void SetHost(CMouseTracker* host) { m_host = host; }
    bool IsAttached() const { return m_fill.Get() != nullptr; }
    CRenderFill* GetFill() const { return m_fill.Get(); }
    CStagePos GetObject() const { return m_object; }
    // The object, its group and the fill are still on the editor's stage.
    bool IsOnStage() const;
    int GetHitKind() const { return m_hitKind; }
    CTwipsPoint GetDragStart() const { return m_start; }
    CTwipsPoint GetDragCurrent() const { return m_current; }
    bool IsDragShown() const { return m_dragShown; }

protected:
    // Keeps the object, group and fill and the inverse of the object's matrix.
    void Keep(const CFillRef& ref);
    void Detach();
    // Local twips of the shape to view twips, and back.
    CAffineMatrix LocalToView() const;
    CTwipsPoint ViewToLocal(std::int32_t x, std::int32_t y) const;
    // The handle drag starts at the (moved) view point: the start in local
    // twips, the host's gesture begun.
    bool StartDrag(std::int32_t x, std::int32_t y);
    // Hides the handles while the stage is repainted for a drag.
    void BeginFeedback();
    void EndFeedback(bool repaint);
    // The matrix of the fill command runs; the stage repainted after it.
    void ApplyMatrix(const CAffineMatrix& matrix, bool suspendRepaint);

    CMouseTracker* m_host = nullptr;
    CStagePos m_object;
    CAffineMatrix m_inverse;  // stage to local twips
    CStagePos m_group;
    CRef<CRenderFill> m_fill;
    CTwipsPoint m_start;
    CTwipsPoint m_current;
    int m_hitKind = kFillHitNone;
    bool m_hideHandles = false;
    bool m_dragShown = false;
};

// What the two gradient editors share: an end handle turns and scales the
// gradient about its centre (with Shift it stretches it), the move handle
// moves it; the feedback is the gradient's outline moved by the drag.
class CGradientHandles : public CFillHandleTracker {
public:
    using CFillHandleTracker::CFillHandleTracker;
    bool OnSetCursor(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnBeginDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnEndDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnCancelDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    bool HitTestAt(std::int32_t x, std::int32_t y) override;
    void AttachFill(const CFillRef& ref) override;

    // From the fill's matrix, local twips.
    virtual void ComputeHandlePoints() = 0;
    // The kind of the handle at a view point, moving the point onto it.
    virtual int HitTest(std::int32_t& x, std::int32_t& y) const = 0;
    // The drag matrix for the current start and end, in local twips.
    CAffineMatrix DragMatrix(std::uint32_t flags) const;

protected:
    // The centre the end handles turn about, local twips.
    virtual CTwipsPoint Centre() const = 0;
    // The matrix of a drag of the move handle.
    virtual CAffineMatrix MoveMatrix() const = 0;
    // The feedback outline: the handles as they are, or moved by a matrix.
    virtual void MapFeedback(const CAffineMatrix& t) = 0;

private:
    void DragTo(std::uint32_t flags, const CTwipsPoint& point, bool guardAll);
};

// The handles of a linear gradient: A and B on the start and end edges,
// M half-way between them.
class CLinearGradientHandles : public CGradientHandles {
public:
    using CGradientHandles::CGradientHandles;
    void Draw(IStagePainter* painter) override;
    void ComputeHandlePoints() override;
    int HitTest(std::int32_t& x, std::int32_t& y) const override;
    CTwipsPoint GetA() const { return m_a; }
    CTwipsPoint GetB() const { return m_b; }
    CTwipsPoint GetM() const { return m_m; }
    // The feedback line's ends (local twips) during a drag.
    CTwipsPoint GetFeedbackA() const { return m_fa; }
    CTwipsPoint GetFeedbackB() const { return m_fb; }

protected:
    CTwipsPoint Centre() const override { return m_m; }
    CAffineMatrix MoveMatrix() const override;
    void MapFeedback(const CAffineMatrix& t) override;

private:
    CTwipsPoint m_a, m_b, m_m;
    CTwipsPoint m_fa, m_fb;
};

// The handles of a radial gradient: four on its circle, one at its centre.
class CRadialGradientHandles : public CGradientHandles {
public:
    using CGradientHandles::CGradientHandles;
    void Draw(IStagePainter* painter) override;
    void ComputeHandlePoints() override;
    int HitTest(std::int32_t& x, std::int32_t& y) const override;
    // Circle points 0 to 16 (even ones on the circle) and the centre.
    const std::array<CTwipsPoint, 17>& GetCircle() const { return m_circle; }
    CTwipsPoint GetCenter() const { return m_center; }
    const std::array<CTwipsPoint, 17>& GetFeedbackCircle() const { return m_feedback; }

protected:
    CTwipsPoint Centre() const override { return m_center; }
    CAffineMatrix MoveMatrix() const override;
    void MapFeedback(const CAffineMatrix& t) override;

private:
    void DrawCircle(class CTwipsDC& dc, const std::array<CTwipsPoint, 17>& points) const;

    std::array<CTwipsPoint, 17> m_circle{};
    CTwipsPoint m_center;
    std::array<CTwipsPoint, 17> m_feedback{};
};

// The frame and nine handles of a bitmap fill: corners 0 to 3, side middles
// 4 to 7, the centre 8, all in local twips.
class CBitmapFillHandles : public CFillHandleTracker {
public:
    using CFillHandleTracker::CFillHandleTracker;
    bool OnSetCursor(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnBeginDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnEndDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnCancelDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void Draw(IStagePainter* painter) override;
    bool HitTestAt(std::int32_t x, std::int32_t y) override;
    void AttachFill(const CFillRef& ref) override;
    // The nine points from the fill matrix.
    virtual void ComputeHandlePoints();

    const std::array<CTwipsPoint, 9>& GetHandles() const { return m_handles; }
    const std::array<CTwipsPoint, 4>& GetFeedbackFrame() const { return m_frame; }
    CAffineMatrix GetFillMatrix() const { return m_fillMatrix; }
    int GetHitIndex() const { return m_hitIndex; }
    // The zone at a view point; a hit handle moves the point onto it.
    int HitTest(std::int32_t& x, std::int32_t& y, int& index) const;
    // The new fill matrix from M for the current start and end.
    CAffineMatrix NewMatrix(const CAffineMatrix& m) const;
    // The cursor id of the zone under a view point, 0 for none.
    int CursorAt(std::int32_t x, std::int32_t y) const;

protected:
    // The fill's bitmap size; false without a bitmap.
    bool BitmapSize(int& w, int& h) const;
    void MapHandles();

    CAffineMatrix m_fillMatrix;
    std::array<CTwipsPoint, 9> m_handles{};
    std::array<CTwipsPoint, 4> m_frame{};
    int m_hitIndex = 0;
    std::uint32_t m_keyFlags = 0;

private:
    void DragTo(std::uint32_t flags, const CTwipsPoint& point);
};

class CClippedBitmapFillHandles : public CBitmapFillHandles {
public:
    using CBitmapFillHandles::CBitmapFillHandles;
};

// For a tiled fill the frame lies on the tile under the last press off it.
class CTiledBitmapFillHandles : public CBitmapFillHandles {
public:
    using CBitmapFillHandles::CBitmapFillHandles;
    bool HitTestAt(std::int32_t x, std::int32_t y) override;
    void AttachFill(const CFillRef& ref) override;
    void ComputeHandlePoints() override;
    bool IsPlaced() const { return m_placed; }
    // The reference point in local twips.
    CTwipsPoint GetReference() const { return m_reference; }

private:
    CTwipsPoint m_reference;
    bool m_placed = false;
};

// Moves, turns, scales and skews the gradient or bitmap fill under a press
// with the handle editor of the fill's type. Cursor 124 over such a fill,
// else 125.
class CFillTransformTool : public CStageTool {
public:
    explicit CFillTransformTool(CStageEditor* e);
    ~CFillTransformTool() override;
    void ClientToModel(CTwipsPoint& out, int x, int y) const override { out = {x * 20, y * 20}; }
    void OnLButtonDown(std::uint32_t flags, const CTwipsPoint& point) override;
    bool OnSetCursor(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnBeginDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnEndDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnCancelDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void Draw(IStagePainter* painter) override;
    void Activate() override;
    void Deactivate() override;

    // -1 when no editor is active; else 0 linear, 1 radial, 2 clipped,
    // 3 tiled.
    int GetActiveIndex() const { return m_active; }
    CFillHandleTracker* GetEditor(int index) const;
    CFillHandleTracker* GetActiveEditor() const { return GetEditor(m_active); }
    // The editor index of a fill type; -1 for a type without handles.
    static int EditorIndexForFillType(int type);

private:
    // The editors take the tool's matrix and window; an editor whose shape,
    // group or fill has left the stage (the scene was rebuilt) is dropped.
    void SyncEditors();

    std::array<std::unique_ptr<CFillHandleTracker>, 4> m_editors;
    int m_active = -1;
};
