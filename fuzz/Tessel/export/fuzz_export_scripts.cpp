// Feeds document texts that the export writes into generated ActionScript:
// scene scripts through the scene navigation rewrite, and a scene link's
// URL and target through the link code. The input is split at the first
// two 0xFF bytes into script, URL and target. The link code must tokenize
// to exactly the URL and the target as its two string literals, whatever
// bytes they hold.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Halvix/lexer.h"
#include "Tessel/export/export_thread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && parts.size() < 3)
            parts.emplace_back();
        else
            parts.back() += static_cast<char>(data[i]);
    }
    parts.resize(3);
    const std::string& script = parts[0];
    const std::string rewritten = ReplaceSceneNavigation(script, "gotoAndPlay(1)", "gotoAndPlay(2)");
    // Nothing but the two calls changes: the text before the first change
    // is kept.
    size_t same = 0;
    while (same < script.size() && same < rewritten.size() && script[same] == rewritten[same]) ++same;
    if (same < script.size() && rewritten.compare(same, 11, "gotoAndPlay") != 0) std::abort();

    const std::string code = MakeSceneLinkScript(parts[1], parts[2]);
    std::vector<std::string> strings;
    for (const halvix::Token& token : halvix::Tokenize(code)) {
        if (token.kind == halvix::TokenKind::Error) std::abort();
        if (token.kind == halvix::TokenKind::String) strings.push_back(token.text);
    }
    if (strings.size() != 2 || strings[0] != parts[1] || strings[1] != parts[2]) std::abort();
    return 0;
}
