#pragma once
// CDlgNewFromTemplate: the New From Template dialog. It lists the installed
// template wizards with the two built-in choices, a blank document and a
// banner, and gives back the CLSID of the chosen one. The last choice and
// the start-up check box are kept in the profile's "Templates" section.
#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "Tessel/editing/insert/insert_windows.h"
#include "Tessel/ui/templates/wizard_list_ctrl.h"

class QCheckBox;

// The template choices in list order: the registered wizards (each with
// every required value, the skipped wizard left out) and the two built-in
// entries, sorted by priority as an unsigned number (an absent priority
// last), ties by name ignoring case. `selected` is the profile's last
// choice in registry form; the matching entry is marked, and the blank
// document when nothing matched.
std::vector<std::unique_ptr<CTemplateWizardEntry>> LoadTemplateEntries(const std::string& selected);

class CDlgNewFromTemplate : public QDialog {
    Q_OBJECT
public:
    explicit CDlgNewFromTemplate(QWidget* parent = nullptr);
    ~CDlgNewFromTemplate() override;

    // The chosen entry's CLSID after OK.
    const CLSID& GetClsid() const { return m_clsid; }
    CWizardListCtrl* GetList() const { return m_list; }

    void accept() override;
    void done(int result) override;

private:
    void LoadTemplateList();
    void OnListNotify(int code);

    CWizardListCtrl* m_list = nullptr;
    QCheckBox* m_showAtStartup = nullptr;
    CLSID m_clsid{};
    bool m_saved = false;
};
