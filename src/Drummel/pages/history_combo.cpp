/*
 * Provides an editable combo box that can complete what is typed from its list, and one that keeps
 * its list in the wizard's profile. Typing reaches AutoComplete, which opens the list and
 * highlights a match without changing the text; hidePopup then settles what the edit holds. For a
 * history box the order is SetHistorySection, LoadHistory, AddToHistory, then SaveHistory, as the
 * changes stay in memory until saved.
 */
#include "Drummel/pages/history_combo.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>

#include "Drummel/settings.h"
#include "platform/profile.h"

namespace drummel {

CAutoCompletionComboBoxEdit::CAutoCompletionComboBoxEdit(CAutoCompletionComboBox* parent)
    : QLineEdit(parent), m_combo(parent) {}

void CAutoCompletionComboBoxEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter && m_combo->IsDroppedDown()) {
        // Closing the list keeps what the edit held before.
        const QString text = this->text();
        // Closing the list can change the edit's text and selection, so both are noted first and
        // put back afterwards.
        const int start = selectionStart(), length = selectedText().size();
        m_combo->hidePopup();
        setText(text);
        if (start >= 0) setSelection(start, length);
        event->accept();
        return;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down || enter) {
        // With a single entry already highlighted an arrow key has nowhere to move, so the entry
        // is put straight into the edit.
        if (m_combo->IsDroppedDown() && m_combo->count() == 1 && m_combo->view()->currentIndex().row() == 0) {
            setText(m_combo->itemText(0));
            selectAll();
            event->accept();
            return;
        }
    }
    if (enter) {
        // Not a character of the text: the dialog's default button takes it.
        event->ignore();
        return;
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

CAutoCompletionComboBox::CAutoCompletionComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    m_edit = new CAutoCompletionComboBoxEdit(this);
    setLineEdit(m_edit);
    // What is typed goes into the list only through the history.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    // textEdited is sent for the user's typing but not for setText, so AutoComplete can write the
    // text back without calling itself.
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        if (m_enabled) AutoComplete();
    });
}

void CAutoCompletionComboBox::SetAutoCompletionEnabled(bool enabled) { m_enabled = enabled ? 1 : 0; }

void CAutoCompletionComboBox::AutoComplete() {
    if (count() == 0 || !m_edit) return;
    const QString typed = m_edit->text();
    const int cursor = m_edit->cursorPosition();
    // An exact match, ignoring case, wins over an earlier entry that merely starts with the text:
    // with "Home page" and "Home" in the list, "home" finds the second. Failing that, the first
    // entry with that beginning is taken.
    int found = findText(typed, Qt::MatchFixedString);
    if (found < 0 && !typed.isEmpty()) {
        for (int i = 0; i < count() && found < 0; ++i)
            if (itemText(i).startsWith(typed, Qt::CaseInsensitive)) found = i;
    }
    if (!m_droppedDown) showPopup();
    // With no match, found is -1 and the index is invalid, which removes the highlight.
    if (view()->currentIndex().row() != found) view()->setCurrentIndex(model()->index(found, modelColumn()));
    // Opening the list or moving the highlight may touch the edit, so the typed text and cursor
    // are put back.
    m_edit->setText(typed);
    m_edit->setCursorPosition(cursor);
}

void CAutoCompletionComboBox::showPopup() {
    if (m_enabled) {
        m_restore = 0;
        m_typed.clear();
    }
    m_droppedDown = true;
    QComboBox::showPopup();
    // An empty list is closed again from the event loop, after the call that opened it has
    // returned.
    if (count() == 0) QTimer::singleShot(0, this, [this] { hidePopup(); });
}

void CAutoCompletionComboBox::hidePopup() {
    if (!m_droppedDown) return;
    // Closing without a choice puts back what was typed.
    if (m_edit && view()->currentIndex().row() < 0) {
        m_restore = 1;
        m_typed = m_edit->text();
    }
    m_droppedDown = false;
    QComboBox::hidePopup();
    // The text is put back after the base class has closed the list, and just when completion is
    // on; a history box turns it off.
    if (m_enabled && m_restore) {
        setCurrentIndex(-1);
        m_edit->setText(m_typed);
        m_edit->selectAll();
    }
}

CHistoryComboBox::CHistoryComboBox(QWidget* parent) : CAutoCompletionComboBox(parent) {
    SetAutoCompletionEnabled(false);
}

void CHistoryComboBox::SetHistorySection(const std::string& section, int maximum) {
    m_section = section;
    m_maximum = std::max(maximum, 0);
}

// Adds the stored entries to those already in the box, so a second call would list them twice.
// With a count of 5 and a maximum of 3 it reads #0 to #2; an empty value is skipped but still uses
// up its number.
int CHistoryComboBox::LoadHistory() {
    CProfile& profile = GetWizardProfile();
    const int stored = profile.GetProfileInt(m_section, "Count", 0);
    int appended = 0;
    for (int i = 0; i < m_maximum && i < stored; ++i) {
        // Stored bytes that are not UTF-8 still load, as replacement letters.
        const std::string value = profile.GetProfileString(m_section, "#" + std::to_string(i), "");
        if (value.empty()) continue;
        addItem(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
        ++appended;
    }
    return appended;
}

int CHistoryComboBox::SaveHistory() {
    // The old section goes first; otherwise, saving three entries over five would leave #3 and #4
    // behind.
    DeleteHistoryKey();
    CProfile& profile = GetWizardProfile();
    int written = 0;
    for (int i = 0; i < count(); ++i)
        if (profile.WriteProfileString(m_section, "#" + std::to_string(i), itemText(i).toStdString())) ++written;
    profile.WriteProfileInt(m_section, "Count", written);
    return written;
}

bool CHistoryComboBox::DeleteHistoryKey() { return GetWizardProfile().DeleteProfileTree(m_section); }

// Moves the current text to the top: adding "b" to a, b, c gives b, a, c. The text is copied first
// because removing an entry can change the edit. Empty text is not stored, and entries beyond the
// maximum fall off the end.
void CHistoryComboBox::AddToHistory(bool caseSensitive) {
    const QString text = currentText();
    const Qt::CaseSensitivity sensitivity = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).compare(text, sensitivity) == 0) {
            removeItem(i);
            break;
        }
    }
    if (!text.isEmpty()) {
        insertItem(0, text);
        setCurrentIndex(0);
    }
    while (count() > m_maximum) removeItem(count() - 1);
    // Removing the selected entry must not take the typed text with it.
    if (lineEdit() && lineEdit()->text() != text) lineEdit()->setText(text);
}

}  // namespace drummel
