// Text objects: the attributes go into the text state, every string is cut
// into lines and runs, and every run becomes a DefineFont of its characters'
// outlines, a DefineFontInfo, a DefineText2 and a placement at the run's
// position. Each line starts its pen at the text matrix's origin.

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "Tessel/core/geometry/curves.h"
#include "Tessel/core/values/truncate.h"
#include "Tessel/import/ai/ai_converter.h"
#include "Tessel/import/vector/vector_frame.h"
#include "Tessel/swf/writer/swf_shape.h"
#include "Tessel/swf/writer/swf_tags.h"
#include "Tessel/swf/writer/swf_text.h"
#include "platform/text.h"

namespace {

// Every outline is drawn at this height whatever the run's size; the text record's own height
// scales it later.
constexpr int kGlyphEm = 1024;
constexpr size_t kMaxGlyphsPerRecord = 127;
constexpr size_t kMaxGlyphsPerFont = 0xFFFF;
// The character cell that opaque text records ahead of its outlines.
constexpr size_t kCellPoints = 4;

// Holds a copy of the text state as it was when the string was met, so that later font, colour or
// matrix objects leave the run alone. The width already includes the horizontal scale.
struct TextRun {
    LogFont font;
    AiRgb fill;
    std::string text;
    int32_t width = 0;
    double horizontalScale = 1.0;
    CDoubleMatrix matrix;
};

using TextLine = std::vector<TextRun>;

// Collects runs while ConvertText walks the objects. It reads the state through a reference, so
// each AddRun takes whatever the objects before it have set; the state must outlive the block.
class CTextBlock {
public:
    CTextBlock(const CAiTextState& state, CDrawingContext& dc) : m_state(state), m_dc(dc) {}

    void NewLine() {
        // The line must exist before the run is added: AddRun calls back into NewLine while there
        // are no lines, and would do so without end. The empty run is skipped when the lines are
        // written.
        m_lines.emplace_back();
        AddRun({});
    }

    void AddRun(const std::string& text) {
        if (m_lines.empty()) NewLine();
        TextRun run;
        // Twenty twips to the point, negative to ask for the height of the em and not of the
        // character cell: size 12 gives -240.
        run.font.height = -TruncToInt32(20.0 * m_state.size);
        run.font.escapement = 1;
        run.font.orientation = 1;
        run.font.weight = 400;
        run.font.charSet = 1;
        run.font.SetFaceName(m_state.faceName);
        run.fill = GetAiFillColor();
        run.text = text;
        run.horizontalScale = m_state.horizontalScale;
        run.matrix = m_state.matrix;
        m_dc.SelectFont(run.font);
        run.width = TruncToInt32(m_dc.GetTextExtent(AnsiToWideString(text)).cx * run.horizontalScale);
        m_lines.back().push_back(std::move(run));
    }

    const std::vector<TextLine>& Lines() const { return m_lines; }

private:
    const CAiTextState& m_state;
    CDrawingContext& m_dc;
    std::vector<TextLine> m_lines;
};

}  // namespace

// Turns a backslash with digits into the one byte its octal number names, then the remaining
// escapes into line feeds and backslashes, so that the caller has only line feeds to split at.
std::string DecodeAiText(const std::string& text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        out += text[i++];
        // The backslash stays in the output for now; it is taken back only when digits follow, so
        // that the replacements below still find "\r" or "\n" whole.
        if (out.back() != '\\') continue;
        size_t end = i;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end == i) continue;
        // For "\101" the digits "101" become "65", the backslash is popped and 'A' takes its
        // place.
        const std::string digits = ConvertNumberBase(CParseString(text.substr(i, end - i)), 8, 10);
        i = end;
        out.pop_back();
        out += static_cast<char>(CParseString(digits).ToLong());
    }
    CParseString decoded(out);
    // The pair goes first: were "\r" replaced before it, "\r\n" would end as two line feeds and
    // open an extra line.
    decoded.Replace("\\r\\n", "\n");
    decoded.Replace("\\r", "\n");
    decoded.Replace("\\n", "\n");
    decoded.Replace("\\\\", "\\");
    return decoded.Str();
}

// Works in two passes: the objects update the text state and fill the block in file order, then
// the lines are written as tags. The state is a member and is not reset here, so what an earlier
// text object set holds until something changes it.
void CAiConverter::ConvertText(const CAiTextObject& text) {
    CTextBlock block(m_text, m_dc);
    for (const auto& owned : text.Objects()) {
        const CAiObject& object = *owned;
        switch (object.GetType()) {
            case AiObjectType::StrokeGray:
            case AiObjectType::StrokeCmyk:
            case AiObjectType::StrokeCustomColor:
            case AiObjectType::StrokeRgb: SetStrokeColor(object); break;
            case AiObjectType::FillGray:
            case AiObjectType::FillCmyk:
            case AiObjectType::FillCustomColor:
            case AiObjectType::FillRgb: SetFillColor(object); break;
            case AiObjectType::TextPath: {
                const double* m = static_cast<const CAiTextPath&>(object).matrix;
                m_text.matrix = CDoubleMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
                MapMatrix(m_text.matrix);
                break;
            }
            case AiObjectType::TextRenderMode:
                m_text.renderMode = static_cast<const CAiTextIntValue&>(object).value;
                break;
            case AiObjectType::TextFont: {
                const auto& font = static_cast<const CAiTextFont&>(object);
                m_text.faceName = m_fonts.Lookup(font.name.Str());
                m_text.size = font.size;
                break;
            }
            case AiObjectType::TextRise: m_text.rise = static_cast<const CAiTextRealValue&>(object).value; break;
            case AiObjectType::TextScale:
                // The object gives a percentage: 80 becomes 0.8.
                m_text.horizontalScale = static_cast<const CAiTextRealValue&>(object).value * 0.01;
                break;
            case AiObjectType::TextAlignment:
                m_text.alignment = static_cast<const CAiTextIntValue&>(object).value;
                break;
            case AiObjectType::TextOrientation:
                m_text.orientation = static_cast<const CAiTextIntValue&>(object).value;
                break;
            case AiObjectType::TextTx:
            case AiObjectType::TextTj: {
                std::string rest = DecodeAiText(static_cast<const CAiTextString&>(object).text.Str());
                // Cuts at line feeds: "ab", a feed and "cd" add "ab" to the current line, open a
                // line and add "cd" to it. A string without a feed leaves at the break, so the
                // next string goes on in the same line.
                while (!rest.empty()) {
                    const size_t feed = rest.find('\n');
                    const std::string line = rest.substr(0, feed);
                    if (!line.empty()) block.AddRun(line);
                    if (feed == std::string::npos) break;
                    block.NewLine();
                    rest.erase(0, feed + 1);
                }
                break;
            }
            case AiObjectType::TextMatrix: {
                const double* m = static_cast<const CAiTextMatrix&>(object).matrix;
                CDoubleMatrix mapped(m[0], m[1], m[2], m[3], m[4], m[5]);
                MapMatrix(mapped);
                CDoubleMatrix product;
                mapped.Multiply(product, m_text.matrix);
                m_text.matrix = product;
                break;
            }
            case AiObjectType::TextPosition: {
                const auto& p = static_cast<const CAiTextPosition&>(object);
                CDoubleMatrix& t = m_text.matrix;
                // Moves the origin against the given offset, along the matrix's own axes and in
                // twips: with a = d = 1 and b = c = 0, the offset (3, 4) takes 60 from e and 80
                // from f.
                t.e -= 20.0 * (t.a * p.x + t.c * p.y);
                t.f -= 20.0 * (t.b * p.x + t.d * p.y);
                break;
            }
            default: break;
        }
    }

    // Each edge is cut to whole twips before the subtraction: edges at 0.04 and 10 give 200 - 0 =
    // 200, where cutting the difference would give 199.
    const int32_t textWidth = TruncToInt32(20.0 * m_bounds[2]) - TruncToInt32(20.0 * m_bounds[0]);
    const int32_t textHeight = TruncToInt32(20.0 * m_bounds[3]) - TruncToInt32(20.0 * m_bounds[1]);
    for (const TextLine& line : block.Lines()) {
        double px = 0, py = 0;
        for (const TextRun& run : line) {
            // Passes over the empty run that opens each line and runs too narrow to show; neither
            // moves the pen.
            if (run.text.empty() || run.width < 1) continue;
            std::u16string units = AnsiToWideString(run.text);
            // A font holds at most 65535 glyphs; characters past them are left out.
            if (units.size() > kMaxGlyphsPerFont) units.resize(kMaxGlyphsPerFont);

            // Glyphs at an em of 1024, baseline at 0; the cell that opaque
            // text records first is left out of every outline.
            LogFont glyphFont = run.font;
            glyphFont.height = -kGlyphEm;
            m_dc.SelectFont(glyphFont);
            // Opaque mode makes the path begin with the four points of the cell, which the loop
            // below counts on; in transparent mode it would drop the first points of the outline
            // itself.
            m_dc.SetBkMode(BackgroundMode::Opaque);
            const int32_t ascent = m_dc.GetTextMetrics().ascent;
            CSwfDefineFontTag font;
            std::vector<PathPoint> points;
            std::vector<uint8_t> types;
            for (char16_t c : units) {
                m_dc.BeginPath();
                m_dc.TextOut(0, -ascent, std::u16string_view(&c, 1));
                m_dc.CloseFigure();
                m_dc.EndPath();
                m_dc.GetPath(points, types);
                CAiPath outline;
                for (size_t i = kCellPoints; i < points.size() && i < types.size(); ++i) {
                    // The close flag shares the byte with the kind and would spoil the
                    // comparisons. Figures are closed instead at the next move and after the loop.
                    const uint8_t kind = types[i] & ~PathPointType::CloseFigure;
                    if (kind == PathPointType::MoveTo) {
                        outline.Close();
                        outline.MoveTo(points[i]);
                    } else if (kind == PathPointType::LineTo) {
                        outline.LineTo(points[i]);
                    } else if (kind == PathPointType::BezierTo && i + 2 < points.size()) {
                        outline.CubicTo(points[i], points[i + 1], points[i + 2]);
                        i += 2;
                    }
                }
                outline.Close();
                // Every character gets a glyph, an empty one without outline,
                // so that glyph i stays character i.
                auto glyph = std::make_unique<CSwfShape>();
                if (outline.HasPoints()) {
                    glyph->AddRecord(std::make_unique<CSwfStyleChangeRecord>(false, false, true, false, false, 0, 0, 0,
                                                                             1, 0, nullptr, nullptr));
                    for (auto& record : outline.Records()) glyph->AddRecord(std::move(record));
                }
                glyph->AddRecord(std::make_unique<CSwfEndShapeRecord>());
                font.AddGlyph(std::move(glyph));
            }
            m_dc.SetBkMode(BackgroundMode::Transparent);
            font.Write(m_tags);

            // Back from the em of 1024 to the run's own font, since the advances below are
            // measured with whatever font is selected.
            m_dc.SelectFont(run.font);
            CSwfDefineFontInfoTag info(run.font.FaceName().c_str(), font.GetCharacterId(), SwfFontEncoding::SmallText,
                                       false, false);
            for (char16_t c : units) info.AddCode(c);
            info.Write(m_tags);

            CTwipsRect bounds;
            bounds.Set(0, 0, textWidth, textHeight);
            CSwfDefineTextTag textTag(std::make_unique<CTwipsRect>(bounds), std::make_unique<CSwfMatrix>());
            const uint16_t height = static_cast<uint16_t>(std::min<int64_t>(std::abs(int64_t{run.font.height}), 0xFFFF));
            textTag.AddRecord(std::make_unique<CSwfTextStyleRecord>(
                true, true, false, false, font.GetCharacterId(), height,
                std::make_unique<CSwfColor>(run.fill.red, run.fill.green, run.fill.blue), 0, 0));
            // 300 glyphs go out as records of 127, 127 and 46. Only the first style record names
            // font, height and colour; the later ones leave them in force.
            for (size_t first = 0; first < units.size(); first += kMaxGlyphsPerRecord) {
                // A record holds at most 127 glyphs; the next one goes on from the pen.
                if (first > 0)
                    textTag.AddRecord(
                        std::make_unique<CSwfTextStyleRecord>(false, false, false, false, 0, 0, nullptr, 0, 0));
                auto glyphs = std::make_unique<CSwfGlyphRecord>();
                for (size_t i = first; i < std::min(units.size(), first + kMaxGlyphsPerRecord); ++i) {
                    // Advances are measured without the horizontal scale, which the placement
                    // matrix applies to the whole run.
                    const int32_t advance = m_dc.GetTextExtent(std::u16string_view(&units[i], 1)).cx;
                    glyphs->AddGlyph(static_cast<uint16_t>(i),
                                     static_cast<uint16_t>(std::clamp<int32_t>(advance, 0, 0x7FFF)));
                }
                textTag.AddRecord(std::move(glyphs));
            }
            textTag.Write(m_tags);

            const CDoubleMatrix& m = run.matrix;
            const double scale = run.horizontalScale;
            auto matrix = std::make_unique<CSwfMatrix>();
            // Matrix factors are 16.16 fixed point, so 1.0 is 65536. The scale stretches only the
            // x axis (a and b): a = 1 at 0.8 gives 52428. The pen needs no scaling here, as the
            // run widths already include it.
            matrix->Set(true, TruncToInt32(65536.0 * m.a * scale), TruncToInt32(65536.0 * m.d), true,
                        TruncToInt32(65536.0 * m.b * scale), TruncToInt32(65536.0 * m.c), TruncToInt32(m.e + px),
                        TruncToInt32(m.f + py));
            // Depths have 16 bits. A run past the last one is defined but not placed, and still
            // moves the pen.
            if (m_nextDepth <= 0xFFFF) {
                CSwfPlaceObject2Tag place(false, true, true, false, static_cast<uint16_t>(m_nextDepth++),
                                          textTag.GetCharacterId(), std::move(matrix), nullptr, 0, nullptr, 0);
                place.Write(m_tags);
            }
            px += run.width * m.a;
            py += run.width * m.b;
        }
    }
}
