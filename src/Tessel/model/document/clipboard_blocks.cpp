#include "Tessel/model/document/clipboard_blocks.h"

#include "Tessel/model/streams/stream_io.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/values/byte_stream.h"
#include "platform/string_table.h"

namespace {

ComPtr<IStream> NewStream() {
    ComPtr<IStream> stream;
    if (FAILED(CreateMemoryStream(stream.Receive()))) stream.Reset();
    return stream;
}

ComPtr<IStream> StreamOf(const ClipboardBlock& block) {
    ComPtr<IStream> stream = NewStream();
    if (!stream) return stream;
    if (FAILED(WriteExact(stream.Get(), block.data(), static_cast<ULONG>(block.size())))) return {};
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    return stream;
}

HRESULT TakeContents(IStream* stream, ClipboardBlock& out) {
    STATSTG stat;
    HRESULT hr = stream->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    ClipboardBlock bytes(static_cast<std::size_t>(stat.cbSize.QuadPart));
    hr = stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(hr)) hr = ReadExact(stream, bytes.data(), static_cast<ULONG>(bytes.size()));
    if (SUCCEEDED(hr)) out = std::move(bytes);
    return hr;
}

HRESULT WriteElementBlock(IStream* stream, std::vector<CElement*>& elements) {
    CByteWriter writer;
    WriteElementsForClipboard(elements, writer);
    return WriteBytesToStream(stream, writer);
}

HRESULT ReadElementBlock(IStream* stream, PastedElementList& pasted) {
    CByteReader reader;
    HRESULT hr = ReadBytesFromStream(stream, reader);
    if (FAILED(hr)) return hr;
    return ReadElementsFromClipboard(reader, pasted) ? S_OK : E_FAIL;
}

}  // namespace

HRESULT SaveSceneToBlock(const CSceneBase& scene, ClipboardBlock& out) {
    ComPtr<IStream> stream = NewStream();
    if (!stream) return E_OUTOFMEMORY;
    CStreamIO io(stream.Get());
    HRESULT hr = io.WriteDWord(scene.IsMainScene() ? 0 : 1);
    if (FAILED(hr)) return hr;
    std::vector<CElement*> direct, elements;
    scene.CollectSymbols(direct);
    for (CElement* element : direct) AddElementWithDependencies(element, elements);
    hr = WriteElementBlock(stream.Get(), elements);
    if (SUCCEEDED(hr)) hr = scene.Save(stream.Get(), nullptr);
    if (SUCCEEDED(hr)) hr = TakeContents(stream.Get(), out);
    return hr;
}

HRESULT ReadSceneBlock(const ClipboardBlock& block, std::unique_ptr<CSceneBase>& scene, PastedElementList& pasted) {
    ComPtr<IStream> stream = StreamOf(block);
    if (!stream) return E_OUTOFMEMORY;
    CLendingLibrary temporary;
    CContextLibraryScope scope(&temporary);
    std::uint32_t kind = 0;
    HRESULT hr = CStreamIO(stream.Get()).ReadDWord(kind);
    if (FAILED(hr)) return hr;
    PastedElementList read;
    hr = ReadElementBlock(stream.Get(), read);
    if (FAILED(hr)) return hr;
    AddPastedElementsToLibrary(read, &temporary);
    std::unique_ptr<CSceneBase> loaded;
    if (kind == 0) loaded = std::make_unique<CScene>(GetDocumentMovie());
    else loaded = std::make_unique<CBkScene>();
    hr = loaded->Load(stream.Get(), &temporary);
    if (FAILED(hr)) {
        loaded.reset();
        ClearPastedElements(read);
        return hr;
    }
    scene = std::move(loaded);
    pasted = std::move(read);
    return S_OK;
}

HRESULT CopyInstancesToBlock(const std::vector<CInstance*>& instances, ClipboardBlock& out) {
    ComPtr<IStream> stream = NewStream();
    if (!stream) return E_OUTOFMEMORY;
    std::vector<CElement*> elements;
    for (const CInstance* instance : instances) AddElementWithDependencies(instance->element, elements);
    HRESULT hr = WriteElementBlock(stream.Get(), elements);
    if (SUCCEEDED(hr)) hr = CStreamIO(stream.Get()).WriteWord(static_cast<std::uint16_t>(instances.size()));
    CLendingLibrary temporary;
    for (CElement* element : elements) temporary.Lend(element);
    CContextLibraryScope scope(&temporary);
    for (std::size_t i = 0; SUCCEEDED(hr) && i < instances.size(); ++i) hr = instances[i]->Save(stream.Get(), 0);
    if (SUCCEEDED(hr)) hr = TakeContents(stream.Get(), out);
    return hr;
}

HRESULT ReadInstancesBlock(const ClipboardBlock& block, std::int32_t dx, std::int32_t dy,
                           std::vector<std::unique_ptr<CInstance>>& instances, PastedElementList& pasted) {
    ComPtr<IStream> stream = StreamOf(block);
    if (!stream) return E_OUTOFMEMORY;
    CLendingLibrary temporary;
    CContextLibraryScope scope(&temporary);
    PastedElementList read;
    HRESULT hr = ReadElementBlock(stream.Get(), read);
    if (FAILED(hr)) return hr;
    AddPastedElementsToLibrary(read, &temporary);
    std::vector<std::unique_ptr<CInstance>> loaded;
    std::uint16_t count = 0;
    hr = CStreamIO(stream.Get()).ReadWord(count);
    for (std::uint16_t i = 0; SUCCEEDED(hr) && i < count; ++i) {
        auto instance = CInstance::MakeForLoad();
        hr = instance->Load(stream.Get(), &temporary);
        if (FAILED(hr)) break;
        instance->matrix.translateX += dx;
        instance->matrix.translateY += dy;
        loaded.push_back(std::move(instance));
    }
    if (FAILED(hr)) {
        loaded.clear();
        ClearPastedElements(read);
        return hr;
    }
    instances = std::move(loaded);
    pasted = std::move(read);
    return S_OK;
}

HRESULT SaveEffectToBlock(const CEffectInstance& effect, ClipboardBlock& out) {
    ComPtr<IStream> stream = NewStream();
    if (!stream) return E_OUTOFMEMORY;
    HRESULT hr = effect.Save(stream.Get(), 0);
    if (SUCCEEDED(hr)) hr = TakeContents(stream.Get(), out);
    return hr;
}

HRESULT ReadEffectBlock(const ClipboardBlock& block, std::unique_ptr<CEffectInstance>& effect) {
    ComPtr<IStream> stream = StreamOf(block);
    if (!stream) return E_OUTOFMEMORY;
    auto loaded = std::make_unique<CEffectInstance>();
    HRESULT hr = loaded->Load(stream.Get(), nullptr);
    if (SUCCEEDED(hr)) effect = std::move(loaded);
    return hr;
}

HRESULT SaveSoundToBlock(const CSceneSound& sound, ClipboardBlock& out) {
    CElement* element = sound.soundInfo ? sound.soundInfo->sound : nullptr;
    if (!element) return E_INVALIDARG;
    ComPtr<IStream> stream = NewStream();
    if (!stream) return E_OUTOFMEMORY;
    element->characterId = 1;
    CByteWriter writer;
    writer.WriteUInt32(static_cast<std::uint32_t>(element->elementId.processId));
    writer.WriteUInt32(static_cast<std::uint32_t>(element->elementId.stamp));
    writer.WriteUInt32(static_cast<std::uint32_t>(element->elementId.serial));
    element->Save(writer);
    HRESULT hr = WriteBytesToStream(stream.Get(), writer);
    CLendingLibrary temporary;
    temporary.Lend(element);
    CContextLibraryScope scope(&temporary);
    if (SUCCEEDED(hr)) hr = sound.Save(stream.Get());
    if (SUCCEEDED(hr)) hr = TakeContents(stream.Get(), out);
    return hr;
}

HRESULT ReadSoundBlock(const ClipboardBlock& block, std::unique_ptr<CSceneSound>& sound, PastedElement& element) {
    ComPtr<IStream> stream = StreamOf(block);
    if (!stream) return E_OUTOFMEMORY;
    CLendingLibrary temporary;
    CContextLibraryScope scope(&temporary);
    CByteReader reader;
    HRESULT hr = ReadBytesFromStream(stream.Get(), reader);
    if (FAILED(hr)) return hr;
    std::unique_ptr<CElement> created = CreateElementByType(ElementType::kSound);
    if (!created) return E_OUTOFMEMORY;
    PastedElement read;
    try {
        std::uint32_t processId = 0, stamp = 0, serial = 0;
        reader.ReadUInt32(processId).ReadUInt32(stamp).ReadUInt32(serial);
        created->Load(reader);
        const CElementId id(static_cast<std::int32_t>(processId), static_cast<std::int32_t>(stamp),
                            static_cast<std::int32_t>(serial));
        CSymbolLibrary* symbols = GetDocumentSymbolLibrary();
        if (CElement* existing = symbols ? symbols->FindById(id) : nullptr) {
            read = {existing, false};
        } else {
            created->elementId = id;
            read = {created.release(), true};
        }
    } catch (const CByteReadError&) {
        return E_FAIL;
    }
    read.element->characterId = 1;
    temporary.Lend(read.element);
    auto loaded = std::make_unique<CSceneSound>();
    hr = loaded->Load(stream.Get());
    if (FAILED(hr)) {
        if (read.owned) delete read.element;
        return hr;
    }
    sound = std::move(loaded);
    element = read;
    return S_OK;
}

std::string MakeCopySceneName(const CSceneBase& scene, const CMovie& movie) {
    auto taken = [&](const std::string& name) {
        return scene.IsMainScene() ? movie.FindScene(name) != nullptr : movie.FindBkScene(name) != nullptr;
    };
    std::string name = FormatStringId(344, scene.name);
    for (int n = 1; taken(name); ++n) name = FormatStringId(372, scene.name, n);
    return name;
}

std::string MakePastedInstanceName(const std::string& name, const CSceneBase& scene) {
    return MakePastedInstanceName(name, [&](const std::string& candidate) { return scene.HasInstanceNamed(candidate); });
}

std::string MakePastedInstanceName(const std::string& name, const std::function<bool(const std::string&)>& taken) {
    if (name.empty()) return name;
    const std::string base = "CopyOf_" + name;
    std::string candidate = base;
    for (int n = 1; taken(candidate); ++n) candidate = base + "_" + std::to_string(n);
    return candidate;
}
