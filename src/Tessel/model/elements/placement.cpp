/*
 * Keeps one state slot per frame for a placed element, in one of two forms: per-frame, where each
 * slot has its own state, or shared, where all slots point at the same one. Methods that resize,
 * split, copy or save branch on this form and have to keep flag and slots in agreement. A state
 * points back to its placement, so whoever moves or clones a state sets its owner again. The
 * placement also registers itself as a user of its element, and SetElement keeps both sides in
 * step. New placements for splits and clones come from the replaceable global factory.
 */
#include "Tessel/model/elements/placement.h"

#include <algorithm>

#include "Tessel/core/geometry/curves.h"
#include "Tessel/core/values/byte_stream.h"
#include "Tessel/core/values/truncate.h"
#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/element_ref.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/load_checks.h"
#include "Tessel/model/elements/serialize_context.h"

namespace {

// 58 bytes: matrix 24, colour transform 32, ratio 2. It has to follow any change to
// CPlacementFrame::Save.
constexpr std::size_t kStateRecord = 24 + 32 + 2;
// A placement has one state per frame of its key frame, whose length is 16
// bits.
constexpr std::uint32_t kMaxStates = 0xFFFF;

CPlacementFactory g_defaultPlacementFactory;

}  // namespace

// Points at a static object, so it is usable even during static initialisation. Assigning another
// factory changes the class that SplitAt and Clone produce.
CPlacementFactory* g_placementFactory = &g_defaultPlacementFactory;

std::unique_ptr<CPlacement> CPlacementFactory::Create() { return std::make_unique<CPlacement>(); }

// ---------------------------------------------------------------------------
// CPlacementFrame

CByteWriter& CPlacementFrame::Save(CByteWriter& writer) const {
    matrix.Save(writer);
    cxform.Save(writer);
    // The casts here and in Load keep the bits: a ratio of 40000 is written as -25536 and read
    // back as 40000.
    writer.WriteInt16(static_cast<std::int16_t>(ratio));
    return writer;
}

void CPlacementFrame::Load(CByteReader& reader) {
    matrix.Load(reader);
    cxform.Load(reader);
    std::int16_t value = 0;
    reader.ReadInt16(value);
    ratio = static_cast<std::uint16_t>(value);
}

std::unique_ptr<CPlacementFrame> CPlacementFrame::Clone() const {
    auto copy = std::make_unique<CPlacementFrame>(matrix, cxform, ratio);
    // Still the original's placement; a caller putting the clone into another placement has to set
    // the owner anew.
    copy->owner = owner;
    for (const auto& filter : filters)
        if (filter) copy->filters.push_back(filter->Clone());
    return copy;
}

// ---------------------------------------------------------------------------
// CPlacement

CPlacement::CPlacement() = default;

CPlacement::~CPlacement() {
    // Otherwise the element would keep a pointer to a destroyed placement. ForgetElement clears
    // m_element when the element goes first.
    if (m_element) m_element->RemoveUser(this);
}

CByteWriter& CPlacement::Save(CByteWriter& writer, int first, int count) const {
    if (count < 0) count = 0;
    WriteElementRef(writer, m_element);
    writer.WriteInt16(static_cast<std::int16_t>(depth));
    writer.WriteString(instanceName);
    writer.WriteInt16(static_cast<std::int16_t>(clipDepth));
    writer.WriteBool(clipActions != nullptr);
    if (clipActions) clipActions->Save(writer);
    writer.WriteInt(pointX).WriteInt(pointY);
    writer.WriteInt(cxformMode);
    writer.WriteUInt32(tint);
    writer.WriteBool(m_perFrame);
    writer.WriteUInt32(static_cast<std::uint32_t>(count));
    // A slot outside the states (a caller asking past the span) is written
    // as a default state, so the record stays readable.
    const CPlacementFrame fallback;
    auto stateAt = [&](int index) -> const CPlacementFrame& {
        const CPlacementFrame* state = GetFrame(index);
        return state ? *state : fallback;
    };
    // The shared form writes exactly one state whatever the count, even for a count of 0, and Load
    // reads one back in the same way.
    if (m_perFrame) {
        for (int i = 0; i < count; ++i) stateAt(first + i).Save(writer);
    } else {
        stateAt(first).Save(writer);
    }
    return writer;
}

CByteWriter& CPlacement::SaveAll(CByteWriter& writer) const { return Save(writer, 0, GetFrameCount()); }

// Set the owner before calling this, because the state count is checked against the key frame's
// length only when there is one. The old states are cleared after the count checks, while the
// fields before them are already overwritten if a check throws.
void CPlacement::Load(CByteReader& reader) {
    const bool current = CSerializeContext::Instance()->CompareVersion(2, 2) > 0;
    SetElement(ReadElementRef(reader));
    std::int16_t value = 0;
    reader.ReadInt16(value);
    depth = static_cast<std::uint16_t>(value);
    reader.ReadString(instanceName);
    reader.ReadInt16(value);
    clipDepth = static_cast<std::uint16_t>(value);
    bool hasActions = false;
    reader.ReadBool(hasActions);
    clipActions.reset();
    if (hasActions) {
        auto actions = std::make_unique<CActionElement>();
        actions->Load(reader);
        clipActions = std::move(actions);
    }
    reader.ReadInt(pointX).ReadInt(pointY);
    reader.ReadInt(cxformMode);
    reader.ReadUInt32(tint);
    // Stays true for formats without the flag, which store every state.
    bool perFrame = true;
    if (current) reader.ReadBool(perFrame);
    std::uint32_t count = 0;
    reader.ReadUInt32(count);
    if (count > kMaxStates) ThrowLoadError(reader, std::to_string(count) + " placement states");
    // Every frame of the key frame's span has exactly one state; a record
    // that disagrees is broken (and would leave frames without a state).
    if (owner && count != owner->length)
        ThrowLoadError(reader, std::to_string(count) + " placement states in a key frame of " +
                                   std::to_string(owner->length) + " frames");
    m_states.clear();
    if (perFrame) {
        CheckCount(reader, count, kStateRecord, "placement states");
        m_perFrame = true;
        for (std::uint32_t i = 0; i < count; ++i) {
            auto state = std::make_shared<CPlacementFrame>();
            state->Load(reader);
            state->owner = this;
            m_states.push_back(std::move(state));
        }
    } else {
        auto state = std::make_unique<CPlacementFrame>();
        state->Load(reader);
        SetFrames(std::move(state), static_cast<int>(count), false);
    }
}

void CPlacement::SetElement(CElement* element) {
    // Setting the same element again must not leave and rejoin its users.
    if (element == m_element) return;
    if (m_element) m_element->RemoveUser(this);
    m_element = element;
    if (m_element) m_element->AddUser(this);
}

CPlacementFrame* CPlacement::GetFrame(int index) const {
    if (index < 0 || index >= GetFrameCount()) return nullptr;
    return m_states[std::size_t(index)].get();
}

// Picks the simplest mode that describes c. Only a changed alpha multiplier gives kAlpha; an alpha
// offset or unequal colour multipliers give kAdvanced; equal colour multipliers with untouched
// alpha give kTint. The tint word changes only in that last case.
void CPlacement::SetCxformMode(const CCxform& c) {
    const bool identity = c.redMul == 1.0f && c.greenMul == 1.0f && c.blueMul == 1.0f && c.alphaMul == 1.0f &&
                          c.redAdd == 0 && c.greenAdd == 0 && c.blueAdd == 0 && c.alphaAdd == 0;
    if (identity) {
        cxformMode = kNone;
        return;
    }
    const bool sameColourMul = c.redMul == c.greenMul && c.greenMul == c.blueMul;
    if (c.alphaMul != 1.0f || c.alphaAdd != 0 || !sameColourMul) {
        const bool colourChanged = c.redMul != 1.0f || c.greenMul != 1.0f || c.blueMul != 1.0f || c.redAdd != 0 ||
                                   c.greenAdd != 0 || c.blueAdd != 0 || c.alphaAdd != 0;
        cxformMode = colourChanged ? kAdvanced : kAlpha;
        return;
    }
    cxformMode = kTint;
    // A tint blends towards a colour by the amount k, so the multiplier is 1 - k and the offset is
    // colour * k. For multipliers of 0.5 and a red offset of 100, k is 0.5 and h is 2, which gives
    // an amount byte of 127 and red 200.
    const float k = 1.0f - c.redMul;
    auto byte = [](double v) { return static_cast<std::uint32_t>(TruncToInt32(v)) & 0xFF; };
    if (k == 0.0f) {
        // No tint amount: the offsets cannot be scaled back to a colour; the
        // colour bytes keep the offsets themselves.
        tint = byte(c.blueAdd) << 16 | byte(c.greenAdd) << 8 | byte(c.redAdd);
        return;
    }
    const float h = 1.0f / k;
    tint = byte(k * 255.0f) << 24 | byte(c.blueAdd * h) << 16 | byte(c.greenAdd * h) << 8 | byte(c.redAdd * h);
}

void CPlacement::SetFrames(std::unique_ptr<CPlacementFrame> state, int count, bool perFrame) {
    m_states.clear();
    // Reset before MakePerFrame below, which clones only when the flag is still false; with the
    // flag already set, all slots would go on sharing one state.
    m_perFrame = false;
    if (!state) return;
    state->owner = this;
    std::shared_ptr<CPlacementFrame> shared(std::move(state));
    m_states.assign(std::size_t(std::max(count, 0)), shared);
    if (perFrame) MakePerFrame();
    m_perFrame = perFrame;
}

// Slot 0 keeps the original object, so pointers to the first state stay valid. Calling it again
// changes nothing.
void CPlacement::MakePerFrame() {
    if (!m_perFrame && m_states.size() >= 2) {
        for (std::size_t i = 1; i < m_states.size(); ++i) {
            std::shared_ptr<CPlacementFrame> copy(m_states[0]->Clone());
            copy->owner = this;
            m_states[i] = std::move(copy);
        }
    }
    m_perFrame = true;
}

void CPlacement::ShareFirstFrame() {
    // The states of the later frames are dropped here, and MakePerFrame cannot bring them back.
    if (m_perFrame && !m_states.empty()) std::fill(m_states.begin() + 1, m_states.end(), m_states[0]);
    m_perFrame = false;
}

void CPlacement::SetFrameCount(int n) {
    n = std::max(n, 0);
    const std::size_t size = std::size_t(n);
    if (size <= m_states.size()) {
        m_states.resize(size);
        return;
    }
    if (m_states.empty()) {
        for (std::size_t i = 0; i < size; ++i) {
            auto state = std::make_shared<CPlacementFrame>();
            state->owner = this;
            // In the shared form only the first new state is kept, and the later slots point at
            // it.
            m_states.push_back(m_perFrame || i == 0 ? state : m_states[0]);
        }
        return;
    }
    const std::shared_ptr<CPlacementFrame> first = m_states[0];
    while (m_states.size() < size) {
        if (!m_perFrame) {
            m_states.push_back(first);
        } else {
            // Filters are not carried over to the added states, unlike with Clone.
            auto state = std::make_shared<CPlacementFrame>(first->matrix, first->cxform, 0);
            state->owner = this;
            m_states.push_back(std::move(state));
        }
    }
}

void CPlacement::AppendFrame(std::unique_ptr<CPlacementFrame> state) {
    if (!m_perFrame && !m_states.empty()) {
        // The passed state is discarded in the shared form, so it may be null there.
        m_states.push_back(m_states[0]);
        return;
    }
    if (!state) return;
    state->owner = this;
    m_states.push_back(std::shared_ptr<CPlacementFrame>(std::move(state)));
}

void CPlacement::CopyCommonTo(CPlacement& target) const {
    target.SetElement(m_element);
    target.depth = depth;
    target.instanceName = instanceName;
    target.clipDepth = clipDepth;
    // Cloned because each placement owns its clip actions alone.
    target.clipActions = clipActions ? clipActions->CloneAction() : nullptr;
    target.pointX = pointX;
    target.pointY = pointY;
    target.tint = tint;
    target.blendMode = blendMode;
    target.bitmapCaching = bitmapCaching;
}

// With 10 states and index 4, the new placement gets 6 and this one keeps 4. An index equal to the
// count is allowed and gives a placement without states. The new placement's own key frame is left
// for the caller to set.
std::unique_ptr<CPlacement> CPlacement::SplitAt(int index) {
    if (index < 0 || index > GetFrameCount()) return nullptr;
    std::unique_ptr<CPlacement> split = g_placementFactory->Create();
    CopyCommonTo(*split);
    split->cxformMode = cxformMode;
    // Follows CopyCommonTo because it may replace the tint copied there with one derived from the
    // first moved state.
    if (const CPlacementFrame* state = GetFrame(index)) split->SetCxformMode(state->cxform);
    const int moved = GetFrameCount() - index;
    if (m_perFrame) {
        split->m_perFrame = true;
        for (int i = index; i < GetFrameCount(); ++i) {
            // The owner is set before the move, which leaves the slot null until the resize below
            // removes it.
            m_states[std::size_t(i)]->owner = split.get();
            split->m_states.push_back(std::move(m_states[std::size_t(i)]));
        }
    } else if (!m_states.empty()) {
        // A clone, so that the two halves do not share a state and later changes to one leave the
        // other alone.
        split->SetFrames(m_states[0]->Clone(), moved, false);
    } else {
        split->m_perFrame = false;
    }
    m_states.resize(std::size_t(index));
    return split;
}

std::unique_ptr<CPlacement> CPlacement::Clone() const {
    std::unique_ptr<CPlacement> copy = g_placementFactory->Create();
    CopyCommonTo(*copy);
    copy->cxformMode = cxformMode;
    copy->m_perFrame = m_perFrame;
    if (m_perFrame) {
        for (const auto& state : m_states) {
            std::shared_ptr<CPlacementFrame> clone(state->Clone());
            clone->owner = copy.get();
            copy->m_states.push_back(std::move(clone));
        }
    } else if (!m_states.empty()) {
        std::shared_ptr<CPlacementFrame> clone(m_states[0]->Clone());
        clone->owner = copy.get();
        // One clone fills all slots, which keeps the copy in the shared form that its flag
        // promises.
        copy->m_states.assign(m_states.size(), clone);
    }
    return copy;
}
