#pragma once
// The text element: a static text drawn with embedded glyph outlines, or an
// edit text (a dynamic or input field). Each character has its own font,
// colour, height and position.

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Tessel/core/values/rgba.h"
#include "Tessel/model/elements/element.h"

class CFontElement;

// SWF DefineEditText settings. Flags: first byte in the low 8 bits.
class CEditTextRecord {
public:
    enum Flag : std::uint16_t {
        kHasText = 0x0080, kWordWrap = 0x0040, kMultiline = 0x0020, kPassword = 0x0010, kReadOnly = 0x0008,
        kHasTextColor = 0x0004, kHasMaxLength = 0x0002, kHasFont = 0x0001,
        kAutoSize = 0x4000, kHasLayout = 0x2000, kNoSelect = 0x1000, kBorder = 0x0800, kHtml = 0x0200,
        kUseOutlines = 0x0100,
    };
    virtual ~CEditTextRecord() = default;

    bool Get(std::uint16_t flag) const { return (flags & flag) != 0; }
    void Set(std::uint16_t flag, bool on) { flags = on ? std::uint16_t(flags | flag) : std::uint16_t(flags & ~flag); }
    bool HasText() const { return Get(kHasText); }
    void SetHasText(bool on) { Set(kHasText, on); }
    bool IsWordWrap() const { return Get(kWordWrap); }
    void SetWordWrap(bool on) { Set(kWordWrap, on); }
    bool IsMultiline() const { return Get(kMultiline); }
    void SetMultiline(bool on) { Set(kMultiline, on); }
    bool IsPassword() const { return Get(kPassword); }
    void SetPassword(bool on) { Set(kPassword, on); }
    bool IsReadOnly() const { return Get(kReadOnly); }
    void SetReadOnly(bool on) { Set(kReadOnly, on); }
    bool HasTextColor() const { return Get(kHasTextColor); }
    void SetHasTextColor(bool on) { Set(kHasTextColor, on); }
    bool HasMaxLength() const { return Get(kHasMaxLength); }
    void SetHasMaxLength(bool on) { Set(kHasMaxLength, on); }
    bool HasFont() const { return Get(kHasFont); }
    void SetHasFont(bool on) { Set(kHasFont, on); }
    bool IsAutoSize() const { return Get(kAutoSize); }
    bool HasLayout() const { return Get(kHasLayout); }
    void SetHasLayout(bool on) { Set(kHasLayout, on); }
    bool IsSelectable() const { return !Get(kNoSelect); }
    void SetSelectable(bool on) { Set(kNoSelect, !on); }
    bool HasBorder() const { return Get(kBorder); }
    void SetBorder(bool on) { Set(kBorder, on); }
    bool IsHtml() const { return Get(kHtml); }
    void SetHtml(bool on) { Set(kHtml, on); }
    bool UsesOutlines() const { return Get(kUseOutlines); }

    std::uint16_t flags = kReadOnly;
    CFontElement* font = nullptr;  // not owned
    std::uint16_t height = 0;
    CRGBA color;
    std::uint16_t maxLength = 0;
    std::uint8_t align = 0;  // 0 left, 1 right, 2 centre, 3 justify
    std::uint16_t leftMargin = 0, rightMargin = 0, indent = 0, leading = 0;
    std::u16string variableName;
    std::u16string initialText;
};

// Record: int32 spare, colour, int16 height, int32 x, int32 y, font
// reference, int32 spare, int16 code.
class CTextChar {
public:
    virtual ~CTextChar() = default;
    virtual CByteWriter& Save(CByteWriter& writer) const;
    // Codes above 255 of formats up to 2.2 are double-byte ANSI characters.
    virtual void Load(CByteReader& reader);

    std::int32_t spareA = 0;
    CRGBA color;
    std::uint16_t height = 0;
    std::int32_t x = 0, y = 0;
    CFontElement* font = nullptr;  // not owned
    std::int32_t spareB = 0;
    std::uint16_t code = 0;
};

// Characters to embed: rows of the embed range table and single codes.
class CEmbedCharSet {
public:
    static constexpr int kRowCount = 25;
    virtual ~CEmbedCharSet() = default;
    // Every code of every selected row, then every extra character.
    void CollectChars(std::set<std::uint16_t>& out) const;

    std::set<std::uint16_t> ranges;
    std::vector<std::uint16_t> extraChars;
};

// Record after the CElement part (format versions above 1.61): int32 kind;
// for an edit text its settings (int16 flags, bool font present, the font
// reference, int16 height, colour, int16 max length, byte align, int16
// margins, indent and leading, wide strings variable name and initial text);
// uint32 count and the characters; bool no glyph embedding; uint32 count and
// int16 embed rows; uint32 count and int16 extra characters. Up to 1.61 the
// record ends after the characters.
class CTextElement : public CElement {
public:
    CTextElement();
    ~CTextElement() override;

    CByteWriter& Save(CByteWriter& writer) const override;
    void Load(CByteReader& reader) override;
    int CopyTo(CElement* target) const override;
    std::unique_ptr<CElement> Clone() const override;
    // Codes the text needs embedded; nothing here (rich texts add theirs).
    virtual void CollectTextChars(std::set<std::uint16_t>& out) const;

    void AddRun(std::uint16_t code, CFontElement* font, const CRGBA& color, std::int32_t x, std::int32_t y,
                std::uint16_t height, std::int32_t spareB);
    void ClearRuns();
    void EnsureGlyphs();
    // Reads a DefineText (11), DefineText2 (33) or DefineEditText (37) body
    // from the raw data, by the source tag code.
    void ReadSwf(bool utf8Strings);
    void ReadCsmTextSettings(const std::uint8_t* data, std::int32_t length);

    std::int32_t textKind = 1;  // 1 static, 2 edit text
    CMatrix textMatrix;
    std::list<std::unique_ptr<CTextChar>> chars;
    CEditTextRecord editText;
    // Font state of ReadSwf; the library's "Arial" once reading starts.
    CFontElement* currentFont = nullptr;
    CRGBA currentColor;
    std::int32_t currentHeight = 12;
    std::int32_t currentX = 0, currentY = 0;
    std::unique_ptr<CEmbedCharSet> embedChars;
    bool noGlyphEmbedding = false;
    std::uint8_t antiAliasMode = 0;
    float thickness = 0.0f;
    float sharpness = 0.0f;

private:
    void ReadTextRecords(bool withAlpha);
    std::u16string ReadSwfString(bool utf8Strings);
};
