#pragma once
// CUndoListBox: the list of commands an undo (or a redo) would take back
// (or repeat), most recent first, in the drop-down under the Undo and Redo
// buttons. Every entry from the top down to the caret is drawn selected;
// whenever the caret moves the list tells its parent (IUndoListOwner) so
// that the count line follows. While dropped down the caret follows the
// pointer over the rows, and the list holds the keyboard, whichever window
// the keys are sent to: Up, Down, Page Up, Page Down, Home and End move the
// caret, other keys do nothing (no shortcut of the program fires). It
// answers 1 when the left button is released over it or Enter is pressed
// (the owner then performs caret + 1 steps) and 0 when Escape, Alt, a press
// outside it, the loss of the focus or a change of the document (its rows
// would be stale) dismisses it; either way the parent is hidden. Readers of
// the screen see a list whose rows are its items, those down to the caret
// selected.
#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class CCommandManager;
class CScopedSignalListener;

// The drop-down window holding the list.
class IUndoListOwner {
public:
    virtual ~IUndoListOwner() = default;
    // The caret moved to this entry (-1: none).
    virtual void SetCountText(int caret) = 0;
};

class QKeyEvent;

class CUndoListBox : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CUndoListBox(QWidget* parent = nullptr);
    ~CUndoListBox() override;

    // The commands an undo (undo) or a redo would revert or repeat, the
    // next one first, named by LoadCommandName; the caret on entry 0.
    void Fill(bool undo, const CCommandManager& manager);
    // The same from the stage editor's command manager.
    void Fill(bool undo);

    int GetCount() const { return static_cast<int>(m_texts.size()); }
    QString GetText(int index) const { return m_texts.value(index); }
    int GetCaretIndex() const { return m_caret; }
    // Moves the caret (clamped to the entries) and tells the parent.
    void SetCaretIndex(int index);
    int GetItemHeight() const;
    // The entry's rectangle in viewport coordinates, scrolled.
    QRect GetItemRect(int index) const;
    // The entry under a viewport point, or -1.
    int ItemFromPoint(const QPoint& point) const;

    // Starts the drop-down state; done receives 1 or 0 once it ends.
    void BeginDropDown(std::function<void(int result)> done);
    // Runs the drop-down state until it ends and returns its answer.
    int RunDropDownLoop();
    bool IsDroppedDown() const { return m_dropped; }
    // Ends the drop-down state without a pick (answer 0).
    void CancelDropDown() { EndDropDown(0); }
    // The caret moved by a key while dropped down (Up, Down, Page Up, Page
    // Down, Home, End); false for any other key.
    bool MoveCaretByKey(int key);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnSelChange();
    void TrackTo(int y);
    void UpdateScrollBar();
    void EndDropDown(int result);
    bool IsInside(const QPoint& globalPoint) const;
    // What the list does with a key while dropped down: true when the key
    // was its (every key is, while it is dropped down).
    bool OnDropDownKey(QKeyEvent* key);
    // Tells readers of the screen that the rows or the caret changed.
    void TellRowsChanged();
    void TellCaretMoved();

    QStringList m_texts;
    int m_caret = -1;
    int m_lastCaret = -1;
    bool m_tracking = false;
    // The rows the held button scrolls by each tick (-1 up, 1 down).
    int m_scrollDirection = 0;
    QBasicTimer m_scrollTimer;
    bool m_dropped = false;
    std::function<void(int)> m_done;
    // A change of the document ends the drop-down.
    std::vector<std::unique_ptr<CScopedSignalListener>> m_documentListeners;
};
