#include "Tessel/script/as_edit/code_hints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "support/external_tools.h"

namespace {

const char* const kHintFixture =
    "// fixture\n"
    "CLASS Foo\n"
    "{\n"
    "\tvar x: Number;\n"
    "\tvar y;\n"
    "\tfunction play() // starts playing  \r\n"
    "\tfunction stop()\n"
    "\t// not its comment\n"
    "\tfunction f(a, b:Number,c)\n"
    "}\n"
    "Function outside(p) //kept\n";

TEST(CodeHintFileTest, ParsesClassFunctionsAndVariables) {
    CCodeHintFile file;
    ASSERT_TRUE(file.Parse(kHintFixture));
    EXPECT_EQ(file.name, "Foo");
    const CCodeHintFunction* play = file.FindFunction("play");
    ASSERT_TRUE(play);
    EXPECT_TRUE(play->params.empty());
    EXPECT_EQ(play->comment, "starts playing");
    ASSERT_TRUE(file.FindFunction("stop"));
    EXPECT_EQ(file.FindFunction("stop")->comment, "");
    const CCodeHintFunction* f = file.FindFunction("f");
    ASSERT_TRUE(f);
    ASSERT_EQ(f->params.size(), 3u);
    EXPECT_EQ(f->params[0]->name, "a");
    EXPECT_EQ(f->params[1]->name, "b:Number");
    EXPECT_EQ(f->params[2]->name, "c");
    ASSERT_TRUE(file.FindFunction("outside"));
    EXPECT_EQ(file.FindFunction("outside")->comment, "kept");
    ASSERT_TRUE(file.FindVar("x"));
    EXPECT_EQ(file.FindVar("x")->type, ": Number");
    EXPECT_EQ(HintTypeClassName(file.FindVar("x")->type), "Number");
    EXPECT_EQ(file.FindVar("y")->type, "");
    EXPECT_FALSE(file.FindFunction("Play"));
}

TEST(CodeHintFileTest, RejectsTextWithoutClassAndLaterFileReplaces) {
    CCodeHintFile none;
    EXPECT_FALSE(none.Parse("function f() {}"));
    CCodeHintTable table;
    auto first = std::make_unique<CCodeHintFile>();
    ASSERT_TRUE(first->Parse("class A { function one() }"));
    auto second = std::make_unique<CCodeHintFile>();
    ASSERT_TRUE(second->Parse("class A { function two() }"));
    table.Add(std::move(first));
    table.Add(std::move(second));
    ASSERT_TRUE(table.FindClass("A"));
    EXPECT_TRUE(table.FindClass("A")->FindFunction("two"));
    EXPECT_FALSE(table.FindClass("A")->FindFunction("one"));
}

TEST(CodeHintTableTest, ScriptReparseKeepsRemovedVariables) {
    CCodeHintTable table;
    table.ParseScript("var a:String; function go(x) {}");
    ASSERT_TRUE(table.FindVar("a"));
    ASSERT_TRUE(table.FindFunction("go"));
    table.ParseScript("var b;");
    EXPECT_TRUE(table.FindVar("a"));
    EXPECT_TRUE(table.FindVar("b"));
    EXPECT_FALSE(table.FindFunction("go"));
}

// What a table holds, as text, so two tables compare at a glance.
std::string Dump(const CCodeHintTable& table) {
    std::string out;
    for (const auto& [name, function] : table.functions) {
        out += "function " + name + "(";
        for (const auto& param : function->params) out += param->name + "|";
        out += ") //" + function->comment + "\n";
    }
    for (const auto& [name, variable] : table.variables) out += "var " + name + variable->type + "\n";
    return out;
}

// Applies random edits to a script, the kind typing and pasting make near
// declarations, and parses after some of them: the table that is told the
// edits and updates must hold what a whole parse at the same moments holds.
void CompareUpdatesWithWholeParses(const std::string& script, unsigned seed, int rounds, const std::string& label) {
    static const char* const kPieces[] = {"function ", "var ", "(", ")", ":", ": Number", " ", "\n", "\r\n", "//", "// note\n",
                                          ",", "x", "Fn", "\t", "{", "}", "VAR y:String;", "function g(a, b) // c\n"};
    std::mt19937 random(seed);
    std::string text = script;
    CCodeHintTable whole;
    CCodeHintTable updated;
    whole.ParseScript(text);
    updated.ParseScript(text);
    ASSERT_EQ(Dump(updated), Dump(whole)) << label;
    for (int round = 0; round < rounds; ++round) {
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits; ++e) {
            // Half the edits land on a declaration keyword or a bracket.
            std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
            if (random() % 2 && !text.empty()) {
                static const char* const kAnchors[] = {"function", "var", "(", ")", ":", "//", "\n"};
                const std::size_t found = text.find(kAnchors[random() % 7], at);
                if (found != std::string::npos) at = found + random() % 4;
                at = std::min(at, text.size());
            }
            std::size_t removed = 0;
            std::string inserted;
            switch (random() % 4) {
            case 0: removed = std::min<std::size_t>(text.size() - at, 1 + random() % 3); break;
            case 1: removed = std::min<std::size_t>(text.size() - at, random() % 40); [[fallthrough]];
            default: inserted = kPieces[random() % (sizeof kPieces / sizeof *kPieces)]; break;
            }
            text.replace(at, removed, inserted);
            updated.NoteScriptEdit(at, removed, inserted.size());
        }
        if (random() % 3 == 0) continue;
        whole.ParseScript(text);
        updated.UpdateScript(text);
        ASSERT_EQ(Dump(updated), Dump(whole)) << label << " round " << round;
    }
}

TEST(CodeHintTableTest, UpdatesAfterEditsMatchWholeParses) {
    // Hand-made cases: a list left open until the end, a colon whose type
    // comes lines later, a comment that starts behind a ")", names
    // declared twice, a declaration split by an edit.
    const char* const kScripts[] = {
        "function a(x) // one\nfunction b(y, z)\nvar v:Number;\nvar v;\nfunction a() //two\n",
        "function open(a, b\n\nvar q :\n\n  String\nvar r",
        "var s:\n\n\n;function f(\n)\n// late )\n",
        "",
    };
    unsigned seed = 1;
    for (const char* script : kScripts) CompareUpdatesWithWholeParses(script, seed++, 300, script);
    // Real scripts from the corpus.
    const std::filesystem::path corpus = test_support::CorpusDir();
    if (corpus.empty()) TESSEL_MISSING_CORPUS("ActionScript files");
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
        if (entry.is_regular_file() && entry.path().extension() == ".as") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 20u);
    // Every seventh file keeps the run short and still spans the corpus.
    for (std::size_t i = 0; i < files.size(); i += 7) {
        std::ifstream in(files[i], std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        CompareUpdatesWithWholeParses(bytes.str(), seed++, 60, files[i].string());
    }
}

// An update with nothing noted changes nothing, and notes that do not fit
// the text fall back to a whole parse.
TEST(CodeHintTableTest, UpdateWithoutOrWithWrongNotes) {
    CCodeHintTable table;
    table.ParseScript("var a; function f() {}");
    table.UpdateScript("var a; function f() {}");
    EXPECT_TRUE(table.FindFunction("f"));
    table.NoteScriptEdit(100, 5, 0);
    table.UpdateScript("var b; function g() {}");
    EXPECT_FALSE(table.FindFunction("f"));
    EXPECT_TRUE(table.FindFunction("g"));
    EXPECT_TRUE(table.FindVar("a"));
    EXPECT_TRUE(table.FindVar("b"));
}

TEST(CodeHintFileTest, LimitsKeepHostileTextsQuick) {
    // An unclosed parameter list over a long text: the lazy group runs into
    // the match limit instead of hanging, and no function is read.
    std::string text = "class Z {";
    for (int i = 0; i < 20000; ++i) text += "function f(a,";
    text += "}";
    CCodeHintFile file;
    EXPECT_TRUE(file.Parse(text));
    // Files over the size limit are skipped.
    const auto path = std::filesystem::temp_directory_path() / "h68_big_hint.as";
    {
        std::ofstream out(path, std::ios::binary);
        out << "class Big {}";
        out << std::string(CCodeHintFile::kMaxFileSize, ' ');
    }
    CCodeHintFile big;
    EXPECT_FALSE(big.Load(path.string()));
    std::filesystem::remove(path);
    EXPECT_FALSE(big.Load("/nonexistent/hint.as"));
}

// pcre2grep runs the class and function patterns with the same options over
// the fixture and must capture the same names.
TEST(CodeHintFileTest, PatternsAgreeWithPcre2grep) {
    if (!test_support::HaveCommand("pcre2grep")) TESSEL_MISSING_TOOL("pcre2grep (pcre2-utils)");
    const auto path = std::filesystem::temp_directory_path() / "h68_hint_fixture.as";
    {
        std::ofstream out(path, std::ios::binary);
        out << kHintFixture;
    }
    const std::string file = test_support::ShellQuote(path);
    const auto classes = test_support::RunCommand(
        "pcre2grep -M -i -o1 '(?s)class[ \\t\\r\\n]+([a-zA-Z_][a-zA-Z0-9_]*)[ \\t\\r\\n]*{.*}' " + file);
    EXPECT_EQ(classes.output, "Foo\n");
    const auto functions = test_support::RunCommand(
        "pcre2grep -M -i -o1 '(?s)function[ \\t\\r\\n]+([a-zA-Z_][a-zA-Z0-9_]*)[ \\t\\r\\n]*\\((.*?)\\)[ \\t]*' " + file);
    const auto variables = test_support::RunCommand(
        "pcre2grep -M -i -o1 '(?s)var[ \\t\\r\\n]+([a-zA-Z_][a-zA-Z0-9_]*)[ \\t\\r\\n]*(\\:[ \\t\\r\\n]*[a-zA-Z_][a-zA-Z0-9_]*|)' " + file);
    std::filesystem::remove(path);
    CCodeHintFile parsed;
    ASSERT_TRUE(parsed.Parse(kHintFixture));
    std::string ours;
    // pcre2grep lists them in text order.
    for (const char* name : {"play", "stop", "f", "outside"}) {
        ASSERT_TRUE(parsed.FindFunction(name));
        ours += std::string(name) + "\n";
    }
    EXPECT_EQ(functions.output, ours);
    EXPECT_EQ(variables.output, "x\ny\n");
}

// Every hint file the program installs loads as the class its name says.
TEST(CodeHintFileTest, ProgramHintFilesLoad) {
    const std::filesystem::path folder = std::filesystem::path(TESSEL_SOURCE_DIR) / "src/Tessel/app/resources/CodeHints";
    CCodeHintTable& table = GetProgramCodeHints();
    table.Clear();
    EXPECT_GE(LoadCodeHintFolder(folder.string()), 14);
    for (const char* name : {"Global", "MovieClip", "Button", "String", "Array", "Math", "Sound", "Color", "TextField",
                             "Date", "Key", "Mouse", "XML", "LoadVars"}) {
        EXPECT_TRUE(table.FindClass(name)) << name;
    }
    ASSERT_TRUE(table.FindClass("MovieClip"));
    const CCodeHintFunction* go = table.FindClass("MovieClip")->FindFunction("gotoAndPlay");
    ASSERT_TRUE(go);
    EXPECT_EQ(go->params.size(), 1u);
    EXPECT_EQ(HintTypeClassName(table.FindClass("Global")->FindVar("_root")->type), "MovieClip");
    // The objects a script reaches by their class's name ("Math.") are
    // global values of that class, so that a dot after them lists members.
    for (const char* name : {"Math", "Key", "Mouse"}) {
        const CCodeHintVar* var = table.FindClass("Global")->FindVar(name);
        ASSERT_TRUE(var) << name;
        EXPECT_EQ(HintTypeClassName(var->type), name);
    }
    table.Clear();
}

}  // namespace
