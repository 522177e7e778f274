/*
 * Exercises event handler actions in three ways: the heading text built from kind, event codes and
 * key, copying, and the binary record that Save writes and Load reads back. The record test nests
 * a handler and another action inside a handler, so children go through the same path as their
 * parent. Nothing here uses the fixture, since these records load without a version or library
 * being set first.
 */
#include "Tessel/model/elements/event_handler_action.h"

#include <gtest/gtest.h>

#include "elements_test_util.h"

namespace {

using namespace elements_test;

// The kind picks the form: 1 gives a fixed commented line, 2 and 3 join the event names with
// commas, and 0 gives empty text.
TEST(EventHandlerAction, EventLines) {
    struct Case {
        std::int32_t kind;
        std::vector<std::int32_t> events;
        std::uint8_t key;
        const char* text;
    } cases[] = {
        {1, {}, 0, "//on(showFrame)"},
        {2, {1, 4}, 0x61, "on(press,keyPress \"a\")"},
        {2, {4}, 0, "on(keyPress \"\")"},
        {2, {2, 3, 5, 6, 7, 8}, 0, "on(release,releaseOutside,rollOver,rollOut,dragOver,dragOut)"},
        {2, {99, 1}, 0, "on(,press)"},
        {3, {17, 99}, 0, "on(enterFrame,)"},
        {3, {10, 11, 12, 13, 14, 15, 16, 18}, 0, "on(data,keyUp,keyDown,mouseUp,mouseDown,mouseMove,unload,load)"},
        {3, {}, 0, "on()"},
        {0, {1}, 0, ""},
    };
    for (const Case& c : cases) {
        CEventHandlerAction handler(c.kind);
        handler.events = c.events;
        handler.keyCode = c.key;
        std::string text;
        handler.GetText(text);
        EXPECT_EQ(text, c.text);
    }
}

TEST(EventHandlerAction, CloneOwnsItsEventsAndChildren) {
    CEventHandlerAction source(CEventHandlerAction::kButtonEvents);
    EXPECT_EQ(source.GetKind(), SimpleActionKind::EventHandler);
    source.events = {1, 4};
    source.keyCode = 0x41;
    source.InsertChild(std::make_unique<CPlayAction>(), false, nullptr);
    std::unique_ptr<CEventHandlerAction> copy = source.CloneHandler();
    ASSERT_NE(copy, nullptr);
    // The source changes after the copy was made, so a shared event list or child list would show
    // up in the copy.
    source.events.push_back(2);
    source.InsertChild(std::make_unique<CStopAction>(), false, nullptr);
    EXPECT_EQ(copy->events, (std::vector<std::int32_t>{1, 4}));
    EXPECT_EQ(copy->eventKind, CEventHandlerAction::kButtonEvents);
    EXPECT_EQ(copy->keyCode, 0x41);
    EXPECT_EQ(copy->GetChildren().size(), 1u);
    std::unique_ptr<CSimpleAction> generic = source.Clone();
    EXPECT_NE(dynamic_cast<CEventHandlerAction*>(generic.get()), nullptr);
    // A null source or an action of another type is refused with -1.
    EXPECT_EQ(source.CopyFrom(nullptr), -1);
    CPlayAction other;
    EXPECT_EQ(source.CopyFrom(&other), -1);
}

TEST(EventHandlerAction, RecordRoundTripWithNestedHandlers) {
    CEventHandlerAction source(CEventHandlerAction::kClipEvents);
    source.events = {17, 18};
    auto tell = std::make_unique<CTellTargetAction>();
    tell->target = "mc";
    tell->InsertChild(std::make_unique<CStopAction>(), false, nullptr);
    source.InsertChild(std::move(tell), false, nullptr);
    auto nested = std::make_unique<CEventHandlerAction>(CEventHandlerAction::kFrameEvents);
    nested->events = {5};
    source.InsertChild(std::move(nested), false, nullptr);
    CByteWriter writer;
    source.Save(writer);
    const auto bytes = Bytes(writer);

    CEventHandlerAction loaded;
    // Filled beforehand to show that Load replaces the events and does not append to them.
    loaded.events = {1, 2, 3};
    CByteReader reader = Reader(bytes);
    loaded.Load(reader);
    EXPECT_EQ(reader.GetRemaining(), 0u);
    EXPECT_EQ(loaded.eventKind, CEventHandlerAction::kClipEvents);
    EXPECT_EQ(loaded.events, (std::vector<std::int32_t>{17, 18}));
    ASSERT_EQ(loaded.GetChildren().size(), 2u);
    auto* inner = dynamic_cast<const CEventHandlerAction*>(loaded.GetChildren()[1].get());
    ASSERT_NE(inner, nullptr) << "a kind-1 child is made through the installed factory";
    EXPECT_EQ(inner->events, std::vector<std::int32_t>{5});

    CByteWriter again;
    loaded.Save(again);
    EXPECT_EQ(Bytes(again), bytes);
}

TEST(EventHandlerAction, HugeEventCountFails) {
    CByteWriter writer;
    // The last value claims 1000 events and the data ends there, so the count cannot be met.
    writer.WriteUInt32(0).WriteInt(2).WriteByte(0).WriteUInt32(1000);
    CEventHandlerAction loaded;
    CByteReader reader = Reader(Bytes(writer));
    EXPECT_THROW(loaded.Load(reader), CByteReadError);
}

}  // namespace
