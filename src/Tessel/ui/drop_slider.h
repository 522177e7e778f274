#pragma once
// The drop-down slider beside numeric fields. CDropSliderButton is the small
// arrow; pressing it pops up a CPopupSlider (hosted by a CPopupFrameWnd, a
// tool window with a raised edge) whose thumb lies under the pointer, so the
// user drags at once without releasing the button: the slider takes the
// mouse grab, the field (its buddy) follows the drag, and releasing closes
// the slider and commits the field. A buddy that implements ISliderBuddy
// (the number edits) formats the values itself; a plain edit gets "%d"
// texts.
#include <QFrame>
#include <QPointer>
#include <QSlider>

class CPopupFrameWnd : public QFrame {
    Q_OBJECT
public:
    CPopupFrameWnd();
    // Hosts the window: the frame takes its size grown by the border and 2.
    void SetChild(QWidget* child);
    void SetBorder(int border);
    void RecalcLayout();
    QWidget* GetChild() const { return m_child; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_child = nullptr;
    int m_border = 0;
};

class CPopupSlider : public QSlider {
    Q_OBJECT
public:
    // Kinds 2 and 3 reverse the value: the top (vertical) or left
    // (horizontal) end is the maximum. The slider lives in a frame of its
    // own, which owns it.
    CPopupSlider(bool horizontal, int kind);
    CPopupFrameWnd* GetFrame() const { return m_frame; }
    void SetBuddy(QWidget* buddy) { m_buddy = buddy; }
    QWidget* GetBuddy() const { return m_buddy; }
    // The arrow button: a horizontal slider pops up just above it.
    void SetOwner(QWidget* owner) { m_owner = owner; }
    int GetKind() const { return m_kind; }
    // The value, clamped and mirrored for the kinds 2 and 3.
    void SetPosition(int value);
    int GetPosition() const;
    // Pops the frame up so that the thumb's centre lies at the screen point
    // (moved back onto the screen near an edge) and starts a drag.
    void PopupAt(QPoint global);
    // Ends the drag: hides the frame, gives the buddy the focus with its
    // text selected and tells it that tracking ended.
    void EndTracking();
    // The thumb's centre in the slider's coordinates.
    QPoint ThumbCenter() const;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ReportPosition();
    bool Mirrored() const { return m_kind == 2 || m_kind == 3; }

    CPopupFrameWnd* m_frame;
    int m_kind;
    QPointer<QWidget> m_buddy;
    QPointer<QWidget> m_owner;
    bool m_skipNextMove = true;
    bool m_tracking = false;
};

class CDropSliderButton : public QWidget {
    Q_OBJECT
public:
    // The default: a vertical slider of kind 2 (maximum at the top).
    explicit CDropSliderButton(QWidget* parent = nullptr);
    ~CDropSliderButton() override;
    // Horizontal: a right-pointing arrow and a horizontal slider.
    void SetStyle(bool horizontal, int kind);
    void SetRange(int minimum, int maximum, bool redraw = false);
    void SetBuddy(QWidget* buddy);
    CPopupSlider* GetSlider() const { return m_slider; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void MakeSlider();

    bool m_horizontal = false;
    int m_kind = 2;
    CPopupSlider* m_slider = nullptr;
};
