#pragma once
// The combo boxes of the button dialog: an editable drop-down whose edit
// keeps its own key handling and may complete what is typed from the list
// (CAutoCompletionComboBox), and on top of it a most-recent-first history
// kept in the wizard's profile (CHistoryComboBox), with the completion off.
//
// A history is one profile section ("Drummel\LinkTo"): "Count" and the
// entries "#0", "#1", ... most recent first.

#include <QComboBox>
#include <QLineEdit>
#include <QString>

#include <string>

namespace drummel {

class CAutoCompletionComboBox;

// The edit of the combo box. Enter and Tab never become typed characters;
// Up and Down take the list's only entry when it is the selected one;
// Enter while the list is dropped down closes it and keeps the edit's text.
class CAutoCompletionComboBoxEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CAutoCompletionComboBoxEdit(CAutoCompletionComboBox* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CAutoCompletionComboBox* m_combo;
};

class CAutoCompletionComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CAutoCompletionComboBox(QWidget* parent = nullptr);

    CAutoCompletionComboBoxEdit* Edit() const { return m_edit; }
    bool IsDroppedDown() const { return m_droppedDown; }
    bool AutoCompletionEnabled() const { return m_enabled != 0; }

    // Drops the list down at the entry equal to the typed text, else at the
    // first one beginning with it (both without regard to case), leaving
    // the typed text as it is.
    virtual void AutoComplete();

    void showPopup() override;
    void hidePopup() override;

protected:
    void SetAutoCompletionEnabled(bool enabled);

private:
    CAutoCompletionComboBoxEdit* m_edit = nullptr;
    QString m_typed;
    int m_restore = 0;
    int m_enabled = 1;
    bool m_droppedDown = false;
};

class CHistoryComboBox : public CAutoCompletionComboBox {
    Q_OBJECT
public:
    explicit CHistoryComboBox(QWidget* parent = nullptr);

    void SetHistorySection(const std::string& section, int maximum);
    const std::string& HistorySection() const { return m_section; }
    int MaximumEntries() const { return m_maximum; }

    // Appends the stored entries (at most the maximum, empty ones skipped);
    // the number appended.
    int LoadHistory();
    // Replaces the stored history with the list; the number written.
    int SaveHistory();
    // Removes the history's section with every section below it.
    bool DeleteHistoryKey();
    // Moves the edit's text to the top of the list (an equal entry, compared
    // with or without regard to case, is removed first) and keeps at most
    // the maximum.
    void AddToHistory(bool caseSensitive);

private:
    int m_maximum = 16;
    std::string m_section;
};

}  // namespace drummel
