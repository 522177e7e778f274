#pragma once
// What the wizard remembers between runs, in its own profile file
// ("VandrelOrsolet2005/Navigation Wizard.ini" in the per-user config folder): the
// template chosen last at the root, and the layout per template in a
// section named after it. Template names are only ever section names,
// never parts of a path.

#include <string>

class CProfile;

namespace drummel {

// The wizard's profile; the file is looked up again in the config folder
// at every call, so a redirected folder (tests) takes effect.
CProfile& GetWizardProfile();

struct WizardSettings {
    std::string templateName;
    int align = 0;  // 0 horizontal, 1 vertical; any other value lays out vertically

    // TemplateName of the root (empty when absent).
    void Load();
    // Align of the section named after the template (0 when absent).
    void LoadAlign();
    // Both, after a finished run.
    void Save() const;
};

// The record of this process, shared by the pages and the generation.
WizardSettings& GetWizardSettings();

}  // namespace drummel
