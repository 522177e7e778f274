#pragma once
// A 32-bit picture with premultiplied per-pixel alpha, drawn in parts onto
// a painter: icon strips of toolbars and menus.
#include <QImage>

class QPainter;

// Blend operation of AlphaBlend: source over destination.
inline constexpr int kAcSrcOver = 0;

class CDibSection {
public:
    CDibSection() = default;
    // The picture as premultiplied ARGB; hasAlpha false draws it opaque.
    explicit CDibSection(const QImage& image, bool hasAlpha = true);
    bool IsNull() const { return m_image.isNull(); }
    int GetWidth() const { return m_image.width(); }
    int GetHeight() const { return m_image.height(); }
    bool HasAlpha() const { return m_hasAlpha; }
    const QImage& GetImage() const { return m_image; }
    // Draws the source area stretched into the destination area, its alpha
    // scaled by constantAlpha (its low byte); only source-over is known.
    // False when there is no picture or an area is empty.
    bool AlphaBlend(QPainter& painter, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                    int sourceHeight, int constantAlpha, int blendOp = kAcSrcOver) const;

private:
    QImage m_image;
    bool m_hasAlpha = false;
};
