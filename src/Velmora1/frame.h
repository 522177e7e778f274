#pragma once
// The frame every effect class of the pack is built on: the generator and
// information interfaces, the reading of named parameters, and the
// collection of the placed objects of the effect's frame range that an
// effect's animation step rewrites.

#include <vector>

#include "Quorvel/Quorvel.h"
#include "TesselCom/tesselcom.h"
#include "Velmora1/effect_classes.h"
#include "platform/com/com_ptr.h"
#include "platform/com/object.h"

// One placed object in one frame of the range.
struct FrameObject {
    ComPtr<ITSL_Layer> layer;
    ComPtr<ITSL_Instance> instance;
    // The centre of the object's bounds mapped through the instance matrix.
    double centerX = 0, centerY = 0;
    // The object's own bounds.
    double left = 0, top = 0, right = 0, bottom = 0;
    // The instance matrix decomposed; angles in degrees.
    double scaleX = 1, scaleY = 1, rotateX = 0, rotateY = 0;
};
using FrameObjectList = std::vector<FrameObject>;
// Entry k holds frame start + k.
using FrameTable = std::vector<FrameObjectList>;

// Reads the named integer; on any failure the value keeps what the caller
// put there (its default). S_OK when read, else the lookup's result.
HRESULT GetIntParameter(ITSL_Parameters* parameters, const char* name, int* value);
// The named matrix; S_OK with a null matrix when the value is not one.
HRESULT GetMatrixParameter(ITSL_Parameters* parameters, const char* name, ITSL_Matrix** matrix);

// Gathers the objects of shapes, buttons, movie clips and texts in frames
// start .. start + length - 1 (as far as each layer reaches).
HRESULT CollectFrames(ITSL_Timeline* timeline, long start, long length, FrameTable& table);
// Makes the table cover `length` frames, continuing the objects of the last
// collected entry into frames that their layers do not have yet.
HRESULT ExtendFrames(ITSL_Timeline* timeline, long start, long length, FrameTable& table);

// An effect object: ITSL_EffectGenerator first, ITSL_EffectInfo second.
// Generate runs collection, extension and the class's animation step.
class CEffectObject : public ComObject<ITSL_EffectGenerator, ITSL_EffectInfo> {
public:
    CEffectObject(ModuleCount* module, const EffectClassInfo& info) : ComObject(module), m_info(info) {}

    HRESULT GetPages(CLSID** pages, LONG* count) override;
    HRESULT Generate(IUnknown* timeline, LONG start, LONG length, ITSL_Parameters* effectParameters,
                     ITSL_Parameters* clipParameters) override;

    HRESULT GetName(BSTR* name) override;
    HRESULT GetDescription(BSTR* description) override;
    HRESULT GetModulePath(BSTR* path) override;
    HRESULT GetBitmapId(LONG* id) override;
    HRESULT GetFlag(LONG* flag) override;
    HRESULT GetDefaultLength(LONG parts, LONG* frames) override;

protected:
    // The effect's own step over a non-empty table covering every frame.
    virtual HRESULT Animate(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                            FrameTable& table) = 0;

private:
    const EffectClassInfo& m_info;
};
