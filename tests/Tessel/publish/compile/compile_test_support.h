#pragma once
// A fixture for compile runs: the object-model runtime (scenes and instances
// need it), an export library installed in the serialization context, a
// program folder of the test's own, and recording Output pane and message
// sinks.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/effects/build.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/model_support.h"
#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/publish/compile/output_pane.h"
#include "Tessel/publish/compile/script_compiler.h"

namespace compile_test {

class RecordingPane : public IOutputPane {
public:
    void ShowBar(int code) override { shown.push_back(code); }
    void ClearAll() override { text.clear(); }
    void Print(const std::string& added) override { text += added; }
    std::vector<int> shown;
    std::string text;
};

class RecordingMessages : public IMessageSink, public IQuestionSink {
public:
    struct Entry {
        std::string text;
        MessageBoxType type;
        bool question;
        bool defaultYes;
    };
    void ShowMessage(const std::string& text, MessageBoxType type) override {
        entries.push_back({text, type, false, false});
    }
    bool AskYesNo(const std::string& text, MessageBoxType type, bool defaultYes) override {
        entries.push_back({text, type, true, defaultYes});
        return answer;
    }
    std::vector<Entry> entries;
    bool answer = true;
};

// A message sink that cannot ask.
class PlainMessages : public IMessageSink {
public:
    void ShowMessage(const std::string& text, MessageBoxType type) override { entries.push_back({text, type}); }
    std::vector<std::pair<std::string, MessageBoxType>> entries;
};

inline std::unique_ptr<CActionElement> MakeAction(std::uint8_t kind, const std::string& source) {
    auto action = std::make_unique<CActionElement>();
    action->actionKind = kind;
    action->SetSource(source);
    return action;
}

// The "~as" files left in the private temporary folder.
std::vector<std::string> LeftoverSourceFiles();

class CompileTest : public model_test::ModelTest {
public:
    void SetUp() override;
    void TearDown() override;

    // A file with the text under the test's folder (folders created).
    std::filesystem::path WriteFile(const std::filesystem::path& relative, const std::string& text);
    // The program folder that the resolvers search ("Classes", "Component/AS").
    std::filesystem::path AppFolder() const { return Folder() / "app"; }

    template <class T>
    T* AddElement(std::unique_ptr<T> element) {
        return static_cast<T*>(library.Add(std::move(element), true));
    }
    // A key frame's frame actions on a one-frame layer appended to the timeline.
    CKeyFrame* AddFrameScript(CTimeline& timeline, const std::string& source);

    // Puts the context's own library back (for tests of the document, which
    // replaces the context).
    void UninstallLibrary();

    CLibrary library;
    RecordingPane pane;
    RecordingMessages messages;

private:
    CLibrary* m_previousLibrary = nullptr;
    bool m_installed = false;
};

}  // namespace compile_test
