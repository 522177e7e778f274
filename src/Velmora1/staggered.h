#pragma once
// The staggered schedule that most effects of the pack share: the objects
// of a frame start one after another in the "Order" sequence, each a delay
// of length / (count + 1) × staggerFactor after the previous one, and each
// runs its own animation of objectDuration frames inside the effect's
// range. Effects with curves find the point of an object's local step by
// CurvePoint.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Velmora1/frame.h"

// The schedule's values for one frame of the range.
struct StaggerFrame {
    long offset = 0;  // frame - start
    int count = 0;    // objects in the frame
    double delay = 0;
    double objectDuration = 0;  // how many frames one object's animation lasts
    bool last = false;    // the last frame of the range
};

// One object of a frame reached in the order.
struct StaggerTurn {
    std::size_t object = 0;  // index into the frame's object list
    std::size_t place = 0;   // index into the order
    int rank = 0;            // from 1 among the objects of the frame
    long step = 0;           // local step; negative while the object waits
};

// The number of points of a curve built for a duration: ceil(max(d, 10)).
std::size_t CurvePointCount(double duration);

class StaggeredSchedule {
public:
    // The order is made once, for the largest object count of the table.
    StaggeredSchedule(const FrameTable& table, long length, double staggerFactor, int order);

    StaggerFrame Frame(long offset) const;
    // The values of the frame had it `count` objects.
    StaggerFrame Frame(long offset, int count) const;
    // The objects of the frame in the order, waiting ones included.
    std::vector<StaggerTurn> Turns(const StaggerFrame& frame) const;
    // The curve point of a started object: the final point once its
    // animation is over or on the last frame, short durations stretched
    // onto ten points.
    static std::size_t CurvePoint(const StaggerFrame& frame, long step, std::size_t points);

    const std::vector<std::int32_t>& Order() const { return m_order; }

    // Runs an effect over the started objects, frame by frame in the order:
    // prepare(frame, list) builds what a frame's objects share (its curves),
    // animate(frame, object, step, prepared) writes one object and returns
    // the result of its last checked call. The first failure ends the run;
    // otherwise the last object's result, or E_FAIL when none started.
    template <class Prepare, class Animate>
    HRESULT AnimateStarted(Prepare&& prepare, Animate&& animate) const {
        return Run(false, prepare, animate);
    }
    // AnimateStarted for the effects whose objects wait hidden: an object
    // not started yet has its alpha multiplier set to 0, and a failure to
    // hide it ends the run.
    template <class Prepare, class Animate>
    HRESULT AnimateHidingWaiting(Prepare&& prepare, Animate&& animate) const {
        return Run(true, prepare, animate);
    }

private:
    template <class Prepare, class Animate>
    HRESULT Run(bool hideWaiting, Prepare& prepare, Animate& animate) const {
        HRESULT result = E_FAIL;
        for (long offset = 0; offset < m_length; ++offset) {
            const FrameObjectList& list = m_table[static_cast<std::size_t>(offset)];
            const StaggerFrame frame = Frame(offset);
            const auto prepared = prepare(frame, list);
            for (const StaggerTurn& turn : Turns(frame)) {
                HRESULT hr = S_OK;
                if (turn.step >= 0) hr = animate(frame, list[turn.object], turn.step, prepared);
                else if (hideWaiting) hr = SetInstanceAlpha(list[turn.object].instance.Get(), 0);
                else continue;
                if (FAILED(hr)) return hr;
                result = hr;
            }
        }
        return result;
    }

    const FrameTable& m_table;
    long m_length;
    double m_staggerFactor;
    std::vector<std::int32_t> m_order;
};
