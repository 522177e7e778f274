#include "Tessel/model/document/document.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/commands/command_manager.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/element_block.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/progress.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/document/template_info.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/streams/stream_io.h"
#include "TesselCom/tesselcom.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "platform/text.h"

namespace {

// The default frame rate as the movie page stores it: a decimal number with
// a point, read the same whatever the user's locale (whose decimal comma
// would stop the C library's conversion at the point). A comma, as a
// hand-edited profile may hold, counts as the point; text that is no number
// gives 0.
double ReadDefaultFrameRate(std::string text) {
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos) return 0.0;
    if (text[at] == '+') ++at;
    for (char& c : text)
        if (c == ',') c = '.';
    double rate = 0.0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), rate);
    (void)end;
    // A number too large for a double is as large as can be (then clamped).
    if (error == std::errc::result_out_of_range) return text[at] == '-' ? 0.0 : 1e300;
    return error == std::errc() ? rate : 0.0;
}

// Clamped to 0.01 .. 120 frames per second.
double ClampDefaultFrameRate(double rate) {
    if (!(rate >= 0.01)) return 0.01;
    return rate > 120.0 ? 120.0 : rate;
}

CTesselDoc* g_document = nullptr;

constexpr std::uint16_t kMagic = 0x565A;
constexpr std::uint16_t kIndexFormat = 1;
constexpr DWORD kCreateMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kOpenMode = STGM_SHARE_EXCLUSIVE | STGM_READ;
constexpr int kMoveAttempts = 4;
constexpr const char* kUntitled = "Untitled";
// Message shown when the saved file cannot be moved onto its target.
constexpr unsigned kSaveMoveFailed = 210;

std::u16string W(const std::string& text) { return AnsiToWideString(text); }
LPCOLESTR P(const std::u16string& text) { return reinterpret_cast<LPCOLESTR>(text.c_str()); }

void SetFormatVersion(std::uint16_t format) {
    if (CSerializeContext* context = CSerializeContext::Instance()) {
        context->majorVersion = FormatVersionMajor(format);
        context->minorVersion = FormatVersionMinor(format);
    }
}

void SetCurrentFormatVersion() { SetFormatVersion(DocumentVersionToFormat(GetDocumentVersion())); }

// Progress shown for the length of a save or load, ended on every path.
struct ProgressScope {
    ProgressScope() { BeginProgress(); }
    ~ProgressScope() { EndProgress(); }
};

HRESULT CreateStream(IStorage* storage, const std::string& name, ComPtr<IStream>& stream) {
    const std::u16string wide = W(name);
    return storage->CreateStream(P(wide), kCreateMode, 0, 0, stream.Receive());
}

HRESULT OpenStream(IStorage* storage, const std::string& name, ComPtr<IStream>& stream) {
    const std::u16string wide = W(name);
    return storage->OpenStream(P(wide), nullptr, kOpenMode, 0, stream.Receive());
}

HRESULT CreateStorage(IStorage* parent, const std::string& name, ComPtr<IStorage>& storage) {
    const std::u16string wide = W(name);
    return parent->CreateStorage(P(wide), kCreateMode, 0, 0, storage.Receive());
}

HRESULT OpenStorage(IStorage* parent, const std::string& name, ComPtr<IStorage>& storage) {
    const std::u16string wide = W(name);
    return parent->OpenStorage(P(wide), nullptr, kOpenMode, nullptr, 0, storage.Receive());
}

HRESULT WriteWordStream(IStorage* storage, const std::string& name, std::uint16_t value) {
    ComPtr<IStream> stream;
    HRESULT hr = CreateStream(storage, name, stream);
    if (FAILED(hr)) return hr;
    return CStreamIO(stream.Get()).WriteWord(value);
}

HRESULT ReadWordStream(IStorage* storage, const std::string& name, std::uint16_t& value) {
    ComPtr<IStream> stream;
    HRESULT hr = OpenStream(storage, name, stream);
    if (FAILED(hr)) return hr;
    return CStreamIO(stream.Get()).ReadWord(value);
}

std::string SymbolStreamName(std::size_t number) { return "S" + std::to_string(number); }

// The system's reason for a storage failure, as an errno value; 0 when the
// failure has none (a value the document cannot store, for one).
int StorageErrorReason(HRESULT hr) {
    switch (hr) {
        case STG_E_ACCESSDENIED: return EACCES;
        case STG_E_FILENOTFOUND:
        case STG_E_PATHNOTFOUND: return ENOENT;
        case STG_E_MEDIUMFULL: return ENOSPC;
        case STG_E_WRITEFAULT: return EIO;
        case E_OUTOFMEMORY: return ENOMEM;
        default: return 0;
    }
}

// The failure message, which names the file, followed by the system's
// reason when there is one.
void ShowSaveFailure(std::string text, int error) {
    if (error) text += "\r\n" + std::string(std::strerror(error));
    ShowMessage(text, MessageBoxType::Error);
}

// Why a document file did not load, as the storage or the reader found it;
// a sentence without its full stop.
std::string LoadFailureReason(HRESULT hr, bool emptyFile) {
    if (emptyFile) return "The file is empty";
    switch (hr) {
        case STG_E_ACCESSDENIED: return std::strerror(EACCES);
        case STG_E_READFAULT: return std::strerror(EIO);
        case STG_E_INVALIDHEADER: return "The file has no document header";
        case STG_E_DOCFILECORRUPT: return "The file's storage structure is damaged";
        case STG_E_FILENOTFOUND:
        case STG_E_PATHNOTFOUND: return "Part of the document is missing";
        case E_OUTOFMEMORY: return std::strerror(ENOMEM);
        default: return "The document's data ends early or is damaged";
    }
}

// Message 290 for the file, followed by the reason.
void ShowOpenFailure(const std::string& path, const std::string& reason) {
    ShowMessage(FormatStringId(290, path) + "\r\n" + reason + ".", MessageBoxType::Error);
}

bool IsReadOnlyFile(const std::string& path) {
    struct stat info;
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // The owner's write bit stands for the read-only attribute, also for a
    // user whom the system would let write anyway.
    return (info.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0;
}

}  // namespace

std::uint16_t DocumentVersionToFormat(std::uint16_t version) {
    switch (version) {
    case 1: return 0x105;
    case 2: return 0x13D;
    case 4: return 0x23C;
    default: return 0;
    }
}

bool IsKnownDocumentVersion(std::uint16_t version) { return DocumentVersionToFormat(version) != 0; }

CTesselDoc* GetDocument() { return g_document; }

CTesselDoc::CTesselDoc()
    : m_modifiedListener("ModifyDocument", [this](std::intptr_t argument) { SetModified(argument != 0); }) {
    g_document = this;
    if (g_processId == 0) g_processId = static_cast<std::int32_t>(::getpid());
}

CTesselDoc::~CTesselDoc() {
    // Only the program's document has its movie on the stage.
    if ((m_movie || m_symbols) && g_document == this) {
        if (auto release = GetElementOutlineHooks().releaseStage) release();
    }
    m_templateInfo.reset();
    SetDocumentMovie(nullptr);
    SetDocumentSymbolLibrary(nullptr);
    m_movie.reset();
    m_symbols.reset();
    if (g_document == this) g_document = nullptr;
}

void CTesselDoc::SetTemplateInfo(std::unique_ptr<CTemplateInfo> info) { m_templateInfo = std::move(info); }

void CTesselDoc::InstallModel(std::unique_ptr<CMovie> movie, std::unique_ptr<CSymbolLibrary> symbols) {
    m_movie = std::move(movie);
    m_symbols = std::move(symbols);
    SetDocumentMovie(m_movie.get());
    SetDocumentSymbolLibrary(m_symbols.get());
}

void CTesselDoc::DeleteContents() {
    if (m_templateInfo && m_templateInfo->GetKind() == CTemplateInfo::kAlbum) m_templateInfo.reset();
    if (m_movie || m_symbols) {
        // The stage shows the movie's instances: it goes first.
        if (auto release = GetElementOutlineHooks().releaseStage) release();
        SetDocumentMovie(nullptr);
        SetDocumentSymbolLibrary(nullptr);
        CSerializeContext::FreeInstance();
        // Instances point at the library's elements: the movie goes first.
        m_movie.reset();
        m_symbols.reset();
    }
    ++g_documentStamp;
    m_path.clear();
    m_title.clear();
    exportPath.clear();
}

void CTesselDoc::SetModifiedFlag(bool modified) {
    if (m_modified == modified) return;
    m_modified = modified;
    if (m_modifiedObserver) m_modifiedObserver(modified);
}

bool CTesselDoc::OnNewDocument() { return CreateNewMovie(true); }

bool CTesselDoc::CreateNewMovie(bool firstScene) {
    DeleteContents();
    SetModifiedFlag(false);
    auto movie = std::make_unique<CMovie>();
    CProfile& profile = GetAppProfile();
    if (profile.GetProfileInt("Movie", "Set Default", 0) == 0) {
        movie->frameRate = 24.0f;
        movie->width = 400;
        movie->height = 300;
        movie->backgroundColor = 0xFFFFFF;
    } else {
        const double rate = ClampDefaultFrameRate(
            ReadDefaultFrameRate(profile.GetProfileString("Movie", "Frame Rate", "24")));
        movie->frameRate = static_cast<float>(rate);
        auto clampSize = [](int value) {
            const unsigned size = static_cast<unsigned>(value);
            if (size == 0) return 1;
            return size > 2880u ? 2880 : static_cast<int>(size);
        };
        movie->width = clampSize(profile.GetProfileInt("Movie", "Width", 400));
        movie->height = clampSize(profile.GetProfileInt("Movie", "Height", 300));
        movie->backgroundColor = profile.GetProfileInt("Movie", "Background", 0xFFFFFF) & 0xFFFFFF;
    }
    InstallModel(std::move(movie), std::make_unique<CSymbolLibrary>());
    m_title = kUntitled;
    if (firstScene) {
        auto scene = std::make_unique<CScene>(m_movie.get());
        scene->name = LoadStringId(342) + " 1";
        CScene* added = scene.get();
        m_movie->scenes.push_back(std::move(scene));
        m_movie->SetCurrentScene(added, false);
    }
    if (auto create = GetElementOutlineHooks().createStage) create();
    if (m_prompts) m_prompts->ResetDocumentView();
    FireNamedSignal("ChangeMainMovie2", 0);
    FireNamedSignal("MoviePropSet", 0);
    SetCurrentFormatVersion();
    return true;
}

bool CTesselDoc::OnOpenDocument(const std::string& path) {
    if (!LoadDocument(path)) return false;
    m_path = path;
    m_title = GetFileNamePart(path);
    return true;
}

void CTesselDoc::CommitPendingEdits() {
    if (m_prompts) m_prompts->CommitPendingEdits();
}

// ---------------------------------------------------------------- save

HRESULT CTesselDoc::SaveToStorage(IStorage* root) {
    if (!root || !m_movie) return E_POINTER;
    {
        ComPtr<IStorage> doc;
        HRESULT hr = CreateStorage(root, "Doc", doc);
        if (SUCCEEDED(hr)) hr = WriteWordStream(doc.Get(), "Magic", kMagic);
        if (SUCCEEDED(hr)) hr = WriteWordStream(doc.Get(), "Version", GetDocumentVersion());
        if (SUCCEEDED(hr) && m_templateInfo) {
            CByteWriter writer;
            m_templateInfo->Save(writer);
            ComPtr<IStream> stream;
            hr = CreateStream(doc.Get(), "Template", stream);
            if (SUCCEEDED(hr)) hr = WriteBytesToStream(stream.Get(), writer);
        }
        if (FAILED(hr)) return hr;
    }
    {
        std::vector<CElement*> symbols;
        m_movie->CollectSymbols(symbols);
        // Images brought into the document's library (the fill pages'
        // bitmap lists) stay with it while no fill uses them: the user
        // added them and removes them there. By name, for a stable order.
        if (m_symbols) {
            std::vector<CElement*> images;
            for (const auto& [element, count] : m_symbols->GetCounts())
                if (element && count > 0 && element->typeCode == ElementType::kImage &&
                    std::find(symbols.begin(), symbols.end(), element) == symbols.end())
                    images.push_back(element);
            std::stable_sort(images.begin(), images.end(), [](const CElement* a, const CElement* b) {
                return a->name != b->name ? a->name < b->name : a->elementId.serial < b->elementId.serial;
            });
            symbols.insert(symbols.end(), images.begin(), images.end());
        }
        OrderElementsByDependency(symbols);
        for (std::size_t i = 0; i < symbols.size(); ++i) symbols[i]->characterId = static_cast<std::uint16_t>(i + 1);
        ComPtr<IStorage> lib;
        HRESULT hr = CreateStorage(root, "Lib", lib);
        if (FAILED(hr)) return hr;
        {
            ComPtr<IStream> index;
            hr = CreateStream(lib.Get(), "Index", index);
            if (FAILED(hr)) return hr;
            CStreamIO io(index.Get());
            hr = io.WriteWord(kIndexFormat);
            if (SUCCEEDED(hr)) hr = io.WriteDWord(static_cast<std::uint32_t>(symbols.size()));
            for (std::size_t i = 0; SUCCEEDED(hr) && i < symbols.size(); ++i)
                hr = io.WriteString(SymbolStreamName(i + 1));
            if (FAILED(hr)) return hr;
        }
        for (std::size_t i = 0; i < symbols.size(); ++i) {
            CByteWriter writer;
            symbols[i]->Save(writer);
            ComPtr<IStream> stream;
            hr = CreateStream(lib.Get(), SymbolStreamName(i + 1), stream);
            if (SUCCEEDED(hr)) hr = CStreamIO(stream.Get()).WriteWord(static_cast<std::uint16_t>(symbols[i]->typeCode));
            if (SUCCEEDED(hr)) hr = WriteBytesToStream(stream.Get(), writer);
            if (FAILED(hr)) return hr;
            SetProgress(static_cast<int>((i + 1) * 70 / symbols.size()));
        }
    }
    ComPtr<IStorage> main;
    HRESULT hr = CreateStorage(root, "Main", main);
    if (FAILED(hr)) return hr;
    return m_movie->Save(main.Get(), nullptr);
}

bool CTesselDoc::OnSaveDocument(const std::string& path) {
    // A failure is reported once the progress bar is gone.
    std::string failure;
    int reason = 0;
    {
        ProgressScope progress;
        CommitPendingEdits();
        WriteDocumentFile(path, failure, reason);
    }
    if (!failure.empty()) {
        ShowSaveFailure(failure, reason);
        return false;
    }
    SetModifiedFlag(false);
    if (m_commandManager) m_commandManager->SetSavePoint();
    return true;
}

void CTesselDoc::WriteDocumentFile(const std::string& path, std::string& failure, int& reason) {
    // A target this user may not write is kept as it is; the rename below
    // would replace it regardless of its own permissions.
    if (const int error = CheckFileWritable(path)) {
        failure = FormatStringId(kSaveMoveFailed, path);
        reason = error;
        return;
    }
    // The new file is written beside the target and renamed over it: a rename
    // within one folder replaces the target at once, and the target is never
    // deleted first, so a failure at any step leaves the previous file.
    std::string folder = GetPathDirectory(path);
    if (folder.empty()) folder = ".";
    const std::string written = GetUniqueFileName(folder.c_str(), "~zvf", "tmp");
    const std::string& target = written.empty() ? path : written;
    HRESULT hr = S_OK;
    try {
        ComPtr<IStorage> root;
        hr = StgCreateDocfile(std::filesystem::path(target), kCreateMode, root.Receive());
        if (SUCCEEDED(hr)) hr = SaveToStorage(root.Get());
        if (SUCCEEDED(hr)) hr = root->Commit(STGC_DEFAULT);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (const std::length_error&) {
        // A text or list too long for its record.
        hr = E_FAIL;
    }
    if (FAILED(hr)) {
        std::remove(target.c_str());
        failure = LoadStringId(460) + "\r\n" + path;
        reason = StorageErrorReason(hr);
        return;
    }
    // The reserved name was made private; the saved file takes the
    // permissions of the file it replaces, or those of a new file. On a
    // failed move the previous file is untouched and the document stays
    // modified.
    if (!written.empty() && !MoveFileIntoPlace(written, path, kMoveAttempts)) {
        failure = FormatStringId(kSaveMoveFailed, path);
        reason = errno;
    }
}

// ---------------------------------------------------------------- load

struct CTesselDoc::LoadOutcome {
    // A message already chosen for the failure: 287 or 288; 0 for the
    // general failure (290).
    unsigned message = 0;
    std::unique_ptr<CTemplateInfo> templateInfo;
    bool hasTemplate = false;
    // What was read, kept apart from the open document until the whole file
    // is read. The library owns the elements; the movie, which refers to
    // them, goes first.
    std::unique_ptr<CLibrary> library;
    std::unique_ptr<CMovie> movie;
};

HRESULT CTesselDoc::LoadFromStorage(IStorage* root, LoadOutcome& outcome) {
    ComPtr<IStorage> doc;
    HRESULT hr = OpenStorage(root, "Doc", doc);
    if (FAILED(hr)) return hr;
    std::uint16_t magic = 0, version = 0;
    hr = ReadWordStream(doc.Get(), "Magic", magic);
    if (SUCCEEDED(hr)) hr = ReadWordStream(doc.Get(), "Version", version);
    if (FAILED(hr)) return hr;
    if (magic != kMagic || version == 0) {
        outcome.message = 287;
        return E_FAIL;
    }
    if (!IsKnownDocumentVersion(version)) {
        outcome.message = 288;
        return E_FAIL;
    }
    SetFormatVersion(DocumentVersionToFormat(version));

    ComPtr<IStream> templateStream;
    if (SUCCEEDED(OpenStream(doc.Get(), "Template", templateStream))) {
        CByteReader reader;
        hr = ReadBytesFromStream(templateStream.Get(), reader);
        if (FAILED(hr)) return hr;
        std::int32_t kind = -1;
        reader.ReadInt(kind);
        // A kind this program does not know makes the file invalid.
        outcome.templateInfo = CreateTemplateInfo(kind);
        if (!outcome.templateInfo) return E_FAIL;
        outcome.templateInfo->Load(reader);
        outcome.templateInfo->SetKind(kind);
        outcome.hasTemplate = true;
    }

    ComPtr<IStorage> lib;
    hr = OpenStorage(root, "Lib", lib);
    if (FAILED(hr)) return hr;
    std::vector<std::string> names;
    {
        ComPtr<IStream> index;
        hr = OpenStream(lib.Get(), "Index", index);
        if (FAILED(hr)) return hr;
        CStreamIO io(index.Get());
        std::uint16_t format = 0;
        std::uint32_t count = 0;
        hr = io.ReadWord(format);
        if (FAILED(hr)) return hr;
        if (format != kIndexFormat) return E_FAIL;
        hr = io.ReadDWord(count);
        if (FAILED(hr)) return hr;
        if (std::uint64_t{count} * 4 > io.GetRemaining()) return E_FAIL;
        names.resize(count);
        for (std::string& name : names) {
            hr = io.ReadString(name);
            if (FAILED(hr)) return hr;
        }
    }

    outcome.library = std::make_unique<CLibrary>();
    CLibrary& loadLibrary = *outcome.library;
    const CElementOutlineHooks& outlineHooks = GetElementOutlineHooks();
    // Elements left in the load library by a failure free their content.
    if (outlineHooks.installLibraryHooks) outlineHooks.installLibraryHooks(&loadLibrary);
    CContextLibraryScope scope(&loadLibrary);
    for (std::size_t i = 0; i < names.size(); ++i) {
        ComPtr<IStream> stream;
        hr = OpenStream(lib.Get(), names[i], stream);
        if (FAILED(hr)) return hr;
        std::uint16_t type = 0;
        hr = CStreamIO(stream.Get()).ReadWord(type);
        if (FAILED(hr)) return hr;
        CByteReader reader;
        hr = ReadBytesFromStream(stream.Get(), reader);
        if (FAILED(hr)) return hr;
        std::unique_ptr<CElement> element = CreateElementByType(type);
        if (!element) return E_FAIL;
        element->Load(reader);
        if (outlineHooks.ensureOutline) outlineHooks.ensureOutline(element.get());
        loadLibrary.Add(std::move(element), false);
        SetProgress(static_cast<int>((i + 1) * 70 / names.size()));
    }

    // The scenes being read consult the document's movie: for the time of
    // the read it is the new one, also when the read throws.
    outcome.movie = std::make_unique<CMovie>();
    struct DocumentMovieScope {
        CMovie* previous = GetDocumentMovie();
        explicit DocumentMovieScope(CMovie* movie) { SetDocumentMovie(movie); }
        ~DocumentMovieScope() { SetDocumentMovie(previous); }
    } movieScope(outcome.movie.get());
    ComPtr<IStorage> main;
    hr = OpenStorage(root, "Main", main);
    if (SUCCEEDED(hr)) hr = outcome.movie->Load(main.Get(), &loadLibrary);
    return hr;
}

bool CTesselDoc::LoadDocument(const std::string& path) {
    {
        errno = 0;
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) {
            const int error = errno;
            ShowOpenFailure(path, std::strerror(error ? error : EIO));
            return false;
        }
        std::fclose(file);
    }
    std::error_code sizeError;
    const bool emptyFile = std::filesystem::file_size(path, sizeError) == 0 && !sizeError;
    // The file is read whole before anything of the open document changes:
    // a file that cannot be read leaves the document, its stage and its
    // history as they were.
    bool loaded = false;
    LoadOutcome outcome;
    HRESULT hr = E_FAIL;
    {
        ProgressScope progress;
        try {
            ComPtr<IStorage> root;
            hr = StgOpenStorage(std::filesystem::path(path), kOpenMode, root.Receive());
            if (SUCCEEDED(hr)) hr = LoadFromStorage(root.Get(), outcome);
        } catch (const CByteReadError&) {
            hr = E_FAIL;
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        } catch (const std::length_error&) {
            hr = E_FAIL;
        }
        loaded = SUCCEEDED(hr);
        SetCurrentFormatVersion();
        if (!loaded) {
            // The movie refers to the read elements: it goes first.
            outcome.movie.reset();
            outcome.library.reset();
        }
    }
    if (!loaded) {
        if (outcome.message == 287 || outcome.message == 288)
            ShowMessage(FormatStringId(outcome.message, path), MessageBoxType::Warning);
        else
            ShowOpenFailure(path, LoadFailureReason(hr, emptyFile));
        return false;
    }

    DeleteContents();
    // Deleting the contents freed the serialization context, and with it the
    // format version set back after the read (a fresh context starts at
    // 1.62): the records the open document's elements write from now on
    // (undo states, copies, clipboard blocks) must read back as written.
    SetCurrentFormatVersion();
    SetModifiedFlag(false);
    // The new document's elements get ids of its own stamp.
    auto symbols = std::make_unique<CSymbolLibrary>();
    // The elements were read long before and lie apart: each one's id is
    // fetched a few elements ahead of its turn.
    auto& read = outcome.library->elements;
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < read.size(); ++i) {
        if (i + kAhead < read.size())
            if (const CElement* ahead = read[i + kAhead].get()) __builtin_prefetch(&ahead->elementId, 1);
        CElement* element = read[i].release();
        symbols->AssignElementId(element);
        symbols->AddRef(element);
    }
    outcome.library->elements.clear();
    InstallModel(std::move(outcome.movie), std::move(symbols));
    if (outcome.hasTemplate) m_templateInfo = std::move(outcome.templateInfo);
    if (auto create = GetElementOutlineHooks().createStage) create();
    if (m_prompts) m_prompts->ResetDocumentView();
    FireNamedSignal("ChangeMainMovie2", 0);
    FireNamedSignal("ChangeCurrentScene2", 0);
    FireNamedSignal("BkScenePropSet", 0);
    FireNamedSignal("ScenePropSet", 0);
    FireNamedSignal("MoviePropSet", 0);
    return true;
}

// ---------------------------------------------------------------- close

void CTesselDoc::OnCloseDocument() {
    if (auto clear = GetElementOutlineHooks().clearSelection) clear();
    GetAppProfile().WriteProfileString("Last File", "Last File", m_path);
    DeleteContents();
}

bool CTesselDoc::SaveModified() {
    CommitPendingEdits();
    if (!m_modified) return true;
    std::string name = !m_path.empty() ? GetFileNamePart(m_path) : (!m_title.empty() ? m_title : kUntitled);
    const IDocumentPrompts::Answer answer =
        m_prompts ? m_prompts->AskSaveChanges(name) : IDocumentPrompts::Answer::Cancel;
    if (answer == IDocumentPrompts::Answer::Cancel) return false;
    if (answer == IDocumentPrompts::Answer::No) return true;
    return DoFileSave();
}

bool CTesselDoc::DoFileSave() {
    if (IsReadOnlyFile(m_path)) {
        const IDocumentPrompts::Answer answer =
            m_prompts ? m_prompts->AskOkCancel(FormatStringId(224, m_path)) : IDocumentPrompts::Answer::Cancel;
        if (answer == IDocumentPrompts::Answer::Cancel) return false;
        return DoSave({});
    }
    return DoSave(m_path);
}

bool CTesselDoc::DoSave(const std::string& path) {
    std::string target = path;
    if (target.empty()) {
        // What is being typed is committed while its window still has the
        // keyboard: the file dialog takes it, and a field then left without
        // Enter keeps its text uncommitted.
        CommitPendingEdits();
        std::optional<std::string> chosen = m_prompts ? m_prompts->ChooseSavePath(m_path) : std::nullopt;
        if (!chosen || chosen->empty()) return false;
        target = *chosen;
    }
    if (!OnSaveDocument(target)) return false;
    // The document now stands for the file it was saved to.
    m_path = target;
    m_title = GetFileNamePart(target);
    return true;
}

bool CTesselDoc::SetTemplateParameters(std::int32_t templateKind) {
    std::unique_ptr<CTemplateInfo> info = CreateTemplateInfo(templateKind);
    if (!info) return false;
    info->ReadFromParameters(templateKind, m_movie ? m_movie->width : 400, m_movie ? m_movie->height : 300);
    m_templateInfo = std::move(info);
    return true;
}

bool CTesselDoc::SetTemplateParameters(ITSL_TemplateParameters* parameters) {
    LONG kind = -1;
    if (!parameters || FAILED(parameters->GetKind(&kind))) return false;
    return SetTemplateParameters(static_cast<std::int32_t>(kind));
}
