#pragma once
// The wizard library's own string table (its ids overlap the program's).
// Texts are the English originals (UTF-8) of the context "Drummel"; the
// wizard shows them in the user's language.

#include "platform/string_table.h"

namespace drummel {

enum StringId : unsigned {
    kStringTemplateTitle = 102,     // header of the template page
    kStringTemplateSubtitle = 103,
    kStringWizardName = 104,        // every page's caption and message boxes' title
    kStringChooseTemplate = 105,
    kStringButtonsTitle = 106,
    kStringButtonsSubtitle = 107,
    kStringAddSomeButtons = 108,
    kStringQuitQuestion = 109,
    kStringEnterButtonText = 110,
    kStringWrongFileFormat = 111,   // %s: the library file
    kStringFileMissing = 112,       // %s: the path
    kStringStepSucceeded = 114,
    kStringStepFailed = 115,
    kStringBarDone = 116,
    kStringBarFailed = 117,
    kStringGenerateTitle = 118,
    kStringGenerateSubtitle = 119,
    kStringLayoutTitle = 120,
    kStringLayoutSubtitle = 121,
    kStringPrepareScene = 122,
    kStringGeneratingButton = 123,
    kStringChooseButton = 124,
    kStringDeleteAllQuestion = 126,
    kStringAddButton = 127,
    kStringVersionRange = 128,
    kStringLineBreak = 129,
    kStringLogStep = 130,
    kStringLogHeading = 131,
    kStringPublishHint = 132,
    kStringStatistics = 133,
    kStringNextStepFailed = 134,
    kStringProfileName = 135,
    kStringColumnText = 137,
    kStringColumnLink = 138,
    kStringColumnTarget = 139,
    kStringMainScene = 140,
    kStringEditButton = 150,
    kStringRequiredNode = 153,      // %s: the node name
};

// The English originals.
const CStringTable& GetWizardStrings();
// The text of the id in the user's language; empty for an unknown id.
std::string WizardString(unsigned id);
template <class... Args>
std::string FormatWizardString(unsigned id, const Args&... args) {
    return FormatText(WizardString(id).c_str(), args...);
}

}  // namespace drummel
