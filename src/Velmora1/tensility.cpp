/*
 * Moves the objects of each frame out along fixed directions and back by writing absolute
 * positions into their matrices. A table of distances is built once for half the range;
 * TensilityStep reads it forwards, then backwards, and TensilityDirection gives each object its
 * angle. Objects share the same step in a frame, so the order decides just the sequence of the
 * writes.
 */
#include "Velmora1/tensility.h"

#include <algorithm>
#include <cmath>

#include "Velmora1/helpers.h"

long TensilityStep(long offset, long length, long count) {
    const double L = static_cast<double>(length);
    long t = offset;
    if (length < 10) t = static_cast<long>(std::trunc(t / L * 10));
    // The last frame shows the starting place, whatever the table holds.
    if (t + 1 >= L || t > L) return -1;
    long i;
    if (t < L * 0.5) {
        i = std::min(t, count - 1);
    } else {
        // Subtracting the truncated negative half adds it, so the index runs down. With length 30
        // and count 15 this is 30 - t: offset 16 gives 14 and offset 28 gives 2. Offset 15 gives
        // 15, past the table, and is held at 14.
        i = count - static_cast<long>(std::trunc(-L * 0.5)) - t;
        if (i >= count || i < 0) i = count - 1;
    }
    return i;
}

int TensilityDirection(int item, int objects) {
    // The division is in whole numbers: five objects are 90 degrees apart, from -270 to 90, and
    // eight are 51 apart. The separate case for one object avoids dividing by zero.
    return objects >= 2 ? item * (360 / (objects - 1)) - 270 : item * 360 - 270;
}

CTensility::CTensility(ModuleCount* module)
    : CEffectObject(module, *FindEffectClass("Tensility"), GenerateForm::kClipOrigin) {}

HRESULT CTensility::Animate(ITSL_Timeline*, long, long length, ITSL_Parameters* effectParameters, ITSL_Parameters*,
                            FrameTable& table) {
    if (length == 1) return S_OK;
    const int kind = GetClampedIntParameter(effectParameters, "Order", 0, 0, 6);
    const double radius = GetClampedIntParameter(effectParameters, "Radius", 150, 1, 2880) * 20.0;
    std::size_t most = 0;
    for (const FrameObjectList& list : table) most = std::max(most, list.size());
    std::vector<std::int32_t> order;
    MakeOrder(static_cast<int>(most), kind, &order);
    const double L = static_cast<double>(length);
    const int count = length < 10 ? 5 : static_cast<int>(std::trunc(L * 0.5));
    std::vector<double> steps;
    MakeAcceleratedSteps(&steps, count, radius, -100);
    HRESULT result = E_FAIL;
    for (long offset = 0; offset < length; ++offset) {
        const FrameObjectList& list = table[static_cast<std::size_t>(offset)];
        const FrameBox box = MakeFrameBox(list);
        const double cx = box.CenterX(), cy = box.CenterY();
        const long i = TensilityStep(offset, length, static_cast<long>(steps.size()));
        for (std::int32_t item : order) {
            if (item < 0 || static_cast<std::size_t>(item) >= list.size()) continue;
            const FrameObject& object = list[static_cast<std::size_t>(item)];
            double px = object.centerX, py = object.centerY;
            if (i >= 0) {
                // The angle uses the largest object count of the table, so an object keeps its
                // direction in frames that hold fewer objects.
                const double c = DegreeToRadian(TensilityDirection(item, static_cast<int>(most)));
                const double distance = steps[static_cast<std::size_t>(i)];
                // The group's middle cancels out, leaving the object's own centre plus the offset
                // along its direction.
                px = std::cos(c) * distance + (object.centerX - cx) + cx;
                py = std::sin(c) * distance + (object.centerY - cy) + cy;
            }
            ComPtr<ITSL_Matrix> matrix;
            if (FAILED(result = object.instance->GetMatrix(matrix.Receive())) ||
                FAILED(result = matrix->SetElement(3, 1, px)) || FAILED(result = matrix->SetElement(3, 2, py)))
                return result;
        }
    }
    return result;
}
