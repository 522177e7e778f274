/*
 * Checks the mapping between rate codes and hertz in both directions: codes 0 to 3 are fixed
 * rates, larger ones are kilohertz, near misses such as 11024 are accepted, and 255 marks a
 * refused rate.
 */
#include "Tessel/swf/sound/sound_rate.h"

#include <gtest/gtest.h>

TEST(SoundRate, CodesToHertz) {
    const std::pair<int, int> cases[] = {{0, 5512}, {1, 11025}, {2, 22050}, {3, 44100}, {8, 8000}, {48, 48000}};
    for (auto [code, hz] : cases) EXPECT_EQ(SoundRateToHz(code), hz) << code;
}

TEST(SoundRate, HertzToCodes) {
    const std::pair<int, int> cases[] = {{3000, 255}, {300000, 255}, {5512, 0}, {5513, 0}, {11024, 1}, {11025, 1},
                                         {22048, 2},  {22050, 2},    {44100, 3}, {8000, 8},  {48000, 48}, {32000, 32}};
    for (auto [hz, code] : cases) EXPECT_EQ(HzToRateCode(hz), code) << hz;
}
