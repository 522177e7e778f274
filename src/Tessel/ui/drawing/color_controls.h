#pragma once
// The colour pickers of the colour pages and dialogs: the hue bar
// (CHueSlider), the saturation/value square (CSatValPicker) and the palette
// grid (CColorPaletteGrid) with its fixed colours and the 38 custom colours
// kept in the profile. Each reports a change made with the mouse as
// notify(0x1000); the bar and the square send one more when a drag ends.
// The arithmetic lives in plain functions beside them.
#include <QImage>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

// --- Rules without windows ---------------------------------------------------

// The hue of a point along a bar of the length (client width or height):
// limited to 0..length, the far edge is 360, else p x 361 / (length + 1).
int HueFromPoint(int along, int length);
// Where the bar's marker sits for a hue.
int HueMarkerPos(int hue, int length);
// Saturation and value of a point in a square of the size: full saturation
// at the left edge, full value at the top edge.
void SatValFromPoint(int x, int y, int width, int height, int& saturation, int& value);
// Where the square's marker sits.
void SatValMarkerPos(int saturation, int value, int width, int height, int& x, int& y);
// The bar's picture: one line per pixel, hue from an accumulator stepping
// 360 / length. Horizontal: length x thickness.
QImage DrawHueBarImage(int length, int thickness, bool horizontal);
// The square's picture for a hue.
QImage DrawSatValImage(int hue, int width, int height);
// The marker's bars over a picture (white bars, black ticks, free centre).
void DrawColorMarkerOn(QImage& image, int x, int y);

// The palette: 15 rows of 19 colours (0x00BBGGRR); row 12 is a gap, rows 13
// and 14 the custom colours.
inline constexpr int kPaletteColumns = 19;
inline constexpr int kPaletteRows = 15;
inline constexpr int kPaletteGapRow = 12;
inline constexpr int kCustomColorCount = 38;
using PaletteTable = std::array<std::array<std::uint32_t, kPaletteColumns>, kPaletteRows>;
// The shared table (custom colours as last loaded).
PaletteTable& GetPaletteTable();
// The first cell holding the colour, row by row, the gap left out; false
// (-1, -1) when none does.
bool FindPaletteColor(const PaletteTable& table, std::uint32_t colorRef, int& row, int& column);
// The cell under a point of a grid whose cells are cw x ch.
void PaletteCellAt(int x, int y, int cellWidth, int cellHeight, int& row, int& column);
// The cell a key moves to from (row, column): the arrows by one cell,
// stopping at the edges and stepping over the gap, Home and End to the
// ends of the row; from no cell (-1, -1) any of them takes the first cell.
// False, and nothing moved, for any other key.
bool PaletteCellAfterKey(int key, int& row, int& column);
// The name readers of the screen give a palette colour: its HTML text, as
// the colour fields show it.
QString PaletteColorName(std::uint32_t colorRef);

// The profile's custom colours ("Color Swatch", "Color #0".."Color #37"):
// read into the shared table, a missing one as white.
void LoadCustomColors();
// Stores a colour in the first missing slot; with all 38 used, every value
// moves one place to the front and the colour goes last. Then reloads.
void AddCustomColor(std::uint32_t colorRef);

// Alpha 0..255 as a percentage rounded to the nearest (a remainder of 128
// or more out of 255 rounds up).
int AlphaToPercentRounded(int alpha);

// --- Windows -------------------------------------------------------------------

class CHueSlider : public QWidget {
    Q_OBJECT
public:
    explicit CHueSlider(QWidget* parent = nullptr);
    void SetHue(int hue);
    int GetHue() const { return m_hue; }
    void SetHorizontal(bool horizontal);
    bool IsHorizontal() const { return m_horizontal; }
    bool IsDragging() const { return m_dragging; }
    // Applies a point of the client area (as a press or drag does).
    void HueFromPoint(QPoint point);
    QSize sizeHint() const override;

Q_SIGNALS:
    void notify(int code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void EndDrag();

    bool m_dragging = false;
    int m_hue = 0;
    bool m_horizontal = true;
    QImage m_bar;
};

class CSatValPicker : public QWidget {
    Q_OBJECT
public:
    explicit CSatValPicker(QWidget* parent = nullptr);
    void SetHue(int hue, bool repaint = true);
    void SetSaturation(int saturation, bool repaint = true);
    void SetValue(int value, bool repaint = true);
    int GetHue() const { return m_hue; }
    int GetSaturation() const { return m_saturation; }
    int GetValue() const { return m_value; }
    bool IsDragging() const { return m_dragging; }
    void SatValFromPoint(QPoint point);
    QSize sizeHint() const override;

Q_SIGNALS:
    void notify(int code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void EndDrag();

    bool m_dragging = false;
    int m_hue = 0;
    int m_saturation = 255;
    int m_value = 255;
    QImage m_square;
    int m_squareHue = -1;
};

class CColorPaletteGrid : public QWidget {
    Q_OBJECT
public:
    explicit CColorPaletteGrid(QWidget* parent = nullptr);
    // Selects the first cell of the colour (kNoColor or no match: none).
    void SetColor(std::uint32_t colorRef);
    // The selected cell's colour, or 0xFFFFFFFF.
    std::uint32_t GetColor() const;
    void SetHoverSelect(bool hover) { m_hoverSelect = hover; }
    // Sizes the window to whole cells: 19 cw + 1 by 15 ch + 1.
    void SnapToCells();
    int GetSelectedRow() const { return m_row; }
    int GetSelectedColumn() const { return m_column; }
    // Selects the cell under the point (a press, a drag or a hover).
    void SelectCellAt(QPoint point);
    // Moves the selection by a key (PaletteCellAfterKey) without telling
    // the parent; readers of the screen hear the cell reached. False for a
    // key that moves nothing.
    bool MoveSelectionByKey(int key);
    // A reader of the screen pressed the cell: it is selected as by a
    // press, and chosen.
    void ActivateCell(int row, int column);
    // The cell's place in the grid's coordinates.
    QRect CellRect(int row, int column) const;

Q_SIGNALS:
    void notify(int code);
    // A cell was chosen outright (ActivateCell).
    void cellActivated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int CellWidth() const { return std::max(1, width() / kPaletteColumns); }
    int CellHeight() const { return std::max(1, height() / kPaletteRows); }
    // The selection becomes the cell; readers of the screen hear of it, and
    // with fromKeyboard of the cell reached as the one the keys act on.
    void Select(int row, int column, bool fromKeyboard);

    bool m_hoverSelect = true;
    int m_column = -1;
    int m_row = -1;
};

// The cursor of colour picking.
QCursor ColorPickCursor();
