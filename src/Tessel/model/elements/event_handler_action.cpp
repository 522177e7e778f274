/*
 * Describes the event that a list of script actions answers to: saves and loads it, copies it, and
 * renders it as a line of text. The event kind decides how the codes in the event list are read:
 * button codes run from 1 to 8 and clip codes from 10 to 18, each with its own name table. Static
 * initialization hands the base class a factory for this class.
 */
#include "Tessel/model/elements/event_handler_action.h"

#include "Tessel/model/elements/load_checks.h"

namespace {

std::unique_ptr<CSimpleAction> MakeEventHandler() { return std::make_unique<CEventHandlerAction>(); }

// Lists of simple actions make their kind-1 children through this factory.
const bool g_factoryInstalled = (CSimpleAction::SetEventHandlerFactory(&MakeEventHandler), true);

const char* ButtonEventName(std::int32_t code) {
    // The gap at index 3 is code 4, the key press, which GetText writes itself because it needs
    // the key as well.
    static const char* const kNames[] = {"press", "release", "releaseOutside", nullptr,
                                         "rollOver", "rollOut", "dragOver", "dragOut"};
    return code >= 1 && code <= 8 ? kNames[code - 1] : nullptr;
}

const char* ClipEventName(std::int32_t code) {
    static const char* const kNames[] = {"data", "keyUp", "keyDown", "mouseUp", "mouseDown",
                                         "mouseMove", "unload", "enterFrame", "load"};
    // Codes start at 10, so 13 picks index 3, "mouseUp".
    return code >= 10 && code <= 18 ? kNames[code - 10] : nullptr;
}

}  // namespace

CEventHandlerAction::CEventHandlerAction(std::int32_t eventKind)
    : CSimpleActionList(SimpleActionKind::EventHandler), eventKind(eventKind) {
    (void)g_factoryInstalled;
}

CByteWriter& CEventHandlerAction::SaveFields(CByteWriter& writer) {
    writer.WriteInt(eventKind);
    writer.WriteByte(keyCode);
    writer.WriteUInt32(static_cast<std::uint32_t>(events.size()));
    for (std::int32_t event : events) writer.WriteUInt32(static_cast<std::uint32_t>(event));
    return writer;
}

void CEventHandlerAction::LoadFields(CByteReader& reader) {
    events.clear();
    reader.ReadInt(eventKind);
    reader.ReadByte(keyCode);
    std::uint32_t count = 0;
    reader.ReadUInt32(count);
    // The count comes from the record and sizes the allocation below, so it is checked first, at 4
    // bytes for each code.
    CheckCount(reader, count, 4, "event codes");
    events.assign(count, 0);
    for (std::int32_t& event : events) {
        std::uint32_t value = 0;
        reader.ReadUInt32(value);
        event = static_cast<std::int32_t>(value);
    }
}

// Despite the name, data flows from this object into target. The class test comes first, so a
// target of another class is left untouched.
int CEventHandlerAction::CopyFrom(CSimpleAction* target) const {
    auto* handler = dynamic_cast<CEventHandlerAction*>(target);
    if (!handler || CSimpleActionList::CopyFrom(target) < 0) return -1;
    handler->eventKind = eventKind;
    handler->keyCode = keyCode;
    handler->events = events;
    return 1;
}

void CEventHandlerAction::GetText(std::string& text) const {
    text.clear();
    if (eventKind == kFrameEvents) {
        text = "//on(showFrame)";
        return;
    }
    // Any other kind leaves the text empty, as cleared above.
    if (eventKind != kButtonEvents && eventKind != kClipEvents) return;
    text = "on(";
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i > 0) text += ",";
        const std::int32_t code = events[i];
        // With events 1 and 4 and key code 65 the line reads on(press,keyPress "A"); key code 0
        // leaves the quotes empty.
        if (eventKind == kButtonEvents && code == kKeyPress) {
            text += "keyPress \"";
            if (keyCode != 0) text += static_cast<char>(keyCode);
            text += "\"";
            continue;
        }
        const char* name = eventKind == kButtonEvents ? ButtonEventName(code) : ClipEventName(code);
        if (name) text += name;
    }
    text += ")";
}

std::unique_ptr<CEventHandlerAction> CEventHandlerAction::CloneHandler() const {
    auto copy = std::make_unique<CEventHandlerAction>(eventKind);
    if (CopyFrom(copy.get()) != 1) return nullptr;
    return copy;
}
