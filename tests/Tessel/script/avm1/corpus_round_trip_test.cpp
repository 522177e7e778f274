// The corpus of movies from other compilers through the decompiler and back
// through the project's compiler: every frame and init-clip block prints as
// source that compiles again, and movies whose blocks are all replaced by
// their recompiled code play as the originals do.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

#include "Tessel/script/avm1/block_printer.h"
#include "halvix_test_util.h"
#include "support/external_tools.h"
#include "support/played_alike.h"
#include "support/temp_folder.h"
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
            // Each block compiles for its own movie's player.
            const int player = std::min(8, movie.version);
            const auto print = [&](const ActionBlock& b) {
                Avm1Block block;
                block.data = movie.bytes.data() + b.offset;
                block.length = static_cast<std::int32_t>(b.length);
                block.swfVersion = movie.version;
                block.kind = 1;  // an init-clip body compiles as frame code
                return PrintAvm1Block(block, {});
            };
            // The movie's classes, for classes and scripts that name them.
            std::map<std::string, std::string> classFiles;
            for (const ActionBlock& b : movie.blocks) {
                if (b.kind != 4) continue;
                const Avm1PrintResult printed = print(b);
                if (printed.definesClass) classFiles[printed.className] = printed.text;
            }
            // A class that does not compile counts once, as its own block: the
            // scripts that name it do not load it.
            std::vector<std::string> broken;
            for (const auto& [name, text] : classFiles)
                if (halvix_test::Compile(2, "", classFiles, {}, {name}, player, 0).result != 0) broken.push_back(name);
            for (const std::string& name : broken) classFiles.erase(name);
            for (const ActionBlock& b : movie.blocks) {
                if (b.kind != 1 && b.kind != 4) continue;
                const Avm1PrintResult printed = print(b);
                ++blocks;
                halvix_test::Compiled again;
                if (printed.definesClass) {
                    // A class compiles as its class file, linked from an empty script.
                    std::map<std::string, std::string> files = classFiles;
                    files[printed.className] = printed.text;
                    again = halvix_test::Compile(2, "", files, {}, {printed.className}, player, 0);
                } else {
                    again = halvix_test::Compile(2, printed.text, classFiles, {}, {}, player, 0);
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

namespace {

std::string ReadText(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Movies that do not play the same after the splice, by their corpus path,
// with the reason: "path: reason" lines, '#' starts a comment.
std::map<std::string, std::string> KnownSpliceFailures() {
    std::map<std::string, std::string> known;
    std::istringstream lines(ReadText(fs::path(AVM1_TEST_DATA) / "corpus_splice_failures.txt"));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos) known[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return known;
}

// The code that takes the place of one block: its printed source compiled
// again, as the block's kind compiles. Empty with why set when it does not.
std::vector<std::uint8_t> Recompiled(const MovieBlocks& movie, const ActionBlock& b,
                                     const std::map<std::string, std::string>& classFiles, std::string& why,
                                     std::string& listing) {
    // Each block compiles for its own movie's player.
    const int player = std::min(8, movie.version);
    Avm1Block block;
    block.data = movie.bytes.data() + b.offset;
    block.length = static_cast<std::int32_t>(b.length);
    block.swfVersion = movie.version;
    // An init-clip body compiles as frame code, a class as its class file.
    block.kind = b.kind == 4 ? 1 : b.kind;
    block.eventFlags = b.flags;
    block.eventByte = b.eventByte;
    const Avm1PrintResult printed = PrintAvm1Block(block, {});
    listing += "// ==== block @" + std::to_string(b.offset) + " (kind " + std::to_string(b.kind) + ")\n" + printed.text;
    const auto compile = [&](int version) {
        if (printed.definesClass) return halvix_test::Compile(2, "", classFiles, {}, {printed.className}, version, 0);
        // Frame code knows the movie's classes, as its own compiler did: a call of a class casts.
        return halvix_test::Compile(b.kind == 2 ? 3 : b.kind == 3 ? 1 : 2, printed.text, classFiles, {}, {}, version, 0);
    };
    // A block of an SWF 6 movie that another writer gave the later player's
    // functions (registers, this preloaded) compiles as for that player, whose
    // functions are the same.
    bool laterFunctions = false;
    for (std::size_t at = b.offset, end = b.offset + b.length; at < end && movie.bytes[at] != 0;) {
        const std::uint8_t action = movie.bytes[at];
        if (action == 0x8E) laterFunctions = true;
        at += action < 0x80 || at + 2 >= end ? 1 : 3 + (movie.bytes[at + 1] | movie.bytes[at + 2] << 8);
    }
    halvix_test::Compiled again = compile(laterFunctions ? std::max(player, 7) : player);
    // Another compiler writes try blocks into SWF 6 movies, which the player runs;
    // ours allows them from player 7, whose code for them is the same.
    if (again.result != 0 && player < 7 && !again.errors.empty() &&
        again.errors[0].message.find("needs player version 7") != std::string::npos)
        again = compile(7);
    const std::string where = "block @" + std::to_string(b.offset) + " (kind " + std::to_string(b.kind) + ")";
    if (again.result != 0) {
        why = where + " does not compile: " + (again.errors.empty() ? std::string("?") : again.errors[0].message) +
              " (line " + std::to_string(again.errors.empty() ? 0 : again.errors[0].line) + ")";
        return {};
    }
    const std::vector<std::uint8_t>& code = again.code;
    const auto u16 = [&](std::size_t p) { return p + 2 <= code.size() ? unsigned(code[p] | code[p + 1] << 8) : 0u; };
    const auto u32 = [&](std::size_t p) { return u16(p) | std::uint32_t(u16(p + 2)) << 16; };
    if (printed.definesClass) {
        for (const auto& [name, bytes] : again.classes)
            if (name == printed.className) return bytes;
        why = where + ": the class " + printed.className + " gave no code";
        return {};
    }
    if (b.kind == 2) {
        // One record {u16 size, u16 conditions, code}, on the same conditions.
        if (code.size() < 4 || u16(2) != b.flags) {
            why = where + ": the handler compiles to other button conditions";
            return {};
        }
        return std::vector<std::uint8_t>(code.begin() + 4, code.end());
    }
    if (b.kind == 3) {
        // One record {u32 flags, u32 size, [key], code}, on the same events.
        const std::uint32_t mask = movie.version >= 6 ? 0xFFFFFFFFu : 0xFFFFu;
        const std::size_t at = (u32(0) & 0x20000) ? 9 : 8;
        if (code.size() < at || (u32(0) & mask) != b.flags || u32(4) + 8 != code.size() ||
            (at == 9 && code[8] != b.eventByte)) {
            why = where + ": the handler compiles to other clip events";
            return {};
        }
        return std::vector<std::uint8_t>(code.begin() + static_cast<std::ptrdiff_t>(at), code.end());
    }
    return code;
}

// The integer after "key =" on a line of a test.toml, or the fallback.
int TomlInt(const std::string& toml, const std::string& key, int fallback) {
    std::istringstream lines(toml);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key, 0) != 0) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || line.find_first_not_of(' ', key.size()) != eq) continue;
        try {
            return std::stoi(line.substr(eq + 1));
        } catch (...) {
            return fallback;
        }
    }
    return fallback;
}

// Every action block of every corpus movie is decompiled, its printed source
// compiled again by the project's compiler and put in place of the old code;
// the original and the spliced movie play in the player and must trace the
// same, the spliced one without warnings of its own: each spliced movie plays
// until it traced the recorded output (or what its original traced), and on
// to the end of the recorded frames and a frame more, and traces nothing
// there that its original does not. Movies that do not match are listed with
// their reasons in data/corpus_splice_failures.txt.
TEST(Avm1CorpusRoundTrip, SplicedMoviesPlayLikeTheOriginals) {
    const fs::path corpus = test_support::CorpusDir();
    if (corpus.empty() || !fs::exists(corpus / "swf-avm1")) TESSEL_MISSING_CORPUS("swf-avm1");
    const auto started = std::chrono::steady_clock::now();
    // The spliced movies go with the test, or with AVM1_SPLICE_KEEP stay in
    // the working folder (under ctest the test's build folder).
    std::optional<test_support::TempFolder> scratch;
    fs::path out;
    if (std::getenv("AVM1_SPLICE_KEEP")) {
        out = fs::current_path() / ("avm1_splice_" + std::to_string(getpid()));
        fs::create_directories(out);
    } else {
        scratch.emplace("avm1_splice");
        out = scratch->Path();
    }

    struct Case {
        std::string name;
        fs::path original, spliced;
        int waitMs = 0;
        int frames = 0;  // the frames the recorded output covers
        std::string problem;
        std::vector<std::string> expected;  // the recorded output's lines; empty when there is none
    };
    std::vector<Case> cases;
    std::vector<fs::path> files;
    for (const char* folder : {"swf-avm1", "swf-other-writers"})
        for (const auto& entry : fs::recursive_directory_iterator(corpus / folder))
            if (entry.is_regular_file() && entry.path().extension() == ".swf") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    // AVM1_SPLICE_ONLY: the movies whose path holds one of these comma-separated texts.
    if (const char* only = std::getenv("AVM1_SPLICE_ONLY")) {
        std::vector<std::string> parts;
        std::istringstream list(only);
        for (std::string part; std::getline(list, part, ',');)
            if (!part.empty()) parts.push_back(part);
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [&](const fs::path& f) {
                                       return std::none_of(parts.begin(), parts.end(), [&](const std::string& p) {
                                           return f.string().find(p) != std::string::npos;
                                       });
                                   }),
                    files.end());
    }
    // Playing every movie twice takes the better part of an hour on two cores: a
    // run plays a fixed eighth of the player's own test movies and a fixed quarter
    // of the other writers' movies, AVM1_SPLICE_ALL=1 all of them. Every movie is
    // still decompiled and compiled again.
    const bool all = std::getenv("AVM1_SPLICE_ALL") || std::getenv("AVM1_SPLICE_ONLY");
    std::size_t avm1Count = 0, otherCount = 0;
    const auto sampled = [&](const fs::path& file) {
        if (all) return true;
        if (file.string().find("swf-avm1") != std::string::npos) return avm1Count++ % 8 == 0;
        return otherCount++ % 4 == 0;
    };
    std::size_t blocks = 0, identical = 0;
    for (const fs::path& file : files) {
        const MovieBlocks movie = FindActionBlocks(ReadFile(file));
        if (!movie.error.empty() || movie.blocks.empty()) continue;
        Case c;
        c.name = fs::relative(file, corpus).generic_string();
        c.original = file;
        // The movie's classes, for classes that name each other.
        std::map<std::string, std::string> classFiles;
        for (const ActionBlock& b : movie.blocks) {
            if (b.kind != 4) continue;
            Avm1Block block;
            block.data = movie.bytes.data() + b.offset;
            block.length = static_cast<std::int32_t>(b.length);
            block.swfVersion = movie.version;
            const Avm1PrintResult printed = PrintAvm1Block(block, {});
            if (printed.definesClass) classFiles[printed.className] = printed.text;
        }
        std::map<std::size_t, std::vector<std::uint8_t>> code;
        std::string listing;
        for (const ActionBlock& b : movie.blocks) {
            std::string why;
            std::vector<std::uint8_t> bytes = Recompiled(movie, b, classFiles, why, listing);
            if (!why.empty()) {
                c.problem = why;
                break;
            }
            code[b.offset] = std::move(bytes);
            ++blocks;
        }
        if (c.problem.empty() && !sampled(file)) continue;
        // A movie whose every block compiles back to its own bytes plays as the
        // original does: it needs no run in the player.
        if (c.problem.empty() && std::all_of(movie.blocks.begin(), movie.blocks.end(), [&](const ActionBlock& b) {
                const auto start = movie.bytes.begin() + static_cast<std::ptrdiff_t>(b.offset);
                return std::equal(start, start + static_cast<std::ptrdiff_t>(b.length), code[b.offset].begin(),
                                  code[b.offset].end());
            })) {
            ++identical;
            continue;
        }
        // AVM1_SPLICE_KEEP keeps the spliced movies, each beside its printed source.
        const fs::path folder = out / std::to_string(cases.size());
        if (std::getenv("AVM1_SPLICE_KEEP")) {
            fs::create_directories(folder);
            std::ofstream(folder / (file.filename().string() + ".as")) << "// " << c.name << "\n" << listing;
            // and the class files the blocks compiled with.
            for (const auto& [name, text] : classFiles) std::ofstream(folder / (name + ".class")) << text;
        }
        if (c.problem.empty()) {
            // The spliced movie stands among links to the files beside the original,
            // which it loads by relative paths.
            // It is written with the original's compression, which the player may name.
            c.spliced = test_support::PlaceBesideSiblings(file, folder,
                                                          CompressedAsOriginal(movie, SpliceActionBlocks(movie, code)));
            // The frames the recorded output covers, at the movie's rate, and time for a slow start.
            // The recording is the case's own movie's: another movie of its folder (one the
            // case loads) plays first as itself, and its copy is held to what it traced.
            const fs::path expectedFile = file.parent_path() / "output.txt";
            if (file.filename() == "test.swf" && fs::exists(expectedFile))
                c.expected = test_support::TraceLines({ReadText(expectedFile)});
            const std::string toml = ReadText(file.parent_path() / "test.toml");
            c.frames = TomlInt(toml, "num_frames", TomlInt(toml, "num_ticks", 1));
            const double rate = movie.frameRate > 0 ? movie.frameRate : 12;
            c.waitMs = std::clamp(static_cast<int>(c.frames * 1000 / rate) + 1500, 1500, 8000);
        }
        cases.push_back(c);
    }
    const double compileSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // AVM1_SPLICE_NOPLAY (with AVM1_SPLICE_KEEP): only writes the spliced movies.
    if (std::getenv("AVM1_SPLICE_NOPLAY")) {
        for (const Case& c : cases)
            if (!c.problem.empty()) std::printf("[ splice ] %s: %s\n", c.name.c_str(), c.problem.c_str());
        GTEST_SKIP() << cases.size() << " spliced movies written to " << out;
    }

    // The spliced movies play against their recorded output and their originals
    // (support/played_alike.h): a spliced movie whose original has recorded output
    // first plays alone until it traced that output, and on; when it traced nothing
    // more and warned nothing, the original need not play. Otherwise, and for movies
    // without recorded output, the original plays as well, and the spliced movie may
    // trace after the awaited lines only what the original traces there, and warn
    // only as the original does.
    // A known failure cannot fail the test: a sampled run does not play it (it
    // still compiles), a full run plays it to see whether it now plays the same.
    const std::map<std::string, std::string> known = KnownSpliceFailures();
    if (!all)
        for (Case& c : cases)
            if (c.problem.empty() && known.count(c.name)) c.problem = "not played: a known failure";
    std::vector<test_support::AlikeCase> alike;
    std::vector<std::size_t> played;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        if (!c.problem.empty()) continue;
        test_support::AlikeCase a;
        a.copy = c.spliced;
        a.original = c.original;
        a.recorded = c.expected;
        a.hasRecording = !c.expected.empty();
        a.originalFirst = c.expected.empty();
        a.recordedFrames = c.frames;
        a.waitMs = c.waitMs;
        a.sameWarnings = true;
        // A slow start on a loaded machine can cut a run short: a spliced movie
        // of no known fault that traced otherwise plays once more, with more time.
        a.retry = !known.count(c.name);
        alike.push_back(a);
        played.push_back(i);
    }
    std::string reason;
    std::vector<test_support::AlikeResult> results = test_support::PlayAlike(alike, reason);
    if (results.size() != alike.size()) TESSEL_MISSING_TOOL(reason);
    std::vector<std::optional<test_support::PlayedMovie>> originalRun(cases.size()), splicedRun(cases.size());
    std::vector<std::string> difference(cases.size());
    for (std::size_t k = 0; k < played.size(); ++k) {
        originalRun[played[k]] = std::move(results[k].original);
        splicedRun[played[k]] = std::move(results[k].copy);
        difference[played[k]] = results[k].difference;
    }
    if (std::getenv("AVM1_SPLICE_KEEP")) {
        // Beside each kept movie, what both runs traced and warned.
        for (std::size_t i = 0; i < cases.size(); ++i) {
            if (cases[i].spliced.empty()) continue;
            for (const auto* run : {&originalRun[i], &splicedRun[i]}) {
                if (!*run) continue;
                std::ofstream text(cases[i].spliced.parent_path() / (run == &originalRun[i] ? "original.log" : "spliced.log"));
                for (const std::string& line : (*run)->traces) text << line << "\n";
                for (const std::string& line : (*run)->problems) text << "# " << line << "\n";
            }
        }
    }
    std::size_t matched = 0, originalsPlayed = 0;
    for (Case& c : cases) {
        if (c.problem.empty()) {
            c.problem = difference[&c - cases.data()];
            if (originalRun[&c - cases.data()]) ++originalsPlayed;
        }
        if (c.problem.empty()) {
            ++matched;
            if (known.count(c.name)) std::printf("[ splice ] now plays the same, drop it from the list: %s\n", c.name.c_str());
            continue;
        }
        const auto k = known.find(c.name);
        if (k == known.end()) ADD_FAILURE() << c.name << " does not play the same after the splice: " << c.problem;
        else std::printf("[ splice ] known %s: %s (%s)\n", c.name.c_str(), k->second.c_str(), c.problem.c_str());
    }
    std::printf("[ splice ] %zu originals played beside their spliced copies; %zu movies compile back to their own "
                "bytes and need not play\n",
                originalsPlayed, identical);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("[ splice ] %zu of %zu movies (%zu blocks) play the same after the splice (%.0f%%), in %.0f s "
                "(%.1f s decompiling and compiling)\n",
                matched, cases.size(), blocks, cases.empty() ? 0.0 : 100.0 * double(matched) / double(cases.size()),
                seconds, compileSeconds);
    if (!std::getenv("AVM1_SPLICE_ONLY")) {
        EXPECT_GT(cases.size(), all ? 400u : 60u);
    }
}

}  // namespace
