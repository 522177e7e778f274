/*
 * Computes a spiral position, a scale and an alpha for the objects of each frame and writes them
 * to their instances. Two tables indexed by the frame's offset, a sweep and a fade, are built once
 * for the range, and the place in the order decides how fast an object turns. Positions are worked
 * out from the recorded centres, not from the frame before.
 */
#include "Velmora1/cyclone.h"

#include <algorithm>
#include <cmath>

#include "Velmora1/helpers.h"

std::vector<double> MakeCycloneSweep(long length) {
    std::vector<double> sweep;
    MakeAcceleratedSteps(&sweep, static_cast<int>(length), 360, 100);
    return sweep;
}

std::vector<double> MakeCycloneFade(double length) {
    // A range under ten frames uses only the start of the table: at length 4 its alphas are 0.9,
    // 0.8, 0.7 and 0.6, while at length 20 the last one is 0.
    const double n = std::max(length, 10.0);
    std::vector<double> fade;
    for (int i = 0; i < n; ++i) fade.push_back(1 - (i + 1) / n);
    return fade;
}

CCyclone::CCyclone(ModuleCount* module)
    : CEffectObject(module, *FindEffectClass("Cyclone"), GenerateForm::kClipMatrix) {}

HRESULT CCyclone::Animate(ITSL_Timeline*, long, long length, ITSL_Parameters* effectParameters,
                          ITSL_Parameters* clipParameters, FrameTable& table) {
    const int orderKind = GetClampedIntParameter(effectParameters, "Order", 0, 0, 6);
    ComPtr<ITSL_Matrix> clipMatrix;
    GetMatrixParameter(clipParameters, "MovieClip.Matrix", clipMatrix.Receive());
    if (!clipMatrix) return E_INVALIDARG;
    std::size_t maxCount = 0;
    // One order built for the largest frame keeps an object's rank the same in smaller frames,
    // which skip the items they lack.
    for (const auto& list : table) maxCount = std::max(maxCount, list.size());
    std::vector<std::int32_t> order;
    MakeOrder(static_cast<int>(maxCount), orderKind, &order);
    const std::vector<double> sweep = MakeCycloneSweep(length);
    const std::vector<double> fade = MakeCycloneFade(static_cast<double>(length));
    HRESULT result = E_FAIL;
    for (long w = 0; w < length; ++w) {
        const FrameObjectList& list = table[static_cast<std::size_t>(w)];
        const long m = static_cast<long>(list.size());
        const FrameBox box = MakeFrameBox(list);
        const double cx = box.CenterX(), cy = box.CenterY();
        const double halfWidth = std::fabs(box.maxX - cx);
        const double size = sweep[static_cast<std::size_t>(w)] * 0.001 + 0.5;
        for (std::size_t p = 0; p < order.size(); ++p) {
            const std::int32_t item = order[p];
            if (item >= m) continue;
            const FrameObject& object = list[static_cast<std::size_t>(item)];
            // Earlier in the order, faster; may be 0 or below in a frame
            // with fewer objects than the largest.
            const double speed = static_cast<double>(m - static_cast<long>(p));
            const double degrees = speed * w + sweep[static_cast<std::size_t>(w)];
            // The radius starts from the gap to the right edge of the box of centres: with cx and
            // halfWidth both 50, a centre at 0 starts at 100 and one at 100 starts at 0.
            const double distance = std::fabs(object.centerX - cx - halfWidth) + 2 * speed * degrees;
            const double angle = DegreeToRadian(degrees);
            result = ScaleMoveAndFade(object, size, cx + distance * std::cos(angle), cy + distance * std::sin(angle),
                                      fade[static_cast<std::size_t>(w)]);
            if (FAILED(result)) return result;
        }
    }
    return result;
}
