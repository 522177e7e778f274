// Golden byte code of the global functions that compile to their own actions, and the
// shape of generated functions and classes.

#include "Halvix/codegen.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "halvix_test_util.h"
#include "large_script.h"

using namespace halvix;
using halvix_test::Hex;

namespace {

struct Generated {
  std::vector<uint8_t> code;
  std::vector<Diagnostic> errors;
};

Generated Generate(const std::string& source, bool pool = false) {
  Generated g;
  NodePtr program = ParseProgram(source, g.errors);
  EXPECT_TRUE(g.errors.empty()) << source;
  CodegenEnv env;
  env.usePool = pool;
  env.sceneStartFrame = [](const std::string& s) { return s == "Main" ? 25 : -1; };
  std::vector<const Node*> list;
  for (const auto& k : program->kids) list.push_back(k.get());
  GenerateScript(list, env, g.code, g.errors);
  return g;
}

struct Golden {
  const char* source;
  const char* bytes;
};

TEST(HalvixCodegen, GlobalFunctionsCompileToTheirOwnActions) {
  const Golden cases[] = {
      {"gotoAndPlay(5);", "81 02 00 04 00 06 00"},
      {"gotoAndStop(\"lbl\");", "8C 04 00 6C 62 6C 00 00"},
      // A scene name moves the frame by the scene's first frame (25 for "Main").
      {"gotoAndPlay(\"Main\", 3);", "81 02 00 1B 00 06 00"},
      {"gotoAndStop(\"Main\", n);", "96 03 00 00 6E 00 1C 9F 03 00 02 19 00 00"},
      {"gotoAndPlay(n);", "96 03 00 00 6E 00 1C 9F 01 00 01 00"},
      {"getURL(\"http://a\", \"_blank\");", "83 10 00 68 74 74 70 3A 2F 2F 61 00 5F 62 6C 61 6E 6B 00 00"},
      {"getURL(u, \"_self\", \"POST\");", "96 03 00 00 75 00 1C 96 07 00 00 5F 73 65 6C 66 00 9A 01 00 02 00"},
      {"loadMovie(\"a.swf\", \"mc\");", "96 0B 00 00 61 2E 73 77 66 00 00 6D 63 00 9A 01 00 40 00"},
      {"loadMovieNum(\"a.swf\", 2);", "96 10 00 00 61 2E 73 77 66 00 00 5F 6C 65 76 65 6C 32 00 9A 01 00 00 00"},
      {"unloadMovie(\"mc\");", "96 06 00 00 00 00 6D 63 00 9A 01 00 40 00"},
      {"loadVariables(\"v.txt\", _root, \"GET\");",
       "96 0E 00 00 76 2E 74 78 74 00 00 5F 72 6F 6F 74 00 1C 9A 01 00 C1 00"},
      {"fscommand(\"quit\");", "83 10 00 46 53 43 6F 6D 6D 61 6E 64 3A 71 75 69 74 00 00 00"},
      {"duplicateMovieClip(\"a\", \"b\", 1);", "96 10 00 00 61 00 00 62 00 07 01 00 00 00 07 00 40 00 00 47 24 00"},
      {"removeMovieClip(\"b\");", "96 03 00 00 62 00 25 00"},
      {"startDrag(\"a\", true, 0, 0, 10, 10);",
       "96 1E 00 07 00 00 00 00 07 00 00 00 00 07 0A 00 00 00 07 0A 00 00 00 07 01 00 00 00 05 01 00 61 00 27 00"},
      {"stopDrag();", "28 00"},
      {"setProperty(\"a\", _x, 5);", "96 0D 00 00 61 00 07 00 00 00 00 07 05 00 00 00 23 00"},
      {"x = getProperty(\"a\", _y);", "96 0B 00 00 78 00 00 61 00 07 01 00 00 00 22 1D 00"},
      {"tellTarget(\"a\") { stop(); }", "8B 02 00 61 00 07 8B 01 00 00 00"},
      // A clip property by its bare name is the property of the current target.
      {"trace(_name);", "96 07 00 00 00 07 0D 00 00 00 22 26 00"},
      {"_x = 5;", "96 0C 00 00 00 07 00 00 00 00 07 05 00 00 00 23 00"},
      {"ifFrameLoaded(5) { play(); stop(); }", "8A 03 00 04 00 02 06 07 00"},
      {"stopAllSounds(); toggleHighQuality(); nextFrame(); prevFrame(); stop(); play();", "09 08 04 05 07 06 00"},
      {"trace(getTimer());", "34 26 00"},
      {"x = 1.5;", "96 0C 00 00 78 00 06 00 00 F8 3F 00 00 00 00 1D 00"},
      // Printing is a getURL of "print:" or "printasbitmap:", the bounding box after '#'.
      {"print(mc, \"bmax\");", "96 11 00 00 70 72 69 6E 74 3A 23 62 6D 61 78 00 00 6D 63 00 1C 9A 01 00 00 00"},
      {"printAsBitmap(\"mc\", \"bmovie\");",
       "96 14 00 00 70 72 69 6E 74 61 73 62 69 74 6D 61 70 3A 00 00 6D 63 00 9A 01 00 00 00"},
      {"printNum(1, \"bframe\");",
       "96 18 00 00 70 72 69 6E 74 3A 23 62 66 72 61 6D 65 00 00 5F 6C 65 76 65 6C 31 00 9A 01 00 00 00"},
      {"printAsBitmapNum(n, \"bmovie\");",
       "96 1B 00 00 70 72 69 6E 74 61 73 62 69 74 6D 61 70 3A 00 00 5F 6C 65 76 65 6C 00 "
       "00 6E 00 1C 21 9A 01 00 00 00"},
  };
  for (const Golden& c : cases) {
    Generated g = Generate(c.source);
    EXPECT_TRUE(g.errors.empty()) << c.source;
    EXPECT_EQ(Hex(g.code), c.bytes) << c.source;
  }
}

TEST(HalvixCodegen, WordOperatorsCompileToTheirOwnActions) {
  // a and b each push their name and read the variable: 96 03 00 00 61 00 1C, 96 03 00 00 62 00 1C.
  const std::string a = "96 03 00 00 61 00 1C ", ab = a + "96 03 00 00 62 00 1C ";
  const std::pair<std::string, std::string> cases[] = {
      {"trace(a and b);", ab + "10 26 00"},
      {"trace(a or b);", ab + "11 26 00"},
      {"trace(not a);", a + "12 26 00"},
      {"trace(a eq b);", ab + "13 26 00"},
      {"trace(a ne b);", ab + "13 12 26 00"},
      {"trace(a lt b);", ab + "29 26 00"},
      {"trace(a gt b);", ab + "68 26 00"},
      {"trace(a le b);", ab + "68 12 26 00"},
      {"trace(a ge b);", ab + "29 12 26 00"},
      {"trace(a add b);", ab + "21 26 00"},
      // A condition jumps on the value the action leaves.
      {"if (a eq b) stop();", ab + "13 12 9D 02 00 01 00 07 00"},
  };
  for (const auto& [source, bytes] : cases) {
    Generated g = Generate(source);
    EXPECT_TRUE(g.errors.empty()) << source;
    EXPECT_EQ(Hex(g.code), bytes) << source;
  }
}

TEST(HalvixCodegen, ConstantPoolHoldsRepeatedStringsMostUsedFirst) {
  Generated g = Generate("trace(\"b\"); trace(\"a\"); trace(\"a\");", true);
  EXPECT_EQ(Hex(g.code), "88 06 00 02 00 61 00 62 00 96 02 00 08 01 26 96 02 00 08 00 26 96 02 00 08 00 26 00");
}

TEST(HalvixCodegen, FunctionKeepsParametersAndLocalsInRegisters) {
  Generated g = Generate("function f(a) { var b = a; return b; }");
  // DefineFunction2 "f", one parameter, 7 registers, flags 0x2A (no this, arguments or super),
  // a in r1, b in r2, 16 bytes of body that never touch a variable by name.
  EXPECT_EQ(Hex(g.code),
            "8E 0C 00 66 00 01 00 07 2A 00 01 61 00 10 00 "
            "96 02 00 04 01 87 01 00 02 17 96 02 00 04 02 3E 00");
}

TEST(HalvixCodegen, ErrorsCarryTheLineOfTheFault) {
  struct Case {
    const char* source;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"trace(1);\n\ngotoAndPlay(\"Nope\", 1);", 3, "Scene 'Nope' was not found."},
      {"\nbreak;", 2, "'break' must be used within a loop or switch."},
      {"while (x) {\n continue nowhere;\n}", 2, "The label 'nowhere' is not defined."},
      {"return 1;", 1, "A 'return' statement can only be used within a function."},
      {"\n\ntrace(1, 2);", 3, "Wrong number of parameters; trace requires exactly 1."},
      {"setProperty(\"a\", _nothing, 1);", 1, "Unknown property name in setProperty."},
      {"var n:Number = \"text\";", 1, "Type mismatch in assignment statement: found String where Number is required."},
      {"getURL(\"a\", \"b\", \"PUT\");", 1, "The method must be \"GET\" or \"POST\"."},
      {"\nprint(mc, \"page\");", 2, "The bounding box must be \"bmovie\", \"bmax\" or \"bframe\"."},
      {"printNum(0);", 1, "Wrong number of parameters; printNum requires exactly 2."},
      {"var n:Number;\nn = true;", 2, "Type mismatch in assignment statement: found Boolean where Number is required."},
      {"function f(s:String) {\n s = 1;\n}", 2, "Type mismatch in assignment statement: found Number where String is required."},
      {"function f():Void {\n return 1;\n}", 2, "A function with return type Void may not return a value."},
      {"function f():String {\n\n return 2;\n}", 3, "The expression returned must match the function's return type."},
  };
  for (const Case& c : cases) {
    Generated g = Generate(c.source);
    ASSERT_FALSE(g.errors.empty()) << c.source;
    EXPECT_EQ(g.errors[0].line, c.line) << c.source;
    EXPECT_EQ(g.errors[0].message, c.message) << c.source;
    EXPECT_TRUE(g.code.empty()) << c.source;
  }
}

// The bytes a long script compiles to, as digests recorded from the compiler before its
// parser's and code generator's memory layout was changed: a change of representation
// must not change one byte of the output, with or without the constant pool, with
// statements compiled alone or in groups, and for the older players.
TEST(HalvixCodegen, LargeScriptCompilesToTheRecordedBytes) {
  const std::string text = halvix_test::LargeScript(400);
  std::vector<Diagnostic> parseErrors;
  NodePtr program = ParseProgram(text, parseErrors);
  ASSERT_TRUE(parseErrors.empty()) << parseErrors[0].line << ": " << parseErrors[0].message;
  struct Case {
    bool pool;
    size_t group;  // statements per block
    int player;
    size_t bytes;
    size_t errors;
    uint64_t digest;  // FNV-1a of the blocks' bytes in order
  };
  const Case cases[] = {
      {true, 1, 8, 593673, 0, 0x02ed460dbe398a08ull},
      {false, 1, 8, 623515, 0, 0x009cd9c3e0c861c0ull},
      {true, 9, 8, 569903, 0, 0x01a1d269fae7fb4aull},
      {true, 1, 6, 182323, 400, 0x9a6acdeaa928edb6ull},  // try needs player 7
      {false, 180, 8, 619928, 0, 0xb6c15e50f9456334ull},
      {true, 600, 8, 509843, 0, 0x507e23a523ddc587ull},  // pool indexes past 255
      {true, SIZE_MAX, 8, 510651, 0, 0x98e014c3c0a4aaf7ull},  // the whole script in one block
  };
  for (const Case& c : cases) {
    CodegenEnv env;
    env.usePool = c.pool;
    env.playerVersion = c.player;
    std::vector<Diagnostic> errors;
    uint64_t digest = 1469598103934665603ull;
    size_t bytes = 0;
    std::vector<const Node*> list;
    auto flush = [&] {
      std::vector<uint8_t> code;
      GenerateScript(list, env, code, errors);
      for (uint8_t b : code) digest = (digest ^ b) * 1099511628211ull;
      bytes += code.size();
      list.clear();
    };
    for (const auto& s : program->kids) {
      list.push_back(s.get());
      if (list.size() == c.group) flush();
    }
    if (!list.empty()) flush();
    SCOPED_TRACE("pool " + std::to_string(c.pool) + ", group " + std::to_string(c.group) + ", player " +
                 std::to_string(c.player));
    EXPECT_EQ(errors.size(), c.errors);
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(digest, c.digest);
  }
}

// Code that does not fit the format's 16-bit jumps and sizes is reported, and nothing is
// written; code just under the limits is written whole.
TEST(HalvixCodegen, OversizedCodeIsReportedAndNotWritten) {
  std::string body;
  for (int i = 0; i < 3000; ++i) body += "x" + std::to_string(i) + " = y + " + std::to_string(i) + ";\n";
  const std::string a70k(70000, 'a'), a30k(30000, 'a'), b30k(30000, 'b');
  struct Case {
    std::string source;
    bool pool;
    const char* message;  // null: the code fits
  };
  const Case cases[] = {
      {"while (a) {\n" + body + "}\n", true, "The script is too long: a jump does not reach its target."},
      {"function f() {\n" + body + body + body + "}\n", true,
       "The script is too long: a function or block exceeds 65535 bytes."},
      {"trace(\"" + a70k + "\");\n", false, "An action of the script is too large."},
      {"trace(\"" + a70k + "\");\n", true, "An action of the script is too large."},
      {"trace(\"" + a30k + "\" + \"" + b30k + "\");\n", false, nullptr},
  };
  for (const Case& c : cases) {
    Generated g = Generate(c.source, c.pool);
    SCOPED_TRACE(c.source.substr(0, 40));
    if (!c.message) {
      EXPECT_TRUE(g.errors.empty());
      EXPECT_EQ(g.code.size(), 60010u);
      continue;
    }
    ASSERT_EQ(g.errors.size(), 1u);
    EXPECT_EQ(g.errors[0].message, c.message);
    EXPECT_EQ(g.errors[0].line, 1);
    EXPECT_TRUE(g.code.empty());
  }
}

}  // namespace
