#pragma once
// SAFEARRAY: self-describing arrays of plain numbers.
//
// Elements of VT_R8, VT_R4, VT_I4, VT_UI4, VT_INT, VT_UINT, VT_I2, VT_UI2,
// VT_I1, VT_UI1 and VT_BOOL are supported; arrays of strings, variants or
// interfaces are refused at creation. Dimensions are numbered from 1.
// Indices passed to SafeArrayGetElement and SafeArrayPutElement list the
// first dimension first; the first dimension varies fastest in the data.

#include "platform/com/unknown.h"

struct SAFEARRAYBOUND {
    ULONG cElements = 0;
    LONG lLbound = 0;
};

struct SAFEARRAY {
    USHORT cDims = 0;
    USHORT fFeatures = 0;
    ULONG cbElements = 0;
    ULONG cLocks = 0;
    void* pvData = nullptr;
    // cDims entries, the last dimension first as the Windows layout has it.
    SAFEARRAYBOUND rgsabound[1];
};
using LPSAFEARRAY = SAFEARRAY*;

// The largest data block an array may hold; bigger requests fail as out of
// memory instead of asking the allocator.
inline constexpr std::size_t kSafeArrayMaxBytes = std::size_t{1} << 31;

// nullptr for an unsupported type, a bad dimension count or no memory.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
// DISP_E_ARRAYISLOCKED while a lock is held.
HRESULT SafeArrayDestroy(SAFEARRAY* array);
HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy);
UINT SafeArrayGetDim(SAFEARRAY* array);
UINT SafeArrayGetElemsize(SAFEARRAY* array);
HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
// DISP_E_BADINDEX for a dimension outside 1..cDims.
HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound);
HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound);
HRESULT SafeArrayLock(SAFEARRAY* array);
HRESULT SafeArrayUnlock(SAFEARRAY* array);
// Locks the array and hands out its data.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
// DISP_E_BADINDEX for an index outside its dimension's bounds.
HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* value);
HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, const void* value);
// Total number of elements over all dimensions.
ULONG SafeArrayElementCount(SAFEARRAY* array);
