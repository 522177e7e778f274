#include "Tessel/model/elements/action_element.h"

#include <cstring>

#include "Tessel/core/signals/stand_ins.h"
#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/elements/action_decompiler.h"
#include "Tessel/model/elements/load_checks.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/swf/writer/swf_action.h"
#include "Tessel/swf/writer/swf_button.h"
#include "Tessel/swf/writer/swf_movie.h"
#include "Tessel/swf/writer/swf_tags.h"

namespace {

ActionDecompilerFactory g_decompilerFactory = nullptr;
[[maybe_unused]] const bool g_factoryRegistered =
    RegisterInstallable("SetActionDecompilerFactory", [] { return g_decompilerFactory == nullptr; });

// Bytes of one stored block in the record: blob length, conditions, value,
// marker.
constexpr std::size_t kMinBlockRecord = 4 + 4 + 1 + 1;
// Condition-action and clip-action records carry their code with a 16-bit
// length; a longer block cannot be written whole, and cut code would run
// into whatever follows it, so such a block is left out.
constexpr std::size_t kMaxRecordCode = 0xFFFF;
// Bytes of one event handler: child count, event kind, key code, event count.
constexpr std::size_t kMinHandlerRecord = 4 + 4 + 1 + 4;
// The record's class byte.
constexpr std::uint8_t kDefinesClassBit = 1;
constexpr std::uint8_t kKeepsByteCodeBit = 2;

// Writes the low byte first and moves the caller's pointer on by two: 0x1234 becomes 34 12.
void PutU16(std::uint8_t*& out, std::uint32_t value) {
    *out++ = static_cast<std::uint8_t>(value);
    *out++ = static_cast<std::uint8_t>(value >> 8);
}

// The low half goes first, so the key-press flag 0x20000 becomes 00 00 02 00.
void PutU32(std::uint8_t*& out, std::uint32_t value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

}  // namespace

void SetActionDecompilerFactory(ActionDecompilerFactory factory) { g_decompilerFactory = factory; }

ActionDecompilerFactory GetActionDecompilerFactory() { return g_decompilerFactory; }

CActionElement::CActionElement() {
    typeCode = ElementType::kAction;
    CSerializeContext::StampElement(this);
}

CActionElement::~CActionElement() = default;

// The field order here must match Load exactly. The compiled flag is written but the compiled
// blocks are not, so an element loaded with the flag set has an empty current list until something
// fills it.
CByteWriter& CActionElement::Save(CByteWriter& writer) const {
    CAssetElement::Save(writer);
    writer.WriteByte(actionKind);
    writer.WriteUInt32(static_cast<std::uint32_t>(swfVersion));
    writer.WriteUInt32(static_cast<std::uint32_t>(storedBlocks.size()));
    for (const CActionBlock& block : storedBlocks) {
        writer.AddBlob(block.code.data(), block.code.size());
        writer.WriteUInt32(block.conditions);
        writer.WriteByte(block.valueByte);
        writer.WriteBool(block.initMarker);
    }
    writer.WriteUInt32(static_cast<std::uint32_t>(eventHandlers.size()));
    for (const auto& handler : eventHandlers) handler->Save(writer);
    writer.WriteBool(compiled);
    writer.WriteByte(static_cast<std::uint8_t>((definesClass ? kDefinesClassBit : 0) |
                                               (keepsByteCode ? kKeepsByteCodeBit : 0)));
    writer.WriteString(sourceText);
    return writer;
}

void CActionElement::Load(CByteReader& reader) {
    CAssetElement::Load(reader);
    reader.ReadByte(actionKind);
    std::uint32_t value = 0;
    reader.ReadUInt32(value);
    swfVersion = static_cast<std::int32_t>(value);
    std::uint32_t count = 0;
    reader.ReadUInt32(count);
    // A block takes at least 10 bytes in the record (4 + 4 + 1 + 1), and the count is checked
    // against that figure before the loop builds anything.
    CheckCount(reader, count, kMinBlockRecord, "stored action blocks");
    storedBlocks.clear();
    compiledBlocks.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        CActionBlock block;
        std::unique_ptr<std::uint8_t[]> data;
        std::uint32_t length = 0;
        reader.ReadBlob(data, length);
        // GetLength returns a signed 32-bit number, so a longer block would report a negative
        // length.
        if (length > 0x7FFFFFFFu) ThrowLoadError(reader, "action block of " + std::to_string(length) + " bytes");
        block.code.assign(data.get(), data.get() + length);
        reader.ReadUInt32(block.conditions);
        reader.ReadByte(block.valueByte);
        reader.ReadBool(block.initMarker);
        storedBlocks.push_back(std::move(block));
    }
    reader.ReadUInt32(count);
    CheckCount(reader, count, kMinHandlerRecord, "event-handler actions");
    eventHandlers.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        auto handler = std::make_unique<CEventHandlerAction>();
        handler->Load(reader);
        eventHandlers.push_back(std::move(handler));
    }
    reader.ReadBool(compiled);
    // A byte of 2 sets keepsByteCode alone, 3 sets both flags, and 4 sets definesClass alone,
    // because each bit other than bit 1 counts as a class.
    std::uint8_t classFlags = 0;
    reader.ReadByte(classFlags);
    // Other bits, as a bool reader would, mean a class.
    definesClass = (classFlags & ~kKeepsByteCodeBit) != 0;
    keepsByteCode = (classFlags & kKeepsByteCodeBit) != 0;
    reader.ReadString(sourceText);
}

// Returns 1 on success and -1 when the target is no action element or the base copy fails. Single
// values are replaced, but blocks and handlers are appended to what the target holds; CloneAction
// passes a fresh element, so its lists come out equal. The early return for a self-copy also keeps
// a list from being inserted into itself.
int CActionElement::CopyTo(CElement* target) const {
    auto* action = dynamic_cast<CActionElement*>(target);
    if (!action) return -1;
    if (action == this) return 1;
    if (CAssetElement::CopyTo(action) != 1) return -1;
    action->actionKind = actionKind;
    action->swfVersion = swfVersion;
    action->compiled = compiled;
    action->definesClass = definesClass;
    action->keepsByteCode = keepsByteCode;
    action->storedBlocks.insert(action->storedBlocks.end(), storedBlocks.begin(), storedBlocks.end());
    for (const auto& handler : eventHandlers)
        if (std::unique_ptr<CEventHandlerAction> clone = handler->CloneHandler()) action->eventHandlers.push_back(std::move(clone));
    action->sourceText = sourceText;
    action->compiledBlocks.insert(action->compiledBlocks.end(), compiledBlocks.begin(), compiledBlocks.end());
    action->decompiledClassFound = decompiledClassFound;
    action->decompiledClassName = decompiledClassName;
    return 1;
}

std::unique_ptr<CElement> CActionElement::Clone() const { return CloneAction(); }

// Gives null when the copy fails, so callers must test the result.
std::unique_ptr<CActionElement> CActionElement::CloneAction() const {
    auto copy = std::make_unique<CActionElement>();
    if (CopyTo(copy.get()) != 1) return nullptr;
    return copy;
}

// Fills whichever list the compiled flag selects, so set that flag and actionKind first. The list
// is cleared before the input is looked at: null data or a length of zero or less leaves it empty.
void CActionElement::SetActionData(const std::uint8_t* data, std::int32_t length) {
    std::vector<CActionBlock>& blocks = CurrentBlocks();
    blocks.clear();
    if (!data || length <= 0) return;
    const std::size_t size = static_cast<std::size_t>(length);
    std::size_t pos = 0;
    // Neither this reader nor u32 checks for the end of the data; the loops below make sure that 2
    // or 4 bytes remain before each call.
    auto u16 = [&] {
        const std::uint32_t v = data[pos] | (data[pos + 1] << 8);
        pos += 2;
        return v;
    };
    auto u32 = [&] {
        // The low half needs its own statement: C++ does not fix the order in which the two
        // operands of | are evaluated, and each call moves pos.
        const std::uint32_t low = u16();
        return low | (u16() << 16);
    };
    switch (actionKind) {
    case kFrame:
    case kInit: {
        CActionBlock block;
        block.code.assign(data, data + size);
        block.initMarker = actionKind == kInit;
        blocks.push_back(std::move(block));
        break;
    }
    // The size word counts the condition word but not itself. The bytes 05 00 01 00 AA BB 00 give
    // size 5, condition 1 and the 3 code bytes AA BB 00.
    case kButton:
        while (size - pos >= 2) {
            const std::uint32_t blockSize = u16();
            // A size below 2 would make the unsigned subtraction of 2 below wrap to a huge length.
            if (blockSize == 0 || blockSize < 2 || size - pos < 2) break;
            const std::uint32_t condition = u16();
            const std::size_t codeLength = blockSize - 2;
            // Comparing with the remaining bytes, rather than adding to pos, cannot overflow,
            // since pos stays at or below size.
            if (codeLength > size - pos) break;
            CActionBlock block;
            block.code.assign(data + pos, data + pos + codeLength);
            block.conditions = condition;
            blocks.push_back(std::move(block));
            pos += codeLength;
            if (pos >= size) break;
        }
        break;
    case kClipEvent:
        while (size - pos >= 4) {
            const std::uint32_t flags = u32();
            // A zero flags word closes the list of clip events.
            if (flags == 0 || size - pos < 4) break;
            std::size_t codeLength = u32();
            std::uint8_t key = 0;
            // The key byte is counted in the stored size: a size of 6 with this flag means one key
            // byte and 5 bytes of code. A size of 0 has to be refused first, or the decrement
            // would wrap.
            if (flags & kClipEventKeyPress) {
                if (codeLength == 0 || pos >= size) break;
                key = data[pos++];
                --codeLength;
            }
            if (codeLength > size - pos) break;
            CActionBlock block;
            block.code.assign(data + pos, data + pos + codeLength);
            block.conditions = flags;
            block.valueByte = key;
            blocks.push_back(std::move(block));
            pos += codeLength;
            if (pos >= size) break;
        }
        break;
    default:
        break;
    }
    // An action element keeps nothing in its raw data: after a parse the
    // raw data and its cursor are empty.
    ReleaseRawData();
}

// Must stay in step with GetActionData, which allocates exactly this many bytes and writes without
// further checks. For 10 bytes of code, kinds 1 and 4 count 10, a button block 14, and a clip
// event 18, or 19 with a key press. An unknown kind counts 0.
std::int32_t CActionElement::GetActionDataSize() const {
    std::int64_t size = 0;
    for (const CActionBlock& block : CurrentBlocks()) {
        switch (actionKind) {
        case kFrame:
        case kInit: size += block.GetLength(); break;
        case kButton: size += block.GetLength() + 4; break;
        case kClipEvent: size += block.GetLength() + 8 + ((block.conditions & kClipEventKeyPress) ? 1 : 0); break;
        default: break;
        }
    }
    return static_cast<std::int32_t>(size);
}

std::int32_t CActionElement::GetActionData(std::unique_ptr<std::uint8_t[]>* out) const {
    const std::int32_t size = GetActionDataSize();
    if (!out) return size;
    *out = std::make_unique<std::uint8_t[]>(std::size_t(size > 0 ? size : 0));
    std::uint8_t* p = out->get();
    for (const CActionBlock& block : CurrentBlocks()) {
        switch (actionKind) {
        case kFrame:
        case kInit: break;
        case kButton:
            PutU16(p, static_cast<std::uint32_t>(block.GetLength() + 2));
            PutU16(p, block.conditions & 0xFFFF);
            break;
        case kClipEvent: {
            const bool key = (block.conditions & kClipEventKeyPress) != 0;
            PutU32(p, block.conditions);
            PutU32(p, static_cast<std::uint32_t>(block.GetLength() + (key ? 1 : 0)));
            if (key) *p++ = block.valueByte;
            break;
        }
        // Inside the loop this skips the whole block, code included, because the size pass counted
        // no bytes for it.
        default: continue;
        }
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!block.code.empty()) std::memcpy(p, block.code.data(), block.code.size());
        p += block.code.size();
    }
    return size;
}

void CActionElement::AddButtonConditions(CSwfDefineButton2Tag& tag) const {
    for (const CActionBlock& block : CurrentBlocks()) {
        // This check also makes the 16-bit cast of the length below lossless.
        if (block.code.size() > kMaxRecordCode) continue;
        auto record = std::make_unique<CSwfButtonCondAction>();
        // The block's code already carries the 0 byte that closes an action list.
        record->actionsEndThemselves = true;
        record->SetCondition(static_cast<std::uint16_t>(block.conditions));
        record->AddAction(std::make_unique<CSwfActionBytes>(static_cast<std::uint16_t>(block.GetLength()),
                                                            block.code.data()));
        tag.AddCondAction(std::move(record));
    }
}

void CActionElement::AddClipActions(CSwfPlaceObject2Tag& tag) const {
    for (const CActionBlock& block : CurrentBlocks()) {
        if (block.code.size() > kMaxRecordCode) continue;
        auto record = std::make_unique<CSwfClipActionRecord>();
        record->actionsEndThemselves = true;
        // All 32 bits of the event flags are passed on, whereas a button condition is cut to its
        // low 16 bits.
        record->SetEventFlags(block.conditions);
        record->SetKeyCode(block.valueByte);
        record->AddAction(std::make_unique<CSwfActionBytes>(static_cast<std::uint16_t>(block.GetLength()),
                                                            block.code.data()));
        tag.AddClipAction(std::move(record));
    }
}

void CActionElement::AddInitActionTags(CSwfMovie& movie, std::uint16_t spriteId) const {
    constexpr std::uint16_t kDoInitAction = 59;
    const std::vector<CActionBlock>& blocks = compiled ? compiledBlocks : storedBlocks;
    for (const CActionBlock& block : blocks) {
        // The marker on each stored block decides, not the element's actionKind.
        if (!compiled && !block.initMarker) continue;
        movie.AddTag(std::make_unique<CSwfGenericTag>(kDoInitAction, block.GetLength(), block.code.data(), true,
                                                      spriteId));
    }
}

bool CActionElement::Decompile() {
    const ActionDecompilerFactory factory = GetActionDecompilerFactory();
    if (!factory) return false;
    constexpr std::int32_t kAvm1 = 1;
    sourceText.clear();
    keepsByteCode = false;
    for (const CActionBlock& block : storedBlocks) {
        std::unique_ptr<IActionDecompiler> decompiler =
            factory(block.code.data(), block.GetLength(), swfVersion, actionKind, block.conditions, nullptr,
                    block.valueByte, kAvm1);
        if (!decompiler) continue;
        if (const char* text = decompiler->Decompile(1, 0, 4)) sourceText += text;
        decompiledClassFound = decompiler->DefinesClass() ? 1 : 0;
        decompiledClassName = decompiler->GetClassName();
        if (!decompiler->PlaysAsPrinted()) keepsByteCode = true;
    }
    return true;
}
