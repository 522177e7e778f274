/*
 * Saves shapes, buttons and movie clips to compound files and brings them back as COM objects or
 * as elements placed in an instance. Saving an instance converts its element to a COM object,
 * writes object and transform into a new file, then reopens that file to add the "Elm" stream.
 * Loading reads the object first and the placed data separately, so that damaged placed data costs
 * only the placement and not the element. WriteElementData and ReadElementData must stay in step
 * field by field, because the stream carries no field names.
 */
#include "Tessel/effects/element_file.h"

#include <cstdio>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/effects/conversion.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/streams/stream_io.h"
#include "platform/com/bstr.h"
#include "platform/com/runtime.h"
#include "platform/string_table.h"

namespace {

// Replaces an existing file or stream of the same name; the other two modes open what is there and
// keep its contents.
constexpr DWORD kCreateMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kReadMode = STGM_SHARE_EXCLUSIVE | STGM_READ;
constexpr DWORD kWriteMode = STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
// The smallest effect record: version, CLSID, the shortest object record,
// start, length and name count.
constexpr std::uint64_t kMinEffectRecord = 2 + 16 + 3 + 4 + 4 + 4;

constexpr unsigned kShapeName = 274, kMovieClipName = 277, kButtonName = 278;

// Loads a shape through the object model's own file stream instead of a storage. The output is set
// by the last step only, so a failed attempt leaves it empty for the caller's next try.
HRESULT ReadPlainShape(const std::filesystem::path& path, ComPtr<ITSL_Object>& object) {
    ComPtr<ITSL_FileStream> file;
    ComPtr<ITSL_Shape> shape;
    HRESULT hr = CoCreateInstance(CLSID_TSL_FileStream, nullptr, CLSCTX_INPROC_SERVER, ITSL_FileStream::iid,
                                  file.ReceiveVoid());
    if (FAILED(hr)) return hr;
    CComBSTR name(path.string().c_str());
    CComBSTR mode("rb");
    if (FAILED(hr = file->Open(name.Get(), mode.Get()))) return hr;
    if (FAILED(hr = CoCreateInstance(CLSID_TSL_Shape, nullptr, CLSCTX_INPROC_SERVER, ITSL_Shape::iid,
                                     shape.ReceiveVoid())))
        return hr;
    hr = shape->LoadFromFile(file.Get());
    // Closed before the result is checked, so a failed load closes the file too.
    file->Close();
    if (FAILED(hr)) return hr;
    return shape.As(&object);
}

// The placed data of "Elm" into a fresh instance.
HRESULT ReadElementData(IStorage* root, CInstance& data) {
    // Reads in the order WriteElementData writes: version, byte block, effect count, effect
    // records, common parameters. A failure midway leaves data partly filled, which is why callers
    // pass a scratch instance.
    ComPtr<IStream> stream;
    HRESULT hr = root->OpenStream(u"Elm", nullptr, kReadMode, 0, stream.Receive());
    if (FAILED(hr)) return hr;
    CStreamIO io(stream.Get());
    std::uint16_t version = 0;
    if (FAILED(hr = io.ReadWord(version))) return hr;
    if (version != kElementDataVersion) return E_UNEXPECTED;
    CByteReader reader;
    if (FAILED(hr = ReadBytesFromStream(stream.Get(), reader))) return hr;
    // The reader throws when the block ends before the fields do; this turns the exception into
    // the HRESULT the callers test for.
    try {
        reader.ReadString(data.name);
        reader.ReadInt(data.transformCenterX);
        reader.ReadInt(data.transformCenterY);
        reader.ReadString(data.actionScript);
        reader.ReadByte(data.colorMode);
        reader.ReadUInt32(data.fadeColor);
        reader.ReadInt(data.mask);
        reader.ReadInt(data.expanded);
    } catch (const CByteReadError&) {
        return E_FAIL;
    }
    std::uint32_t count = 0;
    if (FAILED(hr = io.ReadDWord(count))) return hr;
    // Refuses a count the rest of the stream cannot hold before any effect is created. The
    // smallest record is 33 bytes, so with 100 bytes left 100 / 33 gives 3, and a count of 4
    // fails. Dividing the remainder, rather than multiplying the count, cannot overflow.
    if (count > io.GetRemaining() / kMinEffectRecord) return E_FAIL;
    CLibrary* library = nullptr;  // the records name no library element
    for (std::uint32_t i = 0; i < count; ++i) {
        auto effect = std::make_unique<CEffectInstance>();
        if (FAILED(hr = effect->Load(stream.Get(), library))) return hr;
        data.effects.push_back(std::move(effect));
    }
    // LoadParameterSet fills an existing object, so the instance must already have brought its own
    // set.
    if (!data.commonParameters) return E_FAIL;
    return LoadParameterSet(data.commonParameters.Get(), stream.Get(), library);
}

// Gathers transform and placed data, and succeeds only when both are readable; a file with just
// one of them counts as having no placed data.
HRESULT ReadInstanceData(const std::filesystem::path& path, CInstance& data) {
    ComPtr<IStorage> root;
    HRESULT hr = StgOpenStorage(path, kReadMode, root.Receive());
    if (FAILED(hr)) return hr;
    CElementFileInfo info;
    // SaveInstanceToFile writes no description, so this relies on CElementFileInfo::Load reporting
    // only the transform's result when both flags are set.
    info.flags = CElementFileInfo::kDescription | CElementFileInfo::kTransform;
    if (FAILED(hr = info.Load(root.Get()))) return hr;
    data.matrix = info.matrix;
    data.cxform = info.cxform;
    return ReadElementData(root.Get(), data);
}

// Asks the typed object to make itself ready as a new placement.
HRESULT PrepareFreshPlacement(ITSL_Object* object, LONG type) {
    if (type == TSL_TYPE_SHAPE) {
        ComPtr<ITSL_Shape> shape;
        HRESULT hr = object->QueryInterface(ITSL_Shape::iid, shape.ReceiveVoid());
        return FAILED(hr) ? hr : shape->Update();
    }
    if (type == TSL_TYPE_BUTTON) {
        ComPtr<ITSL_Button> button;
        HRESULT hr = object->QueryInterface(ITSL_Button::iid, button.ReceiveVoid());
        return FAILED(hr) ? hr : button->Update();
    }
    // Everything that is neither shape nor button is handled as a movie clip; LoadInstanceFromFile
    // has refused other types before calling.
    ComPtr<ITSL_MovieClip> clip;
    HRESULT hr = object->QueryInterface(ITSL_MovieClip::iid, clip.ReceiveVoid());
    return FAILED(hr) ? hr : clip->Update();
}

// Adds "Elm" to a storage that is already open for writing, replacing an earlier stream of that
// name. A change to the layout here needs the same change in ReadElementData and a new
// kElementDataVersion, since the reader accepts exactly that version.
HRESULT WriteElementData(const CInstance& instance, IStorage* root) {
    ComPtr<IStream> stream;
    HRESULT hr = root->CreateStream(u"Elm", kCreateMode, 0, 0, stream.Receive());
    if (FAILED(hr)) return hr;
    CStreamIO io(stream.Get());
    if (FAILED(hr = io.WriteWord(kElementDataVersion))) return hr;
    CByteWriter writer;
    writer.WriteString(instance.name);
    writer.WriteInt(instance.transformCenterX);
    writer.WriteInt(instance.transformCenterY);
    writer.WriteString(instance.actionScript);
    writer.WriteByte(instance.colorMode);
    writer.WriteUInt32(instance.fadeColor);
    writer.WriteInt(instance.mask);
    writer.WriteInt(instance.expanded);
    if (FAILED(hr = WriteBytesToStream(stream.Get(), writer))) return hr;
    if (FAILED(hr = io.WriteDWord(static_cast<std::uint32_t>(instance.effects.size())))) return hr;
    for (const auto& effect : instance.effects)
        if (FAILED(hr = effect->Save(stream.Get(), 0))) return hr;
    if (FAILED(hr = SaveParameterSet(instance.commonParameters.Get(), stream.Get(), 0))) return hr;
    return root->Commit(STGC_DEFAULT);
}

}  // namespace

HRESULT WriteObjectFile(IUnknown* object, const std::filesystem::path& path, const CElementFileInfo& info) {
    if (!object) return E_POINTER;
    ComPtr<IPersistStorage> persist;
    // Checked before the file is created, so an object that cannot be stored does not wipe out an
    // existing file at the path.
    if (FAILED(object->QueryInterface(IPersistStorage::iid, persist.ReceiveVoid())) || !persist)
        return E_NOINTERFACE;
    ComPtr<IStorage> root;
    HRESULT hr = StgCreateDocfile(path, kCreateMode, root.Receive());
    if (FAILED(hr)) return hr;
    // OleSave records the class id along with the object's data; ReadObjectFile needs that id to
    // know what to create.
    if (FAILED(hr = OleSave(persist.Get(), root.Get(), TRUE))) return hr;
    // Ends the save that OleSave began: under the IPersistStorage contract the object may not
    // write to its storage again until this call.
    persist->SaveCompleted(nullptr);
    if (FAILED(hr = info.Save(root.Get()))) return hr;
    return root->Commit(STGC_DEFAULT);
}

// Follows the steps of WriteObjectFile on a storage in memory. The bytes are handed to the last
// call only, so an earlier failure leaves the caller's vector as it was.
HRESULT WriteObjectFileBytes(IUnknown* object, const CElementFileInfo& info, std::vector<std::uint8_t>& bytes) {
    if (!object) return E_POINTER;
    ComPtr<IPersistStorage> persist;
    if (FAILED(object->QueryInterface(IPersistStorage::iid, persist.ReceiveVoid())) || !persist)
        return E_NOINTERFACE;
    ComPtr<IStorage> root;
    HRESULT hr = StgCreateDocfileInMemory(root.Receive());
    if (FAILED(hr)) return hr;
    if (FAILED(hr = OleSave(persist.Get(), root.Get(), TRUE))) return hr;
    persist->SaveCompleted(nullptr);
    if (FAILED(hr = info.Save(root.Get()))) return hr;
    return StgSaveToMemory(root.Get(), bytes);
}

HRESULT ReadObjectFile(const std::filesystem::path& path, ITSL_Object** object, CElementFileInfo& info) {
    if (!object) return E_POINTER;
    *object = nullptr;
    ComPtr<ITSL_Object> result;
    if (!StgIsStorageFile(path) && SUCCEEDED(ReadPlainShape(path, result))) {
        // A plain shape file has no description or transform streams; zero flags tell the caller
        // that nothing was read into info. If the plain load fails, control falls through and the
        // result of the compound file path is returned.
        info.flags = 0;
        *object = result.Detach();
        return S_OK;
    }
    ComPtr<IStorage> root;
    HRESULT hr = StgOpenStorage(path, kReadMode, root.Receive());
    if (FAILED(hr)) return hr;
    CLSID clsid{};
    if (FAILED(hr = ReadClassStg(root.Get(), &clsid))) return hr;
    // The class id comes from the file, so it is checked before CoCreateInstance; otherwise a file
    // could have any registered class created.
    if (!IsTesselElementClass(clsid)) return REGDB_E_CLASSNOTREG;
    if (FAILED(hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, ITSL_Object::iid, result.ReceiveVoid())))
        return hr;
    ComPtr<IPersistStorage> persist;
    if (FAILED(result->QueryInterface(IPersistStorage::iid, persist.ReceiveVoid())) || !persist) return E_FAIL;
    if (FAILED(hr = persist->Load(root.Get()))) return hr;
    *object = ComPtr<ITSL_Object>(result).Detach();
    // The object is already handed over here, so a missing or damaged stream gives a failure code
    // together with a valid object. Callers must release the object whenever the pointer is set,
    // whatever the result.
    return info.Load(root.Get());
}

// Only the description flag is set, so the object, the transform and "Elm" stay as they are, while
// an earlier description is replaced.
HRESULT WriteDescription(const std::filesystem::path& path, const std::string& text) {
    ComPtr<IStorage> root;
    HRESULT hr = StgOpenStorage(path, kWriteMode, root.Receive());
    if (FAILED(hr)) return hr;
    CElementFileInfo info;
    info.flags = CElementFileInfo::kDescription;
    info.description = text;
    if (FAILED(hr = info.Save(root.Get()))) return hr;
    return root->Commit(STGC_DEFAULT);
}

// For a compound file without a description the result is a failure even though the object is
// delivered; a plain shape file succeeds.
HRESULT ReadDescription(const std::filesystem::path& path, ITSL_Object** object, std::string& text) {
    CElementFileInfo info;
    info.flags = CElementFileInfo::kDescription;
    const HRESULT hr = ReadObjectFile(path, object, info);
    text = info.description;
    return hr;
}

HRESULT SaveInstanceToFile(const CInstance& instance, const std::filesystem::path& path) {
    if (!instance.element) return E_POINTER;
    ComPtr<ITSL_Object> object;
    HRESULT hr;
    {
        // Declared before the scope, so the map outlives it. Both end once the object is made.
        CElementObjectMap forward;
        CCurrentMapScope<CElementObjectMap> scope(&forward);
        if (FAILED(hr = ElementToCom(instance.element, object.Receive()))) return hr;
    }
    CElementFileInfo info;
    info.flags = CElementFileInfo::kTransform;
    info.matrix = instance.matrix;
    info.cxform = instance.cxform;
    if (FAILED(hr = WriteObjectFile(object.Get(), path, info))) return hr;
    // WriteObjectFile creates the file anew and drops its storage reference on return, which lets
    // the exclusive open here succeed. If this second stage fails, the file still holds object and
    // transform and loads as a fresh placement.
    ComPtr<IStorage> root;
    if (FAILED(hr = StgOpenStorage(path, kWriteMode, root.Receive()))) return hr;
    return WriteElementData(instance, root.Get());
}

// Nothing in instance or created changes until the conversion has succeeded, so each failure
// return leaves both as they were.
HRESULT LoadInstanceFromFile(CInstance& instance, const std::filesystem::path& path,
                             std::vector<std::unique_ptr<CElement>>& created) {
    ComPtr<ITSL_Object> object;
    CElementFileInfo info;
    HRESULT hr = ReadObjectFile(path, object.Receive(), info);
    if (FAILED(hr)) return hr;
    if (!object) return E_FAIL;

    // The placed data is read aside and taken over only when all of it was
    // read: a damaged stream then gives the fresh placement it promises.
    CInstance data;
    bool haveData = false;
    try {
        haveData = SUCCEEDED(ReadInstanceData(path, data));
    } catch (const std::bad_alloc&) {
        haveData = false;
    }

    LONG type = 0;
    if (FAILED(hr = object->GetType(&type))) return hr;
    if (type != TSL_TYPE_SHAPE && type != TSL_TYPE_BUTTON && type != TSL_TYPE_MOVIECLIP) return E_UNEXPECTED;
    // Must come before the conversion below, which reads the object in its prepared state.
    if (!haveData && FAILED(hr = PrepareFreshPlacement(object.Get(), type))) return hr;

    CObjectElementMap back;
    CElement* element = nullptr;
    {
        CCurrentMapScope<CObjectElementMap> scope(&back);
        hr = ElementFromCom(object.Get(), &element);
    }
    if (FAILED(hr) || !element) {
        // Drops the elements a failed conversion had already made.
        back.Discard();
        return FAILED(hr) ? hr : E_FAIL;
    }
    instance.element = element;
    if (haveData) {
        instance.matrix = data.matrix;
        instance.cxform = data.cxform;
        instance.name = std::move(data.name);
        instance.transformCenterX = data.transformCenterX;
        instance.transformCenterY = data.transformCenterY;
        instance.actionScript = std::move(data.actionScript);
        instance.colorMode = data.colorMode;
        instance.fadeColor = data.fadeColor;
        instance.mask = data.mask;
        instance.expanded = data.expanded;
        // Effects are added to those present, unlike the other fields, which are replaced: an
        // instance with one effect that loads a file with two ends with three.
        for (auto& effect : data.effects) instance.effects.push_back(std::move(effect));
        data.effects.clear();
        // An existing parameter object is refilled rather than swapped, so other holders of it see
        // the new values.
        if (instance.commonParameters)
            instance.commonParameters->CopyFrom(data.commonParameters.Get());
        else
            instance.commonParameters = data.commonParameters;
    }
    for (auto& made : back.TakeCreated()) created.push_back(std::move(made));
    return S_OK;
}

// Covers the same three kinds LoadInstanceFromFile accepts. For null or another kind both strings
// stay untouched.
bool GetElementFileKind(const CElement* element, std::string& typeName, std::string& extension) {
    if (!element) return false;
    switch (element->typeCode) {
    case ElementType::kShape:
        typeName = LoadStringId(kShapeName);
        extension = "zvs";
        return true;
    case ElementType::kButton:
        typeName = LoadStringId(kButtonName);
        extension = "zvb";
        return true;
    case ElementType::kMovieClip:
        typeName = LoadStringId(kMovieClipName);
        extension = "zvm";
        return true;
    default:
        return false;
    }
}
