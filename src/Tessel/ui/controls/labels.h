#pragma once
// CTextLabel: a label that paints its own text with a font, text colour and
// background of its own and can size itself to its text. CLinkLabel makes
// it a hyperlink: dark blue and underlined, bright blue while the mouse is
// over it; a click reaches the owner as clicked().
#include <QColor>
#include <QCursor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>

class CTextLabel : public QWidget {
    Q_OBJECT
public:
    // Label style bits.
    static constexpr unsigned kAutoSize = 0x1;
    static constexpr unsigned kBold = 0x10000;
    static constexpr unsigned kItalic = 0x20000;
    static constexpr unsigned kUnderline = 0x40000;
    // Face names must stay below this many bytes.
    static constexpr int kMaxFaceName = 32;

    explicit CTextLabel(QWidget* parent = nullptr);
    ~CTextLabel() override;

    void setText(const QString& text);
    QString text() const { return m_text; }
    // Text placement (left, centre or right; vertically centred on one line
    // or word-wrapped), and an ellipsis at the end of text that does not fit.
    void SetAlignment(Qt::Alignment alignment);
    void SetSingleLine(bool singleLine);
    void SetEndEllipsis(bool ellipsis);

    // Takes the parent's font (the application's without a parent); once.
    virtual bool InitFont();
    // Copies face, height, italic and underline, and bold for a weight of
    // 700 or more; the style bits stay.
    bool SetFont(const QFont& font);
    // False (nothing changes) for a name of kMaxFaceName bytes or more.
    bool SetFontName(const QString& name);
    // Height of the points at the screen's resolution.
    bool SetFontSize(int points);
    // Touching the bold, italic or underline bits takes them into the font
    // and refreshes the label; the auto-size bit alone does not resize it.
    bool ModifyStyle(unsigned remove, unsigned add);
    bool SetBold(bool bold) { return ModifyStyle(bold ? 0 : kBold, bold ? kBold : 0); }
    bool SetItalic(bool italic) { return ModifyStyle(italic ? 0 : kItalic, italic ? kItalic : 0); }
    bool SetUnderline(bool underline) { return ModifyStyle(underline ? 0 : kUnderline, underline ? kUnderline : 0); }
    bool SetTextColor(const QColor& color);
    // No value: no background of its own.
    bool SetBkColor(std::optional<QColor> color);
    // Size = the text's extent plus 2 pixels each way; the position stays.
    void FitToText();

    unsigned GetLabelStyle() const { return m_style; }
    QColor GetTextColor() const { return m_textColor; }
    std::optional<QColor> GetBkColor() const { return m_background; }
    // The font the label paints with, made from its fields.
    QFont MakeFont() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // With auto-size: fit; otherwise repaint.
    void Refresh();
    int TextFlags() const;

private:
    bool m_fontInitialised = false;
    unsigned m_style = kAutoSize;
    QColor m_textColor;
    std::optional<QColor> m_background;
    QString m_face;
    int m_pixelHeight = 12;
    bool m_bold = false;
    bool m_italic = false;
    bool m_underline = false;
    QString m_text;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_singleLine = false;
    bool m_ellipsis = false;
};

class CLinkLabel : public CTextLabel {
    Q_OBJECT
public:
    static constexpr QRgb kLinkColor = 0xFF0000C0u;
    static constexpr QRgb kHoverColor = 0xFF0000FFu;

    explicit CLinkLabel(QWidget* parent = nullptr);
    ~CLinkLabel() override;
    // Shown while the mouse is over the label.
    void SetCursor(const QCursor& cursor) { m_cursor = cursor; }
    bool InitFont() override;
    virtual void OnHover(bool hover);
    bool IsHovering() const { return m_hover; }
    bool IsCaptured() const { return m_captured; }

signals:
    // After the mouse grab ended.
    void clicked();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void EndCapture();

    bool m_captured = false;
    std::optional<QCursor> m_cursor;
    bool m_hover = false;
};
