/*
 * Lets the user pick a colour and an alpha and shows their effect on the image through a command
 * held in m_preview. At most one preview is applied at a time: PreviewStep takes the old one back
 * before it applies the next. OK moves the command to the stage editor; otherwise the destructor
 * takes it back. The image must therefore outlive the dialog.
 */
#include "Tessel/ui/dialogs/transparency_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "Tessel/editing/commands/content_commands.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/ui/controls/drop_slider.h"
#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/controls/number_edit.h"
#include "Tessel/ui/core/edit_rules.h"

namespace {

constexpr int kColorPicked = kColorButtonPicked;

}  // namespace

CSetTransparencyDlg::CSetTransparencyDlg(CInstance* image, QWidget* parent) : QDialog(parent), m_image(image) {
    setObjectName(QStringLiteral("CSetTransparencyDlg"));
    setWindowTitle(tr("Set Transparency"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(tr("Set transparency of the specified color:"), this), 0, 0, 1, 4);
    grid->addWidget(new QLabel(tr("Color:"), this), 1, 0);
    m_colorButton = new CColorButton(this);
    m_colorButton->setObjectName(QStringLiteral("1702"));
    m_colorButton->setText(tr("Color"));
    m_colorButton->setAccessibleName(tr("Color"));
    grid->addWidget(m_colorButton, 1, 1);
    grid->addWidget(new QLabel(tr("Alpha:"), this), 2, 0);
    m_alphaEdit = new CNumberEdit(this);
    m_alphaEdit->setObjectName(QStringLiteral("1703"));
    m_alphaEdit->setAccessibleName(tr("Alpha"));
    m_alphaEdit->setMaximumWidth(48);
    grid->addWidget(m_alphaEdit, 2, 1);
    m_slider = new CDropSliderButton(this);
    m_slider->setObjectName(QStringLiteral("1205"));
    grid->addWidget(m_slider, 2, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 3, 0, 1, 4);
    connect(ok, &QPushButton::clicked, this, &CSetTransparencyDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The dialog's initialisation: alpha 0..255 at 255 with error reports,
    // the slider over the same range driving it, the colour white.
    m_alphaEdit->SetIntRange(0, 255, 255, false, true);
    m_slider->SetRange(0, 255);
    m_slider->SetBuddy(m_alphaEdit);
    m_alphaEdit->SetWindowText(QStringLiteral("255"));
    m_colorButton->SetColor(0x00FFFFFF, 255);

    // Connected after the starting values are set, so these cause no preview. OK without a change
    // then finds no command and records nothing.
    connect(m_alphaEdit, &CSmartEdit::commitNotify, this, &CSetTransparencyDlg::PreviewStep);
    // The button reports several kinds of event through one signal; only a picked colour counts.
    connect(m_colorButton, &CFlatButton::notify, this, [this](int code) {
        if (code == kColorPicked) PreviewStep();
    });
}

// After OK m_preview is null, so the accepted change stays.
CSetTransparencyDlg::~CSetTransparencyDlg() { DropPreview(); }

// The change must be restored before the command is released, since reset() alone does not ask for
// that.
void CSetTransparencyDlg::DropPreview() {
    if (!m_preview) return;
    m_preview->Restore(true);
    m_preview.reset();
}

void CSetTransparencyDlg::PreviewStep() {
    const std::uint32_t color = m_colorButton->GetColor();
    int alpha = 0;
    // Text that is no number, such as an empty field, and negative numbers count as alpha 0.
    if (!ParseIntText(m_alphaEdit->text().toStdString(), alpha) || alpha < 0) alpha = 0;
    DropPreview();
    // Without an image there is no preview, and OK has nothing to record.
    if (!m_image) return;
    m_preview = std::make_unique<CSetImageTransparencyCommand>(m_image, color, std::uint32_t(alpha));
    m_preview->Preview(true);
}

void CSetTransparencyDlg::accept() {
    if (m_preview) {
        CStageEditor& editor = GetStageEditor();
        if (editor.HasState()) {
            // The move hands over ownership and leaves m_preview null.
            editor.GetCommandManager().Execute(std::move(m_preview));
        } else {
            // With no editor state there is nowhere to record the step, so the image goes back to
            // how it was.
            DropPreview();
        }
        m_preview.reset();
    }
    QDialog::accept();
}
