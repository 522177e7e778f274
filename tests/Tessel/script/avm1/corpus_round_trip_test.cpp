// The corpus of movies from other compilers through the decompiler and back
// through the project's compiler: every frame and init-clip block prints as
// source that compiles again. The share that compiles is reported; the
// movies that do not are listed with the compiler's first error.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "Tessel/script/avm1/block_printer.h"
#include "halvix_test_util.h"
#include "support/external_tools.h"
#include "swf_action_blocks.h"

namespace fs = std::filesystem;
using namespace avm1_test;

namespace {

TEST(Avm1CorpusRoundTrip, FrameAndInitClipBlocksCompileAgain) {
    const fs::path corpus = test_support::CorpusDir();
    if (corpus.empty()) TESSEL_MISSING_CORPUS("swf-avm1");
    std::size_t blocks = 0, compiled = 0;
    std::vector<std::string> failures;
    for (const char* folder : {"swf-avm1", "swf-other-writers"}) {
        if (!fs::exists(corpus / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(corpus / folder)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".swf") continue;
            const MovieBlocks movie = FindActionBlocks(ReadFile(entry.path()));
            if (!movie.error.empty() || movie.version >= 9) continue;
            const int player = std::min(8, std::max(6, movie.version));
            for (const ActionBlock& b : movie.blocks) {
                if (b.kind != 1 && b.kind != 4) continue;
                Avm1Block block;
                block.data = movie.bytes.data() + b.offset;
                block.length = static_cast<std::int32_t>(b.length);
                block.swfVersion = movie.version;
                block.kind = 1;  // an init-clip body compiles as frame code
                const Avm1PrintResult printed = PrintAvm1Block(block, {});
                ++blocks;
                halvix_test::Compiled again;
                if (printed.definesClass) {
                    // A class compiles as its class file, linked from an empty script.
                    again = halvix_test::Compile(2, "", {{printed.className, printed.text}}, {}, {printed.className},
                                                 player, 0);
                } else {
                    again = halvix_test::Compile(2, printed.text, {}, {}, {}, player, 0);
                }
                if (again.result == 0) {
                    ++compiled;
                    continue;
                }
                failures.push_back(fs::relative(entry.path(), corpus).string() + " @" + std::to_string(b.offset) + ": " +
                                   (again.errors.empty() ? std::string("?") : again.errors[0].message) + " (line " +
                                   std::to_string(again.errors.empty() ? 0 : again.errors[0].line) + ")");
            }
        }
    }
    const double share = blocks ? double(compiled) / double(blocks) : 0;
    std::cout << compiled << " of " << blocks << " frame and init-clip blocks compile again (" << share * 100
              << "%)\n";
    if (std::getenv("AVM1_LIST_FAILURES"))
        for (const std::string& f : failures) std::cout << "  " << f << "\n";
    EXPECT_GT(blocks, 1000u);
    EXPECT_GE(share, 0.9);
}

}  // namespace
