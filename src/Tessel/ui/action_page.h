#pragma once
// The "Action" tab of the properties panel: the events of the current scene
// ("Enter Scene", "Exit Scene") or of the selected instance (mouse events,
// kept as event blocks in its action script), each with the body of code
// typed in the ActionScript editor. Leaving the editor commits the text as
// one undoable step; Check Syntax marks the lines the compiler reports.
#include <string>
#include <vector>

#include "Tessel/ui/properties_panel.h"
#include "Tessel/ui/skin_property_page.h"

class CASDoc;
class CASView;
class CInstance;
class CScene;
class QListWidget;
class QPushButton;
class QToolButton;

inline constexpr int kActionPageTemplate = 4221;

// Event blocks of an instance's action script.
std::string GenerateEventScript(const std::vector<std::string>& events, const std::vector<std::string>& bodies);
// The body of the event's block; empty when the script has none.
std::string ExtractEventBody(const std::string& script, const std::string& event);
// The seven mouse events of an ordinary instance.
const std::vector<std::string>& ButtonEventNames();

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
    QListWidget* GetEventList() const { return m_events; }
    // Shows the scene's or the instance's events.
    void LoadScene(CScene* scene);
    void LoadInstance(CInstance* instance);
    // Shows the event's body (after undo or redo).
    void SelectEvent(int index) { ShowEvent(index); }
    void OnTextCommitted();
    void OnCheckSyntax();
    void OnClearAll();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowEvent(int index);
    void CommitActions(int eventIndex);
    void UpdateMarks();
    void Layout();

    bool m_sceneMode = true;
    CScene* m_scene = nullptr;
    CInstance* m_instance = nullptr;
    int m_current = -1;
    std::vector<std::string> m_names;
    std::vector<std::string> m_bodies;
    QListWidget* m_events = nullptr;
    QPushButton* m_clearAll = nullptr;
    std::vector<QToolButton*> m_buttons;
    CASDoc* m_document = nullptr;
    CASView* m_editor = nullptr;
};

void RegisterActionPage();
