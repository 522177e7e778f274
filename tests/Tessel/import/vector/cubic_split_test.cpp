/*
 * Checks the integer split of one cubic curve into four quadratic pieces. The result is twelve
 * points, three for each piece: start, control and end. The tests compare exact coordinates, so
 * the rounding of every division is part of what they fix, and they also cover the joints between
 * pieces and extreme input values.
 */
#include "Tessel/import/vector/cubic_split.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct SplitCase {
    PathPoint in[4];
    std::vector<PathPoint> controlsAndEnds;  // eight points: control, end of each piece
};

TEST(CubicSplit, GivesTheFourPiecesAtQuarters) {
    const SplitCase cases[] = {
        {{{0, 0}, {0, 64}, {64, 64}, {64, 0}},
         {{0, 24}, {10, 36}, {20, 48}, {32, 48}, {44, 48}, {54, 36}, {64, 24}, {64, 0}}},
        // Shifts round toward minus infinity: (-3) >> 3 is -1.
        {{{0, 0}, {-1, 0}, {0, 0}, {0, 0}}, {{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {0, 0}, {0, 0}}},
        // Odd coordinates: every division truncates downward.
        {{{1, 1}, {2, 3}, {5, 7}, {11, 13}},
         {{1, 1}, {2, 2}, {2, 4}, {4, 5}, {5, 7}, {7, 8}, {8, 10}, {11, 13}}},
    };
    for (const SplitCase& c : cases) {
        PathPoint out[12];
        SplitCubicToQuads(c.in, out);
        EXPECT_EQ(out[0], c.in[0]);
        // Piece k occupies out[3k] to out[3k + 2], while the expected list leaves out the starts
        // and holds only two points per piece.
        for (int piece = 0; piece < 4; ++piece) {
            EXPECT_EQ(out[3 * piece + 1], c.controlsAndEnds[2 * piece]) << "piece " << piece;
            EXPECT_EQ(out[3 * piece + 2], c.controlsAndEnds[2 * piece + 1]) << "piece " << piece;
            if (piece > 0) {
                // A piece starts exactly where the one before it ended, so rounding cannot open a
                // gap.
                EXPECT_EQ(out[3 * piece], out[3 * piece - 1]);
            }
        }
        EXPECT_EQ(out[11], c.in[3]);
    }
}

TEST(CubicSplit, CurvedEdgesOfTheDocumentedCurve) {
    const PathPoint in[4] = {{0, 0}, {0, 64}, {64, 64}, {64, 0}};
    PathPoint out[12];
    SplitCubicToQuads(in, out);
    // Each row holds the control relative to the piece's start, then the end relative to the
    // control. The first piece has control (0, 24) and end (10, 36), which gives 0, 24, 10, 12.
    const int expected[4][4] = {{0, 24, 10, 12}, {10, 12, 12, 0}, {12, 0, 10, -12}, {10, -12, 0, -24}};
    PathPoint current = in[0];
    for (int i = 0; i < 4; ++i) {
        const PathPoint control = out[3 * i + 1], end = out[3 * i + 2];
        EXPECT_EQ(control.x - current.x, expected[i][0]);
        EXPECT_EQ(control.y - current.y, expected[i][1]);
        EXPECT_EQ(end.x - control.x, expected[i][2]);
        EXPECT_EQ(end.y - control.y, expected[i][3]);
        current = end;
    }
}

TEST(CubicSplit, HugeCoordinatesStayDefined) {
    // Weighted sums of these values exceed 32 bits, so the intermediate arithmetic has to be
    // wider.
    const PathPoint in[4] = {{INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}, {0, 0}};
    PathPoint out[12];
    SplitCubicToQuads(in, out);
    EXPECT_EQ(out[11], in[3]);
    EXPECT_EQ(out[1].x, INT32_MAX);  // (5 P0 + 3 P1) / 8 of equal values
}

}  // namespace
