/*
 * Edits the scripts of a scene or an instance, one event body at a time. The load methods split
 * the stored text into m_bodies, which runs parallel to m_names, and ShowEvent puts the body at
 * m_current into the editor. When the editor commits, the text returns to m_bodies, CommitActions
 * builds the stored form again, and a command writes it to the model if it differs. Undo and redo
 * write the model first and then reload the matching pages found through g_pages.
 */
#include "Tessel/ui/action_page.h"

#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>
#include <memory>

#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/command_manager.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/publish/compile/script_compiler.h"
#include "Tessel/script/as_edit/code_hints.h"
#include "Tessel/ui/as_view.h"

namespace {

// The pages alive (the Scene and the Object tab each have one); undo and
// redo show the restored text on the page that shows the object.
std::vector<CActionPage*> g_pages;

// A page in scene mode is switched to this scene even if it showed another one. SelectEvent has to
// follow LoadScene, because loading picks a row of its own.
void ShowSceneOnPages(CScene* scene, int event) {
    for (CActionPage* page : g_pages) {
        if (!page->IsSceneMode()) continue;
        page->LoadScene(scene);
        page->SelectEvent(event);
    }
}

// Pages on another instance are left alone. LoadInstance chooses the row anew, so the first event
// with code is shown.
void ShowInstanceOnPages(CInstance* instance) {
    for (CActionPage* page : g_pages) {
        if (!page->IsSceneMode() && page->GetInstance() == instance) page->LoadInstance(instance);
    }
}

// The kind sits above the low byte of the type code: 0x0712 >> 8 is 7, a component, while 0x0612
// gives 6. A null instance or one without an element is no component.
bool IsComponent(const CInstance* instance) {
    return instance && instance->element && (instance->element->typeCode >> 8) == 0x7;
}

// The scene's enter and exit texts as one undoable step.
class CSetSceneActionsCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 197;
    // Reads the old texts from the scene here, so the command must be built before the scene
    // changes, and the scene must not be null. The event index is only the row to show after undo
    // or redo.
    CSetSceneActionsCommand(CScene* scene, std::string enter, std::string exit, int eventIndex)
        : CCommand(kType), m_scene(scene), m_oldEnter(scene->enterScript), m_oldExit(scene->exitScript),
          m_enter(std::move(enter)), m_exit(std::move(exit)), m_event(eventIndex) {}
    bool Execute() override {
        m_scene->enterScript = m_enter;
        m_scene->exitScript = m_exit;
        // On the first run the text has just come from the page, so a reload is needed only on
        // redo.
        if (!IsFirstExecution()) ShowSceneOnPages(m_scene, m_event);
        return CCommand::Execute();
    }
    bool Unexecute() override {
        m_scene->enterScript = m_oldEnter;
        m_scene->exitScript = m_oldExit;
        ShowSceneOnPages(m_scene, m_event);
        return CCommand::Unexecute();
    }

private:
    CScene* m_scene;
    std::string m_oldEnter, m_oldExit, m_enter, m_exit;
    int m_event;
};

// Swaps the whole action script of an instance, not one event's body, so undo brings back the
// blocks of all events together. The old script is taken at construction; the instance is held by
// plain pointer and must outlive the command.
class CSetInstanceActionCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 197;
    CSetInstanceActionCommand(CInstance* instance, std::string script)
        : CCommand(kType), m_instance(instance), m_old(instance->actionScript), m_new(std::move(script)) {}
    bool Execute() override {
        m_instance->actionScript = m_new;
        if (!IsFirstExecution()) ShowInstanceOnPages(m_instance);
        return CCommand::Execute();
    }
    bool Unexecute() override {
        m_instance->actionScript = m_old;
        ShowInstanceOnPages(m_instance);
        return CCommand::Unexecute();
    }

private:
    CInstance* m_instance;
    std::string m_old, m_new;
};

// Without editor state the command runs directly and is destroyed on return, so that change cannot
// be undone. Otherwise the command manager takes it over.
bool Run(std::unique_ptr<CCommand> command) {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return command->Execute();
    return editor.GetCommandManager().Execute(std::move(command));
}

}  // namespace

// The order here is both the row order in the event list and the order of the blocks in a
// generated script.
const std::vector<std::string>& ButtonEventNames() {
    static const std::vector<std::string> names = {"release", "press",    "releaseOutside", "rollOver",
                                                   "rollOut", "dragOver", "dragOut"};
    return names;
}

// An empty body yields no block, so clearing an event removes it from the script. Markers, braces
// and CRLF line ends must stay in step with the pattern in ExtractEventBody, or saved code would
// no longer be found. The body "stop();" for press becomes the opening marker, on(press), {,
// stop();, } and the closing marker, each on its own line.
std::string GenerateEventScript(const std::vector<std::string>& events, const std::vector<std::string>& bodies) {
    std::string script;
    for (std::size_t i = 0; i < events.size() && i < bodies.size(); ++i) {
        if (bodies[i].empty()) continue;
        script += "//{{TESSEL_EVENT\r\non(" + events[i] + ")\r\n{\r\n" + bodies[i] + "\r\n}\r\n//}}TESSEL_EVENT\r\n";
    }
    return script;
}

// Characters other than letters, digits and underscore get a backslash so that the event name
// matches literally: "a.b" becomes "a\.b".
std::string ExtractEventBody(const std::string& script, const std::string& event) {
    std::string quoted;
    for (const char c : event) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') quoted += '\\';
        quoted += c;
    }
    // The lazy group ends at the first closing brace that is followed by the end marker, so braces
    // inside the body do not cut it short. kDotAll lets the body span lines, and the spaces
    // allowed after "on" accept a header such as "on (press)".
    const CRegex pattern("//{{TESSEL_EVENT\r\non[ \t]*\\(" + quoted + "\\)[\r\n]*{\r\n(.*?)\r\n}\r\n//}}TESSEL_EVENT",
                         CRegex::kCaseless | CRegex::kDotAll);
    std::vector<std::string> groups;
    std::size_t end = 0;
    // Group 1 is the body without the line ends next to the braces. No match gives an empty
    // string, which callers treat like an event without code.
    return pattern.Search(script, 0, groups, end) ? groups[1] : std::string();
}

CActionPage::CActionPage(QWidget* parent) : CSkinPropertyPage(parent) {
    setObjectName(QStringLiteral("ActionPage"));
    QWidget* content = GetContent();
    m_events = new QListWidget(content);
    m_events->setObjectName(QStringLiteral("1526"));
    m_events->setAccessibleName(QStringLiteral("Events"));
    m_clearAll = new QPushButton(QStringLiteral("&Clear All"), content);
    m_clearAll->setObjectName(QStringLiteral("1562"));
    // The order matters: the connections below pick the buttons from m_buttons by position, 0 to
    // 3.
    const struct {
        int id;
        const char* caption;
    } buttons[] = {{1388, "Show Member List"},
                   {1389, "Show Parameter Information"},
                   {1390, "Auto Complete Word"},
                   {1387, "Check Syntax"}};
    for (const auto& button : buttons) {
        auto* tool = new QToolButton(content);
        tool->setObjectName(QString::number(button.id));
        tool->setText(QString::fromLatin1(button.caption));
        tool->setAccessibleName(QString::fromLatin1(button.caption));
        tool->setToolTip(QString::fromLatin1(button.caption));
        // A click must not take the focus from the editor, since losing it commits the text.
        tool->setFocusPolicy(Qt::NoFocus);
        m_buttons.push_back(tool);
    }
    m_document = new CASDoc();
    m_editor = new CASView(m_document, content);
    m_editor->setAccessibleName(QStringLiteral("ActionScript"));
    connect(m_editor, &CASView::textCommitted, this, &CActionPage::OnTextCommitted);
    // The commit has to come before ShowEvent: OnTextCommitted stores the text under m_current,
    // which still names the row being left. In the other order the old text would land in the new
    // event.
    connect(m_events, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row == m_current) return;
        m_editor->CommitText();
        ShowEvent(row);
    });
    connect(m_clearAll, &QPushButton::clicked, this, &CActionPage::OnClearAll);
    connect(m_buttons[0], &QToolButton::clicked, this, [this] {
        m_editor->setFocus();
        m_editor->OnShowMemberList();
    });
    connect(m_buttons[1], &QToolButton::clicked, this, [this] {
        m_editor->setFocus();
        m_editor->OnShowParameterInfo();
    });
    connect(m_buttons[2], &QToolButton::clicked, this, [this] {
        m_editor->setFocus();
        m_editor->OnCompleteWord();
    });
    connect(m_buttons[3], &QToolButton::clicked, this, &CActionPage::OnCheckSyntax);
    g_pages.push_back(this);
    Layout();
}

CActionPage::~CActionPage() {
    // Leaves the list first, so that no undo or redo can reach a page being destroyed.
    g_pages.erase(std::remove(g_pages.begin(), g_pages.end(), this), g_pages.end());
    // The view was built on the document, so it goes before it. Deleting it here also detaches it
    // from its Qt parent, which then does not delete it again.
    delete m_editor;
    delete m_document;
}

void CActionPage::ReloadPage() {
    if (m_sceneMode) {
        LoadScene(dynamic_cast<CScene*>(GetCurrentScene()));
        return;
    }
    // The instance may have gone with its document or timeline since the
    // page last showed it: only one still on the edited timeline is read.
    CInstance* instance = nullptr;
    // Only addresses are compared, so a stale m_instance is never followed. Without a match the
    // page loads null and is shown empty and disabled.
    if (const CSceneBase* scene = GetCurrentScene()) {
        for (const auto& placed : scene->instances) {
            if (placed.get() == m_instance) instance = m_instance;
        }
    }
    LoadInstance(instance);
}

// The pointer must have been made from a CInstance, as the cast from void cannot check it. Null
// selects the scene instead.
void CActionPage::SetPageObject(const void* instance) {
    if (instance) LoadInstance(const_cast<CInstance*>(static_cast<const CInstance*>(instance)));
    else LoadScene(dynamic_cast<CScene*>(GetCurrentScene()));
}

// Accepts null, which leaves two empty events and a disabled page. Scene texts are stored whole,
// without event blocks, so they are copied as they are.
void CActionPage::LoadScene(CScene* scene) {
    m_sceneMode = true;
    m_scene = scene;
    m_instance = nullptr;
    m_names = {"Enter Scene", "Exit Scene"};
    m_bodies = {scene ? scene->enterScript : std::string(), scene ? scene->exitScript : std::string()};
    const int keep = m_current;
    // Rebuilding the list can move the current row. With signals on, the row handler would commit
    // the old editor text into the bodies just loaded.
    m_events->blockSignals(true);
    m_events->clear();
    for (const std::string& name : m_names) m_events->addItem(QString::fromStdString(name));
    m_events->blockSignals(false);
    int select = 0;
    // The row shown before is kept if it has code. Otherwise Exit Scene is chosen when it alone
    // has code, else Enter Scene: with row 0 kept, an empty enter text and "stop();" on exit, row
    // 1 is selected.
    if (keep >= 0 && keep < static_cast<int>(m_names.size()) && !m_bodies[static_cast<std::size_t>(keep)].empty()) select = keep;
    else if (m_bodies[0].empty() && !m_bodies[1].empty()) select = 1;
    m_current = -1;
    ShowEvent(select);
    setEnabled(scene != nullptr);
}

void CActionPage::LoadInstance(CInstance* instance) {
    m_sceneMode = false;
    m_instance = instance;
    m_scene = nullptr;
    // Component events come with the component definitions; until then a
    // component instance lists the mouse events too.
    m_names = ButtonEventNames();
    (void)IsComponent(instance);
    m_bodies.clear();
    // One body per name, empty ones included, so that a list row indexes both vectors.
    for (const std::string& name : m_names) {
        m_bodies.push_back(instance ? ExtractEventBody(instance->actionScript, name) : std::string());
    }
    m_events->blockSignals(true);
    m_events->clear();
    for (const std::string& name : m_names) m_events->addItem(QString::fromStdString(name));
    m_events->blockSignals(false);
    int select = 0;
    // Selects the first event with code in list order: with code for press and rollOut that is row
    // 1. With no code at all row 0 stays.
    for (std::size_t i = 0; i < m_bodies.size(); ++i) {
        if (!m_bodies[i].empty()) {
            select = static_cast<int>(i);
            break;
        }
    }
    m_current = -1;
    ShowEvent(select);
    // A locked instance still shows its code, but the page takes no input.
    setEnabled(instance != nullptr && !instance->locked);
}

// An index outside the bodies, such as the -1 of a list without a current row, changes nothing.
// Signals are blocked around setCurrentRow so that the row handler does not run for a change made
// by code.
void CActionPage::ShowEvent(int index) {
    if (index < 0 || index >= static_cast<int>(m_bodies.size())) return;
    m_current = index;
    m_events->blockSignals(true);
    m_events->setCurrentRow(index);
    m_events->blockSignals(false);
    // Error marks belong to the text being replaced, and text that was only loaded must not count
    // as an edit.
    m_editor->ClearErrors();
    m_editor->SetAllText(m_bodies[static_cast<std::size_t>(index)]);
    m_document->SetModifiedFlag(false);
    UpdateMarks();
}

void CActionPage::UpdateMarks() {
    for (int i = 0; i < m_events->count() && i < static_cast<int>(m_bodies.size()); ++i) {
        const bool hasCode = !m_bodies[static_cast<std::size_t>(i)].empty();
        QListWidgetItem* item = m_events->item(i);
        // The label is built from the stored name, not from the item's text, so repeated calls do
        // not pile up asterisks.
        const QString name = QString::fromStdString(m_names[static_cast<std::size_t>(i)]);
        item->setText(hasCode ? name + QStringLiteral(" *") : name);
    }
}

void CActionPage::OnTextCommitted() {
    if (m_current < 0 || m_current >= static_cast<int>(m_bodies.size())) return;
    // The body must be stored first, since CommitActions works from m_bodies and not from the
    // editor.
    m_bodies[static_cast<std::size_t>(m_current)] = m_editor->GetAllText();
    CommitActions(m_current);
    UpdateMarks();
}

// Compares with the model before running a command, so leaving the editor without a change adds no
// undo step. Both scene texts, or the blocks of all events, are written together.
void CActionPage::CommitActions(int eventIndex) {
    if (m_sceneMode) {
        if (!m_scene || m_bodies.size() < 2) return;
        if (m_scene->enterScript == m_bodies[0] && m_scene->exitScript == m_bodies[1]) return;
        auto composite = std::make_unique<CCompositeCommand>(184);
        composite->AddCommand(std::make_unique<CSetSceneActionsCommand>(m_scene, m_bodies[0], m_bodies[1], eventIndex));
        Run(std::move(composite));
    } else {
        if (!m_instance) return;
        std::string script = GenerateEventScript(m_names, m_bodies);
        if (script == m_instance->actionScript) return;
        Run(std::make_unique<CSetInstanceActionCommand>(m_instance, std::move(script)));
    }
}

// The bodies are emptied before ShowEvent, which then loads an empty text and drops the asterisks.
// One commit at the end makes the clearing of all events a single undo step, or none if there was
// no code.
void CActionPage::OnClearAll() {
    for (std::string& body : m_bodies) body.clear();
    m_current = -1;
    ShowEvent(0);
    CommitActions(0);
}

void CActionPage::OnCheckSyntax() {
    // Takes the text from the editor, so code not yet committed is checked too, but only that of
    // the event shown.
    const std::string text = m_editor->GetAllText();
    if (text.empty()) return;
    std::vector<CompilerError> errors;
    ::OnCheckSyntax(text, m_sceneMode ? CActionElement::kFrame : CActionElement::kClipEvent, &errors);
    std::vector<std::pair<int, std::string>> marks;
    for (const CompilerError& error : errors) marks.emplace_back(error.line, error.message);
    m_editor->MarkErrors(marks);
}

// Sizes have a floor of 300 by the page height. At a height of 180 the list is 120 high and ends
// at 123, the clear button starts at 126, and the editor fills 31 to 174.
void CActionPage::Layout() {
    QWidget* content = GetContent();
    const int cx = std::max(content->width(), 300);
    const int cy = std::max(content->height(), GetPageHeight());
    m_events->setGeometry(4, 4, 130, std::max(cy - 60, 20));
    m_clearAll->setGeometry(4, m_events->geometry().bottom() + 3, 130, 24);
    int x = 140;
    // Buttons stand in a row, each as wide as its caption needs: one 100 wide at 140 puts the next
    // at 242.
    for (QToolButton* button : m_buttons) {
        const int w = button->sizeHint().width();
        button->setGeometry(x, 4, w, 24);
        x += w + 2;
    }
    m_editor->setGeometry(140, 31, cx - 140 - 1, cy - 31 - 5);
}

void CActionPage::resizeEvent(QResizeEvent* event) {
    CSkinPropertyPage::resizeEvent(event);
    Layout();
}

// Each call of the factory builds a new page, which enters itself in g_pages.
void RegisterActionPage() {
    RegisterPropertyPageFactory(kActionPageTemplate, [](QWidget* parent) { return new CActionPage(parent); });
}
