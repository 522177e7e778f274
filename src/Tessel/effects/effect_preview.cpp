/*
 * Turns document content or sample text into a timeline, has an effect generator rework it as COM
 * objects, reads the result back and writes a movie file from it. A builder is filled by Init or
 * one of the Prepare functions, then Build may run repeatedly on the same content, and the writers
 * show the built timeline or, without one, the content itself. The builder's element list records
 * who deletes what: kept elements belong elsewhere, others go with the content or with the build.
 * Writing temporarily changes owners, libraries, depths and compiled flags, so scope objects put
 * these back, and their declaration order matters.
 */
#include "Tessel/effects/effect_preview.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Quorvel/Quorvel.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/text/rich_text.h"
#include "Tessel/effects/build.h"
#include "Tessel/effects/conversion.h"
#include "Tessel/effects/sample_text.h"
#include "Tessel/effects/text_decoration.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/publish/builder/movie_builder.h"
#include "Tessel/publish/compile/script_compiler.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/bstr.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"
#include "platform/com/category_instance.h"
#include "platform/files.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/document/effect_list.h"

namespace {

// In frames. Holds when the generator has no ITSL_EffectInfo or its GetDefaultLength fails.
constexpr int kDefaultPreviewLength = 24;
// The margin around the stage in the written movie, twips.
constexpr std::int32_t kFrameMargin = 100;

// A parameter that cannot be read counts as true, so content is broken apart unless the set
// explicitly says otherwise.
bool ReadBreakApart(ITSL_Parameters* parameters) {
    VARIANT_BOOL breakApart = VARIANT_TRUE;
    if (FAILED(GetParameterBool(parameters, "Common.BreakApart", &breakApart))) return true;
    return breakApart != VARIANT_FALSE;
}

// A timeline with one layer "Layer1" holding one key frame one frame long.
std::unique_ptr<CTimeline> NewContentTimeline(CKeyFrame*& frame) {
    auto timeline = std::make_unique<CTimeline>();
    CLayer* layer = timeline->AddLayer(std::make_unique<CLayer>("Layer1", 1));
    // The frame belongs to the timeline through its layer. The caller's pointer therefore survives
    // releasing the timeline into Init, but not deleting the timeline.
    frame = layer->keyFrames.front().get();
    return timeline;
}

HRESULT SetObject(ITSL_Parameters* parameters, const char* key, IUnknown* object) {
    CComVariant value;
    value.vt = VT_UNKNOWN;
    value.punkVal = object;
    // The variant gives up one reference when it is cleared, so it needs one of its own; without
    // this the caller's reference would be released. The object must not be null.
    object->AddRef();
    CComBSTR name(key);
    return parameters->SetValue(name.Get(), value);
}

// Clamps before the cast because converting an out-of-range double to int is undefined in C++. For
// example -3.7 gives -3, 3e9 gives 2147483647, and NaN, which clamp would let through, gives 0.
int TruncateToInt(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::clamp(value, -2147483648.0, 2147483647.0));
}

// Puts back what compiling and writing change in elements the builder does
// not own: the depths of placements and the compiled flags and byte code of
// their actions.
class CCompiledStateKeeper {
public:
    // Must run before compiling, since it records the values to go back to. Entering a timeline
    // twice is harmless as long as both calls come before the compile: both records then hold the
    // same values. The pointers are raw, so the timelines and their actions must outlive the
    // keeper.
    void Keep(CTimeline* timeline, bool buttonTimeline) {
        if (!timeline) return;
        m_timelines.emplace_back(timeline, buttonTimeline);
        Keep(timeline->initActions.get());
        for (const auto& layer : timeline->layers)
            for (const auto& keyFrame : layer->keyFrames) {
                Keep(keyFrame->frameActions.get());
                for (const auto& placement : keyFrame->placements) {
                    m_depths.emplace_back(placement.get(), placement->depth);
                    Keep(placement->clipActions.get());
                }
            }
    }
    // The saved flags are written after the scripts are reset, so whatever the reset leaves in
    // them, each recorded action ends with the flag it had when Keep ran.
    ~CCompiledStateKeeper() {
        for (const auto& [timeline, button] : m_timelines) ResetTimelineScripts(timeline, button);
        for (const auto& [placement, depth] : m_depths) placement->depth = depth;
        for (const auto& [action, compiled] : m_compiled) action->compiled = compiled;
    }

private:
    void Keep(CActionElement* action) {
        if (action) m_compiled.emplace_back(action, action->compiled);
    }
    std::vector<std::pair<CTimeline*, bool>> m_timelines;
    std::vector<std::pair<CPlacement*, std::uint16_t>> m_depths;
    std::vector<std::pair<CActionElement*, bool>> m_compiled;
};

// Elements lent to a temporary library for one write: the library owns
// them only on paper and gives them back without deleting them; the
// serialization context's library is restored.
class CLentLibrary {
public:
    // Notes two libraries before anything is replaced: the context's current one, whose character
    // ids MakeCurrent clears, and the thread's own setting, which the destructor restores. Without
    // a context the first stays null and that clearing is skipped.
    CLentLibrary() {
        CSerializeContext* context = CSerializeContext::Instance();
        m_previous = context ? context->GetCurrentLibrary() : nullptr;
        m_previousOwn = CSerializeContext::GetThreadLibrary();
    }
    // The thread's library is switched back first, so the context no longer refers to this one
    // while it is emptied. Each pointer is then released before the clear, which would otherwise
    // delete elements that still belong to a builder, the document or the stack.
    ~CLentLibrary() {
        CSerializeContext::SetThreadLibrary(m_previousOwn);
        for (auto& element : m_library.elements) (void)element.release();
        m_library.elements.clear();
    }
    // An element may arrive both from a builder's list and from the collected stage elements; it
    // is entered once, so the library does not hold two owning pointers to it. Null is ignored.
    void Add(CElement* element) {
        if (!element) return;
        if (std::find(m_added.begin(), m_added.end(), element) != m_added.end()) return;
        m_added.push_back(element);
        m_library.Add(std::unique_ptr<CElement>(element), false);
    }
    // Called after the elements are added and before compiling and writing, which work with the
    // thread's current library.
    void MakeCurrent() {
        if (m_previous) m_previous->ClearCharacterIds();
        CSerializeContext::SetThreadLibrary(&m_library);
    }

private:
    CLibrary m_library;
    CLibrary* m_previous = nullptr;
    CLibrary* m_previousOwn = nullptr;
    std::vector<CElement*> m_added;
};

// A movie clip that shows another timeline for a while; the timeline and its
// owner are given back at the end.
class CBorrowedTimelineClip {
public:
    // The clip's own timeline is set aside and the given one put in its place, with its owner
    // redirected to this clip. The real owner still holds its pointer, so two owners exist until
    // the destructor runs. The timeline must not be null.
    explicit CBorrowedTimelineClip(CTimeline* timeline) : m_timeline(timeline), m_owner(timeline->owner) {
        m_own = std::move(m_clip.timeline);
        m_clip.timeline.reset(timeline);
        timeline->owner = &m_clip;
    }
    // The outline is freed while the clip still shows the borrowed timeline. The release has to
    // precede the assignment, because assigning to the unique_ptr would delete the borrowed
    // timeline. This object must end before the timeline's real owner deletes it, as the owner
    // field is written last.
    ~CBorrowedTimelineClip() {
        FreeElementOutline(&m_clip);
        (void)m_clip.timeline.release();
        m_clip.timeline = std::move(m_own);
        m_timeline->owner = m_owner;
    }
    CMovieClipElement* Get() { return &m_clip; }

private:
    CMovieClipElement m_clip;
    std::unique_ptr<CTimeline> m_own;
    CTimeline* m_timeline;
    CElement* m_owner;
};

}  // namespace

// Frees the outline first, since that call needs the live element. Null is accepted.
void DeleteOwnedElement(CElement* element) {
    if (!element) return;
    FreeElementOutline(element);
    delete element;
}

// Replaces the shape's contents with one outlined, filled rectangle in twips. The colour has red
// in its low byte, then green and blue; the top byte is ignored and the fill is opaque, so
// 0x0000FF gives solid red.
void MakeRectShape(CShapeElement& shape, const CElementRect& rect, std::uint32_t color) {
    shape.Clear();
    auto line = std::make_unique<CLineStyle>();
    line->width = 20;
    line->color = CRGBA(0, 0, 0, 255);
    shape.lineStyles.push_back(std::move(line));
    auto fill = std::make_unique<CFillStyle>(CFillStyle::kSolid);
    fill->color = CRGBA(std::uint8_t(color & 0xFF), std::uint8_t((color >> 8) & 0xFF),
                        std::uint8_t((color >> 16) & 0xFF), 255);
    shape.fillStyles.push_back(std::move(fill));
    auto move = std::make_unique<CStyleChangeRecord>();
    move->hasMoveTo = 1;
    move->moveX = rect.left;
    move->moveY = rect.top;
    move->hasFillStyle1 = 1;
    // Style numbers count from 1, as in the SWF format, where 0 means no style; 1 is the first
    // entry pushed above.
    move->fillStyle1 = 1;
    move->hasLineStyle = 1;
    move->lineStyle = 1;
    shape.records.push_back(std::move(move));
    // The edges are relative moves and must add up to zero to close the path. A rectangle 8000 by
    // 6000 gives (8000, 0), (0, 6000), (-8000, 0) and (0, -6000), ending at the starting corner.
    const std::int32_t width = rect.right - rect.left;
    const std::int32_t height = rect.bottom - rect.top;
    shape.records.push_back(std::make_unique<CStraightEdgeRecord>(width, 0));
    shape.records.push_back(std::make_unique<CStraightEdgeRecord>(0, height));
    shape.records.push_back(std::make_unique<CStraightEdgeRecord>(-width, 0));
    shape.records.push_back(std::make_unique<CStraightEdgeRecord>(0, -height));
    shape.bounds = rect;
}

CEffectPreviewBuilder::CEffectPreviewBuilder() = default;

CEffectPreviewBuilder::~CEffectPreviewBuilder() { Clear(); }

void CEffectPreviewBuilder::Clear() {
    // Timelines first: their placements name the elements.
    if (m_ownsContent) delete m_content;
    // Set to null whether or not the timeline was owned, so a second Clear, such as the
    // destructor's after an explicit one, deletes nothing twice.
    m_content = nullptr;
    m_built.reset();
    for (const auto& [element, disposal] : m_elements)
        if (disposal != kKeep) DeleteOwnedElement(element);
    m_elements.clear();
}

// Drops only what the last Build made and leaves the content and its elements, so the same content
// can be built again with other parameters. The timeline goes before the elements its placements
// name.
void CEffectPreviewBuilder::ClearBuild() {
    m_built.reset();
    std::vector<std::pair<CElement*, int>> kept;
    for (const auto& entry : m_elements) {
        if (entry.second == kBuildResult)
            DeleteOwnedElement(entry.first);
        else
            kept.push_back(entry);
    }
    m_elements = std::move(kept);
}

// The first entry of an element wins and its disposal is not changed later. This keeps an element
// from being deleted twice, and keeps content from turning into a build result that ClearBuild
// would delete.
void CEffectPreviewBuilder::AddElement(CElement* element, int disposal) {
    for (const auto& entry : m_elements)
        if (entry.first == element) return;
    m_elements.emplace_back(element, disposal);
}

// The two flags are independent: ownsContent covers the timeline object, borrowed the elements in
// it. Broken-apart text uses true and false, a group's own timeline false and true, and a wrapper
// around a document element true and true. Because Clear runs first, the timeline passed must not
// be one this builder already owns.
void CEffectPreviewBuilder::Init(CTimeline* timeline, const CMatrix& matrix, const CCxform& cxform, bool ownsContent,
                                 bool borrowed) {
    Clear();
    m_ownsContent = ownsContent;
    if (timeline) {
        // The condition groups as (font or borrowed), so fonts are kept even when the other
        // elements are the builder's to delete.
        for (CElement* element : CollectTimelineElements(*timeline))
            AddElement(element, element->typeCode == ElementType::kFont || borrowed ? kKeep : kDeleteOnClear);
    }
    m_content = timeline;
    m_matrix = matrix;
    m_cxform = cxform;
}

// Chooses among three forms of content: text split into new pieces, a group's timeline used in
// place, or a one-frame wrapper around the element. In each case the instance's matrix and colour
// transform go to Init for the whole clip, which is why the conversion and the wrapper use
// identity values. Returns false for an instance without an element, a failed split or lack of
// memory.
bool CEffectPreviewBuilder::PrepareFromInstance(CInstance& instance, ITSL_Parameters* parameters) {
    CElement* element = instance.element;
    if (!element) return false;
    try {
        const bool breakApart = ReadBreakApart(parameters);
        if (breakApart && element->typeCode == ElementType::kText) {
            CElementPartList parts;
            if (FAILED(ApplyCommonParameters(element, CMatrix(), CCxform(), parameters, parts))) return false;
            CKeyFrame* frame = nullptr;
            auto timeline = NewContentTimeline(frame);
            for (auto& part : parts) frame->AddPlacement(part.element.get(), part.matrix, part.cxform, 0, nullptr);
            // The pieces are the builder's from here on: Init finds them in
            // the timeline and marks them for deletion.
            for (auto& part : parts) (void)part.element.release();
            Init(timeline.release(), instance.matrix, instance.cxform, true, false);
            return true;
        }
        if (breakApart && IsGroupElement(element)) {
            // The group's timeline stays the document's: neither it nor its elements are deleted
            // by this builder.
            Init(static_cast<CMovieClipElement*>(element)->GetTimeline(), instance.matrix, instance.cxform, false, true);
            return true;
        }
        CKeyFrame* frame = nullptr;
        auto timeline = NewContentTimeline(frame);
        frame->AddPlacement(element, CMatrix(), CCxform(), 0, nullptr);
        Init(timeline.release(), instance.matrix, instance.cxform, true, true);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Values set here take precedence over those of the document's movie.
void CEffectPreviewBuilder::SetMovieMetrics(std::int32_t widthPixels, std::int32_t heightPixels, float frameRate) {
    m_haveMetrics = true;
    m_width = widthPixels;
    m_height = heightPixels;
    m_frameRate = frameRate;
}

// Gives the stage size in twips, 20 to a pixel, so 400 pixels become 8000. With no metrics set,
// the document's movie supplies them; without a movie the member values stand. The product is
// formed in 64 bits so that it cannot overflow before it is saturated.
void CEffectPreviewBuilder::MovieMetrics(std::int32_t& widthTwips, std::int32_t& heightTwips, float& frameRate) const {
    std::int32_t width = m_width, height = m_height;
    frameRate = m_frameRate;
    if (!m_haveMetrics) {
        if (const CMovie* movie = GetDocumentMovie()) {
            width = movie->width;
            height = movie->height;
            frameRate = movie->frameRate;
        }
    }
    widthTwips = SaturateToInt(20LL * width);
    heightTwips = SaturateToInt(20LL * height);
}

bool CEffectPreviewBuilder::PrepareFromText(const std::u16string& text, const CTextFormat& format,
                                            ITSL_Parameters* parameters) {
    try {
        std::unique_ptr<CRichTextElement> sample = MakeSampleText(text, format);
        if (!sample) return false;
        // Copied now because the sample is deleted or handed over before the bounds are used for
        // positioning.
        const CElementRect bounds = sample->bounds;
        CKeyFrame* frame = nullptr;
        auto timeline = NewContentTimeline(frame);
        if (ReadBreakApart(parameters)) {
            CElementPartList parts;
            const HRESULT hr = ApplyCommonParameters(sample.get(), CMatrix(), CCxform(), parameters, parts);
            // The pieces replace the sample, so it is deleted before the result is checked;
            // success and failure both pass here.
            DeleteOwnedElement(sample.release());
            if (FAILED(hr)) return false;
            for (auto& part : parts) frame->AddPlacement(part.element.get(), CMatrix(), CCxform(), 0, nullptr);
            for (auto& part : parts) (void)part.element.release();
        } else {
            frame->AddPlacement(sample.get(), CMatrix(), CCxform(), 0, nullptr);
            (void)sample.release();
        }
        std::int32_t width = 0, height = 0;
        float rate = 0;
        MovieMetrics(width, height, rate);
        CMatrix centre;
        centre.translateX = SaturateToInt(((long long)width + bounds.left - bounds.right) / 2);
        centre.translateY = SaturateToInt(((long long)height + bounds.top - bounds.bottom) / 2);
        Init(timeline.release(), centre, CCxform(), true, false);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Converts the content to an object-model timeline, lets the generator change that timeline in
// place, and reads it back as the built one. The clip parameters are written to as well, so a
// caller sharing one set between builds should expect its matrix and colour entries to be
// replaced.
bool CEffectPreviewBuilder::Build(ITSL_EffectGenerator* generator, std::int32_t start, std::int32_t length,
                                  ITSL_Parameters* effectParameters, ITSL_Parameters* clipParameters) {
    try {
        ClearBuild();
        if (!generator || !m_content || !clipParameters) return false;
        m_built = std::make_unique<CTimeline>();

        ComPtr<ITSL_MovieClip> clip;
        ComPtr<ITSL_Timeline> timeline;
        if (FAILED(CoCreateInstance(CLSID_TSL_MovieClip, nullptr, CLSCTX_ALL, ITSL_MovieClip::iid,
                                    clip.ReceiveVoid())) ||
            FAILED(clip->GetTimeline(timeline.Receive())))
            return false;
        // Remembers which object stands for which element. Reversed after generation, it lets an
        // object the generator left in the timeline resolve to the existing element instead of a
        // new copy.
        CElementObjectMap forward;
        {
            // The map is current only inside this block; the generator runs with the previous one
            // restored.
            CCurrentMapScope<CElementObjectMap> scope(&forward);
            if (FAILED(TimelineToCom(m_content, timeline.Get()))) return false;
        }
        ComPtr<ITSL_Matrix> matrix;
        ComPtr<ITSL_ColorTransform> cxform;
        if (FAILED(CoCreateInstance(CLSID_TSL_Matrix, nullptr, CLSCTX_ALL, ITSL_Matrix::iid, matrix.ReceiveVoid())) ||
            FAILED(CoCreateInstance(CLSID_TSL_ColorTransform, nullptr, CLSCTX_ALL, ITSL_ColorTransform::iid,
                                    cxform.ReceiveVoid())) ||
            FAILED(MatrixToCom(m_matrix, matrix.Get())) || FAILED(CxformToCom(m_cxform, cxform.Get())) ||
            FAILED(SetObject(clipParameters, "MovieClip.Matrix", matrix.Get())) ||
            FAILED(SetObject(clipParameters, "MovieClip.Cxform", cxform.Get())))
            return false;
        if (FAILED(generator->Generate(timeline.Get(), start, length, effectParameters, clipParameters))) return false;

        CObjectElementMap back;
        forward.CopyReversed(back);
        {
            CCurrentMapScope<CObjectElementMap> scope(&back);
            const HRESULT hr = TimelineFromCom(timeline.Get(), m_built.get());
            if (FAILED(hr)) {
                // The half-read timeline goes first, since its placements name the elements that
                // Discard then deletes.
                m_built.reset();
                back.Discard();
                return false;
            }
        }
        // Only elements created by the reading are handed over. Tagged as build results, they live
        // until the next ClearBuild or Clear; those found through the reversed map keep their
        // earlier entry.
        for (auto& element : back.TakeCreated()) AddElement(element.release(), kBuildResult);

        // Unless looping is asked for, a stop action on the last frame holds the clip there.
        // Frames count from 0, so a result of 24 frames gets it on frame 23.
        const int frames = m_built->GetFrameCount();
        if (frames > 0 && ReadIntParameter(effectParameters, "Common.Loop", 0) == 0)
            AppendActionLayer(*m_built, frames - 1, "stop();");
        return true;
    } catch (const std::bad_alloc&) {
        ClearBuild();
        return false;
    }
}

bool CEffectPreviewBuilder::BuildWithDefaultLength(ITSL_EffectGenerator* generator,
                                                   ITSL_Parameters* effectParameters,
                                                   ITSL_Parameters* clipParameters) {
    if (!generator || !m_content) return false;
    // Starts at 1 and adds the placements in the first key frame of each layer, so one layer with
    // three pieces passes 4 to the generator. Layers without key frames add nothing.
    LONG parts = 1;
    for (const auto& layer : m_content->layers)
        if (!layer->keyFrames.empty()) parts += LONG(layer->keyFrames.front()->placements.size());
    LONG length = kDefaultPreviewLength;
    ComPtr<ITSL_EffectInfo> info;
    if (SUCCEEDED(generator->QueryInterface(ITSL_EffectInfo::iid, info.ReceiveVoid())) && info) {
        LONG suggested = 0;
        if (SUCCEEDED(info->GetDefaultLength(parts, &suggested))) length = suggested;
    }
    // A suggested length of zero or less becomes one frame.
    return Build(generator, 0, std::max<LONG>(length, 1), effectParameters, clipParameters);
}

// Places the shown timeline as a clip on a one-frame stage and writes that. With a background the
// clip keeps its position on a stage-sized rectangle; without one it is moved to the middle.
// Returns false when there is nothing to show, memory runs out or the writer fails.
bool CEffectPreviewBuilder::WriteMovie(const std::filesystem::path& path, std::uint32_t background,
                                       bool withBackground) {
    CTimeline* shown = m_built ? m_built.get() : m_content;
    if (!shown) return false;
    try {
        std::int32_t width = 0, height = 0;
        float frameRate = 12.0f;
        MovieMetrics(width, height, frameRate);

        // M: the stage, one frame.
        CMovieClipElement stage;
        stage.timeline->AddLayer(std::make_unique<CLayer>("", 1));
        CKeyFrame* frame = stage.timeline->layers.front()->keyFrames.front().get();
        std::unique_ptr<CShapeElement> backdrop;
        // Without a backdrop the requested colour is the movie's own. With one, the rectangle
        // carries that colour, and the movie takes the editor's work area colour, or grey when the
        // editor has no state.
        std::uint32_t movieColor = background & 0xFFFFFF;
        if (withBackground) {
            backdrop = std::make_unique<CShapeElement>();
            MakeRectShape(*backdrop, CElementRect{0, 0, width, height}, background);
            BuildElementOutline(nullptr, backdrop.get());
            frame->AddPlacement(backdrop.get(), CMatrix(), CCxform(), 0, nullptr);
            movieColor = 0xC0C0C0;
            CStageEditor& editor = GetStageEditor();
            if (editor.HasState()) movieColor = editor.GetWorkAreaColor() & 0xFFFFFF;
        }
        // Runs on early exits and exceptions too. Being declared after the backdrop, it frees the
        // outline before the shape itself is deleted.
        struct BackdropGuard {
            std::unique_ptr<CShapeElement>& shape;
            ~BackdropGuard() {
                if (shape) FreeElementOutline(shape.get());
            }
        } backdropGuard{backdrop};

        // E: the animated clip, showing the built timeline (or the content).
        CBorrowedTimelineClip animated(shown);
        CMovieClipElement* clip = animated.Get();
        // Comes before the centring below, which reads the clip's bounds.
        EnsureElementOutline(clip);

        // A local copy, so m_matrix stays as prepared. The middle of the bounds is sent through
        // the matrix and the translation corrected by its distance from the stage centre. With a
        // middle of x 1000, scale 2 and translation 300 it lands on 2300; on a stage 8000 wide the
        // translation becomes 300 + 4000 - 2300 = 2000, which puts it on 4000.
        CMatrix matrix = m_matrix;
        if (!withBackground) {
            const int cx = int(((long long)clip->bounds.left + clip->bounds.right) / 2);
            const int cy = int(((long long)clip->bounds.top + clip->bounds.bottom) / 2);
            const int x = TruncateToInt(cx * double(matrix.scaleX) + cy * double(matrix.rotateSkew1) + matrix.translateX);
            const int y = TruncateToInt(cx * double(matrix.rotateSkew0) + cy * double(matrix.scaleY) + matrix.translateY);
            matrix.translateX = SaturateToInt((long long)matrix.translateX + width / 2 - x);
            matrix.translateY = SaturateToInt((long long)matrix.translateY + height / 2 - y);
        }
        frame->AddPlacement(clip, matrix, m_cxform, 0, nullptr);
        // Declared after the borrowed clip, so the stage's outline is freed before that clip gives
        // its timeline back.
        struct StageGuard {
            CMovieClipElement& stage;
            ~StageGuard() { FreeElementOutline(&stage); }
        } stageGuard{stage};

        // Everything the movie shows goes into a temporary library, which the
        // writer takes as the serialization context's.
        CLentLibrary library;
        for (const auto& entry : m_elements) library.Add(entry.first);
        std::vector<CElement*> used = CollectTimelineElements(*stage.timeline);
        for (CElement* element : used) library.Add(element);

        // Declared after the library and the borrowed clip, so compiled state is put back while
        // both are still in place.
        CCompiledStateKeeper keeper;
        keeper.Keep(shown, false);
        for (CElement* element : used) {
            // This clip shows the timeline already recorded just above.
            if (element == clip) continue;
            if (auto* movieClip = dynamic_cast<CMovieClipElement*>(element)) keeper.Keep(movieClip->GetTimeline(), false);
            if (auto* button = dynamic_cast<CButtonElement*>(element)) keeper.Keep(button->timeline.get(), true);
        }
        library.MakeCurrent();
        InitScriptCompiler(3);
        // Last of the guards, so the compiler is shut down before the keeper resets scripts and
        // the library is switched back.
        struct CompilerGuard {
            ~CompilerGuard() { UninitScriptCompiler(); }
        } compilerGuard;
        CompileMovieScripts(clip->GetTimeline());
        EnsureElementOutline(&stage);

        CMovieBuilder builder;
        // The frame starts 100 twips outside the stage and is 200 larger each way: a stage 8000
        // wide gives a movie from -100 with width 8200.
        return builder.CreateElementMovie(path, &stage, frameRate, movieColor, -kFrameMargin, -kFrameMargin,
                                          SaturateToInt((long long)width + 2 * kFrameMargin),
                                          SaturateToInt((long long)height + 2 * kFrameMargin), 8);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Lays the stretches end to end on one timeline, each under its label and stopping on its last
// frame, so playback stays in a stretch until something jumps to another label. The first builder
// must not be null, as it supplies size and frame rate; later stretches with nothing to show are
// skipped. The builders must outlive the call.
bool CEffectPreviewBuilder::WriteStretches(const std::filesystem::path& path, const std::vector<Stretch>& stretches,
                                           std::uint32_t background) {
    if (stretches.empty() || !stretches.front().builder) return false;
    // Also keeps start and length well within the 16 bits to which key frames cast them.
    constexpr int kMaxFrames = 16000;
    try {
        std::int32_t width = 0, height = 0;
        float frameRate = 12.0f;
        stretches.front().builder->MovieMetrics(width, height, frameRate);

        // Pushes straight into the layer, so it sets the owner itself. Calls must come in
        // ascending start order. The returned pointer stays valid as the vector grows because the
        // frames are held by pointer.
        auto appendKey = [](CLayer& layer, int start, int length) {
            auto frame = std::make_unique<CKeyFrame>(static_cast<std::uint16_t>(start),
                                                     static_cast<std::uint16_t>(length));
            frame->owner = &layer;
            layer.keyFrames.push_back(std::move(frame));
            return layer.keyFrames.back().get();
        };
        CMovieClipElement stage;
        auto clips = std::make_unique<CLayer>("Clips");
        auto actions = std::make_unique<CLayer>("Action");
        // Held by pointer because the placements refer to the clip inside each object, whose
        // address must not change when the vector grows.
        std::vector<std::unique_ptr<CBorrowedTimelineClip>> borrowed;
        CLentLibrary library;
        CCompiledStateKeeper keeper;
        int start = 0;
        for (const Stretch& stretch : stretches) {
            CEffectPreviewBuilder* builder = stretch.builder;
            CTimeline* shown = builder ? (builder->m_built ? builder->m_built.get() : builder->m_content) : nullptr;
            if (!shown) continue;
            const int frames = std::max<int>(shown->GetFrameCount(), 1);
            // Ends the list at the first stretch that does not fit, without trying later, shorter
            // ones. If that is the first one shown, nothing is borrowed and the call returns false
            // below.
            if (start + frames > kMaxFrames) break;
            borrowed.push_back(std::make_unique<CBorrowedTimelineClip>(shown));
            CMovieClipElement* clip = borrowed.back()->Get();
            EnsureElementOutline(clip);
            CKeyFrame* key = appendKey(*clips, start, frames);
            key->label = stretch.label;
            key->AddPlacement(clip, builder->m_matrix, builder->m_cxform, 0, nullptr);
            // An empty key frame fills the time before the stop. A stretch of 24 frames starting
            // at 48 gets one at 48 of length 23 and the stop at 71, and the next stretch starts at
            // 72. A one-frame stretch has only the stop.
            if (frames > 1) appendKey(*actions, start, frames - 1);
            CKeyFrame* last = appendKey(*actions, start + frames - 1, 1);
            last->frameActions = std::make_unique<CActionElement>();
            last->frameActions->actionKind = CActionElement::kFrame;
            last->frameActions->sourceText = "stop();";
            last->frameActions->compiled = false;
            for (const auto& entry : builder->m_elements) library.Add(entry.first);
            keeper.Keep(shown, false);
            start += frames;
        }
        if (borrowed.empty()) return false;
        stage.timeline->AddLayer(std::move(actions));
        stage.timeline->AddLayer(std::move(clips));
        struct StageGuard {
            CMovieClipElement& stage;
            ~StageGuard() { FreeElementOutline(&stage); }
        } stageGuard{stage};

        std::vector<CElement*> used = CollectTimelineElements(*stage.timeline);
        for (CElement* element : used) library.Add(element);
        // The borrowed clips' timelines were already recorded in the loop above; a second record
        // does no harm, since nothing has been compiled yet.
        for (CElement* element : used) {
            if (auto* movieClip = dynamic_cast<CMovieClipElement*>(element)) keeper.Keep(movieClip->GetTimeline(), false);
            if (auto* button = dynamic_cast<CButtonElement*>(element)) keeper.Keep(button->timeline.get(), true);
        }
        // The stage's timeline is recorded too, because here it carries scripts of its own.
        keeper.Keep(stage.timeline.get(), false);
        library.MakeCurrent();
        InitScriptCompiler(3);
        struct CompilerGuard {
            ~CompilerGuard() { UninitScriptCompiler(); }
        } compilerGuard;
        CompileMovieScripts(stage.timeline.get());
        for (const auto& clip : borrowed) CompileMovieScripts(clip->Get()->GetTimeline());
        EnsureElementOutline(&stage);

        // The stretches are the movie's own timeline: the labels are the
        // root's, where the demonstration window looks for them.
        CMovieBuilder builder;
        // The colour is given full alpha, and the size goes back from twips to pixels, 8000 to
        // 400.
        return builder.CreateMovie(path, *stage.timeline, frameRate, 0xFF000000u | (background & 0xFFFFFF), width / 20,
                                   height / 20, nullptr, false, 8, true);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Builds one stretch of sample text for each listed effect that can be created, prepared and
// built; those that fail are left out, as are unnamed and path effects. Returns an empty path if
// none remains or writing fails; otherwise the file is left for the caller to remove.
std::filesystem::path WriteEffectDemonstrationMovie() {
    constexpr std::int32_t kWidth = 400, kHeight = 300;
    ComPtr<ITSL_Parameters> parameters = CreateParameterSet();
    ComPtr<ITSL_Parameters> clip = CreateParameterSet();
    if (!parameters || !clip) return {};
    {
        CComVariant width, height;
        width.vt = height.vt = VT_UI4;
        width.ulVal = kWidth;
        height.ulVal = kHeight;
        CComBSTR w("MovieClip.Width"), h("MovieClip.Height");
        clip->SetValue(w.Get(), width);
        clip->SetValue(h.Get(), height);
    }
    const CTextFormat format("Times New Roman", 800, 0x000000, 0, 0, 0, 0, "", "");
    // Owns the builders to which the stretches hold raw pointers, so it has to live until
    // WriteStretches returns.
    std::vector<std::unique_ptr<CEffectPreviewBuilder>> builders;
    std::vector<CEffectPreviewBuilder::Stretch> stretches;
    for (const CEffectList::Entry* entry : CEffectList::GetInstance().GetEntries()) {
        if (entry->name.empty() || entry->kind == TSL_EffectKindPath || entry->kind == TSL_EffectKindDrawnPath)
            continue;
        ComPtr<ITSL_EffectGenerator> generator;
        if (FAILED(CreateInstanceInCategory(TSL_EffectCategory, entry->clsid, ITSL_EffectGenerator::iid,
                                            generator.ReceiveVoid())) ||
            !generator)
            continue;
        auto builder = std::make_unique<CEffectPreviewBuilder>();
        builder->SetMovieMetrics(kWidth, kHeight, 12.0f);
        ComPtr<ITSL_Parameters> own = CreateParameterSet();
        if (!own || !builder->PrepareFromText(u"Vandrel Tavisto", format, own.Get())) continue;
        // Build writes matrix and colour objects into the clip parameters, so each effect gets its
        // own copy and the shared set keeps just the size.
        ComPtr<ITSL_Parameters> clipCopy = CreateParameterSet();
        if (!clipCopy || FAILED(clipCopy->CopyFrom(clip.Get()))) continue;
        if (!builder->BuildWithDefaultLength(generator.Get(), own.Get(), clipCopy.Get())) continue;
        stretches.push_back({entry->name, builder.get()});
        builders.push_back(std::move(builder));
    }
    if (stretches.empty()) return {};
    const std::filesystem::path file = GetUniqueFileName(nullptr, "abc", "swf");
    if (file.empty()) return {};
    if (!CEffectPreviewBuilder::WriteStretches(file, stretches, 0xFFFFFF)) {
        // Removes a partly written file; an error in doing so does not change the result.
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return {};
    }
    return file;
}
