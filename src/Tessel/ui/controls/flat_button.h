#pragma once
// Owner-drawn push buttons of the panels, pages, option bars and dialogs.
// CFlatButton tracks hover, press and check itself and draws classic 3-D
// frames by its style bits; the derived buttons only change what sits
// inside the frame: a frame of a bitmap strip (CFlatBitmapButton,
// CToolbarBitmapButton), a colour over a checkerboard that drops down the
// shared colour popup (CColorButton), or a text style's preview
// (CTextStyleButton). A click is `clicked`; the colour button's "colour
// picked" (0x1000) and "popup dropped down" (0x1001) come as `notify(code)`.
#include <QAbstractButton>
#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>

#include "Tessel/ui/core/ui_rules.h"

class CTextStyle;

// Style bits of the flat buttons (none of them a window style).
enum FlatButtonStyle : std::uint32_t {
    kFlatStyleFlat = 0x1,               // normal state: background only
    kFlatStyleEtched = 0x4,             // etched outer line in every state
    kFlatStyleDarkLine = 0x8,           // dark line inside it when hot or pressed
    kFlatStyleThickBorder = 0x10,       // 2-pixel 3-D border when hot or pressed
    kFlatStyleNoFrame = 0x20,           // background fill only
    kFlatStyleOwnHot = 0x40,            // DrawHotBackground draws the hot look
    kFlatStyleOwnPressed = 0x80,        // DrawPressedBackground draws the pressed look, no shift
    kFlatStyleCaptionLeft = 0x10000,
    kFlatStyleCaptionCenter = 0x20000,  // neither: right aligned
    kFlatStyleCaption = 0x100000,       // the button's text as caption
    kFlatStyleCheckBox = 0x400000,      // a click toggles the check
    kFlatStyleDropArrow = 0x800000,     // small drop arrow right of the caption
    kFlatStyleCornerArrow = 0x1000000,  // small arrow mark in the lower-right corner
    kFlatStyleTransparent = 0x2000000,  // the parent paints the background
    kFlatStyleNoTheme = 0x4000000,
};
inline constexpr std::uint32_t kFlatDefaultStyle = 0x20001;

// Draw states.
enum : int { kFlatDrawNormal = 1, kFlatDrawHot = 2, kFlatDrawPressed = 3 };
// Codes of CFlatButton::notify.
enum : int { kColorButtonPicked = 0x1000, kColorButtonDropped = 0x1001 };
// The colour of a colour button that has none (COLORREF -1).
inline constexpr std::uint32_t kNoColor = 0xFFFFFFFFu;

// Hover, press and check of a flat button as the mouse drives them.
struct CFlatButtonState {
    std::uint32_t style = kFlatDefaultStyle;
    bool hot = false;
    bool checked = false;
    bool mouseDown = false;
    int drawState = kFlatDrawNormal;

    // The cursor moved, over the button or elsewhere (also: it left).
    void MouseMove(bool over);
    void Press();
    // The left button went up; true when that is a click (pressed on the
    // button and released over it). A release outside only ends the press.
    bool Release(bool over);
    // Pressed by the mouse is over (the capture went elsewhere).
    void CaptureLost() { mouseDown = false; }
    // True when the draw state changed.
    bool SetCheck(bool check);
    // Enabled or disabled: normal, or pressed while checked.
    void EnableChanged() { drawState = checked ? kFlatDrawPressed : kFlatDrawNormal; }
};

// Where the content and caption go inside the button.
struct CFlatButtonLayout {
    bool hasContent = false;
    CRectI content;
    CRectI caption;
};
// Item rectangle (0, 0, width, height), the content size, style and draw
// state; pressed content moves by (1, 1) unless the style draws its own
// pressed look.
CFlatButtonLayout FlatButtonLayout(int width, int height, int contentWidth, int contentHeight, std::uint32_t style,
                                   int drawState);
// The strip frame a bitmap button shows.
int FlatBitmapFrame(std::uint32_t style, int drawState, int frameCount, bool enabled);
// The colour popup's rectangle: its top-left one pixel left of the button
// and at its bottom, or right above the button when the space below is too
// small; then moved onto the screen (both in the screen's coordinates).
CRectI ColorPopupRect(const CRectI& button, int popupWidth, int popupHeight, int screenWidth, int screenHeight);
// The colour button's face: white with light grey 3-pixel cells where
// column + row is even, covered by the colour at alpha 255 (none keeps the
// checkerboard), blended towards it (towards white with none) below 255.
// Opaque RGB32.
QImage ColorButtonFace(int width, int height, std::uint32_t colorRef, int alpha);

class CFlatButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CFlatButton(QWidget* parent = nullptr);
    ~CFlatButton() override;

    void SetCheck(bool check);
    int GetCheck() const { return m_state.checked ? 1 : 0; }
    void ModifyFlatStyle(std::uint32_t remove, std::uint32_t add);
    std::uint32_t GetFlatStyle() const { return m_state.style; }
    int GetDrawState() const { return m_state.drawState; }
    bool IsHot() const { return m_state.hot; }
    bool IsMouseDown() const { return m_state.mouseDown; }
    // 0: button face, 1: the palette colour of the role, 2: the colour
    // 0xRRGGBB; any other mode paints no background.
    void SetBackground(int mode, std::uint32_t color);

    QSize sizeHint() const override;

Q_SIGNALS:
    // The colour button's notifications (kColorButtonPicked, kColorButtonDropped).
    void notify(int code);

protected:
    // Draws the content into the face rectangle.
    virtual void DrawFace(QPainter& painter, const QRect& face);
    virtual void DrawHotBackground(QPainter& painter, const QRect& rect);
    virtual void DrawPressedBackground(QPainter& painter, const QRect& rect);
    // (0, 0): no content.
    virtual QSize GetContentSize() const;
    void FillBackground(QPainter& painter, const QRect& rect);
    // The etched line of style 0x4 (when set) and the background inside.
    void DrawFlatLook(QPainter& painter, QRect rect);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

    CFlatButtonState m_state;

private:
    void Apply(const CFlatButtonState& before);

    int m_backgroundMode = 0;
    std::uint32_t m_backgroundColor = 0xFFFFFFFFu;
};

class CFlatBitmapButton : public CFlatButton {
    Q_OBJECT
public:
    explicit CFlatBitmapButton(QWidget* parent = nullptr);
    // The program's picture of the id split into frameCount frames (at
    // least 1), pixels of the transparent colour (0xRRGGBB) left out.
    // False, and no content, when the picture does not load.
    bool SetBitmap(int bitmapId, int frameCount, std::uint32_t transparent);
    bool LoadBitmapStrip(const QImage& strip, int bitmapId, int frameCount, std::uint32_t transparent);
    int GetBitmapId() const { return m_bitmapId; }
    int GetFrameCount() const { return m_frameCount; }
    // The frame shown in the current state.
    int GetShownFrame() const;

protected:
    void DrawFace(QPainter& painter, const QRect& face) override;
    QSize GetContentSize() const override { return {m_frameWidth, m_frameHeight}; }

private:
    int m_bitmapId = 0;
    QImage m_strip;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    std::uint32_t m_transparent = 0xFF00FF;
    int m_frameCount = 0;
};

// A bitmap button of the option bar: the frame alone tells the state; the
// background stays the flat look in every state.
class CToolbarBitmapButton : public CFlatBitmapButton {
    Q_OBJECT
public:
    explicit CToolbarBitmapButton(QWidget* parent = nullptr);

protected:
    void DrawHotBackground(QPainter& painter, const QRect& rect) override;
    void DrawPressedBackground(QPainter& painter, const QRect& rect) override { DrawHotBackground(painter, rect); }
};

// The shared colour popup: the colour button hands it its colour, shows it
// under itself and hears back when a colour was picked or "more colours"
// asked for. The button finds it among the services its window was lent
// (window_services.h); without one a colour button only notifies that it was
// pressed.
class IColorPopup {
public:
    virtual ~IColorPopup() = default;
    // Colour 0x00BBGGRR or kNoColor, alpha 0..255.
    virtual void SetColor(std::uint32_t colorRef, int alpha) = 0;
    virtual std::uint32_t GetColor() const = 0;
    virtual QSize GetSize() const = 0;
    // Shown at the rectangle (global coordinates), on top, not activated.
    virtual void ShowAt(const QRect& rect) = 0;
    virtual void Hide() = 0;
    virtual bool IsVisible() const = 0;
    // Who hears of picks and of "more colours" (one listener at a time).
    virtual void SetListener(std::function<void()> picked, std::function<void()> moreColors) = 0;
    // The control that opened it: a release over it keeps the popup open.
    virtual void SetOwner(QWidget* owner) { (void)owner; }
    // The advanced colour dialog, modal; false when cancelled.
    virtual bool RunAdvancedDialog(QWidget* parent, bool alphaEnabled, std::uint32_t& colorRef, int& alpha) = 0;
};
// The colour popup lent to the widget's window; null when none.
IColorPopup* FindColorPopup(const QWidget* widget);

class CColorButton : public CFlatButton {
    Q_OBJECT
public:
    explicit CColorButton(QWidget* parent = nullptr);
    ~CColorButton() override;
    // Colour 0x00BBGGRR or kNoColor, alpha 0..255.
    void SetColor(std::uint32_t colorRef, int alpha);
    std::uint32_t GetColor() const { return m_color; }
    int GetAlpha() const { return m_alpha; }
    void EnableAlpha(bool enable) { m_alphaEnabled = enable; }

    // The popup's notifications.
    void OnColorPicked();
    void OnMoreColors();

protected:
    void DrawFace(QPainter& painter, const QRect& face) override;
    QSize GetContentSize() const override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void DropDown();

    bool m_alphaEnabled = true;
    std::uint32_t m_color = kNoColor;
    int m_alpha = 255;
};

// A button showing a text style's preview, rendered once per size and style.
class CTextStyleButton : public CFlatButton {
    Q_OBJECT
public:
    explicit CTextStyleButton(QWidget* parent = nullptr);
    ~CTextStyleButton() override;
    // The slot of the style file it shows (from 0): readers of the screen
    // hear the button as "Text Style" and the slot's number from 1.
    void SetSlot(int slot);
    // A copy of the style (null: none); the cached preview goes.
    void SetTextStyle(const CTextStyle* style);
    const CTextStyle* GetTextStyle() const { return m_style.get(); }
    // The cached preview (null until drawn).
    const QImage& GetCachedPreview() const { return m_preview; }

protected:
    void DrawFace(QPainter& painter, const QRect& face) override;
    QSize GetContentSize() const override;

private:
    void DrawPreview(QImage& image, const QColor& background) const;

    std::unique_ptr<CTextStyle> m_style;
    QImage m_preview;
};
