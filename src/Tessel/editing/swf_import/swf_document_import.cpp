/*
 * Brings a whole SWF file or a vector drawing into the document. ImportSwf asks for the method and
 * starts the whole-clip import or the parts browser; a drawing is converted to a temporary SWF and
 * then takes the same reader and importer. Both imports end pending stage edits, do the slow work
 * under a progress window in a separate library, and then hand the result to a single command.
 * Elements pass from that library to the commands as raw pointers, so after a cancel they must be
 * freed here, in the scope of the library they were made in.
 */
#include "Tessel/editing/swf_import/swf_document_import.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <vector>

#include "Tessel/core/signals/stand_ins.h"
#include "Tessel/editing/commands/document_edit.h"
#include "Tessel/editing/commands/edit_windows.h"
#include "Tessel/editing/commands/element_commands.h"
#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editing/swf_import/swf_importer.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/text/rich_text.h"
#include "Tessel/editor/text/text_editor.h"
#include "Tessel/export/progress_dialog.h"
#include "Tessel/import/vector/vector_frame.h"
#include "Tessel/model/commands/command.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/swf/reader/swf_reader.h"
#include "platform/files.h"
#include "platform/string_table.h"
#include "platform/text.h"

namespace {

constexpr unsigned kStringImport = 213;
constexpr unsigned kStringNotFlashMovie = 216;
constexpr unsigned kStringImportFailed = 219;
constexpr unsigned kStringImportFileFailed = 221;
constexpr unsigned kStringNotInExplorer = 323;
// Composite command of a whole-SWF import.
constexpr std::int32_t kImportSwfCommand = 212;

ISwfImportQuestion* g_question = nullptr;
ISwfPartsBrowser* g_partsBrowser = nullptr;
IVectorConverter* g_vectorConverter = nullptr;
// These constants exist for their initialisers, which hand over a probe that is true while the
// hook is unset. The hook pointers are constant-initialised, so the probes find them null even
// during static initialisation.
[[maybe_unused]] const bool g_questionRegistered =
    RegisterInstallable("SetSwfImportQuestion", [] { return g_question == nullptr; });
[[maybe_unused]] const bool g_partsBrowserRegistered =
    RegisterInstallable("SetSwfPartsBrowser", [] { return g_partsBrowser == nullptr; });
[[maybe_unused]] const bool g_vectorConverterRegistered =
    RegisterInstallable("SetVectorConverter", [] { return g_vectorConverter == nullptr; });

// Every insertion first ends what the user was doing on the stage.
void EndPendingEdits() {
    IEditWindows& windows = GetEditWindows();
    windows.CommitFocusedEdit();
    windows.DeactivateTool();
}

// Without editor state the command is not executed: it is destroyed with the parameter, and false
// comes back.
bool Run(std::unique_ptr<CCommand> command) {
    CStageEditor& editor = GetStageEditor();
    return editor.HasState() && editor.GetCommandManager().Execute(std::move(command));
}

// The incoming values are overwritten with the view centre, which is then converted in place.
void ViewCentreToStage(std::int32_t& x, std::int32_t& y) {
    GetViewCentre(x, y);
    ViewPointToStage(x, y);
}

// Moves every state of every placement of the timeline by (dx, dy).
void MoveTimelineContent(CTimeline& timeline, std::int32_t dx, std::int32_t dy) {
    // A state shared by ten frames comes back from GetFrame ten times; without this set it would
    // move by ten times dx.
    std::set<CPlacementFrame*> moved;
    for (const auto& layer : timeline.layers)
        for (const auto& keyFrame : layer->keyFrames)
            for (const auto& placement : keyFrame->placements)
                for (int i = 0; i < placement->GetFrameCount(); ++i) {
                    CPlacementFrame* state = placement->GetFrame(i);
                    // Shared states are one object for many frames.
                    if (!state || !moved.insert(state).second) continue;
                    state->matrix.translateX += dx;
                    state->matrix.translateY += dy;
                }
}

// The elements of the library, taken out of it for the document.
std::vector<CElement*> TakeElements(CLibrary& library) {
    std::vector<CElement*> taken;
    // The room is reserved first so that push_back need not allocate after release(), when a
    // failed allocation would lose the element.
    taken.reserve(library.elements.size());
    for (auto& element : library.elements)
        if (element) taken.push_back(element.release());
    // The slots are null by now; clearing them leaves a library that can be destroyed without
    // touching the elements.
    library.elements.clear();
    return taken;
}

std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string LowerExtension(const std::string& path) {
    // The point stays part of the result: "Art.SVG" gives ".svg", the form InsertVectorFile
    // compares with.
    return AsciiLower(std::filesystem::path(path).extension().string());
}

// Parses and imports the file; the message id of the failure otherwise.
unsigned ImportSwfFile(const std::string& path, CSwfReader& reader, CImportedSwf& out) {
    if (!reader.ParseFile(path.c_str())) return kStringNotFlashMovie;
    if (!ImportParsedSwf(reader, out)) return kStringImportFailed;
    // For a drawing the texts are laid out here, within the worker's step; ImportSwfAsMovieClip
    // calls ImportParsedSwf directly and lays them out in its own loop.
    for (const auto& element : out.library->elements) LayOutImportedText(element.get());
    return 0;
}

// Frees what an import made that the document did not take, in the
// library's scope as its elements were made.
void DiscardImported(CImportedSwf& imported) {
    // ImportParsedSwf fills clip and library together, so a null library here means that no import
    // was delivered.
    if (!imported.library) return;
    CContextLibraryScope scope(imported.library.get());
    imported.clip.reset();
    imported.library.reset();
}

// Message 216 for the file, followed by the reader's reason.
void ShowNotFlashMovie(const std::string& path, const CSwfReadError& error) {
    std::string text = FormatStringId(kStringNotFlashMovie, path.c_str());
    if (!error.message.empty()) {
        std::string reason = error.message;
        // The reason becomes a sentence, "bad header" ending as "Bad header."; the cast is needed
        // because toupper is undefined for negative char values.
        reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0])));
        text += "\r\n" + reason + ".";
    }
    ShowMessage(text, MessageBoxType::Warning);
}

}  // namespace

CImportedSwf::CImportedSwf() = default;
CImportedSwf::~CImportedSwf() {
    // The clip's timeline places library elements: it goes first.
    clip.reset();
    library.reset();
}
CImportedSwf::CImportedSwf(CImportedSwf&&) noexcept = default;
CImportedSwf& CImportedSwf::operator=(CImportedSwf&&) noexcept = default;

void SetSwfImportQuestion(ISwfImportQuestion* question) { g_question = question; }
ISwfImportQuestion* GetSwfImportQuestion() { return g_question; }
void SetSwfPartsBrowser(ISwfPartsBrowser* browser) { g_partsBrowser = browser; }
void SetVectorConverter(IVectorConverter* converter) { g_vectorConverter = converter; }

// Anything but rich text, null included, is passed over, so callers can hand in a library's
// elements unsorted.
void LayOutImportedText(CElement* element) {
    auto* text = dynamic_cast<CRichTextElement*>(element);
    if (!text) return;
    text->EnsureParagraphs();
    CMeasuringTextHost host;
    // With any textKind but 2 the last argument is false, whatever editText says.
    LayOutAndBuildGlyphRuns(*text, host, text->textKind == 2 && text->editText.IsWordWrap());
    UpdateElementBounds(text);
}

// Builds clip and library in locals and moves them to the caller only on success, so a failed
// import leaves `out` as it was.
bool ImportParsedSwf(CSwfReader& reader, CImportedSwf& out) {
    auto library = std::make_unique<CLibrary>();
    InstallLibraryHooks(library.get());
    auto clip = std::make_unique<CMovieClipElement>();
    bool imported = false;
    {
        CContextLibraryScope scope(library.get());
        // The importer lives in this inner block so that it is gone, and the scope closed, before
        // the clip and library are handed over or freed.
        CSwfImporter importer(&reader, library.get());
        imported = importer.Import(reader.GetRoot(), clip.get());
    }
    if (!imported) {
        // A stopped import leaves nothing: the clip and every element made.
        clip.reset();
        CContextLibraryScope scope(library.get());
        library.reset();
        return false;
    }
    out.clip = std::move(clip);
    out.library = std::move(library);
    return true;
}

bool ImportSwf(const std::string& path) {
    std::error_code error;
    // The error_code overload answers false on a file system error instead of throwing, so such a
    // path ends here without a message.
    if (path.empty() || !std::filesystem::exists(path, error)) return false;
    // With no question installed the import counts as cancelled.
    const SwfImportMethod method = g_question ? g_question->AskImportMethod(path) : SwfImportMethod::kCancel;
    if (method == SwfImportMethod::kCancel) return false;
    if (method == SwfImportMethod::kWholeClip) return ImportSwfAsMovieClip(path);
    const SwfPartsShown shown = g_partsBrowser ? g_partsBrowser->ShowSwfParts(path) : SwfPartsShown::kNoItem;
    // True here means that the browser showed the parts, not that anything has entered the
    // document.
    if (shown == SwfPartsShown::kShown) return true;
    if (shown == SwfPartsShown::kNotParsed) return false;
    // What is left is kEmpty or a file without an item in the browser, which is also the result
    // when no browser is installed.
    ShowMessage(FormatStringId(kStringNotInExplorer, path.c_str()) +
                    (shown == SwfPartsShown::kEmpty
                         ? "\r\nThe movie holds no shapes, buttons, movie clips, images or sounds to import."
                         : "\r\nThe resource panel has no folder that holds the file."),
                MessageBoxType::Warning);
    return false;
}

bool ImportSwfAsMovieClip(const std::string& path) {
    EndPendingEdits();
    // Read and imported on a worker: the reader and the importer work in a
    // library of their own, which the document takes at the end.
    CSwfReader reader;
    CImportedSwf imported;
    int parsed = 0;
    bool truncated = false, complete = false;
    // The lambda reports through the locals it captures by reference, and they are read only after
    // RunWithProgress returns. The reader's own cancel flag is passed along, so one flag stops the
    // window's work and the parsing.
    const bool finished = RunWithProgress(nullptr, LoadStringId(kStringImport), "Reading the movie...", reader.cancel,
                                          [&] {
                                              parsed = reader.ParseFile(path.c_str());
                                              truncated = parsed && !reader.GetTruncation().message.empty();
                                              // Leaving early keeps `complete` false; the checks
                                              // below tell the causes apart.
                                              if (!parsed || truncated || reader.cancel.load()) return;
                                              complete = ImportParsedSwf(reader, imported);
                                          });
    // Cancelling is tested first: a stopped run may leave `parsed` or `complete` at 0, which would
    // otherwise be reported as a bad file.
    if (!finished) {
        DiscardImported(imported);
        return false;
    }
    if (!parsed) {
        ShowNotFlashMovie(path, reader.GetError());
        return false;
    }
    // A movie cut short would come in as whatever its first frames hold:
    // the file is refused instead, with the reason.
    if (truncated) {
        ShowNotFlashMovie(path, reader.GetTruncation());
        return false;
    }
    if (!complete) {
        ShowMessage(LoadStringId(kStringImportFailed), MessageBoxType::Error);
        return false;
    }
    // From here the clip and elements are raw pointers on their way to the commands; the emptied
    // library can go without freeing them.
    CMovieClipElement* clip = imported.clip.release();
    const std::vector<CElement*> elements = TakeElements(*imported.library);
    imported.library.reset();

    // Held until the function returns, so it also covers the execution of the composite.
    CUpdateLock lock;
    auto composite = std::make_unique<CCompositeCommand>(kImportSwfCommand);
    BuildElementOutline(nullptr, clip);
    clip->name = FileNameOf(path);
    clip->Register();
    composite->AppendCommand(std::make_unique<CAddSymbolCommand>(clip));
    for (CElement* element : elements) {
        LayOutImportedText(element);
        element->Register();
        composite->AppendCommand(std::make_unique<CAddSymbolCommand>(element));
    }
    // The clip's content is centred on its origin.
    UpdateElementBounds(clip);
    // Read only after the loop above, because laying out a text updates the bounds of an element
    // the clip may place.
    const CElementRect bounds = clip->bounds;
    // Bounds from 100 to 300 have their middle at 200, so the content moves by -200 and then spans
    // -100 to 100.
    MoveTimelineContent(*clip->timeline, -((bounds.left + bounds.right) / 2), -((bounds.top + bounds.bottom) / 2));
    // The move has outdated the stored bounds, so they are computed again before the clip is
    // placed.
    UpdateElementBounds(clip);
    // Without a current scene the symbols are still added, only no instance is.
    if (CSceneBase* scene = GetCurrentScene()) {
        std::int32_t x = 0, y = 0;
        ViewCentreToStage(x, y);
        CMatrix matrix;
        matrix.translateX = x;
        matrix.translateY = y;
        // Appended after the symbol commands, since it refers to the clip they add. With the
        // content centred on the origin, this translation puts its middle at the view centre.
        composite->AppendCommand(std::make_unique<CAddInstanceCommand>(scene, clip, matrix, CCxform(), -1, true));
    }
    return Run(std::move(composite));
}

bool InsertVectorFile(const std::string& path, std::int32_t x, std::int32_t y) {
    EndPendingEdits();
    // One message names the file and says why; nothing is added.
    auto fail = [&path](const std::string& reason) {
        std::string text = FormatStringId(kStringImportFileFailed, path.c_str());
        if (!reason.empty()) text += "\n" + reason;
        ShowMessage(text, MessageBoxType::Warning);
        return false;
    };
    const std::string extension = LowerExtension(path);
    static const std::set<std::string> kVectorExtensions{".wmf", ".emf", ".svg", ".ai"};
    if (!kVectorExtensions.count(extension))
        return fail("Only WMF, EMF, SVG and Illustrator drawings can be inserted.");
    if (!g_vectorConverter) return fail("No drawing converter is installed.");
    const std::string temporary = GetUniqueFileName(nullptr, "~vector", "swf");
    if (temporary.empty()) return fail("The temporary movie cannot be created.");
    // Deletes the temporary file on each way out, early returns included. It is declared before
    // the reader and so destroyed after it, and it refers to `temporary`, which must outlive it.
    struct CRemoveTemporary {
        const std::string& path;
        ~CRemoveTemporary() { std::remove(path.c_str()); }
    } removeTemporary{temporary};

    // Converted, read back, imported and made into the one element the
    // document takes, on a worker, in a library of the import's own; the
    // document takes the element at the end, here.
    const std::string name = FileNameOf(path);
    CSwfReader reader;
    // Built on the reader's cancel flag, so one Cancel reaches the converter, the reader and the
    // merging of shapes.
    const CConversionStop stop(&reader.cancel);
    CImportedSwf imported;
    std::vector<CElement*> elements;
    std::unique_ptr<CElement> drawing;
    std::string reason;
    // A negative value means failure, so an outcome that was never set counts as one.
    int converted = -1;
    unsigned failure = 0;
    const bool finished =
        RunWithProgress(nullptr, LoadStringId(kStringImport), "Converting the drawing...", reader.cancel, [&] {
            converted = g_vectorConverter->Convert(extension, path, temporary, kVectorConvertFlags, reason, &stop);
            if (converted < 0 || stop.Requested()) return;
            failure = ImportSwfFile(temporary, reader, imported);
            if (failure != 0 || stop.Requested()) return;
            CContextLibraryScope scope(imported.library.get());
            // The clip's timeline becomes the drawing's, detached from its former owner. The clip
            // gets an empty one in exchange, so it still has a timeline when it is destroyed.
            std::unique_ptr<CTimeline> timeline = std::move(imported.clip->timeline);
            imported.clip->timeline = std::make_unique<CTimeline>();
            timeline->owner = nullptr;
            timeline->flags |= CTimeline::kGroupTimeline;
            // Taken out of the library so that the merge can work on the list; from here until the
            // command takes them, the elements have no owner that frees them.
            elements = TakeElements(*imported.library);
            try {
                drawing = CombineVectorDrawing(elements, std::move(timeline), name, &stop);
            } catch (const CXMFException& e) {
                // Cancelled while the shapes were merged: the elements left
                // go below, as after any Cancel.
                if (e.GetCode() != XmfError::Stopped) throw;
            }
        });
    if (!finished) {
        {
            // The elements may have left the library already, so DiscardImported would miss them.
            // They are deleted by hand while the library still exists to serve as their scope.
            CContextLibraryScope scope(imported.library.get());
            // The drawing places the elements: it goes first.
            DeleteElement(drawing.release());
            for (CElement* element : elements) DeleteElement(element);
        }
        DiscardImported(imported);
        return false;
    }
    // Tested before `failure`, which is still 0 when the conversion itself failed.
    if (converted < 0) return fail(reason);
    if (failure != 0) return fail("The converted drawing cannot be read back.");
    // TakeElements has emptied it, so the elements now in the list are not affected.
    imported.library.reset();

    std::unique_ptr<CInsertVectorCommand> command;
    CStageEditor& editor = GetStageEditor();
    if (editor.HasState()) {
        // The point arrives in view coordinates and is converted in place, which is done only when
        // there is editor state.
        ViewPointToStage(x, y);
        command = std::make_unique<CInsertVectorCommand>(std::move(elements), std::move(drawing), x, y);
    } else {
        command = std::make_unique<CInsertVectorCommand>(std::move(elements), std::move(drawing), false);
    }
    Run(std::move(command));
    // What came in otherwise than the drawing shows, named for the user.
    if (!reason.empty()) ShowMessage(FileNameOf(path) + "\n" + reason, MessageBoxType::Information);
    return true;
}
