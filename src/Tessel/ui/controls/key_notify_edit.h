#pragma once
// CKeyNotifyEdit: a single-line edit that reports Enter and Escape to its
// owner instead of letting a dialog act on them. Tab and Shift+Tab both move
// the focus to the next control.
#include <QLineEdit>

class CKeyNotifyEdit : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kNotifyEnter = 0x1001;
    static constexpr int kNotifyEscape = 0x1002;

    explicit CKeyNotifyEdit(QWidget* parent = nullptr, int id = 0);
    int GetId() const { return m_id; }

signals:
    // kNotifyEnter or kNotifyEscape with the control id.
    void notify(int id, int code);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_id;
};
