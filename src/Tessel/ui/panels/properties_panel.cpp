/*
 * Builds the two-level tab panel and fills its inner tabs with pages made on demand by registered
 * factories. Signals about the movie, scene, tool or selection go to CPropertiesModes, which
 * queues page switches; the panel posts a call for each new entry, so the page work runs from the
 * event loop and not inside the signal. Page windows are cached once made and move in and out of
 * the tabs without being destroyed. A context supplies the facts about the selection, with an
 * empty one standing in until SetContext provides another.
 */
#include "Tessel/ui/panels/properties_panel.h"

#include <QMetaObject>
#include <QResizeEvent>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "Tessel/core/signals/stand_ins.h"
#include "Tessel/editing/commands/movie_page_commands.h"
#include "Tessel/ui/controls/tab_ctrl_ex.h"
#include "Tessel/ui/panels/output_pane.h"
#include "platform/string_table.h"

namespace {

std::map<int, PropertyPageFactory>& Factories() {
    // A local static is built on first use, so factories can be registered from static
    // initialisers in other source files, whatever order those run in.
    static std::map<int, PropertyPageFactory> factories;
    return factories;
}

QString StringId(unsigned id) { return QString::fromStdString(LoadStringId(id)); }

constexpr unsigned kOuterTabStyle = kTabStyleSqueeze | kTabStyleNoPageFrame | kTabStyleSkinned | kTabStyleSkinVariant;
constexpr unsigned kInnerTabStyle = kTabStyleSqueeze | kTabStyleNoPageFrame | kTabStyleSkinned;

// Each page of the panel waits for the factory of its template.
template <int Page>
bool IsPageStandIn() {
    const auto found = Factories().find(GetPropertiesPageInfo(Page).templateId);
    return found == Factories().end() || !found->second;
}

template <int... Pages>
bool RegisterPages(std::integer_sequence<int, Pages...>) {
    static constexpr const char* kNames[] = {
        "movie properties", "flip album",   "scene properties",     "scene auxiliary scenes",
        "scene actions",    "auxiliary scene properties", "object general", "line",
        "fill",             "text format",  "component parameters", "colour transform",
        "object actions",   "shape tool",   "text tool",
    };
    // The names are picked by page number, so their order must follow the page constants; this
    // check catches a wrong count but not a wrong order.
    static_assert(std::size(kNames) == kPageCount);
    // Static, so that the c_str() pointers handed to RegisterInstallable stay valid after this
    // function returns.
    static const std::string names[] = {
        ("RegisterPropertyPageFactory(" + std::to_string(GetPropertiesPageInfo(Pages).templateId) + ", " +
         kNames[Pages] + ")")...};
    return (RegisterInstallable(names[Pages].c_str(), &IsPageStandIn<Pages>) && ...);
}
[[maybe_unused]] const bool g_pagesRegistered = RegisterPages(std::make_integer_sequence<int, kPageCount>());

}  // namespace

void RegisterPropertyPageFactory(int templateId, PropertyPageFactory factory) {
    // Registering a template again replaces its factory, but a panel that has already made the
    // page keeps the window it has.
    Factories()[templateId] = std::move(factory);
}

void UnregisterPropertyPageFactories() { Factories().clear(); }

namespace {

// The pages the commands refresh, when they are shown.
class CPanelPageWindows : public IMoviePageWindows {
public:
    explicit CPanelPageWindows(CPropertiesPanelWnd& panel) : m_panel(panel) {}
    void RefreshMoviePage() override { Reload(kPageMovieProperties); }
    void RefreshMovieSoundList() override {
        if (IPropertyPanelPage* page = Shown(kPageMovieProperties)) page->RefreshSoundList();
    }
    void RefreshAlbumPage() override { Reload(kPageFlipAlbum); }
    void RefreshAuxScenePage() override { Reload(kPageSceneAuxiliary); }

private:
    // Hidden pages are passed over: RebuildContainer reloads a page when it puts it back on a tab,
    // unless the caller lists it in noReload.
    IPropertyPanelPage* Shown(int page) const {
        QWidget* window = m_panel.GetPageWindow(page);
        return window && window->isVisible() ? dynamic_cast<IPropertyPanelPage*>(window) : nullptr;
    }
    void Reload(int page) {
        if (IPropertyPanelPage* shown = Shown(page)) shown->ReloadPage();
    }
    CPropertiesPanelWnd& m_panel;
};

}  // namespace

// Answers as if nothing were selected, so m_context is never null and CPropertiesModes can be
// given a reference from the start.
class CPropertiesPanelWnd::CNoContext : public IPropertiesContext {
public:
    bool HasTemplateDescriptor() const override { return false; }
    int GetSelectionCount() const override { return 0; }
    const void* GetFirstSelectedInstance() const override { return nullptr; }
    int GetTypeCode(const void*) const override { return 0; }
    bool ShapeHasLine(const void*) const override { return false; }
    bool ShapeHasFill(const void*) const override { return false; }
    void SetTool(int, bool) override {}
};

CPropertiesPanelWnd::CPropertiesPanelWnd(QWidget* parent)
    : CTabPanelWnd(parent), m_noContext(std::make_unique<CNoContext>()), m_context(m_noContext.get()) {
    setObjectName(QStringLiteral("CPropertiesPanelWnd"));
    m_modes = std::make_unique<CPropertiesModes>(*m_context, *this);
    // The outer tabs along the bottom, each container's pages along its top.
    m_outer = new CPageTabCtrl(this, 1001, kTabPlacementBottom, kOuterTabStyle);
    m_outer->SetMargins(5, 5);
    const unsigned titles[] = {532, 533, 534, 535};
    const char* fallback[] = {"Movie", "Scene", "Object", "Tool"};
    for (int i = 0; i < 4; ++i) {
        auto* inner = new CPageTabCtrl(m_outer, 1100 + i, kTabPlacementTop, kInnerTabStyle);
        inner->SetMargins(5, 5);
        m_inner[static_cast<std::size_t>(i)] = inner;
        QString title = StringId(titles[i]);
        m_outer->AddPage(title.isEmpty() ? tr(fallback[i]) : title, inner);
    }
    m_outer->EnableItem(kTabObject, false);
    m_outer->EnableItem(kTabTool, false);
    m_output = new COutputView(m_outer);
    // Added after the four containers, which puts it at index 4; the order of the AddPage calls
    // has to agree with the kTab constants used to select and enable tabs.
    m_outer->AddPage(tr("Output"), m_output);
    connect(m_output, &COutputView::printed, this, [this] { m_outer->SetCurSel(kTabOutput, true); });

    auto listen = [this](const char* name, std::function<void(int)> handler) {
        m_listeners.push_back(std::make_unique<CScopedSignalListener>(
            name, [handler = std::move(handler)](std::intptr_t argument) { handler(static_cast<int>(argument)); }));
    };
    listen("MoviePropSet", [this](int) { OnMoviePropSet(); });
    listen("ScenePropSet", [this](int) { OnScenePropSet(); });
    listen("BkScenePropSet", [this](int) { OnBkScenePropSet(); });
    listen("ToolPropSet", [this](int tool) { OnToolPropSet(tool); });
    listen("Select", [this](int) { OnSelect(); });
    m_pageWindows = std::make_unique<CPanelPageWindows>(*this);
    SetMoviePageWindows(m_pageWindows.get());
}

CPropertiesPanelWnd::~CPropertiesPanelWnd() {
    // The page windows are registered globally, so they are withdrawn only if they are still this
    // panel's; another panel may have put its own in place since.
    if (&GetMoviePageWindows() == m_pageWindows.get()) SetMoviePageWindows(nullptr);
    // Dropped first, so that no signal calls a handler while the other members are being
    // destroyed.
    m_listeners.clear();
}

void CPropertiesPanelWnd::SetContext(IPropertiesContext* context) {
    // Null brings back the empty context. CPropertiesModes works on the context it was built with,
    // so a change needs a new object, and switches still pending in the old one go with it.
    m_context = context ? context : m_noContext.get();
    auto modes = std::make_unique<CPropertiesModes>(*m_context, *this);
    m_modes = std::move(modes);
}

void CPropertiesPanelWnd::RecalcLayout() {
    CTabPanelWnd::RecalcLayout();
    m_outer->setGeometry(GetContentRect());
}

// Each notification queues its switch; the page work runs later, one
// queued switch per posted call, in the order the notifications came.
void CPropertiesPanelWnd::PostSwitch() {
    // The lambda reads m_modes when it runs, so after SetContext it reaches the new object. With
    // the panel as the receiver, Qt discards calls still posted when the panel is destroyed.
    QMetaObject::invokeMethod(this, [this] { m_modes->RunNext(); }, Qt::QueuedConnection);
}

void CPropertiesPanelWnd::Notify(const std::function<void(CPropertiesModes&)>& handler) {
    // Posting by the growth of the queue keeps calls and entries matched: if it goes from 2 to 4,
    // two calls are posted, and if the handler queues nothing, none is.
    std::size_t before = m_modes->GetPending().size();
    // A handler may queue more than one switch (a tool announced on the way).
    handler(*m_modes);
    for (std::size_t i = before; i < m_modes->GetPending().size(); ++i) PostSwitch();
}

void CPropertiesPanelWnd::OnMoviePropSet() { Notify([](CPropertiesModes& modes) { modes.OnMoviePropSet(); }); }

void CPropertiesPanelWnd::OnScenePropSet() { Notify([](CPropertiesModes& modes) { modes.OnScenePropSet(); }); }

void CPropertiesPanelWnd::OnBkScenePropSet() { Notify([](CPropertiesModes& modes) { modes.OnBkScenePropSet(); }); }

void CPropertiesPanelWnd::OnToolPropSet(int toolId) {
    Notify([toolId](CPropertiesModes& modes) { modes.OnToolPropSet(toolId); });
}

void CPropertiesPanelWnd::OnSelect() { Notify([](CPropertiesModes& modes) { modes.OnSelect(); }); }

QWidget* CPropertiesPanelWnd::PageWindow(int page) {
    // A reference into the cache, so the assignments below store the new window. A slot left null
    // is tried again on the next call, which lets a factory registered later still supply its
    // page.
    QWidget*& window = m_pages[static_cast<std::size_t>(page)];
    if (window) return window;
    const CPropertiesPageInfo& info = GetPropertiesPageInfo(page);
    auto found = Factories().find(info.templateId);
    if (found == Factories().end() || !found->second) return nullptr;
    window = found->second(GetContainer(info.container));
    // A window without the page interface is refused, so a non-null result here means that Page()
    // for the same number is non-null too.
    if (window && !dynamic_cast<IPropertyPanelPage*>(window)) {
        delete window;
        window = nullptr;
    }
    return window;
}

// Looks in the cache without creating anything; a page not made yet gives null, and callers then
// skip it.
IPropertyPanelPage* CPropertiesPanelWnd::Page(int page) const {
    return dynamic_cast<IPropertyPanelPage*>(m_pages[static_cast<std::size_t>(page)]);
}

void CPropertiesPanelWnd::ClearContainer(int container) {
    CPageTabCtrl* tabs = GetContainer(container);
    // Taking a page off only hides it; its window is reused.
    while (tabs->GetItemCount() > 0) tabs->DeleteItem(0, false);
}

void CPropertiesPanelWnd::RebuildContainer(int container, const std::vector<int>& pages, int select,
                                           const std::vector<int>& noReload) {
    ClearContainer(container);
    CPageTabCtrl* tabs = GetContainer(container);
    // select counts positions in pages, while wanted is a tab index, and the two part where a page
    // has no window. With three pages, select 2 and the middle one missing, the third page becomes
    // tab 1 and wanted is 1. If the selected page itself is missing, wanted stays -1 and the first
    // tab is chosen.
    int wanted = -1, index = 0;
    for (int page : pages) {
        QWidget* window = PageWindow(page);
        if (!window) {
            ++index;
            continue;
        }
        // Reloaded before it is added, so the page holds current values when its tab appears;
        // pages in noReload keep what they show.
        if (std::find(noReload.begin(), noReload.end(), page) == noReload.end()) Page(page)->ReloadPage();
        tabs->AddPage(StringId(static_cast<unsigned>(GetPropertiesPageInfo(page).titleId)), window);
        if (index == select) wanted = tabs->GetItemCount() - 1;
        ++index;
    }
    if (tabs->GetItemCount() > 0) tabs->SetCurSel(wanted >= 0 ? wanted : 0, true);
}

void CPropertiesPanelWnd::ReloadPage(int page) {
    if (IPropertyPanelPage* window = Page(page)) window->ReloadPage();
}

void CPropertiesPanelWnd::SetPageObject(int page, const void* instance) {
    if (IPropertyPanelPage* window = Page(page)) window->SetPageObject(instance);
}

void CPropertiesPanelWnd::SetPageTool(int page, int tool) {
    // Unlike ReloadPage and SetPageObject, this creates the page if need be, so a tool chosen
    // before the page was first shown still reaches it.
    if (IPropertyPanelPage* window = PageWindow(page) ? Page(page) : nullptr) window->SetPageTool(tool);
}

void CPropertiesPanelWnd::SelectOuterTab(int tab) { m_outer->SetCurSel(tab, true); }

void CPropertiesPanelWnd::EnableOuterTab(int tab, bool enable) { m_outer->EnableItem(tab, enable); }

void CPropertiesPanelWnd::RepaintOuterTabs() { m_outer->update(); }
