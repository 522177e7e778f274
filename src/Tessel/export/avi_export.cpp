/*
 * Exports a movie as an AVI file, drawing every frame and mixing the document's sounds into an
 * optional audio stream. ExportAviMovie asks for settings, ExportAviMovieWith checks them and
 * hands AviExportThreadProc to RunBitmapExport. The worker builds effects, flattens all sounds
 * into a list of items on the movie's frame count, registers them with the encoder, then writes
 * picture and sound frame by frame. The Collect functions work from the inside out: clip-relative
 * starts are shifted by key frame, then by scene. Items point into the document and its built
 * timelines, so those must outlive the frame loop.
 */
#include "Tessel/export/avi_export.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "Tessel/export/effect_building.h"
#include "Tessel/export/export_thread.h"
#include "Tessel/export/frame_composition.h"
#include "Tessel/export/progress_dialog.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/model/elements/video_element.h"
#include "Tessel/publish/compile/script_compiler.h"
#include "Tessel/swf/avi/avi_writer.h"
#include "Tessel/swf/sound/sound_stream.h"
#include "platform/com/runtime.h"
#include "platform/string_table.h"

namespace {

constexpr unsigned kCreateFailedMessage = 515;
constexpr unsigned kBuildingEffectsText = 516;
constexpr unsigned kExportingAviText = 567;
// The block payload starts with the sample count and the seek samples.
constexpr std::size_t kBlockHeaderBytes = 4;

// Accepts null. A true result is what allows MakeItem and the code after it to dereference the
// info.
bool HasSound(const CSoundInfo* info) {
    return info && info->useSound != CSoundInfo::kNoSound && info->sound != nullptr;
}

// Stream sounds are tied to their frames, so they stop at the end whatever the caller passes;
// other sounds stop there only on request. The info must not be null.
CExportSoundItem MakeItem(const CSoundInfo* info, int start, int length, bool stopsAtEnd) {
    return CExportSoundItem{info, start, length, stopsAtEnd || info->useSound == CSoundInfo::kStreamSound};
}

// Items at clip-relative starts (the caller adds where the clip starts);
// clips being opened are skipped, so a clip that places itself ends.
void CollectRelative(const CTimeline& timeline, std::vector<CExportSoundItem>& items,
                     std::set<const CTimeline*>& open) {
    // The set holds the timelines on the current path of nesting, not all those visited. A clip
    // found inside itself ends the descent here, while the erase at the end lets the same clip be
    // placed twice side by side and be heard both times.
    if (!open.insert(&timeline).second) return;
    for (const auto& layer : timeline.layers) {
        for (const auto& keyFrame : layer->keyFrames) {
            const int s = keyFrame->start, length = keyFrame->length;
            for (const auto& placement : keyFrame->placements) {
                CElement* element = placement->GetElement();
                if (!element) continue;
                if (element->IsKindOf(ElementType::kMovieClips)) {
                    const auto* clip = dynamic_cast<const CMovieClipElement*>(element);
                    if (!clip || !clip->timeline) continue;
                    std::vector<CExportSoundItem> inner;
                    CollectRelative(*clip->timeline, inner, open);
                    for (CExportSoundItem item : inner) {
                        // Nested items are fitted to the key frame that shows the clip. For a key
                        // frame at 10 lasting 5 frames, an inner item at 3 lasting 4 would reach
                        // 7, so its length becomes 2 and its start 13; an inner item at 5 or later
                        // is dropped.
                        if (item.start >= length) continue;
                        if (item.start + item.length > length) item.length = length - item.start;
                        item.start += s;
                        items.push_back(item);
                    }
                } else if (element->typeCode == ElementType::kVideo) {
                    const CSoundInfo* info = static_cast<const CVideoElement*>(element)->GetSoundInfo();
                    // A video's sound ends with the key frame that shows it.
                    if (HasSound(info)) items.push_back(MakeItem(info, s, length, true));
                }
            }
            if (HasSound(keyFrame->sound.get())) items.push_back(MakeItem(keyFrame->sound.get(), s, length, false));
        }
    }
    open.erase(&timeline);
}

// Takes the list by value so that a caller can move it in and the starts can be changed in place.
void AppendShifted(std::vector<CExportSoundItem>& items, std::vector<CExportSoundItem> added, int shift) {
    for (CExportSoundItem& item : added) {
        item.start += shift;
        items.push_back(item);
    }
}

// Writes the picture into the writer's layout: BGR, bottom row first, rows
// padded to 4 bytes (the canvas keeps its rows bottom first too).
void ToAviFrame(const CPixelBuffer& pixels, std::vector<std::uint8_t>& out) {
    // The stride includes the padding: a row 5 pixels wide has 15 bytes of colour and takes 16.
    // Filling with zeros first gives the padding bytes a fixed value.
    const std::size_t stride = AviRowBytes(pixels.width);
    out.assign(stride * static_cast<std::size_t>(pixels.height), 0);
    for (int y = 0; y < pixels.height; ++y) {
        const std::uint32_t* row = pixels.pixels.data() + static_cast<std::size_t>(y) * pixels.width;
        std::uint8_t* target = out.data() + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < pixels.width; ++x) {
            // A canvas pixel holds blue in its lowest byte, then green, then red; the top byte is
            // dropped. Rows are copied in the same order because both sides start at the bottom.
            target[x * 3] = static_cast<std::uint8_t>(row[x]);
            target[x * 3 + 1] = static_cast<std::uint8_t>(row[x] >> 8);
            target[x * 3 + 2] = static_cast<std::uint8_t>(row[x] >> 16);
        }
    }
}

// Runs the whole export for one file. Apart from the early return when the file cannot be opened,
// each outcome passes through the clean-up at the end, with p.failed recording an error and result
// telling the dialog how it finished.
void AviExportThreadProc(CBitmapExportParams& p, const CAviSettings& settings) {
    CDlgProgress* dialog = p.dialog;
    dialog->WaitReady();
    CMovie& movie = *p.movie;
    CFrameComposer composer(movie, settings.width, settings.height, p.paints);
    // A write error is reported from errno, so the calls that may lead here with true are preceded
    // by errno = 0; otherwise a stale value from earlier work could be shown as the cause.
    auto fail = [&p](bool writeError) {
        if (writeError)
            ReportWriteError(p.path, errno);
        else
            ShowMessage(LoadStringId(kCreateFailedMessage), MessageBoxType::Error);
        p.failed = true;
    };
    CAviWriter writer;
    errno = 0;
    // Opening comes before COM is initialised and effects are built, so this early return has
    // nothing to undo.
    if (!writer.Open(p.path, settings.width, settings.height, movie.frameRate, settings.compressor)) {
        fail(false);
        dialog->PostEndDialog(CDlgProgress::kStopped);
        return;
    }
    // Remembered because only a successful CoInitialize may be balanced by CoUninitialize; success
    // includes the case where the thread was already initialised.
    const bool comInitialized = SUCCEEDED(CoInitialize(nullptr));
    dialog->SetText(LoadStringId(kBuildingEffectsText));
    // A failed or cancelled build leaves the effects out; the frames are
    // still exported.
    BuildMovieEffects(movie, dialog);

    // Collected after the effects step because CollectSceneSounds prefers an instance's built
    // timeline to the clip's own.
    std::vector<CExportSoundItem> items;
    if (settings.enableSound) CollectMovieSounds(items, movie);
    CSoundStreamEncoder encoder;
    // A multimap, so items that receive the same encoder id each keep their own entry and end
    // frame.
    std::multimap<int, std::size_t> ids;  // item index by encoder id
    if (!items.empty()) {
        // The encoder is given the sample rate setting plus one, whereas AddAudioStream below
        // takes the same setting unchanged; the two calls number the rates differently and must be
        // kept in step.
        if (!encoder.Init(movie.frameRate, settings.channel == 1, settings.sampleRate + 1, settings.bitRate)) {
            fail(false);
        } else {
            for (std::size_t i = 0; i < items.size(); ++i) {
                const int id = AddSoundInfo(encoder, *items[i].soundInfo, items[i].start);
                // A negative id means the sound was not added; it is left out and the export goes
                // on. If no sound gets an id, the file has no audio stream.
                if (id >= 0) ids.emplace(id, i);
            }
            if (!ids.empty() && !writer.AddAudioStream(settings.sampleRate, settings.bitRate, settings.channel))
                fail(false);
        }
    }

    // Stays at this value when the audio set-up has failed, because the frame loop is then
    // skipped.
    int result = CDlgProgress::kStopped;
    if (!p.failed) {
        dialog->SetText(LoadStringId(kExportingAviText));
        std::vector<std::uint8_t> frame;
        // k counts frames within the scene and is used for drawing; g counts through the whole
        // movie and is what the item starts are compared with.
        result = ForEachMovieFrame(movie, dialog, [&](const CScene& scene, int k, int g) {
            composer.DrawFrame(scene, k);
            ToAviFrame(composer.GetPixels(), frame);
            std::vector<std::uint8_t> block;
            if (!ids.empty()) {
                // Encoded on every frame, even silent ones, so that the encoder's time keeps pace
                // with the picture.
                block = encoder.EncodeFramePayload();
                for (auto it = ids.begin(); it != ids.end(); ++it) {
                    const CExportSoundItem& item = items[it->second];
                    // The check follows the encoding so that the last frame is still heard: an
                    // item at 10 lasting 5 frames is removed after frame 14 has been encoded.
                    // Items without stopsAtEnd are not cut here, whatever their length.
                    if (item.stopsAtEnd && item.start + item.length - 1 == g) encoder.RemoveSound(it->first);
                }
            }
            // A block no longer than its header carries no sound data; the writer then gets a null
            // pointer and size 0 for this frame.
            const bool hasSound = block.size() > kBlockHeaderBytes;
            errno = 0;
            if (writer.WriteFrame(frame.data(), frame.size(), hasSound ? block.data() + kBlockHeaderBytes : nullptr,
                                  hasSound ? block.size() - kBlockHeaderBytes : 0))
                return true;
            fail(true);
            return false;
        });
    }
    for (const auto& [id, index] : ids) encoder.RemoveSound(id);
    errno = 0;
    // Closing can fail too. It is reported only if nothing failed before, so the user sees one
    // message for one export.
    if (!writer.Close() && !p.failed) {
        fail(true);
        result = CDlgProgress::kStopped;
    }
    // Comes after the last use of items, since their sound infos may belong to the built
    // timelines.
    ReleaseEffectTimelines(&movie);
    if (comInitialized) CoUninitialize();
    // Posted last, so the result also covers the closing of the file.
    dialog->PostEndDialog(result);
}

}  // namespace

// Each call starts with an empty set of open timelines, so the guard against self-nesting covers
// one placed timeline at a time.
void CollectTimelineSounds(const CTimeline& timeline, std::vector<CExportSoundItem>& items, int sceneStart) {
    std::set<const CTimeline*> open;
    std::vector<CExportSoundItem> relative;
    CollectRelative(timeline, relative, open);
    AppendShifted(items, std::move(relative), sceneStart);
}

// The background list decides what is gathered and in which order. A null entry stands for the
// scene itself, so the scene's own sounds and instances are taken at that position. Scene sounds
// are added before those found inside instances.
void CollectSceneSounds(const CScene& scene, std::vector<CExportSoundItem>& items, int sceneStart) {
    std::vector<const CSceneSound*> sounds;
    std::vector<const CInstance*> instances;
    auto gather = [&](const CSceneBase& part) {
        for (const auto& sound : part.sounds) sounds.push_back(sound.get());
    };
    auto gatherInstances = [&](const CSceneBase& part) {
        for (const auto& instance : part.instances) instances.push_back(instance.get());
    };
    for (const CBkScene* used : scene.usedBkScenes) gather(used ? static_cast<const CSceneBase&>(*used) : scene);
    for (const CBkScene* used : scene.usedBkScenes)
        gatherInstances(used ? static_cast<const CSceneBase&>(*used) : scene);
    for (const CSceneSound* sound : sounds) {
        if (sound && HasSound(sound->soundInfo.get()))
            items.push_back(MakeItem(sound->soundInfo.get(), sceneStart + sound->startFrame, sound->frameCount, false));
    }
    const int frames = scene.GetFrameCount(false);
    for (const CInstance* instance : instances) {
        if (!instance) continue;
        // A timeline built for the instance takes precedence; without one, only movie clips have a
        // timeline to search, and other instances are skipped.
        const CTimeline* timeline = instance->builtTimeline.get();
        if (!timeline && instance->element && instance->element->IsKindOf(ElementType::kMovieClips)) {
            const auto* clip = dynamic_cast<const CMovieClipElement*>(instance->element);
            timeline = clip ? clip->timeline.get() : nullptr;
        }
        if (!timeline) continue;
        std::vector<CExportSoundItem> found;
        CollectTimelineSounds(*timeline, found, sceneStart);
        // The limit is what remains of the scene from the item's start. In a scene of 20 frames
        // starting at 100, an item at 115 lasting 10 is cut to 20 - 15 = 5 frames.
        for (CExportSoundItem& item : found) {
            // A sound that stops at its end stops with the scene at the
            // latest.
            if (item.stopsAtEnd) item.length = std::min(item.length, frames - (item.start - sceneStart));
            items.push_back(item);
        }
    }
}

void CollectMovieSounds(std::vector<CExportSoundItem>& items, const CMovie& movie) {
    const CMovieSound* movieSound = movie.movieSound.get();
    // The movie sound starts where the SWF export starts it: at the scene
    // its start scene names without regard to case, else at the first.
    const CScene* soundScene = nullptr;
    // The test for scenes comes before front(), which must not be called on an empty list.
    if (movieSound && HasSound(movieSound->soundInfo.get()) && !movie.scenes.empty()) {
        soundScene = movie.FindScene(movieSound->startScene);
        if (!soundScene) soundScene = movie.scenes.front().get();
    }
    const MovieSoundSpan span = GetMovieSoundSpan(movie);
    int start = 0;
    // start is the movie frame on which the current scene begins: scenes of 30 and 20 frames begin
    // at 0 and 30. The movie sound takes its start and length from the span instead, and is listed
    // just before its scene's own sounds.
    for (const auto& scene : movie.scenes) {
        if (scene.get() == soundScene)
            items.push_back(MakeItem(movieSound->soundInfo.get(), span.start, span.length, true));
        CollectSceneSounds(*scene, items, start);
        start += scene->GetFrameCount(false);
    }
}

int ExportAviMovieWith(void* parent, const char* path, const CAviSettings& settings) {
    // A missing path or a size outside the limits returns 0 before any export is started.
    if (!path || !*path || settings.width < kMinBitmapExportSize || settings.width > kMaxBitmapExportSize ||
        settings.height < kMinBitmapExportSize || settings.height > kMaxBitmapExportSize)
        return 0;
    // The lambda keeps its own copy of the settings, so it does not depend on the caller's object.
    return RunBitmapExport(parent, path, "~avi",
                           [settings](CBitmapExportParams& p) { AviExportThreadProc(p, settings); });
}

int ExportAviMovie(void* parent, const char* path) {
    IBitmapExportDialogs* dialogs = GetBitmapExportDialogs();
    CMovie* movie = nullptr;
    if (CTesselDoc* document = GetDocument()) movie = document->GetMovie();
    // Checked before asking, because the settings dialog is offered the movie's size as its
    // starting values. Cancelling it also returns 0, the same result as having no movie.
    if (!dialogs || !movie) return 0;
    const std::optional<CAviSettings> settings = dialogs->AskAviSettings(movie->width, movie->height);
    if (!settings) return 0;
    return ExportAviMovieWith(parent, path, *settings);
}
