/*
 * Wraps one QColorDialog, created by the first ShowAt and reused after that, and converts between
 * QColor and packed integer colours. The colour lives in m_color: SetColor and ShowAt push it into
 * the dialog, and accepting the dialog writes it back before the listener runs. RunAdvancedDialog
 * works on its arguments alone and leaves that state as it was.
 */
#include "Tessel/ui/color_dialog_popup.h"

#include <QColorDialog>

namespace {
QColor FromColorRef(std::uint32_t colorRef, int alpha) {
    if (colorRef == kNoColor) return QColor(255, 255, 255, alpha);
    // Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
    return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF, alpha);
}
std::uint32_t ToColorRef(const QColor& color) {
    return std::uint32_t(color.red()) | std::uint32_t(color.green()) << 8 | std::uint32_t(color.blue()) << 16;
}
}  // namespace

CColorDialogPopup::CColorDialogPopup() = default;

// The dialog has no parent to delete it, and its connection captures this, so it must not outlive
// the popup.
CColorDialogPopup::~CColorDialogPopup() { delete m_dialog.data(); }

void CColorDialogPopup::SetColor(std::uint32_t colorRef, int alpha) {
    m_color = colorRef;
    m_alpha = alpha;
    if (m_dialog) m_dialog->setCurrentColor(FromColorRef(colorRef, 255));
}

QSize CColorDialogPopup::GetSize() const {
    if (m_dialog) return m_dialog->sizeHint();
    QColorDialog probe;
    return probe.sizeHint();
}

void CColorDialogPopup::ShowAt(const QRect& rect) {
    if (!m_dialog) {
        m_dialog = new QColorDialog;
        m_dialog->setObjectName(QStringLiteral("CColorPopup"));
        m_dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
        m_dialog->setAttribute(Qt::WA_ShowWithoutActivating);
        QObject::connect(m_dialog, &QColorDialog::colorSelected, m_dialog, [this](const QColor& color) {
            if (!color.isValid()) return;
            m_color = ToColorRef(color);
            if (m_picked) m_picked();
        });
    }
    // Set again on each showing, since a cancelled dialog still holds the colour last tried in it.
    m_dialog->setCurrentColor(FromColorRef(m_color, 255));
    m_dialog->move(rect.topLeft());
    m_dialog->show();
    m_dialog->raise();
}

void CColorDialogPopup::Hide() {
    // Rejecting emits no colorSelected, so m_color stays and the listener is not called.
    if (m_dialog && m_dialog->isVisible()) m_dialog->reject();
}

bool CColorDialogPopup::IsVisible() const { return m_dialog && m_dialog->isVisible(); }

void CColorDialogPopup::SetListener(std::function<void()> picked, std::function<void()> moreColors) {
    m_picked = std::move(picked);
    m_moreColors = std::move(moreColors);
}

bool CColorDialogPopup::RunAdvancedDialog(QWidget* parent, bool alphaEnabled, std::uint32_t& colorRef, int& alpha) {
    QColorDialog::ColorDialogOptions options;
    if (alphaEnabled) options |= QColorDialog::ShowAlphaChannel;
    const QColor picked = QColorDialog::getColor(FromColorRef(colorRef, alphaEnabled ? alpha : 255), parent, {}, options);
    // Cancelling returns an invalid colour; both arguments then keep their values.
    if (!picked.isValid()) return false;
    colorRef = ToColorRef(picked);
    alpha = alphaEnabled ? picked.alpha() : 255;
    return true;
}
