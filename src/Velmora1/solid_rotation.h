#pragma once
// SolidRotation and SolidRotation2: one after another the objects of a
// frame run along an ellipse around the middle of their group, turning
// about their own vertical axis like cards in space, fading in and out and
// hidden until their turn. The second variant adds depth: the objects grow
// at the bottom of the ellipse and shrink at its top, their turn a quarter
// apart from their place.

#include <vector>

#include "Velmora1/frame.h"

// The alpha at each step of a turn; 0 at the last.
std::vector<double> MakeSolidRotationFade(double duration);

struct Ellipse {
    double radius = 2400;  // horizontal radius, twips; the vertical is half
    double startAngle = 0;  // degrees, 0 at the right end
    bool anticlockwise = false;
    double sweep = 360;  // degrees a turn covers
};
Ellipse ReadEllipse(ITSL_Parameters* parameters);
// The place on the ellipse, in degrees, of curve point k of a turn of
// `duration` frames.
double EllipseAngle(const Ellipse& ellipse, std::size_t k, double duration);

class CSolidRotation : public CEffectObject {
public:
    explicit CSolidRotation(ModuleCount* module);

protected:
    CSolidRotation(ModuleCount* module, const char* name, bool depth);
    HRESULT Animate(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                    ITSL_Parameters* clipParameters, FrameTable& table) override;

private:
    const bool m_depth;
};

class CSolidRotation2 : public CSolidRotation {
public:
    explicit CSolidRotation2(ModuleCount* module);
};
