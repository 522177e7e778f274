#include "Velmora1/copy_effect.h"

#include <cmath>
#include <cstdint>
#include <vector>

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

// One object's turn in a frame of a copy effect: the objects start in the
// order, the k-th started one k delays into the range; an object waits
// (negative step) until its start, and once its animation is over, or on
// the range's last frame, it is finished and its copies leave the frame.
struct CopyTurn {
    std::size_t object = 0;
    long step = 0;
    bool finished = false;
};

std::vector<CopyTurn> TakeTurns(const StaggerFrame& frame, const std::vector<std::int32_t>& order) {
    const long whole = static_cast<long>(std::trunc(frame.objectDuration));
    const long limit = frame.count >= 2 ? whole : whole - 1;
    std::vector<CopyTurn> turns;
    int started = 0;
    for (std::int32_t item : order) {
        if (item < 0 || item >= frame.count) continue;
        CopyTurn turn;
        turn.object = static_cast<std::size_t>(item);
        turn.step = frame.offset - static_cast<long>(std::trunc(started * frame.delay));
        if (turn.step >= 0) {
            ++started;
            turn.finished = turn.step >= limit || frame.last;
        }
        turns.push_back(turn);
    }
    return turns;
}

}  // namespace

HRESULT CCopyEffect::Run(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                         ITSL_Parameters*, FrameTable& table) {
    // The schedule is known before the copies are placed (extending the
    // range adds no object count above the largest collected one): a copy
    // that would leave its frame as soon as its object's turn comes, and
    // every copy of the last frame, is not placed at all.
    const double gap = StaggerFactor(effectParameters);
    const int order = GetClampedIntParameter(effectParameters, "Order", 0, 0, 6);
    const StaggeredSchedule schedule(table, length, gap, order);
    std::vector<int> counts;
    HRESULT hr = CountExtendedFrames(table, start, length, counts);
    std::vector<std::vector<bool>> leaving(counts.size());
    for (std::size_t entry = 0; SUCCEEDED(hr) && entry < counts.size(); ++entry) {
        const StaggerFrame frame = schedule.Frame(static_cast<long>(entry), counts[entry]);
        leaving[entry].assign(static_cast<std::size_t>(counts[entry]), false);
        for (const CopyTurn& turn : TakeTurns(frame, schedule.Order()))
            if (turn.finished) leaving[entry][turn.object] = true;
    }
    const std::size_t lastEntry = static_cast<std::size_t>(length - 1);
    const CopyFilter leaves = [&](std::size_t entry, std::size_t n) {
        return entry == lastEntry || (n < leaving[entry].size() && leaving[entry][n]);
    };

    std::vector<FrameTable> copies(m_copies);
    if (SUCCEEDED(hr)) hr = ExtendFramesWithCopies(timeline, start, length, table, copies, leaves);
    if (SUCCEEDED(hr)) hr = AnimateWithCopies(start, length, effectParameters, schedule, table, copies);
    // Whatever happened, no copy stays in the last frame of the range.
    PlacedInstances placed;
    for (FrameTable& copy : copies)
        if (copy.size() > lastEntry)
            for (FrameObject& record : copy[lastEntry]) RemoveCopy(record, start + length - 1, &placed);
    return hr;
}

HRESULT CCopyEffect::AnimateWithCopies(long start, long length, ITSL_Parameters* effectParameters,
                                       const StaggeredSchedule& schedule, FrameTable& table,
                                       std::vector<FrameTable>& copies) {
    HRESULT result = E_FAIL;
    for (long offset = 0; offset < length; ++offset) {
        const std::size_t entry = static_cast<std::size_t>(offset);
        const FrameObjectList& list = table[entry];
        const StaggerFrame frame = schedule.Frame(offset);
        const std::size_t final = PrepareFrame(frame.objectDuration, effectParameters);
        PlacedInstances placed;
        for (const CopyTurn& turn : TakeTurns(frame, schedule.Order())) {
            const std::size_t i = turn.object;
            const FrameObject& object = list[i];
            HRESULT hr;
            if (turn.step < 0) {
                if (FAILED(result = SetInstanceAlpha(object.instance.Get(), 0))) return result;
                for (FrameTable& copy : copies)
                    if (i < copy[entry].size() && FAILED(hr = HideCopy(copy[entry][i]))) return hr;
                continue;
            }
            std::size_t k = static_cast<std::size_t>(turn.step);
            bool removed = false;
            if (turn.finished) {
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
