#pragma once
// CAutoCompletionComboBox: an editable combo box that, while the user types,
// drops its list and highlights the first item matching the typed text
// (an equal item first, else the first that begins with it, case ignored)
// without changing what was typed. Enter closes the list keeping the typed
// text, Up/Down on a single match take it over, Delete removes the
// highlighted item, and Escape restores the typed text.
//
// With the list keys always on, the edit's own keys act on the list whatever
// the completion: Enter on the dropped-down list closes it keeping the typed
// text, Up, Down or Enter take a lone selected entry, Enter and Tab go on to
// the dialog without the box's own Enter handling, and an empty list closes
// as soon as it opens.
//
// CHistoryComboBox: a most-recent-first list of entries the user confirmed
// before, kept in a profile section ("Count" and "#0", "#1", ...), of the
// application's profile unless the user gives another.
#include <QComboBox>
#include <QLineEdit>

#include <string>
#include <string_view>
#include <vector>

class CProfile;

// An entry history in a profile section: "Count" and "#0", "#1", ... most
// recent first. Reads up to min(Count, maximum) keys, skipping missing and
// empty values.
std::vector<std::string> ReadHistory(CProfile& profile, std::string_view section, int maximum);
// Replaces the section by the entries written densely ("#0".."#n-1" for the
// n that could be written) and "Count" = n. An empty section name writes
// nothing and answers 0 (it would name the whole profile).
int WriteHistory(CProfile& profile, std::string_view section, const std::vector<std::string>& entries);
// Deletes the section and everything below it; an empty name deletes
// nothing and answers false.
bool DeleteHistorySection(CProfile& profile, std::string_view section);

class CAutoCompletionComboBoxEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CAutoCompletionComboBoxEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class CAutoCompletionComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CAutoCompletionComboBox(QWidget* parent = nullptr);
    void SetAutoComplete(bool enable) { m_autoComplete = enable; }
    bool GetAutoComplete() const { return m_autoComplete; }
    void SetListKeysAlways(bool always) { m_listKeysAlways = always; }
    bool GetListKeysAlways() const { return m_listKeysAlways; }
    // Highlights the match of the edit's text, dropping the list down, and
    // keeps the typed text and caret.
    virtual void AutoComplete();
    // The item AutoComplete picks for a text (-1: none).
    int FindCompletion(const QString& text) const;
    // Whether the list is dropped down.
    bool IsDroppedDown() const { return m_dropped; }
    // The keys of the edit while the list is open (also reached from the
    // list); true when handled.
    bool HandleListKey(QKeyEvent* event);
    // The edit's keys when the list keys are always on; true when handled.
    bool HandleEditKey(QKeyEvent* event);

    void showPopup() override;
    void hidePopup() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InvalidateCache() { m_cacheValid = false; }
    void KeepTypedText(const QString& text, int start, int length, int cursor);

    CAutoCompletionComboBoxEdit* m_edit;
    QString m_savedText;
    bool m_cancelled = false;
    bool m_autoComplete = true;
    bool m_listKeysAlways = false;
    bool m_dropped = false;
    bool m_completing = false;
    // The items case-folded, rebuilt when the list changes.
    mutable std::vector<QString> m_folded;
    mutable bool m_cacheValid = false;
};

class CHistoryComboBox : public CAutoCompletionComboBox {
    Q_OBJECT
public:
    static constexpr int kDefaultMaximum = 16;
    explicit CHistoryComboBox(QWidget* parent = nullptr);
    // The profile section (empty: none) and the most entries kept.
    void SetHistorySection(const std::string& section, int maximum = kDefaultMaximum);
    // The profile that holds the section (the application's by default).
    void SetProfile(CProfile& profile) { m_profile = &profile; }
    // Appends the stored entries (up to the maximum, empty ones skipped);
    // the number appended.
    int LoadHistory();
    // Puts the edit's text first: an equal item (case as asked) moves up
    // instead of repeating; the list is cut to the maximum.
    void AddToHistory(bool caseSensitive = true);
    // Replaces the section by the list; the number of entries written (0
    // and nothing touched without a section).
    int SaveHistory();
    // Deletes the section and everything below it; false without a section.
    bool DeleteHistoryKey();
    int GetMaximum() const { return m_maximum; }
    const std::string& GetSection() const { return m_section; }
    std::vector<std::string> GetEntries() const;

private:
    CProfile& Profile() const;

    int m_maximum = kDefaultMaximum;
    std::string m_section;
    CProfile* m_profile = nullptr;
};
