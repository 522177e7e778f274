#pragma once
// SpaceContort: one after another the objects are squeezed to a fifth of
// their width, then widened far beyond it while flattened, pushed away from
// the middle of their group with their inner edge kept, and faded out.

#include <vector>

#include "Velmora1/frame.h"

struct ContortCurves {
    std::vector<double> width, height, shift, alpha;
};
// `widen` is the extra width (1 for 100 percent), `push` the sideways
// push in twips.
ContortCurves MakeContortCurves(double duration, double widen, double push);

class CSpaceContort : public CEffectObject {
public:
    explicit CSpaceContort(ModuleCount* module);

protected:
    HRESULT Animate(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                    ITSL_Parameters* clipParameters, FrameTable& table) override;
};
