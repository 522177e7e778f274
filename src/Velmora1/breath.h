#pragma once
// Breath: the objects of each frame sink and rise back like a fan that
// opens and closes, fanning out sideways from the frame's centre column
// while they sink; CloseIn shares the fan.

#include <vector>

#include "Velmora1/frame.h"

// The accelerated descent of a range of `length` frames to `depth` twips.
std::vector<double> MakeBreathSteps(long length, double depth);
// How far an object lies below its place at each offset of the range:
// down along the steps over the first half, a hold, back up in reverse,
// and in place on the last frame (short ranges stretched onto ten steps).
std::vector<double> MakeBreathSinks(long length, double depth);

// The fan of a frame: the centre column and the height of the apex above
// the objects for an opening angle in degrees.
struct Fan {
    double centerX = 0;
    double apex = 0;  // 0 when every object lies on the centre column
};
Fan MakeFan(const FrameObjectList& list, int angle);

// An object's place and scale after sinking by `sink` along its ray.
struct FanPlace {
    double x = 0, y = 0;
    double scale = 1;  // its spread, never 0 or below
};
FanPlace FanOut(const Fan& fan, double x, double y, double sink);

// Moves an object to its fan place, scaling its axes with its spread when
// asked; the result of the last write.
HRESULT WriteFanPlace(const FrameObject& object, const FanPlace& place, bool changeScale);

class CBreath : public CEffectObject {
public:
    explicit CBreath(ModuleCount* module);

protected:
    HRESULT Animate(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                    ITSL_Parameters* clipParameters, FrameTable& table) override;
};
