#pragma once
// The common text-decoration keys applied to a text: the text is split
// into one shape per character, each optionally outlined, shadowed and
// filled with a custom (possibly gradient) fill.

#include <cstdint>
#include <memory>
#include <vector>

#include "Tessel/core/values/cxform.h"
#include "Tessel/core/values/matrix.h"
#include "Tessel/core/values/rgba.h"
#include "platform/com/unknown.h"

class CElement;
class CFillStyle;
class CLineStyle;
class CShapeElement;
class CTextElement;
struct ITSL_Parameters;

// One piece of a split text.
struct CElementPart {
    std::unique_ptr<CShapeElement> element;
    CMatrix matrix;
    CCxform cxform;
    // From 1, counting only characters that have a glyph.
    std::int32_t index = 0;
    std::uint8_t flag = 0;
};
using CElementPartList = std::vector<CElementPart>;

class CTextDecorator {
public:
    CTextDecorator(const CElement* source, const CLineStyle* border, const CFillStyle* fill, bool fillIndividually);
    virtual ~CTextDecorator();
    CTextDecorator(const CTextDecorator&) = delete;
    CTextDecorator& operator=(const CTextDecorator&) = delete;

    void SetBorder(std::int32_t widthTwips, const CRGBA& color);
    void SetShadow(std::int32_t dx, std::int32_t dy, const CRGBA& color);
    // A clone replaces the fill; null clears it.
    void SetFillStyle(const CFillStyle* fill);
    void Build(CElementPartList& out);

    CMatrix matrix;
    CCxform cxform;
    // Gradient rotation in radians.
    double fillAngle = 0.0;

private:
    std::unique_ptr<CShapeElement> BuildGlyphShape(const CTextElement& text, std::size_t charIndex);

    const CElement* m_source;
    std::unique_ptr<CLineStyle> m_border;
    std::unique_ptr<CFillStyle> m_fill;
    bool m_fillIndividually;
    bool m_shadow = false;
    std::int32_t m_shadowDx = 0, m_shadowDy = 0;
    CRGBA m_shadowColor{0, 0, 0, 255};
};

// Splits and decorates a text element by the common keys of the set.
// E_INVALIDARG for an element that is not a text; a "Common.FillStyle"
// that cannot be converted gives its conversion's HRESULT and no parts.
HRESULT ApplyCommonParameters(const CElement* element, const CMatrix& matrix, const CCxform& cxform,
                              ITSL_Parameters* parameters, CElementPartList& out);
// The split without decoration.
void SplitTextIntoParts(const CElement* element, const CMatrix& matrix, const CCxform& cxform, CElementPartList& out);
// Reads a double; writes it only when it exists and converts.
HRESULT GetParameterDouble(ITSL_Parameters* parameters, const char* name, double* value);

// The box of a shape's outline (anchors and the extremes of its curves),
// twips: left, top, right, bottom. All zero for a shape without edges.
void ComputeShapeBounds(const CShapeElement& shape, std::int32_t box[4]);
