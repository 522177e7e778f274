#pragma once
// Refraction: one after another the objects of a frame run a zig-zag path
// from the middle of their group, like a ray reflected between two lines,
// fading in and out and turned along the path; they wait hidden.

#include <vector>

#include "Velmora1/frame.h"

struct RefractionPath {
    double height = 2000;  // twips
    double width = 4000;   // twips
    bool right = true;     // the path runs to the right
    bool leftAngles = false;  // "MoveDirection" 0: the angles of the left-hand path
    int turns = 3;         // turning points
};
RefractionPath ReadRefractionPath(ITSL_Parameters* parameters);
// The offsets from the group's centre, the path angle (degrees) and the
// alpha at each step of a turn.
struct RefractionCurves {
    std::vector<double> dx, dy, angle, alpha;
};
RefractionCurves MakeRefractionCurves(double duration, const RefractionPath& path);

class CRefraction : public CEffectObject {
public:
    explicit CRefraction(ModuleCount* module);

protected:
    HRESULT Animate(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                    ITSL_Parameters* clipParameters, FrameTable& table) override;
};
