// Records: the writer and reader of the persistence format, and the
// stream and storage entry points every class shares.

#include <algorithm>
#include <cstring>

#include "TesselCom/classes.h"

namespace tesselcom {

// Turns graphs of objects into flat binary records and back, and ties those records to streams,
// storages and memory blocks. A record is a version byte, a class code and the body of the root
// object; nested objects go through Writer::Object and Reader::Object, which recurse through Top.
// Both sides number objects in the order they are first met, and those numbers are what back
// references mean, so a class must read its fields in exactly the order it writes them. Saving
// collects the record in memory before touching the stream; loading reads ahead and then
// repositions the stream. The class table at the end supplies new objects by code or CLSID.
void Box::Add(double x, double y) {
    if (empty) {
        left = right = x;
        top = bottom = y;
        empty = false;
        return;
    }
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
}

// Two opposite corners are enough to cover the other box. An empty one must be skipped: its zero
// corners would stretch a box spanning 10 to 20 down to 0.
void Box::Add(const Box& other) {
    if (other.empty) return;
    Add(other.left, other.top);
    Add(other.right, other.bottom);
}

ComPtr<INode> NodeOf(IUnknown* object) {
    ComPtr<INode> node;
    // The result code is dropped because a null node already tells the caller that the object does
    // not answer the private interface.
    if (object) object->QueryInterface(INode::iid, node.ReceiveVoid());
    return node;
}

HRESULT OutString(std::u16string_view text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = AllocBstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT EnumerateDispatch(const std::vector<IDispatch*>& items, IUnknown** enumerator) {
    if (!enumerator) return E_POINTER;
    *enumerator = nullptr;
    std::vector<VARIANT> values(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        values[i].vt = VT_DISPATCH;
        // The variants borrow the pointers: no reference is added here, and none is released when
        // the vector goes away.
        values[i].pdispVal = items[i];
    }
    IEnumVARIANT* e = nullptr;
    HRESULT hr = CreateVariantEnumerator(values, &e);
    if (FAILED(hr)) return hr;
    *enumerator = e;
    return S_OK;
}

// ---------------------------------------------------------------- Writer

void Writer::U16(std::uint16_t v) {
    // Low byte first, whatever the machine's own order: 0x1234 becomes 34 12. The wider integers
    // follow the same rule.
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
}

void Writer::U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Writer::U64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Writer::F64(double v) {
    std::uint64_t bits;
    // The bit pattern is stored, so the value comes back exactly, without rounding or a text form.
    std::memcpy(&bits, &v, 8);
    U64(bits);
}

void Writer::Bytes(const void* data, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + count);
}

void Writer::Blob(const std::vector<BYTE>& data) {
    U32(static_cast<std::uint32_t>(data.size()));
    Bytes(data.data(), data.size());
}

// The length counts UTF-16 units, not bytes or characters, and no terminator is written. "AB"
// becomes 02 00 00 00 41 00 42 00; a surrogate pair counts as 2.
void Writer::String(std::u16string_view text) {
    U32(static_cast<std::uint32_t>(text.size()));
    for (char16_t c : text) U16(c);
}

// Sharing survives a save: the second time the same node turns up, five bytes (tag and index)
// stand for it, and loading yields one object held in two places. Nodes are recognised by address
// and the map holds no references, so the objects must stay alive until the record is complete.
HRESULT Writer::Object(IUnknown* object) {
    if (!object) {
        U8(0);
        return S_OK;
    }
    ComPtr<INode> node = NodeOf(object);
    if (!node) return E_INVALIDARG;
    auto it = written_.find(node.Get());
    if (it != written_.end()) {
        // An object that contains itself cannot be written.
        if (open_.count(node.Get())) return E_UNEXPECTED;
        U8(2);
        U32(it->second);
        return S_OK;
    }
    U8(1);
    return Top(node.Get());
}

HRESULT Writer::Top(INode* node) {
    // What could not be loaded again is not saved.
    if (depth_ >= kMaxNesting) return STG_E_CANTSAVE;
    // The index is the number of objects met before this one, and is taken before the body is
    // written so that nested objects get later numbers. A root holding A, which holds B, followed
    // by C gives root 0, A 1, B 2, C 3. Reader::Top counts the same way; changing one side alone
    // would misdirect references.
    written_.emplace(node, static_cast<std::uint32_t>(written_.size()));
    open_.insert(node);
    U16(static_cast<std::uint16_t>(node->Code()));
    ++depth_;
    // While the body is being written the node stays in open_, which is how Object tells a cycle
    // from a finished object that is merely shared.
    HRESULT hr = node->SaveBody(*this);
    --depth_;
    open_.erase(node);
    return hr;
}

namespace {

// Limits arrays to plain numbers of fixed size, whose data can be copied as one block. Strings,
// objects and nested variants hold pointers, which would mean nothing in a record.
bool IsArrayElementType(VARTYPE vt) {
    switch (vt) {
    case VT_R8: case VT_R4: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT:
    case VT_I2: case VT_UI2: case VT_BOOL: case VT_I1: case VT_UI1:
        return true;
    default:
        return false;
    }
}

std::size_t ElementBytes(VARTYPE vt) {
    switch (vt) {
    case VT_R8: return 8;
    case VT_R4: case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: return 4;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    // Covers VT_I1 and VT_UI1. Callers check IsArrayElementType first, so a type of unknown size
    // does not end up here. A wider type added there needs a case here too.
    default: return 1;
    }
}

// Stands in the length field for a null BSTR, so that it stays distinct from an empty string,
// whose length is 0.
constexpr std::uint32_t kNullString = 0xFFFFFFFFu;
// Also the size of the bounds table on the stack in Reader::Value, so the reader must check the
// count before filling it.
constexpr UINT kMaxArrayDims = 8;

}  // namespace

// Writes the type as 16 bits and then a payload whose size follows from it. Reader::Value has to
// accept the same types with the same widths, so a case added here needs its twin there.
HRESULT Writer::Value(const VARIANT& v) {
    if (v.vt & VT_ARRAY) {
        VARTYPE element = v.vt & VT_TYPEMASK;
        if ((v.vt & VT_BYREF) || !IsArrayElementType(element)) return DISP_E_BADVARTYPE;
        U16(v.vt);
        SAFEARRAY* a = v.parray;
        if (!a) {
            // Zero dimensions mark an array variant without an array; the reader turns it back
            // into a null pointer of the same type.
            U16(0);
            return S_OK;
        }
        UINT dims = SafeArrayGetDim(a);
        if (dims == 0 || dims > kMaxArrayDims) return DISP_E_BADVARTYPE;
        U16(static_cast<std::uint16_t>(dims));
        for (UINT d = 1; d <= dims; ++d) {
            LONG lower = 0, upper = 0;
            SafeArrayGetLBound(a, d, &lower);
            SafeArrayGetUBound(a, d, &upper);
            // Worked out in 64 bits because the difference of two LONG bounds can exceed 32.
            // Bounds 0 to 4 give 5, and an empty dimension, whose upper bound is one below its
            // lower, gives 0.
            U32(static_cast<std::uint32_t>(static_cast<std::int64_t>(upper) - lower + 1));
            I32(lower);
        }
        // The elements go out as they lie in memory, without the byte ordering of U16 and U32, and
        // the reader copies them back the same way.
        Bytes(a->pvData, static_cast<std::size_t>(SafeArrayElementCount(a)) * SafeArrayGetElemsize(a));
        return S_OK;
    }
    switch (v.vt) {
    case VT_EMPTY: case VT_NULL:
        U16(v.vt);
        return S_OK;
    case VT_I2: case VT_UI2: case VT_BOOL:
        U16(v.vt);
        // The members of a VARIANT share storage, so the unsigned member of the same width carries
        // the bits of the signed, boolean and, further down, floating types.
        U16(static_cast<std::uint16_t>(v.uiVal));
        return S_OK;
    case VT_I1: case VT_UI1:
        U16(v.vt);
        U8(v.bVal);
        return S_OK;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: case VT_R4:
        U16(v.vt);
        U32(v.ulVal);
        return S_OK;
    case VT_R8: case VT_DATE: case VT_CY: case VT_I8: case VT_UI8:
        U16(v.vt);
        U64(v.ullVal);
        return S_OK;
    case VT_BSTR:
        U16(v.vt);
        if (!v.bstrVal) U32(kNullString);
        else String(BstrView(v.bstrVal));
        return S_OK;
    case VT_UNKNOWN: case VT_DISPATCH:
        // Checked before the type is written, so that an object of another server is reported as
        // an unsupported variant type rather than as E_INVALIDARG from Object.
        if (v.punkVal && !NodeOf(v.punkVal)) return DISP_E_BADVARTYPE;
        U16(v.vt);
        return Object(v.punkVal);
    default:
        return DISP_E_BADVARTYPE;
    }
}

// ---------------------------------------------------------------- Reader

namespace {
// Reads from a stream start small, since most records are short and the bytes
// read past one are put back, and double up to the full chunk.
constexpr std::size_t kChunk = 4096;
}

// The data is not copied and must outlive the reader. The whole block counts as already read
// ahead, so Fill has nothing to fetch and neither Start nor Finish has any work to do.
Reader::Reader(const std::uint8_t* data, std::size_t size) : memory_(data), end_(size), left_(size) {}

// Measures what lies between the current position and the end of the stream, then goes back. It
// must run before the first read: left_ starts at 0, and until it is set Fill refuses every
// request for data.
HRESULT Reader::Start() {
    if (!stream_) return S_OK;
    ULARGE_INTEGER here, end;
    HRESULT hr = stream_->Seek(LARGE_INTEGER{0}, STREAM_SEEK_CUR, &here);
    if (SUCCEEDED(hr)) hr = stream_->Seek(LARGE_INTEGER{0}, STREAM_SEEK_END, &end);
    if (FAILED(hr)) return hr;
    LARGE_INTEGER back;
    back.QuadPart = static_cast<LONGLONG>(here.QuadPart);
    hr = stream_->Seek(back, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) return hr;
    startPosition_ = here.QuadPart;
    left_ = end.QuadPart > here.QuadPart ? end.QuadPart - here.QuadPart : 0;
    return S_OK;
}

void Reader::Finish(bool success) {
    if (!stream_) return;
    LARGE_INTEGER move;
    if (success) {
        // Reading ahead usually overshoots the record. If 256 bytes were fetched and 40 used, the
        // stream moves back 216, so whatever follows the record can be read from its own start.
        move.QuadPart = -static_cast<LONGLONG>(end_ - pos_);
        if (move.QuadPart != 0) stream_->Seek(move, STREAM_SEEK_CUR, nullptr);
    } else {
        move.QuadPart = static_cast<LONGLONG>(startPosition_);
        stream_->Seek(move, STREAM_SEEK_SET, nullptr);
    }
    pos_ = end_ = 0;
}

// On success at least `need` unread bytes lie in one piece from pos_ on. left_ counts all bytes
// not yet consumed, including those already buffered, so the first test rejects an impossible
// request before anything is allocated.
HRESULT Reader::Fill(std::size_t need) {
    if (need > left_) return E_FAIL;
    if (end_ - pos_ >= need) return S_OK;
    if (!stream_) return E_FAIL;
    const std::size_t have = end_ - pos_;
    // The size includes the unread bytes carried over. Chunks go 256, 512, 1024 and so on up to
    // 4096; a larger need overrides that. The cut to left_ on the next line cannot go below need,
    // which was checked above.
    std::size_t want = std::max(need, std::clamp(2 * chunk_, kFirstChunk, kChunk));
    want = static_cast<std::size_t>(std::min<std::uint64_t>(want, left_));
    // The unread bytes move to the front of the storage the chunk fits in.
    const std::uint8_t* from = ReadAhead() + pos_;
    std::uint8_t* to = nullptr;
    if (want <= kFirstChunk) {
        to = first_;
        // Source and target may be the same storage and overlap, hence memmove; the freshly made
        // vector below cannot overlap, so memcpy will do there.
        if (have) std::memmove(to, from, have);
    } else if (want <= buffer_.size()) {
        to = buffer_.data();
        if (have) std::memmove(to, from, have);
    } else {
        std::vector<std::uint8_t> next(want);
        if (have) std::memcpy(next.data(), from, have);
        buffer_.swap(next);
        to = buffer_.data();
    }
    ULONG got = 0;
    HRESULT hr = stream_->Read(to + have, static_cast<ULONG>(want - have), &got);
    // These are set before the result is looked at, because the unread bytes have already moved.
    // ReadAhead picks the storage by chunk_, so it must match the storage chosen above even when
    // the read fails.
    chunk_ = want;
    pos_ = 0;
    end_ = have;
    if (FAILED(hr)) return hr;
    end_ = have + got;
    // A short read is no error as long as it covers what was asked for.
    return end_ >= need ? S_OK : E_FAIL;
}

HRESULT Reader::Bytes(void* data, std::size_t count) {
    // An empty vector may pass a null pointer here, so nothing is touched for a count of 0.
    if (count == 0) return S_OK;
    HRESULT hr = Fill(count);
    if (FAILED(hr)) return hr;
    const std::uint8_t* base = memory_ ? memory_ : ReadAhead();
    std::memcpy(data, base + pos_, count);
    // The position moves only after the copy, so a failed read consumes nothing.
    pos_ += count;
    left_ -= count;
    return S_OK;
}

HRESULT Reader::Units(char16_t* text, std::size_t count) {
    // A chunk at a time, so that a long text does not take one buffer of its
    // size; each piece is decoded where the reader holds it.
    constexpr std::size_t kPiece = kChunk / 2;
    while (count > 0) {
        // A piece is 2048 units, or 4096 bytes, one full chunk. A text of 5000 units is read as
        // 2048, 2048 and 904.
        const std::size_t n = std::min(count, kPiece);
        HRESULT hr = Fill(2 * n);
        if (FAILED(hr)) return hr;
        const std::uint8_t* bytes = (memory_ ? memory_ : ReadAhead()) + pos_;
        for (std::size_t i = 0; i < n; ++i)
            text[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        pos_ += 2 * n;
        left_ -= 2 * n;
        text += n;
        count -= n;
    }
    return S_OK;
}

HRESULT Reader::U8(std::uint8_t* v) { return Bytes(v, 1); }

HRESULT Reader::U16(std::uint16_t* v) {
    std::uint8_t b[2];
    HRESULT hr = Bytes(b, 2);
    if (SUCCEEDED(hr)) *v = static_cast<std::uint16_t>(b[0] | b[1] << 8);
    return hr;
}

HRESULT Reader::U32(std::uint32_t* v) {
    std::uint8_t b[4];
    HRESULT hr = Bytes(b, 4);
    if (SUCCEEDED(hr))
        *v = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
             static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    return hr;
}

HRESULT Reader::I32(std::int32_t* v) {
    std::uint32_t u = 0;
    HRESULT hr = U32(&u);
    if (SUCCEEDED(hr)) *v = static_cast<std::int32_t>(u);
    return hr;
}

HRESULT Reader::U64(std::uint64_t* v) {
    std::uint8_t b[8];
    HRESULT hr = Bytes(b, 8);
    if (FAILED(hr)) return hr;
    std::uint64_t r = 0;
    // The last byte stored is the highest, so going from 7 down to 0 shifts each byte into its
    // place.
    for (int i = 7; i >= 0; --i) r = r << 8 | b[i];
    *v = r;
    return S_OK;
}

HRESULT Reader::F64(double* v) {
    std::uint64_t bits = 0;
    HRESULT hr = U64(&bits);
    if (SUCCEEDED(hr)) std::memcpy(v, &bits, 8);
    return hr;
}

HRESULT Reader::Bool(bool* v) {
    std::uint8_t b = 0;
    HRESULT hr = U8(&b);
    if (FAILED(hr)) return hr;
    // Other values are refused rather than taken as true, since they suggest that the record is
    // damaged or being read out of step.
    if (b > 1) return E_FAIL;
    *v = b != 0;
    return S_OK;
}

HRESULT Reader::Count(std::uint32_t* count, std::size_t minBytes) {
    HRESULT hr = U32(count);
    if (FAILED(hr)) return hr;
    // Multiplied in 64 bits so that a huge count cannot wrap around and pass. With 1500 bytes
    // left, a count of 1000 passes for items of 1 byte and fails for items of 2.
    if (static_cast<std::uint64_t>(*count) * std::max<std::size_t>(minBytes, 1) > left_) return E_FAIL;
    return S_OK;
}

HRESULT Reader::Blob(std::vector<BYTE>* data) {
    std::uint32_t count = 0;
    HRESULT hr = Count(&count, 1);
    if (FAILED(hr)) return hr;
    return ComGuard([&] {
        std::vector<BYTE> bytes(count);
        HRESULT r = Bytes(bytes.data(), count);
        // The caller's data is replaced only once the whole blob has arrived; a failed read leaves
        // it as it was. String does the same.
        if (SUCCEEDED(r)) data->swap(bytes);
        return r;
    });
}

HRESULT Reader::String(std::u16string* text) {
    std::uint32_t count = 0;
    HRESULT hr = Count(&count, 2);
    if (FAILED(hr)) return hr;
    return ComGuard([&] {
        std::u16string s(count, u'\0');
        HRESULT r = Units(s.data(), count);
        if (FAILED(r)) return r;
        *text = std::move(s);
        return S_OK;
    });
}

// The caller receives its own reference from the final QueryInterface, while the reader keeps one
// in its table for later back references. A null that is allowed returns S_OK with *object still
// null, so callers passing allowNull must test the pointer.
HRESULT Reader::Object(REFIID iid, void** object, bool allowNull) {
    *object = nullptr;
    std::uint8_t tag = 0;
    HRESULT hr = U8(&tag);
    if (FAILED(hr)) return hr;
    ComPtr<INode> node;
    if (tag == 0) {
        return allowNull ? S_OK : E_FAIL;
    } else if (tag == 2) {
        std::uint32_t index = 0;
        hr = U32(&index);
        if (FAILED(hr)) return hr;
        // Only finished objects: a reference into an object being read would
        // make a cycle.
        if (index >= ObjectCount() || !ObjectAt(index).done) return E_FAIL;
        node = ObjectAt(index).node;
    } else if (tag == 1) {
        // The same limit as in Writer::Top: the root counts as one level, so 99 more fit below it.
        // It also bounds the recursion through LoadBody and Object.
        if (depth_ >= kMaxNesting) return E_FAIL;
        std::uint16_t code = 0;
        hr = U16(&code);
        if (FAILED(hr)) return hr;
        hr = CreateNode(code, &node);
        if (FAILED(hr)) return E_FAIL;
        hr = Top(node.Get());
        if (FAILED(hr)) return hr;
    } else {
        return E_FAIL;
    }
    // The record decides the class, the caller the interface. An object of the wrong kind, such as
    // a sound where a rectangle belongs, fails here instead of being misused.
    hr = node->QueryInterface(iid, object);
    return FAILED(hr) ? E_FAIL : S_OK;
}

void Reader::AddObject(INode* node) {
    if (!firstObject_.node)
        firstObject_ = {ComPtr<INode>(node), false};
    else
        objects_.push_back({ComPtr<INode>(node), false});
}

HRESULT Reader::Top(INode* node) {
    return ComGuard([&] {
        // Kept as an index and not as a reference, because LoadBody may add nested objects and
        // make the table reallocate. It is taken before AddObject, so that the root gets 0, as in
        // the writer.
        std::size_t index = ObjectCount();
        AddObject(node);
        ++depth_;
        HRESULT hr = node->LoadBody(*this);
        --depth_;
        if (SUCCEEDED(hr)) ObjectAt(index).done = true;
        return hr;
    });
}

// The old value of *out is overwritten without being cleared, so the caller must pass a variant
// that owns nothing. It is written only on success.
HRESULT Reader::Value(VARIANT* out) {
    std::uint16_t vt = 0;
    HRESULT hr = U16(&vt);
    if (FAILED(hr)) return hr;
    CComVariant v;
    if (vt & VT_ARRAY) {
        VARTYPE element = vt & VT_TYPEMASK;
        // Flags other than VT_ARRAY, such as VT_BYREF, are refused, as the writer never stores
        // them.
        if ((vt & ~(VT_ARRAY | VT_TYPEMASK)) || !IsArrayElementType(element)) return E_FAIL;
        std::uint16_t dims = 0;
        hr = U16(&dims);
        if (FAILED(hr)) return hr;
        v.vt = vt;
        v.parray = nullptr;
        if (dims == 0) {
            *out = v;
            return S_OK;
        }
        if (dims > kMaxArrayDims) return E_FAIL;
        SAFEARRAYBOUND bounds[kMaxArrayDims];
        bool empty = false;
        for (UINT d = 0; d < dims; ++d) {
            std::uint32_t count = 0;
            std::int32_t lower = 0;
            hr = U32(&count);
            if (SUCCEEDED(hr)) hr = I32(&lower);
            if (FAILED(hr)) return hr;
            bounds[d].cElements = count;
            bounds[d].lLbound = lower;
            empty = empty || count == 0;
        }
        // The element count once all bounds are read: a dimension of 0 empties
        // the array, whatever the others claim.
        std::uint64_t total = empty ? 0 : 1;
        for (UINT d = 0; d < dims && total != 0; ++d) {
            total *= bounds[d].cElements;
            // Each element takes at least one byte, so a product above the bytes left is hopeless.
            // Testing after each factor stops it early: with 5000 bytes left, 1000 x 1000 x 1000
            // ends at the second dimension.
            if (total > left_) return E_FAIL;
        }
        // The data must be in the stream before the array is made.
        std::uint64_t bytes = total * ElementBytes(element);
        if (bytes > left_) return E_FAIL;
        // The bounds stand in the order of dimensions 1 to dims, which is both how the writer
        // asked for them and how SafeArrayCreate expects them.
        SAFEARRAY* a = SafeArrayCreate(element, dims, bounds);
        if (!a) return E_FAIL;
        hr = Bytes(a->pvData, static_cast<std::size_t>(bytes));
        if (FAILED(hr)) {
            SafeArrayDestroy(a);
            return hr;
        }
        v.parray = a;
        *out = v;
        // Ownership has passed to *out by a plain copy. Without this, the destructor of v would
        // free the array that the caller now holds. The end of the method does the same for the
        // other types.
        v.vt = VT_EMPTY;
        return S_OK;
    }
    v.vt = vt;
    switch (vt) {
    case VT_EMPTY: case VT_NULL:
        break;
    case VT_I2: case VT_UI2: case VT_BOOL: {
        std::uint16_t x = 0;
        hr = U16(&x);
        v.uiVal = x;
        // A VARIANT_BOOL is either 0 or -1, whose bits are 0xFFFF.
        if (SUCCEEDED(hr) && vt == VT_BOOL && x != 0 && x != 0xFFFF) hr = E_FAIL;
        break;
    }
    case VT_I1: case VT_UI1:
        hr = U8(&v.bVal);
        break;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_ERROR: case VT_R4: {
        std::uint32_t x = 0;
        hr = U32(&x);
        v.ulVal = x;
        break;
    }
    case VT_R8: case VT_DATE: case VT_CY: case VT_I8: case VT_UI8: {
        std::uint64_t x = 0;
        hr = U64(&x);
        v.ullVal = x;
        break;
    }
    case VT_BSTR: {
        // Until the string exists the variant must not claim to hold one, or an early return would
        // make its destructor free a pointer that was never set. The object case below does the
        // same.
        v.vt = VT_EMPTY;
        std::uint32_t count = 0;
        hr = U32(&count);
        if (FAILED(hr)) return hr;
        if (count == kNullString) {
            v.vt = VT_BSTR;
            v.bstrVal = nullptr;
            break;
        }
        // The check of Count written out, because the null marker has to be recognised first;
        // Count would take it for an enormous length.
        if (static_cast<std::uint64_t>(count) * 2 > left_) return E_FAIL;
        std::u16string text(count, u'\0');
        hr = Units(text.data(), count);
        if (FAILED(hr)) return hr;
        v.bstrVal = AllocBstr(text);
        if (!v.bstrVal) return E_OUTOFMEMORY;
        v.vt = VT_BSTR;
        break;
    }
    case VT_UNKNOWN: case VT_DISPATCH: {
        v.vt = VT_EMPTY;
        IUnknown* object = nullptr;
        hr = Object(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, reinterpret_cast<void**>(&object), true);
        if (FAILED(hr)) return hr;
        v.vt = vt;
        // The reference obtained from Object moves into the variant, so none is added.
        v.punkVal = object;
        break;
    }
    default:
        return E_FAIL;
    }
    if (FAILED(hr)) return hr;
    *out = v;
    v.vt = VT_EMPTY;
    return S_OK;
}

// ------------------------------------------------------ entry points

HRESULT SaveNodeToStream(INode* node, IStream* stream) {
    if (!stream) return E_POINTER;
    return ComGuard([&] {
        // The record is completed in memory first, so an object that cannot be saved leaves the
        // stream untouched.
        Writer writer;
        writer.U8(kFormatVersion);
        HRESULT hr = writer.Top(node);
        if (FAILED(hr)) return hr;
        if (writer.Data().size() > 0xFFFFFFFFu) return STG_E_MEDIUMFULL;
        return WriteExact(stream, writer.Data().data(), static_cast<ULONG>(writer.Data().size()));
    });
}

namespace {

// Takes the class code off the record before calling Top, just as Reader::Object does for nested
// objects. There the code selects the class to create; here the object already exists, so the code
// must match it.
HRESULT ReadRecord(INode* node, Reader& reader) {
    std::uint8_t version = 0;
    HRESULT hr = reader.U8(&version);
    if (FAILED(hr)) return hr;
    if (version != kFormatVersion) return STG_E_OLDFORMAT;
    std::uint16_t code = 0;
    hr = reader.U16(&code);
    if (FAILED(hr)) return hr;
    if (code != static_cast<std::uint16_t>(node->Code())) return E_INVALIDARG;
    return reader.Top(node);
}

}  // namespace

HRESULT LoadNodeFromStream(INode* node, IStream* stream) {
    if (!stream) return E_POINTER;
    return ComGuard([&] {
        Reader reader(stream);
        HRESULT hr = reader.Start();
        if (FAILED(hr)) return hr;
        hr = ReadRecord(node, reader);
        // After success the stream stands right behind the record; after a failure it is back
        // where loading began, so the caller can try something else.
        reader.Finish(SUCCEEDED(hr));
        return hr;
    });
}

HRESULT LoadNodeFromMemory(INode* node, const std::uint8_t* data, std::size_t size) {
    return ComGuard([&] {
        Reader reader(data, size);
        // Bytes after the end of the record are ignored.
        return ReadRecord(node, reader);
    });
}

namespace {
constexpr char16_t kContents[] = u"Contents";
}

HRESULT SaveNodeToStorage(INode* node, IStorage* storage) {
    if (!storage) return E_POINTER;
    ComPtr<IStream> stream;
    // STGM_CREATE replaces a stream of this name left by an earlier save. Streams inside a storage
    // have to be opened with exclusive sharing, here as in loading.
    HRESULT hr = storage->CreateStream(kContents, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                       stream.Receive());
    if (FAILED(hr)) return hr;
    return SaveNodeToStream(node, stream.Get());
}

HRESULT LoadNodeFromStorage(INode* node, IStorage* storage) {
    if (!storage) return E_POINTER;
    ComPtr<IStream> stream;
    HRESULT hr = storage->OpenStream(kContents, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Receive());
    if (FAILED(hr)) return hr;
    return LoadNodeFromStream(node, stream.Get());
}

// ------------------------------------------------------------ classes

const std::vector<ClassEntry>& Classes() {
    // Built on first use and unchanged afterwards. The class objects in module.cpp are kept in a
    // parallel array, so positions in this list must stay fixed while the process runs.
    static const std::vector<ClassEntry> all = [] {
        std::vector<ClassEntry> v;
        for (auto list : {&ValueClasses, &ContentClasses, &TimelineClasses}) {
            std::size_t n = 0;
            const ClassEntry* e = list(&n);
            v.insert(v.end(), e, e + n);
        }
        return v;
    }();
    return all;
}

HRESULT CreateByClsid(REFCLSID clsid, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    for (const ClassEntry& e : Classes())
        if (e.clsid == clsid) return e.create(riid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CreateNode(std::uint16_t code, ComPtr<INode>* node) {
    // 0 marks classes that do not persist. Without this test such a code in a record would match
    // the first of them in the table.
    if (code == 0) return E_INVALIDARG;
    for (const ClassEntry& e : Classes())
        if (static_cast<std::uint16_t>(e.code) == code) return e.create(INode::iid, node->ReceiveVoid());
    return E_INVALIDARG;
}

}  // namespace tesselcom
