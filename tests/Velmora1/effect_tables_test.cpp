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
#include "Velmora1/staggered.h"

namespace {

void ExpectTable(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance,
                 const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " " << i;
}

// A table of `count` frames holding `objects[k]` records in frame k.
FrameTable MakeTable(const std::vector<int>& objects) {
    FrameTable table;
    for (int n : objects) table.emplace_back(static_cast<std::size_t>(n));
    return table;
}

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
        EXPECT_EQ(turns[static_cast<std::size_t>(r)].step, 10 - 4 * (r + 1));
    }
    EXPECT_TRUE(schedule.Frame(39).last);
    // One object: no delay, the whole range.
    const FrameTable single = MakeTable({1, 1, 1});
    const StaggerFrame alone = StaggeredSchedule(single, 3, 0.8, 0).Frame(1);
    EXPECT_EQ(alone.delay, 0);
    EXPECT_EQ(alone.objectDuration, 3);
}

TEST(StaggeredSchedule, SkipsIndexesAFrameDoesNotHave) {
    // The order is made for four objects; a frame of two passes 3 and 2
    // over without counting them.
    const FrameTable table = MakeTable({4, 2});
    const StaggeredSchedule schedule(table, 2, 0, 1);
    EXPECT_EQ(schedule.Order(), (std::vector<std::int32_t>{3, 2, 1, 0}));
    const auto turns = schedule.Turns(schedule.Frame(1));
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_EQ(turns[0].object, 1u);
    EXPECT_EQ(turns[0].rank, 1);
    EXPECT_EQ(turns[1].object, 0u);
    EXPECT_TRUE(StaggeredSchedule(table, 2, 0, 3).Turns(schedule.Frame(0)).empty());
}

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
        const std::size_t points = CurvePointCount(c.duration);
        EXPECT_EQ(StaggeredSchedule::CurvePoint(frame, c.step, points), c.expected)
            << c.count << " " << c.duration << " " << c.step;
    }
    EXPECT_EQ(CurvePointCount(3), 10u);
    EXPECT_EQ(CurvePointCount(28.5), 29u);
}

TEST(BreathTables, TwentyFramesSinkHoldAndRise) {
    const double k = 4000;
    std::vector<double> steps;
    for (int i = 1; i <= 9; ++i) steps.push_back(k * (1 - (1 - i / 9.0) * (1 - i / 9.0)));
    ExpectTable(MakeBreathSteps(20, k), steps, 0.05, "steps");
    const std::vector<double> sinks = MakeBreathSinks(20, k);
    ASSERT_EQ(sinks.size(), 20u);
    for (int f = 0; f <= 8; ++f) EXPECT_NEAR(sinks[static_cast<std::size_t>(f)], steps[static_cast<std::size_t>(f)], 0.05) << f;
    EXPECT_NEAR(sinks[9], steps[8], 0.05);
    EXPECT_NEAR(sinks[10], 4000, 0.05);
    EXPECT_NEAR(sinks[11], 4000, 0.05);
    for (int f = 12; f <= 18; ++f) EXPECT_NEAR(sinks[static_cast<std::size_t>(f)], steps[static_cast<std::size_t>(19 - f)], 0.05) << f;
    EXPECT_EQ(sinks[19], 0);
}

TEST(BreathTables, SixFramesStretchOntoTen) {
    const std::vector<double> steps = MakeBreathSteps(6, 4000);
    ASSERT_EQ(steps.size(), 5u);
    const std::vector<double> sinks = MakeBreathSinks(6, 4000);
    ExpectTable(sinks, {steps[0], steps[1], steps[4], 0, 0, 0}, 1e-9, "sinks");
    EXPECT_TRUE(MakeBreathSinks(1, 4000) == std::vector<double>{0});
}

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
    EXPECT_NEAR(std::hypot(r.dx[7], r.dy[7]), 2000, 1e-9);
    EXPECT_NEAR(r.dx[29], 0, 1e-3);
    EXPECT_NEAR(r.dy[29], -2000, 1e-9);
    // Three turns over 30 frames: 36 degrees a frame.
    EXPECT_NEAR(r.dx[0], std::cos(DegreeToRadian(-90 + 36)) * 2000, 1e-9);
}

TEST(CycloneTables, SweepAndFade) {
    const std::vector<double> sweep = MakeCycloneSweep(12);
    ASSERT_EQ(sweep.size(), 12u);
    for (std::size_t w = 0; w < 12; ++w) EXPECT_NEAR(sweep[w], 360.0 * (w + 1) * (w + 1) / 144, 1e-4) << w;
    ExpectTable(MakeCycloneFade(5), {0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 0.1, 0}, 1e-12, "fade 5");
    const std::vector<double> fade = MakeCycloneFade(12);
    ASSERT_EQ(fade.size(), 12u);
    EXPECT_NEAR(fade[11], 0, 1e-12);
}

TEST(CyprinoidTables, SwayOverFortyAndTen) {
    const std::vector<double> forty = MakeSwayTable(40);
    ASSERT_EQ(forty.size(), 40u);
    EXPECT_EQ(forty[9], -45);
    EXPECT_EQ(forty[10], -45);
    EXPECT_EQ(forty[30], 45);
    EXPECT_EQ(forty[31], 45);
    EXPECT_NEAR(forty[38], 13.5, 1e-9);
    EXPECT_EQ(forty[39], 0);
    ExpectTable(MakeSwayTable(10), {-18, -36, -45, -27, -9, 9, 27, 45, 45, 0}, 1e-9, "ten");
    EXPECT_EQ(MakeSwayTable(4).size(), 10u);
}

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
    EXPECT_EQ(MakeStretchTables(10, 0, 5000).stretch[9], 28.8);
}

TEST(GentlemanQueueTables, TenFrames) {
    const QueueTables t = MakeQueueTables(10);
    ExpectTable(t.grow, {1.1, 1.2, 1.3, 1.4, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0}, 1e-12, "grow");
    ExpectTable(t.fade, {1, 1, 1, 1, 1, 0.8, 0.6, 0.4, 0.2, 0}, 1e-12, "fade");
}

TEST(HoneybeeTables, FlightAroundTheCircle) {
    const FlightTables t = MakeFlightTables(10, FlightCircle{});
    ASSERT_EQ(t.x.size(), 10u);
    EXPECT_NEAR(t.x[0], 229.2, 0.05);
    EXPECT_NEAR(t.y[0], -705.3, 0.05);
    EXPECT_NEAR(t.x[4], 2400, 1e-3);
    EXPECT_NEAR(t.y[4], 0, 1e-3);
    EXPECT_NEAR(t.x[8], 229.2, 0.05);
    EXPECT_NEAR(t.y[8], 705.3, 0.05);
    EXPECT_EQ(t.x[9], 0);
    EXPECT_EQ(t.y[9], 0);
    // The other side, starting towards positive y.
    const FlightTables left = MakeFlightTables(10, FlightCircle{60, 0, 0});
    EXPECT_NEAR(left.x[0], -229.2, 0.05);
    EXPECT_NEAR(left.y[0], 705.3, 0.05);
    EXPECT_NEAR(MakeFlightTables(10, FlightCircle{2880, 0, 4}).x[4], 115200, 1e-3);
}

TEST(MixRoundTables, TurnsEndNeutral) {
    const TurnTables t = MakeTurnTables(10, 0, 1);
    ASSERT_EQ(t.angle.size(), 10u);
    EXPECT_NEAR(t.angle[0], 36, 1e-12);
    EXPECT_NEAR(t.scale[0], std::sin(DegreeToRadian(126)), 1e-12);
    EXPECT_NEAR(t.scale[4], -1, 1e-12);
    EXPECT_EQ(t.angle[9], 0);
    EXPECT_EQ(t.scale[9], 1);
    const TurnTables back = MakeTurnTables(20, 1, 3);
    EXPECT_NEAR(back.angle[0], -54, 1e-12);
    // The cosine is even, up to the pack's pi in sin(angle + 90).
    EXPECT_NEAR(back.scale[0], MakeTurnTables(20, 0, 3).scale[0], 1e-6);
}

}  // namespace
