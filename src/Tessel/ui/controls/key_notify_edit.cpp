#include "Tessel/ui/controls/key_notify_edit.h"

#include <QKeyEvent>

CKeyNotifyEdit::CKeyNotifyEdit(QWidget* parent, int id) : QLineEdit(parent), m_id(id) {
    if (id) setObjectName(QString::number(id));
}

bool CKeyNotifyEdit::event(QEvent* event) {
    // Tab would otherwise be taken by the focus chain before the key
    // handler; Shift is not looked at.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            focusNextChild();
            return true;
        }
    }
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CKeyNotifyEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Accepted, so no dialog default button runs and nothing is typed.
        event->accept();
        emit notify(m_id, kNotifyEnter);
        return;
    case Qt::Key_Escape:
        event->accept();
        emit notify(m_id, kNotifyEscape);
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}
