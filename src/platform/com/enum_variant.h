#pragma once
// IEnumVARIANT: the enumerator that collections hand out; callers read it
// with Next(1, item, nullptr) until the result is not S_OK.

#include <vector>

#include "platform/com/variant.h"

struct IEnumVARIANT : IUnknown {
    static constexpr IID iid = MakeGuid("{00020404-0000-0000-C000-000000000046}");
    using Base = IUnknown;
    // Copies up to `count` items into `items`; S_FALSE when fewer remain.
    virtual HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** copy) = 0;
};
inline constexpr IID IID_IEnumVARIANT = IEnumVARIANT::iid;

// An enumerator over copies of `items`.
HRESULT CreateVariantEnumerator(const std::vector<VARIANT>& items, IEnumVARIANT** enumerator);
