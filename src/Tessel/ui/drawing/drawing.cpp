/*
 * Draws pictures for the controls and loads the ones they use. Copies and tiles go straight to
 * QPainter, while the transparent and disabled forms first build a changed copy and leave the
 * caller's image alone. Loading runs from Qt resource paths to premultiplied images or to icons:
 * PNG bytes pass through a decoder that multiplies the colours itself, and SVG pictures are
 * rendered by Qt once InitPictures has registered them. A failed load gives a null image or icon.
 */
#include "Tessel/ui/drawing/drawing.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

std::vector<CTilePiece> TilePieces(int length, int tileLength) {
    std::vector<CTilePiece> pieces;
    if (length <= 0 || tileLength <= 0) return pieces;
    // A length of 50 with tiles of 20 gives (0, 20), (20, 20) and (40, 10); an exact multiple
    // leaves no remainder piece.
    int whole = length / tileLength;
    for (int i = 0; i < whole; ++i) pieces.push_back({i * tileLength, tileLength});
    if (int rest = length % tileLength) pieces.push_back({whole * tileLength, rest});
    return pieces;
}

void BlitBitmap(QPainter& painter, int x, int y, int cx, int cy, const QImage& image, int sourceX, int sourceY) {
    painter.drawImage(QPoint(x, y), image, QRect(sourceX, sourceY, cx, cy));
}

void StretchBitmap(QPainter& painter, const QRect& target, const QImage& image, const QRect& source) {
    painter.drawImage(target, image, source);
}

void TileBitmap(QPainter& painter, const QRect& target, const QImage& image, const QRect& tile, bool horizontal) {
    int length = horizontal ? target.width() : target.height();
    int tileLength = horizontal ? tile.width() : tile.height();
    // An empty target or tile yields no pieces, so nothing is drawn. The source is cut to the
    // piece's length too, so the last tile is cropped, not squeezed.
    for (const CTilePiece& piece : TilePieces(length, tileLength)) {
        QRect destination = horizontal ? QRect(target.left() + piece.offset, target.top(), piece.length, target.height())
                                       : QRect(target.left(), target.top() + piece.offset, target.width(), piece.length);
        QRect source = horizontal ? QRect(tile.left(), tile.top(), piece.length, tile.height())
                                  : QRect(tile.left(), tile.top(), tile.width(), piece.length);
        painter.drawImage(destination, image, source);
    }
}

void DrawTransparentBitmap(QPainter& painter, int x, int y, const QImage& image, QRgb transparent) {
    // ARGB32 channels are not multiplied by alpha, so the test below compares true colours; it
    // ignores alpha on both sides.
    QImage copy = image.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < copy.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(copy.scanLine(row));
        for (int column = 0; column < copy.width(); ++column)
            if ((line[column] & 0xFFFFFF) == (transparent & 0xFFFFFF)) line[column] = 0;
    }
    painter.drawImage(QPoint(x, y), copy);
}

void DrawDisabledBitmap(QPainter& painter, int x, int y, const QImage& image, const QColor& color,
                        const QColor& shadow) {
    // Dark pixels (below mid grey) form the mask, as a black-and-white copy would.
    QImage mask(image.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the mask must be cleared before it is set.
    mask.fill(Qt::transparent);
    QImage source = image.convertToFormat(QImage::Format_ARGB32);
    // Fully clear pixels often carry black, hence the alpha test; grey 127 joins the mask, 128
    // does not.
    for (int row = 0; row < source.height(); ++row)
        for (int column = 0; column < source.width(); ++column)
            if (qGray(source.pixel(column, row)) < 128 && qAlpha(source.pixel(column, row)) > 0)
                mask.setPixel(column, row, 0xFF000000);
    // SourceIn lays the tint only where the mask is opaque; each call paints its own copy, so one
    // mask serves both colours.
    auto tinted = [&](const QColor& tint) {
        QImage result = mask;
        QPainter tinter(&result);
        tinter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tinter.fillRect(result.rect(), tint);
        return result;
    };
    // A channel of 160 becomes 200, while 220 would reach 275 and is held at 255.
    QColor bright = QColor::fromRgb(std::min(255, static_cast<int>(color.red() * 1.25)),
                                    std::min(255, static_cast<int>(color.green() * 1.25)),
                                    std::min(255, static_cast<int>(color.blue() * 1.25)));
    painter.drawImage(QPoint(x + 1, y + 1), tinted(bright));
    painter.drawImage(QPoint(x, y), tinted(shadow));
}

void DrawGradientRect(QPainter& painter, const QRect& rect, const QColor& from, const QColor& to, bool horizontal) {
    if (rect.isEmpty()) return;
    QLinearGradient gradient(rect.topLeft(), horizontal ? rect.topRight() : rect.bottomLeft());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(rect, gradient);
}

QImage DecodePngPremultiplied(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    QImage image = reader.read();
    // Palette, 16-bit-per-channel and opaque pictures are refused here.
    if (image.isNull() || !image.hasAlphaChannel() || image.depth() != 32) return {};
    image = image.convertToFormat(QImage::Format_ARGB32);
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    const float scale = 1.0f / 255.0f;
    for (int row = 0; row < image.height(); ++row) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(row));
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(row));
        for (int column = 0; column < image.width(); ++column) {
            QRgb pixel = in[column];
            int alpha = qAlpha(pixel);
            // The cast truncates: 100 at alpha 130 gives 13000 / 255 = 50.98, stored as 50 where
            // rounding would give 51.
            auto scaled = [&](int c) { return static_cast<int>(static_cast<float>(c * alpha) * scale); };
            out[column] = qRgba(scaled(qRed(pixel)), scaled(qGreen(pixel)), scaled(qBlue(pixel)), alpha);
        }
    }
    return result;
}

// The pictures live in this library's resource file; a static library
// registers it on first use (outside any namespace, as the macro needs).
static void InitPictures() {
    static const bool done = [] {
        Q_INIT_RESOURCE(pictures);
        return true;
    }();
    (void)done;
}

QImage LoadPicture(const QString& name) {
    InitPictures();
    QImage image(QStringLiteral(":/pictures/%1.svg").arg(name));
    if (image.isNull()) return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage LoadPicture(int id) { return LoadPicture(QString::number(id)); }

QImage StripImage(const QImage& strip, int index, int width) {
    // A strip 64 wide with images of 16 holds indexes 0 to 3; index 4 would need 80 pixels.
    if (strip.isNull() || index < 0 || width <= 0 || (index + 1) * width > strip.width()) return {};
    return strip.copy(index * width, 0, width, strip.height());
}

QIcon PictureIcon(int id) {
    InitPictures();
    const QString path = QStringLiteral(":/pictures/%1.svg").arg(id);
    // QIcon loads its file on demand, so a missing picture is caught here, while a null icon can
    // still be returned.
    if (!QFile::exists(path)) return {};
    return QIcon(path);
}

QIcon PictureStripIcon(int id, int index, int width) {
    InitPictures();
    QIcon icon;
    // Each pass renders the strip anew and cuts it at the same scale: a width of 16 gives pixmaps
    // of 16, 32 and 64. One failed pass gives up the whole icon.
    for (int scale : {1, 2, 4}) {
        QImageReader reader(QStringLiteral(":/pictures/%1.svg").arg(id));
        const QSize size = reader.size();
        if (!size.isValid()) return {};
        reader.setScaledSize(size * scale);
        const QImage image = StripImage(reader.read(), index, width * scale);
        if (image.isNull()) return {};
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QIcon ThemeIcon(const QString& name, const QIcon& own) { return QIcon::fromTheme(name, own); }

QImage LoadPngResource(int id) {
    QFile file(QStringLiteral(":/png/%1.png").arg(id));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return DecodePngPremultiplied(file.readAll());
}
