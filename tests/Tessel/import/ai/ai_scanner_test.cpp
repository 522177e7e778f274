/*
 * Feeds short texts to CAiScanner and checks the tokens it hands back. The Scan helper runs one
 * text to its end and returns pairs of kind and spelling for the table. The other tests drive a
 * scanner by hand, to look at raw line reading between two tokens and at the numeric value of a
 * token. A kind of 0 means the end of the input.
 */
#include "Tessel/import/ai/ai_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Tessel/import/ai/ai_grammar.hpp"

namespace {

using Tokens = std::vector<std::pair<int, std::string>>;

// The one AiToken is overwritten by each call, so its text is copied into a string before the next
// Scan.
Tokens Scan(std::string_view text) {
    CAiScanner scanner;
    scanner.SetInput(text);
    Tokens tokens;
    AiToken value{};
    while (int kind = scanner.Scan(value)) tokens.emplace_back(kind, std::string(value.View()));
    EXPECT_EQ(scanner.Scan(value), 0) << "the end repeats";
    return tokens;
}

TEST(AiScanner, TokenTable) {
    // Characters that fit no token are dropped silently, so a failed longer match can shrink to
    // little: in (open the bracket stands alone, o, p and e vanish, and n becomes an operator. A
    // string ends at the first closing bracket, even after a backslash. An opening bracket inside
    // it stops the match, so (a(b)c) gives only (b) as a string.
    const struct {
        std::string_view text;
        Tokens tokens;
    } cases[] = {
        {"", {}},
        {"   \r\n\t  ", {}},
        {std::string_view("\0 0 g", 5), {}},
        {"Q Z \x80\xff' E H I P W a e h i o p q r t z", {}},
        {"-.5", {{AI_NUMBER, "-.5"}}},
        {"5.", {{AI_NUMBER, "5"}, {'.', "."}}},
        {"+", {{'+', "+"}}},
        {"1.2.3", {{AI_NUMBER, "1.2"}, {AI_NUMBER, ".3"}}},
        {"2.44007e-05 1E3 2e 3e+ 4ex", {{AI_NUMBER, "2.44007e-05"}, {AI_NUMBER, "1E3"}, {AI_NUMBER, "2"},
                                        {AI_NUMBER, "3"}, {'+', "+"}, {AI_NUMBER, "4"}, {AI_KW_x, "x"}}},
        {"(a\\)b)", {{AI_STRING, "(a\\)"}, {AI_KW_b, "b"}, {')', ")"}}},
        {"(a(b)c)", {{'(', "("}, {AI_STRING, "(b)"}, {AI_KW_c, "c"}, {')', ")"}}},
        {"(a^b)", {{'(', "("}, {AI_MISC_CHAR, "^"}, {AI_KW_b, "b"}, {')', ")"}}},
        {"(line\nend)", {{AI_STRING, "(line\nend)"}}},
        {"(open", {{'(', "("}, {AI_KW_n, "n"}}},
        {"/_Helvetica\n12 Tf", {{AI_NAME, "/_Helvetica\n12"}, {AI_KW_Tf, "Tf"}}},
        {"/\"", {{'/', "/"}, {AI_MISC_CHAR, "\""}}},
        {"%0A0B", {{AI_HEX_LINE, "%0A0B"}}},
        {"%0a", {{AI_HEX_LINE, "%0"}}},
        {"%", {{'%', "%"}}},
        {"Lbx", {{AI_KW_Lb, "Lb"}, {AI_KW_x, "x"}}},
        {"mo", {{AI_KW_m, "m"}}},
        {"XAXaXTXIXuX", {{AI_KW_XA, "XA"}, {AI_KW_Xa, "Xa"}, {AI_KW_XT, "XT"}, {AI_KW_XI, "XI"}, {AI_KW_Xu, "Xu"},
                         {AI_KW_X, "X"}}},
        {"*u *U T* T+ T-", {{AI_KW_star_u, "*u"}, {AI_KW_star_U, "*U"}, {AI_KW_Tstar, "T*"}, {AI_KW_Tplus, "T+"},
                            {AI_KW_Tminus, "T-"}}},
        {"%%BoundingBox: 0 -7", {{AI_BOUNDING_BOX, "%%BoundingBox:"}, {AI_NUMBER, "0"}, {AI_NUMBER, "-7"}}},
        {"%AI5_BeginGradient: (G)", {{AI_BEGIN_GRADIENT, "%AI5_BeginGradient: "}, {AI_STRING, "(G)"}}},
        {"%AI5_BeginLayer", {{AI_HEX_LINE, "%A"}, {AI_NUMBER, "5"}, {AI_MISC_CHAR, "_"}, {AI_KW_B, "B"},
                             {AI_KW_g, "g"}, {AI_KW_n, "n"}, {AI_KW_L, "L"}, {AI_KW_y, "y"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(Scan(c.text), c.tokens) << c.text;
}

TEST(AiScanner, RestOfLineIsRawText) {
    CAiScanner scanner;
    scanner.SetInput("%%Creator: Adobe (x) 1\r\n%%For:");
    AiToken value{};
    ASSERT_EQ(scanner.Scan(value), AI_CREATOR);
    EXPECT_EQ(scanner.ReadRestOfLine().Str(), " Adobe (x) 1");
    // The carriage return is already consumed without being part of the text; the newline is what
    // is left.
    EXPECT_EQ(scanner.InputChar(), '\n');
    EXPECT_EQ(scanner.Scan(value), AI_FOR);

    scanner.SetInput("%%CreationDate: today");
    ASSERT_EQ(scanner.Scan(value), AI_CREATION_DATE);
    EXPECT_EQ(scanner.ReadRestOfLine().Str(), " today");
    EXPECT_EQ(scanner.InputChar(), -1);
    EXPECT_EQ(scanner.Scan(value), 0);
}

TEST(AiScanner, NumbersReadInTheCLocale) {
    const char text[] = "2.9 -0.5 1e3";
    CAiScanner scanner;
    scanner.SetInput(text);
    AiToken value{};
    ASSERT_EQ(scanner.Scan(value), AI_NUMBER);
    // Int drops the fraction of 2.9 rather than rounding it to 3; Real on the same token still
    // gives the full value.
    EXPECT_EQ(value.Int(), 2);
    EXPECT_DOUBLE_EQ(value.Real(), 2.9);
    ASSERT_EQ(scanner.Scan(value), AI_NUMBER);
    EXPECT_DOUBLE_EQ(value.Real(), -0.5);
}

}  // namespace
