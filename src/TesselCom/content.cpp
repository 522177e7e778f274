// Content objects: images, sounds, videos, shapes with their records and
// styles, static and edit texts.

#include <algorithm>
#include <cmath>

#include "TesselCom/elements.h"

namespace tesselcom {
namespace {

// Gives image and sound callers a new block per call. The out pointer is nulled before the first
// step that can fail, so a failed call leaves null there and not an old value. Detach then passes
// the one reference to the caller, who must release it.
HRESULT NewDataBlock(const std::vector<BYTE>& bytes, ITSL_DataBlock** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return ComGuard([&] {
        ComPtr<ITSL_DataBlock> block = MustCreate<ITSL_DataBlock>(CLSID_TSL_DataBlock);
        HRESULT hr = block->SetData(bytes.data(), static_cast<LONG>(bytes.size()));
        // On this early return the ComPtr still holds the block and releases it, and the out
        // pointer keeps its null.
        if (FAILED(hr)) return hr;
        *out = block.Detach();
        return S_OK;
    });
}

// The reverse of NewDataBlock: the block lends its size and a pointer to its bytes, and CopyBytes
// makes the copy that the object keeps. A null block is refused with E_POINTER, so putting null
// does not clear the data held so far.
HRESULT TakeDataBlock(ITSL_DataBlock* block, std::vector<BYTE>* out) {
    if (!block) return E_POINTER;
    LONG size = 0;
    const BYTE* bytes = nullptr;
    HRESULT hr = block->GetSize(&size);
    if (SUCCEEDED(hr)) hr = block->GetData(&bytes);
    if (FAILED(hr)) return hr;
    return CopyBytes(bytes, size, out);
}

HRESULT WriteToFile(ITSL_FileStream* file, const std::vector<BYTE>& bytes) {
    if (!file) return E_POINTER;
    // Write takes a signed 32-bit count, so larger data is refused before the cast. Without the
    // check, 0x80000000 bytes would be passed on as a negative count.
    if (bytes.size() > 0x7FFFFFFF) return E_FAIL;
    return file->Write(bytes.data(), static_cast<LONG>(bytes.size()));
}

// ------------------------------------------------------- image and sound

class TSL_Image : public ElementObject<ITSL_Image> {
public:
    explicit TSL_Image(ModuleCount* m) : ElementObject(m) {}
    const CLSID& ClassId() const override { return CLSID_TSL_Image; }
    ClassCode Code() const override { return ClassCode::Image; }
    LONG Type() const override { return TSL_TYPE_IMAGE; }

    HRESULT Reserved11() override { return E_NOTIMPL; }
    HRESULT Reserved12() override { return E_NOTIMPL; }
    HRESULT GetData(ITSL_DataBlock** data) override { return NewDataBlock(data_, data); }
    HRESULT PutData(ITSL_DataBlock* data) override { return TakeDataBlock(data, &data_); }
    HRESULT SaveToFile(ITSL_FileStream* file) override { return WriteToFile(file, data_); }

    // The body is the name and linkage followed by one blob, and LoadBody must read in the same
    // order. The blob is written even when saving the fields failed; the failure still reaches the
    // caller through the returned hr.
    HRESULT SaveBody(Writer& w) override {
        HRESULT hr = fields_.Save(w);
        w.Blob(data_);
        return hr;
    }
    // Reads the whole body into locals first and changes the object after the last read has
    // succeeded. A truncated or bad record therefore leaves name, linkage and data as they were.
    // The other LoadBody methods here keep the same rule, so a new field needs a local, a read,
    // and an assignment after the FAILED check.
    HRESULT LoadBody(Reader& r) override {
        ElementValues values;
        std::vector<BYTE> data;
        HRESULT hr = values.Read(r);
        if (SUCCEEDED(hr)) hr = r.Blob(&data);
        if (FAILED(hr)) return hr;
        values.Apply(fields_);
        // Swapping takes over the loaded buffer without a second copy; the old bytes go away with
        // the local.
        data_.swap(data);
        return S_OK;
    }

private:
    std::vector<BYTE> data_;
};

// Its body is laid out like that of TSL_Image, fields first and then one blob, and both share the
// helpers for blocks and files. What sets the two apart is the class identifier, class code and
// type they report.
class TSL_Sound : public ElementObject<ITSL_Sound> {
public:
    explicit TSL_Sound(ModuleCount* m) : ElementObject(m) {}
    const CLSID& ClassId() const override { return CLSID_TSL_Sound; }
    ClassCode Code() const override { return ClassCode::Sound; }
    LONG Type() const override { return TSL_TYPE_SOUND; }

    HRESULT PutData(ITSL_DataBlock* data) override { return TakeDataBlock(data, &data_); }
    HRESULT SaveToFile(ITSL_FileStream* file) override { return WriteToFile(file, data_); }
    HRESULT GetData(ITSL_DataBlock** data) override { return NewDataBlock(data_, data); }

    HRESULT SaveBody(Writer& w) override {
        HRESULT hr = fields_.Save(w);
        w.Blob(data_);
        return hr;
    }
    HRESULT LoadBody(Reader& r) override {
        ElementValues values;
        std::vector<BYTE> data;
        HRESULT hr = values.Read(r);
        if (SUCCEEDED(hr)) hr = r.Blob(&data);
        if (FAILED(hr)) return hr;
        values.Apply(fields_);
        data_.swap(data);
        return S_OK;
    }

private:
    std::vector<BYTE> data_;
};

// ------------------------------------------------------------------ video

class TSL_Video : public ElementObject<ITSL_Video> {
public:
    explicit TSL_Video(ModuleCount* m) : ElementObject(m) {}
    const CLSID& ClassId() const override { return CLSID_TSL_Video; }
    ClassCode Code() const override { return ClassCode::Video; }
    LONG Type() const override { return TSL_TYPE_VIDEO; }

    HRESULT GetWidth(USHORT* v) override { return OutValue(s_.width, v); }
    HRESULT GetHeight(USHORT* v) override { return OutValue(s_.height, v); }
    HRESULT GetFrameCount(USHORT* v) override { return OutValue(s_.frameCount, v); }
    HRESULT GetCodec(BYTE* v) override { return OutValue(s_.codec, v); }
    HRESULT GetLeading(LONG* v) override { return OutValue(s_.leading, v); }
    HRESULT PutWidth(USHORT v) override { return Set(s_.width, v); }
    HRESULT PutHeight(USHORT v) override { return Set(s_.height, v); }
    HRESULT PutFrameCount(USHORT v) override { return Set(s_.frameCount, v); }
    HRESULT PutCodec(BYTE v) override { return Set(s_.codec, v); }
    HRESULT PutLeading(LONG v) override { return Set(s_.leading, v); }
    HRESULT Reserved21() override { return E_NOTIMPL; }
    // The bytes are copied into a local first and appended after the copy succeeded, so a bad
    // count or null pointer adds no frame. The frame count property is not touched: PutFrameCount
    // sets it on its own, and it may differ from the number of frames stored here.
    HRESULT AddFrame(const BYTE* bytes, LONG count) override {
        return ComGuard([&] {
            std::vector<BYTE> frame;
            HRESULT hr = CopyBytes(bytes, count, &frame);
            if (SUCCEEDED(hr)) frames_.push_back(std::move(frame));
            return hr;
        });
    }
    // Lends a pointer into the stored frame; the caller must neither free it nor use it after the
    // video is gone or has loaded another body. Adding further frames does not move the bytes of
    // earlier ones, since a growing outer vector moves the inner vectors together with their
    // buffers. Indexes count from 0: with three frames, 2 is the last and 3 gives E_INVALIDARG.
    HRESULT GetFrame(LONG index, const BYTE** bytes, LONG* count) override {
        if (!bytes || !count) return E_POINTER;
        if (index < 0 || static_cast<std::size_t>(index) >= frames_.size()) return E_INVALIDARG;
        *bytes = frames_[index].data();
        *count = static_cast<LONG>(frames_[index].size());
        return S_OK;
    }

    // The box runs from the origin to the stored size times 20, so 320 by 240 gives 6400 by 4800.
    // The incoming box is marked empty first, so that points it held before do not count. The size
    // comes from the width and height properties, not from the frames.
    bool ContentBox(Box* box) override {
        box->empty = true;
        box->Add(0, 0);
        box->Add(s_.width * 20.0, s_.height * 20.0);
        return true;
    }

    HRESULT SaveBody(Writer& w) override {
        HRESULT hr = fields_.Save(w);
        w.U16(s_.width);
        w.U16(s_.height);
        w.U16(s_.frameCount);
        w.U8(s_.codec);
        w.I32(s_.leading);
        // This count is the number of blobs that follow, taken from the list itself. The frame
        // count property above is saved separately, and the loader does not compare the two.
        w.U32(static_cast<std::uint32_t>(frames_.size()));
        for (const auto& f : frames_) w.Blob(f);
        return hr;
    }
    HRESULT LoadBody(Reader& r) override {
        ElementValues values;
        Settings s;
        std::vector<std::vector<BYTE>> frames;
        std::uint32_t count = 0;
        HRESULT hr = values.Read(r);
        if (SUCCEEDED(hr)) hr = r.U16(&s.width);
        if (SUCCEEDED(hr)) hr = r.U16(&s.height);
        if (SUCCEEDED(hr)) hr = r.U16(&s.frameCount);
        if (SUCCEEDED(hr)) hr = r.U8(&s.codec);
        if (SUCCEEDED(hr)) hr = r.I32(&s.leading);
        if (SUCCEEDED(hr)) hr = r.Count(&count, 4);
        // The loop ends at the first blob that cannot be read. The slot is added before the read
        // so that the bytes land in place; a half-filled list is harmless because it is a local,
        // dropped on failure.
        for (std::uint32_t i = 0; i < count && SUCCEEDED(hr); ++i) {
            frames.emplace_back();
            hr = r.Blob(&frames.back());
        }
        if (FAILED(hr)) return hr;
        values.Apply(fields_);
        s_ = s;
        frames_.swap(frames);
        return S_OK;
    }

private:
    // One type parameter serves both arguments, so field and value must have exactly the same
    // type. PutLeading thus relies on LONG being the same type as std::int32_t; a field of another
    // width would not compile here.
    template <class T>
    static HRESULT Set(T& field, T value) {
        field = value;
        return S_OK;
    }
    // Kept as one struct so that LoadBody can read into a fresh copy and take it over with a
    // single assignment.
    struct Settings {
        USHORT width = 0, height = 0, frameCount = 0;
        BYTE codec = 0;
        std::int32_t leading = 0;
    } s_;
    std::vector<std::vector<BYTE>> frames_;
};

// ----------------------------------------------------------- line styles

class TSL_LineStyle : public Persistent<ITSL_LineStyle> {
public:
    explicit TSL_LineStyle(ModuleCount* m) : Persistent(m) {}
    const CLSID& ClassId() const override { return CLSID_TSL_LineStyle; }
    ClassCode Code() const override { return ClassCode::LineStyle; }
    HRESULT GetWidth(LONG* width) override { return OutValue(width_, width); }
    HRESULT PutWidth(LONG width) override {
        width_ = width;
        return S_OK;
    }
    // There is no put for the colour: a caller gets the style's own colour object and changes the
    // style by changing that object.
    HRESULT GetColor(ITSL_Color** color) override { return color_.CopyTo(color); }
    HRESULT SaveBody(Writer& w) override {
        w.I32(width_);
        SaveColor(w, color_.Get());
        return S_OK;
    }
    HRESULT LoadBody(Reader& r) override {
        std::int32_t width = 0;
        ColorValue color;
        HRESULT hr = r.I32(&width);
        if (SUCCEEDED(hr)) hr = ReadColor(r, &color);
        if (FAILED(hr)) return hr;
        width_ = width;
        // The values are written into the existing colour object and the pointer is not replaced,
        // so a caller who fetched the colour before the load still holds the one this style uses.
        ApplyColor(color_.Get(), color);
        return S_OK;
    }

private:
    LONG width_ = 20;
    ComPtr<ITSL_Color> color_ = NewColor();
};

// ------------------------------------------------------------ style lists

class FillStyleList : public ComObject<ITSL_FillStyleList> {
public:
    explicit FillStyleList(ModuleCount* m) : ComObject(m) {}
    HRESULT Add(ITSL_FillStyle* fill) override { return list.Append(fill); }
    HRESULT Reserved8() override { return E_NOTIMPL; }
    HRESULT Reserved9() override { return E_NOTIMPL; }
    HRESULT Reserved10() override { return E_NOTIMPL; }
    HRESULT GetCount(LONG* count) override { return list.Count(count); }
    HRESULT GetItem(LONG index, ITSL_FillStyle** fill) override { return list.Item(index, fill); }
    HRESULT GetEnumerator(IUnknown** e) override { return list.Enumerate(e); }
    // Public because the owners, the style change record and the shape, work on it directly: they
    // save it, load into a vector of their own and swap that into its items.
    ItemList<ITSL_FillStyle> list;
};

class LineStyleList : public ComObject<ITSL_LineStyleList> {
public:
    explicit LineStyleList(ModuleCount* m) : ComObject(m) {}
    HRESULT Add(ITSL_LineStyle* line) override { return list.Append(line); }
    HRESULT Reserved8() override { return E_NOTIMPL; }
    HRESULT Reserved9() override { return E_NOTIMPL; }
    HRESULT Reserved10() override { return E_NOTIMPL; }
    HRESULT GetCount(LONG* count) override { return list.Count(count); }
    HRESULT GetItem(LONG index, ITSL_LineStyle** line) override { return list.Item(index, line); }
    HRESULT GetEnumerator(IUnknown** e) override { return list.Enumerate(e); }
    ItemList<ITSL_LineStyle> list;
};

class ShapeRecordList : public ComObject<ITSL_ShapeRecordList> {
public:
    explicit ShapeRecordList(ModuleCount* m) : ComObject(m) {}
    HRESULT GetCount(LONG* count) override { return list.Count(count); }
    HRESULT Add(ITSL_ShapeRecord* record) override { return list.Append(record); }
    HRESULT GetItem(LONG index, ITSL_ShapeRecord** record) override { return list.Item(index, record); }
    HRESULT Reserved10() override { return E_NOTIMPL; }
    HRESULT Reserved11() override { return E_NOTIMPL; }
    HRESULT GetEnumerator(IUnknown** e) override { return list.Enumerate(e); }
    // Reached directly by TSL_Shape, which saves and loads it and passes it to OutlineBox to
    // measure the outline.
    ItemList<ITSL_ShapeRecord> list;
};

// ---------------------------------------------------------------- records

class TSL_StyleChangeRecord : public Persistent<ITSL_StyleChangeRecord> {
public:
    explicit TSL_StyleChangeRecord(ModuleCount* m) : Persistent(m) {}
    const CLSID& ClassId() const override { return CLSID_TSL_StyleChangeRecord; }
    ClassCode Code() const override { return ClassCode::StyleChangeRecord; }

    // The kind tells records apart without a cast: 0 here, 1 for straight edges and 2 for curved
    // ones. OutlineBox chooses its branch by these numbers, so they must stay in step with it.
    HRESULT GetRecordKind(LONG* kind) override { return OutValue(LONG{0}, kind); }
    // Flags tell which parts of the record apply: 0 the first fill, 1 the second fill, 2 the line,
    // 3 the move. Flag 4 belongs to none of the value setters and changes through SetFlag or a
    // load; putting styles into the record's lists does not raise it.
    HRESULT GetFlag(LONG index, VARIANT_BOOL* value) override {
        if (!value) return E_POINTER;
        if (index < 0 || index >= kFlags) return E_INVALIDARG;
        *value = ToVariantBool(v_.flags[index]);
        return S_OK;
    }
    // Changes the flag alone and keeps the value that goes with it. Clearing flag 3, for instance,
    // leaves the move coordinates readable, but OutlineBox then ignores them.
    HRESULT SetFlag(LONG index, VARIANT_BOOL value) override {
        if (index < 0 || index >= kFlags) return E_INVALIDARG;
        v_.flags[index] = value != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT GetFillStyle0(LONG* v) override { return OutValue(v_.fill0, v); }
    HRESULT PutFillStyle0(LONG v) override { return Put(v_.fill0, v, 0); }
    HRESULT GetFillStyle1(LONG* v) override { return OutValue(v_.fill1, v); }
    HRESULT PutFillStyle1(LONG v) override { return Put(v_.fill1, v, 1); }
    HRESULT GetLineStyle(LONG* v) override { return OutValue(v_.line, v); }
    HRESULT PutLineStyle(LONG v) override { return Put(v_.line, v, 2); }
    HRESULT GetFillStyles(ITSL_FillStyleList** fills) override { return OutObject(fills_.Get(), fills); }
    HRESULT GetLineStyles(ITSL_LineStyleList** lines) override { return OutObject(lines_.Get(), lines); }
    HRESULT GetMoveX(LONG* v) override { return OutValue(v_.moveX, v); }
    // Both coordinates share flag 3, so setting one turns on the move for both. On a new record
    // PutMoveX(100) alone means a move to (100, 0), as the other coordinate starts at 0.
    HRESULT PutMoveX(LONG v) override { return Put(v_.moveX, v, 3); }
    HRESULT GetMoveY(LONG* v) override { return OutValue(v_.moveY, v); }
    HRESULT PutMoveY(LONG v) override { return Put(v_.moveY, v, 3); }

    HRESULT SaveBody(Writer& w) override {
        // Packs flag i into bit i of one byte: with flags 0 and 3 set the byte is 1 + 8 = 9. The
        // five numbers that follow are written whether or not their flags are set, so their place
        // in the record is fixed.
        std::uint8_t bits = 0;
        for (int i = 0; i < kFlags; ++i)
            if (v_.flags[i]) bits |= static_cast<std::uint8_t>(1 << i);
        w.U8(bits);
        for (std::int32_t x : {v_.fill0, v_.fill1, v_.line, v_.moveX, v_.moveY}) w.I32(x);
        HRESULT hr = fills_->list.Save(w);
        return SUCCEEDED(hr) ? lines_->list.Save(w) : hr;
    }
    HRESULT LoadBody(Reader& r) override {
        Values v;
        std::uint8_t bits = 0;
        HRESULT hr = r.U8(&bits);
        // Five flags fill the values 0 to 31. A byte of 32 or more has a bit this class does not
        // know, and the record is refused instead of losing that bit silently.
        if (SUCCEEDED(hr) && bits >= (1 << kFlags)) hr = E_FAIL;
        // The order of these pointers must match the list in SaveBody. After a failure the
        // remaining turns do nothing, so the first error is the one returned.
        for (std::int32_t* x : {&v.fill0, &v.fill1, &v.line, &v.moveX, &v.moveY})
            if (SUCCEEDED(hr)) hr = r.I32(x);
        std::vector<ComPtr<ITSL_FillStyle>> fills;
        std::vector<ComPtr<ITSL_LineStyle>> lines;
        if (SUCCEEDED(hr)) hr = fills_->list.Load(r, &fills);
        if (SUCCEEDED(hr)) hr = lines_->list.Load(r, &lines);
        if (FAILED(hr)) return hr;
        for (int i = 0; i < kFlags; ++i) v.flags[i] = (bits >> i) & 1;
        v_ = v;
        // The items are exchanged inside the existing lists, so the list objects stay the same
        // ones for the life of the record.
        fills_->list.items.swap(fills);
        lines_->list.items.swap(lines);
        return S_OK;
    }

private:
    static constexpr int kFlags = 5;
    // Giving a value also marks it as applying, even when it is 0 or equals the old one. To take
    // it back, a caller has to clear the flag with SetFlag. The LONG reference binds to fields
    // declared as std::int32_t, so the two must be the same type.
    HRESULT Put(LONG& field, LONG value, int flag) {
        field = value;
        v_.flags[flag] = true;
        return S_OK;
    }
    struct Values {
        bool flags[kFlags] = {false, false, false, false, false};
        std::int32_t fill0 = 0, fill1 = 0, line = 0, moveX = 0, moveY = 0;
    } v_;
    ComPtr<FillStyleList> fills_ = New<FillStyleList>();
    ComPtr<LineStyleList> lines_ = New<LineStyleList>();
};

// Records with a fixed number of integer fields.
template <class I, ClassCode kCode, const CLSID& kClsid, LONG kKind, int kFields>
class EdgeRecord : public Persistent<I> {
public:
    explicit EdgeRecord(ModuleCount* m) : Persistent<I>(m) {}
    const CLSID& ClassId() const override { return kClsid; }
    ClassCode Code() const override { return kCode; }
    HRESULT GetRecordKind(LONG* kind) override { return OutValue(kKind, kind); }
    // The numbers are written in index order with no count, since the class fixes how many there
    // are. The indexes the derived classes use are thus also the saved order, and changing kFields
    // or an index changes the format.
    HRESULT SaveBody(Writer& w) override {
        for (std::int32_t x : v_) w.I32(x);
        return S_OK;
    }
    HRESULT LoadBody(Reader& r) override {
        // A separate array takes the reads, so that a record cut off after its first number does
        // not leave a mix of old and new fields.
        std::int32_t v[kFields];
        for (std::int32_t& x : v) {
            HRESULT hr = r.I32(&x);
            if (FAILED(hr)) return hr;
        }
        std::copy(v, v + kFields, v_);
        return S_OK;
    }

protected:
    // The index is not checked; the derived classes pass constants, which must stay below kFields.
    HRESULT Get(int i, LONG* out) { return OutValue(v_[i], out); }
    HRESULT Put(int i, LONG value) {
        v_[i] = value;
        return S_OK;
    }
    std::int32_t v_[kFields] = {};
};

// The last two template arguments are the record kind, 1, and the number of fields, 2. Index 0
// holds the horizontal and index 1 the vertical distance from the current point.
class TSL_StraightEdgeRecord : public EdgeRecord<ITSL_StraightEdgeRecord, ClassCode::StraightEdgeRecord,
                                             CLSID_TSL_StraightEdgeRecord, 1, 2> {
public:
    using EdgeRecord::EdgeRecord;
    HRESULT GetDx(LONG* v) override { return Get(0, v); }
    HRESULT PutDx(LONG v) override { return Put(0, v); }
    HRESULT GetDy(LONG* v) override { return Get(1, v); }
    HRESULT PutDy(LONG v) override { return Put(1, v); }
};

// Kind 2 with four fields. The anchor distances come first in the record although the path meets
// the control point first. The control point is relative to the current point and the anchor is
// relative to the control point, as OutlineBox adds them up.
class TSL_CurvedEdgeRecord : public EdgeRecord<ITSL_CurvedEdgeRecord, ClassCode::CurvedEdgeRecord,
                                           CLSID_TSL_CurvedEdgeRecord, 2, 4> {
public:
    using EdgeRecord::EdgeRecord;
    HRESULT GetAnchorDx(LONG* v) override { return Get(0, v); }
    HRESULT PutAnchorDx(LONG v) override { return Put(0, v); }
    HRESULT GetAnchorDy(LONG* v) override { return Get(1, v); }
    HRESULT PutAnchorDy(LONG v) override { return Put(1, v); }
    HRESULT GetControlDx(LONG* v) override { return Get(2, v); }
    HRESULT PutControlDx(LONG v) override { return Put(2, v); }
    HRESULT GetControlDy(LONG* v) override { return Get(3, v); }
    HRESULT PutControlDy(LONG v) override { return Put(3, v); }
};

// ------------------------------------------------------------------ fills

class TSL_SolidFill : public Persistent<ITSL_SolidFill> {
public:
    explicit TSL_SolidFill(ModuleCount* m) : Persistent(m) {}
    const CLSID& ClassId() const override { return CLSID_TSL_SolidFill; }
    ClassCode Code() const override { return ClassCode::SolidFill; }
    // Fill kinds are numbered across the fill classes: 0 solid, 1 linear gradient, 2 radial
    // gradient, 3 tiled bitmap, 4 clipped bitmap. The other four get theirs as a template
    // argument.
    HRESULT GetFillKind(LONG* kind) override { return OutValue(LONG{0}, kind); }
    HRESULT GetColor(ITSL_Color** color) override { return color_.CopyTo(color); }
    HRESULT SaveBody(Writer& w) override {
        SaveColor(w, color_.Get());
        return S_OK;
    }
    HRESULT LoadBody(Reader& r) override {
        ColorValue c;
        HRESULT hr = ReadColor(r, &c);
        if (SUCCEEDED(hr)) ApplyColor(color_.Get(), c);
        return hr;
    }

private:
    ComPtr<ITSL_Color> color_ = NewColor();
};

// One stop of a gradient. The interface methods shown here do not set the ratio; GradientList
// writes it through the public field when it makes the record. The colour object is handed out
// itself, so a caller can still change it.
class GradientRecord : public ComObject<ITSL_GradientRecord> {
public:
    explicit GradientRecord(ModuleCount* m) : ComObject(m) {}
    HRESULT GetRatio(BYTE* ratio) override { return OutValue(ratio_, ratio); }
    HRESULT GetColor(ITSL_Color** color) override { return color_.CopyTo(color); }
    BYTE ratio_ = 0;
    ComPtr<ITSL_Color> color_ = NewColor();
};

class GradientList : public ComObject<ITSL_GradientList> {
public:
    explicit GradientList(ModuleCount* m) : ComObject(m) {}
    // Takes plain numbers and builds the record itself, unlike the other lists here, whose Add
    // takes a finished object.
    HRESULT Add(BYTE ratio, BYTE red, BYTE green, BYTE blue, BYTE alpha) override {
        return ComGuard([&] {
            ComPtr<GradientRecord> record = New<GradientRecord>();
            record->ratio_ = ratio;
            record->color_->SetColor(red, green, blue, alpha);
            return list.Append(record.Get());
        });
    }
    HRESULT GetCount(LONG* count) override { return list.Count(count); }
    HRESULT GetItem(LONG index, ITSL_GradientRecord** record) override { return list.Item(index, record); }
    HRESULT Reserved10() override { return E_NOTIMPL; }
    HRESULT GetEnumerator(IUnknown** e) override { return list.Enumerate(e); }

    // The list holds its records by interface, so the values are fetched through GetRatio and
    // GetColor and not from the fields. A failure stops in the middle, after the full count was
    // written, so output of a failed save is not a readable list.
    HRESULT Save(Writer& w) {
        w.U32(static_cast<std::uint32_t>(list.items.size()));
        for (const auto& item : list.items) {
            BYTE ratio = 0;
            ComPtr<ITSL_Color> color;
            HRESULT hr = item->GetRatio(&ratio);
            if (SUCCEEDED(hr)) hr = item->GetColor(color.Receive());
            if (FAILED(hr)) return hr;
            w.U8(ratio);
            SaveColor(w, color.Get());
        }
        return S_OK;
    }
    // A stop as plain values, so that a body can be parsed to its end before records are created
    // or the present ones dropped.
    struct Stop {
        BYTE ratio;
        ColorValue color;
    };
    // Static, and so unable to touch a list while reading. On failure the vector may hold a partly
    // read stop, because the entry is added before the result is looked at; callers must drop it,
    // as GradientFill::LoadBody does.
    static HRESULT Read(Reader& r, std::vector<Stop>* stops) {
        std::uint32_t count = 0;
        HRESULT hr = r.Count(&count, 5);
        for (std::uint32_t i = 0; i < count && SUCCEEDED(hr); ++i) {
            Stop s{};
            hr = r.U8(&s.ratio);
            if (SUCCEEDED(hr)) hr = ReadColor(r, &s.color);
            stops->push_back(s);
        }
        return hr;
    }
    // Replaces the whole list with new records. A record that a caller fetched earlier stays alive
    // through its own reference but no longer belongs to this gradient.
    void Apply(const std::vector<Stop>& stops) {
        list.items.clear();
        for (const Stop& s : stops)
            Add(s.ratio, s.color.rgba[0], s.color.rgba[1], s.color.rgba[2], s.color.rgba[3]);
    }

    ItemList<ITSL_GradientRecord> list;
};

template <class I, ClassCode kCode, const CLSID& kClsid, LONG kKind>
class GradientFill : public Persistent<I> {
public:
    explicit GradientFill(ModuleCount* m) : Persistent<I>(m) {}
    const CLSID& ClassId() const override { return kClsid; }
    ClassCode Code() const override { return kCode; }
    HRESULT GetFillKind(LONG* kind) override { return OutValue(kKind, kind); }
    HRESULT GetMatrix(ITSL_Matrix** matrix) override { return matrix_.CopyTo(matrix); }
    HRESULT GetGradients(ITSL_GradientList** records) override { return OutObject(gradients_.Get(), records); }
    HRESULT SaveBody(Writer& w) override {
        HRESULT hr = SaveMatrixInline(w, matrix_.Get());
        return SUCCEEDED(hr) ? gradients_->Save(w) : hr;
    }
    // Matrix and stops are both parsed before either is applied. The six numbers go to SetElements
    // in the order they were read, so the order used by SaveMatrixInline and the parameters of
    // SetElements must agree.
    HRESULT LoadBody(Reader& r) override {
        double m[6];
        std::vector<GradientList::Stop> stops;
        HRESULT hr = ReadDoubles(r, m, 6);
        if (SUCCEEDED(hr)) hr = GradientList::Read(r, &stops);
        if (FAILED(hr)) return hr;
        return ComGuard([&] {
            gradients_->Apply(stops);
            return matrix_->SetElements(m[0], m[1], m[2], m[3], m[4], m[5]);
        });
    }

private:
    ComPtr<ITSL_Matrix> matrix_ = MustCreate<ITSL_Matrix>(CLSID_TSL_Matrix);
    ComPtr<GradientList> gradients_ = New<GradientList>();
};

using TSL_LinearGradientFill =
    GradientFill<ITSL_LinearGradientFill, ClassCode::LinearGradientFill, CLSID_TSL_LinearGradientFill, 1>;
using TSL_RadialGradientFill =
    GradientFill<ITSL_RadialGradientFill, ClassCode::RadialGradientFill, CLSID_TSL_RadialGradientFill, 2>;

template <class I, ClassCode kCode, const CLSID& kClsid, LONG kKind>
class BitmapFill : public Persistent<I> {
public:
    explicit BitmapFill(ModuleCount* m) : Persistent<I>(m) {}
    const CLSID& ClassId() const override { return kClsid; }
    ClassCode Code() const override { return kCode; }
    HRESULT GetFillKind(LONG* kind) override { return OutValue(kKind, kind); }
    HRESULT GetMatrix(ITSL_Matrix** matrix) override { return matrix_.CopyTo(matrix); }
    HRESULT GetImage(ITSL_Image** image) override { return image_.CopyTo(image); }
    // Keeps a reference to the caller's image and no copy of its data, so several fills can share
    // one image and later changes to it show in them. Null is accepted and leaves the fill without
    // an image, which is also how a new fill starts.
    HRESULT PutImage(ITSL_Image* image) override {
        image_ = ComPtr<ITSL_Image>(image);
        return S_OK;
    }
    HRESULT SaveBody(Writer& w) override {
        HRESULT hr = SaveMatrixInline(w, matrix_.Get());
        // The image is saved as an object after the matrix, whereas the matrix is written inline
        // as bare numbers. LoadBody reads them back in that order.
        return SUCCEEDED(hr) ? w.Object(image_.Get()) : hr;
    }
    HRESULT LoadBody(Reader& r) override {
        double m[6];
        ComPtr<ITSL_Image> image;
        HRESULT hr = ReadDoubles(r, m, 6);
        if (SUCCEEDED(hr)) hr = r.Object(&image, true);
        if (FAILED(hr)) return hr;
        image_ = image;
        return matrix_->SetElements(m[0], m[1], m[2], m[3], m[4], m[5]);
    }

private:
    ComPtr<ITSL_Matrix> matrix_ = MustCreate<ITSL_Matrix>(CLSID_TSL_Matrix);
    ComPtr<ITSL_Image> image_;
};

using TSL_TiledBitmapFill =
    BitmapFill<ITSL_TiledBitmapFill, ClassCode::TiledBitmapFill, CLSID_TSL_TiledBitmapFill, 3>;
using TSL_ClippedBitmapFill =
    BitmapFill<ITSL_ClippedBitmapFill, ClassCode::ClippedBitmapFill, CLSID_TSL_ClippedBitmapFill, 4>;

// ------------------------------------------------------------------ shape

// Extremes of a quadratic segment on one axis, between its ends.
void AddCurveExtremes(Box* box, double x0, double y0, double cx, double cy, double x1, double y1) {
    // Point of the quadratic curve at t for one axis: p0 at t = 0, p2 at t = 1, with p1 pulling
    // the curve between them.
    auto at = [](double p0, double p1, double p2, double t) {
        return (1 - t) * (1 - t) * p0 + 2 * (1 - t) * t * p1 + t * t * p2;
    };
    for (int axis = 0; axis < 2; ++axis) {
        double p0 = axis ? y0 : x0, p1 = axis ? cy : cx, p2 = axis ? y1 : x1;
        // The curve turns on an axis where its derivative is zero, at t = (p0 - p1) / (p0 - 2 * p1
        // + p2). With 0, 100, 0 the denominator is -200 and t is -100 / -200 = 0.5, where the
        // curve reaches 50, half as far as its control point.
        double denominator = p0 - 2 * p1 + p2;
        // Zero means that the control value lies midway between the ends. The axis then runs
        // evenly from end to end and has no turning point, and the division below would have no
        // meaning.
        if (denominator == 0) continue;
        double t = (p0 - p1) / denominator;
        // Values of t outside the open range lie beyond the segment, and the ends themselves are
        // added by the caller. The full point is added with both coordinates; as it lies on the
        // curve, the other axis cannot widen the box too far.
        if (t > 0 && t < 1) box->Add(at(x0, cx, x1, t), at(y0, cy, y1, t));
    }
}

// Walks the records with a pen that starts at (0, 0) and collects the points that edges touch.
// Line widths and styles do not count, and without edges the box stays as it was constructed.
// Records that fail to report a kind or to give their interface are passed over and do not move
// the pen.
Box OutlineBox(const ItemList<ITSL_ShapeRecord>& records) {
    Box box;
    double x = 0, y = 0;
    for (const auto& record : records.items) {
        LONG kind = -1;
        if (FAILED(record->GetRecordKind(&kind))) continue;
        if (kind == 0) {
            ComPtr<ITSL_StyleChangeRecord> change;
            VARIANT_BOOL move = VARIANT_FALSE;
            // Style changes without flag 3 leave the pen alone. A move is absolute, while edges
            // are relative, and adds no point of its own: a move that no edge follows does not
            // stretch the box.
            if (SUCCEEDED(record.As(&change)) && SUCCEEDED(change->GetFlag(3, &move)) && move) {
                LONG mx = 0, my = 0;
                change->GetMoveX(&mx);
                change->GetMoveY(&my);
                x = mx;
                y = my;
            }
        } else if (kind == 1) {
            ComPtr<ITSL_StraightEdgeRecord> edge;
            if (FAILED(record.As(&edge))) continue;
            LONG dx = 0, dy = 0;
            edge->GetDx(&dx);
            edge->GetDy(&dy);
            // The start is added here and not at the move, so it counts once an edge leaves it.
            // After a move to (100, 100), an edge of (50, -20) gives a box from (100, 80) to (150,
            // 100).
            box.Add(x, y);
            x += dx;
            y += dy;
            box.Add(x, y);
        } else if (kind == 2) {
            ComPtr<ITSL_CurvedEdgeRecord> edge;
            if (FAILED(record.As(&edge))) continue;
            LONG adx = 0, ady = 0, cdx = 0, cdy = 0;
            edge->GetAnchorDx(&adx);
            edge->GetAnchorDy(&ady);
            edge->GetControlDx(&cdx);
            edge->GetControlDy(&cdy);
            // The two distances chain. From (0, 0), a control distance of (50, 100) and an anchor
            // distance of (50, -100) put the control point at (50, 100) and the end at (100, 0).
            // The control point itself is not added, as the curve does not reach it: the box ends
            // at height 50, found by AddCurveExtremes.
            double cx = x + cdx, cy = y + cdy;
            double ax = cx + adx, ay = cy + ady;
            box.Add(x, y);
            box.Add(ax, ay);
            AddCurveExtremes(&box, x, y, cx, cy, ax, ay);
            x = ax;
            y = ay;
        }
    }
    return box;
}

class TSL_Shape : public ElementObject<ITSL_Shape> {
public:
    explicit TSL_Shape(ModuleCount* m) : ElementObject(m) {}
    const CLSID& ClassId() const override { return CLSID_TSL_Shape; }
    ClassCode Code() const override { return ClassCode::Shape; }
    LONG Type() const override { return TSL_TYPE_SHAPE; }

    HRESULT GetRecords(ITSL_ShapeRecordList** records) override { return OutObject(records_.Get(), records); }
    HRESULT GetLineStyles(ITSL_LineStyleList** lines) override { return OutObject(lines_.Get(), lines); }
    HRESULT GetFillStyles(ITSL_FillStyleList** fills) override { return OutObject(fills_.Get(), fills); }
    HRESULT GetRect(ITSL_Rect** rect) override { return rect_.CopyTo(rect); }
    // Recomputes the stored rectangle from the records. Adding or changing records does not do
    // this by itself, so a caller must come here or to Update after editing; until then GetRect,
    // ContentBox and SaveBody go on using the old rectangle.
    HRESULT UpdateBounds() override {
        return ComGuard([&] {
            SetRectFromBox(rect_.Get(), OutlineBox(records_->list));
            return S_OK;
        });
    }
    // Writes the shape as a file of its own: a format version byte, then the shape as the top
    // object. It is built in memory first, so a shape that fails to save writes nothing to the
    // file.
    HRESULT SaveToFile(ITSL_FileStream* file) override {
        if (!file) return E_POINTER;
        return ComGuard([&] {
            Writer writer;
            writer.U8(kFormatVersion);
            HRESULT hr = writer.Top(this);
            if (FAILED(hr)) return hr;
            if (writer.Data().size() > 0x7FFFFFFF) return E_FAIL;
            return file->Write(writer.Data().data(), static_cast<LONG>(writer.Data().size()));
        });
    }
    // Collects the rest of the stream in memory, 64 KB at a time, before parsing starts. A read
    // error therefore returns while the shape is still unchanged.
    HRESULT LoadFromFile(ITSL_FileStream* file) override {
        if (!file) return E_POINTER;
        return ComGuard([&] {
            std::vector<std::uint8_t> bytes;
            BYTE chunk[65536];
            for (;;) {
                LONG read = 0;
                HRESULT hr = file->Read(chunk, sizeof chunk, &read);
                if (FAILED(hr)) return hr;
                // The count comes from the stream object and is used as a length into the local
                // buffer. A value outside 0 to 65536 would make the insert below read beyond the
                // buffer.
                if (read < 0 || read > static_cast<LONG>(sizeof chunk)) return E_UNEXPECTED;
                bytes.insert(bytes.end(), chunk, chunk + read);
                // A success code other than S_OK, such as S_FALSE for a short read, marks the end
                // just as a count of 0 does. The test comes after the insert so that the bytes
                // delivered with that last call are kept.
                if (hr != S_OK || read == 0) break;
            }
            HRESULT hr = LoadNodeFromMemory(this, bytes.data(), bytes.size());
            // Whatever goes wrong while parsing is reported as the one code E_FAIL, whereas errors
            // from reading the stream above keep their own code.
            return FAILED(hr) ? E_FAIL : hr;
        });
    }
    HRESULT Reserved18() override { return E_NOTIMPL; }
    HRESULT Update() override { return UpdateBounds(); }

    // Answers from the stored rectangle and does not walk the records, so it is as current as the
    // last UpdateBounds, SetRect or load.
    bool ContentBox(Box* box) override { return RectBox(rect_.Get(), box); }
    void UpdateTree(std::set<INode*>& done) override {
        // The set is shared by the whole walk. A shape that is reached by several paths is
        // measured the first time and skipped afterwards.
        if (done.insert(this).second) UpdateBounds();
    }

    // Saves the rectangle as it stands, without measuring the outline again. The order is fields,
    // rectangle, records, fills, lines; the fills come before the lines, and LoadBody depends on
    // that.
    HRESULT SaveBody(Writer& w) override {
        HRESULT hr = fields_.Save(w);
        if (SUCCEEDED(hr)) hr = SaveRectInline(w, rect_.Get());
        if (SUCCEEDED(hr)) hr = records_->list.Save(w);
        if (SUCCEEDED(hr)) hr = fills_->list.Save(w);
        if (SUCCEEDED(hr)) hr = lines_->list.Save(w);
        return hr;
    }
    HRESULT LoadBody(Reader& r) override {
        ElementValues values;
        double rect[4];
        std::vector<ComPtr<ITSL_ShapeRecord>> records;
        std::vector<ComPtr<ITSL_FillStyle>> fills;
        std::vector<ComPtr<ITSL_LineStyle>> lines;
        HRESULT hr = values.Read(r);
        if (SUCCEEDED(hr)) hr = ReadDoubles(r, rect, 4);
        if (SUCCEEDED(hr)) hr = records_->list.Load(r, &records);
        if (SUCCEEDED(hr)) hr = fills_->list.Load(r, &fills);
        if (SUCCEEDED(hr)) hr = lines_->list.Load(r, &lines);
        if (FAILED(hr)) return hr;
        values.Apply(fields_);
        // The saved rectangle is taken over as read and not derived from the loaded records.
        // Writing into the existing objects here and below keeps the rectangle and the three lists
        // the same objects as before the load.
        rect_->SetRect(rect[0], rect[1], rect[2], rect[3]);
        records_->list.items.swap(records);
        fills_->list.items.swap(fills);
        lines_->list.items.swap(lines);
        return S_OK;
    }

private:
    ComPtr<ShapeRecordList> records_ = New<ShapeRecordList>();
    ComPtr<FillStyleList> fills_ = New<FillStyleList>();
    ComPtr<LineStyleList> lines_ = New<LineStyleList>();
    ComPtr<ITSL_Rect> rect_ = MustCreate<ITSL_Rect>(CLSID_TSL_Rect);
};

// ------------------------------------------------------------------ texts

class ParagraphFormat : public ComObject<ITSL_ParagraphFormat> {
public:
    explicit ParagraphFormat(ModuleCount* m) : ComObject(m) {}
    HRESULT GetAlignment(LONG* v) override { return OutValue(v_[0], v); }
    // Alignment is the one paragraph value with a checked range, 0 to 2; the other setters store
    // what they are given. Read applies the same limits to saved data, so the two checks have to
    // change together.
    HRESULT SetAlignment(LONG v) override {
        if (v < 0 || v > 2) return E_INVALIDARG;
        v_[0] = v;
        return S_OK;
    }
    HRESULT GetLineSpacing(LONG* v) override { return OutValue(v_[1], v); }
    HRESULT SetLineSpacing(LONG v) override { return Put(1, v); }
    HRESULT GetLeftMargin(LONG* v) override { return OutValue(v_[2], v); }
    HRESULT SetLeftMargin(LONG v) override { return Put(2, v); }
    HRESULT GetRightMargin(LONG* v) override { return OutValue(v_[3], v); }
    HRESULT SetRightMargin(LONG v) override { return Put(3, v); }
    HRESULT GetIndent(LONG* v) override { return OutValue(v_[4], v); }
    HRESULT SetIndent(LONG v) override { return Put(4, v); }

    void Save(Writer& w) const {
        for (std::int32_t x : v_) w.I32(x);
    }
    // The parameter is a reference to an array of exactly five, so a caller with a buffer of
    // another size does not compile. The values arrive in the order of v_.
    static HRESULT Read(Reader& r, std::int32_t (&v)[5]) {
        for (std::int32_t& x : v) {
            HRESULT hr = r.I32(&x);
            if (FAILED(hr)) return hr;
        }
        // Looked at after the five numbers have been read. An alignment of 3 fails the whole load,
        // and Apply can then copy without checking again.
        return v[0] >= 0 && v[0] <= 2 ? S_OK : E_FAIL;
    }
    void Apply(const std::int32_t (&v)[5]) { std::copy(v, v + 5, v_); }

private:
    HRESULT Put(int i, LONG v) {
        v_[i] = v;
        return S_OK;
    }
    // By index: alignment, line spacing, left margin, right margin, indent. Save writes them in
    // this order, so a new value belongs at the end, together with the array sizes in Read, Apply
    // and the callers' LoadBody.
    std::int32_t v_[5] = {0, 0, 0, 0, 0};
};

class CharFormat : public ComObject<ITSL_CharFormat> {
public:
    explicit CharFormat(ModuleCount* m) : ComObject(m) {}
    HRESULT Reserved7() override { return E_NOTIMPL; }
    HRESULT Reserved8() override { return E_NOTIMPL; }
    HRESULT Reserved9() override { return E_NOTIMPL; }
    HRESULT Reserved10() override { return E_NOTIMPL; }
    HRESULT GetFace(BSTR* face) override { return OutString(v_.face, face); }
    HRESULT SetFace(BSTR face) override {
        return ComGuard([&] {
            v_.face = FromBstr(face);
            return S_OK;
        });
    }
    HRESULT GetSize(LONG* size) override { return OutValue(v_.size, size); }
    HRESULT SetSize(LONG size) override {
        v_.size = size;
        return S_OK;
    }
    HRESULT GetColor(ITSL_Color** color) override { return color_.CopyTo(color); }
    HRESULT GetBold(VARIANT_BOOL* v) override { return OutValue(ToVariantBool(v_.bold), v); }
    HRESULT SetBold(VARIANT_BOOL v) override {
        v_.bold = v != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT GetItalic(VARIANT_BOOL* v) override { return OutValue(ToVariantBool(v_.italic), v); }
    HRESULT SetItalic(VARIANT_BOOL v) override {
        v_.italic = v != VARIANT_FALSE;
        return S_OK;
    }

    struct Values {
        std::u16string face;
        std::int32_t size = 240;
        bool bold = false, italic = false;
        // Carries a loaded colour from Read to Apply. The colour in force is the object color_,
        // which GetColor hands out and Save writes; changes made through that object do not come
        // back to this field.
        ColorValue color;
    };
    void Save(Writer& w) const {
        w.String(v_.face);
        w.I32(v_.size);
        w.U8(v_.bold);
        w.U8(v_.italic);
        SaveColor(w, color_.Get());
    }
    static HRESULT Read(Reader& r, Values* v) {
        HRESULT hr = r.String(&v->face);
        if (SUCCEEDED(hr)) hr = r.I32(&v->size);
        if (SUCCEEDED(hr)) hr = r.Bool(&v->bold);
        if (SUCCEEDED(hr)) hr = r.Bool(&v->italic);
        if (SUCCEEDED(hr)) hr = ReadColor(r, &v->color);
        return hr;
    }
    // Sets both halves of the format: the plain values by assignment, and the colour by writing it
    // into the existing object. Without the second step a loaded format would keep its former
    // colour.
    void Apply(const Values& v) {
        v_ = v;
        ApplyColor(color_.Get(), v.color);
    }

private:
    Values v_;
    ComPtr<ITSL_Color> color_ = NewColor();
};

class TSL_TextRun : public Persistent<ITSL_TextRun> {
public:
    explicit TSL_TextRun(ModuleCount* m) : Persistent(m) {}
    const CLSID& ClassId() const override { return CLSID_TSL_TextRun; }
    ClassCode Code() const override { return ClassCode::TextRun; }

    HRESULT GetFormat(ITSL_CharFormat** format) override { return OutObject(format_.Get(), format); }
    HRESULT GetSpacing(LONG* v) override { return OutValue(v_.spacing, v); }
    HRESULT SetSpacing(LONG v) override {
        v_.spacing = v;
        return S_OK;
    }
    HRESULT GetStyle(LONG* v) override { return OutValue(v_.style, v); }
    HRESULT SetStyle(LONG v) override {
        // LoadBody checks the same range, 0 to 2, so a style that cannot be set cannot come in
        // through a file either. A refused value leaves the old style in place.
        if (v < 0 || v > 2) return E_INVALIDARG;
        v_.style = v;
        return S_OK;
    }
    HRESULT GetUrl(BSTR* t) override { return OutString(v_.url, t); }
    HRESULT SetUrl(BSTR t) override { return Put(v_.url, t); }
    HRESULT GetTarget(BSTR* t) override { return OutString(v_.target, t); }
    HRESULT SetTarget(BSTR t) override { return Put(v_.target, t); }
    HRESULT GetText(BSTR* t) override { return OutString(v_.text, t); }
    HRESULT SetText(BSTR t) override { return Put(v_.text, t); }

    HRESULT SaveBody(Writer& w) override {
        // The character format is written inline, without a class code of its own, because a run
        // has exactly one and creates it itself. LoadBody therefore calls CharFormat::Read
        // directly before it reads the run's own values.
        format_->Save(w);
        w.I32(v_.spacing);
        w.I32(v_.style);
        w.String(v_.url);
        w.String(v_.target);
        w.String(v_.text);
        return S_OK;
    }
    HRESULT LoadBody(Reader& r) override {
        CharFormat::Values format;
        Values v;
        HRESULT hr = CharFormat::Read(r, &format);
        if (SUCCEEDED(hr)) hr = r.I32(&v.spacing);
        if (SUCCEEDED(hr)) hr = r.I32(&v.style);
        if (SUCCEEDED(hr) && (v.style < 0 || v.style > 2)) hr = E_FAIL;
        if (SUCCEEDED(hr)) hr = r.String(&v.url);
        if (SUCCEEDED(hr)) hr = r.String(&v.target);
        if (SUCCEEDED(hr)) hr = r.String(&v.text);
        if (FAILED(hr)) return hr;
        // Applied to the format object the run already has, once the complete body has been read,
        // so a format fetched earlier remains the run's format.
        format_->Apply(format);
        v_ = v;
        return S_OK;
    }

private:
    static HRESULT Put(std::u16string& field, BSTR text) {
        return ComGuard([&] {
            field = FromBstr(text);
            return S_OK;
        });
    }
    struct Values {
        std::int32_t spacing = 0, style = 0;
        std::u16string url, target, text;
    } v_;
    ComPtr<CharFormat> format_ = New<CharFormat>();
};

class TextRunList : public ComObject<ITSL_TextRunList> {
public:
    explicit TextRunList(ModuleCount* m) : ComObject(m) {}
    HRESULT Add(ITSL_TextRun* run) override { return list.Append(run); }
    HRESULT GetCount(LONG* count) override { return list.Count(count); }
    HRESULT GetItem(LONG index, ITSL_TextRun** run) override { return list.Item(index, run); }
    HRESULT GetEnumerator(IUnknown** e) override { return list.Enumerate(e); }
    ItemList<ITSL_TextRun> list;
};

class TSL_Paragraph : public Persistent<ITSL_Paragraph> {
public:
    explicit TSL_Paragraph(ModuleCount* m) : Persistent(m) {}
    const CLSID& ClassId() const override { return CLSID_TSL_Paragraph; }
    ClassCode Code() const override { return ClassCode::Paragraph; }
    HRESULT GetFormat(ITSL_ParagraphFormat** format) override { return OutObject(format_.Get(), format); }
    HRESULT GetRuns(ITSL_TextRunList** runs) override { return OutObject(runs_.Get(), runs); }
    HRESULT SaveBody(Writer& w) override {
        format_->Save(w);
        return runs_->list.Save(w);
    }
    // The format is five bare numbers and the runs are a list of objects. Both are read into
    // locals first; a bad run thus also keeps the new paragraph format from being applied.
    HRESULT LoadBody(Reader& r) override {
        std::int32_t format[5];
        std::vector<ComPtr<ITSL_TextRun>> runs;
        HRESULT hr = ParagraphFormat::Read(r, format);
        if (SUCCEEDED(hr)) hr = runs_->list.Load(r, &runs);
        if (FAILED(hr)) return hr;
        format_->Apply(format);
        runs_->list.items.swap(runs);
        return S_OK;
    }

private:
    ComPtr<ParagraphFormat> format_ = New<ParagraphFormat>();
    ComPtr<TextRunList> runs_ = New<TextRunList>();
};

class ParagraphList : public ComObject<ITSL_ParagraphList> {
public:
    explicit ParagraphList(ModuleCount* m) : ComObject(m) {}
    HRESULT Add(ITSL_Paragraph* paragraph) override { return list.Append(paragraph); }
    HRESULT GetCount(LONG* count) override { return list.Count(count); }
    HRESULT GetItem(LONG index, ITSL_Paragraph** paragraph) override { return list.Item(index, paragraph); }
    HRESULT GetEnumerator(IUnknown** e) override { return list.Enumerate(e); }
    ItemList<ITSL_Paragraph> list;
};

// The part both text classes share: kind and rectangle.
template <class I, LONG kKind>
class TextObject : public ElementObject<I> {
public:
    using ElementObject<I>::ElementObject;
    // Static and edit text report the same element type. A caller tells them apart with
    // GetTextKind, which gives 0 for static and 1 for edit text.
    LONG Type() const override { return TSL_TYPE_TEXT; }
    HRESULT GetTextKind(LONG* kind) override { return OutValue(kKind, kind); }
    HRESULT GetRect(ITSL_Rect** rect) override { return rect_.CopyTo(rect); }
    // The box is the text's rectangle as set by a caller or a load; the length of the text and its
    // font do not affect it.
    bool ContentBox(Box* box) override { return RectBox(rect_.Get(), box); }

protected:
    ComPtr<ITSL_Rect> rect_ = MustCreate<ITSL_Rect>(CLSID_TSL_Rect);
};

class TSL_StaticText : public TextObject<ITSL_StaticText, 0> {
public:
    explicit TSL_StaticText(ModuleCount* m) : TextObject(m) {}
    const CLSID& ClassId() const override { return CLSID_TSL_StaticText; }
    ClassCode Code() const override { return ClassCode::StaticText; }
    HRESULT GetParagraphs(ITSL_ParagraphList** paragraphs) override {
        return OutObject(paragraphs_.Get(), paragraphs);
    }
    HRESULT SaveBody(Writer& w) override {
        HRESULT hr = fields_.Save(w);
        if (SUCCEEDED(hr)) hr = SaveRectInline(w, rect_.Get());
        return SUCCEEDED(hr) ? paragraphs_->list.Save(w) : hr;
    }
    // Reads fields, rectangle and paragraphs in the order SaveBody wrote them. The paragraphs hold
    // their runs, so a failure deep inside one run reaches this check and leaves the old text
    // complete.
    HRESULT LoadBody(Reader& r) override {
        ElementValues values;
        double rect[4];
        std::vector<ComPtr<ITSL_Paragraph>> paragraphs;
        HRESULT hr = values.Read(r);
        if (SUCCEEDED(hr)) hr = ReadDoubles(r, rect, 4);
        if (SUCCEEDED(hr)) hr = paragraphs_->list.Load(r, &paragraphs);
        if (FAILED(hr)) return hr;
        values.Apply(fields_);
        rect_->SetRect(rect[0], rect[1], rect[2], rect[3]);
        paragraphs_->list.items.swap(paragraphs);
        return S_OK;
    }

private:
    ComPtr<ParagraphList> paragraphs_ = New<ParagraphList>();
};

class TSL_EditText : public TextObject<ITSL_EditText, 1> {
public:
    explicit TSL_EditText(ModuleCount* m) : TextObject(m) {}
    const CLSID& ClassId() const override { return CLSID_TSL_EditText; }
    ClassCode Code() const override { return ClassCode::EditText; }

    HRESULT GetInitialText(BSTR* t) override { return OutString(v_.initialText, t); }
    HRESULT SetInitialText(BSTR t) override { return PutText(v_.initialText, t); }
    HRESULT GetPassword(VARIANT_BOOL* v) override { return GetFlag(kPassword, v); }
    HRESULT SetPassword(VARIANT_BOOL v) override { return SetFlag(kPassword, v); }
    HRESULT GetHtml(VARIANT_BOOL* v) override { return GetFlag(kHtml, v); }
    HRESULT SetHtml(VARIANT_BOOL v) override { return SetFlag(kHtml, v); }
    HRESULT GetBorder(VARIANT_BOOL* v) override { return GetFlag(kBorder, v); }
    HRESULT SetBorder(VARIANT_BOOL v) override { return SetFlag(kBorder, v); }
    HRESULT GetReadOnly(VARIANT_BOOL* v) override { return GetFlag(kReadOnly, v); }
    HRESULT SetReadOnly(VARIANT_BOOL v) override { return SetFlag(kReadOnly, v); }
    HRESULT GetSelectable(VARIANT_BOOL* v) override { return GetFlag(kSelectable, v); }
    HRESULT SetSelectable(VARIANT_BOOL v) override { return SetFlag(kSelectable, v); }
    HRESULT GetVariableName(BSTR* t) override { return OutString(v_.variable, t); }
    HRESULT SetVariableName(BSTR t) override { return PutText(v_.variable, t); }
    HRESULT GetFont(ITSL_CharFormat** font) override { return OutObject(font_.Get(), font); }
    HRESULT GetFormat(ITSL_ParagraphFormat** format) override { return OutObject(format_.Get(), format); }

    HRESULT SaveBody(Writer& w) override {
        HRESULT hr = fields_.Save(w);
        if (SUCCEEDED(hr)) hr = SaveRectInline(w, rect_.Get());
        if (FAILED(hr)) return hr;
        w.String(v_.initialText);
        w.String(v_.variable);
        // The five switches go out as one byte, with bit positions given by the Flag enum. A text
        // with password and selectable on writes 1 + 16 = 17.
        w.U8(v_.flags);
        font_->Save(w);
        format_->Save(w);
        return S_OK;
    }
    HRESULT LoadBody(Reader& r) override {
        ElementValues values;
        double rect[4];
        Values v;
        CharFormat::Values font;
        std::int32_t format[5];
        HRESULT hr = values.Read(r);
        if (SUCCEEDED(hr)) hr = ReadDoubles(r, rect, 4);
        if (SUCCEEDED(hr)) hr = r.String(&v.initialText);
        if (SUCCEEDED(hr)) hr = r.String(&v.variable);
        if (SUCCEEDED(hr)) hr = r.U8(&v.flags);
        // With five flags the limit is 32. A higher value has a bit without a meaning here, and
        // the load fails before the font and paragraph format are read.
        if (SUCCEEDED(hr) && v.flags >= (1 << kFlagCount)) hr = E_FAIL;
        if (SUCCEEDED(hr)) hr = CharFormat::Read(r, &font);
        if (SUCCEEDED(hr)) hr = ParagraphFormat::Read(r, format);
        if (FAILED(hr)) return hr;
        values.Apply(fields_);
        rect_->SetRect(rect[0], rect[1], rect[2], rect[3]);
        v_ = v;
        font_->Apply(font);
        format_->Apply(format);
        return S_OK;
    }

private:
    // The names are bit positions in the saved byte. A new flag must go directly before
    // kFlagCount: placed earlier it would shift the others and change what bodies already saved
    // mean. kFlagCount follows by itself and moves the limit in LoadBody; the byte has room for
    // eight.
    enum Flag { kPassword, kHtml, kBorder, kReadOnly, kSelectable, kFlagCount };
    HRESULT GetFlag(Flag f, VARIANT_BOOL* v) { return OutValue(ToVariantBool((v_.flags >> f) & 1), v); }
    HRESULT SetFlag(Flag f, VARIANT_BOOL v) {
        // Values other than VARIANT_FALSE count as on. The other bits are kept: from 17, turning
        // selectable off masks out 16 and leaves 1, password alone.
        if (v != VARIANT_FALSE) v_.flags |= static_cast<std::uint8_t>(1 << f);
        else v_.flags &= static_cast<std::uint8_t>(~(1 << f));
        return S_OK;
    }
    static HRESULT PutText(std::u16string& field, BSTR text) {
        return ComGuard([&] {
            field = FromBstr(text);
            return S_OK;
        });
    }
    struct Values {
        std::u16string initialText, variable;
        // A new edit text is selectable, with the other four flags off.
        std::uint8_t flags = 1 << kSelectable;
    } v_;
    ComPtr<CharFormat> font_ = New<CharFormat>();
    ComPtr<ParagraphFormat> format_ = New<ParagraphFormat>();
};

}  // namespace

// Lists the classes of this file that can be created by identifier. The helper lists, the formats
// and the gradient record are left out, because their owners make them with New and write them
// within their own bodies. A new persistent class needs an entry whose identifier and code equal
// its ClassId and Code.
const ClassEntry* ContentClasses(std::size_t* count) {
    // Static, so the returned pointer stays valid after the call and repeated calls give the same
    // table. The caller must not free it.
    static const ClassEntry entries[] = {
        Entry<TSL_Image>(CLSID_TSL_Image, "TSL_Image", ClassCode::Image),
        Entry<TSL_Sound>(CLSID_TSL_Sound, "TSL_Sound", ClassCode::Sound),
        Entry<TSL_Video>(CLSID_TSL_Video, "TSL_Video", ClassCode::Video),
        Entry<TSL_Shape>(CLSID_TSL_Shape, "TSL_Shape", ClassCode::Shape),
        Entry<TSL_StyleChangeRecord>(CLSID_TSL_StyleChangeRecord, "TSL_StyleChangeRecord",
                                 ClassCode::StyleChangeRecord),
        Entry<TSL_StraightEdgeRecord>(CLSID_TSL_StraightEdgeRecord, "TSL_StraightEdgeRecord",
                                  ClassCode::StraightEdgeRecord),
        Entry<TSL_CurvedEdgeRecord>(CLSID_TSL_CurvedEdgeRecord, "TSL_CurvedEdgeRecord", ClassCode::CurvedEdgeRecord),
        Entry<TSL_SolidFill>(CLSID_TSL_SolidFill, "TSL_SolidFill", ClassCode::SolidFill),
        Entry<TSL_LinearGradientFill>(CLSID_TSL_LinearGradientFill, "TSL_LinearGradientFill",
                                  ClassCode::LinearGradientFill),
        Entry<TSL_RadialGradientFill>(CLSID_TSL_RadialGradientFill, "TSL_RadialGradientFill",
                                  ClassCode::RadialGradientFill),
        Entry<TSL_TiledBitmapFill>(CLSID_TSL_TiledBitmapFill, "TSL_TiledBitmapFill", ClassCode::TiledBitmapFill),
        Entry<TSL_ClippedBitmapFill>(CLSID_TSL_ClippedBitmapFill, "TSL_ClippedBitmapFill",
                                 ClassCode::ClippedBitmapFill),
        Entry<TSL_LineStyle>(CLSID_TSL_LineStyle, "TSL_LineStyle", ClassCode::LineStyle),
        Entry<TSL_StaticText>(CLSID_TSL_StaticText, "TSL_StaticText", ClassCode::StaticText),
        Entry<TSL_EditText>(CLSID_TSL_EditText, "TSL_EditText", ClassCode::EditText),
        Entry<TSL_Paragraph>(CLSID_TSL_Paragraph, "TSL_Paragraph", ClassCode::Paragraph),
        Entry<TSL_TextRun>(CLSID_TSL_TextRun, "TSL_TextRun", ClassCode::TextRun),
    };
    *count = std::size(entries);
    return entries;
}

}  // namespace tesselcom
