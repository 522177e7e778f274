/*
 * Saves one instance's effects to a compound file and turns such a file back into a command.
 * Saving writes the stream "info" and then "demo", whose movie is first rendered to a temporary
 * SWF file. Reading goes through "info" in exactly the order in which it was written and collects
 * child commands in a composite, so the instance keeps its state until that composite is executed.
 * Applying is that reading followed by one Execute on the stage editor's command manager, and
 * extracting the movie needs just the "demo" stream.
 */
#include "Tessel/editing/effects/effect_settings_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "Tessel/editing/commands/effect_commands.h"
#include "Tessel/editing/effects/effect_configure.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/effects/effect_preview.h"
#include "Tessel/model/commands/command_manager.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/model/streams/stream_io.h"
#include "platform/files.h"

namespace {

// Used for the storage and for its streams alike; streams of a compound file have to be opened
// with exclusive sharing.
constexpr DWORD kCreateMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kReadMode = STGM_SHARE_EXCLUSIVE | STGM_READ;
// The smallest record of one effect: CLSID, start, length and the shortest
// object record (version byte and class code).
constexpr std::uint64_t kMinEffectRecord = 16 + 4 + 4 + 3;

// ReadSettings reads the same fields in the same order, so a change here needs the same change
// there and a new version number.
HRESULT WriteInfo(CInstance& instance, IStream* stream) {
    CStreamIO io(stream);
    HRESULT hr;
    if (FAILED(hr = io.WriteBytes(kEffectSettingsMagic, sizeof kEffectSettingsMagic)) ||
        FAILED(hr = io.WriteWord(kEffectSettingsVersion)) ||
        FAILED(hr = io.WriteDWord(static_cast<std::uint32_t>(instance.GetEffectSpan()))) ||
        FAILED(hr = io.WriteDWord(static_cast<std::uint32_t>(instance.CountEffectParts()))) ||
        FAILED(hr = SaveParameterSet(instance.commonParameters.Get(), stream, 0)) ||
        FAILED(hr = io.WriteDWord(static_cast<std::uint32_t>(instance.effects.size()))))
        return hr;
    // Starts are stored relative to the earliest effect: effects starting at frames 10 and 25 are
    // written as 0 and 15, which lets the reader place the group anywhere.
    const std::int32_t first = instance.GetMinEffectStart();
    for (const auto& effect : instance.effects) {
        if (FAILED(hr = io.WriteGuid(effect->clsid)) ||
            FAILED(hr = io.WriteDWord(static_cast<std::uint32_t>(effect->start - first))) ||
            FAILED(hr = io.WriteDWord(static_cast<std::uint32_t>(effect->length))) ||
            FAILED(hr = SaveParameterSet(effect->parameters.Get(), stream, 0)))
            return hr;
    }
    return S_OK;
}

// The demonstration movie's bytes: the instance's effects built and
// written without background over the movie's colour.
HRESULT RecordDemo(CInstance& instance, std::vector<std::uint8_t>& bytes) {
    if (!instance.BuildEffects() || !instance.builtTimeline) return E_FAIL;
    // Frees the built effects on every way out from here on, an exception included.
    struct Release {
        CInstance& instance;
        ~Release() { instance.ReleaseEffects(); }
    } release{instance};
    std::uint32_t color = 0xFFFFFF;
    // A background of -1 means that none is set and leaves white; otherwise the mask keeps the low
    // 24 bits.
    if (const CMovie* movie = GetDocumentMovie(); movie && movie->backgroundColor != -1)
        color = static_cast<std::uint32_t>(movie->backgroundColor) & 0xFFFFFF;
    const std::filesystem::path file = GetUniqueFileName(nullptr, "~Template", "swf");
    bool written = false;
    {
        // The builder lives in its own block, so it is gone before the file is read back.
        CEffectPreviewBuilder builder;
        builder.Init(instance.builtTimeline.get(), CMatrix(), CCxform(), false, true);
        written = builder.WriteMovie(file, color, false);
    }
    if (written) {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A file that could not be opened has its fail bit set and is neither good nor at its end,
        // so it counts as not written.
        written = in.good() || in.eof();
    }
    std::error_code ignored;
    // The temporary file goes whether or not the movie was written; with the error code overload a
    // failed removal neither throws nor changes the result.
    std::filesystem::remove(file, ignored);
    if (!written || bytes.size() > 0x7FFFFFFFu) return E_FAIL;
    return S_OK;
}

// The commit comes last, after both streams are complete. The first failure returns at once, and
// SaveEffectSettings then deletes the partial file.
HRESULT SaveSettings(CInstance& instance, IStorage* root) {
    ComPtr<IStream> info;
    HRESULT hr = root->CreateStream(u"info", kCreateMode, 0, 0, info.Receive());
    if (FAILED(hr) || FAILED(hr = WriteInfo(instance, info.Get()))) return hr;
    ComPtr<IStream> demo;
    if (FAILED(hr = root->CreateStream(u"demo", kCreateMode, 0, 0, demo.Receive()))) return hr;
    std::vector<std::uint8_t> movie;
    if (FAILED(hr = RecordDemo(instance, movie))) return hr;
    CStreamIO io(demo.Get());
    if (FAILED(hr = io.WriteDWord(static_cast<std::uint32_t>(movie.size())))) return hr;
    // An empty movie is stored as a count of 0 with no bytes after it.
    if (!movie.empty() && FAILED(hr = io.WriteBytes(movie.data(), static_cast<std::uint32_t>(movie.size()))))
        return hr;
    return root->Commit(STGC_DEFAULT);
}

// Scales a frame number and drops the fraction: 10 frames at a factor of 0.75 give 7. Results are
// kept between 0 and the largest int.
int ScaleFrames(std::uint32_t frames, double factor) {
    const double scaled = std::trunc(double(frames) * factor);
    // The negated comparison is also true for a result that is not a number, which would be
    // undefined to cast.
    if (!(scaled < 2147483647.0)) return 2147483647;
    return scaled > 0 ? static_cast<int>(scaled) : 0;
}

// Takes from the instance just its part count and frame count and changes nothing in it; the
// changes are appended to the composite as commands.
HRESULT ReadSettings(CInstance& instance, IStream* stream, CCompositeCommand& composite) {
    CStreamIO io(stream);
    char magic[sizeof kEffectSettingsMagic];
    HRESULT hr = io.ReadBytes(magic, sizeof magic);
    if (FAILED(hr)) return hr;
    // Compares all 12 bytes, the closing zero byte included.
    if (std::memcmp(magic, kEffectSettingsMagic, sizeof magic) != 0) return E_UNEXPECTED;
    std::uint16_t version = 0;
    if (FAILED(hr = io.ReadWord(version))) return hr;
    if (version != kEffectSettingsVersion) return E_UNEXPECTED;
    std::uint32_t span = 0, savedParts = 0;
    // The span is read to get past it; the scaling needs the saved part count alone.
    if (FAILED(hr = io.ReadDWord(span)) || FAILED(hr = io.ReadDWord(savedParts))) return hr;
    // No scale can be had from 0 parts; the program never writes such a file.
    if (savedParts == 0) return E_UNEXPECTED;

    CLibrary* library = nullptr;  // the records name no library element
    ComPtr<ITSL_Parameters> common = CreateParameterSet();
    if (!common) return E_FAIL;
    if (FAILED(hr = LoadParameterSet(common.Get(), stream, library))) return hr;
    composite.AppendCommand(std::make_unique<CSetEffectParametersCommand>(instance.commonParameters.Get(), common.Get()));

    std::uint32_t count = 0;
    if (FAILED(hr = io.ReadDWord(count))) return hr;
    // Refuses a count that the rest of the stream cannot hold before an effect is created. With
    // 100 bytes left and at least 27 per record, 3 effects are the most. Dividing the remainder
    // avoids the overflow that multiplying the count could bring.
    if (count > io.GetRemaining() / kMinEffectRecord) return E_FAIL;
    // A target with 3 parts and a file saved from 4 give 0.75, so the effects become shorter with
    // fewer parts.
    const double factor = double(instance.CountEffectParts()) / double(savedParts);
    // An instance that already has effects gets the new ones after its last frame; one without
    // effects gets them from frame 0.
    const std::int32_t base = instance.effects.empty() ? 0 : instance.GetFrameCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        CLSID clsid{};
        if (FAILED(hr = io.ReadGuid(clsid))) return hr;
        auto effect = std::make_unique<CEffectInstance>(clsid);
        // An effect whose plug-in is not installed has no generator, and the whole file is refused
        // rather than applied in part.
        if (!effect->generator || !effect->parameters) return E_FAIL;
        std::uint32_t start = 0, length = 0;
        if (FAILED(hr = io.ReadDWord(start)) || FAILED(hr = io.ReadDWord(length)) ||
            FAILED(hr = LoadParameterSet(effect->parameters.Get(), stream, library)))
            return hr;
        // At least one frame remains: a length of 1 at a factor of 0.5 would otherwise be cut to
        // 0.
        effect->length = std::max(ScaleFrames(length, factor), 1);
        // Added in 64 bits, because ScaleFrames may already return the largest int and the base
        // would overflow it.
        effect->start = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t(ScaleFrames(start, factor)) + base, 2147483647));
        composite.AppendCommand(std::make_unique<CAddEffectCommand>(&instance, std::move(effect), nullptr));
    }
    return S_OK;
}

}  // namespace

HRESULT SaveEffectSettings(CInstance& instance, const std::filesystem::path& path) {
    if (instance.effects.empty() || instance.GetEffectSpan() < 1) return E_UNEXPECTED;
    HRESULT hr;
    {
        // The storage is held exclusively, so it is released at the end of this block, before a
        // failed file is removed below.
        ComPtr<IStorage> root;
        if (FAILED(hr = StgCreateDocfile(path, kCreateMode, root.Receive()))) return hr;
        try {
            hr = SaveSettings(instance, root.Get());
        } catch (const std::bad_alloc&) {
            // Turned into a result code so that the removal below runs for this failure too.
            hr = E_OUTOFMEMORY;
        }
    }
    // A file without its movie (or with half its records) would be listed
    // and applied as if whole.
    if (FAILED(hr)) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    return hr;
}

HRESULT ReadEffectSettingsCommand(CInstance& instance, const std::filesystem::path& path,
                                  std::unique_ptr<CCommand>& command) {
    // Cleared first, so that the caller holds null after each early return.
    command.reset();
    ComPtr<IStorage> root;
    HRESULT hr = StgOpenStorage(path, kReadMode, root.Receive());
    if (FAILED(hr)) return hr;
    ComPtr<IStream> info;
    if (FAILED(hr = root->OpenStream(u"info", nullptr, kReadMode, 0, info.Receive()))) return hr;
    // The children run only when the whole file was read: a failure leaves
    // the instance untouched.
    try {
        auto composite = std::make_unique<CCompositeCommand>(kApplyEffectSettingsCommandType);
        if (FAILED(hr = ReadSettings(instance, info.Get(), *composite))) return hr;
        command = std::move(composite);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT ApplyEffectSettings(CInstance& instance, const std::filesystem::path& path) {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState()) return E_UNEXPECTED;
    std::unique_ptr<CCommand> command;
    const HRESULT hr = ReadEffectSettingsCommand(instance, path, command);
    if (FAILED(hr)) return hr;
    // The manager takes the composite as a whole, which makes the application a single undo step.
    return editor.GetCommandManager().Execute(std::move(command)) ? S_OK : E_FAIL;
}

HRESULT ExtractDemoMovie(const std::filesystem::path& settings, const std::filesystem::path& output) {
    ComPtr<IStorage> root;
    HRESULT hr = StgOpenStorage(settings, kReadMode, root.Receive());
    if (FAILED(hr)) return hr;
    ComPtr<IStream> demo;
    if (FAILED(hr = root->OpenStream(u"demo", nullptr, kReadMode, 0, demo.Receive()))) return hr;
    CStreamIO io(demo.Get());
    std::uint32_t count = 0;
    if (FAILED(io.ReadDWord(count))) return E_FAIL;
    // Checked before the buffer is allocated, so a damaged count cannot ask for up to 4 GB.
    if (count > io.GetRemaining()) return E_FAIL;
    try {
        std::vector<std::uint8_t> bytes(count);
        if (count && FAILED(io.ReadBytes(bytes.data(), count))) return E_FAIL;
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        if (!out) return E_FAIL;
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Closing flushes the buffered bytes, so a write that fails only then still shows in the
        // stream state tested next.
        out.close();
        return out ? S_OK : E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
