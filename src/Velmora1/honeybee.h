#pragma once
// Honeybee: one after another the objects fly once around a circle that
// passes through their own place, and land where they started.

#include <vector>

#include "Velmora1/frame.h"

// The circle of the effect's parameters.
struct FlightCircle {
    int radius = 60;     // pixels
    int direction = 0;   // 0: the angle grows, 1: it shrinks
    int move = 4;        // 4: the circle lies to the right, 0 .. 3: to the left
};
FlightCircle ReadFlightCircle(ITSL_Parameters* parameters);

// The offsets (twips) from the object's place at each step of a flight of
// `span` frames; the last is (0, 0).
struct FlightTables {
    std::vector<double> x;
    std::vector<double> y;
};
FlightTables MakeFlightTables(double span, const FlightCircle& circle);

class CHoneybee : public CEffectObject {
public:
    explicit CHoneybee(ModuleCount* module);

protected:
    HRESULT Animate(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                    ITSL_Parameters* clipParameters, FrameTable& table) override;
};
