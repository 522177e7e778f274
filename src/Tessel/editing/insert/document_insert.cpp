/*
 * Brings files into the document as library symbols and, where a scene is current, as instances on
 * it. The extension selects a routine, which loads the file, builds outlines and bounds, and
 * collects commands in one composite that Run or RunInsertion hands to the command manager as a
 * single step. New elements are released into the commands while raw pointers go on to the later
 * ones, so a symbol is appended before the instance that shows it. Replacing the selected instance
 * and starting from a template follow at the end.
 */
#include "Tessel/editing/insert/document_insert.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "Tessel/editing/commands/document_edit.h"
#include "Tessel/editing/commands/edit_windows.h"
#include "Tessel/editing/commands/effect_commands.h"
#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editing/commands/scene_commands.h"
#include "Tessel/editing/effects/automation.h"
#include "Tessel/editing/insert/insert_windows.h"
#include "Tessel/editing/swf_import/swf_document_import.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/effects/element_file.h"
#include "Tessel/export/progress_dialog.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/model/elements/video_element.h"
#include "Tessel/model/insert/banner_archive.h"
#include "Tessel/model/insert/gif_reader.h"
#include "Tessel/script/commands/copy_instance_properties_command.h"
#include "Tessel/swf/reader/bitmap_decoding.h"
#include "Vidrel/vidrel.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "platform/text.h"

namespace {

constexpr unsigned kStringImport = 213;
constexpr unsigned kStringImportFilter = 214;
constexpr unsigned kStringUnknownFormat = 215;
constexpr unsigned kStringImportFileFailed = 219;
constexpr unsigned kStringImportPathFailed = 221;
constexpr unsigned kStringInsertImage = 222;
constexpr unsigned kStringImageFilter = 223;
constexpr unsigned kStringInsertVideo = 429;
constexpr unsigned kStringVideoFilter = 430;
constexpr unsigned kStringLibraryFileFailed = 461;

// Composite command types of the insertions.
constexpr std::int32_t kImageInsertion = 167;
constexpr std::int32_t kSoundInsertion = 189;
constexpr std::int32_t kComponentInsertion = 130;
constexpr std::int32_t kReplacement = 210;
constexpr std::int32_t kClipInsertion = 212;

constexpr int kCommandImport = 273;
constexpr int kCommandInsertSound = 33246;
constexpr int kCommandInsertImage = 33337;
constexpr int kCommandInsertVideo = 33407;
constexpr int kCommandNewFromTemplate = 33221;

// Pending edits end, the stage tool lets go and the wait cursor shows while
// an insertion works.
class CInsertionScope {
public:
    // Scopes may nest: InsertGif holds one while InsertAnimatedGif opens another, so the wait
    // cursor calls come in nested pairs.
    CInsertionScope() {
        IEditWindows& windows = GetEditWindows();
        windows.CommitFocusedEdit();
        windows.DeactivateTool();
        GetInsertWindows().BeginWaitCursor();
    }
    ~CInsertionScope() { GetInsertWindows().EndWaitCursor(); }
    CInsertionScope(const CInsertionScope&) = delete;
    CInsertionScope& operator=(const CInsertionScope&) = delete;
};

// Null while the stage editor has no state; Run and RunInsertion then report failure.
CCommandManager* Manager() {
    CStageEditor& editor = GetStageEditor();
    return editor.HasState() ? &editor.GetCommandManager() : nullptr;
}

// Takes ownership: when there is no manager, the command is destroyed on return with whatever it
// holds.
bool Run(std::unique_ptr<CCommand> command) {
    CCommandManager* manager = Manager();
    return manager && manager->Execute(std::move(command));
}

// Runs the composite; a background insertion then goes behind everything
// (the new instance is the selection), in the same step.
bool RunInsertion(std::unique_ptr<CCompositeCommand> composite, bool sendToBack) {
    // Tested before the composite is executed below, because Run would notice a missing manager
    // only after the children had taken effect.
    if (!Manager()) return false;
    if (sendToBack) {
        CUpdateLock lock;
        // The insertion has to run before the next command can be built: CSendBackwardCommand is
        // made from the selection, which is the new instance only from here on.
        if (!composite->Execute()) return false;
        CStageEditor& editor = GetStageEditor();
        if (!editor.GetSelection().IsEmpty())
            composite->AddCommand(std::make_unique<CSendBackwardCommand>(editor.GetSelection(), true));
    }
    return Run(std::move(composite));
}

void ShowWarning(unsigned id) { ShowMessage(LoadStringId(id), MessageBoxType::Warning); }
void ShowPathWarning(unsigned id, const std::string& path) {
    ShowMessage(FormatStringId(id, path), MessageBoxType::Warning);
}

CMatrix Translation(std::int32_t x, std::int32_t y) {
    CMatrix matrix;
    matrix.translateX = x;
    matrix.translateY = y;
    return matrix;
}

// The stage centre, where a background goes.
CMatrix StageCentre() {
    // Movie sizes are in pixels and stage positions in twentieths of a pixel, so a movie of 550 by
    // 400 has its centre at 5500, 4000. Without a movie the default matrix is used.
    const CMovie* movie = GetDocumentMovie();
    return movie ? Translation(movie->width * 20 / 2, movie->height * 20 / 2) : CMatrix();
}

// Converts GIF delays and sound durations to frames; 12 frames a second apply when there is no
// movie.
float FrameRate() {
    const CMovie* movie = GetDocumentMovie();
    return movie ? movie->frameRate : 12.0f;
}

// "Symbol <n>" from the library that new elements belong to.
void MakeUniqueName(std::string& out) {
    // Leaves the name as it was when there is no context or no current library.
    CSerializeContext* context = CSerializeContext::Instance();
    if (context && context->GetCurrentLibrary()) context->GetCurrentLibrary()->MakeUniqueName(out, true);
}

// Cuts at the last dot: "a.b.gif" gives "a.b", and a name without a dot comes back whole.
std::string WithoutExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Asks the import-image question when the profile says so; false on Cancel.
bool AskImageKind(bool& background, bool& tiled) {
    // Both flags are cleared first, so with the question switched off the image goes in as a plain
    // one, neither background nor tiled.
    background = tiled = false;
    // The default of 1 asks the question as long as the profile has no entry.
    if (GetAppProfile().GetProfileInt("Tips\\Import Image", "Show", 1) != 0 &&
        !GetEditWindows().AskImportImage(background, tiled))
        return false;
    // Tiling counts for backgrounds only; a tiled answer without background is dropped.
    tiled = tiled && background;
    return true;
}

// Moves every state of every placement of the timeline by (dx, dy); a state
// shared by several frames moves once.
void MoveTimelineContent(CTimeline& timeline, std::int32_t dx, std::int32_t dy) {
    std::set<CPlacementFrame*> moved;
    for (const auto& layer : timeline.layers)
        for (const auto& key : layer->keyFrames)
            for (const auto& placement : key->placements)
                for (int i = 0; i < placement->GetFrameCount(); ++i) {
                    CPlacementFrame* state = placement->GetFrame(i);
                    // The insertion into the set fails for a state that was met before. Without
                    // it, a state shared by three frames would move by three times the distance.
                    if (!state || !moved.insert(state).second) continue;
                    state->matrix.translateX += dx;
                    state->matrix.translateY += dy;
                }
}

// The frame's picture as a PNG file in the temporary folder; empty when it
// cannot be written.
std::string WriteTemporaryPng(const std::vector<std::uint8_t>& rgba, int width, int height) {
    // On success the caller owns the file and has to delete it after reading it.
    ByteVector png;
    if (!EncodePngRgba(png, rgba.data(), rgba.size(), width, height)) return {};
    const std::string path = GetUniqueFileName(nullptr, "~giftmp", "png");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file && std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // Closing may write the last buffered bytes, so its failure counts as a failed write.
    if (file && std::fclose(file) != 0) written = false;
    if (!written) {
        // A partial file is deleted here, since the caller gets an empty path and could not do it.
        std::remove(path.c_str());
        return {};
    }
    return path;
}

// The sound of a scene sound takes its frames from its duration.
std::int32_t SoundFrames(const CSoundElement& sound) {
    // At 12 frames a second, 2.5 seconds give 30 frames; a sound of 0.05 seconds would give 0.6
    // and is raised to 1.
    return static_cast<std::int32_t>(std::max(1.0, sound.GetDuration() * FrameRate()));
}

// A scene sound for the element after the current scene's last one, and the
// symbol, as one command.
bool AddSceneSound(CSoundElement* sound) {
    CSceneBase* scene = GetCurrentScene();
    // Returns before a command holds the sound, so a caller with a new element has to make sure of
    // the scene first.
    if (!scene) return false;
    auto sceneSound = std::make_unique<CSceneSound>();
    sceneSound->name = sound->name;
    sceneSound->soundInfo->sound = sound;
    sceneSound->soundInfo->useSound = CSoundInfo::kEventSound;
    if (!scene->sounds.empty()) {
        const CSceneSound& last = *scene->sounds.back();
        // A negative frame count means that the scene sound has none of its own; the length is
        // then worked out from the duration of its sound element. The type code is tested first
        // because the cast below does not check it.
        std::int32_t length = last.frameCount;
        if (length < 0 && last.soundInfo && last.soundInfo->sound &&
            last.soundInfo->sound->typeCode == ElementType::kSound)
            length = SoundFrames(*static_cast<const CSoundElement*>(last.soundInfo->sound));
        // A last sound from frame 10 with 24 frames puts the new one at 34. A length that is still
        // negative counts as 0, so both then start on the same frame.
        sceneSound->startFrame = last.startFrame + std::max(length, 0);
    }
    sceneSound->frameCount = SoundFrames(*sound);
    auto composite = std::make_unique<CCompositeCommand>(kSoundInsertion);
    // The symbol is added before the scene sound that refers to it.
    composite->AppendCommand(std::make_unique<CAddSymbolCommand>(sound));
    composite->AppendCommand(std::make_unique<CAddSceneSoundCommand>(std::move(sceneSound)));
    return Run(std::move(composite));
}

// ------------------------------------------------------------ video read

struct VideoReadState {
    // The state is passed to the progress callback as an untyped pointer. It owns neither the
    // dialog nor the flag; both belong to ReadVideoWithProgress, which outlasts the worker.
    CDlgProgress* dialog = nullptr;
    std::atomic<bool>* cancel = nullptr;
    // No percentage equals -1, so the first report of a read is shown even when it is 0.
    int lastPercent = -1;
};

// Runs on the worker thread during ReadFlvFile. Stage 0 resets the display, stage 1 reports bytes
// done and stage 2 ends it. The result is 0 once the cancel flag is set and 1 until then.
int FlvReadProgress(int stage, unsigned doneLow, unsigned doneHigh, unsigned totalLow, unsigned totalHigh,
                    void* data) {
    auto* state = static_cast<VideoReadState*>(data);
    switch (stage) {
    case 0:
        state->dialog->SetPercent(0);
        state->lastPercent = -1;
        break;
    case 1: {
        // The byte counts arrive as two 32-bit halves: a high part of 1 and a low part of 0 mean
        // 4294967296 bytes.
        const std::uint64_t done = (std::uint64_t(doneHigh) << 32) | doneLow;
        const std::uint64_t total = (std::uint64_t(totalHigh) << 32) | totalLow;
        // An unknown total of 0 shows 0 percent instead of dividing by it, and a count beyond the
        // total stays at 100.
        const int percent = total ? static_cast<int>(std::min<std::uint64_t>(done * 100 / total, 100)) : 0;
        // The reader may report far more often than the percentage changes; the dialog is told
        // only of changes.
        if (percent != state->lastPercent) {
            state->dialog->SetPercent(percent);
            state->lastPercent = percent;
        }
        break;
    }
    case 2:
        state->dialog->SetPercent(100);
        // Once the reading is over, the dialog no longer needs a flag to set.
        state->dialog->SetCancelFlag(nullptr);
        break;
    default: break;
    }
    return state->cancel->load() ? 0 : 1;
}

// Reads the FLV file into the element on a worker while the progress window
// runs; true when the read completed, cancelled tells whether the user
// stopped it.
bool ReadVideoWithProgress(const std::string& flvPath, CVideoElement& video, bool& cancelled) {
    // Atomic because it is shared between the thread that runs the dialog and the worker that
    // polls it.
    std::atomic<bool> cancel{false};
    std::unique_ptr<CDlgProgress> dialog =
        CreateProgressDialog(GetInsertWindows().GetDialogParent(), LoadStringId(kStringImport), "Reading the video...");
    VideoReadState state{dialog.get(), &cancel, -1};
    // The worker refers to the locals of this function, so it has to be joined before they go out
    // of scope.
    std::thread worker([&] {
        // The thread starts before RunModal is called, so the worker waits until the dialog can be
        // used.
        dialog->WaitReady();
        dialog->SetCancelFlag(&cancel);
        const bool read = ReadFlvFile(flvPath.c_str(), &video, FlvReadProgress, &state, nullptr);
        // Detached before the dialog is told to end, because the flag does not outlive this call.
        dialog->SetCancelFlag(nullptr);
        // This ends RunModal on the calling thread and gives it its result.
        dialog->PostEndDialog(read ? CDlgProgress::kCompleted : CDlgProgress::kStopped);
    });
    const int result = dialog->RunModal();
    worker.join();
    cancelled = cancel.load();
    // Cancelling just as the last bytes are read can leave a completed result with the flag set;
    // that counts as cancelled.
    return result == CDlgProgress::kCompleted && !cancelled;
}

// Reads a library file into a new instance with the elements it brings,
// named and added to the composite.
std::unique_ptr<CInstance> LoadLibraryInstance(const std::string& path, CCompositeCommand& composite) {
    // On failure null is returned before a command is appended, so the composite is unchanged.
    auto instance = std::make_unique<CInstance>();
    std::vector<std::unique_ptr<CElement>> created;
    // A file that loads but leaves the instance without an element is a failure too, as the
    // callers use the element without testing it.
    if (FAILED(LoadInstanceFromFile(*instance, path, created)) || !instance->element) return nullptr;
    for (auto& element : created) {
        // Names stored in the file are kept; only unnamed elements get a generated one.
        if (element->name.empty()) MakeUniqueName(element->name);
        EnsureElementOutline(element.get());
        // The command takes the element over, while the instance goes on pointing to it.
        composite.AppendCommand(std::make_unique<CAddSymbolCommand>(element.release()));
    }
    // Taken after the outlines are made, because InsertLibraryFile centres the instance by these
    // bounds.
    UpdateElementBounds(instance->element);
    return instance;
}

// The image that the last insertion made was read from a temporary file:
// it takes the name of the file the user chose.
void NameInsertedImage(const std::string& name) {
    CCommandManager* manager = Manager();
    // When current and end are the same there is no executed step to look into.
    if (!manager || manager->GetCurrent() == manager->GetEnd()) return;
    const auto* composite = dynamic_cast<const CCompositeCommand*>(manager->GetCurrent()->get());
    if (!composite) return;
    // The first added symbol that is an image is the inserted one. Its name is set directly and
    // not through a command, so renaming makes no undo step of its own.
    for (const auto& child : composite->GetChildren())
        if (const auto* add = dynamic_cast<const CAddSymbolCommand*>(child.get()))
            if (CElement* element = add->GetElement(); element && element->typeCode == ElementType::kImage) {
                element->name = name;
                return;
            }
}

// False for GIF files, which have a routine of their own; replacing a selection therefore does not
// accept them.
bool IsImageExtension(const std::string& extension) {
    return GetImportRoutine(extension) == ImportRoutine::kImage;
}

bool IsLibraryExtension(const std::string& extension) {
    const ImportRoutine routine = GetImportRoutine(extension);
    return routine == ImportRoutine::kShapeFile || routine == ImportRoutine::kLibraryFile;
}

}  // namespace

// ------------------------------------------------------------ dispatch

std::string GetFileExtension(const std::string& path) {
    // The folders are cut off first, so that a dot in a folder name is not taken for an extension:
    // "a.b/readme" gives an empty string. The result keeps its dot and its case, so "photo.PNG"
    // gives ".PNG".
    const std::string name = GetFileNamePart(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Expects the extension with its dot and ignores the case of ASCII letters. An empty or unlisted
// one gives kUnknown.
ImportRoutine GetImportRoutine(const std::string& extension) {
    static const struct {
        const char* extension;
        ImportRoutine routine;
    } kTable[] = {
        {".swf", ImportRoutine::kSwf},         {".bmp", ImportRoutine::kImage},      {".jpg", ImportRoutine::kImage},
        {".jpe", ImportRoutine::kImage},       {".jpeg", ImportRoutine::kImage},     {".png", ImportRoutine::kImage},
        {".gif", ImportRoutine::kGif},         {".wmf", ImportRoutine::kVector},     {".emf", ImportRoutine::kVector},
        {".svg", ImportRoutine::kVector},      {".ai", ImportRoutine::kVector},      {".zvs", ImportRoutine::kShapeFile},
        {".zvm", ImportRoutine::kLibraryFile}, {".zvb", ImportRoutine::kLibraryFile}, {".wav", ImportRoutine::kSound},
        {".mp3", ImportRoutine::kSound},       {".mpg", ImportRoutine::kVideo},      {".mpeg", ImportRoutine::kVideo},
        {".wmv", ImportRoutine::kVideo},       {".asf", ImportRoutine::kVideo},      {".avi", ImportRoutine::kVideo},
        {".mov", ImportRoutine::kVideo},       {".qt", ImportRoutine::kVideo},       {".rm", ImportRoutine::kVideo},
        {".rmvb", ImportRoutine::kVideo},      {".mp4", ImportRoutine::kVideo},      {".m1v", ImportRoutine::kVideo},
        {".m2v", ImportRoutine::kVideo},       {".vob", ImportRoutine::kVideo},      {".3gp", ImportRoutine::kVideo},
        {".flv", ImportRoutine::kVideo},       {".xml", ImportRoutine::kComponent},
    };
    const std::string lower = AsciiLower(extension);
    for (const auto& row : kTable)
        if (lower == row.extension) return row.routine;
    return ImportRoutine::kUnknown;
}

// The point is in view coordinates, and the routines convert it to the stage themselves. SWF, GIF,
// sound and video files are imported without it.
bool ImportFileByExtension(const std::string& path, std::int32_t x, std::int32_t y) {
    const std::string extension = GetFileExtension(path);
    switch (GetImportRoutine(extension)) {
    case ImportRoutine::kSwf: return ImportSwf(path);
    case ImportRoutine::kImage: {
        // InsertImage is called within a scope of the caller's, here as in OnInsertImage and
        // InsertGif, whereas the GIF, library, sound, video and component routines open their own.
        CInsertionScope scope;
        return InsertImage(path, x, y, true);
    }
    case ImportRoutine::kGif: return InsertGif(path);
    case ImportRoutine::kVector: return InsertVectorFile(path, x, y);
    case ImportRoutine::kShapeFile: return InsertShapeFile(path, x, y);
    case ImportRoutine::kLibraryFile: return InsertLibraryFile(path, x, y);
    case ImportRoutine::kSound: return InsertSound(path);
    case ImportRoutine::kVideo: return InsertVideo(path, extension);
    case ImportRoutine::kComponent: return InsertComponent(path, x, y);
    case ImportRoutine::kUnknown: break;
    }
    // Reached just for unknown extensions, since the other cases return from the switch.
    ShowWarning(kStringUnknownFormat);
    return false;
}

void OnFileImport() {
    std::string path;
    if (!GetInsertWindows().AskOpenFileName("Import", LoadStringId(kStringImport), LoadStringId(kStringImportFilter),
                                            path))
        return;
    std::int32_t x = 0, y = 0;
    // A file picked in the dialog has no drop point, so the middle of the view is used.
    GetViewCentre(x, y);
    ImportFileByExtension(path, x, y);
}

void OnInsertImage() {
    std::string path;
    if (!GetInsertWindows().AskOpenFileName("Insert Image", LoadStringId(kStringInsertImage),
                                            LoadStringId(kStringImageFilter), path))
        return;
    // A GIF may hold several frames and goes through its own reader; other files are handed to
    // InsertImage whatever their extension.
    if (AsciiLower(GetFileExtension(path)) == ".gif") {
        InsertGif(path);
        return;
    }
    std::int32_t x = 0, y = 0;
    GetViewCentre(x, y);
    CInsertionScope scope;
    InsertImage(path, x, y, true);
}

void OnInsertVideo() {
    std::string path;
    if (!GetInsertWindows().AskOpenFileName("Insert Video", LoadStringId(kStringInsertVideo),
                                            LoadStringId(kStringVideoFilter), path))
        return;
    InsertVideo(path, GetFileExtension(path));
}

void OnInsertSound() {
    const SoundPick pick = GetInsertWindows().PickSound();
    switch (pick.kind) {
    case SoundPick::Kind::kCancelled: return;
    case SoundPick::Kind::kFile: InsertSound(pick.path); return;
    case SoundPick::Kind::kElement:
        // A sound picked from the library is placed without importing a file. The type is checked
        // because the cast below is not.
        if (pick.element && pick.element->typeCode == ElementType::kSound) {
            CInsertionScope scope;
            AddSceneSound(static_cast<CSoundElement*>(pick.element));
        }
        return;
    }
}

// ------------------------------------------------------------ GIF

bool InsertGif(const std::string& path) {
    CInsertionScope scope;
    CGifAnimation gif;
    if (!gif.ReadFile(path)) {
        ShowPathWarning(kStringImportPathFailed, path);
        return false;
    }
    // Two or more frames become a movie clip; a single frame goes in as an ordinary image by way
    // of a temporary PNG.
    if (gif.GetFrameCount() >= 2) return InsertAnimatedGif(gif, path);
    std::vector<std::uint8_t> rgba;
    if (!gif.RenderNext(rgba)) return false;
    const std::string png = WriteTemporaryPng(rgba, gif.GetWidth(), gif.GetHeight());
    if (png.empty()) {
        ShowPathWarning(kStringImportPathFailed, path);
        return false;
    }
    std::int32_t x = 0, y = 0;
    GetViewCentre(x, y);
    // The PNG must exist until InsertImage has read it, so it is deleted afterwards, whatever the
    // result.
    const bool inserted = InsertImage(png, x, y, true);
    std::remove(png.c_str());
    // Only after a success is the manager's current step the insertion just made; after a failure
    // it could be an earlier one, whose image would be renamed.
    if (inserted) NameInsertedImage(GetFileNamePart(path));
    return inserted;
}

// Turns every GIF frame into an image and a shape that shows it, and lays the shapes one after
// another as key frames on the single layer of a new clip. Everything is gathered in one composite
// that runs at the end, so an early return adds nothing to the scene.
bool InsertAnimatedGif(CGifAnimation& gif, const std::string& path) {
    CInsertionScope scope;
    bool background = false, tiled = false;
    if (!AskImageKind(background, tiled)) return false;
    const std::string baseName = WithoutExtension(GetFileNamePart(path));
    auto composite = std::make_unique<CCompositeCommand>(kImageInsertion);

    // The clip is built even without a current scene: it enters the library,
    // only its instance needs a scene.
    auto clip = std::make_unique<CMovieClipElement>();
    MakeUniqueName(clip->name);
    clip->Register();
    CLayer* layer = clip->timeline->AddLayer(std::make_unique<CLayer>());

    // Delays are in hundredths of a second: 55 at 12 frames a second give 6.6, cut to 6, and a
    // delay of 0 is raised to one frame. The first frame's delay sets the length for the whole
    // animation.
    const double frames = std::max(1.0, static_cast<double>(gif.GetDelay(0)) * FrameRate() * 0.01);
    // Key frames hold their start and length in 16 bits, which sets the limit of 65535.
    const int length = static_cast<int>(std::min(frames, 65535.0));
    CSymbolLibrary* symbols = GetDocumentSymbolLibrary();
    // Starts over at the first frame, whatever was rendered before.
    gif.Rewind();
    std::vector<std::uint8_t> rgba;
    int running = 0;
    for (int index = 0; gif.RenderNext(rgba); ++index) {
        const std::string png = WriteTemporaryPng(rgba, gif.GetWidth(), gif.GetHeight());
        auto image = std::make_unique<CImageElement>();
        const bool imported = !png.empty() && image->ImportFile(png);
        // Deleted before the result is tested, so that no temporary file stays behind on the early
        // return.
        if (!png.empty()) std::remove(png.c_str());
        // The whole insertion is given up when the key frames would pass the 16-bit range: with
        // 100 frames each, 655 pictures fill 65500 frames and the next one is refused.
        if (!imported || running + length > 65535) return false;
        image->name = FormatText("%s %d", baseName, index);
        BuildElementOutline(nullptr, image.get());
        image->Register();
        if (symbols) symbols->AssignElementId(image.get());
        // Made while the image is still owned here; the shape refers to the image, so the image's
        // command is appended first.
        std::unique_ptr<CShapeElement> shape = CreateImageShape(image.get(), !tiled, background);
        CImageElement* imageRaw = image.release();
        composite->AppendCommand(std::make_unique<CAddSymbolCommand>(imageRaw));
        if (!shape) return false;
        MakeUniqueName(shape->name);
        shape->Register();
        if (symbols) symbols->AssignElementId(shape.get());
        auto key = std::make_unique<CKeyFrame>(static_cast<std::uint16_t>(running), static_cast<std::uint16_t>(length));
        // The key frame keeps referring to the shape after its ownership passes to the command
        // below.
        key->AddPlacement(shape.get(), CMatrix(), CCxform(), 0, nullptr);
        layer->InsertKeyFrame(std::move(key), running, false);
        running += length;
        composite->AppendCommand(std::make_unique<CAddSymbolCommand>(shape.release()));
    }
    // Done after the last key frame is in, so that the outline takes in the whole clip.
    EnsureElementOutline(clip.get());
    if (symbols) symbols->AssignElementId(clip.get());
    CMovieClipElement* clipRaw = clip.release();
    composite->AppendCommand(std::make_unique<CAddSymbolCommand>(clipRaw));
    CSceneBase* scene = GetCurrentScene();
    if (scene) {
        // A background goes to the stage centre; other clips go to the middle of the view,
        // converted to stage coordinates.
        CMatrix matrix = StageCentre();
        if (!background) {
            std::int32_t x = 0, y = 0;
            GetViewCentre(x, y);
            ViewPointToStage(x, y);
            matrix = Translation(x, y);
        }
        composite->AppendCommand(std::make_unique<CAddInstanceCommand>(scene, clipRaw, matrix, CCxform(), -1, true));
    }
    // Without a scene no instance is added, and sending to the back would move whatever happened
    // to be selected.
    return RunInsertion(std::move(composite), background && scene);
}

// ------------------------------------------------------------ library files

bool InsertLibraryFile(const std::string& path, std::int32_t x, std::int32_t y) {
    CInsertionScope scope;
    auto composite = std::make_unique<CCompositeCommand>(kClipInsertion);
    // The symbols that the file brings are appended to the composite here, ahead of the instance
    // below.
    std::unique_ptr<CInstance> instance = LoadLibraryInstance(path, *composite);
    if (!instance) {
        ShowMessage(LoadStringId(kStringLibraryFileFailed), MessageBoxType::Error);
        return false;
    }
    ViewPointToStage(x, y);
    // The centre of the element's bounds lands on the point.
    const CElementRect& bounds = instance->element->bounds;
    // The element's own centre is mapped through the instance matrix, and the matrix is then moved
    // by what is missing. With a centre x of 100, a scale of 2 and a translation of 10, the mapped
    // x is 210; for a target of 500 the translation becomes 300, and 200 + 300 is 500.
    const double cx = (bounds.left + bounds.right) / 2.0, cy = (bounds.top + bounds.bottom) / 2.0;
    CMatrix& m = instance->matrix;
    const double mappedX = cx * m.scaleX + cy * m.rotateSkew1 + m.translateX;
    const double mappedY = cx * m.rotateSkew0 + cy * m.scaleY + m.translateY;
    // Only the translation changes, so the scale and rotation stored in the file are kept.
    m.translateX += static_cast<std::int32_t>(x - mappedX);
    m.translateY += static_cast<std::int32_t>(y - mappedY);
    // Without a scene the symbols still enter the library, and the loaded instance is discarded
    // with its pointer.
    if (CSceneBase* scene = GetCurrentScene())
        composite->AppendCommand(std::make_unique<CAddInstanceCommand>(scene, instance.release(), true, -1, true));
    return Run(std::move(composite));
}

// Shape files are read by the same loader as the other library files.
bool InsertShapeFile(const std::string& path, std::int32_t x, std::int32_t y) { return InsertLibraryFile(path, x, y); }

// ------------------------------------------------------------ sound

bool InsertSound(const std::string& path) {
    CInsertionScope scope;
    auto sound = std::make_unique<CSoundElement>();
    if (!sound->ImportFile(path)) {
        ShowWarning(kStringImportFileFailed);
        return false;
    }
    sound->name = GetFileNamePart(path);
    if (CSymbolLibrary* symbols = GetDocumentSymbolLibrary()) symbols->AssignElementId(sound.get());
    // Tested while the sound is still owned here, because AddSceneSound fails without a scene
    // before its commands take the sound over.
    if (!GetCurrentScene()) return false;
    return AddSceneSound(sound.release());
}

// ------------------------------------------------------------ video

bool InsertVideo(const std::string& path, const std::string& extension) {
    CInsertionScope scope;
    std::string flvPath = path;
    std::string temporary;
    // Other formats are first converted to a temporary FLV file at the movie's frame rate, so that
    // one reader serves them all.
    if (AsciiLower(extension) != ".flv") {
        temporary = GetUniqueFileName(nullptr, "~video", "flv");
        if (!EncodeFLVFile(path.c_str(), temporary.c_str(), FrameRate())) {
            // A failed conversion may leave part of a file behind.
            std::remove(temporary.c_str());
            return false;
        }
        flvPath = temporary;
    }
    auto video = std::make_unique<CVideoElement>();
    bool cancelled = false;
    const bool read = ReadVideoWithProgress(flvPath, *video, cancelled);
    // The frames are in memory by now, so the temporary file goes whether the read succeeded or
    // not. The source file is not touched, because the name is empty for an FLV source.
    if (!temporary.empty()) std::remove(temporary.c_str());
    if (!read || video->frames.empty()) {
        // A user who cancelled gets no warning; a file that failed or holds no frames gives one.
        if (!cancelled) ShowWarning(kStringImportFileFailed);
        return false;
    }

    auto composite = std::make_unique<CCompositeCommand>(kClipInsertion);
    BuildElementOutline(nullptr, video.get());
    video->name = GetFileNamePart(path);
    video->Register();
    // The key frame's length has 16 bits; a longer video is shown for its first 65535 frames.
    const int frames = static_cast<int>(std::min<std::size_t>(video->frames.size(), 65535));
    // Moves the picture so that its centre lies on the clip's origin: a video of 320 by 240 is
    // placed at -3200, -2400. The instance can then be put at a point without further correction.
    const CMatrix centred = Translation(-video->width * 20 / 2, -video->height * 20 / 2);
    CVideoElement* videoRaw = video.release();
    composite->AppendCommand(std::make_unique<CAddSymbolCommand>(videoRaw));

    auto timeline = std::make_unique<CTimeline>();
    CLayer* layer = timeline->AddLayer(std::make_unique<CLayer>());
    auto key = std::make_unique<CKeyFrame>(0, static_cast<std::uint16_t>(frames));
    key->AddPlacement(videoRaw, centred, CCxform(), 0, nullptr);
    layer->InsertKeyFrame(std::move(key), 0, false);
    auto clip = std::make_unique<CMovieClipElement>();
    clip->SetTimeline(std::move(timeline));
    // The outline follows the timeline, which must be set first.
    EnsureElementOutline(clip.get());
    MakeUniqueName(clip->name);
    clip->Register();
    CMovieClipElement* clipRaw = clip.release();
    composite->AppendCommand(std::make_unique<CAddSymbolCommand>(clipRaw));
    // The clip and the video enter the library even when there is no scene to show them.
    if (CSceneBase* scene = GetCurrentScene()) {
        std::int32_t x = 0, y = 0;
        GetViewCentre(x, y);
        ViewPointToStage(x, y);
        composite->AppendCommand(
            std::make_unique<CAddInstanceCommand>(scene, clipRaw, Translation(x, y), CCxform(), -1, true));
    }
    return Run(std::move(composite));
}

// ------------------------------------------------------------ components

bool InsertComponent(const std::string& definitionPath, std::int32_t x, std::int32_t y) {
    CInsertionScope scope;
    auto component = std::make_unique<CComponentElement>();
    std::vector<std::unique_ptr<CElement>> brought;
    // The order matters: the component file is looked up from src after the definition was loaded,
    // and a failed definition skips the second half.
    if (!component->LoadDefinition(definitionPath) ||
        FAILED(component->LoadFromLibraryFile(component->GetComponentFile(component->src), brought))) {
        ShowWarning(kStringImportFileFailed);
        return false;
    }
    auto composite = std::make_unique<CCompositeCommand>(kComponentInsertion);
    CComponentElement* raw = component.get();
    // A component that shows another one's timeline leaves it as it is: the
    // owner's content was centred when it was inserted.
    const bool ownTimeline = raw->OwnsTimeline();
    // Done before the component's own bounds are taken, since its timeline may show these
    // elements.
    for (auto& element : brought) {
        if (element->name.empty()) MakeUniqueName(element->name);
        EnsureElementOutline(element.get());
    }
    if (ownTimeline) {
        UpdateElementBounds(raw);
        const std::int32_t dx = -(raw->bounds.left + 10 * raw->defaultWidth) / 2;
        const std::int32_t dy = -(raw->bounds.top + 10 * raw->defaultHeight) / 2;
        MoveTimelineContent(*raw->timeline, dx, dy);
    }
    // The content may just have moved, so the outline is dropped and built again, and the bounds
    // are taken from the new state for the instance matrix below.
    FreeElementOutline(raw);
    BuildElementOutline(nullptr, raw);
    UpdateElementBounds(raw);
    raw->name = GetFileNamePart(definitionPath);
    raw->Register();
    // From here on the command holds the component; the raw pointer serves the instance command.
    composite->AppendCommand(std::make_unique<CAddSymbolCommand>(component.release()));
    for (auto& element : brought) composite->AppendCommand(std::make_unique<CAddSymbolCommand>(element.release()));

    GetInsertWindows().EnsureDesignWindow();
    if (CSceneBase* scene = GetCurrentScene()) {
        ViewPointToStage(x, y);
        const CElementRect& b = raw->bounds;
        // Puts the middle of the bounds on the point: bounds from -100 to 300 have their middle at
        // 100, so a target x of 500 needs a translation of 400.
        const CMatrix matrix = Translation(x - (b.left + b.right) / 2, y - (b.top + b.bottom) / 2);
        composite->AppendCommand(std::make_unique<CAddInstanceCommand>(scene, raw, matrix, CCxform(), -1, true));
    }
    return Run(std::move(composite));
}

// ------------------------------------------------------------ replacement

CMatrix& FitMatrixToInstance(CElement* element, const CInstance* instance, CMatrix& out) {
    // Builds a matrix that puts the new element's centre on the old one's, with the same rotation
    // and skew, and with one extra factor that fits its longer side to the longer side of the old.
    // The instance itself is only read.
    UpdateElementBounds(element);
    const CElementRect n = element->bounds;
    // An instance without an element counts as one with empty bounds and takes the early return
    // below.
    const CElementRect o = instance->element ? instance->element->bounds : CElementRect{};
    const CMatrix& m = instance->matrix;
    const double ox = (o.left + o.right) / 2.0, oy = (o.top + o.bottom) / 2.0;
    // Where the old centre lies on the scene after the instance matrix.
    const auto centreX = static_cast<std::int32_t>(ox * m.scaleX + oy * m.rotateSkew1 + m.translateX);
    const auto centreY = static_cast<std::int32_t>(ox * m.rotateSkew0 + oy * m.scaleY + m.translateY);
    const double newWidth = n.right - n.left, newHeight = n.bottom - n.top;
    const double oldWidth = o.right - o.left, oldHeight = o.bottom - o.top;
    out = CMatrix();
    // With an empty area on either side there is no ratio to fit by, so the result just moves the
    // new element's origin to the old centre.
    if (newWidth * newHeight == 0 || oldWidth * oldHeight == 0) {
        out.translateX = centreX;
        out.translateY = centreY;
        return out;
    }
    constexpr double kTiny = 1e-6;
    constexpr double kPi = 3.14159265358979323846;
    // The length of the mapped x axis, which is the stretch without the rotation: a scaleX of 3
    // and a rotateSkew0 of 4 give 5. The next line does the same for the y axis.
    const double sx = std::fabs(m.scaleX) < kTiny ? std::fabs(m.rotateSkew0) : std::hypot(m.scaleX, m.rotateSkew0);
    const double sy = std::fabs(m.scaleY) < kTiny ? std::fabs(m.rotateSkew1) : std::hypot(m.rotateSkew1, m.scaleY);
    // One factor for both axes keeps the new element's proportions: at a stretch of 1, an old size
    // of 200 by 100 and a new one of 400 by 400 give 0.5, so the new element takes 200 by 200.
    const double k = std::max(oldWidth * sx, oldHeight * sy) / std::max(newWidth * sx, newHeight * sy);
    // The angle of an axis whose cosine part is c and sine part s.
    auto angle = [&](double c, double s, double whenVertical) {
        // With a cosine part near 0 the division would blow up, so the caller passes the quarter
        // turn to use, with its sign.
        if (std::fabs(c) < kTiny) return whenVertical;
        double a = std::atan(s / c);
        // The arctangent covers only half the circle. For a cosine of -1 and a sine of 1 it gives
        // -45 degrees, and adding a half turn gives the right 135.
        if (c < 0 && s >= 0) a += kPi;
        if (c < 0 && s < 0) a -= kPi;
        return a;
    };
    // The two axes have separate angles so that a skew survives. For a plain quarter turn, with
    // rotateSkew0 at 1 and rotateSkew1 at -1, both come out as 90 degrees; the minus sign of
    // rotateSkew1 is put back when the matrix is filled.
    const double ax = angle(m.scaleX, m.rotateSkew0, m.rotateSkew0 > 0 ? kPi / 2 : -kPi / 2);
    const double ay = angle(m.scaleY, -m.rotateSkew1, m.rotateSkew1 > 0 ? -kPi / 2 : kPi / 2);
    // The angles pass through degrees, as the transform panel keeps them.
    const double bx = static_cast<float>(ax * 57.2957763) * kPi * 0.0055555557;
    const double by = static_cast<float>(ay * 57.2957763) * kPi * 0.0055555557;
    // The matrix is put together again from angle, old stretch and fitting factor: without
    // rotation, a stretch of 2 and a factor of 0.5 give a scale of 1.
    out.scaleX = static_cast<float>(std::cos(bx) * k * sx);
    out.rotateSkew0 = static_cast<float>(std::sin(bx) * k * sx);
    out.rotateSkew1 = static_cast<float>(-std::sin(by) * k * sy);
    out.scaleY = static_cast<float>(std::cos(by) * k * sy);
    const double cx = (n.left + n.right) / 2.0, cy = (n.top + n.bottom) / 2.0;
    // Solved so that the new centre maps to the old one: for a target of 1000, a new centre of 200
    // and a scale of 0.5 without skew, the translation is 900.
    out.translateX = static_cast<std::int32_t>(centreX - cx * out.scaleX - cy * out.rotateSkew1);
    out.translateY = static_cast<std::int32_t>(centreY - cx * out.rotateSkew0 - cy * out.scaleY);
    return out;
}

// Swaps the one selected instance for the content of a file, in one step. A selection or a file
// that does not qualify is ignored without a message.
void ReplaceSelectionWithFile(const std::string& path) {
    CStageEditor& editor = GetStageEditor();
    if (!editor.HasState() || editor.GetSelection().GetCount() != 1) return;
    CInstance* old = GetFirstSelectedInstance();
    CSceneBase* scene = GetCurrentScene();
    if (!old || !old->element || old->locked || !scene) return;
    const CElement* oldElement = old->element;
    if (oldElement->typeCode != ElementType::kShape && oldElement->typeCode != ElementType::kButton &&
        oldElement->typeCode != ElementType::kMovieClip)
        return;
    const std::string extension = GetFileExtension(path);
    // These tests come before the scope, so a refused file neither ends a pending edit nor takes
    // the stage tool away.
    if (!IsImageExtension(extension) && !IsLibraryExtension(extension)) return;

    CInsertionScope scope;
    CUpdateLock lock;
    auto composite = std::make_unique<CCompositeCommand>(kReplacement);
    // Looked up while the old instance is still in the scene, so that the new one can be added at
    // its place in the order.
    const std::int32_t index = FindInstanceIndex(*scene, old);
    std::unique_ptr<CAddInstanceCommand> add;
    if (IsImageExtension(extension)) {
        auto image = std::make_unique<CImageElement>();
        if (!image->ImportFile(path)) return;
        BuildElementOutline(nullptr, image.get());
        image->name = GetFileNamePart(path);
        // The flags are those of a plain image, neither tiled nor a background; the image question
        // is not asked here.
        std::unique_ptr<CShapeElement> shape = CreateImageShape(image.get(), true, false);
        composite->AppendCommand(std::make_unique<CAddSymbolCommand>(image.release()));
        if (!shape) return;
        if (CSymbolLibrary* symbols = GetDocumentSymbolLibrary()) {
            symbols->AssignElementId(shape.get());
            symbols->NewSymbolName(shape->name);
        }
        CShapeElement* shapeRaw = shape.release();
        composite->AppendCommand(std::make_unique<CAddSymbolCommand>(shapeRaw));
        CMatrix matrix;
        // Sets the bounds itself, so the new shape needs no update before this.
        FitMatrixToInstance(shapeRaw, old, matrix);
        add = std::make_unique<CAddInstanceCommand>(scene, shapeRaw, matrix, CCxform(), index, true);
    } else {
        std::unique_ptr<CInstance> instance = LoadLibraryInstance(path, *composite);
        if (!instance) return;
        // Overwrites the matrix that came with the file: the replacement follows the old
        // instance's placement.
        FitMatrixToInstance(instance->element, old, instance->matrix);
        add = std::make_unique<CAddInstanceCommand>(scene, instance.release(), true, index, true);
    }
    // The new instance takes over the old one's effects and properties.
    CInstance* replacement = add->GetInstance();
    // The order of the children matters: the replacement must be in before effects and properties
    // are copied to it, and the old instance is removed last because both copies read from it.
    composite->AppendCommand(std::move(add));
    if (!old->effects.empty()) composite->AppendCommand(std::make_unique<CCopyEffectsCommand>(replacement, old));
    composite->AppendCommand(std::make_unique<CCopyInstancePropertiesCommand>(replacement, old));
    composite->AppendCommand(std::make_unique<CRemoveInstancesCommand>(old, true));
    Run(std::move(composite));
}

// ------------------------------------------------------------ templates

void OnNewFromTemplate() {
    // The loop shows the choice again after a wizard that failed; every other outcome leaves the
    // function.
    IInsertWindows& windows = GetInsertWindows();
    while (true) {
        CLSID chosen{};
        if (!windows.ChooseTemplate(chosen)) return;
        CTesselDoc* document = GetDocument();
        if (!document) return;
        // The null id stands for an empty movie. When SaveModified returns false, the open
        // document stays as it is.
        if (chosen == GUID_NULL) {
            if (document->SaveModified()) document->CreateNewMovie(true);
            return;
        }
        if (chosen == kBannerTemplatesClsid) {
            std::string archive;
            // Asks about unsaved changes first and for the archive second; declining either leaves
            // the document open.
            if (!document->SaveModified() || !windows.ChooseBannerTemplate(archive)) return;
            const std::string temporary = GetUniqueFileName(nullptr, "~banner", "zva");
            if (!ExtractFirstArchiveEntry(archive, ".zva", temporary)) {
                ShowPathWarning(kStringImportPathFailed, archive);
                return;
            }
            if (document->LoadDocument(temporary)) {
                // The movie was loaded from a temporary file that is deleted below, so the
                // document gets a neutral title and is marked as modified, like a new one not
                // saved yet.
                document->SetTitle("Untitled");
                document->SetModifiedFlag(true);
            }
            // Deleted after the loading, whether it succeeded or not.
            std::remove(temporary.c_str());
            return;
        }
        if (RunTemplateWizard(*document, chosen) != TemplateWizardOutcome::kFailed) return;
    }
}

// ------------------------------------------------------------ handlers

const std::map<int, CDocumentEditHandler>& GetDocumentInsertHandlers() {
    // Built at the first call and kept for the life of the program. The second function of an
    // entry tells whether the command is available: the insertions need a current scene, a new
    // document from a template does not.
    static const std::map<int, CDocumentEditHandler> handlers = {
        {kCommandImport, {OnFileImport, [] { return GetCurrentScene() != nullptr; }}},
        {kCommandInsertSound, {OnInsertSound, [] { return GetCurrentScene() != nullptr; }}},
        {kCommandInsertImage, {OnInsertImage, [] { return GetCurrentScene() != nullptr; }}},
        {kCommandInsertVideo, {OnInsertVideo, [] { return GetCurrentScene() != nullptr; }}},
        {kCommandNewFromTemplate, {OnNewFromTemplate, [] { return true; }}},
    };
    return handlers;
}
