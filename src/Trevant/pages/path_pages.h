#pragma once
// The path effects' settings pages: "Path" (acceleration along the path and
// turning with it), listed by every path effect, and "Oval" (the start point
// and direction of the oval path).

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>

#include "QuorvelPages/tsl_property_page.h"
#include "Trevant/pages/page_classes.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

class CDropSliderButton;

class CPagePathEffect : public CTSL_PropertyPage {
public:
    explicit CPagePathEffect(ModuleCount* module);
    bool OnPageApply() override;
    void GetPageClsid(CLSID& clsid) const override;

    std::int64_t Acceleration() const { return m_acceleration; }

protected:
    bool OnInitDialog() override;
    // Leaving the page or OK: the acceleration must be an integer in
    // -100 .. 100, else the page stays with its message.
    bool DoDataExchange(bool save) override;

private:
    // Negated "Path.Ease": 64 bits, so that the lowest 32-bit value turns
    // positive instead of overflowing.
    std::int64_t m_acceleration = 0;
    int m_orient = 0;
    QPointer<QLineEdit> m_edit;
    QPointer<QCheckBox> m_check;
    QPointer<CDropSliderButton> m_slider;
};

// The handle centres of the start-point selector for a client rectangle.
struct OvalSelectorLayout {
    QRect square;
    std::array<QPoint, 8> handles;
};
OvalSelectorLayout LayOutOvalSelector(const QRect& client);

// The circle with its eight start points; a click on a handle selects it.
class COvalStartPointSettingWnd : public QWidget {
    Q_OBJECT
public:
    explicit COvalStartPointSettingWnd(QWidget* parent = nullptr);
    // Any index; one outside 0 .. 7 marks no handle.
    void SetIndex(int index);
    int Index() const { return m_index; }
    const OvalSelectorLayout& Layout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_index = 0;
    OvalSelectorLayout m_layout;
};

class CPageOvalPath : public CTSL_PropertyPage {
public:
    explicit CPageOvalPath(ModuleCount* module);
    bool OnPageApply() override;
    void GetPageClsid(CLSID& clsid) const override;

    COvalStartPointSettingWnd* Selector() const { return m_selector; }

protected:
    bool OnInitDialog() override;

private:
    int m_startPoint = 0;
    int m_direction = 1;
    QPointer<COvalStartPointSettingWnd> m_selector;
    QPointer<QRadioButton> m_clockwise;
    QPointer<QRadioButton> m_counterClockwise;
};

