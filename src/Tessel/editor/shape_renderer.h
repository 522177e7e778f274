#pragma once
// Draws shapes of the document straight onto the software rasteriser's
// canvas, without building an outline: the shape-record walker's operations
// feed the canvas (style arrays become its fill and line tables, style
// indices select its current styles, moves and edges become its path). Its
// main use is static text: Render draws the font's glyph shape for every
// glyph record of a text element.
//
// One renderer serves the program (GetShapeRenderer), on the UI thread
// only: it keeps the canvas and the style arrays while a call runs.

#include "Tessel/editor/shape_record_walker.h"
#include "Tessel/swf/render/raster_canvas.h"
#include "Tessel/swf/render/render_paint.h"

class CTextElement;

class CSwfShapeRenderer : public CShapeRecordWalker {
public:
    CSwfShapeRenderer() = default;
    ~CSwfShapeRenderer() override;

    bool AddFillStyle(CRenderFill* fill) override;
    bool AddLineStyle(CRenderLineStyle* line) override;
    // Draws what was collected with the finished group's styles, then
    // starts afresh: no line, no fills, pen at (0, 0).
    void BeginStyleGroup() override;
    void MoveTo(int32_t x, int32_t y) override;
    void LineTo(int32_t dx, int32_t dy) override;
    void CurveTo(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady) override;
    void SetFillStyle0(int32_t index) override;
    void SetFillStyle1(int32_t index) override;
    void SetLineStyle(int32_t index) override;

    // Draws the glyph records of a static text, each glyph in its record's
    // colour, size and place under the text's matrix. The fonts' cached
    // glyph shapes are left as they were found. True.
    bool Render(CTextElement* text, CRasterCanvas* canvas);
    // Draws the shape element. True.
    bool DrawShapeElement(CShapeElement* shape, CRasterCanvas* canvas);

private:
    // Starts a call: what the canvas had collected is drawn first.
    void Begin(CRasterCanvas* canvas);
    // Draws the collected path with the current arrays and empties them.
    void Flush();
    void DrawShape(CShapeElement& shape);

    CRasterCanvas* m_canvas = nullptr;
    CRenderFillArray m_fills;
    CRenderLineArray m_lines;
    int32_t m_x = 0;
    int32_t m_y = 0;
};

// The program's renderer, made on first use.
CSwfShapeRenderer& GetShapeRenderer();
