#pragma once
// The "Values" dialog: an ordered list of text values edited row by row
// (add, delete, move up and down, edit in place). CValueListCtrl keeps the
// values; its rows show the 1-based number and the value.
#include <QDialog>
#include <QTreeWidget>

#include <string>
#include <vector>

class QLineEdit;
class CFlatBitmapButton;
class IParamValuesDialog;

class CValueListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 20;
    explicit CValueListCtrl(QWidget* parent = nullptr);

    // Inserts after the current row; with no current row, appends. The new
    // row becomes current.
    void InsertValue(const std::string& text);
    // Deletes the current row; the row now at its index (else the last)
    // becomes current.
    void DeleteCurrent();
    // Exchanges the current row with the one above (-1) or below (+1); the
    // moved row stays current.
    void MoveCurrent(int step);
    int GetCurrent() const { return m_current; }
    void SetCurrent(int row);
    const std::vector<std::string>& GetValues() const { return m_values; }
    // Opens the in-place edit over the current row's value.
    void EditCurrent();
    // Commits an open in-place edit (an empty text is stored as one blank).
    void CommitEdit();
    QLineEdit* GetEdit() const { return m_edit; }

signals:
    // The current row changed (or was clicked).
    void currentRowChanged(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Renumber();
    void HideEdit();
    void Reselect();

    QLineEdit* m_edit;
    int m_current = -1;
    std::vector<std::string> m_values;
};

class CDlgParamList : public QDialog {
    Q_OBJECT
public:
    explicit CDlgParamList(QWidget* parent = nullptr);
    // The list to show; call before the dialog runs.
    void SetValues(const std::vector<std::string>& values);
    // The list as edited.
    std::vector<std::string> GetValues();
    CValueListCtrl* GetList() const { return m_list; }
    CFlatBitmapButton* GetButton(int id) const;
    void UpdateButtons();
    void accept() override;

private:
    CValueListCtrl* m_list;
    CFlatBitmapButton* m_buttons[4];
    std::vector<std::string> m_values;
};

// The values dialog behind the array field of component parameters, for a
// window to lend its array fields (window_services.h).
IParamValuesDialog& GetParamListDialog();
