#pragma once
// The program's colour popup and its advanced colour dialog.
//
// CColorPalettePopup drops down under a colour button: a palette grid, a
// preview with R, G, B and A read-outs, and a "more colours" button. A
// colour is picked by a press in the grid, or by dragging from the button
// onto a grid cell or onto any point of the screen and releasing there, or
// from the keyboard: the arrows, Home and End walk the grid and Enter or
// Space picks the cell reached. Readers of the screen see the grid as a
// list of its cells, each named by its colour.
// While it shows, it watches every mouse and key event of the program:
// another key or a press outside closes it without a pick; a release away
// from the owner closes it, reporting the pick. It never takes the
// activation.
//
// CDlgColorAdvanced ("Advanced") edits one colour and its alpha through the
// HTML text, H/S/V, R/G/B and A fields, the hue bar and the saturation/value
// square, and adds colours to the 38 custom colours. Its field arithmetic is
// CAdvancedColorFields.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "Tessel/ui/controls/flat_button.h"

class CAlphaColorSwatch;
class CBitmapStaticButton;
class CColorPaletteGrid;
class CHueSlider;
class CSatValPicker;
class QLabel;
class QLineEdit;

// Reads the colour of one screen pixel (global coordinates).
class IScreenPixelReader {
public:
    virtual ~IScreenPixelReader() = default;
    // False when the pixel cannot be read (no screen capture here).
    virtual bool ReadPixel(QPoint global, std::uint32_t& colorRef) = 0;
};
// The desktop's: a one-pixel grab of the screen; where the display server
// allows none (Wayland), false, said once on stderr.
IScreenPixelReader& GetDesktopPixelReader();

class CColorPalettePopup : public QWidget, public IColorPopup {
    Q_OBJECT
public:
    CColorPalettePopup();
    ~CColorPalettePopup() override;

    // IColorPopup.
    void SetColor(std::uint32_t colorRef, int alpha) override;
    std::uint32_t GetColor() const override;
    QSize GetSize() const override { return size(); }
    void ShowAt(const QRect& rect) override;
    void Hide() override;
    bool IsVisible() const override { return isVisible(); }
    void SetListener(std::function<void()> picked, std::function<void()> moreColors) override;
    void SetOwner(QWidget* owner) override { m_owner = owner; }
    bool RunAdvancedDialog(QWidget* parent, bool alphaEnabled, std::uint32_t& colorRef, int& alpha) override;

    QWidget* GetOwner() const;
    bool IsPicked() const { return m_picked; }
    // Tests read screen pixels through their own reader (null: the desktop's).
    void SetPixelReader(IScreenPixelReader* reader) { m_reader = reader; }
    // The read-outs' texts: R, G, B and A ("" for no colour).
    QString GetReadout(int id) const;
    CColorPaletteGrid* GetGrid() const { return m_grid; }
    // Called for every event of the program while the popup shows; true
    // when it was eaten.
    bool FilterMessage(QObject* watched, QEvent* event);
    // A step of pointer tracking while the left button is held (global
    // position): picks from the screen outside the popup and the owner,
    // from the grid over it.
    void TrackPointer(QPoint global);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnGridPick();
    void OnMoreColors();
    QRect OwnerRect() const;
    void SetPickCursor(bool on);

    CBitmapStaticButton* m_more = nullptr;
    CAlphaColorSwatch* m_preview = nullptr;
    QLabel* m_red = nullptr;
    QLabel* m_green = nullptr;
    QLabel* m_blue = nullptr;
    QLabel* m_alpha = nullptr;
    CColorPaletteGrid* m_grid = nullptr;
    QPointer<QWidget> m_owner;
    IScreenPixelReader* m_reader = nullptr;
    std::function<void()> m_onPicked;
    std::function<void()> m_onMoreColors;
    QPoint m_lastPos;
    bool m_picked = false;
    bool m_filtering = false;
    bool m_pickCursor = false;
};

// The advanced dialog's fields and how each edit moves the others.
struct CAdvancedColorFields {
    int hue = 0, saturation = 0, value = 0;  // 0..360, percent, percent
    int red = 0, green = 0, blue = 0;        // 0..255
    int alpha = 100;                         // percent
    std::string html;
    std::uint32_t initialColor = 0;
    int initialAlpha = 100;  // percent

    // The initial colour; the alpha 0..255 kept as a rounded percentage.
    void SetInitial(std::uint32_t colorRef, int alphaByte);
    void ResetToInitial();
    void HsvToRgbFields();
    void RgbToHsvFields();
    void UpdateHtml();
    // A typed HTML text (non-empty): R, G, B and H, S, V from it; the text
    // stays as typed.
    bool SetHtml(const std::string& text);
    // The square's hue and its saturation and value (0..255).
    void SetFromSquare(int squareHue, int squareSaturation, int squareValue);
    std::uint32_t GetColor() const;
    int GetAlpha() const { return alpha * 255 / 100; }
};

class CDlgColorAdvanced : public QDialog {
    Q_OBJECT
public:
    // The number fields: H, S, V, R, G, B and A.
    static constexpr std::size_t kFieldCount = 7;

    explicit CDlgColorAdvanced(QWidget* parent = nullptr);
    ~CDlgColorAdvanced() override;
    void EnableAlpha(bool enable);
    void SetColor(std::uint32_t colorRef, int alphaByte);
    void ResetToInitial();
    std::uint32_t GetColor() const { return m_fields.GetColor(); }
    int GetAlpha() const { return m_fields.GetAlpha(); }
    const CAdvancedColorFields& GetFields() const { return m_fields; }
    void OnAddToCustomColors();
    void accept() override;

protected:
    // A click on the initial colour restores it.
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // The preview changed (the parent may follow it).
    void colorChanged();

private:
    void RefreshEdits();
    void UpdateControls(bool hue, bool square);
    void UpdatePreview();
    void OnHtmlEdited();
    // A number field of H, S, V, R, G, B, A (in that order) changed.
    void OnFieldEdited(std::size_t field);
    void OnHueBar();
    void OnSquare();

    CAdvancedColorFields m_fields;
    bool m_alphaEnabled = true;
    bool m_initialised = false;
    bool m_refreshing = false;
    CHueSlider* m_hueBar = nullptr;
    CSatValPicker* m_square = nullptr;
    CAlphaColorSwatch* m_preview = nullptr;
    CAlphaColorSwatch* m_initial = nullptr;
    QLineEdit* m_html = nullptr;
    std::array<QLineEdit*, kFieldCount> m_edits{};
    std::array<QWidget*, kFieldCount> m_sliders{};
};
