// A component's movie clip: shared with another component of the same id
// in the document, or read from the component's library file (a compound
// file holding an object-model movie clip and, in "Trans", the transform of
// the placed clip).

#include <algorithm>

#include "Tessel/editing/components/component_library_file.h"

#include "Tessel/effects/conversion.h"
#include "Tessel/effects/element_file_info.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/elements/component_element.h"
#include "Tessel/model/elements/timeline.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/com_ptr.h"
#include "platform/com/runtime.h"
#include "platform/storage/storage.h"

namespace {

// A component of the id in the document's movie, preferring the one that
// owns the shared timeline; null when there is none.
CComponentElement* FindComponentOfId(const std::string& id, const CComponentElement* self) {
    CTesselDoc* document = GetDocument();
    CMovie* movie = document ? document->GetMovie() : nullptr;
    if (!movie) return nullptr;
    std::vector<CElement*> used;
    movie->CollectSymbols(used);
    CComponentElement* found = nullptr;
    for (CElement* element : used) {
        if (!element || element == self || !element->IsKindOf(ElementType::kComponents)) continue;
        auto* component = dynamic_cast<CComponentElement*>(element);
        if (!component || component->id != id) continue;
        if (component->OwnsTimeline()) return component;
        if (!found) found = component;
    }
    return found;
}

HRESULT ReadLibraryClip(IStorage* storage, CTimeline& target, std::vector<std::unique_ptr<CElement>>& elements) {
    ComPtr<IPersistStorage> persist;
    HRESULT hr =
        CoCreateInstance(CLSID_TSL_MovieClip, nullptr, CLSCTX_ALL, IPersistStorage::iid, persist.ReceiveVoid());
    if (FAILED(hr)) return hr;
    if (!persist) return E_FAIL;
    if (FAILED(hr = persist->Load(storage))) return hr;
    ComPtr<ITSL_MovieClip> clip;
    if (FAILED(hr = persist->QueryInterface(ITSL_MovieClip::iid, clip.ReceiveVoid()))) return hr;
    ComPtr<ITSL_Timeline> timeline;
    if (FAILED(hr = clip->GetTimeline(timeline.Receive()))) return hr;
    if (!timeline) return E_FAIL;
    CObjectElementMap map;
    {
        CCurrentMapScope<CObjectElementMap> scope(&map);
        hr = TimelineFromCom(timeline.Get(), &target);
    }
    if (FAILED(hr)) {
        map.Discard();
        return hr;
    }
    std::vector<std::unique_ptr<CElement>> made = map.TakeCreated();
    std::stable_sort(made.begin(), made.end(), [](const auto& a, const auto& b) { return a->name < b->name; });
    for (auto& element : made) elements.push_back(std::move(element));
    return S_OK;
}

}  // namespace

HRESULT ReadComponentLibraryStorage(CComponentElement& component, IStorage* storage,
                                    std::vector<std::unique_ptr<CElement>>& elements) {
    if (!storage) return E_POINTER;
    auto timeline = std::make_unique<CTimeline>();
    std::vector<std::unique_ptr<CElement>> made;
    if (const HRESULT hr = ReadLibraryClip(storage, *timeline, made); FAILED(hr)) {
        // The timeline places the elements made on the way: it goes first.
        timeline.reset();
        made.clear();
        return hr;
    }
    component.DetachSharedTimeline();
    component.SetTimeline(std::move(timeline));
    for (auto& element : made) elements.push_back(std::move(element));
    // The placed clip's transform, when the file keeps one.
    CElementFileInfo info;
    info.flags = CElementFileInfo::kTransform;
    if (SUCCEEDED(info.Load(storage))) component.matrix = info.matrix;
    return S_OK;
}

HRESULT CComponentElement::LoadFromLibraryFile(const std::filesystem::path& path,
                                               std::vector<std::unique_ptr<CElement>>& elements) {
    if (CComponentElement* owner = FindComponentOfId(id, this)) {
        ShareTimeline(*owner);
    } else {
        ComPtr<IStorage> storage;
        HRESULT hr = StgOpenStorage(path, STGM_READ | STGM_SHARE_EXCLUSIVE, storage.Receive());
        if (FAILED(hr)) return hr;
        if (FAILED(hr = ReadComponentLibraryStorage(*this, storage.Get(), elements))) return hr;
    }
    RenderPreview(1.0, 1.0, false);
    return S_OK;
}
