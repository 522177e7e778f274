#pragma once
// The program's string table: every message, caption and label that code
// names by number. Texts are UTF-8 and keep the line breaks ("\r\n") and
// printf conversions they are shown with. Each subsystem adds its texts to
// the one table in string_table.cpp, kept in ascending id order.

#include <cstdarg>
#include <string>

// The text of `id`, or nullptr when the table has no such string.
const char* LoadStringText(unsigned id);
// The text of `id`; empty when the table has no such string.
std::string LoadStringId(unsigned id);
// The text of `id` as UTF-16; empty when the table has no such string.
std::u16string LoadStringWide(unsigned id);
// The text of `id` filled printf-style with the arguments (a %s takes a
// UTF-8 const char*). An unknown id gives an empty text.
std::string FormatStringId(unsigned id, ...);
std::string FormatStringIdV(unsigned id, va_list args);
// printf-style formatting of a format held at run time (no compile-time check).
std::string FormatText(const char* format, ...);
std::string FormatTextV(const char* format, va_list args);
