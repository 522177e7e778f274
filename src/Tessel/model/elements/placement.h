#pragma once
// A library element placed in a key frame, with one state (matrix, colour
// transform, ratio) per frame of the key frame's span, and the factory that
// makes every placement of the timeline.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/core/geometry/filters.h"
#include "Tessel/core/values/cxform.h"
#include "Tessel/core/values/matrix.h"

class CActionElement;
class CByteReader;
class CByteWriter;
class CElement;
class CKeyFrame;
class CPlacement;

// One frame's state of a placement. Record: matrix (24 bytes), colour
// transform (32 bytes), int16 ratio; filters are not saved.
class CPlacementFrame {
public:
    CPlacementFrame() = default;
    CPlacementFrame(const CMatrix& matrix, const CCxform& cxform, std::uint16_t ratio)
        : matrix(matrix), cxform(cxform), ratio(ratio) {}
    virtual ~CPlacementFrame() = default;
    CPlacementFrame(const CPlacementFrame&) = delete;
    CPlacementFrame& operator=(const CPlacementFrame&) = delete;

    virtual CByteWriter& Save(CByteWriter& writer) const;
    virtual void Load(CByteReader& reader);
    // Matrix, colour transform, ratio, owner and clones of the filters.
    std::unique_ptr<CPlacementFrame> Clone() const;

    CMatrix matrix;
    CCxform cxform;
    // For morph shapes and video frames.
    std::uint16_t ratio = 0;
    std::vector<std::unique_ptr<CFilter>> filters;
    CPlacement* owner = nullptr;
};

// Record (format 2.2 and later): element reference, int16 depth, string
// instance name, int16 clip depth, bool has clip actions and the actions,
// int32 transformation point x and y, int32 colour-effect mode, uint32 tint,
// bool per-frame, uint32 state count, then per-frame the states, shared one
// state. Older formats lack the per-frame bool and store every state.
class CPlacement {
public:
    enum CxformMode : std::int32_t { kNone = 0, kAlpha = 1, kTint = 2, kAdvanced = 3 };

    CPlacement();
    // Leaves the element's users.
    virtual ~CPlacement();
    CPlacement(const CPlacement&) = delete;
    CPlacement& operator=(const CPlacement&) = delete;

    // Writes count states from index first.
    virtual CByteWriter& Save(CByteWriter& writer, int first, int count) const;
    // Save of every state.
    virtual CByteWriter& SaveAll(CByteWriter& writer) const;
    // Resolves the element in the serialization context's library. Throws
    // CByteReadError for a short or broken record, and when the placement
    // has an owner key frame whose length differs from the state count.
    virtual void Load(CByteReader& reader);

    // Leaves the old element's users and joins the new one's.
    void SetElement(CElement* element);
    CElement* GetElement() const { return m_element; }
    // Called by an element being destroyed: drops the pointer.
    void ForgetElement() { m_element = nullptr; }

    int GetFrameCount() const { return static_cast<int>(m_states.size()); }
    // The state at index, or null when out of range.
    CPlacementFrame* GetFrame(int index) const;
    bool IsPerFrame() const { return m_perFrame; }

    // Sets the colour-effect mode (and, for tint, the tint word) from c.
    void SetCxformMode(const CCxform& c);
    // Fills count slots with the state (this placement becomes its owner);
    // per-frame true then gives every slot its own copy.
    void SetFrames(std::unique_ptr<CPlacementFrame> state, int count, bool perFrame);
    // Gives every slot after the first a clone of the first.
    void MakePerFrame();
    // Points every slot at the first state.
    void ShareFirstFrame();
    // Shrinks or grows to n slots; new slots share the shared state, or get
    // the first state's matrix and colour transform with ratio 0.
    void SetFrameCount(int n);
    // Appends the state, or the shared state again when not per-frame.
    void AppendFrame(std::unique_ptr<CPlacementFrame> state);
    // A new placement with the states from index on; this one keeps the
    // first index states. Null when index is not inside the states.
    std::unique_ptr<CPlacement> SplitAt(int index);
    // A copy with the same element, cloned states and clip actions; no owner.
    std::unique_ptr<CPlacement> Clone() const;

    std::uint16_t depth = 0;
    std::string instanceName;
    std::uint16_t clipDepth = 0;
    std::unique_ptr<CActionElement> clipActions;
    // The pivot that motion tweens move, in the element's coordinates.
    std::int32_t pointX = 0;
    std::int32_t pointY = 0;
    CKeyFrame* owner = nullptr;
    std::int32_t cxformMode = kNone;
    // Amount in the top byte, then blue, green, red.
    std::uint32_t tint = 0x80FFFFFF;
    // Set by the SWF import only; not saved.
    std::uint8_t blendMode = 0;
    std::uint8_t bitmapCaching = 0;

private:
    // Copies the fields a split or clone shares (not states, owner, mode).
    void CopyCommonTo(CPlacement& target) const;

    CElement* m_element = nullptr;
    bool m_perFrame = true;
    // One slot per frame; when not per-frame every slot holds the same
    // object.
    std::vector<std::shared_ptr<CPlacementFrame>> m_states;
};

// The one place where the timeline makes new placements.
class CPlacementFactory {
public:
    virtual ~CPlacementFactory() = default;
    // A new placement with its default constructor, owned by the caller.
    virtual std::unique_ptr<CPlacement> Create();
};

// The process-wide factory.
extern CPlacementFactory* g_placementFactory;
