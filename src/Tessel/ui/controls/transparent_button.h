#pragma once
// CTransparentBtn: the flat picture button of tool bars and property pages.
// Its picture (colour key magenta) lies over a copy of the parent's
// background, brightened while the mouse rests on it; pressed or checked it
// shows a sunken frame, disabled a grey picture. With toggle behaviour a
// click leaves it checked.
#include <QAbstractButton>
#include <QImage>

#include "Tessel/ui/drawing/static_previews.h"

// Every pixel whose colour differs from the key turns grey:
// g = (29 r + 60 g + 11 b) / 100, lightened to g + (255 - g) / 3. Key
// pixels and alpha stay.
QImage CreateGrayBitmap(const QImage& source, QRgb key = kPictureKey);
// Red, green and blue of every pixel raised by the amount, stopping at 255.
QImage CreateBrightenedBitmap(const QImage& source, int amount);

class CTransparentBtn : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kLight = 20;
    static constexpr int kLighter = 30;

    explicit CTransparentBtn(QWidget* parent = nullptr);
    ~CTransparentBtn() override;

    // The program's picture of the id, and its grey copy; false (no
    // picture) when there is none.
    bool LoadBitmap(int pictureId);
    void SetImage(const QImage& image);
    const QImage& GetImage() const { return m_image; }
    const QImage& GetGrayImage() const { return m_grayImage; }
    void SetToggle(bool toggle) { m_toggle = toggle; }
    void SetChecked(bool checked, bool redraw);
    bool IsHover() const { return m_hover; }
    // The background copies of the last paint.
    const QImage& GetBackground() const { return m_background; }
    // What the button shows at its size (its background captured anew).
    QImage Compose();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void nextCheckState() override;

private:
    void CaptureBackground();
    void Draw(QPainter& painter);

    QImage m_image;
    QImage m_grayImage;
    bool m_hover = false;
    QRgb m_key = kPictureKey;
    QImage m_background;
    QImage m_light;
    QImage m_lighter;
    bool m_toggle = false;
};
