#include "Tessel/ui/drawing/color_controls.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <string>

#include "Tessel/model/document/colors.h"
#include "Tessel/ui/drawing/drawing.h"
#include "platform/profile.h"

namespace {

constexpr int kNotifyChanged = 0x1000;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr int kPickCursorPicture = 137;

QRgb ToQRgb(const RgbColor& c) { return qRgb(c.red, c.green, c.blue); }

PaletteTable MakeFixedTable() {
    PaletteTable table{};
    const std::uint32_t firstColumn[12] = {0x000000, 0x333333, 0x666666, 0x999999, 0xCCCCCC, 0xFFFFFF,
                                           0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00, 0xFF00FF};
    for (int row = 0; row < 12; ++row) {
        table[row][0] = firstColumn[row];
        for (int column = 1; column < kPaletteColumns; ++column) {
            const int j = column - 1;
            const int green = 0x33 * (j % 6);
            const int red = 0x33 * (j / 6 + (row < 6 ? 0 : 3));
            const int blue = 0x33 * (row % 6);
            table[row][column] = MakeColorRef(red, green, blue);
        }
    }
    for (int column = 0; column < kPaletteColumns; ++column) {
        table[kPaletteGapRow][column] = 0;
        table[13][column] = table[14][column] = 0xFFFFFF;
    }
    return table;
}

std::string SlotName(int index) { return "Color #" + std::to_string(index); }

}  // namespace

// --- Rules without windows ---------------------------------------------------

int HueFromPoint(int along, int length) {
    const int p = std::clamp(along, 0, std::max(length, 0));
    if (p == length) return 360;
    return p * 361 / (length + 1);
}

int HueMarkerPos(int hue, int length) { return hue == 360 ? length : hue * (length + 1) / 361; }

void SatValFromPoint(int x, int y, int width, int height, int& saturation, int& value) {
    x = std::clamp(x, 0, std::max(width, 0));
    y = std::clamp(y, 0, std::max(height, 0));
    const int f = x == width ? 255 : x * 256 / (width + 1);
    const int g = y == height ? 255 : y * 256 / (height + 1);
    saturation = 255 - f;
    value = 255 - g;
}

void SatValMarkerPos(int saturation, int value, int width, int height, int& x, int& y) {
    x = saturation == 0 ? width : (width + 1) * (255 - saturation) / 256;
    y = value == 0 ? height : (height + 1) * (255 - value) / 256;
}

QImage DrawHueBarImage(int length, int thickness, bool horizontal) {
    if (length <= 0 || thickness <= 0) return {};
    QImage image = horizontal ? QImage(length, thickness, QImage::Format_RGB32)
                              : QImage(thickness, length, QImage::Format_RGB32);
    double accumulator = 0.0;
    for (int i = 0; i < length; ++i) {
        accumulator += 360.0 / length;
        const QRgb color = ToQRgb(HsvToRgb(static_cast<int>(accumulator), 255, 255));
        for (int k = 0; k < thickness; ++k) {
            if (horizontal) image.setPixel(i, k, color);
            else image.setPixel(k, i, color);
        }
    }
    return image;
}

QImage DrawSatValImage(int hue, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    QImage image(width, height, QImage::Format_RGB32);
    double value = 255.0;
    for (int y = 0; y < height; ++y) {
        value -= 255.0 / height;
        double saturation = 255.0;
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            saturation -= 255.0 / width;
            row[x] = ToQRgb(HsvToRgb(hue, static_cast<int>(saturation), static_cast<int>(value)));
        }
    }
    return image;
}

void DrawColorMarkerOn(QImage& image, int x, int y) {
    QPainter painter(&image);
    const QColor white(255, 255, 255), black(0, 0, 0);
    painter.fillRect(x - 8, y - 1, 5, 3, white);
    painter.fillRect(x + 4, y - 1, 5, 3, white);
    painter.fillRect(x - 1, y - 8, 3, 5, white);
    painter.fillRect(x - 1, y + 4, 3, 5, white);
    painter.fillRect(x - 7, y, 3, 1, black);
    painter.fillRect(x + 5, y, 3, 1, black);
    painter.fillRect(x, y - 7, 1, 3, black);
    painter.fillRect(x, y + 5, 1, 3, black);
}

PaletteTable& GetPaletteTable() {
    static PaletteTable table = MakeFixedTable();
    return table;
}

bool FindPaletteColor(const PaletteTable& table, std::uint32_t colorRef, int& row, int& column) {
    for (int r = 0; r < kPaletteRows; ++r) {
        if (r == kPaletteGapRow) continue;
        for (int c = 0; c < kPaletteColumns; ++c)
            if (table[r][c] == colorRef) {
                row = r;
                column = c;
                return true;
            }
    }
    row = column = -1;
    return false;
}

void PaletteCellAt(int x, int y, int cellWidth, int cellHeight, int& row, int& column) {
    column = std::clamp(x / std::max(cellWidth, 1), 0, kPaletteColumns - 1);
    row = std::clamp(y / std::max(cellHeight, 1), 0, kPaletteRows - 1);
}

void LoadCustomColors() {
    PaletteTable& table = GetPaletteTable();
    CProfile& profile = GetAppProfile();
    for (int i = 0; i < kCustomColorCount; ++i) {
        const int stored = profile.GetProfileInt("Color Swatch", SlotName(i), -1);
        table[13 + i / kPaletteColumns][i % kPaletteColumns] =
            stored == -1 ? 0xFFFFFFu : static_cast<std::uint32_t>(stored);
    }
}

void AddCustomColor(std::uint32_t colorRef) {
    CProfile& profile = GetAppProfile();
    const int value = static_cast<int>(colorRef & 0xFFFFFF);
    bool stored = false;
    for (int i = 0; i < kCustomColorCount && !stored; ++i) {
        if (profile.GetProfileInt("Color Swatch", SlotName(i), -1) != -1) continue;
        profile.WriteProfileInt("Color Swatch", SlotName(i), value);
        stored = true;
    }
    if (!stored) {
        for (int i = 0; i < kCustomColorCount - 1; ++i)
            profile.WriteProfileInt("Color Swatch", SlotName(i),
                                    profile.GetProfileInt("Color Swatch", SlotName(i + 1), -1));
        profile.WriteProfileInt("Color Swatch", SlotName(kCustomColorCount - 1), value);
    }
    LoadCustomColors();
}

int AlphaToPercentRounded(int alpha) {
    const int scaled = alpha * 100;
    return scaled / 255 + (scaled % 255 >= 128 ? 1 : 0);
}

QCursor ColorPickCursor() {
    const QImage picture = LoadPicture(kPickCursorPicture);
    if (picture.isNull()) return QCursor(Qt::CrossCursor);
    // The dropper's tip is its bottom-left pixel.
    return QCursor(QPixmap::fromImage(picture), 0, picture.height() - 1);
}

// --- CHueSlider ----------------------------------------------------------------

CHueSlider::CHueSlider(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

QSize CHueSlider::sizeHint() const { return m_horizontal ? QSize(180, 16) : QSize(16, 120); }

void CHueSlider::SetHue(int hue) {
    m_hue = hue;
    update();
}

void CHueSlider::SetHorizontal(bool horizontal) {
    m_horizontal = horizontal;
    m_bar = QImage();
    updateGeometry();
    update();
}

void CHueSlider::HueFromPoint(QPoint point) {
    m_hue = ::HueFromPoint(m_horizontal ? point.x() : point.y(), m_horizontal ? width() : height());
    update();
    emit notify(kNotifyChanged);
}

void CHueSlider::resizeEvent(QResizeEvent*) { m_bar = QImage(); }

void CHueSlider::paintEvent(QPaintEvent*) {
    const int length = m_horizontal ? width() : height();
    const int thickness = m_horizontal ? height() : width();
    if (m_bar.isNull()) m_bar = DrawHueBarImage(length, thickness, m_horizontal);
    if (m_bar.isNull()) return;
    QImage image = m_bar;
    const int along = HueMarkerPos(m_hue, length), across = thickness / 2;
    if (m_horizontal) DrawColorMarkerOn(image, along, across);
    else DrawColorMarkerOn(image, across, along);
    QPainter(this).drawImage(0, 0, image);
}

void CHueSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_dragging = true;
    HueFromPoint(event->position().toPoint());
}

void CHueSlider::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging) HueFromPoint(event->position().toPoint());
}

void CHueSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_dragging) EndDrag();
}

void CHueSlider::EndDrag() {
    m_dragging = false;
    update();
    emit notify(kNotifyChanged);
}

// --- CSatValPicker ----------------------------------------------------------------

CSatValPicker::CSatValPicker(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

QSize CSatValPicker::sizeHint() const { return {128, 128}; }

void CSatValPicker::SetHue(int hue, bool repaint) {
    m_hue = hue;
    if (repaint) update();
}

void CSatValPicker::SetSaturation(int saturation, bool repaint) {
    m_saturation = saturation;
    if (repaint) update();
}

void CSatValPicker::SetValue(int value, bool repaint) {
    m_value = value;
    if (repaint) update();
}

void CSatValPicker::SatValFromPoint(QPoint point) {
    ::SatValFromPoint(point.x(), point.y(), width(), height(), m_saturation, m_value);
    update();
    emit notify(kNotifyChanged);
}

void CSatValPicker::paintEvent(QPaintEvent*) {
    if (m_square.isNull() || m_squareHue != m_hue || m_square.size() != size()) {
        m_square = DrawSatValImage(m_hue, width(), height());
        m_squareHue = m_hue;
    }
    if (m_square.isNull()) return;
    QImage image = m_square;
    int x = 0, y = 0;
    SatValMarkerPos(m_saturation, m_value, width(), height(), x, y);
    DrawColorMarkerOn(image, x, y);
    QPainter(this).drawImage(0, 0, image);
}

void CSatValPicker::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_dragging = true;
    SatValFromPoint(event->position().toPoint());
}

void CSatValPicker::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging) SatValFromPoint(event->position().toPoint());
}

void CSatValPicker::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_dragging) EndDrag();
}

void CSatValPicker::EndDrag() {
    m_dragging = false;
    update();
    emit notify(kNotifyChanged);
}

// --- CColorPaletteGrid --------------------------------------------------------------

CColorPaletteGrid::CColorPaletteGrid(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setCursor(ColorPickCursor());
}

void CColorPaletteGrid::SetColor(std::uint32_t colorRef) {
    if (m_row >= 0 && m_column >= 0 && GetPaletteTable()[m_row][m_column] == colorRef) return;
    if (colorRef == kNone) {
        m_row = m_column = -1;
    } else {
        FindPaletteColor(GetPaletteTable(), colorRef, m_row, m_column);
    }
    update();
}

std::uint32_t CColorPaletteGrid::GetColor() const {
    if (m_row < 0 || m_column < 0) return kNone;
    return GetPaletteTable()[m_row][m_column];
}

void CColorPaletteGrid::SnapToCells() {
    resize(kPaletteColumns * CellWidth() + 1, kPaletteRows * CellHeight() + 1);
}

void CColorPaletteGrid::SelectCellAt(QPoint point) {
    int row = 0, column = 0;
    PaletteCellAt(point.x(), point.y(), CellWidth(), CellHeight(), row, column);
    if (row == kPaletteGapRow) return;
    if (row == m_row && column == m_column) return;
    m_row = row;
    m_column = column;
    update();
    emit notify(kNotifyChanged);
}

void CColorPaletteGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int cw = CellWidth(), ch = CellHeight();
    painter.fillRect(0, 0, kPaletteColumns * cw + 1, kPaletteGapRow * ch + 1, Qt::black);
    painter.fillRect(0, kPaletteGapRow * ch + 1, width(), ch, palette().color(QPalette::Button));
    painter.fillRect(0, 13 * ch, kPaletteColumns * cw + 1, 2 * ch + 1, Qt::black);
    const PaletteTable& table = GetPaletteTable();
    for (int row = 0; row < kPaletteRows; ++row) {
        if (row == kPaletteGapRow) continue;
        for (int column = 0; column < kPaletteColumns; ++column) {
            const std::uint32_t c = table[row][column];
            painter.fillRect(1 + column * cw, 1 + row * ch, cw - 1, ch - 1,
                             QColor(ColorRed(c), ColorGreen(c), ColorBlue(c)));
        }
    }
    if (m_row >= 0 && m_column >= 0) {
        painter.setPen(Qt::white);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(m_column * cw, m_row * ch, cw, ch);
    }
}

void CColorPaletteGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) SelectCellAt(event->position().toPoint());
}

void CColorPaletteGrid::mouseMoveEvent(QMouseEvent* event) {
    if (m_hoverSelect || (event->buttons() & Qt::LeftButton)) SelectCellAt(event->position().toPoint());
}
