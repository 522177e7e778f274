#pragma once
// CDlgDesignOption: the design option bar beside the canvas's horizontal
// scroll bar: the Hand tool, Zoom to 100 %, Fit window, the zoom label and
// a zoom slider over the zoom table with Zoom out and Zoom in buttons. The
// Hand button follows the current tool ("ToolPropSet", and the frame's
// update pass for a tool chosen without the notification).
#include <QWidget>

#include "Tessel/core/signals/signals.h"

class CToolbarBitmapButton;
class QAbstractButton;
class QLabel;
class QSlider;
class QToolButton;

class CDlgDesignOption : public QWidget {
    Q_OBJECT
public:
    enum : int {
        kHandId = 1675,
        kZoom100Id = 1684,
        kFitWindowId = 1685,
        kLabelId = 1689,
        kZoomOutId = 1116,
        kZoomInId = 1030,
        kSliderId = 1686,
    };
    explicit CDlgDesignOption(QWidget* parent = nullptr);
    ~CDlgDesignOption() override;

    // The slider at the table entry nearest to the percent; the label
    // refreshed.
    void ShowZoom(int percent);
    // The label shows the stage editor's zoom.
    void RefreshZoomLabel();
    // The Hand button pushed while the Hand tool is current.
    void OnToolPropSet();
    // The bar's commands by control id.
    void OnCommand(int id);
    // The slider moved: zoom to its table entry about the view centre.
    void OnSliderMoved();

    QAbstractButton* GetButton(int id) const;
    QSlider* GetSlider() const { return m_slider; }
    QString GetLabelText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // A button showing the picture of the id.
    QToolButton* AddButton(int id, const QString& caption, int picture);
    // A flat button showing the frames of the strip by its state.
    CToolbarBitmapButton* AddStripButton(int id, const QString& caption, int strip);
    // The label and slider in the skin's bar colours.
    void ApplySkin();

    CScopedSignalListener m_toolListener;
    CScopedSignalListener m_skinListener;
    QToolButton* m_hand = nullptr;
    CToolbarBitmapButton* m_zoom100 = nullptr;
    CToolbarBitmapButton* m_fit = nullptr;
    QLabel* m_label = nullptr;
    CToolbarBitmapButton* m_zoomOut = nullptr;
    CToolbarBitmapButton* m_zoomIn = nullptr;
    QSlider* m_slider = nullptr;
    bool m_settingSlider = false;
};
