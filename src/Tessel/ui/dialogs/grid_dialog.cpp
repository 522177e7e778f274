/*
 * Edits the stage grid's colour, spacing, visibility and snapping, with each change going to the
 * editor at once, so there is no Cancel. The constructor loads the controls from the editor, and
 * ApplySettings sends colour and spacing back together whenever one of them changes. Without an
 * editor state the dialog still opens, but changes nothing in the editor.
 */
#include "Tessel/ui/dialogs/grid_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Tessel/editor/stage_editor.h"
#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/controls/number_edit.h"

namespace {

// COLORREF (0x00BBGGRR) and 0xRRGGBB.
std::uint32_t SwapRedBlue(std::uint32_t color) {
    // Swaps the outer two bytes, keeps the middle one and drops the top byte: 0x112233 becomes
    // 0x332211. Applying it twice gives the colour back, so one function serves both directions.
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

}  // namespace

CPropGrid::CPropGrid(CStageEditor& editor, QWidget* parent) : QDialog(parent), m_editor(editor) {
    setObjectName(QStringLiteral("CPropGrid"));
    setProperty("helpId", 368);
    setWindowTitle(tr("Grid"));
    auto* layout = new QVBoxLayout(this);
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(new QLabel(tr("Grid color:"), this));
    m_color = new CColorButton(this);
    m_color->setObjectName(QStringLiteral("1339"));
    m_color->EnableAlpha(false);
    m_color->setFixedSize(40, 20);
    m_color->setAccessibleName(tr("Grid color"));
    colorRow->addWidget(m_color);
    colorRow->addStretch();
    layout->addLayout(colorRow);

    auto* spacing = new QGroupBox(tr("Grid spacing"), this);
    auto* grid = new QGridLayout(spacing);
    auto field = [this](const char* name) {
        auto* box = new CNumberEdit(this);
        box->setObjectName(QLatin1String(name));
        box->SetIntRange(4, 40, 20, false, true);
        // This value remains when the editor has no state to load from.
        box->SetIntValue(20);
        return box;
    };
    m_width = field("1340");
    m_height = field("1341");
    auto* widthLabel = new QLabel(tr("&Width:"), spacing);
    widthLabel->setBuddy(m_width);
    auto* heightLabel = new QLabel(tr("&Height:"), spacing);
    heightLabel->setBuddy(m_height);
    grid->addWidget(widthLabel, 0, 0);
    grid->addWidget(m_width, 0, 1);
    grid->addWidget(heightLabel, 1, 0);
    grid->addWidget(m_height, 1, 1);
    layout->addWidget(spacing);

    auto* options = new QGroupBox(tr("Options"), this);
    auto* optionLayout = new QVBoxLayout(options);
    m_show = new QCheckBox(tr("&Show grid"), options);
    m_show->setObjectName(QStringLiteral("1342"));
    m_snap = new QCheckBox(tr("S&nap to grid"), options);
    m_snap->setObjectName(QStringLiteral("1343"));
    optionLayout->addWidget(m_show);
    optionLayout->addWidget(m_snap);
    layout->addWidget(options);
    auto* close = new QPushButton(tr("&Close"), this);
    close->setObjectName(QStringLiteral("1"));
    close->setDefault(true);
    layout->addWidget(close, 0, Qt::AlignRight);

    // The controls are filled before the connections below are made, so loading cannot write back
    // to the editor.
    if (m_editor.HasState()) {
        CGridSettings settings;
        m_editor.GetGridSettings(settings);
        // The editor's spacing is 20 times the number shown: 400 appears as 20. ApplySettings
        // multiplies by the same factor, so the two must change together.
        m_width->SetIntValue(settings.x / 20);
        m_height->SetIntValue(settings.y / 20);
        m_rgb = SwapRedBlue(settings.color & 0xFFFFFF);
        m_show->setChecked(m_editor.IsGridShown());
        m_snap->setChecked(m_editor.IsSnapToGrid());
    }
    ShowColor();

    // A field commits on Enter or when it loses the focus.
    connect(m_width, &CSmartEdit::commitNotify, this, &CPropGrid::ApplySettings);
    connect(m_height, &CSmartEdit::commitNotify, this, &CPropGrid::ApplySettings);
    // A colour picked on the button (0x00BBGGRR) applies at once.
    connect(m_color, &CFlatButton::notify, this, [this](int code) {
        // kNoColor has to be tested before the mask below, which would turn it into an ordinary
        // colour.
        if (code != kColorButtonPicked || m_color->GetColor() == kNoColor) return;
        SetColor(SwapRedBlue(m_color->GetColor() & 0xFFFFFF));
    });
    connect(m_show, &QCheckBox::clicked, this, [this](bool checked) {
        // Showing and snapping have their own editor calls and do not pass through ApplySettings.
        if (m_editor.HasState()) m_editor.ShowGrid(checked);
    });
    connect(m_snap, &QCheckBox::clicked, this, [this](bool checked) {
        if (m_editor.HasState()) m_editor.SetSnapToGrid(checked);
    });
    // Close has nothing left to apply, as the changes were sent when they were made.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void CPropGrid::ShowColor() {
    // m_rgb is 0xRRGGBB while the button takes 0x00BBGGRR. The button is a display only: m_rgb is
    // what gets applied.
    m_color->SetColor(SwapRedBlue(m_rgb), 255);
}

void CPropGrid::SetColor(std::uint32_t rgb) {
    // Set first, because both calls after it read m_rgb. The mask drops anything above the three
    // colour bytes.
    m_rgb = rgb & 0xFFFFFF;
    ShowColor();
    ApplySettings();
}

// Builds the whole settings from the controls and m_rgb, so a change to one value sends the others
// along. A width of 15 is sent as 300.
void CPropGrid::ApplySettings() {
    if (!m_editor.HasState()) return;
    CGridSettings settings;
    settings.color = SwapRedBlue(m_rgb);
    settings.x = m_width->GetIntValue() * 20;
    settings.y = m_height->GetIntValue() * 20;
    m_editor.SetGridSettings(settings);
}
