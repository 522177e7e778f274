// The HTML subset of text fields: lines to HTML and back.

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "Tessel/core/values/html_text.h"
#include "Tessel/editor/text/rich_text.h"
#include "Tessel/model/elements/font_element.h"
#include "platform/text.h"

namespace {

// Codes as lines hold them. CTextParagraph::Load takes the alignment unchecked, so another value
// can arrive here; it gives an empty string.
std::u16string AlignmentText(int alignment) {
    switch (alignment) {
    case 0: return u"LEFT";
    case 1: return u"CENTER";
    case 2: return u"RIGHT";
    default: return u"";
    }
}

// The leading decimal number of the text, as the C library reads it, kept
// within a range whose size in twips fits an int.
int LeadingNumber(std::u16string_view text) {
    // White space, one optional sign, then digits up to the first other character: " -12pt" gives
    // -12, and text with no digits gives 0.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    std::int64_t value = 0;
    // 107374182, which times 20 is 2147483640 and still fits an int; Text does that
    // multiplication.
    constexpr std::int64_t kLimit = INT_MAX / 20;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        // Limiting after every digit, not once at the end, keeps the 64-bit value from overflowing
        // on a long row of digits.
        value = std::min<std::int64_t>(value * 10 + (text[i++] - u'0'), kLimit);
    }
    return int(negative ? -value : value);
}

std::u16string Cut255(std::u16string text) {
    if (text.size() > 255) text.resize(255);
    return text;
}

// Builds lines from the token stream in one pass. Fonts and links are stacks whose top applies to
// the next text, bold and italic are nesting counts, and m_format remembers the latest text's
// format for the empty run that opens a paragraph. Lines are appended to those the element already
// holds.
class CHtmlTextParser {
public:
    explicit CHtmlTextParser(CRichTextElement& element) : m_element(element) {}

    void Run() {
        const CEditTextRecord& record = m_element.editText;
        m_format = CTextFormat("Times New Roman", 256, 0, 0, 0, 0, 0, "", "");
        FontState font{u"Times New Roman", 12, 0};
        if (record.HasFont() && record.font) {
            // m_format takes the mapped face and twips at once, while the stack entry keeps the
            // unmapped name and whole points, since Text maps and scales when it uses the entry.
            m_format.face = m_element.MapFontName(record.font->GetFontName());
            m_format.size = record.height;
            m_format.bold = record.font->bold ? 1 : 0;
            m_format.italic = record.font->italic ? 1 : 0;
            m_bold = record.font->bold ? 1 : 0;
            m_italic = record.font->italic ? 1 : 0;
            font.face = Cut255(AnsiToWideString(record.font->GetFontName()));
            // Twips to points, dropping the rest: a height of 250 becomes 12, which Text turns
            // into 240.
            font.size = record.height / 20;
        }
        if (record.HasTextColor()) {
            // Red goes in the low byte: r 0x11, g 0x22, b 0x33 give 0x332211.
            const int color = record.color.r | record.color.g << 8 | record.color.b << 16;
            m_format.color = std::uint32_t(color);
            font.color = color;
        }
        // These base entries are never popped, so back() is valid for both stacks in Text; the
        // empty link means no link.
        m_fonts.push_back(font);
        m_links.push_back(LinkState{});

        CHtmlTokenizer tokenizer(record.initialText);
        HtmlToken token;
        while (tokenizer.NextToken(token)) {
            if (token.kind == 0)
                Tag(token);
            else
                Text(token.text);
        }
        // Input that started no paragraph still leaves one line with an empty run.
        if (m_element.lines.empty()) StartParagraph(0);
    }

private:
    struct FontState {
        std::u16string face;
        int size = 0;
        int color = 0;  // 0x00BBGGRR
    };
    struct LinkState {
        std::u16string url;
        std::u16string target;
    };

    int LastAlignment() const { return m_element.lines.empty() ? 0 : m_element.lines.back()->alignment; }

    void StartParagraph(int alignment) {
        const CEditTextRecord& record = m_element.editText;
        // A null owner leaves the runs unmeasured. Passing 1 for a paragraph start matters,
        // because the constructor sets the indent to 0 otherwise.
        auto line = std::make_unique<CTextParagraph>(nullptr, 1, alignment, 0, record.leftMargin, record.rightMargin,
                                                     record.indent);
        // The empty run gives a paragraph without text a format; any text that follows is appended
        // behind it.
        line->AppendRun(std::make_unique<CTextRun>(m_format, std::u16string()));
        m_element.lines.push_back(std::move(line));
    }

    void Tag(const HtmlToken& token) {
        const std::u16string& name = token.text;
        if (name == u"FONT") {
            // Starts from a copy of the current font, so attributes that are missing or empty are
            // inherited. The entry is pushed even when nothing changed, so that the matching end
            // tag pops this one and not its parent.
            FontState font = m_fonts.back();
            const std::u16string face = token.GetAttribute(u"FACE");
            const std::u16string size = token.GetAttribute(u"SIZE");
            const std::u16string color = token.GetAttribute(u"COLOR");
            if (!face.empty()) font.face = Cut255(face);
            if (!size.empty()) font.size = LeadingNumber(size);
            if (!color.empty()) font.color = ParseHtmlColor(color);
            m_fonts.push_back(font);
        } else if (name == u"/FONT") {
            // The first entry stays: every text needs a font to take.
            if (m_fonts.size() > 1) m_fonts.pop_back();
        } else if (name == u"B") {
            // A count, not a flag: after two B tags, one end tag leaves the text bold.
            ++m_bold;
        } else if (name == u"/B") {
            --m_bold;
        } else if (name == u"I") {
            ++m_italic;
        } else if (name == u"/I") {
            --m_italic;
        } else if (name == u"A") {
            m_links.push_back(LinkState{Cut255(token.GetAttribute(u"HREF")), Cut255(token.GetAttribute(u"TARGET"))});
        } else if (name == u"/A") {
            if (m_links.size() > 1) m_links.pop_back();
        } else if (name == u"P") {
            // Without ALIGN the paragraph follows the line before it; a value other than CENTER or
            // RIGHT means left. The end tag has no branch and is ignored, as the next P starts the
            // new line itself.
            const std::u16string align = token.GetAttribute(u"ALIGN");
            int alignment = 0;
            if (align.empty())
                alignment = LastAlignment();
            else if (align == u"CENTER")
                alignment = 1;
            else if (align == u"RIGHT")
                alignment = 2;
            StartParagraph(alignment);
        } else if (name == u"SBR" || name == u"SBR/") {
            StartParagraph(LastAlignment());
        }
    }

    void Text(const std::u16string& text) {
        // Text ahead of the first P still needs a line to go into.
        if (m_element.lines.empty()) StartParagraph(0);
        const FontState& font = m_fonts.back();
        const LinkState& link = m_links.back();
        CTextFormat format;
        format.face = m_element.MapFontName(WideToAnsiString(font.face));
        format.size = font.size * 20;
        format.color = std::uint32_t(font.color);
        format.bold = m_bold > 0 ? 1 : 0;
        format.italic = m_italic > 0 ? 1 : 0;
        format.url = WideToAnsiString(link.url);
        format.target = WideToAnsiString(link.target);
        // Kept for the next StartParagraph, so an empty paragraph takes the format of the text
        // before it.
        m_format = format;
        m_element.lines.back()->AppendRun(std::make_unique<CTextRun>(format, text));
    }

    CRichTextElement& m_element;
    CTextFormat m_format;
    std::vector<FontState> m_fonts;
    std::vector<LinkState> m_links;
    int m_bold = 0;
    int m_italic = 0;
};

}  // namespace

void CRichTextElement::ParseHtmlText() {
    CHtmlTextParser parser(*this);
    parser.Run();
}

// Replaces the initial text with HTML made from the lines, which themselves stay unchanged. Layout
// lines of one paragraph are gathered into a single P element.
void WriteHtmlText(CRichTextElement& element) {
    CHtmlTextWriter writer;
    const LineVector& lines = element.lines;
    // A line's runs in order, neighbours that write alike joined: runs
    // that differ only in what HTML does not carry write as one, so the
    // text reads back to the same runs and writes the same again.
    struct Piece {
        // The first run of the joined group; it belongs to the element's line, which is not
        // modified while pieces exist.
        const CTextRun* format;
        std::u16string text;
    };
    const auto sameFormat = [](const CTextRun& a, const CTextRun& b) {
        // Compares what will be written, not the stored values: sizes 240 and 250 both come out as
        // 12 and count as equal.
        return AnsiToWideString(a.face) == AnsiToWideString(b.face) && a.size / 20 == b.size / 20 &&
               (a.color & 0xFFFFFF) == (b.color & 0xFFFFFF) && !a.bold == !b.bold && !a.italic == !b.italic &&
               AnsiToWideString(a.url) == AnsiToWideString(b.url) &&
               (a.url.empty() || AnsiToWideString(a.target) == AnsiToWideString(b.target));  // no link, no target
    };
    std::size_t i = 0;
    // One turn per paragraph: lines with start flags 1, 0, 1 give two, the first made of two
    // lines.
    while (i < lines.size()) {
        writer.OpenParagraph(AlignmentText(lines[i]->alignment));
        std::size_t j = i;
        // The line at i is taken whatever its flag says. Testing first would stop at a paragraph's
        // own start line, and i would never advance.
        do {
            std::vector<Piece> pieces;
            for (const auto& run : lines[j]->runs) {
                if (!pieces.empty() && sameFormat(*pieces.back().format, *run))
                    pieces.back().text += run->text;
                else
                    pieces.push_back({run.get(), run->text});
            }
            for (const Piece& piece : pieces) {
                const CTextRun& run = *piece.format;
                const std::uint32_t c = run.color;
                // Swaps red and blue for the writer: 0x332211 becomes 0x112233.
                const int rgb = int(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
                // Fonts are not closed with the piece; those still open are closed once the line's
                // pieces are written.
                writer.OpenFont(AnsiToWideString(run.face), run.size / 20, rgb);
                if (run.bold) writer.OpenBold();
                if (run.italic) writer.OpenItalic();
                const bool link = !run.url.empty();
                // The link is the innermost element, and the closing calls below run in reverse
                // order so that the tags nest.
                if (link) writer.OpenLink(AnsiToWideString(run.url), AnsiToWideString(run.target));
                writer.AppendText(piece.text);
                if (link) writer.CloseLink();
                if (run.italic) writer.CloseItalic();
                if (run.bold) writer.CloseBold();
            }
            while (!writer.fontOpened.empty()) writer.CloseFont();
            ++j;
        } while (j < lines.size() && !lines[j]->startsParagraph);
        writer.CloseParagraph();
        i = j;
    }
    element.editText.initialText = writer.GetHtml();
}
