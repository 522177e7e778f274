/*
 * Turns a library file into a live COM object, and reads or changes that object according to the
 * kind it reports. Loading goes from storage to class id, element creation, persistence and
 * refresh, and may keep the result in a process-wide list. Bounds, refresh and caption changes ask
 * for the kind first and then query the matching interface. A caption change walks nested
 * timelines recursively down to the text objects. A failure raises a WizardError and ends the
 * operation at that step.
 */
#include "Drummel/library_object.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "Drummel/strings.h"
#include "Drummel/wizard_error.h"
#include "platform/com/bstr.h"
#include "platform/com/runtime.h"
#include "platform/storage/storage.h"

namespace drummel {

namespace {

// Never destroyed by itself: the library's end gives the objects back
// (ClearLibraryObjectCache), whatever the order of the process's exit.
std::vector<std::pair<ComPtr<ITSL_Object>, std::string>>& Cache() {
    static auto* cache = new std::vector<std::pair<ComPtr<ITSL_Object>, std::string>>;
    return *cache;
}

LONG KindOf(ITSL_Object* object) {
    LONG kind = 0;
    CheckResult(RequirePointer(object, "invalid pointer!")->GetType(&kind));
    return kind;
}

template <class I>
ComPtr<I> Query(ITSL_Object* object) {
    ComPtr<I> result;
    CheckResult(object->QueryInterface(I::iid, result.ReceiveVoid()));
    return result;
}

// Any kind other than a button is queried as a movie clip, so the caller must have ruled out the
// rest, as SetObjectText does.
ComPtr<ITSL_Timeline> TimelineOf(ITSL_Object* object, LONG kind) {
    ComPtr<ITSL_Timeline> timeline;
    if (kind == TSL_TYPE_BUTTON)
        CheckResult(Query<ITSL_Button>(object)->GetTimeline(timeline.Receive()));
    else
        CheckResult(Query<ITSL_MovieClip>(object)->GetTimeline(timeline.Receive()));
    return timeline;
}

}  // namespace

ComPtr<ITSL_Object> LoadLibraryObject(const std::string& path, bool useCache) {
    std::error_code error;
    // With the error_code overload a path that cannot be examined counts as missing instead of
    // raising a filesystem exception. The test precedes the cache lookup, so a cached path also
    // fails once its file is gone.
    if (!std::filesystem::exists(path, error)) WizardError::Throw(FormatWizardString(kStringFileMissing, path));
    // A hit shares the one cached object: a caller that changes its caption changes it for later
    // cached loads of that path too. Without the cache a separate object is loaded and not
    // recorded.
    if (useCache)
        for (const auto& [object, cachedPath] : Cache())
            if (cachedPath == path) return object;

    ComPtr<IStorage> storage;
    CheckResult(StgOpenStorage(path, STGM_READ | STGM_SHARE_EXCLUSIVE, storage.Receive()));
    CLSID clsid{};
    CheckResult(ReadClassStg(storage.Get(), &clsid));
    // The file does not choose which code runs: only the object model's
    // element classes, in this process.
    if (!IsTesselElementClass(clsid)) WizardError::ThrowCode(REGDB_E_CLASSNOTREG);
    ComPtr<ITSL_Object> object;
    CheckResult(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, ITSL_Object::iid, object.ReceiveVoid()));
    ComPtr<IPersistStorage> persist;
    if (FAILED(object->QueryInterface(IPersistStorage::iid, persist.ReceiveVoid())) || !persist)
        WizardError::Throw("invalid pointer!");
    CheckResult(persist->Load(storage.Get()));
    // Refreshing comes before the object enters the cache, so a load that fails at any step leaves
    // no entry behind and the next request tries again.
    RefreshObject(object.Get());
    if (useCache) Cache().emplace_back(object, path);
    return object;
}

void ClearLibraryObjectCache() {
    // Released outside the list: a release must not find the list half changed.
    std::vector<std::pair<ComPtr<ITSL_Object>, std::string>> released;
    released.swap(Cache());
}

ComPtr<ITSL_Rect> GetObjectBounds(ITSL_Object* object) {
    ComPtr<ITSL_Rect> rect;
    switch (KindOf(object)) {
    case TSL_TYPE_SHAPE: CheckResult(Query<ITSL_Shape>(object)->GetRect(rect.Receive())); break;
    case TSL_TYPE_BUTTON: CheckResult(Query<ITSL_Button>(object)->GetRect(rect.Receive())); break;
    case TSL_TYPE_MOVIECLIP: CheckResult(Query<ITSL_MovieClip>(object)->GetRect(rect.Receive())); break;
    case TSL_TYPE_TEXT: CheckResult(Query<ITSL_Text>(object)->GetRect(rect.Receive())); break;
    default:
        CheckResult(CoCreateInstance(CLSID_TSL_Rect, nullptr, CLSCTX_ALL, ITSL_Rect::iid, rect.ReceiveVoid()));
        CheckResult(rect->SetRect(0, 0, 0, 0));
        break;
    }
    // Covers a getter that reports success yet leaves the pointer null, so callers receive a
    // rectangle or an exception.
    return ComPtr<ITSL_Rect>(RequirePointer(rect.Get(), "invalid pointer!"));
}

void RefreshObject(ITSL_Object* object) {
    switch (KindOf(object)) {
    case TSL_TYPE_SHAPE: CheckResult(Query<ITSL_Shape>(object)->Update()); break;
    case TSL_TYPE_BUTTON: CheckResult(Query<ITSL_Button>(object)->Update()); break;
    case TSL_TYPE_MOVIECLIP: CheckResult(Query<ITSL_MovieClip>(object)->Update()); break;
    default: break;
    }
}

// Text objects are changed directly, shapes and other kinds are left alone, and buttons and clips
// are searched through layers, frames and instances. For a clip holding a button that holds a
// text, the function calls itself twice before reaching SetTextObjectText. An exception stops the
// walk, and captions already replaced stay replaced.
void SetObjectText(ITSL_Object* object, const std::string& text) {
    const LONG kind = KindOf(object);
    if (kind == TSL_TYPE_TEXT) {
        SetTextObjectText(Query<ITSL_Text>(object).Get(), text);
        return;
    }
    if (kind != TSL_TYPE_BUTTON && kind != TSL_TYPE_MOVIECLIP) return;
    const ComPtr<ITSL_Timeline> timeline = TimelineOf(object, kind);
    ComPtr<ITSL_LayerList> layers;
    CheckResult(RequirePointer(timeline.Get(), "invalid pointer!")->GetLayers(layers.Receive()));
    LONG layerCount = 0;
    CheckResult(layers->GetCount(&layerCount));
    for (LONG l = 1; l <= layerCount; ++l) {
        ComPtr<ITSL_Layer> layer;
        CheckResult(layers->GetItem(l, layer.Receive()));
        ComPtr<ITSL_FrameList> frames;
        CheckResult(layer->GetFrames(frames.Receive()));
        LONG frameCount = 0;
        CheckResult(frames->GetCount(&frameCount));
        // Frames are indexed from 0, while layers and instances are indexed from 1: with three
        // entries, frames run 0 to 2 and the others 1 to 3.
        for (LONG f = 0; f < frameCount; ++f) {
            ComPtr<ITSL_Frame> frame;
            CheckResult(frames->GetItem(f, frame.Receive()));
            ComPtr<ITSL_InstanceList> instances;
            CheckResult(frame->GetInstances(instances.Receive()));
            LONG instanceCount = 0;
            CheckResult(instances->GetCount(&instanceCount));
            for (LONG i = 1; i <= instanceCount; ++i) {
                ComPtr<ITSL_Instance> instance;
                CheckResult(instances->GetItem(i, instance.Receive()));
                ComPtr<ITSL_Object> child;
                CheckResult(instance->GetObject(child.Receive()));
                if (child) SetObjectText(child.Get(), text);
            }
        }
    }
}

void SetTextObjectText(ITSL_Text* text, const std::string& caption) {
    LONG flag = 0;
    CheckResult(RequirePointer(text, "invalid pointer!")->GetTextKind(&flag));
    if (flag != 0) return;
    ComPtr<ITSL_TextContent> content;
    CheckResult(text->QueryInterface(ITSL_TextContent::iid, content.ReceiveVoid()));
    ComPtr<ITSL_ParagraphList> paragraphs;
    CheckResult(content->GetParagraphs(paragraphs.Receive()));
    LONG count = 0;
    CheckResult(paragraphs->GetCount(&count));
    // A caption can replace the text only where one paragraph holds one run; with none or several
    // the call throws before anything is written.
    if (count != 1) WizardError::Throw("Paraphs Count!=1");
    ComPtr<ITSL_Paragraph> paragraph;
    CheckResult(paragraphs->GetItem(1, paragraph.Receive()));
    ComPtr<ITSL_TextRunList> runs;
    CheckResult(paragraph->GetRuns(runs.Receive()));
    CheckResult(runs->GetCount(&count));
    if (count != 1) WizardError::Throw("Blocks Count!=1");
    ComPtr<ITSL_TextRun> run;
    CheckResult(runs->GetItem(1, run.Receive()));
    CComBSTR current;
    CheckResult(run->GetText(current.Receive()));
    CComBSTR replacement{std::string_view(caption)};
    CheckResult(run->SetText(replacement.Get()));
}

}  // namespace drummel
