#pragma once
// Numeric routines that every effect of the pack shares: angle conversion
// with the pack's own value of pi, matrix decomposition into scales and
// axis angles, the "Order" sequences in which the objects of a frame are
// animated, and cumulative distances of a uniformly accelerated motion.

#include <cstdint>
#include <vector>

// The pack's pi, seven decimals; the effects' numbers depend on it.
inline constexpr double kEffectPi = 3.1415926;

double DegreeToRadian(double degrees);
double RadianToDegree(double radians);

// The four linear terms (a, b: image of the x axis; c, d: image of the y
// axis) to two scales and two axis angles in degrees.
void DecomposeMatrix(double a, double b, double c, double d, double* scaleX, double* scaleY, double* rotateX,
                     double* rotateY);
// Moves an arc-tangent angle into the quadrant of (x, y); single precision.
float AdjustQuadrant(float angle, float y, float x);

// The clock that seeds the random order: seconds, low 32 bits.
using EffectClock = std::uint32_t (*)();

// Appends count indices in the sequence that `order` selects (0 ascending,
// 1 descending, 2 random, 5 ends to middle, 6 middle to ends, others
// nothing). 0 without a list, else 1. The random order reads the clock
// given, the system's when null.
int MakeOrder(int count, int order, std::vector<std::int32_t>* list, EffectClock clock = nullptr);
// Appends count cumulative distances reaching total; 0 when count is 0.
int MakeAcceleratedSteps(std::vector<double>* steps, int count, double total, int percent);

// The run-time library's pseudo-random generator: a linear congruential
// generator with per-thread state (seed 1 on a new thread).
void EffectSrand(std::uint32_t seed);
// 0 to 32767.
int EffectRand();

// The order counter, 19 when the library loads; for tests.
void SetOrderCounter(std::int32_t value);
