// Motion-path effects started from the stage: the path source is asked for
// a ready path or for the tool to draw one with, and a drawn path becomes a
// chain of quadratic curves that the object-model path object takes over.
#include <memory>
#include <vector>

#include "Quorvel/Quorvel.h"
#include "Tessel/core/geometry/point_list.h"
#include "Tessel/core/values/truncate.h"
#include "Tessel/editor/path_effect_host.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/message_sink.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/category_instance.h"
#include "platform/com/com_ptr.h"
#include "platform/com/runtime.h"
#include "platform/com/safearray.h"
#include "platform/profile.h"
#include "platform/string_table.h"

namespace {

constexpr unsigned kMotionPathFailedText = 467;
// The fitting tolerance of free-hand paths, on squared distances in twips.
constexpr int kPathFitError = 6400;

// Destroys a points array on every way out.
struct CSafeArrayHolder {
    SAFEARRAY* array = nullptr;
    ~CSafeArrayHolder() {
        if (array) SafeArrayDestroy(array);
    }
};

// Adds a point at the end. The path builders below keep to anchor, control, anchor, so that
// neighbouring curves share an anchor.
void Append(CPointList& list, std::int32_t x, std::int32_t y, std::int32_t kind) {
    auto* node = new CPointList::Node;
    node->x = x;
    node->y = y;
    node->kind = kind;
    list.InsertAfter(node, list.Last());
}

// Halves of a sum, truncated towards zero.
std::int32_t Middle(std::int32_t a, std::int32_t b) {
    // The sum is taken in 64 bits, as two large coordinates could overflow 32. For -3 and 0 the
    // result is -1.
    return static_cast<std::int32_t>((static_cast<std::int64_t>(a) + b) / 2);
}

}  // namespace

HRESULT CStageEditor::StartPathEffect(const CLSID& effect) {
    if (!m_state) return E_UNEXPECTED;
    // Cleared first, so that a failure or a ready path leaves no earlier effect waiting for a
    // drawn path.
    m_pendingPathEffect = CLSID{};
    // Only a class listed as an effect is created: the CLSID may come from
    // anywhere the tool bar was told of.
    ComPtr<ITSL_PathSource> source;
    HRESULT hr = CreateInstanceInCategory(TSL_EffectCategory, effect, ITSL_PathSource::iid, source.ReceiveVoid());
    if (FAILED(hr)) return hr;
    if (!source) return E_UNEXPECTED;
    LONG kind = 0;
    source->GetPathKind(&kind);
    if (kind == 0) {
        ComPtr<IUnknown> path;
        source->GetPath(path.Receive());
        if (!path) return E_FAIL;
        return ApplyPathEffect(effect, path.Get());
    }
    // Kind 2 takes the pen and 3 the line tool; every other nonzero kind falls to the pencil. The
    // effect is then kept for ApplyDrawnPath, which runs once a path is drawn.
    SetTool(kind == 2 ? kToolPathPen : kind == 3 ? kToolPathLine : kToolPathPencil, true);
    m_pendingPathEffect = effect;
    return S_OK;
}

HRESULT CStageEditor::ApplyPathEffect(const CLSID& effect, IUnknown* path) {
    if (!m_pathEffects || !path) return E_FAIL;
    // Without a profile or a stored setting the effect does not loop.
    const int loop = m_profile ? m_profile->GetProfileInt("General", "Loop Effect", 0) : 0;
    return m_pathEffects->ApplyPathEffect(effect, path, loop);
}

HRESULT CStageEditor::ApplyDrawnPath(CPointList* list) {
    // Takes ownership before the first check, so every early return frees the list. Callers hand
    // it over with release() and must not touch it afterwards.
    std::unique_ptr<CPointList> owned(list);
    if (!list || !m_state) return E_POINTER;
    const int n = list->Count();
    if (n <= 0) return E_INVALIDARG;
    // n points of (x, y): the path counts its points by the first dimension
    // and reads the pairs from the start of the data.
    SAFEARRAYBOUND bounds[2];
    bounds[0].cElements = static_cast<ULONG>(n);
    bounds[1].cElements = 2;
    CSafeArrayHolder points;
    points.array = SafeArrayCreate(VT_R8, 2, bounds);
    if (!points.array) return E_OUTOFMEMORY;
    void* data = nullptr;
    HRESULT hr = SafeArrayAccessData(points.array, &data);
    if (FAILED(hr)) return hr;
    double* out = static_cast<double*>(data);
    // Writes two doubles a node, which fills the array exactly because n is the list's count:
    // (0,0), (50,0), (100,0) becomes 0, 0, 50, 0, 100, 0. The node kinds are not passed on; only
    // the order of the points tells anchors from controls.
    for (const CPointList::Node* node = list->First(); node != list->Sentinel(); node = node->next) {
        *out++ = node->x;
        *out++ = node->y;
    }
    // The array must be unlocked before the holder destroys it, since SafeArrayDestroy refuses a
    // locked array.
    SafeArrayUnaccessData(points.array);
    owned.reset();

    // With nothing selected the path has no object to move: dropped.
    if (m_state->selection.IsEmpty()) return S_FALSE;
    // Comes after the selection check, so a dropped path leaves the drawing tool in place, while a
    // failure further down still ends in the transform tool.
    SetTool(kToolTransform, true);
    ComPtr<ITSL_Path> path;
    hr = CoCreateInstance(CLSID_TSL_Path, nullptr, CLSCTX_ALL, ITSL_Path::iid, path.ReceiveVoid());
    if (SUCCEEDED(hr) && !path) hr = E_UNEXPECTED;
    if (SUCCEEDED(hr)) {
        path->SetPoints(points.array);
        hr = ApplyPathEffect(m_pendingPathEffect, path.Get());
    }
    // Only failures from creating the path object onwards are shown to the user; the earlier ones
    // just return their code.
    if (FAILED(hr)) ShowMessage(LoadStringText(kMotionPathFailedText), MessageBoxType::Error);
    return hr;
}

HRESULT CStageEditor::ApplyLinePath(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    auto list = std::make_unique<CPointList>();
    Append(*list, x0, y0, CPointList::kAnchor);
    // A control point halfway makes the quadratic curve a straight line. The shift rounds down,
    // unlike Middle: -3 and 0 give -2 here.
    Append(*list, static_cast<std::int32_t>((static_cast<std::int64_t>(x0) + x1) >> 1),
           static_cast<std::int32_t>((static_cast<std::int64_t>(y0) + y1) >> 1), CPointList::kControl);
    Append(*list, x1, y1, CPointList::kAnchor);
    return ApplyDrawnPath(list.release());
}

HRESULT CStageEditor::ApplyOvalPath(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    OvalPath oval;
    // The corners are sorted first, so the drag may have gone in any direction.
    BuildOvalPath(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1), oval);
    auto list = std::make_unique<CPointList>();
    // Relies on the oval's points alternating, with an anchor at index 0 and a control point at 1.
    for (std::size_t i = 0; i < oval.points.size(); ++i)
        Append(*list, TruncToInt32(oval.points[i].x), TruncToInt32(oval.points[i].y),
               i % 2 ? CPointList::kControl : CPointList::kAnchor);
    return ApplyDrawnPath(list.release());
}

HRESULT CStageEditor::ApplyPolygonPath(const CTwipsPoint* vertices, int count) {
    if (!vertices || count <= 0) return E_INVALIDARG;
    auto list = std::make_unique<CPointList>();
    Append(*list, vertices[0].x, vertices[0].y, CPointList::kAnchor);
    for (int k = 0; k + 1 < count; ++k) {
        const CTwipsPoint& a = vertices[k];
        const CTwipsPoint& b = vertices[k + 1];
        Append(*list, Middle(a.x, b.x), Middle(a.y, b.y), CPointList::kControl);
        Append(*list, b.x, b.y, CPointList::kAnchor);
    }
    // Closes the outline with one more straight curve back to the first vertex. Three vertices
    // give 1 + 2 * 2 + 2 = 7 points; a single vertex skips the loop and gives three points in the
    // same place.
    const CTwipsPoint& last = vertices[count - 1];
    Append(*list, Middle(vertices[0].x, last.x), Middle(vertices[0].y, last.y), CPointList::kControl);
    Append(*list, vertices[0].x, vertices[0].y, CPointList::kAnchor);
    return ApplyDrawnPath(list.release());
}

HRESULT CStageEditor::ApplyPenPath(const CPenPath& path) {
    auto list = std::make_unique<CPointList>();
    Append(*list, path.start.x, path.start.y, CPointList::kAnchor);
    CTwipsPoint previous = path.start;
    for (const CPenNode& node : path.GetNodes()) {
        // A curved node brings its own control point; a straight one gets the middle between the
        // previous end and its own. That is why previous must move on after each node.
        const CTwipsPoint control =
            node.curved ? node.control : CTwipsPoint(Middle(previous.x, node.end.x), Middle(previous.y, node.end.y));
        Append(*list, control.x, control.y, CPointList::kControl);
        Append(*list, node.end.x, node.end.y, CPointList::kAnchor);
        previous = node.end;
    }
    return ApplyDrawnPath(list.release());
}

HRESULT CStageEditor::ApplyPencilPath(const DoublePoint* points, int count) {
    // Also guards the conversion below, where a negative count would turn into a huge vector size.
    if (!points || count <= 0) return E_INVALIDARG;
    std::vector<IntPoint> whole(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        whole[static_cast<std::size_t>(i)] = {TruncToInt32(points[i].x), TruncToInt32(points[i].y)};
    auto list = std::make_unique<CPointList>();
    // The tolerance is a squared distance: 6400 is 80 * 80, so the fit works to 80 twips, or 4
    // pixels at 20 twips a pixel.
    list->FitFreehand(whole.data(), count, kPathFitError);
    return ApplyDrawnPath(list.release());
}
