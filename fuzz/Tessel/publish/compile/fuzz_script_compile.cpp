// Feeds a compile run what a document can hold: a document path, a class
// path, a class name and an include path for the resolvers, and script texts
// for a whole-movie compile whose byte code goes back into action elements.
//
// Input: lines. Line 1 the document path, line 2 the ';'-separated class
// path, line 3 a class name, line 4 an include path, line 5 an including
// file ("-" for none), line 6 a decimal answer size; the rest, split at
// lines holding only "%%", are scripts whose first byte picks the action
// kind (a frame, button, clip-event or init script, or a kind that is never
// compiled).

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/model/document/movie.h"
#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/publish/compile/script_compiler.h"
#include "support/fuzz_folder.h"

namespace {

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (;;) {
        std::size_t end = text.find(separator, begin);
        if (end == std::string::npos) {
            parts.push_back(text.substr(begin));
            return parts;
        }
        parts.push_back(text.substr(begin, end - begin));
        begin = end + separator.size();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string root = fuzz_support::WorkFolder("fuzz_script_compile").string();
    std::filesystem::create_directories(root + "/config");
    std::filesystem::create_directories(root + "/app/Classes");
    ::setenv("TESSEL_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("TESSEL_TEMP_HOME", (root + "/temp").c_str(), 1);
    ::setenv("TESSEL_APP_DIR", (root + "/app").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 20000) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines = Split(text, "\n");
    while (lines.size() < 6) lines.emplace_back();

    CMovie movie;
    movie.classPath = Split(lines[1], ";");
    for (int i = 0; i < 3; ++i) {
        auto scene = std::make_unique<CScene>(&movie);
        scene->name = "Scene " + std::to_string(i + 1);
        scene->totalFrames = 5 + i;
        movie.scenes.push_back(std::move(scene));
    }
    InitScriptCompiler(3, &movie, lines[0]);

    char out[512];
    const int answerSize = static_cast<int>(std::strtol(lines[5].c_str(), nullptr, 10) % 600);
    const int outSize = answerSize < 0 ? -answerSize : answerSize;
    if (ResolveClassFile(lines[2].c_str(), out, std::min<int>(outSize, sizeof out)) == 0) {
        struct stat info {};
        if (::stat(out, &info) != 0 || !S_ISREG(info.st_mode)) __builtin_trap();
    }
    const char* including = lines[4] == "-" ? nullptr : lines[4].c_str();
    if (ResolveIncludeFile(lines[3].c_str(), including, out, std::min<int>(outSize, sizeof out)) == 0) {
        struct stat info {};
        if (::stat(out, &info) != 0 || !S_ISREG(info.st_mode)) __builtin_trap();
    }
    SceneStartFrameByName(lines[2].c_str());
    SceneStartFrameByIndex(answerSize - 300);

    // The scripts on a main timeline, one placed clip carrying the odd ones.
    std::string rest;
    for (std::size_t i = 6; i < lines.size(); ++i) rest += lines[i] + (i + 1 < lines.size() ? "\n" : "");
    CLibrary library;
    CSerializeContext* context = CSerializeContext::Instance();
    CLibrary* previous = context->currentLibrary;
    context->currentLibrary = &library;
    auto* clip = static_cast<CMovieClipElement*>(library.Add(std::make_unique<CMovieClipElement>(), true));
    CTimeline main;
    CLayer* layer = main.AddLayer(std::make_unique<CLayer>("Layer", 1));
    CKeyFrame* keyFrame = layer->keyFrames.front().get();
    CPlacement* placement = keyFrame->AddPlacement(clip, CMatrix(), CCxform(), 0, nullptr);
    CLayer* inner = clip->timeline->AddLayer(std::make_unique<CLayer>("Layer", 1));
    std::vector<std::string> scripts = Split(rest, "\n%%\n");
    for (std::size_t i = 0; i < scripts.size() && i < 4; ++i) {
        if (scripts[i].empty()) continue;
        auto action = std::make_unique<CActionElement>();
        action->actionKind = static_cast<std::uint8_t>(static_cast<unsigned char>(scripts[i][0]) % 7);
        action->SetSource(scripts[i].substr(1));
        switch (i) {
        case 0: keyFrame->frameActions = std::move(action); break;
        case 1: placement->clipActions = std::move(action); break;
        case 2: inner->keyFrames.front()->frameActions = std::move(action); break;
        default: clip->timeline->initActions = std::move(action); break;
        }
    }
    library.ClearCharacterIds();
    CompileMovieScripts(&main);
    std::vector<std::unique_ptr<CElement>> classes;
    PackageCompiledClasses(classes);
    library.unownedElements.clear();
    ResetCompiledScripts(&movie);
    UninitScriptCompiler();
    context->currentLibrary = previous;
    return 0;
}
