#pragma once
// Sine and cosine of whole degrees in 16.16 fixed point (65536 = 1.0).
//
// The values come from one quarter-wave table, so that rotations computed by
// the stage editor, the renderer and saved documents all land on the same
// twips. The table is part of the saved-document contract: do not replace it
// with a library sine.

#include <cstdint>

// sin(angle degrees) in 16.16. The angle is reduced with the C remainder by
// 360; a negative angle gives the negated value of its absolute angle.
int32_t FixedSinDeg(int angle);
// cos(angle degrees) in 16.16: FixedSinDeg(90 - angle).
int32_t FixedCosDeg(int angle);
