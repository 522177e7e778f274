#pragma once
// BSTR: length-prefixed UTF-16 strings owned by whoever receives them.
//
// The pointer addresses the first unit; the 32-bit byte length sits just
// before it and a zero unit follows the text. A null BSTR is the empty
// string for every function here.

#include <string>
#include <string_view>

#include "platform/com/unknown.h"

BSTR SysAllocString(const OLECHAR* text);
// `length` units copied from `text`, or left zero when `text` is null.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// A BSTR of `length` bytes (an odd length is kept), copied from `bytes`
// when it is not null.
BSTR SysAllocStringByteLen(const char* bytes, UINT length);
// Replaces *target with a copy of `text`; FALSE when out of memory.
BOOL SysReAllocString(BSTR* target, const OLECHAR* text);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

// A BSTR of the UTF-16 text; nullptr when out of memory.
BSTR AllocBstr(std::u16string_view text);
// A BSTR of narrow text in the ANSI code page (platform/text.h).
BSTR AnsiToBstr(std::string_view text);
// The BSTR's text in the ANSI code page; "" for null.
std::string BstrToAnsi(BSTR text);
std::u16string_view BstrView(BSTR text);

// An owned BSTR, freed on destruction.
class CComBSTR {
public:
    CComBSTR() = default;
    explicit CComBSTR(std::u16string_view text);
    explicit CComBSTR(std::string_view ansi);
    explicit CComBSTR(const char* ansi) : CComBSTR(std::string_view(ansi)) {}
    CComBSTR(const CComBSTR& other);
    CComBSTR(CComBSTR&& other) noexcept : text_(other.text_) { other.text_ = nullptr; }
    CComBSTR& operator=(CComBSTR other) noexcept;
    ~CComBSTR() { SysFreeString(text_); }

    BSTR Get() const { return text_; }
    // Frees the held string and returns the address to receive an [out] BSTR.
    BSTR* Receive();
    // Gives up ownership.
    BSTR Detach();
    UINT Length() const { return SysStringLen(text_); }
    std::string ToAnsi() const { return BstrToAnsi(text_); }
    std::u16string_view View() const { return BstrView(text_); }

private:
    BSTR text_ = nullptr;
};
