#pragma once
// The Scene tab's pages: a main scene's "Properties" (name, total frames,
// link) and "Auxiliary Scene" (which background scenes it shows, in what
// order), and a background scene's "Properties" (name, the main scenes
// that show it).
#include "Tessel/core/signals/signals.h"
#include "Tessel/ui/controls/skin_property_page.h"
#include "Tessel/ui/panels/properties_panel.h"

class CHistoryComboBox;
class CNumberEdit;
namespace pagectl {
class CSmartEdit;
}  // namespace pagectl
using CSmartEdit = pagectl::CSmartEdit;
class CTransparentBtn;
class QCheckBox;
class QComboBox;
class QListWidget;
class QToolButton;
class QWidget;

class CScenePropertiesPage : public CSkinPropertyPage, public IPropertyPanelPage {
    Q_OBJECT
public:
    static constexpr int IDD = 4212;
    explicit CScenePropertiesPage(QWidget* parent = nullptr);
    ~CScenePropertiesPage() override;
    int GetPageHeight() const override { return 130; }
    void ReloadPage() override { Refresh(); }

    void Refresh();
    void OnRename();
    void OnSpecifyClicked();
    void OnFrameCountCommitted();
    // An up-down step from the shown count; stops at the edit's range.
    void OnUpDown(int delta);
    void OnUrlFocusLost();
    void OnTargetFocusLost();
    void OnApplyToAllClicked();

    CSmartEdit* GetNameEdit() const { return m_name; }
    QCheckBox* GetSpecifyCheck() const { return m_specify; }
    CNumberEdit* GetFrameEdit() const { return m_frames; }
    QToolButton* GetUpButton() const { return m_upButton; }
    QToolButton* GetDownButton() const { return m_downButton; }
    CHistoryComboBox* GetUrlCombo() const { return m_url; }
    QComboBox* GetTargetCombo() const { return m_target; }
    QCheckBox* GetApplyToAllCheck() const { return m_applyAll; }
    int GetFrameMaximum() const { return m_maximum; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RunLinkCommand(bool applyToAll);

    CSmartEdit* m_name;
    QCheckBox* m_specify;
    CNumberEdit* m_frames;
    QToolButton* m_upButton;
    QToolButton* m_downButton;
    QWidget* m_link;
    CHistoryComboBox* m_url;
    QComboBox* m_target;
    QCheckBox* m_applyAll;
    int m_maximum = 65535;
    bool m_filling = false;
    CScopedSignalListener m_listener;
};

class CSceneBkgrndPage : public CSkinPropertyPage, public IPropertyPanelPage {
    Q_OBJECT
public:
    static constexpr int IDD = 4220;
    explicit CSceneBkgrndPage(QWidget* parent = nullptr);
    int GetPageHeight() const override { return 160; }
    void ReloadPage() override { Refresh(); }

    void Refresh();
    void OnAdd();
    void OnRemove();
    void OnMoveUp();
    void OnMoveDown();
    void CommitList();
    // The buttons' enabled states from the two lists' selections.
    void UpdateButtons();

    QListWidget* GetUsedList() const { return m_used; }
    QListWidget* GetAvailableList() const { return m_available; }
    CTransparentBtn* GetAddButton() const { return m_add; }
    CTransparentBtn* GetRemoveButton() const { return m_remove; }
    CTransparentBtn* GetUpButton() const { return m_up; }
    CTransparentBtn* GetDownButton() const { return m_down; }

private:
    void FillAvailable(const void* select);

    QListWidget* m_available;
    QListWidget* m_used;
    CTransparentBtn* m_add;
    CTransparentBtn* m_remove;
    CTransparentBtn* m_up;
    CTransparentBtn* m_down;
};

class CBkScenePropertyPage : public CSkinPropertyPage, public IPropertyPanelPage {
    Q_OBJECT
public:
    static constexpr int IDD = 451;
    explicit CBkScenePropertyPage(QWidget* parent = nullptr);
    int GetPageHeight() const override { return 160; }
    void ReloadPage() override { Refresh(); }

    void Refresh();
    void OnRename();

    CSmartEdit* GetNameEdit() const { return m_name; }
    QListWidget* GetSceneList() const { return m_scenes; }

private:
    CSmartEdit* m_name;
    QListWidget* m_scenes;
    CScopedSignalListener m_listener;
};

// The name check of both Properties pages: the message for a refused name,
// or a rename of the current scene as one undoable step.
void RenameCurrentScene(const std::string& text);
