/*
 * Builds a movie's effects into timelines before the export converts it: first a main scene's
 * background content, then its instances, and after the main scenes the instances of the
 * background scenes. Progress travels as a percentage through a signal registered by name, to
 * which the dialog's listener is connected, and a Cancel comes back through an atomic flag lent to
 * the dialog. The first failure or cancel ends the walk, and timelines built up to then are left
 * as they are.
 */
#include "Tessel/export/effect_building.h"

#include <atomic>

#include "Tessel/core/signals/signals.h"
#include "Tessel/export/progress_dialog.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "platform/string_table.h"

const char* const kGeneratingEffectsText = "Generating effects...";

namespace {

constexpr unsigned kExportFailedMessage = 465;
constexpr const char* kBuildEffectsSignal = "BuildEffects";

// Registers the build's notification for its scope, with the dialog's
// listener connected, and takes the lent cancel flag back at the end, so
// the dialog never holds a pointer into this call's frame.
class CBuildScope {
public:
    CBuildScope(CDlgProgress* dialog, std::atomic<bool>* cancel) : m_dialog(dialog) {
        m_dialog->SetCancelFlag(cancel);
        CSignalRegistry::Instance()->Register(kBuildEffectsSignal, &m_signal);
        m_signal.Connect(m_dialog->GetListener());
    }
    ~CBuildScope() {
        CSignalRegistry* registry = CSignalRegistry::Instance();
        // The name is taken out of the registry only while it still leads to this signal, which is
        // about to be destroyed; a signal registered over it stays.
        if (registry->Find(kBuildEffectsSignal) == &m_signal) registry->Remove(kBuildEffectsSignal);
        m_dialog->SetCancelFlag(nullptr);
    }
    CBuildScope(const CBuildScope&) = delete;
    CBuildScope& operator=(const CBuildScope&) = delete;
    CSignal& Signal() { return m_signal; }

private:
    CDlgProgress* m_dialog;
    CSignal m_signal;
};

enum class Outcome { kGoOn, kFailed, kCancelled };

}  // namespace

bool BuildMovieEffects(CMovie& movie, CDlgProgress* dialog) {
    dialog->SetText(kGeneratingEffectsText);
    dialog->SetPercent(0);
    std::atomic<bool> cancel{false};
    // Declared after the flag, so it is destroyed first and the dialog has let go of the flag
    // before the flag ends.
    CBuildScope scope(dialog, &cancel);
    const std::int32_t total = movie.CountInstancesWithEffects();
    std::int32_t built = 0;

    auto buildInstances = [&](CSceneBase& scene) {
        for (const auto& instance : scene.instances) {
            if (cancel.load()) return Outcome::kCancelled;
            if (instance->effects.empty()) continue;
            if (!instance->BuildEffects()) return Outcome::kFailed;
            ++built;
            // Backgrounds do not move the percentage, as built counts instances. With a total of
            // three the dialog gets 33, 66 and 100.
            if (total > 0) scope.Signal().Fire(100 * built / total);
        }
        return Outcome::kGoOn;
    };

    Outcome outcome = Outcome::kGoOn;
    for (const auto& scene : movie.scenes) {
        if (scene->background && !scene->background->BuildEffects()) {
            outcome = Outcome::kFailed;
            break;
        }
        outcome = buildInstances(*scene);
        if (outcome != Outcome::kGoOn) break;
    }
    if (outcome == Outcome::kGoOn) {
        for (const auto& scene : movie.bkScenes) {
            outcome = buildInstances(*scene);
            if (outcome != Outcome::kGoOn) break;
        }
    }
    if (outcome == Outcome::kFailed) ShowMessage(LoadStringId(kExportFailedMessage), MessageBoxType::Error);
    return outcome == Outcome::kGoOn;
}

bool BuildEffects(CDlgProgress* dialog) {
    CTesselDoc* document = GetDocument();
    if (!document || !document->GetMovie()) return true;
    return BuildMovieEffects(*document->GetMovie(), dialog);
}
