#pragma once
// How long a test waits for what it waits on, on this machine: scripts/test.sh
// sets TESSEL_DEADLINE_FACTOR (at least 1) from a calibration of the machine it
// runs on, so that a slow or crowded machine waits longer and a quick one no
// longer than the condition takes.
#include <chrono>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <string>

namespace test_support {

inline double DeadlineFactor() {
    static const double factor = [] {
        const char* text = std::getenv("TESSEL_DEADLINE_FACTOR");
        if (!text || !*text) return 1.0;
        std::istringstream in{std::string(text)};
        in.imbue(std::locale::classic());
        double value = 0;
        if (!(in >> value) || !(value >= 1.0) || value > 1000.0) return 1.0;
        return value;
    }();
    return factor;
}

// A deadline of `ms` milliseconds on a quick machine, scaled for this one.
inline int ScaledMs(int ms) { return int(ms * DeadlineFactor()); }
inline std::chrono::milliseconds Scaled(std::chrono::milliseconds ms) {
    return std::chrono::milliseconds(std::chrono::milliseconds::rep(ms.count() * DeadlineFactor()));
}

}  // namespace test_support
