/*
 * Holds the placed instance of an element, with its matrix, color transform, effects and common
 * parameters, and the scene background that wraps one such instance. Both are saved and loaded in
 * a fixed field order, with the element stored as a character id that loading looks up in the
 * library. Effects are built and released through two hooks shared by all instances; the build
 * hook must be installed before an instance with effects can build. The background builds its
 * content at a default placement and works out the stage matrix separately, from its mode and the
 * movie size.
 */
#include "Tessel/model/document/instance.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Tessel/core/signals/stand_ins.h"
#include "Tessel/core/values/byte_stream.h"
#include "Tessel/core/values/truncate.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/stage_hooks.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/model/streams/stream_io.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/bstr.h"

namespace {

constexpr std::uint32_t kGroupTimelineFlag = 0x40000000;

// Installed on the user-interface thread, read on export threads.
std::atomic<EffectBuildHook> g_effectBuildHook{nullptr};
std::atomic<EffectReleaseHook> g_effectReleaseHook{nullptr};
// The predicate holds for as long as no hook is stored.
[[maybe_unused]] const bool g_buildRegistered =
    RegisterInstallable("SetEffectBuildHook", [] { return g_effectBuildHook.load() == nullptr; });
[[maybe_unused]] const bool g_releaseRegistered =
    RegisterInstallable("SetEffectReleaseHook", [] { return g_effectReleaseHook.load() == nullptr; });

// Stores the integer 1 under "Common.Loop". A null parameter set is skipped, and the result of
// SetValue is not reported.
void SetCommonLoop(ITSL_Parameters* parameters) {
    if (!parameters) return;
    VARIANT one;
    VariantInit(&one);
    one.vt = VT_I4;
    one.lVal = 1;
    CComBSTR key("Common.Loop");
    parameters->SetValue(key.Get(), one);
}

}  // namespace

CInstance::CInstance() {
    commonParameters = CreateParameterSet();
    SetCommonLoop(commonParameters.Get());
}

CInstance::CInstance(CElement* shown, const CMatrix& placement, const CCxform& colors) : CInstance() {
    element = shown;
    matrix = placement;
    cxform = colors;
}

// Leaves commonParameters empty, because Load creates the set itself, from the class factory it is
// given.
CInstance::CInstance(ForLoad) {}

std::unique_ptr<CInstance> CInstance::MakeForLoad() { return std::unique_ptr<CInstance>(new CInstance(ForLoad{})); }

// Drops the built timeline first, while the effects and parameters still exist. The release hook
// is not run here; ReleaseEffects runs it.
CInstance::~CInstance() {
    builtTimeline.reset();
    effects.clear();
    commonParameters.Reset();
}

// Writes one byte block with the plain fields, then the effect count, the effects and the common
// parameters. Load reads in the same order, so a new field belongs at the end of the block, with a
// higher kVersion and a version test in Load. The built timeline is not saved.
HRESULT CInstance::Save(IStream* stream, std::int32_t flag) const {
    CByteWriter writer;
    writer.WriteInt16(kVersion);
    writer.WriteString(name);
    // Without an element the id is 0xFFFF. Load then returns E_FAIL unless the library holds an
    // element with that id.
    writer.WriteInt16(static_cast<std::int16_t>(element ? element->characterId : 0xFFFF));
    matrix.Save(writer);
    cxform.Save(writer);
    writer.WriteInt(transformCenterX);
    writer.WriteInt(transformCenterY);
    writer.WriteString(actionScript);
    writer.WriteByte(colorMode);
    writer.WriteUInt32(fadeColor);
    writer.WriteInt(mask);
    writer.WriteInt(expanded);
    writer.WriteInt(locked);
    writer.WriteBool(visible);
    HRESULT hr = WriteBytesToStream(stream, writer);
    if (FAILED(hr)) return hr;
    CStreamIO io(stream);
    hr = io.WriteDWord(static_cast<std::uint32_t>(effects.size()));
    if (FAILED(hr)) return hr;
    for (const auto& effect : effects) {
        hr = effect->Save(stream, flag);
        if (FAILED(hr)) return hr;
    }
    return SaveParameterSet(commonParameters.Get(), stream, flag);
}

// Meant for a fresh instance: loaded effects are appended to those already present, and a failure
// part way leaves the fields read so far in place. Callers should drop the instance when this
// fails, as CSceneBackground::Load does.
HRESULT CInstance::Load(IStream* stream, CLibrary* library, IClassFactory* parameterSets) {
    // Keeps the library as the context library until the function returns, so the loads of the
    // effects and parameters run under it too.
    CContextLibraryScope scope(library);
    CByteReader reader;
    HRESULT hr = ReadBytesFromStream(stream, reader);
    if (FAILED(hr)) return hr;
    std::uint16_t characterId = 0xFFFF;
    try {
        std::int16_t version = 0;
        reader.ReadInt16(version);
        if (version < 1 || version > kVersion) return E_FAIL;
        reader.ReadString(name);
        std::int16_t id = 0;
        reader.ReadInt16(id);
        characterId = static_cast<std::uint16_t>(id);
        matrix.Load(reader);
        cxform.Load(reader);
        reader.ReadInt(transformCenterX);
        reader.ReadInt(transformCenterY);
        reader.ReadString(actionScript);
        reader.ReadByte(colorMode);
        reader.ReadUInt32(fadeColor);
        reader.ReadInt(mask);
        reader.ReadInt(expanded);
        // Version 1 records end before locked and version 2 records before visible; reading them
        // anyway would run past the block. The members then keep the values they had.
        if (version > 1) reader.ReadInt(locked);
        if (version > 2) reader.ReadBool(visible);
    } catch (const CByteReadError&) {
        return E_FAIL;
    }
    CStreamIO io(stream);
    std::uint32_t count = 0;
    hr = io.ReadDWord(count);
    if (FAILED(hr)) return hr;
    for (std::uint32_t i = 0; i < count; ++i) {
        auto effect = std::make_unique<CEffectInstance>();
        hr = effect->Load(stream, library);
        if (FAILED(hr)) return hr;
        effects.push_back(std::move(effect));
    }
    commonParameters.Reset();
    commonParameters = CreateParameterSet(parameterSets);
    if (!commonParameters) return REGDB_E_CLASSNOTREG;
    hr = LoadParameterSet(commonParameters.Get(), stream, library);
    if (FAILED(hr)) return hr;
    // The lookup comes last, so the whole record has been read from the stream even when the
    // element is missing. A null library fails here as well.
    CElement* found = library ? library->FindByCharacterId(characterId) : nullptr;
    if (!found) return E_FAIL;
    element = found;
    return S_OK;
}

// The latest end among the effects and the clip's own timeline, and at least 1. An effect with
// start 10 and length 20 gives 30; on a clip of 45 frames the result is 45.
std::int32_t CInstance::GetFrameCount() const {
    std::int32_t frames = 1;
    for (const auto& effect : effects) frames = std::max(frames, effect->start + effect->length);
    if (element && element->IsKindOf(ElementType::kMovieClips)) {
        if (auto* clip = dynamic_cast<const CMovieClipElement*>(element); clip && clip->GetTimeline())
            frames = std::max<std::int32_t>(frames, clip->GetTimeline()->GetFrameCount());
    }
    return frames;
}

std::int32_t CInstance::GetMinEffectStart() const {
    if (effects.empty()) return 0;
    std::int32_t smallest = effects.front()->start;
    for (const auto& effect : effects) smallest = std::min(smallest, effect->start);
    return smallest;
}

// Counts from the earliest effect start to the last frame. A single effect with start 5 and length
// 10 gives 15 - 5 = 10, but on a clip of 40 frames it gives 35.
std::int32_t CInstance::GetEffectSpan() const { return GetFrameCount() - GetMinEffectStart(); }

// The span can be 0: one effect with start 5 and length 0 on a plain shape gives 5 frames minus
// start 5.
bool CInstance::CanSaveEffectSettings() const { return !effects.empty() && GetEffectSpan() > 0; }

// Number of pieces the effects treat separately, never below 1. Breaking apart is the default:
// only a "Common.BreakApart" that reads as false forces a single part.
std::int32_t CInstance::CountEffectParts() const {
    if (commonParameters) {
        VARIANT_BOOL breakApart = VARIANT_TRUE;
        if (SUCCEEDED(GetParameterBool(commonParameters.Get(), "Common.BreakApart", &breakApart)) &&
            breakApart == VARIANT_FALSE)
            return 1;
    }
    if (element && element->typeCode == ElementType::kText) {
        auto* text = dynamic_cast<const CTextElement*>(element);
        if (!text || text->chars.empty()) return 1;
        std::int32_t parts = 0;
        for (const auto& character : text->chars) {
            // Blank characters do not count, so "a b" has 2 parts. A text of blanks alone reaches
            // 0 here and is raised to 1 below.
            const std::uint16_t code = character->code;
            if (code != u'\t' && code != u'\n' && code != u'\r' && code != u' ') ++parts;
        }
        return std::max(parts, 1);
    }
    if (element && IsGroupElement(element)) {
        // IsGroupElement has already checked the clip type and the timeline pointer, so neither is
        // tested again. It also demands one layer with one key frame, so the sum is the number of
        // placements in that frame.
        const CTimeline* timeline = static_cast<const CMovieClipElement*>(element)->GetTimeline();
        if (timeline->layers.empty()) return 1;
        std::int32_t parts = 0;
        for (const auto& layer : timeline->layers) {
            for (const auto& keyFrame : layer->keyFrames)
                parts += static_cast<std::int32_t>(keyFrame->placements.size());
        }
        return std::max(parts, 1);
    }
    return 1;
}

// The instance keeps ownership; the pointer is null for an index out of range.
CEffectInstance* CInstance::GetEffect(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= effects.size()) return nullptr;
    return effects[static_cast<std::size_t>(index)].get();
}

// Writes *value only when the parameter was read and could be converted to a boolean. A failed
// conversion still returns the code of GetValue, so callers set a default first, as
// CountEffectParts does.
HRESULT GetParameterBool(ITSL_Parameters* parameters, const char* key, VARIANT_BOOL* value) {
    if (!parameters || !value) return E_POINTER;
    CComBSTR name(key);
    VARIANT read;
    VariantInit(&read);
    HRESULT hr = parameters->GetValue(name.Get(), &read);
    if (SUCCEEDED(hr)) {
        VARIANT converted;
        VariantInit(&converted);
        if (SUCCEEDED(VariantChangeType(&converted, &read, 0, VT_BOOL))) {
            *value = converted.boolVal;
            hr = S_OK;
        }
        VariantClear(&converted);
    }
    // The value read may own a string or an interface reference, so it is cleared on every path
    // that reads one.
    VariantClear(&read);
    return hr;
}

// A group is a movie clip with exactly one layer, holding one key frame of length 1, and marked
// both by isGroup and by the flag on its timeline. If one of these is missing, the clip counts as
// an ordinary one.
bool IsGroupElement(const CElement* element) {
    if (!element || !element->IsKindOf(ElementType::kMovieClips)) return false;
    auto* clip = dynamic_cast<const CMovieClipElement*>(element);
    if (!clip || !clip->GetTimeline()) return false;
    const CTimeline* timeline = clip->GetTimeline();
    if (timeline->layers.size() != 1) return false;
    const CLayer& layer = *timeline->layers.front();
    if (layer.keyFrames.size() != 1 || layer.keyFrames.front()->length != 1) return false;
    if (!clip->isGroup) return false;
    return (timeline->flags & kGroupTimelineFlag) != 0;
}

// ---------------------------------------------------------------- background

void SetEffectBuildHook(EffectBuildHook hook) { g_effectBuildHook.store(hook); }
EffectBuildHook GetEffectBuildHook() { return g_effectBuildHook.load(); }

bool CInstance::BuildEffects() {
    // Read once into a local, so the test and the call use the same pointer even if another thread
    // changes the hook in between. Without a hook, only an instance that has no effects counts as
    // built.
    const EffectBuildHook hook = g_effectBuildHook.load();
    if (!hook) return effects.empty();
    return hook(*this);
}

void SetEffectReleaseHook(EffectReleaseHook hook) { g_effectReleaseHook.store(hook); }

// Does nothing when no timeline is built, so it can be called repeatedly. The hook runs before the
// reset because it may still need the built timeline.
void CInstance::ReleaseEffects() {
    if (!builtTimeline) return;
    if (const EffectReleaseHook hook = g_effectReleaseHook.load()) hook(*this);
    builtTimeline.reset();
}

CSceneBackground::CSceneBackground() : m_content(std::make_unique<CInstance>()) {}

CSceneBackground::~CSceneBackground() {
    // The stage object owns its group (not the element content it shows).
    if (stageObject) {
        if (auto free = GetElementOutlineHooks().freeStageObject) free(stageObject);
        stageObject = nullptr;
    }
}

// Leaves the background without content. After that ComputeMatrix and GetCxform return defaults,
// BuildEffects reports success and Save returns E_UNEXPECTED, until SetContent supplies an
// instance.
std::unique_ptr<CInstance> CSceneBackground::TakeContent() { return std::move(m_content); }

void CSceneBackground::SetContent(std::unique_ptr<CInstance> instance) {
    // The caller may hand back the instance already held. Releasing the argument keeps it from
    // being deleted on return while m_content still points at it.
    if (instance.get() == m_content.get()) {
        instance.release();
        return;
    }
    m_content = std::move(instance);
}

CCxform CSceneBackground::GetCxform() const { return m_content ? m_content->cxform : CCxform(); }

bool CSceneBackground::BuildEffects() {
    if (!m_content || m_content->effects.empty()) return true;
    // Restores the content's placement however the build ends.
    struct Restore {
        // Refers to the instance itself, so the build must not replace or delete the content; the
        // destructor writes the saved values back into it.
        CInstance& content;
        CMatrix matrix;
        CCxform cxform;
        ~Restore() {
            content.matrix = matrix;
            content.cxform = cxform;
        }
    } restore{*m_content, m_content->matrix, m_content->cxform};
    // Must follow the construction of restore, which has just copied the real placement.
    m_content->matrix = CMatrix();
    m_content->cxform = CCxform();
    return m_content->BuildEffects();
}

namespace {

struct PointD {
    double x, y;
};

// rotateSkew1 carries y into x, and rotateSkew0 carries x into y. With scaleX 2, no skew and
// translateX 100, x = 10 maps to 120.
PointD Map(const CMatrix& m, double x, double y) {
    return {x * m.scaleX + y * m.rotateSkew1 + m.translateX, x * m.rotateSkew0 + y * m.scaleY + m.translateY};
}

// The translation that sends (px, py) through the linear part of m to (qx, qy).
void SendPointTo(CMatrix& m, double px, double py, double qx, double qy) {
    // With scaleX 2 and no skew, sending px = 50 to qx = 300 gives translateX = 300 - 100 = 200.
    m.translateX = TruncToInt32(qx - px * m.scaleX - py * m.rotateSkew1);
    m.translateY = TruncToInt32(qy - px * m.rotateSkew0 - py * m.scaleY);
}

}  // namespace

// Returns the content's matrix adjusted to the mode: centered, stretched to the stage and
// centered, or with one corner of the mapped bounds placed on the same corner of the stage. A mode
// outside that range leaves the matrix as it is. The content itself is not changed.
CMatrix CSceneBackground::ComputeMatrix(std::int32_t movieWidth, std::int32_t movieHeight) const {
    if (!m_content) return CMatrix();
    CMatrix result = m_content->matrix;
    if (mode < kCentered || mode > kBottomRight) return result;
    // The stage is measured in units 20 times finer than the movie size, so a width of 550 becomes
    // 11000. The 64-bit product cannot overflow.
    const std::int64_t stageWidth = 20 * std::int64_t{movieWidth};
    const std::int64_t stageHeight = 20 * std::int64_t{movieHeight};
    CElementRect bounds;
    if (m_content->element) bounds = m_content->element->bounds;
    const std::int64_t centerX = (std::int64_t{bounds.left} + bounds.right) / 2;
    const std::int64_t centerY = (std::int64_t{bounds.top} + bounds.bottom) / 2;

    // All four corners are mapped because rotation or a negative scale can make any of them the
    // outermost one.
    const PointD corners[4] = {Map(result, bounds.left, bounds.top), Map(result, bounds.right, bounds.top),
                               Map(result, bounds.left, bounds.bottom), Map(result, bounds.right, bounds.bottom)};
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const PointD& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }

    if (mode == kCentered || mode == kStretched) {
        if (mode == kStretched) {
            const double width = maxX - minX, height = maxY - minY;
            // A box with no width or height cannot be stretched, and the divisions below would be
            // by zero.
            if (width == 0.0 || height == 0.0) return result;
            const float sx = static_cast<float>(20.0 * movieWidth / width);
            const float sy = static_cast<float>(20.0 * movieHeight / height);
            // sx multiplies the two terms that feed x, and sy the two that feed y, so the stretch
            // acts on the already rotated box. A mapped width of 5500 on a movie 550 wide gives sx
            // = 11000 / 5500 = 2.
            result.scaleX *= sx;
            result.rotateSkew1 *= sx;
            result.rotateSkew0 *= sy;
            result.scaleY *= sy;
        }
        // An affine map takes the center of the bounds to the center of the mapped box, so placing
        // this one point centers the whole box.
        SendPointTo(result, static_cast<double>(centerX), static_cast<double>(centerY),
                    static_cast<double>(stageWidth / 2), static_cast<double>(stageHeight / 2));
        return result;
    }

    // The targets start at 0, which is the left and top edge of the stage; the cases set only the
    // right and bottom ones.
    double cornerX = 0, cornerY = 0, targetX = 0, targetY = 0;
    switch (mode) {
    case kTopLeft: cornerX = minX; cornerY = minY; break;
    case kTopRight: cornerX = maxX; cornerY = minY; targetX = static_cast<double>(stageWidth); break;
    case kBottomLeft: cornerX = minX; cornerY = maxY; targetY = static_cast<double>(stageHeight); break;
    default:
        cornerX = maxX;
        cornerY = maxY;
        targetX = static_cast<double>(stageWidth);
        targetY = static_cast<double>(stageHeight);
        break;
    }
    // The element point under the corner: the corner through the inverse of
    // the content's matrix, rounded up.
    const CMatrix& m = m_content->matrix;
    const double det = static_cast<double>(m.scaleX) * m.scaleY - static_cast<double>(m.rotateSkew1) * m.rotateSkew0;
    double ex = 0, ey = 0;
    // With scale 2 both ways, no skew and translateX 100, a left edge at 120 gives dx = 20, det =
    // 4 and ex = 20 * 2 / 4 = 10; the new translateX is then 0 - 10 * 2 = -20. A matrix with no
    // inverse keeps ex and ey at 0, so the element's origin goes to the target.
    if (det != 0.0) {
        const double dx = cornerX - m.translateX, dy = cornerY - m.translateY;
        ex = std::ceil((dx * m.scaleY - dy * m.rotateSkew1) / det);
        ey = std::ceil((dy * m.scaleX - dx * m.rotateSkew0) / det);
    }
    SendPointTo(result, ex, ey, targetX, targetY);
    return result;
}

HRESULT CSceneBackground::Save(IStream* stream) const {
    CStreamIO io(stream);
    HRESULT hr = io.WriteWord(kVersion);
    if (FAILED(hr)) return hr;
    hr = io.WriteInt(mode);
    if (FAILED(hr)) return hr;
    if (!m_content) return E_UNEXPECTED;
    return m_content->Save(stream, 0);
}

// Reads into locals and assigns them only at the end, so a failed load leaves the old mode and
// content in place. The version must match exactly, unlike in CInstance::Load, which also takes
// older ones.
HRESULT CSceneBackground::Load(IStream* stream, CLibrary* library) {
    CStreamIO io(stream);
    std::uint16_t version = 0;
    HRESULT hr = io.ReadWord(version);
    if (FAILED(hr)) return hr;
    if (version != kVersion) return E_FAIL;
    std::int32_t readMode = 0;
    hr = io.ReadInt(readMode);
    if (FAILED(hr)) return hr;
    auto content = std::make_unique<CInstance>();
    hr = content->Load(stream, library);
    if (FAILED(hr)) return hr;
    // The mode is taken without a range check; ComputeMatrix handles an unknown one by returning
    // the content's matrix.
    mode = readMode;
    m_content = std::move(content);
    return S_OK;
}

// Returns null for any load failure; the error code is dropped.
std::unique_ptr<CSceneBackground> CreateSceneBackground(IStream* stream, CLibrary* library) {
    auto background = std::make_unique<CSceneBackground>();
    if (FAILED(background->Load(stream, library))) return nullptr;
    return background;
}
