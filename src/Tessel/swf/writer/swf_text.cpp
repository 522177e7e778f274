/*
 * Lays out static text, editable text fields and fonts as SWF tags. Static text takes two passes:
 * the records are first asked how wide their glyph indices and advances are, then all are written
 * with the largest widths. The font tags write their glyph shapes aside first, because the offset
 * table in front of the shapes depends on where each one starts. Text refers to glyphs by
 * position, so the order in which glyphs are added to a font matters.
 */
#include "Tessel/swf/writer/swf_text.h"

#include <algorithm>

namespace {

void Emit(CSwfStream& stream, uint16_t code, CSwfStream& body) {
    stream.WriteTag(code, static_cast<uint32_t>(body.GetSize()), &body);
}

uint32_t Bit(bool flag) { return flag ? 1 : 0; }

// A font name as the font tags store it: a length byte and the bytes.
void WriteFontName(CSwfStream& stream, const CSwfString& name) {
    // The length byte holds at most 255, so a name of 300 bytes is cut to 255. With the length in
    // front, no zero byte is needed at the end.
    constexpr std::size_t kMaxNameBytes = 255;
    CSwfString shortened(name.substr(0, kMaxNameBytes));
    stream.WriteByte(static_cast<uint32_t>(shortened.size()));
    shortened.Write(stream, false);
}

}  // namespace

CSwfTextStyleRecord::CSwfTextStyleRecord(bool hasFont, bool hasColor, bool hasXOffset, bool hasYOffset,
                                         uint16_t fontId, uint16_t textHeight, std::unique_ptr<CSwfColor> color,
                                         int16_t xOffset, int16_t yOffset)
    : m_hasFont(hasFont),
      m_hasColor(hasColor),
      m_hasXOffset(hasXOffset),
      m_hasYOffset(hasYOffset),
      m_fontId(fontId),
      m_textHeight(textHeight),
      m_color(std::move(color)),
      m_xOffset(xOffset),
      m_yOffset(yOffset) {
    // These records go into a DefineText2 tag, whose colours have four bytes; without alpha the
    // fields after the colour would shift.
    if (m_color) m_color->hasAlpha = true;
}

// The two widths go unused, as a style change holds no glyph entries. The flush completes a
// preceding glyph record that stopped inside a byte.
void CSwfTextStyleRecord::Write(CSwfStream& stream, int, int) {
    stream.FlushBits();
    stream.WriteBits(1, 1);  // TextRecordType
    stream.WriteBits(0, 3);
    stream.WriteBits(Bit(m_hasFont), 1);
    stream.WriteBits(Bit(m_hasColor && m_color), 1);
    // The Y flag precedes the X flag, but the X offset is written before the Y offset. The text
    // height comes last although it depends on the font flag.
    stream.WriteBits(Bit(m_hasYOffset), 1);
    stream.WriteBits(Bit(m_hasXOffset), 1);
    if (m_hasFont) stream.WriteUI16(m_fontId);
    if (m_hasColor && m_color) m_color->Write(stream);
    if (m_hasXOffset) stream.WriteUI16(static_cast<uint16_t>(m_xOffset));
    if (m_hasYOffset) stream.WriteUI16(static_cast<uint16_t>(m_yOffset));
    if (m_hasFont) stream.WriteUI16(m_textHeight);
}

// Advances are signed fields, so each gets a sign bit: 300 has 9 significant bits and needs 10.
// Without entries the result is 0, which leaves the tag's maximum alone.
int CSwfGlyphRecord::GetAdvanceBits() const {
    int bits = 0;
    for (const Entry& e : m_entries) bits = std::max(bits, CountBits(e.advance, 1));
    return bits;
}

int CSwfGlyphRecord::GetGlyphBits() const {
    int bits = 0;
    for (const Entry& e : m_entries) bits = std::max(bits, CountBits(e.glyphIndex, 1));
    return bits;
}

// The 7-bit count allows at most 127 entries, so a longer run must be split over several records.
// An empty record would be a single zero byte, the same as the tag's end mark, so at least one
// entry is required.
void CSwfGlyphRecord::Write(CSwfStream& stream, int glyphBits, int advanceBits) {
    stream.FlushBits();
    stream.WriteBits(0, 1);  // TextRecordType
    stream.WriteBits(static_cast<uint32_t>(m_entries.size()), 7);
    for (const Entry& e : m_entries) {
        stream.WriteBits(e.glyphIndex, glyphBits);
        stream.WriteBits(e.advance, advanceBits);
    }
}

CSwfDefineTextTag::CSwfDefineTextTag(std::unique_ptr<CTwipsRect> bounds, std::unique_ptr<CSwfMatrix> matrix)
    : CSwfCharacterTag(NextCharacterId()), m_bounds(std::move(bounds)), m_matrix(std::move(matrix)) {}

void CSwfDefineTextTag::Write(CSwfStream& stream) {
    CSwfStream body;
    body.WriteUI16(m_id);
    WriteSwf(*m_bounds, body);
    if (m_matrix) {
        m_matrix->Write(body);
    } else {
        CSwfMatrix().Write(body);
    }
    // The tag stores one pair of widths for all its records, so both must be known before the
    // first record is written. If one record needs 5 glyph bits and another 9, both are written
    // with 9.
    int glyphBits = 0, advanceBits = 0;
    for (auto& record : m_records) {
        glyphBits = std::max(glyphBits, record->GetGlyphBits());
        advanceBits = std::max(advanceBits, record->GetAdvanceBits());
    }
    body.WriteByte(static_cast<uint32_t>(glyphBits));
    body.WriteByte(static_cast<uint32_t>(advanceBits));
    for (auto& record : m_records) record->Write(body, glyphBits, advanceBits);
    // The last glyph record may stop inside a byte, and the end mark must be a whole one.
    body.FlushBits();
    body.WriteByte(0);  // EndOfRecordsFlag
    Emit(stream, kSwfDefineText2, body);
}

CSwfDefineEditTextTag::CSwfDefineEditTextTag(
    std::unique_ptr<CTwipsRect> bounds, bool hasFont, bool hasMaxLength, bool hasTextColor, bool readOnly,
    bool password, bool multiline, bool wordWrap, bool hasText, bool useOutlines, bool html, bool border,
    bool noSelect, bool hasLayout, bool autoSize, uint16_t fontId, uint16_t fontHeight,
    std::unique_ptr<CSwfColor> color, uint16_t maxLength, uint8_t align, uint16_t leftMargin, uint16_t rightMargin,
    uint16_t indent, uint16_t leading, std::unique_ptr<CSwfString> variableName,
    std::unique_ptr<CSwfString> initialText)
    : CSwfCharacterTag(NextCharacterId()),
      m_bounds(std::move(bounds)),
      m_hasFont(hasFont),
      m_hasMaxLength(hasMaxLength),
      m_hasTextColor(hasTextColor),
      m_readOnly(readOnly),
      m_password(password),
      m_multiline(multiline),
      m_wordWrap(wordWrap),
      m_hasText(hasText),
      m_useOutlines(useOutlines),
      m_html(html),
      m_border(border),
      m_noSelect(noSelect),
      m_hasLayout(hasLayout),
      m_autoSize(autoSize),
      m_fontId(fontId),
      m_fontHeight(fontHeight),
      m_color(std::move(color)),
      m_maxLength(maxLength),
      m_align(align),
      m_leftMargin(leftMargin),
      m_rightMargin(rightMargin),
      m_indent(indent),
      m_leading(leading),
      m_variableName(std::move(variableName)),
      m_initialText(std::move(initialText)) {
    if (m_color) m_color->hasAlpha = true;
}

void CSwfDefineEditTextTag::Write(CSwfStream& stream) {
    // A colour flag without a colour would desynchronise the record.
    const bool hasTextColor = m_hasTextColor && m_color;
    CSwfStream body;
    body.WriteUI16(m_id);
    WriteSwf(*m_bounds, body);
    // Sixteen flags fill two bytes in the format's order. The two constant zeros hold their
    // places; dropping one would shift the flags after it.
    for (bool flag : {m_hasText, m_wordWrap, m_multiline, m_password, m_readOnly, hasTextColor, m_hasMaxLength,
                      m_hasFont, false, m_autoSize, m_hasLayout, m_noSelect, m_border, false, m_html, m_useOutlines})
        body.WriteBits(Bit(flag), 1);
    if (m_hasFont) {
        body.WriteUI16(m_fontId);
        body.WriteUI16(m_fontHeight);
    }
    if (hasTextColor) m_color->Write(body);
    if (m_hasMaxLength) body.WriteUI16(m_maxLength);
    if (m_hasLayout) {
        body.WriteByte(m_align);
        body.WriteUI16(m_leftMargin);
        body.WriteUI16(m_rightMargin);
        body.WriteUI16(m_indent);
        body.WriteUI16(m_leading);
    }
    // No flag covers the variable name, so a reader expects a string here in any case and a
    // missing name becomes an empty one.
    if (m_variableName) {
        m_variableName->Write(body, true);
    } else {
        body.WriteByte(0);
    }
    if (m_hasText) {
        if (m_initialText) {
            m_initialText->Write(body, true);
        } else {
            body.WriteByte(0);
        }
    }
    Emit(stream, kSwfDefineEditText, body);
}

CSwfDefineFontTag::CSwfDefineFontTag() : CSwfCharacterTag(NextCharacterId()) {}

void CSwfDefineFontTag::AddGlyph(std::unique_ptr<CSwfShape> glyph) {
    // Glyph outlines use one fill style and no line style, so these widths replace whatever the
    // shape had.
    glyph->numFillBits = 1;
    glyph->numLineBits = 0;
    m_glyphs.push_back(std::move(glyph));
}

void CSwfDefineFontTag::Write(CSwfStream& stream) {
    CSwfStream glyphs;
    std::vector<int32_t> starts;
    for (auto& glyph : m_glyphs) {
        starts.push_back(glyphs.GetSize());
        glyph->Write(glyphs);
        // Padding makes the next shape start on a whole byte. It also completes the last byte,
        // which GetSize would otherwise leave out of the next start.
        glyphs.FlushBits();
    }
    // Offsets count from the start of the offset table, which takes two bytes a glyph. Three
    // shapes of 10, 12 and 8 bytes start at 0, 10 and 22, and with a base of 6 the offsets are 6,
    // 16 and 28. They must stay within 65535 to fit their fields.
    const auto base = static_cast<int32_t>(2 * m_glyphs.size());
    CSwfStream body;
    body.WriteUI16(m_id);
    for (int32_t start : starts) body.WriteUI16(static_cast<uint32_t>(base + start));
    body.Append(glyphs);
    Emit(stream, kSwfDefineFont, body);
}

CSwfDefineFontInfoTag::CSwfDefineFontInfoTag(const char* name, uint16_t fontId, uint16_t encoding, bool italic,
                                             bool bold)
    : CSwfCharacterTag(0), m_name(name), m_fontId(fontId), m_encoding(encoding), m_italic(italic), m_bold(bold) {}

void CSwfDefineFontInfoTag::Write(CSwfStream& stream) {
    // One code above 255 makes the whole table two bytes wide: 65 and 8364 then take four bytes
    // together.
    const bool wideCodes = std::any_of(m_codes.begin(), m_codes.end(), [](uint16_t c) { return c > 255; });
    CSwfStream body;
    body.WriteUI16(m_fontId);
    WriteFontName(body, m_name);
    body.WriteBits(0, 2);  // FontFlagsReserved
    body.WriteBits(Bit(m_encoding == SwfFontEncoding::SmallText), 1);
    body.WriteBits(Bit(m_encoding == SwfFontEncoding::ShiftJis), 1);
    body.WriteBits(Bit(m_encoding == SwfFontEncoding::Ansi), 1);
    body.WriteBits(Bit(m_italic), 1);
    body.WriteBits(Bit(m_bold), 1);
    body.WriteBits(Bit(wideCodes), 1);
    for (uint16_t code : m_codes) {
        if (wideCodes) {
            body.WriteUI16(code);
        } else {
            body.WriteByte(code);
        }
    }
    // The codes are used up here, so the tag gives its code table to one Write only.
    m_codes.clear();
    Emit(stream, kSwfDefineFontInfo, body);
}

CSwfDefineFont2Tag::CSwfDefineFont2Tag(const char* name, uint16_t encoding, bool italic, bool bold, int16_t ascent,
                                       int16_t descent, int16_t leading, uint8_t languageCode)
    : CSwfCharacterTag(NextCharacterId()),
      m_name(name),
      m_encoding(encoding),
      m_italic(italic),
      m_bold(bold),
      m_ascent(ascent),
      m_descent(descent),
      m_leading(leading),
      m_languageCode(languageCode) {}

void CSwfDefineFont2Tag::AddGlyph(std::unique_ptr<CSwfShape> glyph, uint16_t code, int16_t advance,
                                  std::unique_ptr<CTwipsRect> bounds) {
    glyph->numFillBits = 1;
    glyph->numLineBits = 0;
    m_glyphs.push_back({std::move(glyph), code, advance, std::move(bounds)});
}

void CSwfDefineFont2Tag::Write(CSwfStream& stream) {
    const bool wideCodes =
        std::any_of(m_glyphs.begin(), m_glyphs.end(), [](const Glyph& g) { return g.code > 255; });
    CSwfStream glyphs;
    std::vector<uint32_t> starts;
    for (auto& glyph : m_glyphs) {
        starts.push_back(static_cast<uint32_t>(glyphs.GetSize()));
        glyph.shape->Write(glyphs);
        glyphs.FlushBits();
    }
    const auto n = static_cast<uint32_t>(m_glyphs.size());
    const auto glyphBytes = static_cast<uint32_t>(glyphs.GetSize());
    // The largest offset is the CodeTableOffset; it decides the offset width.
    const bool wideOffsets = 2 * n + 2 + glyphBytes > 0xFFFF;
    // The table has one entry a glyph and one more for the CodeTableOffset. With 100 glyphs and
    // 65000 shape bytes the sum above is 200 + 2 + 65000 = 65202, so offsets take two bytes and
    // base is 202. With 65400 shape bytes it is 65602, so they take four and base is 404.
    const uint32_t base = wideOffsets ? 4 * n + 4 : 2 * n + 2;

    CSwfStream body;
    body.WriteUI16(m_id);
    body.WriteBits(1, 1);  // FontFlagsHasLayout
    // ShiftJis comes before SmallText here, the reverse of the font info tag.
    body.WriteBits(Bit(m_encoding == SwfFontEncoding::ShiftJis), 1);
    body.WriteBits(Bit(m_encoding == SwfFontEncoding::SmallText), 1);
    body.WriteBits(Bit(m_encoding == SwfFontEncoding::Ansi), 1);
    body.WriteBits(Bit(wideOffsets), 1);
    body.WriteBits(Bit(wideCodes), 1);
    body.WriteBits(Bit(m_italic), 1);
    body.WriteBits(Bit(m_bold), 1);
    body.WriteByte(m_languageCode);
    WriteFontName(body, m_name);
    body.WriteUI16(n);
    auto writeOffset = [&](uint32_t offset) {
        if (wideOffsets) {
            body.WriteUI32(offset);
        } else {
            body.WriteUI16(offset);
        }
    };
    for (uint32_t start : starts) writeOffset(base + start);
    writeOffset(base + glyphBytes);  // CodeTableOffset
    body.Append(glyphs);
    for (auto& glyph : m_glyphs) {
        if (wideCodes) {
            body.WriteUI16(glyph.code);
        } else {
            body.WriteByte(glyph.code);
        }
    }
    body.WriteUI16(static_cast<uint16_t>(m_ascent));
    body.WriteUI16(static_cast<uint16_t>(m_descent));
    body.WriteUI16(static_cast<uint16_t>(m_leading));
    for (auto& glyph : m_glyphs) body.WriteUI16(static_cast<uint16_t>(glyph.advance));
    // The layout flag above promises a rectangle for each glyph, so one without bounds still gets
    // a default rectangle.
    for (auto& glyph : m_glyphs) {
        if (glyph.bounds) {
            WriteSwf(*glyph.bounds, body);
        } else {
            WriteSwf(CTwipsRect{}, body);
        }
    }
    body.WriteUI16(0);  // KerningCount
    Emit(stream, kSwfDefineFont2, body);
}
