#pragma once
// PyramidCaption: one after another the objects of a frame rise towards
// an apex above the middle of their group, shrinking, fading and leaning
// towards it, like a caption receding into the distance.

#include <vector>

#include "Velmora1/frame.h"

// Where an object whose bounds centre is (x, y) stands after `step` of a
// turn of `duration` frames, its scale and alpha factor, and the shear of
// its vertical axis towards the apex (0 on the middle column). A step past
// the duration stays at the apex.
struct PyramidPlace {
    double x = 0, y = 0;
    double scale = 1;
    double shear = 0;  // the slant's (2,1) term
};
PyramidPlace MakePyramidPlace(double x, double y, double midX, double height, double duration, long step);

class CPyramidCaption : public CEffectObject {
public:
    explicit CPyramidCaption(ModuleCount* module);

protected:
    HRESULT Animate(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                    ITSL_Parameters* clipParameters, FrameTable& table) override;
};
