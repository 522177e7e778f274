#pragma once
// CEBitmapBtn: a picture button with a hover look and a check state its
// owner sets (it never toggles itself): four PNG images with alpha (normal,
// pressed, hover, disabled; used only when all four load) or up to four
// bitmaps with magenta left out (normal, selected, focus, disabled). A
// checked button shows its pressed picture; pressing a checked one shows
// the normal picture: the picture tells what the click will do. The
// parent's pixels show through where the picture is transparent.
#include <QAbstractButton>
#include <QImage>

#include "Tessel/ui/drawing/dib_section.h"

// Which picture a state shows.
enum EBitmapImage : int { kEBitmapNone = -1, kEBitmapNormal = 0, kEBitmapPressed = 1, kEBitmapHover = 2, kEBitmapDisabled = 3 };
struct CEBitmapState {
    bool pressed = false;
    bool disabled = false;
    bool checked = false;
    bool hover = false;
};
// With the PNG images: pressed (normal when checked), disabled, checked
// (pressed), hover, normal.
EBitmapImage EBitmapPngImage(const CEBitmapState& state);
// With bitmaps (which of normal, selected, focus, disabled exist; index as
// EBitmapImage with selected = kEBitmapPressed, focus = kEBitmapHover).
EBitmapImage EBitmapBitmapImage(const CEBitmapState& state, const bool present[4]);

class CEBitmapBtn : public QAbstractButton {
    Q_OBJECT
public:
    explicit CEBitmapBtn(QWidget* parent = nullptr);
    ~CEBitmapBtn() override;

    // The program's pictures by id (0: none); false when the normal one is missing.
    bool LoadBitmaps(int normalId, int selectedId = 0, int focusId = 0, int disabledId = 0);
    void SetBitmaps(const QImage& normal, const QImage& selected, const QImage& focus, const QImage& disabled);
    // The program's PNG pictures by id; in use only when all four load.
    void LoadPngImages(int normalId, int pressedId, int hoverId, int disabledId);
    void SetPngImages(const QImage& normal, const QImage& pressed, const QImage& hover, const QImage& disabled);
    bool UsesPngImages() const { return m_pngInUse; }

    // Any nonzero value checks; no repaint until the owner asks.
    void SetCheck(int check) { m_check = check != 0; }
    int GetCheck() const { return m_check ? 1 : 0; }
    bool IsHover() const { return m_hover; }
    // The picture the current state shows.
    EBitmapImage GetShownImage() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    CEBitmapState State() const;

    bool m_pngInUse = false;
    CDibSection m_png[4];
    QImage m_bitmaps[4];
    bool m_hover = false;
    bool m_check = false;
};
