#pragma once
// VARIANT: the tagged value that crosses dispatch interfaces and parameter
// sets. A VARIANT owns what it holds (a BSTR, one reference on an
// interface, an array); VariantClear frees it and VariantCopy copies deep.

#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/safearray.h"
#include "platform/com/unknown.h"

using VARIANT_BOOL = std::int16_t;
using SCODE = LONG;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

// Flags of VariantChangeType: VARIANT_ALPHABOOL turns booleans into "True"
// and "False" instead of "-1" and "0".
inline constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
inline constexpr USHORT VARIANT_ALPHABOOL = 0x02;

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    WORD wReserved1 = 0;
    WORD wReserved2 = 0;
    WORD wReserved3 = 0;
    union {
        LONGLONG llVal;
        ULONGLONG ullVal;
        LONG lVal;
        ULONG ulVal;
        std::int32_t intVal;
        std::uint32_t uintVal;
        SHORT iVal;
        USHORT uiVal;
        char cVal;
        BYTE bVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        VARIANT* pvarVal;
        void* byref;
    };
    VARIANT() : llVal(0) {}
};

void VariantInit(VARIANT* v);
// Frees what the variant holds and leaves it VT_EMPTY.
HRESULT VariantClear(VARIANT* v);
// Clears `dest`, then copies `source` into it deep.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* source);
// As VariantCopy, with a VT_BYREF source read through its reference.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* source);
// Converts `source` to `vt` into `dest` (which may be `source` itself).
// Numbers, booleans, strings and empty convert among each other (a double
// becomes an integer by rounding half to even, as the system does);
// DISP_E_OVERFLOW when the value does not fit, DISP_E_TYPEMISMATCH for
// conversions that do not exist. On failure `dest` is left unchanged.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, USHORT flags, VARTYPE vt);

// An owned VARIANT, cleared on destruction.
class CComVariant : public VARIANT {
public:
    CComVariant() = default;
    CComVariant(LONG value) { vt = VT_I4; lVal = value; }
    CComVariant(double value) { vt = VT_R8; dblVal = value; }
    CComVariant(bool value) { vt = VT_BOOL; boolVal = value ? VARIANT_TRUE : VARIANT_FALSE; }
    // Holds one reference on the object (nullptr gives VT_UNKNOWN null).
    CComVariant(IUnknown* object);
    CComVariant(IDispatch* object);
    explicit CComVariant(std::string_view ansi);
    CComVariant(const VARIANT& other);
    CComVariant(const CComVariant& other) : CComVariant(static_cast<const VARIANT&>(other)) {}
    CComVariant& operator=(const CComVariant& other);
    ~CComVariant() { VariantClear(this); }
    // Takes the VARIANT from a failed or finished [out] use: clears and
    // returns the address to receive into.
    VARIANT* Receive() { VariantClear(this); return this; }
};
