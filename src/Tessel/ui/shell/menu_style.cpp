/*
 * Paints pop-up menus and the menu bar in the skin's colours and builds the actions that fill such
 * menus. The Append helpers put the command id, icon and demonstration mark on a QAction; Qt later
 * hands the text, icon and check state back in a QStyleOptionMenuItem. Qt asks sizeFromContents
 * for a row's size and drawControl then paints within it, so a changed offset in one usually needs
 * a matching change in the other. The style keeps no state of its own: colours are fetched through
 * GetSkinColors at each paint call. Whatever is not a menu matter goes on to the Fusion base
 * style.
 */
#include "Tessel/ui/shell/menu_style.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

#include "Tessel/ui/core/skin.h"
#include "Tessel/ui/core/ui_rules.h"

namespace {
QColor Rgb(std::uint32_t value) { return QColor::fromRgb(value); }
constexpr char kDemoProperty[] = "tesselMenuDemo";
constexpr QRgb kTransparentColor = 0xFFFF00FF;
}  // namespace

// Id 0 makes a separator, whose text is dropped and which carries no data; a null menu gives null.
QAction* CMenuEx::AppendItem(QMenu* menu, int id, const QString& text) {
    if (!menu) return nullptr;
    QAction* action = id == 0 ? menu->addSeparator() : menu->addAction(text);
    if (id != 0) action->setData(id);
    return action;
}

QAction* CMenuEx::AppendImageItem(QMenu* menu, int id, const QString& text, const QIcon& image, QMenu* popup) {
    if (!menu) return nullptr;
    // A pop-up takes precedence over id 0: the result is then a submenu entry without command
    // data, not a separator. The action returned is the pop-up's own menuAction, so the text and
    // icon set below belong to the pop-up itself. addMenu does not take ownership of the pop-up.
    QAction* action = popup ? menu->addMenu(popup) : AppendItem(menu, id, text);
    if (!action) return nullptr;
    if (popup) {
        action->setText(text);
        if (id != 0) action->setData(id);
    }
    if (!action->isSeparator()) action->setIcon(image);
    return action;
}

QAction* CMenuEx::AppendBitmapItem(QMenu* menu, int id, const QString& text, const QImage& bitmap, bool demo) {
    QAction* action = AppendItem(menu, id, text);
    if (!action || action->isSeparator()) return action;
    if (!bitmap.isNull()) {
        // ARGB32 guarantees four unpremultiplied bytes a pixel, which the cast to QRgb below
        // relies on. The comparison forces alpha to opaque first, so magenta matches whatever
        // alpha the source gave it; a match becomes 0, fully transparent.
        QImage image = bitmap.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if ((row[x] | 0xFF000000u) == kTransparentColor) row[x] = 0;
        }
        action->setIcon(QIcon(QPixmap::fromImage(image)));
    }
    if (demo) action->setProperty(kDemoProperty, true);
    return action;
}

// An action that was never marked has an invalid property value, which reads as false.
bool CMenuEx::HasDemo(const QAction* action) { return action && action->property(kDemoProperty).toBool(); }

// The proxy style takes ownership of the Fusion style made here.
CMenuEx::CMenuEx() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int CMenuEx::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_MenuPanelWidth: return 1;
    case PM_MenuHMargin:
    case PM_MenuVMargin: return 1;
    case PM_SmallIconSize:
        // Restricted to menus, so that small icons in other widgets keep the base style's size.
        if (widget && widget->inherits("QMenu")) return CMenuItemMeasure::kIconWidth;
        break;
    default: break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize CMenuEx::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || !item) return QProxyStyle::sizeFromContents(type, option, size, widget);
    if (item->menuItemType == QStyleOptionMenuItem::Separator) return {size.width(), CMenuItemMeasure::kSeparatorHeight};
    QFontMetrics metrics(item->font);
    bool hasTab = item->text.contains(QLatin1Char('\t'));
    // The text is measured whole, with its tab and shortcut, because drawControl puts both parts
    // on the same line. The width of four spaces goes along as a measure for the tab case.
    int width = MenuItemWidth(hasTab, metrics.horizontalAdvance(QStringLiteral("    ")),
                              metrics.horizontalAdvance(item->text), !item->icon.isNull(),
                              item->menuItemType == QStyleOptionMenuItem::SubMenu);
    return {width + 8, MenuItemHeight(metrics.height())};
}

void CMenuEx::DrawRadioDot(QPainter* painter, int cx, int cy, const QColor& color) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(color);
    painter->setBrush(color);
    // Two pixels on either side of the centre: for cx 10 the rectangle runs from 8 to 12.
    painter->drawEllipse(QRect(cx - 2, cy - 2, 5, 5));
    painter->restore();
}

void CMenuEx::DrawCheckMark(QPainter* painter, int x, int bottom, const QColor& color) {
    painter->save();
    painter->setPen(color);
    // Three one-pixel strokes stacked upwards give the mark its thickness. With bottom 20 the
    // vertices lie at y 10, 9 and 8; each stroke rises two pixels to the left and four to the
    // right, so the mark spans x - 2 to x + 4 and its highest point is at y 4.
    for (int y : {bottom - 10, bottom - 11, bottom - 12}) {
        painter->drawPoint(x, y);
        painter->drawPoint(x - 1, y - 1);
        painter->drawPoint(x - 2, y - 2);
        for (int k = 1; k <= 4; ++k) painter->drawPoint(x + k, y - k);
    }
    painter->restore();
}

void CMenuEx::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const {
    const CSkinColors& skin = GetSkinColors();
    if (element == PE_FrameMenu || element == PE_PanelMenu) {
        painter->save();
        // The panel is filled before its border is drawn; the frame element gets the border alone,
        // so it does not cover what is already painted inside.
        if (element == PE_PanelMenu) painter->fillRect(option->rect, Rgb(skin.SkinMenuColor2));
        painter->setPen(Rgb(skin.SkinMenuColor7));
        painter->setBrush(Qt::NoBrush);
        // A one-pixel pen draws an outline one pixel wider and higher than the rectangle. Taking
        // one off keeps a 100-pixel panel's border on pixels 0 to 99 instead of letting it fall
        // outside.
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void CMenuEx::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                          const QWidget* widget) const {
    const CSkinColors& skin = GetSkinColors();
    if (element == CE_MenuBarEmptyArea) {
        painter->fillRect(option->rect, Rgb(skin.SkinFrameColor4));
        return;
    }
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element == CE_MenuBarItem && item) {
        QRect rc = option->rect;
        painter->save();
        // Sunken counts as highlighted too, so an entry keeps its bar while pressed or while its
        // menu is open.
        bool hot = option->state & (State_Selected | State_Sunken);
        if (hot) {
            painter->setPen(Rgb(skin.SkinMenuColor5));
            painter->setBrush(Rgb(skin.SkinMenuColor1));
            painter->drawRect(rc.adjusted(0, 0, -1, -1));
        } else {
            painter->fillRect(rc, Rgb(skin.SkinFrameColor4));
        }
        painter->setPen(Rgb(hot ? skin.SkinMenuColor6 : skin.SkinMenuColor4));
        painter->drawText(rc, Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextSingleLine, item->text);
        painter->restore();
        return;
    }
    // Past this point the element is a pop-up row with a valid item option; the code below reads
    // item without further checks.
    if (element != CE_MenuItem || !item) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    painter->save();
    QRect rc = option->rect;
    bool selected = option->state & State_Selected;
    bool grayed = !(option->state & State_Enabled);
    // The background goes first, as the bar, text and icon are painted over it.
    painter->fillRect(rc, Rgb(skin.SkinMenuColor2));
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        int y = rc.top() + rc.height() / 2;
        painter->setPen(Rgb(skin.SkinMenuColor3));
        painter->drawLine(rc.left() + 2, y, rc.right() - 4, y);
        painter->restore();
        return;
    }
    bool hasImage = !item->icon.isNull();
    // Text starts right after the icon column, or 15 pixels further in when the item has an image,
    // which leaves room for the icon's frame. The zero size is provisional: the right and bottom
    // edges are set next, with the two lowest pixel rows left out of the vertical centring.
    QRect text(rc.left() + CMenuItemMeasure::kIconWidth + (hasImage ? 15 : 0), rc.top(), 0, 0);
    text.setRight(rc.right());
    text.setBottom(rc.bottom() - 2);
    if (selected) {
        // With an image the bar starts four pixels before the text, at kIconWidth + 11 from the
        // row's left, so the icon stays outside it. The icon's own frame ends at kIconWidth + 7,
        // leaving three pixels between them.
        int x = hasImage ? text.left() - 6 : rc.left();
        painter->setPen(Rgb(skin.SkinMenuColor5));
        painter->setBrush(Rgb(skin.SkinMenuColor1));
        painter->drawRect(QRect(QPoint(x + 2, rc.top() + 1), QPoint(rc.right() - 4, rc.bottom() - 3)));
    }
    // Disabled outranks selected: a highlighted disabled row gets the bar but keeps its grey text.
    QColor color = Rgb(grayed ? skin.SkinMenuColor3 : selected ? skin.SkinMenuColor6 : skin.SkinMenuColor4);
    QString label = item->text;
    QString accelerator;
    int tab = label.indexOf(QLatin1Char('\t'));
    // "Copy\tCtrl+C" splits into the label "Copy", drawn at the left, and "Ctrl+C", drawn at the
    // right of the same rectangle, whose right edge is pulled in 16 pixels.
    if (tab >= 0) {
        accelerator = label.mid(tab + 1);
        label.truncate(tab);
        text.setRight(text.right() - 16);
    }
    painter->setPen(color);
    painter->setFont(item->font);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, label);
    if (!accelerator.isEmpty()) painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, accelerator);
    if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
        // The option is const, so a copy carries the arrow's 10-pixel strip and passes the text
        // colour on through the palette.
        QStyleOption arrow = *option;
        arrow.rect = QRect(rc.right() - 12, rc.top(), 10, rc.height());
        arrow.palette.setColor(QPalette::ButtonText, color);
        QProxyStyle::drawPrimitive(PE_IndicatorArrowRight, &arrow, painter, widget);
    }
    // A check mark or dot replaces the icon of a checked item, yet the text keeps the indent for
    // an image, since that depends on hasImage alone.
    bool checked = item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked;
    if (checked) {
        // QRect's bottom is top + height - 1, hence the + 1 for the check mark: a 20-pixel row at
        // top 0 passes 20. The dot of the same row is centred at (20 - 2) / 2 = 9, in line with
        // the text.
        if (item->checkType == QStyleOptionMenuItem::Exclusive)
            DrawRadioDot(painter, rc.left() + CMenuItemMeasure::kIconWidth / 2 + 2, rc.top() + (rc.height() - 2) / 2, color);
        else
            DrawCheckMark(painter, rc.left() + 7, rc.bottom() + 1, color);
    } else if (hasImage) {
        QIcon::Mode mode = grayed ? QIcon::Disabled : QIcon::Normal;
        // An enabled highlighted icon is raised one pixel, from top + 3 to top + 2, and framed; a
        // disabled one stays flat.
        int lift = selected && !grayed ? 1 : 0;
        item->icon.paint(painter, QRect(rc.left() + 4, rc.top() + 3 - lift, 16, 16), Qt::AlignCenter, mode);
        if (lift) {
            painter->setPen(Rgb(skin.SkinMenuColor5));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(QRect(QPoint(rc.left() + 2, rc.top()), QPoint(rc.left() + CMenuItemMeasure::kIconWidth + 6, rc.bottom() - 2)));
        }
    }
    painter->restore();
}
