/*
 * Works out when each object of a frame starts and which point of its curve it shows. Frame
 * derives the delay and duration from the object count, Turns walks the shared order and gives
 * each object its local step, and CurvePoint turns that step into a curve index. The table is held
 * by reference and must outlive the schedule.
 */
#include "Velmora1/staggered.h"

#include <algorithm>
#include <cmath>

#include "Velmora1/helpers.h"

// Matches the length of curves whose loop stops at i + 1 >= max(d, 10): 12.5 gives 13 points, 7
// gives 10.
std::size_t CurvePointCount(double duration) {
    return static_cast<std::size_t>(std::ceil(std::max(duration, 10.0)));
}

StaggeredSchedule::StaggeredSchedule(const FrameTable& table, long length, double staggerFactor, int order)
    : m_table(table), m_length(length), m_staggerFactor(staggerFactor) {
    std::size_t maxCount = 0;
    for (const auto& list : table) maxCount = std::max(maxCount, list.size());
    MakeOrder(static_cast<int>(maxCount), order, &m_order);
}

StaggerFrame StaggeredSchedule::Frame(long offset) const {
    return Frame(offset, static_cast<int>(m_table[static_cast<std::size_t>(offset)].size()));
}

StaggerFrame StaggeredSchedule::Frame(long offset, int count) const {
    StaggerFrame frame;
    frame.offset = offset;
    frame.count = count;
    const double length = static_cast<double>(m_length);
    // Length 30, four objects and factor 0.7 give a delay of 30 / 5 * 0.7 = 4.2 and a duration of
    // 30 - 16.8 = 13.2. A lone object gets the whole range.
    frame.delay = frame.count >= 2 ? length / (frame.count + 1) * m_staggerFactor : 0;
    frame.objectDuration = length - frame.count * frame.delay;
    frame.last = offset == m_length - 1;
    return frame;
}

std::vector<StaggerTurn> StaggeredSchedule::Turns(const StaggerFrame& frame) const {
    std::vector<StaggerTurn> turns;
    int rank = 0;
    for (std::size_t place = 0; place < m_order.size(); ++place) {
        const std::int32_t item = m_order[place];
        // Items this frame lacks take no rank, so no gap opens in the starts, while place still
        // counts them and stays fixed for an item across frames.
        if (item < 0 || item >= frame.count) continue;
        ++rank;
        turns.push_back({static_cast<std::size_t>(item), place, rank,
                         frame.offset - static_cast<long>(std::trunc(rank * frame.delay))});
    }
    return turns;
}

// Needs at least one point. A duration of 5 with ten points maps step 3 to point 6.
std::size_t StaggeredSchedule::CurvePoint(const StaggerFrame& frame, long step, std::size_t points) {
    const std::size_t final = points - 1;
    const long whole = static_cast<long>(std::trunc(frame.objectDuration));
    const long limit = frame.count >= 2 ? whole : whole - 1;
    if (step >= limit || frame.last) return final;
    long k = step;
    if (frame.objectDuration < 10) k = static_cast<long>(std::trunc(step / frame.objectDuration * 10));
    return static_cast<std::size_t>(std::clamp(k, 0L, static_cast<long>(final)));
}
