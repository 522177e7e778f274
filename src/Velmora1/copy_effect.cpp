#include "Velmora1/copy_effect.h"

#include <cmath>

#include "Velmora1/staggered.h"

namespace {

// Hides a waiting object's copy; a copy whose colour transform cannot be
// read is passed over.
HRESULT HideCopy(const FrameObject& copy) {
    if (!copy.instance) return S_FALSE;
    ComPtr<ITSL_ColorTransform> cxform;
    if (FAILED(copy.instance->GetColorTransform(cxform.Receive())) || !cxform) return S_FALSE;
    return cxform->SetElement(4, 1, 0);
}

}  // namespace

HRESULT CCopyEffect::Run(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                         ITSL_Parameters*, FrameTable& table) {
    std::vector<FrameTable> copies(m_copies);
    HRESULT hr = ExtendFramesWithCopies(timeline, start, length, table, copies);
    if (SUCCEEDED(hr)) hr = AnimateWithCopies(start, length, effectParameters, table, copies);
    // Whatever happened, no copy stays in the last frame of the range.
    const std::size_t last = static_cast<std::size_t>(length - 1);
    PlacedInstances placed;
    for (FrameTable& copy : copies)
        if (copy.size() > last)
            for (FrameObject& record : copy[last]) RemoveCopy(record, start + length - 1, &placed);
    return hr;
}

HRESULT CCopyEffect::AnimateWithCopies(long start, long length, ITSL_Parameters* effectParameters, FrameTable& table,
                                       std::vector<FrameTable>& copies) {
    const double gap = StaggerFactor(effectParameters);
    const int order = GetClampedIntParameter(effectParameters, "Order", 0, 0, 6);
    const StaggeredSchedule schedule(table, length, gap, order);
    HRESULT result = E_FAIL;
    for (long offset = 0; offset < length; ++offset) {
        const std::size_t entry = static_cast<std::size_t>(offset);
        const FrameObjectList& list = table[entry];
        const StaggerFrame frame = schedule.Frame(offset);
        const std::size_t final = PrepareFrame(frame.objectDuration, effectParameters);
        const long whole = static_cast<long>(std::trunc(frame.objectDuration));
        const long limit = frame.count >= 2 ? whole : whole - 1;
        PlacedInstances placed;
        // The first object starts at once, the k-th (from 0) k delays later.
        int started = 0;
        for (std::int32_t item : schedule.Order()) {
            if (item < 0 || item >= frame.count) continue;
            const std::size_t i = static_cast<std::size_t>(item);
            const FrameObject& object = list[i];
            const long step = offset - static_cast<long>(std::trunc(started * frame.delay));
            HRESULT hr;
            if (step < 0) {
                if (FAILED(result = SetInstanceAlpha(object.instance.Get(), 0))) return result;
                for (FrameTable& copy : copies)
                    if (i < copy[entry].size() && FAILED(hr = HideCopy(copy[entry][i]))) return hr;
                continue;
            }
            ++started;
            std::size_t k = static_cast<std::size_t>(step);
            bool removed = false;
            if (step >= limit || frame.last) {
                k = final;
                for (FrameTable& copy : copies) {
                    if (i >= copy[entry].size()) continue;
                    if (FAILED(hr = RemoveCopy(copy[entry][i], start + offset, &placed))) return hr;
                    removed = removed || hr == S_OK;
                }
            }
            if (FAILED(result = WriteRole(0, object, object, k))) return result;
            if (removed) continue;
            for (std::size_t c = 0; c < copies.size(); ++c) {
                if (i >= copies[c][entry].size() || !copies[c][entry][i].instance) continue;
                if (FAILED(result = WriteRole(c + 1, object, copies[c][entry][i], k))) return result;
            }
        }
    }
    return result;
}
