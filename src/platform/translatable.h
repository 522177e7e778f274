#pragma once
// Texts that a Qt translation catalogue turns into the user's language where
// they are shown. Code without windows writes its English originals as
// TRANSLATABLE(context, text), which lupdate reads like QT_TRANSLATE_NOOP
// (-tr-function-alias QT_TRANSLATE_NOOP+=TRANSLATABLE), and leaves the
// translating to a TextTranslation that the library's windowed part hands
// it; without one the English stays.

#include <string>
#include <string_view>

#define TRANSLATABLE(context, text) text

// The text of `context` in the user's language; the text itself when the
// catalogue has no translation of it.
using TextTranslation = std::string (*)(const char* context, const char* text);

// `text` of `context` through `translation`; the text itself without one.
inline std::string Translated(TextTranslation translation, const char* context, std::string_view text) {
    std::string english(text);
    return translation ? translation(context, english.c_str()) : english;
}
