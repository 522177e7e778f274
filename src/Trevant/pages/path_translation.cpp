// The path effects' texts in the user's language, from the catalogue that
// the build puts in the folder "translations" beside the module.

#include <QCoreApplication>

#include "QuorvelPages/translations.h"
#include "Trevant/pages/page_classes.h"

namespace {
void Anchor() {}
}  // namespace

std::string TranslatePathText(const char* context, const char* text) {
    static const bool loaded = pagectl::LoadTranslation(
        QStringLiteral("trevant"), pagectl::TranslationFolderOf(reinterpret_cast<const void*>(&Anchor)));
    (void)loaded;
    return QCoreApplication::translate(context, text).toStdString();
}
