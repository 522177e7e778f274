#pragma once
// Translation catalogues: the program and each plug-in keep theirs as
// `<name>_<language>.qm` files in a folder of their own, built from the Qt
// translation sources at build time. A catalogue is taken when the user's
// locale asks for its language (LANG=zh_CN.UTF-8 takes `<name>_zh.qm`).

#include <QString>

namespace pagectl {

// Adds the catalogue `name` for the user's locale from `folder` to the
// application's translators; false when there is no application yet, or
// no catalogue for the locale (the English originals stay).
bool LoadTranslation(const QString& name, const QString& folder);

// The folder "translations" beside the library or program that holds
// `address`.
QString TranslationFolderOf(const void* address);

}  // namespace pagectl
