#pragma once
// Text and font tags: DefineText2 with its text records, DefineEditText,
// DefineFont with DefineFontInfo, and DefineFont2. Glyph outlines are
// SHAPE records whose index widths the font tags set to 1 and 0.
//
// Callers keep to the format's limits: at most 127 glyphs per glyph record,
// names of at most 255 bytes, at least one glyph in a DefineFont.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/swf/writer/swf_shape.h"
#include "Tessel/swf/writer/swf_tags.h"

class CSwfTextRecord {
public:
    virtual int GetAdvanceBits() const = 0;
    virtual int GetGlyphBits() const = 0;
    virtual ~CSwfTextRecord() = default;
    virtual void Write(CSwfStream& stream, int glyphBits, int advanceBits) = 0;
};

// A style change inside DefineText2; the colour is always written as RGBA.
class CSwfTextStyleRecord : public CSwfTextRecord {
public:
    CSwfTextStyleRecord(bool hasFont, bool hasColor, bool hasXOffset, bool hasYOffset, uint16_t fontId,
                        uint16_t textHeight, std::unique_ptr<CSwfColor> color, int16_t xOffset, int16_t yOffset);
    int GetAdvanceBits() const override { return 0; }
    int GetGlyphBits() const override { return 0; }
    void Write(CSwfStream& stream, int glyphBits, int advanceBits) override;

private:
    bool m_hasFont, m_hasColor, m_hasXOffset, m_hasYOffset;
    uint16_t m_fontId, m_textHeight;
    std::unique_ptr<CSwfColor> m_color;
    int16_t m_xOffset, m_yOffset;
};

// A run of glyphs with their advances.
class CSwfGlyphRecord : public CSwfTextRecord {
public:
    void AddGlyph(uint16_t glyphIndex, uint16_t advance) { m_entries.push_back({glyphIndex, advance}); }
    int GetAdvanceBits() const override;
    int GetGlyphBits() const override;
    void Write(CSwfStream& stream, int glyphBits, int advanceBits) override;

private:
    struct Entry {
        uint16_t glyphIndex, advance;
    };
    std::vector<Entry> m_entries;
};

// DefineText2.
class CSwfDefineTextTag : public CSwfCharacterTag {
public:
    CSwfDefineTextTag(std::unique_ptr<CTwipsRect> bounds, std::unique_ptr<CSwfMatrix> matrix);
    void AddRecord(std::unique_ptr<CSwfTextRecord> record) { m_records.push_back(std::move(record)); }
    void Write(CSwfStream& stream) override;

private:
    std::unique_ptr<CTwipsRect> m_bounds;
    std::unique_ptr<CSwfMatrix> m_matrix;
    std::vector<std::unique_ptr<CSwfTextRecord>> m_records;
};

class CSwfDefineEditTextTag : public CSwfCharacterTag {
public:
    CSwfDefineEditTextTag(std::unique_ptr<CTwipsRect> bounds, bool hasFont, bool hasMaxLength, bool hasTextColor,
                          bool readOnly, bool password, bool multiline, bool wordWrap, bool hasText, bool useOutlines,
                          bool html, bool border, bool noSelect, bool hasLayout, bool autoSize, uint16_t fontId,
                          uint16_t fontHeight, std::unique_ptr<CSwfColor> color, uint16_t maxLength, uint8_t align,
                          uint16_t leftMargin, uint16_t rightMargin, uint16_t indent, uint16_t leading,
                          std::unique_ptr<CSwfString> variableName, std::unique_ptr<CSwfString> initialText);
    void Write(CSwfStream& stream) override;

private:
    std::unique_ptr<CTwipsRect> m_bounds;
    bool m_hasFont, m_hasMaxLength, m_hasTextColor, m_readOnly, m_password, m_multiline, m_wordWrap, m_hasText,
        m_useOutlines, m_html, m_border, m_noSelect, m_hasLayout, m_autoSize;
    uint16_t m_fontId, m_fontHeight;
    std::unique_ptr<CSwfColor> m_color;
    uint16_t m_maxLength;
    uint8_t m_align;
    uint16_t m_leftMargin, m_rightMargin, m_indent, m_leading;
    std::unique_ptr<CSwfString> m_variableName, m_initialText;
};

// DefineFont: glyph outlines behind an offset table.
class CSwfDefineFontTag : public CSwfCharacterTag {
public:
    CSwfDefineFontTag();
    void AddGlyph(std::unique_ptr<CSwfShape> glyph);
    void Write(CSwfStream& stream) override;

private:
    std::vector<std::unique_ptr<CSwfShape>> m_glyphs;
};

// Encoding kinds of the font tags.
namespace SwfFontEncoding {
constexpr uint16_t ShiftJis = 1;
constexpr uint16_t SmallText = 2;
constexpr uint16_t Ansi = 3;
}  // namespace SwfFontEncoding

// DefineFontInfo: name, flags and one code per glyph of a DefineFont.
// Writing empties the code list, so it can be written once.
class CSwfDefineFontInfoTag : public CSwfCharacterTag {
public:
    CSwfDefineFontInfoTag(const char* name, uint16_t fontId, uint16_t encoding, bool italic, bool bold);
    void AddCode(uint16_t code) { m_codes.push_back(code); }
    void Write(CSwfStream& stream) override;

private:
    CSwfString m_name;
    uint16_t m_fontId, m_encoding;
    bool m_italic, m_bold;
    std::vector<uint16_t> m_codes;
};

// DefineFont2 with layout; its kerning table is always empty.
class CSwfDefineFont2Tag : public CSwfCharacterTag {
public:
    CSwfDefineFont2Tag(const char* name, uint16_t encoding, bool italic, bool bold, int16_t ascent, int16_t descent,
                       int16_t leading, uint8_t languageCode);
    void AddGlyph(std::unique_ptr<CSwfShape> glyph, uint16_t code, int16_t advance, std::unique_ptr<CTwipsRect> bounds);
    void Write(CSwfStream& stream) override;

private:
    struct Glyph {
        std::unique_ptr<CSwfShape> shape;
        uint16_t code;
        int16_t advance;
        std::unique_ptr<CTwipsRect> bounds;
    };
    CSwfString m_name;
    uint16_t m_encoding;
    bool m_italic, m_bold;
    int16_t m_ascent, m_descent, m_leading;
    uint8_t m_languageCode;
    std::vector<Glyph> m_glyphs;
};
