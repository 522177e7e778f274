// Every DoABC block of the corpus movies (Ruffle's AS3 tests, and movies of
// two AS3 compilers) reads completely, lists and decompiles without fault in
// bounded time; the listing of Royale's movie agrees with Royale's own dump.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <tuple>

#include "Tessel/swf/reader/abc_reader.h"
#include "Tessel/swf/reader/swf_reader.h"
#include "lzma_movie.h"
#include "support/external_tools.h"
#include "support/thread_time.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Braces of printed code nest (strings and comments aside). Comments start
// a line or follow a closing brace; "//" inside a line belongs to a name
// (a namespace URI such as http://adobe.com).
bool BracesBalance(const std::string& text) {
    long depth = 0;
    bool inString = false;
    bool lineStart = true;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const bool startsComment = lineStart;
        if (text[k] == '\n') lineStart = true;
        else if (text[k] == '}') lineStart = true;
        else if (text[k] != ' ' && text[k] != '\r' && text[k] != '\t') lineStart = false;
        const char c = text[k];
        if (inString) {
            if (c == '\\') ++k;
            else if (c == '"') inString = false;
            continue;
        }
        if (startsComment && c == '/' && k + 1 < text.size() && text[k + 1] == '/') {
            while (k < text.size() && text[k] != '\n') ++k;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '{') ++depth;
        else if (c == '}' && --depth < 0) return false;
    }
    return depth == 0;
}

// The DoABC blocks of a movie as the SWF reader keeps them.
std::vector<std::vector<std::uint8_t>> AbcBlocks(const fs::path& movie, int& version) {
    std::string why;
    const std::vector<std::uint8_t> bytes = avm2_test::UncompressedMovie(ReadAll(movie), why);
    EXPECT_TRUE(why.empty()) << movie << ": " << why;
    CSwfReader reader;
    std::vector<std::vector<std::uint8_t>> blocks;
    reader.ParseData(bytes.data(), bytes.size(), false);
    version = bytes.size() > 3 ? bytes[3] : 10;
    for (const auto& block : reader.GetAbcBlocks())
        blocks.emplace_back(block->GetData(), block->GetData() + block->GetLength());
    return blocks;
}

}  // namespace

TEST(AbcCorpus, EveryBlockReadsListsAndDecompiles) {
    const fs::path corpus = test_support::CorpusDir();
    if (corpus.empty() || !fs::exists(corpus / "swf-avm2")) TESSEL_MISSING_CORPUS("swf-avm2");
    std::size_t movies = 0, blocks = 0, methods = 0;
    double slowest = 0;
    std::string slowestName;
    for (const char* folder : {"swf-avm2", "as3"}) {
        for (const auto& entry : fs::recursive_directory_iterator(corpus / folder)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".swf") continue;
            int version = 10;
            const auto found = AbcBlocks(entry.path(), version);
            if (found.empty()) continue;
            ++movies;
            for (const auto& block : found) {
                const double start = test_support::ThreadSeconds();
                CAbcReader source(block.data(), static_cast<std::int32_t>(block.size()), version);
                source.PrintScripts();
                CAbcReader listing(block.data(), static_cast<std::int32_t>(block.size()), version);
                listing.Dump(0);
                const double seconds = test_support::ThreadSeconds() - start;
                if (seconds > slowest) {
                    slowest = seconds;
                    slowestName = entry.path().string();
                }
                ++blocks;
                methods += source.methods.size();
                EXPECT_TRUE(source.ParseError().empty()) << entry.path() << ": " << source.ParseError();
                ASSERT_EQ(source.outputLines.size(), 1u);
                EXPECT_TRUE(BracesBalance(source.outputLines[0])) << entry.path() << " prints unbalanced braces";
                EXPECT_EQ(listing.outputLines.size(), 7u) << entry.path();
            }
        }
    }
    EXPECT_GT(movies, 500u);
    EXPECT_GT(methods, 5000u);
    // A guard against runaway work, not a speed figure (the printer benchmark
    // has those). Counted in this thread's processor time, so a busy machine
    // does not trip it; the largest corpus block takes a few times less
    // under the sanitizers.
    EXPECT_LT(slowest, 10.0) << slowestName;
    std::printf("%zu movies, %zu blocks, %zu methods; slowest block %.3f s in %s\n", movies, blocks, methods, slowest,
                slowestName.c_str());
}

// Royale's own dump of its movie names each method body with its method
// info, register count and code length: the listing gives the same.
TEST(AbcCorpus, ListingAgreesWithRoyalesDump) {
    const fs::path corpus = test_support::CorpusDir();
    // The dump is of the LZMA-compressed release movie; the uncompressed
    // movie holds the same block.
    const fs::path movie = corpus / "as3" / "royale_as3_fws.swf";
    const fs::path dump = corpus / "as3" / "royale_as3_release.swfdump.txt";
    if (corpus.empty() || !fs::exists(movie) || !fs::exists(dump)) TESSEL_MISSING_CORPUS("as3/royale_as3_release");
    std::ifstream in(dump);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    using Body = std::tuple<int, int, int>;
    std::multiset<Body> expected;
    const std::regex entry(R"(method_info\s+(\d+)[\s\S]*?max_regs\s+(\d+)[\s\S]*?code_length\s+(\d+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it)
        expected.insert({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3])});
    ASSERT_FALSE(expected.empty());

    int version = 10;
    const auto blocks = AbcBlocks(movie, version);
    ASSERT_EQ(blocks.size(), 1u);
    CAbcReader reader(blocks[0].data(), static_cast<std::int32_t>(blocks[0].size()), version);
    reader.Dump(0);
    ASSERT_EQ(reader.outputLines.size(), 7u);
    const std::string& bodies = reader.outputLines[6];
    std::multiset<Body> listed;
    const std::regex ours(
        R"(//method info index: (\d+)\r\n\t//max stack: \d+\r\n\t//max regs: (\d+)\r\n[\s\S]*?//byte code length: (\d+))");
    for (auto it = std::sregex_iterator(bodies.begin(), bodies.end(), ours); it != std::sregex_iterator(); ++it)
        listed.insert({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3])});
    EXPECT_EQ(listed, expected);
    EXPECT_NE(reader.outputLines[3].find("//meta data info count: "), std::string::npos);

    // The source of the same block shows what Royale compiled (royale_Main.as).
    CAbcReader source(blocks[0].data(), static_cast<std::int32_t>(blocks[0].size()), version);
    source.PrintScripts();
    ASSERT_EQ(source.outputLines.size(), 1u);
    for (const char* piece : {"public class Main extends Sprite\r\n{\r\n", "    private var items:Array;\r\n",
                              "    public function Main()\r\n", "        while (i < items.length)\r\n",
                              "            if (items[i] > 1)\r\n", "        catch (e:Error)\r\n",
                              "for (var k:* in o)\r\n", "(sum > 5 ? (\"big\") : (\"small\"))",
                              "var s:String = \"abc\";\r\n", "trace(\"sum=\" + sum);\r\n", "switch(s.length - 3)\r\n",
                              "}while (n < 2)\r\n", "trace(\"sq \" + f(7));\r\n"})
        EXPECT_NE(source.outputLines[0].find(piece), std::string::npos) << piece << "\n" << source.outputLines[0];
}
