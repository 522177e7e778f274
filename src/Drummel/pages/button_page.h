#pragma once
// The buttons page: the ordered rows (text, link, target) of the bar, added
// and edited in the button dialog, deleted, cleared and moved; and the
// dialog with its three history combo boxes.

#include <QDialog>

#include "Drummel/pages/wizard_sheet.h"

class QCheckBox;
class QPushButton;
class QTreeWidget;

class CHistoryComboBox;

namespace drummel {

// Which of the page's buttons are enabled, from the one selected row (-1
// for none or several) and the number of rows.
struct ButtonStates {
    bool edit = false;
    bool remove = false;
    bool removeAll = false;
    bool moveUp = false;
    bool moveDown = false;
    bool operator==(const ButtonStates&) const = default;
};
ButtonStates ComputeButtonStates(int selected, int rows);

class CButtonEditPage : public CWizardPage {
    Q_OBJECT
public:
    explicit CButtonEditPage(CWizardSheet& sheet);

    QTreeWidget* List() const { return m_list; }
    // The rows top to bottom.
    std::vector<NavigationButton> Rows() const;
    // The row that is the only selected one, else -1.
    int SelectedRow() const;

    // The dialog's operations: the row is appended (selected) or the
    // selected row replaced; both remember the values for the next add.
    void AddButton(const NavigationButton& button);
    void EditButton(const NavigationButton& button);
    const NavigationButton& LastValues() const { return m_last; }

    void OnSetActive() override;
    int OnWizardNext() override;

    // The page's buttons.
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnDeleteAll();
    void OnMoveUp();
    void OnMoveDown();
    void UpdateButtonStates();

    QPushButton* AddPushButton() const { return m_add; }
    QPushButton* EditPushButton() const { return m_edit; }
    QPushButton* DeletePushButton() const { return m_delete; }
    QPushButton* DeleteAllPushButton() const { return m_deleteAll; }
    QPushButton* MoveUpPushButton() const { return m_up; }
    QPushButton* MoveDownPushButton() const { return m_down; }

private:
    void InsertRow(int index, const NavigationButton& button);
    void Move(int by);

    QTreeWidget* m_list = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_deleteAll = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    NavigationButton m_last;
};

class CAddButtonDlg : public QDialog {
    Q_OBJECT
public:
    enum Mode { kEdit = 0, kAdd = 1 };
    CAddButtonDlg(CButtonEditPage& page, Mode mode, const NavigationButton& values, QWidget* parent = nullptr);

    CHistoryComboBox* TextBox() const { return m_text; }
    CHistoryComboBox* LinkBox() const { return m_link; }
    CHistoryComboBox* TargetBox() const { return m_target; }
    QCheckBox* ContinueBox() const { return m_continue; }
    Mode GetMode() const { return m_mode; }

    void accept() override;

private:
    CButtonEditPage& m_page;
    Mode m_mode;
    CHistoryComboBox* m_text = nullptr;
    CHistoryComboBox* m_link = nullptr;
    CHistoryComboBox* m_target = nullptr;
    QCheckBox* m_continue = nullptr;
};

}  // namespace drummel
