#pragma once
// CDlgSelectBackgrndPos (dialog 448, "Select Background Position"): the
// placement mode of a scene background, chosen from a drop-down list.
#include <QDialog>

class QComboBox;

class CDlgSelectBackgrndPos : public QDialog {
    Q_OBJECT
public:
    enum : int { kListId = 1647 };
    // The initial mode is selected (-1: none).
    explicit CDlgSelectBackgrndPos(int mode, QWidget* parent = nullptr);
    // After OK: the list's selection, -1 when none.
    int GetMode() const { return m_mode; }
    QComboBox* GetList() const { return m_list; }
    void accept() override;

private:
    QComboBox* m_list;
    int m_mode;
};
