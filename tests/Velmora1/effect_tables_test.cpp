// The effects' tables as functions of the span, and the staggered schedule
// they share, against the numbers their descriptions give.

#include <gtest/gtest.h>

#include <cmath>

#include "Velmora1/breath.h"
#include "Velmora1/bubble_up.h"
#include "Velmora1/clock.h"
#include "Velmora1/close_in.h"
#include "Velmora1/cyclone.h"
#include "Velmora1/cyprinoid.h"
#include "Velmora1/elongate.h"
#include "Velmora1/gentleman_queue.h"
#include "Velmora1/helpers.h"
#include "Velmora1/honeybee.h"
#include "Velmora1/mix_round.h"
#include "Velmora1/plectrum.h"
#include "Velmora1/pyramid_caption.h"
#include "Velmora1/rabbit.h"
#include "Velmora1/refraction.h"
#include "Velmora1/road_roller.h"
#include "Velmora1/sea_mew.h"
#include "Velmora1/simple_matrix.h"
#include "Velmora1/slide_fastener.h"
#include "Velmora1/solid_rotation.h"
#include "Velmora1/space_contort.h"
#include "Velmora1/tensility.h"
#include "Velmora1/wave3d.h"
#include "Velmora1/wind.h"
#include "Velmora1/staggered.h"

namespace {

// Compares point by point within an absolute tolerance. The size is asserted first, so the loop
// cannot run past a shorter table; a failed ASSERT leaves only this helper, and the calling test
// goes on.
void ExpectTable(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance,
                 const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " " << i;
}

// A table of `count` frames holding `objects[k]` records in frame k.
FrameTable MakeTable(const std::vector<int>& objects) {
    FrameTable table;
    // Each number becomes a vector of that many default records. The schedule tests need only the
    // counts.
    for (int n : objects) table.emplace_back(static_cast<std::size_t>(n));
    return table;
}

// The delay is L * gap / (count + 1), here 40 * 0.4 / 4 = 4, and the duration is what remains
// after one delay per object, 40 - 3 * 4 = 28.
TEST(StaggeredSchedule, DelaysRanksAndSteps) {
    // Three objects, L = 40, gap 0.4: delay 4, duration 28.
    const FrameTable table = MakeTable(std::vector<int>(40, 3));
    const StaggeredSchedule schedule(table, 40, 0.4, 0);
    const StaggerFrame frame = schedule.Frame(10);
    EXPECT_DOUBLE_EQ(frame.delay, 4);
    EXPECT_DOUBLE_EQ(frame.objectDuration, 28);
    EXPECT_FALSE(frame.last);
    const auto turns = schedule.Turns(frame);
    ASSERT_EQ(turns.size(), 3u);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(turns[static_cast<std::size_t>(r)].rank, r + 1);
        // At offset 10 the steps are 6, 2 and -2. A negative step means that the object's turn has
        // not begun.
        EXPECT_EQ(turns[static_cast<std::size_t>(r)].step, 10 - 4 * (r + 1));
    }
    // Offsets count from 0, so 39 is the last one of a range of 40.
    EXPECT_TRUE(schedule.Frame(39).last);
    // One object: no delay, the whole range.
    const FrameTable single = MakeTable({1, 1, 1});
    const StaggerFrame alone = StaggeredSchedule(single, 3, 0.8, 0).Frame(1);
    EXPECT_EQ(alone.delay, 0);
    EXPECT_EQ(alone.objectDuration, 3);
}

// A frame may hold fewer objects than the one the order was made from. Ranks count only the
// objects found, so the remaining ones follow each other without holes.
TEST(StaggeredSchedule, SkipsIndexesAFrameDoesNotHave) {
    // The order is made for four objects; a frame of two passes 3 and 2
    // over without counting them.
    const FrameTable table = MakeTable({4, 2});
    const StaggeredSchedule schedule(table, 2, 0, 1);
    // Order 1 runs from the last object to the first, and is as long as the first frame's four
    // records.
    EXPECT_EQ(schedule.Order(), (std::vector<std::int32_t>{3, 2, 1, 0}));
    const auto turns = schedule.Turns(schedule.Frame(1));
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_EQ(turns[0].object, 1u);
    EXPECT_EQ(turns[0].rank, 1);
    EXPECT_EQ(turns[1].object, 0u);
    // Order 3 yields no turns at all, even for the full frame of four objects.
    EXPECT_TRUE(StaggeredSchedule(table, 2, 0, 3).Turns(schedule.Frame(0)).empty());
}

// A curve has at least ten points, so a step of a shorter turn is scaled up: step 2 of 6 gives 2 *
// 10 / 6 = 3.33, cut to point 3. The last frame of the range takes the final point whatever the
// step is.
TEST(StaggeredSchedule, CurvePointRule) {
    struct Case {
        int count;
        double duration;
        long step;
        bool last;
        std::size_t expected;
    };
    const Case cases[] = {
        {1, 20, 0, false, 0},    {1, 20, 18, false, 18}, {1, 20, 19, false, 19},  // limit 19: final
        {2, 20, 19, false, 19},  {2, 20, 20, false, 19}, {1, 20, 3, true, 19},    // last frame: final
        {1, 6, 2, false, 3},     {2, 8.4, 5, false, 5},  {2, 8.4, 8, false, 9},   // stretched, limit 8
        {1, 1, 0, true, 9},
    };
    for (const Case& c : cases) {
        StaggerFrame frame;
        frame.count = c.count;
        frame.objectDuration = c.duration;
        frame.last = c.last;
        // The point count comes from the duration, so a duration of 6 is tried on a ten-point
        // curve and one of 20 on twenty points.
        const std::size_t points = CurvePointCount(c.duration);
        EXPECT_EQ(StaggeredSchedule::CurvePoint(frame, c.step, points), c.expected)
            << c.count << " " << c.duration << " " << c.step;
    }
    EXPECT_EQ(CurvePointCount(3), 10u);
    EXPECT_EQ(CurvePointCount(28.5), 29u);
}

// The steps follow a curve that slows down: the first of nine is 4000 * (1 - (8/9)^2) = 839.5, the
// ninth the full 4000. The sink table walks them forwards, holds, and walks them back.
TEST(BreathTables, TwentyFramesSinkHoldAndRise) {
    const double k = 4000;
    std::vector<double> steps;
    for (int i = 1; i <= 9; ++i) steps.push_back(k * (1 - (1 - i / 9.0) * (1 - i / 9.0)));
    ExpectTable(MakeBreathSteps(20, k), steps, 0.05, "steps");
    const std::vector<double> sinks = MakeBreathSinks(20, k);
    ASSERT_EQ(sinks.size(), 20u);
    for (int f = 0; f <= 8; ++f) EXPECT_NEAR(sinks[static_cast<std::size_t>(f)], steps[static_cast<std::size_t>(f)], 0.05) << f;
    // Frame 9 repeats the deepest step and 10 and 11 hold the full depth, so the object rests at
    // 4000 from frame 8 to frame 11.
    EXPECT_NEAR(sinks[9], steps[8], 0.05);
    EXPECT_NEAR(sinks[10], 4000, 0.05);
    EXPECT_NEAR(sinks[11], 4000, 0.05);
    // The way back reads the steps in reverse, frame 12 taking step 7 and frame 18 step 1. Step 0
    // is not used again; the last frame is set to exactly 0.
    for (int f = 12; f <= 18; ++f) EXPECT_NEAR(sinks[static_cast<std::size_t>(f)], steps[static_cast<std::size_t>(19 - f)], 0.05) << f;
    EXPECT_EQ(sinks[19], 0);
}

// Six frames have five steps but too few frames to show them: the sinks take steps 0, 1 and 4 and
// are back at 0 from the fourth frame on.
TEST(BreathTables, SixFramesStretchOntoTen) {
    const std::vector<double> steps = MakeBreathSteps(6, 4000);
    ASSERT_EQ(steps.size(), 5u);
    const std::vector<double> sinks = MakeBreathSinks(6, 4000);
    ExpectTable(sinks, {steps[0], steps[1], steps[4], 0, 0, 0}, 1e-9, "sinks");
    // A single frame has no room for movement and stays in place.
    EXPECT_TRUE(MakeBreathSinks(1, 4000) == std::vector<double>{0});
}

// The sink is depth * step / duration, so step 19 of 20 reaches 3800. The full depth comes only at
// a step equal to the duration, and any step beyond returns 0.
TEST(CloseInTables, LinearSlideNeverPinned) {
    // One object, L = 20, 200 pixels: 200 twips a frame, 3800 on the last.
    EXPECT_EQ(CloseInSink(0, 20, 4000), 0);
    EXPECT_DOUBLE_EQ(CloseInSink(19, 20, 4000), 3800);
    EXPECT_DOUBLE_EQ(CloseInSink(28, 28, 4000), 4000);
    EXPECT_EQ(CloseInSink(29, 28, 4000), 0);  // over: back in place
}

TEST(BubbleUpTables, TenFrames) {
    const BubbleUpCurve c = MakeBubbleUpCurve(10);
    ExpectTable(c.scaleX, {1.029, 1.057, 1.086, 1.114, 1.2, 1.2, 1.2, 1.2, 1.2, 1.2}, 0.0005, "fx");
    ExpectTable(c.scaleY, {1.143, 1.286, 1.429, 1.571, 2, 2, 2, 2, 2, 2}, 0.0005, "fy");
    ExpectTable(c.lift, {0.001, 0.001, 0.001, 0.001, 0.001, 0.001, 0.001, 133.333, 266.667, 400}, 0.0005, "fl");
    ExpectTable(c.alpha, {1, 1, 1, 1, 1, 1, 1, 0.667, 0.333, 0}, 0.0005, "fa");
    EXPECT_EQ(MakeBubbleUpCurve(16).alpha.size(), 16u);
}

// Each frame turns 36 degrees on from -90 while the radius of 2000 loses a tenth. Frame 0 is at
// -54 degrees and radius 1800, which gives 1058.0 and -1456.2; frame 4 is at 90 degrees and radius
// 1000, which gives 0 and 1000.
TEST(ClockTables, TenFramesSpiral) {
    const ClockCurve c = MakeClockCurve(10, ClockCircle{});
    ExpectTable(c.dx, {1058.0, 1521.7, 1331.5, 705.3, 0, -469.6, -569.7, -380.4, -117.6, 0}, 0.05, "dx");
    ExpectTable(c.dy, {-1456.2, -494.4, 432.6, 970.8, 1000, 646.4, 185.1, -123.6, -161.8, 0}, 0.05, "dy");
    ExpectTable(c.alpha, {0.1, 0.2, 0.3, 1, 1, 0.4, 0.3, 0.2, 0, 0}, 1e-12, "fa");
    // Without volution the object stays on the circle and ends at the start.
    ClockCircle round;
    round.volution = 0;
    round.times = 3;
    const ClockCurve r = MakeClockCurve(30, round);
    // With no volution the radius stays 2000 at any frame; frame 7 stands for the others.
    EXPECT_NEAR(std::hypot(r.dx[7], r.dy[7]), 2000, 1e-9);
    // Three turns from -90 degrees end at 990, the same direction as -90, so the last point is
    // straight above the centre at (0, -2000).
    EXPECT_NEAR(r.dx[29], 0, 1e-3);
    EXPECT_NEAR(r.dy[29], -2000, 1e-9);
    // Three turns over 30 frames: 36 degrees a frame.
    EXPECT_NEAR(r.dx[0], std::cos(DegreeToRadian(-90 + 36)) * 2000, 1e-9);
}

// The swept angle grows with the square of the point number: 2.5 degrees at the first of twelve,
// 90 at the sixth and 360 at the last.
TEST(CycloneTables, SweepAndFade) {
    const std::vector<double> sweep = MakeCycloneSweep(12);
    ASSERT_EQ(sweep.size(), 12u);
    for (std::size_t w = 0; w < 12; ++w) EXPECT_NEAR(sweep[w], 360.0 * (w + 1) * (w + 1) / 144, 1e-4) << w;
    // Five frames still make ten points, and the fade loses a tenth at each.
    ExpectTable(MakeCycloneFade(5), {0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 0.1, 0}, 1e-12, "fade 5");
    const std::vector<double> fade = MakeCycloneFade(12);
    ASSERT_EQ(fade.size(), 12u);
    EXPECT_NEAR(fade[11], 0, 1e-12);
}

// The angle moves by 180 / count degrees a frame, 4.5 for forty: down to -45 at frame 9, one frame
// of rest, up to 45 at frame 30, another rest, then back.
TEST(CyprinoidTables, SwayOverFortyAndTen) {
    const std::vector<double> forty = MakeSwayTable(40);
    ASSERT_EQ(forty.size(), 40u);
    EXPECT_EQ(forty[9], -45);
    EXPECT_EQ(forty[10], -45);
    EXPECT_EQ(forty[30], 45);
    EXPECT_EQ(forty[31], 45);
    EXPECT_NEAR(forty[38], 13.5, 1e-9);
    // The steady descent would give 9 here, after 13.5 at frame 38; the last frame is set to 0 so
    // that the object ends upright.
    EXPECT_EQ(forty[39], 0);
    // With steps of 18 the third point would be -54 and is held at -45. The climb then starts from
    // -45, not from the value passed over.
    ExpectTable(MakeSwayTable(10), {-18, -36, -45, -27, -9, 9, 27, 45, 45, 0}, 1e-9, "ten");
    EXPECT_EQ(MakeSwayTable(4).size(), 10u);
}

// Turn, half turn and stretch grow in equal steps to 180 degrees, 90 degrees and the given
// percentage over 100. The fade waits for two fifths of the frames, 4 of 10 or 10 of 25, and then
// falls evenly to 0.
TEST(ElongateTables, TenAndTwentyFive) {
    const StretchTables t = MakeStretchTables(10, 0, 800);
    ExpectTable(t.turn, {18, 36, 54, 72, 90, 108, 126, 144, 162, 180}, 1e-9, "turn");
    ExpectTable(t.halfTurn, {9, 18, 27, 36, 45, 54, 63, 72, 81, 90}, 1e-9, "half");
    ExpectTable(t.stretch, {0.8, 1.6, 2.4, 3.2, 4.0, 4.8, 5.6, 6.4, 7.2, 8.0}, 1e-9, "stretch");
    ExpectTable(t.fade, {1, 1, 1, 1, 0.8333, 0.6667, 0.5, 0.3333, 0.1667, 0}, 0.0001, "fade");
    const StretchTables long25 = MakeStretchTables(25, 1, 50);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(long25.fade[static_cast<std::size_t>(i)], 1) << i;
    EXPECT_NEAR(long25.fade[10], 1 - 1 / 15.0, 1e-12);
    EXPECT_EQ(long25.fade[24], 0);
    EXPECT_EQ(long25.turn[24], -180);  // mirrored
    EXPECT_EQ(long25.stretch[24], 1);  // 50 acts as 100
    // The percentage is bounded above too: 5000 ends at 28.8, not at 50.
    EXPECT_EQ(MakeStretchTables(10, 0, 5000).stretch[9], 28.8);
}

// Two halves of five points. The size first grows by 0.1 a point to 1.5, then by 0.5 to 4, and the
// fade starts only with the second half, losing a fifth a point.
TEST(GentlemanQueueTables, TenFrames) {
    const QueueTables t = MakeQueueTables(10);
    ExpectTable(t.grow, {1.1, 1.2, 1.3, 1.4, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0}, 1e-12, "grow");
    ExpectTable(t.fade, {1, 1, 1, 1, 1, 0.8, 0.6, 0.4, 0.2, 0}, 1e-12, "fade");
}

// The circle passes through the object's own place, with its centre 1200 twips to the side. Frame
// 0 is 36 degrees on: x = 1200 - 1200 * cos 36 = 229.2 and y = -1200 * sin 36 = -705.3. Frame 4 is
// the far side at 2400.
TEST(HoneybeeTables, FlightAroundTheCircle) {
    const FlightTables t = MakeFlightTables(10, FlightCircle{});
    ASSERT_EQ(t.x.size(), 10u);
    EXPECT_NEAR(t.x[0], 229.2, 0.05);
    EXPECT_NEAR(t.y[0], -705.3, 0.05);
    EXPECT_NEAR(t.x[4], 2400, 1e-3);
    EXPECT_NEAR(t.y[4], 0, 1e-3);
    EXPECT_NEAR(t.x[8], 229.2, 0.05);
    EXPECT_NEAR(t.y[8], 705.3, 0.05);
    // Exactly 0, not merely near it, so the object lands on its own place without a rounding rest.
    EXPECT_EQ(t.x[9], 0);
    EXPECT_EQ(t.y[9], 0);
    // The other side, starting towards positive y.
    const FlightTables left = MakeFlightTables(10, FlightCircle{60, 0, 0});
    EXPECT_NEAR(left.x[0], -229.2, 0.05);
    EXPECT_NEAR(left.y[0], 705.3, 0.05);
    // The radius is in pixels, at 20 twips each: the far side of 2880 is 2 * 2880 * 20 = 115200.
    EXPECT_NEAR(MakeFlightTables(10, FlightCircle{2880, 0, 4}).x[4], 115200, 1e-3);
}

// The scale is the cosine of the angle, written as sin(angle + 90): 36 degrees gives sin 126 =
// 0.809, and half a turn gives -1, the mirrored object. The last point is set to 0 and 1 in place
// of 360 degrees.
TEST(MixRoundTables, TurnsEndNeutral) {
    const TurnTables t = MakeTurnTables(10, 0, 1);
    ASSERT_EQ(t.angle.size(), 10u);
    EXPECT_NEAR(t.angle[0], 36, 1e-12);
    EXPECT_NEAR(t.scale[0], std::sin(DegreeToRadian(126)), 1e-12);
    EXPECT_NEAR(t.scale[4], -1, 1e-12);
    EXPECT_EQ(t.angle[9], 0);
    EXPECT_EQ(t.scale[9], 1);
    const TurnTables back = MakeTurnTables(20, 1, 3);
    // Three turns over 20 frames are 3 * 360 / 20 = 54 degrees a frame, negative for direction 1.
    EXPECT_NEAR(back.angle[0], -54, 1e-12);
    // The cosine is even, up to the pack's pi in sin(angle + 90).
    EXPECT_NEAR(back.scale[0], MakeTurnTables(20, 0, 3).scale[0], 1e-6);
}

}  // namespace

// ------------------------------------------------ the pack's second half

namespace {

// Checks delay = length * gap / (count + 1) and duration = length - count * delay. For four
// objects over 10 frames with gap 0.8 that is 8 / 5 = 1.6 and 10 - 6.4 = 3.6. A single object gets
// no delay, whatever the gap.
TEST(StaggeredSchedule, DelayDurationAndStartsForCountsLengthsAndGaps) {
    struct Case {
        int count;
        long length;
        double gap;
        double delay;
        double duration;
        std::vector<long> starts;  // the offset where each rank starts
    };
    const Case cases[] = {
        {1, 24, 0.8, 0, 24, {0}},              // one object: the whole range
        {1, 1, 0.4, 0, 1, {0}},                // a range of one frame
        {2, 30, 0.5, 5, 20, {5, 10}},          // the smallest gap of the ×0.1 + 0.5 effects
        {3, 24, 0.4, 2.4, 16.8, {2, 4, 7}},    // trunc of 2.4, 4.8, 7.2
        {2, 24, 0.7, 5.6, 12.8, {5, 11}},
        {4, 10, 0.8, 1.6, 3.6, {1, 3, 4, 6}},  // a duration below ten
        {5, 12, 0, 0, 12, {0, 0, 0, 0, 0}},    // no gap: all at once
    };
    for (const Case& c : cases) {
        const FrameTable table = MakeTable(std::vector<int>(static_cast<std::size_t>(c.length), c.count));
        const StaggeredSchedule schedule(table, c.length, c.gap, 0);
        const StaggerFrame frame = schedule.Frame(0);
        EXPECT_NEAR(frame.delay, c.delay, 1e-12) << c.count << " " << c.length;
        EXPECT_NEAR(frame.objectDuration, c.duration, 1e-12) << c.count << " " << c.length;
        const auto turns = schedule.Turns(frame);
        ASSERT_EQ(turns.size(), c.starts.size());
        for (std::size_t r = 0; r < turns.size(); ++r) {
            // The place counts from 0 and the rank from 1, so even the first object waits one
            // delay before it starts.
            EXPECT_EQ(turns[r].place, r);
            // The step at offset 0 is minus the rank's start.
            EXPECT_EQ(-turns[r].step, c.starts[r]) << c.count << " " << c.length << " rank " << r + 1;
        }
    }
}

// Both halves are twelve points long. The stretch climbs by 4 / 12 a point to 4 while the alpha
// falls to 0.2, then both return, the alpha by 0.8 / 12 a point: 0.2667 at frame 12.
TEST(PlectrumTables, StretchesToFiveAndBack) {
    const PlectrumCurves c = MakePlectrumCurves(24);
    ASSERT_EQ(c.stretch.size(), 24u);
    EXPECT_EQ(c.stretch[11], 4);
    EXPECT_EQ(c.alpha[11], 0.2);
    EXPECT_NEAR(c.stretch[0], 4 / 12.0, 1e-12);
    EXPECT_NEAR(c.alpha[12], 1 / 12.0 * 0.8 + 0.2, 1e-12);
    EXPECT_EQ(c.stretch[23], 0);
    EXPECT_EQ(c.alpha[23], 1);
    // Three frames still get a curve of ten points.
    EXPECT_EQ(MakePlectrumCurves(3).alpha.size(), 10u);
}

// The object moves in a straight line to an apex 4000 above its row on the middle column, and
// shrinks evenly on the way. Step 5 of 20 has risen 5 * 4000 / 20 = 1000 and has scale 1 - 5 / 20
// = 0.75.
TEST(PyramidCaptionPlaces, RiseToTheApexAndStayThere) {
    // One object on the middle column: straight up, no slant.
    const PyramidPlace up = MakePyramidPlace(100, 500, 100, 4000, 20, 5);
    EXPECT_EQ(up.x, 100);
    EXPECT_EQ(up.y, 500 - 5 * 200);
    EXPECT_EQ(up.scale, 0.75);
    EXPECT_EQ(up.shear, 0);
    // Left and right of the middle lean in opposite directions, towards it.
    const PyramidPlace left = MakePyramidPlace(-3000, 0, 0, 4000, 20, 0);
    const PyramidPlace right = MakePyramidPlace(3000, 0, 0, 4000, 20, 0);
    // The slant is the sideways distance over the length of the way to the apex: 3000 and 4000
    // make a way of 5000, hence 0.6.
    EXPECT_NEAR(left.shear, -3000 / 5000.0, 1e-6);
    EXPECT_NEAR(right.shear, 3000 / 5000.0, 1e-6);
    // Half way the point is on the line to the apex.
    EXPECT_NEAR(MakePyramidPlace(-3000, 0, 0, 4000, 20, 10).x, -1500, 1e-9);
    // Past its span an object stays at the apex, neither mirrored nor growing.
    for (long step : {20L, 21L, 35L}) {
        const PyramidPlace over = MakePyramidPlace(-3000, 0, 0, 4000, 20, step);
        EXPECT_EQ(over.scale, 0) << step;
        EXPECT_EQ(over.x, 0) << step;
        EXPECT_EQ(over.y, -4000) << step;
    }
    // A short span stretches the step onto ten before it is held.
    EXPECT_NEAR(MakePyramidPlace(0, 0, 0, 4000, 5, 1).scale, 0.6, 1e-12);
    EXPECT_EQ(MakePyramidPlace(0, 0, 0, 4000, 5, 3).scale, 0);
}

// Each hop takes ten of the twenty frames and carries the object 1200 twips, twice 30 pixels. Its
// top is 70 pixels, or 1400 twips, up, which is negative y. The alpha is still 1 after the first
// hop and 0 after the second.
TEST(RabbitTables, TwoHopsRightAndLeft) {
    RabbitHop hop;  // 70 and 30 pixels, to the right
    const RabbitCurves r = MakeRabbitCurves(20, hop);
    ASSERT_EQ(r.dx.size(), 20u);
    EXPECT_EQ(r.dx[9], 1200);
    EXPECT_EQ(r.dy[9], 0);
    EXPECT_EQ(r.turn[9], 180);
    EXPECT_EQ(r.alpha[9], 1);
    EXPECT_NEAR(r.dy[4], 1400 * std::sin(DegreeToRadian(270)), 1e-9);  // the top of the first hop
    EXPECT_NEAR(r.dx[4], 600, 1e-3);
    EXPECT_EQ(r.dx[19], 2400);
    EXPECT_EQ(r.alpha[19], 0);
    // A hop to the right turns by +180 degrees and ends at 360; to the left the two hops end at 0.
    // The height is the same for both.
    EXPECT_NEAR(r.turn[19], 360, 1e-12);
    hop.right = false;
    const RabbitCurves l = MakeRabbitCurves(20, hop);
    EXPECT_EQ(l.dx[9], -1200);
    EXPECT_EQ(l.dx[19], -2400);
    EXPECT_NEAR(l.turn[19], 0, 1e-12);
    EXPECT_NEAR(l.dy[4], -1400, 1e-3);
}

// The path has one leg more than it has turns, and y changes direction at each turn. Sideways it
// moves 200 twips a frame, 4000 over 20 frames, whatever the number of turns.
TEST(RefractionTables, ZigZagEndsOnTheRightLine) {
    RefractionPath path;
    path.turns = 1;  // one climb, one descent
    const RefractionCurves one = MakeRefractionCurves(20, path);
    ASSERT_EQ(one.dx.size(), 20u);
    EXPECT_NEAR(one.dx[19], 4000, 1e-9);
    EXPECT_EQ(one.dy[19], 0);
    EXPECT_NEAR(one.dy[9], -2000, 1e-9);  // the turning point
    EXPECT_NEAR(one.dx[9], 2000, 1e-9);
    path.turns = 2;
    const RefractionCurves two = MakeRefractionCurves(20, path);
    // Two turns make three legs, up, down and up again, so the path ends at the height of a
    // turning point and not on the starting line.
    EXPECT_EQ(two.dy[19], -2000);
    // Fade in over a fifth, out over the last fifth.
    ExpectTable({one.alpha.begin(), one.alpha.begin() + 5}, {0.25, 0.5, 0.75, 1, 1}, 1e-12, "in");
    ExpectTable({one.alpha.begin() + 15, one.alpha.end()}, {1, 0.75, 0.5, 0.25, 0}, 1e-12, "out");
    path.right = false;
    const RefractionCurves left = MakeRefractionCurves(20, path);
    EXPECT_NEAR(left.dx[19], -4000, 1e-9);
    // Left without the left-hand angles ("MoveDirection" 1 to 3) is turned
    // half a turn against the path.
    path.leftAngles = true;
    const RefractionCurves own = MakeRefractionCurves(20, path);
    // Two turns are still set, so point 0 lies on the first of three legs and point 15 on the
    // last; the half turn applies to both.
    EXPECT_NEAR(left.angle[0] - own.angle[0], 180, 1e-9);
    EXPECT_NEAR(left.angle[15] - own.angle[15], 180, 1e-9);
}

// Loses a tenth a point, but the last is 0.001 where the even fall would reach 0, so the height
// never becomes exactly zero.
TEST(RoadRollerTables, FlattensToAlmostNothing) {
    ExpectTable(MakeSquashCurve(10), {0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 0.1, 0.001}, 1e-12, "ten");
    EXPECT_EQ(MakeSquashCurve(4).size(), 10u);
}

// Two dips of ten points that each end exactly at 0. The first goes twice the given depth, 2400,
// and the second once, 1200; a negative depth turns both over.
TEST(SeaMewTables, TwoDips) {
    const std::vector<double> dip = MakeDipCurve(20, 1200);
    ASSERT_EQ(dip.size(), 20u);
    EXPECT_NEAR(dip[4], 2400, 1e-3);
    EXPECT_EQ(dip[9], 0);
    EXPECT_NEAR(dip[14], 1200, 1e-3);
    EXPECT_EQ(dip[19], 0);
    EXPECT_NEAR(MakeDipCurve(20, -1200)[4], -2400, 1e-3);
}

// Slot 6 of the main curves rises from 0.2 to 1 over two fifths of the turn, 9.6 points, holds,
// and falls over another 9.6: the first point is 0.8 / 9.6 + 0.2 = 0.2833.
TEST(SimpleMatrixTables, MainSweepAndBurstOverTwentyFour) {
    const MatrixRoleCurves main = MakeMatrixMainCurves(24);
    ASSERT_EQ(main[6].size(), 24u);
    EXPECT_NEAR(main[6][0], 1 / 9.6 * 0.8 + 0.2, 1e-12);
    for (int g = 9; g <= 14; ++g) EXPECT_EQ(main[6][static_cast<std::size_t>(g)], 1) << g;
    EXPECT_NEAR(main[6][16], 1 - 2 / 9.6, 1e-12);
    // The fall alone would leave 1 - 9 / 9.6 = 0.0625 here; the last point is set to 0.
    EXPECT_EQ(main[6][23], 0);
    EXPECT_EQ(main[0][5], 0.001);
    const MatrixRoleCurves sweep = MakeMatrixSweepCurves(24, 3000);
    EXPECT_EQ(sweep[5][0], -3000);
    EXPECT_NEAR(sweep[5][1], -2750, 1e-9);
    EXPECT_NEAR(MakeMatrixSweepCurves(25, 3000)[6][6], 0.448, 1e-12);
    const MatrixRoleCurves burst = MakeMatrixBurstCurves(24);
    // The burst lives on points 12 to 16 only. It grows by 3 / 4.8 = 0.625 a point to 3.125, while
    // the points on either side hold 0.001.
    for (int g = 12; g <= 16; ++g)
        EXPECT_NEAR(burst[0][static_cast<std::size_t>(g)], 3 * (g - 11) / 4.8, 1e-12) << g;
    EXPECT_EQ(burst[0][11], 0.001);
    EXPECT_EQ(burst[0][17], 0.001);
    EXPECT_EQ(burst[6][16], 0);
    // A short turn: the burst keeps ten points, the object only its own.
    EXPECT_EQ(MakeMatrixBurstCurves(6)[6].size(), 10u);
    EXPECT_EQ(MakeMatrixMainCurves(6)[6].size(), 6u);
    // A duration below one frame still gives one point, so the curve is never empty.
    EXPECT_EQ(MakeMatrixMainCurves(0.4)[6].size(), 1u);
}

// Each point moves 90 / 24 = 3.75 degrees along a quarter circle of radius 1000: x = -1000 * sin
// 3.75 = -65.4 and y = -1000 * cos 3.75 = -997.9. The turn in slot 2 runs from 86.25 towards 0,
// and the scale in slot 1 from 3 down to 1, first 3 - 2 / 24 = 2.9167.
TEST(SlideFastenerTables, QuarterCirclesIntoTheCentre) {
    const FastenerCurves upper = MakeFastenerCurves(24, 1000, true);
    const FastenerCurves lower = MakeFastenerCurves(24, 1000, false);
    ASSERT_EQ(upper[6].size(), 24u);
    EXPECT_NEAR(upper[4][0], -65.4, 0.05);
    EXPECT_NEAR(upper[5][0], -997.9, 0.05);
    EXPECT_NEAR(upper[2][0], 86.25, 1e-9);
    EXPECT_NEAR(upper[1][0], 2.9167, 1e-4);
    EXPECT_NEAR(upper[6][0], 0.0417, 1e-4);
    EXPECT_NEAR(lower[5][0], 997.9, 0.05);
    // The lower half mirrors y and turns the other way round, from 270 + 3.75.
    EXPECT_NEAR(lower[2][0], 273.75, 1e-9);
    EXPECT_NEAR(upper[4][11], -707.1, 0.05);
    EXPECT_NEAR(upper[5][11], -707.1, 0.05);
    EXPECT_NEAR(upper[2][11], 45, 1e-9);
    EXPECT_NEAR(upper[4][23], -1000, 1e-9);
    EXPECT_NEAR(upper[5][23], 0, 1e-4);
    EXPECT_EQ(upper[1][23], 1);
    EXPECT_EQ(upper[6][23], 1);
    EXPECT_EQ(MakeFastenerCurves(5, 0, true)[6].size(), 10u);
}

// The fade in takes a tenth of the turn, 2.4 points here, so the third point is 3 / 2.4 = 1.25.
// The test fixes that value above 1: it is not cut.
TEST(SolidRotationTables, FadeAndPlaces) {
    const std::vector<double> fade = MakeSolidRotationFade(24);
    ASSERT_EQ(fade.size(), 24u);
    EXPECT_NEAR(fade[0], 1 / 2.4, 1e-12);
    EXPECT_NEAR(fade[2], 1.25, 1e-12);
    EXPECT_EQ(fade[12], 1);
    EXPECT_EQ(fade[23], 0);
    ExpectTable(MakeSolidRotationFade(5), {1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, 1e-12, "five");
    Ellipse e;
    e.startAngle = 0;
    EXPECT_EQ(EllipseAngle(e, 12, 24), 180);
    // The angle is start + point * 360 / duration, so point 23 of 24 is at 345 and the full circle
    // is not closed.
    EXPECT_EQ(EllipseAngle(e, 23, 24), 345);
    // A short turn passes the sweep: point 9 of a five-frame turn.
    EXPECT_EQ(EllipseAngle(e, 9, 5), 648);
    e.anticlockwise = true;
    e.startAngle = -90;
    // Anticlockwise subtracts the sweep: -90 - 6 * 15 = -180.
    EXPECT_EQ(EllipseAngle(e, 6, 24), -180);
}

// The width is squeezed over two fifths of the turn, 9.6 points, then the height over the other
// 14.4 while the width grows. The first width is 1 - 0.8 / 9.6 = 0.9167.
TEST(SpaceContortTables, SqueezeThenWiden) {
    const ContortCurves c = MakeContortCurves(24, 4, 200);
    ASSERT_EQ(c.width.size(), 24u);
    EXPECT_NEAR(c.width[0], 1 - 0.8 / 9.6, 1e-12);
    // The even fall would reach 0.1667 at the tenth point; the width is held at 0.2.
    EXPECT_EQ(c.width[9], 0.2);
    EXPECT_EQ(c.shift[9], 0.001);
    EXPECT_NEAR(c.height[10], 1 - 0.8 / 14.4, 1e-12);
    // The last width is the given amount plus 0.8: 4 gives 4.8, and 0 gives the 0.8 checked at the
    // end.
    EXPECT_EQ(c.width[23], 4.8);
    EXPECT_EQ(c.height[23], 0.2);
    EXPECT_EQ(c.alpha[23], 0);
    EXPECT_EQ(c.shift[23], 200);
    const ContortCurves ten = MakeContortCurves(6, 0, 0);
    ExpectTable({ten.width.begin(), ten.width.begin() + 4}, {0.8, 0.6, 0.4, 0.2}, 1e-12, "squeeze");
    EXPECT_EQ(ten.width[9], 0.8);
}

TEST(TensilityTables, OutAndBack) {
    std::vector<double> steps;
    // An acceleration of -100 slows the steps to a stop at the full distance: 3000 * (1 -
    // (11/12)^2) = 479.17, then 3000 * (1 - (10/12)^2) = 916.67.
    MakeAcceleratedSteps(&steps, 12, 3000, -100);
    EXPECT_NEAR(steps[0], 479.17, 0.01);
    EXPECT_NEAR(steps[1], 916.67, 0.01);
    EXPECT_NEAR(steps[11], 3000, 0.01);
    // 24 frames: out over 0 … 11, held at 12 and 13, back through 10 … 2.
    std::vector<long> expected;
    for (long i = 0; i <= 11; ++i) expected.push_back(i);
    expected.push_back(11);
    expected.push_back(11);
    for (long i = 10; i >= 2; --i) expected.push_back(i);
    expected.push_back(-1);
    for (long f = 0; f < 24; ++f) EXPECT_EQ(TensilityStep(f, 24, 12), expected[static_cast<std::size_t>(f)]) << f;
    // One frame more lets the way back reach step 1 as well; the last frame is -1 in both lengths.
    EXPECT_EQ(TensilityStep(23, 25, 12), 1);
    EXPECT_EQ(TensilityStep(24, 25, 12), -1);
    // Six frames jump from step 1 to the outermost step 4 and are in place again from the fourth
    // frame on.
    const long six[] = {0, 1, 4, -1, -1, -1};
    for (long f = 0; f < 6; ++f) EXPECT_EQ(TensilityStep(f, 6, 5), six[f]) << f;
    EXPECT_EQ(TensilityStep(0, 2, 5), 0);
    EXPECT_EQ(TensilityStep(1, 2, 5), -1);
    const int directions[] = {-270, -180, -90, 0, 90};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(TensilityDirection(i, 5), directions[i]);
    // The full circle is divided by count - 1 and cut to whole degrees: 360 / 7 gives 51. With
    // five objects that is 90 a step, so the first and the last point the same way. A single
    // object takes the start, -270.
    EXPECT_EQ(TensilityDirection(1, 8), 51 - 270);
    EXPECT_EQ(TensilityDirection(0, 1), -270);
}

// The skew moves by 240 / 24 = 10 degrees a point between 60 and -60 and stays one extra point at
// each end. The last point is 0, where the even climb would give -20.
TEST(Wave3DTables, TriangleSkewAndLoop) {
    const WaveCurves w = MakeWaveCurves(24);
    const std::vector<double> skew = {10,  20,  30,  40,  50,  60,  60,  50,  40,  30,  20,  10,
                                      0,   -10, -20, -30, -40, -50, -60, -60, -50, -40, -30, 0};
    ExpectTable(w.skew, skew, 1e-9, "skew");
    // The checked points fit an ellipse 600 wide and 400 high at 15 degrees a point: 90 degrees at
    // point 6, the far side at 12, and 270 degrees at 18.
    EXPECT_NEAR(w.dx[6], 300, 1e-3);
    EXPECT_NEAR(w.dy[6], -200, 1e-3);
    EXPECT_NEAR(w.dx[12], 600, 1e-9);
    EXPECT_NEAR(w.dy[18], 200, 1e-3);
    EXPECT_EQ(w.dx[23], 0);
    // Ten points make steps of 24, so the third would be 72 and is held at 60 before the way down
    // starts from there.
    ExpectTable(MakeWaveCurves(7).skew, {24, 48, 60, 36, 12, -12, -36, -60, -60, 0}, 1e-9, "ten");
}

// The shift grows by the given speed at each point, 24 * 60 = 1440 at the end, and the alpha falls
// evenly to 0. Five frames still make ten points, so the shift there runs to 10 * -60 = -600.
TEST(WindTables, DriftFadeAndSpeeds) {
    const WindCurves c = MakeWindCurves(24, 60);
    ASSERT_EQ(c.shift.size(), 24u);
    EXPECT_EQ(c.shift[0], 60);
    EXPECT_EQ(c.shift[23], 1440);
    EXPECT_NEAR(c.alpha[0], 23 / 24.0, 1e-12);
    EXPECT_EQ(c.alpha[23], 0);
    const WindCurves five = MakeWindCurves(5, -60);
    ExpectTable(five.alpha, {0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 0.1, 0}, 1e-12, "alpha");
    EXPECT_EQ(five.shift[9], -600);
    // Five draws a place, magnitude before sign, x before y before scale.
    EffectSrand(7);
    const std::vector<WindSpeeds> speeds = DrawWindSpeeds(2, 8, 3, 5);
    // The same seed again replays the same sequence, so the loop below must draw in exactly the
    // order DrawWindSpeeds does; one draw more or less would shift every later value.
    EffectSrand(7);
    for (const WindSpeeds& s : speeds) {
        // The remainder is by the limit plus one, so a limit of 8 gives 0 to 8, the limit
        // included. The magnitude is drawn in a statement of its own, before the sign.
        const int x = EffectRand() % 9;
        EXPECT_EQ(s.x, EffectRand() % 2 ? x : -x);
        const int y = EffectRand() % 4;
        EXPECT_EQ(s.y, EffectRand() % 2 ? y : -y);
        // The scale has no sign draw: it runs from 0 down to -5.
        EXPECT_EQ(s.scale, -(EffectRand() % 6));
    }
}

}  // namespace
