#pragma once
// The frame of the effects that accompany each object with copies of
// itself: the range is extended with the copies placed in every frame, the
// objects take their turns in the order, hidden with their copies until
// then, and an object's copies leave each frame where it shows its final
// state. The copies never outlive the range: none is left in its last frame,
// whatever the animation's result.

#include <vector>

#include "Velmora1/frame.h"
#include "Velmora1/staggered.h"

class CCopyEffect : public CEffectObject {
protected:
    CCopyEffect(ModuleCount* module, const EffectClassInfo& info, std::size_t copies)
        : CEffectObject(module, info), m_copies(copies) {}

    HRESULT Run(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                ITSL_Parameters* clipParameters, FrameTable& table) override;
    // Not used: Run animates through the hooks below.
    HRESULT Animate(ITSL_Timeline*, long, long, ITSL_Parameters*, ITSL_Parameters*, FrameTable&) override {
        return E_UNEXPECTED;
    }

    // The fraction of the range between successive objects.
    virtual double StaggerFactor(ITSL_Parameters* effectParameters) = 0;
    // Builds the curves of a frame whose objects' turns last `duration`
    // frames; the point of the final state.
    virtual std::size_t PrepareFrame(double duration, ITSL_Parameters* effectParameters) = 0;
    // Writes curve point k of role `role` (0 the object, c the c-th copy)
    // to `target`; `object` is the object's own record.
    virtual HRESULT WriteRole(std::size_t role, const FrameObject& object, const FrameObject& target,
                              std::size_t k) = 0;

private:
    HRESULT AnimateWithCopies(long start, long length, ITSL_Parameters* effectParameters,
                              const StaggeredSchedule& schedule, FrameTable& table, std::vector<FrameTable>& copies);

    const std::size_t m_copies;
};
