#pragma once
// The top-level simple action of one event (a frame, a set of button events
// or a set of movie-clip events); the simple actions of the event hang
// under it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/swf/writer/simple_action.h"

// Simple action kind 1. Record: the children, then int32 event kind, byte
// key code, uint32 event count and each event code as uint32.
class CEventHandlerAction : public CSimpleActionList {
public:
    enum EventKind : std::int32_t { kFrameEvents = 1, kButtonEvents = 2, kClipEvents = 3 };
    // Button events.
    enum ButtonEvent : std::int32_t {
        kPress = 1, kRelease = 2, kReleaseOutside = 3, kKeyPress = 4,
        kRollOver = 5, kRollOut = 6, kDragOver = 7, kDragOut = 8,
    };
    // Movie-clip events.
    enum ClipEvent : std::int32_t {
        kData = 10, kKeyUp = 11, kKeyDown = 12, kMouseUp = 13, kMouseDown = 14,
        kMouseMove = 15, kUnload = 16, kEnterFrame = 17, kLoad = 18,
    };

    explicit CEventHandlerAction(std::int32_t eventKind = 0);

    CByteWriter& SaveFields(CByteWriter& writer) override;
    // Throws CByteReadError for a short record.
    void LoadFields(CByteReader& reader) override;
    // -1 for a null target, another class or a failed list copy; else 1.
    int CopyFrom(CSimpleAction* target) const override;
    // The event line shown above the children, such as on(press,release).
    void GetText(std::string& text) const override;

    // A clone typed as an event handler.
    std::unique_ptr<CEventHandlerAction> CloneHandler() const;

    // Event codes, in the order chosen.
    std::vector<std::int32_t> events;
    std::int32_t eventKind = 0;
    // The key of a key-press button event; 0 none.
    std::uint8_t keyCode = 0;

protected:
    std::unique_ptr<CSimpleAction> NewSame() const override { return std::make_unique<CEventHandlerAction>(eventKind); }
};
