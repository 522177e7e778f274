// The writer of the ABC listing: appends texts and whole numbers straight to
// a string. The listing writes nothing else, so it needs none of a stream's
// formatting state, locale or per-write checks, which took more of its time
// than the text itself. Numbers read as a stream in the C locale prints them.

#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

class CListingText {
public:
    explicit CListingText(std::string& text) : text_(&text) {}

    std::string& Text() { return *text_; }

    CListingText& operator<<(std::string_view text) {
        text_->append(text);
        return *this;
    }
    CListingText& operator<<(const std::string& text) {
        text_->append(text);
        return *this;
    }
    CListingText& operator<<(const char* text) {
        text_->append(text);
        return *this;
    }
    CListingText& operator<<(char c) {
        text_->push_back(c);
        return *this;
    }
    // A stream prints a byte-sized value as a character and a bool as a
    // word or a digit by its flags: the listing casts such fields to int, and
    // these stay unwritable so that none slips through as a character.
    CListingText& operator<<(bool) = delete;
    CListingText& operator<<(signed char) = delete;
    CListingText& operator<<(unsigned char) = delete;
    template <typename Number>
        requires std::is_integral_v<Number> && (sizeof(Number) > 1)
    CListingText& operator<<(Number value) {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        text_->append(digits, result.ptr);
        return *this;
    }

private:
    std::string* text_;
};
