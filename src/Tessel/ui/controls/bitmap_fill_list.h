#pragma once
// CBitmapFillList: the list of image elements as thumbnails that the shape
// tool page and the fill pages choose a bitmap fill from.
#include <QImage>

#include "QuorvelPages/flex_list.h"

class CImageElement;

class CBitmapFillList : public CFlexListCtrl {
    Q_OBJECT
public:
    explicit CBitmapFillList(QWidget* parent = nullptr, int id = 0);
    ~CBitmapFillList() override;

    int InsertBitmap(int index, CImageElement* image);
    int AddBitmap(CImageElement* image) { return InsertBitmap(GetItemCount(), image); }
    // The first item showing the image, or -1.
    int FindBitmap(const CImageElement* image) const;
    CImageElement* GetBitmap(int index) const;
    // The thumbnail drawn for an item so far (null before its first paint).
    const QImage* GetThumbnail(int index) const;

protected:
    void DrawItem(QPainter& painter, int index, const QRect& cell) override;
    void OnDeleteItem(int index) override;
    bool GetItemTip(int index, QString& text) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Record {
        CImageElement* image = nullptr;
        QImage thumbnail;
        bool rendered = false;
    };
};

// The thumbnail of an image rendered with the program's renderer into an
// area of the given size (a clamped bitmap fill scaled by scale).
QImage RenderBitmapThumbnail(const CImageElement& image, int width, int height, float scale);
