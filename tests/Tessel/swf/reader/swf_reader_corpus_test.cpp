// Every movie of the corpus of other writers' files loads without a crash,
// and where the independent swf-parser reads a file, the reader's tree agrees
// with it: header values, definition and control-tag counts, placements per
// frame of every timeline, labels and asset names. Movies from ffmpeg's SWF
// writer are made here when ffmpeg is installed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "Tessel/swf/reader/swf_reader.h"
#include "support/external_tools.h"
#include "swf_test_movie.h"

namespace fs = std::filesystem;

namespace {

// The JSON form of a text as JSON.stringify writes it.
std::string Json(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, a byte such as 0xC3 is negative and would pass the test for
        // control characters below, so the comparison is made on the unsigned value.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (u < 0x20) {
                    // The escape is six characters long and needs a seventh byte for the
                    // terminating zero.
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\u%04x", u);
                    out += hex;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// Counted kinds: our codes for each swf-parser tag type.
const std::map<std::string, std::set<int>>& CountedKinds() {
    // Built once, on the first call. Tag types outside this table are left out of the counts on
    // both sides. The "font" row has no parser type of its own: KindOf maps two parser types onto
    // it, and the reader's codes 10, 48 and 75 are counted together to match.
    static const std::map<std::string, std::set<int>> kinds = {
        {"DefineShape", {2, 22, 32, 83}},    {"DefineBitmap", {6, 20, 21, 35, 36}},
        {"DefineJpegTables", {8}},           {"DefineButton", {7, 34}},
        {"DefineSprite", {39}},              {"DefineText", {11, 33}},
        {"DefineDynamicText", {37}},         {"DefineMorphShape", {46, 84}},
        {"DefineSound", {14}},               {"font", {10, 48, 75}},
        {"DefineVideoStream", {60}},         {"PlaceObject", {4, 26, 70}},
        {"RemoveObject", {5, 28}},           {"FrameLabel", {43}},
        {"DoAction", {12}},                  {"FreeCharacter", {3}},
        {"NameCharacter", {40}},             {"ExportAssets", {56}},
        {"FileAttributes", {69}},            {"SymbolClass", {76}},
        {"Metadata", {77}},                  {"DoAbc", {82}},
    };
    return kinds;
}

// Folds the parser's two font types into the table's one "font" kind. Other types keep their name,
// whether or not the table counts them.
std::string KindOf(const std::string& parserType) {
    if (parserType == "DefineFont" || parserType == "DefineGlyphFont") return "font";
    return parserType;
}

// The reader's tree in the summary's line form (only the lines compared).
std::vector<std::string> Summarise(CSwfReader& reader) {
    // The order of the lines is part of the result, since FirstDifference compares by position:
    // header, counts by kind, timelines, labels, exports, imports. ParserSummaries rebuilds its
    // lines in the same order, so a change here needs the same change there.
    std::vector<std::string> lines;
    const CSwfContainerNode& root = *reader.GetRoot();
    lines.push_back("header " + std::to_string(reader.version) + " " + std::to_string(reader.frameCount) + " " +
                    std::to_string(reader.frameRect.xmin) + " " + std::to_string(reader.frameRect.xmax) + " " +
                    std::to_string(reader.frameRect.ymin) + " " + std::to_string(reader.frameRect.ymax));
    // Filled from two places, the root's children below and the tags held by the frames of each
    // timeline, so the count lines can be written only after both loops have run.
    std::map<std::string, int> counts;
    std::map<int, std::string> byCode;
    for (const auto& [kind, codes] : CountedKinds())
        for (const int code : codes) byCode[code] = kind;
    std::vector<std::string> labels;
    // Key 0 stands for the main timeline, so a sprite must not be entered under that id. The loop
    // below skips sprites whose id is 0 for this reason too.
    std::map<int, const CSwfContainerNode*> timelines{{0, &root}};
    for (const CSwfTagNode* node : root.children) {
        if (node->tagCode == kSwfDefineSprite && node->id == 0) continue;  // nested too deep: kept unknown
        if (byCode.count(node->tagCode)) ++counts[byCode[node->tagCode]];
        if (node->tagCode == kSwfDefineSprite) timelines[node->id] = static_cast<const CSwfContainerNode*>(node);
    }
    // Keyed by the id as text, so the timelines come out as "0", "10", "2" and not in number
    // order. The sort in ParserSummaries uses the same text order.
    std::map<std::string, std::vector<std::string>> timelineLines;
    std::vector<std::string> nameLines;
    for (const auto& [id, timeline] : timelines) {
        const bool main = id == 0;
        std::vector<std::vector<std::string>> frames;
        for (const auto& frame : timeline->frames) {
            std::vector<std::string> places;
            for (const auto& node : frame->tagNodes) {
                if (byCode.count(node->tagCode)) ++counts[byCode[node->tagCode]];
                if (node->tagCode == kSwfFrameLabel) labels.push_back("label " + Json(node->name));
                if (node->tagCode != kSwfPlaceObject && node->tagCode != kSwfPlaceObject2 &&
                    node->tagCode != kSwfPlaceObject3)
                    continue;
                const auto& p = static_cast<const CSwfPlaceNode&>(*node);
                // Bit 0 of the flags marks a change to an object already at that depth. It is read
                // only for the two later place tags, and the oldest one is always reported as a
                // new placement.
                const bool update = node->tagCode != kSwfPlaceObject && (p.flags & 1);
                // On the main timeline the corner of the header's frame rectangle is added to the
                // translation before comparing: with xmin 20, a translateX of 100 is reported as
                // 120. Placements inside sprites are taken as they are. The sum is made in 64 bits
                // so that it cannot overflow, and is cut to 32 bits when printed.
                const std::int64_t tx = p.matrix.translateX + (main ? std::int64_t(reader.frameRect.xmin) : 0);
                const std::int64_t ty = p.matrix.translateY + (main ? std::int64_t(reader.frameRect.ymin) : 0);
                std::ostringstream text;
                text << p.depth << ',' << p.characterId << ',' << (update ? 1 : 0) << ',' << static_cast<std::int32_t>(tx)
                     << ',' << static_cast<std::int32_t>(ty) << ',' << p.matrix.scaleX << ',' << p.matrix.scaleY << ','
                     << p.matrix.rotateSkew0 << ',' << p.matrix.rotateSkew1 << ',' << p.instanceName << ','
                     << p.clipDepth;
                // One entry per place tag, in tag order. The instance name may hold quotes or
                // control characters, so the whole text goes through Json when the line is
                // written.
                places.push_back(text.str());
            }
            // A last frame closed by the End tag counts only when it places something.
            const bool closedByEnd = reader.GetBuffer().size() > static_cast<std::size_t>(frame->frameStart) + 1 &&
                                     ((reader.GetBuffer()[frame->frameStart] | (reader.GetBuffer()[frame->frameStart + 1] << 8)) >> 6) != 1;
            // A tag header is a little-endian 16-bit value with the code in its upper ten bits:
            // bytes 40 00 give 0x0040, and shifted right by six that is 1, ShowFrame. Any other
            // code at frameStart means the frame was not closed by ShowFrame. If fewer than two
            // bytes remain there, the frame is kept.
            if (&frame == &timeline->frames.back() && closedByEnd && places.empty()) continue;
            frames.push_back(std::move(places));
        }
        std::vector<std::string>& out = timelineLines[std::to_string(id)];
        // The number of frames is taken after an empty closing frame has been dropped, and frame
        // indexes in the place lines start from zero.
        out.push_back("frames " + std::to_string(id) + " " + std::to_string(frames.size()));
        for (std::size_t f = 0; f < frames.size(); ++f)
            for (const std::string& p : frames[f])
                out.push_back("place " + std::to_string(id) + " " + std::to_string(f) + " " + Json(p));
    }
    // A kind that does not occur has no entry and gets no line, so a count of zero is never
    // written. The map gives the kinds in alphabetical order.
    for (const auto& [kind, n] : counts) lines.push_back("count " + kind + " " + std::to_string(n));
    for (auto& [id, out] : timelineLines) lines.insert(lines.end(), out.begin(), out.end());
    std::vector<std::string> importLines;
    for (const CSwfTagNode* node : root.children) {
        if (node->tagCode == kSwfExportAssets)
            for (std::size_t i = 0; i < node->propertyNames.size(); ++i)
                if (node->propertyNames[i] == "Export") {
                    const std::string& v = node->propertyValues[i];
                    const auto at = v.find(" as \"");
                    // Cuts out the name between the quotes. For a value such as 3 as "ball", 11
                    // characters long with the match at 1, the name starts at 6 and has 11 - 1 - 6
                    // = 4 characters: five skip the text matched, and the sixth drops the closing
                    // quote.
                    if (at != std::string::npos) nameLines.push_back("export " + Json(v.substr(at + 5, v.size() - at - 6)));
                }
        if (node->tagCode == kSwfImportAssets || node->tagCode == kSwfImportAssets2)
            importLines.push_back("import " + Json(node->name));
    }
    // Names are not sorted. They stay in the order found, with all exports before all imports, and
    // the parser's names likewise keep the order of its output.
    nameLines.insert(nameLines.end(), importLines.begin(), importLines.end());
    // Labels were gathered timeline by timeline in number order of the ids, so both sides sort
    // them to make the order irrelevant.
    std::sort(labels.begin(), labels.end());
    lines.insert(lines.end(), labels.begin(), labels.end());
    lines.insert(lines.end(), nameLines.begin(), nameLines.end());
    return lines;
}

// Looks at the PlaceObject3 tags of the main timeline and of the sprites that Summarise also
// walks. In the flags, 0x1000 is has-image and 0x0800 is has-class-name, and one tag with the
// first but not the second is enough.
bool HasImageFlagWithoutClassName(const CSwfReader& reader) {
    std::vector<const CSwfContainerNode*> timelines{reader.GetRoot()};
    for (const CSwfTagNode* node : reader.GetRoot()->children)
        if (node->tagCode == kSwfDefineSprite && node->id != 0)
            timelines.push_back(static_cast<const CSwfContainerNode*>(node));
    for (const CSwfContainerNode* timeline : timelines)
        for (const auto& frame : timeline->frames)
            for (const auto& node : frame->tagNodes)
                if (node->tagCode == kSwfPlaceObject3) {
                    const auto flags = static_cast<const CSwfPlaceNode&>(*node).flags;
                    if ((flags & 0x1000) && !(flags & 0x0800)) return true;
                }
    return false;
}

// What the parser said about one file. The lines can be compared only if ok is set and raw is not;
// otherwise CompareWithParser passes over the file.
struct ParserSummary {
    bool ok = false;
    bool raw = false;
    std::vector<std::string> lines;
};

// swf-parser's summaries of the files, by file name.
std::map<std::string, ParserSummary> ParserSummaries(const std::vector<fs::path>& files, std::string& problem) {
    std::map<std::string, ParserSummary> out;
    const fs::path node = test_support::NodeReaders();
    if (node.empty()) {
        // A filled problem tells the caller that the map is empty for want of a tool, and not
        // because the parser refused every file.
        problem = "node with swf-parser (tests/support/node)";
        return out;
    }
    // Two node processes share the list: most of the time goes to parsing.
    const std::string base = (fs::temp_directory_path() / ("swf_corpus_" + std::to_string(::getpid()))).string();
    // Each process writes to an output file of its own, so their lines cannot mix. The shell waits
    // for both and only then joins the two outputs.
    std::string command = "(";
    for (int part = 0; part < 2; ++part) {
        std::ofstream stream(base + "." + std::to_string(part) + ".txt");
        // Part 0 takes files 0, 2, 4 and so on, part 1 takes 1, 3, 5. The stream is closed at the
        // end of each round, so the lists are complete on disk before the command runs.
        for (std::size_t i = static_cast<std::size_t>(part); i < files.size(); i += 2) stream << files[i].string() << '\n';
        command += "node " + test_support::ShellQuote(node / "summary.mjs") + " < " +
                   test_support::ShellQuote(base + "." + std::to_string(part) + ".txt") + " > " +
                   test_support::ShellQuote(base + "." + std::to_string(part) + ".out") + " 2>/dev/null & ";
    }
    command += "wait) && cat " + test_support::ShellQuote(base + ".0.out") + " " + test_support::ShellQuote(base + ".1.out");
    const auto result = test_support::RunCommand(command);
    // Done before the status is checked, so that a failed run leaves no files behind. Removing a
    // file that was not created is not an error.
    for (const char* suffix : {".0.txt", ".1.txt", ".0.out", ".1.out"}) fs::remove(base + suffix);
    if (result.status != 0) {
        problem = "summary.mjs failed";
        return out;
    }
    std::istringstream lines(result.output);
    std::string line;
    ParserSummary* current = nullptr;
    while (std::getline(lines, line)) {
        if (line.rfind("file ", 0) == 0) {
            // The key is the path as it was written to the list, which CompareWithParser looks up
            // again with file.string(). The pointer stays valid while further files are added,
            // because a std::map does not move its entries.
            current = &out[line.substr(5)];
            current->ok = true;
        } else if (!current || line == "end") {
            continue;
        } else if (line.rfind("error ", 0) == 0) {
            // Lines already collected for this file stay in place, but with ok cleared they are
            // not used.
            current->ok = false;
        } else if (line == "raw") {
            current->raw = true;
        } else if (line.rfind("count ", 0) == 0) {
            std::istringstream words(line.substr(6));
            std::string type;
            int n = 0;
            words >> type >> n;
            const std::string kind = KindOf(type);
            if (!CountedKinds().count(kind)) continue;
            current->lines.push_back("count " + kind + " " + std::to_string(n));
        } else {
            current->lines.push_back(line);
        }
    }
    // Counts of one kind from several parser types are added up.
    for (auto& [file, summary] : out) {
        // DefineFont 2 and DefineGlyphFont 1 arrive here as two "count font" lines and leave as a
        // single "count font 3". The map also puts the kinds in the same order as in Summarise.
        std::map<std::string, int> counts;
        std::vector<std::string> rest;
        for (const std::string& l : summary.lines) {
            if (l.rfind("count ", 0) == 0) {
                std::istringstream words(l.substr(6));
                std::string kind;
                int n = 0;
                words >> kind >> n;
                counts[kind] += n;
            } else {
                rest.push_back(l);
            }
        }
        summary.lines.clear();
        // Without a line other than counts there is no header, and reading the first element below
        // would run past the end of an empty list.
        if (!summary.ok || rest.empty()) {
            summary.ok = false;
            continue;
        }
        auto it = rest.begin();
        // The header must be the first line the script prints for a file that is not a count.
        summary.lines.push_back(*it++);  // header
        for (const auto& [kind, n] : counts) summary.lines.push_back("count " + kind + " " + std::to_string(n));
        std::vector<std::string> timelines, labels, names;
        for (; it != rest.end(); ++it) {
            if (it->rfind("label ", 0) == 0) labels.push_back(*it);
            else if (it->rfind("export ", 0) == 0 || it->rfind("import ", 0) == 0) names.push_back(*it);
            else timelines.push_back(*it);
        }
        // Timelines in the order of their ids as text, as the reader lists them.
        std::stable_sort(timelines.begin(), timelines.end(), [](const std::string& a, const std::string& b) {
            // The second word of a line is the timeline's id: "place 10 0 ..." gives "10", which
            // as text sorts before "2". The sort has to be stable, because lines of one timeline
            // compare equal and must keep the frames line first and the placements in order.
            auto id = [](const std::string& l) {
                std::istringstream w(l);
                std::string kind, id;
                w >> kind >> id;
                return id;
            };
            return id(a) < id(b);
        });
        std::sort(labels.begin(), labels.end());
        summary.lines.insert(summary.lines.end(), timelines.begin(), timelines.end());
        summary.lines.insert(summary.lines.end(), labels.begin(), labels.end());
        summary.lines.insert(summary.lines.end(), names.begin(), names.end());
    }
    return out;
}

std::string FirstDifference(const std::vector<std::string>& ours, const std::vector<std::string>& theirs) {
    for (std::size_t i = 0; i < std::max(ours.size(), theirs.size()); ++i) {
        const std::string a = i < ours.size() ? ours[i] : "<none>";
        const std::string b = i < theirs.size() ? theirs[i] : "<none>";
        if (a != b) return "line " + std::to_string(i) + ": ours " + a + " | swf-parser " + b;
    }
    return {};
}

// Loads each file with the reader, including those that cannot be compared, so a crash shows up
// even where swf-parser gives no usable summary. The differences are collected first and reported
// together at the end.
void CompareWithParser(const std::vector<fs::path>& files, std::size_t maxDifferences) {
    std::string problem;
    const auto summaries = ParserSummaries(files, problem);
    if (!problem.empty()) {
        TESSEL_MISSING_TOOL(problem);
    }
    std::size_t compared = 0, loaded = 0;
    std::vector<std::string> differences;
    for (const fs::path& file : files) {
        CSwfReader reader;
        const int result = reader.ParseFile(file.c_str());
        // A successful load returns 1 and a failed one 0, so the sum is the number of movies
        // loaded.
        loaded += result;
        const auto it = summaries.find(file.string());
        if (it == summaries.end() || !it->second.ok || it->second.raw) continue;
        // swf-parser reads a class name for PlaceObject3's has-image flag
        // alone, and then misreads the rest of the tag.
        if (HasImageFlagWithoutClassName(reader)) continue;
        // Counted before the result is looked at: a movie that swf-parser reads and the reader
        // does not is a difference and not a skipped file.
        ++compared;
        if (!result) {
            differences.push_back(file.string() + ": the reader failed: " + reader.GetError().message);
            continue;
        }
        const std::string diff = FirstDifference(Summarise(reader), it->second.lines);
        if (!diff.empty()) differences.push_back(file.string() + ": " + diff);
    }
    // At least half of the files must really have been compared, or a parser that rejects nearly
    // everything would let the test pass. Of 1001 files, 501 are enough and 500 are not.
    EXPECT_GE(compared * 2, files.size()) << "swf-parser read too few of the files";
    EXPECT_LE(differences.size(), maxDifferences) << differences.size() << " of " << compared << " differ";
    for (std::size_t i = 0; i < std::min<std::size_t>(differences.size(), 25); ++i) ADD_FAILURE() << differences[i];
    std::printf("%zu movies loaded, %zu compared with swf-parser, %zu differ\n", loaded, compared, differences.size());
}

// Returns an empty list when there is no corpus. The sort gives a fixed order, as directory
// iteration promises none, and with it a fixed split between the two node processes.
std::vector<fs::path> CorpusMovies() {
    std::vector<fs::path> files;
    const fs::path corpus = test_support::CorpusDir();
    if (corpus.empty()) return files;
    for (const char* folder : {"swf-avm1", "swf-avm2", "swf-other-writers"}) {
        std::error_code error;
        // The error code overloads keep a missing folder from throwing: the loop then ends at once
        // and the next folder is tried.
        for (auto it = fs::recursive_directory_iterator(corpus / folder, error); !error && it != fs::end(it);
             it.increment(error)) {
            if (it->is_regular_file() && it->path().extension() == ".swf") files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(SwfReaderCorpus, EveryMovieLoadsAndAgreesWithSwfParser) {
    const std::vector<fs::path> files = CorpusMovies();
    if (files.empty()) {
        TESSEL_MISSING_CORPUS("the SWF movies of other writers");
    }
    // Guards against a corpus that is only partly there, which would otherwise pass with few
    // movies checked.
    EXPECT_GT(files.size(), 1000u);
    CompareWithParser(files, 0);
}

TEST(SwfReaderCorpus, FfmpegMoviesAgreeWithSwfParser) {
    if (!test_support::HaveCommand("ffmpeg")) {
        TESSEL_MISSING_TOOL("ffmpeg (Debian package ffmpeg)");
    }
    const fs::path dir = fs::temp_directory_path() / ("swf_ffmpeg_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path video = dir / "video.swf", audio = dir / "audio.swf";
    // Both inputs are generated by ffmpeg itself, so no media files are needed. The first movie
    // has Motion JPEG pictures and MP3 sound, the second has sound alone.
    const auto made = test_support::RunCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=4:duration=1 -f lavfi -i sine=duration=1 "
        "-c:v mjpeg -c:a libmp3lame -ac 1 -f swf " + test_support::ShellQuote(video) +
        " && ffmpeg -v error -y -f lavfi -i sine=duration=1 -c:a libmp3lame -f swf " + test_support::ShellQuote(audio) +
        " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    CompareWithParser({video, audio}, 0);

    CSwfReader reader;
    ASSERT_EQ(reader.ParseFile(video.c_str()), 1);
    // Counts the tags among the root's children by code, to show that the picture movie really
    // holds JPEG bitmaps and shapes and that the comparison above was not about an empty tree.
    std::map<int, int> codes;
    for (const CSwfTagNode* node : reader.GetRoot()->children) ++codes[node->tagCode];
    EXPECT_GT(codes[kSwfDefineBitsJpeg2], 0);
    EXPECT_GT(codes[kSwfDefineShape], 0);
    for (const CSwfTagNode* node : reader.GetRoot()->children) {
        if (node->tagCode != kSwfDefineBitsJpeg2) continue;
        std::vector<std::uint8_t> jpeg;
        ASSERT_TRUE(reader.GetBitmapData(jpeg, *node));
        // Must stop the test when it fails, because the bytes are indexed next. FF D8 is the
        // marker that starts a JPEG stream, and the first bitmap is enough to check it.
        ASSERT_GT(jpeg.size(), 4u);
        EXPECT_EQ(jpeg[0], 0xFF);
        EXPECT_EQ(jpeg[1], 0xD8);
        break;
    }
    CSwfReader sound;
    // The reader has to accept this movie although its header's length is above 50 MiB, 52,428,800
    // bytes, while the data stays under 1 MiB.
    ASSERT_EQ(sound.ParseFile(audio.c_str()), 1) << sound.GetError().message;
    EXPECT_GT(sound.fileLength, 50u << 20);  // the header claims far more than the file holds
    EXPECT_LT(sound.GetDataSize(), 1u << 20);
    fs::remove_all(dir);
}

// The action blocks of the reader's tree as hex, frames, init clips,
// buttons and clip events alike.
std::multiset<std::string> ActionWindows(const CSwfReader& reader) {
    // A multiset, because the same block may occur several times and each occurrence must have its
    // match, while the order in which the two sides find them does not matter.
    std::multiset<std::string> out;
    auto add = [&out](const CActionDecompiler& block) {
        std::string hex;
        for (std::int32_t i = 0; i < block.length; ++i) {
            char two[4];
            // Two lower-case digits for each byte, padded with zero, so bytes 96 05 00 become
            // "960500". The text is compared directly with the parser's, so the form must not
            // change.
            std::snprintf(two, sizeof two, "%02x", block.data[i]);
            hex += two;
        }
        out.insert(hex);
    };
    // Sprites and both kinds of button are read as containers like the root, since they can own
    // action blocks too.
    std::vector<const CSwfContainerNode*> owners{reader.GetRoot()};
    for (const CSwfTagNode* node : reader.GetRoot()->children)
        if (node->tagCode == kSwfDefineSprite || node->tagCode == kSwfDefineButton || node->tagCode == kSwfDefineButton2)
            owners.push_back(static_cast<const CSwfContainerNode*>(node));
    for (const CSwfContainerNode* owner : owners) {
        // Blocks hang at two levels, on the owner itself and on its frames, and both are needed
        // for the full set.
        for (const auto& block : owner->decompilers) add(*block);
        for (const auto& frame : owner->frames)
            for (const auto& block : frame->decompilers) add(*block);
    }
    return out;
}

// The project's own exports of every content kind, FWS and CWS: the tree
// agrees with swf-parser, and its action blocks are the windows that
// swf-parser cuts, each a whole program for avm1-parser.
TEST(SwfReaderCorpus, OwnExportsAgreeWithSwfParserAndAvm1Parser) {
    const fs::path node = test_support::NodeReaders();
    if (node.empty()) {
        TESSEL_MISSING_TOOL("node with swf-parser (tests/support/node)");
    }
    const fs::path dir = fs::temp_directory_path() / ("swf_own_exports_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<fs::path> files = swf_test_movie::WriteOwnExports(dir);
    ASSERT_EQ(files.size(), 2u);
    // The comparison of the trees comes first. The loop after it then checks the action blocks of
    // each file.
    CompareWithParser(files, 0);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        CSwfReader reader;
        ASSERT_EQ(reader.ParseFile(file.c_str()), 1);
        const auto result = test_support::RunCommand("node " + test_support::ShellQuote(node / "parse.mjs") + " " +
                                                     test_support::ShellQuote(file) + " 2>&1");
        ASSERT_EQ(result.status, 0) << result.output;
        std::multiset<std::string> theirs;
        std::istringstream lines(result.output);
        std::string line;
        int checked = 0;
        while (std::getline(lines, line)) {
            // The script's output is read as "key = value", split at the first " = " so that a
            // value may contain the same text again. Other lines are ignored.
            const auto at = line.find(" = ");
            if (at == std::string::npos) continue;
            const std::string key = line.substr(0, at), value = line.substr(at + 3);
            if (key.rfind("avm1 ", 0) == 0) {
                EXPECT_EQ(value.rfind("ok ", 0), 0u) << line;
                ++checked;
            } else if (key.size() > 8 && key.compare(key.size() - 8, 8, ".actions") == 0) {
                theirs.insert(value);
            }
        }
        // Without this, output that holds no avm1 lines would pass, because the check inside the
        // loop would never run.
        EXPECT_GT(checked, 0);
        EXPECT_EQ(ActionWindows(reader), theirs);
    }
    fs::remove_all(dir);
}

}  // namespace
