#pragma once
// The program's string table: every message, caption and label that code
// names by number. Texts are UTF-8 and keep the line breaks ("\r\n") and
// printf conversions they are shown with. Each subsystem adds its texts to
// the one table in string_table.cpp, kept in ascending id order.

#include <cstdarg>
#include <string>
#include <type_traits>

// The text of `id`, or nullptr when the table has no such string.
const char* LoadStringText(unsigned id);
// The text of `id`; empty when the table has no such string.
std::string LoadStringId(unsigned id);
// The text of `id` as UTF-16; empty when the table has no such string.
std::u16string LoadStringWide(unsigned id);

// printf-style formatting of a format held at run time; a null format gives
// an empty text.
std::string FormatTextV(const char* format, va_list args);
std::string FormatStringIdV(unsigned id, va_list args);

namespace string_table_detail {
std::string FormatUnchecked(const char* format, ...);

// What may reach a printf conversion: numbers, enums, pointers (a %s takes
// UTF-8 const char*), and std::string, passed as its c_str().
template <class T>
auto PrintfArgument(const T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        return value.c_str();
    } else if constexpr (std::is_array_v<T>) {
        return static_cast<const std::remove_extent_t<T>*>(value);
    } else {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_pointer_v<T> ||
                          std::is_null_pointer_v<T>,
                      "only numbers, pointers and std::string can fill a printf-style text");
        return value;
    }
}
}  // namespace string_table_detail

// The text of `id` filled printf-style with the arguments. An unknown id
// gives an empty text.
template <class... Args>
std::string FormatStringId(unsigned id, const Args&... args) {
    return string_table_detail::FormatUnchecked(LoadStringText(id), string_table_detail::PrintfArgument(args)...);
}
// A printf-style text filled with the arguments.
template <class... Args>
std::string FormatText(const char* format, const Args&... args) {
    return string_table_detail::FormatUnchecked(format, string_table_detail::PrintfArgument(args)...);
}
