#pragma once
// CMenuEx: the look of every menu of the program, as a style over the
// desktop's: pop-ups on a flat light background with a 16-pixel icon
// column, a framed highlight bar, a one-pixel border, check marks and
// radio dots of their own; the menu bar in the skin's colours. Sizes are
// those of the owner-drawn menus: separators 10 pixels high, items
// max(text, icon) + 9, widths from the item text.
#include <QProxyStyle>

class QAction;
class QIcon;
class QImage;
class QMenu;

class CMenuEx : public QProxyStyle {
    Q_OBJECT
public:
    CMenuEx();
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    // The 5 by 5 radio mark centred on (cx, cy).
    static void DrawRadioDot(QPainter* painter, int cx, int cy, const QColor& color);
    // The check mark whose vertex is at (x, y) on the item's bottom rows.
    static void DrawCheckMark(QPainter* painter, int x, int bottom, const QColor& color);

    // Menus assembled item by item, in the program's look. Id 0 appends a
    // separator; the action carries the command id as its data.
    static QAction* AppendItem(QMenu* menu, int id, const QString& text);
    // An item with an image; with a pop-up it opens that menu.
    static QAction* AppendImageItem(QMenu* menu, int id, const QString& text, const QIcon& image,
                                    QMenu* popup = nullptr);
    // An item with a bitmap whose magenta (0xFF00FF) is transparent; demo
    // marks an item (not a separator) whose effect demonstration shows
    // while it stays highlighted.
    static QAction* AppendBitmapItem(QMenu* menu, int id, const QString& text, const QImage& bitmap, bool demo);
    static bool HasDemo(const QAction* action);
};
