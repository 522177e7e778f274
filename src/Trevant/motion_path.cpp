/*
 * Moves the instances on a timeline along a path. GenerateMotion reads the path and its settings
 * from the parameter sets, maps the points through the working matrix, flattens the curves to a
 * polyline and samples it at eased distances, one sample more than there are frames. It then
 * extends the layers and shifts the instances of a frame by the offset between the first sample
 * and the frame's own, with a turn if asked.
 */
#include "Trevant/motion_path.h"

#include <algorithm>
#include <cmath>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/object.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"

namespace {

// Each split brings a control point four times nearer its chord; no path of
// a movie's size needs this many before its pieces are flat, and a hostile
// one (huge coordinates) stops here instead of splitting forever.
constexpr int kMaxSplitDepth = 12;

// A curve from a to d with control point b; depth counts the halvings that led to it.
struct Quadratic {
    PathPoint a, b, d;
    int depth;
};

PathPoint Middle(const PathPoint& p, const PathPoint& q) { return {(p.x + q.x) / 2, (p.y + q.y) / 2}; }

// Appends the segment's points after its start, which must already be the last point of the
// polyline. Curves still too bent are halved on an explicit stack, which the caller lends so that
// its memory is reused between segments.
void FlattenSegment(const Quadratic& segment, std::vector<PathPoint>& polyline, std::vector<Quadratic>& stack) {
    stack.clear();
    stack.push_back(segment);
    while (!stack.empty()) {
        const Quadratic q = stack.back();
        stack.pop_back();
        const double ex = q.d.y - q.a.y;
        const double ey = q.a.x - q.d.x;
        const double chord = ex * ex + ey * ey;
        const double x = ex * (q.b.x - q.a.x) + ey * (q.b.y - q.a.y);
        // The middle test compares the squared distance of the control point from the chord, so a
        // piece is flat below 40 units. For (0,0), (500,100), (1000,0) it is 1e10 / 1e6 = 10000,
        // which splits; the halves give about 619 and add (500,50) and (1000,0). A chord of almost
        // no length is accepted first, which keeps the division away from zero.
        if (std::fabs(chord) < 0.000001 || x * (x / chord) < 1600 || q.depth >= kMaxSplitDepth) {
            polyline.push_back(q.d);
            continue;
        }
        // Halving at the middle: m lies on the curve and both halves are quadratic again, so the
        // pieces join exactly.
        const PathPoint l = Middle(q.a, q.b);
        const PathPoint r = Middle(q.b, q.d);
        const PathPoint m = Middle(l, r);
        // The first half on top, so that it is done first.
        stack.push_back({m, r, q.d, q.depth + 1});
        stack.push_back({q.a, l, m, q.depth + 1});
    }
}

double SegmentLength(const PathPoint& p, const PathPoint& q) {
    const double dx = q.x - p.x, dy = q.y - p.y;
    return std::sqrt(dx * dx + dy * dy);
}

PathPoint SegmentDirection(const PathPoint& p, const PathPoint& q) {
    const double dx = q.x - p.x, dy = q.y - p.y;
    // The floor avoids a division by zero: equal points give (0,0), and a segment shorter than
    // 0.0001 gives a vector shorter than 1.
    const double s = std::max(std::sqrt(dx * dx + dy * dy), 0.0001);
    return {dx / s, dy / s};
}

bool IsZero(const PathPoint& p) { return p.x == 0 && p.y == 0; }

// The direction of the segment ending at point k, or of the nearest
// segment with a length: the next ones first, then the previous ones.
PathPoint DirectionNear(const std::vector<PathPoint>& polyline, std::size_t k) {
    // k must be at least 1, since the segment runs from k - 1 to k.
    for (std::size_t j = k; j < polyline.size(); ++j)
        if (!(polyline[j] == polyline[j - 1])) return SegmentDirection(polyline[j - 1], polyline[j]);
    for (std::size_t j = k; j > 1; --j)
        if (!(polyline[j - 1] == polyline[j - 2])) return SegmentDirection(polyline[j - 2], polyline[j - 1]);
    // Reached when all points coincide; TurnBetween takes the zero vector as no turn.
    return {};
}

template <class I>
HRESULT QueryObject(const VARIANT& value, ComPtr<I>* out) {
    if ((value.vt != VT_DISPATCH && value.vt != VT_UNKNOWN) || !value.punkVal) return E_NOINTERFACE;
    return value.punkVal->QueryInterface(I::iid, out->ReceiveVoid());
}

HRESULT ReadValue(ITSL_Parameters* parameters, const char* name, CComVariant* value) {
    CComBSTR key(name);
    if (!key.Get()) return E_OUTOFMEMORY;
    return parameters->GetValue(key.Get(), value->Receive());
}

// The named value as an integer; the default when it cannot be read or
// converted.
int ReadInt(ITSL_Parameters* parameters, const char* name, int fallback) {
    CComVariant value;
    if (FAILED(ReadValue(parameters, name, &value))) return fallback;
    CComVariant converted;
    // Converts, so a text such as "25" works as well as an integer.
    if (FAILED(VariantChangeType(&converted, &value, 0, VT_I4))) return fallback;
    return converted.lVal;
}

HRESULT NewMatrix(ComPtr<ITSL_Matrix>* matrix) {
    HRESULT hr = CoCreateInstance(CLSID_TSL_Matrix, nullptr, CLSCTX_ALL, ITSL_Matrix::iid, matrix->ReceiveVoid());
    if (SUCCEEDED(hr) && !*matrix) return E_UNEXPECTED;
    return hr;
}

// The matrix the path's points are mapped through: the clip's matrix, after
// the path's own when the effect has one.
HRESULT WorkingMatrix(ITSL_Parameters* effectParameters, ITSL_Parameters* clipParameters,
                      ComPtr<ITSL_Matrix>* working) {
    if (!clipParameters) return E_UNEXPECTED;
    CComVariant clip;
    ReadValue(clipParameters, "MovieClip.Matrix", &clip);
    if (clip.vt != VT_DISPATCH && clip.vt != VT_UNKNOWN) return E_UNEXPECTED;
    ComPtr<ITSL_Matrix> clipMatrix;
    // A clone, so that the caller gets a matrix of its own and not the clip's. An object that is
    // no matrix, or a null one, leads to a new matrix instead.
    HRESULT hr = SUCCEEDED(QueryObject(clip, &clipMatrix)) && clipMatrix ? clipMatrix->Clone(working->Receive())
                                                                          : NewMatrix(working);
    if (FAILED(hr)) return hr;
    if (!*working) return E_UNEXPECTED;
    CComVariant own;
    ReadValue(effectParameters, "Path.Matrix", &own);
    ComPtr<ITSL_Matrix> pathMatrix;
    // The path's matrix is optional; without it the clip's part alone is the result.
    if (FAILED(QueryObject(own, &pathMatrix)) || !pathMatrix) return S_OK;
    ComPtr<ITSL_Matrix> product;
    if (FAILED(hr = pathMatrix->Multiply(working->Get(), product.Receive()))) return hr;
    if (!product) return E_UNEXPECTED;
    *working = product;
    return S_OK;
}

// Calls visit for one object after another and stops at the first failure, which it returns. An
// answer of Next other than S_OK counts as the end.
template <class F>
HRESULT ForEachItem(IUnknown* enumerable, F&& visit) {
    ComPtr<IEnumVARIANT> items;
    HRESULT hr = enumerable->QueryInterface(IEnumVARIANT::iid, items.ReceiveVoid());
    if (FAILED(hr)) return hr;
    for (;;) {
        CComVariant item;
        if (items->Next(1, item.Receive(), nullptr) != S_OK) return S_OK;
        if ((item.vt != VT_DISPATCH && item.vt != VT_UNKNOWN) || !item.punkVal) return E_UNEXPECTED;
        if (FAILED(hr = visit(item.punkVal))) return hr;
    }
}

// An item without the interface is E_UNEXPECTED whatever QueryInterface said, so a foreign object
// stops a walk instead of being passed over.
template <class I>
HRESULT Typed(IUnknown* item, ComPtr<I>* out) {
    return SUCCEEDED(item->QueryInterface(I::iid, out->ReceiveVoid())) && *out ? S_OK : E_UNEXPECTED;
}

HRESULT ForEachLayer(ITSL_Timeline* timeline, const auto& visit) {
    ComPtr<ITSL_LayerList> layers;
    ComPtr<IUnknown> enumerator;
    HRESULT hr;
    if (FAILED(hr = timeline->GetLayers(layers.Receive())) || FAILED(hr = layers->GetEnumerator(enumerator.Receive())))
        return hr;
    return ForEachItem(enumerator.Get(), [&](IUnknown* item) -> HRESULT {
        ComPtr<ITSL_Layer> layer;
        HRESULT r = Typed(item, &layer);
        return FAILED(r) ? r : visit(layer.Get());
    });
}

HRESULT ForEachInstance(ITSL_Frame* frame, const auto& visit) {
    ComPtr<ITSL_InstanceList> instances;
    ComPtr<IUnknown> enumerator;
    HRESULT hr;
    if (FAILED(hr = frame->GetInstances(instances.Receive())) ||
        FAILED(hr = instances->GetEnumerator(enumerator.Receive())))
        return hr;
    return ForEachItem(enumerator.Get(), [&](IUnknown* item) -> HRESULT {
        ComPtr<ITSL_Instance> instance;
        HRESULT r = Typed(item, &instance);
        return FAILED(r) ? r : visit(instance.Get());
    });
}

// Moves the instance by (dx, dy) and, with a turn, turns its linear part.
HRESULT MoveInstance(ITSL_Instance* instance, double dx, double dy, const Turn* turn) {
    ComPtr<ITSL_Matrix> matrix;
    HRESULT hr = instance->GetMatrix(matrix.Receive());
    if (FAILED(hr)) return hr;
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    if (FAILED(hr = matrix->GetElements(&a, &b, &c, &d, &tx, &ty))) return hr;
    if (!turn) {
        if (FAILED(hr = matrix->SetElement(3, 1, tx + dx))) return hr;
        return matrix->SetElement(3, 2, ty + dy);
    }
    // The matrix followed by the turn (cos, sin, -sin, cos).
    const double pa = a * turn->cos + b * -turn->sin;
    const double pb = a * turn->sin + b * turn->cos;
    const double pc = c * turn->cos + d * -turn->sin;
    const double pd = c * turn->sin + d * turn->cos;
    // The translation is shifted but not turned, so the instance turns about its own origin
    // instead of swinging round that of its parent.
    return matrix->SetElements(pa, pb, pc, pd, tx + dx, ty + dy);
}

struct Placement {
    ComPtr<ITSL_Object> object;
    ComPtr<ITSL_Matrix> matrix;
    ComPtr<ITSL_ColorTransform> cxform;
};

// Appends frames until the layer has frameCount of them, filled with what its last frame holds.
// With 10 frames and a frameCount of 25 it adds 15; a layer that is long enough is left alone.
HRESULT ExtendLayer(ITSL_Layer* layer, long frameCount) {
    LONG count = 0;
    HRESULT hr = layer->GetFrameCount(&count);
    if (FAILED(hr)) return hr;
    const long missing = frameCount - count;
    if (missing <= 0) return S_OK;
    ComPtr<ITSL_FrameList> frames;
    if (FAILED(hr = layer->GetFrames(frames.Receive()))) return hr;
    std::vector<Placement> placements;
    ComPtr<ITSL_Frame> last;
    // Collected before a frame is added. If no last frame can be had, placements stays empty and
    // so do the added frames.
    if (SUCCEEDED(frames->GetItem(count - 1, last.Receive())) && last) {
        hr = ForEachInstance(last.Get(), [&](ITSL_Instance* instance) -> HRESULT {
            Placement placed;
            HRESULT r;
            if (FAILED(r = instance->GetObject(placed.object.Receive())) ||
                FAILED(r = instance->GetMatrix(placed.matrix.Receive())) ||
                FAILED(r = instance->GetColorTransform(placed.cxform.Receive())))
                return r;
            placements.push_back(std::move(placed));
            return S_OK;
        });
        if (FAILED(hr)) return hr;
    }
    for (long n = 0; n < missing; ++n) {
        ComPtr<ITSL_Frame> added;
        ComPtr<ITSL_InstanceList> instances;
        if (FAILED(hr = frames->Add(1, 1, added.Receive())) || !added ||
            FAILED(hr = added->GetInstances(instances.Receive())))
            return FAILED(hr) ? hr : E_UNEXPECTED;
        for (const Placement& placed : placements)
            if (FAILED(hr = instances->Add(placed.object.Get(), placed.matrix.Get(), placed.cxform.Get(), nullptr)))
                return hr;
    }
    return S_OK;
}

}  // namespace

// The points are a start followed by pairs of control and end point: 5 points make 2 curves. A
// last point without a partner is ignored.
std::vector<PathPoint> FlattenPath(const std::vector<PathPoint>& points) {
    std::vector<PathPoint> polyline;
    if (points.empty()) return polyline;
    polyline.push_back(points[0]);
    std::vector<Quadratic> stack;
    for (std::size_t i = 1; i + 1 < points.size(); i += 2)
        FlattenSegment({polyline.back(), points[i], points[i + 1], 0}, polyline, stack);
    return polyline;
}

// Gives n distances from a to b whose speed changes evenly. For 0 to 100 in 5 values, ease 0 gives
// 0, 25, 50, 75, 100; ease 100 gives 0, 43.75, 75, 93.75, 100, fast at first; ease -100 gives 0,
// 6.25, 25, 56.25, 100.
std::vector<double> EaseDistances(double a, double b, int n, int ease) {
    std::vector<double> distances;
    if (n <= 0) return distances;
    // Outside this range the speed would be negative at one end, and SamplePolyline needs
    // distances that never fall.
    ease = std::clamp(ease, -100, 100);
    distances.reserve(static_cast<std::size_t>(n));
    distances.push_back(a);
    if (n == 1) return distances;
    const double diff = b - a;
    const long long m = n - 1;
    // u is the speed at the start and k its change per step, chosen so that i = m lands on b.
    const double u = (diff / static_cast<double>(m)) * (ease + 100) * 0.01;
    const double k = (diff - static_cast<double>(m) * u) * 2 / static_cast<double>(m * m);
    for (int i = 1; i < n; ++i) distances.push_back(a + (u + 0.5 * k * i) * i);
    return distances;
}

// Places length + 1 samples on the polyline, the first at its start. For (0,0), (30,0), (30,40)
// the table is 0, 30, 70; with length 7 and ease 0 the distance 50 falls in the second segment and
// gives (30, 40 - 20) = (30,20).
HRESULT SamplePolyline(const std::vector<PathPoint>& polyline, long length, int ease,
                       std::vector<PathSample>& samples) {
    samples.clear();
    if (polyline.size() < 2 || length < 0) return E_INVALIDARG;
    std::vector<double> table(polyline.size());
    for (std::size_t j = 1; j < polyline.size(); ++j)
        table[j] = table[j - 1] + SegmentLength(polyline[j - 1], polyline[j]);
    const std::vector<double> distances = EaseDistances(0, table.back(), static_cast<int>(length + 1), ease);
    samples.reserve(distances.size());
    const std::size_t last = polyline.size() - 1;
    // k only moves forward, as the distances do not fall. It stops at the last segment, so a
    // distance that rounding puts just past the end is still placed.
    std::size_t k = 1;
    for (double g : distances) {
        while (k < last && table[k] < g) ++k;
        PathSample sample;
        const PathPoint direction = SegmentDirection(polyline[k - 1], polyline[k]);
        sample.position = {polyline[k].x - (table[k] - g) * direction.x, polyline[k].y - (table[k] - g) * direction.y};
        // Repeated points have no direction of their own; borrowing a neighbour's keeps the frame
        // from losing its turn.
        sample.tangent = IsZero(direction) ? DirectionNear(polyline, k) : direction;
        samples.push_back(sample);
    }
    return S_OK;
}

// For unit vectors the dot product is the cosine and the cross product the sine: from (1,0) to
// (0,1) gives cos 0 and sin 1. Without a direction on either side the default Turn comes back.
Turn TurnBetween(const PathPoint& from, const PathPoint& to) {
    if (IsZero(from) || IsZero(to)) return {};
    return {from.x * to.x + from.y * to.y, from.x * to.y - from.y * to.x};
}

HRESULT ReadPathPoints(ITSL_Path* path, ITSL_Matrix* matrix, std::vector<PathPoint>& points) {
    points.clear();
    LONG count = 0;
    HRESULT hr = path->GetCount(&count);
    if (FAILED(hr)) return hr;
    if (count < kMinPathPoints) return E_INVALIDARG;
    SAFEARRAY* array = nullptr;
    if (FAILED(hr = path->GetPoints(&array))) return hr;
    if (!array) return E_INVALIDARG;
    VARTYPE vt = VT_EMPTY;
    // The array must hold doubles, x and y in turn, at least two per point: 3 points need 6.
    const bool usable = SUCCEEDED(SafeArrayGetVartype(array, &vt)) && vt == VT_R8 &&
                        SafeArrayElementCount(array) >= 2 * static_cast<ULONG>(count);
    if (usable) {
        void* block = nullptr;
        if (SUCCEEDED(hr = SafeArrayAccessData(array, &block))) {
            const double* data = static_cast<const double*>(block);
            // Keeps an exception from the vector inside, so that the array is still unlocked and
            // destroyed below.
            hr = ComGuard([&] {
                points.reserve(static_cast<std::size_t>(count));
                for (LONG i = 0; i < count; ++i) points.push_back({data[2 * i], data[2 * i + 1]});
                return S_OK;
            });
            SafeArrayUnaccessData(array);
        }
    }
    SafeArrayDestroy(array);
    if (!usable) return E_INVALIDARG;
    if (FAILED(hr)) return hr;
    for (PathPoint& point : points) {
        if (FAILED(hr = matrix->TransformPoint(&point.x, &point.y))) return hr;
        // Tested after the mapping, which can itself overflow; one infinite or NaN point would
        // spoil the distances summed after it.
        if (!std::isfinite(point.x) || !std::isfinite(point.y)) return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT ExtendLayers(ITSL_Timeline* timeline, long start, long length) {
    return ForEachLayer(timeline, [&](ITSL_Layer* layer) { return ExtendLayer(layer, start + length); });
}

HRESULT GenerateMotion(IUnknown* timelineObject, long start, long length, ITSL_Parameters* effectParameters,
                       ITSL_Parameters* clipParameters) {
    if (!timelineObject || start < 0 || length < 0) return E_INVALIDARG;
    ComPtr<ITSL_Timeline> timeline;
    if (FAILED(timelineObject->QueryInterface(ITSL_Timeline::iid, timeline.ReceiveVoid())) || !timeline)
        return E_INVALIDARG;
    if (!effectParameters) return E_UNEXPECTED;
    CComVariant pathValue;
    HRESULT hr = ReadValue(effectParameters, "Path", &pathValue);
    if (FAILED(hr)) return hr;
    ComPtr<ITSL_Path> path;
    if (FAILED(QueryObject(pathValue, &path)) || !path) return E_UNEXPECTED;
    ComPtr<ITSL_Matrix> working;
    if (FAILED(hr = WorkingMatrix(effectParameters, clipParameters, &working))) return hr;
    const int ease = std::clamp(ReadInt(effectParameters, "Path.Ease", 0), -100, 100);
    const bool orient = ReadInt(effectParameters, "Path.OrientToPath", 0) != 0;

    // Everything that can refuse the path does so before the timeline
    // changes.
    std::vector<PathPoint> points;
    if (FAILED(hr = ReadPathPoints(path.Get(), working.Get(), points))) return hr;
    std::vector<PathSample> samples;
    if (FAILED(hr = SamplePolyline(FlattenPath(points), length, ease, samples))) return hr;

    // Has to come first: the walk below asks the layers for the frames from start to start +
    // length - 1.
    ExtendLayers(timeline.Get(), start, length);
    return ForEachLayer(timeline.Get(), [&](ITSL_Layer* layer) -> HRESULT {
        ComPtr<ITSL_FrameList> frames;
        HRESULT r = layer->GetFrames(frames.Receive());
        if (FAILED(r)) return r;
        for (long i = 0; i < length; ++i) {
            ComPtr<ITSL_Frame> frame;
            if (FAILED(r = frames->GetItem(start + i, frame.Receive()))) return r;
            if (!frame) return E_UNEXPECTED;
            const PathSample& from = samples[0];
            // Frame i takes sample i + 1: with length 4 the first frame is already one step along
            // and the last one stands on samples[4], the end of the path. Offsets are taken from
            // samples[0], so an instance keeps its own place and follows only the path's shape.
            const PathSample& to = samples[static_cast<std::size_t>(i) + 1];
            const double dx = to.position.x - from.position.x;
            const double dy = to.position.y - from.position.y;
            const Turn turn = TurnBetween(from.tangent, to.tangent);
            r = ForEachInstance(frame.Get(), [&](ITSL_Instance* instance) {
                return MoveInstance(instance, dx, dy, orient ? &turn : nullptr);
            });
            if (FAILED(r)) return r;
        }
        return r;
    });
}
