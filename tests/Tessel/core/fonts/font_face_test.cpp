#include "Tessel/core/fonts/font_face.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Box {
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    void Add(OutlinePoint p) {
        minX = std::min(minX, p.x / 65536.0);
        maxX = std::max(maxX, p.x / 65536.0);
        minY = std::min(minY, p.y / 65536.0);
        maxY = std::max(maxY, p.y / 65536.0);
    }
};

Box Bounds(const std::vector<OutlinePolygon>& outline) {
    Box box;
    for (const auto& polygon : outline) {
        box.Add(polygon.start);
        for (const auto& curve : polygon.curves)
            for (const auto& point : curve.points) box.Add(point);
    }
    return box;
}

}  // namespace

TEST(FontFace, FindsInstalledFacesByNameAndStyle) {
    auto regular = CFontFace::Open("DejaVu Sans", false, false);
    ASSERT_NE(regular, nullptr);
    EXPECT_TRUE(regular->MatchesRequestedName());
    EXPECT_EQ(regular->FamilyName(), "DejaVu Sans");
    EXPECT_NE(regular->FilePath().find("DejaVuSans.ttf"), std::string::npos);
    const FontMetrics& m = regular->Metrics();
    EXPECT_GT(m.ascent, m.descent);
    EXPECT_GT(m.descent, 0);
    EXPECT_EQ(m.height, m.ascent + m.descent);
    EXPECT_EQ(m.internalLeading, m.height - kFontDesignHeight);
    EXPECT_EQ(m.weight, 400);
    EXPECT_EQ(m.charSet, 0);

    auto bold = CFontFace::Open("Liberation Sans", true, false);
    ASSERT_NE(bold, nullptr);
    EXPECT_NE(bold->FilePath().find("LiberationSans-Bold"), std::string::npos);
    EXPECT_EQ(bold->Metrics().weight, 700);
    auto italic = CFontFace::Open("Liberation Serif", false, true);
    ASSERT_NE(italic, nullptr);
    EXPECT_NE(italic->FilePath().find("LiberationSerif-Italic"), std::string::npos);
    EXPECT_TRUE(italic->Metrics().italic);
}

TEST(FontFace, UnknownNameFallsBackToAnInstalledFace) {
    auto face = CFontFace::Open("No Such Face 4711", false, false);
    ASSERT_NE(face, nullptr);
    EXPECT_FALSE(face->MatchesRequestedName());
    EXPECT_FALSE(face->FamilyName().empty());
    std::vector<OutlinePolygon> outline;
    EXPECT_TRUE(face->GetGlyphOutline(u'A', outline));
    EXPECT_FALSE(outline.empty());
}

// A text is drawn in the family asked for when its face has every
// character, else in a family whose face has them all (the set-up installs
// a Chinese face), else in the family asked for all the same; line breaks
// and other controls need no glyph.
TEST(FontFace, FamilyCoveringATextKeepsTheFamilyThatHasItsCharacters) {
    // The outline of the face's glyph for the code, the missing-glyph shape
    // for a code it lacks: no installed face has a glyph in the private use
    // area.
    auto outlineOf = [](const CFontFace& face, char16_t code) {
        std::vector<OutlinePolygon> outline;
        EXPECT_TRUE(face.GetGlyphOutline(code, outline));
        Box box = Bounds(outline);
        return std::vector<double>{box.minX, box.minY, box.maxX, box.maxY, double(outline.size())};
    };
    const struct {
        const char* family;
        std::u16string text;
        bool other;  // another family than the one asked for
    } cases[] = {
        {"DejaVu Sans", u"Caf\u00e9 ok", false},
        {"DejaVu Sans", u"two\r\nlines\t", false},
        {"DejaVu Sans", u"", false},
        {"DejaVu Sans", u"abc \u4e2d", true},
        {"Arial", u"\u4e2d\u6587", true},
        {"DejaVu Sans", u"a\ue000", false},
    };
    for (const auto& c : cases) {
        const std::string family = CFontFace::FamilyCovering(c.family, false, false, c.text);
        EXPECT_EQ(family != c.family, c.other) << c.family << " gave " << family;
        auto face = CFontFace::Open(family, false, false);
        ASSERT_NE(face, nullptr) << family;
        if (!c.other) continue;
        EXPECT_EQ(face->FamilyName(), family);
        for (char16_t code : c.text)
            if (code > u' ')
                EXPECT_NE(outlineOf(*face, code), outlineOf(*face, u'\ue000')) << family << " " << int(code);
    }
}

TEST(FontFace, GlyphContours) {
    auto face = CFontFace::Open("DejaVu Sans", false, false);
    ASSERT_NE(face, nullptr);
    const std::pair<char16_t, size_t> contours[] = {{u'l', 1}, {u'O', 2}, {u'A', 2}, {u'B', 3}, {u'i', 2}, {u'8', 3}};
    for (auto [code, count] : contours) {
        std::vector<OutlinePolygon> outline;
        ASSERT_TRUE(face->GetGlyphOutline(code, outline)) << char(code);
        EXPECT_EQ(outline.size(), count) << char(code);
        for (const auto& polygon : outline) EXPECT_FALSE(polygon.curves.empty());
    }
    // 'O' is made of quadratic splines, 'l' of lines only.
    std::vector<OutlinePolygon> o, l;
    face->GetGlyphOutline(u'O', o);
    face->GetGlyphOutline(u'l', l);
    EXPECT_EQ(o[0].curves[0].type, OutlineCurveType::QSpline);
    for (const auto& curve : l[0].curves) EXPECT_EQ(curve.type, OutlineCurveType::Line);

    // Cap height of the face is about 0.73 em, on the baseline, y up.
    Box box = Bounds(o);
    EXPECT_NEAR(box.maxY - box.minY, 0.75 * kFontDesignHeight, 0.05 * kFontDesignHeight);
    EXPECT_NEAR(box.minY, 0, 0.03 * kFontDesignHeight);

    std::vector<OutlinePolygon> space;
    EXPECT_TRUE(face->GetGlyphOutline(u' ', space));
    EXPECT_TRUE(space.empty());
    std::vector<OutlinePolygon> missing;
    EXPECT_TRUE(face->GetGlyphOutline(char16_t(0xE7FF), missing));  // the face's missing-glyph shape
}

TEST(FontFace, AdvancesAndKerning) {
    auto face = CFontFace::Open("DejaVu Sans", false, false);
    ASSERT_NE(face, nullptr);
    // DejaVu Sans: 'A' advances 1401 of 2048 units.
    EXPECT_NEAR(face->GetCharAdvanceWidth(u'A'), 1401.0 * kFontDesignHeight / 2048, 1);
    EXPECT_LT(face->GetCharAdvanceWidth(u'i'), face->GetCharAdvanceWidth(u'W'));
    EXPECT_GT(face->GetCharAdvanceWidth(u' '), 0);

    auto pairs = face->GetKerningPairs();
    ASSERT_FALSE(pairs.empty());
    int checked = 0;
    for (const auto& pair : pairs) {
        if (pair.first > 0x7E || pair.second > 0x7E || pair.first < 0x20 || pair.second < 0x20) continue;
        EXPECT_NEAR(face->GetKerning(pair.first, pair.second), pair.amount, 1);
        if (++checked == 20) break;
    }
    EXPECT_GT(checked, 0);
    EXPECT_LT(face->GetKerning(u'A', u'V'), 0);
    EXPECT_EQ(face->GetKerning(u'o', u'o'), 0);
}

TEST(FontFace, CubicsBecomeQuadratics) {
    auto fixed = [](double x, double y) { return OutlinePoint{int32_t(x * 65536), int32_t(y * 65536)}; };
    // A cubic raised from a quadratic with control (50, 100) is that quadratic.
    std::vector<OutlinePoint> out;
    CubicToQuadratics(fixed(0, 0), fixed(100.0 / 3, 200.0 / 3), fixed(200.0 / 3, 200.0 / 3), fixed(100, 0), out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(out[0].x / 65536.0, 50, 0.01);
    EXPECT_NEAR(out[0].y / 65536.0, 100, 0.01);
    EXPECT_EQ(out[1].x, fixed(100, 0).x);

    // An S curve needs several pieces; each piece ends on the cubic.
    out.clear();
    OutlinePoint p0 = fixed(0, 0), p1 = fixed(300, 400), p2 = fixed(0, 400), p3 = fixed(300, 0);
    CubicToQuadratics(p0, p1, p2, p3, out);
    ASSERT_GT(out.size(), 4u);
    ASSERT_EQ(out.size() % 2, 0u);
    EXPECT_EQ(out.back().x, p3.x);
    EXPECT_EQ(out.back().y, p3.y);
    auto onCubic = [&](OutlinePoint q) {
        double best = 1e9;
        for (int i = 0; i <= 2000; ++i) {
            double t = i / 2000.0, u = 1 - t;
            double x = u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x;
            double y = u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y;
            best = std::min(best, std::hypot(x - q.x, y - q.y) / 65536.0);
        }
        return best;
    };
    for (size_t i = 1; i < out.size(); i += 2) EXPECT_LT(onCubic(out[i]), 0.5) << i;
}
