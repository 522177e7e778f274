// The printed classes of the AS3 compiler samples in the corpus compile again
// with Apache Royale's mxmlc against the hand-written builtin library the
// samples were made with, and the recompiled movie plays in the player with
// the original's traces.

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

TEST(Avm2Recompile, PrintedRoyaleClassesCompileAgainAndPlayTheSame) {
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
        if (entry.path().extension() == ".swf" && entry.path().filename().string().rfind("royale_", 0) == 0)
            samples.push_back(entry.path());
    std::sort(samples.begin(), samples.end());
    std::vector<fs::path> movies;
    std::map<std::map<std::string, std::string>, fs::path> compiled;
    std::size_t printed = 0;
    for (const fs::path& sample : samples) {
        std::string why;
        const std::vector<std::uint8_t> bytes = avm2_test::UncompressedMovie(ReadAll(sample), why);
        ASSERT_TRUE(why.empty()) << sample << ": " << why;
        CSwfReader swf;
        swf.ParseData(bytes.data(), bytes.size(), false);
        ASSERT_EQ(swf.GetAbcBlocks().size(), 1u) << sample;
        const CAbcReader& block = *swf.GetAbcBlocks()[0];
        CAbcReader reader(block.GetData(), block.GetLength(), bytes[3]);
        const ClassFiles classes = ClassFilesOf(reader);
        ASSERT_FALSE(classes.files.empty()) << sample;
        ASSERT_FALSE(classes.documentClass.empty()) << sample;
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
            ASSERT_TRUE(ok && fs::exists(movie)) << sample << " does not compile again:\n" << output << files;
            it = compiled.emplace(classes.files, movie).first;
        }
        movies.push_back(sample);
        movies.push_back(it->second);
    }
    EXPECT_GE(printed, 3u);

    test_support::PlayOptions options;
    options.waitMs = 3000;
    const std::vector<test_support::PlayedMovie> played = test_support::PlayMovies(movies, options, reason);
    fs::remove_all(work);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), movies.size());
    for (std::size_t k = 0; k + 1 < played.size(); k += 2) {
        SCOPED_TRACE(movies[k].filename().string());
        EXPECT_TRUE(played[k].loaded && played[k + 1].loaded) << played[k + 1].error;
        EXPECT_FALSE(played[k].traces.empty());
        EXPECT_EQ(played[k + 1].traces, played[k].traces);
        EXPECT_TRUE(played[k + 1].problems.empty()) << played[k + 1].problems[0];
    }
}

}  // namespace
