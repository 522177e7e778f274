/*
 * Writes and reads a small HTML subset and converts numbers between bases. The writer appends to
 * one output string; each open call records whether it wrote a tag, and the matching close pops
 * that record, so opens and closes must nest per kind. The tokenizer walks a view of the text,
 * handing out one tag or text run per call and decoding entities as it goes. Tag and attribute
 * names are upper-cased in both directions, so lookups need upper-case keys. Colours are written
 * from 0xRRGGBB but parsed into 0x00BBGGRR.
 */
#include "Tessel/core/values/html_text.h"

#include <cstdint>

namespace {

// Changes only a to z, whatever the locale; accented letters stay as they are.
char16_t UpperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c; }

std::u16string UpperAscii(std::u16string_view text) {
    std::u16string result(text);
    for (char16_t& c : result) c = UpperAscii(c);
    return result;
}

// A digit's value: its code minus '0', minus 7 more from 'A' on. Characters
// that are not digits give whatever this yields, as the format has always
// done.
int DigitValue(char16_t c) {
    // Upper-casing first lets one offset serve both cases: 'f' becomes 'F', and 70 - 48 - 7 = 15.
    const char16_t upper = UpperAscii(c);
    int value = int(upper) - '0';
    if (upper >= u'A') value -= 7;
    return value;
}

// Expects 0..35, which a remainder by a base of at most 36 keeps to.
char16_t DigitChar(int digit) { return digit > 9 ? char16_t(u'A' + digit - 10) : char16_t(u'0' + digit); }

}  // namespace

CHtmlTag::CHtmlTag(std::u16string_view name) : name(UpperAscii(name)) {}

void CHtmlTag::SetAttribute(std::u16string_view attributeName, std::u16string_view value) {
    // The value is stored as given, so text that may hold quotes or brackets must be escaped by
    // the caller, as the writer below does.
    attributes[UpperAscii(attributeName)] = std::u16string(value);
}

std::u16string CHtmlTag::GetStartTag() const {
    std::u16string tag = u"<" + name;
    // Map order decides the output: a FONT tag lists COLOR, FACE, SIZE, whatever order they were
    // set in.
    for (const auto& [key, value] : attributes) {
        tag += u' ';
        tag += key;
        tag += u"=\"";
        tag += value;
        tag += u'"';
    }
    tag += u'>';
    return tag;
}

std::u16string LeadingToken(const char16_t* text) {
    std::u16string token;
    if (!text) return token;
    for (const char16_t* p = text; *p && *p != u' ' && *p != u'\t'; ++p) token += *p;
    return token;
}

std::u16string ConvertNumberBase(std::u16string_view digits, int fromBase, int toBase) {
    std::u16string result;
    // This also protects the loops below: dividing by base 1 would never reach 0, and base 0
    // cannot divide at all.
    if (fromBase < 2 || fromBase > 36 || toBase < 2 || toBase > 36) return result;

    // Without a point, find gives npos and substr takes the whole text as the integer part.
    const std::size_t point = digits.find(u'.');
    const std::u16string_view integerPart = digits.substr(0, point);

    // 32-bit arithmetic that wraps, as the stored numbers always have.
    std::uint32_t accumulated = 0;
    for (char16_t c : integerPart) {
        // "FF" in base 16 runs 15, then 15 * 16 + 15 = 255. A negative digit value wraps in the
        // unsigned sum instead of overflowing.
        accumulated = accumulated * std::uint32_t(fromBase) + std::uint32_t(DigitValue(c));
    }
    std::int32_t value = static_cast<std::int32_t>(accumulated);
    // Sums above 0x7FFFFFFF turn negative here and yield no digits, just like 0: "FFFFFFFF" in
    // base 16 becomes -1.
    if (value > 0) {
        std::u16string reversed;
        while (value > 0) {
            // Remainders come out lowest digit first, hence the reversal: 10 in base 2 yields 0,
            // 1, 0, 1 and is written 1010.
            reversed += DigitChar(value % toBase);
            value /= toBase;
        }
        result.assign(reversed.rbegin(), reversed.rend());
    }

    if (point != std::u16string_view::npos) {
        const std::u16string_view fraction = digits.substr(point + 1);
        double f = 0;
        // Working from the last digit divides each one once per place: ".25" in base 10 gives 5/10
        // = 0.5, then (2 + 0.5)/10 = 0.25.
        for (auto it = fraction.rbegin(); it != fraction.rend(); ++it) f = (f + DigitValue(*it)) / fromBase;
        result += u'.';
        // Each step moves one digit in front of the point and removes it. 0.25 in base 2 gives 0,
        // 1, then eight zeros; what remains after ten digits is dropped, not rounded.
        for (int i = 0; i < 10; ++i) {
            f *= toBase;
            // Digit values lie within -48..65480, so f stays far inside the
            // int range and the conversion is always defined.
            const int digit = static_cast<int>(f);
            f -= digit;
            result += (toBase >= 11 && digit >= 10) ? char16_t(u'A' + digit - 10) : char16_t(u'0' + digit);
        }
    }
    return result;
}

// ---- writer ----

namespace {

// The search resumes after the inserted text, so a replacement is never scanned again in the same
// pass. An empty from would match forever.
void ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::u16string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

std::u16string CutFace(std::u16string_view face) { return std::u16string(face.substr(0, 255)); }

// Takes six hex digits from bit 23 down, ignoring higher bits: 0xFF8000 gives "#FF8000". A result
// of ParseHtmlColor has red and blue the other way round and must be swapped before it is passed
// here.
std::u16string ColorText(int color) {
    static const char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string text = u"#";
    for (int shift = 20; shift >= 0; shift -= 4) text += kDigits[(color >> shift) & 0xF];
    return text;
}

std::u16string DecimalText(int value) {
    std::u16string text;
    const std::string narrow = std::to_string(value);
    for (char c : narrow) text += char16_t(c);
    return text;
}

}  // namespace

// Looks at each input character once, so the '&' of an entity just added is not escaped again.
std::u16string EscapeHtmlAttribute(std::u16string_view value) {
    std::u16string text;
    for (char16_t c : value) {
        switch (c) {
        case u'&': text += u"&amp;"; break;
        case u'<': text += u"&lt;"; break;
        case u'>': text += u"&gt;"; break;
        case u'"': text += u"&quot;"; break;
        default: text += c;
        }
    }
    return text;
}

std::u16string UnescapeHtmlAttribute(std::u16string_view value) {
    std::u16string text(value);
    // The order matters: "&amp;lt;" matches none of the first four and ends as "&lt;". With &amp;
    // decoded first it would end as "<".
    ReplaceAll(text, u"&lt;", u"<");
    ReplaceAll(text, u"&gt;", u">");
    ReplaceAll(text, u"&quot;", u"\"");
    ReplaceAll(text, u"&nbsp;", u" ");
    ReplaceAll(text, u"&amp;", u"&");
    return text;
}

void CHtmlTextWriter::OpenFont(std::u16string_view faceText, int size, int color) {
    // Cut before the comparison, because the stack holds cut names; a longer face would otherwise
    // differ from itself on every call.
    const std::u16string face = CutFace(faceText);
    CHtmlTag tag(u"FONT");
    bool any = false;
    if (fontStack.empty() || fontStack.back().face != face) {
        tag.SetAttribute(u"FACE", EscapeHtmlAttribute(face));
        any = true;
    }
    if (fontStack.empty() || fontStack.back().size != size) {
        tag.SetAttribute(u"SIZE", DecimalText(size));
        any = true;
    }
    if (fontStack.empty() || fontStack.back().color != color) {
        tag.SetAttribute(u"COLOR", ColorText(color));
        any = true;
    }
    if (!any) {
        // Only the record is pushed, so fontStack holds one entry per 1 in fontOpened and
        // CloseFont can pop both in step.
        fontOpened.push_back(0);
        return;
    }
    output += tag.GetStartTag();
    // The full state is kept although the tag may carry only a part of it. After Arial, 12, a call
    // with Arial, 14 and the same colour writes just SIZE, yet the next call needs all three
    // values to compare with.
    fontStack.push_back(FontState{face, size, color});
    fontOpened.push_back(1);
}

void CHtmlTextWriter::CloseFont() {
    // A close without an open is ignored.
    if (fontOpened.empty()) return;
    if (fontOpened.back() == 1) {
        output += u"</FONT>";
        // Makes the enclosing font current again for the next OpenFont.
        if (!fontStack.empty()) fontStack.pop_back();
    }
    fontOpened.pop_back();
}

namespace {

// B and I: a start tag only at the outermost level; each open pushes whether
// it wrote one, and its close writes the end tag only then.
void OpenStyle(std::u16string& output, int& depth, std::vector<int>& opened, const char16_t* tag) {
    // Nested opens leave depth alone, so it stays 0 or 1. Two opens and two closes record 1, 0:
    // the first close writes nothing, the second writes the end tag.
    if (depth > 0) {
        opened.push_back(0);
        return;
    }
    output += u"<";
    output += tag;
    output += u">";
    ++depth;
    opened.push_back(1);
}

void CloseStyle(std::u16string& output, int& depth, std::vector<int>& opened, const char16_t* tag) {
    if (opened.empty()) return;
    if (opened.back() == 1) {
        output += u"</";
        output += tag;
        output += u">";
        --depth;
    }
    opened.pop_back();
}

}  // namespace

void CHtmlTextWriter::OpenBold() { OpenStyle(output, boldDepth, boldOpened, u"B"); }
void CHtmlTextWriter::CloseBold() { CloseStyle(output, boldDepth, boldOpened, u"B"); }
void CHtmlTextWriter::OpenItalic() { OpenStyle(output, italicDepth, italicOpened, u"I"); }
void CHtmlTextWriter::CloseItalic() { CloseStyle(output, italicDepth, italicOpened, u"I"); }

void CHtmlTextWriter::OpenLink(std::u16string_view url, std::u16string_view target) {
    CHtmlTag tag(u"A");
    // Cut before escaping, so the cut cannot fall inside an entity; the written value may
    // therefore exceed 255 characters.
    tag.SetAttribute(u"HREF", EscapeHtmlAttribute(url.substr(0, 255)));
    tag.SetAttribute(u"TARGET", EscapeHtmlAttribute(target.substr(0, 255)));
    output += tag.GetStartTag();
    // Links are not merged as fonts are: each open writes its tag, even for the same address.
    linkOpened.push_back(1);
    linkStack.push_back(LinkState{std::u16string(url.substr(0, 255)), std::u16string(target.substr(0, 255))});
}

void CHtmlTextWriter::CloseLink() {
    if (linkOpened.empty()) return;
    if (linkOpened.back() == 1) {
        output += u"</A>";
        if (!linkStack.empty()) linkStack.pop_back();
    }
    linkOpened.pop_back();
}

// Paragraphs keep no record, so pairing the calls is up to the caller.
void CHtmlTextWriter::OpenParagraph(std::u16string_view alignment) {
    CHtmlTag tag(u"P");
    tag.SetAttribute(u"ALIGN", EscapeHtmlAttribute(alignment));
    output += tag.GetStartTag();
}

void CHtmlTextWriter::CloseParagraph() { output += u"</P>"; }

void CHtmlTextWriter::AppendText(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        switch (c) {
        case u'&': output += u"&amp;"; break;
        case u'<': output += u"&lt;"; break;
        case u'>': output += u"&gt;"; break;
        // The first blank of a run stays plain: three blanks become one blank and two &nbsp;. Only
        // this call's text is looked at, so a blank at its start is always plain.
        case u' ': output += (i > 0 && text[i - 1] == u' ') ? u"&nbsp;" : u" "; break;
        default: output += c;
        }
    }
}

// ---- tokenizer ----

std::u16string HtmlToken::GetAttribute(const std::u16string& name) const {
    auto it = attributes.find(name);
    return it == attributes.end() ? std::u16string() : it->second;
}

// Only a view is held, so the caller's text must outlive the tokenizer.
CHtmlTokenizer::CHtmlTokenizer(std::u16string_view text) : m_text(text) {
    const std::size_t zero = m_text.find(u'\0');
    if (zero != std::u16string_view::npos) m_text = m_text.substr(0, zero);
}

namespace {

// Line breaks do not count as blanks and become part of a name.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Skips the tag name, then collects name="value" pairs. Blanks around '=' are allowed, and either
// quote kind may enclose the value.
void ReadAttributes(std::u16string_view tag, std::map<std::u16string, std::u16string>& out) {
    std::size_t i = 0;
    while (i < tag.size() && !IsBlank(tag[i])) ++i;
    if (i >= tag.size()) return;
    for (;;) {
        while (i < tag.size() && IsBlank(tag[i])) ++i;
        if (i >= tag.size()) return;
        const std::size_t nameStart = i;
        while (i < tag.size() && !IsBlank(tag[i]) && tag[i] != u'=') ++i;
        const std::u16string_view name = tag.substr(nameStart, i - nameStart);
        while (i < tag.size() && IsBlank(tag[i])) ++i;
        // A word without '=' is dropped, and the scan goes on with the next word.
        if (i >= tag.size() || tag[i] != u'=') continue;
        ++i;
        while (i < tag.size() && IsBlank(tag[i])) ++i;
        if (i < tag.size() && (tag[i] == u'"' || tag[i] == u'\'')) {
            const char16_t quote = tag[i];
            const std::size_t valueStart = ++i;
            while (i < tag.size() && tag[i] != quote) ++i;
            const std::u16string_view value = tag.substr(valueStart, i - valueStart);
            if (i < tag.size()) ++i;
            // emplace keeps the first of repeated names: SIZE="12" size="14" leaves 12.
            // SetAttribute, in contrast, lets the last one win.
            out.emplace(UpperAscii(name), UnescapeHtmlAttribute(value));
        }
        // An unquoted value starts the next name.
    }
}

}  // namespace

bool CHtmlTokenizer::NextToken(HtmlToken& token) {
    token.text.clear();
    token.attributes.clear();
    if (m_position >= m_text.size()) return false;
    if (m_text[m_position] == u'<') {
        // Quotes are not considered here, so a raw '>' inside a value would end the tag; the
        // writer's escaping of '>' prevents that.
        const std::size_t close = m_text.find(u'>', m_position + 1);
        if (close == std::u16string_view::npos) {
            // Moving to the end makes every later call return false as well.
            m_position = m_text.size();
            return false;
        }
        const std::u16string_view tag = m_text.substr(m_position + 1, close - m_position - 1);
        m_position = close + 1;
        token.kind = 0;
        std::size_t nameEnd = 0;
        while (nameEnd < tag.size() && !IsBlank(tag[nameEnd])) ++nameEnd;
        // An end tag keeps its slash, so "</font>" gives "/FONT".
        token.text = UpperAscii(tag.substr(0, nameEnd));
        ReadAttributes(tag, token.attributes);
        return true;
    }
    // The run holds at least one character, since the current one is not '<'.
    std::size_t stop = m_text.find(u'<', m_position);
    if (stop == std::u16string_view::npos) stop = m_text.size();
    std::u16string text(m_text.substr(m_position, stop - m_position));
    m_position = stop;
    // &amp; again comes last. &quot; stays undecoded in text; AppendText writes a quote as it is.
    ReplaceAll(text, u"&lt;", u"<");
    ReplaceAll(text, u"&gt;", u">");
    ReplaceAll(text, u"&nbsp;", u" ");
    ReplaceAll(text, u"&amp;", u"&");
    token.kind = 1;
    token.text = std::move(text);
    return true;
}

int ParseHtmlColor(std::u16string_view text) {
    if (text.size() != 7 || text[0] != u'#') return 0;
    // Goes through decimal text: "#FF8000" becomes "16744448". Black gives an empty string, which
    // leaves value at 0.
    const std::u16string decimal = ConvertNumberBase(text.substr(1), 16, 10);
    std::int64_t value = 0;
    for (char16_t c : decimal) {
        if (c < u'0' || c > u'9') break;
        value = value * 10 + (c - u'0');
        if (value > 0x7FFFFFFF) break;
    }
    const std::uint32_t rgb = std::uint32_t(value);
    // Swaps the outer bytes and keeps green in place: 0xFF8000 becomes 0x0080FF.
    return int(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}
