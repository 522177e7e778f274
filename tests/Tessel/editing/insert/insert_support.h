#pragma once
// A document on the stage for the insertion tests, with windows that record
// the dialogs the routines open and answer them, a message sink that
// records, and small outside files written by the tests.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editing/insert/insert_windows.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/swf/reader/bitmap_decoding.h"
#include "platform/folders.h"
#include "support/wave_file.h"

namespace insert_test {

namespace fs = std::filesystem;

class RecordingSink : public IMessageSink {
public:
    std::vector<std::string> messages;
    std::vector<MessageBoxType> types;
    void ShowMessage(const std::string& text, MessageBoxType type) override {
        messages.push_back(text);
        types.push_back(type);
    }
};

// Records "<call> <arguments>" and answers from its fields; an empty path
// or no template left cancels.
class RecordingInsertWindows : public IInsertWindows {
public:
    std::vector<std::string> calls;
    std::string openPath;
    SoundPick sound;
    std::deque<CLSID> templates;
    std::string bannerPath;

    bool AskOpenFileName(const std::string& name, const std::string& title, const std::string& filter,
                         std::string& path) override {
        calls.push_back("open " + name + "|" + title + "|" + filter);
        path = openPath;
        return !path.empty();
    }
    SoundPick PickSound() override {
        calls.push_back("PickSound");
        return sound;
    }
    bool ChooseTemplate(CLSID& chosen) override {
        calls.push_back("ChooseTemplate");
        if (templates.empty()) return false;
        chosen = templates.front();
        templates.pop_front();
        return true;
    }
    bool ChooseBannerTemplate(std::string& path) override {
        calls.push_back("ChooseBannerTemplate");
        path = bannerPath;
        return !path.empty();
    }
    void EnsureDesignWindow() override { calls.push_back("EnsureDesignWindow"); }
    int waits = 0;
    void BeginWaitCursor() override { ++waits; }
    void EndWaitCursor() override { --waits; }
};

class InsertTest : public edit_test::EditTest {
protected:
    void SetUp() override {
        // A temporary folder of this process: tests running beside it leave
        // their own files elsewhere.
        setenv("TESSEL_TEMP_HOME", TemporaryHome().c_str(), 1);
        EditTest::SetUp();
        SetMessageSink(&sink);
        SetInsertWindows(&insertWindows);
        temporaryBefore = TemporaryFiles();
    }
    void TearDown() override {
        EXPECT_EQ(insertWindows.waits, 0) << "the wait cursor is shown as often as hidden";
        EXPECT_EQ(TemporaryFiles(), temporaryBefore) << "temporary files are deleted after use";
        SetInsertWindows(nullptr);
        SetMessageSink(nullptr);
        EditTest::TearDown();
        std::error_code ec;
        fs::remove_all(TemporaryHome(), ec);
    }
    static fs::path TemporaryHome() {
        return fs::temp_directory_path() / ("tessel-insert-temp-" + std::to_string(::getpid()));
    }

    // The insertion's temporary files present in the temporary folder.
    static std::vector<std::string> TemporaryFiles() {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(GetPrivateTempDirectory(), ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("~giftmp", 0) == 0 || name.rfind("~video", 0) == 0 || name.rfind("~banner", 0) == 0)
                names.push_back(name);
        }
        return names;
    }

    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const fs::path path = Folder() / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    std::string WriteText(const std::string& name, const std::string& text) {
        return Write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    // A PNG of w x h opaque pixels.
    std::string Png(const std::string& name, int w, int h) {
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0xFF);
        ByteVector png;
        EXPECT_TRUE(EncodePngRgba(png, rgba.data(), rgba.size(), w, h));
        return Write(name, png);
    }
    // A mono 16-bit PCM WAV file of the length at 11025 samples a second.
    std::string Wav(const std::string& name, double seconds) {
        std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * 11025));
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>((i % 40) * 800);
        return Write(name, test_support::MakePcmWave(samples, 11025));
    }

    // The library's elements of a kind.
    std::vector<CElement*> SymbolsOfType(std::uint16_t type) {
        std::vector<CElement*> out;
        for (const auto& [element, count] : Symbols().GetCounts())
            if (element->typeCode == type) out.push_back(element);
        return out;
    }
    std::size_t HistorySize() { return Manager().GetHistory().size(); }

    RecordingSink sink;
    RecordingInsertWindows insertWindows;
    std::vector<std::string> temporaryBefore;
};

}  // namespace insert_test
