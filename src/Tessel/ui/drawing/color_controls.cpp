/*
 * Paints and drives three colour controls: a hue bar, a square for saturation and value, and a
 * palette grid that ends in rows of user colours kept in the profile. Free functions hold the
 * arithmetic between pixels and colour numbers; the widgets use them for mouse input and for
 * painting the marker. Mouse input stores the new value, repaints and emits notify, while the
 * setters emit nothing, so a handler may set one control from another without a loop. Grids share
 * one table, whose user rows stay white until LoadCustomColors fills them. Select keeps screen
 * readers in step with the grid's selection.
 */
#include "Tessel/ui/drawing/color_controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <string>
#include <vector>

#include "Tessel/model/document/colors.h"
#include "Tessel/ui/drawing/drawing.h"
#include "platform/profile.h"

namespace {

constexpr int kNotifyChanged = 0x1000;
// Means no colour. It cannot equal a colour that AddCustomColor stores, since those are cut to 24
// bits.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr int kPickCursorPicture = 137;

QRgb ToQRgb(const RgbColor& c) { return qRgb(c.red, c.green, c.blue); }

// Column 0 takes the listed greys and pure colours; the others form a cube in steps of 0x33. Green
// runs with the column, blue with the row, and red steps every six columns, with rows 6 to 11
// holding its upper half. Row 7, column 9 gives j = 8, so green is 2 steps (0x66), red 1 + 3 steps
// (0xCC) and blue 1 step (0x33).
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
        // The gap row holds no colours; searching, painting and key moves all skip it, so this
        // zero is not a choosable black.
        table[kPaletteGapRow][column] = 0;
        table[13][column] = table[14][column] = 0xFFFFFF;
    }
    return table;
}

std::string SlotName(int index) { return "Color #" + std::to_string(index); }

}  // namespace

// --- Rules without windows ---------------------------------------------------

int HueFromPoint(int along, int length) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow.
    const int p = std::clamp(along, 0, std::max(length, 0));
    // The far end must give exactly 360: with length 180 the division below would reach only 180 *
    // 361 / 181 = 359. A length of 0 also ends here, which keeps p * 361 / (length + 1) for real
    // bars.
    if (p == length) return 360;
    return p * 361 / (length + 1);
}

// The inverse of HueFromPoint, up to a pixel lost by rounding down: at length 180, point 90 gives
// hue 179, which comes back as 89. Hue 360 is a case of its own because on bars longer than 360
// the division would stop short of the end.
int HueMarkerPos(int hue, int length) { return hue == 360 ? length : hue * (length + 1) / 361; }

// The left edge is full saturation and the top edge full value; both fall to 0 at the right and
// bottom. For width 128, x = 64 gives f = 64 * 256 / 129 = 127 and saturation 128. Points outside
// the square are clamped, so a drag may leave the widget.
void SatValFromPoint(int x, int y, int width, int height, int& saturation, int& value) {
    x = std::clamp(x, 0, std::max(width, 0));
    y = std::clamp(y, 0, std::max(height, 0));
    const int f = x == width ? 255 : x * 256 / (width + 1);
    const int g = y == height ? 255 : y * 256 / (height + 1);
    saturation = 255 - f;
    value = 255 - g;
}

void SatValMarkerPos(int saturation, int value, int width, int height, int& x, int& y) {
    // Zero is pinned to the far edge, because in a wide square the division misses it: width 300
    // would give 301 * 255 / 256 = 299.
    x = saturation == 0 ? width : (width + 1) * (255 - saturation) / 256;
    y = value == 0 ? height : (height + 1) * (255 - value) / 256;
}

QImage DrawHueBarImage(int length, int thickness, bool horizontal) {
    if (length <= 0 || thickness <= 0) return {};
    QImage image = horizontal ? QImage(length, thickness, QImage::Format_RGB32)
                              : QImage(thickness, length, QImage::Format_RGB32);
    double accumulator = 0.0;
    for (int i = 0; i < length; ++i) {
        // The step is added before the colour is taken, so the bar starts one step above 0 and
        // ends near 360. At length 120 the first line has hue 3.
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
            // Subtracting first makes the last column reach about 0, while the first is just under
            // full: 253 at width 128. A tiny negative remainder from rounding is harmless, as the
            // cast cuts towards zero.
            saturation -= 255.0 / width;
            row[x] = ToQRgb(HsvToRgb(hue, static_cast<int>(saturation), static_cast<int>(value)));
        }
    }
    return image;
}

// Four white bars with black cores point at the spot and leave its middle open, so the chosen
// colour stays visible and the marker shows on light and dark alike. It reaches 8 pixels each way;
// the painter clips what falls outside the image.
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

// One changeable table for the whole process, built on first use. Hold it by reference: a copy
// would miss later changes to the user colours.
PaletteTable& GetPaletteTable() {
    static PaletteTable table = MakeFixedTable();
    return table;
}

// The first match row by row wins when a colour occurs twice. White is found at row 5, column 0,
// ahead of any empty user slot. Without a match both outputs become -1.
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

// Cell sizes below 1 count as 1 to avoid dividing by zero, and outside points go to the nearest
// edge cell. The result can be the gap row, which the caller must reject.
void PaletteCellAt(int x, int y, int cellWidth, int cellHeight, int& row, int& column) {
    column = std::clamp(x / std::max(cellWidth, 1), 0, kPaletteColumns - 1);
    row = std::clamp(y / std::max(cellHeight, 1), 0, kPaletteRows - 1);
}

// True means the key is one of the six handled here, even if the cell stays where it is at an
// edge. For other keys row and column are left untouched.
bool PaletteCellAfterKey(int key, int& row, int& column) {
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down &&
        key != Qt::Key_Home && key != Qt::Key_End)
        return false;
    // With no valid starting cell, any of these keys selects the first cell rather than moving.
    if (row < 0 || column < 0 || row >= kPaletteRows || column >= kPaletteColumns || row == kPaletteGapRow) {
        row = column = 0;
        return true;
    }
    switch (key) {
    case Qt::Key_Left: column = std::max(column - 1, 0); break;
    case Qt::Key_Right: column = std::min(column + 1, kPaletteColumns - 1); break;
    case Qt::Key_Home: column = 0; break;
    case Qt::Key_End: column = kPaletteColumns - 1; break;
    case Qt::Key_Up:
        // Steps over the gap row, so the selection can never land on it; Down does the same in the
        // other direction.
        if (row > 0) row -= row - 1 == kPaletteGapRow ? 2 : 1;
        break;
    default:
        if (row < kPaletteRows - 1) row += row + 1 == kPaletteGapRow ? 2 : 1;
        break;
    }
    return true;
}

QString PaletteColorName(std::uint32_t colorRef) { return QString::fromStdString(ColorToHtmlString(colorRef)); }

// Slot i goes to row 13 + i / kPaletteColumns, column i % kPaletteColumns. A stored -1, also the
// default for a missing entry, means an empty slot and shows as white.
void LoadCustomColors() {
    PaletteTable& table = GetPaletteTable();
    CProfile& profile = GetAppProfile();
    for (int i = 0; i < kCustomColorCount; ++i) {
        const int stored = profile.GetProfileInt("Color Swatch", SlotName(i), -1);
        table[13 + i / kPaletteColumns][i % kPaletteColumns] =
            stored == -1 ? 0xFFFFFFu : static_cast<std::uint32_t>(stored);
    }
}

// Takes the first empty slot; once all are full, the oldest is dropped from slot 0 and the rest
// move down by one. Duplicates are not looked for, so adding a colour twice uses two slots.
void AddCustomColor(std::uint32_t colorRef) {
    CProfile& profile = GetAppProfile();
    // The mask keeps the value from ever being -1, which would read back as an empty slot.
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
    // Reloading brings the shared table in line with the profile after either path.
    LoadCustomColors();
}

// Rounds to the nearest percent by the remainder: 127 gives 12700 = 49 * 255 + 205, and 205 >= 128
// makes it 50. As 255 is odd, an exact half cannot occur.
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
    // The cached bar is drawn for one orientation, so it must be built anew; sizeHint changes too,
    // hence updateGeometry.
    m_bar = QImage();
    updateGeometry();
    update();
}

// Shared by press and drag. The leading :: is needed, since this method hides the free function of
// the same name.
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
    // The marker goes on a copy; painting on it detaches it from m_bar, so old markers do not pile
    // up in the cache.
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

// Notifies once more at the end, so a plain click gives two notifications: one for the press, one
// for the release.
void CHueSlider::EndDrag() {
    m_dragging = false;
    update();
    emit notify(kNotifyChanged);
}

// --- CSatValPicker ----------------------------------------------------------------

CSatValPicker::CSatValPicker(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

QSize CSatValPicker::sizeHint() const { return {128, 128}; }

// With repaint false, a caller can set hue, saturation and value in turn and repaint just once.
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
    // The square depends only on hue and size, so moving the marker reuses it. Comparing sizes
    // here also covers resizing.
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

namespace {

// The cells as readers of the screen see them, row by row without the gap:
// the index of a cell among the grid's items and back.
constexpr int kPaletteCellCount = (kPaletteRows - 1) * kPaletteColumns;

// Rows below the gap move up by one, so the indices have no hole. Gives -1 for no selection or the
// gap, but does not check the upper bounds.
int PaletteCellIndex(int row, int column) {
    if (row < 0 || column < 0 || row == kPaletteGapRow) return -1;
    return (row > kPaletteGapRow ? row - 1 : row) * kPaletteColumns + column;
}

// The inverse of PaletteCellIndex, for an index from 0 to kPaletteCellCount - 1.
void PaletteCellOf(int index, int& row, int& column) {
    row = index / kPaletteColumns;
    if (row >= kPaletteGapRow) ++row;
    column = index % kPaletteColumns;
}

// One cell: a list item named by its colour, selected while the grid's
// selection is on it; pressing it chooses the colour.
class CPaletteCellAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    CPaletteCellAccessible(CColorPaletteGrid* grid, int index) : m_grid(grid), m_index(index) {
        PaletteCellOf(index, m_row, m_column);
    }
    // The QPointer turns null when the grid is destroyed, while a reader may still hold this cell;
    // hence the m_grid tests throughout.
    bool isValid() const override { return m_grid; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_grid.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        if (!m_grid || t != QAccessible::Name) return {};
        // Read from the table on each call, so the name follows changes to the user colours.
        return PaletteColorName(GetPaletteTable()[m_row][m_column]);
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!m_grid) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = m_grid->GetSelectedRow() == m_row && m_grid->GetSelectedColumn() == m_column;
        // The keys act on the selected cell while the grid shows.
        s.focused = s.selected && m_grid->isVisible();
        s.invisible = !m_grid->isVisible();
        return s;
    }
    QRect rect() const override {
        if (!m_grid) return {};
        const QRect cell = m_grid->CellRect(m_row, m_column);
        return QRect(m_grid->mapToGlobal(cell.topLeft()), cell.size());
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: with two base classes, the action part lies at another address than
        // this, and a void pointer cannot adjust it later.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && m_grid) m_grid->ActivateCell(m_row, m_column);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    int Index() const { return m_index; }

private:
    QPointer<CColorPaletteGrid> m_grid;
    int m_index;
    int m_row = 0;
    int m_column = 0;
};

// The grid: a list of its cells.
class CPaletteGridAccessible : public QAccessibleWidget {
public:
    explicit CPaletteGridAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::List) {}
    // The registered cells belong to Qt's accessibility cache, so they are released by id; 0 marks
    // a cell that was never asked for.
    ~CPaletteGridAccessible() override {
        for (QAccessible::Id id : m_cells)
            if (id) QAccessible::deleteAccessibleInterface(id);
    }
    CColorPaletteGrid* Grid() const { return static_cast<CColorPaletteGrid*>(widget()); }
    int childCount() const override { return kPaletteCellCount; }
    // Creates a cell on first request and returns the same interface afterwards, so events and
    // queries speak of one object.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= kPaletteCellCount) return nullptr;
        if (m_cells.empty()) m_cells.assign(kPaletteCellCount, 0);
        QAccessible::Id& id = m_cells[static_cast<std::size_t>(index)];
        if (!id) id = QAccessible::registerAccessibleInterface(new CPaletteCellAccessible(Grid(), index));
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Parent and role are checked first, because the cast below is right only for this grid's
        // own cells.
        if (!child || child->parent() != this || child->role() != QAccessible::ListItem) return -1;
        return static_cast<const CPaletteCellAccessible*>(child)->Index();
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint local = Grid()->mapFromGlobal(QPoint(x, y));
        if (!Grid()->rect().contains(local)) return nullptr;
        for (int i = 0; i < kPaletteCellCount; ++i) {
            int row = 0, column = 0;
            PaletteCellOf(i, row, column);
            // Neighbouring cells share a border pixel, which goes to the lower index here. Points
            // within the gap match no cell.
            if (Grid()->CellRect(row, column).contains(local)) return child(i);
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const int index = PaletteCellIndex(Grid()->GetSelectedRow(), Grid()->GetSelectedColumn());
        return index >= 0 && Grid()->isVisible() ? child(index) : nullptr;
    }

private:
    mutable std::vector<QAccessible::Id> m_cells;
};

QAccessibleInterface* PaletteGridAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("CColorPaletteGrid") && object && object->isWidgetType())
        return new CPaletteGridAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

CColorPaletteGrid::CColorPaletteGrid(QWidget* parent) : QWidget(parent) {
    // The static makes the factory install once, however many grids are created.
    static const bool accessible = [] {
        QAccessible::installFactory(&PaletteGridAccessibleFactory);
        return true;
    }();
    (void)accessible;
    // Without tracking, Qt sends moves only while a button is down, and selecting by hovering
    // would not work.
    setMouseTracking(true);
    setCursor(ColorPickCursor());
}

void CColorPaletteGrid::SetColor(std::uint32_t colorRef) {
    // Keeps the current cell if it already shows this colour. Black stands at row 0 in both
    // columns 0 and 1, and a fresh search would jump from the second to the first.
    if (m_row >= 0 && m_column >= 0 && GetPaletteTable()[m_row][m_column] == colorRef) return;
    int row = -1, column = -1;
    if (colorRef != kNone) FindPaletteColor(GetPaletteTable(), colorRef, row, column);
    Select(row, column, false);
    update();
}

// The other methods change the selection through here; -1, -1 clears it. It emits no notify, which
// is left to the callers. With a reader active it reports the removal, then the addition, then the
// change within the grid.
void CColorPaletteGrid::Select(int row, int column, bool fromKeyboard) {
    // Must be taken before the members are overwritten, or the old cell could not be reported.
    const int before = PaletteCellIndex(m_row, m_column);
    m_row = row;
    m_column = column;
    update();
    if (!QAccessible::isActive()) return;
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(this);
    if (!grid) return;
    const int after = PaletteCellIndex(m_row, m_column);
    if (before == after) return;
    if (QAccessibleInterface* old = before >= 0 ? grid->child(before) : nullptr) {
        QAccessibleEvent removed(old, QAccessible::SelectionRemove);
        QAccessible::updateAccessibility(&removed);
    }
    if (QAccessibleInterface* now = after >= 0 ? grid->child(after) : nullptr) {
        QAccessibleEvent added(now, QAccessible::SelectionAdd);
        QAccessible::updateAccessibility(&added);
        // Focus is announced only for key moves in a visible grid, not for selection by mouse or
        // program.
        if (fromKeyboard && isVisible()) {
            QAccessibleEvent focus(now, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
    }
    QAccessibleEvent within(this, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&within);
}

// Works on copies to tell whether the cell changed. Returns true for a handled key even at an
// edge, and emits no notify.
bool CColorPaletteGrid::MoveSelectionByKey(int key) {
    int row = m_row, column = m_column;
    if (!PaletteCellAfterKey(key, row, column)) return false;
    if (row != m_row || column != m_column) Select(row, column, true);
    return true;
}

// Reached from a reader's press action. The index test rejects negatives and the gap, the rest the
// upper bounds. Activating the selected cell again emits cellActivated alone, without notify.
void CColorPaletteGrid::ActivateCell(int row, int column) {
    if (PaletteCellIndex(row, column) < 0 || row >= kPaletteRows || column >= kPaletteColumns) return;
    if (row != m_row || column != m_column) {
        Select(row, column, false);
        emit notify(kNotifyChanged);
    }
    emit cellActivated();
}

// One pixel larger than the pitch to take in the lines on both sides: at width 10, column 2 covers
// x 20 to 30, and column 3 starts at 30.
QRect CColorPaletteGrid::CellRect(int row, int column) const {
    const int cw = CellWidth(), ch = CellHeight();
    return QRect(column * cw, row * ch, cw + 1, ch + 1);
}

std::uint32_t CColorPaletteGrid::GetColor() const {
    if (m_row < 0 || m_column < 0) return kNone;
    return GetPaletteTable()[m_row][m_column];
}

void CColorPaletteGrid::SnapToCells() {
    // The extra pixel holds the closing line at the right and bottom.
    resize(kPaletteColumns * CellWidth() + 1, kPaletteRows * CellHeight() + 1);
}

void CColorPaletteGrid::SelectCellAt(QPoint point) {
    int row = 0, column = 0;
    PaletteCellAt(point.x(), point.y(), CellWidth(), CellHeight(), row, column);
    if (row == kPaletteGapRow) return;
    // Staying in the same cell emits nothing, so a drag notifies once per cell entered.
    if (row == m_row && column == m_column) return;
    Select(row, column, false);
    emit notify(kNotifyChanged);
}

void CColorPaletteGrid::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int cw = CellWidth(), ch = CellHeight();
    // Black goes down first and the cells are filled one pixel inside it, so what stays uncovered
    // forms the grid lines.
    painter.fillRect(0, 0, kPaletteColumns * cw + 1, kPaletteGapRow * ch + 1, Qt::black);
    painter.fillRect(0, kPaletteGapRow * ch + 1, width(), ch, palette().color(QPalette::Button));
    // Painted after the gap band, because its top line overlaps the band's last pixel row.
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
        // Drawn last so that no cell covers it. A one-pixel outline reaches cw + 1 by ch + 1,
        // which lies exactly on the lines round the cell.
        painter.drawRect(m_column * cw, m_row * ch, cw, ch);
    }
}

void CColorPaletteGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) SelectCellAt(event->position().toPoint());
}

void CColorPaletteGrid::mouseMoveEvent(QMouseEvent* event) {
    // With m_hoverSelect the selection follows the bare pointer; otherwise the left button must be
    // held.
    if (m_hoverSelect || (event->buttons() & Qt::LeftButton)) SelectCellAt(event->position().toPoint());
}
