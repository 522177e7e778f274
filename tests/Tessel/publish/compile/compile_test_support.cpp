/*
 * Gives each compile test its own surroundings and takes them down again. A static object points
 * the temporary and profile folders at a folder named after the process id before any fixture
 * exists, and removes that folder at exit. SetUp then puts the fixture's library, pane and message
 * sink into process-wide slots, and TearDown ends any open run before it empties or restores them.
 */
#include "compile_test_support.h"

#include <unistd.h>

#include "platform/folders.h"

namespace compile_test {

namespace {

// The private temporary folder and the profile are read once per process:
// both go to a folder of this process before any test runs.
struct ProcessFolders {
    ProcessFolders() {
        const std::filesystem::path root =
            std::filesystem::temp_directory_path() / ("tessel-compile-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "config");
        ::setenv("TESSEL_TEMP_HOME", (root / "temp").c_str(), 1);
        ::setenv("TESSEL_CONFIG_HOME", (root / "config").c_str(), 1);
        m_root = root;
    }
    ~ProcessFolders() {
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }
    std::filesystem::path m_root;
};
ProcessFolders g_processFolders;

}  // namespace

std::vector<std::string> LeftoverSourceFiles() {
    std::vector<std::string> found;
    std::error_code error;
    // Given an error_code, the iterator for a folder that can't be opened equals the end iterator,
    // so the result is an empty list and not an exception.
    for (const auto& entry : std::filesystem::directory_iterator(GetPrivateTempDirectory(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("~as", 0) == 0) found.push_back(name);
    }
    return found;
}

void CompileTest::SetUp() {
    ModelTest::SetUp();
    model_test::RegisterTestSignals();
    std::filesystem::create_directories(AppFolder());
    ::setenv("TESSEL_APP_DIR", AppFolder().c_str(), 1);
    CSerializeContext* context = CSerializeContext::Instance();
    m_previousLibrary = context->currentLibrary;
    context->currentLibrary = &library;
    m_installed = true;
    SetOutputPane(&pane);
    SetMessageSink(&messages);
}

void CompileTest::TearDown() {
    // A failed ASSERT leaves a test before its own UninitScriptCompiler call. The run has to end
    // while the library and the sinks are still installed.
    if (IsScriptCompilerRunning()) UninitScriptCompiler();
    SetOutputPane(nullptr);
    SetMessageSink(nullptr);
    UninstallLibrary();
    ::unsetenv("TESSEL_APP_DIR");
    ModelTest::TearDown();
}

void CompileTest::UninstallLibrary() {
    // A test may have called this already. Without the flag, TearDown would put the old pointer
    // back over a library that was installed since.
    if (!m_installed) return;
    CSerializeContext::Instance()->currentLibrary = m_previousLibrary;
    m_installed = false;
}

std::filesystem::path CompileTest::WriteFile(const std::filesystem::path& relative, const std::string& text) {
    const std::filesystem::path path = Folder() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

CKeyFrame* CompileTest::AddFrameScript(CTimeline& timeline, const std::string& source) {
    CLayer* layer = timeline.AddLayer(std::make_unique<CLayer>("Layer", 1));
    CKeyFrame* keyFrame = layer->keyFrames.front().get();
    keyFrame->frameActions = MakeAction(CActionElement::kFrame, source);
    return keyFrame;
}

}  // namespace compile_test
