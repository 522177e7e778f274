// Timelines: buttons and movie clips with their layers, key frames,
// instances, actions, frame settings and paths.

#include <algorithm>
#include <limits>
#include <memory>

#include "TesselCom/elements.h"
#include "TesselCom/value_objects.h"

namespace tesselcom {
namespace {

// The button or movie clip a timeline and everything in it belongs to;
// cleared when the owner goes.
struct OwnerLink {
    // This pointer holds no reference, so a clip and its timeline do not keep each other alive.
    // The timeline, its layer list, the frame lists and the instance lists share one link, so
    // setting or clearing owner once is seen by all of them.
    INode* owner = nullptr;
};
using Link = std::shared_ptr<OwnerLink>;

// ---------------------------------------------------------------- actions

class Actions : public ComObject<ITSL_Actions> {
public:
    explicit Actions(ModuleCount* m) : ComObject(m) {}
    HRESULT GetSource(BSTR* text) override { return OutString(v_.source, text); }
    HRESULT SetSource(BSTR text) override {
        return ComGuard([&] {
            v_.source = FromBstr(text);
            return S_OK;
        });
    }
    // Works in two calls: a null buffer gets just the size in count, then a second call with a
    // buffer of that size gets the bytes. If the buffer is too small, count still receives the
    // needed size: with 10 bytes stored and count 4, the call fails with E_INVALIDARG, leaves
    // count at 10 and copies nothing.
    HRESULT GetByteCode(BYTE* buffer, LONG* count) override {
        if (!count) return E_POINTER;
        LONG size = static_cast<LONG>(v_.code.size());
        if (!buffer) {
            *count = size;
            return S_OK;
        }
        if (*count < size) {
            *count = size;
            return E_INVALIDARG;
        }
        std::copy(v_.code.begin(), v_.code.end(), buffer);
        *count = size;
        return S_OK;
    }
    HRESULT PutByteCode(const BYTE* bytes, LONG count) override { return CopyBytes(bytes, count, &v_.code); }
    HRESULT Reserved11() override { return E_NOTIMPL; }
    HRESULT Reserved12() override { return E_NOTIMPL; }
    // Source text and byte code are stored independently, and setting one does not touch the
    // other, so both have to be empty here.
    HRESULT IsEmpty(VARIANT_BOOL* empty) override {
        return OutValue(ToVariantBool(v_.source.empty() && v_.code.empty()), empty);
    }

    // The state is kept in a plain struct so that a load can fill a separate copy and hand it over
    // with Apply once the whole record has been read.
    struct Values {
        std::u16string source;
        std::vector<BYTE> code;
    };
    // The order of the two fields is the record format; Read has to take them in the same order.
    void Save(Writer& w) const {
        w.String(v_.source);
        w.Blob(v_.code);
    }
    static HRESULT Read(Reader& r, Values* v) {
        HRESULT hr = r.String(&v->source);
        return SUCCEEDED(hr) ? r.Blob(&v->code) : hr;
    }
    // Swaps instead of copying, so the caller's Values holds the previous contents afterwards.
    void Apply(Values& v) { std::swap(v_, v); }

private:
    Values v_;
};

// --------------------------------------------------------- frame settings

class FrameSettings : public ComObject<ITSL_FrameSettings> {
public:
    explicit FrameSettings(ModuleCount* m) : ComObject(m) {}
    // The numbers in the method names count from 1 and the array from 0, so Value2 is values[1]
    // and Byte4 is bytes[3].
    HRESULT GetValue2(LONG* v) override { return OutValue(v_.values[1], v); }
    HRESULT SetValue2(LONG v) override { return Put(1, v); }
    HRESULT GetValue3(LONG* v) override { return OutValue(v_.values[2], v); }
    HRESULT SetValue3(LONG v) override { return Put(2, v); }
    HRESULT GetValue4(LONG* v) override { return OutValue(v_.values[3], v); }
    HRESULT SetValue4(LONG v) override { return Put(3, v); }
    HRESULT GetValue5(LONG* v) override { return OutValue(v_.values[4], v); }
    HRESULT SetValue5(LONG v) override { return Put(4, v); }
    HRESULT GetByte1(bool* v) override { return OutValue(v_.bytes[0] != 0, v); }
    HRESULT SetByte1(bool v) override { return PutByte(0, v); }
    HRESULT GetByte2(bool* v) override { return OutValue(v_.bytes[1] != 0, v); }
    HRESULT SetByte2(bool v) override { return PutByte(1, v); }
    HRESULT GetByte3(BYTE* v) override { return OutValue(v_.bytes[2], v); }
    // The third byte takes 0 to 3, while the other three hold just 0 or 1. Read enforces the same
    // limits, so a new limit here has to be changed there too.
    HRESULT SetByte3(BYTE v) override {
        if (v > 3) return E_INVALIDARG;
        return PutByte(2, v);
    }
    HRESULT GetByte4(bool* v) override { return OutValue(v_.bytes[3] != 0, v); }
    HRESULT SetByte4(bool v) override { return PutByte(3, v); }
    HRESULT GetLastFlag(VARIANT_BOOL* v) override { return OutValue(ToVariantBool(v_.last), v); }
    HRESULT SetLastFlag(VARIANT_BOOL v) override {
        // Any nonzero VARIANT_BOOL counts as true, so a caller passing 1 instead of VARIANT_TRUE
        // (-1) gets the same result.
        v_.last = v != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT GetNextToLastFlag(VARIANT_BOOL* v) override { return OutValue(ToVariantBool(v_.nextToLast), v); }
    HRESULT SetNextToLastFlag(VARIANT_BOOL v) override {
        v_.nextToLast = v != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT GetValue1(LONG* v) override { return OutValue(v_.values[0], v); }
    HRESULT SetValue1(LONG v) override { return Put(0, v); }

    // These defaults are what a new key frame starts with: the four bytes and the last flag set,
    // the numbers zero.
    struct Values {
        BYTE bytes[4] = {1, 1, 1, 1};
        std::int32_t values[5] = {0, 0, 0, 0, 0};
        bool nextToLast = false, last = true;
    };
    // Writes the bytes, then the five numbers, then the two flags. Read depends on exactly this
    // order.
    void Save(Writer& w) const {
        w.Bytes(v_.bytes, 4);
        for (std::int32_t x : v_.values) w.I32(x);
        w.U8(v_.nextToLast);
        w.U8(v_.last);
    }
    static HRESULT Read(Reader& r, Values* v) {
        HRESULT hr = r.Bytes(v->bytes, 4);
        // Applies the ranges of the setters to stored data, so a record cannot bring in a byte
        // that SetByte3 or the bool setters could not have produced.
        if (SUCCEEDED(hr) && (v->bytes[0] > 1 || v->bytes[1] > 1 || v->bytes[2] > 3 || v->bytes[3] > 1))
            hr = E_FAIL;
        // After a failure the loop still runs to its end but reads nothing more, so the first
        // error is the one returned.
        for (std::int32_t& x : v->values)
            if (SUCCEEDED(hr)) hr = r.I32(&x);
        if (SUCCEEDED(hr)) hr = r.Bool(&v->nextToLast);
        if (SUCCEEDED(hr)) hr = r.Bool(&v->last);
        return hr;
    }
    void Apply(const Values& v) { v_ = v; }

private:
    HRESULT Put(int i, LONG v) {
        v_.values[i] = v;
        return S_OK;
    }
    HRESULT PutByte(int i, BYTE v) {
        v_.bytes[i] = v;
        return S_OK;
    }
    Values v_;
};

// -------------------------------------------------------------- instances

class Instance : public ComObject<ITSL_Instance> {
public:
    explicit Instance(ModuleCount* m) : ComObject(m) {}
    HRESULT GetName(BSTR* name) override { return OutString(name_, name); }
    HRESULT SetName(BSTR name) override {
        return ComGuard([&] {
            name_ = FromBstr(name);
            return S_OK;
        });
    }
    HRESULT GetMatrix(ITSL_Matrix** matrix) override { return OutObject<ITSL_Matrix>(&matrix_, matrix); }
    HRESULT GetColorTransform(ITSL_ColorTransform** cxform) override {
        return OutObject<ITSL_ColorTransform>(&cxform_, cxform);
    }
    HRESULT Reserved11() override { return E_NOTIMPL; }
    HRESULT Reserved12() override { return E_NOTIMPL; }
    HRESULT GetActions(ITSL_Actions** actions) override { return OutObject<ITSL_Actions>(&actions_, actions); }
    HRESULT GetObject(ITSL_Object** object) override { return object_.CopyTo(object); }

    // The object's box mapped through the matrix.
    void AddBox(Box* box) {
        Box inner;
        // An object without a box, or with an empty one, leaves the caller's box as it was.
        if (!ObjectBox(object_.Get(), &inner) || inner.empty) return;
        double xs[2] = {inner.left, inner.right}, ys[2] = {inner.top, inner.bottom};
        for (double x : xs)
            for (double y : ys) {
                // TransformPoint overwrites its arguments, so it gets copies; y and x are needed
                // again for the other corners.
                double px = x, py = y;
                matrix_.TransformPoint(&px, &py);
                box->Add(px, py);
            }
    }

    // The record is the name, matrix, eight color values, actions and then the placed object, in
    // the order Read expects.
    HRESULT Save(Writer& w) {
        w.String(name_);
        HRESULT hr = SaveMatrixInline(w, &matrix_);
        double c[8];
        if (SUCCEEDED(hr)) hr = cxform_.GetElements(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]);
        // Checked before the loop below, so the color values are not written when fetching them,
        // or saving the matrix, has failed.
        if (FAILED(hr)) return hr;
        for (double x : c) w.F64(x);
        actions_.Save(w);
        return w.Object(object_.Get());
    }
    // A new instance read from the record.
    static HRESULT Read(Reader& r, ComPtr<Instance>* out) {
        std::u16string name;
        double m[6], c[8];
        Actions::Values actions;
        ComPtr<ITSL_Object> object;
        // Everything is read into locals first, and the instance is created after the last read
        // has succeeded. On failure out is left unchanged.
        HRESULT hr = r.String(&name);
        if (SUCCEEDED(hr)) hr = ReadDoubles(r, m, 6);
        if (SUCCEEDED(hr)) hr = ReadDoubles(r, c, 8);
        if (SUCCEEDED(hr)) hr = Actions::Read(r, &actions);
        if (SUCCEEDED(hr)) hr = r.Object(&object, false);
        if (FAILED(hr)) return hr;
        ComPtr<Instance> instance = New<Instance>();
        instance->name_ = name;
        instance->matrix_.SetElements(m[0], m[1], m[2], m[3], m[4], m[5]);
        instance->cxform_.SetElements(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
        instance->actions_.Apply(actions);
        instance->object_ = object;
        *out = instance;
        return S_OK;
    }

    std::u16string name_;
    // Held in the instance's own allocation: placing an object makes one
    // allocation, however many instances an effect places.
    Embedded<TSL_Matrix> matrix_{GetUnknown()};
    Embedded<TSL_ColorTransform> cxform_{GetUnknown()};
    Embedded<Actions> actions_{GetUnknown()};
    // This reference keeps the placed object alive as long as the instance exists.
    // InstanceList::Add refuses placements that would close a loop of such references.
    ComPtr<ITSL_Object> object_;
};

// The instances of a frame, one reference each, as plain pointers: taking
// one out of a long list moves pointers only.
class InstanceRefs {
public:
    InstanceRefs() = default;
    // Copying is disabled because two lists with the same raw pointers would each release them,
    // dropping one reference too many.
    InstanceRefs(const InstanceRefs&) = delete;
    InstanceRefs& operator=(const InstanceRefs&) = delete;
    ~InstanceRefs() {
        for (Instance* item : items_) item->Release();
    }
    void Append(ComPtr<Instance> item) {
        // Room is made before Detach gives up the reference. If the allocation throws, item still
        // owns the instance and releases it; afterwards push_back has capacity and cannot fail.
        // Capacity requests go 8, 16, 32 and so on, which keeps repeated appends cheap.
        if (items_.size() == items_.capacity()) items_.reserve(std::max<std::size_t>(8, 2 * items_.size()));
        items_.push_back(item.Detach());
    }
    // The index counts from 0 and is not checked here; the caller has to check it, as
    // InstanceList::Remove does.
    void Erase(std::size_t index) {
        Instance* item = items_[index];
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
        // Released after the pointer has left the vector, since this may destroy the instance and
        // whatever it holds, and the list must already be consistent by then.
        item->Release();
    }
    std::size_t size() const { return items_.size(); }
    // Returns a borrowed pointer without adding a reference; it stays valid while the list keeps
    // the item.
    Instance* operator[](std::size_t index) const { return items_[index]; }
    std::vector<Instance*>::const_iterator begin() const { return items_.begin(); }
    std::vector<Instance*>::const_iterator end() const { return items_.end(); }

private:
    std::vector<Instance*> items_;
};

// Positions passed by callers count from 1. The list needs the owner link of its timeline to
// detect loops, so whoever creates a frame has to set link_ before objects are added.
class InstanceList : public ComObject<ITSL_InstanceList> {
public:
    explicit InstanceList(ModuleCount* m) : ComObject(m) {}
    HRESULT Add(ITSL_Object* object, ITSL_Matrix* matrix, ITSL_ColorTransform* cxform,
                ITSL_Instance** out) override {
        if (out) *out = nullptr;
        if (!object) return E_POINTER;
        return ComGuard([&] {
            ComPtr<ITSL_Object> canonical;
            // The interface stored is the one the object itself returns for ITSL_Object, not the
            // pointer the caller passed in. An object that does not answer is refused as an
            // invalid argument.
            HRESULT hr = object->QueryInterface(ITSL_Object::iid, canonical.ReceiveVoid());
            if (FAILED(hr)) return E_INVALIDARG;
            ComPtr<INode> node = NodeOf(object);
            // Refuses an object that is the owner or already contains it. If clip A contains clip
            // B, adding A to a frame of B is rejected, because A reaches B. Such a loop would hold
            // references to itself and never be freed. Without a link, or once the owner is gone,
            // the test is skipped.
            if (node && link_ && link_->owner && NodeReaches(node.Get(), link_->owner)) return E_INVALIDARG;
            ComPtr<Instance> instance = New<Instance>();
            if (matrix) {
                hr = instance->matrix_.Assign(matrix);
                if (FAILED(hr)) return hr;
            }
            // The eight values are copied, so later changes to the caller's color transform do not
            // affect the instance. A null argument leaves the new instance's own transform as it
            // was created.
            if (cxform) {
                double c[8];
                hr = cxform->GetElements(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]);
                if (FAILED(hr)) return hr;
                instance->cxform_.SetElements(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
            }
            instance->object_ = canonical;
            // The move below empties the smart pointer, so the raw pointer is kept for the out
            // parameter. The list's reference keeps it valid.
            Instance* placed = instance.Get();
            items_.Append(std::move(instance));
            // Building a ComPtr adds a second reference and Detach passes it to the caller,
            // separate from the one the list owns.
            if (out) *out = ComPtr<Instance>(placed).Detach();
            return S_OK;
        });
    }
    HRESULT Reserved8() override { return E_NOTIMPL; }
    // Items behind the removed one move down: after Remove(2), the former item 3 is item 2. A
    // caller removing several should go from the highest index to the lowest.
    HRESULT Remove(LONG index) override {
        // The test for less than 1 comes first, so the cast to an unsigned type is not reached
        // with a negative index.
        if (index < 1 || static_cast<std::size_t>(index) > items_.size()) return E_INVALIDARG;
        items_.Erase(static_cast<std::size_t>(index - 1));
        return S_OK;
    }
    HRESULT Reserved10() override { return E_NOTIMPL; }
    HRESULT GetCount(LONG* count) override { return OutValue(static_cast<LONG>(items_.size()), count); }
    HRESULT GetItem(LONG index, ITSL_Instance** instance) override {
        if (!instance) return E_POINTER;
        *instance = nullptr;
        if (index < 1 || static_cast<std::size_t>(index) > items_.size()) return E_INVALIDARG;
        return OutObject(items_[static_cast<std::size_t>(index - 1)], instance);
    }
    HRESULT GetEnumerator(IUnknown** e) override {
        return ComGuard([&] {
            std::vector<IDispatch*> all;
            for (Instance* item : items_) all.push_back(static_cast<ITSL_Instance*>(item));
            return EnumerateDispatch(all, e);
        });
    }

    Link link_;
    InstanceRefs items_;
};

// ----------------------------------------------------------------- frames

class Frame : public ComObject<ITSL_Frame> {
public:
    explicit Frame(ModuleCount* m) : ComObject(m) {}
    HRESULT GetStart(LONG* start) override { return OutValue(start_, start); }
    HRESULT GetLength(LONG* length) override { return OutValue(length_, length); }
    HRESULT Reserved9() override { return E_NOTIMPL; }
    HRESULT GetKind(LONG* kind) override { return OutValue(kind_, kind); }
    HRESULT SetKind(LONG kind) override {
        if (kind != 1 && kind != 2) return E_INVALIDARG;
        kind_ = kind;
        return S_OK;
    }
    HRESULT GetLabel(BSTR* label) override { return OutString(label_, label); }
    HRESULT SetLabel(BSTR label) override {
        return ComGuard([&] {
            label_ = FromBstr(label);
            return S_OK;
        });
    }
    HRESULT GetSound(ITSL_Sound** sound) override { return sound_.CopyTo(sound); }
    HRESULT PutSound(ITSL_Sound* sound) override {
        // The frame takes its own reference to the new sound and drops the one to the old; passing
        // null removes the sound.
        sound_ = ComPtr<ITSL_Sound>(sound);
        return S_OK;
    }
    HRESULT Reserved16() override { return E_NOTIMPL; }
    HRESULT Reserved17() override { return E_NOTIMPL; }
    HRESULT GetActions(ITSL_Actions** actions) override { return OutObject(actions_.Get(), actions); }
    HRESULT GetInstances(ITSL_InstanceList** instances) override { return OutObject(instances_.Get(), instances); }
    HRESULT GetSettings(ITSL_FrameSettings** settings) override { return OutObject(settings_.Get(), settings); }

    // The start is not written, because it follows from the lengths of the key frames before this
    // one and is worked out again on loading.
    HRESULT Save(Writer& w) {
        w.I32(length_);
        w.I32(kind_);
        w.String(label_);
        HRESULT hr = w.Object(sound_.Get());
        if (FAILED(hr)) return hr;
        actions_->Save(w);
        settings_->Save(w);
        w.U32(static_cast<std::uint32_t>(instances_->items_.size()));
        for (Instance* instance : instances_->items_) {
            hr = instance->Save(w);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }

    // start_ counts from 0 and is set by FrameList::Append; length_ is at least 1. FrameList
    // relies on both to find frames, so neither should be changed on its own once the frame is in
    // a list.
    LONG start_ = 0, length_ = 1, kind_ = 1;
    std::u16string label_;
    ComPtr<ITSL_Sound> sound_;
    ComPtr<Actions> actions_ = New<Actions>();
    ComPtr<InstanceList> instances_ = New<InstanceList>();
    ComPtr<FrameSettings> settings_ = New<FrameSettings>();
};

// Reads a key frame (without its start) into a new frame.
HRESULT ReadFrame(Reader& r, const Link& link, ComPtr<Frame>* out) {
    ComPtr<Frame> frame = New<Frame>();
    // Set on the new list right away, because this same list object ends up in the layer and later
    // additions to it need the owner.
    frame->instances_->link_ = link;
    std::int32_t length = 0, kind = 0;
    Actions::Values actions;
    FrameSettings::Values settings;
    std::uint32_t count = 0;
    HRESULT hr = r.I32(&length);
    if (SUCCEEDED(hr)) hr = r.I32(&kind);
    // The same limits as in FrameList::Add. A length below 1 would break the ascending order of
    // starts that the lookup by frame number needs.
    if (SUCCEEDED(hr) && (length < 1 || (kind != 1 && kind != 2))) hr = E_FAIL;
    // The label and sound are read straight into the new frame; that is harmless because the frame
    // is dropped if a later read fails.
    if (SUCCEEDED(hr)) hr = r.String(&frame->label_);
    if (SUCCEEDED(hr)) hr = r.Object(&frame->sound_, true);
    if (SUCCEEDED(hr)) hr = Actions::Read(r, &actions);
    if (SUCCEEDED(hr)) hr = FrameSettings::Read(r, &settings);
    if (SUCCEEDED(hr)) hr = r.Count(&count, 8);
    // count stays 0 if an earlier read failed, and the test of hr stops the loop at the first bad
    // instance.
    for (std::uint32_t i = 0; i < count && SUCCEEDED(hr); ++i) {
        ComPtr<Instance> instance;
        hr = Instance::Read(r, &instance);
        if (SUCCEEDED(hr)) frame->instances_->items_.Append(std::move(instance));
    }
    if (FAILED(hr)) return hr;
    frame->length_ = length;
    frame->kind_ = kind;
    frame->actions_->Apply(actions);
    frame->settings_->Apply(settings);
    *out = frame;
    return S_OK;
}

// Key frames lie end to end: the first starts at 0 and each next one starts where the previous
// ends. Items are addressed by frame number from 0, unlike the layer, instance and path point
// lists, which count from 1.
class FrameList : public ComObject<ITSL_FrameList> {
public:
    explicit FrameList(ModuleCount* m) : ComObject(m) {}
    HRESULT Add(LONG length, LONG kind, ITSL_Frame** out) override {
        if (out) *out = nullptr;
        if (length < 1 || (kind != 1 && kind != 2)) return E_INVALIDARG;
        return ComGuard([&] {
            HRESULT hr = Append(length, [&](Frame* f) { f->kind_ = kind; });
            // On success the last item is the frame just appended, so it is the one returned, with
            // a reference of its own.
            if (SUCCEEDED(hr) && out) *out = ComPtr<Frame>(items_.back()).Detach();
            return hr;
        });
    }
    HRESULT Reserved8() override { return E_NOTIMPL; }
    HRESULT Reserved9() override { return E_NOTIMPL; }
    // This is the number of frames covered, not of key frames: key frames of length 5, 3 and 1
    // give 9.
    HRESULT GetCount(LONG* frames) override { return OutValue(Total(), frames); }
    HRESULT GetItem(LONG frame, ITSL_Frame** keyFrame) override {
        if (!keyFrame) return E_POINTER;
        *keyFrame = nullptr;
        // An empty list has a total of 0 and so rejects every number here, which means the search
        // below has at least one key frame to find.
        if (frame < 0 || frame >= Total()) return E_INVALIDARG;
        // Finds the first key frame that starts after the wanted frame; the one before it covers
        // the frame. With lengths 5, 3 and 1 the starts are 0, 5 and 8: frame 6 finds start 8 and
        // steps back to start 5. As the first start is 0 and frame is not negative, there is
        // always one to step back to.
        auto it = std::upper_bound(items_.begin(), items_.end(), frame,
                                   [](LONG f, const ComPtr<Frame>& k) { return f < k->start_; });
        return OutObject((it - 1)->Get(), keyFrame);
    }
    HRESULT GetEnumerator(IUnknown** e) override {
        return ComGuard([&] {
            std::vector<IDispatch*> all;
            // Lists every key frame once, so the enumeration can be shorter than GetCount says.
            for (const auto& item : items_) all.push_back(static_cast<ITSL_Frame*>(item.Get()));
            return EnumerateDispatch(all, e);
        });
    }

    // The last start plus its length is enough, as key frames leave no gaps. Append keeps this sum
    // within LONG.
    LONG Total() const { return items_.empty() ? 0 : items_.back()->start_ + items_.back()->length_; }
    // Appends a new key frame of `length` after the last one.
    template <class F>
    HRESULT Append(LONG length, F&& fill) {
        // Written as a subtraction because adding length to the total could itself overflow. Total
        // is not negative, so the difference is always valid.
        if (length > std::numeric_limits<LONG>::max() - Total()) return E_INVALIDARG;
        ComPtr<Frame> frame = New<Frame>();
        // Has to be taken before the push below, after which Total already includes the new frame.
        frame->start_ = Total();
        frame->length_ = length;
        frame->instances_->link_ = link_;
        // The caller fills the frame before it enters the list, so if this throws, the list is
        // unchanged.
        fill(frame.Get());
        items_.push_back(frame);
        return S_OK;
    }

    Link link_;
    std::vector<ComPtr<Frame>> items_;
};

// ------------------------------------------------------------------ paths

class TSL_Path : public Persistent<ITSL_Path> {
public:
    explicit TSL_Path(ModuleCount* m) : Persistent(m) {}
    const CLSID& ClassId() const override { return CLSID_TSL_Path; }
    ClassCode Code() const override { return ClassCode::Path; }

    HRESULT GetPoints(SAFEARRAY** points) override {
        if (!points) return E_POINTER;
        *points = nullptr;
        // A path without points succeeds with a null array, so callers have to expect null along
        // with S_OK.
        if (points_.empty()) return S_OK;
        SAFEARRAYBOUND bounds[2];
        bounds[0].cElements = static_cast<ULONG>(points_.size() / 2);
        bounds[1].cElements = 2;
        SAFEARRAY* a = SafeArrayCreate(VT_R8, 2, bounds);
        if (!a) return E_OUTOFMEMORY;
        std::copy(points_.begin(), points_.end(), static_cast<double*>(a->pvData));
        *points = a;
        return S_OK;
    }
    HRESULT SetPoints(SAFEARRAY* points) override {
        if (!points) return E_POINTER;
        VARTYPE vt = VT_EMPTY;
        HRESULT hr = SafeArrayGetVartype(points, &vt);
        if (FAILED(hr)) return hr;
        if (vt != VT_R8) return DISP_E_TYPEMISMATCH;
        LONG lower = 0, upper = -1;
        hr = SafeArrayGetLBound(points, 1, &lower);
        if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(points, 1, &upper);
        if (FAILED(hr)) return hr;
        // Computed in 64 bits because the bounds can span more than a LONG holds. Bounds 1 to 4
        // give n = 4 points.
        std::int64_t n = static_cast<std::int64_t>(upper) - lower + 1;
        // Each point needs two numbers, so 4 points need at least 8 elements in the array; without
        // this test the copy below could read past its end. A count of 0 passes and clears the
        // path.
        if (n < 0 || static_cast<std::uint64_t>(2 * n) > SafeArrayElementCount(points)) return E_INVALIDARG;
        return ComGuard([&] {
            const double* data = static_cast<const double*>(points->pvData);
            points_.assign(data, data + 2 * n);
            return S_OK;
        });
    }
    HRESULT GetCount(LONG* count) override { return OutValue(static_cast<LONG>(points_.size() / 2), count); }
    HRESULT GetPoint(LONG index, double* x, double* y) override {
        if (!x || !y) return E_POINTER;
        // Points count from 1 and sit in the vector as pairs, so point 3 is read from elements 4
        // and 5.
        if (index < 1 || static_cast<std::size_t>(index) > points_.size() / 2) return E_INVALIDARG;
        *x = points_[2 * (index - 1)];
        *y = points_[2 * (index - 1) + 1];
        return S_OK;
    }
    HRESULT Reserved11() override { return E_NOTIMPL; }
    // The bounds are worked out from the points on each call and returned in a new rectangle, so
    // changing that rectangle does not affect the path.
    HRESULT GetBounds(ITSL_Rect** bounds) override {
        if (!bounds) return E_POINTER;
        *bounds = nullptr;
        return ComGuard([&] {
            Box box;
            for (std::size_t i = 0; i + 1 < points_.size(); i += 2) box.Add(points_[i], points_[i + 1]);
            ComPtr<ITSL_Rect> rect = MustCreate<ITSL_Rect>(CLSID_TSL_Rect);
            SetRectFromBox(rect.Get(), box);
            *bounds = rect.Detach();
            return S_OK;
        });
    }

    HRESULT SaveBody(Writer& w) override {
        // The stored count is of points, half the number of values that follow.
        w.U32(static_cast<std::uint32_t>(points_.size() / 2));
        for (double v : points_) w.F64(v);
        return S_OK;
    }
    HRESULT LoadBody(Reader& r) override {
        std::uint32_t count = 0;
        HRESULT hr = r.Count(&count, 16);
        if (FAILED(hr)) return hr;
        // Filled on the side and swapped in at the end, so a failed load leaves the existing
        // points alone.
        std::vector<double> points(2 * static_cast<std::size_t>(count));
        hr = ReadDoubles(r, points.data(), static_cast<int>(points.size()));
        if (FAILED(hr)) return hr;
        points_.swap(points);
        return S_OK;
    }

private:
    std::vector<double> points_;  // x, y pairs
};

class PathList : public ComObject<ITSL_PathList> {
public:
    explicit PathList(ModuleCount* m) : ComObject(m) {}
    HRESULT Add(ITSL_Path* path) override { return list.Append(path); }
    HRESULT Reserved8() override { return E_NOTIMPL; }
    HRESULT Reserved9() override { return E_NOTIMPL; }
    HRESULT Reserved10() override { return E_NOTIMPL; }
    HRESULT GetCount(LONG* count) override { return list.Count(count); }
    HRESULT GetItem(LONG index, ITSL_Path** path) override { return list.Item(index, path); }
    HRESULT GetEnumerator(IUnknown** e) override { return list.Enumerate(e); }
    // Public because Layer saves and loads the paths through it directly.
    ItemList<ITSL_Path> list;
};

// ----------------------------------------------------------------- layers

class Layer : public ComObject<ITSL_Layer> {
public:
    explicit Layer(ModuleCount* m) : ComObject(m) {}
    HRESULT GetName(BSTR* name) override { return OutString(name_, name); }
    HRESULT SetName(BSTR name) override {
        return ComGuard([&] {
            name_ = FromBstr(name);
            return S_OK;
        });
    }
    HRESULT GetKind(LONG* kind) override { return OutValue(kind_, kind); }
    HRESULT SetKind(LONG kind) override {
        if (kind < 1 || kind > 3) return E_INVALIDARG;
        kind_ = kind;
        return S_OK;
    }
    HRESULT GetFrames(ITSL_FrameList** frames) override { return OutObject(frames_.Get(), frames); }
    HRESULT GetFrameCount(LONG* count) override { return OutValue(frames_->Total(), count); }
    HRESULT GetPaths(ITSL_PathList** paths) override { return OutObject(paths_.Get(), paths); }

    // Name, kind, paths and then the key frames in list order. That order matters, since loading
    // derives the start of each key frame from those before it.
    HRESULT Save(Writer& w) {
        w.String(name_);
        w.I32(kind_);
        HRESULT hr = paths_->list.Save(w);
        if (FAILED(hr)) return hr;
        w.U32(static_cast<std::uint32_t>(frames_->items_.size()));
        for (const auto& frame : frames_->items_) {
            hr = frame->Save(w);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    static HRESULT Read(Reader& r, const Link& link, ComPtr<Layer>* out) {
        ComPtr<Layer> layer = New<Layer>();
        layer->frames_->link_ = link;
        std::int32_t kind = 0;
        std::uint32_t count = 0;
        HRESULT hr = r.String(&layer->name_);
        if (SUCCEEDED(hr)) hr = r.I32(&kind);
        if (SUCCEEDED(hr) && (kind < 1 || kind > 3)) hr = E_FAIL;
        // Loads directly into the new layer's list, which is discarded with the layer if anything
        // fails.
        if (SUCCEEDED(hr)) hr = layer->paths_->list.Load(r, &layer->paths_->list.items);
        if (SUCCEEDED(hr)) hr = r.Count(&count, 27);
        for (std::uint32_t i = 0; i < count && SUCCEEDED(hr); ++i) {
            ComPtr<Frame> frame;
            hr = ReadFrame(r, link, &frame);
            // ReadFrame gives a frame that has no start yet. Append makes the real one, assigns
            // its start and rejects a total length that overflows, and the lambda hands over the
            // contents. The actions, settings and instance list are shared by reference instead of
            // copied; the temporary frame goes away at the end of the pass.
            if (SUCCEEDED(hr))
                hr = layer->frames_->Append(frame->length_, [&](Frame* f) {
                    f->kind_ = frame->kind_;
                    f->label_ = frame->label_;
                    f->sound_ = frame->sound_;
                    f->actions_ = frame->actions_;
                    f->settings_ = frame->settings_;
                    // Replaces the empty list that Append had already linked; the one taken over
                    // got the same link in ReadFrame. A new field in Frame has to be added to this
                    // lambda or it is lost on loading.
                    f->instances_ = frame->instances_;
                });
        }
        if (FAILED(hr)) return hr;
        layer->kind_ = kind;
        *out = layer;
        return S_OK;
    }

    std::u16string name_;
    LONG kind_ = 1;
    ComPtr<FrameList> frames_ = New<FrameList>();
    ComPtr<PathList> paths_ = New<PathList>();
};

class LayerList : public ComObject<ITSL_LayerList> {
public:
    explicit LayerList(ModuleCount* m) : ComObject(m) {}
    HRESULT Add(LONG kind, BSTR name, ITSL_Layer** out) override {
        if (out) *out = nullptr;
        if (kind < 1 || kind > 3) return E_INVALIDARG;
        return ComGuard([&] {
            ComPtr<Layer> layer = New<Layer>();
            layer->kind_ = kind;
            layer->name_ = FromBstr(name);
            // Passes the owner on to the frame list, which gives it to the instance list of each
            // frame it appends. Without it, loops would not be detected in this layer.
            layer->frames_->link_ = link_;
            // Stored before Detach, which empties layer and gives its reference to the caller.
            items_.push_back(layer);
            if (out) *out = layer.Detach();
            return S_OK;
        });
    }
    HRESULT Reserved8() override { return E_NOTIMPL; }
    HRESULT Reserved9() override { return E_NOTIMPL; }
    HRESULT Reserved10() override { return E_NOTIMPL; }
    HRESULT GetCount(LONG* count) override { return OutValue(static_cast<LONG>(items_.size()), count); }
    HRESULT GetItem(LONG index, ITSL_Layer** layer) override {
        if (!layer) return E_POINTER;
        *layer = nullptr;
        if (index < 1 || static_cast<std::size_t>(index) > items_.size()) return E_INVALIDARG;
        return OutObject(items_[index - 1].Get(), layer);
    }
    HRESULT GetEnumerator(IUnknown** e) override {
        return ComGuard([&] {
            std::vector<IDispatch*> all;
            for (const auto& item : items_) all.push_back(static_cast<ITSL_Layer*>(item.Get()));
            return EnumerateDispatch(all, e);
        });
    }

    Link link_;
    std::vector<ComPtr<Layer>> items_;
};

// --------------------------------------------------------------- timeline

class Timeline : public ComObject<ITSL_Timeline> {
public:
    // The layer list shares the link while its owner is still null; ClipObject fills in the owner
    // afterwards, and the change shows through the shared object.
    explicit Timeline(ModuleCount* m) : ComObject(m) { layers_->link_ = link_; }
    HRESULT GetLayers(ITSL_LayerList** layers) override { return OutObject(layers_.Get(), layers); }
    HRESULT Reserved8() override { return E_NOTIMPL; }
    HRESULT Reserved9() override { return E_NOTIMPL; }
    // Recomputes the owner's rectangle alone, without updating the clips placed inside it as
    // ClipObject::Update does. Once the owner is gone it does nothing and still succeeds.
    HRESULT Update() override {
        if (link_->owner) link_->owner->RecomputeBounds();
        return S_OK;
    }
    HRESULT GetFrameCount(LONG* count) override {
        // The longest layer decides: layers of 12 and 30 frames give 30, and a timeline without
        // layers gives 0.
        LONG most = 0;
        for (const auto& layer : layers_->items_) most = std::max(most, layer->frames_->Total());
        return OutValue(most, count);
    }
    HRESULT Reserved12() override { return E_NOTIMPL; }
    HRESULT Reserved13() override { return E_NOTIMPL; }
    HRESULT Reserved14() override { return E_NOTIMPL; }
    HRESULT Reserved15() override { return E_NOTIMPL; }
    HRESULT GetInitActions(ITSL_Actions** actions) override { return OutObject(initActions_.Get(), actions); }

    // Every instance of every frame of every layer.
    template <class F>
    void ForEachInstance(F&& f) {
        for (const auto& layer : layers_->items_)
            for (const auto& frame : layer->frames_->items_)
                for (Instance* instance : frame->instances_->items_) f(instance);
    }

    HRESULT Save(Writer& w) {
        initActions_->Save(w);
        w.U32(static_cast<std::uint32_t>(layers_->items_.size()));
        for (const auto& layer : layers_->items_) {
            HRESULT hr = layer->Save(w);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    struct Values {
        Actions::Values initActions;
        std::vector<ComPtr<Layer>> layers;
    };
    // Fills v and leaves the current contents alone. It is not static because the new layers need
    // this timeline's link.
    HRESULT Read(Reader& r, Values* v) {
        std::uint32_t count = 0;
        HRESULT hr = Actions::Read(r, &v->initActions);
        if (SUCCEEDED(hr)) hr = r.Count(&count, 12);
        for (std::uint32_t i = 0; i < count && SUCCEEDED(hr); ++i) {
            ComPtr<Layer> layer;
            hr = Layer::Read(r, link_, &layer);
            if (SUCCEEDED(hr)) v->layers.push_back(layer);
        }
        return hr;
    }
    // Exchanges contents but keeps the list and actions objects, so pointers callers already hold
    // to them show the loaded data. The old layers end up in v and are released with it.
    void Apply(Values& v) {
        initActions_->Apply(v.initActions);
        layers_->items_.swap(v.layers);
    }

    Link link_ = std::make_shared<OwnerLink>();
    ComPtr<LayerList> layers_ = New<LayerList>();
    ComPtr<Actions> initActions_ = New<Actions>();
};

// ------------------------------------------------- buttons and movie clips

template <class I, ClassCode kCode, const CLSID& kClsid, LONG kType>
class ClipObject : public ElementObject<I> {
public:
    // The timeline member is already built when this body runs, so its link can be filled in here.
    explicit ClipObject(ModuleCount* m) : ElementObject<I>(m) { timeline_->link_->owner = this; }
    // Callers may still hold the timeline or one of its parts after the clip is gone. Clearing the
    // owner keeps Timeline::Update and InstanceList::Add from using a dead pointer. The members
    // still exist while this body runs.
    ~ClipObject() override { timeline_->link_->owner = nullptr; }

    const CLSID& ClassId() const override { return kClsid; }
    ClassCode Code() const override { return kCode; }
    LONG Type() const override { return kType; }

    HRESULT GetTimeline(ITSL_Timeline** timeline) override { return OutObject(timeline_.Get(), timeline); }
    // Returns the stored rectangle, which does not follow changes to the instances until
    // UpdateBounds, Update or the timeline's Update recomputes it.
    HRESULT GetRect(ITSL_Rect** rect) override { return rect_.CopyTo(rect); }
    HRESULT UpdateBounds() override {
        return ComGuard([&] {
            RecomputeBounds();
            return S_OK;
        });
    }
    HRESULT Update() override {
        return ComGuard([&] {
            std::set<INode*> done;
            UpdateTree(done);
            return S_OK;
        });
    }

    // Unites the boxes of all instances in all frames, so the rectangle covers the whole run of
    // the clip and not a single frame.
    void RecomputeBounds() override {
        Box box;
        timeline_->ForEachInstance([&](Instance* instance) { instance->AddBox(&box); });
        SetRectFromBox(rect_.Get(), box);
    }
    void UpdateTree(std::set<INode*>& done) override {
        // A clip placed many times in the tree is updated once per pass. Marking it before going
        // down also ends the recursion if it is met again.
        if (!done.insert(this).second) return;
        timeline_->ForEachInstance([&](Instance* instance) {
            if (ComPtr<INode> node = NodeOf(instance->object_.Get())) node->UpdateTree(done);
        });
        // Comes after the nested objects, because this clip's box is built from theirs; the other
        // way round it would use their old rectangles.
        RecomputeBounds();
    }
    bool ContentBox(Box* box) override { return RectBox(rect_.Get(), box); }
    bool Reaches(INode* node, std::set<INode*>& seen) override {
        // Tested before seen, so a clip counts as reaching itself and cannot be placed in its own
        // timeline.
        if (node == this) return true;
        // A clip seen earlier in this search need not be searched again, which keeps heavily
        // shared content from being walked repeatedly.
        if (!seen.insert(this).second) return false;
        bool found = false;
        timeline_->ForEachInstance([&](Instance* instance) {
            // Skips the remaining instances once a match is known, and keeps a later one from
            // resetting found to false.
            if (found) return;
            ComPtr<INode> inner = NodeOf(instance->object_.Get());
            found = inner && inner->Reaches(node, seen);
        });
        return found;
    }

    // The rectangle is saved with the clip, so loading restores it as it was without recomputing
    // it.
    HRESULT SaveBody(Writer& w) override {
        HRESULT hr = this->fields_.Save(w);
        if (SUCCEEDED(hr)) hr = SaveRectInline(w, rect_.Get());
        return SUCCEEDED(hr) ? timeline_->Save(w) : hr;
    }
    // Reads the fields, rectangle and timeline into locals and applies them after all three have
    // succeeded, so a damaged record does not leave the clip half loaded.
    HRESULT LoadBody(Reader& r) override {
        ElementValues values;
        double rect[4];
        typename Timeline::Values timeline;
        HRESULT hr = values.Read(r);
        if (SUCCEEDED(hr)) hr = ReadDoubles(r, rect, 4);
        if (SUCCEEDED(hr)) hr = timeline_->Read(r, &timeline);
        if (FAILED(hr)) return hr;
        values.Apply(this->fields_);
        rect_->SetRect(rect[0], rect[1], rect[2], rect[3]);
        timeline_->Apply(timeline);
        return S_OK;
    }

private:
    ComPtr<Timeline> timeline_ = New<Timeline>();
    ComPtr<ITSL_Rect> rect_ = MustCreate<ITSL_Rect>(CLSID_TSL_Rect);
};

using TSL_Button = ClipObject<ITSL_Button, ClassCode::Button, CLSID_TSL_Button, TSL_TYPE_BUTTON>;
using TSL_MovieClip = ClipObject<ITSL_MovieClip, ClassCode::MovieClip, CLSID_TSL_MovieClip, TSL_TYPE_MOVIECLIP>;

}  // namespace

// The table is static, so the returned pointer stays valid after the call. A new class in this
// table needs its id, name and class code here, and count follows from the array size.
const ClassEntry* TimelineClasses(std::size_t* count) {
    static const ClassEntry entries[] = {
        Entry<TSL_Button>(CLSID_TSL_Button, "TSL_Button", ClassCode::Button),
        Entry<TSL_MovieClip>(CLSID_TSL_MovieClip, "TSL_MovieClip", ClassCode::MovieClip),
        Entry<TSL_Path>(CLSID_TSL_Path, "TSL_Path", ClassCode::Path),
    };
    *count = std::size(entries);
    return entries;
}

}  // namespace tesselcom
