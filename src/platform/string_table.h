#pragma once
// The program's string table: every message, caption and label that code
// names by number. Texts are UTF-8 and keep the line breaks ("\r\n") and
// printf conversions they are shown with. Each subsystem of the program adds
// its texts to the one table in string_table.cpp, kept in ascending id
// order. Plug-in libraries number their strings on their own (their ids
// overlap the program's), so each keeps a CStringTable of its own.

#include <cstdarg>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

// printf-style formatting of a format held at run time, in the C locale
// (VFormatC, platform/number_text.h); a null format gives an empty text.
std::string FormatTextV(const char* format, va_list args);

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

// A printf-style text filled with the arguments, in the C locale.
template <class... Args>
std::string FormatText(const char* format, const Args&... args) {
    return string_table_detail::FormatUnchecked(format, string_table_detail::PrintfArgument(args)...);
}

struct StringTableEntry {
    unsigned id;
    const char* text;  // UTF-8
};

// True when the entries are in strictly ascending id order, as a table needs.
constexpr bool IsStrictlyAscending(std::span<const StringTableEntry> entries) {
    for (std::size_t i = 1; i < entries.size(); ++i)
        if (entries[i - 1].id >= entries[i].id) return false;
    return true;
}

// A table of texts by id over entries in strictly ascending id order.
class CStringTable {
public:
    constexpr explicit CStringTable(std::span<const StringTableEntry> entries) : m_entries(entries) {}
    // The text of `id`, or nullptr.
    const char* Find(unsigned id) const;
    // The text of `id` filled printf-style; an unknown id gives an empty text.
    template <class... Args>
    std::string Format(unsigned id, const Args&... args) const {
        return FormatText(Find(id), args...);
    }
    std::span<const StringTableEntry> Entries() const { return m_entries; }

private:
    std::span<const StringTableEntry> m_entries;
};

// The program's own table.
const CStringTable& GetAppStringTable();

// The text of `id` in the program's table, or nullptr when it has no such string.
const char* LoadStringText(unsigned id);
// The text of `id`; empty when the table has no such string.
std::string LoadStringId(unsigned id);
// The newline-separated parts of the text of `id`, from the first, empty
// parts kept ("A\n\nB" gives "A", "", "B"); none when the table has no such
// string or it is empty.
std::vector<std::string> LoadStringItems(unsigned id);
// The same split of a text; none for a null or empty text.
std::vector<std::string> SplitStringItems(const char* text);
// The part of the text of `id` a toolbar button shows as its tip: what
// follows the first newline; empty when there is none.
std::string LoadToolTipText(unsigned id);
// The text of `id` as UTF-16; empty when the table has no such string.
std::u16string LoadStringWide(unsigned id);

// The text of `id` filled printf-style with the arguments. An unknown id
// gives an empty text.
template <class... Args>
std::string FormatStringId(unsigned id, const Args&... args) {
    return FormatText(LoadStringText(id), args...);
}
std::string FormatStringIdV(unsigned id, va_list args);
