/*
 * Draws a family of Qt push buttons and runs their hover, press and check behaviour, with the
 * rules kept in plain functions that need no window. Mouse events go through CFlatButtonState, and
 * Apply compares the state before and after to decide whether to repaint. paintEvent takes its
 * rectangles from FlatButtonLayout, draws frame and background, then has the derived class fill in
 * its content through DrawFace, and puts caption and arrow on top. Colour buttons share one popup:
 * DropDown claims it through g_popupOwner and installs the listener through which picks come back.
 */
#include "Tessel/ui/controls/flat_button.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <cmath>

#include "Tessel/editor/argb_dib.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/effects/text_style.h"
#include "Tessel/model/document/colors.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/ui/controls/window_services.h"
#include "Tessel/ui/drawing/drawing.h"
#include "Tessel/ui/drawing/static_previews.h"
#include "Tessel/ui/prompts/one_time_tips.h"

// --- Rules without windows ------------------------------------------------

void CFlatButtonState::MouseMove(bool over) {
    // Moving off the button with the mouse held drops the pressed look but keeps mouseDown, so
    // moving back on shows it pressed again. A checked button looks pressed with or without the
    // cursor over it.
    if (over) {
        drawState = mouseDown || checked ? kFlatDrawPressed : kFlatDrawHot;
        hot = true;
    } else {
        drawState = checked ? kFlatDrawPressed : kFlatDrawNormal;
        hot = false;
    }
}

// On a button that is already checked this changes only mouseDown, so Apply finds nothing to
// repaint.
void CFlatButtonState::Press() {
    mouseDown = true;
    drawState = kFlatDrawPressed;
}

bool CFlatButtonState::Release(bool over) {
    // A release whose press did not start on this button is no click and changes nothing.
    if (!mouseDown) return false;
    mouseDown = false;
    if (!over) {
        hot = false;
        drawState = checked ? kFlatDrawPressed : kFlatDrawNormal;
        return false;
    }
    // The check flips before the draw state is chosen, so the new check shows at once. An
    // unchecked button goes to normal, not hot, although the cursor is still over it; the next
    // mouse move brings the hot look back.
    if (style & kFlatStyleCheckBox) checked = !checked;
    drawState = checked ? kFlatDrawPressed : kFlatDrawNormal;
    return true;
}

bool CFlatButtonState::SetCheck(bool check) {
    // Setting the value it already has leaves the draw state alone, so a hovering button keeps its
    // hot look.
    if (check == checked) return false;
    checked = check;
    const int state = check ? kFlatDrawPressed : kFlatDrawNormal;
    // The result tells of the look, not of the check: checking a button that is held down returns
    // false, because it is drawn pressed already.
    const bool changed = state != drawState;
    drawState = state;
    return changed;
}

// Content beside a caption or drop arrow sits 6 pixels from the left; content alone is centred.
// For a 100 x 24 button with 16 x 16 content and a caption, the content is (6, 4, 22, 20) and the
// caption starts at 3 + 16 + 6 = 25 and ends at 97, or at 89 with the drop arrow. Right and bottom
// are exclusive.
CFlatButtonLayout FlatButtonLayout(int width, int height, int contentWidth, int contentHeight, std::uint32_t style,
                                   int drawState) {
    CFlatButtonLayout layout;
    layout.caption = {3, 3, width - 3, height - 3};
    if (contentWidth <= 0 || contentHeight <= 0) {
        // With no content the caption also keeps clear of the frame lines: 1 pixel for each of the
        // two styles, so up to 2 on every side.
        int inset = ((style & kFlatStyleDarkLine) ? 1 : 0) + ((style & kFlatStyleThickBorder) ? 1 : 0);
        layout.caption = {layout.caption.left + inset, layout.caption.top + inset, layout.caption.right - inset,
                          layout.caption.bottom - inset};
    } else {
        layout.hasContent = true;
        if (style & (kFlatStyleCaption | kFlatStyleDropArrow)) {
            const int top = (height - contentHeight) / 2;
            layout.content = {6, top, 6 + contentWidth, top + contentHeight};
            layout.caption.left += contentWidth + 6;
            if (style & kFlatStyleDropArrow) layout.caption.right -= 8;
        } else {
            const int left = (width - contentWidth) / 2, top = (height - contentHeight) / 2;
            layout.content = {left, top, left + contentWidth, top + contentHeight};
        }
    }
    // The shift comes last so that it moves content and caption together, whichever branch placed
    // them.
    if (drawState == kFlatDrawPressed && !(style & kFlatStyleOwnPressed)) {
        for (CRectI* r : {&layout.content, &layout.caption}) *r = {r->left + 1, r->top + 1, r->right + 1, r->bottom + 1};
    }
    return layout;
}

// Two frames mean normal, then one frame for pressed, hot and disabled. Three mean normal, then
// hot or disabled, then pressed. With any other count pressed and hot stay on frame 0. The result
// is below frameCount whenever frameCount is at least 1, which DrawFace relies on when it cuts the
// strip.
int FlatBitmapFrame(std::uint32_t style, int drawState, int frameCount, bool enabled) {
    if (!enabled) return frameCount > 1 ? 1 : 0;
    const bool framed = style & (kFlatStyleFlat | kFlatStyleDarkLine);
    if (drawState == kFlatDrawPressed) {
        if (frameCount == 2) return 1;
        if (frameCount == 3) return 2;
        return 0;
    }
    // Without the flat or dark line style, hovering does not change the picture.
    if (drawState == kFlatDrawHot && framed && (frameCount == 2 || frameCount == 3)) return 1;
    return 0;
}

CRectI ColorPopupRect(const CRectI& button, int popupWidth, int popupHeight, int screenWidth, int screenHeight) {
    CRectI rect{button.left - 1, button.bottom, button.left - 1 + popupWidth, button.bottom + popupHeight};
    // For a button (100, 700, 140, 720), a 200 x 150 popup and a screen 768 high, only 48 pixels
    // are left below, so the popup goes to (99, 550, 299, 700).
    if (screenHeight - button.bottom < popupHeight) rect = {rect.left, button.top - popupHeight, rect.right, button.top};
    return MoveRectOntoScreen(rect, screenWidth, screenHeight);
}

QImage ColorButtonFace(int width, int height, std::uint32_t colorRef, int alpha) {
    CArgbDib dib;
    // A face that cannot be created comes back as a null image, which the caller's drawImage
    // leaves undrawn.
    if (!dib.Create(width, height)) return {};
    dib.Fill(255, 255, 255);
    // Cells counted from the face's top-left; the bitmap's rows run bottom up.
    for (int j = 0; j * 3 < height; ++j)
        for (int i = 0; i * 3 < width; ++i)
            if ((i + j) % 2 == 0) dib.FillRect(i * 3, height - (j + 1) * 3, 3, 3, 192, 192, 192);
    // Red is in the low byte here, the reverse of QRgb: 0x0000FF is pure red.
    const int red = colorRef & 0xFF, green = (colorRef >> 8) & 0xFF, blue = (colorRef >> 16) & 0xFF;
    if (alpha >= 255) {
        // kNoColor has to be tested by value: its three colour bytes are all 255, so filling with
        // it would hide the checkerboard under white.
        if (colorRef != kNoColor) dib.Fill(red, green, blue);
    } else if (colorRef == kNoColor) {
        dib.Blend(255, 255, 255, alpha);
    } else {
        dib.Blend(red, green, blue, alpha);
    }
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // The rows are turned over while copying: y = 0 reads row height - 1. The top byte is
        // replaced by 0xFF, as Format_RGB32 expects.
        const std::uint32_t* from = dib.GetBits() + static_cast<std::size_t>(height - 1 - y) * width;
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) to[x] = 0xFF000000u | (from[x] & 0xFFFFFF);
    }
    return image;
}

namespace {

// Always reads the Active group, so the frame colours do not change when the window loses
// activation or the button is disabled.
QColor Sys(const QWidget* w, QPalette::ColorRole role) { return w->palette().color(QPalette::Active, role); }

// A 1-pixel 3-D rectangle: top and left in one colour, bottom and right in
// the other; the rectangle shrinks by 1 on each side.
void Draw3dRect(QPainter& painter, QRect& rect, const QColor& topLeft, const QColor& bottomRight) {
    // The top and left lines stop one pixel short, so the bottom-right colour owns the top-right
    // and bottom-left corners. At 10 x 6 the top line is 9 pixels long and the bottom one 10.
    // Because the caller's rectangle shrinks, calls in a row draw nested rings inwards.
    const int x = rect.x(), y = rect.y(), cx = rect.width(), cy = rect.height();
    if (cx <= 0 || cy <= 0) return;
    painter.fillRect(x, y, cx - 1, 1, topLeft);
    painter.fillRect(x, y, 1, cy - 1, topLeft);
    painter.fillRect(x + cx - 1, y, 1, cy, bottomRight);
    painter.fillRect(x, y + cy - 1, cx, 1, bottomRight);
    rect.adjust(1, 1, -1, -1);
}

// Built from origin and size, since QRect counts its right and bottom pixels as inside while
// CRectI does not.
QRect ToQRect(const CRectI& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

}  // namespace

// --- CFlatButton -----------------------------------------------------------

CFlatButton::CFlatButton(QWidget* parent) : QAbstractButton(parent) {
    // A click leaves the keyboard focus where it was, for example in an edit field.
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, Qt sends moves only while a mouse button is held.
    setMouseTracking(true);
}

CFlatButton::~CFlatButton() = default;

// mouseDown is left out because painting never reads it. The style is read too, but
// ModifyFlatStyle repaints by itself.
void CFlatButton::Apply(const CFlatButtonState& before) {
    if (before.drawState != m_state.drawState || before.hot != m_state.hot || before.checked != m_state.checked)
        update();
}

void CFlatButton::SetCheck(bool check) {
    if (m_state.SetCheck(check)) update();
}

void CFlatButton::ModifyFlatStyle(std::uint32_t remove, std::uint32_t add) {
    // Removal comes first, so a bit named in both arguments ends up set.
    m_state.style = (m_state.style & ~remove) | add;
    update();
}

void CFlatButton::SetBackground(int mode, std::uint32_t color) {
    m_backgroundMode = mode;
    m_backgroundColor = color;
    update();
}

QSize CFlatButton::sizeHint() const {
    const QSize content = GetContentSize();
    // Leaves 4 pixels on each side of the content. A 16-pixel picture with a 40-pixel caption and
    // a drop arrow asks for 24 + 48 + 10 = 82 pixels of width.
    int width = std::max(content.width(), 0) + 8, height = std::max(content.height(), 0) + 8;
    if ((m_state.style & kFlatStyleCaption) && !text().isEmpty()) {
        width += fontMetrics().horizontalAdvance(text()) + 8;
        height = std::max(height, fontMetrics().height() + 8);
    }
    if (m_state.style & kFlatStyleDropArrow) width += 10;
    return {std::max(width, 16), std::max(height, 16)};
}

void CFlatButton::DrawFace(QPainter&, const QRect&) {}
void CFlatButton::DrawHotBackground(QPainter&, const QRect&) {}
void CFlatButton::DrawPressedBackground(QPainter&, const QRect&) {}
// An empty size makes FlatButtonLayout report no content, so paintEvent does not call DrawFace.
QSize CFlatButton::GetContentSize() const { return {0, 0}; }

void CFlatButton::FillBackground(QPainter& painter, const QRect& rect) {
    // A transparent button leaves the parent's pixels: Qt painted them below.
    if (m_state.style & kFlatStyleTransparent) return;
    switch (m_backgroundMode) {
    case 0: {
        QColor face = Sys(this, QPalette::Button);
        // A checked button gets a lighter face until the cursor is over it. This is why Apply
        // compares hot and checked as well as the draw state.
        if (m_state.checked && !m_state.hot) {
            const std::uint32_t ref = face.red() | face.green() << 8 | face.blue() << 16;
            const std::uint32_t light = LightenColor(ref);
            face = QColor(light & 0xFF, (light >> 8) & 0xFF, (light >> 16) & 0xFF);
        }
        painter.fillRect(rect, face);
        break;
    }
    // In this mode the stored number is a palette role, not a colour.
    case 1: painter.fillRect(rect, Sys(this, static_cast<QPalette::ColorRole>(m_backgroundColor))); break;
    case 2: painter.fillRect(rect, QColor::fromRgb(m_backgroundColor & 0xFFFFFF)); break;
    default: break;
    }
}

// The rectangle is taken by value: the etched line shrinks only this copy, and the background
// fills what is left inside.
void CFlatButton::DrawFlatLook(QPainter& painter, QRect rect) {
    if (!(m_state.style & kFlatStyleNoFrame) && (m_state.style & kFlatStyleEtched))
        Draw3dRect(painter, rect, Sys(this, QPalette::Dark), Sys(this, QPalette::Light));
    FillBackground(painter, rect);
}

void CFlatButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const std::uint32_t style = m_state.style;
    const int state = m_state.drawState;
    const QSize contentSize = GetContentSize();
    const CFlatButtonLayout layout =
        FlatButtonLayout(width(), height(), contentSize.width(), contentSize.height(), style, state);
    QRect rect = this->rect();
    const bool frame = !(style & kFlatStyleNoFrame);
    // Both lines shrink the rectangle they are given, so the 3-D border that follows lands inside
    // them.
    auto lines = [&](QRect& r) {
        if (style & kFlatStyleEtched) Draw3dRect(painter, r, Sys(this, QPalette::Dark), Sys(this, QPalette::Light));
        if (style & kFlatStyleDarkLine) {
            const QColor dark = Sys(this, QPalette::Shadow);
            Draw3dRect(painter, r, dark, dark);
        }
    };
    // Only flat buttons have a plain normal state. Without that style a normal button falls into
    // the next branch and gets the same raised frame as a hot one.
    if (state == kFlatDrawNormal && (style & kFlatStyleFlat)) {
        DrawFlatLook(painter, rect);
    } else if (state != kFlatDrawPressed) {
        if (style & kFlatStyleOwnHot) {
            DrawHotBackground(painter, rect);
        } else {
            if (frame) {
                lines(rect);
                if (style & kFlatStyleThickBorder) {
                    Draw3dRect(painter, rect, Sys(this, QPalette::Light), Sys(this, QPalette::Shadow));
                    Draw3dRect(painter, rect, Sys(this, QPalette::Midlight), Sys(this, QPalette::Dark));
                } else {
                    Draw3dRect(painter, rect, Sys(this, QPalette::Light), Sys(this, QPalette::Dark));
                }
            }
            // Filled after the frame, when the rectangle has shrunk to the inside, so the lines
            // are not painted over.
            FillBackground(painter, rect);
        }
    } else if (style & kFlatStyleOwnPressed) {
        DrawPressedBackground(painter, rect);
    } else {
        if (frame) {
            lines(rect);
            if (style & kFlatStyleThickBorder) {
                Draw3dRect(painter, rect, Sys(this, QPalette::Shadow), Sys(this, QPalette::Light));
                Draw3dRect(painter, rect, Sys(this, QPalette::Dark), Sys(this, QPalette::Midlight));
            } else {
                Draw3dRect(painter, rect, Sys(this, QPalette::Dark), Sys(this, QPalette::Light));
            }
        }
        FillBackground(painter, rect);
    }
    if (layout.hasContent) DrawFace(painter, ToQRect(layout.content));
    const bool enabled = isEnabled();
    if ((style & kFlatStyleCaption) && !text().isEmpty()) {
        int align = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
        // Left wins when both bits are set, so it can be added to the default style, which is
        // centred, without removing the centre bit.
        align |= (style & kFlatStyleCaptionLeft) ? Qt::AlignLeft : (style & kFlatStyleCaptionCenter) ? Qt::AlignHCenter : Qt::AlignRight;
        const QRect caption = ToQRect(layout.caption);
        if (enabled) {
            painter.setPen(Sys(this, QPalette::WindowText));
            painter.drawText(caption, align, text());
        } else {
            // Disabled text looks engraved: a light copy one pixel down and right, then the dark
            // text over it. In the other order the light copy would cover parts of the dark one.
            painter.setPen(Sys(this, QPalette::Light));
            painter.drawText(caption.translated(1, 1), align, text());
            painter.setPen(Sys(this, QPalette::Dark));
            painter.drawText(caption, align, text());
        }
    }
    if (style & (kFlatStyleDropArrow | kFlatStyleCornerArrow)) {
        painter.setPen(enabled ? Sys(this, QPalette::WindowText) : palette().color(QPalette::Disabled, QPalette::Text));
        // The drop arrow adds this only to y, because its x comes from the caption's right edge,
        // which the layout has already moved unless the style draws its own pressed look.
        const int shift = state == kFlatDrawPressed ? 1 : 0;
        // Line ends are exclusive as on the classic surface: draw the pixels.
        auto line = [&](int x0, int y0, int x1, int y1) {
            // The last point is not drawn, and a line of zero length draws nothing and never
            // divides by zero.
            const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
            for (int k = 0; k < steps; ++k)
                painter.drawPoint(x0 + (x1 - x0) * k / steps, y0 + (y1 - y0) * k / steps);
        };
        if (style & kFlatStyleDropArrow) {
            const int r = layout.caption.right, y = height() / 2 + 1 + shift;
            // Rows of 5, 3 and 1 pixels make a triangle pointing down.
            line(r + 1, y - 1, r + 6, y - 1);
            line(r + 2, y, r + 5, y);
            painter.drawPoint(r + 3, y + 1);
        } else {
            const int R = width() + shift, B = height() + shift;
            // Diagonals of 3 and 2 pixels and a single point fill a small triangle with its right
            // angle at (R - 4, B - 4).
            line(R - 6, B - 4, R - 3, B - 7);
            line(R - 5, B - 4, R - 3, B - 6);
            painter.drawPoint(R - 4, B - 4);
        }
    }
}

bool CFlatButton::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void CFlatButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        // An ignored event goes on to the parent widget, so a right click can still be handled
        // there.
        event->ignore();
        return;
    }
    const CFlatButtonState before = m_state;
    m_state.Press();
    Apply(before);
    // The press handlers here do not call QAbstractButton's, so the signals are sent by hand. This
    // one comes after the state is settled because a slot may do a lot: the colour button opens
    // its popup from it.
    emit pressed();
}

void CFlatButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const CFlatButtonState before = m_state;
    const bool over = hitButton(event->position().toPoint());
    const bool clicked = m_state.Release(over);
    Apply(before);
    // Sent for every left release, also one outside the button; clicked follows only for a real
    // click.
    emit released();
    if (clicked) {
        // A slot of clicked may delete this button, so code added after the signal must stay
        // behind the check of self.
        QPointer<CFlatButton> self(this);
        // The local variable clicked hides the signal of the same name, hence this->. The argument
        // is the check after the toggle.
        emit this->clicked(m_state.checked);
        if (!self) return;
    }
}

void CFlatButton::mouseMoveEvent(QMouseEvent* event) {
    const CFlatButtonState before = m_state;
    // Qt keeps sending moves to the button while it is held, so the position may lie outside and
    // has to be tested.
    m_state.MouseMove(hitButton(event->position().toPoint()));
    Apply(before);
}

void CFlatButton::enterEvent(QEnterEvent* event) {
    const CFlatButtonState before = m_state;
    m_state.MouseMove(true);
    Apply(before);
    QAbstractButton::enterEvent(event);
}

void CFlatButton::leaveEvent(QEvent* event) {
    const CFlatButtonState before = m_state;
    m_state.MouseMove(false);
    Apply(before);
    QAbstractButton::leaveEvent(event);
}

void CFlatButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // Drops a hot look that no longer applies and keeps a checked button pressed.
        m_state.EnableChanged();
        update();
    }
    QAbstractButton::changeEvent(event);
}

// Keys do not press a flat button: it takes no keyboard focus.
void CFlatButton::keyPressEvent(QKeyEvent* event) { QWidget::keyPressEvent(event); }
// Both key handlers go past QAbstractButton, which would turn Space into a press. That matters for
// the colour button, which does take the focus when clicked.
void CFlatButton::keyReleaseEvent(QKeyEvent* event) { QWidget::keyReleaseEvent(event); }

// --- CFlatBitmapButton -----------------------------------------------------

CFlatBitmapButton::CFlatBitmapButton(QWidget* parent) : CFlatButton(parent) {}

bool CFlatBitmapButton::SetBitmap(int bitmapId, int frameCount, std::uint32_t transparent) {
    return LoadBitmapStrip(LoadPicture(bitmapId), bitmapId, frameCount, transparent);
}

bool CFlatBitmapButton::LoadBitmapStrip(const QImage& strip, int bitmapId, int frameCount, std::uint32_t transparent) {
    // Everything is reset before the test, so a picture that fails leaves a content size of (0, 0)
    // and nothing of the old strip.
    m_frameCount = std::max(frameCount, 1);
    m_strip = QImage();
    m_bitmapId = 0;
    m_frameWidth = m_frameHeight = 0;
    if (strip.isNull()) return false;
    m_strip = strip.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_bitmapId = bitmapId;
    // Rounded down: a strip 50 pixels wide with 3 frames gives frames of 16, and the last 2
    // columns are not shown.
    m_frameWidth = m_strip.width() / m_frameCount;
    m_frameHeight = m_strip.height();
    m_transparent = transparent & 0xFFFFFF;
    updateGeometry();
    update();
    return true;
}

int CFlatBitmapButton::GetShownFrame() const {
    return FlatBitmapFrame(m_state.style, m_state.drawState, m_frameCount, isEnabled());
}

void CFlatBitmapButton::DrawFace(QPainter& painter, const QRect& face) {
    if (m_strip.isNull() || m_frameWidth <= 0) return;
    // Frame 2 of a strip with 16-pixel frames starts at x = 32.
    const QImage frame = m_strip.copy(GetShownFrame() * m_frameWidth, 0, m_frameWidth, m_frameHeight);
    if (isEnabled())
        DrawTransparentBitmap(painter, face.x(), face.y(), frame, 0xFF000000u | m_transparent);
    else
        DrawDisabledBitmap(painter, face.x(), face.y(), frame, palette().color(QPalette::Button),
                           palette().color(QPalette::Dark));
}

// --- CToolbarBitmapButton ----------------------------------------------------

CToolbarBitmapButton::CToolbarBitmapButton(QWidget* parent) : CFlatBitmapButton(parent) {
    // The own-pressed bit also keeps the layout from shifting the picture by a pixel.
    ModifyFlatStyle(0, kFlatStyleOwnHot | kFlatStyleOwnPressed);
}

void CToolbarBitmapButton::DrawHotBackground(QPainter& painter, const QRect& rect) {
    // Serves the hot and the pressed state alike. Without the flat style no background is painted.
    if (!(m_state.style & kFlatStyleFlat)) return;
    DrawFlatLook(painter, rect);
}

// --- Colour popup ------------------------------------------------------------

namespace {
// The colour button a popup reports to now: buttons of every window share
// the one popup, and it reports to one at a time.
CColorButton* g_popupOwner = nullptr;
}  // namespace

IColorPopup* FindColorPopup(const QWidget* widget) {
    // Looked up afresh at each use; no button keeps the pointer.
    const CWindowServices* services = FindWindowServices(widget);
    return services ? services->colorPopup : nullptr;
}

// --- CColorButton ------------------------------------------------------------

CColorButton::CColorButton(QWidget* parent) : CFlatButton(parent) {
    // Replaces the default style with one that has none of the bits tested in this code: no flat
    // look and no caption, so the raised frame shows in the normal state too.
    m_state.style = 0x2;
    m_state.drawState = kFlatDrawNormal;
    // The button must be able to hold the focus, because losing it is what closes the popup.
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(20, 16);
    // A press by the mouse or by an assistive tool drops the popup down.
    connect(this, &QAbstractButton::pressed, this, &CColorButton::DropDown);
}

CColorButton::~CColorButton() {
    // Only the current owner may clear the listener and hide the popup; another button may be
    // using it by now.
    if (g_popupOwner == this) {
        g_popupOwner = nullptr;
        if (IColorPopup* popup = FindColorPopup(this)) {
            popup->SetListener({}, {});
            popup->Hide();
        }
    }
}

void CColorButton::SetColor(std::uint32_t colorRef, int alpha) {
    // kNoColor is tested before the mask, which would turn it into plain white.
    m_color = colorRef == kNoColor ? kNoColor : (colorRef & 0xFFFFFF);
    m_alpha = std::clamp(alpha, 0, 255);
    update();
}

// Four pixels less than the button in both directions, so the centred face keeps a margin of 2 on
// each side.
QSize CColorButton::GetContentSize() const { return {width() - 4, height() - 4}; }

void CColorButton::DrawFace(QPainter& painter, const QRect& face) {
    if (face.width() <= 0 || face.height() <= 0) return;
    painter.drawImage(face.topLeft(), ColorButtonFace(face.width(), face.height(), m_color, m_alpha));
    // A copy, since Draw3dRect shrinks its rectangle and the triangle still needs the full face.
    QRect frame = face;
    Draw3dRect(painter, frame, palette().color(QPalette::Dark), palette().color(QPalette::Light));
    // The drop triangle in the lower-right corner.
    const int R = face.right() + 1, B = face.bottom() + 1;
    // For a face of 16 x 12 at (2, 2) the corners are (10, 14), (18, 6) and (18, 14).
    QPolygon triangle({QPoint(R - 8, B), QPoint(R, B - 8), QPoint(R, B)});
    // paintEvent goes on with the same painter, so pen and brush are put back afterwards.
    painter.save();
    painter.setPen(palette().color(QPalette::Button));
    painter.setBrush(isEnabled() ? QColor(Qt::black) : palette().color(QPalette::Dark));
    painter.drawPolygon(triangle);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(R - 8, B - 1, R, B - 9);
    painter.restore();
}

void CColorButton::focusOutEvent(QFocusEvent* event) {
    CFlatButton::focusOutEvent(event);
    // Another window taking the activation (the popup itself, a dialog it
    // opened) is no reason to close it; the focus moving elsewhere is.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
    // A button that lost the popup to another one must not close it.
    if (g_popupOwner != this) return;
    if (IColorPopup* popup = FindColorPopup(this)) popup->Hide();
}

void CColorButton::DropDown() {
    // The focus marks the popup's owner: when it goes elsewhere, the popup
    // closes. (A window that is not active takes the focus only later; the
    // popup opens all the same.)
    setFocus(Qt::MouseFocusReason);
    // The popup may call its listener after this button is gone, and a slot of notify may delete
    // it; the guarded pointer covers both.
    QPointer<CColorButton> self(this);
    if (IColorPopup* popup = FindColorPopup(this)) {
        // Claimed after the focus has moved. The colour button that had the focus is then still
        // the owner in its focusOutEvent and closes its popup before this one opens.
        g_popupOwner = this;
        popup->SetOwner(this);
        popup->SetListener(
            [self] {
                if (self) self->OnColorPicked();
            },
            [self] {
                if (self) self->OnMoreColors();
            });
        popup->SetColor(m_color, m_alpha);
        const QSize size = popup->GetSize();
        const QPoint topLeft = mapToGlobal(QPoint(0, 0));
        const CRectI button{topLeft.x(), topLeft.y(), topLeft.x() + width(), topLeft.y() + height()};
        QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->geometry() : QRect(0, 0, 1 << 16, 1 << 16);
        // ColorPopupRect takes the screen to start at (0, 0), so the screen's origin is subtracted
        // here and added back for ShowAt. On a screen starting at x = 1920 a button at 2000
        // becomes 80, and the popup at 79 is shown at 1999.
        const CRectI local{button.left - area.x(), button.top - area.y(), button.right - area.x(),
                           button.bottom - area.y()};
        const CRectI placed = ColorPopupRect(local, size.width(), size.height(), area.width(), area.height());
        popup->ShowAt(QRect(placed.left + area.x(), placed.top + area.y(), placed.Width(), placed.Height()));
    }
    // Sent even when the window has no popup.
    emit notify(kColorButtonDropped);
    if (!self) return;
    const QPoint centre = mapToGlobal(rect().center());
    ShowColorPickerTip(centre.x(), centre.y());
}

void CColorButton::OnColorPicked() {
    IColorPopup* popup = FindColorPopup(this);
    if (!popup) return;
    // Only the colour is taken over; the alpha stays as it was.
    m_color = popup->GetColor();
    update();
    emit notify(kColorButtonPicked);
}

void CColorButton::OnMoreColors() {
    IColorPopup* popup = FindColorPopup(this);
    if (!popup) return;
    // The dialog works on copies, so cancelling leaves colour and alpha untouched. With alpha
    // disabled it starts from 255.
    std::uint32_t color = m_color;
    int alpha = m_alphaEnabled ? m_alpha : 255;
    if (!popup->RunAdvancedDialog(this, m_alphaEnabled, color, alpha)) return;
    m_alpha = std::clamp(alpha, 0, 255);
    m_color = color;
    update();
    // Sent last, so that a slot reading GetColor or GetAlpha gets the new values.
    emit notify(kColorButtonPicked);
}

// --- CTextStyleButton ----------------------------------------------------------

CTextStyleButton::CTextStyleButton(QWidget* parent) : CFlatButton(parent) {}

CTextStyleButton::~CTextStyleButton() = default;

void CTextStyleButton::SetSlot(int slot) { setAccessibleName(tr("Text Style %1").arg(slot + 1)); }

void CTextStyleButton::SetTextStyle(const CTextStyle* style) {
    // The button owns its clone, so the caller may change or free its own style afterwards.
    m_style = style ? style->Clone() : nullptr;
    m_preview = QImage();
    update();
}

QSize CTextStyleButton::GetContentSize() const { return {width() - 4, height() - 4}; }

void CTextStyleButton::DrawPreview(QImage& image, const QColor& background) const {
    // Filled first, so a missing style or preview element still leaves a plain background and not
    // uninitialised pixels.
    image.fill(background);
    if (!m_style) return;
    std::unique_ptr<CShapeElement> element = m_style->CreatePreview();
    if (!element) return;
    DrawElementPreview(image, image.rect(), element.get(), background);
    // Has to run while the element is alive; the element itself goes at the end of the function.
    FreeElementOutline(element.get());
}

void CTextStyleButton::DrawFace(QPainter& painter, const QRect& face) {
    const QRect area = face.adjusted(1, 1, -1, -1);
    if (area.width() <= 0 || area.height() <= 0) return;
    // Only a new size drops the cached preview here. The pressed shift moves the area without
    // resizing it, so a press does not render the preview again.
    if (!m_preview.isNull() && m_preview.size() != area.size()) m_preview = QImage();
    const QColor background = palette().color(QPalette::Button);
    if (m_preview.isNull()) {
        m_preview = QImage(area.size(), QImage::Format_RGB32);
        DrawPreview(m_preview, background);
    }
    // The fill colour is passed as the transparent one, so the background paintEvent has already
    // drawn shows around the preview.
    DrawTransparentBitmap(painter, area.x(), area.y(), m_preview, background.rgb());
}
