// Text of the SVG converter: every character becomes its own font, text and
// placement, laid out along the converter's text pen.

#include <cmath>

#include "Tessel/core/values/truncate.h"
#include "Tessel/import/svg/svg_converter.h"
#include "Tessel/import/svg/svg_exception.h"
#include "Tessel/import/vector/cubic_split.h"
#include "Tessel/swf/writer/swf_text.h"
#include "platform/text.h"

namespace {

// Glyph outlines are taken at the em square of SWF fonts.
constexpr int kGlyphEm = 1024;

// Adds the list in twips, 20 to a user unit. A list of one value first drops what is still queued,
// a longer list goes behind it, and an empty one changes nothing.
void QueueLengths(std::deque<double>& queue, const std::vector<CSvgLength>& values, double reference)
{
    if (values.size() == 1)
        queue.clear();
    for (const CSvgLength& value : values)
        queue.push_back(20.0 * value.ToUserUnits(reference));
}

double TakeFront(std::deque<double>& queue)
{
    const double value = queue.front();
    queue.pop_front();
    return value;
}

// The glyph outline of the recorded path, from the figure points in em units.
std::unique_ptr<CSwfShape> GlyphShape(const std::vector<PathPoint>& points, const std::vector<uint8_t>& types)
{
    auto glyph = std::make_unique<CSwfShape>();
    glyph->AddRecord(std::make_unique<CSwfStyleChangeRecord>(false, false, true, false, false, 0, 0, 0, 1, 0, nullptr,
                                                             nullptr));
    // Edges are written as differences from pen, so pen must follow every record; start is kept
    // for closing the figure.
    PathPoint pen, start;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const uint8_t type = types[i] & ~PathPointType::CloseFigure;
        if (type == PathPointType::MoveTo) {
            glyph->AddRecord(std::make_unique<CSwfStyleChangeRecord>(false, false, false, false, true, points[i].x,
                                                                     points[i].y, 0, 0, 0, nullptr, nullptr));
            pen = start = points[i];
        } else if (type == PathPointType::LineTo) {
            glyph->AddRecord(std::make_unique<CSwfStraightEdgeRecord>(points[i].x - pen.x, points[i].y - pen.y));
            pen = points[i];
        } else if (type == PathPointType::BezierTo && i + 2 < points.size()) {
            // SWF has no cubic edges, so the curve becomes four quadratic ones. Each takes three
            // entries of out, with control and end as the second and third: entries 4 and 5 for
            // the second piece.
            const PathPoint in[4] = {pen, points[i], points[i + 1], points[i + 2]};
            PathPoint out[12];
            SplitCubicToQuads(in, out);
            for (int piece = 0; piece < 4; ++piece) {
                const PathPoint control = out[3 * piece + 1], end = out[3 * piece + 2];
                glyph->AddRecord(std::make_unique<CSwfCurvedEdgeRecord>(control.x - pen.x, control.y - pen.y,
                                                                         end.x - control.x, end.y - control.y));
                pen = end;
            }
            // Skips the other two points of the curve. The close test below then reads the mark of
            // the curve's last point, which is where pen stands.
            i += 2;
        }
        if ((types[i] & PathPointType::CloseFigure) && !(pen == start)) {
            glyph->AddRecord(std::make_unique<CSwfStraightEdgeRecord>(start.x - pen.x, start.y - pen.y));
            pen = start;
        }
    }
    glyph->AddRecord(std::make_unique<CSwfEndShapeRecord>());
    return glyph;
}

// The UTF-8 bytes of each character of the text, surrogate pairs whole;
// bytes that are not UTF-8 count as Windows-1252 characters.
std::vector<std::string> SplitCharacters(const std::string& text)
{
    const std::u16string units = AnsiToWideString(text);
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::size_t n = 1;
        // A high surrogate followed by a low one stays one character: D83D DE00 gives one string
        // of four UTF-8 bytes. A surrogate without its partner is passed on alone.
        if (units[i] >= 0xD800 && units[i] < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000)
            n = 2;
        characters.push_back(Utf16ToUtf8(std::u16string_view(units).substr(i, n)));
        i += n - 1;
    }
    return characters;
}

}  // namespace

LogFont CSvgConverter::MakeLogFont(const CSvgStyle& style) const
{
    LogFont font;
    double factor = 1.0;
    double height = 12.0;
    // Climbs from the style itself, multiplying factors until an absolute size ends the search:
    // 150% inside a size of 15 gives 22.5, cut to 22. With no absolute size on the way, the
    // factors apply to 12.
    for (const CSvgStyle* s = &style; s; s = s->GetParent()) {
        const auto* size = static_cast<const CSvgFontSize*>(s->GetOwn(SvgProperty::FontSize));
        if (!size)
            continue;
        if (size->IsRelative()) {
            factor *= size->GetFactor();
            continue;
        }
        height = size->GetSize().GetValue();
        break;
    }
    font.height = TruncToInt32(factor * height);
    const CSvgFontWeight* weight = style.FindAs<CSvgFontWeight>(SvgProperty::FontWeight);
    font.weight = weight ? weight->GetWeight() : 400;
    const CSvgKeywordProperty* italic = style.FindAs<CSvgKeywordProperty>(SvgProperty::FontStyle);
    font.italic = italic && italic->GetValue() == SvgFontItalic ? 1 : 0;
    font.charSet = 1;
    font.outPrecision = 2;
    if (const CSvgFontFamily* family = style.FindAs<CSvgFontFamily>(SvgProperty::FontFamily)) {
        CParseString face = family->GetFace();
        if (face.IsEmpty() && !family->GetFamilies().empty())
            face = family->GetFamilies().front();
        font.SetFaceName(face.Str());
    }
    return font;
}

// The queues and the pen are members, so nested texts and runs work on the same ones. A nested
// text clears all queues when it returns, so runs after it continue from the pen alone. The pen
// itself is not reset here.
void CSvgConverter::ConvertText(const CSvgText& text)
{
    const double width = RootWidth(), height = RootHeight();
    QueueLengths(m_xQueue, text.x, width);
    QueueLengths(m_yQueue, text.y, height);
    QueueLengths(m_dxQueue, text.dx, width);
    QueueLengths(m_dyQueue, text.dy, height);
    if (text.rotate.size() == 1)
        m_rotateQueue.clear();
    m_rotateQueue.insert(m_rotateQueue.end(), text.rotate.begin(), text.rotate.end());
    for (const auto& child : text.GetChildren()) {
        if (child->GetKind() == SvgKindTextRun)
            ConvertTextSpan(static_cast<const CSvgTextRun&>(*child));
        else if (child->GetKind() == SvgKindText)
            ConvertText(static_cast<const CSvgText&>(*child));
    }
    m_xQueue.clear();
    m_yQueue.clear();
    m_dxQueue.clear();
    m_dyQueue.clear();
    m_rotateQueue.clear();
}

void CSvgConverter::ConvertTextSpan(const CSvgTextRun& run)
{
    CDoubleMatrix transform;
    run.GetTransform(transform);
    for (const std::string& character : SplitCharacters(run.GetText().Str())) {
        // A character takes at most one value from each list. The absolute position is set before
        // the shift is added: x 200 and dx 40 give 240, while the other order would lose the 40.
        if (!m_xQueue.empty())
            m_penX = TakeFront(m_xQueue);
        if (!m_yQueue.empty())
            m_penY = TakeFront(m_yQueue);
        if (!m_dxQueue.empty())
            m_penX += TakeFront(m_dxQueue);
        if (!m_dyQueue.empty())
            m_penY += TakeFront(m_dyQueue);
        const double angle = m_rotateQueue.empty() ? 0.0 : TakeFront(m_rotateQueue);
        // The glyph is placed at the pen before its advance is added, so a following character
        // without a position of its own continues behind it.
        m_penX += ConvertGlyphs(character, m_penX, m_penY, run.GetStyle(), angle, transform);
    }
}

// Writes a one-glyph font, its code information, a text that uses it and the placement, and
// returns the advance in twips. SWF needs a character defined before it is used, so the tags must
// keep this order.
int CSvgConverter::ConvertGlyphs(const std::string& character, double penX, double penY, const CSvgStyle& style,
                                 double angle, const CDoubleMatrix& transform)
{
    std::string bytes = character;
    std::erase_if(bytes, [](char c) { return c == '\r' || c == '\n'; });
    // A line break has no glyph; a font without glyphs is no valid tag, so
    // it is left out altogether.
    if (bytes.empty())
        return 0;
    const std::u16string units = Utf8ToUtf16(bytes);
    const LogFont description = MakeLogFont(style);

    auto font = std::make_unique<CSwfDefineFontTag>();
    const uint16_t fontId = font->GetCharacterId();
    LogFont glyphFont = description;
    // A negative height asks for the em size, not the cell height. Only this copy changes;
    // description keeps the size the text is shown at.
    glyphFont.height = -kGlyphEm;
    m_dc.SelectFont(glyphFont);
    const TextMetrics metrics = m_dc.GetTextMetrics();
    m_dc.BeginPath();
    // Text is drawn from the top of its cell, so raising it by the ascent puts the baseline at y
    // 0, the glyph's origin.
    m_dc.TextOut(0, -metrics.ascent, units);
    m_dc.CloseFigure();
    m_dc.EndPath();
    std::vector<PathPoint> points;
    std::vector<uint8_t> types;
    m_dc.GetPath(points, types);
    // A character without outline points (a space) gets an empty glyph, so
    // the text never names a glyph the font lacks.
    font->AddGlyph(GlyphShape(points, types));
    // Advances are measured at the em of the outlines and scaled to the
    // character height the text is shown at.
    const double advanceEm = m_dc.GetTextExtent(units).cx;
    font->Write(m_tags);

    const double size = description.height;
    // Converts em units to twips: an advance of 512 at size 12 is 20 * 512 * 12 / 1024 = 120.
    const int advance = TruncToInt32(20.0 * advanceEm * size / kGlyphEm);
    CSwfDefineFontInfoTag info(description.FaceName().c_str(), fontId, SwfFontEncoding::Ansi, false, false);
    info.AddCode(units.front());
    info.Write(m_tags);

    auto glyphs = std::make_unique<CSwfGlyphRecord>();
    glyphs->AddGlyph(0, static_cast<uint16_t>(std::clamp(advance, 0, 65535)));
    const CSvgPaint* fill = style.FindAs<CSvgPaint>(SvgProperty::Fill);
    const SvgColorRef color = fill ? fill->GetColor() : 0;
    auto bounds = std::make_unique<CTwipsRect>(m_frame);
    CSwfDefineTextTag text(std::move(bounds), std::make_unique<CSwfMatrix>());
    // The text height is a 16-bit number of twips: size 12 gives 240, and sizes above 3276 are
    // held at 65535.
    text.AddRecord(std::make_unique<CSwfTextStyleRecord>(
        true, true, false, false, fontId, static_cast<uint16_t>(std::clamp(TruncToInt32(20.0 * size), 0, 65535)),
        std::make_unique<CSwfColor>(SvgRed(color), SvgGreen(color), SvgBlue(color)), 0, 0));
    text.AddRecord(std::move(glyphs));
    const uint16_t textId = text.GetCharacterId();
    text.Write(m_tags);

    // The pen position enters only through this matrix, not through the text tag. Rotating about
    // the pen turns the glyph in place, and the run's transform is combined afterwards.
    CDoubleMatrix placement(1.0, 0.0, 0.0, 1.0, penX, penY);
    placement.RotateAbout(angle, penX, penY);
    placement.Multiply(placement, transform);
    PlaceCharacter(textId, placement);
    return advance;
}
