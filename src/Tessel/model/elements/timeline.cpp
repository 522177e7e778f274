/*
 * Keeps an animation timeline as a stack of layers, each owning a run of key frames, and reads,
 * writes, edits, searches and copies it. Saving, loading, cloning and collecting all go from the
 * timeline to its layers and from each layer to its key frames. Edits to a layer's key-frame list
 * must leave the stored starts in step with the lengths, since the frame count and the splitting
 * rely on both. Owners are plain back pointers, set when a key frame or layer joins a list.
 * AddLayer and InsertLayerBefore number layers from a shared counter that MakeLayerName advances.
 */
#include "Tessel/model/elements/timeline.h"

#include <algorithm>
#include <cctype>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/load_checks.h"
#include "Tessel/model/elements/serialize_context.h"

const char* const kLayerWord = "Layer";
const char* const kMaskLayerWord = "Mask Layer";

namespace {

// The shortest key-frame record: no placements, empty label, no actions, a
// sound record without points in the older layout.
constexpr std::size_t kMinKeyFrameRecord = 4 + 2 + 2 + 4 + 4 + 1 + 20 + 4 + 20 + 2;
// The shortest layer record: number, name, four flags, two counts.
constexpr std::size_t kMinLayerRecord = 4 + 4 + 4 + 4 + 4;
// Three int32 values per point (kind, x, y), so 3 * 4 bytes.
constexpr std::size_t kGuidePointRecord = 12;

// The count is checked against 4 bytes per value before the vector is sized from it. Old contents
// are replaced, so a count of 0 leaves the vector empty.
void ReadIntVector(CByteReader& reader, std::vector<std::int32_t>& values) {
    std::uint32_t count = 0;
    reader.ReadUInt32(count);
    CheckCount(reader, count, 4, "timeline values");
    values.assign(count, 0);
    for (std::int32_t& value : values) reader.ReadInt(value);
}

void WriteIntVector(CByteWriter& writer, const std::vector<std::int32_t>& values) {
    writer.WriteUInt32(static_cast<std::uint32_t>(values.size()));
    for (std::int32_t value : values) writer.WriteInt(value);
}

// The source is const and keeps its points, so a cloned layer gets guide paths of its own.
std::unique_ptr<CPointList> CopyPointList(const CPointList& source) {
    auto copy = std::make_unique<CPointList>();
    copy->PrependList(source);
    return copy;
}

}  // namespace

// ---------------------------------------------------------------------------
// CLayer

CLayer::CLayer(const std::string& name, int initialLength) : name(name) {
    // A length of 0 leaves the layer without key frames, which Clone relies on. Key-frame lengths
    // are 16-bit, so 70000 is cut to 65535.
    if (initialLength != 0) {
        auto keyFrame = std::make_unique<CKeyFrame>(0, static_cast<std::uint16_t>(std::clamp(initialLength, 0, 0xFFFF)));
        keyFrame->owner = this;
        keyFrames.push_back(std::move(keyFrame));
    }
}

CLayer::~CLayer() = default;

// The order of the writes has to match the reads in Load, as nothing in the record names its
// fields.
CByteWriter& CLayer::Save(CByteWriter& writer) const {
    writer.WriteUInt32(static_cast<std::uint32_t>(number));
    writer.WriteString(name);
    writer.WriteByte(visible).WriteByte(locked).WriteByte(mask).WriteByte(masked);
    writer.WriteUInt32(static_cast<std::uint32_t>(keyFrames.size()));
    for (const auto& keyFrame : keyFrames) keyFrame->SaveAll(writer);
    writer.WriteUInt32(static_cast<std::uint32_t>(guidePaths.size()));
    for (const auto& path : guidePaths) {
        writer.WriteInt(path->Count());
        // The list is closed by a sentinel node and not by null, so the walk ends there. It must
        // visit as many nodes as the count written before it, because Load reads exactly that many
        // points.
        for (const CPointList::Node* n = path->First(); n != path->Sentinel(); n = n->next)
            writer.WriteInt(n->kind).WriteInt(n->x).WriteInt(n->y);
    }
    return writer;
}

void CLayer::Load(CByteReader& reader) {
    // The loops below append, so without this a second load would mix old and new key frames.
    Clear();
    std::uint32_t value = 0;
    reader.ReadUInt32(value);
    number = static_cast<std::int32_t>(value);
    reader.ReadString(name);
    reader.ReadByte(visible).ReadByte(locked).ReadByte(mask).ReadByte(masked);
    std::uint32_t count = 0;
    reader.ReadUInt32(count);
    CheckCount(reader, count, kMinKeyFrameRecord, "key frames");
    for (std::uint32_t i = 0; i < count; ++i) {
        auto keyFrame = std::make_unique<CKeyFrame>(0, 1);
        keyFrame->owner = this;
        keyFrame->Load(reader);
        keyFrames.push_back(std::move(keyFrame));
    }
    // The spans must follow one another; a record whose starts disagree
    // with the lengths is brought in line.
    RenumberKeyFrames();
    reader.ReadUInt32(count);
    // Even a path without points takes the 4 bytes of its point count.
    CheckCount(reader, count, 4, "guide paths");
    for (std::uint32_t i = 0; i < count; ++i) {
        std::int32_t points = 0;
        reader.ReadInt(points);
        // Must come before the cast to unsigned, which would turn -1 into 4294967295.
        if (points < 0) ThrowLoadError(reader, "guide path of " + std::to_string(points) + " points");
        CheckCount(reader, std::uint32_t(points), kGuidePointRecord, "guide path points");
        auto path = std::make_unique<CPointList>();
        for (std::int32_t j = 0; j < points; ++j) {
            auto* node = new CPointList::Node;
            reader.ReadInt(node->kind).ReadInt(node->x).ReadInt(node->y);
            // Inserting after the last node keeps the points in record order.
            path->InsertAfter(node, path->Last());
        }
        guidePaths.push_back(std::move(path));
    }
}

// Looks only at the last span, so the starts must be up to date: (0, 5) and (5, 3) give 8.
int CLayer::GetFrameCount() const {
    if (keyFrames.empty()) return 0;
    const CKeyFrame& last = *keyFrames.back();
    return int(last.start) + int(last.length);
}

// Adds up the lengths and ignores the stored starts, so it also works while those are out of date.
// Spans are half open: with lengths 5 and 3, frame 4 is in the first, 5 in the second and 8 in
// none. A key frame of length 0 is never returned.
CKeyFrame* CLayer::FindKeyFrame(int frame) const {
    if (frame < 0) return nullptr;
    int begin = 0;
    for (const auto& keyFrame : keyFrames) {
        const int end = begin + keyFrame->length;
        if (frame < end) return keyFrame.get();
        begin = end;
    }
    return nullptr;
}

int CLayer::IndexOf(const CKeyFrame* keyFrame) const {
    for (std::size_t i = 0; i < keyFrames.size(); ++i)
        if (keyFrames[i].get() == keyFrame) return static_cast<int>(i);
    return -1;
}

// Uses the lengths alone, so it restores the invariant after a length has changed or a key frame
// has left the list.
void CLayer::RenumberKeyFrames() {
    int begin = 0;
    for (const auto& keyFrame : keyFrames) {
        keyFrame->start = static_cast<std::uint16_t>(begin);
        begin += keyFrame->length;
    }
}

// Relies on the given key frame's own start being right and changes only the ones after it. A key
// frame that is not in this layer changes nothing.
void CLayer::RenumberFrom(const CKeyFrame* keyFrame) {
    const int index = IndexOf(keyFrame);
    if (index < 0) return;
    int begin = int(keyFrame->start) + int(keyFrame->length);
    for (std::size_t i = std::size_t(index) + 1; i < keyFrames.size(); ++i) {
        keyFrames[i]->start = static_cast<std::uint16_t>(begin);
        begin += keyFrames[i]->length;
    }
}

std::unique_ptr<CKeyFrame> CLayer::RemoveKeyFrameAt(int frame) {
    // A frame outside the layer gives null here, which IndexOf turns into -1.
    const int index = IndexOf(FindKeyFrame(frame));
    if (index < 0) return nullptr;
    // Moved out before the erase, which would otherwise destroy the key frame. The later ones then
    // close the gap: taking the middle one out of lengths 5, 3 and 4 moves the last start from 8
    // to 5.
    std::unique_ptr<CKeyFrame> removed = std::move(keyFrames[std::size_t(index)]);
    keyFrames.erase(keyFrames.begin() + index);
    RenumberKeyFrames();
    return removed;
}

// Shortens the key frame and puts a new one for the rest right behind it. The total length stays
// the same, so nothing needs renumbering: splitting (10, 8) at frame 13 gives e = 3, leaves (10,
// 3) and adds (13, 5).
CKeyFrame* CLayer::SplitKeyFrameAt(int frame) {
    CKeyFrame* k = FindKeyFrame(frame);
    if (!k) return nullptr;
    // The frame is already a boundary, and splitting here would leave a piece of length 0.
    if (frame == k->start) return k;
    const int e = frame - k->start;
    if (e <= 0 || e >= k->length) return k;
    auto n = std::make_unique<CKeyFrame>(static_cast<std::uint16_t>(frame), static_cast<std::uint16_t>(k->length - e));
    n->flags = k->flags;
    n->owner = this;
    // Every placement is cut at the same offset, counted from the key frame's start. One that
    // yields no second part is absent from the new key frame.
    for (const auto& placement : k->placements) {
        std::unique_ptr<CPlacement> split = placement->SplitAt(e);
        if (!split) continue;
        split->owner = n.get();
        n->placements.push_back(std::move(split));
    }
    k->length = static_cast<std::uint16_t>(e);
    // Taken before the move empties n. Growing the vector moves only its pointers, so this address
    // stays valid.
    CKeyFrame* inserted = n.get();
    keyFrames.insert(keyFrames.begin() + IndexOf(k) + 1, std::move(n));
    return inserted;
}

// Takes ownership in every case but null. Inserting a key frame of length 3 at frame 5 of a single
// span (0, 10) first splits that into (0, 5) and (5, 5); the new one becomes (5, 3) and the second
// half moves to (8, 5).
CKeyFrame* CLayer::InsertKeyFrame(std::unique_ptr<CKeyFrame> keyFrame, int f, bool extend) {
    if (!keyFrame) return nullptr;
    CKeyFrame* inserted = keyFrame.get();
    keyFrame->owner = this;
    if (f >= 0 && f < GetFrameCount()) {
        // Since f lies inside the layer, a key frame starts at f after the split, and inserting at
        // its index puts the new one in front of it.
        CKeyFrame* at = SplitKeyFrameAt(f);
        const int index = IndexOf(at);
        keyFrames.insert(keyFrames.begin() + index, std::move(keyFrame));
        inserted->start = static_cast<std::uint16_t>(f);
        RenumberFrom(inserted);
        return inserted;
    }
    if (!keyFrames.empty()) {
        CKeyFrame& last = *keyFrames.back();
        const int end = int(last.start) + int(last.length);
        if (extend) {
            // The last span is made to end at f: one that starts at 10 is given length 5 for f =
            // 15.
            last.SetLength(f - last.start);
        } else if (f > end) {
            // Fills the frames up to f so that the spans stay unbroken: an end of 8 and f = 12 add
            // (8, 4). When f equals the end, no gap is needed.
            auto gap = std::make_unique<CKeyFrame>(static_cast<std::uint16_t>(end), static_cast<std::uint16_t>(f - end));
            gap->owner = this;
            keyFrames.push_back(std::move(gap));
        }
    } else if (f > 0) {
        // The first span has to start at 0 even in a layer that had none, so f = 6 puts (0, 6)
        // ahead of the new key frame.
        auto gap = std::make_unique<CKeyFrame>(0, static_cast<std::uint16_t>(std::min(f, 0xFFFF)));
        gap->owner = this;
        keyFrames.push_back(std::move(gap));
    }
    keyFrames.push_back(std::move(keyFrame));
    return inserted;
}

void CLayer::CollectFrameStates(std::vector<CPlacementFrame*>& out, int frame) const {
    if (const CKeyFrame* keyFrame = FindKeyFrame(frame)) keyFrame->CollectFrameStates(out, frame);
}

void CLayer::SetClipDepth(std::uint16_t clipDepth) {
    for (const auto& keyFrame : keyFrames) keyFrame->SetClipDepth(clipDepth);
}

// A layer without key frames counts as empty too, since all_of is true for an empty range.
bool CLayer::IsEmpty() const {
    return std::all_of(keyFrames.begin(), keyFrames.end(), [](const auto& k) { return k->IsEmpty(); });
}

void CLayer::CollectUsedElements(std::vector<CElement*>& list) const {
    for (const auto& keyFrame : keyFrames) keyFrame->CollectUsedElements(list);
}

std::unique_ptr<CLayer> CLayer::Clone() const {
    // Length 0 keeps the constructor from adding a key frame ahead of the clones.
    auto copy = std::make_unique<CLayer>(name, 0);
    copy->visible = visible;
    copy->locked = locked;
    copy->mask = mask;
    copy->masked = masked;
    for (const auto& keyFrame : keyFrames) {
        std::unique_ptr<CKeyFrame> clone = keyFrame->Clone();
        // Each clone must point to the copy, which may outlive this layer.
        clone->owner = copy.get();
        copy->keyFrames.push_back(std::move(clone));
    }
    for (const auto& path : guidePaths) copy->guidePaths.push_back(CopyPointList(*path));
    return copy;
}

void CLayer::Clear() {
    keyFrames.clear();
    guidePaths.clear();
}

// ---------------------------------------------------------------------------
// CTimeline

CTimeline::CTimeline() = default;

CTimeline::~CTimeline() = default;

// Writes the newer of the two layouts Load knows, with editor value 2 ahead of value 1. The bool
// tells Load whether an action record follows.
CByteWriter& CTimeline::Save(CByteWriter& writer) const {
    writer.WriteUInt32(static_cast<std::uint32_t>(layers.size()));
    for (const auto& layer : layers) layer->Save(writer);
    writer.WriteInt(editorValue2);
    writer.WriteInt(editorValue1);
    writer.WriteInt(layerCounter);
    writer.WriteUInt32(flags);
    writer.WriteBool(initActions != nullptr);
    if (initActions) initActions->Save(writer);
    WriteIntVector(writer, vector1);
    WriteIntVector(writer, vector2);
    return writer;
}

void CTimeline::Load(CByteReader& reader) {
    const CSerializeContext* context = CSerializeContext::Instance();
    // Versions up to 1.5 use the old layout, later ones up to 1.60 are refused, and 1.61 starts
    // the newer one. This is decided before the layers are cleared, so a refused version leaves
    // the timeline as it was.
    const bool oldest = context->CompareVersion(1, 5) <= 0;
    if (!oldest && context->CompareVersion(1, 60) <= 0)
        ThrowLoadError(reader, "timeline record of format version " + std::to_string(context->majorVersion) + "." +
                                   std::to_string(context->minorVersion));
    layers.clear();
    std::uint32_t count = 0;
    reader.ReadUInt32(count);
    CheckCount(reader, count, kMinLayerRecord, "layers");
    for (std::uint32_t i = 0; i < count; ++i) {
        auto layer = std::make_unique<CLayer>();
        layer->owner = this;
        layer->Load(reader);
        layers.push_back(std::move(layer));
    }
    if (oldest) {
        // The strings are read only to bring the reader to editor value 1, where the two layouts
        // meet again.
        std::uint32_t skipped = 0;
        reader.ReadUInt32(skipped);
        CheckCount(reader, skipped, 4, "strings");
        std::string ignored;
        for (std::uint32_t i = 0; i < skipped; ++i) reader.ReadString(ignored);
    } else {
        reader.ReadInt(editorValue2);
    }
    reader.ReadInt(editorValue1);
    reader.ReadInt(layerCounter);
    reader.ReadUInt32(flags);
    bool hasInit = false;
    reader.ReadBool(hasInit);
    // Dropped first, so a record without actions leaves no old ones behind. The new element is
    // assigned only once it is fully read, so a throw leaves null and not a partly loaded element.
    initActions.reset();
    if (hasInit) {
        auto actions = std::make_unique<CActionElement>();
        actions->Load(reader);
        initActions = std::move(actions);
    }
    ReadIntVector(reader, vector1);
    ReadIntVector(reader, vector2);
    if (oldest) {
        // Timelines of that version began with a layer that held nothing.
        if (!layers.empty() && layers.front()->keyFrames.empty()) layers.erase(layers.begin());
        // With this, a timeline in the old layout ends up with at least one layer of one frame.
        if (layers.empty()) {
            auto layer = std::make_unique<CLayer>(kLayerWord, 1);
            layer->owner = this;
            layers.push_back(std::move(layer));
        }
        // The old layout has no such field, so a value from before the load would otherwise
        // remain.
        editorValue2 = 0;
    }
}

// Reads the counter without advancing it, so layers added while it stands still share a number.
// Call MakeLayerName first for a new one.
CLayer* CTimeline::AddLayer(std::unique_ptr<CLayer> layer) {
    if (!layer) return nullptr;
    layer->owner = this;
    layer->number = layerCounter;
    layers.push_back(std::move(layer));
    return layers.back().get();
}

CLayer* CTimeline::InsertLayerBefore(const CLayer* existing, std::unique_ptr<CLayer> layer) {
    if (!layer) return nullptr;
    auto at = std::find_if(layers.begin(), layers.end(), [existing](const auto& l) { return l.get() == existing; });
    if (at == layers.end()) return AddLayer(std::move(layer));
    layer->owner = this;
    layer->number = layerCounter;
    // Later layers move down by one index, but pointers to them stay valid because the vector
    // holds only the owning pointers.
    return layers.insert(at, std::move(layer))->get();
}

// Keeps the masked layers under a mask in descending order of the numbers in their names. The new
// layer goes below the one with the smallest number above its own: with Layer 9, Layer 7 and Layer
// 4 under the mask, Layer 5 lands between 7 and 4. If no number is larger, it goes directly below
// the mask.
bool CTimeline::InsertMaskedLayer(std::unique_ptr<CLayer>& layer, int maskNumber) {
    if (!layer) return false;
    const std::string maskName = std::string(kMaskLayerWord) + " " + std::to_string(maskNumber);
    std::size_t maskIndex = layers.size();
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (layers[i]->name == maskName) {
            maskIndex = i;
            break;
        }
    if (maskIndex == layers.size()) return false;
    const int n = ParseLayerNumber(*layer);
    std::size_t insertAfter = maskIndex;
    int best = 0xFFFF;
    // Only the unbroken run of masked layers belongs to this mask, so the scan stops at the first
    // layer without the flag. Among equal numbers the lowest in the stack wins.
    for (std::size_t i = maskIndex + 1; i < layers.size() && layers[i]->masked; ++i) {
        const int number = ParseLayerNumber(*layers[i]);
        if (number > n && number <= best) {
            best = number;
            insertAfter = i;
        }
    }
    // Unlike AddLayer, this leaves the layer's number as the caller set it. The caller's pointer
    // is null afterwards.
    layer->owner = this;
    layers.insert(layers.begin() + std::ptrdiff_t(insertAfter) + 1, std::move(layer));
    return true;
}

// Advancing first makes the name agree with the number AddLayer gives next: a counter that moves
// to 4 yields "Layer 4" and number 4.
void CTimeline::MakeLayerName(std::string& out) {
    layerCounter = NextCounter(layerCounter);
    out = std::string(kLayerWord) + " " + std::to_string(layerCounter);
}

CLayer* CTimeline::FindLayerByName(const std::string& text) const {
    for (const auto& layer : layers)
        if (layer->name == text) return layer.get();
    return nullptr;
}

std::uint16_t CTimeline::GetFrameCount() const {
    int count = 0;
    for (const auto& layer : layers) count = std::max(count, layer->GetFrameCount());
    // A start and a length of 16 bits each can add up to more than 16 bits hold, so 60000 + 10000
    // is returned as 65535 and does not wrap.
    return static_cast<std::uint16_t>(std::min(count, 0xFFFF));
}

void CTimeline::CollectFrameStates(std::vector<CPlacementFrame*>& out, int frame) const {
    // Index 0 is the top layer, so going backwards puts the states in back-to-front order.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) (*it)->CollectFrameStates(out, frame);
}

// A key frame that merely holds the frame is not enough: for frame 5, a span starting at 3 is
// passed over. A sound entry set to kNoSound counts as no sound.
CKeyFrame* CTimeline::FindKeyFrameStartingAt(int frame) const {
    for (std::size_t i = 1; i < layers.size(); ++i) {
        CKeyFrame* keyFrame = layers[i]->FindKeyFrame(frame);
        if (keyFrame && keyFrame->start == frame && (!keyFrame->sound || keyFrame->sound->useSound == CSoundInfo::kNoSound))
            return keyFrame;
    }
    return nullptr;
}

void CTimeline::CollectUsedElements(std::vector<CElement*>& list) const {
    for (const auto& layer : layers) layer->CollectUsedElements(list);
}

// The owner is copied as a plain pointer, so a copy meant for another element needs its owner set
// by the caller.
std::unique_ptr<CTimeline> CTimeline::Clone() const {
    auto copy = std::make_unique<CTimeline>();
    for (const auto& layer : layers) {
        std::unique_ptr<CLayer> clone = layer->Clone();
        clone->owner = copy.get();
        copy->layers.push_back(std::move(clone));
    }
    copy->editorValue1 = editorValue1;
    copy->layerCounter = layerCounter;
    copy->flags = flags;
    copy->owner = owner;
    copy->editorValue2 = -1;
    copy->initActions = initActions ? initActions->CloneAction() : nullptr;
    return copy;
}

// Reads one run of digits and ignores what follows, so "Layer 12b3" gives 12. Numbers too large
// for an int stop at 2147483647; the 64-bit value leaves room for the multiplication before that
// test.
int ParseLayerNumber(const CLayer& layer) {
    const std::string& name = layer.name;
    auto digit = std::find_if(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digit == name.end()) return -1;
    long long value = 0;
    for (; digit != name.end() && *digit >= '0' && *digit <= '9'; ++digit) {
        value = value * 10 + (*digit - '0');
        if (value > 0x7FFFFFFF) return 0x7FFFFFFF;
    }
    return static_cast<int>(value);
}
