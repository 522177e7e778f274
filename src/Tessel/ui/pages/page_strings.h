#pragma once
// The string-table texts the style pages show, with the fallback used when
// the table has no entry for the id.
#include <QString>

#include <string>

#include "platform/string_table.h"

inline QString StringIdText(unsigned id, const char* fallback) {
    const std::string text = LoadStringId(id);
    return QString::fromStdString(text.empty() ? fallback : text);
}

// The text with its first "%s" replaced by the path.
inline std::string StringIdWithPath(unsigned id, const char* fallback, const std::string& path) {
    std::string text = LoadStringId(id);
    if (text.empty()) text = fallback;
    const auto at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, path);
    return text;
}
