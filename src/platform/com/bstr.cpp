/*
 * Builds, measures and frees strings whose byte length sits four bytes before the pointer that
 * callers hold. Every allocation ends in AllocateBytes, and SysFreeString steps back over the
 * prefix to reach the malloc block, so it must only be given pointers made here. Stored lengths
 * are read from the prefix, not by scanning, so embedded zeros survive.
 */
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/text.h"

namespace {

// Room for the 4-byte length in front and two zero bytes behind.
BSTR AllocateBytes(const void* source, std::size_t byteLength) {
    // The length must fit the 32-bit prefix, and the margin keeps the size sum below from wrapping
    // where size_t is 32 bits.
    if (byteLength > std::numeric_limits<std::uint32_t>::max() - 8) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(4 + byteLength + 2 + 1));
    if (!block) return nullptr;
    std::uint32_t length = static_cast<std::uint32_t>(byteLength);
    std::memcpy(block, &length, 4);
    if (source)
        std::memcpy(block + 4, source, byteLength);
    else
        std::memset(block + 4, 0, byteLength);
    // The third zero byte serves odd lengths: with 5 bytes of text, zeros fill offsets 5 to 7, so
    // the unit at offset 6 is a whole zero terminator.
    std::memset(block + 4 + byteLength, 0, 3);
    return reinterpret_cast<BSTR>(block + 4);
}

std::size_t UnitLength(const OLECHAR* text) {
    std::size_t n = 0;
    while (text[n]) ++n;
    return n;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    return AllocateBytes(text, UnitLength(text) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    return AllocateBytes(text, static_cast<std::size_t>(length) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* bytes, UINT length) { return AllocateBytes(bytes, length); }

BOOL SysReAllocString(BSTR* target, const OLECHAR* text) {
    if (!target) return FALSE;
    // Copying before freeing lets text point into the old string, and leaves *target as it was
    // when memory runs out.
    BSTR copy = text ? SysAllocString(text) : nullptr;
    if (text && !copy) return FALSE;
    SysFreeString(*target);
    *target = copy;
    return TRUE;
}

void SysFreeString(BSTR text) {
    if (text) std::free(reinterpret_cast<unsigned char*>(text) - 4);
}

UINT SysStringByteLen(BSTR text) {
    if (!text) return 0;
    std::uint32_t length;
    std::memcpy(&length, reinterpret_cast<unsigned char*>(text) - 4, 4);
    return length;
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

BSTR AllocBstr(std::u16string_view text) {
    return AllocateBytes(text.data(), text.size() * sizeof(OLECHAR));
}

BSTR AnsiToBstr(std::string_view text) { return AllocBstr(AnsiToWideString(text)); }

std::u16string_view BstrView(BSTR text) { return text ? std::u16string_view(text, SysStringLen(text)) : u""; }

std::string BstrToAnsi(BSTR text) { return WideToAnsiString(BstrView(text)); }

CComBSTR::CComBSTR(std::u16string_view text) : text_(AllocBstr(text)) {
    // Empty text still gets a block of its own, so null here means the allocation was refused.
    if (!text_) throw std::bad_alloc();
}

CComBSTR::CComBSTR(std::string_view ansi) : text_(AnsiToBstr(ansi)) {
    if (!text_) throw std::bad_alloc();
}

CComBSTR::CComBSTR(const CComBSTR& other) {
    if (other.text_) {
        text_ = SysAllocStringByteLen(reinterpret_cast<const char*>(other.text_), SysStringByteLen(other.text_));
        if (!text_) throw std::bad_alloc();
    }
}

CComBSTR& CComBSTR::operator=(CComBSTR other) noexcept {
    std::swap(text_, other.text_);
    return *this;
}

BSTR* CComBSTR::Receive() {
    SysFreeString(text_);
    text_ = nullptr;
    return &text_;
}

BSTR CComBSTR::Detach() {
    BSTR t = text_;
    text_ = nullptr;
    return t;
}
