/*
 * Cuts Illustrator text into tokens for the grammar. At the current position each rule measures
 * how much it could take, and Scan returns the kind of the longest match and moves past it.
 * SetInput has to come first. The read position is shared: InputChar and ReadRestOfLine go on from
 * where the last token ended, so a caller can switch between tokens and raw text. A token points
 * into the text without copying it and is valid only as long as that text.
 */
#include "Tessel/import/ai/ai_scanner.h"

#include <array>
#include <cstring>
#include <vector>

#include "Tessel/import/ai/ai_grammar.hpp"

namespace {

// A keyword matches as a bare prefix, whatever follows it: Lbx yields Lb and then x.
struct Keyword {
    std::string_view text;
    int kind;
};

// The keywords in the order of the token table.
constexpr Keyword kKeywords[] = {
    {"%!PS-Adobe-", AI_PS_ADOBE}, {"EPSF-", AI_EPSF}, {"%%EndComments", AI_END_COMMENTS},
    {"%%Creator:", AI_CREATOR}, {"%%For:", AI_FOR}, {"%%Title:", AI_TITLE},
    {"%%CreationDate:", AI_CREATION_DATE}, {"%%BoundingBox:", AI_BOUNDING_BOX},
    {"%%HiResBoundingBox:", AI_HIRES_BOUNDING_BOX}, {"%%EOF", AI_EOF_COMMENT}, {"%%BeginProlog", AI_BEGIN_PROLOG},
    {"%%EndProlog", AI_END_PROLOG}, {"%%BeginSetup", AI_BEGIN_SETUP}, {"%%EndSetup", AI_END_SETUP},
    {"Bn", AI_KW_Bn}, {"Bd", AI_KW_Bd}, {"BD", AI_KW_BD}, {"%_Bs", AI_KW_Bs},
    {"%AI5_BeginGradient: ", AI_BEGIN_GRADIENT}, {"%AI5_EndGradient", AI_END_GRADIENT},
    {"Lb", AI_KW_Lb}, {"Ln", AI_KW_Ln}, {"LB", AI_KW_LB},
    {"u", AI_KW_u}, {"U", AI_KW_U}, {"*u", AI_KW_star_u}, {"*U", AI_KW_star_U},
    {"A", AI_KW_A}, {"G", AI_KW_G}, {"K", AI_KW_K}, {"X", AI_KW_X}, {"XA", AI_KW_XA}, {"g", AI_KW_g},
    {"k", AI_KW_k}, {"x", AI_KW_x}, {"Xa", AI_KW_Xa}, {"d", AI_KW_d}, {"D", AI_KW_D}, {"j", AI_KW_j},
    {"J", AI_KW_J}, {"M", AI_KW_M}, {"w", AI_KW_w},
    {"XT", AI_KW_XT},
    {"m", AI_KW_m}, {"l", AI_KW_l}, {"L", AI_KW_L}, {"c", AI_KW_c}, {"C", AI_KW_C}, {"v", AI_KW_v},
    {"V", AI_KW_V}, {"y", AI_KW_y}, {"Y", AI_KW_Y}, {"n", AI_KW_n}, {"N", AI_KW_N}, {"s", AI_KW_s},
    {"S", AI_KW_S}, {"f", AI_KW_f}, {"F", AI_KW_F}, {"b", AI_KW_b}, {"B", AI_KW_B}, {"O", AI_KW_O},
    {"R", AI_KW_R},
    {"Bb", AI_KW_Bb}, {"Bh", AI_KW_Bh}, {"Bg", AI_KW_Bg}, {"BB", AI_KW_BB},
    {"To", AI_KW_To}, {"TO", AI_KW_TO}, {"Tp", AI_KW_Tp}, {"TP", AI_KW_TP}, {"Tr", AI_KW_Tr},
    {"Tf", AI_KW_Tf}, {"Ts", AI_KW_Ts}, {"Tz", AI_KW_Tz}, {"Ta", AI_KW_Ta}, {"TV", AI_KW_TV},
    {"Tm", AI_KW_Tm}, {"Td", AI_KW_Td}, {"Tx", AI_KW_Tx}, {"Tj", AI_KW_Tj}, {"TX", AI_KW_TX},
    {"Tk", AI_KW_Tk},
    {"Tt", AI_KW_Tt}, {"TA", AI_KW_TA}, {"TC", AI_KW_TC}, {"TW", AI_KW_TW}, {"Ti", AI_KW_Ti},
    {"Tq", AI_KW_Tq}, {"Tl", AI_KW_Tl}, {"Tv", AI_KW_Tv}, {"Ty", AI_KW_Ty}, {"TY", AI_KW_TY},
    {"TG", AI_KW_TG}, {"Tg", AI_KW_Tg}, {"Xu", AI_KW_Xu}, {"Tc", AI_KW_Tc}, {"Tw", AI_KW_Tw},
    {"T*", AI_KW_Tstar}, {"TR", AI_KW_TR}, {"TK", AI_KW_TK}, {"T+", AI_KW_Tplus}, {"T-", AI_KW_Tminus},
    {"%AI5_File:", AI_AI5_FILE}, {"%AI5_BeginRaster", AI_BEGIN_RASTER}, {"XI", AI_KW_XI},
    {"%AI5_EndRaster", AI_END_RASTER},
};

// The keywords by their first byte, in table order.
const std::array<std::vector<Keyword>, 256>& KeywordsByFirstByte() {
    // Built on the first call and kept, so Scan compares only the keywords that share the first
    // byte and not the whole table.
    static const auto table = [] {
        std::array<std::vector<Keyword>, 256> byByte;
        for (const Keyword& k : kKeywords) byByte[static_cast<uint8_t>(k.text[0])].push_back(k);
        return byByte;
    }();
    return table;
}

// Each of these is its own token code, so a semicolon returns 59, and the grammar has to know the
// character as a literal.
constexpr std::string_view kSingleCharacters = ";=+-&*/!()[]{},.?:%";
// These share the kind AI_MISC_CHAR; the token's text tells them apart.
constexpr std::string_view kMiscCharacters = "\"#$<>@\\`|~^_";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Lower-case digits don't count, so %ab isn't read as a hex line.
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F'); }

// The length of the NUMBER at the start of text, 0 when none starts there.
size_t MatchNumber(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digitsEnd = i;
    while (digitsEnd < text.size() && IsDigit(text[digitsEnd])) ++digitsEnd;
    // A sign alone is no number, so end stays 0 until a digit is found. In -.5 no digit stands
    // before the point, and the fraction then sets end to 3.
    size_t end = digitsEnd > i ? digitsEnd : 0;
    if (digitsEnd < text.size() && text[digitsEnd] == '.') {
        size_t fractionEnd = digitsEnd + 1;
        while (fractionEnd < text.size() && IsDigit(text[fractionEnd])) ++fractionEnd;
        // The point belongs to the number only when a digit follows: "5." measures 1 and leaves
        // the point for the next token, while 5.2 measures 3.
        if (fractionEnd > digitsEnd + 1) end = fractionEnd;
    }
    // Writers put exponents into numbers near zero ("2.44007e-05" in a
    // bounding box); the exponent belongs to the number.
    if (end > 0 && end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        size_t exponentEnd = exponent;
        while (exponentEnd < text.size() && IsDigit(text[exponentEnd])) ++exponentEnd;
        // An e without digits stays outside the number: 3e measures 1, 3e-5 measures 4.
        if (exponentEnd > exponent) end = exponentEnd;
    }
    return end;
}

// Returns the length with both parentheses, so () gives 2. A second opening parenthesis, a caret
// or a missing end gives 0, and the first parenthesis then comes out as a single character. A
// string may run over line ends.
size_t MatchString(std::string_view text) {
    if (text.empty() || text[0] != '(') return 0;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == ')') return i + 1;
        if (text[i] == '(' || text[i] == '^') return 0;
    }
    return 0;
}

// Only a space, a double quote or the end of the text ends a name. A lone slash gives 0 and is
// left as a single character.
size_t MatchName(std::string_view text) {
    if (text.empty() || text[0] != '/') return 0;
    size_t i = 1;
    while (i < text.size() && text[i] != ' ' && text[i] != '"') ++i;
    return i > 1 ? i : 0;
}

// An odd count of digits still matches; AddHexLine refuses it later. %AI5_BeginRaster matches here
// too, with length 2 for %A, but loses to the longer keyword.
size_t MatchHexLine(std::string_view text) {
    if (text.empty() || text[0] != '%') return 0;
    size_t i = 1;
    while (i < text.size() && IsHexDigit(text[i])) ++i;
    return i > 1 ? i : 0;
}

}  // namespace

// The token holds text, so the conversion runs again on each call; keep the result if it is needed
// often.
double AiToken::Real() const { return Str().ToDouble(); }

long AiToken::Int() const { return Str().ToLong(); }

void CAiScanner::SetInput(std::string_view text) {
    // A zero byte ends the input even when more text follows it.
    const size_t zero = text.find('\0');
    m_text = zero == std::string_view::npos ? text : text.substr(0, zero);
    m_position = 0;
}

int CAiScanner::Scan(AiToken& value) {
    while (m_position < m_text.size()) {
        const std::string_view rest = m_text.substr(m_position);
        const char first = rest[0];
        // Candidates in table order; a later one wins only when it is longer.
        size_t best = 0;
        int kind = 0;
        const auto consider = [&](size_t length, int candidate) {
            // A length of 0 means no match and can't win, since best starts at 0.
            if (length > best) {
                best = length;
                kind = candidate;
            }
        };
        // This is often overtaken: in -5 the minus sign scores 1 as a character, then the number
        // scores 2 and replaces it.
        if (kSingleCharacters.find(first) != std::string_view::npos) consider(1, static_cast<uint8_t>(first));
        consider(MatchNumber(rest), AI_NUMBER);
        if (kMiscCharacters.find(first) != std::string_view::npos) consider(1, AI_MISC_CHAR);
        consider(MatchString(rest), AI_STRING);
        // Without the cast, a byte above 127 would become a negative index where char is signed.
        const auto& keywords = KeywordsByFirstByte()[static_cast<uint8_t>(first)];
        // False tries the keywords other than XT, true tries XT alone, which keeps its place after
        // the names.
        const auto considerKeywords = [&](bool afterName) {
            for (const Keyword& k : keywords)
                if ((k.kind == AI_KW_XT) == afterName && rest.substr(0, k.text.size()) == k.text)
                    consider(k.text.size(), k.kind);
        };
        considerKeywords(false);
        consider(MatchName(rest), AI_NAME);
        considerKeywords(true);
        consider(MatchHexLine(rest), AI_HEX_LINE);
        // Spaces, line ends and other bytes that start no token are stepped over one at a time
        // without an error.
        if (best == 0) {
            ++m_position;
            continue;
        }
        value.text = m_text.data() + m_position;
        value.length = static_cast<int32_t>(best);
        m_position += best;
        return kind;
    }
    // The end of the text gives kind 0 and an empty token, and further calls give the same again.
    value.text = m_text.data() + m_position;
    value.length = 0;
    return 0;
}

int CAiScanner::InputChar() {
    if (m_position >= m_text.size()) return -1;
    // The cast keeps the result within 0 to 255, so a byte of 0xFF can't be taken for the -1 that
    // marks the end.
    return static_cast<uint8_t>(m_text[m_position++]);
}

CParseString CAiScanner::ReadRestOfLine() {
    const size_t start = m_position;
    while (m_position < m_text.size() && m_text[m_position] != '\r' && m_text[m_position] != '\n') ++m_position;
    const std::string_view line = m_text.substr(start, m_position - start);
    // Takes one line-end byte only. After a CR LF pair the LF remains: Scan steps over it, but a
    // second ReadRestOfLine straight away would return an empty line.
    if (m_position < m_text.size()) ++m_position;
    return CParseString(line);
}
