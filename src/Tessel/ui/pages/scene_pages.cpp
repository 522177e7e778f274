/*
 * Implements three property pages for the scene being edited and the rename routine that two of
 * them share. Refresh copies the model into a page's controls, and the handlers turn a user's edit
 * into a command given to RunCommand instead of writing the model themselves. The current movie
 * and scene are looked up afresh when needed. On the main scene page, m_filling marks the time
 * when Refresh is setting controls, so that handlers do not take those changes for edits. On the
 * auxiliary scenes page, the list of used scenes is the working copy, and an add, remove or move
 * commits the list as a whole.
 */
#include "Tessel/ui/pages/scene_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

#include <algorithm>
#include <memory>

#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editing/commands/movie_page_commands.h"
#include "Tessel/editing/commands/page_rules.h"
#include "Tessel/editing/commands/scene_commands.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/model/commands/command_manager.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/template_info.h"
#include "QuorvelPages/history_combo.h"
#include "Tessel/ui/controls/number_edit.h"
#include "Tessel/ui/controls/smart_edit.h"
#include "Tessel/ui/controls/transparent_button.h"
#include "Tessel/ui/pages/movie_page_support.h"
#include "platform/string_table.h"

namespace {

using movie_page::BitmapButton;
using movie_page::Caption;
using movie_page::CurrentMovie;
using movie_page::Named;
using movie_page::RunCommand;

// A missing document or missing template info counts as no album, since dynamic_cast of null gives
// null.
bool IsAlbumDocument() {
    CTesselDoc* doc = GetDocument();
    return doc && dynamic_cast<CAlbumFlipInfo*>(doc->GetTemplateInfo()) != nullptr;
}

// Null both when there is no current scene and when it is of another kind, so callers need only
// one test.
CScene* CurrentMainScene() { return dynamic_cast<CScene*>(GetCurrentScene()); }

// Comparing as QString folds case for letters beyond ASCII too, which a comparison of the UTF-8
// bytes would not.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// The pointer is only carried by the item, not owned. A missing item and an item without a stored
// scene both give null.
void* Data(const QListWidgetItem* item) { return item ? item->data(Qt::UserRole).value<void*>() : nullptr; }

}  // namespace

// Works on any kind of scene, so a page that handles just one kind must check the kind before it
// calls.
void RenameCurrentScene(const std::string& text) {
    CMovie* movie = CurrentMovie();
    CSceneBase* scene = GetCurrentScene();
    if (!movie || !scene) return;
    std::string trimmed;
    // The check returns 0 to accept, or otherwise the string id of the message to show. It also
    // fills trimmed, the form of the name used from here on.
    if (const int refusal = CheckSceneName(*movie, scene, text, trimmed)) {
        ShowMessage(LoadStringId(static_cast<unsigned>(refusal)), MessageBoxType::Warning);
        return;
    }
    // Committing a field whose name has not changed runs no command.
    if (trimmed == scene->name) return;
    RunCommand(std::make_unique<CRenameSceneCommand>(scene, trimmed));
}

// ------------------------------------------------------------ scene properties

CScenePropertiesPage::CScenePropertiesPage(QWidget* parent)
    : CSkinPropertyPage(parent), m_listener("ModifyCurrentScene2", [this](std::intptr_t) {
          // A hidden page ignores the notice, so its controls can be out of date until Refresh is
          // called again.
          if (isVisible()) Refresh();
      }) {
    setObjectName(QStringLiteral("CScenePropertiesPage"));
    QWidget* content = GetContent();
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(3);
    grid->addWidget(new QLabel(tr("Main Scene"), content), 0, 0, 2, 1, Qt::AlignTop);
    auto* line = Named(new QFrame(content), 1680);
    line->setFrameShape(QFrame::VLine);
    grid->addWidget(line, 0, 1, 4, 1);
    m_name = Named(new CSmartEdit(content, kProgramEditRules), 1016);
    grid->addWidget(Caption(content, tr("&Name:"), m_name), 0, 2);
    grid->addWidget(m_name, 0, 3, 1, 3);
    m_specify = Named(new QCheckBox(tr("&Specify total frames:"), content), 1575);
    m_frames = Named(new CNumberEdit(content), 1521);
    // A starting range only; Refresh lowers the top to what the movie allows this scene.
    m_frames->SetIntRange(0, 65535, 1, false, true);
    m_frames->setAccessibleName(tr("Total frames"));
    m_upButton = Named(new QToolButton(content), 1525);
    m_upButton->setArrowType(Qt::UpArrow);
    // While the button is held down, clicked is sent again and again, so each repeat goes through
    // OnUpDown as a separate step.
    m_upButton->setAutoRepeat(true);
    m_upButton->setAccessibleName(tr("More frames"));
    m_downButton = new QToolButton(content);
    m_downButton->setArrowType(Qt::DownArrow);
    m_downButton->setAutoRepeat(true);
    m_downButton->setAccessibleName(tr("Fewer frames"));
    grid->addWidget(m_specify, 1, 2, 1, 2);
    grid->addWidget(m_frames, 1, 4);
    auto* arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    arrows->addWidget(m_upButton);
    arrows->addWidget(m_downButton);
    grid->addLayout(arrows, 1, 5);

    auto* link = Named(new QGroupBox(tr("Link"), content), 1681);
    m_link = link;
    auto* linkGrid = new QGridLayout(link);
    linkGrid->setContentsMargins(4, 2, 4, 2);
    m_url = Named(new CHistoryComboBox(link), 1454);
    m_url->setEditable(true);
    linkGrid->addWidget(Named(Caption(link, tr("URL:"), m_url), 1039), 0, 0);
    linkGrid->addWidget(m_url, 0, 1);
    m_target = Named(new QComboBox(link), 1250);
    m_target->setEditable(true);
    linkGrid->addWidget(Named(Caption(link, tr("Target:"), m_target), 1484), 1, 0);
    linkGrid->addWidget(m_target, 1, 1);
    m_applyAll = Named(new QCheckBox(tr("Apply to all scenes"), link), 1659);
    linkGrid->addWidget(m_applyAll, 2, 1);
    grid->addWidget(link, 0, 6, 4, 1);
    grid->setColumnStretch(6, 1);

    m_url->SetHistorySection("getSceneURL", 16);
    m_url->LoadHistory();
    for (const char* target : {"_blank", "_self", "_parent", "_top"}) m_target->addItem(QString::fromLatin1(target));
    // The filter is put on both the combo box and its line edit, so eventFilter notices the loss
    // of focus whichever of the two receives the event.
    m_url->installEventFilter(this);
    if (m_url->lineEdit()) m_url->lineEdit()->installEventFilter(this);
    m_target->installEventFilter(this);
    if (m_target->lineEdit()) m_target->lineEdit()->installEventFilter(this);

    connect(m_name, &CSmartEdit::commitNotify, this, &CScenePropertiesPage::OnRename);
    // clicked comes only from the user, whereas toggled would also come from setChecked in Refresh
    // and run a command for it.
    connect(m_specify, &QCheckBox::clicked, this, &CScenePropertiesPage::OnSpecifyClicked);
    connect(m_frames, &CSmartEdit::commitNotify, this, &CScenePropertiesPage::OnFrameCountCommitted);
    connect(m_upButton, &QToolButton::clicked, this, [this] { OnUpDown(1); });
    connect(m_downButton, &QToolButton::clicked, this, [this] { OnUpDown(-1); });
    connect(m_applyAll, &QCheckBox::clicked, this, &CScenePropertiesPage::OnApplyToAllClicked);
}

// The child widgets are deleted after this body has run, so the combo box can still hand over its
// history.
CScenePropertiesPage::~CScenePropertiesPage() { m_url->SaveHistory(); }

bool CScenePropertiesPage::eventFilter(QObject* watched, QEvent* event) {
    // Focus that leaves while Refresh is filling the fields is not the end of an edit, so nothing
    // is committed then.
    if (event->type() == QEvent::FocusOut && !m_filling) {
        if (watched == m_url || watched == m_url->lineEdit()) OnUrlFocusLost();
        else if (watched == m_target || watched == m_target->lineEdit()) OnTargetFocusLost();
    }
    // The event is passed on, not swallowed, so the controls still do their own work when focus
    // leaves.
    return CSkinPropertyPage::eventFilter(watched, event);
}

void CScenePropertiesPage::Refresh() {
    CMovie* movie = CurrentMovie();
    CScene* scene = CurrentMainScene();
    if (!movie || !scene) return;
    // Raised after the early return, so that each path which sets the flag also reaches the line
    // that clears it.
    m_filling = true;
    m_maximum = SceneFrameMaximum(*movie, scene);
    // The range is set before the value, so the number below is entered under this scene's limit
    // and not the previous scene's.
    m_frames->SetIntRange(0, m_maximum, 1, false, true);
    m_name->SetWindowText(QString::fromStdString(scene->name));
    // A negative totalFrames means that no count is specified; OnSpecifyClicked stores -1 for
    // this.
    const bool specified = scene->totalFrames >= 0;
    m_specify->setChecked(specified);
    // Without a specified count the field shows the computed one, held to the limit: a computed
    // 620 with a maximum of 500 shows 500.
    m_frames->SetIntValue(specified ? scene->GetFrameCount(false) : std::min(scene->GetFrameCount(true), m_maximum));
    m_frames->setEnabled(specified);
    m_upButton->setEnabled(specified);
    m_downButton->setEnabled(specified);
    const bool album = IsAlbumDocument();
    // Album documents do not show the link group, so its fields are not filled for them either.
    m_link->setVisible(!album);
    if (!album) {
        m_url->setEditText(QString::fromStdString(scene->linkUrl));
        m_target->setEditText(QString::fromStdString(scene->linkTarget));
        m_applyAll->setChecked(movie->linkToAllScenes);
    }
    m_filling = false;
}

void CScenePropertiesPage::OnRename() {
    if (!m_filling) RenameCurrentScene(m_name->text().toStdString());
}

void CScenePropertiesPage::OnSpecifyClicked() {
    CScene* scene = CurrentMainScene();
    if (!scene) return;
    const bool checked = m_specify->isChecked();
    m_frames->setEnabled(checked);
    m_upButton->setEnabled(checked);
    m_downButton->setEnabled(checked);
    // Unticking puts the computed count back in the field, by the same rule as in Refresh.
    if (!checked) m_frames->SetIntValue(std::min(scene->GetFrameCount(true), m_maximum));
    // Ticking turns the number already shown into the specified count: if the field shows a
    // computed 40, the scene is fixed at 40. Unticking sends -1, which returns the scene to the
    // computed count.
    RunCommand(std::make_unique<CSetSceneFrameCountCommand>(scene, checked ? m_frames->GetIntValue() : -1));
}

void CScenePropertiesPage::OnFrameCountCommitted() {
    CScene* scene = CurrentMainScene();
    // A value that Refresh puts in the field must not come back as an edit, hence the test of
    // m_filling.
    if (!scene || m_filling) return;
    RunCommand(std::make_unique<CSetSceneFrameCountCommand>(scene, m_frames->GetIntValue()));
}

void CScenePropertiesPage::OnUpDown(int delta) {
    CScene* scene = CurrentMainScene();
    // The arrows have a meaning only for a specified count; without the tick, totalFrames is
    // negative and there is nothing to step from.
    if (!scene || !m_specify->isChecked()) return;
    // The export refuses more than 65535 frames in all: the step stops at
    // what the other scenes leave.
    const int value = std::clamp(m_frames->GetIntValue() + delta, 0, m_maximum);
    // At a limit the clamped value equals the present one and no command runs: with a maximum of
    // 500, stepping up from 500 gives 501, which is clamped to 500. This also stops a held button
    // from piling up commands.
    if (value == scene->totalFrames) return;
    m_frames->SetIntValue(value);
    RunCommand(std::make_unique<CSetSceneFrameCountCommand>(scene, value));
}

// The command takes URL and target together, so a change to one also sends the other as its field
// shows it.
void CScenePropertiesPage::RunLinkCommand(bool applyToAll) {
    CMovie* movie = CurrentMovie();
    CScene* scene = CurrentMainScene();
    if (!movie || !scene) return;
    // Kept as named strings because the command's constructor is given pointers into them, which
    // must stay valid during that call.
    const std::string url = m_url->currentText().toStdString();
    const std::string target = m_target->currentText().toStdString();
    RunCommand(std::make_unique<CSetSceneLinkCommand>(movie, scene, url.c_str(), target.c_str(), applyToAll));
}

void CScenePropertiesPage::OnUrlFocusLost() {
    CScene* scene = CurrentMainScene();
    // The comparison ignores case, so a URL that differs from the stored one only in capitals
    // counts as unchanged.
    if (!scene || EqualNoCase(m_url->currentText().toStdString(), scene->linkUrl)) return;
    RunLinkCommand(m_applyAll->isChecked());
    // Reached only after a change, so moving through the field without editing adds nothing to the
    // history.
    m_url->AddToHistory(false);
}

void CScenePropertiesPage::OnTargetFocusLost() {
    CScene* scene = CurrentMainScene();
    // Same rule as for the URL, but the target list is fixed and keeps no history.
    if (!scene || EqualNoCase(m_target->currentText().toStdString(), scene->linkTarget)) return;
    RunLinkCommand(m_applyAll->isChecked());
}

// There is no comparison here because the tick itself is the change. The URL and target go along
// as shown.
void CScenePropertiesPage::OnApplyToAllClicked() { RunLinkCommand(m_applyAll->isChecked()); }

// ------------------------------------------------------------ auxiliary scenes

CSceneBkgrndPage::CSceneBkgrndPage(QWidget* parent) : CSkinPropertyPage(parent) {
    setObjectName(QStringLiteral("CSceneBkgrndPage"));
    QWidget* content = GetContent();
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(6, 4, 6, 4);
    m_available = Named(new QListWidget(content), 1690);
    m_used = Named(new QListWidget(content), 1688);
    grid->addWidget(Caption(content, tr("Available auxiliary scenes:"), m_available), 0, 0);
    grid->addWidget(m_available, 1, 0, 4, 1);
    m_add = BitmapButton(content, 1675, 646, tr("Add"));
    m_remove = BitmapButton(content, 1689, 645, tr("Remove"));
    grid->addWidget(m_add, 2, 1);
    grid->addWidget(m_remove, 3, 1);
    grid->addWidget(Caption(content, tr("Used auxiliary scenes:"), m_used), 0, 2);
    grid->addWidget(m_used, 1, 2, 4, 1);
    m_up = BitmapButton(content, 1691, 647, tr("Move up"));
    m_down = BitmapButton(content, 1692, 644, tr("Move down"));
    grid->addWidget(m_up, 2, 3);
    grid->addWidget(m_down, 3, 3);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    for (CTransparentBtn* button : {m_add, m_remove, m_up, m_down}) AddWindowCaptionToolTip(button);
    connect(m_add, &QAbstractButton::clicked, this, &CSceneBkgrndPage::OnAdd);
    connect(m_remove, &QAbstractButton::clicked, this, &CSceneBkgrndPage::OnRemove);
    connect(m_up, &QAbstractButton::clicked, this, &CSceneBkgrndPage::OnMoveUp);
    connect(m_down, &QAbstractButton::clicked, this, &CSceneBkgrndPage::OnMoveDown);
    // A double click does the same as the button. It makes the item current first, and the
    // handlers work from the current row.
    connect(m_available, &QListWidget::itemDoubleClicked, this, &CSceneBkgrndPage::OnAdd);
    connect(m_used, &QListWidget::itemDoubleClicked, this, &CSceneBkgrndPage::OnRemove);
    connect(m_available, &QListWidget::currentRowChanged, this, &CSceneBkgrndPage::UpdateButtons);
    connect(m_used, &QListWidget::currentRowChanged, this, &CSceneBkgrndPage::UpdateButtons);
    // Both lists are still empty, so this disables all four buttons.
    UpdateButtons();
}

namespace {

// An entry's item with its scene, made whole before it joins the list: data
// set on an item already in a list is announced as a change of the list,
// which costs more than the item itself.
QListWidgetItem* AddSceneItem(QListWidget* list, const CBkSceneEntry& entry) {
    auto* item = new QListWidgetItem(QString::fromStdString(entry.name));
    // Stored as void* because Data() reads it back as that type; the two must be kept the same.
    item->setData(Qt::UserRole, QVariant::fromValue<void*>(entry.scene));
    list->addItem(item);
    return item;
}

}  // namespace

void CSceneBkgrndPage::Refresh() {
    m_used->clear();
    m_available->clear();
    CMovie* movie = CurrentMovie();
    CScene* scene = CurrentMainScene();
    if (movie && scene) {
        // The used list must be complete before FillAvailable runs, because that method reads it
        // to decide which scenes to leave out.
        for (const CBkSceneEntry& entry : UsedBkSceneEntries(*scene)) AddSceneItem(m_used, entry);
        FillAvailable(nullptr);
    }
    // Runs without a scene as well, when both lists have just been emptied and the buttons must go
    // off.
    UpdateButtons();
}

// The list is rebuilt, not appended to, so a scene that comes back takes the place
// AvailableBkSceneEntries gives it. The select pointer is compared by address and never followed.
void CSceneBkgrndPage::FillAvailable(const void* select) {
    m_available->clear();
    CMovie* movie = CurrentMovie();
    if (!movie) return;
    std::vector<CBkScene*> used;
    for (int i = 0; i < m_used->count(); ++i) used.push_back(static_cast<CBkScene*>(Data(m_used->item(i))));
    for (const CBkSceneEntry& entry : AvailableBkSceneEntries(*movie, used)) {
        QListWidgetItem* item = AddSceneItem(m_available, entry);
        if (entry.scene == select) m_available->setCurrentItem(item);
    }
}

void CSceneBkgrndPage::UpdateButtons() {
    const int row = m_used->currentRow();
    m_add->setEnabled(m_available->currentRow() >= 0);
    // An entry without a scene pointer can be moved within the used list but not removed from it.
    m_remove->setEnabled(row >= 0 && Data(m_used->currentItem()) != nullptr);
    // With three used entries, row 0 can only go down and row 2 only up.
    m_up->setEnabled(row > 0);
    m_down->setEnabled(row >= 0 && row < m_used->count() - 1);
}

void CSceneBkgrndPage::OnAdd() {
    // With no current row the index is -1 and takeItem returns null, so the test that follows
    // covers this case.
    QListWidgetItem* item = m_available->takeItem(m_available->currentRow());
    if (!item) return;
    // The same item changes lists, taking its scene pointer and its ownership along, so nothing is
    // copied or deleted.
    m_used->addItem(item);
    m_used->setCurrentItem(item);
    CommitList();
}

void CSceneBkgrndPage::OnRemove() {
    QListWidgetItem* current = m_used->currentItem();
    // Repeats the test behind the remove button, since a double click can arrive here while that
    // button is disabled.
    if (!current || !Data(current)) return;
    // Read before the item is deleted, so that FillAvailable can select the same scene in the
    // other list.
    const void* removed = Data(current);
    // Must come before FillAvailable, which would still count the scene as used and leave it out.
    delete m_used->takeItem(m_used->currentRow());
    FillAvailable(removed);
    CommitList();
}

void CSceneBkgrndPage::OnMoveUp() {
    const int row = m_used->currentRow();
    if (row <= 0) return;
    // The item is taken out before it is put back: from A B C with row 2, the take leaves A B and
    // inserting at 1 gives A C B.
    m_used->insertItem(row - 1, m_used->takeItem(row));
    m_used->setCurrentRow(row - 1);
    CommitList();
}

void CSceneBkgrndPage::OnMoveDown() {
    const int row = m_used->currentRow();
    if (row < 0 || row >= m_used->count() - 1) return;
    // Row + 1 is counted in the shortened list: from A B C with row 0, the take leaves B C and
    // inserting at 1 gives B A C.
    m_used->insertItem(row + 1, m_used->takeItem(row));
    m_used->setCurrentRow(row + 1);
    CommitList();
}

// Sends the complete list in row order, so adding, removing and moving all need just this one
// command. An entry without a scene goes in as null and so keeps its place.
void CSceneBkgrndPage::CommitList() {
    std::vector<CBkScene*> list;
    for (int i = 0; i < m_used->count(); ++i) list.push_back(static_cast<CBkScene*>(Data(m_used->item(i))));
    RunCommand(std::make_unique<CSetSceneBkScenesCommand>(std::move(list)));
    // A change can alter the number of rows while the current row stays the same, so the buttons
    // are worked out again here.
    UpdateButtons();
}

// ------------------------------------------------------------ background scene

CBkScenePropertyPage::CBkScenePropertyPage(QWidget* parent)
    : CSkinPropertyPage(parent), m_listener("ModifyCurrentScene2", [this](std::intptr_t) { Refresh(); }) {
    setObjectName(QStringLiteral("CBkScenePropertyPage"));
    QWidget* content = GetContent();
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->addWidget(new QLabel(tr("Auxiliary Scene"), content), 0, 0, 2, 1, Qt::AlignTop);
    auto* line = Named(new QFrame(content), 1680);
    line->setFrameShape(QFrame::VLine);
    grid->addWidget(line, 0, 1, 3, 1);
    m_name = Named(new CSmartEdit(content, kProgramEditRules), 1016);
    grid->addWidget(Caption(content, tr("&Name:"), m_name), 0, 2);
    grid->addWidget(m_name, 0, 3);
    m_scenes = Named(new QListWidget(content), 1692);
    grid->addWidget(Caption(content, tr("Main scenes that contain it:"), m_scenes), 1, 2, 1, 2);
    grid->addWidget(m_scenes, 2, 2, 1, 2);
    grid->setColumnStretch(3, 1);
    connect(m_name, &CSmartEdit::commitNotify, this, &CBkScenePropertyPage::OnRename);
}

// The listener calls this even while the page is hidden and whatever kind of scene is current, so
// it must also handle a scene that is not auxiliary.
void CBkScenePropertyPage::Refresh() {
    CMovie* movie = CurrentMovie();
    auto* scene = dynamic_cast<CBkScene*>(GetCurrentScene());
    // Cleared before the test below, so names from the previous auxiliary scene do not remain when
    // there is none now.
    m_scenes->clear();
    m_name->setEnabled(scene != nullptr);
    m_scenes->setEnabled(scene != nullptr);
    if (!movie || !scene) {
        m_name->SetWindowText({});
        return;
    }
    m_name->SetWindowText(QString::fromStdString(scene->name));
    for (const std::string& name : ScenesUsingBkScene(*movie, scene)) m_scenes->addItem(QString::fromStdString(name));
}

void CBkScenePropertyPage::OnRename() {
    // The shared routine renames whatever scene is current. Without this test, a commit that
    // arrives after a switch to a main scene would give that scene the name typed here.
    if (dynamic_cast<CBkScene*>(GetCurrentScene())) RenameCurrentScene(m_name->text().toStdString());
}
