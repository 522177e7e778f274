/*
 * Maps the numeric ids of the wizard's texts to their English originals in a table fixed at
 * compile time. A caller either takes the original from GetWizardStrings, as the code that names
 * the profile file does, or asks WizardString, which finds the original and hands it to
 * TranslateWizardText. The original is itself the key of the translation, so rewording one here
 * leaves the catalogue's old entry unmatched until that is changed too.
 */
#include "Drummel/strings.h"

#include "Drummel/pages/wizard_translation.h"
#include "platform/translatable.h"

namespace drummel {

namespace {

// A new text needs its id in strings.h and a row here at the id's place: 135 stands before 137,
// whatever the subject. Rows without TRANSLATABLE hold no wording for the user: blanks, markup,
// the version range and a file name. A %s or %d is filled in after translation, so a translated
// text has to keep it.
constexpr StringTableEntry kEntries[] = {
    {kStringTemplateTitle, TRANSLATABLE("Drummel", "Choose a Template")},
    {kStringTemplateSubtitle, " "},
    {kStringWizardName, TRANSLATABLE("Drummel", "Navigation Wizard")},
    {kStringChooseTemplate, TRANSLATABLE("Drummel", "Please choose a template from the list below.")},
    {kStringButtonsTitle, TRANSLATABLE("Drummel", "Add Navigation Buttons")},
    {kStringButtonsSubtitle, " "},
    {kStringAddSomeButtons, TRANSLATABLE("Drummel", "Click \"Add\" to add one or more buttons.")},
    {kStringQuitQuestion, TRANSLATABLE("Drummel", "Do you really want to quit?")},
    {kStringEnterButtonText, TRANSLATABLE("Drummel", "Please enter a text for the button.")},
    {kStringWrongFileFormat, TRANSLATABLE("Drummel", "%s has a wrong file format.")},
    {kStringFileMissing, TRANSLATABLE("Drummel", "File %s does not exist!")},
    {kStringStepSucceeded, TRANSLATABLE("Drummel", "<font size=\"2\">&nbsp;succeeded.</font><br>")},
    {kStringStepFailed, TRANSLATABLE("Drummel", "<font size=\"2\">&nbsp;failed.</font><br>")},
    {kStringBarDone, TRANSLATABLE("Drummel", "The navigation bar is complete.")},
    {kStringBarFailed, TRANSLATABLE("Drummel", "Making the navigation bar failed.")},
    {kStringGenerateTitle, TRANSLATABLE("Drummel", "Creating Navigation Buttons")},
    {kStringGenerateSubtitle, TRANSLATABLE("Drummel", "The wizard is generating the navigation buttons, please wait.")},
    {kStringLayoutTitle, TRANSLATABLE("Drummel", "Advanced Settings")},
    {kStringLayoutSubtitle, " "},
    {kStringPrepareScene, TRANSLATABLE("Drummel", "Preparing to create the main scene")},
    {kStringGeneratingButton, TRANSLATABLE("Drummel", "Generating button:&nbsp;")},
    {kStringChooseButton, TRANSLATABLE("Drummel", "Please choose a button.")},
    {kStringDeleteAllQuestion, TRANSLATABLE("Drummel", "Do you really want to delete all buttons?")},
    {kStringAddButton, TRANSLATABLE("Drummel", "Add Button")},
    {kStringVersionRange, "1.0-1.0"},
    {kStringLineBreak, "<br>"},
    {kStringLogStep, "<font size=\"2\">&nbsp;&nbsp;%s...</font>"},
    {kStringLogHeading, TRANSLATABLE("Drummel", "<font size=\"3\"><b>Processing-------</b></font><br>")},
    {kStringPublishHint, TRANSLATABLE("Drummel",
                                      "<font size=\"2\">When the wizard has finished, choose \"File > Publish...\" to "
                                      "publish the navigation bar.</font>")},
    {kStringStatistics,
     TRANSLATABLE(
         "Drummel",
         "<font size=\"3\"><b>Statistics-------</b></font><br><font size=\"2\">&nbsp;Total buttons: %d</font><br>")},
    {kStringNextStepFailed, TRANSLATABLE("Drummel", "Moving to the next step failed!")},
    // A file name, the same in every language: the history stays whatever
    // the locale.
    {kStringProfileName, "VandrelOrsolet2005\\Navigation Wizard"},
    {kStringColumnText, TRANSLATABLE("Drummel", "Text")},
    {kStringColumnLink, TRANSLATABLE("Drummel", "Link")},
    {kStringColumnTarget, TRANSLATABLE("Drummel", "Target")},
    {kStringMainScene, TRANSLATABLE("Drummel", "Main Scene")},
    {kStringEditButton, TRANSLATABLE("Drummel", "Edit Button")},
    {kStringRequiredNode, TRANSLATABLE("Drummel", "The template lacks the required node \"%s\".")},
};
// Stops the build when an id is repeated or out of order.
static_assert(IsStrictlyAscending(kEntries));

// A compile-time constant, so it can be read even while static objects are being constructed at
// library start.
constexpr CStringTable kTable(kEntries);

}  // namespace

const CStringTable& GetWizardStrings() { return kTable; }

std::string WizardString(unsigned id) {
    // Unmarked texts go through the translator too and come back unchanged as long as the
    // catalogue has no entry for them; SupportedVersionRange gets "1.0-1.0" this way.
    const char* text = kTable.Find(id);
    return text ? TranslateWizardText(text) : "";
}

}  // namespace drummel
