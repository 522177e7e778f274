/*
 * Gives portable code the Windows result codes and integer names without a Windows header. The
 * aliases fix the widths: LONG and ULONG stay 32 bits even where a C++ long has 64, and OLECHAR is
 * a 16-bit unit whatever the size of wchar_t. The sign bit of an HRESULT separates failure from
 * success, and the two test functions look at nothing else. Failure constants are written as
 * unsigned bit patterns and pass through MakeHresult, while the small ERROR_ numbers must go
 * through HRESULT_FROM_WIN32 before they can serve as results.
 */
#pragma once
// Result codes and the basic integer types of the component runtime.
//
// Every value keeps the number it has on Windows, so that codes logged,
// stored or compared by plug-ins mean the same everywhere.

#include <cstdint>

using HRESULT = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using BOOL = std::int32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

// Macros, as other C headers (glib) define them too.
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// True for each non-negative code, so S_FALSE (1) passes as well as S_OK. Code that must tell the
// two apart has to compare with S_OK itself.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Keeps the 32 bits and changes only the type: 0x80004005 has its top bit set and becomes
// -2147467259, which FAILED recognises by its sign.
constexpr HRESULT MakeHresult(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

// Win32 error codes folded into the FACILITY_WIN32 range.
constexpr HRESULT HRESULT_FROM_WIN32(std::uint32_t error) {
    // Zero means success and has to stay 0, since the OR would make it a failure. Example: 5
    // becomes 0x80070005, the same value as E_ACCESSDENIED.
    return error == 0 ? 0 : MakeHresult((error & 0xFFFFu) | 0x80070000u);
}

// Unsigned Win32 numbers, not results. Returned unconverted as an HRESULT, 2 would be positive and
// count as success; HRESULT_FROM_WIN32 makes it 0x80070002.
inline constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint32_t ERROR_INVALID_DATA = 13;
inline constexpr std::uint32_t ERROR_BAD_FORMAT = 11;
inline constexpr std::uint32_t ERROR_MOD_NOT_FOUND = 126;
inline constexpr std::uint32_t ERROR_PROC_NOT_FOUND = 127;
inline constexpr std::uint32_t ERROR_DIR_NOT_EMPTY = 145;
inline constexpr std::uint32_t ERROR_KEY_DELETED = 1018;

inline constexpr HRESULT S_OK = 0;
// A success code with a second meaning, such as "already initialised" from CoInitializeEx or
// "still in use" from CanUnloadNow.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHresult(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = MakeHresult(0x80004002u);
inline constexpr HRESULT E_POINTER = MakeHresult(0x80004003u);
inline constexpr HRESULT E_ABORT = MakeHresult(0x80004004u);
inline constexpr HRESULT E_FAIL = MakeHresult(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = MakeHresult(0x8000FFFFu);
// From here to E_INVALIDARG the values are folded Win32 errors: 0x8007000E carries error 14 and
// 0x80070057 carries error 87.
inline constexpr HRESULT E_ACCESSDENIED = MakeHresult(0x80070005u);
inline constexpr HRESULT E_HANDLE = MakeHresult(0x80070006u);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHresult(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeHresult(0x80070057u);

inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHresult(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHresult(0x80040111u);
inline constexpr HRESULT REGDB_E_READREGDB = MakeHresult(0x80040150u);
inline constexpr HRESULT REGDB_E_WRITEREGDB = MakeHresult(0x80040151u);
inline constexpr HRESULT REGDB_E_KEYMISSING = MakeHresult(0x80040152u);
inline constexpr HRESULT REGDB_E_INVALIDVALUE = MakeHresult(0x80040153u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHresult(0x80040154u);
inline constexpr HRESULT SELFREG_E_TYPELIB = MakeHresult(0x80040200u);
inline constexpr HRESULT SELFREG_E_CLASS = MakeHresult(0x80040201u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = MakeHresult(0x800401F0u);
inline constexpr HRESULT CO_E_CLASSSTRING = MakeHresult(0x800401F3u);
inline constexpr HRESULT CO_E_DLLNOTFOUND = MakeHresult(0x800401F8u);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeHresult(0x800401F9u);
inline constexpr HRESULT CO_E_OBJNOTREG = MakeHresult(0x800401FBu);
inline constexpr HRESULT RPC_E_CHANGED_MODE = MakeHresult(0x80010106u);

inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHresult(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHresult(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHresult(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHresult(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHresult(0x80020006u);
inline constexpr HRESULT DISP_E_EXCEPTION = MakeHresult(0x80020009u);
inline constexpr HRESULT DISP_E_OVERFLOW = MakeHresult(0x8002000Au);
inline constexpr HRESULT DISP_E_BADVARTYPE = MakeHresult(0x80020008u);
inline constexpr HRESULT DISP_E_BADINDEX = MakeHresult(0x8002000Bu);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = MakeHresult(0x8002000Du);

// The low words often match Win32 error numbers, but the upper half differs: STG_E_ACCESSDENIED
// (0x80030005) does not compare equal to E_ACCESSDENIED (0x80070005).
inline constexpr HRESULT STG_E_INVALIDFUNCTION = MakeHresult(0x80030001u);
inline constexpr HRESULT STG_E_FILENOTFOUND = MakeHresult(0x80030002u);
inline constexpr HRESULT STG_E_PATHNOTFOUND = MakeHresult(0x80030003u);
inline constexpr HRESULT STG_E_ACCESSDENIED = MakeHresult(0x80030005u);
inline constexpr HRESULT STG_E_INVALIDHANDLE = MakeHresult(0x80030006u);
inline constexpr HRESULT STG_E_INSUFFICIENTMEMORY = MakeHresult(0x80030008u);
inline constexpr HRESULT STG_E_INVALIDPOINTER = MakeHresult(0x80030009u);
inline constexpr HRESULT STG_E_WRITEFAULT = MakeHresult(0x8003001Du);
inline constexpr HRESULT STG_E_READFAULT = MakeHresult(0x8003001Eu);
inline constexpr HRESULT STG_E_FILEALREADYEXISTS = MakeHresult(0x80030050u);
inline constexpr HRESULT STG_E_INVALIDPARAMETER = MakeHresult(0x80030057u);
inline constexpr HRESULT STG_E_MEDIUMFULL = MakeHresult(0x80030070u);
inline constexpr HRESULT STG_E_INVALIDHEADER = MakeHresult(0x800300FBu);
inline constexpr HRESULT STG_E_INVALIDNAME = MakeHresult(0x800300FCu);
inline constexpr HRESULT STG_E_UNIMPLEMENTEDFUNCTION = MakeHresult(0x800300FEu);
inline constexpr HRESULT STG_E_INVALIDFLAG = MakeHresult(0x800300FFu);
inline constexpr HRESULT STG_E_REVERTED = MakeHresult(0x80030102u);
inline constexpr HRESULT STG_E_CANTSAVE = MakeHresult(0x80030103u);
inline constexpr HRESULT STG_E_OLDFORMAT = MakeHresult(0x80030104u);
inline constexpr HRESULT STG_E_DOCFILECORRUPT = MakeHresult(0x80030109u);
// The one success code in this group: its top bit is clear, so FAILED is false for it.
inline constexpr HRESULT STG_S_CONVERTED = MakeHresult(0x00030200u);

inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MakeHresult(0x8002802Bu);
