#pragma once
// The "Action" tab of the properties panel: the events of the current scene
// ("Enter Scene", "Exit Scene") or of the selected instance (mouse events,
// or a component's own events, kept as event blocks in its action script),
// each with the body of code typed in the ActionScript editor. Leaving the
// editor commits the text as one undoable step; undo and redo show the
// restored text through "UpdateAction". Code Wizard inserts code
// templates; Check Syntax compiles the editor's text.
#include <string>
#include <vector>

#include "Tessel/core/signals/signals.h"
#include "Tessel/editing/commands/page_rules.h"
#include "Tessel/ui/controls/skin_property_page.h"
#include "Tessel/ui/panels/properties_panel.h"

class CASDoc;
class CASView;
class CIconListBox;
class CInstance;
class CScene;
class CTransparentBtn;
struct CUpdateActionRecord;
class QMenu;
class QPushButton;

inline constexpr int kActionPageTemplate = 4221;

// The code templates of the Code Wizard menu.
enum CodeTemplateCommand : int { kCodeTemplateStop = 33448, kCodeTemplateGotoScene = 33449, kCodeTemplateOpenUrl = 33450 };

class CActionPage : public CSkinPropertyPage, public IPropertyPanelPage {
    Q_OBJECT
public:
    explicit CActionPage(QWidget* parent = nullptr);
    ~CActionPage() override;
    int GetPageHeight() const override { return 180; }
    void ReloadPage() override;
    void SetPageObject(const void* instance) override;

    CASView* GetEditor() const { return m_editor; }
    bool IsSceneMode() const { return m_sceneMode; }
    CInstance* GetInstance() const { return m_instance; }
    CScene* GetScene() const { return m_scene; }
    CIconListBox* GetEventList() const { return m_events; }
    QPushButton* GetClearAllButton() const { return m_clearAll; }
    // The Code Wizard (0), member list, parameter information, complete
    // word and Check Syntax buttons.
    CTransparentBtn* GetButton(int index) const { return m_buttons[static_cast<std::size_t>(index)]; }
    const CActionEventList& GetEvents() const { return m_list; }
    int GetCurrentEvent() const { return m_list.GetCurrent(); }

    void SetInstance(CInstance* instance);
    void SetScene(CScene* scene);
    void LoadScene(CScene* scene);
    void LoadInstance(CInstance* instance);
    void OnSelectEvent(int index);
    void OnTextCommitted();
    void OnCheckSyntax();
    void OnClearAll();
    // A code template's command: inserts its text at the editor's caret.
    void OnCodeTemplate(int command);
    void OnUpdateAction(const CUpdateActionRecord& record);
    void OnLockObject(const CInstance* instance);
    void UpdateControlState();
    // Refreshes the event images (0 no code, 1 code).
    void OnUpdateEventList();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowEventCode(const std::string& text);
    void SelectAndShow(int index);
    void CommitActions(int eventIndex);
    void InsertCode(const std::string& text);
    void ShowCodeWizardMenu();
    void Layout();

    bool m_sceneMode = true;
    CInstance* m_instance = nullptr;
    CScene* m_scene = nullptr;
    CActionEventList m_list;
    CIconListBox* m_events = nullptr;
    QPushButton* m_clearAll = nullptr;
    std::vector<CTransparentBtn*> m_buttons;
    CASDoc* m_document = nullptr;
    CASView* m_editor = nullptr;
    CScopedSignalListener m_updateListener;
    CScopedSignalListener m_lockListener;
};

void RegisterActionPage();
