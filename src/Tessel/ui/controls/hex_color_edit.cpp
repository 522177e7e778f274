/*
 * Filters a line edit down to hex colour text and tells the owner when the user is done typing.
 * Text set by code goes through OnTextChanged, which cuts it and takes it as both last good and
 * committed; typing goes through OnUserEdit, which accepts, cuts or undoes it against m_lastGood
 * and the stored caret. Both call setText themselves, so m_updating shuts out the signals this
 * raises. Commit compares with m_committed, so Enter followed by a focus loss emits once.
 */
#include "Tessel/ui/controls/hex_color_edit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "Tessel/ui/core/edit_rules.h"

CHexColorEdit::CHexColorEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this] { OnTextChanged(); });
    connect(this, &QLineEdit::textEdited, this, [this] { OnUserEdit(); });
    connect(this, &QLineEdit::returnPressed, this, &CHexColorEdit::Commit);
}

void CHexColorEdit::Commit() {
    const QString text = this->text();
    if (text == m_committed) return;
    m_committed = text;
    emit colorCommitted(text);
}

void CHexColorEdit::focusOutEvent(QFocusEvent* event) {
    // A menu over the field (its context menu) or another program taking
    // the window's keyboard leaves the typing unfinished.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason) Commit();
    QLineEdit::focusOutEvent(event);
}

void CHexColorEdit::StoreSelection() {
    if (hasSelectedText()) {
        m_lastStart = selectionStart();
        m_lastEnd = selectionEnd();
    } else {
        m_lastStart = m_lastEnd = cursorPosition();
    }
}

void CHexColorEdit::RestoreSelection(int start, int end) {
    if (start == end)
        setCursorPosition(start);
    else
        setSelection(start, end - start);
}

void CHexColorEdit::OnTextChanged() {
    // Text set by code becomes the last good text before the filter sees
    // it: only an over-long one is cut.
    if (m_updating || isModified()) return;
    QString text = this->text();
    const int limit = text.startsWith(QLatin1Char('#')) ? 7 : 6;
    if (text.size() > limit) {
        m_updating = true;
        setText(text.left(limit));
        m_updating = false;
        text = this->text();
    }
    m_lastGood = text;
    m_committed = text;
    StoreSelection();
}

// Cuts before it validates, so pasting "#123456zz" into an empty field leaves "#123456", while "g"
// typed after "#12" beeps and goes back to "#12". Empty text skips the filter and becomes the last
// good text.
void CHexColorEdit::OnUserEdit() {
    if (m_updating) return;
    QString text = this->text();
    if (!text.isEmpty()) {
        int start = hasSelectedText() ? selectionStart() : cursorPosition();
        int end = hasSelectedText() ? selectionEnd() : cursorPosition();
        const int limit = text.startsWith(QLatin1Char('#')) ? 7 : 6;
        const bool cut = text.size() > limit;
        if (cut) text = text.left(limit);
        if (!IsValidHexColorText(text.toStdString())) {
            ++m_beeps;
            QApplication::beep();
            m_updating = true;
            setText(m_lastGood);
            // setText clears the modified flag; without this OnTextChanged could take the text as
            // set by code and mark it committed.
            setModified(true);
            m_updating = false;
            RestoreSelection(m_lastStart, m_lastEnd);
            return;
        }
        if (cut) {
            start = std::min<int>(start, text.size());
            end = std::max(end, start);
            end = std::min<int>(end, text.size());
            m_updating = true;
            setText(text);
            setModified(true);
            m_updating = false;
            RestoreSelection(start, end);
        }
    }
    m_lastGood = this->text();
    StoreSelection();
}

void CHexColorEdit::keyPressEvent(QKeyEvent* event) {
    // Base first: an edit it makes runs OnUserEdit while the stored selection is still the one
    // from before the key, which a refusal restores.
    QLineEdit::keyPressEvent(event);
    StoreSelection();
}

void CHexColorEdit::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    StoreSelection();
}
