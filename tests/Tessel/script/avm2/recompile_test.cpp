// The printed classes of the AS3 compiler samples in the corpus compile again
// with Apache Royale's mxmlc against the hand-written builtin library the
// samples were made with, and the recompiled movie plays in the player with
// the original's traces. Samples that cannot make the round trip are listed
// below with the construct that stops them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Tessel/swf/reader/abc_reader.h"
#include "Tessel/swf/reader/swf_reader.h"
#include "lzma_movie.h"
#include "support/external_tools.h"

namespace fs = std::filesystem;
using test_support::ShellQuote;

namespace {

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The class files of a block's printed source: every class and interface the
// printer wrote at the outer level, in its package, importing every package
// the block names (the printer shortens names inside a class as imports do).
// The script initialisers are left out: a compiler writes them again.
struct ClassFiles {
    std::map<std::string, std::string> files;  // relative path -> text
    std::string documentClass;                 // the class the stage shows
};

ClassFiles ClassFilesOf(CAbcReader& reader) {
    reader.PrintScripts();
    ClassFiles out;
    if (reader.outputLines.empty()) return out;
    std::set<std::string> packages;
    for (const AbcNamespace& ns : reader.pool.namespaces) {
        const std::string name = ns.name < reader.pool.strings.size() ? reader.pool.strings[ns.name] : "";
        if (ns.kind == 0x16 && !name.empty() && name.find(':') == std::string::npos) packages.insert(name);
    }
    std::map<std::string, std::string> packageOf;
    for (const AbcClass& c : reader.classes)
        packageOf[reader.pool.MultinameNameText(c.name)] = reader.pool.MultinameQualifier(c.name);

    std::istringstream lines(reader.outputLines[0]);
    const std::regex header(R"(^(?:final |dynamic |public |internal )*(?:class|interface) ([A-Za-z_$][\w$]*)(.*))");
    std::string line, name, text, extends;
    bool inClass = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::smatch m;
        if (!inClass && std::regex_match(line, m, header)) {
            inClass = true;
            name = m[1];
            extends = m[2];
            text.clear();
        }
        if (!inClass) continue;
        text += "    " + line + "\n";
        if (line != "}") continue;
        inClass = false;
        const std::string package = packageOf.count(name) ? packageOf[name] : "";
        std::string file = "package " + package + "\n{\n";
        for (const std::string& p : packages)
            if (p != package) file += "    import " + p + ".*;\n";
        file += text + "}\n";
        std::string path = package;
        std::replace(path.begin(), path.end(), '.', '/');
        out.files[(path.empty() ? "" : path + "/") + name + ".as"] = file;
        if (out.documentClass.empty() && std::regex_search(extends, std::regex(R"(^ extends (Sprite|MovieClip)\b)")))
            out.documentClass = (package.empty() ? "" : package + ".") + name;
    }
    return out;
}

// Runs one of the compiler's jars in the folder; the output on failure.
std::string RunJar(const fs::path& jar, const fs::path& folder, const std::string& arguments, bool& ok) {
    const test_support::CommandResult run = test_support::RunCommand(
        "cd " + ShellQuote(folder) + " && java -Xshare:auto -XX:TieredStopAtLevel=1 -jar " + ShellQuote(jar) + " " +
        arguments + " 2>&1");
    ok = run.status == 0;
    return run.output;
}

// Every AS3 sample of the corpus: the traces its original gives in the
// player, or, for a sample that cannot make the round trip, texts of its
// printed source that show why and the reasons.
struct Sample {
    const char* file;
    std::vector<std::string> traces;
    std::vector<const char*> printed = {};
    const char* reason = nullptr;
};

const std::vector<std::string> kRoyaleTraces = {"sum=9", "three", "caught x", "finally", "keys 11 true big", "sq 49",
                                                "n 2"};

const std::vector<Sample> kSamples = {
    {"royale_as3_debug.swf", kRoyaleTraces},
    {"royale_as3_fws.swf", kRoyaleTraces},
    {"royale_as3_release.swf", kRoyaleTraces},
    {"haxe_as3.swf", {}, {"throw Exception.thrown(\"boom\");", "static public function main()"},
     "the original does not run in the player: Haxe's exception wrapper (haxe.Exception.caught) reads a stack "
     "trace through haxe.NativeStackTrace.normalize that the player does not give, so the constructor stops with "
     "TypeError #1009 before its first trace and there are no traces to compare; its classes also do not compile "
     "against the builtin library, for the reasons given for haxe_as3_classes"},
    {"haxe_as3_classes.swf", {},
     {"Boot.tf = new TextField();", "setTimeout(start, 1);", "static public function main()",
      "param2:Exception = undefined, param3 = undefined)", "var _loc_3:* = _loc_1 in _loc_2;"},
     "its classes do not compile against the builtin library: they use player classes and functions that library "
     "does not declare (flash.text.TextField, flash.events.Event, flash.utils.setTimeout, ByteArray and others). "
     "Beyond "
     "compiling, Haxe's StringMap key iterator walks the map with hasnext2 and nextname on two registers outside "
     "any loop (untyped __has_next__); AS3 source reaches those instructions only through for-in and for-each "
     "loops, and the printed `in` neither advances the index register nor replaces the object register"},
    {"haxe_assets.swf", {}, {"public class PicPng extends BitmapData", "Boot.tf = new TextField();"},
     "its classes PicPng, PicJpg, ToneMp3, ToneWav, Dejavu and Data are bound by SymbolClass to the movie's "
     "embedded bitmap, sound, font and binary tags; class source has no form for those bytes, so a recompiled "
     "movie has no assets and traces other lengths and pixels; its Haxe runtime classes also do not compile "
     "against the builtin library, for the reasons given for haxe_as3_classes"},
};

const Sample* FindSample(const std::string& file) {
    for (const Sample& sample : kSamples)
        if (file == sample.file) return &sample;
    return nullptr;
}

std::string Joined(const std::vector<std::string>& traces) {
    std::string text;
    for (const std::string& trace : traces) text += (text.empty() ? "" : "\n") + trace;
    return text;
}

TEST(Avm2Recompile, PrintedSampleClassesCompileAgainAndPlayTheSame) {
    const fs::path corpus = test_support::CorpusDir();
    if (corpus.empty() || !fs::exists(corpus / "as3" / "royale_builtin_src.tgz")) TESSEL_MISSING_CORPUS("as3");
    std::string reason;
    const fs::path jars = test_support::RoyaleCompiler(reason);
    if (jars.empty()) TESSEL_MISSING_TOOL(reason);

    const fs::path work = fs::temp_directory_path() / ("avm2_recompile_" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    // The builtin library the samples were compiled against, as a library to link to.
    bool ok = false;
    std::string output = test_support::RunCommand("tar -xzf " + ShellQuote(corpus / "as3" / "royale_builtin_src.tgz") +
                                                  " -C " + ShellQuote(work) + " 2>&1").output;
    ASSERT_TRUE(fs::exists(work / "bsrc")) << output;
    output = RunJar(jars / "compc.jar", work,
                    "-load-config=empty-config.xml -compiler.source-path=bsrc -include-sources=bsrc -output=builtin.swc",
                    ok);
    ASSERT_TRUE(ok) << output;

    // Each sample's printed classes; samples that print the same classes compile once.
    std::vector<fs::path> samples;
    for (const auto& entry : fs::directory_iterator(corpus / "as3"))
        if (entry.path().extension() == ".swf") samples.push_back(entry.path());
    std::sort(samples.begin(), samples.end());
    std::vector<fs::path> movies;
    test_support::PlayOptions options;
    std::map<std::map<std::string, std::string>, fs::path> compiled;
    std::size_t printed = 0, listed = 0;
    for (const fs::path& sample : samples) {
        SCOPED_TRACE(sample.filename().string());
        const Sample* known = FindSample(sample.filename().string());
        ASSERT_NE(known, nullptr) << "a new sample: list its traces, or why it cannot compile again";
        std::string why;
        const std::vector<std::uint8_t> bytes = avm2_test::UncompressedMovie(ReadAll(sample), why);
        ASSERT_TRUE(why.empty()) << why;
        CSwfReader swf;
        swf.ParseData(bytes.data(), bytes.size(), false);
        ASSERT_EQ(swf.GetAbcBlocks().size(), 1u);
        const CAbcReader& block = *swf.GetAbcBlocks()[0];
        CAbcReader reader(block.GetData(), block.GetLength(), bytes[3]);
        const ClassFiles classes = ClassFilesOf(reader);
        ASSERT_FALSE(classes.files.empty());
        ASSERT_FALSE(classes.documentClass.empty());
        if (!known->printed.empty()) {
            // The listed constructs are still what the printed source shows.
            for (const char* text : known->printed)
                EXPECT_NE(reader.outputLines[0].find(text), std::string::npos)
                    << "the printed source no longer shows \"" << text << "\"; was: " << known->reason;
            ++listed;
            continue;
        }
        ++printed;
        auto it = compiled.find(classes.files);
        if (it == compiled.end()) {
            const fs::path source = work / ("src" + std::to_string(compiled.size()));
            for (const auto& [path, text] : classes.files) WriteText(source / path, text);
            std::string main = classes.documentClass;
            std::replace(main.begin(), main.end(), '.', '/');
            const fs::path movie = work / ("again" + std::to_string(compiled.size()) + ".swf");
            output = RunJar(jars / "mxmlc.jar", work,
                            "-load-config=empty-config.xml -external-library-path=builtin.swc -source-path=" +
                                ShellQuote(source) + " -output=" + ShellQuote(movie) + " " +
                                ShellQuote(source / (main + ".as")),
                            ok);
            std::string files;
            for (const auto& [path, text] : classes.files) files += "---- " + path + "\n" + text;
            ASSERT_TRUE(ok && fs::exists(movie)) << "does not compile again:\n" << output << files;
            it = compiled.emplace(classes.files, movie).first;
        }
        // Both movies play until their last expected trace came; the limit is
        // only reached when one does not come.
        for (const fs::path& movie : {sample, it->second}) {
            movies.push_back(movie);
            options.each.push_back({Joined(known->traces), 0});
        }
    }
    EXPECT_GE(printed, 3u);
    EXPECT_EQ(printed + listed, kSamples.size());

    options.waitMs = 30000;
    const std::vector<test_support::PlayedMovie> played = test_support::PlayMovies(movies, options, reason);
    fs::remove_all(work);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), movies.size());
    for (std::size_t k = 0; k + 1 < played.size(); k += 2) {
        SCOPED_TRACE(movies[k].filename().string());
        const Sample* known = FindSample(movies[k].filename().string());
        EXPECT_TRUE(played[k].loaded && played[k + 1].loaded) << played[k + 1].error;
        EXPECT_EQ(played[k].traces, known->traces);
        EXPECT_EQ(test_support::WithoutPlayerAddress(played[k + 1].traces),
                  test_support::WithoutPlayerAddress(played[k].traces));
        EXPECT_TRUE(played[k + 1].problems.empty()) << played[k + 1].problems[0];
    }
}

}  // namespace
