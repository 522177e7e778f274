#pragma once
// CDlgUndo: the drop-down under the Undo and Redo buttons of the main
// toolbar. It holds the undo history list (CUndoListBox) and a centred count
// line under it ("Undo 3 Actions"). The owner prepares it for undo or redo,
// places it under the button and tracks it; the user's pick is the number of
// steps from the top of the list down to the row released on, or to the row
// highlighted when Enter is pressed.
#include <QFrame>

#include <functional>

#include "Tessel/ui/controls/undo_list_box.h"

class QLabel;
class CCommandManager;

class CDlgUndo : public QFrame, public IUndoListOwner {
    Q_OBJECT
public:
    explicit CDlgUndo(QWidget* parent = nullptr);

    // Fills the list with the commands an undo (undo) or a redo would take,
    // the next one first, and sizes the window to at most eight rows with
    // the count line 2 pixels under the list.
    void Prepare(bool undo, const CCommandManager& manager);
    bool IsUndo() const { return m_undo; }
    // Shows the window with its top-left corner at `topLeft` (screen
    // coordinates), kept on the screen that holds that point.
    void ShowAt(const QPoint& topLeft);
    // Runs the drop-down: `done` receives the number of steps picked, 0 when
    // the drop-down was dismissed or the list is empty.
    void Track(std::function<void(int steps)> done);

    // The count line follows the list's caret row.
    void SetCountText(int caret) override;

    CUndoListBox* GetList() const { return m_list; }
    QString GetCountText() const;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    CUndoListBox* m_list = nullptr;
    QLabel* m_count = nullptr;
    bool m_undo = true;
};
