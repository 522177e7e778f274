#include "Tessel/model/elements/button_element.h"

#include <algorithm>
#include <cstdio>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/serialize_context.h"

namespace {

constexpr std::uint16_t kDefineButton = 7;
constexpr std::uint16_t kDefineButton2 = 34;
constexpr int kStateCount = 4;

// Four key frames of one frame each, from frame `first` on.
void AddStateFrames(CLayer& layer, int first) {
    // With first at 1 this adds key frames at 1, 2 and 3 and leaves frame 0 alone.
    for (int f = first; f < kStateCount; ++f)
        layer.InsertKeyFrame(std::make_unique<CKeyFrame>(static_cast<std::uint16_t>(f), 1), f, false);
}

std::string LayerWord() {
    // MakeLayerName gives "<word> <n>"; the word is what precedes the blank.
    CTimeline scratch;
    std::string name;
    scratch.MakeLayerName(name);
    // Searching for the last blank keeps a word that itself contains blanks whole: "My Layer 1"
    // gives "My Layer".
    return name.substr(0, name.rfind(' '));
}

}  // namespace

CButtonElement::CButtonElement() {
    typeCode = ElementType::kButton;
    CSerializeContext::StampElement(this);
    SetTimeline(std::make_unique<CTimeline>());
    std::string name;
    timeline->MakeLayerName(name);
    CLayer* layer = timeline->AddLayer(std::make_unique<CLayer>(name, 0));
    AddStateFrames(*layer, 0);
}

CButtonElement::~CButtonElement() {
    // Placements leave their elements' users while this element is whole.
    timeline.reset();
    actions.reset();
}

// Null is replaced by an empty timeline, because Save, Load and the copy use the pointer without a
// test. Each new timeline also needs its owner and the button flag set, so replace it through
// here.
void CButtonElement::SetTimeline(std::unique_ptr<CTimeline> newTimeline) {
    timeline = newTimeline ? std::move(newTimeline) : std::make_unique<CTimeline>();
    timeline->owner = this;
    timeline->flags |= CTimeline::kButtonTimeline;
}

CByteWriter& CButtonElement::Save(CByteWriter& writer) const {
    CElement::Save(writer);
    writer.WriteBool(isButton2);
    return timeline->Save(writer);
}

void CButtonElement::Load(CByteReader& reader) {
    CElement::Load(reader);
    reader.ReadBool(isButton2);
    timeline->Load(reader);
    timeline->owner = this;
}

int CButtonElement::CopyTo(CElement* target) const {
    auto* button = dynamic_cast<CButtonElement*>(target);
    if (!button) return -1;
    if (button == this) return 1;
    if (CElement::CopyTo(button) != 1) return -1;
    button->SetTimeline(timeline->Clone());
    button->actions.reset();
    if (actions) {
        std::unique_ptr<CElement> copy = actions->Clone();
        // Ownership moves only after the cast has succeeded; otherwise copy still frees the clone
        // and the target is left without actions.
        if (auto* a = dynamic_cast<CActionElement*>(copy.get())) {
            copy.release();
            button->actions.reset(a);
        }
    }
    button->isButton2 = isButton2;
    return 1;
}

std::unique_ptr<CElement> CButtonElement::Clone() const {
    auto copy = std::make_unique<CButtonElement>();
    if (CopyTo(copy.get()) != 1) return nullptr;
    return copy;
}

void CButtonElement::CollectUsedElements(std::vector<CElement*>& list) const { timeline->CollectUsedElements(list); }

// Returns the layer named for the depth, making it if needed. A new layer goes in front of the one
// with the nearest lower depth: with layers 3 and 1 present, depth 2 is inserted before layer 1.
CLayer* CButtonElement::LayerForDepth(int depth) {
    const std::string prefix = m_layerWord + " ";
    const std::string name = prefix + std::to_string(depth);
    if (CLayer* layer = timeline->FindLayerByName(name)) return layer;
    // The layer of the highest existing lower depth, found in one pass over
    // the layers rather than by trying every lower depth.
    const CLayer* below = nullptr;
    int belowDepth = 0;
    for (const auto& layer : timeline->layers) {
        if (layer->name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = layer->name.substr(prefix.size());
        // Five digits are enough for any 16-bit depth, and the limit keeps stoi from overflowing.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const int d = std::stoi(digits);
        // Comparing the number printed back with the digits rejects names such as "03". The lookup
        // accepts just the layer that a search by that name returns.
        if (d >= 1 && d < depth && d > belowDepth && std::to_string(d) == digits &&
            timeline->FindLayerByName(layer->name) == layer.get()) {
            below = layer.get();
            belowDepth = d;
        }
    }
    // Without a lower depth the new layer goes before the first one; with no layers at all the
    // position is null.
    if (!below || depth < 2) below = timeline->layers.empty() ? nullptr : timeline->layers.front().get();
    auto layer = std::make_unique<CLayer>(name, 0);
    AddStateFrames(*layer, 1);
    return timeline->InsertLayerBefore(below, std::move(layer));
}

void CButtonElement::ReadButtonRecord(std::uint8_t flags, bool withCxform) {
    const std::uint16_t id = ReadU16();
    const std::uint16_t depth = ReadU16();
    CLayer* layer = LayerForDepth(depth);
    CMatrix m;
    ReadMatrix(m);
    CCxform c;
    if (withCxform) ReadCxform(c, true);
    std::vector<std::unique_ptr<CFilter>> filters;
    if (flags & 0x10) ReadFilterList(filters);
    const std::uint8_t blend = (flags & 0x20) ? ReadU8() : 0;
    CSerializeContext* context = CSerializeContext::Instance();
    CElement* element = context && context->GetCurrentLibrary() ? context->GetCurrentLibrary()->FindByCharacterId(id) : nullptr;
    // Tested only after the whole record has been read, so the cursor stands at the next record
    // even when this one is dropped for an unknown character.
    if (!element || !layer) return;
    for (int frame : {kHitFrame, kDownFrame, kOverFrame, kUpFrame}) {
        // The frame number doubles as the bit number: flags of 0x05 place the element in frames 0
        // and 2.
        if (!(flags & (1 << frame))) continue;
        if (CKeyFrame* key = layer->FindKeyFrame(frame)) {
            CPlacement* placement = key->AddPlacement(element, m, c, 0, &filters);
            if (placement) placement->blendMode = blend;
        }
    }
}

void CButtonElement::AddActionBlock(std::uint32_t conditions, std::int32_t length, int swfVersion) {
    if (length < 0) return;
    if (!actions) {
        actions = std::make_unique<CActionElement>();
        actions->swfVersion = swfVersion;
        // Makes the stored list the current one, which is where the blocks are added.
        actions->compiled = false;
        actions->actionKind = CActionElement::kButton;
    }
    CActionBlock block;
    block.conditions = conditions;
    // Both ends are held inside the raw data, with the sum taken in 64 bits. At position 90 with
    // length 20 in 100 bytes, the block gets the 10 bytes from 90 to 100. The cursor itself does
    // not move.
    const std::int32_t start = std::clamp(position, 0, rawDataLength);
    const std::int32_t end = std::clamp<std::int64_t>(std::int64_t{position} + length, start, rawDataLength);
    block.code.assign(rawData.get() + start, rawData.get() + end);
    actions->storedBlocks.push_back(std::move(block));
}

void CButtonElement::ReadSwf(int swfVersion) {
    position = 0;
    ResetBits();
    m_layerWord = LayerWord();
    const std::uint16_t code = ReadTagHeader();
    if (code != kDefineButton && code != kDefineButton2) return;
    // The tag cannot end beyond the data it came in.
    tagEnd = std::min(tagEnd, rawDataLength);
    characterId = ReadU16();
    if (code == kDefineButton) {
        for (std::uint8_t flags = ReadU8(); flags != 0 && position < tagEnd; flags = ReadU8())
            ReadButtonRecord(flags, false);
        // This older tag has no conditions: all that follows the records is one block.
        AddActionBlock(0, tagEnd - position, swfVersion);
    } else {
        isButton2 = true;
        ReadU8();  // track as menu
        const std::int32_t offsetAt = position;
        const std::int32_t offset = ReadU16();
        for (std::uint8_t flags = ReadU8(); flags != 0 && position < tagEnd; flags = ReadU8())
            ReadButtonRecord(flags, true);
        // The offset counts from its own field: a field at 10 holding 50 puts the first action
        // record at 60. Zero means no actions, and a start before the cursor would overlap the
        // records just read.
        std::int64_t c = std::int64_t{offsetAt} + offset;
        if (offset != 0 && c >= position) {
            while (c < tagEnd) {
                position = static_cast<std::int32_t>(c);
                const std::uint16_t size = ReadU16();
                if (size == 0 && position >= tagEnd) break;
                // The size runs from the start of this record to the next. At 60 with size 12 the
                // next starts at 72, leaving 8 bytes of code after the two words. Size 0 marks the
                // last record, which runs to the tag's end.
                const std::int64_t next = c + size;
                if (next > tagEnd) break;
                const std::uint16_t conditions = ReadU16();
                const std::int64_t end = size == 0 ? tagEnd : next;
                // A size of 1 to 3 gives a negative length here, which AddActionBlock ignores,
                // while c still advances.
                AddActionBlock(conditions, static_cast<std::int32_t>(end - position), swfVersion);
                if (size == 0) break;
                c = next;
            }
        }
    }
    if (actions) {
        // Runs after the last block is in, since each call rebuilds the whole source text.
        actions->Decompile();
        actions->decompiledClassFound = 0;
    }
}
