#pragma once
// Rabbit: one after another the objects hop twice sideways, turning half
// a turn in each hop, and fade out during the second.

#include <vector>

#include "Velmora1/frame.h"

struct RabbitHop {
    double height = 1400;  // twips
    double width = 600;    // half a hop's width, twips
    bool right = true;
};
RabbitHop ReadRabbitHop(ITSL_Parameters* parameters);
// The offsets, turn (degrees) and alpha at each step of a turn.
struct RabbitCurves {
    std::vector<double> dx, dy, turn, alpha;
};
RabbitCurves MakeRabbitCurves(double duration, const RabbitHop& hop);

class CRabbit : public CEffectObject {
public:
    explicit CRabbit(ModuleCount* module);

protected:
    HRESULT Animate(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                    ITSL_Parameters* clipParameters, FrameTable& table) override;
};
