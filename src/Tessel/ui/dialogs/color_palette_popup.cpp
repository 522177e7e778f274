/*
 * Picks colours from a palette grid, from a pixel of the screen, or in a dialog of linked number
 * fields. While the popup shows, a filter on the application hands keys, presses, releases and
 * dragged moves to FilterMessage, which shows a colour, marks a pick or hides the popup. A pick is
 * only marked when it is made; hideEvent reports it to the listener once the filter and the cursor
 * are undone. The dialog keeps its state in CAdvancedColorFields: an edit changes one group of
 * fields there, the other group is worked out from it, and the edits, pickers and preview are then
 * filled from the result.
 */
#include "Tessel/ui/dialogs/color_palette_popup.h"

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "Tessel/model/document/colors.h"
#include "Tessel/ui/controls/drop_slider.h"
#include "Tessel/ui/controls/hex_color_edit.h"
#include "Tessel/ui/drawing/color_controls.h"
#include "Tessel/ui/drawing/static_previews.h"

namespace {

constexpr int kMoreColorsPicture = 4107;
constexpr int kCellWidth = 12;
constexpr int kCellHeight = 11;

class CDesktopPixelReader : public IScreenPixelReader {
public:
    bool ReadPixel(QPoint global, std::uint32_t& colorRef) override {
        QScreen* screen = QGuiApplication::screenAt(global);
        if (!screen) screen = QGuiApplication::primaryScreen();
        QImage pixel;
        // On Wayland the grab is not tried, so the image stays null and takes the same failure
        // path as a missing screen or a failed grab.
        if (screen && QGuiApplication::platformName() != QLatin1String("wayland")) {
            // A grab of the whole screen counts from that screen's own corner: with a screen that
            // starts at 1920,0, the global point 1930,5 becomes 10,5.
            const QPoint at = global - screen->geometry().topLeft();
            pixel = screen->grabWindow(0, at.x(), at.y(), 1, 1).toImage();
        }
        if (pixel.isNull() || pixel.width() < 1 || pixel.height() < 1) {
            // A drag asks for a pixel at each new position, so without this flag the message would
            // be repeated all along the way.
            if (!m_warned) {
                std::fprintf(stderr, "Tavisto: this display does not let the program read screen pixels; "
                                     "colours can be picked from the palette only.\n");
                m_warned = true;
            }
            return false;
        }
        const QRgb rgb = pixel.pixel(0, 0);
        colorRef = MakeColorRef(qRed(rgb), qGreen(rgb), qBlue(rgb));
        return true;
    }

private:
    bool m_warned = false;
};

// A child widget's geometry() is relative to its parent, so the corner is mapped to the screen to
// be comparable with global pointer positions.
QRect GlobalRect(const QWidget* widget) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

}  // namespace

// Made on the first call and shared from then on, which is what keeps the warning to one for the
// whole run.
IScreenPixelReader& GetDesktopPixelReader() {
    static CDesktopPixelReader reader;
    return reader;
}

// --- CColorPalettePopup ------------------------------------------------------------

CColorPalettePopup::CColorPalettePopup()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("CColorPalettePopup"));
    setAccessibleName(tr("Colors"));
    // The window that was active keeps the keyboard, so the popup gets its keys through the
    // application filter and not by having the focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    QFont small = font();
    small.setPointSize(7);
    setFont(small);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);
    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    m_more = new CBitmapStaticButton(this);
    m_more->setObjectName(QStringLiteral("1034"));
    m_more->SetBitmap(kMoreColorsPicture, 0xFFFF00FFu);
    m_more->setFixedSize(22, 22);
    m_more->setToolTip(tr("More Colors"));
    m_more->setAccessibleName(tr("More Colors"));
    top->addWidget(m_more);
    m_preview = new CAlphaColorSwatch(this);
    m_preview->setObjectName(QStringLiteral("1026"));
    m_preview->setFixedSize(44, 22);
    top->addWidget(m_preview);
    // Adds a caption and an empty value label to the top row and returns the label. The id becomes
    // its object name, the same number that GetReadout takes.
    auto readout = [&](const char* caption, int id) {
        top->addWidget(new QLabel(tr(caption), this));
        auto* label = new QLabel(this);
        label->setObjectName(QString::number(id));
        // Room for three digits is kept from the start, so the row does not shift when a value
        // goes from 5 to 255.
        label->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000")));
        top->addWidget(label);
        return label;
    };
    m_red = readout("R:", 1031);
    m_green = readout("G:", 1032);
    m_blue = readout("B:", 1033);
    m_alpha = readout("A:", 1035);
    top->addWidget(new QLabel(QStringLiteral("%"), this));
    top->addStretch(1);
    layout->addLayout(top);
    m_grid = new CColorPaletteGrid(this);
    m_grid->setObjectName(QStringLiteral("1028"));
    m_grid->setAccessibleName(tr("Palette"));
    m_grid->SetHoverSelect(false);
    m_grid->setFixedSize(kPaletteColumns * kCellWidth + 1, kPaletteRows * kCellHeight + 1);
    layout->addWidget(m_grid);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Gives the popup its final size before it is first shown, so GetSize can be used to place it.
    adjustSize();
    // A press in the grid only marks the pick; the popup stays until the button is released, which
    // FilterMessage sees.
    connect(m_grid, &CColorPaletteGrid::notify, this, [this](int) { OnGridPick(); });
    // A cell chosen by a reader of the screen is picked at once.
    connect(m_grid, &CColorPaletteGrid::cellActivated, this, [this] {
        OnGridPick();
        Hide();
    });
    connect(m_more, &CBitmapStaticButton::clicked, this, [this] { OnMoreColors(); });
    SetColor(kNoColor, 255);
}

// A popup destroyed while visible no longer reaches its own hideEvent from the base destructor, so
// the filter and the application-wide cursor are undone here.
CColorPalettePopup::~CColorPalettePopup() {
    if (m_filtering) qApp->removeEventFilter(this);
    SetPickCursor(false);
}

void CColorPalettePopup::SetColor(std::uint32_t colorRef, int alpha) {
    m_grid->SetColor(colorRef);
    m_preview->SetColor(colorRef);
    m_preview->SetAlpha(alpha);
    // No colour has no components to show, so the read-outs go blank instead of showing numbers.
    if (colorRef == kNoColor) {
        for (QLabel* label : {m_red, m_green, m_blue, m_alpha}) label->clear();
        return;
    }
    m_red->setText(QString::number(ColorRed(colorRef)));
    m_green->setText(QString::number(ColorGreen(colorRef)));
    m_blue->setText(QString::number(ColorBlue(colorRef)));
    m_alpha->setText(QString::number(AlphaToPercentRounded(alpha)));
    // Painted at once and not on the next pass of the event loop, so the numbers keep up with a
    // drag.
    for (QLabel* label : {m_red, m_green, m_blue}) label->repaint();
}

std::uint32_t CColorPalettePopup::GetColor() const { return m_preview->GetColor(); }

QString CColorPalettePopup::GetReadout(int id) const {
    switch (id) {
    case 1031: return m_red->text();
    case 1032: return m_green->text();
    case 1033: return m_blue->text();
    case 1035: return m_alpha->text();
    default: return {};
    }
}

// The owner is held by a QPointer, which turns null when the owner is destroyed; the parent, if
// there is one, then stands in for it.
QWidget* CColorPalettePopup::GetOwner() const { return m_owner ? m_owner.data() : parentWidget(); }

QRect CColorPalettePopup::OwnerRect() const {
    const QWidget* owner = GetOwner();
    // An empty rectangle contains no point, so without an owner a position counts as outside it.
    return owner ? GlobalRect(owner) : QRect();
}

void CColorPalettePopup::ShowAt(const QRect& rect) {
    move(rect.topLeft());
    show();
    raise();
}

void CColorPalettePopup::Hide() {
    // A hidden popup is left alone, so a second call, such as the queued one after a release, does
    // not report again.
    if (isVisible()) hide();
}

void CColorPalettePopup::SetListener(std::function<void()> picked, std::function<void()> moreColors) {
    m_onPicked = std::move(picked);
    m_onMoreColors = std::move(moreColors);
}

void CColorPalettePopup::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A position no pointer can have, so the first move after showing is tracked even if it is
    // where the last drag ended.
    m_lastPos = QPoint(INT_MAX, INT_MAX);
    // A mark left from before must not be reported for this showing.
    m_picked = false;
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
}

void CColorPalettePopup::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    SetPickCursor(false);
    if (m_picked) {
        // Cleared before the call, so that a listener which shows or hides the popup again does
        // not get the same pick twice.
        m_picked = false;
        // The owner reads the colour; the alpha stays its own.
        if (m_onPicked) {
            // Called through a copy, because the listener may call SetListener and so replace the
            // function that is still running.
            const std::function<void()> picked = m_onPicked;
            picked();
        }
    }
}

// Override cursors form a stack shared by the whole application. The flag pairs each push with one
// restore; a second push for the same drag would leave the pick cursor on afterwards.
void CColorPalettePopup::SetPickCursor(bool on) {
    if (on == m_pickCursor) return;
    m_pickCursor = on;
    if (on) QGuiApplication::setOverrideCursor(ColorPickCursor());
    else QGuiApplication::restoreOverrideCursor();
}

// The grid gives only a colour, so the alpha is taken from the preview and passed on unchanged.
// The mark set at the end is what makes hideEvent call the listener.
void CColorPalettePopup::OnGridPick() {
    m_preview->SetColor(m_grid->GetColor());
    SetColor(m_grid->GetColor(), m_preview->GetAlpha());
    m_picked = true;
}

void CColorPalettePopup::OnMoreColors() {
    // The advanced dialog takes over: the popup closes without a pick.
    m_picked = false;
    Hide();
    if (m_onMoreColors) {
        // Copied for the same reason as in hideEvent: the handler may replace the listeners while
        // it runs.
        const std::function<void()> more = m_onMoreColors;
        more();
    }
}

void CColorPalettePopup::TrackPointer(QPoint global) {
    // A repeated position is skipped, which saves another grab of the screen.
    if (global == m_lastPos) return;
    m_lastPos = global;
    const QRect own = frameGeometry();
    // Over the owner but not over the popup neither branch runs, so the colour, the mark and the
    // cursor stay as the last step left them.
    if (!own.contains(global) && !OwnerRect().contains(global)) {
        SetPickCursor(true);
        std::uint32_t color = 0;
        IScreenPixelReader& reader = m_reader ? *m_reader : GetDesktopPixelReader();
        // When the pixel cannot be read, the colour shown and an earlier pick mark stay as they
        // were.
        if (reader.ReadPixel(global, color)) {
            SetColor(color, m_preview->GetAlpha());
            m_picked = true;
        }
        return;
    }
    if (own.contains(global)) {
        SetPickCursor(false);
        // Held from the owner's press, the grid hears of the pointer here.
        const QPoint local = m_grid->mapFromGlobal(global);
        // Over the margins, the preview or the read-outs the selection is left alone.
        if (m_grid->rect().contains(local)) m_grid->SelectCellAt(local);
    }
}

// Returns true for key presses, so they do not reach the focused widget while the popup shows.
// Mouse events return false and go on to their own widgets.
bool CColorPalettePopup::FilterMessage(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        // The arrows, Home and End walk the palette and Enter or Space
        // picks the cell reached; any other key closes it without a pick.
        const auto* key = static_cast<QKeyEvent*>(event);
        // The repeats of a held Space are eaten without effect; otherwise holding the key down
        // would pick a cell or close the popup.
        if (key->isAutoRepeat() && key->key() == Qt::Key_Space) return true;
        // Keys of the number pad carry KeypadModifier and are let through. Any other modifier
        // skips the walk and the choice, so Ctrl+Left closes the popup.
        if (!(key->modifiers() & ~Qt::KeypadModifier)) {
            if (m_grid->MoveSelectionByKey(key->key())) {
                const int alpha = m_preview->GetAlpha();
                SetColor(m_grid->GetColor(), alpha);
                return true;
            }
            const bool choose =
                key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
            // With no cell selected the row is negative, and Enter or Space then closes the popup
            // like any other key.
            if (choose && m_grid->GetSelectedRow() >= 0) {
                OnGridPick();
                Hide();
                return true;
            }
        }
        // The mark has to go before Hide, since hideEvent would report it.
        m_picked = false;
        Hide();
        return true;
    }
    // A press on a window's title bar or frame closes the popup without a pick and still reaches
    // the window, so it can be moved as usual.
    case QEvent::NonClientAreaMouseButtonPress:
        m_picked = false;
        Hide();
        return false;
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Compared in global coordinates, because the event may belong to any window of the
        // program. Presses inside the popup are left to its own widgets.
        if (!frameGeometry().contains(mouse->globalPosition().toPoint())) Hide();
        return false;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A release over the owner keeps the popup open, so a plain click on the button opens it
        // and a later press can choose. A release elsewhere, the popup itself included, closes it.
        if (mouse->button() != Qt::LeftButton) return false;
        if (!OwnerRect().contains(mouse->globalPosition().toPoint())) {
            // The release reaches its window first (the more-colours button
            // takes its click); then the popup closes.
            QPointer<CColorPalettePopup> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self) self->Hide();
            });
        }
        return false;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The grid tracks its own moves; others come from the owner's grab.
        if ((mouse->buttons() & Qt::LeftButton) && watched != m_grid) TrackPointer(mouse->globalPosition().toPoint());
        return false;
    }
    default: return false;
    }
}

bool CColorPalettePopup::eventFilter(QObject* watched, QEvent* event) {
    // Only the events of widgets: the window objects repeat them.
    if (!watched->isWidgetType()) return false;
    if (m_filtering && isVisible()) return FilterMessage(watched, event);
    return false;
}

// The colour and the alpha are written back only on OK. With alpha disabled the dialog works with
// 255, and that is what the caller's alpha becomes.
bool CColorPalettePopup::RunAdvancedDialog(QWidget* parent, bool alphaEnabled, std::uint32_t& colorRef, int& alpha) {
    CDlgColorAdvanced dialog(parent);
    dialog.EnableAlpha(alphaEnabled);
    dialog.SetColor(colorRef, alphaEnabled ? alpha : 255);
    if (dialog.exec() != QDialog::Accepted) return false;
    colorRef = dialog.GetColor();
    alpha = dialog.GetAlpha();
    return true;
}

// --- CAdvancedColorFields -------------------------------------------------------------

void CAdvancedColorFields::SetInitial(std::uint32_t colorRef, int alphaByte) {
    initialColor = colorRef;
    // Whole percents are coarser than bytes: an alpha of 128 is kept as 50, and GetAlpha gives
    // back 50 * 255 / 100 = 127.
    initialAlpha = AlphaToPercentRounded(alphaByte);
}

// The initial values themselves are not touched, so the reset can be repeated after any number of
// edits.
void CAdvancedColorFields::ResetToInitial() {
    red = ColorRed(initialColor);
    green = ColorGreen(initialColor);
    blue = ColorBlue(initialColor);
    alpha = initialAlpha;
    RgbToHsvFields();
    UpdateHtml();
}

// The conversion takes saturation and value as 0..255, and the integer division drops the
// fraction: 50 percent goes in as 127. H, S and V are not written, so they stay as entered.
void CAdvancedColorFields::HsvToRgbFields() {
    const RgbColor rgb = HsvToRgb(hue, saturation * 255 / 100, value * 255 / 100);
    red = rgb.red;
    green = rgb.green;
    blue = rgb.blue;
}

// Rounds down as well, so going there and back loses a step: 50 percent becomes 127, and 127 * 100
// / 255 is 49. An edit therefore converts in one direction only.
void CAdvancedColorFields::RgbToHsvFields() {
    const HsvColor hsv = RgbToHsv(red, green, blue);
    hue = hsv.hue;
    saturation = hsv.saturation * 100 / 255;
    value = hsv.value * 100 / 255;
}

void CAdvancedColorFields::UpdateHtml() { html = ColorToHtmlString(GetColor()); }

bool CAdvancedColorFields::SetHtml(const std::string& text) {
    // A cleared field gives no colour, so the other fields keep theirs until something is typed.
    if (text.empty()) return false;
    html = text;
    const COLORREF color = HtmlStringToColor(text);
    red = ColorRed(color);
    green = ColorGreen(color);
    blue = ColorBlue(color);
    RgbToHsvFields();
    return true;
}

void CAdvancedColorFields::SetFromSquare(int squareHue, int squareSaturation, int squareValue) {
    hue = squareHue;
    // 100 / 255 in single precision, rounded half away from zero.
    const float scale = 0.39215687f;
    // Rounds to nearest, unlike RgbToHsvFields: 127 gives 49.8 and so 50 here, where the integer
    // division would give 49.
    saturation = static_cast<int>(std::lround(squareSaturation * scale));
    value = static_cast<int>(std::lround(squareValue * scale));
    // R, G and B come from the rounded percents and not from the square's own bytes, so they agree
    // with the H, S and V shown: 128 becomes 50 percent and then 127.
    HsvToRgbFields();
    UpdateHtml();
}

// Only R, G and B count here, so a change of H, S or V must go through HsvToRgbFields before the
// colour is read.
std::uint32_t CAdvancedColorFields::GetColor() const { return MakeColorRef(red, green, blue); }

// --- CDlgColorAdvanced ------------------------------------------------------------------

namespace {
// One row of the dialog: the object names of the edit and its slider, the caption with its
// shortcut mark, and the largest value accepted. The smallest is 0 throughout.
struct FieldSpec {
    int id;
    int slider;
    const char* caption;
    int maximum;
    bool percent;
};
// The order is shared with the enum below, with m_edits and m_sliders, and with the values listed
// in RefreshEdits; a row moved here must be moved there too.
constexpr FieldSpec kFields[] = {
    {1004, 1016, "&H:", 360, false}, {1005, 1017, "&S:", 100, true}, {1006, 1018, "&V:", 100, true},
    {1007, 1019, "&R:", 255, false}, {1008, 1020, "&G:", 255, false}, {1009, 1021, "&B:", 255, false},
    {1022, 1024, "&A:", 100, true},
};
// Catches a row added or removed without changing kFieldCount, but not a change of order.
static_assert(std::size(kFields) == CDlgColorAdvanced::kFieldCount);
// Positions in kFields.
enum : std::size_t { kHue, kSaturation, kValue, kRed, kGreen, kBlue, kAlpha };
}  // namespace

CDlgColorAdvanced::CDlgColorAdvanced(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("228"));
    setWindowTitle(tr("Advanced"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    m_square = new CSatValPicker(this);
    m_square->setObjectName(QStringLiteral("1003"));
    m_square->setAccessibleName(tr("Saturation"));
    m_square->setFixedSize(180, 150);
    left->addWidget(m_square);
    m_hueBar = new CHueSlider(this);
    m_hueBar->setObjectName(QStringLiteral("1002"));
    m_hueBar->setAccessibleName(tr("Hue"));
    m_hueBar->setFixedSize(180, 14);
    left->addWidget(m_hueBar);
    auto* swatches = new QHBoxLayout;
    m_initial = new CAlphaColorSwatch(this);
    m_initial->setObjectName(QStringLiteral("1025"));
    m_initial->setFixedSize(88, 28);
    m_initial->setToolTip(tr("Original color"));
    // Lets eventFilter see the presses on this swatch.
    m_initial->installEventFilter(this);
    m_preview = new CAlphaColorSwatch(this);
    m_preview->setObjectName(QStringLiteral("1026"));
    m_preview->setFixedSize(88, 28);
    swatches->addWidget(m_initial);
    swatches->addWidget(m_preview);
    left->addLayout(swatches);
    layout->addLayout(left);

    auto* right = new QGridLayout;
    auto* htmlLabel = new QLabel(tr("HT&ML:"), this);
    m_html = new CHexColorEdit(this);
    m_html->setObjectName(QStringLiteral("1106"));
    m_html->setAccessibleName(tr("HTML"));
    htmlLabel->setBuddy(m_html);
    right->addWidget(htmlLabel, 0, 0);
    right->addWidget(m_html, 0, 1, 1, 3);
    // The HTML text has row 0, the seven number fields take rows 1 to 7, and the buttons follow in
    // rows 8 and 9.
    int row = 1;
    for (std::size_t field = 0; field < kFieldCount; ++field) {
        const FieldSpec& spec = kFields[field];
        auto* label = new QLabel(tr(spec.caption), this);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(spec.id));
        // The caption without its shortcut mark and colon: "&H:" is read out as "H".
        edit->setAccessibleName(QString::fromLatin1(spec.caption).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
        edit->setMaximumWidth(48);
        label->setBuddy(edit);
        auto* slider = new CDropSliderButton(this);
        slider->setObjectName(QString::number(spec.slider));
        slider->SetRange(0, spec.maximum);
        slider->SetBuddy(edit);
        right->addWidget(label, row, 0);
        right->addWidget(edit, row, 1);
        right->addWidget(slider, row, 2);
        if (spec.percent) right->addWidget(new QLabel(QStringLiteral("%"), this), row, 3);
        // The index is captured by value, as the handler runs long after the loop has ended. No
        // handler is connected to the slider itself; what it writes into the edit arrives here.
        connect(edit, &QLineEdit::textChanged, this, [this, field](const QString&) { OnFieldEdited(field); });
        m_edits[field] = edit;
        m_sliders[field] = slider;
        ++row;
    }
    auto* add = new QPushButton(tr("Add to &Custom Colors"), this);
    add->setObjectName(QStringLiteral("4088"));
    // Keeps OK as the button that Enter presses, even when this one has the focus.
    add->setAutoDefault(false);
    right->addWidget(add, row++, 0, 1, 4);
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setAutoDefault(false);
    right->addWidget(ok, row, 0, 1, 2);
    right->addWidget(cancel, row, 2, 1, 2);
    layout->addLayout(right);

    connect(m_html, &QLineEdit::textChanged, this, [this](const QString&) { OnHtmlEdited(); });
    connect(m_hueBar, &CHueSlider::notify, this, [this](int) { OnHueBar(); });
    connect(m_square, &CSatValPicker::notify, this, [this](int) { OnSquare(); });
    connect(add, &QPushButton::clicked, this, [this] { OnAddToCustomColors(); });
    connect(ok, &QPushButton::clicked, this, &CDlgColorAdvanced::accept);
    connect(cancel, &QPushButton::clicked, this, &CDlgColorAdvanced::reject);

    ResetToInitial();
    // Until now OnHtmlEdited and OnFieldEdited returned at once, so a text change during
    // construction could not reach rows that did not exist yet.
    m_initialised = true;
    EnableAlpha(m_alphaEnabled);
}

CDlgColorAdvanced::~CDlgColorAdvanced() = default;

// Only the controls are switched; the alpha value stays in the fields, and accept skips the
// disabled edit.
void CDlgColorAdvanced::EnableAlpha(bool enable) {
    m_alphaEnabled = enable;
    m_edits[kAlpha]->setEnabled(enable);
    m_sliders[kAlpha]->setEnabled(enable);
}

// Also sets the colour that the original swatch shows and that a click on it restores.
void CDlgColorAdvanced::SetColor(std::uint32_t colorRef, int alphaByte) {
    m_fields.SetInitial(colorRef, alphaByte);
    ResetToInitial();
}

void CDlgColorAdvanced::ResetToInitial() {
    m_fields.ResetToInitial();
    RefreshEdits();
    UpdateControls(true, true);
    m_initial->SetColor(m_fields.initialColor);
    m_initial->SetAlpha(m_fields.initialAlpha * 255 / 100);
    UpdatePreview();
}

void CDlgColorAdvanced::RefreshEdits() {
    // setText emits textChanged, which would run the edit handlers again and convert rounded
    // values a second time. The flag makes them return.
    m_refreshing = true;
    auto set = [](QLineEdit* edit, const QString& text) {
        // Setting a text moves the cursor to its end, so a field that already reads right is left
        // alone while the user types in it. A typed "007" does become "7".
        if (edit->text() != text) edit->setText(text);
    };
    set(m_html, QString::fromStdString(m_fields.html));
    const int values[] = {m_fields.hue, m_fields.saturation, m_fields.value, m_fields.red,
                          m_fields.green, m_fields.blue, m_fields.alpha};
    for (std::size_t i = 0; i < kFieldCount; ++i) set(m_edits[i], QString::number(values[i]));
    m_refreshing = false;
}

void CDlgColorAdvanced::UpdateControls(bool hue, bool square) {
    if (hue) {
        m_hueBar->SetHue(m_fields.hue);
        m_square->SetHue(m_fields.hue);
    }
    if (square) {
        m_square->SetSaturation(m_fields.saturation * 255 / 100);
        m_square->SetValue(m_fields.value * 255 / 100);
    }
}

// The edits, the pickers and the reset finish here, so colorChanged is emitted for each of them,
// including a SetColor from the caller.
void CDlgColorAdvanced::UpdatePreview() {
    m_preview->SetColor(m_fields.GetColor());
    m_preview->SetAlpha(m_fields.alpha * 255 / 100);
    emit colorChanged();
}

void CDlgColorAdvanced::OnHtmlEdited() {
    if (!m_initialised || m_refreshing) return;
    if (!m_fields.SetHtml(m_html->text().toStdString())) return;
    RefreshEdits();
    UpdateControls(true, true);
    UpdatePreview();
}

void CDlgColorAdvanced::OnFieldEdited(std::size_t field) {
    if (!m_initialised || m_refreshing) return;
    bool ok = false;
    // Runs at each keystroke: typing 255 applies 2, then 25, then 255.
    const int number = m_edits[field]->text().toInt(&ok);
    // A field that does not read, or reads out of its range, stops the
    // update of the others (OK refuses it).
    if (!ok || number < 0 || number > kFields[field].maximum) return;
    switch (field) {
    case kHue: m_fields.hue = number; break;
    case kSaturation: m_fields.saturation = number; break;
    case kValue: m_fields.value = number; break;
    case kRed: m_fields.red = number; break;
    case kGreen: m_fields.green = number; break;
    case kBlue: m_fields.blue = number; break;
    case kAlpha:
        // Alpha belongs to neither group, so nothing else has to be worked out.
        m_fields.alpha = number;
        UpdatePreview();
        return;
    default: return;
    }
    // Relies on H, S and V being the first three positions; alpha has already returned.
    if (field <= kValue) {
        m_fields.HsvToRgbFields();
    } else {
        m_fields.RgbToHsvFields();
    }
    m_fields.UpdateHtml();
    RefreshEdits();
    // A typed saturation or value cannot change the hue, so the hue bar is left as it is.
    UpdateControls(field != kSaturation && field != kValue, true);
    UpdatePreview();
}

void CDlgColorAdvanced::OnHueBar() {
    // The square gets the new hue first, because OnSquare reads all three values back from it.
    m_square->SetHue(m_hueBar->GetHue());
    OnSquare();
}

void CDlgColorAdvanced::OnSquare() {
    // The pickers are the source here and are not set again: a saturation of 128 would return as
    // 50 percent, 127, and the marker would creep during a drag.
    m_fields.SetFromSquare(m_square->GetHue(), m_square->GetSaturation(), m_square->GetValue());
    RefreshEdits();
    UpdatePreview();
    repaint();
}

void CDlgColorAdvanced::OnAddToCustomColors() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Only the colour is stored; the alpha is not passed on.
    AddCustomColor(m_fields.GetColor());
    QGuiApplication::restoreOverrideCursor();
}

void CDlgColorAdvanced::accept() {
    // OnFieldEdited ignores a text it cannot use, so the fields may still hold an older number
    // than the one shown. OK therefore reads the edits again and stops at the first bad one, which
    // gets the focus with its text selected.
    for (std::size_t field = 0; field < kFieldCount; ++field) {
        const FieldSpec& spec = kFields[field];
        QLineEdit* edit = m_edits[field];
        if (!edit->isEnabled()) continue;
        bool ok = false;
        const int number = edit->text().toInt(&ok);
        if (!ok || number < 0 || number > spec.maximum) {
            QMessageBox::warning(this, windowTitle(),
                                 tr("Please enter an integer between %1 and %2.").arg(0).arg(spec.maximum));
            edit->setFocus();
            edit->selectAll();
            return;
        }
    }
    QDialog::accept();
}

bool CDlgColorAdvanced::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_initial && event->type() == QEvent::MouseButtonPress) {
        ResetToInitial();
        // The press is consumed here and does not go on to the swatch.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
