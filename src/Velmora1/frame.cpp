/*
 * Drives an effect from the host's call down to the instances it changes, and supplies the tools
 * the effects share. Generate checks the arguments, collects the instances of the range into a
 * table with one list per frame, and passes it to Run, which continues the last collected objects
 * into frames that have to be appended and then calls Animate. The table is indexed by the offset
 * from the start of the range, while the timeline's own lists take absolute frame numbers. The
 * remaining functions read parameters, write matrices and alphas, and place, find and remove
 * copies.
 */
#include "Velmora1/frame.h"

#include <algorithm>
#include <cmath>

#include "Velmora1/helpers.h"
#include "platform/com/bstr.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"

namespace {

template <class I>
HRESULT QueryFrom(IUnknown* from, ComPtr<I>* out) {
    return from->QueryInterface(I::iid, out->ReceiveVoid());
}

// A missing parameter set is reported as an error and not dereferenced, so the typed readers can
// be called without a check and leave the caller's default alone.
HRESULT GetValue(ITSL_Parameters* parameters, const char* name, CComVariant* value) {
    if (!parameters || !name) return E_POINTER;
    CComBSTR key(name);
    if (!key.Get()) return E_OUTOFMEMORY;
    return parameters->GetValue(key.Get(), value->Receive());
}

// Each kind of object offers GetRect through an interface of its own, so the kind selects which
// one to query. The caller must tell S_FALSE from a failure: the first skips one instance, the
// second ends the whole collection.
HRESULT ObjectRect(ITSL_Object* object, LONG type, ComPtr<ITSL_Rect>* rect) {
    HRESULT hr = E_NOINTERFACE;
    switch (type) {
    case TSL_TYPE_SHAPE: {
        ComPtr<ITSL_Shape> typed;
        if (SUCCEEDED(hr = QueryFrom(object, &typed))) hr = typed->GetRect(rect->Receive());
        return hr;
    }
    case TSL_TYPE_BUTTON: {
        ComPtr<ITSL_Button> typed;
        if (SUCCEEDED(hr = QueryFrom(object, &typed))) hr = typed->GetRect(rect->Receive());
        return hr;
    }
    case TSL_TYPE_MOVIECLIP: {
        ComPtr<ITSL_MovieClip> typed;
        if (SUCCEEDED(hr = QueryFrom(object, &typed))) hr = typed->GetRect(rect->Receive());
        return hr;
    }
    case TSL_TYPE_TEXT: {
        ComPtr<ITSL_Text> typed;
        if (SUCCEEDED(hr = QueryFrom(object, &typed))) hr = typed->GetRect(rect->Receive());
        return hr;
    }
    default:
        return S_FALSE;  // not an object effects animate
    }
}

// Stores only the scales and angles of the two axes. The translation is fetched but not kept,
// since a record holds its position as the transformed centre.
HRESULT Decompose(ITSL_Matrix* matrix, FrameObject& record) {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    HRESULT hr = matrix->GetElements(&a, &b, &c, &d, &tx, &ty);
    if (FAILED(hr)) return hr;
    DecomposeMatrix(a, b, c, d, &record.scaleX, &record.scaleY, &record.rotateX, &record.rotateY);
    return hr;
}

// Calls visit for one item after another until the enumerator gives no more or visit fails. Any
// result of Next other than S_OK counts as the end.
template <class F>
HRESULT ForEachItem(IUnknown* enumerator, F&& visit) {
    ComPtr<IEnumVARIANT> items;
    HRESULT hr = QueryFrom(enumerator, &items);
    if (FAILED(hr)) return hr;
    for (;;) {
        CComVariant item;
        if (items->Next(1, item.Receive(), nullptr) != S_OK) return S_OK;
        // An interface pointer of either kind is read through pdispVal, as both share the
        // variant's storage. The variant gives up its reference at the end of each round, so a
        // visitor that keeps the object must query a reference of its own.
        if ((item.vt != VT_DISPATCH && item.vt != VT_UNKNOWN) || !item.pdispVal) return E_UNEXPECTED;
        hr = visit(static_cast<IUnknown*>(item.pdispVal));
        if (FAILED(hr)) return hr;
    }
}

// The string passes to the caller, who has to free it. A null string from the conversion is
// treated as lack of memory.
HRESULT OutText(BSTR* out, std::string_view text) {
    if (!out) return E_POINTER;
    *out = AnsiToBstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Only the address matters: it lies inside this module, which lets GetModulePath find the module's
// own path.
void Anchor() {}

// Reads the named value converted to `type`; `store` keeps the converted
// value, or refuses it by returning false. The lookup's result when the
// value is missing, cannot be converted or is refused.
template <class Store>
HRESULT ReadConverted(ITSL_Parameters* parameters, const char* name, VARTYPE type, Store&& store) {
    return ComGuard([&]() -> HRESULT {
        CComVariant read;
        HRESULT hr = GetValue(parameters, name, &read);
        if (FAILED(hr)) return hr;
        CComVariant converted;
        // Here hr is already a success code, so the result does not tell a refused value from a
        // stored one. Callers therefore set their default before the call and rely on it being
        // left untouched.
        if (FAILED(VariantChangeType(&converted, &read, 0, type)) || !store(converted)) return hr;
        return S_OK;
    });
}

}  // namespace

HRESULT GetIntParameter(ITSL_Parameters* parameters, const char* name, int* value) {
    if (!value) return E_POINTER;
    return ReadConverted(parameters, name, VT_INT, [&](const CComVariant& converted) {
        *value = converted.intVal;
        return true;
    });
}

// Encloses the objects' centres, not their outlines, so a single object gives a box of zero size.
// Starting from the first centre keeps the origin from being drawn into the box.
FrameBox MakeFrameBox(const FrameObjectList& list) {
    FrameBox box;
    if (list.empty()) return box;
    box.minX = box.maxX = list.front().centerX;
    box.minY = box.maxY = list.front().centerY;
    for (const FrameObject& object : list) {
        box.minX = std::min(box.minX, object.centerX);
        box.maxX = std::max(box.maxX, object.centerX);
        box.minY = std::min(box.minY, object.centerY);
        box.maxY = std::max(box.maxY, object.centerY);
    }
    return box;
}

// The lookup's result can be ignored because value keeps the default when nothing usable is found.
// The default is clamped as well, and lo must not exceed hi. For the range 0 to 4, a stored 9
// becomes 4.
int GetClampedIntParameter(ITSL_Parameters* parameters, const char* name, int defaultValue, int lo, int hi) {
    int value = defaultValue;
    GetIntParameter(parameters, name, &value);
    return std::clamp(value, lo, hi);
}

HRESULT ReadMatrixAxes(ITSL_Matrix* matrix, MatrixAxes* axes) {
    double a = 1, b = 0, c = 0, d = 1;
    HRESULT hr = matrix->GetElements(&a, &b, &c, &d, nullptr, nullptr);
    if (FAILED(hr)) return hr;
    DecomposeMatrix(a, b, c, d, &axes->scaleX, &axes->scaleY, &axes->rotateX, &axes->rotateY);
    return hr;
}

// Writes the x axis as a vector of length scaleX at angle rotateX, then the y axis; the
// translation is not touched. A scale of 2 at 30 degrees gives the first row (1.73, 1).
HRESULT WriteMatrixAxes(ITSL_Matrix* matrix, double scaleX, double scaleY, double rotateX, double rotateY) {
    const double ax = DegreeToRadian(rotateX);
    HRESULT hr;
    if (FAILED(hr = matrix->SetElement(1, 1, std::cos(ax) * scaleX)) ||
        FAILED(hr = matrix->SetElement(1, 2, std::sin(ax) * scaleX)))
        return hr;
    return WriteMatrixYAxis(matrix, scaleY, rotateY);
}

// The y axis is measured from the vertical, so equal angles for both axes keep them at right
// angles. A scale of 3 at 90 degrees gives the second row (-3, 0).
HRESULT WriteMatrixYAxis(ITSL_Matrix* matrix, double scaleY, double rotateY) {
    const double ay = DegreeToRadian(rotateY);
    HRESULT hr = matrix->SetElement(2, 1, -std::sin(ay) * scaleY);
    if (FAILED(hr)) return hr;
    return matrix->SetElement(2, 2, std::cos(ay) * scaleY);
}

// The factor multiplies the scale the instance has now, so a second call on the same instance adds
// to the first: 0.5 twice leaves a quarter. The changes go through the matrix the instance
// returned, and no step hands it back.
HRESULT ScaleMoveAndFade(const FrameObject& object, double factor, double x, double y, double alpha) {
    ComPtr<ITSL_Matrix> matrix;
    MatrixAxes axes;
    HRESULT hr;
    if (FAILED(hr = object.instance->GetMatrix(matrix.Receive())) || FAILED(hr = ReadMatrixAxes(matrix.Get(), &axes)) ||
        FAILED(hr = WriteMatrixAxes(matrix.Get(), factor * axes.scaleX, factor * axes.scaleY, axes.rotateX,
                                    axes.rotateY)))
        return hr;
    matrix->SetElement(3, 1, x);
    matrix->SetElement(3, 2, y);
    return SetInstanceAlpha(object.instance.Get(), alpha);
}

// Both transforms are fetched before anything is written, so an instance that cannot supply one of
// them is left unchanged. A null turn only moves and fades. The position comes after the turn
// because ApplyTurn overwrites the translation too.
HRESULT TurnPlaceAndFade(const FrameObject& object, ITSL_Matrix* turn, double x, double y, double alpha) {
    ComPtr<ITSL_ColorTransform> cxform;
    ComPtr<ITSL_Matrix> matrix;
    HRESULT hr;
    if (FAILED(hr = object.instance->GetColorTransform(cxform.Receive())) ||
        FAILED(hr = object.instance->GetMatrix(matrix.Receive())))
        return hr;
    if (turn) ApplyTurn(matrix.Get(), turn);
    if (FAILED(hr = matrix->SetElement(3, 1, x)) || FAILED(hr = matrix->SetElement(3, 2, y))) return hr;
    return cxform->SetElement(4, 1, alpha);
}

HRESULT SetInstanceAlpha(ITSL_Instance* instance, double alpha) {
    ComPtr<ITSL_ColorTransform> cxform;
    HRESULT hr = instance->GetColorTransform(cxform.Receive());
    if (FAILED(hr)) return hr;
    return cxform->SetElement(4, 1, alpha);
}

// Reports only whether the colour transform could be fetched; unlike in SetInstanceAlpha, the
// result of the write does not reach the caller.
HRESULT FadeInstance(ITSL_Instance* instance, double alpha) {
    ComPtr<ITSL_ColorTransform> cxform;
    HRESULT hr = instance->GetColorTransform(cxform.Receive());
    if (FAILED(hr)) return hr;
    cxform->SetElement(4, 1, alpha);
    return hr;
}

HRESULT CreateMatrix(ComPtr<ITSL_Matrix>* matrix) {
    HRESULT hr = CoCreateInstance(CLSID_TSL_Matrix, nullptr, CLSCTX_ALL, ITSL_Matrix::iid, matrix->ReceiveVoid());
    // Success without an object is turned into an error, so callers may use the matrix after
    // checking the result alone.
    if (SUCCEEDED(hr) && !*matrix) return E_UNEXPECTED;
    return hr;
}

// The matrix is created by the first call and reused by later ones, which lets an effect keep one
// LinearMatrix for all its objects. If creation fails the member stays empty and the next call
// tries again. Only the four linear elements are written.
HRESULT LinearMatrix::Set(double a, double b, double c, double d) {
    HRESULT hr = S_OK;
    if (!m_matrix && FAILED(hr = CreateMatrix(&m_matrix))) return hr;
    if (FAILED(hr = m_matrix->SetElement(1, 1, a)) || FAILED(hr = m_matrix->SetElement(1, 2, b)) ||
        FAILED(hr = m_matrix->SetElement(2, 1, c)) || FAILED(hr = m_matrix->SetElement(2, 2, d)))
        return hr;
    return hr;
}

// The product is built in a separate matrix and then assigned, so the instance keeps the matrix
// object it already holds. If the multiplication fails, the matrix stays as it was and the caller
// is not told.
void ApplyTurn(ITSL_Matrix* matrix, ITSL_Matrix* turn) {
    ComPtr<ITSL_Matrix> product;
    if (SUCCEEDED(matrix->Multiply(turn, product.Receive())) && product) matrix->Assign(product.Get());
}

// The translation is saved first and written back with the offset, so the turn affects only the
// axes. With tx = 100 and dx = 20 the result is 120, whatever the turn.
void ApplyTurnAndMove(ITSL_Matrix* matrix, ITSL_Matrix* turn, double dx, double dy) {
    double tx = 0, ty = 0;
    matrix->GetElement(3, 1, &tx);
    matrix->GetElement(3, 2, &ty);
    ApplyTurn(matrix, turn);
    matrix->SetElement(3, 1, tx + dx);
    matrix->SetElement(3, 2, ty + dy);
}

// Chooses the translation that sends the local point (x, y) to (px, py) under the present axes, so
// it must run after the axes are final. For a quarter turn with a = 0, b = 1, c = -1, d = 0, the
// point (10, 0) and the target (50, 50), it writes 50 and 40.
void PinLocalPoint(ITSL_Matrix* matrix, double x, double y, double px, double py) {
    double a = 1, b = 0, c = 0, d = 1;
    matrix->GetElements(&a, &b, &c, &d, nullptr, nullptr);
    matrix->SetElement(3, 1, px - a * x - c * y);
    matrix->SetElement(3, 2, py - b * x - d * y);
}

HRESULT GetDoubleParameter(ITSL_Parameters* parameters, const char* name, double* value) {
    if (!value) return E_POINTER;
    return ReadConverted(parameters, name, VT_R8, [&](const CComVariant& converted) {
        // NaN compares false with any bound, so a later clamp could not bring it into range;
        // refusing it keeps the caller's default.
        if (std::isnan(converted.dblVal)) return false;
        *value = converted.dblVal;
        return true;
    });
}

// Success does not promise a matrix: the value may be empty, or an object without this interface.
// Callers have to test the pointer, which is cleared first so that the test holds on every path. A
// matrix that is returned carries its own reference for the caller to release.
HRESULT GetMatrixParameter(ITSL_Parameters* parameters, const char* name, ITSL_Matrix** matrix) {
    if (!matrix) return E_POINTER;
    *matrix = nullptr;
    return ComGuard([&]() -> HRESULT {
        CComVariant read;
        HRESULT hr = GetValue(parameters, name, &read);
        if (FAILED(hr)) return hr;
        CComVariant converted;
        if (FAILED(VariantChangeType(&converted, &read, 0, VT_UNKNOWN))) return hr;
        if (converted.punkVal) converted.punkVal->QueryInterface(ITSL_Matrix::iid, reinterpret_cast<void**>(matrix));
        return S_OK;
    });
}

// Walks the layers one by one and appends each animated instance to the entry of its frame, so an
// entry lists its objects layer after layer. The table grows only as far as the last frame with
// such an object: it may be shorter than the range or stay empty, and entries in between may be
// empty too.
HRESULT CollectFrames(ITSL_Timeline* timeline, long start, long length, FrameTable& table, FrameCentre centre) {
    ComPtr<ITSL_LayerList> layers;
    HRESULT hr = timeline->GetLayers(layers.Receive());
    if (FAILED(hr)) return hr;
    ComPtr<IUnknown> enumerator;
    if (FAILED(hr = layers->GetEnumerator(enumerator.Receive()))) return hr;
    return ForEachItem(enumerator.Get(), [&](IUnknown* item) -> HRESULT {
        ComPtr<ITSL_Layer> layer;
        HRESULT r = QueryFrom(item, &layer);
        if (FAILED(r)) return r;
        ComPtr<ITSL_FrameList> frames;
        LONG count = 0;
        if (FAILED(r = layer->GetFrames(frames.Receive())) || FAILED(r = frames->GetCount(&count))) return r;
        // A layer that ends inside the range simply contributes fewer frames. With start 10,
        // length 5 and a layer of 12 frames, frames 10 and 11 go to entries 0 and 1.
        for (long t = start; t < count && t < start + length; ++t) {
            ComPtr<ITSL_Frame> frame;
            ComPtr<ITSL_InstanceList> instances;
            ComPtr<IUnknown> items;
            if (FAILED(r = frames->GetItem(t, frame.Receive())) ||
                FAILED(r = frame->GetInstances(instances.Receive())) ||
                FAILED(r = instances->GetEnumerator(items.Receive())))
                return r;
            r = ForEachItem(items.Get(), [&](IUnknown* placed) -> HRESULT {
                FrameObject record;
                HRESULT s = QueryFrom(placed, &record.instance);
                if (FAILED(s)) return s;
                ComPtr<ITSL_Object> object;
                if (FAILED(s = record.instance->GetObject(object.Receive()))) return s;
                LONG type = 0;
                // An object whose kind cannot be read is not animated.
                if (FAILED(object->GetType(&type))) return S_OK;
                ComPtr<ITSL_Rect> rect;
                s = ObjectRect(object.Get(), type, &rect);
                if (FAILED(s)) return s;
                if (s == S_FALSE) return S_OK;
                if (FAILED(s = rect->GetRect(&record.left, &record.top, &record.right, &record.bottom))) return s;
                // The centre is taken in the object's own coordinates and then moved by the
                // instance's matrix below. The four edges stay in the object's coordinates, which
                // is why an effect that uses an edge as its pivot must transform that point
                // itself.
                if (centre == FrameCentre::kBounds) {
                    record.centerX = (record.left + record.right) / 2;
                    record.centerY = (record.top + record.bottom) / 2;
                }
                ComPtr<ITSL_Matrix> matrix;
                if (FAILED(s = record.instance->GetMatrix(matrix.Receive())) ||
                    FAILED(s = matrix->TransformPoint(&record.centerX, &record.centerY)) ||
                    FAILED(s = Decompose(matrix.Get(), record)))
                    return s;
                record.layer = layer;
                const size_t entry = static_cast<size_t>(t - start);
                if (table.size() <= entry) table.resize(entry + 1);
                table[entry].push_back(std::move(record));
                return S_OK;
            });
            if (FAILED(r)) return r;
        }
        return S_OK;
    });
}

// The clip's matrix only has to be present; none of its values are used here. The records keep the
// centre they start with, in place of the middle of their bounds, and that point is transformed.
HRESULT CollectFramesAtOrigins(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* clipParameters,
                               FrameTable& table) {
    ComPtr<ITSL_Matrix> clipMatrix;
    GetMatrixParameter(clipParameters, "MovieClip.Matrix", clipMatrix.Receive());
    if (!clipMatrix) return E_INVALIDARG;
    return CollectFrames(timeline, start, length, table, FrameCentre::kOrigin);
}

HRESULT ExtendFrames(ITSL_Timeline* timeline, long start, long length, FrameTable& table) {
    std::vector<FrameTable> none;
    return ExtendFramesWithCopies(timeline, start, length, table, none);
}

// Works out how many objects each entry will hold after ExtendFramesWithCopies, without touching
// the timeline. CCopyEffect needs these counts to decide which copies to leave out before any is
// placed, so both functions must keep to the same rule for continuing objects.
HRESULT CountExtendedFrames(const FrameTable& table, long start, long length, std::vector<int>& counts) {
    counts.assign(static_cast<std::size_t>(std::max(length, 0L)), 0);
    if (table.empty()) return E_FAIL;
    const std::size_t last = table.size() - 1;
    for (std::size_t entry = 0; entry < counts.size() && entry <= last; ++entry)
        counts[entry] = static_cast<int>(table[entry].size());
    if (counts.size() <= last + 1) return S_OK;
    // The frame count each layer of the last entry had: a frame at or after
    // it is appended, and every object of that layer continues into it.
    std::vector<std::pair<ITSL_Layer*, LONG>> layerCounts;
    for (const FrameObject& record : table[last]) {
        LONG count = 0;
        const auto known = std::find_if(layerCounts.begin(), layerCounts.end(),
                                        [&](const auto& pair) { return pair.first == record.layer.Get(); });
        if (known != layerCounts.end()) {
            count = known->second;
        } else {
            ComPtr<ITSL_FrameList> frames;
            HRESULT hr;
            if (FAILED(hr = record.layer->GetFrames(frames.Receive())) || FAILED(hr = frames->GetCount(&count)))
                return hr;
            layerCounts.emplace_back(record.layer.Get(), count);
        }
        // With start 0, three collected entries, length 5 and a layer of three frames, each of
        // that layer's last objects adds one to entries 3 and 4. If the layer already had five
        // frames, nothing would be added.
        for (std::size_t entry = last + 1; entry < counts.size(); ++entry)
            if (start + static_cast<long>(entry) >= count) ++counts[entry];
    }
    return S_OK;
}

// Gives each object of an entry its copies in the same frame, and continues the objects of the
// last collected entry into frames appended past it. The copy tables end up parallel to the source
// entry: record n of each belongs to object n.
HRESULT ExtendFramesWithCopies(ITSL_Timeline* /*timeline*/, long start, long length, FrameTable& table,
                               std::vector<FrameTable>& copies, const CopyFilter& leaves) {
    // Taken before the table is resized, as afterwards the last entry could be one of the new,
    // empty ones.
    const long last = static_cast<long>(table.size()) - 1;
    if (last < 0) return E_FAIL;
    if (table.size() < static_cast<size_t>(length)) table.resize(static_cast<size_t>(length));
    for (FrameTable& copy : copies) copy.resize(static_cast<size_t>(length));
    std::vector<ITSL_Frame*> appended;
    std::vector<ComPtr<ITSL_Frame>> keep;  // holds the appended frames alive while compared
    HRESULT hr = S_OK;
    for (long i = start; i < start + length; ++i) {
        const size_t entry = static_cast<size_t>(i - start);
        // Entries past the collected ones take their objects from the last collected entry: with
        // last = 2, offset 4 reads entry 2.
        const size_t source = static_cast<size_t>(std::min(i - start, last));
        const size_t sourceCount = table[source].size();
        // Room for every object's placement and copies up front: the records
        // read below stay where they are while the entries grow.
        table[entry].reserve(table[entry].size() + sourceCount);
        for (FrameTable& copy : copies) copy[entry].reserve(copy[entry].size() + sourceCount);
        for (size_t n = 0; n < sourceCount; ++n) {
            const FrameObject& record = table[source][n];
            ComPtr<ITSL_FrameList> frames;
            LONG count = 0;
            // The count is read again for every object on purpose. The first object of a layer
            // that is too short appends the frame; the next one on that layer then finds it there
            // and does not append another.
            if (FAILED(hr = record.layer->GetFrames(frames.Receive())) || FAILED(hr = frames->GetCount(&count)))
                return hr;
            if (i >= count) {
                ComPtr<ITSL_Frame> added;
                if (FAILED(hr = frames->Add(1, 1, added.Receive()))) return hr;
                appended.push_back(added.Get());
                keep.push_back(added);
            }
            ComPtr<ITSL_Frame> frame;
            ComPtr<ITSL_InstanceList> instances;
            ComPtr<ITSL_Object> object;
            ComPtr<ITSL_Matrix> matrix;
            ComPtr<ITSL_ColorTransform> cxform;
            if (FAILED(hr = frames->GetItem(i, frame.Receive())) ||
                FAILED(hr = frame->GetInstances(instances.Receive())) ||
                FAILED(hr = record.instance->GetObject(object.Receive())) ||
                FAILED(hr = record.instance->GetMatrix(matrix.Receive())) ||
                FAILED(hr = record.instance->GetColorTransform(cxform.Receive())))
                return hr;
            // Only a frame appended by this call receives the object itself. A frame the layer
            // already had keeps its own content and gets nothing but the copies.
            if (std::find(appended.begin(), appended.end(), frame.Get()) != appended.end()) {
                FrameObject placed = record;
                if (FAILED(hr = instances->Add(object.Get(), matrix.Get(), cxform.Get(), placed.instance.Receive())))
                    return hr;
                ComPtr<ITSL_Matrix> placedMatrix;
                if (FAILED(hr = placed.instance->GetMatrix(placedMatrix.Receive())) ||
                    FAILED(hr = Decompose(placedMatrix.Get(), placed)))
                    return hr;
                table[entry].push_back(std::move(placed));
            }
            const bool place = !leaves || !leaves(entry, n);
            for (FrameTable& copy : copies) {
                if (!place) {
                    // An empty record holds the place of a copy that is left out, so the index
                    // still matches the object's. Code that walks the copies has to check the
                    // instance for null.
                    copy[entry].emplace_back();
                    continue;
                }
                FrameObject placed;
                if (FAILED(hr = instances->Add(object.Get(), matrix.Get(), cxform.Get(), placed.instance.Receive())))
                    return hr;
                if (!placed.instance) return E_UNEXPECTED;
                placed.layer = record.layer;
                placed.centerX = record.centerX;
                placed.centerY = record.centerY;
                placed.left = record.left;
                placed.top = record.top;
                placed.right = record.right;
                placed.bottom = record.bottom;
                // A copy's axes are not recorded, so an effect that needs them must take them from
                // the object's own record or from the matrix.
                placed.scaleX = placed.scaleY = placed.rotateX = placed.rotateY = 0;
                copy[entry].push_back(std::move(placed));
            }
        }
    }
    return hr;
}

// Lists are told apart by address. Each entry holds a reference to its list, so the address cannot
// pass to another list while the entry exists.
PlacedInstances::Read* PlacedInstances::Lookup(ITSL_InstanceList* list) {
    for (Read& read : m_read)
        if (read.list.Get() == list) return &read;
    return nullptr;
}

// Returns the position counted from 1, or 0 with S_OK when the instance is not in the list. The
// list is read in full once and later searches use that snapshot, so each removal must be reported
// through Removed, and one PlacedInstances must not outlive other changes to the list.
HRESULT PlacedInstances::Find(ITSL_InstanceList* list, ITSL_Instance* instance, LONG* index) {
    *index = 0;
    Read* read = Lookup(list);
    if (!read) {
        Read fresh;
        fresh.list = ComPtr<ITSL_InstanceList>(list);
        LONG count = 0;
        HRESULT hr = list->GetCount(&count);
        if (FAILED(hr)) return hr;
        for (LONG x = 1; x <= count; ++x) {
            ComPtr<ITSL_Instance> item;
            if (FAILED(hr = list->GetItem(x, item.Receive()))) return hr;
            fresh.items.push_back(item.Get());  // the list keeps it alive
        }
        // Stored only after every item was read, so a failure midway leaves no partial snapshot
        // for the next search.
        m_read.push_back(std::move(fresh));
        read = &m_read.back();
    }
    // Copies are mostly taken out in the order they were placed: look from
    // where the last one was found, then from the start.
    const auto from = read->items.begin() + static_cast<std::ptrdiff_t>(std::min(read->next, read->items.size()));
    auto at = std::find(from, read->items.end(), instance);
    if (at == read->items.end()) {
        at = std::find(read->items.begin(), from, instance);
        if (at == from) return S_OK;
    }
    // Kept counted from 0. Once the found item is erased, the same number points to its successor:
    // after B is taken out of A, B, C, next is 1 and the following search starts at C.
    read->next = static_cast<std::size_t>(at - read->items.begin());
    *index = static_cast<LONG>(read->next) + 1;
    return S_OK;
}

// Call this after the list itself has dropped the item, so that later positions match its new
// numbering. An item erased before the remembered place moves that place back by one.
void PlacedInstances::Removed(ITSL_InstanceList* list, LONG index) {
    Read* read = Lookup(list);
    if (read && index >= 1 && static_cast<std::size_t>(index) <= read->items.size()) {
        read->items.erase(read->items.begin() + (index - 1));
        if (static_cast<std::size_t>(index - 1) < read->next) --read->next;
    }
}

// Takes the copy out of the absolute frame number given. S_OK means it was removed now, S_FALSE
// that there was nothing to remove, as with an empty record or a copy already gone;
// AnimateWithCopies relies on that difference. Passing the same PlacedInstances for several copies
// of a frame saves reading its list again.
HRESULT RemoveCopy(FrameObject& copy, long frame, PlacedInstances* placed) {
    if (!copy.instance || !copy.layer) return S_FALSE;
    ComPtr<ITSL_FrameList> frames;
    ComPtr<ITSL_Frame> item;
    ComPtr<ITSL_InstanceList> instances;
    HRESULT hr;
    if (FAILED(hr = copy.layer->GetFrames(frames.Receive())) || FAILED(hr = frames->GetItem(frame, item.Receive())) ||
        FAILED(hr = item->GetInstances(instances.Receive())))
        return hr;
    PlacedInstances once;
    if (!placed) placed = &once;
    LONG x = 0;
    if (FAILED(hr = placed->Find(instances.Get(), copy.instance.Get(), &x))) return hr;
    if (x == 0) return S_FALSE;
    // The record gives up its reference before the list drops the instance, so even after a failed
    // removal it counts as empty and a second call returns S_FALSE.
    copy.instance.Reset();
    if (FAILED(hr = instances->Remove(x))) return hr;
    placed->Removed(instances.Get(), x);
    copy.layer.Reset();
    return S_OK;
}

// The array is allocated with CoTaskMemAlloc because the caller owns it and frees it with
// CoTaskMemFree.
HRESULT CEffectObject::GetPages(CLSID** pages, LONG* count) {
    if (!pages || !count) return E_POINTER;
    *pages = static_cast<CLSID*>(CoTaskMemAlloc(sizeof(CLSID)));
    if (!*pages) return E_OUTOFMEMORY;
    (*pages)[0] = m_info.page;
    *count = 1;
    return S_OK;
}

// The form picks what is collected and what must be supplied. kClipOrigin stores the clip's
// transformed origin in the object before the frames are read, kClipMatrix records untouched
// centres in place of those of the bounds, and both fail with E_INVALIDARG without a clip matrix.
// The check that length is at least 1 lets later code use length - 1 as an index.
HRESULT CEffectObject::Generate(IUnknown* timeline, LONG start, LONG length, ITSL_Parameters* effectParameters,
                                ITSL_Parameters* clipParameters) {
    if (!timeline || length < 1 || start < 0) return E_INVALIDARG;
    HRESULT hr = ComGuard([&]() -> HRESULT {
        ComPtr<ITSL_Timeline> typed;
        HRESULT r = QueryFrom(timeline, &typed);
        if (FAILED(r)) return E_INVALIDARG;
        if (m_form == GenerateForm::kClipOrigin) {
            ComPtr<ITSL_Matrix> clipMatrix;
            GetMatrixParameter(clipParameters, "MovieClip.Matrix", clipMatrix.Receive());
            if (!clipMatrix) return E_INVALIDARG;
            double x = 0, y = 0;
            if (FAILED(r = clipMatrix->TransformPoint(&x, &y))) return r;
            m_clipOriginX = x;
            m_clipOriginY = y;
        }
        FrameTable table;
        r = m_form == GenerateForm::kClipMatrix
                ? CollectFramesAtOrigins(typed.Get(), start, length, clipParameters, table)
                : CollectFrames(typed.Get(), start, length, table);
        if (FAILED(r)) return r;
        // A range with nothing to animate is a success and leaves the timeline unchanged;
        // ExtendFrames would answer an empty table with E_FAIL.
        if (table.empty()) return S_OK;
        return Run(typed.Get(), start, length, effectParameters, clipParameters, table);
    });
    // An unexpected exception ends the call with E_FAIL.
    return hr == E_UNEXPECTED ? E_FAIL : hr;
}

// The default path for effects without copies. Animate can count on a table with at least length
// entries, but some of them may still be empty.
HRESULT CEffectObject::Run(ITSL_Timeline* timeline, long start, long length, ITSL_Parameters* effectParameters,
                           ITSL_Parameters* clipParameters, FrameTable& table) {
    const HRESULT hr = ExtendFrames(timeline, start, length, table);
    if (FAILED(hr)) return hr;
    return Animate(timeline, start, length, effectParameters, clipParameters, table);
}

HRESULT CEffectObject::GetName(BSTR* name) { return OutText(name, Translated(m_translation, "Velmora1", m_info.text)); }
HRESULT CEffectObject::GetDescription(BSTR* description) {
    return OutText(description, Translated(m_translation, "Velmora1", kEffectDescription));
}
HRESULT CEffectObject::GetModulePath(BSTR* path) {
    // The leading :: is needed, since the plain name would find this method and not the platform
    // function.
    return OutText(path, ::GetModulePath(reinterpret_cast<const void*>(&Anchor)));
}
HRESULT CEffectObject::GetBitmapId(LONG* id) {
    if (!id) return E_POINTER;
    *id = m_info.bitmapId;
    return S_OK;
}
HRESULT CEffectObject::GetFlag(LONG* flag) {
    if (!flag) return E_POINTER;
    *flag = 0;
    return S_OK;
}
HRESULT CEffectObject::GetDefaultLength(LONG parts, LONG* frames) {
    if (!frames) return E_POINTER;
    // The product is formed in 64 bits so that a large number of parts cannot overflow before the
    // cap. With factor 4 and base 18, 10 parts give 58 frames and 21 give 102, cut to 100. The
    // lower bound only keeps the cast in range.
    const long long length = static_cast<long long>(m_info.lengthFactor) * parts + m_info.lengthBase;
    *frames = static_cast<LONG>(std::clamp<long long>(length, -2147483647LL - 1, 100));
    return S_OK;
}
