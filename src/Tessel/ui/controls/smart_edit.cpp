#include "Tessel/ui/controls/smart_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>

CSmartEdit::CSmartEdit(QWidget* parent) : QLineEdit(parent) {
    // Text set by code (setText from anywhere) is stored as it arrives, so
    // it never counts as the user's change.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!isModified()) StoreValue();
    });
}

void CSmartEdit::StoreValue() { setModified(false); }

int CSmartEdit::Commit() {
    if (!isModified()) return 1;
    const int result = Validate();
    if (!result) {
        selectAll();
        if (m_reportErrors && !hasFocus()) {
            // Taken back once the focus change that caused the commit is over.
            QTimer::singleShot(0, this, [this] {
                if (isVisible() && isEnabled()) setFocus(Qt::OtherFocusReason);
            });
        }
    }
    m_lastCommitResult = result;
    StoreValue();
    emit commitNotify();
    return result;
}

void CSmartEdit::SetWindowText(const QString& text) {
    if (text != this->text()) setText(text);
    StoreValue();
}

bool CSmartEdit::InsideComboBox() const { return qobject_cast<QComboBox*>(parentWidget()) != nullptr; }

void CSmartEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const int result = Commit();
        // In a combo box Enter only commits; elsewhere a valid commit goes
        // on to the dialog's default button.
        if (!result || InsideComboBox()) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void CSmartEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A list dropping down does not end the edit.
    if (event->reason() != Qt::PopupFocusReason) Commit();
}

CSmartComboBox::CSmartComboBox(bool editable, QWidget* parent, CSmartEdit* edit) : QComboBox(parent) {
    if (!editable) {
        delete edit;
        return;
    }
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    m_edit = edit ? edit : new CSmartEdit;
    setLineEdit(m_edit);
    // A typed name is not completed inline: the typed text is the value.
    setCompleter(nullptr);
    // Typing keeps the committed text equal to the edited text, so closing
    // the list after typing sends nothing; the edit's own commit announces
    // typed text.
    connect(m_edit, &QLineEdit::textEdited, this, [this] { m_committed = currentText(); });
    connect(m_edit, &CSmartEdit::commitNotify, this, [this] {
        m_committed = currentText();
        emit commitNotify();
    });
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (IsDropList() || index < 0) return;
        const QString text = itemText(index);
        if (text != m_committed) {
            m_committed = text;
            Notify();
        }
    });
    m_committed.clear();
}

void CSmartComboBox::Notify() { emit commitNotify(); }

void CSmartComboBox::SetWindowText(const QString& text) {
    if (IsDropList()) {
        setCurrentIndex(findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
        return;
    }
    if (text != currentText()) setEditText(text);
    m_edit->StoreValue();
    m_committed = currentText();
}

void CSmartComboBox::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    if (!IsDropList()) m_committed = currentText();
}

void CSmartComboBox::hidePopup() {
    QComboBox::hidePopup();
    if (IsDropList()) return;
    const QString text = currentText();
    if (text != m_committed) {
        m_committed = text;
        Notify();
    }
}
