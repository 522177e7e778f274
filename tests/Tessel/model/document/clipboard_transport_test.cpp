/*
 * Checks that registering the clipboard formats goes through the installed transport in a fixed
 * order and stops at the first refusal, which reaches the user as a message. The fixture puts a
 * recording transport and a recording message sink in place of the real ones for the length of a
 * test. A test sets the name to refuse, if it wants one, calls RegisterClipboardFormats and then
 * reads what the two recorders hold.
 */
#include "Tessel/model/document/clipboard_transport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Tessel/model/commands/message_sink.h"

namespace {

class RecordingClipboard : public IClipboardTransport {
public:
    bool RegisterFormat(const std::string& name, std::string& message) override {
        // A refused name fails before it is recorded, so registered holds just the names that
        // succeeded.
        if (name == refuse) {
            message = "refused " + name;
            return false;
        }
        registered.push_back(name);
        return true;
    }
    bool IsFormatAvailable(const std::string& name) override { return blocks.count(name) != 0; }
    bool GetData(const std::string& name, std::vector<std::uint8_t>& data) override {
        auto it = blocks.find(name);
        if (it == blocks.end()) return false;
        data = it->second;
        return true;
    }
    bool SetData(const std::string& name, std::vector<std::uint8_t> data) override {
        // Clearing first leaves one block at a time: a second SetData under another name drops the
        // first.
        blocks.clear();
        blocks[name] = std::move(data);
        return true;
    }

    std::string refuse;
    std::vector<std::string> registered;
    std::map<std::string, std::vector<std::uint8_t>> blocks;
};

class RecordingSink : public IMessageSink {
public:
    void ShowMessage(const std::string& text, MessageBoxType type) override { shown.push_back({text, type}); }
    std::vector<std::pair<std::string, MessageBoxType>> shown;
};

class ClipboardFormats : public ::testing::Test {
protected:
    void SetUp() override {
        SetClipboardTransport(&clipboard);
        SetMessageSink(&sink);
    }
    void TearDown() override {
        // The setters were given pointers to members of this fixture, which are destroyed after
        // TearDown, so both pointers are cleared here.
        SetClipboardTransport(nullptr);
        SetMessageSink(nullptr);
    }
    RecordingClipboard clipboard;
    RecordingSink sink;
};

TEST_F(ClipboardFormats, RegisteredInOrder) {
    EXPECT_TRUE(RegisterClipboardFormats());
    EXPECT_EQ(clipboard.registered,
              (std::vector<std::string>{"Vandrel.Tavisto.Instance", "Vandrel.Tavisto.Scene",
                                        "Vandrel.Tavisto.Bkgnd Scene", "Vandrel.Tavisto.Effect",
                                        "Vandrel.Tavisto.Sound"}));
    EXPECT_TRUE(sink.shown.empty());
}

TEST_F(ClipboardFormats, FirstFailureStopsAndIsShown) {
    clipboard.refuse = kClipboardFormatBkScene;
    EXPECT_FALSE(RegisterClipboardFormats());
    // The refused format is third in the order, so two were registered before it and none after.
    EXPECT_EQ(clipboard.registered.size(), 2u);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].first, "refused Vandrel.Tavisto.Bkgnd Scene");
    EXPECT_EQ(sink.shown[0].second, MessageBoxType::Error);
}

}  // namespace
