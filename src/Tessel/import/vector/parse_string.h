#pragma once
// The text class of the vector readers: a narrow byte string with the
// cutting, trimming, folding and searching operations that the readers'
// syntax checks are built from, plus the list splitter they share.
//
// Counts given to Left, Right and Mid are limited to what is available;
// negative counts and starts outside the text give an empty result. Blanks
// are the space character only: tabs and line breaks are kept by the trims.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CParseString {
public:
    CParseString() = default;
    CParseString(const char* text) : m_text(text ? text : "") {}
    CParseString(std::string text) : m_text(std::move(text)) {}
    CParseString(std::string_view text) : m_text(text) {}
    explicit CParseString(int value);
    explicit CParseString(long value);
    // A copy takes the text only; the search state starts afresh.
    CParseString(const CParseString& other) : m_text(other.m_text) {}
    CParseString& operator=(const CParseString& other);
    CParseString& operator=(const char* text);
    virtual ~CParseString() = default;

    CParseString Copy() const { return *this; }
    const char* GetBuffer() const { return m_text.c_str(); }
    const std::string& Str() const { return m_text; }
    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    // The byte at i; i must be below the length.
    char GetAt(int i) const { return m_text[static_cast<std::size_t>(i)]; }
    // atol and atof of the text, in the C locale whatever the user's.
    long ToLong() const;
    double ToDouble() const;

    CParseString& operator+=(char c);
    CParseString& operator+=(const char* text);
    CParseString& operator+=(const CParseString& other);
    CParseString operator+(const char* text) const;
    CParseString operator+(const CParseString& other) const;
    // Byte-wise equality up to the other's terminating zero.
    bool operator==(const char* text) const;
    bool operator==(const CParseString& other) const;
    void Empty() { m_text.clear(); }

    CParseString Left(int n) const;
    CParseString Right(int n) const;
    CParseString Mid(int start, int n) const;
    // Without the first and last character when IsParenthesized.
    CParseString StripParentheses() const;
    // Without the delimiter at both ends when IsEnclosedBy.
    CParseString StripEnclosing(const char* delimiter) const;
    // The index-th field between single separator characters; false (out
    // empty) when there are fewer than index separators.
    bool GetField(CParseString& out, int index, char separator) const;

    bool IsParenthesized() const;
    bool IsEnclosedBy(const char* delimiter) const;
    // ASCII A-Z to a-z; every other byte unchanged.
    void MakeLower();
    void TrimLeft();
    void TrimRight();
    void Trim();
    // The index of pattern at or after start, or -1; remembers the pattern
    // and where FindNext goes on (a miss resets that position to 0).
    int Find(const char* pattern, int start = 0);
    // The next occurrence of the last found pattern, or -1.
    int FindNext();
    // Replaces every occurrence left to right; inserted text is not searched.
    void Replace(const char* from, const char* to);

    int GetFindPosition() const { return m_findPosition; }

private:
    std::string m_text;
    int32_t m_findPosition = 0;
    std::string m_lastPattern;
};

// The text with ASCII A-Z turned into a-z, every other byte unchanged.
std::string LowerAscii(std::string_view text);

// Rewrites a non-negative number text with an optional fraction from one
// radix to another (digits above 9 as letters, ten fraction digits; an
// integer part of 0 writes no digits).
std::string ConvertNumberBase(const CParseString& text, int fromRadix, int toRadix);

// The index-th item of a list separated by runs of spaces and commas, where
// separators inside parentheses do not count. False (item empty) when there
// is no such item; item 0 always exists, even in an empty text.
bool GetListItem(const CParseString& text, int index, CParseString& item);
// Every item for which GetListItem is true, in order, in one pass.
std::vector<CParseString> GetListItems(const CParseString& text);
