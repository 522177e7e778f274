// Every action block of the corpus movies (made by other compilers)
// decompiles and prints without fault, in bounded time.

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Tessel/script/avm1/block_printer.h"
#include "support/external_tools.h"
#include "support/thread_time.h"
#include "swf_action_blocks.h"

namespace fs = std::filesystem;
using namespace avm1_test;

namespace {

// Braces of printed code nest: every line that opens a block is closed.
bool BracesBalance(const std::string& text) {
    long depth = 0;
    bool inString = false;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (inString) {
            if (c == '\\') ++k;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '/' && k + 1 < text.size() && text[k + 1] == '/') {
            while (k < text.size() && text[k] != '\n') ++k;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '{') ++depth;
        else if (c == '}' && --depth < 0) return false;
    }
    return depth == 0;
}

TEST(Avm1Corpus, EveryBlockOfOtherCompilersDecompiles) {
    const fs::path corpus = test_support::CorpusDir();
    if (corpus.empty()) TESSEL_MISSING_CORPUS("swf-avm1");
    std::size_t movies = 0, blocks = 0, unbalanced = 0;
    std::vector<std::string> unread;
    double slowest = 0;
    std::string slowestName;
    for (const char* folder : {"swf-avm1", "swf-other-writers"}) {
        if (!fs::exists(corpus / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(corpus / folder)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".swf") continue;
            const MovieBlocks movie = FindActionBlocks(ReadFile(entry.path()));
            if (!movie.error.empty()) {
                unread.push_back(entry.path().filename().string() + ": " + movie.error);
                continue;
            }
            if (movie.version >= 9 && movie.blocks.empty()) continue;
            ++movies;
            for (const ActionBlock& b : movie.blocks) {
                Avm1Block block;
                block.data = movie.bytes.data() + b.offset;
                block.length = static_cast<std::int32_t>(b.length);
                block.swfVersion = movie.version;
                block.kind = b.kind;
                block.eventFlags = b.flags;
                block.eventByte = b.eventByte;
                const double start = test_support::ThreadSeconds();
                const Avm1PrintResult result = PrintAvm1Block(block, {});
                const double seconds = test_support::ThreadSeconds() - start;
                if (seconds > slowest) {
                    slowest = seconds;
                    slowestName = entry.path().string();
                }
                ++blocks;
                if (!BracesBalance(result.text)) {
                    ++unbalanced;
                    ADD_FAILURE() << entry.path() << " block at " << b.offset << " prints unbalanced braces:\n"
                                  << result.text;
                }
            }
        }
    }
    EXPECT_GT(movies, 400u);
    EXPECT_GT(blocks, 1000u);
    EXPECT_EQ(unbalanced, 0u);
    // Bounded time: no block takes long, whatever wrote it. A guard against
    // runaway work, not a speed figure: counted in this thread's processor
    // time, so a busy machine does not trip it.
    EXPECT_LT(slowest, 2.0) << slowestName;
    std::cout << movies << " movies, " << blocks << " action blocks; slowest block " << slowest << " s ("
              << slowestName << "); not read: " << unread.size() << "\n";
}

}  // namespace

namespace {

// The splice of a compressed movie is written compressed, as the original is
// (the player may quote the file's signature), and reads back as the spliced
// movie; an uncompressed movie's stays uncompressed.
TEST(Avm1Corpus, SplicedMoviesKeepTheOriginalsCompression) {
    // A movie of one frame whose actions trace "a".
    const std::vector<std::uint8_t> code = {0x96, 0x03, 0x00, 0x00, 'a', 0x00, 0x26, 0x00};
    std::vector<std::uint8_t> plain = {'F', 'W', 'S', 6, 0, 0, 0, 0, 0x28, 0, 0, 0, 0, 12, 1, 0};
    plain.push_back(static_cast<std::uint8_t>((12 << 6) | code.size()));
    plain.push_back(0x03);  // DoAction, short form
    plain.insert(plain.end(), code.begin(), code.end());
    plain.insert(plain.end(), {0x40, 0x00, 0x00, 0x00});  // ShowFrame, End
    plain[4] = static_cast<std::uint8_t>(plain.size());
    std::vector<std::uint8_t> packed(plain.begin(), plain.begin() + 8);
    packed[0] = 'C';
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    packed.resize(8 + size);
    ASSERT_EQ(compress(packed.data() + 8, &size, plain.data() + 8, static_cast<uLong>(plain.size() - 8)), Z_OK);
    packed.resize(8 + size);
    const std::vector<std::uint8_t> traceB = {0x96, 0x04, 0x00, 0x00, 'b', 'b', 0x00, 0x26, 0x00};
    for (const auto& file : {plain, packed}) {
        SCOPED_TRACE(static_cast<char>(file[0]));
        const MovieBlocks movie = FindActionBlocks(file);
        ASSERT_EQ(movie.error, "");
        ASSERT_EQ(movie.blocks.size(), 1u);
        const std::vector<std::uint8_t> spliced = SpliceActionBlocks(movie, {{movie.blocks[0].offset, traceB}});
        const std::vector<std::uint8_t> written = CompressedAsOriginal(movie, spliced);
        ASSERT_GE(written.size(), 8u);
        EXPECT_EQ(std::string(written.begin(), written.begin() + 3), std::string(file.begin(), file.begin() + 3));
        const MovieBlocks again = FindActionBlocks(written);
        EXPECT_EQ(again.error, "");
        EXPECT_EQ(again.bytes, spliced);
        EXPECT_EQ(static_cast<std::size_t>(spliced[4]), spliced.size());
    }
}

}  // namespace
