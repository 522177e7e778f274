#pragma once
// One effect applied to one placed instance: the effect class, its frames,
// its parameter values and the plug-in object that generates it.

#include <cstdint>
#include <memory>
#include <string>

#include "Tessel/model/document/effect_list.h"
#include "platform/com/com_ptr.h"
#include "platform/storage/storage.h"

struct ITSL_EffectGenerator;
struct ITSL_Parameters;
class CLibrary;

// Record (version 1): u16 version, 16-byte CLSID, the parameter set through
// its own persistence, u32 start, u32 length, u32 n and n characters of the
// name.
class CEffectInstance {
public:
    static constexpr std::uint16_t kVersion = 1;

    // An empty effect, for Load.
    CEffectInstance();
    // Creates the generator (only for a class of the effect category) and an
    // empty parameter set; either failure leaves that reference null.
    explicit CEffectInstance(const CLSID& clsid);
    ~CEffectInstance();
    CEffectInstance(const CEffectInstance&) = delete;
    CEffectInstance& operator=(const CEffectInstance&) = delete;

    // A new generator for the source's class and a copy of its parameters,
    // start, length and installed entry.
    void CopyFrom(const CEffectInstance& source);
    std::unique_ptr<CEffectInstance> Clone() const;

    // Changes the effect class: a new generator (only for a class of the
    // effect category) and a new parameter set holding a copy of the given
    // set's values (empty without one). The installed entry of the class,
    // or null when it is not installed. A failed creation leaves that
    // reference null.
    const CEffectList::Entry* SetEffect(const CLSID& effectClass, ITSL_Parameters* values);

    // The installed effect's name, else the name read from the record.
    std::string GetName() const;
    // "<name>\nStart: <start + 1> (<s>s)\nDuration: <length> (<s>s)" at the
    // frame rate.
    std::string GetToolTip(double frameRate) const;
    // 24, or the plug-in's suggestion for that many parts (at least 1).
    void InitDefaultLength(std::int32_t parts);

    // The flag goes to the parameter set's save.
    HRESULT Save(IStream* stream, std::int32_t flag) const;
    // Reads a record with the library as the serialization context's
    // library. An effect class outside the effect category gets no
    // generator, as an uninstalled one.
    HRESULT Load(IStream* stream, CLibrary* library);

    CLSID clsid{};
    ComPtr<ITSL_EffectGenerator> generator;
    ComPtr<ITSL_Parameters> parameters;
    std::int32_t start = 0;
    std::int32_t length = 0;
    // Shown while a timeline window drags the effect's bar; not saved.
    std::int32_t dragStart = 0;
    std::int32_t dragLength = 0;
    // Null when the effect is not installed here. Not owned.
    const CEffectList::Entry* installed = nullptr;
    std::string name;

private:
    void CreateGenerator();
};

// A new empty parameter set; null when the object-model server is missing.
ComPtr<ITSL_Parameters> CreateParameterSet();
// The class factory of parameter sets, for a reader that makes many of them
// without looking the class up each time; null when the server is missing.
ComPtr<IClassFactory> GetParameterSetFactory();
// A new empty parameter set from that factory, or as CreateParameterSet
// without one.
ComPtr<ITSL_Parameters> CreateParameterSet(IClassFactory* factory);
// Saves the parameter set through its persistence at the stream's position.
HRESULT SaveParameterSet(ITSL_Parameters* parameters, IStream* stream, std::int32_t flag);
// Sets every name and value of the source on the destination: equal names
// are overwritten, other names of the destination stay; a pair that cannot
// be read is skipped. Nothing when either set is missing.
void CopyParameters(ITSL_Parameters* source, ITSL_Parameters* destination);
// Loads the parameter set from the stream's position.
HRESULT LoadParameterSet(ITSL_Parameters* parameters, IStream* stream, CLibrary* library);
// Whether two parameter sets hold the same names with values that save
// alike (numbers alike by value, whatever their type), in whatever order;
// false when either cannot be read. Two missing sets are alike.
bool SameParameterValues(ITSL_Parameters* a, ITSL_Parameters* b);

// Typed reads of one value of a parameter set: the value converted to the
// type asked. S_OK with the value stored; otherwise the failure of the read
// or of the conversion, and the out value untouched (callers set their
// defaults first). E_POINTER without a set, key or out value.
struct ITSL_FillStyle;
HRESULT GetParameterInt(ITSL_Parameters* parameters, const char* key, std::int32_t* value);
HRESULT GetParameterUInt(ITSL_Parameters* parameters, const char* key, std::uint32_t* value);
HRESULT GetParameterFloat(ITSL_Parameters* parameters, const char* key, float* value);
// A new BSTR, freed by the caller.
HRESULT GetParameterString(ITSL_Parameters* parameters, const char* key, BSTR* value);
// The object queried for the fill interface; that query's failure is
// returned as well, the out value untouched.
HRESULT GetParameterObject(ITSL_Parameters* parameters, const char* key, ITSL_FillStyle** value);
