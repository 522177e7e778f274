#pragma once
// CHexColorEdit: the edit in which colour pages and dialogs show and take a
// colour as hex text, "#" and at most six hex digits (the "#" optional).
// A user change that would make anything else is undone at once with a
// beep, text and caret restored; an over-long text is cut. Turning the text
// into a colour is the owner's business, once the user commits what was
// typed: Enter, or the field losing the keyboard, says colorCommitted when
// the text differs from the one last committed or set by code. The letters
// typed before it are no colours of their own.
#include <QLineEdit>

class CHexColorEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CHexColorEdit(QWidget* parent = nullptr);
    // How many times the edit refused a change (each with a beep).
    int GetBeepCount() const { return m_beeps; }
    // Commits the typed text now (as Enter does).
    void Commit();

signals:
    // The user committed a typed text (see above).
    void colorCommitted(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void OnTextChanged();
    void OnUserEdit();
    void StoreSelection();
    void RestoreSelection(int start, int end);

    QString m_lastGood;
    // The text last committed or set by code.
    QString m_committed;
    int m_lastStart = 0;
    int m_lastEnd = 0;
    bool m_updating = false;
    int m_beeps = 0;
};
