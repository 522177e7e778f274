#pragma once
// The TimeLine panel (CEffectBar) holding the timeline window, and the
// effect tool bar (CEffectToolBar): Add Effect with its menu of installed
// effects, Remove, Config... (Info... on sound rows), Copy Effects, Move up
// and Move down.

#include <QMenu>
#include <QWidget>

#include <functional>
#include <memory>

#include "Tessel/ui/panels/sizing_bar.h"
#include "Tessel/ui/timeline/add_effect.h"

class CEffectWnd;
class QPushButton;
class QToolButton;

class CEffectBar : public CPanelCtrlBar {
    Q_OBJECT
public:
    static constexpr int kId = 59434;
    // The single bar, made on the first call (with the parent given then).
    static CEffectBar* GetInstance(QWidget* parent = nullptr);
    // The bar when it has been made; null before.
    static CEffectBar* Find();
    // Forgets the bar (its owner deletes it).
    static void ReleaseInstance();

    CEffectWnd* GetTimeline() const { return m_timeline; }
    // Shows the bar and expands it when collapsed.
    void ShowBar();

private:
    explicit CEffectBar(QWidget* parent);
    CEffectWnd* m_timeline;
};

class CEffectToolBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kId = 59437;
    // The single tool bar, made on the first call.
    static CEffectToolBar* GetToolBarPanel(QWidget* parent = nullptr);
    static CEffectToolBar* Find();
    static void ReleaseInstance();

    // The windows Add Effect works with; the timeline its buttons act on.
    void SetHost(IAddEffectHost* host) { m_host = host; }
    IAddEffectHost* GetHost() const { return m_host; }
    void SetTimeline(CEffectWnd* timeline) { m_timeline = timeline; }
    // "Copy Effects" of the design canvas, and its pressed state.
    std::function<void()> copyEffects;
    std::function<bool()> copyEffectsPressed;

    // The buttons' enabling and texts from the timeline's state.
    void UpdateButtons();
    QMenu* GetAddEffectMenu() const { return m_menu.get(); }
    // Builds the Add Effect menu from the installed effects.
    void BuildMenu(const std::vector<CEffectList::Entry*>& entries);
    QPushButton* Button(int id) const;

    void OnSelectEffectRange(int command);
    void OnSelectEffect();
    void OnConfig();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend bool RegisterTimelineInstallables();
    explicit CEffectToolBar(QWidget* parent);

    IAddEffectHost* m_host = nullptr;
    CEffectWnd* m_timeline = nullptr;
    std::unique_ptr<QMenu> m_menu;
    std::vector<CEffectList::Entry*> m_entries;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_config = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
};
