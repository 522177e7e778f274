#pragma once
// The "Parameters" page of the properties panel for a selected component:
// one row per visible parameter (a label and an editor chosen by the
// parameter's input kind); every committed edit replaces the component's
// parameter values through one undoable command.
#include <memory>
#include <string>
#include <vector>

#include "Tessel/core/signals/signals.h"
#include "Tessel/ui/controls/skin_property_page.h"
#include "Tessel/ui/panels/properties_panel.h"

class CInstance;
class CColorComboBox;

// Whether a parameter's input kind is edited as a colour: any kind but
// "select", "edit" and "prompt".
bool IsColorParamInput(const std::string& input);
// The colour of a parameter value "0xRRGGBB" as 0x00BBGGRR.
std::uint32_t ParamValueToColor(const std::string& value);
// The value written for a colour (0x00BBGGRR): "0x" and six lower-case hex
// digits, red first.
std::string ColorToParamValue(std::uint32_t colorRef);

class CEditComponentParamPage : public CSkinPropertyPage, public IPropertyPanelPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 530;
    static constexpr int kSaveDefaultId = 8738;
    explicit CEditComponentParamPage(QWidget* parent = nullptr);
    ~CEditComponentParamPage() override;

    // Rebuilds the rows for the instance (null: the first selected one).
    void Rebuild(CInstance* instance);
    // Reads every value and executes the parameter command.
    void Apply();
    void OnSaveDefaultColor();
    void UpdateLockState();
    CInstance* GetInstance() const { return m_instance; }
    // The editor of the parameter with this 1-based index; null when hidden.
    QWidget* GetEditor(int id) const;
    const std::vector<QWidget*>& GetControls() const { return m_controls; }

    int GetPageHeight() const override;
    void ReloadPage() override { Rebuild(nullptr); }

private:
    void AddParamControl(int row, int id, const struct CComponentParam& param);
    void ClearControls();

    CInstance* m_instance = nullptr;
    std::vector<QWidget*> m_controls;
    bool m_rebuilding = false;
    std::unique_ptr<CScopedSignalListener> m_modifyListener;
    std::unique_ptr<CScopedSignalListener> m_lockListener;
};

// Registers the page with the properties panel (template 530).
void RegisterComponentParamPage();
