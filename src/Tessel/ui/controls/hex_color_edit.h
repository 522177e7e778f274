#pragma once
// CHexColorEdit: the edit in which colour pages and dialogs show and take a
// colour as hex text, "#" and at most six hex digits (the "#" optional).
// A user change that would make anything else is undone at once with a
// beep, text and caret restored; an over-long text is cut. Turning the text
// into a colour is the owner's business.
#include <QLineEdit>

class CHexColorEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CHexColorEdit(QWidget* parent = nullptr);
    // How many times the edit refused a change (each with a beep).
    int GetBeepCount() const { return m_beeps; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void OnTextChanged();
    void OnUserEdit();
    void StoreSelection();
    void RestoreSelection(int start, int end);

    QString m_lastGood;
    int m_lastStart = 0;
    int m_lastEnd = 0;
    bool m_updating = false;
    int m_beeps = 0;
};
