/*
 * Draws a menu whose items are pictures cut from one image strip instead of text. The style
 * handles ordinary items only while it has a strip, and leaves separators and other elements to
 * CMenuEx. The strip's height sets both the item size and the width of a picture cell, and the
 * command number in the action's data picks the cell.
 */
#include "Tessel/ui/shell/bmp_menu.h"

#include <QAction>
#include <QPainter>
#include <QStyleOptionMenuItem>

#include <cmath>

#include "Tessel/ui/core/skin.h"
#include "Tessel/ui/drawing/drawing.h"

namespace {
constexpr int kStripId = 496;
QColor Rgb(std::uint32_t value) { return QColor::fromRgb(value); }
}  // namespace

// The width is 16 plus 1.2 times the strip height, with the fraction cut off: a height of 16 gives
// -19.2, cut to -19, so the item is 35 wide and 20 high.
QSize BmpMenuItemSize(int stripHeight) {
    const int width = 16 - static_cast<int>(std::trunc(stripHeight * -1.2));
    return {width, stripHeight + 4};
}

// Commands not listed, and items without a number, share cell 3, so the strip needs four square
// cells.
int BmpMenuIconIndex(int command) {
    switch (command) {
    case 33435: return 0;
    case 33436: return 1;
    case 33432: return 2;
    default: return 3;
    }
}

CBmpMenuStyle::CBmpMenuStyle(CDibSection strip) : m_strip(std::move(strip)) {}

QSize CBmpMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                      const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || !item || m_strip.IsNull() || item->menuItemType == QStyleOptionMenuItem::Separator)
        return CMenuEx::sizeFromContents(type, option, size, widget);
    return BmpMenuItemSize(m_strip.GetHeight());
}

void CBmpMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuItem || !item || m_strip.IsNull() || item->menuItemType == QStyleOptionMenuItem::Separator) {
        CMenuEx::drawControl(element, option, painter, widget);
        return;
    }
    const CSkinColors& skin = GetSkinColors();
    const QRect& rc = option->rect;
    const int left = rc.left(), top = rc.top(), right = rc.left() + rc.width(), itemBottom = rc.top() + rc.height();
    painter->save();
    painter->fillRect(rc, Rgb(skin.SkinMenuColor6));
    const int bottom = itemBottom - 2;
    const bool checked = item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked;
    if (checked) DrawRadioDot(painter, left + 8, top + (bottom - top) / 2, Rgb(skin.SkinMenuColor4));
    // The style option does not carry the command, so the action is looked up by the item's
    // centre. If none is found, the 0 leads to cell 3.
    int command = 0;
    if (const auto* menu = qobject_cast<const QMenu*>(widget))
        if (QAction* action = menu->actionAt(rc.center())) command = action->data().toInt();
    const int h = m_strip.GetHeight();
    const int iconLeft = left + 6, width = right - iconLeft, height = bottom - top;
    // Cells are as wide as the strip is high: at height 16, index 2 is cut from x = 32. In an item
    // 35 by 20 at the origin, the picture lands at x = 6 + (29 - 16) / 2 = 12 and y = 1.
    m_strip.AlphaBlend(*painter, iconLeft + (width - h) / 2, top + (height - h) / 2, h, h,
                       BmpMenuIconIndex(command) * h, 0, h, h, 255, kAcSrcOver);
    if (option->state & State_Selected) {
        painter->setPen(Rgb(skin.SkinMenuColor1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRect(QPoint(left + 2, top + 2), QPoint(right - 5, itemBottom - 5)));
    }
    painter->restore();
}

CBmpMenu::CBmpMenu(QWidget* parent) : CBmpMenu(LoadPicture(kStripId), parent) {}

CBmpMenu::CBmpMenu(const QImage& strip, QWidget* parent)
    : QMenu(parent), m_style(std::make_unique<CBmpMenuStyle>(CDibSection(strip))) {
    setObjectName(QStringLiteral("CBmpMenu"));
    // QWidget does not take ownership of a style, so m_style has to keep it alive.
    setStyle(m_style.get());
}

// Members are destroyed before the QMenu base, which would otherwise be left with a deleted style
// during its own destruction.
CBmpMenu::~CBmpMenu() {
    // The style outlives the widget's use of it.
    setStyle(nullptr);
}
