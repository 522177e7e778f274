/*
 * Builds the panel that holds the timeline window and the tool bar whose buttons act on it. Each
 * is a single instance kept in a file-level pointer, filled on first request and only cleared on
 * release. The tool bar edits nothing itself: a click goes to the timeline window, to the
 * copyEffects callback, or through the host to the functions of add_effect.h. Host, timeline and
 * callbacks are set from outside, so the handlers test for them first. BuildMenu has to run before
 * Add Effect can open a menu, and UpdateButtons has to be called again after a selection change,
 * since nothing here listens for one.
 */
#include "Tessel/ui/timeline/effect_bar.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPushButton>

#include "Tessel/core/signals/stand_ins.h"
#include "Tessel/ui/shell/menu_style.h"
#include "Tessel/ui/timeline/effect_btn.h"
#include "Tessel/ui/timeline/effect_icons.h"
#include "Tessel/ui/timeline/effect_wnd.h"

namespace {
CEffectBar* g_bar = nullptr;
CEffectToolBar* g_toolBar = nullptr;
}  // namespace

CEffectBar* CEffectBar::GetInstance(QWidget* parent) {
    if (!g_bar) g_bar = new CEffectBar(parent);
    return g_bar;
}

CEffectBar* CEffectBar::Find() { return g_bar; }

// Deletes nothing. Find returns null from here on and the next GetInstance would build a second
// bar, so this belongs with the deletion of the old one.
void CEffectBar::ReleaseInstance() { g_bar = nullptr; }

CEffectBar::CEffectBar(QWidget* parent) : CPanelCtrlBar(tr("TimeLine"), parent, kId) {
    setObjectName(QStringLiteral("CEffectBar"));
    m_timeline = new CEffectWnd;
    m_timeline->setMinimumSize(200, 60);
    AddSinglePanel(m_timeline);
    // Focus given to the panel lands in the timeline window, whose key handler serves Delete,
    // Copy, Cut and Paste.
    setFocusProxy(m_timeline);
}

void CEffectBar::ShowBar() {
    if (!isVisible()) show();
    if (IsCollapsed()) ToggleCollapse();
}

CEffectToolBar* CEffectToolBar::GetToolBarPanel(QWidget* parent) {
    if (!g_toolBar) g_toolBar = new CEffectToolBar(parent);
    return g_toolBar;
}

CEffectToolBar* CEffectToolBar::Find() { return g_toolBar; }

// The dialogs of the timeline and the Add Effect host; stand-ins too while
// the bars do not exist.
bool RegisterTimelineInstallables() {
    // The predicates read the file-level pointers when they are called, not when they are
    // registered. They give true while the bar, its window or the installed object is missing.
    return RegisterInstallable("CEffectWnd::SetSelectEffectDialog",
                               [] {
                                   CEffectWnd* wnd = g_bar ? g_bar->GetTimeline() : nullptr;
                                   return !wnd || !wnd->m_selectDialog;
                               }) &&
           RegisterInstallable("CEffectWnd::SetSoundDialogs",
                               [] {
                                   CEffectWnd* wnd = g_bar ? g_bar->GetTimeline() : nullptr;
                                   return !wnd || !wnd->m_soundDialogs;
                               }) &&
           RegisterInstallable("CEffectToolBar::SetHost", [] { return !g_toolBar || !g_toolBar->m_host; });
}

namespace {
// Its initialiser runs the registration during static initialisation. The two instance pointers
// are constant-initialised to null, so they already hold null by then.
[[maybe_unused]] const bool g_installablesRegistered = RegisterTimelineInstallables();
}  // namespace

void CEffectToolBar::ReleaseInstance() { g_toolBar = nullptr; }

CEffectToolBar::CEffectToolBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CEffectToolBar"));
    setFixedHeight(29);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 3, 8, 3);
    layout->setSpacing(2);
    // The two arrow buttons are plain push buttons, the others CEffectBtn. m_add and m_copy are
    // cast to CEffectBtn without a check later, so their ids must stay out of the plain case.
    auto button = [&](int id, const char* text) -> QPushButton* {
        QPushButton* b = id == 1440 || id == 1441 ? new QPushButton(QString::fromUtf8(text), this)
                                                  : new CEffectBtn(QString::fromUtf8(text), this);
        b->setObjectName(QStringLiteral("button%1").arg(id));
        b->setProperty("controlId", id);
        // A click leaves the keyboard focus where it was. Taking it from the timeline would cancel
        // a running drag there and make UpdateButtons mark the timeline inactive.
        b->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(b);
        return b;
    };
    m_add = button(1434, "Add Effect");
    m_remove = button(1439, "Remove");
    m_config = button(1442, "Config...");
    m_copy = button(1443, "Copy Effects");
    layout->addStretch(1);
    m_up = button(1440, "\u25B2");
    m_up->setToolTip(QStringLiteral("Move up"));
    m_down = button(1441, "\u25BC");
    m_down->setToolTip(QStringLiteral("Move down"));
    auto* add = static_cast<CEffectBtn*>(m_add);
    add->SetDropDown(true);
    add->ModifyEffectStyle(0, CEffectBtn::kDropDownArrow);
    connect(m_add, &QPushButton::clicked, this, [this, add] {
        if (!m_menu) return;
        // exec returns only when the menu has closed, so the button is drawn pressed for exactly
        // that time.
        add->SetMenuPressed(true, true);
        m_menu->exec(m_add->mapToGlobal(QPoint(0, m_add->height())));
        add->SetMenuPressed(false, true);
    });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        if (m_timeline) m_timeline->OnTimeLineRemove();
    });
    connect(m_config, &QPushButton::clicked, this, [this] { OnConfig(); });
    connect(m_copy, &QPushButton::clicked, this, [this] {
        if (copyEffects) copyEffects();
        UpdateButtons();
    });
    connect(m_up, &QPushButton::clicked, this, [this] {
        // The model is asked again because the button's enabling dates from the last
        // UpdateButtons.
        if (m_timeline && m_timeline->Model().CanMoveUp()) m_timeline->OnTimeLineMoveUp();
    });
    connect(m_down, &QPushButton::clicked, this, [this] {
        if (m_timeline && m_timeline->Model().CanMoveDown()) m_timeline->OnTimeLineMoveDown();
    });
}

QPushButton* CEffectToolBar::Button(int id) const {
    for (QPushButton* b : {m_add, m_remove, m_config, m_copy, m_up, m_down})
        if (b->property("controlId").toInt() == id) return b;
    return nullptr;
}

void CEffectToolBar::BuildMenu(const std::vector<CEffectList::Entry*>& entries) {
    // The commands are indexes into this very list, so the tool bar keeps its own copy of the
    // pointers: command 10003 leads to entry 10003 - 10001 = 2. The entries themselves must
    // outlive the menu, and a changed list needs a new BuildMenu.
    m_entries = entries;
    m_menu = std::make_unique<QMenu>();
    const AddEffectMenu model = BuildAddEffectMenu(entries);
    for (int group = 0; group < 4; ++group) {
        QMenu* sub = m_menu->addMenu(QString::fromUtf8(AddEffectGroupTitle(group)));
        // Entrance, Emphasis and Exit show their kind's picture.
        const QImage picture = EffectKindImage(group);
        if (!picture.isNull()) sub->menuAction()->setIcon(QIcon(QPixmap::fromImage(picture)));
        for (const AddEffectMenuItem& item : model.groups[group]) {
            if (item.separatorBefore) sub->addSeparator();
            // Entrance, emphasis and exit items show their demonstration.
            QAction* action = CMenuEx::AppendBitmapItem(sub, item.command, QString::fromStdString(item.name),
                                                        EffectListImage(item.entry), item.demo);
            // Copied because item refers into model, which is gone by the time the action is
            // triggered.
            const int command = item.command;
            connect(action, &QAction::triggered, this, [this, command] { OnSelectEffectRange(command); });
        }
    }
    m_menu->addSeparator();
    // Qt shows the text after the tab in the shortcut column; the action itself gets no key here.
    QAction* select = m_menu->addAction(QStringLiteral("Select...\tF3"));
    select->setData(kSelectEffectCommand);
    connect(select, &QAction::triggered, this, [this] { OnSelectEffect(); });
}

void CEffectToolBar::OnSelectEffectRange(int command) {
    if (m_host) ApplyEffectFromMenu(*m_host, m_entries, command - kFirstEffectCommand);
}

void CEffectToolBar::OnSelectEffect() {
    if (m_host) ApplyEffectFromDialog(*m_host);
}

void CEffectToolBar::OnConfig() {
    if (m_timeline && m_timeline->Model().CanConfig()) m_timeline->OnTimeLineConfig();
}

void CEffectToolBar::UpdateButtons() {
    m_add->setEnabled(m_host && CanAddEffect(*m_host));
    auto* copy = static_cast<CEffectBtn*>(m_copy);
    const bool copyPressed = copyEffectsPressed && copyEffectsPressed();
    // Copy Effects is not a drop-down button, so a mouse release leaves its pressed look alone and
    // this line sets it. The comparison saves a repaint when nothing changed.
    if (copy->IsMenuPressed() != copyPressed) copy->SetMenuPressed(copyPressed, true);
    // Add Effect and Copy Effects do not depend on the timeline and are already up to date here.
    if (!m_timeline) {
        for (QPushButton* b : {m_remove, m_config, m_up, m_down}) b->setEnabled(false);
        return;
    }
    // The timeline shows whether its panel holds the keyboard focus.
    m_timeline->SetActive(m_timeline->hasFocus());
    const CTimelineModel& model = m_timeline->Model();
    m_remove->setEnabled(model.CanRemove());
    m_config->setEnabled(model.CanConfig());
    m_config->setText(QString::fromStdString(model.ConfigButtonText()));
    m_up->setEnabled(model.CanMoveUp());
    m_down->setEnabled(model.CanMoveDown());
}

void CEffectToolBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect frame = rect().adjusted(1, 2, -1, -2);
    p.setPen(palette().color(QPalette::Mid));
    // drawRect with a one-pixel pen covers one pixel more than the size it is given, hence the cut
    // by 1. In the 29-pixel bar the frame runs from y 2 to y 26, and the gradient fills what lies
    // inside it.
    p.drawRect(frame.adjusted(0, 0, -1, -1));
    QLinearGradient gradient(0, frame.top(), 0, frame.bottom());
    gradient.setColorAt(0, palette().color(QPalette::Light));
    gradient.setColorAt(1, palette().color(QPalette::Button));
    p.fillRect(frame.adjusted(1, 1, -1, -1), gradient);
}
