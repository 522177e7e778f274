/*
 * Turns an instance with effects into a document timeline by sending its content through the COM
 * object model and back. Build places the content in a temporary timeline, converts it, lets the
 * effects' generators rewrite it in list order and reads the result into builtTimeline; Commit
 * then hands new elements to the symbol library. The counts Commit gives are the ones
 * ReleaseBuiltTimeline takes back, and both walk the timeline with CollectTimelineElements, so
 * they must see the same elements. InstallEffectBuilder connects building and releasing to the
 * document model through two hooks.
 */
#include "Tessel/effects/build.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <set>

#include "Quorvel/Quorvel.h"
#include "Tessel/effects/conversion.h"
#include "Tessel/effects/text_decoration.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"
#include "platform/com/bstr.h"
#include "platform/com/com_error_info.h"
#include "platform/com/error_info.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"

const char* const kEffectMissingQuestion =
    "Failed to build effect \"%s\" for instance \"%s\". The effect does not exist on your system or it is not "
    "registered correctly. Ignore this error and continue anyway?";
const char* const kEffectFailedQuestion =
    "Failed to build effect \"%s\" for instance \"%s\": %s\r\nIgnore this error and continue anyway?";

namespace {

// The first call has no buffer and only measures; the second prints into a string one character
// longer, since snprintf also writes a terminating zero, which the last resize drops. Patterns
// with two %s ignore the third argument. If measuring fails or gives 0, the raw pattern comes
// back.
std::string Format(const char* pattern, const std::string& a, const std::string& b, const std::string& c = {}) {
    const int size = std::snprintf(nullptr, 0, pattern, a.c_str(), b.c_str(), c.c_str());
    if (size <= 0) return pattern;
    std::string out(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(out.data(), out.size(), pattern, a.c_str(), b.c_str(), c.c_str());
    out.resize(static_cast<size_t>(size));
    return out;
}

// Yes/No with No the default.
bool AskToContinue(const std::string& text) {
    // A sink that cannot ask shows the text and counts as a No, and so does having no sink, so a
    // build with nobody to answer stops at its first problem.
    IMessageSink* sink = GetMessageSink();
    if (auto* questions = dynamic_cast<IQuestionSink*>(sink))
        return questions->AskYesNo(text, MessageBoxType::Warning, false);
    if (sink) sink->ShowMessage(text, MessageBoxType::Warning);
    return false;
}

// ISupportErrorInfo is how a COM object tells which of its interfaces fill in error details. A
// generator without it passes a null here, together with the HRESULT that describes the failure.
std::string ErrorText(ITSL_EffectGenerator* generator, HRESULT hr) {
    ComPtr<ISupportErrorInfo> support;
    if (FAILED(generator->QueryInterface(ISupportErrorInfo::iid, support.ReceiveVoid()))) support.Reset();
    std::string text;
    CComErrorInfo(support.Get(), ITSL_EffectGenerator::iid, hr).GetDescription(text);
    return text;
}

// The layer owns the frame. The returned pointer survives later additions, because the vector
// moves only its unique_ptrs. Start and length are cut to 16 bits, so callers must keep them
// within 65535.
CKeyFrame* AppendKeyFrame(CLayer& layer, int start, int length) {
    auto frame = std::make_unique<CKeyFrame>(static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(length));
    frame->owner = &layer;
    layer.keyFrames.push_back(std::move(frame));
    return layer.keyFrames.back().get();
}

// Fills the key frame with the instance's content; the shapes of a split
// text go to `parts`. False when the text cannot be decorated.
bool PlaceContent(CInstance& instance, CKeyFrame& frame, std::vector<std::unique_ptr<CShapeElement>>& parts) {
    // Splitting is the default: when the key cannot be read, the content is broken apart as if it
    // said true.
    VARIANT_BOOL breakApart = VARIANT_TRUE;
    if (FAILED(GetParameterBool(instance.commonParameters.Get(), "Common.BreakApart", &breakApart)))
        breakApart = VARIANT_TRUE;
    CElement* element = instance.element;
    if (breakApart != VARIANT_FALSE && element->typeCode == ElementType::kText) {
        CElementPartList list;
        if (FAILED(ApplyCommonParameters(element, CMatrix(), instance.cxform, instance.commonParameters.Get(), list)))
            return false;
        for (auto& part : list) {
            // The placement has to come before the move, which leaves part.element null. The frame
            // only points at the shape; parts keeps it alive.
            frame.AddPlacement(part.element.get(), part.matrix, part.cxform, 0, nullptr);
            parts.push_back(std::move(part.element));
        }
        return true;
    }
    // A group is opened one level deep. Only the first key frame of its first layer is used, and
    // each placement's colours at frame 0 are concatenated with the instance's. The elements stay
    // with their present owner, so nothing goes to parts. A group without a layer or key frame
    // falls through and is placed whole.
    if (breakApart != VARIANT_FALSE && IsGroupElement(element)) {
        const CTimeline* group = static_cast<const CMovieClipElement*>(element)->GetTimeline();
        if (!group->layers.empty() && !group->layers[0]->keyFrames.empty()) {
            for (const auto& placement : group->layers[0]->keyFrames[0]->placements) {
                const CPlacementFrame* state = placement->GetFrame(0);
                if (!placement->GetElement() || !state) continue;
                CCxform cxform;
                state->cxform.Concat(cxform, instance.cxform);
                frame.AddPlacement(placement->GetElement(), state->matrix, cxform, 0, nullptr);
            }
            return true;
        }
    }
    frame.AddPlacement(element, CMatrix(), instance.cxform, 0, nullptr);
    return true;
}

HRESULT SetVariant(ITSL_Parameters* parameters, const char* key, const VARIANT& value) {
    CComBSTR name(key);
    return parameters->SetValue(name.Get(), value);
}

HRESULT MakeClipParameters(const CInstance& instance, const EffectBuildContext& context,
                           ComPtr<ITSL_Parameters>* out) {
    // The instance's matrix is not applied to the content by PlaceContent; generators get it from
    // this set, next to the movie's size and the instance's colours. The caller's pointer is
    // assigned only after every value is in, so a failure leaves it alone.
    ComPtr<ITSL_Parameters> parameters;
    HRESULT hr = CoCreateInstance(CLSID_TSL_Parameters, nullptr, CLSCTX_ALL, ITSL_Parameters::iid,
                                  parameters.ReceiveVoid());
    if (FAILED(hr)) return hr;
    ComPtr<ITSL_Matrix> matrix;
    ComPtr<ITSL_ColorTransform> cxform;
    if (FAILED(hr = CoCreateInstance(CLSID_TSL_Matrix, nullptr, CLSCTX_ALL, ITSL_Matrix::iid, matrix.ReceiveVoid())) ||
        FAILED(hr = CoCreateInstance(CLSID_TSL_ColorTransform, nullptr, CLSCTX_ALL, ITSL_ColorTransform::iid,
                                     cxform.ReceiveVoid())))
        return hr;
    if (FAILED(hr = MatrixToCom(instance.matrix, matrix.Get())) || FAILED(hr = CxformToCom(instance.cxform, cxform.Get())))
        return hr;
    CComVariant value;
    value.vt = VT_UI4;
    value.ulVal = context.movieWidth;
    if (FAILED(hr = SetVariant(parameters.Get(), "Movie.Width", value))) return hr;
    value.ulVal = context.movieHeight;
    if (FAILED(hr = SetVariant(parameters.Get(), "Movie.Height", value))) return hr;
    CComVariant object;
    object.vt = VT_UNKNOWN;
    // Detach hands the matrix's reference to the variant. If the ComPtr kept it as well, both
    // would release the same reference.
    object.punkVal = matrix.Detach();
    if (FAILED(hr = SetVariant(parameters.Get(), "MovieClip.Matrix", object))) return hr;
    CComVariant colors;
    colors.vt = VT_UNKNOWN;
    colors.punkVal = cxform.Detach();
    if (FAILED(hr = SetVariant(parameters.Get(), "MovieClip.Cxform", colors))) return hr;
    *out = parameters;
    return S_OK;
}

// Holds the last frame of every layer until frame `start` when the clip
// ends before it.
HRESULT HoldLastFrame(ITSL_Timeline* timeline, LONG start) {
    // Frames count from 0, so a clip of count frames ends at count - 1 and needs start - count + 1
    // more to include start. With 10 frames and a start of 12, three one-frame copies are added
    // and the last one is frame 12. An empty clip, or one that already contains start, is left
    // unchanged.
    LONG count = 0;
    HRESULT hr = timeline->GetFrameCount(&count);
    if (FAILED(hr)) return hr;
    if (count <= 0 || start < count) return S_OK;
    ComPtr<ITSL_LayerList> layers;
    if (FAILED(hr = timeline->GetLayers(layers.Receive()))) return hr;
    LONG layerCount = 0;
    if (FAILED(hr = layers->GetCount(&layerCount))) return hr;
    // Mind the two numberings: layers and instances are fetched from 1, frames from 0.
    for (LONG l = 1; l <= layerCount; ++l) {
        ComPtr<ITSL_Layer> layer;
        ComPtr<ITSL_FrameList> frames;
        if (FAILED(hr = layers->GetItem(l, layer.Receive())) || FAILED(hr = layer->GetFrames(frames.Receive())))
            return hr;
        LONG layerFrames = 0;
        if (FAILED(hr = frames->GetCount(&layerFrames))) return hr;
        if (layerFrames < count) continue;  // the layer has no frame c - 1
        ComPtr<ITSL_Frame> last;
        ComPtr<ITSL_InstanceList> lastInstances;
        if (FAILED(hr = frames->GetItem(count - 1, last.Receive())) ||
            FAILED(hr = last->GetInstances(lastInstances.Receive())))
            return hr;
        LONG instanceCount = 0;
        if (FAILED(hr = lastInstances->GetCount(&instanceCount))) return hr;
        for (LONG n = 0; n < start - count + 1; ++n) {
            ComPtr<ITSL_Frame> added;
            ComPtr<ITSL_InstanceList> instances;
            if (FAILED(hr = frames->Add(1, 1, added.Receive())) || FAILED(hr = added->GetInstances(instances.Receive())))
                return hr;
            for (LONG i = 1; i <= instanceCount; ++i) {
                ComPtr<ITSL_Instance> source;
                ComPtr<ITSL_Object> object;
                ComPtr<ITSL_Matrix> matrix;
                ComPtr<ITSL_ColorTransform> cxform;
                if (FAILED(hr = lastInstances->GetItem(i, source.Receive())) ||
                    FAILED(hr = source->GetObject(object.Receive())) ||
                    FAILED(hr = source->GetMatrix(matrix.Receive())) ||
                    FAILED(hr = source->GetColorTransform(cxform.Receive())) ||
                    FAILED(hr = instances->Add(object.Get(), matrix.Get(), cxform.Get(), nullptr)))
                    return hr;
            }
        }
    }
    return S_OK;
}

}  // namespace

int ReadIntParameter(ITSL_Parameters* parameters, const char* key, int fallback) {
    if (!parameters) return fallback;
    CComBSTR name(key);
    CComVariant value;
    if (FAILED(parameters->GetValue(name.Get(), value.Receive()))) return fallback;
    // Converting into a second variant lets other types count too: the string "12" reads as 12.
    CComVariant converted;
    if (FAILED(VariantChangeType(&converted, &value, 0, VT_I4))) return fallback;
    return converted.lVal;
}

void AppendActionLayer(CTimeline& timeline, int frame, const char* script) {
    auto layer = std::make_unique<CLayer>("Action");
    if (frame > 0) AppendKeyFrame(*layer, 0, frame);
    CKeyFrame* key = AppendKeyFrame(*layer, frame, 1);
    key->frameActions = std::make_unique<CActionElement>();
    key->frameActions->actionKind = CActionElement::kFrame;
    key->frameActions->sourceText = script;
    key->frameActions->compiled = false;
    timeline.AddLayer(std::move(layer));
}

namespace {

// Adding an element once matters beyond tidiness: Commit and ReleaseBuiltTimeline change one count
// for each entry of the list.
void AddOnce(std::vector<CElement*>& list, CElement* element) {
    if (element && std::find(list.begin(), list.end(), element) == list.end()) list.push_back(element);
}

}  // namespace

std::vector<CElement*> CollectTimelineElements(const CTimeline& timeline) {
    std::vector<CElement*> used;
    timeline.CollectUsedElements(used);
    // The list grows while it is walked: each element adds what it uses.
    for (std::size_t i = 0; i < used.size(); ++i) {
        CElement* element = used[i];
        if (!element) continue;
        element->CollectUsedElements(used);
        if (auto* text = dynamic_cast<CTextElement*>(element)) {
            AddOnce(used, text->editText.font);
            for (const auto& c : text->chars) AddOnce(used, c->font);
        }
    }
    used.erase(std::remove(used.begin(), used.end(), nullptr), used.end());
    return used;
}

namespace {

// Hands the elements the build made to the symbol library and gives the
// built timeline its counts: one on every element it uses that is new or
// already the library's. A new element that the timeline does not reach
// still goes to the library (with its one count), since something outside
// the walk may name it.
void Commit(const CTimeline& built, std::vector<std::unique_ptr<CElement>> made, CSymbolLibrary& symbols) {
    // The set lets the counting loop accept new elements that the library does not hold yet.
    std::set<CElement*> fresh;
    for (const auto& element : made) {
        if (element->name.empty()) symbols.NewSymbolName(element->name);
        fresh.insert(element.get());
    }
    for (CElement* element : CollectTimelineElements(built)) {
        // The first AddRef on a new element is what brings it into the library, so the loop below
        // can use Contains to tell which ones still have no count.
        if (fresh.count(element) || symbols.Contains(element)) symbols.AddRef(element);
    }
    for (auto& element : made) {
        CElement* taken = element.release();  // the symbol library owns it now
        if (!symbols.Contains(taken)) symbols.AddRef(taken);
    }
}

bool Build(CInstance& instance, const EffectBuildContext& context) {
    // This runs before the test for effects, so an instance whose last effect was removed also
    // loses its old result. The counts go back first, while the timeline can still be walked.
    if (instance.builtTimeline) {
        if (context.symbols) ReleaseBuiltTimeline(*instance.builtTimeline, *context.symbols);
        instance.builtTimeline.reset();
    }
    if (instance.effects.empty()) return true;
    if (!instance.element || !context.symbols) return false;

    // Declared before the timeline that places them, so they outlive it.
    std::vector<std::unique_ptr<CShapeElement>> parts;
    CTimeline temporary;
    {
        auto layer = std::make_unique<CLayer>("");
        // An empty key frame fills the time before the earliest effect: with a minimum of 5 it
        // covers frames 0 to 4, and the content sits in frame 5.
        const int m = instance.GetMinEffectStart();
        if (m > 0) AppendKeyFrame(*layer, 0, m);
        if (!PlaceContent(instance, *AppendKeyFrame(*layer, m, 1), parts)) return false;
        temporary.AddLayer(std::move(layer));
    }
    const int frameCount = instance.GetFrameCount();

    ComPtr<ITSL_MovieClip> clip;
    ComPtr<ITSL_Timeline> timeline;
    if (FAILED(CoCreateInstance(CLSID_TSL_MovieClip, nullptr, CLSCTX_ALL, ITSL_MovieClip::iid, clip.ReceiveVoid())) ||
        FAILED(clip->GetTimeline(timeline.Receive())))
        return false;
    CElementObjectMap forward;
    {
        // While forward is current, the conversion records which object stands for which element.
        // Reversed later, that record lets an object the generators kept come back as its original
        // element instead of a copy.
        CCurrentMapScope<CElementObjectMap> scope(&forward);
        if (FAILED(TimelineToCom(&temporary, timeline.Get()))) return false;
    }
    ComPtr<ITSL_Parameters> clipParameters;
    if (FAILED(MakeClipParameters(instance, context, &clipParameters))) return false;

    for (const auto& effect : instance.effects) {
        if (!effect->generator) {
            if (!AskToContinue(Format(kEffectMissingQuestion, effect->GetName(), instance.name))) return false;
            continue;
        }
        // Each effect works on what the earlier ones left, so the clip is first made long enough
        // to contain this effect's start.
        if (FAILED(HoldLastFrame(timeline.Get(), effect->start))) return false;
        const HRESULT hr = effect->generator->Generate(timeline.Get(), effect->start, effect->length,
                                                       effect->parameters.Get(), clipParameters.Get());
        if (FAILED(hr)) {
            // If the user continues, the timeline stays as the failed generator left it and the
            // next effect starts from there.
            const std::string text = ErrorText(effect->generator.Get(), hr);
            if (!AskToContinue(Format(kEffectFailedQuestion, effect->GetName(), instance.name, text))) return false;
        }
    }

    instance.builtTimeline = std::make_unique<CTimeline>();
    CObjectElementMap back;
    // The original elements enter back as known but not as created, so TakeCreated later returns
    // only what the reading made.
    forward.CopyReversed(back);
    {
        CCurrentMapScope<CObjectElementMap> scope(&back);
        if (FAILED(TimelineFromCom(timeline.Get(), instance.builtTimeline.get()))) {
            // The elements made on the way are nobody's: drop the partial
            // timeline that places them, then delete them.
            instance.builtTimeline = std::make_unique<CTimeline>();
            back.Discard();
            return false;
        }
    }
    // The pieces of a split text come back as themselves; like the
    // elements the reading created, the document keeps them from now on.
    std::vector<std::unique_ptr<CElement>> made = back.TakeCreated();
    for (auto& part : parts) made.push_back(std::move(part));
    parts.clear();
    Commit(*instance.builtTimeline, std::move(made), *context.symbols);

    // Both settings default to 1, so a layer is added only for a value that reads as 0. Without
    // autoplay the clip stops at frame 0 once, until firstRun is set; without looping it stops at
    // its last frame, number 29 of 30. These layers place no elements, so they need no counts and
    // can follow Commit.
    if (ReadIntParameter(instance.commonParameters.Get(), "Common.AutoPlay", 1) == 0)
        AppendActionLayer(*instance.builtTimeline, 0, "if(firstRun == undefined){stop();firstRun = false;}");
    if (ReadIntParameter(instance.commonParameters.Get(), "Common.Loop", 1) == 0)
        AppendActionLayer(*instance.builtTimeline, frameCount > 1 ? frameCount - 1 : 0, "stop();");
    return true;
}

}  // namespace

void ReleaseBuiltTimeline(const CTimeline& timeline, CSymbolLibrary& symbols) {
    const std::vector<CElement*> used = CollectTimelineElements(timeline);
    std::vector<CElement*> freed;
    for (CElement* element : used) {
        if (symbols.Release(element) == 0) freed.push_back(element);
    }
    // Deleted only after every count is given back: a freed clip's
    // timeline names the elements it placed.
    for (CElement* element : freed) {
        // The outline hook is optional and needs the element, so it runs before the delete.
        if (symbols.freeOutline) symbols.freeOutline(element);
        delete element;
    }
}

namespace {

bool BuildForDocument(CInstance& instance) {
    EffectBuildContext context;
    if (const CMovie* movie = GetDocumentMovie()) {
        // A negative size becomes 0, as it would wrap to a huge unsigned number. Without a movie
        // the context's default size stands.
        context.movieWidth = static_cast<std::uint32_t>(std::max(movie->width, 0));
        context.movieHeight = static_cast<std::uint32_t>(std::max(movie->height, 0));
    }
    context.symbols = GetDocumentSymbolLibrary();
    return BuildEffects(instance, context);
}

// Only the counts are returned here; the timeline itself stays in the instance for the caller to
// delete.
void ReleaseForDocument(CInstance& instance) {
    CSymbolLibrary* symbols = GetDocumentSymbolLibrary();
    if (symbols && instance.builtTimeline) ReleaseBuiltTimeline(*instance.builtTimeline, *symbols);
}

}  // namespace

void InstallEffectBuilder() {
    SetEffectBuildHook(&BuildForDocument);
    SetEffectReleaseHook(&ReleaseForDocument);
}

bool BuildEffects(CInstance& instance, const EffectBuildContext& context) {
    try {
        return Build(instance, context);
    } catch (...) {
        // Out of memory or any other failure ends the build as failed.
        return false;
    }
}
