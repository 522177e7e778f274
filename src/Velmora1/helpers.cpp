/*
 * Supplies angle conversion, matrix decomposition, object orders and accelerated distances to the
 * effects. The random order is the part with lasting state: a counter shared by all threads and
 * the clock choose a seed, and the generator's state is kept per thread. The two list builders
 * append to the caller's vector and leave earlier entries in place.
 */
#include "Velmora1/helpers.h"

#include <cmath>
#include <ctime>

namespace {

thread_local std::uint32_t t_seed = 1;
// Raised before every random pick and never reset; effects run one at a
// time, so a plain counter suffices.
std::int32_t g_orderCounter = 19;

std::uint32_t SystemSeconds() { return static_cast<std::uint32_t>(std::time(nullptr)); }

}  // namespace

double DegreeToRadian(double degrees) { return degrees * (kEffectPi / 180); }
double RadianToDegree(double radians) { return radians * (180 / kEffectPi); }

float AdjustQuadrant(float angle, float y, float x) {
    if (y > 0 && x < 0) return angle + 180;
    if (y < 0 && x < 0) return angle - 180;
    return angle;
}

void DecomposeMatrix(double a, double b, double c, double d, double* scaleX, double* scaleY, double* rotateX,
                     double* rotateY) {
    if (std::fabs(a) < 0.000001) {
        *scaleX = std::fabs(b);
        *rotateX = b > 0 ? 90 : -90;
    } else {
        // Dividing by the cosine restores the axis length: a = 3 and b = 4 give 3 / 0.6 = 5. The
        // branch above takes a near zero, where b / a is unusable.
        const double t = std::atan(b / a);
        *scaleX = std::fabs(a / std::cos(t));
        *rotateX = AdjustQuadrant(static_cast<float>(RadianToDegree(t)), static_cast<float>(b), static_cast<float>(a));
    }
    if (std::fabs(d) < 0.000001) {
        *scaleY = std::fabs(c);
        *rotateY = c > 0 ? -90 : 90;
    } else {
        // c is negated so that a pure rotation gives the same angle on both axes: at 30 degrees c
        // is -0.5 and d 0.866, which yields 30 again.
        const double t = std::atan(-(c / d));
        *scaleY = std::fabs(d / std::cos(t));
        *rotateY =
            AdjustQuadrant(static_cast<float>(RadianToDegree(t)), static_cast<float>(-c), static_cast<float>(d));
    }
}

void EffectSrand(std::uint32_t seed) { t_seed = seed; }

int EffectRand() {
    // The unsigned product wraps modulo 2 to the 32nd, as the generator needs. From seed 1 the
    // state becomes 2745024 and the result 41.
    t_seed = t_seed * 214013u + 2531011u;
    return static_cast<int>((t_seed >> 16) & 32767u);
}

void SetOrderCounter(std::int32_t value) { g_orderCounter = value; }

int MakeOrder(int count, int order, std::vector<std::int32_t>* list, EffectClock clock) {
    if (!list) return 0;
    const int n = count;
    if (n <= 0) return 1;
    switch (order) {
    case 0:
        for (int i = 0; i < n; ++i) list->push_back(i);
        break;
    case 1:
        for (int i = n - 1; i >= 0; --i) list->push_back(i);
        break;
    case 2: {
        std::vector<std::int32_t> pool;
        pool.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) pool.push_back(i);
        for (int i = 0; i < n; ++i) {
            const std::int32_t k = ++g_orderCounter;
            // Unsigned arithmetic keeps a counter that wrapped negative in
            // range; the shift is below 32 either way.
            const std::uint32_t shift =
                (static_cast<std::uint32_t>(k % 10 < 0 ? -(k % 10) : k % 10) * static_cast<std::uint32_t>(k)) % 32u;
            // The generator is reseeded for each pick, so the changing shift is what varies the
            // seed within one second: counts 20, 21 and 22 shift by 0, 21 and 12.
            const std::uint32_t seconds = clock ? clock() : SystemSeconds();
            EffectSrand(seconds >> shift);
            const int r = EffectRand();
            const size_t at = static_cast<size_t>(r) % pool.size();
            list->push_back(pool[at]);
            pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(at));
        }
        break;
    }
    case 5:
        // Five objects give 0, 4, 1, 3, 2.
        for (int j = 0; j < n / 2; ++j) {
            list->push_back(j);
            list->push_back(n - 1 - j);
        }
        if (n % 2) list->push_back(n / 2);
        break;
    case 6: {
        // Five objects give 1, 2, 0, 3, 4.
        const int h = n / 2;
        for (int j = 0; j < h; ++j) {
            list->push_back(h - 1 - j);
            list->push_back(h + j);
        }
        if (n % 2) list->push_back(n - 1);
        break;
    }
    default:
        break;
    }
    return 1;
}

int MakeAcceleratedSteps(std::vector<double>* steps, int count, double total, int percent) {
    if (count == 0 || !steps) return 0;
    const float first = static_cast<float>(total / count * (100 - percent) * 0.01f);
    // Chosen so that the last distance equals total: 4 steps to 100 at 50 percent have first 12.5
    // and growth 6.25, giving 15.625, 37.5, 65.625 and 100.
    const float growth =
        static_cast<float>((total - count * static_cast<double>(first)) * 2 / static_cast<double>(count * count));
    for (int i = 1; i <= count; ++i) steps->push_back(i * (first + growth * i * 0.5));
    return 1;
}
