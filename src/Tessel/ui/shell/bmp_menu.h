#pragma once
// CBmpMenu: the rectangle tool's drop-down menu. Each item shows only a
// square icon of strip 496 (Rectangle, Round Rectangle, Polygon, Star) on
// the skin's menu colours, with a round mark before the current shape.
// The items keep their texts for assistive tools and tips.
#include <QMenu>

#include <memory>

#include "Tessel/ui/drawing/dib_section.h"
#include "Tessel/ui/shell/menu_style.h"

// The item size for icons of the strip height h: width 16 + 1.2 h
// (truncated), height h + 4.
QSize BmpMenuItemSize(int stripHeight);
// The icon of a command: 33435 0, 33436 1, 33432 2, any other 3 (Star).
int BmpMenuIconIndex(int command);

// The look of the bitmap menu's items over the program's menu look.
class CBmpMenuStyle : public CMenuEx {
    Q_OBJECT
public:
    explicit CBmpMenuStyle(CDibSection strip);
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    const CDibSection& GetStrip() const { return m_strip; }

private:
    CDibSection m_strip;
};

class CBmpMenu : public QMenu {
    Q_OBJECT
public:
    // The strip from the program's picture 496.
    explicit CBmpMenu(QWidget* parent = nullptr);
    // Another strip (tests).
    CBmpMenu(const QImage& strip, QWidget* parent);
    ~CBmpMenu() override;
    const CDibSection& GetStrip() const { return m_style->GetStrip(); }

private:
    std::unique_ptr<CBmpMenuStyle> m_style;
};
