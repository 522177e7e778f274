/*
 * Ties an effect's CLSID to what is made or looked up from it: the plug-in object, a parameter set
 * and an entry of the installed list. Each path that changes clsid stores it before creating the
 * generator, which is made from it, and then fills a fresh parameter set by copying or from the
 * stream. Save and Load walk the same fields in the same order. The free functions read typed
 * values through one conversion helper and compare two sets by the bytes their values save as.
 * Failed creations and lookups leave null references, so code using them has to test first.
 */
#include "Tessel/model/document/effect_instance.h"

#include "Quorvel/Quorvel.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/streams/stream_io.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/bstr.h"
#include "platform/com/category_instance.h"
#include "platform/com/enum_variant.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"
#include "platform/string_table.h"

#include <map>
#include <string>
#include <vector>

// Any failure comes back as a null reference without its HRESULT, so a caller that needs the set
// must test it; Load turns null into REGDB_E_CLASSNOTREG.
ComPtr<ITSL_Parameters> CreateParameterSet() {
    ComPtr<ITSL_Parameters> parameters;
    if (FAILED(CoCreateInstance(CLSID_TSL_Parameters, nullptr, CLSCTX_ALL, ITSL_Parameters::iid,
                                parameters.ReceiveVoid())))
        parameters.Reset();
    return parameters;
}

ComPtr<IClassFactory> GetParameterSetFactory() {
    ComPtr<IClassFactory> factory;
    if (FAILED(CoGetClassObject(CLSID_TSL_Parameters, CLSCTX_ALL, nullptr, IID_IClassFactory, factory.ReceiveVoid())))
        factory.Reset();
    return factory;
}

// The result of a failed GetParameterSetFactory can be passed straight in, since null falls back
// to the full class lookup. A factory that exists but fails gives null, with no second attempt
// through that lookup.
ComPtr<ITSL_Parameters> CreateParameterSet(IClassFactory* factory) {
    if (!factory) return CreateParameterSet();
    ComPtr<ITSL_Parameters> parameters;
    if (FAILED(factory->CreateInstance(nullptr, ITSL_Parameters::iid, parameters.ReceiveVoid()))) parameters.Reset();
    return parameters;
}

// The set writes its own format, so the caller does not learn how many bytes follow. Without a set
// or its persistence interface the failure returns before anything is written.
HRESULT SaveParameterSet(ITSL_Parameters* parameters, IStream* stream, std::int32_t flag) {
    if (!parameters) return E_POINTER;
    ComPtr<ITSL_PersistStream> persist;
    HRESULT hr = parameters->QueryInterface(ITSL_PersistStream::iid, persist.ReceiveVoid());
    if (FAILED(hr)) return hr;
    return persist->Save(stream, flag);
}

// Fills a set the caller has already created; the set decides how far the stream advances, so
// fields stored after it can be read only once this succeeds.
HRESULT LoadParameterSet(ITSL_Parameters* parameters, IStream* stream, CLibrary* library) {
    if (!parameters) return E_POINTER;
    ComPtr<ITSL_PersistStream> persist;
    HRESULT hr = parameters->QueryInterface(ITSL_PersistStream::iid, persist.ReceiveVoid());
    if (FAILED(hr)) return hr;
    return persist->Load(stream, library);
}

void CopyParameters(ITSL_Parameters* source, ITSL_Parameters* destination) {
    if (!source || !destination) return;
    ComPtr<IUnknown> enumerator;
    if (FAILED(source->GetEnumerator(enumerator.Receive())) || !enumerator) return;
    ComPtr<IEnumVARIANT> items;
    if (FAILED(enumerator->QueryInterface(IEnumVARIANT::iid, items.ReceiveVoid()))) return;
    VARIANT item;
    VariantInit(&item);
    // Elements are fetched one at a time until Next returns something other than S_OK, so an
    // enumeration error ends the copy just as the end of the set does, without a report.
    while (items->Next(1, &item, nullptr) == S_OK) {
        ComPtr<ITSL_Parameter> parameter;
        if (item.vt == VT_DISPATCH && item.pdispVal &&
            SUCCEEDED(item.pdispVal->QueryInterface(ITSL_Parameter::iid, parameter.ReceiveVoid()))) {
            CComBSTR key;
            VARIANT value;
            VariantInit(&value);
            // The value is read only when the name was, and the pair is set only when both
            // succeeded. The result of SetValue is ignored, so one refused value does not stop the
            // rest.
            if (SUCCEEDED(parameter->GetName(key.Receive())) && SUCCEEDED(parameter->GetValue(&value)))
                destination->SetValue(key.Get(), value);
            VariantClear(&value);
        }
        // Releases this element before Next writes another into the same VARIANT; otherwise its
        // object reference would leak on each turn.
        VariantClear(&item);
    }
}

CEffectInstance::CEffectInstance() = default;

CEffectInstance::CEffectInstance(const CLSID& effectClass) : clsid(effectClass) {
    CreateGenerator();
    parameters = CreateParameterSet();
    // The first lookup in the process also builds the whole effect list, which creates every
    // listed effect once.
    installed = CEffectList::GetInstance().FindByClsid(clsid);
}

CEffectInstance::~CEffectInstance() {
    parameters.Reset();
    generator.Reset();
}

// Works from clsid, so callers assign that first. The old generator is dropped up front, so a
// failure cannot leave an object of the previous class behind.
void CEffectInstance::CreateGenerator() {
    generator.Reset();
    // Only classes the effect category lists are ever created, whatever a
    // file names.
    if (FAILED(CreateInstanceInCategory(TSL_EffectCategory, clsid, ITSL_EffectGenerator::iid,
                                        generator.ReceiveVoid())))
        generator.Reset();
}

// Generator and parameter set are made anew, so editing the copy's values does not reach the
// source. The installed pointer can be shared because the effect list keeps its entries allocated.
// The drag fields are left alone.
void CEffectInstance::CopyFrom(const CEffectInstance& source) {
    clsid = source.clsid;
    CreateGenerator();
    parameters = CreateParameterSet();
    CopyParameters(source.parameters.Get(), parameters.Get());
    start = source.start;
    length = source.length;
    installed = source.installed;
}

// Start and length stay as they were, so the effect keeps its place on the timeline. A null result
// means only that the list has no such class; clsid has changed all the same.
const CEffectList::Entry* CEffectInstance::SetEffect(const CLSID& effectClass, ITSL_Parameters* values) {
    clsid = effectClass;
    installed = nullptr;
    CreateGenerator();
    parameters = CreateParameterSet();
    if (parameters && values) parameters->CopyFrom(values);
    installed = CEffectList::GetInstance().FindByClsid(clsid);
    return installed;
}

std::unique_ptr<CEffectInstance> CEffectInstance::Clone() const {
    auto copy = std::make_unique<CEffectInstance>(clsid);
    copy->CopyFrom(*this);
    return copy;
}

std::string CEffectInstance::GetName() const { return installed ? installed->name : name; }

std::string CEffectInstance::GetToolTip(double frameRate) const {
    // Start is shown counting from 1 but its seconds count from 0. At 24 frames a second, start 24
    // and length 48 give "Start: 25 (1.0s)" and "Duration: 48 (2.0s)". A rate of 0 shows 0.0s
    // instead of dividing by zero.
    const double seconds = frameRate != 0.0 ? 1.0 / frameRate : 0.0;
    return FormatText("%s\nStart: %d (%.1fs)\nDuration: %d (%.1fs)", GetName(), start + 1, start * seconds, length,
                      length * seconds);
}

void CEffectInstance::InitDefaultLength(std::int32_t parts) {
    length = 24;
    if (!generator) return;
    ComPtr<ITSL_EffectInfo> info;
    if (FAILED(generator->QueryInterface(ITSL_EffectInfo::iid, info.ReceiveVoid())) || !info) return;
    LONG frames = 0;
    // The 24 set above stands when there is no generator, no info interface or the call fails. A
    // suggestion of 40 is taken as it is, while 0 or -5 becomes 1, so the effect covers at least
    // one frame.
    if (SUCCEEDED(info->GetDefaultLength(parts, &frames))) length = frames < 1 ? 1 : frames;
}

// The order of writes is the file format and must match Load step by step. The first failure
// returns at once and leaves what was already written in the stream; a missing parameter set, for
// example, fails after the version and CLSID.
HRESULT CEffectInstance::Save(IStream* stream, std::int32_t flag) const {
    CStreamIO io(stream);
    HRESULT hr = io.WriteWord(kVersion);
    if (FAILED(hr)) return hr;
    hr = io.WriteBytes(&clsid, sizeof clsid);
    if (FAILED(hr)) return hr;
    hr = SaveParameterSet(parameters.Get(), stream, flag);
    if (FAILED(hr)) return hr;
    hr = io.WriteDWord(static_cast<std::uint32_t>(start));
    if (FAILED(hr)) return hr;
    hr = io.WriteDWord(static_cast<std::uint32_t>(length));
    if (FAILED(hr)) return hr;
    // Storing the name lets a computer without the effect still show it. Saving there writes the
    // loaded name back, so it survives the round trip.
    return io.WriteString(GetName());
}

HRESULT CEffectInstance::Load(IStream* stream, CLibrary* library) {
    // Keeps the library set as the serialization context until the function returns, which covers
    // the loading of the parameter set.
    CContextLibraryScope scope(library);
    CStreamIO io(stream);
    std::uint16_t version = 0;
    HRESULT hr = io.ReadWord(version);
    if (FAILED(hr)) return hr;
    // Version equality is strict, so a changed record layout needs a new number and a branch here
    // for version 1 records.
    if (version != kVersion) return E_FAIL;
    hr = io.ReadBytes(&clsid, sizeof clsid);
    if (FAILED(hr)) return hr;
    // A generator that cannot be created does not fail the load, so an uninstalled effect keeps
    // its parameters and timing. A missing parameter set does fail it, because nothing else here
    // can read past the set's bytes.
    CreateGenerator();
    parameters = CreateParameterSet();
    if (!parameters) return REGDB_E_CLASSNOTREG;
    hr = LoadParameterSet(parameters.Get(), stream, library);
    if (FAILED(hr)) return hr;
    std::uint32_t value = 0;
    hr = io.ReadDWord(value);
    if (FAILED(hr)) return hr;
    // The cast undoes the one in Save, so negative values survive: -1 is stored as 0xFFFFFFFF and
    // reads back as -1.
    start = static_cast<std::int32_t>(value);
    hr = io.ReadDWord(value);
    if (FAILED(hr)) return hr;
    length = static_cast<std::int32_t>(value);
    hr = io.ReadString(name);
    if (FAILED(hr)) return hr;
    installed = CEffectList::GetInstance().FindByClsid(clsid);
    return S_OK;
}

namespace {

// The value under the key converted in place to the type.
HRESULT ReadParameter(ITSL_Parameters* parameters, const char* key, VARTYPE type, VARIANT& value) {
    if (!parameters || !key) return E_POINTER;
    CComBSTR name(key);
    HRESULT hr = parameters->GetValue(name.Get(), &value);
    if (FAILED(hr)) return hr;
    return VariantChangeType(&value, &value, 0, type);
}

}  // namespace

// The conversion happens in a local variant and the result is stored last, which is how the
// caller's default survives a failure. The unsigned and float readers work the same way.
HRESULT GetParameterInt(ITSL_Parameters* parameters, const char* key, std::int32_t* value) {
    if (!value) return E_POINTER;
    CComVariant read;
    const HRESULT hr = ReadParameter(parameters, key, VT_INT, read);
    if (FAILED(hr)) return hr;
    *value = read.intVal;
    return S_OK;
}

HRESULT GetParameterUInt(ITSL_Parameters* parameters, const char* key, std::uint32_t* value) {
    if (!value) return E_POINTER;
    CComVariant read;
    const HRESULT hr = ReadParameter(parameters, key, VT_UI4, read);
    if (FAILED(hr)) return hr;
    *value = read.ulVal;
    return S_OK;
}

HRESULT GetParameterFloat(ITSL_Parameters* parameters, const char* key, float* value) {
    if (!value) return E_POINTER;
    CComVariant read;
    const HRESULT hr = ReadParameter(parameters, key, VT_R4, read);
    if (FAILED(hr)) return hr;
    *value = read.fltVal;
    return S_OK;
}

HRESULT GetParameterString(ITSL_Parameters* parameters, const char* key, BSTR* value) {
    if (!value) return E_POINTER;
    CComVariant read;
    const HRESULT hr = ReadParameter(parameters, key, VT_BSTR, read);
    if (FAILED(hr)) return hr;
    // The local variant frees its own string on return, so the caller gets a separate copy.
    // Copying by length rather than up to a terminator keeps embedded null characters.
    BSTR copy = SysAllocStringLen(read.bstrVal, SysStringLen(read.bstrVal));
    if (!copy) return E_OUTOFMEMORY;
    *value = copy;
    return S_OK;
}

HRESULT GetParameterObject(ITSL_Parameters* parameters, const char* key, ITSL_FillStyle** value) {
    if (!value) return E_POINTER;
    CComVariant read;
    HRESULT hr = ReadParameter(parameters, key, VT_UNKNOWN, read);
    if (FAILED(hr)) return hr;
    if (!read.punkVal) return E_NOINTERFACE;
    ITSL_FillStyle* fill = nullptr;
    // QueryInterface adds the reference that passes to the caller, who must release it; the
    // variant drops only its own.
    hr = read.punkVal->QueryInterface(ITSL_FillStyle::iid, reinterpret_cast<void**>(&fill));
    if (FAILED(hr)) return hr;
    *value = fill;
    return S_OK;
}

namespace {

// One value as the document saves it: a set of that value alone, saved.
// Empty when it cannot be saved (it then differs from every value).
std::vector<std::uint8_t> SavedValue(BSTR name, const VARIANT& value) {
    std::vector<std::uint8_t> bytes;
    ComPtr<ITSL_Parameters> single = CreateParameterSet();
    ComPtr<IStream> stream;
    if (!single || FAILED(single->SetValue(name, value)) || FAILED(CreateMemoryStream(stream.Receive())) ||
        FAILED(SaveParameterSet(single.Get(), stream.Get(), 0)))
        return bytes;
    STATSTG stat;
    // Saving leaves the position at the end, so the stream is rewound before its bytes are read
    // back. Stat supplies the size to allocate.
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) ||
        FAILED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr)))
        return bytes;
    bytes.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
    ULONG read = 0;
    // A short read counts as a failure, so a partly filled buffer is never compared.
    if (FAILED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read)) || read != bytes.size())
        bytes.clear();
    return bytes;
}

struct SavedParameter {
    CComVariant value;
    std::vector<std::uint8_t> saved;
};

// Each name of the set with its value and the value as saved; false when
// the set cannot be walked or a value cannot be saved.
bool SavedValues(ITSL_Parameters* parameters, std::map<std::u16string, SavedParameter>& values) {
    if (!parameters) return true;
    ComPtr<IUnknown> enumerator;
    ComPtr<IEnumVARIANT> items;
    if (FAILED(parameters->GetEnumerator(enumerator.Receive())) || !enumerator ||
        FAILED(enumerator->QueryInterface(IEnumVARIANT::iid, items.ReceiveVoid())))
        return false;
    CComVariant item;
    while (items->Next(1, item.Receive(), nullptr) == S_OK) {
        ComPtr<ITSL_Parameter> parameter;
        CComBSTR name;
        SavedParameter entry;
        if (item.vt != VT_DISPATCH || !item.pdispVal ||
            FAILED(item.pdispVal->QueryInterface(ITSL_Parameter::iid, parameter.ReceiveVoid())) ||
            FAILED(parameter->GetName(name.Receive())) || FAILED(parameter->GetValue(entry.value.Receive())))
            return false;
        entry.saved = SavedValue(name.Get(), entry.value);
        // An empty result marks a value that could not be saved. Stopping here keeps two such
        // values from comparing equal as empty vectors.
        if (entry.saved.empty()) return false;
        values[std::u16string(name.View())] = std::move(entry);
    }
    return true;
}

bool IsNumber(VARTYPE type) {
    switch (type) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT:
    case VT_R4: case VT_R8: case VT_BOOL:
        return true;
    default:
        return false;
    }
}

// Alike when saved alike, or when both are numbers of one value (a page may
// write back as a double what the set held as an integer).
bool SameValue(const SavedParameter& a, const SavedParameter& b) {
    if (a.saved == b.saved) return true;
    if (!IsNumber(a.value.vt) || !IsNumber(b.value.vt)) return false;
    // An integer 5 and a double 5.0 save differently, yet both convert to 5.0 and match. The
    // comparison is exact, with no tolerance for rounding.
    CComVariant x, y;
    return SUCCEEDED(VariantChangeType(&x, &a.value, 0, VT_R8)) &&
           SUCCEEDED(VariantChangeType(&y, &b.value, 0, VT_R8)) && x.dblVal == y.dblVal;
}

}  // namespace

// Keys in a map are unique, so equal sizes plus finding each name of the first in the second prove
// the names are the same. A missing set counts as one without values, so null and an empty set are
// alike.
bool SameParameterValues(ITSL_Parameters* a, ITSL_Parameters* b) {
    std::map<std::u16string, SavedParameter> first, second;
    if (!SavedValues(a, first) || !SavedValues(b, second) || first.size() != second.size()) return false;
    for (const auto& [name, value] : first) {
        const auto other = second.find(name);
        if (other == second.end() || !SameValue(value, other->second)) return false;
    }
    return true;
}

