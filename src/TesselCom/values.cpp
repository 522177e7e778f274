// Value objects: parameter sets, matrices, colour transforms, rectangles,
// colours, linkage, template parameters, data blocks and file streams.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "TesselCom/classes.h"
#include "TesselCom/value_objects.h"

namespace tesselcom {

// ------------------------------------------------------------------ Color

namespace {

class Color : public ComObject<ITSL_Color> {
public:
    // Four bytes in the order red, green, blue, alpha, which is also their order in a stream. The
    // class has no stream code of its own: SaveColor, ReadColor and ApplyColor do that from
    // outside, through the interface.
    explicit Color(ModuleCount* m) : ComObject(m) {}
    HRESULT GetRed(BYTE* v) override { return OutValue(rgba_[0], v); }
    HRESULT SetRed(BYTE v) override { return Put(0, v); }
    HRESULT GetGreen(BYTE* v) override { return OutValue(rgba_[1], v); }
    HRESULT SetGreen(BYTE v) override { return Put(1, v); }
    HRESULT GetBlue(BYTE* v) override { return OutValue(rgba_[2], v); }
    HRESULT SetBlue(BYTE v) override { return Put(2, v); }
    HRESULT GetAlpha(BYTE* v) override { return OutValue(rgba_[3], v); }
    HRESULT SetAlpha(BYTE v) override { return Put(3, v); }
    HRESULT GetColor(BYTE* r, BYTE* g, BYTE* b, BYTE* a) override {
        if (!r || !g || !b || !a) return E_POINTER;
        *r = rgba_[0];
        *g = rgba_[1];
        *b = rgba_[2];
        *a = rgba_[3];
        return S_OK;
    }
    HRESULT SetColor(BYTE r, BYTE g, BYTE b, BYTE a) override {
        rgba_[0] = r;
        rgba_[1] = g;
        rgba_[2] = b;
        rgba_[3] = a;
        return S_OK;
    }

private:
    HRESULT Put(int i, BYTE v) {
        rgba_[i] = v;
        return S_OK;
    }
    // Opaque black: alpha starts at 255, not 0, and SaveColor presets its buffer to the same four
    // bytes.
    BYTE rgba_[4] = {0, 0, 0, 255};
};

// Two free strings and a kind. Like Color it is streamed from outside, by SaveLinkage and
// ReadLinkage.
class Linkage : public ComObject<ITSL_Linkage> {
public:
    explicit Linkage(ModuleCount* m) : ComObject(m) {}
    HRESULT GetIdentifier(BSTR* t) override { return OutString(identifier_, t); }
    HRESULT SetIdentifier(BSTR t) override { return ComGuard([&] { identifier_ = FromBstr(t); return S_OK; }); }
    HRESULT GetUrl(BSTR* t) override { return OutString(url_, t); }
    HRESULT SetUrl(BSTR t) override { return ComGuard([&] { url_ = FromBstr(t); return S_OK; }); }
    HRESULT GetKind(LONG* k) override { return OutValue(kind_, k); }
    HRESULT SetKind(LONG k) override {
        // ReadLinkage tests the same range. If only this one were widened, a linkage that was
        // saved could no longer be read back.
        if (k < 0 || k > 2) return E_INVALIDARG;
        kind_ = k;
        return S_OK;
    }

private:
    std::u16string identifier_, url_;
    LONG kind_ = 0;
};

}  // namespace

ComPtr<ITSL_Color> NewColor() {
    ComPtr<Color> c = New<Color>();
    return ComPtr<ITSL_Color>(c.Get());
}

void SaveColor(Writer& w, ITSL_Color* color) {
    // The preset gives the stream four defined bytes even if GetColor fails before writing, so the
    // record keeps its length.
    BYTE c[4] = {0, 0, 0, 255};
    color->GetColor(&c[0], &c[1], &c[2], &c[3]);
    w.Bytes(c, 4);
}

// Reads into a plain value, so a caller can finish reading a record before it changes a live color
// with ApplyColor.
HRESULT ReadColor(Reader& r, ColorValue* value) { return r.Bytes(value->rgba, 4); }

void ApplyColor(ITSL_Color* color, const ColorValue& value) {
    color->SetColor(value.rgba[0], value.rgba[1], value.rgba[2], value.rgba[3]);
}

ComPtr<ITSL_Linkage> NewLinkage() {
    ComPtr<Linkage> l = New<Linkage>();
    return ComPtr<ITSL_Linkage>(l.Get());
}

// Fetches all three fields before the first write, so a failing getter leaves the writer as it
// was. The order kind, identifier, url must match ReadLinkage.
HRESULT SaveLinkage(Writer& w, ITSL_Linkage* linkage) {
    LONG kind = 0;
    CComBSTR identifier, url;
    HRESULT hr = linkage->GetKind(&kind);
    if (SUCCEEDED(hr)) hr = linkage->GetIdentifier(identifier.Receive());
    if (SUCCEEDED(hr)) hr = linkage->GetUrl(url.Receive());
    if (FAILED(hr)) return hr;
    w.I32(kind);
    w.String(identifier.View());
    w.String(url.View());
    return S_OK;
}

// The first failure skips the remaining reads. The value may then be partly filled, so it is
// usable only after a success.
HRESULT ReadLinkage(Reader& r, LinkageValue* value) {
    HRESULT hr = r.I32(&value->kind);
    if (SUCCEEDED(hr) && (value->kind < 0 || value->kind > 2)) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = r.String(&value->identifier);
    if (SUCCEEDED(hr)) hr = r.String(&value->url);
    return hr;
}

HRESULT ApplyLinkage(ITSL_Linkage* linkage, const LinkageValue& value) {
    CComBSTR identifier(value.identifier), url(value.url);
    linkage->SetKind(value.kind);
    linkage->SetIdentifier(identifier.Get());
    return linkage->SetUrl(url.Get());
}

// ------------------------------------------------------------------ TSL_Rect

namespace {

// Stores the four edges as left, top, right, bottom and works out width and height on request. The
// edges are not put in order, so a size can be negative: left 10 and right 4 give a width of -6.
class TSL_Rect : public Persistent<ITSL_Rect> {
public:
    explicit TSL_Rect(ModuleCount* m) : Persistent(m) {}
    const CLSID& ClassId() const override { return CLSID_TSL_Rect; }
    ClassCode Code() const override { return ClassCode::Rect; }

    HRESULT GetLeft(double* v) override { return OutValue(v_[0], v); }
    HRESULT SetLeft(double v) override { return Put(0, v); }
    HRESULT GetTop(double* v) override { return OutValue(v_[1], v); }
    HRESULT SetTop(double v) override { return Put(1, v); }
    HRESULT GetRight(double* v) override { return OutValue(v_[2], v); }
    HRESULT SetRight(double v) override { return Put(2, v); }
    HRESULT GetBottom(double* v) override { return OutValue(v_[3], v); }
    HRESULT SetBottom(double v) override { return Put(3, v); }
    HRESULT GetWidth(double* v) override { return OutValue(v_[2] - v_[0], v); }
    HRESULT GetHeight(double* v) override { return OutValue(v_[3] - v_[1], v); }
    HRESULT SetRect(double l, double t, double r, double b) override {
        v_[0] = l;
        v_[1] = t;
        v_[2] = r;
        v_[3] = b;
        return S_OK;
    }
    HRESULT GetRect(double* l, double* t, double* r, double* b) override {
        if (!l || !t || !r || !b) return E_POINTER;
        *l = v_[0];
        *t = v_[1];
        *r = v_[2];
        *b = v_[3];
        return S_OK;
    }

    HRESULT SaveBody(Writer& w) override {
        for (double v : v_) w.F64(v);
        return S_OK;
    }
    HRESULT LoadBody(Reader& r) override {
        // Read into a local first, so a stream that ends after two edges leaves the old rectangle
        // whole.
        double v[4];
        for (double& x : v) {
            HRESULT hr = r.F64(&x);
            if (FAILED(hr)) return hr;
        }
        std::memcpy(v_, v, sizeof v_);
        return S_OK;
    }

private:
    HRESULT Put(int i, double v) {
        v_[i] = v;
        return S_OK;
    }
    double v_[4] = {0, 0, 0, 0};
};

// ---------------------------------------------------- TSL_TemplateParameters

class TSL_TemplateParameters : public Persistent<ITSL_TemplateParameters> {
public:
    explicit TSL_TemplateParameters(ModuleCount* m) : Persistent(m) {}
    const CLSID& ClassId() const override { return CLSID_TSL_TemplateParameters; }
    ClassCode Code() const override { return ClassCode::TemplateParameters; }
    HRESULT GetKind(LONG* kind) override { return OutValue(kind_, kind); }
    HRESULT SetKind(LONG kind) override {
        if (kind != 0 && kind != 1) return E_INVALIDARG;
        kind_ = kind;
        return S_OK;
    }
    HRESULT SaveBody(Writer& w) override {
        w.I32(kind_);
        return S_OK;
    }
    HRESULT LoadBody(Reader& r) override {
        std::int32_t k = 0;
        HRESULT hr = r.I32(&k);
        if (FAILED(hr)) return hr;
        // Checked before kind_ is set, so a refused stream leaves the old kind in place. SetKind
        // allows the same two values.
        if (k != 0 && k != 1) return E_FAIL;
        kind_ = k;
        return S_OK;
    }

private:
    LONG kind_ = 0;
};

// ------------------------------------------------------------- TSL_DataBlock

class TSL_DataBlock : public Persistent<ITSL_DataBlock> {
public:
    explicit TSL_DataBlock(ModuleCount* m) : Persistent(m) {}
    const CLSID& ClassId() const override { return CLSID_TSL_DataBlock; }
    ClassCode Code() const override { return ClassCode::DataBlock; }
    HRESULT GetSize(LONG* count) override { return OutValue(static_cast<LONG>(data_.size()), count); }
    // Hands out the block's own buffer, not a copy. The pointer holds until the next SetData or
    // LoadBody, or until the object goes away; for an empty block it may be null, so callers go by
    // GetSize.
    HRESULT GetData(const BYTE** bytes) override { return OutValue<const BYTE*>(data_.data(), bytes); }
    HRESULT Reserved9() override { return E_NOTIMPL; }
    HRESULT Reserved10() override { return E_NOTIMPL; }
    HRESULT Reserved11() override { return E_NOTIMPL; }
    HRESULT SetData(const BYTE* bytes, LONG count) override { return CopyBytes(bytes, count, &data_); }
    HRESULT SaveBody(Writer& w) override {
        w.Blob(data_);
        return S_OK;
    }
    HRESULT LoadBody(Reader& r) override {
        std::vector<BYTE> data;
        HRESULT hr = r.Blob(&data);
        if (FAILED(hr)) return hr;
        data_.swap(data);
        return S_OK;
    }

private:
    std::vector<BYTE> data_;
};

// ------------------------------------------------------------ TSL_Parameters

class ParameterItem : public ComObject<ITSL_Parameter> {
public:
    explicit ParameterItem(ModuleCount* m) : ComObject(m) {}
    HRESULT GetName(BSTR* name) override { return OutString(name_, name); }
    HRESULT GetValue(VARIANT* value) override {
        if (!value) return E_POINTER;
        // VariantCopy clears its target first, and the caller's variant may hold garbage, so it
        // has to be initialised before.
        VariantInit(value);
        return VariantCopy(value, &value_);
    }
    // Public because GetEnumerator fills them right after creating the item. The item is a
    // snapshot: a later SetValue or Remove on the set does not change it.
    std::u16string name_;
    CComVariant value_;
};

// A list of named values that keeps the order of insertion, in enumeration as in the stream.
// SetValue and LoadBody keep the names unique, and they refuse a value that leads back to this set
// through nested objects: such a ring would keep itself alive by its own references.
class TSL_Parameters : public Persistent<ITSL_Parameters> {
public:
    explicit TSL_Parameters(ModuleCount* m) : Persistent(m) {}
    const CLSID& ClassId() const override { return CLSID_TSL_Parameters; }
    ClassCode Code() const override { return ClassCode::Parameters; }

    HRESULT GetValue(BSTR name, VARIANT* value) override {
        if (!value) return E_POINTER;
        VariantInit(value);
        const Entry* e = Find(BstrView(name));
        if (!e) return E_INVALIDARG;
        return VariantCopy(value, &e->value);
    }
    HRESULT SetValue(BSTR name, VARIANT value) override {
        return ComGuard([&] {
            CComVariant copy;
            // Copies and resolves a by-reference variant, so the entry does not depend on the
            // caller's memory after the call.
            HRESULT hr = VariantCopyInd(&copy, &value);
            if (FAILED(hr)) return hr;
            // If set A holds set B, storing A under a name in B is refused, because A reaches B.
            // This is tested before an entry changes.
            if (ValueReaches(copy, this)) return E_INVALIDARG;
            std::u16string key(BstrView(name));
            Entry* e = Find(key);
            if (e) {
                e->value = copy;
            } else {
                entries_.push_back({key, copy});
            }
            return S_OK;
        });
    }
    HRESULT GetEnumerator(IUnknown** enumerator) override {
        if (!enumerator) return E_POINTER;
        *enumerator = nullptr;
        return ComGuard([&] {
            // Owns the items while `all` holds bare pointers to them, at least until
            // EnumerateDispatch has returned.
            std::vector<ComPtr<ParameterItem>> items;
            std::vector<IDispatch*> all;
            for (const Entry& e : entries_) {
                ComPtr<ParameterItem> item = New<ParameterItem>();
                item->name_ = e.name;
                item->value_ = e.value;
                all.push_back(item.Get());
                items.push_back(item);
            }
            return EnumerateDispatch(all, enumerator);
        });
    }
    HRESULT Remove(BSTR name) override {
        std::u16string_view key = BstrView(name);
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->name == key) {
                // Names are unique, so one match is enough, and the loop must stop here because
                // erase makes the iterator invalid. A name that is not found gives S_OK as well.
                entries_.erase(it);
                break;
            }
        return S_OK;
    }
    // Replaces the whole content with that of `other`, read through its enumerator and not its
    // fields. The new list is built aside and swapped in at the end, so a failure on the way
    // leaves this set unchanged.
    HRESULT CopyFrom(ITSL_Parameters* other) override {
        if (!other) return E_POINTER;
        ComPtr<INode> node = NodeOf(other);
        if (node.Get() == static_cast<INode*>(this)) return S_OK;
        return ComGuard([&] {
            std::vector<Entry> copied;
            ComPtr<IUnknown> unknown;
            HRESULT hr = other->GetEnumerator(unknown.Receive());
            if (FAILED(hr)) return hr;
            ComPtr<IEnumVARIANT> items;
            if (!unknown) return E_UNEXPECTED;
            hr = unknown.As(&items);
            if (FAILED(hr)) return hr;
            CComVariant item;
            while (items->Next(1, item.Receive(), nullptr) == S_OK) {
                if ((item.vt != VT_DISPATCH && item.vt != VT_UNKNOWN) || !item.punkVal) return E_UNEXPECTED;
                ComPtr<ITSL_Parameter> parameter;
                hr = item.punkVal->QueryInterface(ITSL_Parameter::iid, parameter.ReceiveVoid());
                if (FAILED(hr)) return hr;
                CComBSTR name;
                CComVariant value;
                hr = parameter->GetName(name.Receive());
                if (SUCCEEDED(hr)) hr = parameter->GetValue(value.Receive());
                if (FAILED(hr)) return hr;
                if (ValueReaches(value, this)) return E_INVALIDARG;
                copied.push_back({std::u16string(name.View()), value});
            }
            entries_.swap(copied);
            return S_OK;
        });
    }

    // A depth-first search for `node` through the object values. `seen` is shared by the whole
    // walk, so an object used in several places is searched once and the walk ends even on a ring.
    bool Reaches(INode* node, std::set<INode*>& seen) override {
        if (node == this) return true;
        if (!seen.insert(this).second) return false;
        for (const Entry& e : entries_)
            if (ValueReaches(e.value, node, seen)) return true;
        return false;
    }

    // Writes the count, then a name and a value per entry, as LoadBody reads them. If a value
    // cannot be written, the part before it is already in the writer.
    HRESULT SaveBody(Writer& w) override {
        w.U32(static_cast<std::uint32_t>(entries_.size()));
        for (const Entry& e : entries_) {
            w.String(e.name);
            HRESULT hr = w.Value(e.value);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    HRESULT LoadBody(Reader& r) override {
        std::uint32_t count = 0;
        HRESULT hr = r.Count(&count, 6);
        if (FAILED(hr)) return hr;
        // Short lists (the usual) look for a repeated name among the entries
        // read; long ones switch to a set of the names.
        constexpr std::size_t kScannedNames = 32;
        // Each entry is read in its place (a value is copied when it moves).
        // The count is checked against the bytes left, so the room it asks
        // for up front is bounded too.
        std::vector<Entry> loaded;
        // A count of 5 reserves 5 entries, a count of 1000 only 32; beyond that the vector grows
        // as entries are really read.
        loaded.reserve(std::min<std::size_t>(count, kScannedNames));
        std::set<std::u16string> names;
        for (std::uint32_t i = 0; i < count; ++i) {
            Entry& e = loaded.emplace_back();
            hr = r.String(&e.name);
            if (SUCCEEDED(hr)) hr = r.Value(&e.value);
            if (FAILED(hr)) return hr;
            // The same rule as in SetValue, with E_FAIL because the data comes from a stream and
            // not from an argument.
            if (ValueReaches(e.value, this)) return E_FAIL;
            const std::size_t before = loaded.size() - 1;
            bool repeated = false;
            // With `before` from 0 to 31 the names are compared directly. At the 33rd entry
            // `before` is 32: the set takes the 32 earlier names, then this one. Later entries
            // need a single insert, since the set is no longer empty.
            if (before < kScannedNames) {
                for (std::size_t j = 0; j < before; ++j) repeated = repeated || loaded[j].name == e.name;
            } else {
                if (names.empty())
                    for (std::size_t j = 0; j < before; ++j) names.insert(loaded[j].name);
                repeated = !names.insert(e.name).second;
            }
            if (repeated) return E_FAIL;
        }
        entries_.swap(loaded);
        return S_OK;
    }

private:
    struct Entry {
        std::u16string name;
        CComVariant value;
    };
    // Only a non-null object can lead anywhere. One that gives no node ends the search with false.
    static bool ValueReaches(const VARIANT& value, INode* node, std::set<INode*>& seen) {
        if ((value.vt != VT_UNKNOWN && value.vt != VT_DISPATCH) || !value.punkVal) return false;
        ComPtr<INode> inner = NodeOf(value.punkVal);
        return inner && inner->Reaches(node, seen);
    }
    static bool ValueReaches(const VARIANT& value, INode* node) {
        std::set<INode*> seen;
        return ValueReaches(value, node, seen);
    }
    // Linear and exact, upper and lower case being different. The pointer is good only until
    // entries_ changes.
    Entry* Find(std::u16string_view name) {
        for (Entry& e : entries_)
            if (e.name == name) return &e;
        return nullptr;
    }
    std::vector<Entry> entries_;
};

// ------------------------------------------------------------ TSL_FileStream

class TSL_FileStream : public ComObject<ITSL_FileStream> {
public:
    explicit TSL_FileStream(ModuleCount* m) : ComObject(m) {}
    ~TSL_FileStream() override { Close(); }

    // Returns S_OK for a full read and S_FALSE for a short one at the end of the file: with 10
    // bytes left, a request for 16 gives S_FALSE and *read = 10. `read` may be null.
    HRESULT Read(BYTE* bytes, LONG count, LONG* read) override {
        if (read) *read = 0;
        if (!file_ || writing_) return E_UNEXPECTED;
        if (count < 0) return E_INVALIDARG;
        if (count > 0 && !bytes) return E_POINTER;
        std::size_t n = std::fread(bytes, 1, static_cast<std::size_t>(count), file_);
        if (read) *read = static_cast<LONG>(n);
        if (n < static_cast<std::size_t>(count)) return std::ferror(file_) ? STG_E_READFAULT : S_FALSE;
        return S_OK;
    }
    HRESULT Write(const BYTE* bytes, LONG count) override {
        if (!file_ || !writing_) return E_UNEXPECTED;
        if (count < 0) return E_INVALIDARG;
        if (count > 0 && !bytes) return E_POINTER;
        if (count == 0) return S_OK;
        std::size_t n = std::fwrite(bytes, 1, static_cast<std::size_t>(count), file_);
        // After S_OK the bytes may still sit in the C library's buffer, so a full disk may show
        // only in Close.
        return n == static_cast<std::size_t>(count) ? S_OK : E_FAIL;
    }
    HRESULT Reserved9() override { return E_NOTIMPL; }
    HRESULT Reserved10() override { return E_NOTIMPL; }
    HRESULT Reserved11() override { return E_NOTIMPL; }
    HRESULT Open(BSTR path, BSTR mode) override {
        std::u16string_view m = BstrView(mode);
        if (m != u"rb" && m != u"wb") return E_INVALIDARG;
        if (!path || SysStringLen(path) == 0) return E_INVALIDARG;
        // Comes after the argument checks: a bad call leaves the current file open, but from here
        // on it is gone even if the new one cannot be opened.
        Close();
        return ComGuard([&] {
            std::string file = BstrToAnsi(path);
            writing_ = m == u"wb";
            file_ = std::fopen(file.c_str(), writing_ ? "wb" : "rb");
            // Only ENOENT is told apart; other causes, such as too many open files, come back as
            // STG_E_ACCESSDENIED. When writing, ENOENT means that a directory of the path is
            // missing.
            if (!file_) return errno == ENOENT ? STG_E_FILENOTFOUND : STG_E_ACCESSDENIED;
            return S_OK;
        });
    }
    HRESULT Close() override {
        if (!file_) return S_FALSE;
        bool ok = std::fclose(file_) == 0;
        // Cleared whatever fclose returned, since the FILE may not be used again after it.
        file_ = nullptr;
        return ok ? S_OK : E_FAIL;
    }

private:
    std::FILE* file_ = nullptr;
    bool writing_ = false;
};

}  // namespace

// Replaces *out with count bytes. A null pointer is accepted with a count of 0 and empties the
// vector. `bytes` must not point into *out, because assign may not read from the vector it
// refills.
HRESULT CopyBytes(const BYTE* bytes, LONG count, std::vector<BYTE>* out) {
    if (count < 0) return E_INVALIDARG;
    if (count > 0 && !bytes) return E_POINTER;
    return ComGuard([&] {
        out->assign(bytes, bytes + count);
        return S_OK;
    });
}

// Writes the six elements alone, in the order of GetElements; ReadDoubles with a count of 6 reads
// them back. The elements are fetched first, so a failure writes nothing.
HRESULT SaveMatrixInline(Writer& w, ITSL_Matrix* matrix) {
    double m[6];
    HRESULT hr = matrix->GetElements(&m[0], &m[1], &m[2], &m[3], &m[4], &m[5]);
    if (FAILED(hr)) return hr;
    for (double v : m) w.F64(v);
    return S_OK;
}

// Writes the same four doubles in the same order as TSL_Rect::SaveBody, but for any object with
// the interface.
HRESULT SaveRectInline(Writer& w, ITSL_Rect* rect) {
    double v[4];
    HRESULT hr = rect->GetRect(&v[0], &v[1], &v[2], &v[3]);
    if (FAILED(hr)) return hr;
    for (double x : v) w.F64(x);
    return S_OK;
}

// `values` needs room for count doubles. After a failure those read so far stay in it, so a caller
// that must not end up half changed reads into a local.
HRESULT ReadDoubles(Reader& r, double* values, int count) {
    for (int i = 0; i < count; ++i) {
        HRESULT hr = r.F64(&values[i]);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// The table is built on the first call and lives until the program ends, so callers must not free
// it. TSL_FileStream has code 0: it derives from ComObject, not Persistent, and has no Code() of
// its own.
const ClassEntry* ValueClasses(std::size_t* count) {
    static const ClassEntry entries[] = {
        Entry<TSL_Parameters>(CLSID_TSL_Parameters, "TSL_Parameters", ClassCode::Parameters),
        Entry<TSL_Matrix>(CLSID_TSL_Matrix, "TSL_Matrix", ClassCode::Matrix),
        Entry<TSL_ColorTransform>(CLSID_TSL_ColorTransform, "TSL_ColorTransform", ClassCode::ColorTransform),
        Entry<TSL_Rect>(CLSID_TSL_Rect, "TSL_Rect", ClassCode::Rect),
        Entry<TSL_TemplateParameters>(CLSID_TSL_TemplateParameters, "TSL_TemplateParameters",
                                  ClassCode::TemplateParameters),
        Entry<TSL_DataBlock>(CLSID_TSL_DataBlock, "TSL_DataBlock", ClassCode::DataBlock),
        Entry<TSL_FileStream>(CLSID_TSL_FileStream, "TSL_FileStream", ClassCode{0}),
    };
    *count = std::size(entries);
    return entries;
}

}  // namespace tesselcom
