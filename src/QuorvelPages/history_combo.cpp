/*
 * Stores text histories in profile sections and offers them in an editable combo box that can
 * complete what is typed. A user's edit leads to a search of the case-folded items, which opens
 * the list and moves its current item while the typed text is put back. Keys reach the same
 * handlers from the edit and, while the list is open with completion on, from the list through the
 * event filter. The history box needs its section and maximum set before it loads, and its changes
 * reach the profile only when it saves.
 */
#include "QuorvelPages/history_combo.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>

#include "platform/profile.h"

// The maximum limits the keys tried, not the entries returned: with a maximum of 3 and an empty
// "#1", the result has at most two entries even if "#3" exists. An empty entry is skipped and
// reading goes on.
std::vector<std::string> ReadHistory(CProfile& profile, std::string_view section, int maximum) {
    std::vector<std::string> entries;
    if (section.empty()) return entries;
    const int count = profile.GetProfileInt(section, "Count", 0);
    for (int i = 0; i < count && i < maximum; ++i) {
        std::string entry = profile.GetProfileString(section, "#" + std::to_string(i));
        if (!entry.empty()) entries.push_back(std::move(entry));
    }
    return entries;
}

bool DeleteHistorySection(CProfile& profile, std::string_view section) {
    return !section.empty() && profile.DeleteProfileTree(section);
}

int WriteHistory(CProfile& profile, std::string_view section, const std::vector<std::string>& entries) {
    if (section.empty()) return 0;
    // The old section goes first, so that a shorter list does not leave the higher-numbered keys
    // of a longer one behind.
    DeleteHistorySection(profile, section);
    // Keys are written densely: an entry that could not be written leaves
    // no hole that a later read would stop at.
    int written = 0;
    for (const std::string& entry : entries)
        if (profile.WriteProfileString(section, "#" + std::to_string(written), entry)) ++written;
    // If the second of three entries fails, "#0" and "#1" hold the first and third and the count
    // is 2.
    profile.WriteProfileInt(section, "Count", written);
    return written;
}

void CAutoCompletionComboBoxEdit::keyPressEvent(QKeyEvent* event) {
    // The combo box is the parent of the edit it was given. The list keys are offered first, and
    // the edit sees only what neither handler takes.
    auto* box = qobject_cast<CAutoCompletionComboBox*>(parentWidget());
    if (box && (box->HandleListKey(event) || box->HandleEditKey(event))) return;
    // Enter and Tab put no character into the text.
    QLineEdit::keyPressEvent(event);
}

CAutoCompletionComboBox::CAutoCompletionComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    m_edit = new CAutoCompletionComboBoxEdit;
    setLineEdit(m_edit);
    // The box's own completer would fight the typed text.
    setCompleter(nullptr);
    // textEdited comes from the user's typing and not from setText, so putting text back does not
    // start another completion.
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        if (m_autoComplete) AutoComplete();
    });
    // The folded texts are good only for the items they were made from. These connections belong
    // to the model the box has now; another model would need its own.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model(), signal, this, [this] { InvalidateCache(); });
    connect(model(), &QAbstractItemModel::dataChanged, this, [this] { InvalidateCache(); });
    connect(model(), &QAbstractItemModel::modelReset, this, [this] { InvalidateCache(); });
    view()->installEventFilter(this);
}

// An item equal to the text but for case wins over an earlier one that merely starts with it: for
// "REPORT", the items "Report 2" and "report" give 1. Empty text is a prefix of every item, so it
// gives the first unless an empty item exists. No match gives -1.
int CAutoCompletionComboBox::FindCompletion(const QString& text) const {
    if (!m_cacheValid) {
        m_folded.clear();
        m_folded.reserve(std::size_t(count()));
        for (int i = 0; i < count(); ++i) m_folded.push_back(itemText(i).toCaseFolded());
        m_cacheValid = true;
    }
    const QString folded = text.toCaseFolded();
    int prefix = -1;
    for (std::size_t i = 0; i < m_folded.size(); ++i) {
        const QString& item = m_folded[i];
        if (!item.startsWith(folded)) continue;
        if (item.size() == folded.size()) return int(i);
        if (prefix < 0) prefix = int(i);
    }
    return prefix;
}

// setText drops the selection and moves the cursor to the end, so both are restored after it. The
// length decides which: without a selection, start is -1.
void CAutoCompletionComboBox::KeepTypedText(const QString& text, int start, int length, int cursor) {
    m_edit->setText(text);
    if (length > 0)
        m_edit->setSelection(start, length);
    else
        m_edit->setCursorPosition(cursor);
}

// The text, selection and cursor are read before anything else, because setCurrentIndex writes the
// found item's text into the edit, or clears it for -1. Painting of the edit is held until the
// typed text is back, so the item's text does not flash up.
void CAutoCompletionComboBox::AutoComplete() {
    if (count() == 0 || m_completing) return;
    const QString text = m_edit->text();
    const int start = m_edit->selectionStart(), length = m_edit->selectedText().size();
    const int cursor = m_edit->cursorPosition();
    const int found = FindCompletion(text);
    m_completing = true;
    m_edit->setUpdatesEnabled(false);
    if (!m_dropped) showPopup();
    if (found != currentIndex()) {
        setCurrentIndex(found);
        if (found >= 0) view()->setCurrentIndex(model()->index(found, modelColumn(), rootModelIndex()));
    }
    KeepTypedText(text, start, length, cursor);
    m_edit->setUpdatesEnabled(true);
    m_edit->update();
    m_completing = false;
}

void CAutoCompletionComboBox::showPopup() {
    m_cancelled = false;
    m_savedText.clear();
    m_dropped = true;
    const QString text = m_edit->text();
    const int cursor = m_edit->cursorPosition();
    QComboBox::showPopup();
    // The list takes the keyboard; the typed text stays with the edit.
    if (m_edit->text() != text) KeepTypedText(text, 0, 0, cursor);
    // An empty list is closed again, but only from the event loop, once the opening has finished.
    if (m_listKeysAlways && count() == 0) QTimer::singleShot(0, this, [this] { hidePopup(); });
}

void CAutoCompletionComboBox::hidePopup() {
    m_dropped = false;
    QComboBox::hidePopup();
    // Only Escape sets m_cancelled. The saved text is written after the index is reset, since
    // resetting it clears the edit.
    if (m_autoComplete && m_cancelled) {
        setCurrentIndex(-1);
        m_edit->setText(m_savedText);
        m_edit->selectAll();
    }
}

// Returns true when the key is used up. Without completion no key is taken here.
bool CAutoCompletionComboBox::HandleListKey(QKeyEvent* event) {
    if (!m_autoComplete) return false;
    const int key = event->key();
    if (key == Qt::Key_Escape && m_dropped) {
        m_cancelled = true;
        m_savedText = m_edit->text();
        hidePopup();
        return true;
    }
    // Enter closes the list and keeps what the edit holds, with its selection and cursor, instead
    // of taking the list's current item.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_dropped) {
        const QString text = m_edit->text();
        const int start = m_edit->selectionStart(), length = m_edit->selectedText().size();
        const int cursor = m_edit->cursorPosition();
        m_cancelled = false;
        hidePopup();
        KeepTypedText(text, start, length, cursor);
        return true;
    }
    // With a single item that is already current an arrow key has nowhere to move, so its text is
    // taken directly.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && m_dropped && count() == 1 && currentIndex() == 0) {
        m_edit->setText(itemText(0));
        m_edit->selectAll();
        return true;
    }
    // Delete removes the list's current item and leaves the typed text alone. With the list closed
    // or no current item, the key goes on to the edit.
    if (key == Qt::Key_Delete && m_dropped && currentIndex() >= 0) {
        const QString text = m_edit->text();
        const int start = m_edit->selectionStart(), length = m_edit->selectedText().size();
        const int cursor = m_edit->cursorPosition();
        m_completing = true;
        removeItem(currentIndex());
        setCurrentIndex(-1);
        KeepTypedText(text, start, length, cursor);
        m_completing = false;
        return true;
    }
    return false;
}

// Works with completion off too, as it depends only on m_listKeysAlways. Of two Enters with the
// list open, the first closes it and is accepted, and the second is ignored so that it passes on
// to the parent.
bool CAutoCompletionComboBox::HandleEditKey(QKeyEvent* event) {
    if (!m_listKeysAlways) return false;
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter && m_dropped) {
        // Closing the list keeps what the edit held before.
        const QString text = m_edit->text();
        const int start = m_edit->selectionStart(), length = m_edit->selectedText().size();
        hidePopup();
        m_edit->setText(text);
        if (start >= 0) m_edit->setSelection(start, length);
        event->accept();
        return true;
    }
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && m_dropped && count() == 1 &&
        view()->currentIndex().row() == 0) {
        m_edit->setText(itemText(0));
        m_edit->selectAll();
        event->accept();
        return true;
    }
    if (enter || key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        // Not a character of the text: the dialog takes it.
        event->ignore();
        return true;
    }
    return false;
}

bool CAutoCompletionComboBox::eventFilter(QObject* watched, QEvent* event) {
    // While the list is open it has the keyboard: typing goes on in the
    // edit, and the list keys act as the edit's.
    if (watched == view() && event->type() == QEvent::KeyPress && m_autoComplete) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (HandleListKey(key)) return true;
        // Returning false lets the list move its own current item with these keys.
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down || key->key() == Qt::Key_PageUp ||
            key->key() == Qt::Key_PageDown)
            return false;
        if (!key->text().isEmpty() || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Left ||
            key->key() == Qt::Key_Right || key->key() == Qt::Key_Home || key->key() == Qt::Key_End) {
            // The edit gets its own copy, handled before this returns. The cast is there because
            // event is public in QObject; the call still reaches the edit's override.
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
            static_cast<QObject*>(m_edit)->event(&copy);
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

// With completion off, the event filter leaves the open list's keys to the list itself.
CHistoryComboBox::CHistoryComboBox(QWidget* parent) : CAutoCompletionComboBox(parent) { SetAutoComplete(false); }

CProfile& CHistoryComboBox::Profile() const { return m_profile ? *m_profile : GetAppProfile(); }

void CHistoryComboBox::SetHistorySection(const std::string& section, int maximum) {
    m_section = section;
    m_maximum = std::max(maximum, 0);
}

// Entries are appended to those already in the box, so a second load without clearing would show
// them twice.
int CHistoryComboBox::LoadHistory() {
    const std::vector<std::string> entries = ReadHistory(Profile(), m_section, m_maximum);
    for (const std::string& entry : entries) addItem(QString::fromStdString(entry));
    return int(entries.size());
}

// The text moves to the front and replaces the first equal entry. With a maximum of 3 and A, B, C
// in the box, "b" gives b, A, C when case is ignored, and b, A, B when it counts, as C drops off
// the end. Empty text is not added.
void CHistoryComboBox::AddToHistory(bool caseSensitive) {
    const QString text = currentText();
    const Qt::CaseSensitivity sensitivity = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = 0; i < count(); ++i)
        if (itemText(i).compare(text, sensitivity) == 0) {
            removeItem(i);
            break;
        }
    if (!text.isEmpty()) {
        insertItem(0, text);
        setCurrentIndex(0);
    }
    while (count() > m_maximum) removeItem(count() - 1);
    // Removing the selected entry must not take the typed text with it.
    if (GetListKeysAlways() && lineEdit() && lineEdit()->text() != text) lineEdit()->setText(text);
}

std::vector<std::string> CHistoryComboBox::GetEntries() const {
    std::vector<std::string> entries;
    for (int i = 0; i < count(); ++i) entries.push_back(itemText(i).toStdString());
    return entries;
}

// Replaces the whole stored section with the box's items in their order, and returns how many were
// written.
int CHistoryComboBox::SaveHistory() { return WriteHistory(Profile(), m_section, GetEntries()); }

// Only the stored section goes; the items stay in the box, and a later save writes them again.
bool CHistoryComboBox::DeleteHistoryKey() { return DeleteHistorySection(Profile(), m_section); }
