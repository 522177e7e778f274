#pragma once
// System font faces: lookup by family name and style through fontconfig (with
// its fallback for names that are not installed), glyph outlines, advances
// and kerning through FreeType. Sizes are pixels of the character height the
// face was opened with (1020 for library fonts); outline coordinates are
// 16.16 fixed point with y pointing up from the baseline.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The character height at which library fonts build their glyphs.
inline constexpr int kFontDesignHeight = 1020;

struct FontMetrics {
    int height = 0;           // ascent + descent
    int ascent = 0;
    int descent = 0;          // positive, below the baseline
    int internalLeading = 0;  // height - character height
    int externalLeading = 0;
    int averageCharWidth = 0;
    int maxCharWidth = 0;
    int weight = 400;
    bool italic = false;
    uint8_t charSet = 0;      // 0 ANSI, 128 Shift-JIS, 130 Johab, 134 GB2312, 136 Big5
};

struct OutlinePoint {
    int32_t x = 0;  // 16.16
    int32_t y = 0;  // 16.16, up
};

enum class OutlineCurveType : uint8_t { Line = 1, QSpline = 2 };

// A line record: one straight edge to each point. A quadratic spline record:
// points are control points with implied on-curve midpoints between them,
// and the last point is on the curve.
struct OutlineCurve {
    OutlineCurveType type = OutlineCurveType::Line;
    std::vector<OutlinePoint> points;
};

// A closed contour: its start point and its curve records.
struct OutlinePolygon {
    OutlinePoint start;
    std::vector<OutlineCurve> curves;
};

// A cubic segment from p0 to p3 as quadratic segments that stay within a
// quarter pixel of it: appends control and end point of each in turn.
void CubicToQuadratics(OutlinePoint p0, OutlinePoint p1, OutlinePoint p2, OutlinePoint p3,
                       std::vector<OutlinePoint>& out);

struct KerningPair {
    char16_t first = 0;
    char16_t second = 0;
    int amount = 0;  // pixels at the face's height
};

class CFontFace {
public:
    ~CFontFace();
    CFontFace(const CFontFace&) = delete;
    CFontFace& operator=(const CFontFace&) = delete;

    // The installed face that best matches the family name and style; null
    // only when fontconfig finds no scalable face at all.
    static std::unique_ptr<CFontFace> Open(const std::string& familyName, bool bold, bool italic,
                                           int height = kFontDesignHeight);
    // The family to draw every character of the text with: the family asked
    // for when its face has them all (control characters aside), else the
    // family of an installed face that has them all, else the family asked
    // for all the same.
    static std::string FamilyCovering(const std::string& familyName, bool bold, bool italic,
                                      const std::u16string& text);

    const FontMetrics& Metrics() const { return m_metrics; }
    // The family of the face found, and whether it is the family asked for.
    const std::string& FamilyName() const { return m_family; }
    bool MatchesRequestedName() const { return m_exactName; }
    const std::string& FilePath() const { return m_path; }
    int Height() const { return m_height; }

    // The outline of the code's glyph (the face's missing-glyph shape for a
    // code it lacks); cubic segments come back as quadratic splines. False
    // when the glyph has no outline form or cannot be loaded; a blank glyph
    // such as the space gives true with no polygons.
    bool GetGlyphOutline(char16_t code, std::vector<OutlinePolygon>& outline) const;
    // Advance width in whole pixels, 0 when the glyph cannot be loaded.
    int GetCharAdvanceWidth(char16_t code) const;
    // The face's kerning for the pair in whole pixels, 0 without one.
    int GetKerning(char16_t first, char16_t second) const;
    // All pairs of the face's kerning table between characters it maps.
    std::vector<KerningPair> GetKerningPairs() const;

private:
    CFontFace() = default;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    FontMetrics m_metrics;
    std::string m_family;
    std::string m_path;
    bool m_exactName = false;
    int m_height = kFontDesignHeight;
};
