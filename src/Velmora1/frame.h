#pragma once
// The frame every effect class of the pack is built on: the generator and
// information interfaces, the reading of named parameters, and the
// collection of the placed objects of the effect's frame range that an
// effect's animation step rewrites.

#include <functional>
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

// The box of the centres of a frame's objects; all 0 for no object.
struct FrameBox {
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    double CenterX() const { return minX + (maxX - minX) * 0.5; }
    double CenterY() const { return minY + (maxY - minY) * 0.5; }
};
FrameBox MakeFrameBox(const FrameObjectList& list);

// Reads the named integer; on any failure the value keeps what the caller
// put there (its default). S_OK when read, else the lookup's result.
HRESULT GetIntParameter(ITSL_Parameters* parameters, const char* name, int* value);
// The named double, read like GetIntParameter; a value that is not a
// number (NaN) is not read either and keeps the default.
HRESULT GetDoubleParameter(ITSL_Parameters* parameters, const char* name, double* value);
// The named matrix; S_OK with a null matrix when the value is not one.
HRESULT GetMatrixParameter(ITSL_Parameters* parameters, const char* name, ITSL_Matrix** matrix);

// The named integer clamped into lo .. hi; the default when it cannot be read.
int GetClampedIntParameter(ITSL_Parameters* parameters, const char* name, int defaultValue, int lo, int hi);

// A matrix's linear part as two axis scales and angles (degrees).
struct MatrixAxes {
    double scaleX = 1, scaleY = 1, rotateX = 0, rotateY = 0;
};
// Reads the matrix's elements and decomposes them.
HRESULT ReadMatrixAxes(ITSL_Matrix* matrix, MatrixAxes* axes);
// Writes the linear part rebuilt from axis scales and angles (degrees):
// (1,1) and (1,2) from the x axis, (2,1) and (2,2) from the y axis.
HRESULT WriteMatrixAxes(ITSL_Matrix* matrix, double scaleX, double scaleY, double rotateX, double rotateY);
// Writes only the y axis's two terms.
HRESULT WriteMatrixYAxis(ITSL_Matrix* matrix, double scaleY, double rotateY);
// Scales the object's axes by one factor, keeping their angles, moves its
// registration point to (x, y) (those writes' results are not needed) and
// writes its alpha multiplier; the result of the alpha write.
HRESULT ScaleMoveAndFade(const FrameObject& object, double factor, double x, double y, double alpha);
// Reads the object's colour transform and matrix, turns the matrix by
// `turn` when given (ApplyTurn), moves the registration point to (x, y) and
// writes the alpha multiplier: the first failure of the reads and moves,
// else the alpha write's result.
HRESULT TurnPlaceAndFade(const FrameObject& object, ITSL_Matrix* turn, double x, double y, double alpha);
// Writes the alpha multiplier of the instance's colour transform.
HRESULT SetInstanceAlpha(ITSL_Instance* instance, double alpha);
// Like SetInstanceAlpha, but only a colour transform that cannot be read
// is a failure; the write's own result is not needed.
HRESULT FadeInstance(ITSL_Instance* instance, double alpha);
// A new identity matrix of the object model.
HRESULT CreateMatrix(ComPtr<ITSL_Matrix>* matrix);
// A linear matrix of the object model (no translation) that an animation
// step turns its objects by: made on first use and set anew for each
// object, since making one per object through the registry costs more
// than the rest of the step.
class LinearMatrix {
public:
    HRESULT Set(double a, double b, double c, double d);
    ITSL_Matrix* Get() const { return m_matrix.Get(); }

private:
    ComPtr<ITSL_Matrix> m_matrix;
};
// matrix = matrix followed by turn (ITSL_Matrix::Multiply); the object
// model's results are not needed.
void ApplyTurn(ITSL_Matrix* matrix, ITSL_Matrix* turn);
// ApplyTurn that then moves the translation the matrix had before by
// (dx, dy); the object model's results are not needed.
void ApplyTurnAndMove(ITSL_Matrix* matrix, ITSL_Matrix* turn, double dx, double dy);
// Sets the translation so that the local point (x, y) maps to (px, py)
// under the matrix's current linear part; the writes' results are not
// needed.
void PinLocalPoint(ITSL_Matrix* matrix, double x, double y, double px, double py);

// The point of an object that a record's centre holds.
enum class FrameCentre {
    kBounds,  // the centre of the object's bounds
    kOrigin,  // the object's own origin, its registration point
};

// Gathers the objects of shapes, buttons, movie clips and texts in frames
// start .. start + length - 1 (as far as each layer reaches), each centre
// mapped through the instance matrix.
HRESULT CollectFrames(ITSL_Timeline* timeline, long start, long length, FrameTable& table,
                      FrameCentre centre = FrameCentre::kBounds);
// The clip-matrix form: E_INVALIDARG, with nothing read, unless the clip
// parameters hold "MovieClip.Matrix"; the centres are the objects' origins.
HRESULT CollectFramesAtOrigins(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* clipParameters,
                               FrameTable& table);
// Makes the table cover `length` frames, continuing the objects of the last
// collected entry into frames that their layers do not have yet.
HRESULT ExtendFrames(ITSL_Timeline* timeline, long start, long length, FrameTable& table);
// ExtendFrames that also places, in every frame of the range, copies.size()
// further instances of each object (its object, matrix and colour
// transform): entry k of copies[c] holds the copy records of frame start + k
// in the order of the objects, with their layers, bounds and centres and
// the four axis values at 0.
// A copy that leaves(entry, n) names (frame start + entry, the n-th object
// of the entry the frame continues) is not placed: its records keep a null
// instance, as a copy taken out again has.
using CopyFilter = std::function<bool(std::size_t entry, std::size_t n)>;
HRESULT ExtendFramesWithCopies(ITSL_Timeline* timeline, long start, long length, FrameTable& table,
                               std::vector<FrameTable>& copies, const CopyFilter& leaves = {});
// The object count of every entry of the table as ExtendFrames leaves it
// for `length` frames, read without placing anything: the collected
// entries keep theirs, and a frame after them holds the objects of the last
// collected entry whose layers end before it.
HRESULT CountExtendedFrames(const FrameTable& table, long start, long length, std::vector<int>& counts);
// The instances of frames' instance lists as read once, so that taking
// many copies out of one frame does not read its list for each of them.
// Valid while only RemoveCopy changes those lists.
class PlacedInstances {
public:
    // The index (from 1) of `instance` in `list`, 0 when it is not there.
    HRESULT Find(ITSL_InstanceList* list, ITSL_Instance* instance, LONG* index);
    void Removed(ITSL_InstanceList* list, LONG index);

private:
    struct Read {
        ComPtr<ITSL_InstanceList> list;
        std::vector<ITSL_Instance*> items;
        std::size_t next = 0;  // where the last one was found
    };
    Read* Lookup(ITSL_InstanceList* list);
    std::vector<Read> m_read;
};
// Takes a copy out of frame `frame` of its layer, found by its instance
// pointer, and clears the record's layer and instance. S_OK when removed,
// S_FALSE when the record holds no copy or the frame does not place it.
// `placed`, when given, holds the lists of that frame as read before.
HRESULT RemoveCopy(FrameObject& copy, long frame, PlacedInstances* placed = nullptr);

// How Generate starts before it collects the frames.
enum class GenerateForm {
    kPlain,
    // Requires "MovieClip.Matrix" and keeps the clip's origin mapped
    // through it for the animation step.
    kClipOrigin,
    // Requires "MovieClip.Matrix" and collects the objects' origins.
    kClipMatrix,
};

// An effect object: ITSL_EffectGenerator first, ITSL_EffectInfo second.
// Generate runs collection, extension and the class's animation step.
class CEffectObject : public ComObject<ITSL_EffectGenerator, ITSL_EffectInfo> {
public:
    CEffectObject(ModuleCount* module, const EffectClassInfo& info, GenerateForm form = GenerateForm::kPlain)
        : ComObject(module), m_info(info), m_form(form) {}

    HRESULT GetPages(CLSID** pages, LONG* count) override;
    HRESULT Generate(IUnknown* timeline, LONG start, LONG length, ITSL_Parameters* effectParameters,
                     ITSL_Parameters* clipParameters) override;

    HRESULT GetName(BSTR* name) override;
    HRESULT GetDescription(BSTR* description) override;
    HRESULT GetModulePath(BSTR* path) override;
    HRESULT GetBitmapId(LONG* id) override;
    HRESULT GetFlag(LONG* flag) override;
    HRESULT GetDefaultLength(LONG parts, LONG* frames) override;

    // Where the name and description are shown in the user's language; null
    // keeps the English.
    void UseTranslation(TextTranslation translation) { m_translation = translation; }

    // The clip-origin form's origin of the last Generate call; (0, 0) before.
    double ClipOriginX() const { return m_clipOriginX; }
    double ClipOriginY() const { return m_clipOriginY; }

protected:
    // Extends the collected table over the range and runs Animate; effects
    // that place copies of their objects run their own.
    virtual HRESULT Run(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                        ITSL_Parameters* clipParameters, FrameTable& table);
    // The effect's own step over a non-empty table covering every frame.
    virtual HRESULT Animate(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                            ITSL_Parameters* clipParameters, FrameTable& table) = 0;

private:
    const EffectClassInfo& m_info;
    const GenerateForm m_form;
    TextTranslation m_translation = nullptr;
    double m_clipOriginX = 0;
    double m_clipOriginY = 0;
};
