#pragma once
// CDesignWnd: the design canvas, the one window in which the stage is drawn
// and edited. Its viewport shows the stage editor's composed image (no
// buffer of its own) and hands mouse, keys, cursor and focus to the current
// tool; the window itself scrolls by bar, wheel and arrow keys, nudges the
// selection, drags guide lines, shows hover tips and the context menu,
// takes dropped files and runs the canvas commands. Its two scroll bars are
// the view's bars 3 (vertical) and 4 (horizontal); the rulers sit in the
// viewport margins and the design option bar beside the horizontal bar.
#include <QAbstractScrollArea>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include <map>
#include <optional>

#include "Tessel/canvas/canvas_commands.h"
#include "Tessel/canvas/guide_trackers.h"
#include "Tessel/core/signals/signals.h"
#include "Tessel/editor/design_rules.h"
#include "Tessel/editor/stage_window.h"

class QAction;
class QMenu;
class CDlgDesignOption;
class CRuleWnd;
class CTextTool;

class CDesignWnd : public QAbstractScrollArea, public IStageWindow, public IGuideTarget {
    Q_OBJECT
public:
    explicit CDesignWnd(QWidget* parent = nullptr);
    ~CDesignWnd() override;
    // The program's canvas; null before it is made.
    static CDesignWnd* GetInstance();

    // After a new or loaded document: binds the stage editor to the window,
    // gives it the canvas size and shows the stage centred at 100 %.
    void ResetView();
    bool IsViewBound() const { return m_viewBound; }
    // While a template builds a document the work area is filled first.
    void SetTemplateBuild(bool building) { m_templateBuild = building; }

    // A scroll-bar request (kScrollLineUp .. kScrollEnd) on a bar.
    void OnScroll(bool vertical, int code, int thumb = 0);
    CNudgeAccelerator& GetNudgeAccelerator() { return m_nudge; }
    CCopyEffects& GetCopyEffects() { return m_copyEffects; }
    CRuleWnd* GetRuleWnd() const { return m_rulers; }
    CDlgDesignOption* GetOptionBar() const { return m_optionBar; }
    CGuideMover& GetGuideMover() { return m_guideMover; }
    // Rulers shown (View > Rulers): the viewport moves in by their thickness.
    void SetRulersShown(bool shown);
    // The image painted for the stage: the editor's canvas memory itself,
    // wrapped again only when that memory or its size changes.
    const QImage& GetCanvasImage() const { return m_canvasImage; }
    // The text tool when it is current and edits a text in place; null
    // otherwise. Edit > Copy, Cut, Paste and Delete go to its editor then.
    CTextTool* GetEditingTextTool() const;

    // The canvas commands (accelerator table 300, menus 300 and 365): true
    // when the id is the canvas's and it ran.
    bool OnCommand(int id);
    // Whether the id is a canvas command, and its state.
    bool UpdateCommand(int id, bool& enabled, bool& checked) const;
    // The action of a canvas command id (null for others).
    QAction* GetAction(int id) const;
    // The context menu the next right click shows: 365 while text is edited,
    // 300 otherwise; filled from the frame's actions where it has them.
    using ActionLookup = std::function<QAction*(int id)>;
    void SetActionLookup(ActionLookup lookup) { m_lookup = std::move(lookup); }
    QMenu* BuildContextMenu(bool editingText);
    // The id of the last context menu shown (0 before any).
    int GetLastMenuId() const { return m_lastMenuId; }
    bool IsMenuAllowed() const { return m_menuFlag; }
    // The hover tip's current text (empty when none).
    const QString& GetTipText() const { return m_tipText; }
    const QRect& GetTipRect() const { return m_tipRect; }
    // The guide line being dragged (client pixels).
    std::optional<int> GetGuideLine() const { return m_guideLine; }

    // IStageWindow.
    bool CaptureMouse() override { return true; }
    void ReleaseMouse() override {}
    void OnTrackRect(int message, const CPixelRect& rect) override;
    bool HasFocus() const override { return hasFocus(); }
    IStagePainter* BeginPaint() override;
    IStagePainter* BeginPaintArea(const CPixelRect& area) override;
    void EndPaint(IStagePainter* painter) override;
    bool GetScrollBar(bool vertical, CScrollBarInfo& info) override;
    void SetScrollBar(bool vertical, const CScrollBarInfo& info, bool redraw) override;
    void SetCursor(CCursorHandle cursor) override;
    void StartCaretTimer(std::function<void()> tick) override;
    void StopCaretTimer() override;
    // IGuideTarget.
    int GetClientWidth() const override;
    int GetClientHeight() const override;
    void ShowGuideLine(std::optional<int> position, bool horizontal) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // While the text tool edits: compositions and commits of input methods,
    // and where their window goes.
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void CreateActions();
    void UpdateCursor(const QPoint& point);
    void UpdateHoverTip(const QPoint& point);
    std::optional<CGuideHit> HitGuide(const QPoint& point) const;
    void StartTracker(CMouseTracker* tracker, const QPoint& point);
    void Nudge(int key, int repeat);
    CTool* CurrentTool() const;
    bool IsTextEditing() const;
    // The text tool when it is current and edits in place; null otherwise.
    CTextTool* EditingTextTool() const;
    bool OnTextToolKey(CTextTool& tool, QKeyEvent* event);
    void OnSelectSignal();

    bool m_templateBuild = false;
    bool m_viewBound = false;
    // Bound while hidden: the first sizes shown centre the stage again.
    bool m_centrePending = false;
    bool m_menuFlag = false;
    bool m_settingBars = false;
    int m_lastMenuId = 0;
    CRuleWnd* m_rulers = nullptr;
    CDlgDesignOption* m_optionBar = nullptr;
    CGuideMover m_guideMover;
    CMouseTracker* m_tracker = nullptr;
    CNudgeAccelerator m_nudge;
    CCopyEffects m_copyEffects;
    CScopedSignalListener m_selectListener;
    const void* m_hoveredElement = nullptr;
    QString m_tipText;
    QRect m_tipRect;
    std::optional<int> m_guideLine;
    bool m_guideLineHorizontal = false;
    class QtPainter;
    QtPainter* m_painter = nullptr;
    QImage m_canvasImage;
    QTimer* m_caretTimer = nullptr;
    std::function<void()> m_caretTick;
    std::map<int, QAction*> m_actions;
    ActionLookup m_lookup;
};
