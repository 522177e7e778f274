#pragma once
// The software rasteriser: SWF-style vector shapes drawn into a 32-bit pixel
// buffer without help from any system drawing library.
//
// Units: callers pass twips; transformed twips divided by 5 (toward zero)
// are quarter pixels, the sample grid in both directions (4 x 4 samples a
// pixel). Rows grow downwards. Pixels are 0xAARRGGBB words stored bottom
// row first; drawing writes 0 into the top byte except where stated. The
// screen layout (SetScreenLayout) stores the top row first instead and
// writes 255 into every top byte, so that the pixels form an opaque
// premultiplied 32-bit image that a window can show as it lies.
//
// A drawing pass: set the matrix and the colour transform, install the
// fill-style and line-style tables (they are prepared with the transform
// and matrix current then), describe paths with MoveTo / LineTo / CurveTo
// and SetFill0 / SetFill1 / SetLineStyle, then Render, which fills (4 x 4
// samples, even-odd per fill style, the highest-numbered style inside
// wins), strokes (round-capped thick segments) and forgets the paths and
// tables. Clip, colour, matrix, colour transform and line scale persist.
//
// Geometry may lie anywhere in the int32 twips range: edges and strokes are
// computed in 64-bit arithmetic and clipped to the clip rectangle, so shapes
// reaching far beyond the canvas do not overflow. Fill indices beyond the
// installed table draw nothing.
//
// All scratch tables (edges, spans, samples, the stroke's circle table)
// belong to the canvas: canvases on different threads are independent. One
// canvas is used by one thread at a time.
//
// A band canvas (AttachBand) draws a range of another canvas's pixel rows,
// with that canvas's clip, layout and arithmetic: paths are followed from
// where they enter the clip, so that a row comes out as the whole canvas
// would draw it. Bands of one canvas drawn on several threads make the
// picture the canvas draws alone, pixel for pixel.

#include "Tessel/core/geometry/affine_matrix.h"
#include "Tessel/core/geometry/color.h"
#include "Tessel/core/geometry/fixed_cxform.h"
#include "Tessel/core/geometry/twips_rect.h"
#include "Tessel/swf/render/render_paint.h"

#include <cstdint>
#include <utility>
#include <vector>

// The canvas's pixels: width x height 0xAARRGGBB words, bottom row first
// unless topDown.
struct CPixelBuffer {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    bool topDown = false;
};

class CRasterCanvas {
public:
    // 400 x 400 pixels.
    CRasterCanvas();
    // Sizes below 1 pixel become 1.
    CRasterCanvas(int width, int height);
    // A canvas in the given layout whose pixels are filled with color once,
    // as Resize fills them. storage's memory holds the pixels when it has
    // room for them, so that a canvas made again at a size drawn before
    // draws into memory already in place.
    CRasterCanvas(int width, int height, bool screenLayout, const CColor& color,
                  std::vector<std::uint32_t>&& storage);
    // From now on draws the pixel rows first..last (counted from the top,
    // inclusive, within whole's) into whole's pixels, with whole's clip,
    // layout, matrix, colour transform and line scale. The tables installed
    // are only read: the band draws with prepared copies of its own, so that
    // bands on other threads may install the same tables. Only paths are
    // drawn (MoveTo ... Render), none of the direct drawing below. whole
    // keeps its size while the band draws; attach again after a resize.
    void AttachBand(CRasterCanvas& whole, int firstRow, int lastRow);
    CRasterCanvas(const CRasterCanvas&) = delete;
    CRasterCanvas& operator=(const CRasterCanvas&) = delete;
    virtual ~CRasterCanvas();

    // Limits the paths drawn from now on (MoveTo ... Render) to some pixels
    // of the canvas: of the rows firstRow..firstRow + rows - 1 (counted from
    // the top), row firstRow + i takes the columns columns[i].first ..
    // columns[i].second (an empty range when first > second); other rows
    // take nothing. The pixels drawn come out as without the window, the
    // rest keeps its values. The columns are copied. A band's rows narrow to
    // the window's.
    void SetWindow(int firstRow, const std::pair<std::int32_t, std::int32_t>* columns, int rows);
    // Paths draw on all the rows of the clip (or the band) again.
    void ClearWindow();
    // Resize when either size differs.
    void SetSize(int width, int height);
    // New pixels filled with the current colour's packed value; clip reset
    // to the whole canvas; scan buffers reallocated.
    void Resize(int width, int height);
    void GetSize(int& width, int& height) const;
    // The screen layout on or off (off at first); a change refills the
    // pixels with the current colour as Resize does.
    void SetScreenLayout(bool on);
    bool IsScreenLayout() const { return m_topDown; }
    // Hands the pixels to the caller; the canvas must be resized before it
    // draws again.
    CPixelBuffer DetachBitmap();
    const CPixelBuffer& GetBitmap() const { return m_bitmap; }
    // The pixel at column x of row y counted from the top.
    std::uint32_t GetPixel(int x, int y) const;

    void SetColor(const CColor& color) { m_color = color; }
    const CColor& GetColor() const { return m_color; }
    void SetMatrix(const CAffineMatrix& matrix) { m_matrix = matrix; }
    const CAffineMatrix& GetMatrix() const { return m_matrix; }
    void SetColorTransform(const CFixedCxform& cxform) { m_cxform = cxform; }
    const CFixedCxform& GetColorTransform() const { return m_cxform; }
    // Stroke widths are scaled by percent / 100.
    void SetLineScale(int percent) { m_lineScale = percent; }
    void SetFill0(int index) { m_fill0 = index; }
    void SetFill1(int index) { m_fill1 = index; }
    int GetFill0() const { return m_fill0; }
    int GetFill1() const { return m_fill1; }
    // A change starts a new path at the current point.
    void SetLineStyle(int index);
    int GetLineStyle() const { return m_lineStyle; }
    // The last point passed in, in twips.
    void GetLastPoint(int& x, int& y) const;

    // Prepare and install a table (not owned) unless it is null or already
    // installed.
    void SetFillStyles(CRenderFillArray* fills);
    void SetLineStyles(CRenderLineArray* lines);

    // In twips, corners in either order; the last pixel is taken in whole.
    // A rectangle that misses the canvas clips to the whole canvas.
    void SetClipRect(int xmin, int ymin, int xmax, int ymax);
    void SetClipRectTwips(const CTwipsRect& rect);
    // Setting the returned rectangle restores the clip.
    void GetClipRect(CTwipsRect& out) const;

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void CurveTo(int controlX, int controlY, int anchorX, int anchorY);
    // Fills, strokes and forgets the paths and the installed tables.
    void Render();

    // Every pixel = the current colour's packed value.
    void Clear();
    // Pixels, ends inclusive, clipped to the canvas; the packed colour.
    void FillRect(int left, int top, int right, int bottom);
    // Twips, clipped to the clip rectangle; opaque colours are written with
    // their alpha byte, others blended.
    void FillRectTwips(int x0, int y0, int x1, int y1, const CColor& color);
    void HLine(int y, int x0, int x1, const CColor& color);
    void VLine(int x, int y0, int y1, const CColor& color);
    // Sides cut by the clip rectangle are not drawn.
    void RectOutline(int x0, int y0, int x1, int y1, const CColor& color);

    // Copies a rectangle of source pixels (rows counted from the top) to
    // (destX, destY) of the canvas, clipped to both.
    void BlitFrom(const CPixelBuffer& source, int srcX, int srcY, int width, int height, int destX, int destY);
    // Moves the pixel array by n pixels in storage order (n > 0: pixel i
    // takes pixel i + n); nothing when |n| >= width. Vacated pixels keep
    // their values.
    void ScrollPixels(int n);
    // The same by whole rows; nothing when |n| >= height.
    void ScrollRows(int n);

private:
    struct Point {
        std::int32_t x, y;
        std::int32_t fill0, fill1;
    };
    struct Path {
        std::int32_t startX, startY;
        int lineStyle;
        std::size_t firstPoint, endPoint;
    };
    struct Edge {
        std::int64_t x;      // 16.16 at the current row
        std::int64_t slope;  // 16.16 per row
        std::int32_t fill0, fill1;
        std::int32_t bottom;  // exclusive
        std::int32_t next;
    };
    struct Span {
        std::int32_t x0, x1;  // inclusive samples
        std::int32_t style;
        std::int32_t next;
    };
    // An edge that lies wholly left or wholly right of the clip's columns:
    // no span starts or ends at it inside the clip, so only which side it is
    // on and the fill styles it toggles matter. A path reaching far beyond
    // the clip (a large shape drawn in part) adds most of its edges so.
    struct SideEdge {
        std::int32_t fill0, fill1;
        std::int32_t bottom;  // exclusive
        std::int32_t next;
        bool right;
    };

    void NewPath(std::int32_t x, std::int32_t y);
    void AddPoint(std::int32_t x, std::int32_t y);
    // Flattens the curve into points; reach is the radius of the stroke
    // the path gets, or -1 when it is not known yet.
    void FlattenQuad(std::int64_t x0, std::int64_t y0, std::int64_t cx, std::int64_t cy, std::int64_t x1,
                     std::int64_t y1, std::int64_t reach);
    // Whether a curve within the triangle of its control points paints the
    // canvas alike whatever its shape inside the triangle, so that its chord
    // may stand for it.
    bool ShapeUnseen(std::int64_t x0, std::int64_t y0, std::int64_t cx, std::int64_t cy, std::int64_t x1,
                     std::int64_t y1, std::int64_t reach) const;
    // The stroke radius the current path gets, in quarter pixels; -1 when
    // the line styles are not set yet.
    std::int64_t CurrentStrokeRadius() const;
    void TransformToQuarter(int x, int y, std::int32_t& qx, std::int32_t& qy) const;

    void FillPaths();
    void AddEdge(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int32_t f0, std::int32_t f1);
    void ScanEdges();
    // ScanEdges' rows from row on while its two active edges stay alone, up
    // to last at most; the row after the last one taken.
    std::int32_t ScanPair(std::int32_t row, std::int32_t last);
    // The side edges that end at the row leave, those that start there
    // enter; an entering one that ends at or before last is chained to
    // leave at its end.
    void UpdateSideEdges(std::int32_t row, std::int32_t last);
    // Flips whether the row lies inside the style for the side edges left
    // of the clip.
    void ToggleSideStyle(std::int32_t style);
    void EmitSpans(std::int32_t row);
    // The style inside a pair of edges whose left one is left: the style its
    // sides toggle on, 0 for none (or when both sides name the same).
    std::int32_t PairInside(const Edge& left) const;
    // The span of the samples whose centres lie between two edges at 16.16
    // positions (the left edge included, the right one not), clipped.
    void AddSpanBetween(std::int32_t row, std::int64_t left, std::int64_t right, std::int32_t style);
    void AddSpan(std::int32_t row, std::int32_t x0, std::int32_t x1, std::int32_t style);
    // Narrows the samples x0..x1 of the row to the window's; true when none
    // is left.
    bool WindowCuts(std::int32_t row, std::int32_t& x0, std::int32_t& x1) const;
    void AppendSpan(std::int32_t row, std::int32_t x0, std::int32_t x1, std::int32_t style);
    // Widens the rows that may hold spans to take in first..last.
    void NoteSpanRows(std::int32_t first, std::int32_t last);
    void PaintSpans(std::int64_t r0, std::int64_t r1);
    void ResetSpans();
    // True when every style of the installed table is one opaque colour
    // (its RGB in argb).
    bool UniformColor(std::uint32_t& argb) const;
    // PaintSpans for such a table: coverage counted per pixel.
    void PaintUniform(std::int32_t first, std::int32_t last, std::uint32_t colour);
    // PaintUniform's pixel row when its sub-rows s0..s1 hold at most one span
    // each (paints it and forgets its spans); false otherwise.
    bool PaintSingleSpans(std::int32_t pixelRow, int s0, int s1, std::uint32_t colour);
    // Lays colour over the pixels c0..c1 by their masks (masks[c] for
    // pixels[c]) and clears the masks.
    void BlendUniform(std::uint32_t* pixels, std::uint16_t* masks, std::int32_t c0, std::int32_t c1,
                      std::uint32_t colour);
    void FindCoveredRuns(std::int32_t pixelRow);
    void PrefetchRow(std::int32_t pixelRow, std::int32_t lastRow);
    // Calls part(x0, x1) for the pieces of the span (samples) outside the
    // covered runs.
    template <typename F>
    void ForEachUncovered(const Span& span, F&& part) const;
    // Marks the samples of the span in the coverage masks for the opaque
    // colour argb; false when a pixel already holds another.
    bool CountCoverage(const Span& span, int subRow, std::uint32_t argb);
    // Lays the masked colours over the pixels c0..c1 and clears the masks.
    void BlendCoverage(std::uint32_t* pixels, std::int32_t c0, std::int32_t c1);
    void ResolvePixels(int storedRow, std::int32_t x0, std::int32_t x1);
    // The index in storage of the row y counted from the top.
    int StoredRow(int y) const { return m_topDown ? y : m_bitmap.height - 1 - y; }
    std::uint32_t* RowPixels(int y) { return PixelData() + std::size_t(StoredRow(y)) * m_bitmap.width; }

    void StrokePaths();
    int LineWidth(const CRenderLineStyle& style) const;
    void StrokePath(const Path& path, int style);
    // Strokes and paints a path of an opaque colour whose reach is small
    // through the block of samples; false (nothing drawn) when it cannot.
    bool StrokeInBlock(const Path& path, int style);
    // Lays the colour over the block's pixels by its bits, which it clears.
    void PaintBlock(std::int32_t rows, std::uint32_t colour);
    // The block as the segments of a stroke mark it: its words, the samples
    // it takes (inclusive), its first sample row and column, the words a
    // sub-row takes.
    struct BlockView {
        std::uint64_t* bits;
        std::int32_t top, bottom, left, right;
        std::int32_t firstRow, firstColumn, words;
    };
    BlockView GetBlockView();
    // Marks the samples x0..x1 of the row (clipped to the clip and the
    // window) in the block; false when they reach beyond it.
    static bool MarkBlock(const BlockView& block, std::int32_t row, std::int32_t x0, std::int32_t x1);
    // Whether the stroke of radius r along the line covers every sample of
    // the clip rectangle's rows in this band.
    bool StrokeCoversClip(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int64_t r) const;
    // Whether the stroke of radius r along the line stays off the rectangle.
    static bool BeyondReach(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int64_t r,
                            std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom);
    void BuildCircleTable(std::int64_t r);
    // Whether a window is set and none of its pixels lies in the rectangle
    // of samples (inclusive). Otherwise top and bottom narrow to the sample
    // rows of the window's first and last pixel rows that do meet it (with
    // no window, they stay).
    bool WindowMisses(std::int64_t& top, std::int64_t& bottom, std::int64_t left, std::int64_t right) const;
    void StrokeSegment(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int64_t r, int style);
    void Reset();

    void WriteRun(std::uint32_t* p, int count, int step, const CColor& color);
    // The scan buffers for the bitmap's size; the clip becomes the whole canvas.
    void SizeScratch();
    // The pixels drawn into: the canvas's own, or those of the canvas a band
    // belongs to.
    std::uint32_t* PixelData() { return m_whole ? m_whole->m_bitmap.pixels.data() : m_bitmap.pixels.data(); }
    // The matrix from twips to quarter pixels that the paints are prepared with.
    CAffineMatrix QuarterView() const;

    CPixelBuffer m_bitmap;
    // Clip in quarter pixels, inclusive, always inside the canvas bounds.
    std::int32_t m_clipXMin = 0, m_clipXMax = 0, m_clipYMin = 0, m_clipYMax = 0;
    CColor m_color{255, 255, 255, 255};
    CAffineMatrix m_matrix;
    CFixedCxform m_cxform;
    int m_lineScale = 100;

    std::int32_t m_curX = 0, m_curY = 0;
    int m_lastX = 0, m_lastY = 0;
    int m_lineStyle = 0, m_fill0 = 0, m_fill1 = 0;
    CRenderFillArray* m_fills = nullptr;
    CRenderLineArray* m_lines = nullptr;
    std::vector<Path> m_paths;  // in creation order; the last is current
    bool m_hasCurrentPath = false;
    std::vector<Point> m_points;

    std::vector<std::int32_t> m_edgeHead, m_edgeTail;  // per quarter-pixel row
    std::vector<Edge> m_edges;
    std::vector<std::int32_t> m_active, m_incoming, m_merged;
    std::vector<std::uint8_t> m_flags;
    // Side edges (AddEdge), chained by the row they start at and, once
    // entered, by the row they end at; the styles the entered left ones
    // leave the clip's left side inside (an odd count of their toggles),
    // with each style's place among them, and how many entered left and
    // right ones there are.
    std::vector<SideEdge> m_sideEdges;
    std::vector<std::int32_t> m_sideHead, m_sideEnd;  // per quarter-pixel row
    std::vector<std::int32_t> m_sideInside, m_sideSlot;
    std::int32_t m_sideLeft = 0, m_sideRight = 0;
    std::vector<std::int32_t> m_spanHead;  // per quarter-pixel row
    std::vector<Span> m_spans;
    std::int32_t m_spanRowMin = 0, m_spanRowMax = -1;
    std::vector<std::uint32_t> m_samples;  // 4 sub-rows x 4 * width
    // Pixels of one row whose 16 samples one opaque solid paint covers:
    // written straight, never sampled.
    struct CoveredRun {
        std::int32_t c0, c1;  // pixel columns, inclusive
        std::uint32_t argb;
    };
    std::vector<CoveredRun> m_runs;
    // The installed fill table while spans are painted, by style index.
    struct Paint {
        const CRenderFill* fill = nullptr;
        std::uint32_t argb = 0;  // the opaque colour's RGB, when opaque
        bool opaque = false;
    };
    std::vector<Paint> m_paints;
    std::vector<std::pair<std::int32_t, std::int32_t>> m_columns;  // pixel columns spans reach
    // Per pixel column of the row being painted: the samples (bit 4s + k:
    // sub-row s, sample k) one opaque colour covers, and that colour.
    std::vector<std::uint16_t> m_cover;
    std::vector<std::uint32_t> m_coverColor;
    bool m_topDown = false;
    // Or-ed into every pixel written: 0xFF000000 in the screen layout.
    std::uint32_t m_opaqueBits = 0;
    // Rows that received edges since the last reset, and the lowest edge end.
    std::int32_t m_edgeRowFirst = INT32_MAX, m_edgeRowLast = INT32_MIN, m_edgeBottom = INT32_MIN;
    // A stroke's block of samples (StrokeInBlock): the samples it takes
    // (inclusive), its first pixel row and column, its pixel columns and the
    // 64-bit words a sub-row takes (a word of room past the last), one bit
    // a sample, sub-row by sub-row from the first pixel row's first (all
    // clear between strokes); whether the block strokes now and whether a
    // segment reached beyond it.
    std::int32_t m_blockTop = 0, m_blockBottom = -1, m_blockLeft = 0, m_blockRight = -1;
    std::int32_t m_blockRow = 0, m_blockColumn = 0, m_blockColumns = 0, m_blockWords = 0;
    std::vector<std::uint64_t> m_blockBits;
    bool m_blockStroke = false, m_blockMissed = false;
    std::vector<std::int32_t> m_circle;
    std::int64_t m_circleRadius = -1;
    CRenderFillArray m_strokeFills;
    // A band's canvas, its sample rows (inclusive; all rows otherwise), and
    // its prepared copies of the installed tables with the tables they copy.
    CRasterCanvas* m_whole = nullptr;
    std::int32_t m_bandYMin = INT32_MIN, m_bandYMax = INT32_MAX;
    CRenderFillArray m_bandFills;
    CRenderLineArray m_bandLines;
    const CRenderFillArray* m_fillSource = nullptr;
    const CRenderLineArray* m_lineSource = nullptr;
    // Whether a window is set; its columns in samples by pixel row from
    // m_windowRow (an empty range as 1, 0), and the band's rows it narrows.
    bool m_windowed = false;
    std::int32_t m_windowRow = 0, m_windowRows = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> m_windowSamples;
    std::int32_t m_unwindowedYMin = INT32_MIN, m_unwindowedYMax = INT32_MAX;
};
