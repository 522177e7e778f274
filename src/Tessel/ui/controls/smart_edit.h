#pragma once
// CSmartEdit: the single-line edit of the program's dialogs and pages. It
// knows whether the user changed its text and commits that change on Enter
// and when it loses the focus: it validates the text, stores the value and
// emits commitNotify (the commit notification, code 1000). Pages apply a
// value on that notification, not on every keystroke. Text set by code
// never counts as a user change, and setting an equal text again keeps the
// caret and selection.
//
// CSmartComboBox: an editable combo box with the same behaviour; it keeps
// the last committed text and notifies when a committed text arrives from
// the edit, a list choice or closing the list. A drop-down list box (not
// editable) never notifies.
#include <QComboBox>
#include <QLineEdit>

#include "QuorvelPages/page_messages.h"

class CSmartEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CSmartEdit(QWidget* parent = nullptr);

    // 1 when the text is acceptable; subclasses may correct the text.
    virtual int Validate() { return 1; }
    // Takes the current text as the stored value; clears the modified flag.
    virtual void StoreValue();
    // Unmodified: 1 at once, nothing sent. Otherwise validates (a failed
    // validation selects the text and, when reporting errors, takes the
    // focus back), stores, emits commitNotify and answers the validation.
    virtual int Commit();

    // Sets the text as code does: an equal text is not set again; the value
    // is stored in both cases.
    void SetWindowText(const QString& text);
    bool IsModified() const { return isModified(); }
    void SetModified(bool modified) { setModified(modified); }
    int GetLastCommitResult() const { return m_lastCommitResult; }
    void SetReportErrors(bool report) { m_reportErrors = report; }
    bool GetReportErrors() const { return m_reportErrors; }

signals:
    void commitNotify();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool InsideComboBox() const;

    int m_lastCommitResult = 0;
    bool m_reportErrors = false;
};

class CSmartComboBox : public QComboBox {
    Q_OBJECT
public:
    // An editable box gets a CSmartEdit (or `edit`, which it then owns); a
    // box made with editable false is a drop-down list.
    explicit CSmartComboBox(bool editable = true, QWidget* parent = nullptr, CSmartEdit* edit = nullptr);

    QString GetCommittedText() const { return m_committed; }
    bool IsDropList() const { return !isEditable(); }
    CSmartEdit* GetSmartEdit() const { return m_edit; }
    // Sets the edit text as code does: an equal text is not set again; the
    // committed text follows, without notification.
    void SetWindowText(const QString& text);

    void hidePopup() override;

signals:
    void commitNotify();

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void Notify();

    CSmartEdit* m_edit = nullptr;
    QString m_committed;
};
