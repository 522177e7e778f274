#pragma once
// Drawing in twips over a pixel painter. The tools draw their feedback
// (rubber bands, handles, paths being drawn) through CTwipsDC, often in the
// inverting mode so that drawing a figure twice erases it. IStagePainter is
// the pixel-level surface: the canvas window gives one over its image, and
// CBufferPainter draws into a pixel buffer of the rasteriser.
#include <climits>
#include <cstdint>

#include "Tessel/core/geometry/affine_matrix.h"
#include "Tessel/editor/stage_model.h"
#include "Tessel/editor/stage_window.h"
#include "Tessel/swf/render/raster_canvas.h"

// Colours of pens and brushes are COLORREF values 0x00BBGGRR.
struct CStagePen {
    std::uint32_t color = 0;
    bool dotted = false;
};
struct CStageBrush {
    std::uint32_t color = 0;
};

// The opaque 0xAARRGGBB word of a COLORREF.
inline std::uint32_t ColorRefToArgb(std::uint32_t colorRef) {
    return 0xFF000000u | ((colorRef & 0xFF) << 16) | (colorRef & 0xFF00) | ((colorRef >> 16) & 0xFF);
}

struct CPixelPoint {
    int x = 0;
    int y = 0;
    bool operator==(const CPixelPoint&) const = default;
};

// Raster modes: the pen's colour, or the inverse of (pixel XOR pen) so that
// drawing the same figure again restores the pixels.
enum : int { kRopCopyPen = 13, kRopNotXorPen = 10 };

// A surface in client pixels with a current pen, brush, raster mode and pen
// position. Lines leave out their last pixel, so closed figures touch every
// pixel once.
class IStagePainter {
public:
    virtual ~IStagePainter() = default;
    // Copies the canvas's pixels to the surface at (0, 0).
    virtual void DrawCanvas(const CPixelBuffer& canvas) = 0;
    // Copies width x lines pixels stored bottom row first to (x, y).
    virtual void DrawPixels(const std::uint32_t* bits, int width, int lines, int x, int y) = 0;
    // Each returns the previous selection; a null pen or brush draws nothing.
    virtual const CStagePen* SelectPen(const CStagePen* pen) = 0;
    virtual const CStageBrush* SelectBrush(const CStageBrush* brush) = 0;
    virtual int SetRop(int mode) = 0;
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    // Cubic Bezier from the pen position over two control points to the
    // third point, which becomes the pen position.
    virtual void PolyBezierTo(const CPixelPoint points[3]) = 0;
    // Filled with the brush, outlined with the pen; right and bottom excluded.
    virtual void Ellipse(int left, int top, int right, int bottom) = 0;
    // Right and bottom excluded; the given brush, whatever is selected.
    virtual void FillRect(int left, int top, int right, int bottom, const CStageBrush* brush) = 0;
};

// A painter over a pixel buffer (0xAARRGGBB words, bottom row first; pixel
// rows are counted from the top here). Everything is clipped to the buffer.
class CBufferPainter : public IStagePainter {
public:
    explicit CBufferPainter(CPixelBuffer& target) : m_target(target) {}
    void DrawCanvas(const CPixelBuffer& canvas) override;
    void DrawPixels(const std::uint32_t* bits, int width, int lines, int x, int y) override;
    const CStagePen* SelectPen(const CStagePen* pen) override;
    const CStageBrush* SelectBrush(const CStageBrush* brush) override;
    int SetRop(int mode) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void PolyBezierTo(const CPixelPoint points[3]) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void FillRect(int left, int top, int right, int bottom, const CStageBrush* brush) override;

    CPixelPoint GetPosition() const { return m_pos; }
    // Limits the drawing and copies to the pixels of area (ends included)
    // until ClearClip; the buffer's other pixels stay as they are.
    void SetClip(const CPixelRect& area) { m_clip = area; }
    void ClearClip() { m_clip = kNoClip; }

private:
    static constexpr CPixelRect kNoClip{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

    void PenPixel(int x, int y);
    // Pixels of the line from a to b, b left out.
    void PenLine(CPixelPoint a, CPixelPoint b);
    void Plot(int x, int y, std::uint32_t rgb, int rop);

    CPixelBuffer& m_target;
    const CStagePen* m_pen = nullptr;
    const CStageBrush* m_brush = nullptr;
    int m_rop = kRopCopyPen;
    CPixelPoint m_pos;
    // Steps along the current figure, for the dot pattern.
    unsigned m_dotPhase = 0;
    CPixelRect m_clip = kNoClip;
};

// A painter that draws nothing and gathers the pixels the same calls can
// touch on a window: the bounds of every line, curve (with its control
// points), ellipse, rectangle and copy, whatever the pen, brush or mode.
class CReachPainter : public IStagePainter {
public:
    void DrawCanvas(const CPixelBuffer& canvas) override { Add(0, 0, canvas.width - 1, canvas.height - 1); }
    void DrawPixels(const std::uint32_t*, int width, int lines, int x, int y) override {
        if (width > 0 && lines > 0) Add(x, y, x + width - 1, y + lines - 1);
    }
    const CStagePen* SelectPen(const CStagePen* pen) override;
    const CStageBrush* SelectBrush(const CStageBrush* brush) override;
    int SetRop(int mode) override;
    void MoveTo(int x, int y) override { m_pos = {x, y}; }
    void LineTo(int x, int y) override;
    void PolyBezierTo(const CPixelPoint points[3]) override;
    void Ellipse(int left, int top, int right, int bottom) override { Add(left, top, right, bottom); }
    void FillRect(int left, int top, int right, int bottom, const CStageBrush* brush) override {
        if (brush && right > left && bottom > top) Add(left, top, right - 1, bottom - 1);
    }

    // True until something is drawn.
    bool IsEmpty() const { return m_empty; }
    // The pixels reached, ends included (meaningless while empty).
    const CPixelRect& GetReach() const { return m_reach; }

private:
    // Takes in the rectangle between two corners in any order.
    void Add(int x0, int y0, int x1, int y1);

    const CStagePen* m_pen = nullptr;
    const CStageBrush* m_brush = nullptr;
    int m_rop = kRopCopyPen;
    CPixelPoint m_pos;
    CPixelRect m_reach;
    bool m_empty = true;
};

// Drawing in twips: coordinates become pixels by integer division by 20
// (toward zero); the Transformed operations first map the point through the
// matrix (results rounded up).
class CTwipsDC {
public:
    CTwipsDC() = default;
    explicit CTwipsDC(IStagePainter* painter) : m_painter(painter) {}

    void SetDC(IStagePainter* painter) { m_painter = painter; }
    IStagePainter* GetDC() const { return m_painter; }
    void SetMatrix(const CAffineMatrix& matrix) { m_matrix = matrix; }
    void GetMatrix(CAffineMatrix& out) const { out = m_matrix; }
    const CStagePen* SelectObject(const CStagePen* pen) { return m_painter->SelectPen(pen); }
    const CStageBrush* SelectObject(const CStageBrush* brush) { return m_painter->SelectBrush(brush); }
    int SetROP2(int mode) { return m_painter->SetRop(mode); }

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    // Outline through the four corners back to the first; the current point
    // is not updated.
    void DrawRect(int x1, int y1, int x2, int y2);
    void DrawEllipse(int x1, int y1, int x2, int y2);
    void FillRect(int x1, int y1, int x2, int y2, const CStageBrush* brush);
    void TransformedMoveTo(int x, int y);
    void TransformedLineTo(int x, int y);
    // Quadratic curve from the current point over (cx, cy) to (ex, ey).
    void TransformedCurveTo(int cx, int cy, int ex, int ey);
    // The axis-aligned rectangle between the two mapped corners.
    void TransformedRect(int x1, int y1, int x2, int y2);
    void TransformedEllipse(int x1, int y1, int x2, int y2);
    // Closed outline through the mapped points; the current point is not
    // updated.
    void TransformedPolygon(const CTwipsPoint* points, int count);

    // The pen position in pixels.
    int GetCurrentX() const { return m_curX; }
    int GetCurrentY() const { return m_curY; }

private:
    void Map(int& x, int& y) const { m_matrix.TransformPoint(x, y); }

    IStagePainter* m_painter = nullptr;
    CAffineMatrix m_matrix;
    int m_curX = 0;
    int m_curY = 0;
};
