#pragma once
// The text tool page: the field settings and the character and paragraph
// formats of the text being edited or of the texts selected on the stage.
// Controls carry the ids of the page's template (4201) as object names;
// every change goes to the text tool's property operations, and the page
// shows the common values and enables what the texts allow.
#include <map>
#include <memory>

#include "Tessel/core/signals/signals.h"
#include "Tessel/ui/controls/skin_property_page.h"
#include "Tessel/ui/panels/properties_panel.h"

class CTextTool;
class CNumberEdit;
class CSmartComboBox;
namespace pagectl {
class CSmartEdit;
}  // namespace pagectl
using CSmartEdit = pagectl::CSmartEdit;
class QAbstractButton;
class QComboBox;

inline constexpr int kTextToolPageTemplate = 4201;

class CDlgTextTool : public CSkinPropertyPage, public IPropertyPanelPage {
public:
    explicit CDlgTextTool(QWidget* parent = nullptr);
    ~CDlgTextTool() override;

    // Reads the current values into every control.
    void UpdateControls();
    // Enables each control by its property bit, everything off for a locked
    // text.
    void EnableControls();
    virtual CTextTool* GetTextTool() const = 0;
    virtual void AfterChange() {}
    void OnLockChanged() { EnableControls(); }
    void ReloadPage() override {
        UpdateControls();
        EnableControls();
    }
    // The control with a template id.
    QWidget* Control(int id) const;
    // Whether the first selected instance is a locked text (the page is then
    // unusable); the document answers when it is installed.
    void SetLockTest(std::function<bool()> isLocked) { m_isLocked = std::move(isLocked); }

private:
    QComboBox* Combo(int id) const;
    CNumberEdit* Number(int id) const;
    CSmartEdit* Edit(int id) const;
    QAbstractButton* Button(int id) const;
    void Build();
    void Connect();
    bool IsUsable() const;

    std::map<int, QWidget*> m_controls;
    std::function<bool()> m_isLocked;
    CScopedSignalListener m_lockListener;
};

// The page of the properties panel: works on the stage editor's text tool
// and refreshes on the tool's notifications.
class CTextToolPanelPage : public CDlgTextTool {
public:
    explicit CTextToolPanelPage(QWidget* parent = nullptr);
    CTextTool* GetTextTool() const override;
    // The page's content height (at least 130 pixels); lower pages scroll.
    int GetPageHeight() const override;
    void OnTextInplaceEdit() { ReloadPage(); }
    void OnTextSelChange() { ReloadPage(); }

private:
    CScopedSignalListener m_editListener;
    CScopedSignalListener m_selectionListener;
};

// Registers the page with the properties panel (template 4201).
void RegisterTextToolPage();
