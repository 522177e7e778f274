/*
 * Ties a font element's name and style to an open system face, and turns that face's outlines into
 * glyph shapes on demand. Name and style arrive from a constructor, SetFont, a saved record or a
 * SWF font tag; the face is then opened, and kerning is loaded after it because the pairs come
 * from the face. GetGlyphShape builds shapes through BuildGlyphOutline and keeps them by character
 * code, and the order of building is what GetGlyphIndex counts along. The SWF readers take only
 * names, flags and codes from the raw data, not outlines.
 */
#include "Tessel/model/elements/font_element.h"

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/shape_record.h"
#include "platform/text.h"

namespace {

constexpr char kFallbackFace[] = "Arial";
constexpr std::uint16_t kDefineFont = 10;
constexpr std::uint16_t kDefineFont2 = 48;
constexpr std::uint16_t kDefineFont3 = 75;
constexpr std::uint16_t kDefineFontInfo = 13;
constexpr std::uint16_t kDefineFontInfo2 = 62;

// Integer part of a 16.16 value (rounded down, as for negative values).
std::int32_t Whole(std::int32_t fixed) { return fixed >> 16; }

}  // namespace

CFontElement::CFontElement() : CFontElement(kFallbackFace, false, false) {}

CFontElement::CFontElement(const std::string& name, bool bold, bool italic)
    : faceName(name), bold(bold), italic(italic) {
    typeCode = ElementType::kFont;
    CSerializeContext::StampElement(this);
    CreateFontObjects();
    LoadKerningPairs();
}

CFontElement::~CFontElement() { ReleaseFontObjects(); }

// Tries the requested face, then Arial in the same style, and keeps the first that yields an
// outline for the space character. The fallback does not change faceName, so Save still writes the
// requested name. When both fail, face is null, and the methods that use it must cope with that.
bool CFontElement::CreateFontObjects() {
    auto usable = [](const std::unique_ptr<CFontFace>& candidate) {
        std::vector<OutlinePolygon> outline;
        return candidate && candidate->GetGlyphOutline(u' ', outline);
    };
    face = CFontFace::Open(faceName, bold, italic, kFontDesignHeight);
    if (usable(face)) return true;
    face = CFontFace::Open(kFallbackFace, bold, italic, kFontDesignHeight);
    if (usable(face)) return true;
    face.reset();
    return false;
}

// Glyphs and kerning derive from the face, so they go with it. Shape pointers handed out from the
// glyph map by GetGlyphShape are dead after this call.
void CFontElement::ReleaseFontObjects() {
    face.reset();
    glyphOrder.clear();
    glyphs.clear();
    kerningPairs.clear();
    swfCodes.clear();
}

void CFontElement::SetFont(const std::string& name, bool isBold, bool isItalic, bool wide) {
    face.reset();
    faceName = name;
    bold = isBold;
    italic = isItalic;
    wideCodes = wide;
    CreateFontObjects();
    LoadKerningPairs();
}

void CFontElement::SetUnnamed() {
    faceName = "unnamed font";
    ReleaseFontObjects();
    CreateFontObjects();
    LoadKerningPairs();
}

void CFontElement::LoadKerningPairs() {
    kerningPairs.clear();
    if (face) kerningPairs = face->GetKerningPairs();
}

int CFontElement::GetKerning(char16_t first, char16_t second) const {
    for (const KerningPair& pair : kerningPairs)
        if (pair.first == first && pair.second == second) return pair.amount;
    return 0;
}

// A next of 0 means no following character, so no kerning is applied. An advance of 600 with a
// pair amount of -40 gives 560.
int CFontElement::GetAdvance(char16_t code, char16_t next) const {
    int advance = face ? face->GetCharAdvanceWidth(code) : 0;
    if (next != 0) advance += GetKerning(code, next);
    return advance;
}

std::uint8_t CFontElement::GetLanguageCode() const {
    // Without a face the character set counts as 0, so the answer is 1; a set not listed gives 0.
    switch (face ? face->Metrics().charSet : 0) {
    case 0: return 1;
    case 128: return 2;
    case 130: return 3;
    case 134: return 4;
    case 136: return 5;
    default: return 0;
    }
}

// Appends the outline to the shape as move, line and curve records. The pen members hold the last
// point in the outline's own coordinates, where y grows upwards; the shape's y grows downwards, so
// every y difference is taken as old minus new. From (0, 0) to (100, 700) the record holds 100 and
// -700.
bool CFontElement::BuildGlyphOutline(CShapeElement& shape, char16_t code) {
    std::vector<OutlinePolygon> outline;
    if (!face || !face->GetGlyphOutline(code, outline)) return false;
    bool first = true;
    for (const OutlinePolygon& polygon : outline) {
        const std::int32_t startX = Whole(polygon.start.x), startY = Whole(polygon.start.y);
        auto move = std::make_unique<CStyleChangeRecord>();
        move->hasMoveTo = 1;
        move->moveX = startX;
        move->moveY = -startY;
        // Only the first contour selects the fill and turns the line off; later contours go on
        // with the same styles.
        if (first) {
            move->hasFillStyle1 = 1;
            move->fillStyle1 = 1;
            move->hasLineStyle = 0;
            move->lineStyle = 0;
            first = false;
        }
        shape.AddRecord(std::move(move));
        penX = startX;
        penY = startY;
        for (const OutlineCurve& curve : polygon.curves) {
            const auto& points = curve.points;
            if (curve.type == OutlineCurveType::Line) {
                for (const OutlinePoint& point : points) {
                    std::int32_t x = Whole(point.x), y = Whole(point.y);
                    shape.AddRecord(std::make_unique<CStraightEdgeRecord>(x - penX, penY - y));
                    penX = x;
                    penY = y;
                }
                continue;
            }
            // All points but the last are control points of a quadratic spline. Between two
            // neighbouring controls the curve passes through their midpoint, so three points give
            // two curves: with control x values 100 and 300 the first one ends at 200, and the
            // second ends at the last point itself.
            for (std::size_t i = 0; i + 1 < points.size(); ++i) {
                std::int32_t cx = Whole(points[i].x), cy = Whole(points[i].y);
                std::int32_t ax, ay;
                if (i + 2 == points.size()) {
                    ax = Whole(points[i + 1].x);
                    ay = Whole(points[i + 1].y);
                } else {
                    ax = (cx + Whole(points[i + 1].x)) / 2;
                    ay = (cy + Whole(points[i + 1].y)) / 2;
                }
                // The control point is relative to the pen, and the end point is relative to the
                // control point, not to the pen.
                shape.AddRecord(std::make_unique<CCurvedEdgeRecord>(cx - penX, penY - cy, ax - cx, cy - ay));
                penX = ax;
                penY = ay;
            }
        }
        // Closes the contour with a straight edge when its last point is not its start.
        if (penX != startX || penY != startY) {
            shape.AddRecord(std::make_unique<CStraightEdgeRecord>(startX - penX, penY - startY));
            penX = startX;
            penY = startY;
        }
    }
    return true;
}

// The font keeps ownership of the returned shape. With rebuild the stored glyph is replaced, which
// destroys the earlier shape and leaves old pointers to it dangling.
CShapeElement* CFontElement::GetGlyphShape(char16_t code, bool rebuild) {
    const std::uint16_t key = std::uint16_t(code);
    if (!rebuild) {
        auto it = glyphs.find(key);
        if (it != glyphs.end()) return it->second->shape.get();
    }
    auto shape = std::make_unique<CShapeElement>();
    if (!BuildGlyphOutline(*shape, code)) {
        // A failed build gives an empty shape instead of null. It is not entered in the map, so
        // the next request tries again, and the next failure replaces this shape.
        emptyGlyph = std::move(shape);
        emptyGlyph->Clear();
        return emptyGlyph.get();
    }
    auto glyph = std::make_unique<CFontGlyph>();
    glyph->shape = std::move(shape);
    CShapeElement* result = glyph->shape.get();
    glyphs[key] = std::move(glyph);
    glyphOrder.push_back(key);
    return result;
}

// Numbers only the glyphs marked used, in the order they were built: with A, B, C built and B
// unused, A is 0 and C is 1. An unused or unknown code also gives 0, so the result cannot show
// whether a glyph exists.
std::uint16_t CFontElement::GetGlyphIndex(char16_t code) const {
    std::uint16_t count = 0;
    for (std::uint16_t c : glyphOrder) {
        auto it = glyphs.find(c);
        const bool used = it != glyphs.end() && it->second->used;
        if (c == std::uint16_t(code)) return used ? count : 0;
        if (used) ++count;
    }
    return 0;
}

bool CFontElement::Matches(const std::string& name, bool isBold, bool isItalic) const {
    return faceName == name && bold == isBold && italic == isItalic;
}

CByteWriter& CFontElement::Save(CByteWriter& writer) const {
    CElement::Save(writer);
    writer.WriteString(faceName);
    writer.WriteBool(bold);
    writer.WriteBool(italic);
    writer.WriteBool(wideCodes);
    return writer;
}

void CFontElement::Load(CByteReader& reader) {
    CElement::Load(reader);
    reader.ReadString(faceName);
    reader.ReadBool(bold);
    reader.ReadBool(italic);
    reader.ReadBool(wideCodes);
    // Must follow the reads: the face is opened from the name and style just loaded, and glyphs of
    // the former font are dropped.
    ReleaseFontObjects();
    CreateFontObjects();
    LoadKerningPairs();
}

int CFontElement::CopyTo(CElement* target) const {
    auto* font = dynamic_cast<CFontElement*>(target);
    if (!font) return -1;
    if (font == this) return 1;
    if (CElement::CopyTo(font) != 1) return -1;
    font->faceName = faceName;
    font->bold = bold;
    font->italic = italic;
    font->wideCodes = wideCodes;
    return 1;
}

std::unique_ptr<CElement> CFontElement::Clone() const {
    auto copy = std::make_unique<CFontElement>();
    if (CopyTo(copy.get()) != 1) return nullptr;
    return copy;
}

// Reads a length byte and then that many characters. All of them are consumed even when a zero
// cuts the name short, so the cursor ends behind the field: length 6 with "Arial" and a zero gives
// "Arial".
std::string CFontElement::ReadSwfName(bool utf8Names) {
    std::string name;
    for (int length = ReadU8(); length > 0; --length) name.push_back(char(ReadU8()));
    if (auto zero = name.find('\0'); zero != std::string::npos) name.resize(zero);
    return utf8Names ? Utf8ToAnsiString(name) : name;
}

char16_t CFontElement::ConvertSwfCode(std::uint16_t code, bool utf8Names) const {
    if (utf8Names || code < 256) return char16_t(code);
    // A double-byte character of the movie's code page.
    const char bytes[2] = {char(code >> 8), char(code & 0xFF)};
    return AnsiStringToWideChar(std::string_view(bytes, 2));
}

void CFontElement::ReadSwfFont(bool utf8Names) {
    position = 0;
    ReadU16();  // font id
    if (sourceTagCode == kDefineFont) {
        // Glyph shapes come from the system face; a later DefineFontInfo
        // names the font and its codes.
        std::uint16_t first = ReadU16();
        // The first offset equals the size of the offset table, so half of it is the glyph count.
        // One entry is already read: a first value of 8 means 4 glyphs and 3 more reads.
        for (int i = 1; i < first / 2; ++i) ReadU16();
        return;
    }
    if (sourceTagCode != kDefineFont2 && sourceTagCode != kDefineFont3) return;
    const std::uint16_t flags = ReadU16();  // flags byte, then the language code
    const std::uint8_t flagByte = std::uint8_t(flags & 0xFF);
    const bool wideOffsets = flagByte & 0x08;
    const bool layout = flagByte & 0x80;
    wideCodes = flagByte & 0x04;
    italic = flagByte & 0x02;
    bold = flagByte & 0x01;
    faceName = ReadSwfName(utf8Names);
    // Also empties swfCodes and the glyphs, so the code loop below starts from nothing when a font
    // is read again.
    ReleaseFontObjects();
    CreateFontObjects();
    LoadKerningPairs();
    const std::uint16_t glyphCount = ReadU16();
    // Offsets in the tag count from here, not from the start of the raw data.
    const std::int32_t tableStart = position;
    for (int i = 0; i < glyphCount; ++i) wideOffsets ? ReadU32() : ReadU16();
    const std::uint32_t codeTableOffset = glyphCount ? (wideOffsets ? ReadU32() : ReadU16()) : 0;
    if (glyphCount == 0) return;
    // Added in 64 bits because a wide offset can exceed the int32 range. A table start of 20 and
    // an offset of 300 give 320; a result past the data is cut to its end, and the loop then reads
    // no codes.
    const std::int64_t codeTable = std::int64_t(tableStart) + codeTableOffset;
    position = codeTable > GetRawDataLength() ? GetRawDataLength() : std::int32_t(codeTable);
    for (int i = 0; i < glyphCount && position < GetRawDataLength(); ++i) {
        std::uint16_t code = wideCodes ? ReadU16() : ReadU8();
        GetGlyphShape(ConvertSwfCode(code, utf8Names), true);
        // Keeps the code as the movie stores it, while the glyph above is filed under the
        // converted character.
        swfCodes.push_back(code);
    }
    if (layout) {
        // Steps over ascent, descent and leading without storing them.
        ReadU16();
        ReadU16();
        ReadU16();
    }
}

void CFontElement::ReadSwfFontInfo(bool utf8Names) {
    if (sourceTagCode != kDefineFontInfo && sourceTagCode != kDefineFontInfo2) return;
    position = 0;
    ReadU16();  // font id
    faceName = ReadSwfName(utf8Names);
    // The bits sit differently from those in ReadSwfFont: bold is 0x02 here and 0x01 there, so the
    // two cannot share masks.
    const std::uint8_t flags = ReadU8();
    italic = flags & 0x04;
    bold = flags & 0x02;
    wideCodes = flags & 0x01;
    if (sourceTagCode == kDefineFontInfo2) ReadU8();  // language code
    ReleaseFontObjects();
    CreateFontObjects();
    LoadKerningPairs();
    // The tag holds no count; the codes fill the rest of the data. With 9 bytes left, wide codes
    // give 4 entries and the odd byte is ignored.
    const std::int32_t remaining = std::max(0, GetRawDataLength() - position);
    const std::int32_t count = wideCodes ? remaining / 2 : remaining;
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint16_t code = wideCodes ? ReadU16() : ReadU8();
        GetGlyphShape(ConvertSwfCode(code, utf8Names), true);
        swfCodes.push_back(code);
    }
}
