#pragma once
// Two-way conversion between document content and objects of the object
// model that plug-ins see: elements, timelines with their layers, key
// frames and placements, fill and line styles, matrices and colour
// transforms.
//
// Each direction has an element map and one process-wide pointer to the
// current map (null outside a conversion). A caller installs its map with
// the scope guard below around a conversion call, so passes nest; only one
// conversion runs at a time in the process.
//
// No exception leaves these functions: running out of memory gives
// E_OUTOFMEMORY, any other failure an HRESULT.

#include <map>
#include <memory>
#include <vector>

#include "TesselCom/tesselcom.h"
#include "platform/com/com_ptr.h"

class CCxform;
class CElement;
class CFillStyle;
class CLineStyle;
class CMatrix;
class CTimeline;
class CObjectElementMap;

// Element → the object made for it (held with one reference), in the
// order entered.
class CElementObjectMap {
public:
    CElementObjectMap() = default;
    CElementObjectMap(const CElementObjectMap&) = delete;
    CElementObjectMap& operator=(const CElementObjectMap&) = delete;

    // S_OK with an AddRef'ed object, or E_FAIL when the element is absent.
    HRESULT Find(const CElement* element, IUnknown** object) const;
    // Takes a reference; replaces an earlier entry of the element.
    void Insert(const CElement* element, IUnknown* object);
    // Enters every (object, element) pair into the target.
    void CopyReversed(CObjectElementMap& target) const;
    std::size_t Size() const { return m_objects.size(); }

    // The map of the conversion under way, or null.
    static CElementObjectMap* Current();
    static void SetCurrent(CElementObjectMap* map);

private:
    std::map<const CElement*, ComPtr<IUnknown>> m_objects;
};

// Object pointer, exactly as received from the server → element. The map
// holds a reference on each key; the elements are not owned until the caller
// decides: TakeCreated hands over the elements the reading created, Discard
// deletes them.
class CObjectElementMap {
public:
    CObjectElementMap() = default;
    // Leaves the elements alone.
    ~CObjectElementMap();
    CObjectElementMap(const CObjectElementMap&) = delete;
    CObjectElementMap& operator=(const CObjectElementMap&) = delete;

    // S_OK with the element, or E_FAIL when the object is absent.
    HRESULT Find(IUnknown* object, CElement** element) const;
    // An element of an outside map (an existing document element).
    void Insert(IUnknown* object, CElement* element);
    // An element the reading created; it belongs to the map until taken.
    void InsertCreated(IUnknown* object, CElement* element);
    // The created elements in creation order; the caller owns them now.
    std::vector<std::unique_ptr<CElement>> TakeCreated();
    // Deletes every created element and empties the map.
    void Discard();
    const std::vector<CElement*>& Created() const { return m_created; }

    static CObjectElementMap* Current();
    static void SetCurrent(CObjectElementMap* map);

private:
    std::map<IUnknown*, CElement*> m_elements;
    std::vector<CElement*> m_created;
};

// Installs a map as current for its lifetime and restores the previous one.
template <class Map>
class CCurrentMapScope {
public:
    explicit CCurrentMapScope(Map* map) : m_saved(Map::Current()) { Map::SetCurrent(map); }
    ~CCurrentMapScope() { Map::SetCurrent(m_saved); }
    CCurrentMapScope(const CCurrentMapScope&) = delete;
    CCurrentMapScope& operator=(const CCurrentMapScope&) = delete;

private:
    Map* m_saved;
};

// ------------------------------------------------------ model to objects

// The element as an object of its kind, queried for ITSL_Object. E_POINTER
// for null arguments; E_INVALIDARG for a kind that has no object (fonts,
// actions, morph shapes, components, the second movie-clip code) or whose
// conversion is not available in this build.
HRESULT ElementToCom(CElement* element, ITSL_Object** object);
// Fills an empty object-model timeline; E_POINTER for null arguments.
HRESULT TimelineToCom(CTimeline* timeline, ITSL_Timeline* target);
// The result is set to null first.
HRESULT FillStyleToCom(CFillStyle* style, ITSL_FillStyle** fill);
HRESULT LineStyleToCom(CLineStyle* style, ITSL_LineStyle** line);

// ------------------------------------------------------ objects to model

// A new element (or the mapped one) for the object. E_POINTER for null
// arguments, E_INVALIDARG for an object type without an element kind here,
// E_UNEXPECTED when the object lacks its type's interface.
HRESULT ElementFromCom(ITSL_Object* object, CElement** element);
// Appends the layers read to the target; a timeline with no layers gets one
// empty layer "Layer 1". On failure the layer being read is dropped and the
// layers already added stay.
HRESULT TimelineFromCom(ITSL_Timeline* timeline, CTimeline* target);
// Only the first key frame of each layer, as a frame of length 1 at 0;
// layers are named "L".
HRESULT TimelineFirstFrameFromCom(ITSL_Timeline* timeline, long time, CTimeline* target);
HRESULT FillStyleFromCom(ITSL_FillStyle* fill, std::unique_ptr<CFillStyle>* style);
HRESULT LineStyleFromCom(ITSL_LineStyle* line, std::unique_ptr<CLineStyle>* style);
HRESULT MatrixFromCom(ITSL_Matrix* matrix, CMatrix* out);
// S_FALSE on success.
HRESULT CxformFromCom(ITSL_ColorTransform* cxform, CCxform* out);
HRESULT MatrixToCom(const CMatrix& matrix, ITSL_Matrix* target);
HRESULT CxformToCom(const CCxform& cxform, ITSL_ColorTransform* target);
