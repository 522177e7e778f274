/*
 * Edits the ActionScript of one stage instance or one scene, event by event, with the event list
 * on the left and the code editor on the right. Loading fills m_list with the event names and
 * bodies, copies the names to the list box and shows the current body in the editor. Committed
 * text goes back the other way: it is stored in m_list, compared with the object's script and, if
 * different, written by a command. The "UpdateAction" notification reloads the bodies, and
 * "LockObject" updates which controls are enabled. m_sceneMode tells which of m_scene and
 * m_instance counts; the other is null.
 */
#include "Tessel/ui/script/action_page.h"

#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>
#include <memory>

#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editing/commands/movie_page_commands.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/command_manager.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/publish/compile/script_compiler.h"
#include "Tessel/ui/controls/icon_list_box.h"
#include "Tessel/ui/controls/transparent_button.h"
#include "Tessel/ui/core/open_url.h"
#include "Tessel/ui/dialogs/open_url_dlg.h"
#include "Tessel/ui/dialogs/small_dialogs.h"
#include "Tessel/ui/script/as_view.h"

namespace {

// With no editor state there is no command manager to use, so the command runs directly and is
// destroyed on return. Otherwise the manager takes ownership of it.
bool Run(std::unique_ptr<CCommand> command) {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return command->Execute();
    return editor.GetCommandManager().Execute(std::move(command));
}

std::string Trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

}  // namespace

CActionPage::CActionPage(QWidget* parent)
    : CSkinPropertyPage(parent),
      m_updateListener("UpdateAction",
                       [this](std::intptr_t argument) {
                           // The notification carries the record's address as an integer; 0 means
                           // no record and is ignored.
                           if (argument) OnUpdateAction(*reinterpret_cast<const CUpdateActionRecord*>(argument));
                       }),
      m_lockListener("LockObject", [this](std::intptr_t argument) {
          OnLockObject(reinterpret_cast<const CInstance*>(argument));
      }) {
    setObjectName(QStringLiteral("ActionPage"));
    QWidget* content = GetContent();
    m_events = new CIconListBox(content);
    m_events->setObjectName(QStringLiteral("1526"));
    m_events->setAccessibleName(QStringLiteral("Events"));
    m_events->CreateImages(4447, 16, 16, 0xFF00FF);
    m_clearAll = new QPushButton(QStringLiteral("&Clear All"), content);
    m_clearAll->setObjectName(QStringLiteral("1562"));
    // The order is fixed: the code below reaches the buttons by index, 0 being the wizard and 4
    // the syntax check. Layout places them from left to right in the same order.
    const struct {
        int id;
        int bitmap;
        const char* caption;
    } buttons[] = {{1391, 4419, "Code Wizard"},
                   {1388, 375, "Show Member List"},
                   {1389, 4439, "Show Parameter Information"},
                   {1390, 4440, "Auto Complete Word"},
                   {1387, 4427, "Check Syntax"}};
    for (const auto& spec : buttons) {
        auto* button = new CTransparentBtn(content);
        button->setObjectName(QString::number(spec.id));
        button->LoadBitmap(spec.bitmap);
        button->setText(QString::fromLatin1(spec.caption));
        button->setAccessibleName(QString::fromLatin1(spec.caption));
        // Without this a click would take the focus, and with it the typing, away from the editor.
        button->setFocusPolicy(Qt::NoFocus);
        AddWindowCaptionToolTip(button);
        m_buttons.push_back(button);
    }
    m_buttons[0]->SetToggle(true);
    m_document = new CASDoc();
    m_editor = new CASView(m_document, content);
    m_editor->setAccessibleName(QStringLiteral("ActionScript"));
    connect(m_editor, &CASView::textCommitted, this, &CActionPage::OnTextCommitted);
    connect(m_editor, &QsciScintilla::textChanged, this, &CActionPage::OnUpdateEventList);
    connect(m_events, &QListWidget::currentRowChanged, this, [this](int row) {
        // The row m_list already holds as current needs no commit and no reload.
        if (row == m_list.GetCurrent()) return;
        // The editor's text belongs to the event it showed.
        m_editor->CommitText();
        // Only now may m_list move on: StoreCurrentBody writes to its current event, so selecting
        // first would put the old event's text under the new one.
        OnSelectEvent(row);
    });
    connect(m_clearAll, &QPushButton::clicked, this, &CActionPage::OnClearAll);
    connect(m_buttons[0], &QAbstractButton::clicked, this, &CActionPage::ShowCodeWizardMenu);
    connect(m_buttons[1], &QAbstractButton::clicked, this, [this] {
        m_editor->setFocus();
        m_editor->OnShowMemberList();
    });
    connect(m_buttons[2], &QAbstractButton::clicked, this, [this] {
        m_editor->setFocus();
        m_editor->OnShowParameterInfo();
    });
    connect(m_buttons[3], &QAbstractButton::clicked, this, [this] {
        m_editor->setFocus();
        m_editor->OnCompleteWord();
    });
    connect(m_buttons[4], &QAbstractButton::clicked, this, &CActionPage::OnCheckSyntax);
    Layout();
}

CActionPage::~CActionPage() {
    // The editor goes before its document.
    delete m_editor;
    delete m_document;
}

// In scene mode a current timeline that is not a CScene casts to null, which empties and disables
// the page. In instance mode m_instance is only compared by address until it is found on the
// timeline, so a dangling pointer is not read; when it is not found, the page shows no instance.
void CActionPage::ReloadPage() {
    if (m_sceneMode) {
        SetScene(dynamic_cast<CScene*>(GetCurrentScene()));
        return;
    }
    // The instance may have gone with its document or timeline since the
    // page last showed it: only one still on the edited timeline is read.
    CInstance* instance = nullptr;
    if (const CSceneBase* scene = GetCurrentScene()) {
        for (const auto& placed : scene->instances)
            if (placed.get() == m_instance) instance = m_instance;
    }
    SetInstance(instance);
}

// The pointer must have been a CInstance pointer before it became void, as the cast back cannot
// check it. Null selects the current scene instead.
void CActionPage::SetPageObject(const void* instance) {
    if (instance) SetInstance(const_cast<CInstance*>(static_cast<const CInstance*>(instance)));
    else SetScene(dynamic_cast<CScene*>(GetCurrentScene()));
}

void CActionPage::SetInstance(CInstance* instance) {
    LoadInstance(instance);
    UpdateControlState();
}

void CActionPage::SetScene(CScene* scene) {
    LoadScene(scene);
    UpdateControlState();
}

// Signals stay blocked while the box is refilled. Otherwise its row changes would run the commit
// handler, and the editor's old text could be stored in the newly loaded object. LoadScene keeps
// the same rule.
void CActionPage::LoadInstance(CInstance* instance) {
    m_sceneMode = false;
    m_instance = instance;
    m_scene = nullptr;
    m_list.LoadInstance(instance);
    m_events->blockSignals(true);
    m_events->clear();
    for (const std::string& name : m_list.GetNames()) m_events->AddString(QString::fromStdString(name));
    m_events->blockSignals(false);
    SelectAndShow(m_list.GetCurrent());
}

void CActionPage::LoadScene(CScene* scene) {
    m_sceneMode = true;
    m_scene = scene;
    m_instance = nullptr;
    m_list.LoadScene(scene);
    m_events->blockSignals(true);
    m_events->clear();
    for (const std::string& name : m_list.GetNames()) m_events->AddString(QString::fromStdString(name));
    m_events->blockSignals(false);
    SelectAndShow(m_list.GetCurrent());
}

// Makes m_list, the list box and the editor agree on one event. The row is read back from m_list
// instead of trusting the argument, and a negative current event shows empty text. Blocking the
// signals keeps the row change from committing the text about to be replaced.
void CActionPage::SelectAndShow(int index) {
    m_list.SetCurrent(index);
    m_events->blockSignals(true);
    m_events->setCurrentRow(m_list.GetCurrent());
    m_events->blockSignals(false);
    const int current = m_list.GetCurrent();
    ShowEventCode(current >= 0 ? m_list.GetBodies()[static_cast<std::size_t>(current)] : std::string());
}

// The undo buffer and the modified flags are reset after the text is set, as setting it counts as
// an edit itself.
void CActionPage::ShowEventCode(const std::string& text) {
    m_editor->ClearErrors();
    m_editor->SetAllText(text);
    m_editor->setCursorPosition(0, 0);
    // Loading an event is not an edit the editor can undo.
    m_editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    m_document->SetModifiedFlag(false);
    m_editor->setModified(false);
    OnUpdateEventList();
}

// Runs at each text change, so it takes the editor's present text, not the stored body, and
// touches only rows whose image differs. Image 1 stands for a marked event, 0 for an unmarked one.
// The loop stops at the shorter of the box and the marks.
void CActionPage::OnUpdateEventList() {
    const std::vector<bool> marks = m_list.Marks(m_editor->GetAllText());
    for (int i = 0; i < m_events->count() && i < static_cast<int>(marks.size()); ++i) {
        const int image = marks[static_cast<std::size_t>(i)] ? 1 : 0;
        if (m_events->GetItemImage(i) != image) m_events->SetItemImage(i, image);
    }
}

// An invalid index, such as -1 for no row, leaves the editor's text as it is.
void CActionPage::OnSelectEvent(int index) {
    m_list.SetCurrent(index);
    if (m_list.IsValid(index)) ShowEventCode(m_list.GetBodies()[static_cast<std::size_t>(index)]);
}

void CActionPage::OnTextCommitted() {
    // Without a current event (a component that declares none) the text
    // has nowhere to go.
    if (!m_list.StoreCurrentBody(m_editor->GetAllText())) return;
    CommitActions(m_events->currentRow());
}

// Writes the stored bodies to the object, but only when they differ from what it holds, so leaving
// an event unchanged creates no command. A scene needs both bodies, 0 for entering and 1 for
// leaving; an instance gets one script generated from all its events. eventIndex travels with the
// command.
void CActionPage::CommitActions(int eventIndex) {
    if (m_sceneMode) {
        if (!m_scene || m_list.GetBodies().size() < 2) return;
        const auto& bodies = m_list.GetBodies();
        if (m_scene->enterScript == bodies[0] && m_scene->exitScript == bodies[1]) return;
        auto composite = std::make_unique<CCompositeCommand>(184);
        composite->AddCommand(std::make_unique<CSetSceneActionsCommand>(m_scene, bodies[0], bodies[1], eventIndex));
        Run(std::move(composite));
    } else {
        if (!m_instance) return;
        std::string script = m_list.Generate();
        if (script == m_instance->actionScript) return;
        Run(std::make_unique<CSetInstanceActionCommand>(m_instance, std::move(script), eventIndex));
    }
}

// The row is read before SelectAndShow(0) moves it. With row 3 selected, the editor shows event 0
// with its cleared body, while the command still gets 3.
void CActionPage::OnClearAll() {
    m_list.ClearAll();
    const int selection = m_events->currentRow();
    SelectAndShow(0);
    CommitActions(selection);
}

// Records for the other mode are ignored. An instance record counts only for the instance shown,
// while a scene record makes its scene the page's scene. The page then moves to the record's event
// and shows its reloaded body.
void CActionPage::OnUpdateAction(const CUpdateActionRecord& record) {
    if ((record.isScene != 0) != m_sceneMode) return;
    if (m_sceneMode) {
        m_scene = static_cast<CScene*>(const_cast<void*>(record.object));
        m_list.ReloadBodies(m_scene);
    } else {
        if (record.object != m_instance) return;
        m_list.ReloadBodies(m_instance);
    }
    SelectAndShow(record.eventIndex);
}

void CActionPage::OnLockObject(const CInstance* instance) {
    if (!m_sceneMode && instance && instance == m_instance) UpdateControlState();
}

// The lock applies to instances only, and the null test comes before it so that a missing instance
// is not read. With nothing to edit, all controls are disabled.
void CActionPage::UpdateControlState() {
    const bool enable = m_sceneMode ? m_scene != nullptr : m_instance != nullptr && !m_instance->locked;
    m_events->setEnabled(enable);
    m_clearAll->setEnabled(enable);
    for (CTransparentBtn* button : m_buttons) button->setEnabled(enable);
    m_editor->setEnabled(enable);
}

void CActionPage::OnCheckSyntax() {
    const std::string text = m_editor->GetAllText();
    if (text.empty()) return;
    // The leading :: below picks the global function; without it the name would find this method.
    // The check reads the editor's text, so uncommitted typing is included.
    std::vector<CompilerError> errors;
    ::OnCheckSyntax(text, 1, &errors);
    std::vector<std::pair<int, std::string>> marks;
    for (const CompilerError& error : errors) marks.emplace_back(error.line, error.message);
    m_editor->MarkErrors(marks);
}

// The menu opens at the button's lower right corner. The button is released before the choice is
// handled, so it does not stay down behind a dialog, and also when the menu is dismissed, where
// chosen is null.
void CActionPage::ShowCodeWizardMenu() {
    CTransparentBtn* button = m_buttons[0];
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("572"));
    const struct {
        int command;
        const char* text;
    } items[] = {{kCodeTemplateStop, "Stop"}, {kCodeTemplateGotoScene, "Goto scene..."}, {kCodeTemplateOpenUrl, "Open URL..."}};
    for (const auto& item : items) {
        QAction* action = menu.addAction(QString::fromLatin1(item.text));
        action->setData(item.command);
    }
    QAction* chosen = menu.exec(button->mapToGlobal(QPoint(button->width(), button->height())));
    button->SetChecked(false, true);
    if (chosen) OnCodeTemplate(chosen->data().toInt());
}

// The two dialogs insert code only when accepted. A scene named Intro becomes
// _root.gotoAndPlay("Intro"); and for a URL both address and target lose their outer white space.
void CActionPage::OnCodeTemplate(int command) {
    switch (command) {
    case kCodeTemplateStop: InsertCode("_root.stop();"); break;
    case kCodeTemplateGotoScene: {
        CGotoSceneDlg dialog(this);
        if (dialog.exec() == QDialog::Accepted) InsertCode("_root.gotoAndPlay(\"" + dialog.GetSceneName() + "\");");
        break;
    }
    case kCodeTemplateOpenUrl: {
        COpenUrlDlg dialog(this);
        if (dialog.exec() == QDialog::Accepted)
            InsertCode("_root.getURL(\"" + Trimmed(dialog.GetUrl()) + "\", \"" + Trimmed(dialog.GetTarget()) + "\");");
        break;
    }
    default: break;
    }
}

// Replaces the selection, or inserts at the cursor when nothing is selected. The object is not
// changed here: the new text takes the usual way through textCommitted.
void CActionPage::InsertCode(const std::string& text) {
    m_editor->replaceSelectedText(QString::fromStdString(text));
    m_editor->setFocus();
    OnUpdateEventList();
}

// The minimum sizes keep the geometry positive while the content is still tiny. With cx 500, cy
// 400 and buttons 24 high, the list is 340 high and Clear All sits at 346. The editor starts at
// (140, 31) and is 359 by 367, lined up with the first button.
void CActionPage::Layout() {
    QWidget* content = GetContent();
    const int cx = std::max(content->width(), 300);
    const int cy = std::max(content->height(), GetPageHeight());
    m_events->setGeometry(4, 4, 130, std::max(cy - 60, 20));
    m_clearAll->setGeometry(4, m_events->geometry().y() + m_events->height() + 2, 130, 24);
    int x = 140;
    for (CTransparentBtn* button : m_buttons) {
        const QSize size = button->sizeHint().expandedTo(QSize(24, 24));
        button->setGeometry(x, 4, size.width(), size.height());
        x += size.width() + 2;
    }
    const QRect wizard = m_buttons[0]->geometry();
    const int left = wizard.x();
    const int top = wizard.y() + wizard.height() + 3;
    m_editor->setGeometry(left, top, cx - left - 1, cy - (wizard.y() + wizard.height()) - 5);
}

// The base class goes first, as Layout reads the size of the content widget.
void CActionPage::resizeEvent(QResizeEvent* event) {
    CSkinPropertyPage::resizeEvent(event);
    Layout();
}

// The lambda captures nothing, so it can be kept and called long after this function returns.
void RegisterActionPage() {
    RegisterPropertyPageFactory(kActionPageTemplate, [](QWidget* parent) { return new CActionPage(parent); });
}
