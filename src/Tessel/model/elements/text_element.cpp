/*
 * Keeps static and edit texts, writes and reads their document records, and builds them from SWF
 * tag bodies. ReadSwf branches on the source tag code: a static text becomes one CTextChar per
 * glyph by way of ReadTextRecords and AddRun, while an edit text fills editText. Font, colour,
 * height and pen position live in members because a text record gives only what changes from the
 * one before. Fonts are not owned; those named by id are looked up in the serialization context's
 * current library, with Arial as the fallback. Save and Load must keep the same field order.
 */
#include "Tessel/model/elements/text_element.h"

#include <algorithm>
#include <cstring>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/elements/element_ref.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/load_checks.h"
#include "Tessel/model/elements/serialize_context.h"
#include "platform/text.h"

namespace {

constexpr std::uint16_t kDefineText = 11;
constexpr std::uint16_t kDefineText2 = 33;
constexpr std::uint16_t kDefineEditText = 37;
constexpr char kDefaultFace[] = "Arial";
// The smallest character record: every fixed field and an empty font reference.
constexpr std::size_t kMinCharRecord = 4 + 4 + 2 + 4 + 4 + (4 + 3) + 4 + 2;

// Both ends belong to the range.
struct CodeRange {
    std::uint16_t first, last;
};

// The embed rows; the long East Asian rows 5, 6, 7, 9, 12 and 13 are not
// held here and select nothing.
const std::vector<CodeRange>& EmbedRow(int row) {
    // Shared by the rows built through with; it has to stand before kRows, whose initialiser reads
    // it.
    static const std::vector<CodeRange> kGeneralPunctuation = {{0x2000, 0x206F}, {0x20A0, 0x20CF}, {0x2100, 0x2183}};
    auto with = [](std::vector<CodeRange> ranges, bool punctuation) {
        if (punctuation) ranges.insert(ranges.end(), kGeneralPunctuation.begin(), kGeneralPunctuation.end());
        return ranges;
    };
    // The position in this table is the row number that documents store, so rows must keep their
    // order, and the empty ones hold the places of those after them.
    static const std::vector<CodeRange> kRows[CEmbedCharSet::kRowCount] = {
        {{0x41, 0x5A}},
        {{0x61, 0x7A}},
        {{0x2E, 0x2E}, {0x30, 0x39}},
        {{0x20, 0x2F}, {0x3A, 0x60}, {0x7B, 0x7E}, {0x2C6, 0x2C6}, {0x2DC, 0x2DC}, {0x2013, 0x2014},
         {0x2018, 0x201A}, {0x201C, 0x201E}, {0x2020, 0x2022}, {0x2026, 0x2026}, {0x2030, 0x2030},
         {0x2039, 0x203A}, {0x20AC, 0x20AC}, {0x2122, 0x2122}},
        {{0x20, 0x7E}},
        {},
        {},
        {},
        {{0xB7, 0xB7}, {0x2014, 0x2014}, {0x2018, 0x2019}, {0x201C, 0x201D}, {0x2026, 0x2026}, {0x3000, 0x303F},
         {0x3105, 0x312C}, {0x31A0, 0x31BF}, {0x4E00, 0x9FAF}, {0xF900, 0xFAFF}, {0xFF01, 0xFF60}, {0xFFE5, 0xFFE5}},
        {},
        {{0x20, 0x7E}, {0x1100, 0x11F9}, {0x3000, 0x303F}, {0x3131, 0x318E}, {0x327F, 0x327F}, {0xAC00, 0xD7A3},
         {0xFF01, 0xFF60}},
        {{0x3000, 0x303F}, {0x3041, 0x30FF}, {0xFF61, 0xFF9F}},
        {},
        {},
        {{0x0E01, 0x0E5B}},
        {{0x0900, 0x097F}},
        with({{0xA1, 0xFF}}, true),
        with({{0x100, 0x1FF}}, true),
        with({{0x180, 0x24F}}, true),
        with({{0x1E00, 0x1EFF}}, true),
        with({{0x374, 0x3F2}, {0x1F00, 0x1FFE}}, true),
        with({{0x400, 0x4CE}}, true),
        {{0x530, 0x58F}, {0xFB13, 0xFB17}},
        {{0x600, 0x6FF}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF}},
        with({{0x5B0, 0x5FF}, {0xFB1D, 0xFB4F}}, true),
    };
    static const std::vector<CodeRange> kNone;
    // Row numbers come unchecked from loaded records, so one outside the table selects nothing
    // instead of reading past it.
    return row >= 0 && row < CEmbedCharSet::kRowCount ? kRows[row] : kNone;
}

// Null when the context has no current library, so callers must allow for a text without a font.
CFontElement* DefaultFont() {
    CLibrary* library = CSerializeContext::Instance()->GetCurrentLibrary();
    return library ? library->FindOrCreateFont(kDefaultFace, false, false) : nullptr;
}

// An unknown id, or one that belongs to another kind of element, gives the default font.
CFontElement* FontById(std::uint16_t id) {
    CLibrary* library = CSerializeContext::Instance()->GetCurrentLibrary();
    CElement* element = library ? library->FindByCharacterId(id) : nullptr;
    if (element && element->IsKindOf(ElementType::kFont))
        if (auto* font = dynamic_cast<CFontElement*>(element)) return font;
    return DefaultFont();
}

}  // namespace

CByteWriter& CTextChar::Save(CByteWriter& writer) const {
    writer.WriteInt(spareA);
    color.Save(writer);
    writer.WriteInt16(std::int16_t(height));
    writer.WriteInt(x);
    writer.WriteInt(y);
    WriteFontRef(writer, font);
    writer.WriteInt(spareB);
    writer.WriteInt16(std::int16_t(code));
    return writer;
}

void CTextChar::Load(CByteReader& reader) {
    reader.ReadInt(spareA);
    color.Load(reader);
    std::int16_t value = 0;
    reader.ReadInt16(value);
    height = std::uint16_t(value);
    reader.ReadInt(x);
    reader.ReadInt(y);
    font = ReadFontRef(reader);
    reader.ReadInt(spareB);
    reader.ReadInt16(value);
    code = std::uint16_t(value);
    // Such a code holds two ANSI bytes, lead byte high: 0x82A0 is split into 0x82 and 0xA0 and
    // decoded as one character. Codes up to 255 stay as they are.
    if (code > 255 && CSerializeContext::Instance()->CompareVersion(2, 2) <= 0) {
        const char bytes[2] = {char(code >> 8), char(code & 0xFF)};
        code = std::uint16_t(AnsiStringToWideChar(std::string_view(bytes, 2)));
    }
}

// Adds to what out already holds, and the set merges overlaps: rows 0 and 4 together give 95
// codes, as A to Z lie within 0x20 to 0x7E.
void CEmbedCharSet::CollectChars(std::set<std::uint16_t>& out) const {
    for (std::uint16_t row : ranges)
        for (const CodeRange& range : EmbedRow(row))
            for (std::uint32_t code = range.first; code <= range.last; ++code) out.insert(std::uint16_t(code));
    out.insert(extraChars.begin(), extraChars.end());
}

// The embed set is made here because saving, loading and copying use it without a null test; it
// must never be reset to null.
CTextElement::CTextElement() : embedChars(std::make_unique<CEmbedCharSet>()) {
    typeCode = ElementType::kText;
    CSerializeContext::StampElement(this);
}

CTextElement::~CTextElement() = default;

void CTextElement::CollectTextChars(std::set<std::uint16_t>&) const {}

// Appends a single character despite the name; the order of the calls is the order in which the
// characters are saved.
void CTextElement::AddRun(std::uint16_t code, CFontElement* font, const CRGBA& color, std::int32_t x, std::int32_t y,
                          std::uint16_t height, std::int32_t spareB) {
    auto c = std::make_unique<CTextChar>();
    c->code = code;
    c->font = font;
    c->color = color;
    c->x = x;
    c->y = y;
    c->height = height;
    c->spareB = spareB;
    chars.push_back(std::move(c));
}

void CTextElement::ClearRuns() { chars.clear(); }

// The returned shapes are dropped; the calls are made for what the font does while answering.
// Characters without a font are skipped.
void CTextElement::EnsureGlyphs() {
    for (const auto& c : chars)
        if (c->font) c->font->GetGlyphShape(char16_t(c->code), false);
}

CByteWriter& CTextElement::Save(CByteWriter& writer) const {
    CElement::Save(writer);
    writer.WriteInt(textKind);
    // The edit settings are present for kind 2 alone; Load decides by the kind it has just read,
    // so the kind has to come first.
    if (textKind == 2) {
        writer.WriteInt16(std::int16_t(editText.flags));
        // Says whether a font reference follows. It depends on the pointer and not on the kHasFont
        // flag, since ReadSwf can set a default font while that flag is off.
        writer.WriteBool(editText.font != nullptr);
        if (editText.font) WriteFontRef(writer, editText.font);
        writer.WriteInt16(std::int16_t(editText.height));
        editText.color.Save(writer);
        writer.WriteInt16(std::int16_t(editText.maxLength));
        writer.WriteByte(editText.align);
        writer.WriteInt16(std::int16_t(editText.leftMargin));
        writer.WriteInt16(std::int16_t(editText.rightMargin));
        writer.WriteInt16(std::int16_t(editText.indent));
        writer.WriteInt16(std::int16_t(editText.leading));
        writer.WriteWideString(editText.variableName);
        writer.WriteWideString(editText.initialText);
    }
    writer.WriteUInt32(std::uint32_t(chars.size()));
    for (const auto& c : chars) c->Save(writer);
    writer.WriteBool(noGlyphEmbedding);
    writer.WriteUInt32(std::uint32_t(embedChars->ranges.size()));
    for (std::uint16_t row : embedChars->ranges) writer.WriteInt16(std::int16_t(row));
    writer.WriteUInt32(std::uint32_t(embedChars->extraChars.size()));
    for (std::uint16_t code : embedChars->extraChars) writer.WriteInt16(std::int16_t(code));
    return writer;
}

void CTextElement::Load(CByteReader& reader) {
    CElement::Load(reader);
    reader.ReadInt(textKind);
    std::int16_t value = 0;
    if (textKind == 2) {
        reader.ReadInt16(value);
        editText.flags = std::uint16_t(value);
        bool hasFont = false;
        reader.ReadBool(hasFont);
        editText.font = hasFont ? ReadFontRef(reader) : nullptr;
        reader.ReadInt16(value);
        editText.height = std::uint16_t(value);
        editText.color.Load(reader);
        reader.ReadInt16(value);
        editText.maxLength = std::uint16_t(value);
        reader.ReadByte(editText.align);
        for (std::uint16_t* field :
             {&editText.leftMargin, &editText.rightMargin, &editText.indent, &editText.leading}) {
            reader.ReadInt16(value);
            *field = std::uint16_t(value);
        }
        reader.ReadWideString(editText.variableName);
        reader.ReadWideString(editText.initialText);
    }
    std::uint32_t count = 0;
    reader.ReadUInt32(count);
    // Checked against the smallest possible record before the loop makes an object for each
    // character.
    CheckCount(reader, count, kMinCharRecord, "text characters");
    chars.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        auto c = std::make_unique<CTextChar>();
        c->Load(reader);
        chars.push_back(std::move(c));
    }
    // Older records end here, and reading on would consume bytes of whatever follows; the embed
    // settings keep their present values.
    if (CSerializeContext::Instance()->CompareVersion(1, 61) <= 0) return;
    reader.ReadBool(noGlyphEmbedding);
    reader.ReadUInt32(count);
    CheckCount(reader, count, 2, "embed rows");
    for (std::uint32_t i = 0; i < count; ++i) {
        reader.ReadInt16(value);
        embedChars->ranges.insert(std::uint16_t(value));
    }
    reader.ReadUInt32(count);
    CheckCount(reader, count, 2, "embed characters");
    embedChars->extraChars.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        reader.ReadInt16(value);
        embedChars->extraChars.push_back(std::uint16_t(value));
    }
}

int CTextElement::CopyTo(CElement* target) const {
    auto* text = dynamic_cast<CTextElement*>(target);
    if (!text) return -1;
    // Copying onto itself must stop here, because clearing the target's characters below would
    // destroy the source.
    if (text == this) return 1;
    if (CElement::CopyTo(text) != 1) return -1;
    text->textKind = textKind;
    text->editText = editText;
    text->chars.clear();
    // Each character is duplicated, as the list owns its entries; the fonts they point to stay
    // shared.
    for (const auto& c : chars) text->chars.push_back(std::make_unique<CTextChar>(*c));
    text->embedChars->ranges = embedChars->ranges;
    text->embedChars->extraChars = embedChars->extraChars;
    text->noGlyphEmbedding = noGlyphEmbedding;
    text->antiAliasMode = antiAliasMode;
    text->thickness = thickness;
    text->sharpness = sharpness;
    return 1;
}

std::unique_ptr<CElement> CTextElement::Clone() const {
    auto copy = std::make_unique<CTextElement>();
    if (CopyTo(copy.get()) != 1) return nullptr;
    return copy;
}

// The bytes do not tell their encoding, so the caller must: SWF strings are UTF-8 from version 6
// on and ANSI before.
std::u16string CTextElement::ReadSwfString(bool utf8Strings) {
    std::string text = ReadCString();
    return utf8Strings ? Utf8ToUtf16(text) : AnsiToWideString(text);
}

// Reads the two bit widths, then record after record until a zero flag byte or the end of the
// data. Each record may change font, colour and position, then lists glyphs as pairs of index and
// advance.
void CTextElement::ReadTextRecords(bool withAlpha) {
    // Bit fields are at most 32 bits wide; larger counts are damage.
    const int glyphBits = std::min(32, int(ReadU8()));
    const int advanceBits = std::min(32, int(ReadU8()));
    // The library's Arial is looked up (and made) only when a text is read:
    // making texts, as loading a document does, must not add fonts.
    if (!currentFont) currentFont = DefaultFont();
    while (position < GetRawDataLength()) {
        const std::uint8_t flags = ReadU8();
        if (flags == 0) break;
        // The flags say which fields follow, in the fixed order font id, colour, x, y, height.
        // Flags 0x0C, for example, mean font id, colour and height, with the position carried on.
        if (flags & 0x08) currentFont = FontById(ReadU16());
        if (flags & 0x04) ReadRGB(currentColor, withAlpha);
        if (flags & 0x01) currentX = std::int16_t(ReadU16());
        if (flags & 0x02) currentY = std::int16_t(ReadU16());
        // Tied to the font bit as well, but the height is stored after the offsets, so it cannot
        // be read together with the font id.
        if (flags & 0x08) currentHeight = ReadU16();
        const int glyphCount = ReadU8();
        // The glyph entries are packed in bits and begin on a fresh byte; the reset after the loop
        // likewise drops the padding before the next flag byte.
        ResetBits();
        std::int32_t x = currentX;
        for (int i = 0; i < glyphCount; ++i) {
            const std::uint32_t index = GetBits(glyphBits);
            const std::int32_t advance = GetSBits(advanceBits);
            std::uint16_t code = std::uint16_t(index);
            // The tag stores glyph indexes, not characters. With a glyph order of 0x48, 0x69,
            // index 1 becomes 0x69, while index 5 lies outside and stays 5 as the code.
            if (currentFont && index < currentFont->glyphOrder.size()) code = currentFont->glyphOrder[index];
            // The character stands at x before its own advance is added: from 100 with advances
            // 120 and 80, the characters are at 100 and 220.
            AddRun(code, currentFont, currentColor, x, currentY, std::uint16_t(currentHeight), 0);
            x = std::int32_t(std::uint32_t(x) + std::uint32_t(advance));  // wraps, as 32-bit twips do
        }
        // The pen stays behind the last glyph, at 300 in that case, so that a following record
        // without an x offset continues the line.
        currentX = x;
        ResetBits();
    }
}

void CTextElement::ReadSwf(bool utf8Strings) {
    position = 0;
    ResetBits();
    if (sourceTagCode == kDefineText || sourceTagCode == kDefineText2) {
        textKind = 1;
        ReadU16();  // character id
        ReadRect(bounds);
        ReadMatrix(textMatrix);
        currentX = currentY = 0;
        // The two static tags differ here in their colours: those of DefineText2 carry alpha.
        ReadTextRecords(sourceTagCode == kDefineText2);
        return;
    }
    if (sourceTagCode != kDefineEditText) return;
    textKind = 2;
    ReadU16();  // character id
    ReadRect(bounds);
    currentX = currentY = 0;
    editText.flags = ReadU16();
    // From here on each flag tells whether its field is in the data at all. The fields must be
    // read in this order, since one test left out would shift everything after it.
    if (editText.HasFont()) {
        editText.font = FontById(ReadU16());
        // The font's codes from the file become extra characters, so that CollectChars reports
        // them for embedding; duplicates vanish in its set.
        if (editText.font && editText.UsesOutlines())
            embedChars->extraChars.insert(embedChars->extraChars.end(), editText.font->swfCodes.begin(),
                                          editText.font->swfCodes.end());
        editText.height = ReadU16();
    } else {
        editText.font = nullptr;
        editText.height = 0;
    }
    // Without the flag the colour keeps the value it had, unlike the height, length and layout
    // fields, which are set to 0.
    if (editText.HasTextColor()) ReadRGB(editText.color, true);
    editText.maxLength = editText.HasMaxLength() ? ReadU16() : 0;
    if (editText.HasLayout()) {
        editText.align = ReadU8();
        editText.leftMargin = ReadU16();
        editText.rightMargin = ReadU16();
        editText.indent = ReadU16();
        editText.leading = ReadU16();
    } else {
        editText.align = 0;
        editText.leftMargin = editText.rightMargin = editText.indent = editText.leading = 0;
    }
    // The variable name is always in the data, even if empty; the initial text follows only when
    // its flag is set.
    editText.variableName = ReadSwfString(utf8Strings);
    if (editText.HasText()) editText.initialText = ReadSwfString(utf8Strings);
    // Comes after the parsing and leaves the flags alone, so HasFont() still tells that the tag
    // named no font.
    if (!editText.font) editText.font = DefaultFont();
}

// Expects data to start at the flag byte, followed by thickness at offset 1 and sharpness at
// offset 5, each a 32-bit float.
void CTextElement::ReadCsmTextSettings(const std::uint8_t* data, std::int32_t length) {
    // Reads past the end give zeros, as the element's own readers do.
    auto byteAt = [&](std::int32_t at) -> std::uint32_t { return data && at < length ? data[at] : 0u; };
    // Joins four bytes, lowest first: 00 00 80 3F gives 0x3F800000, the bits of 1.0.
    auto u32At = [&](std::int32_t at) {
        return byteAt(at) | byteAt(at + 1) << 8 | byteAt(at + 2) << 16 | byteAt(at + 3) << 24;
    };
    const std::uint32_t flags = byteAt(0);
    std::uint32_t bits = u32At(1);
    // Copies the bit pattern; an assignment would convert the integer's value to a float instead.
    std::memcpy(&thickness, &bits, 4);
    bits = u32At(5);
    std::memcpy(&sharpness, &bits, 4);
    // With one of these bits set, the mode is 2 when both values are non-zero and 1 otherwise:
    // thickness 0.5 with sharpness 0 gives 1. With none set, the mode stays unchanged.
    if (flags & 0x38) antiAliasMode = thickness != 0.0f && sharpness != 0.0f ? 2 : 1;
}
