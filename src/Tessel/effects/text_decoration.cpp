/*
 * Turns a text element into a list of separate shapes, one per character that has a glyph, with
 * optional border, shadow and custom fill. ApplyCommonParameters reads the settings from a
 * parameter set and configures a CTextDecorator, whose Build does the work; SplitTextIntoParts
 * runs the same Build without decoration. Build clones and styles each glyph, centres it on the
 * origin and moves the lost offset into the part's matrix. Gradients follow in a second pass,
 * because a gradient shared by the whole text needs the box of all parts. The settings and the
 * public matrix, colour transform and angle must be in place before Build is called.
 */
#include "Tessel/effects/text_decoration.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Tessel/effects/conversion.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/model/elements/text_element.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"

namespace {

// Pi taken as 3.1415927, divided by 180.
constexpr double kDegreeToRadian = 0.01745329277777778;

// Fetches the value under the key and converts it to the requested type. A null set, a missing key
// and a failed conversion all come back as failures, which lets the readers below answer each of
// them with their fallback.
HRESULT ReadConverted(ITSL_Parameters* parameters, const char* name, VARTYPE type, CComVariant* out) {
    if (!parameters) return E_POINTER;
    CComBSTR key(name);
    CComVariant value;
    HRESULT hr = parameters->GetValue(key.Get(), value.Receive());
    if (FAILED(hr)) return hr;
    return VariantChangeType(out, &value, 0, type);
}

std::int32_t ReadInt(ITSL_Parameters* parameters, const char* name, std::int32_t fallback) {
    CComVariant v;
    return SUCCEEDED(ReadConverted(parameters, name, VT_I4, &v)) ? v.lVal : fallback;
}

std::uint32_t ReadUInt(ITSL_Parameters* parameters, const char* name, std::uint32_t fallback) {
    CComVariant v;
    return SUCCEEDED(ReadConverted(parameters, name, VT_UI4, &v)) ? v.ulVal : fallback;
}

VARIANT_BOOL ReadBool(ITSL_Parameters* parameters, const char* name, VARIANT_BOOL fallback) {
    VARIANT_BOOL value = fallback;
    // The fallback is returned directly, so the result does not depend on what a failed read may
    // have left in value.
    if (FAILED(GetParameterBool(parameters, name, &value))) return fallback;
    return value;
}

// Red in the lowest byte, then green and blue; opaque.
CRGBA ColorFromWord(std::uint32_t word) {
    // 0x00336699 gives red 0x99, green 0x66 and blue 0x33; the top byte is ignored.
    return CRGBA(word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF, 255);
}

// Makes sure a style change sits at position at, inserting an empty one if another kind of record
// is there or the list ends. Requires at <= records.size(). The records are held by pointer, so
// the returned reference survives later growth of the list.
CStyleChangeRecord& FirstStyleChange(std::vector<std::unique_ptr<CShapeRecord>>& records, std::size_t at) {
    if (at >= records.size() || records[at]->kind != CShapeRecord::kStyleChange)
        records.insert(records.begin() + static_cast<std::ptrdiff_t>(at), std::make_unique<CStyleChangeRecord>());
    return static_cast<CStyleChangeRecord&>(*records[at]);
}

// Style indices count from 1. The lists built here hold one fill, hence fill 1, and at most one
// line; line is 0 when there is no border.
void SelectStyles(CStyleChangeRecord& record, std::int32_t line) {
    record.hasFillStyle0 = 1;
    record.fillStyle0 = 1;
    record.hasFillStyle1 = 0;
    record.hasLineStyle = 1;
    record.lineStyle = static_cast<std::uint32_t>(line);
}

// Every fill style of the shape, in its own lists and in the new-style lists
// of its records.
template <class F>
void ForEachFill(CShapeElement& shape, F&& visit) {
    for (auto& fill : shape.fillStyles) visit(*fill);
    for (auto& record : shape.records) {
        if (record->kind != CShapeRecord::kStyleChange) continue;
        for (auto& fill : static_cast<CStyleChangeRecord&>(*record).newFillStyles) visit(*fill);
    }
}

// Maps a square of 32768 units a side, centred on the origin, onto the box. At angle 0 a box from
// 0 to 16384 gives a scale of 0.5 and a translation of 8192. Scaling comes before rotation, so at
// 90 degrees the gradient's x axis runs vertically but still has the box's width as its length.
CMatrix GradientMatrix(std::int32_t xmin, std::int32_t xmax, std::int32_t ymin, std::int32_t ymax, double angle) {
    const float w = static_cast<float>((xmax - xmin) * (1.0 / 32768));
    const float h = static_cast<float>((ymax - ymin) * (1.0 / 32768));
    CMatrix g;
    g.scaleX = static_cast<float>(w * std::cos(angle));
    g.scaleY = static_cast<float>(h * std::cos(angle));
    g.rotateSkew0 = static_cast<float>(w * std::sin(angle));
    g.rotateSkew1 = static_cast<float>(-h * std::sin(angle));
    // The sum is formed in 64 bits because two large coordinates can exceed 32 bits.
    g.translateX = static_cast<std::int32_t>((static_cast<long long>(xmin) + xmax) / 2);
    g.translateY = static_cast<std::int32_t>((static_cast<long long>(ymin) + ymax) / 2);
    return g;
}

// The matrix is stored both in the fill and in its gradient object; the two must stay equal.
void SetGradientMatrix(CFillStyle& fill, const CMatrix& matrix) {
    fill.gradientMatrix = matrix;
    if (fill.gradient) fill.gradient->matrix = matrix;
}

// Converting an out-of-range double to an integer is undefined, so both ends saturate. The negated
// test also catches NaN, which yields the minimum. In-range values truncate toward zero, so
// callers that need another rounding apply floor or ceil first.
std::int32_t ClampToInt(double v) {
    if (!(v > -2147483648.0)) return std::numeric_limits<std::int32_t>::min();
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

}  // namespace

// Walks the records with a running pen position, because edges are stored as deltas. Only edges
// extend the box; a move just repositions the pen, so a move with no edge after it adds nothing.
void ComputeShapeBounds(const CShapeElement& shape, std::int32_t box[4]) {
    double x = 0, y = 0;
    double l = 0, t = 0, r = 0, b = 0;
    bool any = false;
    auto add = [&](double px, double py) {
        if (!any) {
            l = r = px;
            t = b = py;
            any = true;
        } else {
            l = std::min(l, px);
            r = std::max(r, px);
            t = std::min(t, py);
            b = std::max(b, py);
        }
    };
    for (const auto& record : shape.records) {
        if (record->kind == CShapeRecord::kStyleChange) {
            const auto& change = static_cast<const CStyleChangeRecord&>(*record);
            if (change.hasMoveTo) {
                x = change.moveX;
                y = change.moveY;
            }
        } else if (record->kind == CShapeRecord::kStraightEdge) {
            const auto& edge = static_cast<const CStraightEdgeRecord&>(*record);
            add(x, y);
            x += edge.deltaX;
            y += edge.deltaY;
            add(x, y);
        } else if (record->kind == CShapeRecord::kCurvedEdge) {
            const auto& edge = static_cast<const CCurvedEdgeRecord&>(*record);
            const double cx = x + edge.controlDeltaX, cy = y + edge.controlDeltaY;
            const double ax = cx + edge.anchorDeltaX, ay = cy + edge.anchorDeltaY;
            add(x, y);
            add(ax, ay);
            // The extremes of the quadratic on each axis.
            auto at = [](double p0, double p1, double p2, double s) {
                const double u = 1 - s;
                return u * u * p0 + 2 * u * s * p1 + s * s * p2;
            };
            for (int axis = 0; axis < 2; ++axis) {
                const double p0 = axis ? y : x, p1 = axis ? cy : cx, p2 = axis ? ay : ax;
                const double d = p0 - 2 * p1 + p2;
                // With d equal to 0 the axis is linear in s, so its extremes are the end points
                // already added; this also avoids dividing by zero.
                if (d == 0) continue;
                // The derivative is zero here. For p0 = 0, p1 = 100, p2 = 0, d is -200 and s is
                // 0.5, where the curve reaches 50, not the control point's 100.
                const double s = (p0 - p1) / d;
                if (s <= 0 || s >= 1) continue;
                add(at(x, cx, ax, s), at(y, cy, ay, s));
            }
            x = ax;
            y = ay;
        }
    }
    // Rounds outward so that the integer box still encloses fractional curve extremes.
    box[0] = ClampToInt(std::floor(l));
    box[1] = ClampToInt(std::floor(t));
    box[2] = ClampToInt(std::ceil(r));
    box[3] = ClampToInt(std::ceil(b));
}

// Border and fill are cloned, so the caller may release its own. The source is only pointed to and
// must live until Build has finished.
CTextDecorator::CTextDecorator(const CElement* source, const CLineStyle* border, const CFillStyle* fill,
                               bool fillIndividually)
    : m_source(source), m_border(border ? border->Clone() : nullptr), m_fill(fill ? fill->Clone() : nullptr),
      m_fillIndividually(fillIndividually) {}

CTextDecorator::~CTextDecorator() = default;

// An existing border keeps its other settings; only width and colour are replaced. A width of 0 or
// less draws no border.
void CTextDecorator::SetBorder(std::int32_t widthTwips, const CRGBA& color) {
    if (!m_border) m_border = std::make_unique<CLineStyle>();
    m_border->width = widthTwips;
    m_border->color = color;
}

void CTextDecorator::SetShadow(std::int32_t dx, std::int32_t dy, const CRGBA& color) {
    m_shadowDx = dx;
    m_shadowDy = dy;
    m_shadowColor = color;
    m_shadow = true;
}

void CTextDecorator::SetFillStyle(const CFillStyle* fill) { m_fill = fill ? fill->Clone() : nullptr; }

// Returns a styled copy of one character's glyph, or null when it has no font, no glyph or an
// empty outline. With a shadow, the records hold the outline twice: first shifted in the shadow
// colour, then, after a record that introduces new style lists, unshifted in the character's own
// styles. That order puts the character on top. charIndex must be below the number of characters.
std::unique_ptr<CShapeElement> CTextDecorator::BuildGlyphShape(const CTextElement& text, std::size_t charIndex) {
    auto it = text.chars.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(charIndex));
    const CTextChar& run = **it;
    if (!run.font) return nullptr;
    CShapeElement* glyph = run.font->GetGlyphShape(run.code, false);
    if (!glyph || glyph->records.empty()) return nullptr;
    // Everything below changes styles and records, so it works on a clone and leaves the font's
    // glyph as it was.
    std::unique_ptr<CElement> cloned = glyph->Clone();
    std::unique_ptr<CShapeElement> shape(dynamic_cast<CShapeElement*>(cloned.get()));
    if (!shape) return nullptr;
    // Both pointers hold the same object until this release; it comes after the null check so that
    // a failed cast still lets cloned free the object.
    cloned.release();
    shape->ClearFillStyles();
    shape->lineStyles.clear();

    const bool withBorder = m_border && m_border->width > 0;
    // Where the character's own styles go: the shape's lists, or with a shadow the new lists of
    // the record between the two outlines.
    std::vector<std::unique_ptr<CFillStyle>>* fills = &shape->fillStyles;
    std::vector<std::unique_ptr<CLineStyle>>* lines = &shape->lineStyles;
    std::size_t characterStart = 0;
    if (m_shadow) {
        std::vector<std::unique_ptr<CShapeRecord>> copies;
        // Copied before the shadow's styles and offset are applied, so the second outline starts
        // from the unmodified glyph.
        for (const auto& record : shape->records) copies.push_back(record->Clone());
        std::int32_t line = 0;
        if (withBorder) {
            auto shadowLine = std::make_unique<CLineStyle>();
            shadowLine->width = m_border->width;
            shadowLine->color = m_shadowColor;
            shape->lineStyles.push_back(std::move(shadowLine));
            line = 1;
        }
        auto shadowFill = std::make_unique<CFillStyle>(CFillStyle::kSolid);
        shadowFill->color = m_shadowColor;
        shape->fillStyles.push_back(std::move(shadowFill));
        SelectStyles(FirstStyleChange(shape->records, 0), line);
        // Shifting the moves is enough, since the edges after them are relative.
        for (auto& record : shape->records) {
            if (record->kind != CShapeRecord::kStyleChange) continue;
            auto& change = static_cast<CStyleChangeRecord&>(*record);
            if (!change.hasMoveTo) continue;
            change.moveX += m_shadowDx;
            change.moveY += m_shadowDy;
        }
        auto fresh = std::make_unique<CStyleChangeRecord>();
        fresh->hasNewStyles = 1;
        fills = &fresh->newFillStyles;
        lines = &fresh->newLineStyles;
        shape->records.push_back(std::move(fresh));
        // Taken after the separating record is added, so the character's style selection lands
        // behind it and refers to the new lists.
        characterStart = shape->records.size();
        for (auto& copy : copies) shape->records.push_back(std::move(copy));
    }
    std::int32_t line = 0;
    if (withBorder) {
        lines->push_back(m_border->Clone());
        line = 1;
    }
    if (m_fill) {
        fills->push_back(m_fill->Clone());
    } else {
        auto solid = std::make_unique<CFillStyle>(CFillStyle::kSolid);
        solid->color = run.color;
        fills->push_back(std::move(solid));
    }
    SelectStyles(FirstStyleChange(shape->records, characterStart), line);
    return shape;
}

// Appends to out and leaves existing entries alone; a source that is not a text adds nothing.
void CTextDecorator::Build(CElementPartList& out) {
    const auto* text = dynamic_cast<const CTextElement*>(m_source);
    if (!text) return;
    const std::size_t first = out.size();
    std::int32_t k = 1;
    std::size_t index = 0;
    for (auto it = text->chars.begin(); it != text->chars.end(); ++it, ++index) {
        std::unique_ptr<CShapeElement> shape = BuildGlyphShape(*text, index);
        if (!shape) continue;
        const CTextChar& run = **it;
        // A height of 240 gives 0.24, so 1000 glyph units come out as the run's height.
        const float scale = static_cast<float>(run.height * 0.001);
        const CMatrix character(scale, scale, 0, 0, run.x, run.y);
        std::int32_t box[4];
        // The box covers the shadow too, so the centre is that of character and shadow together.
        ComputeShapeBounds(*shape, box);
        const std::int32_t cx = static_cast<std::int32_t>((static_cast<long long>(box[0]) + box[2]) / 2);
        const std::int32_t cy = static_cast<std::int32_t>((static_cast<long long>(box[1]) + box[3]) / 2);
        // Centre the outline on the origin: every pen move shifts, and a
        // drawing that starts at the origin without a move gets one.
        CStyleChangeRecord& start = FirstStyleChange(shape->records, 0);
        if (!start.hasMoveTo) {
            start.hasMoveTo = 1;
            start.moveX = 0;
            start.moveY = 0;
        }
        // The shadow's and the character's moves shift by the same amount, which keeps their
        // distance.
        for (auto& record : shape->records) {
            if (record->kind != CShapeRecord::kStyleChange) continue;
            auto& change = static_cast<CStyleChangeRecord&>(*record);
            if (!change.hasMoveTo) continue;
            change.moveX -= cx;
            change.moveY -= cy;
        }
        CMatrix shifted;
        // Puts back what the centring removed, before the character's scale and position apply.
        // With a centre x of 50, scale 0.24 and run.x 1000, the part's origin lands at x = 1012
        // before the text's matrix.
        CMatrix(1, 1, 0, 0, cx, cy).Concat(shifted, character);
        CElementPart part;
        shifted.Concat(part.matrix, matrix);
        part.cxform = cxform;
        part.index = k++;
        part.element = std::move(shape);
        out.push_back(std::move(part));
    }

    if (m_fill && m_fill->IsGradient()) {
        if (m_fillIndividually) {
            for (std::size_t i = first; i < out.size(); ++i) {
                std::int32_t box[4];
                ComputeShapeBounds(*out[i].element, box);
                // The box is in the part's own coordinates, as the fill is, so no conversion is
                // needed.
                const CMatrix g = GradientMatrix(box[0], box[2], box[1], box[3], fillAngle);
                ForEachFill(*out[i].element, [&](CFillStyle& fill) { SetGradientMatrix(fill, g); });
            }
        } else if (out.size() > first) {
            // Limits start inverted so that the first corner replaces them all.
            long long xmin = std::numeric_limits<std::int32_t>::max(), ymin = xmin;
            long long xmax = std::numeric_limits<std::int32_t>::min(), ymax = xmax;
            for (std::size_t i = first; i < out.size(); ++i) {
                std::int32_t box[4];
                ComputeShapeBounds(*out[i].element, box);
                const CMatrix& m = out[i].matrix;
                // Bit 0 of corner picks right or left, bit 1 bottom or top. All four are mapped
                // because under rotation or skew any of them can be outermost.
                for (int corner = 0; corner < 4; ++corner) {
                    const double x = corner & 1 ? box[2] : box[0];
                    const double y = corner & 2 ? box[3] : box[1];
                    const long long px = ClampToInt(x * m.scaleX + y * m.rotateSkew1 + m.translateX);
                    const long long py = ClampToInt(x * m.rotateSkew0 + y * m.scaleY + m.translateY);
                    xmin = std::min(xmin, px);
                    xmax = std::max(xmax, px);
                    ymin = std::min(ymin, py);
                    ymax = std::max(ymax, py);
                }
            }
            const CMatrix g = GradientMatrix(static_cast<std::int32_t>(xmin), static_cast<std::int32_t>(xmax),
                                             static_cast<std::int32_t>(ymin), static_cast<std::int32_t>(ymax),
                                             fillAngle);
            for (std::size_t i = first; i < out.size(); ++i) {
                // The shared gradient is laid out in the parts' common space, but a fill is drawn
                // through its part's matrix. Appending the inverse cancels that matrix, so the
                // gradient runs on across the characters.
                CMatrix inverse, local;
                out[i].matrix.Inverse(inverse);
                g.Concat(local, inverse);
                ForEachFill(*out[i].element, [&](CFillStyle& fill) { SetGradientMatrix(fill, local); });
            }
        }
    }
    // Uses the final, centred outlines and touches only the parts added by this call.
    for (std::size_t i = first; i < out.size(); ++i) {
        std::int32_t box[4];
        ComputeShapeBounds(*out[i].element, box);
        out[i].element->bounds = CElementRect{box[0], box[1], box[2], box[3]};
    }
}

HRESULT GetParameterDouble(ITSL_Parameters* parameters, const char* name, double* value) {
    if (!value) return E_POINTER;
    CComVariant converted;
    HRESULT hr = ReadConverted(parameters, name, VT_R8, &converted);
    // Left unwritten on failure, so a default the caller preset stays in force.
    if (SUCCEEDED(hr)) *value = converted.dblVal;
    return hr;
}

// With no fill given, each character gets a solid fill in its run's colour, so the individual-fill
// flag has no effect.
void SplitTextIntoParts(const CElement* element, const CMatrix& matrix, const CCxform& cxform, CElementPartList& out) {
    CTextDecorator decorator(element, nullptr, nullptr, true);
    decorator.matrix = matrix;
    decorator.cxform = cxform;
    decorator.Build(out);
}

HRESULT ApplyCommonParameters(const CElement* element, const CMatrix& matrix, const CCxform& cxform,
                              ITSL_Parameters* parameters, CElementPartList& out) {
    // Checked here because Build would return silently; a null element ends here too.
    if (!dynamic_cast<const CTextElement*>(element)) return E_INVALIDARG;
    try {
        std::unique_ptr<CFillStyle> customFill;
        double fillAngle = 0.0;
        if (ReadBool(parameters, "Common.CustomFill", VARIANT_FALSE) == VARIANT_TRUE) {
            CComVariant object;
            // A missing or non-object fill style is no error: the characters keep their run
            // colours. Only an object that fails to convert stops the call, before anything is
            // added to out.
            if (SUCCEEDED(ReadConverted(parameters, "Common.FillStyle", VT_UNKNOWN, &object)) && object.punkVal) {
                ComPtr<ITSL_FillStyle> fill;
                HRESULT hr = object.punkVal->QueryInterface(ITSL_FillStyle::iid, fill.ReceiveVoid());
                if (SUCCEEDED(hr)) hr = FillStyleFromCom(fill.Get(), &customFill);
                if (FAILED(hr)) return hr;
                fillAngle = ReadInt(parameters, "Common.FillAngle", 0) * kDegreeToRadian;
            }
        }
        // Only VARIANT_TRUE turns it on; a missing key counts as on.
        const bool individually = ReadBool(parameters, "Common.FillIndividually", VARIANT_TRUE) == VARIANT_TRUE;
        CTextDecorator decorator(element, nullptr, customFill.get(), individually);
        decorator.fillAngle = fillAngle;
        if (ReadInt(parameters, "Common.TextBorder", 0) != 0) {
            double width = 1.0;
            GetParameterDouble(parameters, "Common.BorderWidth", &width);
            // Points to twips, rounded up: 1.0 gives 20 and 0.51 gives 11.
            decorator.SetBorder(ClampToInt(std::ceil(width * 20.0)),
                                ColorFromWord(ReadUInt(parameters, "Common.BorderColor", 0)));
        }
        if (ReadInt(parameters, "Common.AddShadow", 0) != 0) {
            double size = 1.0;
            GetParameterDouble(parameters, "Common.ShadowSize", &size);
            const std::int32_t n = ClampToInt(std::ceil(size * 20.0));
            // The same offset on both axes makes the shadow fall diagonally.
            decorator.SetShadow(n, n, ColorFromWord(ReadUInt(parameters, "Common.ShadowColor", 0)));
        }
        decorator.matrix = matrix;
        decorator.cxform = cxform;
        decorator.Build(out);
        return S_OK;
    } catch (const std::bad_alloc&) {
        // Drops the whole list, including entries present before the call.
        out.clear();
        return E_OUTOFMEMORY;
    }
}
