/*
 * Checks the script editor's text rules on literal strings: line colouring, auto-indent, the
 * member or call at the caret, list choice and placement, and byte decoding. Colouring works line
 * by line, with a state word carrying open comments and strings from one line into the next, so a
 * row gives both the state going in and the state expected out. The tests share no data; most walk
 * a local table whose rows are independent of each other.
 */
#include "Tessel/script/as_edit/as_rules.h"

#include <gtest/gtest.h>

namespace {

using namespace as_edit;

// The colour of each byte of the line, one letter per byte: n normal,
// p preprocessor, k keyword, s string, c comment, d number.
std::string Paint(std::uint32_t& state, const std::string& line) {
    std::vector<ColourBlock> blocks;
    // The state is both input and output, so after the call the caller's variable holds what the
    // next line would start with.
    state = ParseLine(state, line, &blocks);
    std::string out;
    for (int i = 0; i < static_cast<int>(line.size()); ++i) {
        switch (ColourAt(blocks, i)) {
        case kColourPreprocessor: out += 'p'; break;
        case kColourKeyword: out += 'k'; break;
        case kColourString: out += 's'; break;
        case kColourComment: out += 'c'; break;
        case kColourNumber: out += 'd'; break;
        default: out += 'n'; break;
        }
    }
    return out;
}

struct LineCase {
    const char* name;
    std::uint32_t stateIn;
    const char* line;
    // Has one letter per byte of the line, so a length mismatch fails the comparison too.
    const char* colours;
    std::uint32_t stateOut;
};

TEST(ParseLineTest, ColoursTheCasesOfTheLanguage) {
    // A dot is not part of a number token: "1.5e-3" gives "1", a normal dot, then "5e-3" as one
    // number. A string or line comment carries over when its line ends in a backslash. An empty
    // line has no backslash, so the string bit is dropped while the block comment bit stays.
    const LineCase cases[] = {
        {"keyword", 0, "trace(x);", "kkkkknnnn", 0},
        {"other case is no keyword", 0, "Trace(x);", "nnnnnnnnn", 0},
        {"hex number", 0, "a=0x1F;", "nndddd" "n", 0},
        {"bad hex is normal", 0, "a=0x1G;", "nnnnnnn", 0},
        {"exponent split at dot", 0, "1.5e-3", "dndddd", 0},
        {"line comment", 0, "x; // hi", "nnnccccc", 0},
        {"block comment carries", 0, "a /* b", "nncccc", kStateBlockComment},
        {"block comment ends", kStateBlockComment, "b */ c", "ccccnn", 0},
        {"string with escaped quote", 0, "\"a\\\"b\" x", "ssssssnn", 0},
        {"single quote string", 0, "'it\\'s' stop", "sssssssnkkkk", 0},
        {"backslash carries open string", 0, "\"abc\\", "sssss", kStateDoubleString},
        {"string carried in", kStateDoubleString, "de\" stop", "sssnkkkk", 0},
        {"preprocessor", 0, "  #include \"x\" // c", "nnpppppppppppppcccc", 0},
        {"hash after text is normal", 0, "a #b", "nnnn", 0},
        {"preprocessor ignores keywords", 0, "#if stop", "pppppppp", 0},
        {"empty line keeps block comment", kStateBlockComment | kStateDoubleString, "", "", kStateBlockComment},
        {"line comment carried by backslash", 0, "// a\\", "ccccc", kStateLineComment},
    };
    for (const LineCase& c : cases) {
        // Each row gets its own copy because Paint overwrites it; the check of stateOut must come
        // after the Paint call.
        std::uint32_t state = c.stateIn;
        EXPECT_EQ(Paint(state, c.line), c.colours) << c.name;
        EXPECT_EQ(state, c.stateOut) << c.name;
    }
}

TEST(ParseLineTest, NumbersAndKeywords) {
    EXPECT_TRUE(IsNumberToken("0x1F"));
    EXPECT_FALSE(IsNumberToken("0x1G"));
    EXPECT_TRUE(IsNumberToken("5e-3"));
    EXPECT_FALSE(IsNumberToken("e5"));
    EXPECT_TRUE(IsKeyword("gotoAndPlay"));
    EXPECT_TRUE(IsKeyword("-Infinity"));
    EXPECT_FALSE(IsKeyword("Trace"));
}

TEST(AutoIndentTest, AfterEnterAndClosingBrace) {
    // Trailing blanks after the "{" are ignored, and one tab is added to the line's own indent.
    EXPECT_EQ(IndentAfterEnter("\tif (a) {  "), "\t\t");
    EXPECT_EQ(IndentAfterEnter("  x = 1;"), "  ");
    EXPECT_EQ(IndentAfterEnter(""), "");
    // The "}" lines up with the line of its unmatched "{".
    EXPECT_EQ(IndentForCloseBrace({"  if (a) {", "\t\tx();", "\t\t}"}), std::optional<std::string>("  "));
    // Braces in strings and comments do not count; matched pairs are skipped.
    EXPECT_EQ(IndentForCloseBrace({"\tfunction f() {", "  s = \"{\"; // {", "  if (b) {", "  }", "}"}),
              std::optional<std::string>("\t"));
    // With no unmatched "{" above there is nothing to line up with, so the result is empty rather
    // than an empty indent.
    EXPECT_EQ(IndentForCloseBrace({"x();", "   }"}), std::nullopt);
}

TEST(MemberContextTest, ObjectAndWordStart) {
    struct Case {
        const char* toCaret;
        bool found;
        const char* object;
        int wordStart;
    } cases[] = {
        {"this.", true, "this", 5},
        {"  mc.go", true, "mc", 5},
        {"got", true, "", 0},
        {"x = _ro", true, "", 4},
        {"a..b", false, "", 0},
        {"s = \"abc.", false, "", 0},
        {"s = \"a\\\\\" + b.", true, "b", 14},
        {"1.", false, "", 0},
    };
    for (const Case& c : cases) {
        const auto context = FindMemberContext(c.toCaret);
        ASSERT_EQ(context.has_value(), c.found) << c.toCaret;
        // Rows expecting no context stop here, so their object and wordStart are never compared.
        if (!context) continue;
        EXPECT_EQ(context->objectName, c.object) << c.toCaret;
        EXPECT_EQ(context->wordStart, c.wordStart) << c.toCaret;
    }
}

TEST(CallContextTest, FunctionObjectAndParameter) {
    struct Case {
        std::vector<std::string> lines;
        const char* function;
        const char* object;
        int parameter;
    } cases[] = {
        {{"gotoAndPlay( 1"}, "gotoAndPlay", "", 0},
        {{"gotoAndPlay( 1,"}, "gotoAndPlay", "", 1},
        {{"mc.attachMovie(\"a,b\", f(1, 2), "}, "attachMovie", "mc", 2},
        {{"x = 1;", "getURL(\"u\",", "  \"_bl"}, "getURL", "", 1},
    };
    for (const Case& c : cases) {
        const int line = static_cast<int>(c.lines.size()) - 1;
        const auto context = FindCallContext(c.lines, line, static_cast<int>(c.lines.back().size()));
        ASSERT_TRUE(context) << c.lines.back();
        EXPECT_EQ(context->functionName, c.function);
        EXPECT_EQ(context->objectName, c.object);
        EXPECT_EQ(context->parameter, c.parameter) << c.lines.back();
    }
    EXPECT_FALSE(FindCallContext({"x = 1;"}, 0, 6));
    EXPECT_FALSE(FindCallContext({"\"abc"}, 0, 4));
}

TEST(MemberListChoiceTest, PrefixAndCompletion) {
    const std::vector<std::string> entries = {"gotoAndPlay", "gotoAndStop", "play", "stop"};
    EXPECT_EQ(SelectPrefix(entries, "got").selected, 0);
    // Matching ignores case, so "ST" finds "stop".
    EXPECT_EQ(SelectPrefix(entries, "ST").selected, 3);
    // No entry begins with "plx": "play" is hot, nothing selected.
    const PrefixSelection none = SelectPrefix(entries, "plx");
    EXPECT_EQ(none.selected, -1);
    EXPECT_EQ(none.hot, 2);
    // When not even the first letter matches, the hot entry falls back to the first.
    EXPECT_EQ(SelectPrefix(entries, "zz").hot, 0);
    EXPECT_EQ(ChooseCompletion(entries, "pl"), 2);
    // Two entries begin with "goto", so the completion is ambiguous and none is chosen; "pl" fits
    // just one.
    EXPECT_EQ(ChooseCompletion(entries, "goto"), -1);
    EXPECT_EQ(ChooseCompletion(entries, "q"), -1);
}

TEST(PlacementTest, BelowFlipsAboveAndStaysOnScreen) {
    const Rect screen{0, 0, 1280, 1024};
    int x = 0, y = 0;
    // The list starts 22 left of the caret (100 - 22 = 78) and one below its bottom (115 + 1 =
    // 116).
    PlaceMemberList({100, 100, 101, 115}, 150, 160, screen, false, x, y);
    EXPECT_EQ(x, 78);
    EXPECT_EQ(y, 116);
    // Near the bottom the frame ends on the caret line's top.
    PlaceMemberList({100, 950, 101, 965}, 150, 160, screen, false, x, y);
    // Below the caret the list would end at 966 + 160 = 1126, past the screen's 1024, so it flips
    // to 782.
    EXPECT_EQ(y, 966 - 160 - 15 - 9);
    // With the hint shown it goes above too; at the edges it moves back in.
    PlaceMemberList({5, 100, 6, 115}, 150, 160, screen, true, x, y);
    // 5 - 22 = -17 is clamped to the screen's left edge.
    EXPECT_EQ(x, 0);
    EXPECT_LT(y, 100);
    PlaceMemberList({1270, 100, 1271, 115}, 150, 160, screen, false, x, y);
    // 1270 - 22 + 150 = 1398 would overrun 1280, so the right edges are aligned.
    EXPECT_EQ(x, 1280 - 150);
}

TEST(TextTest, WordAtAndBytes) {
    EXPECT_EQ(WordAt("  gotoAndPlay(1)", 6), "gotoAndPlay");
    // Offset 4 is the space just behind the word, which still counts as touching it.
    EXPECT_EQ(WordAt("a_b1 c", 4), "a_b1");
    EXPECT_EQ(WordAt("", 3), "");
    EXPECT_EQ(ScriptBytesToUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
    // Bytes that are not valid UTF-8 are read as Windows-1252, where 0x80 is the euro sign; valid
    // UTF-8, as above, passes through unchanged.
    EXPECT_EQ(ScriptBytesToUtf8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
    // The explicit length keeps the NUL, at which construction from a plain literal would stop.
    const std::string withNul("a\0b", 3);
    EXPECT_EQ(ScriptBytesToUtf8(withNul), withNul);
    // A lone lead byte is incomplete UTF-8, so it is converted as a single character.
    EXPECT_EQ(ScriptBytesToUtf8("\xC3"), "\xC3\x83");
}

}  // namespace
