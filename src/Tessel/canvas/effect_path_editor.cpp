/*
 * Shows the motion path of the selected timeline effect on the stage and lets the pointer reshape
 * it. Painting, hit testing, cursor choice and dragging begin with LoadView, which reads the
 * effect's path and matrix, pins the path's start to the instance's position and works out handle
 * positions in view twips. A press on a handle passes that view to the tracker, which derives a
 * new matrix or end point from the press state as the pointer moves. The end of a drag becomes an
 * undoable command. Point lists for a scene's motion paths are kept separately, and
 * InstallEffectPathEditor hooks everything into the stage editor.
 */
#include "Tessel/canvas/effect_path_editor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "Tessel/core/values/truncate.h"
#include "Tessel/editing/commands/document_edit.h"
#include "Tessel/core/geometry/point_list.h"
#include "Tessel/editing/commands/edit_windows.h"
#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/twips_dc.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "platform/com/bstr.h"
#include "platform/com/runtime.h"
#include "platform/com/safearray.h"

namespace {

// Compared with a squared distance, so the middle point must lie less than 40 path units off the
// line for a path to count as straight.
constexpr double kStraightLimit = 1600.0;  // squared path units
// At 20 twips to the pixel, the factor ClientToView uses, this is 3 pixels to each side of a
// handle's centre.
constexpr int kHandleReach = 60;           // view twips
constexpr int kCursorRotate = 114;
constexpr int kCursorEnd = 132;
constexpr double kSmallest = 0.0001;

// The stock white brush and black pen of the end handle.
const CStagePen kBlackPen{0x000000, false};
const CStageBrush kWhiteBrush{0xFFFFFF};

// Destroys a points array on every way out.
struct CArrayHolder {
    // Null means nothing to destroy, so a holder can be declared before the call that fills it,
    // and early returns need no clean-up of their own.
    SAFEARRAY* array = nullptr;
    ~CArrayHolder() {
        if (array) SafeArrayDestroy(array);
    }
};

// Looks up a parameter and asks its object for interface I. Missing parameters, a failed lookup, a
// value that is no object and an unsupported interface all end as a null pointer, so callers need
// a single test.
template <class I>
ComPtr<I> GetObjectParameter(ITSL_Parameters* parameters, const char* name) {
    ComPtr<I> out;
    if (!parameters) return out;
    CComBSTR key(name);
    CComVariant value;
    if (FAILED(parameters->GetValue(key.Get(), value.Receive()))) return out;
    // Both object types can be read through punkVal, because IDispatch derives from IUnknown and
    // the variant's pointers share storage.
    if ((value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN) || !value.punkVal) return out;
    if (FAILED(value.punkVal->QueryInterface(I::iid, out.ReceiveVoid()))) out = nullptr;
    return out;
}

ComPtr<ITSL_Matrix> NewMatrix() {
    ComPtr<ITSL_Matrix> matrix;
    if (FAILED(CoCreateInstance(CLSID_TSL_Matrix, nullptr, CLSCTX_ALL, ITSL_Matrix::iid, matrix.ReceiveVoid())))
        matrix = nullptr;
    return matrix;
}

bool ReadElements(ITSL_Matrix* matrix, CPathMatrix& out) {
    return matrix && SUCCEEDED(matrix->GetElements(&out.a, &out.b, &out.c, &out.d, &out.tx, &out.ty));
}

// The effect's "Path.Matrix" as a transform; the identity when missing.
CPathMatrix ReadPathMatrix(ITSL_Parameters* parameters) {
    CPathMatrix m;
    if (ComPtr<ITSL_Matrix> matrix = GetObjectParameter<ITSL_Matrix>(parameters, "Path.Matrix")) {
        // Read into a second matrix, so that a GetElements call that fails halfway cannot leave m
        // partly overwritten.
        CPathMatrix read;
        if (ReadElements(matrix.Get(), read)) m = read;
    }
    return m;
}

CTwipsPoint Truncated(double x, double y) { return {TruncToInt32(x), TruncToInt32(y)}; }

CTwipsPoint Mapped(const CPathMatrix& m, double x, double y) {
    m.Map(x, y);
    return Truncated(x, y);
}

bool Near(const CTwipsPoint& a, const CTwipsPoint& b) {
    // Widened to 64 bits before subtracting: two coordinates near opposite ends of the int32 range
    // would overflow a 32-bit difference.
    return std::abs(static_cast<std::int64_t>(a.x) - b.x) <= kHandleReach &&
           std::abs(static_cast<std::int64_t>(a.y) - b.y) <= kHandleReach;
}

// A handle far off the canvas stays there: its box saturates.
int Offset(std::int32_t value, int by) { return TruncToInt32(double(value) + by); }

void DrawHandle(CTwipsDC& dc, const CTwipsPoint& p) {
    dc.DrawEllipse(Offset(p.x, -60), Offset(p.y, -60), Offset(p.x, 80), Offset(p.y, 80));
}

// A filled triangle in pixels: rows of the brush, then the pen's outline.
void FillTriangle(IStagePainter* painter, const CPixelPoint (&p)[3], const CStageBrush* brush) {
    const int top = std::min({p[0].y, p[1].y, p[2].y});
    const int bottom = std::max({p[0].y, p[1].y, p[2].y});
    for (int y = top; y <= bottom; ++y) {
        // The span starts inverted, lo above hi, and stays so until an edge meets this row; the
        // test after the loop relies on that.
        double lo = std::numeric_limits<double>::max(), hi = -lo;
        for (int i = 0; i < 3; ++i) {
            const CPixelPoint& a = p[i];
            const CPixelPoint& b = p[(i + 1) % 3];
            if ((y < a.y && y < b.y) || (y > a.y && y > b.y)) continue;
            // A level edge would divide by zero below, so it gives both of its end points to the
            // span instead.
            if (a.y == b.y) {
                lo = std::min({lo, double(a.x), double(b.x)});
                hi = std::max({hi, double(a.x), double(b.x)});
                continue;
            }
            // Where the edge crosses row y. An edge from (0, 0) to (10, 5) at y = 2 gives 0 + 2 *
            // 10 / 5 = 4.
            const double x = a.x + (double(y) - a.y) * (b.x - a.x) / (b.y - a.y);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        // The right and bottom edges are passed one past the last column and row, so a span of a
        // single pixel still has a width and height of 1.
        if (lo <= hi) painter->FillRect(int(std::lround(lo)), y, int(std::lround(hi)) + 1, y + 1, brush);
    }
    painter->MoveTo(p[0].x, p[0].y);
    painter->LineTo(p[1].x, p[1].y);
    painter->LineTo(p[2].x, p[2].y);
    painter->LineTo(p[0].x, p[0].y);
}

// The curve through the drawing matrix: a move to point 1, then each
// segment's control and end point; points truncated to whole path units.
void DrawPathCurve(CTwipsDC& dc, const std::vector<DoublePoint>& points) {
    if (points.empty()) return;
    dc.TransformedMoveTo(TruncToInt32(points[0].x), TruncToInt32(points[0].y));
    // Each segment takes two further points, so 5 points give segments ending at indexes 2 and 4;
    // a single point only causes the move.
    const int segments = PathSegmentCount(points.size());
    for (int k = 0; k < segments; ++k) {
        const DoublePoint& c = points[std::size_t(2 * k + 1)];
        const DoublePoint& e = points[std::size_t(2 * k + 2)];
        dc.TransformedCurveTo(TruncToInt32(c.x), TruncToInt32(c.y), TruncToInt32(e.x), TruncToInt32(e.y));
    }
}

// The arrow at the start, pointing along the path.
void DrawArrow(IStagePainter* painter, const CEffectPathView& view, const CStagePen* pen, const CStageBrush* brush) {
    const CTwipsPoint start = Mapped(view.display, view.points[0].x, view.points[0].y);
    for (std::size_t i = 1; i < view.points.size(); ++i) {
        const CTwipsPoint q = Mapped(view.display, view.points[i].x, view.points[i].y);
        const double dx = double(q.x) - start.x, dy = double(q.y) - start.y;
        // Points that fall on the start after truncation give no direction and are skipped. If all
        // of them do, no arrow is drawn and the division by length is never reached.
        if (std::abs(dx) < 1 && std::abs(dy) < 1) continue;
        const double length = std::hypot(dx, dy);
        const double ux = dx / length, uy = dy / length;
        const double sx = start.x, sy = start.y;
        // The tip lies 200 twips ahead of the start and the base corners 120 twips to either side
        // of it, then all are divided down to pixels. For a start at (1000, 1000) heading right,
        // the corners are (60, 50), (50, 56) and (50, 44).
        const CPixelPoint triangle[3] = {
            {TruncToInt32(sx + 200 * ux) / 20, TruncToInt32(sy + 200 * uy) / 20},
            {TruncToInt32(sx - 120 * uy) / 20, TruncToInt32(sy + 120 * ux) / 20},
            {TruncToInt32(sx + 120 * uy) / 20, TruncToInt32(sy - 120 * ux) / 20},
        };
        const CStagePen* oldPen = painter->SelectPen(pen);
        const CStageBrush* oldBrush = painter->SelectBrush(brush);
        FillTriangle(painter, triangle, brush);
        painter->SelectBrush(oldBrush);
        painter->SelectPen(oldPen);
        return;
    }
}

// Fills handles 0 to 8 from the path's bounds. Even indexes are the corners A, B, C, D and odd
// ones the middle of the side that follows, so 1 lies on A-B and 7 on D-A. HandleAt, Compute and
// the cursor choice depend on this order.
void ComputePathHandles(CEffectPathView& view, double xmin, double ymin, double xmax, double ymax) {
    double corners[4][2] = {{xmin, ymin}, {xmin, ymax}, {xmax, ymax}, {xmax, ymin}};  // A, B, C, D
    // Corners are mapped before the midpoints are taken, so the handles follow a rotated or skewed
    // path rather than an upright box.
    for (auto& c : corners) view.display.Map(c[0], c[1]);
    CTwipsPoint* h = view.handles;
    for (int k = 0; k < 4; ++k) {
        const auto& p = corners[k];
        const auto& q = corners[(k + 1) % 4];
        h[2 * k] = Truncated(p[0], p[1]);
        h[2 * k + 1] = Truncated((p[0] + q[0]) * 0.5, (p[1] + q[1]) * 0.5);
    }
    // The rotation handle: 400 view twips off the middle of side A-D, on
    // the side away from B.
    const CTwipsPoint& a = h[0];
    const CTwipsPoint& b = h[2];
    const CTwipsPoint& d = h[6];
    const CTwipsPoint& mid = h[7];
    const double dx = double(d.x) - a.x, dy = double(d.y) - a.y;
    const double length = std::hypot(dx, dy);
    CTwipsPoint r = mid;
    // With A and D on the same spot there is no direction to go by, and the rotation handle stays
    // on the middle of the side.
    if (length > 0) {
        r = Truncated(mid.x + 400 * dy / length, mid.y - 400 * dx / length);
        // The signs of these cross products tell on which side of line A-D a point lies. With A
        // (0, 0), D (2000, 0) and B (0, 1000), the first try is (1000, -400), opposite B, and is
        // kept. With B at (0, -1000) both signs agree, so the point is mirrored about the middle
        // to (1000, 400).
        const double sideB = dx * (double(b.y) - a.y) - dy * (double(b.x) - a.x);
        const double sideR = dx * (double(r.y) - a.y) - dy * (double(r.x) - a.x);
        if ((sideB > 0 && sideR > 0) || (sideB < 0 && sideR < 0))
            r = Truncated(2.0 * mid.x - r.x, 2.0 * mid.y - r.y);
    }
    h[8] = r;
}

CTwipsPoint ClientToView(int x, int y) {
    return {TruncToInt32(double(x) * 20), TruncToInt32(double(y) * 20)};
}

}  // namespace

// ------------------------------------------------------------ geometry

CPathMatrix CPathMatrix::Then(const CPathMatrix& o) const {
    // The result applies this matrix first and o second. A scale by 2 followed by a shift of 10
    // gives tx = 10; swapping the two would give tx = 20.
    CPathMatrix r;
    r.a = a * o.a + b * o.c;
    r.b = a * o.b + b * o.d;
    r.c = c * o.a + d * o.c;
    r.d = c * o.b + d * o.d;
    r.tx = tx * o.a + ty * o.c + o.tx;
    r.ty = tx * o.b + ty * o.d + o.ty;
    return r;
}

bool CPathMatrix::IsFinite() const {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(tx) &&
           std::isfinite(ty);
}

CAffineMatrix CPathMatrix::ToAffine() const {
    // Terms beyond the float range (a stored matrix may hold any double)
    // keep their sign at the range's end.
    auto term = [](double v) {
        constexpr double limit = std::numeric_limits<float>::max();
        return static_cast<float>(std::isnan(v) ? 0.0 : std::clamp(v, -limit, limit));
    };
    return CAffineMatrix(term(a), term(b), term(c), term(d), TruncToInt32(tx), TruncToInt32(ty));
}

CPathMatrix CPathMatrix::FromAffine(const CAffineMatrix& m) { return {m.a, m.b, m.c, m.d, double(m.tx), double(m.ty)}; }

int PathSegmentCount(std::size_t points) {
    // The first point is shared and each segment adds a control and an end point: 3 points give 1
    // segment and 5 give 2. With 4 points the last one is left over and ignored.
    return points == 0 ? 0 : static_cast<int>(std::min<std::size_t>((points - 1) / 2, INT32_MAX));
}

bool IsStraightLinePath(const std::vector<DoublePoint>& p) {
    if (p.size() != 3) return false;
    const double dx = p[2].x - p[0].x, dy = p[2].y - p[0].y;
    const double lengthSquared = dx * dx + dy * dy;
    // Without this test, a path that ends where it starts would divide by zero below.
    if (lengthSquared == 0) return false;
    // The cross product over the length is the middle point's distance from the line through the
    // ends. For (0, 0), (500, 30), (1000, 0) it is 30000, and 30000 squared over 1000000 is 900,
    // below the limit; a middle at y = 50 gives 2500 and counts as curved.
    const double cross = dx * (p[1].y - p[0].y) - dy * (p[1].x - p[0].x);
    return cross * cross / lengthSquared < kStraightLimit;
}

// Returns true only with at least one point and all coordinates finite, and leaves out empty on
// failure. LoadView takes the last point without a further test because of this.
bool ReadPathPoints(ITSL_Path* path, std::vector<DoublePoint>& out) {
    out.clear();
    if (!path) return false;
    CArrayHolder holder;
    if (FAILED(path->GetPoints(&holder.array)) || !holder.array) return false;
    SAFEARRAY* array = holder.array;
    VARTYPE vt = VT_EMPTY;
    LONG lower = 0, upper = -1;
    if (FAILED(SafeArrayGetVartype(array, &vt)) || vt != VT_R8 || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper)) || upper < lower)
        return false;
    // Counted in 64 bits, since the bounds of a LONG range can lie further apart than a LONG can
    // hold.
    const std::int64_t count = std::int64_t(upper) - lower + 1;
    // The pairs must lie inside the array's data.
    if (count >= (std::int64_t{1} << 31) || std::uint64_t(count) * 2 > SafeArrayElementCount(array)) return false;
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data)) || !data) return false;
    const double* values = static_cast<const double*>(data);
    out.resize(static_cast<std::size_t>(count));
    bool finite = true;
    // The coordinates lie in memory as x, y, x, y; WritePathPoints lays them out the same way, and
    // the two must change together.
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = {values[2 * i], values[2 * i + 1]};
        finite = finite && std::isfinite(out[i].x) && std::isfinite(out[i].y);
    }
    SafeArrayUnaccessData(array);
    // One infinite or NaN coordinate rejects the whole path, as it would spread through every
    // matrix calculation that uses it.
    if (!finite) out.clear();
    return finite;
}

HRESULT WritePathPoints(ITSL_Path* path, const std::vector<DoublePoint>& points) {
    if (!path || points.empty()) return E_INVALIDARG;
    SAFEARRAYBOUND bounds[2];
    bounds[0].cElements = static_cast<ULONG>(points.size());
    bounds[1].cElements = 2;
    CArrayHolder holder;
    holder.array = SafeArrayCreate(VT_R8, 2, bounds);
    if (!holder.array) return E_OUTOFMEMORY;
    void* data = nullptr;
    HRESULT hr = SafeArrayAccessData(holder.array, &data);
    if (FAILED(hr)) return hr;
    double* out = static_cast<double*>(data);
    for (const DoublePoint& p : points) {
        *out++ = p.x;
        *out++ = p.y;
    }
    SafeArrayUnaccessData(holder.array);
    // The array still belongs to the holder, which destroys it once SetPoints has returned.
    return path->SetPoints(holder.array);
}

// ------------------------------------------------------------ commands

CSetPathMatrixCommand::CSetPathMatrixCommand(CEffectInstance* effect, const CPathMatrix& matrix)
    : CCommand(kType), m_effect(effect) {
    // The matrix is wrapped in an object because the parameter holds one. If it can't be created
    // or filled, m_value stays empty and Execute refuses to run.
    if (ComPtr<ITSL_Matrix> object = NewMatrix();
        object && SUCCEEDED(object->SetElements(matrix.a, matrix.b, matrix.c, matrix.d, matrix.tx, matrix.ty)))
        m_value = CComVariant(static_cast<IDispatch*>(object.Get()));
}

// Swaps m_value with the stored parameter, so the same call serves execute, undo and redo: after
// each swap m_value holds what the next one must put back.
bool CSetPathMatrixCommand::Exchange() {
    if (!m_effect || !m_effect->parameters) return false;
    ITSL_Parameters* parameters = m_effect->parameters.Get();
    CComBSTR name("Path.Matrix");
    CComVariant previous;
    if (FAILED(parameters->GetValue(name.Get(), previous.Receive()))) previous.Receive();
    // An empty value stands for a parameter that was not there, so undoing the first matrix an
    // effect ever got removes the parameter again.
    HRESULT hr = m_value.vt == VT_EMPTY ? parameters->Remove(name.Get()) : parameters->SetValue(name.Get(), m_value);
    if (FAILED(hr)) return false;
    // Taken over only after the write succeeded; on failure m_value still holds the value that was
    // to be stored.
    m_value = previous;
    GetStageEditor().RepaintNow();
    return true;
}

// On the first run an empty m_value can only mean that the constructor failed to build the matrix
// object. Letting it through would make Exchange remove the stored matrix.
bool CSetPathMatrixCommand::Execute() {
    // Without the new matrix nothing is exchanged.
    if (!IsExecuted() && IsFirstExecution() && m_value.vt == VT_EMPTY) return false;
    if (!Exchange()) return false;
    return CCommand::Execute();
}

bool CSetPathMatrixCommand::Unexecute() {
    Exchange();
    return CCommand::Unexecute();
}

COffsetPathCommand::COffsetPathCommand(ITSL_Path* path, double dx, double dy)
    : CCommand(kType), m_path(path), m_dx(dx), m_dy(dy) {}

// Works on the path's current points and moves only the end, putting the middle point halfway
// between the ends so the line stays straight. With (0, 0), (50, 0), (100, 0) and an offset of
// (20, 40), the end becomes (120, 40) and the middle (60, 20).
bool COffsetPathCommand::Offset(double dx, double dy) {
    std::vector<DoublePoint> points;
    if (!ReadPathPoints(m_path.Get(), points) || points.size() < 3) return false;
    points[2].x += dx;
    points[2].y += dy;
    points[1] = {(points[0].x + points[2].x) * 0.5, (points[0].y + points[2].y) * 0.5};
    if (FAILED(WritePathPoints(m_path.Get(), points))) return false;
    GetStageEditor().RepaintNow();
    return true;
}

// The base class records the execution only after the path was really changed.
bool COffsetPathCommand::Execute() { return Offset(m_dx, m_dy) && CCommand::Execute(); }

bool COffsetPathCommand::Unexecute() { return Offset(-m_dx, -m_dy) && CCommand::Unexecute(); }

// ------------------------------------------------------------ tracker

void CEffectPathTracker::ClientToModel(CTwipsPoint& out, int x, int y) const {
    std::int32_t tx = TruncToInt32(double(x) * 20), ty = TruncToInt32(double(y) * 20);
    GetStageEditor().ViewToStage(tx, ty);
    out = {tx, ty};
}

// Copies what it needs out of the view, which is a local of the caller, and then begins tracking.
// A second start during a running drag is refused, since it would overwrite the state of the
// first.
bool CEffectPathTracker::Start(const CEffectPathView& view, int code, int x, int y) {
    if (IsTracking()) return false;
    CStageEditor& editor = GetStageEditor();
    SetWindow(editor.GetCanvasWindow());
    m_target = view.target;
    m_path = view.path;
    m_instanceX = view.instanceX;
    m_instanceY = view.instanceY;
    m_mode = code;
    m_points = view.points;
    // HandleAt gives this code only for a straight path, which has exactly three points, so index
    // 2 exists.
    if (code == kPathHandleEnd) {
        m_pressEndX = m_points[2].x;
        m_pressEndY = m_points[2].y;
    }
    // Read again from the parameters after LoadView has pinned the start there. Without a stored
    // matrix this is the identity, and DrawPreview does its own pinning.
    m_press = m_working = ReadPathMatrix(view.target.effect->parameters.Get());
    CTwipsPoint press;
    ClientToModel(press, x, y);
    m_startX = m_currentX = press.x;
    m_startY = m_currentY = press.y;
    m_ended = false;
    m_shown = false;
    // All drag state must be set before this call, because the tracking callbacks read it.
    if (!Track(x, y)) {
        Finish();
        return false;
    }
    return true;
}

// Empty points mark the tracker as idle: Compute and DrawPreview return at once when they find
// none.
void CEffectPathTracker::Finish() {
    m_points.clear();
    m_path = nullptr;
    m_shown = false;
}

void CEffectPathTracker::OnBeginDrag(std::uint32_t, const CTwipsPoint&) {
    m_shown = true;
    GetStageEditor().RepaintNow();
}

void CEffectPathTracker::OnDrag(std::uint32_t flags, const CTwipsPoint& point) {
    m_currentX = point.x;
    m_currentY = point.y;
    Compute(flags);
    GetStageEditor().RepaintNow();
}

// Recomputes the result from the state at the press and the current pointer position, not from the
// previous step, so rounding does not build up during a long drag. A pointer position that gives
// no usable result keeps the last good one.
void CEffectPathTracker::Compute(std::uint32_t flags) {
    if (m_points.empty()) return;
    const double p1x = TruncToInt32(m_points[0].x), p1y = TruncToInt32(m_points[0].y);
    if (m_mode == kPathHandleEnd) {
        if (m_points.size() < 3) return;
        // The pointer's movement is added to the end as it was at the press: with an end at 3000,
        // a press at 500 and the pointer now at 700, it becomes 3200. COffsetPathCommand repeats
        // this calculation on the stored path.
        m_points[2] = {TruncToInt32(m_currentX) + m_pressEndX - TruncToInt32(m_startX),
                       TruncToInt32(m_currentY) + m_pressEndY - TruncToInt32(m_startY)};
        m_points[1] = {(m_points[0].x + m_points[2].x) * 0.5, (m_points[0].y + m_points[2].y) * 0.5};
        return;
    }
    if (m_mode == kPathHandleRotate) {
        // The centre of rotation is the path's start, carried through the matrix of the press. The
        // vectors u and w run from it to the press and to the current pointer position.
        double ox = p1x, oy = p1y;
        m_press.Map(ox, oy);
        const CTwipsPoint o = Truncated(ox, oy);
        const double ux = TruncToInt32(m_startX) - double(o.x), uy = TruncToInt32(m_startY) - double(o.y);
        const double wx = TruncToInt32(m_currentX) - double(o.x), wy = TruncToInt32(m_currentY) - double(o.y);
        const double lu = std::hypot(ux, uy), lw = std::hypot(wx, wy);
        // A pointer on the centre has no angle, and the divisions below would fail.
        if (lu < kSmallest || lw < kSmallest) return;
        // Cross and dot product over the lengths give sine and cosine directly. For u = (100, 0)
        // and w = (0, 50) they are 1 and 0, a quarter turn that takes (1, 0) to (0, 1).
        const double sin = (ux * wy - uy * wx) / (lu * lw);
        const double cos = (ux * wx + uy * wy) / (lu * lw);
        // The turn is made about the origin, which also moves the path's start. DrawPreview and
        // LoadView shift it back onto the instance, so no translation is worked out here.
        m_working = m_press.Then(CPathMatrix{cos, sin, -sin, cos, 0, 0});
        return;
    }
    // Scaling about the path's start, in path units.
    CAffineMatrix inverse;
    // Both pointer positions are taken back into path units, so that the factors run along the
    // path's own axes even when it is rotated.
    m_press.ToAffine().Invert(inverse);
    const CPathMatrix back = CPathMatrix::FromAffine(inverse);
    double sx0 = m_startX, sy0 = m_startY, cx0 = m_currentX, cy0 = m_currentY;
    back.Map(sx0, sy0);
    back.Map(cx0, cy0);
    // Codes are handle indexes plus one: odd codes are corners and scale both ways, 2 and 6 are
    // the sides at xmin and xmax, 4 and 8 those at ymax and ymin.
    const bool corner = m_mode % 2 == 1;
    const bool xAxis = corner || m_mode == 2 || m_mode == 6;
    const bool yAxis = corner || m_mode == 4 || m_mode == 8;
    double sx = 1, sy = 1;
    // The factor is the ratio of distances from the start: a press 1000 units away dragged to 1500
    // gives 1.5. A press level with the start has no distance to compare, so that axis keeps the
    // factor 1.
    if (xAxis && sx0 != p1x) sx = (cx0 - p1x) / (sx0 - p1x);
    if (yAxis && sy0 != p1y) sy = (cy0 - p1y) / (sy0 - p1y);
    // With Ctrl both axes take the smaller magnitude but keep their own sign, so mirroring still
    // works: 1.5 and -0.8 become 0.8 and -0.8.
    if (corner && (flags & kMouseCtrl)) {
        const double m = std::min(std::abs(sx), std::abs(sy));
        sx = std::copysign(m, sx);
        sy = std::copysign(m, sy);
    }
    // A factor of about zero would flatten the path into a matrix that has no usable inverse for
    // the next drag.
    if (std::abs(sx) < kSmallest || std::abs(sy) < kSmallest || !std::isfinite(sx) || !std::isfinite(sy)) return;
    // The scale comes first and the old matrix second, which keeps the scaling in path units; the
    // reverse order would scale along the stage's axes.
    m_working = CPathMatrix{sx, 0, 0, sy, 0, 0}.Then(m_press);
}

void CEffectPathTracker::DrawPreview(IStagePainter* painter) const {
    if (!m_shown || m_points.empty() || !painter) return;
    CStageEditor& editor = GetStageEditor();
    // The start stays pinned to the object, as the path is shown.
    double x = TruncToInt32(m_points[0].x), y = TruncToInt32(m_points[0].y);
    // Finds where the working matrix puts the start. The difference to the instance's position is
    // then added to the translation: a start landing at x = 100 with the instance at 250 shifts
    // the drawing by 150.
    m_working.Map(x, y);
    CPathMatrix drawing = m_working;
    drawing.tx += TruncToInt32(m_instanceX - x);
    drawing.ty += TruncToInt32(m_instanceY - y);
    CAffineMatrix view;
    editor.GetViewMatrix(view);
    drawing = drawing.Then(CPathMatrix::FromAffine(view));
    if (!drawing.IsFinite()) return;
    CTwipsDC dc(painter);
    dc.SetMatrix(drawing.ToAffine());
    const CStagePen* oldPen = dc.SelectObject(editor.GetPen(1));
    const CStageBrush* oldBrush = dc.SelectObject(static_cast<const CStageBrush*>(nullptr));
    // The pen combines with the pixels already there instead of covering them, so the preview
    // shows on light and dark content alike.
    const int oldRop = dc.SetROP2(kRopNotXorPen);
    DrawPathCurve(dc, m_points);
    dc.SetROP2(oldRop);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

void CEffectPathTracker::OnEndDrag(std::uint32_t, const CTwipsPoint&) {
    m_shown = false;
    m_ended = true;
    CStageEditor& editor = GetStageEditor();
    // The command is built before Finish, which releases the path and clears the points.
    std::unique_ptr<CCommand> command;
    if (m_mode == kPathHandleEnd)
        command = std::make_unique<COffsetPathCommand>(m_path.Get(), m_currentX - m_startX, m_currentY - m_startY);
    else
        command = std::make_unique<CSetPathMatrixCommand>(m_target.effect, m_working);
    Finish();
    // By now the tracker is idle, so the repaint inside the command shows the stored path without
    // a preview over it. Without editor state the command is dropped unexecuted.
    if (editor.HasState()) editor.GetCommandManager().Execute(std::move(command));
    editor.RepaintNow();
}

void CEffectPathTracker::OnCancelDrag(std::uint32_t, const CTwipsPoint&) {
    m_ended = false;
    Finish();
    GetStageEditor().RepaintNow();
}

// A click that never became a drag ends here: the state is cleared and no command is made.
void CEffectPathTracker::OnLButtonUp(std::uint32_t, const CTwipsPoint&) { Finish(); }

// ------------------------------------------------------------ editor

CEffectPathEditor::CEffectPathEditor()
    : m_listener("ChangeTimelineSel", [this](std::intptr_t) { OnTimelineSelection(); }),
      m_source([] { return CPathTarget{GetSelectedTimelineEffect(), GetFirstSelectedInstance()}; }) {}

CEffectPathEditor::~CEffectPathEditor() = default;

namespace {

// The start and end of a path (and all three points of a path of three)
// without copying its whole array.
bool ReadPathEnds(ITSL_Path* path, CEffectPathView& view) {
    LONG count = 0;
    if (FAILED(path->GetCount(&count)) || count < 1) return false;
    view.count = count;
    // All points are loaded for a path of three because the straightness test needs the middle
    // one; otherwise only the start is kept, for pinning. Callers that walk the curve must ask
    // LoadView for kPathPoints.
    view.points.assign(count == 3 ? 3 : 1, DoublePoint{});
    // GetPoint counts from 1, the vector from 0.
    for (std::size_t i = 0; i < view.points.size(); ++i)
        if (FAILED(path->GetPoint(LONG(i + 1), &view.points[i].x, &view.points[i].y))) return false;
    if (FAILED(path->GetPoint(count, &view.end.x, &view.end.y))) return false;
    for (const DoublePoint& p : view.points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    return std::isfinite(view.end.x) && std::isfinite(view.end.y);
}

}  // namespace

// Fills the view as far as the flags ask and returns false when there is no usable target, path or
// matrix. Even a pure query such as a hit test writes the pinning correction into the matrix
// object.
bool CEffectPathEditor::LoadView(CEffectPathView& view, unsigned what) {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState() || !m_source) return false;
    view.target = m_source();
    if (!view.target.effect || !view.target.instance || !view.target.effect->parameters) return false;
    ITSL_Parameters* parameters = view.target.effect->parameters.Get();
    view.path = GetObjectParameter<ITSL_Path>(parameters, "Path");
    if (!view.path) return false;
    if (what & kPathPoints) {
        if (!ReadPathPoints(view.path.Get(), view.points)) return false;
        view.count = static_cast<std::int32_t>(view.points.size());
        view.end = view.points.back();
    } else if (!ReadPathEnds(view.path.Get(), view)) {
        return false;
    }
    view.instanceX = view.target.instance->matrix.translateX;
    view.instanceY = view.target.instance->matrix.translateY;

    ComPtr<ITSL_Matrix> matrix = GetObjectParameter<ITSL_Matrix>(parameters, "Path.Matrix");
    // Without a stored matrix a temporary one takes its place. It is not put into the parameters,
    // so its correction is gone when this call returns.
    if (!matrix) matrix = NewMatrix();
    CPathMatrix m;
    if (!ReadElements(matrix.Get(), m) || !m.IsFinite()) return false;
    // The start is pinned to the object's position. The correction is
    // written into the matrix object itself, so a stored "Path.Matrix"
    // keeps it: documents saved after the path was shown hold it.
    double x = view.points[0].x, y = view.points[0].y;
    // With an identity matrix, a start at (10, 20) and the instance at (500, 300), the translation
    // becomes (490, 280).
    m.Map(x, y);
    m.tx += view.instanceX - x;
    m.ty += view.instanceY - y;
    // Row 3 holds the translation, so these two elements are tx and ty.
    matrix->SetElement(3, 1, m.tx);
    matrix->SetElement(3, 2, m.ty);
    view.pathMatrix = m;
    CAffineMatrix viewMatrix;
    editor.GetViewMatrix(viewMatrix);
    view.display = m.Then(CPathMatrix::FromAffine(viewMatrix));
    if (!view.display.IsFinite()) return false;

    view.straight = view.count == 3 && IsStraightLinePath(view.points);
    // A straight path has a single handle, at its end, in slot 9. Slots 0 to 8 are not filled, so
    // the straight flag must be checked before reading any handle.
    if (view.straight) {
        view.handles[9] = Mapped(view.display, view.end.x, view.end.y);
        return true;
    }
    if (!(what & kPathHandles)) return true;
    ComPtr<ITSL_Rect> bounds;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    if (FAILED(view.path->GetBounds(bounds.Receive())) || !bounds ||
        FAILED(bounds->GetRect(&xmin, &ymin, &xmax, &ymax)))
        return false;
    if (!std::isfinite(xmin) || !std::isfinite(ymin) || !std::isfinite(xmax) || !std::isfinite(ymax)) return false;
    ComputePathHandles(view, xmin, ymin, xmax, ymax);
    return true;
}

void CEffectPathEditor::DrawEffectPath(IStagePainter* painter) {
    if (!painter) return;
    CEffectPathView view;
    if (LoadView(view)) {
        CStageEditor& editor = GetStageEditor();
        DrawArrow(painter, view, editor.GetPen(2), editor.GetBrush(0));
        CTwipsDC dc(painter);
        // The matrix serves the curve's Transformed calls. The handles are already in view twips
        // and are drawn with the plain calls.
        dc.SetMatrix(view.display.ToAffine());
        const CStagePen* oldPen = dc.SelectObject(editor.GetPen(4));
        const CStageBrush* oldBrush = dc.SelectObject(editor.GetBrush(0));
        DrawPathCurve(dc, view.points);
        if (view.straight) {
            dc.SelectObject(&kBlackPen);
            dc.SelectObject(&kWhiteBrush);
            DrawHandle(dc, view.handles[9]);
        } else {
            dc.SelectObject(editor.GetPen(2));
            dc.SelectObject(editor.GetBrush(1));
            for (int k = 0; k < 7; ++k) DrawHandle(dc, view.handles[k]);
            // The line to the rotation handle is drawn before the two handles it joins, so that
            // they cover its ends.
            dc.MoveTo(view.handles[8].x, view.handles[8].y);
            dc.LineTo(view.handles[7].x, view.handles[7].y);
            DrawHandle(dc, view.handles[7]);
            dc.SelectObject(editor.GetBrush(0));
            DrawHandle(dc, view.handles[8]);
        }
        dc.SelectObject(oldBrush);
        dc.SelectObject(oldPen);
    }
    // Drawn even when no view could be loaded; the tracker checks for itself whether it has
    // something to show.
    m_tracker.DrawPreview(painter);
}

namespace {

int HandleAt(const CEffectPathView& view, const CTwipsPoint& p) {
    if (view.straight) return Near(view.handles[9], p) ? kPathHandleEnd : kPathHandleNone;
    // The first match wins. Where a small path makes handles overlap, the lower index is taken,
    // which puts the rotation handle last.
    for (int k = 0; k < 9; ++k)
        if (Near(view.handles[k], p)) return k + 1;
    return kPathHandleNone;
}

}  // namespace

int CEffectPathEditor::HitTestEffectPath(int x, int y) {
    CEffectPathView view;
    if (!LoadView(view, kPathHandles)) return kPathHandleNone;
    return HandleAt(view, ClientToView(x, y));
}

// Returns the tracker only when a handle was hit and tracking began. The pointer refers to a
// member of this editor, so the caller must not delete it.
CMouseTracker* CEffectPathEditor::DragEffectPathPoint(int x, int y) {
    CEffectPathView view;
    if (!LoadView(view)) return nullptr;
    const int code = HandleAt(view, ClientToView(x, y));
    if (code == kPathHandleNone) return nullptr;
    return m_tracker.Start(view, code, x, y) ? &m_tracker : nullptr;
}

bool CEffectPathEditor::SetEffectPathCursor(int x, int y) {
    CEffectPathView view;
    if (!LoadView(view, kPathHandles)) return false;
    const int code = HandleAt(view, ClientToView(x, y));
    int id = 0;
    if (code == kPathHandleEnd) {
        id = kCursorEnd;
    } else if (code == kPathHandleRotate) {
        id = kCursorRotate;
    } else if (code != kPathHandleNone) {
        const CTwipsPoint& h = view.handles[code - 1];
        // The eight outline handles form a ring, and the neighbours wrap round: code 1 (handle 0)
        // lies between 7 and 1, code 8 (handle 7) between 6 and 0. Their directions let the cursor
        // follow a rotated path.
        const CTwipsPoint& before = view.handles[(code + 6) % 8];
        const CTwipsPoint& after = view.handles[code % 8];
        id = CursorIdForBisector(h.x, h.y, before.x, before.y, after.x, after.y);
    }
    if (!id) return false;
    CStageEditor& editor = GetStageEditor();
    const CCursorHandle cursor = editor.GetCursor(id);
    IStageWindow* window = editor.GetCanvasWindow();
    if (!cursor || !window) return false;
    window->SetCursor(cursor);
    return true;
}

// Takes a point in view twips and tests it against the curve segment by segment. A path with fewer
// than three points has no segment and is never hit.
bool CEffectPathEditor::IsOnEffectPath(const CTwipsPoint& point) {
    CEffectPathView view;
    if (!LoadView(view, kPathPoints)) return false;
    const int zoom = std::max(1, GetStageEditor().GetZoomPercent());
    // The reach shrinks as the zoom grows: 80 view twips at 100 percent, 40 at 200. The lower
    // limit of 1 above keeps a zoom of zero from dividing by zero.
    const double reach = 8000.0 / zoom;
    const CAffineMatrix m = view.display.ToAffine();
    const IntPoint p{point.x, point.y};
    const int segments = PathSegmentCount(view.points.size());
    auto mapped = [&](const DoublePoint& q) {
        // Truncated before mapping, as DrawPathCurve does, so the test follows the curve that is
        // drawn.
        std::int32_t x = TruncToInt32(q.x), y = TruncToInt32(q.y);
        m.TransformPoint(x, y);
        return IntPoint{x, y};
    };
    IntPoint start = mapped(view.points[0]);
    for (int k = 0; k < segments; ++k) {
        const IntPoint control = mapped(view.points[std::size_t(2 * k + 1)]);
        const IntPoint end = mapped(view.points[std::size_t(2 * k + 2)]);
        // The curve lies inside the box of its three points: a segment
        // whose box is out of reach cannot be nearer.
        const double left = std::min({start.x, control.x, end.x}) - reach;
        const double right = std::max({start.x, control.x, end.x}) + reach;
        const double top = std::min({start.y, control.y, end.y}) - reach;
        const double bottom = std::max({start.y, control.y, end.y}) + reach;
        double t = 0;
        if (p.x >= left && p.x <= right && p.y >= top && p.y <= bottom &&
            QuadCurveNearestPoint(p, QuadCurve{start.x, start.y, control.x, control.y, end.x, end.y}, t) < reach)
            return true;
        // Consecutive segments share a point: the end of this one starts the next.
        start = end;
    }
    return false;
}

void CEffectPathEditor::OnTimelineSelection() {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return;
    // The tool is deactivated before the selection is examined, so this happens for every kind of
    // selection, even one that is ignored below.
    if (CTool* tool = editor.GetCurrentTool()) tool->Deactivate();
    IEditWindows& windows = GetEditWindows();
    const TimelineSelectionKind kind = windows.GetTimelineSelectionKind();
    if (kind == TimelineSelectionKind::kNothing) {
        editor.RepaintNow();
        return;
    }
    // Relies on the declaration order of the enumeration: a new kind placed between these two
    // would be accepted here as well.
    if (kind < TimelineSelectionKind::kSoundRow || kind > TimelineSelectionKind::kEffect) return;
    CStageObjectList list;
    CInstance* instance = windows.GetTimelineSelectedInstance();
    // The list stays empty for a missing or hidden instance or one without a stage object, and
    // PrepareTargets still runs with it.
    if (instance && instance->stageObject && instance->visible) list.Add(CStagePos(instance->stageObject));
    editor.PrepareTargets(list, true, true);
    editor.RepaintNow();
}

CEffectPathEditor& GetEffectPathEditor() {
    // Built on the first call, and its constructor sets up the listener for timeline selection
    // changes.
    static CEffectPathEditor editor;
    return editor;
}

namespace {

// Path units to stage twips, the path's start pinned to (x, y) as LoadView
// pins it, without writing the correction back.
bool MotionPathPoints(ITSL_Parameters* parameters, double x, double y, std::vector<IntPoint>& out) {
    out.clear();
    ComPtr<ITSL_Path> path = GetObjectParameter<ITSL_Path>(parameters, "Path");
    std::vector<DoublePoint> points;
    if (!path || !ReadPathPoints(path.Get(), points) || points.size() < 3) return false;
    CPathMatrix m = ReadPathMatrix(parameters);
    if (!m.IsFinite()) return false;
    double sx = points[0].x, sy = points[0].y;
    m.Map(sx, sy);
    m.tx += x - sx;
    m.ty += y - sy;
    // A quadratic chain: an odd number of points.
    const std::size_t used = points.size() - (points.size() % 2 == 0 ? 1 : 0);
    out.reserve(used);
    for (std::size_t i = 0; i < used; ++i) {
        double px = points[i].x, py = points[i].y;
        m.Map(px, py);
        // The limit lies inside the int32 range, so the truncation below cannot saturate and bend
        // the path. One bad point discards them all rather than leaving a partial chain.
        if (!std::isfinite(px) || !std::isfinite(py) || std::fabs(px) > 2e9 || std::fabs(py) > 2e9) {
            out.clear();
            return false;
        }
        out.push_back(IntPoint{TruncToInt32(px), TruncToInt32(py)});
    }
    return true;
}

bool SamePoints(const CPointList& list, const std::vector<IntPoint>& points) {
    // With equal counts the index below cannot run past the vector.
    if (list.Count() != static_cast<int>(points.size())) return false;
    std::size_t i = 0;
    for (const CPointList::Node* n = list.First(); n != list.Sentinel(); n = n->next, ++i)
        if (n->x != points[i].x || n->y != points[i].y) return false;
    return true;
}

}  // namespace

// Appends one list for each usable path of the visible instances, without clearing out first. The
// lists belong to m_motionPaths; out only borrows them.
void CEffectPathEditor::CollectMotionPaths(const std::vector<CInstance*>& instances, std::vector<CPointList*>& out) {
    std::vector<IntPoint> points;
    for (CInstance* instance : instances) {
        if (!instance || !instance->visible) continue;
        for (const auto& effect : instance->effects) {
            if (!effect || !effect->parameters) continue;
            if (!MotionPathPoints(effect->parameters.Get(), instance->matrix.translateX, instance->matrix.translateY,
                                  points)) {
                // A path that went away leaves its list empty (a path being
                // edited by pointer stays valid).
                if (auto found = m_motionPaths.find(effect.get()); found != m_motionPaths.end())
                    found->second->Assign({});
                continue;
            }
            // The map holds the lists through pointers, so a list keeps its address when further
            // effects are added.
            std::unique_ptr<CPointList>& list = m_motionPaths[effect.get()];
            if (!list) list = std::make_unique<CPointList>();
            // An unchanged path is not assigned again, so pointers into its nodes survive repeated
            // collecting.
            if (!SamePoints(*list, points)) list->Assign(points);
            out.push_back(list.get());
        }
    }
}

void InstallEffectPathEditor() {
    // Called for its side effect: it creates the editor now, so the selection listener exists
    // before the first paint or hit test.
    GetEffectPathEditor();
    CStageEditor& stage = GetStageEditor();
    // The motion paths of the effects on the current scene's instances (the
    // one layer of the scene's stage).
    stage.SetMotionPathSource([](CStagePos, std::vector<CPointList*>& out) {
        CSceneBase* scene = GetCurrentScene();
        if (!scene) return;
        std::vector<CInstance*> instances;
        for (const auto& instance : scene->instances) instances.push_back(instance.get());
        GetEffectPathEditor().CollectMotionPaths(instances, out);
    });
    stage.SetSelectedPathHitTest([](std::int32_t x, std::int32_t y) {
        // The stage passes stage coordinates, while IsOnEffectPath compares in view twips.
        GetStageEditor().StageToView(x, y);
        return GetEffectPathEditor().IsOnEffectPath({x, y});
    });
    stage.SetMotionPathPainter([](IStagePainter* painter) { GetEffectPathEditor().DrawEffectPath(painter); });
}
