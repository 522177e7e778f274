/*
 * Turns a family name and style into an open FreeType face and reads outlines, advances, kerning
 * and line metrics from it in pixels of the chosen height. Open takes fontconfig's nearest match,
 * copies path, index and synthetic style out of it, then opens and sizes the face and works out
 * the metrics. Outlines and advances go through Impl::Load, which leaves its result in the face's
 * single glyph slot: the next load overwrites it, so one face must not serve two threads at once.
 * Outlines then pass through the FreeType callbacks into OutlineBuilder, which turns cubics into
 * quadratics.
 */
#include "Tessel/core/fonts/font_face.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cmath>
#include <mutex>
#include <strings.h>

namespace {

// FreeType's library object is shared; creating and freeing faces must not
// run on two threads at once.
std::mutex g_libraryMutex;
FT_Library g_library = nullptr;

// Created on first use and kept for the life of the process; the caller must hold g_libraryMutex.
// After a failed start the pointer is null, so the next call tries again.
FT_Library Library() {
    if (!g_library && FT_Init_FreeType(&g_library) != 0) g_library = nullptr;
    return g_library;
}

// 26.6 (FreeType outline units after scaling) to 16.16.
int32_t ToFixed(FT_Pos value) { return int32_t(value * 1024); }

OutlinePoint ToPoint(const FT_Vector* v) { return {ToFixed(v->x), ToFixed(v->y)}; }

// Halves round away from zero, so a kerning of -2.5 becomes -3 just as 2.5 becomes 3.
int RoundPixels(double value) { return int(std::lround(value)); }

struct PointD {
    double x, y;
};

PointD Mid(PointD a, PointD b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// Outline building state for FT_Outline_Decompose.
struct OutlineBuilder {
    // Not owned. It must hold a polygon before a curve is added, as Curve works on the last one.
    std::vector<OutlinePolygon>* polygons;
    // End of the last segment in 16.16 units, kept because FreeType's cubic callback is not given
    // the point its segment starts from.
    PointD pen{0, 0};

    // Consecutive lines share a record, but each quadratic opens its own: in a shared spline
    // record the inner end points would be read as control points.
    OutlineCurve& Curve(OutlineCurveType type) {
        auto& curves = polygons->back().curves;
        if (curves.empty() || curves.back().type != type || type == OutlineCurveType::QSpline)
            curves.push_back(OutlineCurve{type, {}});
        return curves.back();
    }
    // Points are rounded only here, so the halves of a split cubic are still computed from
    // unrounded values.
    void AddQuadratic(PointD control, PointD to) {
        OutlineCurve& curve = Curve(OutlineCurveType::QSpline);
        curve.points.push_back({int32_t(std::lround(control.x)), int32_t(std::lround(control.y))});
        curve.points.push_back({int32_t(std::lround(to.x)), int32_t(std::lround(to.y))});
        pen = to;
    }
    // A cubic as quadratics, split in halves until a quadratic is within a
    // quarter pixel of it.
    void AddCubic(PointD p0, PointD p1, PointD p2, PointD p3, int depth) {
        const double tolerance = 0.25 * 65536.0;
        // The third difference of the control points tells how far the cubic is from a quadratic,
        // and each halving divides it by 8. For the pixels (0,0), (0,100), (100,100), (100,0) it
        // is 200 long, an error of 9.6 pixels, then 1.2, then 0.15: two rounds of splitting, four
        // quadratics.
        double ex = p3.x - 3 * p2.x + 3 * p1.x - p0.x;
        double ey = p3.y - 3 * p2.y + 3 * p1.y - p0.y;
        double error = std::sqrt(ex * ex + ey * ey) * std::sqrt(3.0) / 36.0;
        // The depth limit caps one cubic at 256 quadratics, even if the tolerance is not met by
        // then.
        if (error <= tolerance || depth >= 8) {
            PointD control{(3 * (p1.x + p2.x) - p0.x - p3.x) / 4, (3 * (p1.y + p2.y) - p0.y - p3.y) / 4};
            AddQuadratic(control, p3);
            return;
        }
        // De Casteljau's midpoints: the two halves together are the same curve and share the point
        // middle, so no gap opens. The first half is added first to keep the points in drawing
        // order.
        PointD p01 = Mid(p0, p1), p12 = Mid(p1, p2), p23 = Mid(p2, p3);
        PointD p012 = Mid(p01, p12), p123 = Mid(p12, p23);
        PointD middle = Mid(p012, p123);
        AddCubic(p0, p01, p012, middle, depth + 1);
        AddCubic(middle, p123, p23, p3, depth + 1);
    }
};

PointD D(const FT_Vector* v) { return {double(ToFixed(v->x)), double(ToFixed(v->y))}; }

// Starts a new contour. The callbacks return 0 to go on; a nonzero value, as the others give for a
// segment before the first move, makes FT_Outline_Decompose stop with an error.
int MoveTo(const FT_Vector* to, void* user) {
    auto* b = static_cast<OutlineBuilder*>(user);
    b->polygons->push_back(OutlinePolygon{ToPoint(to), {}});
    b->pen = D(to);
    return 0;
}

int LineTo(const FT_Vector* to, void* user) {
    auto* b = static_cast<OutlineBuilder*>(user);
    if (b->polygons->empty()) return 1;
    b->Curve(OutlineCurveType::Line).points.push_back(ToPoint(to));
    b->pen = D(to);
    return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* b = static_cast<OutlineBuilder*>(user);
    if (b->polygons->empty()) return 1;
    b->AddQuadratic(D(control), D(to));
    return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* b = static_cast<OutlineBuilder*>(user);
    if (b->polygons->empty()) return 1;
    b->AddCubic(b->pen, D(c1), D(c2), D(to), 0);
    return 0;
}

// Font tables are big-endian whatever the machine's byte order.
uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

}  // namespace

void CubicToQuadratics(OutlinePoint p0, OutlinePoint p1, OutlinePoint p2, OutlinePoint p3,
                       std::vector<OutlinePoint>& out) {
    // The builder needs one polygon to add to. The start p0 is not written to out, and what out
    // already holds is kept.
    std::vector<OutlinePolygon> polygons(1);
    OutlineBuilder builder{&polygons};
    auto d = [](OutlinePoint p) { return PointD{double(p.x), double(p.y)}; };
    builder.AddCubic(d(p0), d(p1), d(p2), d(p3), 0);
    for (const auto& curve : polygons[0].curves) out.insert(out.end(), curve.points.begin(), curve.points.end());
}

struct CFontFace::Impl {
    FT_Face face = nullptr;
    // Synthetic style from fontconfig's match, for a face that lacks the real bold or slant.
    bool embolden = false;
    bool transform = false;
    FT_Matrix matrix{0x10000, 0, 0, 0x10000};

    // Loads the glyph unhinted as an outline, with the synthetic style.
    FT_GlyphSlot Load(char16_t code) const {
        FT_UInt index = FT_Get_Char_Index(face, FT_ULong(code));
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return nullptr;
        FT_GlyphSlot slot = face->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
        // The matrix goes first so that it does not distort the added weight. The strength is 1/24
        // of the em in 26.6 units: at 1020 pixels 1020 * 64 / 24 = 2720, which is 42.5 pixels.
        if (transform) FT_Outline_Transform(&slot->outline, &matrix);
        if (embolden) FT_Outline_Embolden(&slot->outline, face->size->metrics.y_ppem * 64 / 24);
        return slot;
    }
};

// The face is null when Open gave up before FreeType had opened the file; there is nothing to
// close then.
CFontFace::~CFontFace() {
    if (m_impl && m_impl->face) {
        std::lock_guard<std::mutex> lock(g_libraryMutex);
        FT_Done_Face(m_impl->face);
    }
}

namespace {

// fontconfig's best scalable face for the family and style, and, when
// wanted is given, with those characters; null when there is none.
FcPattern* MatchFace(const std::string& familyName, bool bold, bool italic, FcCharSet* wanted) {
    static std::once_flag fontconfigReady;
    std::call_once(fontconfigReady, [] { FcInit(); });
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyName.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if (wanted) FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    // Both substitutions must run before FcFontMatch: they apply the configured aliases and fill
    // in the defaults the matcher relies on.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // The match is a pattern of its own that the caller must destroy; strings and character sets
    // read from it are gone after that.
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    return match;
}

}  // namespace

std::string CFontFace::FamilyCovering(const std::string& familyName, bool bold, bool italic,
                                      const std::u16string& text) {
    FcCharSet* wanted = FcCharSetCreate();
    if (!wanted) return familyName;
    // Surrogate halves are left out, so characters beyond the BMP do not influence the choice.
    for (char16_t c : text)
        if (c >= 0x20 && c != 0x7F && (c < 0xD800 || c > 0xDFFF)) FcCharSetAddChar(wanted, c);
    // A null match covers nothing. The set read into has belongs to the pattern and is not freed
    // here.
    auto covers = [wanted](FcPattern* match) {
        FcCharSet* has = nullptr;
        return match && FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch &&
               FcCharSetIsSubset(wanted, has);
    };
    std::string family = familyName;
    FcPattern* asked = MatchFace(familyName, bold, italic, nullptr);
    if (!covers(asked)) {
        // Coverage of the characters ranks above the family in fontconfig's
        // matching: the face found has them all when any installed face has.
        FcPattern* other = MatchFace(familyName, bold, italic, wanted);
        FcChar8* name = nullptr;
        // The name points into the pattern, so it is copied to family before other is destroyed.
        if (covers(other) && FcPatternGetString(other, FC_FAMILY, 0, &name) == FcResultMatch && name)
            family = reinterpret_cast<const char*>(name);
        if (other) FcPatternDestroy(other);
    }
    if (asked) FcPatternDestroy(asked);
    FcCharSetDestroy(wanted);
    return family;
}

std::unique_ptr<CFontFace> CFontFace::Open(const std::string& familyName, bool bold, bool italic, int height) {
    if (height <= 0) height = kFontDesignHeight;
    FcPattern* match = MatchFace(familyName, bold, italic, nullptr);
    if (!match) return nullptr;

    std::unique_ptr<CFontFace> font(new CFontFace());
    font->m_impl = std::make_unique<Impl>();
    font->m_height = height;
    FcChar8* file = nullptr;
    int index = 0;
    FcPatternGetString(match, FC_FILE, 0, &file);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcChar8* family = nullptr;
    // A face can list several family names. The first is the one reported, but a match with any of
    // them, ignoring case, counts as the name asked for.
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        if (i == 0) font->m_family = reinterpret_cast<const char*>(family);
        if (strcasecmp(reinterpret_cast<const char*>(family), familyName.c_str()) == 0) font->m_exactName = true;
    }
    FcBool embolden = FcFalse;
    FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
    FcMatrix* matrix = nullptr;
    if (FcPatternGetMatrix(match, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix) {
        font->m_impl->transform = true;
        // From fontconfig's doubles to FreeType's 16.16: a slant term of 0.2 becomes 13107.
        font->m_impl->matrix = {FT_Fixed(matrix->xx * 65536), FT_Fixed(matrix->xy * 65536),
                                FT_Fixed(matrix->yx * 65536), FT_Fixed(matrix->yy * 65536)};
    }
    font->m_impl->embolden = embolden == FcTrue;
    // Copied before the match is destroyed, since file points into it.
    font->m_path = file ? reinterpret_cast<const char*>(file) : "";
    FcPatternDestroy(match);
    if (font->m_path.empty()) return nullptr;

    {
        // The lock ends with this block. A failure further down destroys the font, and its
        // destructor takes the same mutex, which cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(g_libraryMutex);
        FT_Library library = Library();
        if (!library || FT_New_Face(library, font->m_path.c_str(), index, &font->m_impl->face) != 0) return nullptr;
    }
    FT_Face face = font->m_impl->face;
    // At 72 dpi a point is a pixel, so height becomes the em size in pixels, not the height of a
    // text line.
    if (!FT_IS_SCALABLE(face) || FT_Set_Char_Size(face, 0, FT_F26Dot6(height) * 64, 72, 72) != 0) return nullptr;

    // Pixels per font unit: with 1000 units to the em and a height of 1020 it is 1.02.
    const double scale = double(height) / double(face->units_per_EM ? face->units_per_EM : 1000);
    FontMetrics& m = font->m_metrics;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    double ascent = face->ascender, descent = -face->descender, gap = 0;
    // FreeType marks a missing OS/2 table with version 0xFFFF. The Windows extents are taken when
    // either is set; otherwise the face's own ascender and descender stand, the latter negated
    // because it is negative below the baseline.
    if (os2 && os2->version != 0xFFFF && (os2->usWinAscent || os2->usWinDescent)) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
        // Only the part of the line gap that the larger Windows extents have not used up: gap 100,
        // Windows extent 1150 and hhea extent 1100 leave 50.
        if (hhea) gap = std::max(0.0, double(hhea->Line_Gap) - ((ascent + descent) - (hhea->Ascender - hhea->Descender)));
        m.averageCharWidth = RoundPixels(os2->xAvgCharWidth * scale);
    }
    // Ascent and descent are rounded before they are added, so height is exactly their sum. At
    // scale 1.02, 900 and 250 units give 918 + 255 = 1173, with an internal leading of 153 at
    // height 1020.
    m.ascent = RoundPixels(ascent * scale);
    m.descent = RoundPixels(descent * scale);
    m.height = m.ascent + m.descent;
    m.internalLeading = std::max(0, m.height - height);
    m.externalLeading = RoundPixels(gap * scale);
    m.maxCharWidth = RoundPixels(face->max_advance_width * scale);
    // The style asked for counts as well as the face's own, so synthetic bold and italic are
    // reported like real ones.
    m.weight = bold || (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
    m.italic = italic || (face->style_flags & FT_STYLE_FLAG_ITALIC);
    m.charSet = 0;
    return font;
}

bool CFontFace::GetGlyphOutline(char16_t code, std::vector<OutlinePolygon>& outline) const {
    outline.clear();
    FT_GlyphSlot slot = m_impl->Load(code);
    if (!slot) return false;
    OutlineBuilder builder{&outline};
    // Shift and delta stay 0, so the callbacks get the coordinates unchanged in 26.6.
    FT_Outline_Funcs funcs{};
    funcs.move_to = MoveTo;
    funcs.line_to = LineTo;
    funcs.conic_to = ConicTo;
    funcs.cubic_to = CubicTo;
    if (FT_Outline_Decompose(&slot->outline, &funcs, &builder) != 0) {
        outline.clear();
        return false;
    }
    return true;
}

int CFontFace::GetCharAdvanceWidth(char16_t code) const {
    FT_GlyphSlot slot = m_impl->Load(code);
    if (!slot) return 0;
    // The linear advance is the unhinted width in 16.16 pixels; the synthetic slant and weight,
    // applied to the outline alone, do not change it.
    return RoundPixels(double(slot->linearHoriAdvance) / 65536.0);
}

int CFontFace::GetKerning(char16_t first, char16_t second) const {
    FT_Face face = m_impl->face;
    if (!FT_HAS_KERNING(face)) return 0;
    FT_Vector delta{0, 0};
    // Unfitted kerning is scaled to the face's size but not snapped to whole pixels, so the
    // rounding is done once, below.
    if (FT_Get_Kerning(face, FT_Get_Char_Index(face, first), FT_Get_Char_Index(face, second), FT_KERNING_UNFITTED,
                       &delta) != 0)
        return 0;
    return RoundPixels(double(delta.x) / 64.0);
}

std::vector<KerningPair> CFontFace::GetKerningPairs() const {
    std::vector<KerningPair> pairs;
    FT_Face face = m_impl->face;
    FT_ULong length = 0;
    // Without a buffer the call only reports the table's length. Four bytes are the least that
    // hold version and subtable count.
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, nullptr, &length) != 0 || length < 4) return pairs;
    std::vector<uint8_t> table(length);
    if (FT_Load_Sfnt_Table(face, TTAG_kern, 0, table.data(), &length) != 0) return pairs;

    // The characters of each glyph, grouped by glyph in one buffer: characters
    // [start[g], start[g + 1]) are glyph g's. A face maps thousands of them.
    const FT_UInt glyphCount = FT_UInt(std::max<FT_Long>(face->num_glyphs, 0));
    std::vector<std::pair<FT_UInt, char16_t>> mapped;
    mapped.reserve(glyphCount);
    // A counting sort. Counts go in two places up, so after the running sum start[g + 1] is where
    // glyph g begins, and filling moves it on to where g ends. With two characters for glyph 1 and
    // one for glyph 2, start[2] goes from 0 to 2 and start[3] from 2 to 3.
    std::vector<std::uint32_t> start(std::size_t(glyphCount) + 2, 0);
    FT_UInt glyph = 0;
    // Codes come in ascending order and glyph 0 marks the end, so the loop can stop at the first
    // code that does not fit char16_t.
    for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph != 0 && code <= 0xFFFF;
         code = FT_Get_Next_Char(face, code, &glyph)) {
        if (glyph >= glyphCount) continue;
        mapped.emplace_back(glyph, char16_t(code));
        ++start[glyph + 2];
    }
    for (std::size_t g = 2; g < start.size(); ++g) start[g] += start[g - 1];
    std::vector<char16_t> characters(mapped.size());
    for (const auto& [g, code] : mapped) characters[start[g + 1]++] = code;
    struct Range {
        const char16_t* from;
        const char16_t* to;
    };
    auto charactersOf = [&](FT_UInt g) {
        // Glyph numbers in the kerning table come from the font file and may exceed the face's
        // count; they get an empty range.
        if (g >= glyphCount) return Range{nullptr, nullptr};
        return Range{characters.data() + start[g], characters.data() + start[g + 1]};
    };

    const double scale = double(m_height) / double(face->units_per_EM ? face->units_per_EM : 1000);
    const uint8_t* data = table.data();
    // The Windows form of the table: version 0, then subtables of
    // version, length, coverage; format 0 holds sorted glyph pairs.
    if (Be16(data) != 0) return pairs;
    size_t at = 4;
    for (int sub = 0, count = Be16(data + 2); sub < count && at + 6 <= length; ++sub) {
        size_t subLength = Be16(data + at + 2);
        uint16_t coverage = Be16(data + at + 4);
        bool horizontal = coverage & 1, minimum = coverage & 2, cross = coverage & 4;
        // Bits 0 to 2 of the coverage mean horizontal, minimum values and cross-stream; the high
        // byte is the format. The pairs start after 14 bytes: the 6-byte header and four 16-bit
        // search fields.
        if ((coverage >> 8) == 0 && horizontal && !minimum && !cross && at + 14 <= length) {
            size_t pairCount = Be16(data + at + 6);
            size_t first = at + 14;
            // Bounded by the whole table, not by subLength, whose 16 bits cannot describe more
            // than 10920 pairs of 6 bytes.
            for (size_t i = 0; i < pairCount && first + 6 * (i + 1) <= length; ++i) {
                const uint8_t* p = data + first + 6 * i;
                const Range left = charactersOf(Be16(p));
                const Range right = charactersOf(Be16(p + 2));
                if (left.from == left.to || right.from == right.to) continue;
                // The value is signed font units: -80 at 2048 units to the em and height 1020
                // gives -40. Each character of the left glyph is paired with each of the right,
                // and amounts that round to 0 are kept.
                int amount = RoundPixels(int16_t(Be16(p + 4)) * scale);
                for (const char16_t* l = left.from; l != left.to; ++l)
                    for (const char16_t* r = right.from; r != right.to; ++r) pairs.push_back({*l, *r, amount});
            }
        }
        // A length shorter than the header cannot lead to a next subtable; zero would read the
        // same one again.
        if (subLength < 6) break;
        at += subLength;
    }
    return pairs;
}

// FcInit of the system's fontconfig leaves 288 bytes unreachable, which leak
// checks of every program that opens a font would report. Weak, so that a
// program with suppressions of its own keeps them.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
