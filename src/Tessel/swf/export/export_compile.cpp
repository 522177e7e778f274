/*
 * Closing the run is where state changes: it drops the built timelines held by the movie's
 * instances and scene backgrounds. Opening and packaging do nothing, and compiling reports
 * success.
 */
#include "Tessel/swf/export/export_compile.h"

#include "Tessel/effects/build.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/timeline.h"

void OpenExportCompileRun() {}

bool CompileExportScripts(CTimeline&) { return true; }

void PackageExportClasses(std::vector<std::unique_ptr<CMovieClipElement>>&) {}

void CloseExportCompileRun() {
    CTesselDoc* document = GetDocument();
    CMovie* movie = document ? document->GetMovie() : nullptr;
    if (!movie) return;
    for (const auto& scene : movie->scenes) {
        // The instances stay in their scenes; only the timeline built for each is released.
        for (const auto& instance : scene->instances) instance->builtTimeline.reset();
        if (scene->background && scene->background->GetContent())
            scene->background->GetContent()->builtTimeline.reset();
    }
    for (const auto& scene : movie->bkScenes)
        for (const auto& instance : scene->instances) instance->builtTimeline.reset();
}

bool AskExportQuestion(const std::string& text) {
    // A message sink need not be able to ask questions. Without that ability the text is shown as
    // a plain warning and the answer counts as Yes.
    if (auto* questions = dynamic_cast<IQuestionSink*>(GetMessageSink()))
        return questions->AskYesNo(text, MessageBoxType::Warning, true);
    ShowMessage(text, MessageBoxType::Warning);
    return true;
}
