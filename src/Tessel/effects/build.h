#pragma once
// Building an instance's effects into the movie clip that export places in
// its stead: the instance's content goes out as an object-model timeline,
// every effect's generator rewrites it in list order, and the result comes
// back as a document timeline.
//
// Runs on the export thread (which has initialised COM for itself) while the
// user-interface thread waits; only one build or conversion runs at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "Tessel/model/commands/message_sink.h"
#include "platform/com/hresult_text.h"

class CElement;
class CInstance;
class CSymbolLibrary;
class CTimeline;
struct ITSL_Parameters;

struct EffectBuildContext {
    // The movie's size in pixels.
    std::uint32_t movieWidth = 400;
    std::uint32_t movieHeight = 300;
    // Receives the elements the build creates.
    CSymbolLibrary* symbols = nullptr;
};

// Replaces the instance's built timeline (releasing the old one's elements
// first). True when the instance has no effects (nothing is built) or the
// build succeeded; false when it failed or the user stopped it at a
// question.
//
// The built timeline holds one count in the symbol library on every
// library element it uses, at any depth, that the library holds or that
// the build created; ReleaseBuiltTimeline gives them back.
bool BuildEffects(CInstance& instance, const EffectBuildContext& context);

// Installs the build behind CInstance::BuildEffects: it builds for the
// document's movie (its size) and symbol library, and fails without a
// document. Safe to call more than once.
// Process-wide: it fills the document model's build hook (see
// SetEffectBuildHook); called at start-up and by the export entries.
void InstallEffectBuilder();

// Gives back the counts the built timeline holds: every library element it
// uses, at any depth, each once, loses one count; an element whose count
// reaches 0 leaves the library and is deleted. Elements the library does
// not hold are left alone. The caller deletes the timeline afterwards.
void ReleaseBuiltTimeline(const CTimeline& timeline, CSymbolLibrary& symbols);

// The question texts of a build (printf-style, UTF-8).
extern const char* const kEffectMissingQuestion;
extern const char* const kEffectFailedQuestion;

// The key of the set as an integer; the fallback when the set is null or
// the value is missing or does not convert.
int ReadIntParameter(ITSL_Parameters* parameters, const char* key, int fallback);
// Appends a layer "Action": an empty key frame over frames 0 to frame - 1
// when frame > 0, then a key frame at frame, one frame long, whose frame
// action is the script (not compiled yet).
void AppendActionLayer(CTimeline& timeline, int frame, const char* script);
// Every element the timeline uses, at any depth, each once; texts add the
// fonts of their characters and of their edit-text settings.
std::vector<CElement*> CollectTimelineElements(const CTimeline& timeline);
