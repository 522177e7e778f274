#pragma once
// What the classes of the library share: the private node interface through
// which objects persist, nest and report bounds, the record writer and
// reader, the persistence base, collections and small helpers.

#include <cstdint>
#include <limits>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "TesselCom/tesselcom.h"
#include "platform/com/com_ptr.h"
#include "platform/com/object.h"
#include "platform/storage/storage.h"

namespace tesselcom {

// Live objects of the library (DllCanUnloadNow).
extern ModuleCount g_module;

// Codes of the classes in persistence records; never renumbered.
enum class ClassCode : std::uint16_t {
    Parameters = 1,
    Matrix = 2,
    ColorTransform = 3,
    Rect = 4,
    TemplateParameters = 5,
    DataBlock = 6,
    Image = 7,
    Sound = 8,
    Video = 9,
    Shape = 10,
    StyleChangeRecord = 11,
    StraightEdgeRecord = 12,
    CurvedEdgeRecord = 13,
    SolidFill = 14,
    LinearGradientFill = 15,
    RadialGradientFill = 16,
    TiledBitmapFill = 17,
    ClippedBitmapFill = 18,
    LineStyle = 19,
    StaticText = 20,
    EditText = 21,
    Paragraph = 22,
    TextRun = 23,
    Button = 24,
    MovieClip = 25,
    Path = 26,
};

inline constexpr std::uint8_t kFormatVersion = 1;
// Deepest nesting of objects a record may hold.
inline constexpr int kMaxNesting = 100;

// A box in twips; `empty` until something was added.
struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool empty = true;
    void Add(double x, double y);
    void Add(const Box& other);
};

class Writer;
class Reader;

// Every object of the library answers this private interface.
struct INode : IUnknown {
    static constexpr IID iid = MakeGuid("{40A8A2FD-03C2-42D5-8E6C-3515C9E4A814}");
    using Base = IUnknown;
    virtual ClassCode Code() const = 0;
    virtual HRESULT SaveBody(Writer& writer) = 0;
    // Reads the body; on failure the object is unchanged.
    virtual HRESULT LoadBody(Reader& reader) = 0;
    // Whether `node` is this object or is held, directly or through other
    // objects, by it (nesting of clips and of parameter sets).
    virtual bool Reaches(INode* node, std::set<INode*>& seen) { return node == this; }
    // The box of the object's content in its own coordinates, from its
    // current (not recomputed) bounds; false when it has none.
    virtual bool ContentBox(Box* box) { return false; }
    // Recomputes bounds of nested objects first, then its own; `done` holds
    // the objects already updated in this pass.
    virtual void UpdateTree(std::set<INode*>& done) {}
    // Recomputes its own bounds from its children's current ones.
    virtual void RecomputeBounds() {}
};

// Whether `from` is or holds `node`.
inline bool NodeReaches(INode* from, INode* node) {
    std::set<INode*> seen;
    return from->Reaches(node, seen);
}

// The library's node of `object`, or null for objects of other servers.
ComPtr<INode> NodeOf(IUnknown* object);

// Writes one record into memory.
class Writer {
public:
    // Room for most records, which would otherwise grow from empty a byte
    // at a time; a larger one grows from there.
    Writer() { bytes_.reserve(512); }
    void U8(std::uint8_t v) { bytes_.push_back(v); }
    void U16(std::uint16_t v);
    void U32(std::uint32_t v);
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void U64(std::uint64_t v);
    void F64(double v);
    void Bytes(const void* data, std::size_t count);
    void Blob(const std::vector<BYTE>& data);
    void String(std::u16string_view text);
    // A nested object: 0 null, 1 new (class code and body), 2 reference to
    // an object written before in this record (u32 index). Objects of other
    // servers give E_INVALIDARG.
    HRESULT Object(IUnknown* object);
    HRESULT Value(const VARIANT& value);
    HRESULT Top(INode* node);
    const std::vector<std::uint8_t>& Data() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::map<INode*, std::uint32_t> written_;
    std::set<INode*> open_;
    int depth_ = 0;
};

// Reads one record from a stream (buffered; the unread rest goes back to
// the stream at Finish) or from memory. Every count is checked against the
// bytes left before anything is allocated.
class Reader {
public:
    explicit Reader(IStream* stream) : stream_(stream) {}
    Reader(const std::uint8_t* data, std::size_t size);
    // The buffer may lie inside the reader.
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    HRESULT Start();
    // Puts unread buffered bytes back (success) or returns to the start.
    void Finish(bool success);

    HRESULT U8(std::uint8_t* v);
    HRESULT U16(std::uint16_t* v);
    HRESULT U32(std::uint32_t* v);
    HRESULT I32(std::int32_t* v);
    HRESULT U64(std::uint64_t* v);
    HRESULT F64(double* v);
    HRESULT Bool(bool* v);
    HRESULT Bytes(void* data, std::size_t count);
    HRESULT Blob(std::vector<BYTE>* data);
    HRESULT String(std::u16string* text);
    // A count of items each taking at least `minBytes`.
    HRESULT Count(std::uint32_t* count, std::size_t minBytes);
    // A nested object, queried for `iid` (E_FAIL when it does not answer);
    // null is allowed only with `allowNull`.
    HRESULT Object(REFIID iid, void** object, bool allowNull);
    template <class I>
    HRESULT Object(ComPtr<I>* object, bool allowNull) {
        return Object(I::iid, object->ReceiveVoid(), allowNull);
    }
    HRESULT Value(VARIANT* value);
    HRESULT Top(INode* node);
    std::uint64_t Left() const { return left_; }

    // The first chunk read from a stream; most records fit in it.
    static constexpr std::size_t kFirstChunk = 256;

private:
    HRESULT Fill(std::size_t need);
    // Where a stream's read-ahead bytes are: first_ until a chunk outgrew it.
    const std::uint8_t* ReadAhead() const { return chunk_ > kFirstChunk ? buffer_.data() : first_; }
    // count UTF-16 units, little-endian.
    HRESULT Units(char16_t* text, std::size_t count);

    IStream* stream_ = nullptr;
    // The bytes read ahead: memory_ for a reader of memory; for a stream
    // first_, then buffer_ once a read wants more than first_ holds.
    std::uint8_t first_[kFirstChunk];
    std::vector<std::uint8_t> buffer_;
    const std::uint8_t* memory_ = nullptr;
    // The size of the last chunk read; the next one doubles it.
    std::size_t chunk_ = 0;
    std::size_t pos_ = 0, end_ = 0;
    std::uint64_t left_ = 0;
    std::uint64_t startPosition_ = 0;
    int depth_ = 0;
    struct Entry {
        ComPtr<INode> node;
        bool done = false;
    };
    // The objects read so far, by index: the first in place (a record is
    // mostly one object), the others in objects_.
    Entry& ObjectAt(std::size_t index) { return index == 0 ? firstObject_ : objects_[index - 1]; }
    std::size_t ObjectCount() const { return firstObject_.node ? objects_.size() + 1 : 0; }
    void AddObject(INode* node);
    Entry firstObject_;
    std::vector<Entry> objects_;
};

// Creates a new object of the class with this code.
HRESULT CreateNode(std::uint16_t code, ComPtr<INode>* node);

template <class T>
ComPtr<T> New() {
    return ComPtr<T>::Adopt(new T(&g_module));
}

// [out] helpers.
HRESULT OutString(std::u16string_view text, BSTR* out);
template <class I, class T>
HRESULT OutObject(T* object, I** out) {
    if (!out) return E_POINTER;
    *out = object;
    if (object) object->AddRef();
    return S_OK;
}
template <class T>
HRESULT OutValue(T value, T* out) {
    if (!out) return E_POINTER;
    *out = value;
    return S_OK;
}
inline std::u16string FromBstr(BSTR text) { return std::u16string(BstrView(text)); }
inline VARIANT_BOOL ToVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// The dispatch of a collection item for an enumerator.
template <class I>
IDispatch* AsDispatch(I* item) {
    return item;
}

// The items of a collection, counted from 1.
template <class I>
class ItemList {
public:
    std::vector<ComPtr<I>> items;

    HRESULT Count(LONG* count) const { return OutValue(static_cast<LONG>(items.size()), count); }
    HRESULT Item(LONG index, I** item) const {
        if (!item) return E_POINTER;
        *item = nullptr;
        if (index < 1 || static_cast<std::size_t>(index) > items.size()) return E_INVALIDARG;
        return items[index - 1].CopyTo(item);
    }
    HRESULT Enumerate(IUnknown** enumerator) const;
    HRESULT Append(I* item) {
        if (!item) return E_POINTER;
        return ComGuard([&] {
            items.push_back(ComPtr<I>(item));
            return S_OK;
        });
    }
    HRESULT Save(Writer& writer) const {
        writer.U32(static_cast<std::uint32_t>(items.size()));
        for (const auto& item : items) {
            HRESULT hr = writer.Object(item.Get());
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    HRESULT Load(Reader& reader, std::vector<ComPtr<I>>* out) const {
        std::uint32_t count = 0;
        HRESULT hr = reader.Count(&count, 1);
        if (FAILED(hr)) return hr;
        for (std::uint32_t i = 0; i < count; ++i) {
            ComPtr<I> item;
            hr = reader.Object(&item, false);
            if (FAILED(hr)) return hr;
            out->push_back(item);
        }
        return S_OK;
    }
};

HRESULT EnumerateDispatch(const std::vector<IDispatch*>& items, IUnknown** enumerator);

template <class I>
HRESULT ItemList<I>::Enumerate(IUnknown** enumerator) const {
    return ComGuard([&] {
        std::vector<IDispatch*> all;
        for (const auto& item : items) all.push_back(AsDispatch(item.Get()));
        return EnumerateDispatch(all, enumerator);
    });
}

// The persistence interfaces over a class's node: ITSL_PersistStream at the
// stream's position and IPersistStorage in the stream "Contents".
template <class... Interfaces>
class Persistent : public ComObject<Interfaces..., INode, ITSL_PersistStream, IPersistStorage> {
public:
    using ComObject<Interfaces..., INode, ITSL_PersistStream, IPersistStorage>::ComObject;

    virtual const CLSID& ClassId() const = 0;

    HRESULT GetClassID(CLSID* clsid) override { return OutValue(ClassId(), clsid); }
    HRESULT Load(IStream* stream, void*) override { return LoadFromStream(this, stream); }
    HRESULT Save(IStream* stream, LONG) override { return SaveToStream(this, stream); }
    HRESULT IsDirty() override { return S_OK; }
    HRESULT InitNew(IStorage* storage) override { return storage ? S_OK : E_POINTER; }
    HRESULT Load(IStorage* storage) override { return LoadFromStorage(this, storage); }
    HRESULT Save(IStorage* storage, BOOL) override { return SaveToStorage(this, storage); }
    HRESULT SaveCompleted(IStorage*) override { return S_OK; }
    HRESULT HandsOffStorage() override { return S_OK; }

    static HRESULT LoadFromStream(INode* node, IStream* stream);
    static HRESULT SaveToStream(INode* node, IStream* stream);
    static HRESULT LoadFromStorage(INode* node, IStorage* storage);
    static HRESULT SaveToStorage(INode* node, IStorage* storage);
};

HRESULT LoadNodeFromStream(INode* node, IStream* stream);
HRESULT SaveNodeToStream(INode* node, IStream* stream);
HRESULT LoadNodeFromStorage(INode* node, IStorage* storage);
HRESULT SaveNodeToStorage(INode* node, IStorage* storage);
// A whole record held in memory (a plain shape file).
HRESULT LoadNodeFromMemory(INode* node, const std::uint8_t* data, std::size_t size);

template <class... I>
HRESULT Persistent<I...>::LoadFromStream(INode* node, IStream* stream) {
    return LoadNodeFromStream(node, stream);
}
template <class... I>
HRESULT Persistent<I...>::SaveToStream(INode* node, IStream* stream) {
    return SaveNodeToStream(node, stream);
}
template <class... I>
HRESULT Persistent<I...>::LoadFromStorage(INode* node, IStorage* storage) {
    return LoadNodeFromStorage(node, storage);
}
template <class... I>
HRESULT Persistent<I...>::SaveToStorage(INode* node, IStorage* storage) {
    return SaveNodeToStorage(node, storage);
}

// Class creation by CLSID: every creatable class of the library; `code` is
// 0 for classes that do not persist.
struct ClassEntry {
    CLSID clsid;
    const char* name;
    ClassCode code;
    HRESULT (*create)(REFIID riid, void** object);
};
template <class T>
HRESULT CreateInstanceOf(REFIID riid, void** object) {
    return CreateComObject<T>(&g_module, riid, object);
}
template <class T>
constexpr ClassEntry Entry(const CLSID& clsid, const char* name, ClassCode code) {
    return {clsid, name, code, &CreateInstanceOf<T>};
}
const std::vector<ClassEntry>& Classes();
HRESULT CreateByClsid(REFCLSID clsid, REFIID riid, void** object);
// A new object of the class; std::bad_alloc when it cannot be made.
template <class I>
ComPtr<I> MustCreate(REFCLSID clsid) {
    ComPtr<I> object;
    if (FAILED(CreateByClsid(clsid, I::iid, object.ReceiveVoid())) || !object) throw std::bad_alloc();
    return object;
}

}  // namespace tesselcom
