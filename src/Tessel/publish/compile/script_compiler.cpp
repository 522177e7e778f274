/*
 * Compiles the scripts of a movie through the Halvix library and puts the byte code back into the
 * action elements it came from. InitScriptCompiler opens a run in g_run, which the callbacks read;
 * each element's script goes through a temporary file into GetAST with an origin that records its
 * place. CompileMovieScripts then parses the classes, builds the symbol tables and generates byte
 * code, using the origins to route the action code. PackageCompiledClasses reads the class table
 * and so must come before UninitScriptCompiler, which ends the run and frees the remaining
 * origins.
 */
#include "Tessel/publish/compile/script_compiler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string_view>
#include <unordered_map>

#include "Halvix/halvix.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/publish/compile/output_pane.h"
#include "platform/files.h"
#include "platform/string_table.h"

const char* const kNoErrorFoundText = "No error found.";

namespace {

// String table texts of this unit.
constexpr unsigned kTempCreateFailedId = 173;
constexpr unsigned kTempWriteFailedId = 176;
constexpr unsigned kScriptErrorsQuestionId = 191;

// Longest path a candidate may have after canonicalising.
constexpr std::size_t kMaxPathLength = 4096;

// What one compile run keeps: the movie and document path the callbacks
// read, the main timeline of a whole-movie compile (where byte code of
// ownerless origins goes), and every origin handed to the library. Origins
// are looked up here before they are read, so a pointer the library hands
// back is only ever followed when it is one of ours.
struct CompileRun {
    bool open = false;
    CMovie* movie = nullptr;
    std::string documentPath;
    // Null until CompileMovieScripts sets it, and cleared by InitScriptCompiler, so it has to be
    // set after the run is opened.
    CTimeline* mainTimeline = nullptr;
    // Keyed by the address of the origin the entry owns: erasing the entry destroys the origin, so
    // a table node must not keep the pointer afterwards.
    std::unordered_map<const void*, std::unique_ptr<CScriptOrigin>> origins;
};

// One run for the process, because the callbacks given to Initialize receive only names, indexes
// and buffers and have no argument to carry a context. Runs therefore cannot be nested.
CompileRun g_run;

// Takes ownership and returns the raw pointer for the library to carry. It stays valid until
// FreeOrigin or the end of the run; a null origin is not stored and gives null.
CScriptOrigin* KeepOrigin(std::unique_ptr<CScriptOrigin> origin) {
    CScriptOrigin* raw = origin.get();
    if (raw) g_run.origins.emplace(raw, std::move(origin));
    return raw;
}

CScriptOrigin* FindOrigin(const void* pointer) {
    if (!pointer) return nullptr;
    auto it = g_run.origins.find(pointer);
    return it == g_run.origins.end() ? nullptr : it->second.get();
}

void FreeOrigin(const void* pointer) {
    if (pointer) g_run.origins.erase(pointer);
}

// The library's kind for an action kind; -1 for kinds that are not compiled.
int LibraryKind(int actionKind) {
    switch (actionKind) {
    case 0: return 0;
    case CActionElement::kFrame: return HALVIX_KIND_FRAME;
    case CActionElement::kButton: return HALVIX_KIND_BUTTON;
    case CActionElement::kClipEvent: return HALVIX_KIND_CLIP_EVENTS;
    // Init actions compile as frame scripts; only the origin's kind still tells them apart, and
    // StoreByteCode relies on it to reach the timeline's initActions.
    case CActionElement::kInit: return HALVIX_KIND_FRAME;
    case kClassScriptKind: return HALVIX_KIND_CLASS;
    default: return -1;
    }
}

bool IsButton(const CElement* element) { return element && element->typeCode == ElementType::kButton; }

bool IsMovieClip(const CElement* element) {
    return element &&
           (element->typeCode == ElementType::kMovieClip || element->typeCode == ElementType::kMovieClip2);
}

// The timeline of a button or movie clip (also kind 0x601); null for other kinds.
CTimeline* ElementTimeline(CElement* element) {
    if (IsButton(element)) {
        if (auto* button = dynamic_cast<CButtonElement*>(element)) return button->timeline.get();
    } else if (IsMovieClip(element)) {
        if (auto* clip = dynamic_cast<CMovieClipElement*>(element)) return clip->timeline.get();
    }
    return nullptr;
}

// The timeline that byte code of an origin with this owner belongs to.
CTimeline* TargetTimeline(CElement* owner) {
    // A null owner means the main timeline. A nested timeline therefore needs its owner set before
    // its scripts are compiled, or their code would be looked up in the main timeline.
    if (!owner) return g_run.mainTimeline;
    return ElementTimeline(owner);
}

// Empties the compiled code the export will use. The compiled flag is set
// first, so the code stored with the document is never the list emptied.
void PrepareForCompile(CActionElement& action) {
    action.compiled = true;
    action.SetActionData(nullptr, 0);
}

void ResetAction(CActionElement& action) {
    action.compiledBlocks.clear();
    action.compiled = false;
}

// ---------------------------------------------------------------- paths

// Whether the path names an existing regular file (symbolic links followed)
// that is no reserved device name. Devices, FIFOs, sockets and folders are
// never handed to the library to open.
bool IsUsableFile(const std::string& path) {
    if (path.empty() || IsReservedDeviceName(path)) return false;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    return S_ISREG(info.st_mode);
}

// Copies the answer with its terminator; false when it does not fit whole,
// since a cut path would name another file.
bool CopyAnswer(const std::string& path, char* outPath, int outSize) {
    // The terminator counts: a path of 9 characters needs an outSize of at least 10. A refused
    // answer leaves the buffer untouched.
    if (!outPath || outSize <= 0 || path.size() + 1 > static_cast<std::size_t>(outSize)) return false;
    std::memcpy(outPath, path.data(), path.size());
    outPath[path.size()] = '\0';
    return true;
}

// Folds dots and double slashes by text alone, without asking the file system: /a/b/../c/./d
// becomes /a/c/d. An empty or overlong result gives back the path as it came.
std::string Canonical(const std::string& path) {
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    if (normal.empty() || normal.size() > kMaxPathLength) return path;
    return normal;
}

std::string SlashesForward(std::string text) {
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

// A dotted class name made of non-empty parts without separators or
// control characters; anything else could reach outside the search folders.
bool IsPlainClassName(std::string_view name) {
    // pkg.Item passes; .Item, Item. and pkg..Item fail, because an empty part would become an
    // empty folder or file name once dots turn into slashes.
    if (name.empty() || name.front() == '.' || name.back() == '.') return false;
    char previous = 0;
    for (char c : name) {
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
        if (c == '.' && previous == '.') return false;
        previous = c;
    }
    return true;
}

bool SameTextAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string DocumentFolder() {
    return g_run.documentPath.empty() ? std::string() : GetPathDirectory(g_run.documentPath);
}

// ---------------------------------------------------------------- table passes

bool Failed(int result) { return result > 0; }

// A negative result lists the error table too, yet does not count as a failure; only a positive
// one makes a pass return false.
void ListIfAny(int result) {
    if (result != 0) ListCompilerErrors();
}

// Routes a node's byte code into the action element its origin names.
void StoreByteCode(const CScriptOrigin& origin, const HalvixBuffer& buffer) {
    // An index out of range or a missing layer, key frame or action element leaves target null,
    // and the code is dropped without an error.
    CActionElement* target = nullptr;
    switch (origin.kind) {
    case CActionElement::kFrame: {
        CTimeline* timeline = TargetTimeline(origin.owner);
        // The indexes were recorded while CompileTimelineScripts walked the layers, so layers and
        // key frames must keep their positions until the byte code passes are done.
        if (!timeline || origin.layerIndex < 0 || origin.keyFrameIndex < 0) break;
        if (static_cast<std::size_t>(origin.layerIndex) >= timeline->layers.size()) break;
        CLayer* layer = timeline->layers[static_cast<std::size_t>(origin.layerIndex)].get();
        if (!layer || static_cast<std::size_t>(origin.keyFrameIndex) >= layer->keyFrames.size()) break;
        CKeyFrame* keyFrame = layer->keyFrames[static_cast<std::size_t>(origin.keyFrameIndex)].get();
        if (keyFrame) target = keyFrame->frameActions.get();
        break;
    }
    case CActionElement::kButton:
    case CActionElement::kClipEvent:
        // Handlers belong to the placement, not to the element, so two placements of one clip each
        // receive their own code.
        if (origin.placement) target = origin.placement->clipActions.get();
        break;
    case CActionElement::kInit: {
        CTimeline* timeline = TargetTimeline(origin.owner);
        if (timeline) target = timeline->initActions.get();
        break;
    }
    default: break;
    }
    if (target) target->SetActionData(buffer.code, static_cast<std::int32_t>(buffer.length));
}

bool HasCode(const HalvixBuffer* buffer) { return buffer && buffer->code && buffer->length > 0; }

bool ParseClasses() {
    bool ok = true;
    // Nodes already tried, so that a node the library leaves unparsed (or
    // one without a file) cannot keep the pass going for ever.
    std::set<const HalvixClassNode*> tried;
    // Each round searches from the head of the list again, so classes that join the table while
    // another is parsed are found too. The loop ends once no node is both unparsed and untried.
    for (;;) {
        HalvixClassNode* node = GetFirstClassTableNode();
        GetClassTableSize();
        while (node && (node->parseState != HALVIX_STATE_NONE || tried.count(node))) node = node->next;
        if (!node) break;
        tried.insert(node);
        if (!node->path) continue;
        auto origin = std::make_unique<CScriptOrigin>();
        origin->kind = kClassScriptKind;
        origin->path = node->path;
        origin->reserved1 = 0;
        const std::string path = node->path;
        const std::string name = node->name ? node->name : "";
        CScriptOrigin* kept = KeepOrigin(std::move(origin));
        const int result = GetAST(HALVIX_KIND_CLASS, path.c_str(), path.c_str(), name.c_str(), kept, -1);
        ListIfAny(result);
        if (Failed(result)) ok = false;
    }
    return ok;
}

// Runs after the parsing, classes before actions. Nodes that did not parse are skipped, and a
// failure does not stop the loops, so one run reports errors from several scripts.
bool BuildSymbolTables() {
    bool ok = true;
    HalvixClassNode* classNode = GetFirstClassTableNode();
    GetClassTableSize();
    for (; classNode; classNode = classNode->next) {
        if (classNode->parseState != HALVIX_STATE_DONE) continue;
        const int result = GetClassSymbolTable(classNode);
        ListIfAny(result);
        if (Failed(result)) ok = false;
    }
    HalvixActionNode* actionNode = GetFirstActionTableNode();
    GetActionTableSize();
    for (; actionNode; actionNode = actionNode->next) {
        if (actionNode->parseState != HALVIX_STATE_DONE) continue;
        const int result = GetActionSymbolTable(actionNode);
        ListIfAny(result);
        if (Failed(result)) ok = false;
    }
    return ok;
}

bool GenerateClassByteCode() {
    bool ok = true;
    // The walk goes back to the head after each request, so it does not rely on the list staying
    // unchanged during GetClassBytecode. This set keeps a node whose state remains NONE from being
    // requested for ever.
    std::set<const HalvixClassNode*> asked;
    HalvixClassNode* node = GetFirstClassTableNode();
    GetClassTableSize();
    while (node) {
        bool restart = false;
        if (node->parseState == HALVIX_STATE_DONE && node->symbolState == HALVIX_STATE_DONE &&
            node->bytecodeState == HALVIX_STATE_NONE && !asked.count(node)) {
            asked.insert(node);
            const int result = GetClassBytecode(node);
            ListIfAny(result);
            if (Failed(result)) ok = false;
            restart = true;
        }
        // The origin is not needed once the walk has handled the node: class code stays in the
        // node's own bytecode for PackageCompiledClasses. Nulling the pointer keeps the node from
        // holding a dangling one and makes later visits harmless.
        FreeOrigin(node->origin);
        node->origin = nullptr;
        if (restart) {
            node = GetFirstClassTableNode();
            GetClassTableSize();
        } else {
            node = node->next;
        }
    }
    return ok;
}

// Stores the code of an action in the same iteration that generates it, because the origin that
// says where it belongs is freed at the end of that iteration, also for nodes that failed or were
// skipped.
bool GenerateActionByteCode() {
    bool ok = true;
    HalvixActionNode* node = GetFirstActionTableNode();
    GetActionTableSize();
    for (; node; node = node->next) {
        if (node->parseState == HALVIX_STATE_DONE && node->symbolState == HALVIX_STATE_DONE &&
            node->bytecodeState == HALVIX_STATE_NONE) {
            const int result = GetActionBytecode(node);
            if (Failed(result)) {
                ok = false;
            } else if (node->bytecodeState == HALVIX_STATE_DONE && HasCode(node->bytecode)) {
                const CScriptOrigin* origin = FindOrigin(node->origin);
                if (origin && origin->kind >= CActionElement::kFrame && origin->kind <= CActionElement::kInit)
                    StoreByteCode(*origin, *node->bytecode);
            }
            ListIfAny(result);
        }
        FreeOrigin(node->origin);
        node->origin = nullptr;
    }
    return ok;
}

// Writes the text byte for byte into the file the name was reserved with.
bool WriteSourceFile(const std::string& path, const std::string& text) {
    // Without O_CREAT the first open only reuses the reserved file. If that has vanished, O_EXCL
    // creates it anew, provided nothing took the name in between; O_NOFOLLOW makes both opens fail
    // on a symbolic link.
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    std::string_view rest(text);
    while (ok && !rest.empty()) {
        // write may take only part of the text: of 10000 bytes it may accept 4096, and the next
        // round goes on with the remaining 5904. An interrupted call is repeated; zero or another
        // error fails.
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // Delayed write errors can surface at close, so its result counts as well.
    if (::close(fd) != 0) ok = false;
    return ok;
}

}  // namespace

// ---------------------------------------------------------------- compile run

void InitScriptCompiler(int options) {
    CMovie* movie = nullptr;
    std::string path;
    if (CTesselDoc* document = GetDocument()) {
        movie = document->GetMovie();
        path = document->GetPathName();
    }
    if (!movie) movie = GetDocumentMovie();
    InitScriptCompiler(options, movie, path);
}

void InitScriptCompiler(int options, CMovie* movie, const std::string& documentPath) {
    // Closing the open run first lets the library shut down while the origins still exist;
    // assigning g_run directly would free them under its tables.
    if (g_run.open) UninitScriptCompiler();
    g_run = CompileRun{};
    g_run.open = true;
    g_run.movie = movie;
    g_run.documentPath = documentPath;
    // g_run is filled before this call, so the callbacks find the movie and the document path from
    // the first moment the library may use them.
    Initialize(options, 2, 2, 7, &SceneStartFrameByName, &SceneStartFrameByIndex, nullptr, &ResolveClassFile,
               &ResolveIncludeFile);
}

void UninitScriptCompiler() {
    // The library goes first, since its nodes may still carry origin pointers; clearing g_run then
    // frees the origins that the byte code passes did not.
    Uninitialize();
    g_run = CompileRun{};
}

bool IsScriptCompilerRunning() { return g_run.open; }

bool CompileScriptFile(int actionKind, const std::string& path, const char* name, const char* className,
                       std::unique_ptr<CScriptOrigin> origin) {
    const int kind = LibraryKind(actionKind);
    if (kind < 0) return false;
    CScriptOrigin* kept = KeepOrigin(std::move(origin));
    const int result = GetAST(kind, path.c_str(), name, className, kept, -1);
    ListIfAny(result);
    return result <= 0;
}

std::vector<CompilerError> ReadCompilerErrors() {
    std::vector<CompilerError> errors;
    const unsigned count = GetErrorTableSize();
    const HalvixErrorNode* node = count ? GetFirstErrorTableNode() : nullptr;
    // The count bounds the walk, so a broken list cannot run away.
    for (unsigned i = 0; node && i < count; ++i, node = node->next) {
        errors.push_back({static_cast<int>(node->line), node->message ? node->message : ""});
    }
    return errors;
}

// Prints the whole table, one line per error in the form line12: text. Without a pane nothing is
// shown, but ReadCompilerErrors can still fetch the errors while the run is open.
void ListCompilerErrors() {
    IOutputPane* pane = GetOutputPane();
    if (pane) pane->ShowBar(1);
    for (const CompilerError& error : ReadCompilerErrors()) {
        if (pane) pane->Print(FormatText("line%d: %s", error.line, error.message.c_str()) + "\n");
    }
}

// Hands the script to the library as a file that exists only while CompileScriptFile runs; later
// passes must not count on it. Failing to create or write the file shows a message, while compile
// errors go to the pane.
bool CompileElementScript(const CActionElement& actionElement, std::unique_ptr<CScriptOrigin> origin) {
    if (!origin) return false;
    const std::string path = GetUniqueFileName(nullptr, "~as", "as");
    if (path.empty()) {
        ShowMessage(LoadStringId(kTempCreateFailedId), MessageBoxType::Error);
        return false;
    }
    if (!WriteSourceFile(path, actionElement.sourceText)) {
        ShowMessage(LoadStringId(kTempWriteFailedId), MessageBoxType::Error);
        ::unlink(path.c_str());
        return false;
    }
    origin->path = path;
    const int kind = origin->kind;
    const bool ok = CompileScriptFile(kind, path, nullptr, nullptr, std::move(origin));
    ::unlink(path.c_str());
    return ok;
}

// Only parses the scripts; their byte code arrives when CompileMovieScripts runs the later passes.
// The walk is depth first and carries on after a failure, so false means that at least one script
// failed.
bool CompileTimelineScripts(CTimeline* timeline) {
    if (!timeline) return true;
    bool ok = true;
    CElement* owner = timeline->owner;
    auto compile = [&](CActionElement& action, CElement* originOwner, int layer, int keyFrame, CPlacement* placement) {
        // A class read from an SWF keeps its byte code: its decompiled text
        // is no script the compiler takes (classes live in class files). So
        // does a script whose decompiled text plays otherwise.
        if (action.UsesStoredBlocks()) return;
        // Emptied before the compile, so a script that fails leaves no code of an earlier compile
        // behind.
        PrepareForCompile(action);
        auto origin = std::make_unique<CScriptOrigin>();
        origin->kind = action.actionKind;
        origin->owner = originOwner;
        origin->layerIndex = layer;
        origin->keyFrameIndex = keyFrame;
        origin->placement = placement;
        if (!CompileElementScript(action, std::move(origin))) ok = false;
    };
    // Init actions belong to the timeline as a whole, hence no layer or key frame: -1 stands for
    // none, and StoreByteCode does not read the indexes for this kind.
    if (timeline->initActions) compile(*timeline->initActions, owner, -1, -1, nullptr);
    for (std::size_t i = 0; i < timeline->layers.size(); ++i) {
        CLayer* layer = timeline->layers[i].get();
        if (!layer) continue;
        for (std::size_t j = 0; j < layer->keyFrames.size(); ++j) {
            CKeyFrame* keyFrame = layer->keyFrames[j].get();
            if (!keyFrame) continue;
            if (keyFrame->frameActions)
                compile(*keyFrame->frameActions, owner, static_cast<int>(i), static_cast<int>(j), nullptr);
            for (const auto& placement : keyFrame->placements) {
                CElement* element = placement ? placement->GetElement() : nullptr;
                if (!IsButton(element) && !IsMovieClip(element)) continue;
                // Clip actions are compiled for each placement, even when the element's own
                // timeline has been walked already. The origin's owner is the placed element here,
                // not the owner of the surrounding timeline.
                if (placement->clipActions)
                    compile(*placement->clipActions, element, static_cast<int>(i), static_cast<int>(j),
                            placement.get());
                // The character id serves as the visited mark. Setting it before the descent stops
                // a clip that contains itself and walks a clip placed ten times only once.
                // Elements that arrive with a nonzero id have their timelines skipped, so the ids
                // must be cleared before a compile.
                if (element->characterId == 0) {
                    element->characterId = 1;
                    CTimeline* inner = ElementTimeline(element);
                    if (inner) {
                        inner->owner = element;
                        if (!CompileTimelineScripts(inner)) ok = false;
                    }
                }
            }
        }
    }
    return ok;
}

bool CompileMovieScripts(CTimeline* mainTimeline) {
    g_run.mainTimeline = mainTimeline;
    bool ok = CompileTimelineScripts(mainTimeline);
    CSerializeContext* context = CSerializeContext::Instance();
    CLibrary* library = context ? context->GetCurrentLibrary() : nullptr;
    // Elements with a linkage kind are compiled from here, since the walk from the main timeline
    // reaches only placed ones. Their class names must enter the class table before ParseClasses,
    // which finds its work there.
    if (library) {
        for (const auto& element : library->elements) {
            if (!element || element->linkageKind == 0) continue;
            if (CTimeline* timeline = ElementTimeline(element.get())) {
                // Byte code of the timeline's frames finds its way back
                // through the owner, so the element must be it.
                timeline->owner = element.get();
                if (!CompileTimelineScripts(timeline)) ok = false;
            }
            if (!element->className.empty()) AddClassToClassTable(element->className.c_str());
        }
    }
    // The order is fixed: symbol tables need parsed nodes, and byte code is requested only for
    // nodes with both states done. A failed pass does not skip the later ones, so scripts without
    // errors can still receive code.
    if (!ParseClasses()) ok = false;
    if (!BuildSymbolTables()) ok = false;
    if (!GenerateClassByteCode()) ok = false;
    if (!GenerateActionByteCode()) ok = false;
    return ok;
}

// Wraps the code of each compiled class in a new movie clip as its init actions and names the clip
// after the class: pkg.Item becomes __Packages.pkg.Item. A class without code gives no clip.
void PackageCompiledClasses(std::vector<std::unique_ptr<CElement>>& temporaries) {
    CSerializeContext* context = CSerializeContext::Instance();
    CLibrary* library = context ? context->GetCurrentLibrary() : nullptr;
    HalvixClassNode* node = GetFirstClassTableNode();
    GetClassTableSize();
    for (; node; node = node->next) {
        if (node->bytecodeState != HALVIX_STATE_DONE || !HasCode(node->bytecode)) continue;
        auto clip = std::make_unique<CMovieClipElement>();
        auto action = std::make_unique<CActionElement>();
        action->actionKind = CActionElement::kInit;
        action->compiled = true;
        action->SetActionData(node->bytecode->code, static_cast<std::int32_t>(node->bytecode->length));
        clip->timeline->initActions = std::move(action);
        clip->linkageKind = 1;
        clip->linkageIdentifier = std::string("__Packages.") + (node->name ? node->name : "");
        // The library receives only a raw pointer. The clip is owned by temporaries, which has to
        // outlive the library's use of it; moving the unique_ptr below does not change the
        // address.
        if (library) library->AddUnowned(clip.get());
        temporaries.push_back(std::move(clip));
    }
}

// ---------------------------------------------------------------- resets

void ResetTimelineScripts(CTimeline* timeline, bool keepFrameActions) {
    // Covers the actions of this one timeline. Placed elements are not descended into, since
    // ResetCompiledScripts hands their timelines over separately.
    if (!timeline) return;
    for (const auto& layer : timeline->layers) {
        if (!layer) continue;
        for (const auto& keyFrame : layer->keyFrames) {
            if (!keyFrame) continue;
            if (!keepFrameActions && keyFrame->frameActions) ResetAction(*keyFrame->frameActions);
            for (const auto& placement : keyFrame->placements) {
                CElement* element = placement ? placement->GetElement() : nullptr;
                if ((IsButton(element) || IsMovieClip(element)) && placement->clipActions)
                    ResetAction(*placement->clipActions);
            }
        }
    }
}

void ResetCompiledScripts(CMovie* movie) {
    auto reset = [](CElement* element) {
        // For a button the second argument is true: its frame actions are kept, and only the clip
        // actions of the placements inside it are reset.
        if (IsButton(element) || IsMovieClip(element)) ResetTimelineScripts(ElementTimeline(element), IsButton(element));
    };
    if (movie) {
        for (const auto& scene : movie->scenes) {
            if (!scene) continue;
            std::vector<CElement*> used;
            scene->CollectSymbols(used);
            for (CElement* element : used) reset(element);
        }
    }
    CSerializeContext* context = CSerializeContext::Instance();
    CLibrary* library = context ? context->GetCurrentLibrary() : nullptr;
    if (!library) return;
    // An element may turn up in the scenes and in the library; a second reset finds the blocks
    // already empty and changes nothing.
    for (const auto& element : library->elements) reset(element.get());
    for (CElement* element : library->unownedElements) reset(element);
}

void ReleaseEffectTimelines(CMovie* movie) {
    if (!movie) return;
    auto release = [](CSceneBase* scene) {
        if (!scene) return;
        for (const auto& instance : scene->instances)
            if (instance) instance->ReleaseEffects();
    };
    for (const auto& scene : movie->scenes) {
        release(scene.get());
        if (scene && scene->background)
            if (CInstance* content = scene->background->GetContent()) content->ReleaseEffects();
    }
    for (const auto& scene : movie->bkScenes) release(scene.get());
}

// ---------------------------------------------------------------- syntax check

bool CheckScriptSyntax(const std::string& text, std::uint8_t actionKind, std::vector<CompilerError>* errors) {
    // Opens a run of its own and so ends one that is still open: not to be called in the middle of
    // a movie compile. Only the script's parse is done; no symbol table or byte code pass follows.
    InitScriptCompiler(3);
    CActionElement element;
    element.actionKind = actionKind;
    element.SetSource(text);
    auto origin = std::make_unique<CScriptOrigin>();
    origin->kind = actionKind;
    const bool ok = CompileElementScript(element, std::move(origin));
    // Copied before the run is closed, since the errors are read from the library's table.
    if (errors) *errors = ReadCompilerErrors();
    UninitScriptCompiler();
    return ok;
}

void OnCheckSyntax(const std::string& text, std::uint8_t actionKind, std::vector<CompilerError>* errors) {
    if (errors) errors->clear();
    if (text.empty()) return;
    // Errors of a failed compile have already gone to the pane through ListIfAny, so nothing is
    // added here.
    if (!CheckScriptSyntax(text, actionKind, errors)) return;
    // The verdict goes where the errors of a failed check go, so that both
    // outcomes are read in one place and no box interrupts the editing.
    if (IOutputPane* pane = GetOutputPane()) {
        pane->ShowBar(1);
        pane->Print(std::string(kNoErrorFoundText) + "\n");
    } else {
        ShowMessage(kNoErrorFoundText, MessageBoxType::Information);
    }
}

// Answers true when nobody can be asked: a sink without questions only shows the text, and no sink
// at all skips even that.
bool AskContinueAfterScriptErrors() {
    const std::string text = LoadStringId(kScriptErrorsQuestionId);
    IMessageSink* sink = GetMessageSink();
    if (auto* questions = dynamic_cast<IQuestionSink*>(sink))
        return questions->AskYesNo(text, MessageBoxType::Warning, true);
    if (sink) sink->ShowMessage(text, MessageBoxType::Warning);
    return true;
}

// ---------------------------------------------------------------- callbacks

int SceneStartFrameByName(const char* name) {
    if (!name || !g_run.movie) return -1;
    const CScene* scene = g_run.movie->FindScene(name);
    return scene ? g_run.movie->GetSceneStartFrame(scene) : -1;
}

int SceneStartFrameByIndex(int index) {
    if (!g_run.movie || index < 0 || static_cast<std::size_t>(index) >= g_run.movie->scenes.size()) return -1;
    // Adds the lengths of the scenes before the index: with scenes of 10, 20 and 5 frames, index 2
    // gives 30 and index 0 gives 0.
    std::int32_t start = 0;
    for (int i = 0; i < index; ++i) start += g_run.movie->scenes[static_cast<std::size_t>(i)]->GetFrameCount(false);
    return start;
}

int ResolveClassFile(const char* className, char* outPath, int outSize) {
    if (!className || !IsPlainClassName(className)) return -1;
    std::string relative = className;
    for (char& c : relative)
        if (c == '.') c = '/';
    std::vector<std::string> folders;
    // The order of the list is the search order, and the first folder holding the file wins: the
    // program's Classes, then the movie's class path, then Component/AS.
    folders.push_back(GetProgramDataPath("Classes"));
    if (g_run.movie)
        for (const std::string& entry : g_run.movie->classPath) folders.push_back(entry);
    folders.push_back(GetProgramDataPath("Component/AS"));
    const std::string documentFolder = DocumentFolder();
    for (std::string entry : folders) {
        if (entry.empty()) continue;
        // An entry written as "\lib" means the folder lib beside the document.
        if (entry.front() == '\\') entry.insert(entry.begin(), '.');
        // \lib has now become ./lib, which does not start with a slash and so takes the document
        // branch below: with the document in /work, class pkg.Item gives /work/lib/pkg/Item.as.
        entry = SlashesForward(entry);
        std::string candidate;
        if (entry.front() == '/') {
            candidate = entry + "/" + relative + ".as";
        } else {
            if (documentFolder.empty()) continue;
            candidate = Canonical(documentFolder + "/" + entry + "/" + relative + ".as");
        }
        if (IsUsableFile(candidate) && CopyAnswer(candidate, outPath, outSize)) return 0;
    }
    return -1;
}

int ResolveIncludeFile(const char* path, const char* includingFile, char* outPath, int outSize) {
    if (!path || !*path) return -1;
    const std::string wanted = SlashesForward(path);
    if (wanted.front() == '/') return IsUsableFile(wanted) && CopyAnswer(wanted, outPath, outSize) ? 0 : -1;
    // A relative path starts from the including file's folder; the document's folder is used only
    // when no including file is given.
    const std::string base = includingFile ? GetPathDirectory(includingFile) : DocumentFolder();
    if (!base.empty()) {
        const std::string candidate = Canonical(base + "/" + wanted);
        if (IsUsableFile(candidate) && CopyAnswer(candidate, outPath, outSize)) return 0;
    }
    if (g_run.movie) {
        const std::string documentFolder = DocumentFolder();
        // Here an entry is tried as a file, not as a folder: src/util.as answers a request for
        // Util.as. Only the entry's file name is compared, so a request with a folder part finds
        // no match.
        for (const std::string& raw : g_run.movie->classPath) {
            std::string entry = SlashesForward(raw);
            if (entry.empty()) continue;
            // A relative entry is taken beside the document, never from the
            // process's working folder.
            if (entry.front() != '/') {
                if (documentFolder.empty()) continue;
                entry = Canonical(documentFolder + "/" + entry);
            }
            if (SameTextAsciiNoCase(GetFileNamePart(entry), wanted) && IsUsableFile(entry) &&
                CopyAnswer(entry, outPath, outSize))
                return 0;
        }
    }
    return -1;
}
