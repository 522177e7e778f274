#include "Drummel/settings.h"

#include <memory>

#include "Drummel/strings.h"
#include "platform/folders.h"
#include "platform/profile.h"

namespace drummel {

namespace {

// The profile keeps entries in sections; the root's values sit in the
// section of the empty name.
constexpr const char* kRootSection = "";

std::filesystem::path ProfileFile() {
    // The file's name is data, not a text for the user: never translated.
    std::string name = GetWizardStrings().Find(kStringProfileName);
    for (char& c : name)
        if (c == '\\') c = '/';
    return GetUserConfigDirectory() / (name + ".ini");
}

}  // namespace

CProfile& GetWizardProfile() {
    static CProfile profile(ProfileFile());
    const std::filesystem::path file = ProfileFile();
    if (profile.GetPath() != file) profile.SetPath(file);
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    return profile;
}

void WizardSettings::Load() { templateName = GetWizardProfile().GetProfileString(kRootSection, "TemplateName", ""); }

void WizardSettings::LoadAlign() { align = GetWizardProfile().GetProfileInt(templateName, "Align", 0); }

void WizardSettings::Save() const {
    CProfile& profile = GetWizardProfile();
    profile.WriteProfileString(kRootSection, "TemplateName", templateName);
    profile.WriteProfileInt(templateName, "Align", align);
}

WizardSettings& GetWizardSettings() {
    static WizardSettings settings;
    return settings;
}

}  // namespace drummel
