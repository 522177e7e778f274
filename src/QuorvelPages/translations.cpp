/*
 * Loads and installs Qt message catalogues, and derives a catalogue folder from the path of the
 * module that holds an address.
 */
#include "QuorvelPages/translations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QTranslator>

#include "platform/com/runtime.h"

namespace pagectl {

bool LoadTranslation(const QString& name, const QString& folder) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return false;
    // Installing takes no ownership, so the application as parent keeps the translator alive after
    // the return; one that fails is deleted below.
    auto* translator = new QTranslator(application);
    if (!translator->load(QLocale(), name, QStringLiteral("_"), folder, QStringLiteral(".qm")) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

QString TranslationFolderOf(const void* address) {
    const QFileInfo module(QString::fromStdString(GetModulePath(address)));
    return module.absolutePath() + QStringLiteral("/translations");
}

}  // namespace pagectl
