// The measuring host over the font layer, and the conversions between lines
// and the glyph records and edit-text record of a text element.

#include <algorithm>
#include <limits>
#include <cstdint>
#include <map>
#include <tuple>
#include <unordered_map>

#include "Tessel/core/fonts/font_face.h"
#include "Tessel/editor/text/text_editor.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/serialize_context.h"
#include "platform/text.h"

// ---- measuring host ----

namespace {

// The face a library font element would draw with: the named one, or the
// fallback when it has no outlines.
std::unique_ptr<CFontFace> OpenLibraryFace(const std::string& name, bool bold, bool italic) {
    // A face counts as usable once it yields an outline for the space character; the polygons
    // themselves are thrown away.
    auto usable = [](const std::unique_ptr<CFontFace>& face) {
        std::vector<OutlinePolygon> outline;
        return face && face->GetGlyphOutline(u' ', outline);
    };
    auto face = CFontFace::Open(name, bold, italic, kFontDesignHeight);
    if (usable(face)) return face;
    face = CFontFace::Open("Arial", bold, italic, kFontDesignHeight);
    // The move is needed because the conditional would otherwise have to copy a unique_ptr. When
    // the fallback is unusable too, the result is null, and the cache entry made for it then
    // answers with zero advances and no kerning.
    return usable(face) ? std::move(face) : nullptr;
}

// Twips at the format size of a length at the library's design height.
int ScaleToSize(std::int64_t designUnits, int size) {
    // The product is formed in 64 bits, then rounded to the nearest unit with halves going away
    // from zero, so lengths of either sign round alike. If the design height were 1000, 5 units at
    // size 100 would give (500 + 500) / 1000 = 1, and -5 units would give -1.
    const std::int64_t scaled = designUnits * std::int64_t(size);
    const std::int64_t half = kFontDesignHeight / 2;
    return SaturateToInt(scaled >= 0 ? (scaled + half) / kFontDesignHeight : (scaled - half) / kFontDesignHeight);
}

}  // namespace

// Advances, kerning and metrics of each face asked for, at the design
// height; the font layer is asked once per face and character.
struct CMeasuringTextHost::Cache {
    // The face may be null: the entry then stays in the map with empty kerning and default
    // metrics, so callers need no null check.
    struct Font {
        std::unique_ptr<CFontFace> face;
        std::unordered_map<char16_t, int> advances;
        std::unordered_map<std::uint32_t, int> kerning;
        FontMetrics metrics;

        // A zero advance is stored like any other value, so a character without a width is not
        // asked for again.
        int Advance(char16_t c) {
            auto it = advances.find(c);
            if (it != advances.end()) return it->second;
            const int advance = face ? face->GetCharAdvanceWidth(c) : 0;
            advances.emplace(c, advance);
            return advance;
        }
        // The first character sits in the high 16 bits of the key and the second in the low ones,
        // as in Get: 'A' followed by 'V' is 0x00410056. A pair the face does not list kerns by 0.
        int Kerning(char16_t first, char16_t second) const {
            auto it = kerning.find(std::uint32_t(first) << 16 | second);
            return it == kerning.end() ? 0 : it->second;
        }
    };
    // Must remain a container whose elements keep their address on insertion, since `last` points
    // into it while further fonts are added.
    std::map<std::tuple<std::string, bool, bool>, Font> fonts;
    // The last font asked for: runs ask for one font many times in a row.
    const CTextFormat* lastFormat = nullptr;
    std::tuple<std::string, bool, bool> lastKey;
    Font* last = nullptr;

    // Looks first at the font returned last time, which avoids building a key with a copy of the
    // face name. Only the value 1 counts as bold or italic; any other value selects the regular
    // face.
    Font& Get(const CTextFormat& format) {
        const bool bold = format.bold == 1, italic = format.italic == 1;
        if (last && std::get<0>(lastKey) == format.face && std::get<1>(lastKey) == bold &&
            std::get<2>(lastKey) == italic)
            return *last;
        auto key = std::make_tuple(format.face, bold, italic);
        auto it = fonts.find(key);
        // The entry is added even when no face could be opened, so a failed lookup is not repeated
        // for every character.
        if (it == fonts.end()) {
            Font font;
            font.face = OpenLibraryFace(format.face, bold, italic);
            if (font.face) {
                font.metrics = font.face->Metrics();
                for (const KerningPair& pair : font.face->GetKerningPairs())
                    font.kerning[std::uint32_t(pair.first) << 16 | pair.second] = pair.amount;
            }
            it = fonts.emplace(key, std::move(font)).first;
        }
        // The key is kept by value, so the next comparison does not depend on the caller's format
        // still being alive.
        lastKey = key;
        last = &it->second;
        return it->second;
    }
};

CMeasuringTextHost::CMeasuringTextHost() : m_cache(std::make_unique<Cache>()) {}
CMeasuringTextHost::~CMeasuringTextHost() = default;

// Works in design units up to the final scaling, so advance and kerning are rounded once,
// together. A tab is as wide as tabWidth spaces, with a negative tabWidth counted as 0.
int CMeasuringTextHost::GetCharAdvance(const CTextEditor& editor, char16_t c, char16_t next,
                                       const CTextFormat& format) {
    Cache::Font& font = m_cache->Get(format);
    std::int64_t advance;
    if (c == u'\t')
        advance = std::int64_t(font.Advance(u' ')) * std::max(editor.tabWidth, 0);
    else
        advance = font.Advance(c);
    // A `next` of 0 means that no character follows; tabs are never kerned.
    if (next != 0 && c != u'\t') advance += font.Kerning(c, next);
    int twips = ScaleToSize(advance, format.size);
    // Either shift halves the advance, in step with BuildGlyphRunsFrom, which halves the glyph
    // size for the same two values. The division truncates: 241 becomes 120.
    if (format.baselineShift == 1 || format.baselineShift == 2) twips /= 2;
    return twips;
}

// Uses the full run size even for a shifted run, unlike GetCharAdvance, which halves its result.
void CMeasuringTextHost::GetFontMetrics(const CTextEditor&, const CTextRun& run, int& height, int& ascent) {
    Cache::Font& font = m_cache->Get(run);
    height = ScaleToSize(font.metrics.height, run.size);
    ascent = ScaleToSize(font.metrics.ascent, run.size);
}

// ---- lines to glyph records ----

namespace {

CLibrary* ContextLibrary() {
    CSerializeContext* context = CSerializeContext::Instance();
    return context ? context->GetCurrentLibrary() : nullptr;
}

// Without a serialize context or a current library the font is null, and the glyph records are
// still built with that null font.
CFontElement* FindFont(const CTextFormat& format) {
    CLibrary* library = ContextLibrary();
    return library ? library->FindOrCreateFont(format.face, format.bold == 1, format.italic == 1) : nullptr;
}

// Out-of-range values stop at the ends instead of wrapping: -20 is stored as 0 and 70000 as 65535.
std::uint16_t ClampU16(int value) { return std::uint16_t(std::clamp(value, 0, 0xFFFF)); }

// Positions add up in 64 bits and are cut to the int range where they are
// stored: a damaged box or line cannot overflow them.
int SaturateInt(long long value) {
    return int(std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void BuildGlyphRunsFrom(CRichTextElement& element, const LineVector& lines) {
    element.ClearRuns();
    // The 40 twips above the first line equal kTextBoxInset, which CTextConverter::LoadFromElement
    // subtracts to get the box back from a glyph. With a top of 100 and an ascent of 200 the
    // baseline is 340, and 340 - 200 - 40 is 100 again. Change both together.
    long long y = (long long)element.box.top + 40;
    for (const auto& line : lines) {
        long long x = (long long)element.box.left + line->GetStartX();
        for (const auto& run : line->runs) {
            // Red is in the lowest byte: 0x336699 gives red 0x99, green 0x66 and blue 0x33. The
            // top byte is ignored and the glyph is made opaque.
            const CRGBA color(std::uint8_t(run->color & 0xFF), std::uint8_t((run->color >> 8) & 0xFF),
                              std::uint8_t((run->color >> 16) & 0xFF), 255);
            CFontElement* font = run->text.empty() ? nullptr : FindFont(*run);
            const bool shifted = run->baselineShift == 1 || run->baselineShift == 2;
            // All runs of a line share its ascent, so mixed sizes stand on one baseline. Shift 1
            // raises the run by half its size, while shift 2 only shrinks it: at size 240, shift 1
            // draws at 120 and 120 twips higher.
            long long baseline = y + line->ascent;
            if (run->baselineShift == 1) baseline -= run->size / 2;
            const int size = shifted ? run->size / 2 : run->size;
            for (std::size_t i = 0; i < run->text.size(); ++i) {
                const char16_t c = run->text[i];
                // A tab leaves no record; its advance still moves x, so the gap shows up in the
                // position of the next glyph.
                if (c != u'\t')
                    element.AddRun(c, font, color, SaturateInt(x), SaturateInt(baseline), ClampU16(size), 0);
                // Advances come from an earlier layout. A character without one moves x by
                // nothing, so the next glyph lands on the same spot.
                x += i < run->advances.size() ? run->advances[i] : 0;
            }
        }
        y += line->height;
    }
    if (element.textKind != 2 || lines.empty()) return;

    CEditTextRecord& record = element.editText;
    // The record holds one set of margins, indent and leading for the whole field, so the first
    // line speaks for all of them.
    const CTextParagraph& first = *lines.front();
    record.leftMargin = ClampU16(first.leftMargin);
    record.rightMargin = ClampU16(first.rightMargin);
    record.indent = ClampU16(first.indent);
    record.leading = ClampU16(first.leading);
    const CTextRun* firstRun = first.GetFirstRun();
    if (firstRun) record.font = FindFont(*firstRun);
    // The flags are set after the markup is written, so they hold whatever that call did to the
    // record.
    if (record.IsHtml()) {
        WriteHtmlText(element);
        record.SetHtml(true);
        record.SetHasTextColor(false);
        record.SetHasFont(true);
    } else {
        // Plain text has a single format, taken from the first run; differing sizes and colours in
        // later runs are not kept in the record.
        if (firstRun) {
            record.height = ClampU16(firstRun->size);
            record.color = CRGBA(std::uint8_t(firstRun->color & 0xFF), std::uint8_t((firstRun->color >> 8) & 0xFF),
                                 std::uint8_t((firstRun->color >> 16) & 0xFF), 255);
        }
        record.align = std::uint8_t(LineAlignmentToRecord(first.alignment) & 0xFF);
        std::u16string text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Only a line that starts a paragraph is preceded by a return; wrapped lines are
            // joined directly. "ab", its continuation "cd" and a new paragraph "ef" become
            // "abcd\ref".
            if (i > 0 && lines[i]->startsParagraph) text += u'\r';
            text += lines[i]->GetText();
        }
        record.initialText = text;
        record.SetHasTextColor(true);
        record.SetHasFont(true);
        record.SetHtml(false);
    }
    record.SetHasText(true);
    record.SetHasLayout(true);
}

CTextFormat BaseGlyphFormat() { return CTextFormat("Times New Roman", 12, 0, 0, 0, 0, 0, "", ""); }

}  // namespace

void CRichTextElement::BuildGlyphRuns() { BuildGlyphRunsFrom(*this, lines); }

void BuildGlyphRunsFromLines(CRichTextElement& element, const LineVector& lines) { BuildGlyphRunsFrom(element, lines); }

// Appends to `lines` without clearing them, so it expects them empty, as EnsureParagraphs ensures.
void CRichTextElement::BuildLinesFromGlyphRuns() {
    auto first = std::make_unique<CTextParagraph>(nullptr, 1, 0, 0, 0, 0, 0);
    CTextParagraph* current = first.get();
    lines.push_back(std::move(first));
    // An element without glyphs still gets one line with one empty run, which gives the line a
    // format.
    if (chars.empty()) {
        current->AppendRun(std::make_unique<CTextRun>(BaseGlyphFormat(), std::u16string()));
        return;
    }
    std::int32_t rememberedY = 0;
    int changes = 0;
    for (const auto& c : chars) {
        if (!c) continue;
        // The first departure from 0 only notes where the first line lies; each later change of y
        // opens a new line. Glyphs at y 340, 340 and 580 give two lines, the first with two
        // characters.
        if (c->y != rememberedY) {
            if (changes > 0) {
                auto line = std::make_unique<CTextParagraph>(nullptr, 1, 0, 0, 0, 0, 0);
                current = line.get();
                lines.push_back(std::move(line));
                current->AppendRun(std::make_unique<CTextRun>(BaseGlyphFormat(), std::u16string()));
            }
            rememberedY = c->y;
            ++changes;
        }
        CTextFormat format;
        format.face = MapFontName(c->font ? c->font->GetFontName() : BaseGlyphFormat().face);
        format.size = c->height;
        format.color = std::uint32_t(c->color.r) | std::uint32_t(c->color.g) << 8 | std::uint32_t(c->color.b) << 16 |
                       std::uint32_t(c->color.a) << 24;
        format.bold = c->font && c->font->bold ? 1 : 0;
        format.italic = c->font && c->font->italic ? 1 : 0;
        // Each glyph becomes a run of its own; EnsureParagraphs calls MergeRuns on the lines
        // afterwards.
        current->AppendRun(std::make_unique<CTextRun>(format, std::u16string(1, char16_t(c->code))));
    }
}

void CRichTextElement::BuildLinesFromEditText() {
    const CEditTextRecord& record = editText;
    CTextFormat base;
    base.face = MapFontName(record.font ? record.font->GetFontName() : std::string("Arial"));
    base.size = record.height;
    base.color = std::uint32_t(record.color.r) | std::uint32_t(record.color.g) << 8 |
                 std::uint32_t(record.color.b) << 16 | std::uint32_t(record.color.a) << 24;
    base.bold = record.font && record.font->bold ? 1 : 0;
    base.italic = record.font && record.font->italic ? 1 : 0;
    const int alignment = RecordAlignmentToLine(record.align);
    // Each line takes the record's alignment, margins and indent, and opens with an empty run so
    // that a blank paragraph has a format too.
    auto newLine = [&] {
        auto line = std::make_unique<CTextParagraph>(nullptr, 1, alignment, 0, record.leftMargin, record.rightMargin,
                                                     record.indent);
        line->AppendRun(std::make_unique<CTextRun>(base, std::u16string()));
        lines.push_back(std::move(line));
    };
    newLine();
    const std::string narrow = WideToAnsiString(record.initialText);
    std::string collected;
    for (char c : narrow) {
        // Returns split the text and are dropped. "ab\r\rcd" gives three lines, the middle one
        // empty. Pieces are widened whole, not byte by byte, so a character of several bytes is
        // not torn apart.
        if (c == '\r') {
            lines.back()->AppendRun(std::make_unique<CTextRun>(base, AnsiToWideString(collected)));
            collected.clear();
            newLine();
            continue;
        }
        collected += c;
    }
    if (!collected.empty()) lines.back()->AppendRun(std::make_unique<CTextRun>(base, AnsiToWideString(collected)));
}

// Lines are derived only when there are none. Once they exist they win, and later changes to the
// glyphs or the edit-text record are not picked up here.
void CRichTextElement::EnsureParagraphs() {
    if (!lines.empty()) return;
    if (textKind == 2) {
        if (editText.IsHtml())
            ParseHtmlText();
        else
            BuildLinesFromEditText();
    } else {
        BuildLinesFromGlyphRuns();
        // Only text built from glyphs falls back to the bounds, and only while its box is all
        // zeros.
        if (box == CElementRect{}) box = bounds;
    }
    for (auto& line : lines) line->MergeRuns();
}

// With `wrap` the lines are broken anew in the box; without it they keep their breaks and only
// their tops are recomputed. Either way the element ends up with the editor's box, lines and
// matching glyph records.
void LayOutAndBuildGlyphRuns(CRichTextElement& element, ITextEditorHost& host, bool wrap) {
    element.EnsureParagraphs();
    CTextEditor editor(&host);
    editor.noDraw = 1;
    if (wrap) {
        editor.LoadLines(element.lines, element.box);
    } else {
        editor.box = element.box;
        for (const auto& line : element.lines) editor.lines.push_back(line->Clone(&editor));
        if (!editor.lines.empty()) editor.lines.front()->UpdateTopsFrom();
    }
    // Must precede the glyph building, which measures positions from the element's box.
    element.box = editor.box;
    BuildGlyphRunsFrom(element, editor.lines);
    // The editor is local and its lines are tied to it, so the element receives copies bound to no
    // editor.
    LineVector kept;
    for (const auto& line : editor.lines) kept.push_back(line->Clone(nullptr));
    element.lines = std::move(kept);
}
