/*
 * Shows images as a list of thumbnails, each list item owning a heap Record that points to its
 * image and caches the rendered picture. InsertBitmap creates the record, the first DrawItem with
 * a usable scale fills its thumbnail through RenderBitmapThumbnail, and OnDeleteItem frees it. The
 * images themselves are not owned here, so they must outlive their items.
 */
#include "Tessel/ui/controls/bitmap_fill_list.h"

#include <QContextMenuEvent>
#include <QPainter>

#include <algorithm>

#include "Tessel/model/elements/image_element.h"
#include "Tessel/swf/render/raster_canvas.h"
#include "Tessel/swf/render/render_paint.h"
#include "Tessel/ui/core/bitmap_fill_tip.h"

namespace {

QRect ToQRect(const CFlexRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

}  // namespace

CBitmapFillList::CBitmapFillList(QWidget* parent, int id) : CFlexListCtrl(parent, id, kFlexStyleFrameCells) {
    SetMargins(0, 0, 0, 0);
    SetItemSpacing(1, 1);
    viewport()->setCursor(Qt::PointingHandCursor);
}

// Items are deleted here because virtual calls made from the base destructor would no longer reach
// this class's OnDeleteItem, which frees the records.
CBitmapFillList::~CBitmapFillList() { DeleteAllItems(); }

int CBitmapFillList::InsertBitmap(int index, CImageElement* image) {
    auto* record = new Record;
    record->image = image;
    const int at = InsertItem(index, record);
    // A negative index means the list did not take the item, so the record is still owned here.
    if (at < 0) delete record;
    return at;
}

int CBitmapFillList::FindBitmap(const CImageElement* image) const {
    for (int i = 0; i < GetItemCount(); ++i)
        if (static_cast<const Record*>(GetItemData(i))->image == image) return i;
    return -1;
}

CImageElement* CBitmapFillList::GetBitmap(int index) const {
    const auto* record = static_cast<const Record*>(GetItemData(index));
    return record ? record->image : nullptr;
}

const QImage* CBitmapFillList::GetThumbnail(int index) const {
    const auto* record = static_cast<const Record*>(GetItemData(index));
    return record && record->rendered ? &record->thumbnail : nullptr;
}

void CBitmapFillList::DrawItem(QPainter& painter, int index, const QRect& cell) {
    auto* record = static_cast<Record*>(GetItemData(index));
    if (!record || !record->image) return;
    // QRect::right() is left + width - 1, so the exclusive edges are computed from the width and
    // height instead.
    const CFlexRect r{cell.left(), cell.top(), cell.left() + cell.width(), cell.top() + cell.height()};
    const CThumbnailArea fit = FitThumbnail(r, record->image->width, record->image->height);
    const QRect area = ToQRect(fit.area);
    // Rendered once per item; a later change of the cell size keeps it.
    if (!record->rendered && fit.scale > 0) {
        record->thumbnail = RenderBitmapThumbnail(*record->image, area.width(), area.height(), fit.scale);
        // Set even when the rendering came back null, so a failed image is not tried again on
        // every paint; the null check below then draws nothing for it.
        record->rendered = true;
    }
    if (!record->thumbnail.isNull()) painter.drawImage(area.topLeft(), record->thumbnail);
    if (FindInSelection(index)) FrameRect(painter, cell, QColor(255, 0, 0));
}

void CBitmapFillList::OnDeleteItem(int index) { delete static_cast<Record*>(GetItemData(index)); }

bool CBitmapFillList::GetItemTip(int index, QString& text) {
    const CImageElement* image = GetBitmap(index);
    if (!image) return false;
    text = QString::fromStdString(FormatBitmapFillTip(image->name, image->width, image->height,
                                                      static_cast<std::uint32_t>(image->dataLength)));
    return true;
}

// Accepting the event keeps it from going on to the parent widget.
void CBitmapFillList::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

QImage RenderBitmapThumbnail(const CImageElement& image, int width, int height, float scale) {
    auto* bitmap = static_cast<CRenderBitmap*>(image.displayObject);
    if (!bitmap || width <= 0 || height <= 0) return QImage();
    CRasterCanvas canvas(width, height);
    canvas.SetScreenLayout(true);
    canvas.SetColor(CColor(0xFFFFFFFFu));
    canvas.Clear();
    CRenderFillArray fills;
    auto* fill = new CRenderClampedBitmapFill(bitmap);
    fill->SetMatrix(CAffineMatrix(scale, 0, 0, scale, 0, 0));
    const int style = fills.Add(fill);
    canvas.SetFillStyles(&fills);
    canvas.SetFill0(style);
    // The outline is given in twentieths of a pixel: a width of 48 pixels ends at 960.
    const int right = width * 20, bottom = height * 20;
    canvas.MoveTo(0, 0);
    canvas.LineTo(right, 0);
    canvas.LineTo(right, bottom);
    canvas.LineTo(0, bottom);
    canvas.LineTo(0, 0);
    canvas.Render();
    const CPixelBuffer pixels = canvas.DetachBitmap();
    // The copy below reads width * height pixels, so a smaller buffer would be read past its end.
    if (pixels.width != width || pixels.height != height ||
        pixels.pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return QImage();
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        // QImage rows run from the top down. For a bottom-up buffer of height 10, output row 0
        // comes from source row 9.
        const int source = pixels.topDown ? y : height - 1 - y;
        std::copy_n(pixels.pixels.data() + static_cast<std::size_t>(source) * static_cast<std::size_t>(width),
                    width, reinterpret_cast<std::uint32_t*>(out.scanLine(y)));
    }
    return out;
}
