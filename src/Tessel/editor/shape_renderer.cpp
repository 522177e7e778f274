/*
 * Feeds the shape walker's operations into a raster canvas. A drawing call goes through Begin,
 * which takes the canvas, then DrawShape, which fills the paint arrays and sends the path, then
 * Flush, which renders with those arrays and empties them. Relative edges are turned into absolute
 * points with the pen in m_x and m_y. The canvas pointer is set only while a call runs; outside
 * one, the path operations do nothing. Text is drawn by lending each cached glyph a temporary
 * matrix and colour.
 */
#include "Tessel/editor/shape_renderer.h"

#include <memory>
#include <utility>
#include <vector>

#include "Tessel/editor/shape_styles.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/text_element.h"

namespace {

CAffineMatrix AffineOf(const CMatrix& m) {
    return CAffineMatrix(m.scaleX, m.rotateSkew0, m.rotateSkew1, m.scaleY, m.translateX, m.translateY);
}

CMatrix MatrixOf(const CAffineMatrix& m) {
    CMatrix out;
    out.scaleX = m.a;
    out.rotateSkew0 = m.b;
    out.rotateSkew1 = m.c;
    out.scaleY = m.d;
    out.translateX = m.tx;
    out.translateY = m.ty;
    return out;
}

// Takes a glyph's matrix and fill styles for a drawing and gives them back
// afterwards: the glyph belongs to the font's cache.
class CGlyphStyleScope {
public:
    explicit CGlyphStyleScope(CShapeElement& glyph)
        : m_glyph(glyph), m_matrix(glyph.matrix), m_fills(std::move(glyph.fillStyles)) {
        // A moved-from vector is only guaranteed to be valid, so it is cleared; the record's
        // colour must become the first entry in the list.
        glyph.fillStyles.clear();
    }
    // Runs at the end of each pass of the glyph loop, also when drawing throws. The move
    // assignment deletes the temporary solid fill.
    ~CGlyphStyleScope() {
        m_glyph.matrix = m_matrix;
        m_glyph.fillStyles = std::move(m_fills);
    }
    CGlyphStyleScope(const CGlyphStyleScope&) = delete;
    CGlyphStyleScope& operator=(const CGlyphStyleScope&) = delete;

private:
    CShapeElement& m_glyph;
    CMatrix m_matrix;
    std::vector<std::unique_ptr<CFillStyle>> m_fills;
};

}  // namespace

CSwfShapeRenderer::~CSwfShapeRenderer() {
    m_fills.RemoveAll();
    m_lines.RemoveAll();
}

bool CSwfShapeRenderer::AddFillStyle(CRenderFill* fill) {
    m_fills.Add(fill);
    return true;
}

bool CSwfShapeRenderer::AddLineStyle(CRenderLineStyle* line) {
    m_lines.Add(line);
    return true;
}

// The collected path belongs to the old styles, so it is flushed before the indices change. That
// also empties the arrays, and the new group's indices then count from its own first style.
void CSwfShapeRenderer::BeginStyleGroup() {
    if (!m_canvas) return;
    Flush();
    m_canvas->SetLineStyle(0);
    m_canvas->SetFill0(0);
    m_canvas->SetFill1(0);
    m_x = m_y = 0;
    m_canvas->MoveTo(0, 0);
}

void CSwfShapeRenderer::MoveTo(int32_t x, int32_t y) {
    if (!m_canvas) return;
    m_x = x;
    m_y = y;
    m_canvas->MoveTo(x, y);
}

void CSwfShapeRenderer::LineTo(int32_t dx, int32_t dy) {
    if (!m_canvas) return;
    m_x += dx;
    m_y += dy;
    m_canvas->LineTo(m_x, m_y);
}

// The anchor counts from the control point, not from the pen. From (100, 100), a control of (10,
// 0) and an anchor of (0, 10) give (110, 100) and then (110, 110).
void CSwfShapeRenderer::CurveTo(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady) {
    if (!m_canvas) return;
    const int32_t cx = m_x + cdx, cy = m_y + cdy;
    m_x = cx + adx;
    m_y = cy + ady;
    m_canvas->CurveTo(cx, cy, m_x, m_y);
}

void CSwfShapeRenderer::SetFillStyle0(int32_t index) {
    if (m_canvas) m_canvas->SetFill0(index);
}

void CSwfShapeRenderer::SetFillStyle1(int32_t index) {
    if (m_canvas) m_canvas->SetFill1(index);
}

void CSwfShapeRenderer::SetLineStyle(int32_t index) {
    if (m_canvas) m_canvas->SetLineStyle(index);
}

// Needs a canvas. The arrays are lent to it for this one rendering and withdrawn before they are
// emptied, so it keeps no pointer to them.
void CSwfShapeRenderer::Flush() {
    m_canvas->SetFillStyles(&m_fills);
    m_canvas->SetLineStyles(&m_lines);
    m_canvas->Render();
    m_canvas->SetFillStyles(nullptr);
    m_canvas->SetLineStyles(nullptr);
    m_fills.RemoveAll();
    m_lines.RemoveAll();
}

void CSwfShapeRenderer::Begin(CRasterCanvas* canvas) {
    shapeVersion = 1;
    m_x = m_y = 0;
    m_canvas = canvas;
    m_canvas->Render();
    m_fills.RemoveAll();
    m_lines.RemoveAll();
}

// Uses AddStyles rather than Walk, since Walk would rewrite undrawable fills in the element
// itself. The first styles need no BeginStyleGroup because Begin or the last Flush left the arrays
// empty.
void CSwfShapeRenderer::DrawShape(CShapeElement& shape) {
    shapeVersion = shape.GetDefineShapeVersion();
    AddStyles(shape.fillStyles, shape.lineStyles);
    WalkRecords(shape, [this](const auto& fills, const auto& lines) { AddStyles(fills, lines); });
}

bool CSwfShapeRenderer::DrawShapeElement(CShapeElement* shape, CRasterCanvas* canvas) {
    if (!canvas) return true;
    Begin(canvas);
    if (shape) DrawShape(*shape);
    Flush();
    m_canvas = nullptr;
    return true;
}

bool CSwfShapeRenderer::Render(CTextElement* text, CRasterCanvas* canvas) {
    if (!canvas) return true;
    Begin(canvas);
    const CAffineMatrix textMatrix = text ? AffineOf(text->textMatrix) : CAffineMatrix();
    if (text) {
        for (const auto& record : text->chars) {
            if (!record || !record->font) continue;
            CShapeElement* glyph = record->font->GetGlyphShape(record->code, false);
            if (!glyph) continue;
            CGlyphStyleScope keep(*glyph);
            // Glyph coordinates are in thousandths of the record's height: at height 240 the scale
            // is 0.24, so a coordinate of 1000 becomes 240.
            const float scale = static_cast<float>(record->height) * 0.001f;
            CAffineMatrix placed;
            CAffineMatrix(scale, 0, 0, scale, record->x, record->y).Concat(placed, textMatrix);
            glyph->matrix = MatrixOf(placed);
            auto fill = std::make_unique<CFillStyle>(CFillStyle::kSolid);
            fill->color = record->color;
            glyph->fillStyles.push_back(std::move(fill));
            const CAffineMatrix saved = m_canvas->GetMatrix();
            CAffineMatrix combined;
            placed.Concat(combined, saved);
            m_canvas->SetMatrix(combined);
            DrawShape(*glyph);
            // Flushed for each glyph while its matrix and colour are still in place. Restoring the
            // saved matrix afterwards keeps placements from adding up from one glyph to the next.
            Flush();
            m_canvas->SetMatrix(saved);
        }
    }
    Flush();
    m_canvas = nullptr;
    return true;
}

CSwfShapeRenderer& GetShapeRenderer() {
    static CSwfShapeRenderer renderer;
    return renderer;
}
