#pragma once
// Drawing helpers the custom controls share: copying, stretching and
// tiling pictures, a picture with a transparent colour, a disabled
// (embossed) picture, a two-colour gradient; the program's PNG pictures,
// decoded in memory as premultiplied 32-bit images; and its own pictures
// as icons, behind the desktop theme's.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRect>

#include <vector>

class QPainter;

// One copy of a tile along an axis: where it goes and how much of the tile.
struct CTilePiece {
    int offset;
    int length;
};
// The destination length cut into whole tiles and a remainder from the
// start of the tile, right after the last whole tile.
std::vector<CTilePiece> TilePieces(int length, int tileLength);

void BlitBitmap(QPainter& painter, int x, int y, int cx, int cy, const QImage& image, int sourceX, int sourceY);
void StretchBitmap(QPainter& painter, const QRect& target, const QImage& image, const QRect& source);
// Tiles the source cell along one axis, each piece stretched across the
// other axis of the target.
void TileBitmap(QPainter& painter, const QRect& target, const QImage& image, const QRect& tile, bool horizontal);
// The picture without the pixels of the transparent colour.
void DrawTransparentBitmap(QPainter& painter, int x, int y, const QImage& image, QRgb transparent);
// The picture's dark pixels as an embossed outline: a brightened copy of
// the colour one pixel down and right, the shadow colour on top.
void DrawDisabledBitmap(QPainter& painter, int x, int y, const QImage& image, const QColor& color,
                        const QColor& shadow);
void DrawGradientRect(QPainter& painter, const QRect& rect, const QColor& from, const QColor& to, bool horizontal);

// A PNG decoded in memory: null unless it is a 32-bit image with alpha;
// colours premultiplied as c x alpha / 255, truncated.
QImage DecodePngPremultiplied(const QByteArray& bytes);
// The program's PNG picture of the id (":/png/<id>.png"), as above.
QImage LoadPngResource(int id);

// The program's own picture of the id (":/pictures/<id>.svg", or a named
// one), drawn at its own size with alpha; null when there is none.
QImage LoadPicture(int id);
QImage LoadPicture(const QString& name);
// Image `index` of a strip of equal-width images, each `width` pixels wide;
// null when the strip is null or too narrow.
QImage StripImage(const QImage& strip, int index, int width);
// The program's own picture of the id as an icon, drawn at any size; null
// when there is none.
QIcon PictureIcon(int id);
// Image `index` of the program's own strip picture of the id (images
// `width` pixels wide) as an icon, sharp at twice and four times the size
// too; null when there is none.
QIcon PictureStripIcon(int id, int index, int width);
// The desktop icon theme's icon of the name where the theme has one, else
// the program's own: a desktop without an icon theme (or without that
// icon) still shows a picture.
QIcon ThemeIcon(const QString& name, const QIcon& own);
