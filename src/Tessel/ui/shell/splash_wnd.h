#pragma once
// The picture shown while the program starts: a frameless window exactly
// the size of picture 434 (":/bitmaps/434.svg" in the program's
// resources), centred over its owner or the screen, faded out in 300 ms
// when start-up is over.
#include <QPixmap>
#include <QWidget>

class CSplashWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 300;
    explicit CSplashWnd(QWidget* owner = nullptr);
    // Loads the picture and makes the window; false (no window) without
    // the picture.
    bool Create();
    // Create, then shows and paints the window at once.
    bool Show();
    // Fades the window out and destroys it (deleteLater); at once where
    // the platform has no window opacity.
    void Close();
    const QPixmap& GetBitmap() const { return m_bitmap; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_bitmap;
};

// The start-up splash, shown on first call; null when it could not be made.
CSplashWnd* ShowSplashWnd(QWidget* owner = nullptr);
// Closes the start-up splash (fading it out) when there is one.
void CloseSplashWnd();
