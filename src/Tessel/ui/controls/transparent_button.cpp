/*
 * Draws a flat picture button over a copy of its parent's background. Each paint runs in two
 * steps: CaptureBackground refreshes the plain, light and lighter copies, then Draw picks one by
 * the hover, pressed and checked states and lays the picture and its frame on top. Draw only reads
 * those copies, so the capture has to come first; Compose follows the same order into an image.
 * The check state is handled apart from the usual flip on a click: a toggle button is only checked
 * by clicks, and other code sets or clears it without signals.
 */
#include "Tessel/ui/controls/transparent_button.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "Tessel/ui/drawing/drawing.h"

QImage CreateGrayBitmap(const QImage& source, QRgb key) {
    if (source.isNull()) return {};
    // ARGB32 lets each scan line be read as QRgb values; writing to this image leaves the caller's
    // source unchanged.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            // The alpha byte is masked off, so a key pixel is recognised whatever its alpha.
            if ((p & 0xFFFFFFu) == (key & 0xFFFFFFu)) continue;
            int g = (29 * qRed(p) + 60 * qGreen(p) + 11 * qBlue(p)) / 100;
            // Pure red gives 29 * 255 / 100 = 73, then 73 + 182 / 3 = 133. Black ends at 85 and
            // white stays 255, so the grey picture has no dark tones.
            g += (255 - g) / 3;
            line[x] = qRgba(g, g, g, qAlpha(p));
        }
    }
    return image;
}

QImage CreateBrightenedBitmap(const QImage& source, int amount) {
    if (source.isNull()) return {};
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    // The clamp works at both ends, so a negative amount darkens and stops at 0.
    auto raise = [amount](int c) { return std::clamp(c + amount, 0, 255); };
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgba(raise(qRed(p)), raise(qGreen(p)), raise(qBlue(p)), qAlpha(p));
        }
    }
    return image;
}

CTransparentBtn::CTransparentBtn(QWidget* parent) : QAbstractButton(parent) {
    // Without this setChecked would have no effect; nextCheckState keeps ordinary buttons from
    // flipping on a click.
    setCheckable(true);
    setAttribute(Qt::WA_Hover);
}

CTransparentBtn::~CTransparentBtn() = default;

bool CTransparentBtn::LoadBitmap(int pictureId) {
    m_image = QImage();
    const QImage picture = LoadPicture(pictureId);
    if (picture.isNull()) {
        update();
        return false;
    }
    SetImage(picture);
    return true;
}

void CTransparentBtn::SetImage(const QImage& image) {
    m_image = image.convertToFormat(QImage::Format_ARGB32);
    // The grey copy is derived here so that it matches the picture when Draw needs it for a
    // disabled button.
    m_grayImage = CreateGrayBitmap(m_image, m_key);
    updateGeometry();
    update();
}

void CTransparentBtn::SetChecked(bool checked, bool redraw) {
    // Blocked signals keep a state set by the owner from coming back to it as a toggled signal.
    const QSignalBlocker quiet(this);
    setChecked(checked);
    if (redraw) update();
}

QSize CTransparentBtn::sizeHint() const {
    // Three pixels are left on each side: a 16 x 16 picture asks for 22 x 22.
    return m_image.isNull() ? QSize(22, 20) : m_image.size() + QSize(6, 6);
}

void CTransparentBtn::nextCheckState() {
    // A click checks a toggle button; an ordinary button keeps what the
    // owner set.
    if (m_toggle) setChecked(true);
}

void CTransparentBtn::CaptureBackground() {
    // At least one pixel, since a painter cannot work on a null image.
    const QSize size = this->size().expandedTo(QSize(1, 1));
    m_background = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_background.fill(palette().color(QPalette::Window));
    if (QWidget* parent = parentWidget()) {
        QPainter painter(&m_background);
        // Only the parent's own background is rendered; with children included, this button would
        // be asked to paint itself again.
        parent->render(&painter, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
    }
    m_background = m_background.convertToFormat(QImage::Format_ARGB32);
    m_light = CreateBrightenedBitmap(m_background, kLight);
    m_lighter = CreateBrightenedBitmap(m_background, kLighter);
}

void CTransparentBtn::Draw(QPainter& painter) {
    const bool disabled = !isEnabled();
    const bool pressed = isDown();
    const bool checked = isChecked();
    const QImage* back = &m_background;
    if (!disabled) {
        // Hover is tested before checked, so a checked button under the mouse takes the light copy
        // and goes back to the lighter one when the mouse leaves.
        if (m_hover)
            back = pressed ? &m_lighter : &m_light;
        else if (checked)
            back = &m_lighter;
    }
    painter.drawImage(0, 0, *back);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    // The first colour goes to the top and left edges, the second to the bottom and right;
    // swapping the two turns the sunken frame into a raised one.
    auto frame = [&](const QColor& topLeft, const QColor& bottomRight) {
        painter.setPen(topLeft);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    };
    const QColor darkShadow = palette().color(QPalette::Shadow), shadow = palette().color(QPalette::Dark);
    if (m_image.isNull()) {
        if (!disabled && (pressed || checked))
            frame(darkShadow, shadow);
        else if (!disabled && m_hover)
            frame(shadow, darkShadow);
        return;
    }
    const int x = (width() - m_image.width()) / 2, y = (height() - m_image.height()) / 2;
    if (disabled) {
        DrawTransparentBitmap(painter, x, y, m_grayImage, m_key);
    } else if (pressed || checked) {
        // One pixel right and down makes the picture seem to sink with the frame.
        DrawTransparentBitmap(painter, x + 1, y + 1, m_image, m_key);
        frame(darkShadow, shadow);
    } else {
        DrawTransparentBitmap(painter, x, y, m_image, m_key);
        if (m_hover) frame(shadow, darkShadow);
    }
}

QImage CTransparentBtn::Compose() {
    CaptureBackground();
    // The new image's pixels are uninitialised; Draw first covers them with a background copy of
    // the same size.
    QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    QPainter painter(&image);
    Draw(painter);
    return image;
}

void CTransparentBtn::paintEvent(QPaintEvent*) {
    // Every repaint copies the parent's background under the button again.
    CaptureBackground();
    QPainter painter(this);
    Draw(painter);
}

void CTransparentBtn::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CTransparentBtn::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CTransparentBtn::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click counts as a second click.
    mousePressEvent(event);
}

void CTransparentBtn::mouseReleaseEvent(QMouseEvent* event) {
    // A toggle button released outside its area is unchecked quietly, before the base class ends
    // the press; the base class makes no click of such a release, so nextCheckState does not check
    // it again.
    if (m_toggle && event->button() == Qt::LeftButton && !rect().contains(event->position().toPoint())) {
        const QSignalBlocker quiet(this);
        setChecked(false);
    }
    QAbstractButton::mouseReleaseEvent(event);
}
