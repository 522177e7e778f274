/*
 * Paints small preview widgets, from flat colour swatches to renderer fills and library elements.
 * Fills and elements are drawn on a CRasterCanvas, whose coordinates are twips, 20 to the pixel,
 * and CanvasImage wraps the result for QPainter without copying it. A fill's paint runs through
 * Draw, Build, RenderFillPreview and RenderFillOnCanvas, and Build is skipped while the cached
 * image still fits the widget. The element preview keeps a cache too, but its setters leave it
 * alone, so ClearPreview has to follow them. The push button polls the cursor with a timer to end
 * its pressed look.
 */
#include "Tessel/ui/drawing/static_previews.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "Tessel/editor/render_object_tree.h"
#include "Tessel/editor/shape_builders.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/ui/drawing/drawing.h"

namespace {

// Milliseconds between two checks of whether the cursor has left a pressed button.
constexpr int kCheckInterval = 100;

// Red sits in the low byte: 0x00FF8000 gives red 0, green 128, blue 255. The top byte is dropped,
// so 0xFFFFFFFF comes out as plain white.
QColor FromColorref(std::uint32_t colorref) {
    return QColor(int(colorref & 0xFF), int((colorref >> 8) & 0xFF), int((colorref >> 16) & 0xFF));
}

}  // namespace

void DrawCheckerboard(QImage& image) {
    if (image.isNull()) return;
    // The loop below writes whole 32-bit pixels, so an image of another depth is converted first,
    // which changes the caller's image format.
    const QImage::Format format = image.format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int row = y / kCheckerCell;
        for (int x = 0; x < image.width(); ++x) {
            const int column = x / kCheckerCell;
            // Pixel (7, 3) is in column 1, row 0 and turns white; (7, 8) is in column 1, row 1 and
            // turns grey.
            line[x] = (column % 2) == (row % 2) ? kCheckerGrey : 0xFFFFFFFFu;
        }
    }
}

QImage MakeCheckerboard(int width, int height) {
    // A zero or negative size becomes 1, so the result is not a null image merely because a widget
    // has no area yet.
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    DrawCheckerboard(image);
    return image;
}

void RenderFillOnCanvas(CRasterCanvas& canvas, const CRenderFill& fill, int width, int height,
                        const QImage* background, int rows) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    canvas.SetScreenLayout(true);
    // With rows > 0 only the bitmap gets shorter; the fill below is still fitted to the full
    // height.
    canvas.SetSize(width + 1, rows > 0 ? rows : height + 1);
    canvas.Clear();
    if (background && !background->isNull()) {
        // The canvas takes raw 32-bit pixels, so the two formats that can be copied as they are
        // pass through and others are converted.
        const QImage pixels = background->format() == QImage::Format_RGB32 ||
                                      background->format() == QImage::Format_ARGB32_Premultiplied
                                  ? *background
                                  : background->convertToFormat(QImage::Format_RGB32);
        CPixelBuffer source;
        source.width = pixels.width();
        source.height = pixels.height();
        source.topDown = true;
        source.pixels.resize(std::size_t(source.width) * std::size_t(source.height));
        // Copied line by line because the source buffer is packed to exactly width pixels a row
        // and QImage is read through its own scan lines.
        for (int y = 0; y < source.height; ++y) {
            const auto* line = reinterpret_cast<const std::uint32_t*>(pixels.constScanLine(y));
            std::copy(line, line + source.width, source.pixels.begin() + std::ptrdiff_t(y) * source.width);
        }
        canvas.BlitFrom(source, 0, 0, source.width, source.height, 0, 0);
    }
    // A copy is fitted: the caller's paint keeps its matrix.
    CRef<CRenderFill> own(static_cast<CRenderFill*>(fill.Clone()));
    // Without a clone the canvas is left showing just the background.
    if (!own) return;
    CTwipsRect rect;
    rect.xmin = 0;
    rect.ymin = 0;
    // Pixels to twips: a width of 100 becomes 2000.
    rect.xmax = width * 20;
    rect.ymax = height * 20;
    FitFillStyleToRect(own.Get(), rect);
    CRenderFillArray fills;
    fills.Add(own.Get());
    canvas.SetMatrix(CAffineMatrix());
    canvas.SetFillStyles(&fills);
    // The outline is closed and runs right, down, left and up, so its inside stays on one side all
    // the way round. That side gets the fill through fill 1, the other gets none, and line style 0
    // leaves the edge without a stroke.
    canvas.SetFill0(0);
    canvas.SetFill1(1);
    canvas.SetLineStyle(0);
    const int w = width * 20, h = height * 20;
    canvas.MoveTo(0, 0);
    canvas.LineTo(w, 0);
    canvas.LineTo(w, h);
    canvas.LineTo(0, h);
    canvas.LineTo(0, 0);
    canvas.Render();
    // CStaticFillStyle uses one canvas for all its builds, so no fill is left selected for the
    // next one.
    canvas.SetFill1(0);
}

QImage CanvasImage(const CRasterCanvas& canvas) {
    const CPixelBuffer& bitmap = canvas.GetBitmap();
    // QImage expects the top row first, so a bottom-up or empty buffer gives a null image.
    if (!bitmap.topDown || bitmap.pixels.empty()) return {};
    // The image points into the canvas's own pixels. It must be copied or drawn before the canvas
    // is resized, drawn on again or destroyed.
    return QImage(reinterpret_cast<const uchar*>(bitmap.pixels.data()), bitmap.width, bitmap.height,
                  bitmap.width * 4, QImage::Format_RGB32);
}

QImage RenderFillPreview(CRasterCanvas& canvas, const CRenderFill& fill, int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    // Up to 12 pixels of height there are at most two bands of cells, so the shortcut is kept for
    // taller linear gradients.
    if (fill.GetFillType() != kRenderFillLinearGradient || height <= 2 * kCheckerCell) {
        const QImage checker = MakeCheckerboard(width, height);
        RenderFillOnCanvas(canvas, fill, width, height, &checker);
        // The copy cuts off the canvas's extra column and row and detaches the result from the
        // canvas's memory.
        return CanvasImage(canvas).copy(0, 0, width, height);
    }
    // Row 0 of each band: one starting grey, one starting white.
    QImage bands(width, 2, QImage::Format_RGB32);
    // Band 0 starts grey and band 1 white, the same phase as even and odd cell rows in
    // DrawCheckerboard. Both paths therefore give the same pattern.
    for (int band = 0; band < 2; ++band) {
        auto* line = reinterpret_cast<QRgb*>(bands.scanLine(band));
        for (int x = 0; x < width; ++x) line[x] = ((x / kCheckerCell) % 2) == band ? kCheckerGrey : 0xFFFFFFFFu;
    }
    RenderFillOnCanvas(canvas, fill, width, height, &bands, 2);
    const QImage strip = CanvasImage(canvas);
    QImage image(width, height, QImage::Format_RGB32);
    // The strip is one pixel wider than the image, so the byte count comes from the image's width.
    const std::size_t bytes = std::size_t(width) * 4;
    // Row 20 lies in band 3, which is odd, so it repeats strip row 1.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), strip.constScanLine((y / kCheckerCell) % 2), bytes);
    return image;
}

// ---- CStaticBitmap ---------------------------------------------------------

CStaticBitmap::CStaticBitmap(QWidget* parent) : pagectl::CStaticBitmap(parent, true) {}

// A failed load also replaces the picture shown before.
bool CStaticBitmap::SetBitmap(int pictureId) {
    SetImage(LoadPicture(pictureId));
    return !GetImage().isNull();
}

// ---- swatches --------------------------------------------------------------

CColorSwatch::CColorSwatch(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void CColorSwatch::SetColor(std::uint32_t colorref) {
    m_color = colorref;
    update();
}

// The constructor sets WA_OpaquePaintEvent, so Qt does not erase the background first and the
// whole rectangle has to be filled here.
void CColorSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), FromColorref(m_color));
}

// The swatch looks the same when disabled, so the base handler, which would schedule a repaint for
// this event, is skipped.
void CColorSwatch::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) return;
    QWidget::changeEvent(event);
}

CAlphaColorSwatch::CAlphaColorSwatch(QWidget* parent) : CColorSwatch(parent) {}

void CAlphaColorSwatch::SetAlpha(int alpha) {
    m_alpha = std::clamp(alpha, 0, 255);
    update();
}

QImage CAlphaColorSwatch::Compose(int width, int height) const {
    QImage image = MakeCheckerboard(width, height);
    // Tested on the whole value, because FromColorref would make it look the same as white.
    const bool none = m_color == 0xFFFFFFFFu;
    // Full alpha is handled apart because the blend divides by 256 and would fall just short: from
    // 0 to 255 at alpha 255 it reaches 254. With no colour set the checkerboard stays bare.
    if (m_alpha >= 255) {
        if (!none) image.fill(FromColorref(m_color));
        return image;
    }
    // Each channel moves towards the colour by alpha / 256, rounding down.
    const QColor color = FromColorref(m_color);
    const int r = color.red(), g = color.green(), b = color.blue();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            // At alpha 128 a grey 192 moving to 0 becomes 192 - 96 = 96, and a white 255 becomes
            // 255 - 128 = 127, as the shift rounds -127.5 down. Alpha 0 leaves the checkerboard
            // unchanged.
            auto blend = [this](int from, int to) { return from + (((to - from) * m_alpha) >> 8); };
            line[x] = qRgb(blend(qRed(p), r), blend(qGreen(p), g), blend(qBlue(p), b));
        }
    }
    return image;
}

void CAlphaColorSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, Compose(width(), height()));
}

// ---- CStaticFillStyle --------------------------------------------------------

CStaticFillStyle::CStaticFillStyle(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

CStaticFillStyle::~CStaticFillStyle() = default;

// Null is allowed and shows the bare checkerboard. The cache is not tied to the fill's contents,
// so after editing a fill already held here, call this again to have it redrawn.
void CStaticFillStyle::SetFillStyle(CRenderFill* fill) {
    // CRef takes the new reference before it drops the old one.
    m_fill = CRef<CRenderFill>(fill);
    m_cache = QImage();
    update();
}

void CStaticFillStyle::Build() {
    const int w = std::max(width(), 1), h = std::max(height(), 1);
    m_cache = m_fill ? RenderFillPreview(m_canvas, *m_fill.Get(), w, h) : MakeCheckerboard(w, h);
    ++m_builds;
}

void CStaticFillStyle::Draw(QPainter& painter) {
    // The size is raised to 1 x 1 just as Build does; otherwise a widget with no area would never
    // match its cache and would rebuild on every call.
    if (m_cache.isNull() || m_cache.size() != size().expandedTo(QSize(1, 1))) Build();
    painter.drawImage(0, 0, m_cache);
}

void CStaticFillStyle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Draw(painter);
}


void CStaticFillStyle::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) return;
    QWidget::changeEvent(event);
}

// ---- CStaticShapePreview -----------------------------------------------------

CStaticShapePreview::CStaticShapePreview(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CStaticShapePreview::~CStaticShapePreview() = default;

// Needed after SetElement, SetFrameWidth, SetInset or SetBackground too, since those store the
// value without dropping the cache or asking for a repaint.
void CStaticShapePreview::ClearPreview() {
    m_cache = QImage();
    update();
}

void DrawElementPreview(QImage& image, const QRect& rect, CElement* element, const QColor& background) {
    if (!element || rect.width() <= 0 || rect.height() <= 0 || image.isNull()) return;
    const int cx = rect.width(), cy = rect.height();
    if (element->typeCode == ElementType::kImage) {
        // The picture scaled, up as well as down, to fit and centred.
        const auto* picture = static_cast<const CImageElement*>(element);
        // A zero width or height would divide by zero in the scale below.
        if (!picture->GetData() || picture->dataLength <= 0 || !picture->width || !picture->height) return;
        const QImage decoded = QImage::fromData(picture->GetData(), picture->dataLength);
        if (decoded.isNull()) return;
        // The smaller ratio wins so that both sides fit: a 200 x 100 picture in a 50 x 50
        // rectangle scales by 0.25 to 50 x 25, with 12.5 pixels free above and below.
        const double sx = cx * 20.0 / (picture->width * 20.0), sy = cy * 20.0 / (picture->height * 20.0);
        const double scale = sx < sy ? sx : sy;
        const double w = picture->width * scale, h = picture->height * scale;
        QPainter painter(&image);
        painter.fillRect(rect, background);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect.left() + (cx - w) / 2.0, rect.top() + (cy - h) / 2.0, w, h), decoded);
        return;
    }
    if (!element->IsKindOf(ElementType::kShape) && !element->IsKindOf(ElementType::kText) &&
        !element->IsKindOf(ElementType::kButton) && !element->IsKindOf(ElementType::kMovieClip))
        return;
    EnsureElementOutline(element);
    const CStagePos outline = GetElementOutline(element);
    // Without an outline the rectangle stays as it was.
    if (!outline.IsValid()) return;
    CTwipsRect bounds;
    outline.GetBounds(bounds);
    // Converted to double before subtracting, so that far-apart bounds do not overflow an integer.
    const double width = double(bounds.xmax) - bounds.xmin, height = double(bounds.ymax) - bounds.ymin;
    if (width <= 0 || height <= 0) return;
    // Twips of room over twips of element: 4000 x 2000 twips in 100 x 100 pixels gives 0.5 and 1,
    // so the scale is 0.5.
    const double sx = cx * 20.0 / width, sy = cy * 20.0 / height;
    const double scale = sx < sy ? sx : sy;
    // The element's centre (integer halves, as its bounds are) lands in the
    // middle of the rectangle.
    const std::int32_t centreX = (bounds.xmin + bounds.xmax) / 2, centreY = (bounds.ymin + bounds.ymax) / 2;
    // cx * 10 is half the rectangle in twips. For that element with bounds starting at 0, tx is
    // 1000 - 2000 * 0.5 = 0 and ty is 1000 - 1000 * 0.5 = 500, which leaves 25 pixels above it.
    const auto tx = static_cast<std::int32_t>(std::trunc(cx * 10.0 - centreX * scale));
    const auto ty = static_cast<std::int32_t>(std::trunc(cy * 10.0 - centreY * scale));
    CRasterCanvas canvas;
    // Set before Clear, which fills the canvas with the current colour.
    canvas.SetColor(CColor(std::uint8_t(background.red()), std::uint8_t(background.green()),
                           std::uint8_t(background.blue()), 255));
    canvas.SetScreenLayout(true);
    canvas.SetSize(cx, cy);
    canvas.Clear();
    canvas.SetMatrix(CAffineMatrix(float(scale), 0.0f, 0.0f, float(scale), tx, ty));
    RenderObjectTree(outline, canvas);
    // The wrapped pixels belong to the local canvas, so they are drawn into the image before it
    // goes out of scope.
    QPainter(&image).drawImage(rect.topLeft(), CanvasImage(canvas));
}

void CStaticShapePreview::paintEvent(QPaintEvent*) {
    if (!m_cache.isNull() && m_cache.size() != size()) m_cache = QImage();
    if (m_cache.isNull()) {
        m_cache = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        QPainter painter(&m_cache);
        QRect r = m_cache.rect();
        const QColor frame = palette().color(QPalette::Highlight);
        // Each pass draws a frame one pixel thick and shrinks the rectangle by one on every side,
        // stopping early when nothing is left. A 60 x 60 widget with one frame and an inset of 5
        // leaves 48 x 48 for the element.
        for (int i = 0; i < m_frameWidth && r.width() > 0 && r.height() > 0; ++i) {
            painter.setPen(frame);
            painter.drawRect(r.adjusted(0, 0, -1, -1));
            r.adjust(1, 1, -1, -1);
        }
        painter.fillRect(r, m_background);
        // DrawElementPreview opens its own painter on this image, and a QImage can have just one
        // active painter at a time.
        painter.end();
        if (m_element) DrawElementPreview(m_cache, r.adjusted(m_inset, m_inset, -m_inset, -m_inset), m_element,
                                          m_background);
        ++m_builds;
    }
    QPainter painter(this);
    painter.drawImage(0, 0, m_cache);
}

// ---- CBitmapStaticButton -----------------------------------------------------

CBitmapStaticButton::CBitmapStaticButton(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

bool CBitmapStaticButton::SetBitmap(int pictureId, QRgb transparent) {
    m_transparent = transparent;
    m_image = LoadPicture(pictureId);
    update();
    return !m_image.isNull();
}

// An unchanged state returns early and costs no repaint.
void CBitmapStaticButton::SetPressed(bool pressed) {
    if (pressed == m_pressed) return;
    m_pressed = pressed;
    update();
}

void CBitmapStaticButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& p = palette();
    const QRect r = rect().adjusted(0, 0, -1, -1);
    // Swapping the light and dark edges makes the button look sunken while pressed.
    const QColor topLeft = m_pressed ? p.color(QPalette::Dark) : p.color(QPalette::Light);
    const QColor bottomRight = m_pressed ? p.color(QPalette::Light) : p.color(QPalette::Dark);
    painter.fillRect(rect().adjusted(1, 1, -1, -1), p.color(QPalette::Button));
    painter.setPen(topLeft);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
    if (m_image.isNull()) return;
    // The picture moves with the button: 16 pixels wide on a 20 pixel button, it is drawn at x 2,
    // or at 3 when pressed.
    const int shift = m_pressed ? 1 : 0;
    DrawTransparentBitmap(painter, (width() - m_image.width()) / 2 + shift, (height() - m_image.height()) / 2 + shift,
                          m_image, m_transparent);
}

void CBitmapStaticButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) SetPressed(true);
    if (!m_check.isActive()) m_check.start(kCheckInterval, this);
}

void CBitmapStaticButton::mouseMoveEvent(QMouseEvent* event) {
    // While the timer runs, the pressed state is already being watched. Mouse tracking also brings
    // moves with no button down, hence the test for the left one.
    if (!m_check.isActive() && (event->buttons() & Qt::LeftButton)) {
        SetPressed(true);
        m_check.start(kCheckInterval, this);
    }
}

// Qt keeps sending mouse events to the widget that was pressed, even outside it, so the position
// decides whether this is a click.
void CBitmapStaticButton::mouseReleaseEvent(QMouseEvent* event) {
    // Pressed stays set until the cursor leaves.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void CBitmapStaticButton::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_check.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // The cursor is read globally, so leaving is noticed without a mouse event. The timer then
    // stops, and a later press or drag starts it again.
    if (!rect().contains(mapFromGlobal(QCursor::pos()))) {
        m_check.stop();
        SetPressed(false);
    }
}
