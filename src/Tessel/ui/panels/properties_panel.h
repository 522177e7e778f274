#pragma once
// CPropertiesPanelWnd: the tabbed panel of the dock bar "Output". Its
// outer tabs "Movie", "Scene", "Object" and "Tool" each hold a tab control
// of pages; "Output" holds the Output view. Which pages show follows the
// five notifications through CPropertiesModes; the notifications only
// queue the switch, which runs when the event loop gets to it.
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>

#include "Tessel/core/signals/signals.h"
#include "Tessel/ui/core/properties_modes.h"
#include "Tessel/ui/panels/sizing_bar.h"

class COutputView;
class CPageTabCtrl;
class IMoviePageWindows;

// What the panel asks of a page besides being a widget.
class IPropertyPanelPage {
public:
    virtual ~IPropertyPanelPage() = default;
    // Reads the page's values again from the model.
    virtual void ReloadPage() = 0;
    // The actions pages: the instance whose actions to show (null: the
    // current scene's).
    virtual void SetPageObject(const void*) {}
    // The shape tool page: the tool it shows.
    virtual void SetPageTool(int) {}
    // The movie page: refills its Sound list only.
    virtual void RefreshSoundList() {}
};

// Makes a page's window as a child of its container; the widget must also
// be an IPropertyPanelPage.
using PropertyPageFactory = std::function<QWidget*(QWidget* container)>;
// Registers the factory of pages made from a template id (pages without a
// factory are left out of the panel).
// Process-wide: the pages register from their own folder, above the panels,
// which cannot name them; the panel finds them by template id.
void RegisterPropertyPageFactory(int templateId, PropertyPageFactory factory);
void UnregisterPropertyPageFactories();

class CPropertiesPanelWnd : public CTabPanelWnd, public IPropertiesView {
    Q_OBJECT
public:
    explicit CPropertiesPanelWnd(QWidget* parent = nullptr);
    ~CPropertiesPanelWnd() override;

    COutputView* GetOutputView() const { return m_output; }
    CPageTabCtrl* GetOuterTabs() const { return m_outer; }
    CPageTabCtrl* GetContainer(int tab) const { return m_inner[static_cast<std::size_t>(tab)]; }
    CPropertiesModes& GetModes() { return *m_modes; }
    // The document and stage editor as the panel reads them; the program
    // installs its own, tests a fake. Without one nothing is selected.
    void SetContext(IPropertiesContext* context);
    // The page's window, null until first shown or without a factory.
    QWidget* GetPageWindow(int page) const { return m_pages[static_cast<std::size_t>(page)]; }
    void RecalcLayout() override;

    // The notification handlers (the listeners call them).
    void OnMoviePropSet();
    void OnScenePropSet();
    void OnBkScenePropSet();
    void OnToolPropSet(int toolId);
    void OnSelect();

private:
    class CNoContext;
    void PostSwitch();
    // Runs a notification's handler and posts one switch per mode it queued.
    void Notify(const std::function<void(CPropertiesModes&)>& handler);
    QWidget* PageWindow(int page);
    IPropertyPanelPage* Page(int page) const;
public:
    // IPropertiesView.
    void RebuildContainer(int container, const std::vector<int>& pages, int select,
                          const std::vector<int>& noReload) override;
    void ClearContainer(int container) override;
    void ReloadPage(int page) override;
    void SetPageObject(int page, const void* instance) override;
    void SetPageTool(int page, int tool) override;
    void SelectOuterTab(int tab) override;
    void EnableOuterTab(int tab, bool enable) override;
    void RepaintOuterTabs() override;

private:
    std::unique_ptr<CNoContext> m_noContext;
    IPropertiesContext* m_context;
    std::unique_ptr<CPropertiesModes> m_modes;
    CPageTabCtrl* m_outer;
    std::array<CPageTabCtrl*, 4> m_inner{};
    std::array<QWidget*, kPageCount> m_pages{};
    COutputView* m_output;
    std::vector<std::unique_ptr<CScopedSignalListener>> m_listeners;
    // How the movie and scene commands reach the pages shown here.
    std::unique_ptr<IMoviePageWindows> m_pageWindows;
};
