/*
 * Converts a picture once to premultiplied or opaque 32-bit form and draws scaled parts of it,
 * leaving the painter's state as it was.
 */
#include "Tessel/ui/drawing/dib_section.h"

#include <QPainter>

CDibSection::CDibSection(const QImage& image, bool hasAlpha) : m_hasAlpha(hasAlpha) {
    if (image.isNull()) return;
    m_image = image.convertToFormat(hasAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

bool CDibSection::AlphaBlend(QPainter& painter, int x, int y, int width, int height, int sourceX, int sourceY,
                             int sourceWidth, int sourceHeight, int constantAlpha, int blendOp) const {
    if (m_image.isNull() || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return false;
    if ((blendOp & 0xFF) != kAcSrcOver) return false;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Only the low byte counts: 255 keeps full strength, 128 about half, and 256 wraps to 0, which
    // draws nothing yet still answers true.
    painter.setOpacity((constantAlpha & 0xFF) / 255.0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, width != sourceWidth || height != sourceHeight);
    painter.drawImage(QRect(x, y, width, height), m_image, QRect(sourceX, sourceY, sourceWidth, sourceHeight));
    painter.restore();
    return true;
}
