/*
 * Walks round an ellipse by adding fixed fractions of the box's width and height to a running
 * point. OvalPathPoints rotates that list to begin at the requested anchor and reverses it for the
 * other direction. CreateOvalPath copies the result into a SAFEARRAY and hands it to a new path
 * object. Nothing is kept between calls.
 */
#include "Trevant/oval_path.h"

#include <algorithm>

#include "platform/com/com_ptr.h"
#include "platform/com/runtime.h"
#include "platform/com/safearray.h"

namespace {

// A product truncated toward zero, as every step of the curve takes it.
double Part(long size, double fraction) {
    // Truncating toward zero gives opposite steps the same size, -439.5 to -439 and 439.5 to 439,
    // so the steps round the oval cancel.
    return static_cast<double>(static_cast<long long>(static_cast<double>(size) * fraction));
}

}  // namespace

OvalCurve BuildOvalCurve(long left, long top, long right, long bottom) {
    const long w = right - left;
    const long h = bottom - top;
    struct Step {
        double fx, fy;
    };
    static constexpr Step kSteps[] = {{-0.1465, 0.1465}, {-0.207, 0},     {-0.1465, -0.1465}, {0, -0.207},
                                      {0.1465, -0.1465}, {0.207, 0},      {0.1465, 0.1465},   {0, 0.207}};
    // Which step leads to each point from the one before: P1 takes d0,
    // P2 and P3 d1, ... P14 d7.
    static constexpr int kStepOf[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7};
    OvalCurve curve;
    // Subtracting a negative part adds it: a box from 0 to 3000 starts at 2560, cut from 2560.5.
    double x = static_cast<double>(left) - Part(w, -0.8535);
    double y = static_cast<double>(top) - Part(h, -0.8535);
    curve[0] = {x, y};
    for (int i = 1; i <= 14; ++i) {
        const Step& step = kSteps[kStepOf[i]];
        x += Part(w, step.fx);
        y += Part(h, step.fy);
        curve[static_cast<std::size_t>(i)] = {x, y};
    }
    curve[15] = {curve[14].x, curve[14].y + Part(h, 0.207)};
    curve[16] = curve[0];
    return curve;
}

HRESULT OvalPathPoints(long left, long top, long right, long bottom, int startPoint, bool counterClockwise,
                       OvalCurve& points) {
    if (startPoint < 0 || startPoint > 7) return E_INVALIDARG;
    const OvalCurve curve = BuildOvalCurve(left, top, right, bottom);
    // Start points count from the top left, which is P8, and anchors lie two apart: 0 gives 8, 4
    // gives 0, 5 gives 2.
    const std::size_t s = static_cast<std::size_t>((2 * startPoint + 8) % 16);
    std::size_t out = 0;
    for (std::size_t i = s; i <= 16; ++i) points[out++] = curve[i];
    // P0 is skipped because P16 has already supplied it. With s = 10 the two loops copy 7 and 10
    // points, 17 in all.
    for (std::size_t i = 1; i <= s; ++i) points[out++] = curve[i];
    // Index i goes to 16 - i, so the anchors stay at even indices.
    if (counterClockwise) std::reverse(points.begin(), points.end());
    return S_OK;
}

HRESULT CreateOvalPath(long left, long top, long right, long bottom, int startPoint, bool counterClockwise,
                       ITSL_Path** path) {
    if (!path) return E_POINTER;
    *path = nullptr;
    OvalCurve points;
    HRESULT hr = OvalPathPoints(left, top, right, bottom, startPoint, counterClockwise, points);
    if (FAILED(hr)) return hr;
    // Two dimensions of 17: the path counts its points by the first and
    // reads their pairs from the start of the data.
    SAFEARRAYBOUND bounds[2];
    bounds[0].cElements = static_cast<ULONG>(points.size());
    bounds[1].cElements = static_cast<ULONG>(points.size());
    SAFEARRAY* array = SafeArrayCreate(VT_R8, 2, bounds);
    if (!array) return E_OUTOFMEMORY;
    double* data = static_cast<double*>(array->pvData);
    for (std::size_t i = 0; i < points.size(); ++i) {
        data[2 * i] = points[i].x;
        data[2 * i + 1] = points[i].y;
    }
    ComPtr<ITSL_Path> made;
    hr = CoCreateInstance(CLSID_TSL_Path, nullptr, CLSCTX_ALL, ITSL_Path::iid, made.ReceiveVoid());
    if (SUCCEEDED(hr) && !made) hr = E_UNEXPECTED;
    if (SUCCEEDED(hr)) hr = made->SetPoints(array);
    // Freed before hr is tested, so the array is released on failure as well.
    SafeArrayDestroy(array);
    if (FAILED(hr)) return hr;
    *path = made.Detach();
    return S_OK;
}
