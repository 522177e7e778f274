/*
 * Turns scenes, instances, effects and sounds into byte blocks and back. Saving writes to a memory
 * stream, with the elements an object uses ahead of the object itself, and copies the stream out
 * once every step has succeeded. Reading opens a stream over the block and, except for effects,
 * puts the elements into a temporary context library before loading the object that refers to
 * them. Results are built in locals and handed over at the end, so a failing HRESULT leaves the
 * output arguments as they were. The naming helpers try numbered candidates until one is free.
 */
#include "Tessel/model/document/clipboard_blocks.h"

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/streams/stream_io.h"
#include "platform/com/object.h"
#include "platform/string_table.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Null when the stream cannot be created; the callers report that as E_OUTOFMEMORY.
ComPtr<IStream> NewStream() {
    ComPtr<IStream> stream;
    if (FAILED(CreateMemoryStream(stream.Receive()))) stream.Reset();
    return stream;
}

// A read-only stream over a block that outlives it, so that reading a block
// does not copy it first.
class CBlockStream : public ComObject<IStream> {
public:
    // Keeps a reference to the block, not a copy: the block must stay alive and unchanged in size
    // for as long as this stream or a clone of it is in use.
    explicit CBlockStream(const ClipboardBlock& block) : m_block(block) {}

    HRESULT Read(void* buffer, ULONG bytes, ULONG* read) override {
        if (read) *read = 0;
        if (!buffer && bytes) return STG_E_INVALIDPOINTER;
        ULONG n = 0;
        // Seek may leave the position beyond the end, so it is compared first; the unsigned
        // subtraction would otherwise wrap to a huge count.
        if (m_position < m_block.size())
            n = static_cast<ULONG>(std::min<ULONGLONG>(bytes, m_block.size() - m_position));
        if (n) std::memcpy(buffer, m_block.data() + m_position, n);
        m_position += n;
        if (read) *read = n;
        // A short read is still S_OK, also at the end of the block, so a caller has to compare the
        // returned count with what it asked for.
        return S_OK;
    }
    HRESULT Write(const void*, ULONG, ULONG* written) override {
        if (written) *written = 0;
        return STG_E_ACCESSDENIED;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        long long base = 0;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = static_cast<long long>(m_position); break;
        case STREAM_SEEK_END: base = static_cast<long long>(m_block.size()); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        long long target = 0;
        // A target before the start or outside the 64-bit range is refused and the position stays
        // put: at position 4, a move of -5 from the current position gives -1 and fails. A target
        // past the end is accepted, and reads there return 0 bytes.
        if (__builtin_add_overflow(base, move.QuadPart, &target) || target < 0) return STG_E_INVALIDFUNCTION;
        m_position = static_cast<ULONGLONG>(target);
        if (newPosition) newPosition->QuadPart = m_position;
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER bytes, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override {
        if (read) read->QuadPart = 0;
        if (written) written->QuadPart = 0;
        if (!target) return STG_E_INVALIDPOINTER;
        const ULONGLONG available = m_position < m_block.size() ? m_block.size() - m_position : 0;
        // The count passed to Write is a 32-bit ULONG, so one call copies at most 0xFFFFFFFF bytes
        // even when more are asked for and available.
        const ULONG n = static_cast<ULONG>(std::min<ULONGLONG>({bytes.QuadPart, available, 0xFFFFFFFFu}));
        ULONG done = 0;
        const HRESULT hr = n ? target->Write(m_block.data() + m_position, n, &done) : S_OK;
        // Advances by what the target reports as written, so after a partial write the position is
        // at the first byte not yet copied.
        m_position += done;
        if (read) read->QuadPart = done;
        if (written) written->QuadPart = done;
        return hr;
    }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG* stat, DWORD) override {
        if (!stat) return STG_E_INVALIDPOINTER;
        *stat = STATSTG();
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = m_block.size();
        stat->grfMode = STGM_READ;
        return S_OK;
    }
    HRESULT Clone(IStream** copy) override {
        if (!copy) return STG_E_INVALIDPOINTER;
        *copy = nullptr;
        return ComGuard([&] {
            auto* clone = new CBlockStream(m_block);
            // The clone shares the block's bytes but has its own position from here on, starting
            // where this stream stands now.
            clone->m_position = m_position;
            *copy = clone;
            return S_OK;
        });
    }

private:
    const ClipboardBlock& m_block;
    ULONGLONG m_position = 0;
};

ComPtr<IStream> StreamOf(const ClipboardBlock& block) {
    IStream* stream = new (std::nothrow) CBlockStream(block);
    return stream ? ComPtr<IStream>::Adopt(stream) : ComPtr<IStream>();
}

// Copies the whole stream into `out`, whatever its current position; `out` is replaced only when
// every byte has been read.
HRESULT TakeContents(IStream* stream, ClipboardBlock& out) {
    STATSTG stat;
    HRESULT hr = stream->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    ClipboardBlock bytes(static_cast<std::size_t>(stat.cbSize.QuadPart));
    // Writing has left the position at the end, so the stream is rewound before it is read back.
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

// Reads what WriteElementBlock wrote and leaves the stream just behind it, where the next record
// starts. Contents that cannot be decoded give E_FAIL.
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
    // The kind goes first because the reader has to choose between CScene and CBkScene before it
    // can load the scene record.
    HRESULT hr = io.WriteDWord(scene.IsMainScene() ? 0 : 1);
    if (FAILED(hr)) return hr;
    std::vector<CElement*> direct, elements;
    scene.CollectSymbols(direct);
    // Collects into one shared list, so that the block carries the directly used symbols together
    // with the elements those depend on.
    for (CElement* element : direct) AddElementWithDependencies(element, elements);
    // The elements must precede the scene record: ReadSceneBlock fills its library from them
    // before it loads the scene.
    hr = WriteElementBlock(stream.Get(), elements);
    if (SUCCEEDED(hr)) hr = scene.Save(stream.Get(), nullptr);
    if (SUCCEEDED(hr)) hr = TakeContents(stream.Get(), out);
    return hr;
}

HRESULT ReadSceneBlock(const ClipboardBlock& block, std::unique_ptr<CSceneBase>& scene, PastedElementList& pasted) {
    ComPtr<IStream> stream = StreamOf(block);
    if (!stream) return E_OUTOFMEMORY;
    CLendingLibrary temporary;
    // Declared after the library so that it is destroyed first; the context never points at a
    // library that is already gone.
    CContextLibraryScope scope(&temporary);
    std::uint32_t kind = 0;
    HRESULT hr = CStreamIO(stream.Get()).ReadDWord(kind);
    if (FAILED(hr)) return hr;
    PastedElementList read;
    hr = ReadElementBlock(stream.Get(), read);
    if (FAILED(hr)) return hr;
    // Has to happen before the Load below, which is given this library to find the scene's
    // elements in.
    AddPastedElementsToLibrary(read, &temporary);
    std::unique_ptr<CSceneBase> loaded;
    // Only 0 selects a main scene; any other value loads as a background scene.
    if (kind == 0) loaded = std::make_unique<CScene>(GetDocumentMovie());
    else loaded = std::make_unique<CBkScene>();
    hr = loaded->Load(stream.Get(), &temporary);
    if (FAILED(hr)) {
        // The scene goes before the elements, since a partly loaded one may already refer to them.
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
    // Instances that share an element go through the same list, which is written once ahead of all
    // the instance records.
    for (const CInstance* instance : instances) AddElementWithDependencies(instance->element, elements);
    HRESULT hr = WriteElementBlock(stream.Get(), elements);
    if (SUCCEEDED(hr)) hr = CStreamIO(stream.Get()).WriteWord(static_cast<std::uint16_t>(instances.size()));
    CLendingLibrary temporary;
    // Lends the library the elements written above, so that while the instances are saved the
    // context library holds the same set that a reader will rebuild from the block.
    for (CElement* element : elements) temporary.Lend(element);
    CContextLibraryScope scope(&temporary);
    // Stops at the first instance that fails; the partial stream is then dropped and `out` is not
    // touched.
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
    if (SUCCEEDED(hr)) loaded.reserve(count);
    // Fetched once and passed to every instance's Load.
    const ComPtr<IClassFactory> parameterSets = GetParameterSetFactory();
    for (std::uint16_t i = 0; SUCCEEDED(hr) && i < count; ++i) {
        auto instance = CInstance::MakeForLoad();
        hr = instance->Load(stream.Get(), &temporary, parameterSets.Get());
        if (FAILED(hr)) break;
        // The offset is added to the loaded position, so instances pasted together keep their
        // arrangement: with dx 20, translations of 100 and 300 become 120 and 320.
        instance->matrix.translateX += dx;
        instance->matrix.translateY += dy;
        loaded.push_back(std::move(instance));
    }
    // Reached after a failed count as well as a failed instance. The instances are destroyed
    // before the elements they may refer to.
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
    // A scene sound without sound info, or whose info names no element, has nothing to copy and is
    // refused before a stream is made.
    CElement* element = sound.soundInfo ? sound.soundInfo->sound : nullptr;
    if (!element) return E_INVALIDARG;
    ComPtr<IStream> stream = NewStream();
    if (!stream) return E_OUTOFMEMORY;
    // This changes the element itself, although the scene sound is const. ReadSoundBlock gives its
    // element the same id before it loads the sound record.
    element->characterId = 1;
    CByteWriter writer;
    // The three id parts precede the element record in the order ReadSoundBlock takes them, which
    // lets it look for the element in the document.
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
        // The record is decoded before the lookup, so a read error in it fails the paste even when
        // the document already has the element.
        created->Load(reader);
        const CElementId id(static_cast<std::int32_t>(processId), static_cast<std::int32_t>(stamp),
                            static_cast<std::int32_t>(serial));
        CSymbolLibrary* symbols = GetDocumentSymbolLibrary();
        if (CElement* existing = symbols ? symbols->FindById(id) : nullptr) {
            // The document's own element is used and marked as not owned; the one just decoded is
            // freed with `created`.
            read = {existing, false};
        } else {
            created->elementId = id;
            read = {created.release(), true};
        }
    } catch (const CByteReadError&) {
        // A block that ends too early lands here; `created` still owns the new element and frees
        // it.
        return E_FAIL;
    }
    read.element->characterId = 1;
    temporary.Lend(read.element);
    auto loaded = std::make_unique<CSceneSound>();
    hr = loaded->Load(stream.Get());
    if (FAILED(hr)) {
        // Only an element made here may be deleted; an existing one belongs to the document's
        // library.
        if (read.owned) delete read.element;
        return hr;
    }
    sound = std::move(loaded);
    element = read;
    return S_OK;
}

std::string MakeCopySceneName(const CSceneBase& scene, const CMovie& movie) {
    auto taken = [&](const std::string& name) {
        // Names are compared within one kind only, so a main scene's copy may share its name with
        // a background scene.
        return scene.IsMainScene() ? movie.FindScene(name) != nullptr : movie.FindBkScene(name) != nullptr;
    };
    std::string name = FormatStringId(344, scene.name);
    // Each try starts from the scene's own name, not from the last candidate, so numbers do not
    // pile up.
    for (int n = 1; taken(name); ++n) name = FormatStringId(372, scene.name, n);
    return name;
}

std::string MakePastedInstanceName(const std::string& name, const CSceneBase& scene) {
    return MakePastedInstanceName(name, [&](const std::string& candidate) { return scene.HasInstanceNamed(candidate); });
}

std::string MakePastedInstanceName(const std::string& name, const std::function<bool(const std::string&)>& taken) {
    // An unnamed instance stays unnamed, and `taken` is not called for it.
    if (name.empty()) return name;
    const std::string base = "CopyOf_" + name;
    std::string candidate = base;
    // With "CopyOf_ball" and "CopyOf_ball_1" in use, "ball" becomes "CopyOf_ball_2". The prefix is
    // not recognized on input, so pasting "CopyOf_ball" starts from "CopyOf_CopyOf_ball".
    for (int n = 1; taken(candidate); ++n) candidate = base + "_" + std::to_string(n);
    return candidate;
}
