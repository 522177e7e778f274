#pragma once
// A placed object of a scene: the element it shows, where and how it is
// drawn, its name and script, editing flags, its effects and their common
// parameters; and the scene's background picture built on one.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/core/values/cxform.h"
#include "Tessel/core/values/matrix.h"
#include "Tessel/model/document/effect_instance.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"
#include "platform/storage/storage.h"

class CElement;
class CLibrary;
class CStagePos;
class CTimeline;
struct ITSL_Parameters;

// Record (version 3): a counted byte image holding int16 version, string
// name, int16 character id of the element, matrix, colour transform, int32
// transform centre x and y, string script, byte colour mode, u32 fade
// colour, int32 mask, int32 expanded, int32 locked, bool visible; then u32
// effect count and the effect records; then the common parameter set.
// Version 1 lacks locked and visible, version 2 visible.
class CInstance {
public:
    static constexpr std::int16_t kVersion = 3;

    // Defaults, and a common parameter set holding "Common.Loop" = 1.
    CInstance();
    CInstance(CElement* element, const CMatrix& matrix, const CCxform& cxform);
    ~CInstance();
    CInstance(const CInstance&) = delete;
    CInstance& operator=(const CInstance&) = delete;
    // An instance for Load to fill, without the default parameter set that
    // Load replaces anyway; one whose Load failed is to be discarded.
    static std::unique_ptr<CInstance> MakeForLoad();

    // The flag goes to the effects and the parameter set.
    HRESULT Save(IStream* stream, std::int32_t flag) const;
    // Reads a record of version 1 to 3; the element is looked up by its
    // character id in the library (E_FAIL when none has it). A failing
    // effect leaves the effects read before it. A reader of many instances
    // passes the factory of parameter sets (GetParameterSetFactory).
    HRESULT Load(IStream* stream, CLibrary* library, IClassFactory* parameterSets = nullptr);

    // At least 1, the end of the last effect, and a movie clip's length.
    std::int32_t GetFrameCount() const;
    // 0 without effects, else the smallest start.
    std::int32_t GetMinEffectStart() const;
    std::int32_t GetEffectSpan() const;
    bool CanSaveEffectSettings() const;
    // The number of parts an effect animates on this instance (at least 1).
    std::int32_t CountEffectParts() const;
    // The effect at the position; null outside the list.
    CEffectInstance* GetEffect(int index) const;
    // Runs the effects through their plug-ins into a new built timeline,
    // by way of the effect engine's build hook. True when the instance has
    // no effects or the build succeeded; false when it failed, the user
    // stopped it, or no effect engine is installed.
    bool BuildEffects();
    // Gives back what the built timeline holds (symbol counts, the build's
    // own elements) by way of the effect engine's release hook, then
    // deletes it. Nothing happens without a built timeline.
    void ReleaseEffects();

    std::string name;
    // Not owned: the library owns the element.
    CElement* element = nullptr;
    CMatrix matrix;
    CCxform cxform;
    std::int32_t transformCenterX = 0;
    std::int32_t transformCenterY = 0;
    // The stage object that shows the instance; not owned, not saved.
    void* stageObject = nullptr;
    // The content of the last effect build.
    std::unique_ptr<CTimeline> builtTimeline;
    std::vector<std::unique_ptr<CEffectInstance>> effects;
    std::string actionScript;
    // 0 none, 1 fade to alpha, 2 fade to colour, 3 advanced.
    std::uint8_t colorMode = 0;
    // Red in the low byte, then green, then blue.
    std::uint32_t fadeColor = 0xFFFFFF;
    ComPtr<ITSL_Parameters> commonParameters;
    std::int32_t mask = 0;
    std::int32_t expanded = 1;
    std::int32_t locked = 0;
    bool visible = true;

private:
    struct ForLoad {};
    explicit CInstance(ForLoad);
};

// Reads the key as a boolean: S_OK and the value when it reads and
// converts, otherwise the read's result with the output unchanged.
HRESULT GetParameterBool(ITSL_Parameters* parameters, const char* key, VARIANT_BOOL* value);

// The effect engine's build of one instance. The engine installs it, so
// that the document model reaches the plug-ins without depending on the
// engine; null removes it. Set before any export thread starts.
using EffectBuildHook = bool (*)(CInstance& instance);
// Process-wide: instances are built wherever they are drawn or exported,
// export threads included, and the model cannot include the effect engine;
// the engine installs it (InstallEffectBuilder).
void SetEffectBuildHook(EffectBuildHook hook);
EffectBuildHook GetEffectBuildHook();
// The engine's release of what a build gave an instance; called with the
// built timeline still in place. Null removes it.
using EffectReleaseHook = void (*)(CInstance& instance);
// Process-wide: as the build hook, by the same installer.
void SetEffectReleaseHook(EffectReleaseHook hook);

// A movie clip in group form: one layer with one key frame one frame long,
// the group flag set and timeline flag 0x40000000.
bool IsGroupElement(const CElement* element);

// The picture behind a main scene: an instance placed in one of seven modes.
// Record: u16 version 1, int32 mode, the content's instance record.
class CSceneBackground {
public:
    enum Mode : std::int32_t {
        kCentered = 0, kStretched = 1, kTopLeft = 2, kTopRight = 3, kBottomLeft = 4, kBottomRight = 5,
        kOriginal = 6,
    };
    static constexpr std::uint16_t kVersion = 1;

    // Mode Original and a new empty content.
    CSceneBackground();
    virtual ~CSceneBackground();
    CSceneBackground(const CSceneBackground&) = delete;
    CSceneBackground& operator=(const CSceneBackground&) = delete;

    // Gives up the content.
    std::unique_ptr<CInstance> TakeContent();
    // Replaces the content (nothing when it is the content already).
    void SetContent(std::unique_ptr<CInstance> instance);
    CInstance* GetContent() const { return m_content.get(); }

    // The content's matrix for the mode on a stage of the movie's size in
    // pixels.
    CMatrix ComputeMatrix(std::int32_t movieWidth, std::int32_t movieHeight) const;
    // A copy of the content's colour transform (identity without content).
    CCxform GetCxform() const;
    // Builds the content's effects in the content's own coordinates: the
    // export places the built clip with the background's matrix and colour
    // transform. The content keeps its matrix and colour transform. True at
    // once when there is no content or it has no effects.
    bool BuildEffects();

    HRESULT Save(IStream* stream) const;
    HRESULT Load(IStream* stream, CLibrary* library);

    // The stage (built with the stage layer, document_stage): replaces the
    // stage object by a background group showing the content's element with
    // the mode's matrix and the content's colour transform.
    void Rebuild();
    // A new stage object, unlinked and without owner, showing the stage
    // object (rebuilt first when asked or missing).
    CStagePos CreateStageObject(bool rebuild);

    std::int32_t mode = kOriginal;
    // The position of the stage object that shows the content: a background
    // group that this background owns (its children show element content
    // they do not own).
    void* stageObject = nullptr;

private:
    std::unique_ptr<CInstance> m_content;
};

// A new background loaded from the stream; null when the load fails.
std::unique_ptr<CSceneBackground> CreateSceneBackground(IStream* stream, CLibrary* library);
