/*
 * A button that draws one of four pictures according to its pressed, disabled, checked and hover
 * state. It can hold two sets, plain bitmaps and PNG images; the PNG set is used when all four of
 * its images are present, otherwise the bitmaps are. GetShownImage turns the state into a picture
 * index by the rule of the set in use, and paintEvent draws that picture.
 */
#include "Tessel/ui/controls/ebitmap_btn.h"

#include <QPainter>

#include "Tessel/ui/drawing/drawing.h"

// The first match wins, so pressed beats disabled, then checked, then hover. Pressing a checked
// button shows the normal image, the reverse of its checked look.
EBitmapImage EBitmapPngImage(const CEBitmapState& s) {
    if (s.pressed) return s.checked ? kEBitmapNormal : kEBitmapPressed;
    if (s.disabled) return kEBitmapDisabled;
    if (s.checked) return kEBitmapPressed;
    if (s.hover) return kEBitmapHover;
    return kEBitmapNormal;
}

// Later tests override earlier ones, but only where the picture exists: a checked button under the
// mouse without a pressed picture keeps the hover one.
EBitmapImage EBitmapBitmapImage(const CEBitmapState& s, const bool present[4]) {
    EBitmapImage chosen = kEBitmapNormal;
    if (s.hover && present[kEBitmapHover]) chosen = kEBitmapHover;
    if (s.checked && present[kEBitmapPressed]) chosen = kEBitmapPressed;
    if (s.pressed && present[kEBitmapPressed])
        chosen = s.checked ? kEBitmapNormal : kEBitmapPressed;
    else if (s.disabled && present[kEBitmapDisabled])
        chosen = kEBitmapDisabled;
    // Only the normal picture can be absent here, as the others were tested before being chosen.
    return present[chosen] ? chosen : kEBitmapNone;
}

CEBitmapBtn::CEBitmapBtn(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover);
}

CEBitmapBtn::~CEBitmapBtn() = default;

bool CEBitmapBtn::LoadBitmaps(int normalId, int selectedId, int focusId, int disabledId) {
    // An id of 0 stands for no picture and leaves that slot null.
    auto load = [](int id) { return id ? LoadPicture(id) : QImage(); };
    SetBitmaps(load(normalId), load(selectedId), load(focusId), load(disabledId));
    return !m_bitmaps[kEBitmapNormal].isNull();
}

void CEBitmapBtn::SetBitmaps(const QImage& normal, const QImage& selected, const QImage& focus, const QImage& disabled) {
    // The array order must match the EBitmapImage values, which index m_bitmaps.
    const QImage* images[4] = {&normal, &selected, &focus, &disabled};
    for (int i = 0; i < 4; ++i) m_bitmaps[i] = *images[i];
    updateGeometry();
    update();
}

void CEBitmapBtn::LoadPngImages(int normalId, int pressedId, int hoverId, int disabledId) {
    SetPngImages(LoadPngResource(normalId), LoadPngResource(pressedId), LoadPngResource(hoverId),
                 LoadPngResource(disabledId));
}

void CEBitmapBtn::SetPngImages(const QImage& normal, const QImage& pressed, const QImage& hover, const QImage& disabled) {
    const QImage* images[4] = {&normal, &pressed, &hover, &disabled};
    m_pngInUse = true;
    for (int i = 0; i < 4; ++i) {
        m_png[i] = CDibSection(*images[i]);
        // One missing image turns the whole PNG set off.
        if (m_png[i].IsNull()) m_pngInUse = false;
    }
    updateGeometry();
    update();
}

CEBitmapState CEBitmapBtn::State() const { return {isDown(), !isEnabled(), m_check, m_hover}; }

EBitmapImage CEBitmapBtn::GetShownImage() const {
    if (m_pngInUse) return EBitmapPngImage(State());
    bool present[4];
    for (int i = 0; i < 4; ++i) present[i] = !m_bitmaps[i].isNull();
    return EBitmapBitmapImage(State(), present);
}

QSize CEBitmapBtn::sizeHint() const {
    if (m_pngInUse) return {m_png[0].GetWidth(), m_png[0].GetHeight()};
    if (!m_bitmaps[0].isNull()) return m_bitmaps[0].size();
    return {16, 16};
}

void CEBitmapBtn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const EBitmapImage shown = GetShownImage();
    if (shown == kEBitmapNone) return;
    if (m_pngInUse) {
        const CDibSection& image = m_png[shown];
        // Unlike the bitmaps below, a PNG image is stretched over the whole button.
        image.AlphaBlend(painter, 0, 0, width(), height(), 0, 0, image.GetWidth(), image.GetHeight(), 255, kAcSrcOver);
        return;
    }
    const QImage& bitmap = m_bitmaps[shown];
    // Centred at its own size; larger than the button it is clipped.
    const int x = (width() - bitmap.width()) / 2, y = (height() - bitmap.height()) / 2;
    // A bitmap 20 pixels wide on a 16 pixel button starts at x -2, losing two pixels on each side.
    DrawTransparentBitmap(painter, x, y, bitmap, 0xFFFF00FFu);
}

void CEBitmapBtn::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CEBitmapBtn::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}
