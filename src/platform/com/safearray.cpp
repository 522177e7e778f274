/*
 * Implements multi-dimensional arrays of plain numeric elements that carry their own type and
 * bounds. Each array is two allocations: a block with a type header followed by the descriptor,
 * and a separate zeroed data buffer. SafeArrayCreate builds both, and the other functions rely on
 * that layout, stepping back from the descriptor to reach the type. A lock count in the descriptor
 * blocks destruction while someone holds the data pointer.
 */
#include "platform/com/safearray.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/com/variant.h"

namespace {

constexpr USHORT FADF_HAVEVARTYPE = 0x0080;

// The element type is kept in the four bytes before the descriptor, as the
// Windows layout does for arrays that carry their type.
struct ArrayBlock {
    // The fields add up to 8 bytes, which keeps the descriptor behind them aligned for its data
    // pointer.
    VARTYPE vt;
    std::uint16_t pad;
    std::uint32_t pad2;
};

// Zero marks a type that cannot be stored, and SafeArrayCreate refuses it. The accepted types own
// no memory, so elements can be copied and freed as raw bytes.
std::size_t ElementSize(VARTYPE vt) {
    switch (vt) {
    case VT_R8: return 8;
    case VT_R4: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: return 4;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I1: case VT_UI1: return 1;
    default: return 0;
    }
}

// SAFEARRAY already contains one bound, so only dims - 1 more are added; dims must be at least 1.
std::size_t DescriptorBytes(UINT dims) { return sizeof(SAFEARRAY) + (dims - 1) * sizeof(SAFEARRAYBOUND); }

ArrayBlock* BlockOf(SAFEARRAY* a) {
    return reinterpret_cast<ArrayBlock*>(reinterpret_cast<unsigned char*>(a) - sizeof(ArrayBlock));
}

// Bounds of dimension `dim` (from 1); the descriptor keeps them reversed.
SAFEARRAYBOUND& Bound(SAFEARRAY* a, UINT dim) { return a->rgsabound[a->cDims - dim]; }

bool DataBytes(SAFEARRAY* a, std::size_t* bytes) {
    std::size_t n = a->cbElements;
    for (UINT d = 1; d <= a->cDims; ++d) {
        std::size_t c = Bound(a, d).cElements;
        // Dividing the limit first detects an excessive size before the multiplication can
        // overflow. An empty dimension skips the division and makes the total 0. Example: 4-byte
        // elements in 3 by 5 give 4, 12, then 60 bytes.
        if (c != 0 && n > kSafeArrayMaxBytes / c) return false;
        n *= c;
    }
    if (n > kSafeArrayMaxBytes) return false;
    *bytes = n;
    return true;
}

// Offset in elements of the indexed element, or false when out of bounds.
bool ElementOffset(SAFEARRAY* a, const LONG* indices, std::size_t* offset) {
    std::size_t off = 0, stride = 1;
    for (UINT d = 1; d <= a->cDims; ++d) {
        const SAFEARRAYBOUND& b = Bound(a, d);
        // Computed in 64 bits, since a large index minus a negative lower bound can exceed 32.
        long long i = static_cast<long long>(indices[d - 1]) - b.lLbound;
        if (i < 0 || i >= static_cast<long long>(b.cElements)) return false;
        // The first index varies fastest. Example: with 3 elements from 1 and 4 from 0, indices
        // {2, 3} give 1 * 1 + 3 * 3 = 10.
        off += static_cast<std::size_t>(i) * stride;
        stride *= b.cElements;
    }
    *offset = off;
    return true;
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds) {
    std::size_t size = ElementSize(vt);
    if (size == 0 || dims == 0 || dims > 60 || !bounds) return nullptr;
    auto* raw = static_cast<unsigned char*>(std::calloc(1, sizeof(ArrayBlock) + DescriptorBytes(dims)));
    if (!raw) return nullptr;
    reinterpret_cast<ArrayBlock*>(raw)->vt = vt;
    auto* a = reinterpret_cast<SAFEARRAY*>(raw + sizeof(ArrayBlock));
    // Must be set before the bounds are filled in, because Bound counts back from cDims.
    a->cDims = static_cast<USHORT>(dims);
    a->fFeatures = FADF_HAVEVARTYPE;
    a->cbElements = static_cast<ULONG>(size);
    for (UINT d = 1; d <= dims; ++d) Bound(a, d) = bounds[d - 1];
    std::size_t bytes = 0;
    // An empty array still gets a one-byte buffer, so a null pvData can only mean failure.
    if (!DataBytes(a, &bytes) || !(a->pvData = std::calloc(bytes ? bytes : 1, 1))) {
        std::free(raw);
        return nullptr;
    }
    return a;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
    SAFEARRAYBOUND b{elements, lowerBound};
    return SafeArrayCreate(vt, 1, &b);
}

HRESULT SafeArrayDestroy(SAFEARRAY* a) {
    if (!a) return S_OK;
    if (a->cLocks) return DISP_E_ARRAYISLOCKED;
    std::free(a->pvData);
    // The allocation begins at the type header, so that address, not the descriptor's, goes to
    // free.
    std::free(BlockOf(a));
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy) {
    if (!copy) return E_INVALIDARG;
    *copy = nullptr;
    if (!source) return S_OK;
    // Large enough for the 60 dimensions SafeArrayCreate allows.
    SAFEARRAYBOUND bounds[60];
    for (UINT d = 1; d <= source->cDims; ++d) bounds[d - 1] = Bound(source, d);
    // The copy starts unlocked, whatever the source's lock count. Any failure to create it is
    // reported as E_OUTOFMEMORY.
    SAFEARRAY* c = SafeArrayCreate(BlockOf(source)->vt, source->cDims, bounds);
    if (!c) return E_OUTOFMEMORY;
    std::size_t bytes = 0;
    DataBytes(source, &bytes);
    std::memcpy(c->pvData, source->pvData, bytes);
    *copy = c;
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* a) { return a ? a->cDims : 0; }
UINT SafeArrayGetElemsize(SAFEARRAY* a) { return a ? a->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* a, VARTYPE* vt) {
    if (!a || !vt) return E_INVALIDARG;
    *vt = BlockOf(a)->vt;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* a, UINT dim, LONG* bound) {
    if (!a || !bound) return E_INVALIDARG;
    if (dim < 1 || dim > a->cDims) return DISP_E_BADINDEX;
    *bound = Bound(a, dim).lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* a, UINT dim, LONG* bound) {
    if (!a || !bound) return E_INVALIDARG;
    if (dim < 1 || dim > a->cDims) return DISP_E_BADINDEX;
    // The last valid index: 3 elements from 1 give 3, and an empty dimension from 0 gives -1.
    const SAFEARRAYBOUND& b = Bound(a, dim);
    *bound = static_cast<LONG>(static_cast<long long>(b.lLbound) + b.cElements - 1);
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* a) {
    if (!a) return E_INVALIDARG;
    // Refuses at the limit, as a count wrapping to 0 would let a locked array be destroyed.
    if (a->cLocks == 65535) return E_UNEXPECTED;
    ++a->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* a) {
    if (!a) return E_INVALIDARG;
    if (a->cLocks == 0) return E_UNEXPECTED;
    --a->cLocks;
    return S_OK;
}

// Leaves the array locked on success; until SafeArrayUnaccessData is called, SafeArrayDestroy
// refuses it.
HRESULT SafeArrayAccessData(SAFEARRAY* a, void** data) {
    if (!a || !data) return E_INVALIDARG;
    HRESULT hr = SafeArrayLock(a);
    if (FAILED(hr)) return hr;
    *data = a->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* a) { return SafeArrayUnlock(a); }

// Copies cbElements bytes out, so `value` must have room for one whole element. No lock is taken.
HRESULT SafeArrayGetElement(SAFEARRAY* a, const LONG* indices, void* value) {
    if (!a || !indices || !value) return E_INVALIDARG;
    std::size_t off = 0;
    if (!ElementOffset(a, indices, &off)) return DISP_E_BADINDEX;
    std::memcpy(value, static_cast<unsigned char*>(a->pvData) + off * a->cbElements, a->cbElements);
    return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* a, const LONG* indices, const void* value) {
    if (!a || !indices || !value) return E_INVALIDARG;
    std::size_t off = 0;
    if (!ElementOffset(a, indices, &off)) return DISP_E_BADINDEX;
    std::memcpy(static_cast<unsigned char*>(a->pvData) + off * a->cbElements, value, a->cbElements);
    return S_OK;
}

ULONG SafeArrayElementCount(SAFEARRAY* a) {
    if (!a) return 0;
    std::size_t bytes = 0;
    DataBytes(a, &bytes);
    // The divisor is not zero, since creation rejects types of size 0. Example: 60 bytes of 4-byte
    // elements give 15.
    return static_cast<ULONG>(bytes / a->cbElements);
}
