/*
 * Offers the background placements in a drop-down list, where a mode is simply the index of its
 * entry, and takes over the selection when the dialog is accepted.
 */
#include "Tessel/canvas/window/dlg_select_backgrnd_pos.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/string_table.h"

CDlgSelectBackgrndPos::CDlgSelectBackgrndPos(int mode, QWidget* parent) : QDialog(parent), m_mode(mode) {
    setObjectName(QStringLiteral("CDlgSelectBackgrndPos"));
    setWindowTitle(tr("Select Background Position"));
    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Position:"), this));
    m_list = new QComboBox(this);
    m_list->setObjectName(QStringLiteral("Control%1").arg(kListId));
    // One name per line; the order of the lines in the string defines the mode numbers.
    for (const QString& name : QString::fromStdString(LoadStringId(394)).split(QLatin1Char('\n')))
        m_list->addItem(name);
    // A mode outside the list selects nothing.
    m_list->setCurrentIndex(mode >= 0 && mode < m_list->count() ? mode : -1);
    row->addWidget(m_list, 1);
    column->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}

// The OK button reaches this override through the virtual call. Cancel bypasses it, so GetMode
// then still returns the initial mode.
void CDlgSelectBackgrndPos::accept() {
    m_mode = m_list->currentIndex();
    QDialog::accept();
}
