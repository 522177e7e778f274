#pragma once
// The main window's docking panels: CSizingControlBar, a dock widget that
// keeps its own size per docking state, collapses to a strip along the edge
// that faces the view (a click on the strip's arrow collapses or expands
// the bar, and every bar of a shared row with it), floats and docks by a
// double click or by dragging its floating caption, and keeps its sizes in
// the profile. CPanelCtrlBar fills it with a CDockPanel that stacks
// CTabPanelWnd panels. The rules themselves are in panel_layout.h.
#include <QDockWidget>
#include <QPoint>
#include <QWidget>

#include <string>
#include <vector>

#include "Tessel/ui/core/panel_layout.h"

class QMainWindow;
class CSizingBarFrame;
class CFloatCaption;

class CSizingControlBar : public QDockWidget {
    Q_OBJECT
public:
    // id: the control id that names the bar's profile section.
    CSizingControlBar(const QString& title, QWidget* parent, int id);
    ~CSizingControlBar() override;

    int GetId() const { return m_state.id; }
    CSizingBarState& GetState() { return m_state; }
    const CSizingBarState& GetState() const { return m_state; }
    bool IsCollapsed() const { return m_state.collapsed; }
    // The content below the strip (the dock widget's own widget is the frame
    // that draws the strip).
    void SetContent(QWidget* content);
    QWidget* GetContent() const { return m_content; }
    // A margin around the content while floating.
    void SetFloatingMargin(int margin) { m_floatingMargin = margin; }

    // Collapses or expands without the minimum expanded thickness, then
    // lays the frame out again.
    void ToggleCollapse();
    // The arrow's click: this bar and, when it toggled, every other bar of
    // its row.
    void OnCollapseClick();
    // Raises the thickness to the minimum expanded thickness when below it.
    void EnsureExpandedMinimum();
    // Dragging an edge (the main window's separator or the collapse strip):
    // the edge tracker's limits apply on every move; the end raises the
    // bar to its expanded minimum and derives collapsed from the thickness.
    void StartTracking(int edge, const QPoint& screen);
    void TrackTo(const QPoint& screen);
    void StopTracking();
    bool IsTracking() const { return m_tracker.IsTracking(); }
    // The edge that faces the view.
    int GetThicknessEdge() const;
    // Applies the docked size to the main window's dock layout.
    void ApplyDockedSize();
    // Shows the docked bar this thick without changing the size it keeps
    // (and comes back to when there is room again).
    void FitThickness(int thickness);
    // Gives the docked panels of the main window thicknesses that leave the
    // view the larger share of the window.
    static void FitAroundView(QMainWindow* frame);
    // The bars docked in the same area (this one included), in row order.
    std::vector<CSizingControlBar*> GetRowBars() const;
    bool IsInSharedRow() const { return GetRowBars().size() > 1; }
    // The strip and its button in the frame's coordinates (empty while
    // floating or not collapsible).
    QRect GetCollapseStripRect() const;
    QRect GetCollapseButtonRect() const;

    virtual void LoadSizes(const std::string& prefix);
    virtual void SaveSizes(const std::string& prefix);
    // Every bar that exists, in creation order.
    static const std::vector<CSizingControlBar*>& GetRegistry();
    static void LoadAllBarSizes(const std::string& prefix);
    static void SaveAllBarSizes(const std::string& prefix);

    // The floating drag: starts at a screen point, follows the pointer,
    // ends with a drop (dock or float) or a cancel.
    void StartDrag(const QPoint& screen);
    void MoveDrag(const QPoint& screen);
    void DragKey(Qt::Key key, bool pressed);
    void EndDrag(const QPoint& screen);
    void CancelDrag();
    bool IsDragging() const { return m_dragging; }
    // The dock areas' rectangles (screen) as drop targets.
    std::vector<CDockTarget> GetDockTargets() const;
    // Docks at a side id, or floats at a screen point.
    void DockAt(int side);
    void FloatAt(const QPoint& screen);
    // Double click: floats a docked bar, docks a floating one where it was.
    void ToggleDocking();

signals:
    void collapseChanged(bool collapsed);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    QMainWindow* MainWindow() const;

private:
    // Takes the size the bar is shown at as the one it keeps, unless the
    // view's share made it thinner.
    void KeepShownSize();
    // Sizes of the row after a negotiation or a drag, given to the dock layout.
    void ApplyRowSizes(const std::vector<CSizingControlBar*>& row);
    void NegotiateRow();
    // The view has its 4 pixels and the bars across it their thickness.
    bool ViewKeepsItsRoom() const;
    void UpdateRowFrames();
    friend class CSizingBarFrame;
    void OnLocationChanged();
    void OnTopLevelChanged(bool floating);
    void UpdateTitleBar();

    CSizingBarState m_state;
    CEdgeTracker m_tracker;
    std::vector<CSizingControlBar*> m_trackRow;
    CSizingBarFrame* m_frame = nullptr;
    QWidget* m_content = nullptr;
    CFloatCaption* m_caption = nullptr;
    QWidget* m_emptyTitle = nullptr;
    int m_lastDockSide = kDockLeft;
    int m_floatingMargin = 0;
    // The thickness the view's share holds the bar at (-1: none).
    int m_fitThickness = -1;
    bool m_applying = false;
    // The floating drag.
    bool m_dragging = false;
    bool m_flip = false;
    bool m_forceFrame = false;
    QPoint m_dragStart;
    QPoint m_dragOrigin;
};

// A panel window: an optional title bar over its content; a click on the
// title extends or collapses it in its dock panel.
class CDockPanel;
class CTabPanelWnd : public QWidget {
    Q_OBJECT
public:
    explicit CTabPanelWnd(QWidget* parent = nullptr);
    CTabPanelState& GetPanelState() { return m_state; }
    void ShowTitle(bool show);
    bool IsTitleShown() const { return m_state.showTitle; }
    void SetTitleText(const QString& text);
    QWidget* GetTitleBar() const { return m_title; }
    // The client area below the title (all of it without a title).
    QRect GetContentRect() const;
    void SetPanelSize(int cx, int cy) { m_state.size = {cx, cy}; }
    void SavePanelState(const std::string& prefix, int id) const;
    void LoadPanelState(const std::string& prefix, int id);
    CTabPanelWnd* GetPreviousPanel() const;
    // Lays out the title and clamps the size; derived panels then place
    // their children in GetContentRect.
    virtual void RecalcLayout();
    void SetDockPanel(CDockPanel* panel) { m_dockPanel = panel; }
    CDockPanel* GetDockPanel() const { return m_dockPanel; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CTabPanelState m_state;
    QWidget* m_title = nullptr;
    CDockPanel* m_dockPanel = nullptr;
};

// Stacks the panels of a panel bar from top to bottom.
class CDockPanel : public QWidget, public IPanelBarHost {
    Q_OBJECT
public:
    explicit CDockPanel(CSizingControlBar* bar);
    void AddPanel(CTabPanelWnd* panel);
    const std::vector<CTabPanelWnd*>& GetPanels() const { return m_panels; }
    void SetPanelExtend(CTabPanelWnd* panel, bool extend);
    void RecalcLayout();
    CDockPanelLayout& GetLayout() { return m_layout; }

    // IPanelBarHost.
    bool IsCollapsed() const override { return m_bar->IsCollapsed(); }
    bool IsHorzDocked() const override { return m_bar->GetState().IsHorzDocked(); }
    bool IsVertDocked() const override { return m_bar->GetState().IsVertDocked(); }
    int GetHorzThickness() const override { return m_bar->GetState().horz.cy; }
    void SetHorzThickness(int thickness) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CSizingControlBar* m_bar;
    CDockPanelLayout m_layout;
    std::vector<CTabPanelWnd*> m_panels;
};

// A sizing bar whose content is a dock panel.
class CPanelCtrlBar : public CSizingControlBar {
    Q_OBJECT
public:
    CPanelCtrlBar(const QString& title, QWidget* parent, int id);
    CDockPanel* GetDockPanel() const { return m_dockPanel; }
    // Puts one panel with its title off into the dock panel: the pattern of
    // every bar of the main window.
    void AddSinglePanel(CTabPanelWnd* panel);

private:
    CDockPanel* m_dockPanel;
};
