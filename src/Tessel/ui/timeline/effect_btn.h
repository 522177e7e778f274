#pragma once
// The effect tool bar's push button: flat, lit while the mouse rests on it,
// drawn pressed while its drop-down menu is open (or, for Copy Effects,
// while a copy source is remembered), with a drop-down arrow when its style
// asks for one. A quick second click counts as a click.

#include <QPushButton>

#include <cstdint>

class CEffectBtn : public QPushButton {
    Q_OBJECT
public:
    // Style bit: the drop-down arrow.
    static constexpr std::uint32_t kDropDownArrow = 0x400;

    explicit CEffectBtn(const QString& text, QWidget* parent = nullptr);

    void SetDropDown(bool dropDown) { m_dropDown = dropDown; }
    bool IsDropDown() const { return m_dropDown; }
    void SetMenuPressed(bool pressed, bool repaint);
    bool IsMenuPressed() const { return m_menuPressed; }
    void ModifyEffectStyle(std::uint32_t remove, std::uint32_t add);
    std::uint32_t GetEffectStyle() const { return m_style; }
    bool IsHovered() const { return m_hover; }

    // The rows of the arrow (x from, x to exclusive, y) for a button of the
    // size: 6, 4 and 2 pixels wide, one pixel indented more each row, the
    // top row starting one pixel right of width - 12 one pixel above the
    // middle.
    struct ArrowRow {
        int x0, x1, y;
    };
    static void GetArrowRows(int width, int height, ArrowRow rows[3]);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool m_hover = false;
    bool m_dropDown = false;
    bool m_menuPressed = false;
    std::uint32_t m_style = 0;
};
