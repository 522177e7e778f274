#pragma once
// Small controls that show something rather than take input: a picture on
// the page background (CStaticBitmap), a colour (CColorSwatch), a colour
// with alpha over a checkerboard (CAlphaColorSwatch), a renderer fill over a
// checkerboard (CStaticFillStyle), a library element drawn to fit
// (CStaticShapePreview) and a static used as a small picture push button
// (CBitmapStaticButton).
//
// The previews draw into a cached image that is built again only after a
// resize, a new fill or element, or ClearPreview.
#include <QBasicTimer>
#include <QColor>
#include <QImage>
#include <QWidget>

#include <cstdint>

#include "QuorvelPages/page_controls.h"
#include "Tessel/swf/render/raster_canvas.h"
#include "Tessel/swf/render/render_paint.h"

class CElement;
class QPainter;

// Side of a checkerboard cell, pixels.
inline constexpr int kCheckerCell = 6;
// The grey of the checkerboard's dark cells.
inline constexpr QRgb kCheckerGrey = 0xFFC0C0C0u;
// The colour key of the program's pictures: pixels of it are not drawn.
inline constexpr QRgb kPictureKey = 0xFFFF00FFu;

// Cells of kCheckerCell pixels from the top left: grey where the column
// and row indexes are both even or both odd, white otherwise.
void DrawCheckerboard(QImage& image);
// An opaque image of the size holding the checkerboard.
QImage MakeCheckerboard(int width, int height);
// Draws the fill, fitted to width x height pixels, over the canvas: the
// canvas is sized (width + 1) x (height + 1) and starts as the background's
// pixels (its current colour where there is no background). The caller's
// fill is not changed: a copy is fitted and drawn. With rows > 0 the canvas
// holds only the top rows of the picture.
void RenderFillOnCanvas(CRasterCanvas& canvas, const CRenderFill& fill, int width, int height,
                        const QImage* background, int rows = 0);
// The canvas's pixels, top row first, as an opaque image sharing them.
QImage CanvasImage(const CRasterCanvas& canvas);
// The fill fitted to width x height pixels over the checkerboard, drawn
// through the canvas. A linear gradient is the same down every column, so
// only one row per checkerboard band is drawn and the rows are repeated.
QImage RenderFillPreview(CRasterCanvas& canvas, const CRenderFill& fill, int width, int height);

// A picture centred on the page background, its key colour left out: the
// shared bitmap static with a transparent background. A picture that does
// not load leaves the control empty.
class CStaticBitmap : public pagectl::CStaticBitmap {
    Q_OBJECT
public:
    explicit CStaticBitmap(QWidget* parent = nullptr);
    // The program's picture of the id; false when there is none.
    bool SetBitmap(int pictureId);
    void SetImage(const QImage& image) { pagectl::CStaticBitmap::SetBitmap(image); }
    const QImage& GetImage() const { return GetBitmap(); }
};

class CColorSwatch : public QWidget {
public:
    explicit CColorSwatch(QWidget* parent = nullptr);
    // 0x00BBGGRR; -1 for no colour.
    void SetColor(std::uint32_t colorref);
    std::uint32_t GetColor() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

    std::uint32_t m_color = 0;
};

// Fills its area with the colour at its alpha over the checkerboard.
class CAlphaColorSwatch : public CColorSwatch {
public:
    explicit CAlphaColorSwatch(QWidget* parent = nullptr);
    // 0..255.
    void SetAlpha(int alpha);
    int GetAlpha() const { return m_alpha; }
    // The picture of a size: what paintEvent shows.
    QImage Compose(int width, int height) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_alpha = 255;
};

class CStaticFillStyle : public QWidget {
public:
    explicit CStaticFillStyle(QWidget* parent = nullptr);
    ~CStaticFillStyle() override;
    // Holds one reference to the fill (taken before the old one goes).
    void SetFillStyle(CRenderFill* fill);
    CRenderFill* GetFillStyle() const { return m_fill.Get(); }
    // The cached picture (null before the first paint or after a change).
    const QImage& GetCachedImage() const { return m_cache; }
    // How many times the picture was built.
    int GetBuildCount() const { return m_builds; }
    // What a paint draws: the cached picture, built first when it is stale.
    void Draw(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Build();

    CRef<CRenderFill> m_fill;
    CRasterCanvas m_canvas;
    QImage m_cache;
    int m_builds = 0;
};

// The element scaled to fit inside frames of the highlight colour.
class CStaticShapePreview : public QWidget {
public:
    explicit CStaticShapePreview(QWidget* parent = nullptr);
    ~CStaticShapePreview() override;
    // Not owned; the owner calls ClearPreview after changing it.
    void SetElement(CElement* element) { m_element = element; }
    CElement* GetElement() const { return m_element; }
    void SetFrameWidth(int frames) { m_frameWidth = frames; }
    void SetInset(int inset) { m_inset = inset; }
    void SetBackground(const QColor& color) { m_background = color; }
    // Drops the cached picture: the next paint draws the element again.
    void ClearPreview();
    const QImage& GetCachedImage() const { return m_cache; }
    int GetBuildCount() const { return m_builds; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_frameWidth = 1;
    int m_inset = 5;
    CElement* m_element = nullptr;
    QColor m_background{255, 255, 255};
    QImage m_cache;
    int m_builds = 0;
};

// Draws a shape, text, button, movie clip or image element scaled (up or
// down) to fit the rectangle of the image and centred in it, on the colour;
// the rectangle is left untouched for other kinds, an element without an
// outline and an image that does not decode.
void DrawElementPreview(QImage& image, const QRect& rect, CElement* element, const QColor& background);

// A static used as a small push button: pressed while the left button is
// down over it; a release inside reports a click.
class CBitmapStaticButton : public QWidget {
    Q_OBJECT
public:
    explicit CBitmapStaticButton(QWidget* parent = nullptr);
    // The program's picture of the id with its transparent colour.
    bool SetBitmap(int pictureId, QRgb transparent = kPictureKey);
    bool IsPressed() const { return m_pressed; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void SetPressed(bool pressed);

    bool m_pressed = false;
    QBasicTimer m_check;
    QRgb m_transparent = kPictureKey;
    QImage m_image;
};
