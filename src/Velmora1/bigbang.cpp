#include "Velmora1/bigbang.h"

#include <algorithm>
#include <cmath>

#include "Velmora1/helpers.h"

BigBangCurve MakeBigBangCurve(double x) {
    x = std::max(x, 10.0);
    const double p1 = 0.3 * x;
    const double p2 = 0.7 * x;
    double c1 = 0, c2 = 0, k = 0;
    BigBangCurve curve;
    for (int j = 1; j - 1 < x; ++j) {
        const double g = j - 1;
        double fx, fy, fa;
        if (g < p1) {
            c1 += 1;
            fx = 1 - c1 / p1 * 0.8;
            fy = c1 / p1 * 2 + 1;
            fa = 1 - c1 / p1 * 0.8;
            if (j >= p1) {
                fx = 0.2;
                fy = 3;
                fa = 0.2;
            }
        } else {
            c2 += 1;
            fx = c2 / p2 * 2.8 + 0.3;
            fy = std::max(3 - c2 / p2 * 3, 0.4);
            if (fy > 1.5) {
                fa = c2 / p2 * 0.4 + 0.2;
            } else {
                k += 1;
                fa = 1 - k / (p2 * 0.5);
            }
            if (j >= x) {
                fx = 3;
                fy = 0.4;
                fa = 0;
            }
        }
        curve.scaleX.push_back(fx);
        curve.scaleY.push_back(fy);
        curve.alpha.push_back(fa);
    }
    return curve;
}

CBigBang::CBigBang(ModuleCount* module) : CEffectObject(module, *FindEffectClass("BigBang")) {}

HRESULT CBigBang::Animate(ITSL_Timeline*, long start, long length, ITSL_Parameters* effectParameters,
                          FrameTable& table) {
    int interval = 2;
    int orderKind = 0;
    GetIntParameter(effectParameters, "Interval", &interval);
    GetIntParameter(effectParameters, "Order", &orderKind);
    interval = std::clamp(interval, 0, 4);
    orderKind = std::clamp(orderKind, 0, 6);
    const double gap = interval * 0.2;
    size_t maxCount = 0;
    for (const auto& list : table) maxCount = std::max(maxCount, list.size());
    std::vector<std::int32_t> order;
    MakeOrder(static_cast<int>(maxCount), orderKind, &order);

    const double L = static_cast<double>(length);
    HRESULT result = E_FAIL;
    for (long j = start; j < start + length; ++j) {
        const FrameObjectList& list = table[static_cast<size_t>(j - start)];
        const int cnt = static_cast<int>(list.size());
        const double delay = cnt >= 2 ? L / (cnt + 1) * gap : 0;
        const double dur = L - cnt * delay;
        const BigBangCurve curve = MakeBigBangCurve(dur);
        const long lastEntry = static_cast<long>(curve.scaleX.size()) - 1;
        int s = 0;
        for (std::int32_t item : order) {
            if (item >= cnt) continue;
            ++s;
            long t = (j - start) - static_cast<long>(std::trunc(s * delay));
            if (t < 0) continue;
            const long limit = cnt >= 2 ? static_cast<long>(std::trunc(dur)) : static_cast<long>(std::trunc(dur)) - 1;
            if (t >= limit || j - start == length - 1)
                t = lastEntry;
            else if (dur < 10)
                t = static_cast<long>(std::trunc(t / dur * 10));
            t = std::clamp(t, 0L, lastEntry);
            const FrameObject& object = list[static_cast<size_t>(item)];
            ComPtr<ITSL_ColorTransform> cxform;
            ComPtr<ITSL_Matrix> matrix;
            HRESULT hr;
            if (FAILED(hr = object.instance->GetColorTransform(cxform.Receive())) ||
                FAILED(hr = object.instance->GetMatrix(matrix.Receive())))
                return hr;
            double a, b, c, d, tx, ty;
            if (FAILED(hr = matrix->GetElements(&a, &b, &c, &d, &tx, &ty))) return hr;
            double sx, sy, rx, ry;
            DecomposeMatrix(a, b, c, d, &sx, &sy, &rx, &ry);
            const double fx = curve.scaleX[static_cast<size_t>(t)];
            const double fy = curve.scaleY[static_cast<size_t>(t)];
            const double ax = DegreeToRadian(rx), ay = DegreeToRadian(ry);
            if (FAILED(hr = matrix->SetElement(1, 1, std::cos(ax) * sx * fx)) ||
                FAILED(hr = matrix->SetElement(1, 2, std::sin(ax) * sx * fx)) ||
                FAILED(hr = matrix->SetElement(2, 1, -std::sin(ay) * sy * fy)) ||
                FAILED(hr = matrix->SetElement(2, 2, std::cos(ay) * sy * fy)))
                return hr;
            result = hr;
            cxform->SetElement(4, 1, curve.alpha[static_cast<size_t>(t)]);
        }
    }
    return result;
}
