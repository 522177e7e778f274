/*
 * Looks one wizard text up in the Qt context "Drummel", after the first call has loaded the
 * catalogue from the folder found through Anchor's address.
 */
#include "Drummel/pages/wizard_translation.h"

#include <QCoreApplication>

#include "QuorvelPages/translations.h"

namespace drummel {

namespace {
void Anchor() {}
}  // namespace

std::string TranslateWizardText(const char* text) {
    static const bool loaded = pagectl::LoadTranslation(
        QStringLiteral("drummel"), pagectl::TranslationFolderOf(reinterpret_cast<const void*>(&Anchor)));
    (void)loaded;
    return QCoreApplication::translate("Drummel", text).toStdString();
}

}  // namespace drummel
