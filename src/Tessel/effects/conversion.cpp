/*
 * Converts document elements, timelines and styles to the COM object model and back, in pairs of
 * functions that mirror each other. ElementToCom and ElementFromCom are called again for whatever
 * a frame or fill refers to, so nested clips are handled by recursion. While a map is current on
 * the thread, an element or object met before is reused instead of converted twice.
 * CObjectElementMap also lists the elements made on the way back until TakeCreated or Discard
 * settles their ownership. The larger entry points run in Guarded, which turns exceptions into
 * failure codes.
 */
#include "Tessel/effects/conversion.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <new>

#include "Tessel/core/values/truncate.h"
#include "Tessel/editor/text/rich_text.h"
#include "Tessel/editor/text/text_editor.h"
#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/video_element.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/model/elements/timeline.h"
#include "platform/com/bstr.h"
#include "platform/com/runtime.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"

namespace {

// Per thread: a conversion on a worker keeps its maps to itself.
thread_local CElementObjectMap* g_currentForward = nullptr;
// These pointers do not own the maps, so a map must stay alive while it is current. Null means no
// map, and conversion then runs without reuse.
thread_local CObjectElementMap* g_currentBack = nullptr;

// Runs a conversion step so that no exception leaves it.
template <class F>
HRESULT Guarded(F&& step) {
    // Guards nest, because the entry points call one another. An exception inside a nested element
    // therefore reaches the outer step as an ordinary failure code and passes through its normal
    // returns.
    try {
        return step();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

template <class I>
HRESULT Create(REFCLSID clsid, ComPtr<I>* out) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, I::iid, out->ReceiveVoid());
}

// A null source gives E_POINTER, so callers can pass an item without testing it first. On success
// the ComPtr holds a reference of its own, independent of from.
template <class I>
HRESULT Query(IUnknown* from, ComPtr<I>* out) {
    if (!from) return E_POINTER;
    return from->QueryInterface(I::iid, out->ReceiveVoid());
}

// Calls visit(IDispatch*) for every item of an IEnumVARIANT handed out as
// IUnknown; stops at the first failing visit and returns its result.
template <class F>
HRESULT ForEachItem(IUnknown* enumerator, F&& visit) {
    ComPtr<IEnumVARIANT> items;
    HRESULT hr = Query(enumerator, &items);
    if (FAILED(hr)) return hr;
    // S_OK from Next means that one item was delivered; an empty list therefore visits nothing and
    // counts as success.
    for (;;) {
        CComVariant item;
        if (items->Next(1, item.Receive(), nullptr) != S_OK) return S_OK;
        // Both accepted types keep their pointer in the same place of the variant, and IDispatch
        // derives from IUnknown, so one cast serves both. The variant holds the item for one round
        // only: a visitor that wants to keep the object has to query a reference of its own.
        if (item.vt != VT_DISPATCH && item.vt != VT_UNKNOWN) return E_UNEXPECTED;
        hr = visit(static_cast<IUnknown*>(item.pdispVal));
        if (FAILED(hr)) return hr;
    }
}

// VARIANT_TRUE is -1, with all bits set, while a C++ bool converts to 1. Code comparing against
// VARIANT_TRUE would miss a plain 1.
VARIANT_BOOL ToVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

HRESULT PutName(ITSL_Object* object, const std::string& name) {
    CComBSTR text(name);
    return object->SetName(text.Get());
}

// Kinds other than 1 and 2 go out as 0, and with 0 the function returns before the strings, so an
// identifier or URL left over in an unlinked element does not travel. The object must offer
// ITSL_LinkageOwner here, whereas NameAndLinkageFromCom reads an object without it as unlinked.
HRESULT LinkageToCom(ITSL_Object* object, const CElement& element) {
    ComPtr<ITSL_LinkageOwner> owner;
    if (FAILED(Query(object, &owner))) return E_FAIL;
    ComPtr<ITSL_Linkage> linkage;
    HRESULT hr = owner->GetLinkage(linkage.Receive());
    if (FAILED(hr)) return hr;
    const LONG kind = element.linkageKind == 1 ? 1 : element.linkageKind == 2 ? 2 : 0;
    hr = linkage->SetKind(kind);
    if (FAILED(hr) || kind == 0) return hr;
    CComBSTR identifier(element.linkageIdentifier);
    hr = linkage->SetIdentifier(identifier.Get());
    if (FAILED(hr)) return hr;
    CComBSTR url(element.importUrl);
    return linkage->SetUrl(url.Get());
}

HRESULT NameAndLinkageFromCom(ITSL_Object* object, CElement& element) {
    CComBSTR name;
    HRESULT hr = object->GetName(name.Receive());
    if (FAILED(hr)) return hr;
    element.name = name.ToAnsi();
    // The reset comes first, so the returns below leave the element unlinked unless a kind of 1 or
    // 2 was read. An object without linkage is no error: it simply delivers its name.
    element.linkageKind = 0;
    ComPtr<ITSL_LinkageOwner> owner;
    if (FAILED(Query(object, &owner))) return S_OK;
    ComPtr<ITSL_Linkage> linkage;
    hr = owner->GetLinkage(linkage.Receive());
    if (FAILED(hr)) return hr;
    LONG kind = 0;
    hr = linkage->GetKind(&kind);
    if (FAILED(hr)) return hr;
    if (kind != 1 && kind != 2) return S_OK;
    element.linkageKind = static_cast<std::uint8_t>(kind);
    CComBSTR identifier, url;
    hr = linkage->GetIdentifier(identifier.Receive());
    if (FAILED(hr)) return hr;
    hr = linkage->GetUrl(url.Receive());
    if (FAILED(hr)) return hr;
    element.linkageIdentifier = identifier.ToAnsi();
    element.importUrl = url.ToAnsi();
    return S_OK;
}

HRESULT ColorToCom(ITSL_Color* color, const CRGBA& value) {
    return color->SetColor(value.r, value.g, value.b, value.a);
}

HRESULT ColorFromCom(ITSL_Color* color, CRGBA& value) {
    return color->GetColor(&value.r, &value.g, &value.b, &value.a);
}

// ------------------------------------------------------------ actions

HRESULT ActionsToCom(const CActionElement& actions, ITSL_Actions* target) {
    std::unique_ptr<std::uint8_t[]> code;
    // Byte code takes precedence: the source text is sent only when GetActionData yields nothing.
    // Actions that have neither leave the target as it was and still succeed.
    const std::int32_t size = actions.GetActionData(&code);
    if (size > 0) return target->PutByteCode(code.get(), size);
    if (!actions.sourceText.empty()) {
        CComBSTR source(actions.sourceText);
        return target->SetSource(source.Get());
    }
    return S_OK;
}

// Byte-code counts above this are refused as damaged rather than allocated.
constexpr LONG kMaxByteCode = 64 * 1024 * 1024;

HRESULT ActionsFromCom(ITSL_Actions* source, CActionElement& actions) {
    CComBSTR text;
    HRESULT hr = source->GetSource(text.Receive());
    if (FAILED(hr)) return hr;
    actions.sourceText = text.ToAnsi();
    LONG count = 0;
    // A null buffer asks only for the size. The second call fills a buffer of that size and may
    // report fewer bytes, of which only that many are stored; a larger count is refused, as it
    // would reach past the vector.
    hr = source->GetByteCode(nullptr, &count);
    if (FAILED(hr)) return hr;
    if (count < 0 || count > kMaxByteCode) return E_FAIL;
    // Compiled code the element held before belongs to its old source, so it is dropped before the
    // new content goes in. With no byte code the stored blocks go as well, and the source text
    // alone remains.
    actions.compiled = false;
    actions.compiledBlocks.clear();
    if (count == 0) {
        actions.storedBlocks.clear();
        return S_OK;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    LONG got = count;
    hr = source->GetByteCode(bytes.data(), &got);
    if (FAILED(hr)) return hr;
    if (got < 0 || got > count) return E_FAIL;
    actions.SetActionData(bytes.data(), got);
    if (actions.sourceText.empty()) actions.Decompile();
    return S_OK;
}

// Reads the actions into *slot (created when absent) unless they are empty.
HRESULT ReadActionsInto(ITSL_Actions* source, std::unique_ptr<CActionElement>& slot, std::uint8_t kind) {
    // Empty actions leave the slot alone, so a null slot stays null and its owner carries no
    // CActionElement without content. An element already in the slot is reused, and it gets the
    // caller's kind before its content is read.
    VARIANT_BOOL empty = VARIANT_TRUE;
    HRESULT hr = source->IsEmpty(&empty);
    if (FAILED(hr)) return hr;
    if (empty != VARIANT_FALSE) return S_OK;
    if (!slot) slot = std::make_unique<CActionElement>();
    slot->actionKind = kind;
    return ActionsFromCom(source, *slot);
}

// ------------------------------------------------------------ paths

HRESULT PathToCom(const CPointList& points, ITSL_Path** path) {
    ComPtr<ITSL_Path> result;
    // An empty list gives a path on which SetPoints is not called. The kinds of the points do not
    // travel: PathFromCom derives them from the position, so a list keeps them on a round trip
    // only when it alternates anchor, control, anchor.
    HRESULT hr = Create(CLSID_TSL_Path, &result);
    if (FAILED(hr)) return hr;
    const ULONG n = static_cast<ULONG>(points.Count());
    if (n > 0) {
        // The first dimension counts the points; the second is wide enough
        // for the 2n doubles even when n is 1.
        SAFEARRAYBOUND bounds[2];
        bounds[0].cElements = n;
        bounds[1].cElements = std::max<ULONG>(n, 2);
        SAFEARRAY* array = SafeArrayCreate(VT_R8, 2, bounds);
        if (!array) return E_OUTOFMEMORY;
        void* data = nullptr;
        hr = SafeArrayAccessData(array, &data);
        if (FAILED(hr)) {
            SafeArrayDestroy(array);
            return hr;
        }
        // The points go in as one flat run of x, y pairs in storage order, not by index, and
        // PathFromCom reads them the same way. Three points make a 3 by 3 array of nine doubles,
        // of which the first six are used.
        double* out = static_cast<double*>(data);
        for (const CPointList::Node* node = points.First(); node != points.Sentinel(); node = node->next) {
            *out++ = node->x;
            *out++ = node->y;
        }
        // The access must end before the array is passed on and destroyed, because
        // SafeArrayDestroy refuses an array that is still locked.
        SafeArrayUnaccessData(array);
        hr = result->SetPoints(array);
        SafeArrayDestroy(array);
        if (FAILED(hr)) return hr;
    }
    *path = result.Detach();
    return S_OK;
}

void AppendPoint(CPointList& list, double x, double y, std::int32_t kind) {
    // Inserting after Last appends, so the order of the calls is the order of the path.
    auto* node = new CPointList::Node;
    node->x = TruncToInt32(x);
    node->y = TruncToInt32(y);
    node->kind = kind;
    list.InsertAfter(node, list.Last());
}

HRESULT PathFromCom(ITSL_Path* path, CPointList& list) {
    SAFEARRAY* array = nullptr;
    HRESULT hr = path->GetPoints(&array);
    if (FAILED(hr)) return hr;
    if (!array) return S_OK;
    // From here on every return destroys the array, the refusals below included, so none of them
    // has to do it.
    struct Destroyer {
        SAFEARRAY* a;
        ~Destroyer() { SafeArrayDestroy(a); }
    } destroyer{array};
    LONG lower = 0, upper = -1;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper))) return E_FAIL;
    // The difference is taken in 64 bits, since bounds far apart, such as -2147483648 and
    // 2147483647, would overflow a LONG. The limit keeps the count, span + 1, within 2147483647.
    // An upper bound just below the lower one is COM's way of writing an empty dimension and gives
    // an empty path.
    const long long span = static_cast<long long>(upper) - lower;
    if (span > 2147483646LL) return E_FAIL;
    if (span < 0) return S_OK;
    const unsigned long long n = static_cast<unsigned long long>(span) + 1;
    VARTYPE type = VT_EMPTY;
    // The storage is read as doubles below, so any other element type has to be refused before the
    // pointer is cast.
    if (FAILED(SafeArrayGetVartype(array, &type)) || type != VT_R8) return DISP_E_TYPEMISMATCH;
    // The pairs must lie inside the array's data.
    if (2 * n > SafeArrayElementCount(array)) return E_FAIL;
    void* data = nullptr;
    hr = SafeArrayAccessData(array, &data);
    if (FAILED(hr)) return hr;
    const double* in = static_cast<const double*>(data);
    AppendPoint(list, in[0], in[1], CPointList::kAnchor);
    // Pairs of control and anchor; an odd point left over has no partner
    // and is dropped, so the path keeps an odd number of points.
    for (unsigned long long i = 1; i + 1 < n; i += 2) {
        AppendPoint(list, in[2 * i], in[2 * i + 1], CPointList::kControl);
        AppendPoint(list, in[2 * i + 2], in[2 * i + 3], CPointList::kAnchor);
    }
    SafeArrayUnaccessData(array);
    return S_OK;
}

// ------------------------------------------------------------ shapes

HRESULT ShapeRecordToCom(const CShapeRecord& record, ITSL_ShapeRecord** out);

HRESULT StylesToCom(const std::vector<std::unique_ptr<CFillStyle>>& fills,
                    const std::vector<std::unique_ptr<CLineStyle>>& lines, ITSL_FillStyleList* fillList,
                    ITSL_LineStyleList* lineList, bool linesFirst) {
    // Styles are added in the order of the vector. The style numbers in the shape records travel
    // unchanged, so another order here would make them select different styles.
    auto addLines = [&]() -> HRESULT {
        for (const auto& style : lines) {
            ComPtr<ITSL_LineStyle> line;
            HRESULT hr = LineStyleToCom(style.get(), line.Receive());
            if (FAILED(hr)) return hr;
            hr = lineList->Add(line.Get());
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    };
    auto addFills = [&]() -> HRESULT {
        for (const auto& style : fills) {
            ComPtr<ITSL_FillStyle> fill;
            HRESULT hr = FillStyleToCom(style.get(), fill.Receive());
            if (FAILED(hr)) return hr;
            hr = fillList->Add(fill.Get());
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    };
    // The flag only chooses which list is filled first: style changes pass true and whole shapes
    // pass false. A failure in the first list keeps the second from being started.
    HRESULT hr = linesFirst ? addLines() : addFills();
    if (FAILED(hr)) return hr;
    return linesFirst ? addFills() : addLines();
}

HRESULT ShapeRecordToCom(const CShapeRecord& record, ITSL_ShapeRecord** out) {
    HRESULT hr;
    ComPtr<IUnknown> made;
    // Each case fills an object of its own class and leaves it in made. The one query at the end
    // gives the caller a separate reference as ITSL_ShapeRecord, while made gives up its own on
    // return.
    switch (record.kind) {
    case CShapeRecord::kStyleChange: {
        const auto& change = static_cast<const CStyleChangeRecord&>(record);
        ComPtr<ITSL_StyleChangeRecord> target;
        hr = Create(CLSID_TSL_StyleChangeRecord, &target);
        if (FAILED(hr)) return hr;
        // Parts the record lacks are left out rather than sent as 0, because style 0 or a move to
        // 0, 0 would be a change of its own.
        if (change.hasFillStyle0) target->PutFillStyle0(static_cast<LONG>(change.fillStyle0));
        if (change.hasFillStyle1) target->PutFillStyle1(static_cast<LONG>(change.fillStyle1));
        if (change.hasLineStyle) target->PutLineStyle(static_cast<LONG>(change.lineStyle));
        if (change.hasMoveTo) {
            target->PutMoveX(change.moveX);
            target->PutMoveY(change.moveY);
        }
        if (change.hasNewStyles) {
            ComPtr<ITSL_FillStyleList> fills;
            ComPtr<ITSL_LineStyleList> lines;
            hr = target->GetFillStyles(fills.Receive());
            if (FAILED(hr)) return hr;
            hr = target->GetLineStyles(lines.Receive());
            if (FAILED(hr)) return hr;
            hr = StylesToCom(change.newFillStyles, change.newLineStyles, fills.Get(), lines.Get(), true);
            if (FAILED(hr)) return hr;
            // ShapeRecordFromCom tests flag 4 before it reads the two lists, so without it the new
            // styles would be lost on the way back. It is raised only once both lists are filled.
            hr = target->SetFlag(4, VARIANT_TRUE);
            if (FAILED(hr)) return hr;
        }
        made = ComPtr<IUnknown>(target.Get());
        break;
    }
    case CShapeRecord::kStraightEdge: {
        const auto& edge = static_cast<const CStraightEdgeRecord&>(record);
        ComPtr<ITSL_StraightEdgeRecord> target;
        hr = Create(CLSID_TSL_StraightEdgeRecord, &target);
        if (FAILED(hr)) return hr;
        if (FAILED(hr = target->PutDx(edge.deltaX)) || FAILED(hr = target->PutDy(edge.deltaY))) return hr;
        made = ComPtr<IUnknown>(target.Get());
        break;
    }
    case CShapeRecord::kCurvedEdge: {
        const auto& edge = static_cast<const CCurvedEdgeRecord&>(record);
        ComPtr<ITSL_CurvedEdgeRecord> target;
        hr = Create(CLSID_TSL_CurvedEdgeRecord, &target);
        if (FAILED(hr)) return hr;
        if (FAILED(hr = target->PutControlDx(edge.controlDeltaX)) ||
            FAILED(hr = target->PutControlDy(edge.controlDeltaY)) ||
            FAILED(hr = target->PutAnchorDx(edge.anchorDeltaX)) || FAILED(hr = target->PutAnchorDy(edge.anchorDeltaY)))
            return hr;
        made = ComPtr<IUnknown>(target.Get());
        break;
    }
    default:
        // Edges are stored as deltas from the point before, so leaving out an unknown record could
        // displace the rest of the outline. The whole shape fails instead.
        return E_INVALIDARG;
    }
    return made->QueryInterface(ITSL_ShapeRecord::iid, reinterpret_cast<void**>(out));
}

HRESULT ShapeToCom(CShapeElement& shape, ComPtr<ITSL_Shape>* out) {
    ComPtr<ITSL_Shape> target;
    HRESULT hr = Create(CLSID_TSL_Shape, &target);
    if (FAILED(hr)) return hr;
    ComPtr<ITSL_ShapeRecordList> records;
    ComPtr<ITSL_LineStyleList> lines;
    ComPtr<ITSL_FillStyleList> fills;
    // The getters return lists that belong to the shape object; they are filled in place and no
    // call puts them back. The same pattern serves the matrices, colours, formats and timelines
    // further down.
    if (FAILED(hr = target->GetRecords(records.Receive())) || FAILED(hr = target->GetLineStyles(lines.Receive())) ||
        FAILED(hr = target->GetFillStyles(fills.Receive())))
        return hr;
    for (const auto& record : shape.records) {
        ComPtr<ITSL_ShapeRecord> item;
        if (FAILED(hr = ShapeRecordToCom(*record, item.Receive()))) return hr;
        if (FAILED(hr = records->Add(item.Get()))) return hr;
    }
    if (FAILED(hr = StylesToCom(shape.fillStyles, shape.lineStyles, fills.Get(), lines.Get(), false))) return hr;
    if (FAILED(hr = PutName(target.Get(), shape.name))) return hr;
    if (FAILED(hr = LinkageToCom(target.Get(), shape))) return hr;
    // The element's own bounds are not sent. The object works them out from the outline, so this
    // has to come after the records are in.
    if (FAILED(hr = target->UpdateBounds())) return hr;
    *out = target;
    return S_OK;
}

template <class I, class List>
HRESULT StylesFromCom(List* list, std::vector<std::unique_ptr<typename std::conditional<
                                      std::is_same_v<I, ITSL_FillStyle>, CFillStyle, CLineStyle>::type>>& styles) {
    ComPtr<IUnknown> enumerator;
    HRESULT hr = list->GetEnumerator(enumerator.Receive());
    if (FAILED(hr)) return hr;
    return ForEachItem(enumerator.Get(), [&](IUnknown* item) -> HRESULT {
        ComPtr<I> style;
        if (FAILED(Query(item, &style))) return E_UNEXPECTED;
        if constexpr (std::is_same_v<I, ITSL_FillStyle>) {
            std::unique_ptr<CFillStyle> read;
            HRESULT r = FillStyleFromCom(style.Get(), &read);
            if (FAILED(r)) return r;
            styles.push_back(std::move(read));
        } else {
            std::unique_ptr<CLineStyle> read;
            HRESULT r = LineStyleFromCom(style.Get(), &read);
            if (FAILED(r)) return r;
            styles.push_back(std::move(read));
        }
        return S_OK;
    });
}

HRESULT ShapeRecordFromCom(IUnknown* item, std::unique_ptr<CShapeRecord>* out) {
    ComPtr<ITSL_ShapeRecord> record;
    if (FAILED(Query(item, &record))) return E_UNEXPECTED;
    LONG kind = -1;
    HRESULT hr = record->GetRecordKind(&kind);
    if (FAILED(hr)) return hr;
    if (kind == 0) {
        ComPtr<ITSL_StyleChangeRecord> source;
        if (FAILED(Query(item, &source))) return E_UNEXPECTED;
        auto change = std::make_unique<CStyleChangeRecord>();
        VARIANT_BOOL flag = VARIANT_FALSE;
        LONG value = 0;
        // Flags 0 to 4 stand for the first fill, the second fill, the line, the move and the new
        // styles. A part is read only when its flag is set; otherwise the record keeps its default
        // and its has-field stays unset, so a missing part is not mistaken for a 0.
        if (FAILED(hr = source->GetFlag(0, &flag))) return hr;
        if (flag) {
            if (FAILED(hr = source->GetFillStyle0(&value))) return hr;
            change->fillStyle0 = static_cast<std::uint32_t>(value);
            change->hasFillStyle0 = 1;
        }
        if (FAILED(hr = source->GetFlag(1, &flag))) return hr;
        if (flag) {
            if (FAILED(hr = source->GetFillStyle1(&value))) return hr;
            change->fillStyle1 = static_cast<std::uint32_t>(value);
            change->hasFillStyle1 = 1;
        }
        if (FAILED(hr = source->GetFlag(2, &flag))) return hr;
        if (flag) {
            if (FAILED(hr = source->GetLineStyle(&value))) return hr;
            change->lineStyle = static_cast<std::uint32_t>(value);
            change->hasLineStyle = 1;
        }
        if (FAILED(hr = source->GetFlag(3, &flag))) return hr;
        if (flag) {
            LONG x = 0, y = 0;
            if (FAILED(hr = source->GetMoveX(&x)) || FAILED(hr = source->GetMoveY(&y))) return hr;
            change->moveX = x;
            change->moveY = y;
            change->hasMoveTo = 1;
        }
        if (FAILED(hr = source->GetFlag(4, &flag))) return hr;
        if (flag) {
            ComPtr<ITSL_FillStyleList> fills;
            ComPtr<ITSL_LineStyleList> lines;
            if (FAILED(hr = source->GetFillStyles(fills.Receive())) ||
                FAILED(hr = source->GetLineStyles(lines.Receive())))
                return hr;
            // These lists belong to this record and not to the shape, whose own lists ShapeFromCom
            // reads. Their has-field is set only when both were read completely.
            if (FAILED(hr = StylesFromCom<ITSL_FillStyle>(fills.Get(), change->newFillStyles))) return hr;
            if (FAILED(hr = StylesFromCom<ITSL_LineStyle>(lines.Get(), change->newLineStyles))) return hr;
            change->hasNewStyles = 1;
        }
        *out = std::move(change);
        return S_OK;
    }
    if (kind == 1) {
        ComPtr<ITSL_StraightEdgeRecord> source;
        if (FAILED(Query(item, &source))) return E_UNEXPECTED;
        LONG dx = 0, dy = 0;
        if (FAILED(hr = source->GetDx(&dx)) || FAILED(hr = source->GetDy(&dy))) return hr;
        *out = std::make_unique<CStraightEdgeRecord>(dx, dy);
        return S_OK;
    }
    if (kind == 2) {
        ComPtr<ITSL_CurvedEdgeRecord> source;
        if (FAILED(Query(item, &source))) return E_UNEXPECTED;
        // The anchor is read first, but the record's constructor takes the control deltas first.
        // All four are plain integers, so a swap would compile and bend the curve wrongly.
        LONG adx = 0, ady = 0, cdx = 0, cdy = 0;
        if (FAILED(hr = source->GetAnchorDx(&adx)) || FAILED(hr = source->GetAnchorDy(&ady)) ||
            FAILED(hr = source->GetControlDx(&cdx)) || FAILED(hr = source->GetControlDy(&cdy)))
            return hr;
        *out = std::make_unique<CCurvedEdgeRecord>(cdx, cdy, adx, ady);
        return S_OK;
    }
    return E_UNEXPECTED;
}

HRESULT ShapeFromCom(ITSL_Shape* source, CShapeElement& shape) {
    // The shape is emptied first because StylesFromCom and the loop over the records only append;
    // whatever it held would otherwise stay in front of the new content and shift the style
    // numbers.
    shape.Clear();
    shape.ClearFillStyles();
    shape.lineStyles.clear();
    shape.records.clear();
    HRESULT hr;
    ComPtr<ITSL_Rect> rect;
    // The rectangle object is fetched here, but its numbers are read only after UpdateBounds at
    // the end. Reading them now would give the bounds from before the update.
    if (FAILED(hr = source->GetRect(rect.Receive()))) return hr;
    ComPtr<ITSL_FillStyleList> fills;
    ComPtr<ITSL_LineStyleList> lines;
    ComPtr<ITSL_ShapeRecordList> records;
    if (FAILED(hr = source->GetFillStyles(fills.Receive())) || FAILED(hr = source->GetLineStyles(lines.Receive())) ||
        FAILED(hr = source->GetRecords(records.Receive())))
        return hr;
    if (FAILED(hr = StylesFromCom<ITSL_FillStyle>(fills.Get(), shape.fillStyles))) return hr;
    if (FAILED(hr = StylesFromCom<ITSL_LineStyle>(lines.Get(), shape.lineStyles))) return hr;
    ComPtr<IUnknown> enumerator;
    if (FAILED(hr = records->GetEnumerator(enumerator.Receive()))) return hr;
    // Records are kept in the order of the enumerator, which matters because each edge starts
    // where the one before it ended. A failing record ends the walk, and the shape then holds the
    // records before it.
    hr = ForEachItem(enumerator.Get(), [&](IUnknown* item) -> HRESULT {
        std::unique_ptr<CShapeRecord> record;
        HRESULT r = ShapeRecordFromCom(item, &record);
        if (FAILED(r)) return r;
        shape.records.push_back(std::move(record));
        return S_OK;
    });
    if (FAILED(hr)) return hr;
    if (FAILED(hr = NameAndLinkageFromCom(source, shape))) return hr;
    // The server recomputes the bounds from the outline on update.
    if (FAILED(hr = source->UpdateBounds())) return hr;
    double l = 0, t = 0, r = 0, b = 0;
    if (FAILED(hr = rect->GetRect(&l, &t, &r, &b))) return hr;
    shape.bounds = CElementRect{TruncToInt32(l), TruncToInt32(t), TruncToInt32(r), TruncToInt32(b)};
    return S_OK;
}

// ------------------------------------------------------------ timelines

constexpr LONG kFrameKindPlain = 1;
constexpr LONG kFrameKindTween = 2;

HRESULT SettingsToCom(const CKeyFrame& frame, ITSL_FrameSettings* settings) {
    HRESULT hr;
    // Modes 0, 2 and 3 go out unchanged, and any other value, 7 for example, goes out as 1.
    // SettingsFromCom applies the same rule on the way back, so the two have to be changed
    // together.
    const BYTE code = (frame.rotationMode == 0 || frame.rotationMode == 2 || frame.rotationMode == 3)
                          ? frame.rotationMode
                          : 1;
    // The setters' names do not tell what they carry, so this list is the key to them: value 1 is
    // the rotation count, values 2 to 5 are the eases of position, scale, rotation and colour,
    // bytes 1, 2 and 4 switch the tweens of position, scale and colour, and byte 3 is the rotation
    // mode. SettingsFromCom must keep the same pairing.
    if (FAILED(hr = settings->SetValue2(frame.positionEase)) || FAILED(hr = settings->SetValue3(frame.scaleEase)) ||
        FAILED(hr = settings->SetValue4(frame.rotationEase)) || FAILED(hr = settings->SetValue5(frame.colorEase)) ||
        FAILED(hr = settings->SetByte1(frame.tweenPosition != 0)) ||
        FAILED(hr = settings->SetByte2(frame.tweenScale != 0)) || FAILED(hr = settings->SetByte3(code)) ||
        FAILED(hr = settings->SetByte4(frame.tweenColor != 0)) ||
        FAILED(hr = settings->SetLastFlag(ToVariantBool(frame.followGuidePath))) ||
        FAILED(hr = settings->SetNextToLastFlag(ToVariantBool(frame.orientToPath))) ||
        FAILED(hr = settings->SetValue1(frame.rotationCount)))
        return hr;
    return S_OK;
}

HRESULT SettingsFromCom(ITSL_FrameSettings* settings, CKeyFrame& frame) {
    HRESULT hr;
    LONG v1 = 0, v2 = 0, v3 = 0, v4 = 0, v5 = 0;
    bool b1 = false, b2 = false, b4 = false;
    BYTE code = 1;
    VARIANT_BOOL last = VARIANT_FALSE, nextToLast = VARIANT_FALSE;
    // Everything is read into locals first, so a getter that fails leaves the frame's settings as
    // they were instead of half replaced.
    if (FAILED(hr = settings->GetValue1(&v1)) || FAILED(hr = settings->GetValue2(&v2)) ||
        FAILED(hr = settings->GetValue3(&v3)) || FAILED(hr = settings->GetValue4(&v4)) ||
        FAILED(hr = settings->GetValue5(&v5)) || FAILED(hr = settings->GetByte1(&b1)) ||
        FAILED(hr = settings->GetByte2(&b2)) || FAILED(hr = settings->GetByte3(&code)) ||
        FAILED(hr = settings->GetByte4(&b4)) || FAILED(hr = settings->GetLastFlag(&last)) ||
        FAILED(hr = settings->GetNextToLastFlag(&nextToLast)))
        return hr;
    frame.rotationCount = v1;
    frame.positionEase = v2;
    frame.scaleEase = v3;
    frame.rotationEase = v4;
    frame.colorEase = v5;
    frame.tweenPosition = b1;
    frame.tweenScale = b2;
    frame.rotationMode = (code == 0 || code == 2 || code == 3) ? code : 1;
    frame.tweenColor = b4;
    // Comparing with VARIANT_FALSE accepts any non-zero value as true, not just VARIANT_TRUE.
    frame.followGuidePath = last != VARIANT_FALSE;
    frame.orientToPath = nextToLast != VARIANT_FALSE;
    return S_OK;
}

HRESULT KeyFrameToCom(const CKeyFrame& frame, ITSL_Frame* target) {
    HRESULT hr;
    ComPtr<ITSL_FrameSettings> settings;
    if (FAILED(hr = target->GetSettings(settings.Receive()))) return hr;
    if (FAILED(hr = SettingsToCom(frame, settings.Get()))) return hr;
    if (frame.frameActions) {
        ComPtr<ITSL_Actions> actions;
        if (FAILED(hr = target->GetActions(actions.Receive()))) return hr;
        if (FAILED(hr = ActionsToCom(*frame.frameActions, actions.Get()))) return hr;
    }
    CComBSTR label(frame.label);
    if (FAILED(hr = target->SetLabel(label.Get()))) return hr;
    ComPtr<ITSL_Sound> sound;
    if (frame.sound && frame.sound->sound) {
        ComPtr<ITSL_Object> object;
        // With a map current, a sound used by several frames is converted once and its object
        // handed out again. The query that follows fails the frame when the element turns out not
        // to be a sound.
        if (FAILED(hr = ElementToCom(frame.sound->sound, object.Receive()))) return hr;
        if (FAILED(hr = object.As(&sound))) return hr;
    }
    // This call is made without a sound too; a null then goes to the object.
    if (FAILED(hr = target->PutSound(sound.Get()))) return hr;
    ComPtr<ITSL_InstanceList> instances;
    if (FAILED(hr = target->GetInstances(instances.Receive()))) return hr;
    for (const auto& placement : frame.placements) {
        CElement* element = placement->GetElement();
        if (!element) continue;  // an element deleted under the placement
        ComPtr<ITSL_Object> object;
        if (FAILED(hr = ElementToCom(element, object.Receive()))) return hr;
        ComPtr<ITSL_Instance> instance;
        // The instance is added without matrix and colours, and both are then filled in through
        // the objects it hands out. A placement without a state at frame 0 skips that part and
        // keeps what the object model starts with.
        if (FAILED(hr = instances->Add(object.Get(), nullptr, nullptr, instance.Receive()))) return hr;
        // Only the state at frame 0 travels. For a tween, the frame's kind and settings go out as
        // well, and LayerFromCom calls CreateMotionTween again from them.
        if (const CPlacementFrame* state = placement->GetFrame(0)) {
            ComPtr<ITSL_Matrix> matrix;
            ComPtr<ITSL_ColorTransform> cxform;
            if (FAILED(hr = instance->GetMatrix(matrix.Receive()))) return hr;
            if (FAILED(hr = MatrixToCom(state->matrix, matrix.Get()))) return hr;
            if (FAILED(hr = instance->GetColorTransform(cxform.Receive()))) return hr;
            if (FAILED(hr = CxformToCom(state->cxform, cxform.Get()))) return hr;
        }
        if (placement->clipActions) {
            ComPtr<ITSL_Actions> actions;
            if (FAILED(hr = instance->GetActions(actions.Receive()))) return hr;
            if (FAILED(hr = ActionsToCom(*placement->clipActions, actions.Get()))) return hr;
        }
        CComBSTR name(placement->instanceName);
        if (FAILED(hr = instance->SetName(name.Get()))) return hr;
    }
    return S_OK;
}

HRESULT LayerToCom(const CLayer& layer, ITSL_Layer* target) {
    HRESULT hr;
    ComPtr<ITSL_PathList> paths;
    if (FAILED(hr = target->GetPaths(paths.Receive()))) return hr;
    // A guide path that fails to convert fails the layer, before any of its frames is added.
    for (const auto& points : layer.guidePaths) {
        ComPtr<ITSL_Path> path;
        if (FAILED(hr = PathToCom(*points, path.Receive()))) return hr;
        if (FAILED(hr = paths->Add(path.Get()))) return hr;
    }
    ComPtr<ITSL_FrameList> frames;
    if (FAILED(hr = target->GetFrames(frames.Receive()))) return hr;
    for (const auto& frame : layer.keyFrames) {
        // Only the length and the kind are passed, not the start, which has to follow from the
        // lengths before it. Time without content therefore needs a key frame of its own, like the
        // empty one that starts at 0 in an action layer.
        const LONG kind = (frame->flags & CKeyFrame::kMotionTween) ? kFrameKindTween : kFrameKindPlain;
        ComPtr<ITSL_Frame> added;
        if (FAILED(hr = frames->Add(frame->length, kind, added.Receive()))) return hr;
        if (FAILED(hr = KeyFrameToCom(*frame, added.Get()))) return hr;
    }
    return S_OK;
}

// Reads one instance into the key frame; withDetails adds clip actions and
// the instance name.
HRESULT InstanceFromCom(IUnknown* item, CKeyFrame& frame, bool withDetails) {
    ComPtr<ITSL_Instance> instance;
    if (FAILED(Query(item, &instance))) return E_UNEXPECTED;
    HRESULT hr;
    ComPtr<ITSL_Object> object;
    if (FAILED(hr = instance->GetObject(object.Receive()))) return hr;
    CElement* element = nullptr;
    // With a map current, an object met before gives the same element again, so several instances
    // share one. The placement only points at it; the element belongs to its earlier owner or,
    // when it was made just now, to the map's created list.
    if (FAILED(hr = ElementFromCom(object.Get(), &element))) return hr;
    CMatrix matrix;
    CCxform cxform;
    ComPtr<ITSL_Matrix> m;
    ComPtr<ITSL_ColorTransform> c;
    if (FAILED(hr = instance->GetMatrix(m.Receive())) || FAILED(hr = MatrixFromCom(m.Get(), &matrix))) return hr;
    if (FAILED(hr = instance->GetColorTransform(c.Receive())) || FAILED(hr = CxformFromCom(c.Get(), &cxform)))
        return hr;
    // The placement exists before its details are read, because the actions and the name are
    // stored in it. When one of those steps fails, the key frame keeps the placement and the error
    // goes up to the caller.
    CPlacement* placement = frame.AddPlacement(element, matrix, cxform, 0, nullptr);
    if (!withDetails) return S_OK;
    ComPtr<ITSL_Actions> actions;
    if (FAILED(hr = instance->GetActions(actions.Receive()))) return hr;
    // The kind depends on what is placed: actions on a button are button actions, and on anything
    // else they are clip events.
    const std::uint8_t kind =
        element->typeCode == ElementType::kButton ? CActionElement::kButton : CActionElement::kClipEvent;
    if (FAILED(hr = ReadActionsInto(actions.Get(), placement->clipActions, kind))) return hr;
    CComBSTR name;
    if (FAILED(hr = instance->GetName(name.Receive()))) return hr;
    placement->instanceName = name.ToAnsi();
    return S_OK;
}

HRESULT InstancesFromCom(ITSL_Frame* source, CKeyFrame& frame, bool withDetails) {
    ComPtr<ITSL_InstanceList> instances;
    HRESULT hr = source->GetInstances(instances.Receive());
    if (FAILED(hr)) return hr;
    ComPtr<IUnknown> enumerator;
    if (FAILED(hr = instances->GetEnumerator(enumerator.Receive()))) return hr;
    return ForEachItem(enumerator.Get(), [&](IUnknown* item) { return InstanceFromCom(item, frame, withDetails); });
}

// Frames longer than a key frame's 16-bit span are refused as damaged.
HRESULT CheckSpan(LONG start, LONG length) {
    // The order of the tests matters: both values are known to be at most 65535 before they are
    // added, so the sum cannot overflow. A start of 65000 passes with a length of 535 and fails
    // with 536. This check is what makes the casts to 16 bits in LayerFromCom lossless.
    if (start < 0 || length < 1 || start > 0xFFFF || length > 0xFFFF || start + length > 0xFFFF) return E_FAIL;
    return S_OK;
}

HRESULT LayerKindFromCom(ITSL_Layer* source, CLayer& layer) {
    LONG kind = 0;
    HRESULT hr = source->GetKind(&kind);
    if (FAILED(hr)) return hr;
    // The numbers match those TimelineToCom sends: 1 for a plain layer, 2 for a mask, 3 for a
    // masked one. The function only sets flags and does not clear them, so it needs a layer that
    // is still new.
    if (kind == 2)
        layer.mask = 1;
    else if (kind == 3)
        layer.masked = 1;
    else if (kind != 1)
        return E_UNEXPECTED;
    return S_OK;
}

HRESULT LayerFromCom(ITSL_Layer* source, CLayer& layer) {
    HRESULT hr;
    CComBSTR name;
    if (FAILED(hr = source->GetName(name.Receive()))) return hr;
    layer.name = name.ToAnsi();
    if (FAILED(hr = LayerKindFromCom(source, layer))) return hr;
    ComPtr<ITSL_PathList> paths;
    if (FAILED(hr = source->GetPaths(paths.Receive()))) return hr;
    ComPtr<IUnknown> enumerator;
    if (FAILED(hr = paths->GetEnumerator(enumerator.Receive()))) return hr;
    hr = ForEachItem(enumerator.Get(), [&](IUnknown* item) -> HRESULT {
        ComPtr<ITSL_Path> path;
        if (FAILED(Query(item, &path))) return E_NOINTERFACE;
        // Each path gets a list of its own, even when it has no points, so the number of guide
        // paths stays the same. The list joins the layer only after it was read completely.
        auto points = std::make_unique<CPointList>();
        HRESULT r = PathFromCom(path.Get(), *points);
        if (FAILED(r)) return r;
        layer.guidePaths.push_back(std::move(points));
        return S_OK;
    });
    if (FAILED(hr)) return hr;
    ComPtr<ITSL_FrameList> frames;
    if (FAILED(hr = source->GetFrames(frames.Receive()))) return hr;
    if (FAILED(hr = frames->GetEnumerator(enumerator.Receive()))) return hr;
    // These two trail the loop by one frame. A tween leads to the key frame after it, so
    // CreateMotionTween runs on the previous frame only once the next one is in the layer with its
    // instances. A tween in the last key frame has no successor, and the call is not made for it.
    LONG previousKind = kFrameKindPlain;
    CKeyFrame* previous = nullptr;
    return ForEachItem(enumerator.Get(), [&](IUnknown* item) -> HRESULT {
        // In this lambda the name source means the frame; it hides the layer parameter of the
        // function.
        ComPtr<ITSL_Frame> source;
        HRESULT r = Query(item, &source);
        if (FAILED(r)) return r;
        LONG start = 0, length = 0;
        if (FAILED(r = source->GetStart(&start)) || FAILED(r = source->GetLength(&length))) return r;
        if (FAILED(r = CheckSpan(start, length))) return r;
        auto owned = std::make_unique<CKeyFrame>(static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(length));
        CKeyFrame* frame = owned.get();
        // The owner is the layer object itself. TimelineFromCom keeps that on the heap and moves
        // only the unique_ptr, so the address stays valid after the layer joins the timeline.
        frame->owner = &layer;
        // Ownership moves to the layer before the frame is filled. A failure further down then
        // leaves no stray frame, and the raw pointer stays usable because the vector moves only
        // its unique_ptrs.
        layer.keyFrames.push_back(std::move(owned));
        CComBSTR label;
        if (FAILED(r = source->GetLabel(label.Receive()))) return r;
        frame->label = label.ToAnsi();
        ComPtr<ITSL_Actions> actions;
        if (FAILED(r = source->GetActions(actions.Receive()))) return r;
        if (FAILED(r = ReadActionsInto(actions.Get(), frame->frameActions, CActionElement::kFrame))) return r;
        ComPtr<ITSL_Sound> sound;
        if (FAILED(r = source->GetSound(sound.Receive()))) return r;
        if (sound) {
            CElement* element = nullptr;
            if (FAILED(r = ElementFromCom(sound.Get(), &element))) return r;
            // The sound info only refers to the sound element, which, like a placed element,
            // belongs to the map's list or to its earlier owner.
            frame->sound = std::make_unique<CSoundInfo>(element);
        }
        ComPtr<ITSL_FrameSettings> settings;
        if (FAILED(r = source->GetSettings(settings.Receive()))) return r;
        if (FAILED(r = SettingsFromCom(settings.Get(), *frame))) return r;
        if (FAILED(r = InstancesFromCom(source.Get(), *frame, true))) return r;
        if (previous && previousKind == kFrameKindTween) previous->CreateMotionTween();
        LONG kind = kFrameKindPlain;
        if (FAILED(r = source->GetKind(&kind))) return r;
        previousKind = kind;
        previous = frame;
        return S_OK;
    });
}

// ------------------------------------------------------------ media

HRESULT DataBlockOf(const std::uint8_t* bytes, std::int32_t count, ComPtr<ITSL_DataBlock>* out) {
    HRESULT hr = Create(CLSID_TSL_DataBlock, out);
    if (FAILED(hr)) return hr;
    // A negative count becomes 0, and callers pass 0 when they have no bytes, so a null pointer is
    // passed only together with an empty size.
    return (*out)->SetData(bytes, std::max(count, 0));
}

HRESULT ImageToCom(CImageElement& image, ComPtr<ITSL_Image>* out) {
    ComPtr<ITSL_Image> target;
    ComPtr<ITSL_DataBlock> data;
    HRESULT hr;
    if (FAILED(hr = Create(CLSID_TSL_Image, &target))) return hr;
    // An image without data still gets an object, with an empty block, so the placements and fills
    // that refer to it have something to point at.
    if (FAILED(hr = DataBlockOf(image.GetData(), image.GetData() ? image.dataLength : 0, &data))) return hr;
    if (FAILED(hr = PutName(target.Get(), image.name)) || FAILED(hr = LinkageToCom(target.Get(), image)) ||
        FAILED(hr = target->PutData(data.Get())))
        return hr;
    *out = target;
    return S_OK;
}

HRESULT SoundToCom(CSoundElement& sound, ComPtr<ITSL_Sound>* out) {
    ComPtr<ITSL_Sound> target;
    ComPtr<ITSL_DataBlock> data;
    HRESULT hr;
    if (FAILED(hr = Create(CLSID_TSL_Sound, &target))) return hr;
    // A null data pointer forces the count to 0, whatever length the sound reports, as ImageToCom
    // does for pictures.
    if (FAILED(hr = DataBlockOf(sound.GetSoundData(), sound.GetSoundData() ? sound.GetSoundDataLength() : 0, &data)))
        return hr;
    if (FAILED(hr = PutName(target.Get(), sound.name)) || FAILED(hr = LinkageToCom(target.Get(), sound)) ||
        FAILED(hr = target->PutData(data.Get())))
        return hr;
    *out = target;
    return S_OK;
}

HRESULT VideoToCom(CVideoElement& video, ComPtr<ITSL_Video>* out) {
    ComPtr<ITSL_Video> target;
    HRESULT hr;
    if (FAILED(hr = Create(CLSID_TSL_Video, &target))) return hr;
    // The codec id travels as the leading value and the flags as the codec, despite the names.
    // VideoFromCom undoes exactly this pairing, so changing one side alone would mix the two up.
    if (FAILED(hr = PutName(target.Get(), video.name)) ||
        FAILED(hr = target->PutLeading(static_cast<LONG>(video.codecId))) ||
        FAILED(hr = target->PutWidth(video.width)) || FAILED(hr = target->PutHeight(video.height)) ||
        FAILED(hr = target->PutFrameCount(video.frameCount)) || FAILED(hr = target->PutCodec(video.videoFlags)))
        return hr;
    for (const auto& frame : video.frames) {
        // The size is passed as a LONG, which ends at 0x7FFFFFFF; a longer frame would turn
        // negative in the cast and is passed over.
        if (frame.size() > 0x7FFFFFFF) continue;
        target->AddFrame(frame.data(), static_cast<LONG>(frame.size()));  // result ignored
    }
    if (FAILED(hr = LinkageToCom(target.Get(), video))) return hr;
    *out = target;
    return S_OK;
}

// Has the object write its bytes into a fresh temporary file and imports
// that file; the file is removed either way.
template <class Save, class Import>
HRESULT ImportThroughFile(const char* prefix, Save&& save, Import&& import) {
    const std::string folder = GetPrivateTempDirectory().string();
    const std::string path = GetUniqueFileName(folder.c_str(), prefix, "tmp");
    // This object is declared before the stream and so is destroyed after it. The stream lets go
    // of the file first, which matters on Windows, where an open file usually cannot be deleted.
    // The error_code form of remove does not report a failure by throwing, which a destructor must
    // not do.
    struct Remove {
        const std::string& p;
        ~Remove() {
            std::error_code ec;
            std::filesystem::remove(p, ec);
        }
    } remove{path};
    ComPtr<ITSL_FileStream> file;
    HRESULT hr = Create(CLSID_TSL_FileStream, &file);
    if (FAILED(hr)) return hr;
    CComBSTR bpath(path), mode("wb");
    if (FAILED(hr = file->Open(bpath.Get(), mode.Get()))) return hr;
    hr = save(file.Get());
    // The stream is closed before the result is looked at: a failed save must not leave it open,
    // and the import has to find the bytes written out to the path.
    file->Close();
    if (FAILED(hr)) return hr;
    return import(path) ? S_OK : E_FAIL;
}

HRESULT ImageFromCom(ITSL_Image* source, CImageElement& image) {
    HRESULT hr = ImportThroughFile(
        "~image", [&](ITSL_FileStream* file) { return source->SaveToFile(file); },
        [&](const std::string& path) { return image.ImportFile(path); });
    if (FAILED(hr)) return hr;
    // Name and linkage come last, so they prevail over anything the import may have set in the
    // element.
    return NameAndLinkageFromCom(source, image);
}

HRESULT SoundFromCom(ITSL_Sound* source, CSoundElement& sound) {
    HRESULT hr = ImportThroughFile(
        "~sound", [&](ITSL_FileStream* file) { return source->SaveToFile(file); },
        [&](const std::string& path) { return sound.ImportFile(path); });
    if (FAILED(hr)) return hr;
    // The export settings repeat the sound's own sample rate, bit rate and channels, so they can
    // be set only after the data is in and analysed.
    sound.AnalyzeData();
    sound.exportMode = 2;
    sound.SetExportFormat(sound.GetSampleRateHz(), sound.bitRate, sound.isStereo != 0);
    return NameAndLinkageFromCom(source, sound);
}

// Frames above this size are refused as damaged.
constexpr LONG kMaxVideoFrame = 64 * 1024 * 1024;

HRESULT VideoFromCom(ITSL_Video* source, CVideoElement& video) {
    HRESULT hr;
    CComBSTR name;
    if (FAILED(hr = source->GetName(name.Receive()))) return hr;
    USHORT width = 0, height = 0, count = 0;
    BYTE codec = 0;
    LONG leading = 0;
    if (FAILED(hr = source->GetWidth(&width)) || FAILED(hr = source->GetHeight(&height)) ||
        FAILED(hr = source->GetFrameCount(&count)) || FAILED(hr = source->GetCodec(&codec)) ||
        FAILED(hr = source->GetLeading(&leading)))
        return hr;
    video.width = width;
    video.height = height;
    video.frameCount = count;
    video.videoFlags = codec;
    video.codecId = static_cast<std::uint32_t>(leading);
    video.frames.clear();
    for (LONG i = 0; i < count; ++i) {
        const BYTE* bytes = nullptr;
        LONG size = 0;
        if (FAILED(hr = source->GetFrame(i, &bytes, &size))) return hr;
        // The test comes before the copy because a negative size would give a reversed range and a
        // huge one a huge allocation. A null pointer is accepted only with size 0, where the range
        // is empty and an empty frame keeps the numbering intact.
        if (size < 0 || size > kMaxVideoFrame || (size > 0 && !bytes)) return E_FAIL;
        video.frames.emplace_back(bytes, bytes + size);
    }
    if (FAILED(hr = NameAndLinkageFromCom(source, video))) return hr;
    // Bounds are in twips, 20 to a pixel: a video of 320 by 240 gets 6400 by 4800. The factors are
    // 16-bit values, so the product is at most 1310700 and fits an int.
    video.bounds = CElementRect{0, 0, width * 20, height * 20};
    return S_OK;
}

// ------------------------------------------------------------ static texts

// A run's fourth style value (baseline shift: 1 superscript, 2 subscript)
// and the object model's swap 1 and 2.
HRESULT SwapStyle(long value, long* out) {
    // Subtracting from 3 turns 1 into 2 and 2 into 1, and doing it twice gives the first value
    // back. One function therefore serves both directions, RunToCom and RunFromCom. Any value
    // beyond 2 is refused instead of being mapped to some style.
    if (value == 0 || value == 1 || value == 2) {
        *out = value == 0 ? 0 : 3 - value;
        return S_OK;
    }
    return E_UNEXPECTED;
}

HRESULT RunToCom(const CTextRun& run, ComPtr<ITSL_TextRun>* out) {
    ComPtr<ITSL_TextRun> target;
    ComPtr<ITSL_CharFormat> format;
    HRESULT hr;
    if (FAILED(hr = Create(CLSID_TSL_TextRun, &target)) || FAILED(hr = target->GetFormat(format.Receive())))
        return hr;
    CComBSTR text(run.text), face(run.face), url(run.url), targetName(run.target);
    ComPtr<ITSL_Color> color;
    long style = 0;
    // The run's colour is packed with red in the lowest byte: 0x804020 goes out as red 0x20, green
    // 0x40 and blue 0x80. It has no alpha that could be sent, so the object gets 255, fully
    // opaque.
    if (FAILED(hr = target->SetText(text.Get())) ||
        FAILED(hr = format->SetBold(ToVariantBool(run.bold != 0))) ||
        FAILED(hr = format->SetItalic(ToVariantBool(run.italic != 0))) || FAILED(hr = format->SetFace(face.Get())) ||
        FAILED(hr = format->SetSize(run.size)) || FAILED(hr = target->SetSpacing(run.letterSpacing)) ||
        FAILED(hr = format->GetColor(color.Receive())) ||
        FAILED(hr = color->SetColor(static_cast<BYTE>(run.color & 0xFF), static_cast<BYTE>((run.color >> 8) & 0xFF),
                                    static_cast<BYTE>((run.color >> 16) & 0xFF), 255)) ||
        FAILED(hr = SwapStyle(run.baselineShift, &style)) || FAILED(hr = target->SetStyle(style)) ||
        FAILED(hr = target->SetUrl(url.Get())) || FAILED(hr = target->SetTarget(targetName.Get())))
        return hr;
    *out = target;
    return S_OK;
}

// Every line of the text goes out as a paragraph of its own.
HRESULT StaticTextToCom(CRichTextElement& text, ComPtr<ITSL_StaticText>* out) {
    ComPtr<ITSL_StaticText> target;
    ComPtr<ITSL_Rect> rect;
    ComPtr<ITSL_ParagraphList> paragraphs;
    HRESULT hr;
    // The rectangle comes from the text's box and not from its bounds. StaticTextFromCom takes the
    // one it reads for both.
    if (FAILED(hr = Create(CLSID_TSL_StaticText, &target)) || FAILED(hr = target->GetRect(rect.Receive())) ||
        FAILED(hr = rect->SetRect(text.box.left, text.box.top, text.box.right, text.box.bottom)) ||
        FAILED(hr = target->GetParagraphs(paragraphs.Receive())))
        return hr;
    for (const auto& line : text.lines) {
        ComPtr<ITSL_Paragraph> paragraph;
        ComPtr<ITSL_ParagraphFormat> format;
        ComPtr<ITSL_TextRunList> runs;
        if (FAILED(hr = Create(CLSID_TSL_Paragraph, &paragraph)) ||
            FAILED(hr = paragraph->GetFormat(format.Receive())))
            return hr;
        // Alignments 0 to 2 cross over unchanged here, in contrast to edit texts, whose values go
        // through SwapAlignment. Anything else fails the text.
        if (line->alignment < 0 || line->alignment > 2) return E_UNEXPECTED;
        if (FAILED(hr = format->SetAlignment(line->alignment)) || FAILED(hr = format->SetIndent(line->indent)) ||
            FAILED(hr = format->SetLeftMargin(line->leftMargin)) ||
            FAILED(hr = format->SetRightMargin(line->rightMargin)) ||
            FAILED(hr = format->SetLineSpacing(line->leading)) || FAILED(hr = paragraph->GetRuns(runs.Receive())))
            return hr;
        for (const auto& run : line->runs) {
            ComPtr<ITSL_TextRun> made;
            if (FAILED(hr = RunToCom(*run, &made)) || FAILED(hr = runs->Add(made.Get()))) return hr;
        }
        // The paragraph is added only when its format and all its runs are in place, so the list
        // does not receive a half-filled one.
        if (FAILED(hr = paragraphs->Add(paragraph.Get()))) return hr;
    }
    if (FAILED(hr = PutName(target.Get(), text.name)) || FAILED(hr = LinkageToCom(target.Get(), text))) return hr;
    *out = target;
    return S_OK;
}

HRESULT RunFromCom(ITSL_TextRun* source, CTextParagraph& line) {
    ComPtr<ITSL_CharFormat> format;
    VARIANT_BOOL bold = VARIANT_FALSE, italic = VARIANT_FALSE;
    CComBSTR face, url, target, text;
    LONG size = 0, style = 0, spacing = 0;
    ComPtr<ITSL_Color> color;
    CRGBA rgba;
    HRESULT hr;
    if (FAILED(hr = source->GetFormat(format.Receive())) || FAILED(hr = format->GetBold(&bold)) ||
        FAILED(hr = format->GetItalic(&italic)) || FAILED(hr = format->GetFace(face.Receive())) ||
        FAILED(hr = format->GetSize(&size)) || FAILED(hr = format->GetColor(color.Receive())) ||
        FAILED(hr = ColorFromCom(color.Get(), rgba)) || FAILED(hr = source->GetStyle(&style)))
        return hr;
    long shift = 0;
    if (FAILED(hr = SwapStyle(style, &shift)) || FAILED(hr = source->GetSpacing(&spacing)) ||
        FAILED(hr = source->GetUrl(url.Receive())) || FAILED(hr = source->GetTarget(target.Receive())) ||
        FAILED(hr = source->GetText(text.Receive())))
        return hr;
    // Packs the bytes the way RunToCom takes them apart: red 0x20, green 0x40 and blue 0x80 give
    // 0x804020. The unsigned factors keep the sum unsigned.
    const std::uint32_t rgb = rgba.r + rgba.g * 256u + rgba.b * 65536u;  // alpha is dropped
    const CTextFormat runFormat(face.ToAnsi(), size, rgb, bold != VARIANT_FALSE ? 1 : 0,
                                italic != VARIANT_FALSE ? 1 : 0, spacing, static_cast<int>(shift), url.ToAnsi(),
                                target.ToAnsi());
    // The run's text is copied as UTF-16, while face, URL and target are narrowed by ToAnsi. The
    // copy is needed because the view refers to the BSTR, which goes away on return.
    line.AppendRun(std::make_unique<CTextRun>(runFormat, std::u16string(text.View())));
    return S_OK;
}

HRESULT ParagraphFromCom(ITSL_Paragraph* source, CRichTextElement& text) {
    ComPtr<ITSL_ParagraphFormat> format;
    LONG alignment = 0, indent = 0, left = 0, right = 0, spacing = 0;
    HRESULT hr;
    if (FAILED(hr = source->GetFormat(format.Receive())) || FAILED(hr = format->GetAlignment(&alignment)))
        return hr;
    if (alignment < 0 || alignment > 2) return E_UNEXPECTED;
    if (FAILED(hr = format->GetIndent(&indent)) || FAILED(hr = format->GetLeftMargin(&left)) ||
        FAILED(hr = format->GetRightMargin(&right)) || FAILED(hr = format->GetLineSpacing(&spacing)))
        return hr;
    // The line is built apart from the text and joins it only after all runs were read, so a
    // failing run leaves no incomplete line behind.
    auto line = std::make_unique<CTextParagraph>(nullptr, 1, alignment, spacing, left, right, indent);
    ComPtr<ITSL_TextRunList> runs;
    ComPtr<IUnknown> enumerator;
    if (FAILED(hr = source->GetRuns(runs.Receive())) || FAILED(hr = runs->GetEnumerator(enumerator.Receive())))
        return hr;
    hr = ForEachItem(enumerator.Get(), [&](IUnknown* item) -> HRESULT {
        ComPtr<ITSL_TextRun> run;
        HRESULT queried = Query(item, &run);
        if (FAILED(queried)) return queried;
        return RunFromCom(run.Get(), *line);
    });
    if (FAILED(hr)) return hr;
    text.lines.push_back(std::move(line));
    return S_OK;
}

// Every paragraph comes back as a line that starts a paragraph. The text is
// not laid out again here: the box is the rectangle the object reports.
HRESULT StaticTextFromCom(ITSL_StaticText* source, CRichTextElement& text) {
    // Kind 1 is what ElementToComUnguarded tests to send a text out by its paragraphs; edit texts
    // carry 2.
    text.textKind = 1;
    ComPtr<ITSL_Rect> rect;
    double l = 0, t = 0, r = 0, b = 0;
    HRESULT hr;
    if (FAILED(hr = source->GetRect(rect.Receive())) || FAILED(hr = rect->GetRect(&l, &t, &r, &b))) return hr;
    text.bounds = CElementRect{TruncToInt32(l), TruncToInt32(t), TruncToInt32(r), TruncToInt32(b)};
    text.box = text.bounds;
    ComPtr<ITSL_ParagraphList> paragraphs;
    ComPtr<IUnknown> enumerator;
    if (FAILED(hr = source->GetParagraphs(paragraphs.Receive())) ||
        FAILED(hr = paragraphs->GetEnumerator(enumerator.Receive())))
        return hr;
    // Paragraphs are appended in the order they are enumerated, and nothing is cleared first, so
    // the text has to come in without lines. ElementFromComUnguarded passes a new one.
    hr = ForEachItem(enumerator.Get(), [&](IUnknown* item) -> HRESULT {
        ComPtr<ITSL_Paragraph> paragraph;
        if (FAILED(Query(item, &paragraph))) return E_UNEXPECTED;
        return ParagraphFromCom(paragraph.Get(), text);
    });
    if (FAILED(hr)) return hr;
    if (FAILED(hr = NameAndLinkageFromCom(source, text))) return hr;
    text.autoSize = 0;
    // The glyph records that export draws, from the paragraphs as given.
    CMeasuringTextHost host;
    LayOutAndBuildGlyphRuns(text, host, false);
    return S_OK;
}

// ------------------------------------------------------------ edit texts

// The record's alignment (0 left, 1 right, 2 centre) and the object
// model's (0 left, 1 centre, 2 right) swap 1 and 2.
HRESULT SwapAlignment(long value, long* out) {
    if (value == 0 || value == 1 || value == 2) {
        *out = value == 0 ? 0 : 3 - value;
        return S_OK;
    }
    return E_UNEXPECTED;
}

HRESULT EditTextToCom(CTextElement& text, ComPtr<ITSL_EditText>* out) {
    const CEditTextRecord& record = text.editText;
    ComPtr<ITSL_EditText> target;
    HRESULT hr;
    if (FAILED(hr = Create(CLSID_TSL_EditText, &target))) return hr;
    // Unlike a static text, an edit text has one format for its whole content, so the settings are
    // sent once and not for each run or line.
    if (FAILED(hr = target->SetSelectable(ToVariantBool(record.IsSelectable()))) ||
        FAILED(hr = target->SetBorder(ToVariantBool(record.HasBorder()))) ||
        FAILED(hr = target->SetHtml(ToVariantBool(record.IsHtml()))) ||
        FAILED(hr = target->SetPassword(ToVariantBool(record.IsPassword()))) ||
        FAILED(hr = target->SetReadOnly(ToVariantBool(record.IsReadOnly()))))
        return hr;
    CComBSTR variable(record.variableName), initial(record.initialText);
    if (FAILED(hr = target->SetVariableName(variable.Get()))) return hr;
    target->SetInitialText(initial.Get());  // result ignored
    ComPtr<ITSL_ParagraphFormat> format;
    long alignment = 0;
    // The record numbers right and centre the other way round, so the value is converted before it
    // is set; an alignment beyond 2 stops the conversion here.
    if (FAILED(hr = target->GetFormat(format.Receive())) || FAILED(hr = SwapAlignment(record.align, &alignment)) ||
        FAILED(hr = format->SetAlignment(alignment)) || FAILED(hr = format->SetIndent(record.indent)) ||
        FAILED(hr = format->SetLeftMargin(record.leftMargin)) ||
        FAILED(hr = format->SetRightMargin(record.rightMargin)) || FAILED(hr = format->SetLineSpacing(record.leading)))
        return hr;
    ComPtr<ITSL_CharFormat> font;
    ComPtr<ITSL_Color> color;
    // Alpha goes out as 255 whatever the record holds. EditTextFromCom matches this by keeping the
    // record's own alpha instead of the one it reads.
    if (FAILED(hr = target->GetFont(font.Receive())) || FAILED(hr = font->SetSize(record.height)) ||
        FAILED(hr = font->GetColor(color.Receive())) ||
        FAILED(hr = color->SetColor(record.color.r, record.color.g, record.color.b, 255)))
        return hr;
    // A record without a font sends only size and colour; bold, italic and face keep the object's
    // defaults.
    if (record.font) {
        CComBSTR face(record.font->GetFontName());
        if (FAILED(hr = font->SetBold(ToVariantBool(record.font->bold))) ||
            FAILED(hr = font->SetItalic(ToVariantBool(record.font->italic))) || FAILED(hr = font->SetFace(face.Get())))
            return hr;
    }
    ComPtr<ITSL_Rect> rect;
    if (FAILED(hr = target->GetRect(rect.Receive())) ||
        FAILED(hr = rect->SetRect(text.bounds.left, text.bounds.top, text.bounds.right, text.bounds.bottom)))
        return hr;
    if (FAILED(hr = PutName(target.Get(), text.name)) || FAILED(hr = LinkageToCom(target.Get(), text))) return hr;
    *out = target;
    return S_OK;
}

HRESULT EditTextFromCom(ITSL_EditText* source, CTextElement& text) {
    CEditTextRecord& record = text.editText;
    text.textKind = 2;
    HRESULT hr;
    VARIANT_BOOL selectable, border, html, password, readOnly;
    if (FAILED(hr = source->GetSelectable(&selectable)) || FAILED(hr = source->GetBorder(&border)) ||
        FAILED(hr = source->GetHtml(&html)) || FAILED(hr = source->GetPassword(&password)) ||
        FAILED(hr = source->GetReadOnly(&readOnly)))
        return hr;
    record.SetSelectable(selectable != VARIANT_FALSE);
    record.SetBorder(border != VARIANT_FALSE);
    record.SetHtml(html != VARIANT_FALSE);
    record.SetPassword(password != VARIANT_FALSE);
    record.SetReadOnly(readOnly != VARIANT_FALSE);
    CComBSTR variable, initial;
    if (FAILED(hr = source->GetVariableName(variable.Receive()))) return hr;
    record.variableName = std::u16string(variable.View());
    ComPtr<ITSL_ParagraphFormat> format;
    LONG alignment = 0, indent = 0, left = 0, right = 0, leading = 0;
    if (FAILED(hr = source->GetFormat(format.Receive())) || FAILED(hr = format->GetAlignment(&alignment)) ||
        FAILED(hr = format->GetIndent(&indent)) || FAILED(hr = format->GetLeftMargin(&left)) ||
        FAILED(hr = format->GetRightMargin(&right)) || FAILED(hr = format->GetLineSpacing(&leading)))
        return hr;
    long align = 0;
    if (FAILED(hr = SwapAlignment(alignment, &align))) return hr;
    record.align = static_cast<std::uint8_t>(align);
    // The record keeps 16-bit values.
    auto u16 = [](LONG v) { return static_cast<std::uint16_t>(std::clamp<LONG>(v, 0, 0xFFFF)); };
    // Values are limited and not wrapped: an indent of -20 becomes 0 and one of 70000 becomes
    // 65535, where a plain cast would give 65516 and 4464.
    record.indent = u16(indent);
    record.leftMargin = u16(left);
    record.rightMargin = u16(right);
    record.leading = u16(leading);
    ComPtr<ITSL_CharFormat> fontFormat;
    if (FAILED(hr = source->GetFont(fontFormat.Receive()))) return hr;
    // The character format object is the key here: texts that share one format object get the same
    // font element. A new font joins the map's created list, because the record only points at it
    // and does not own it. The cast guards against an entry that is not a font.
    CFontElement* font = record.font;
    if (!font) {
        CObjectElementMap* map = CObjectElementMap::Current();
        CElement* mapped = nullptr;
        if (map && SUCCEEDED(map->Find(fontFormat.Get(), &mapped))) font = dynamic_cast<CFontElement*>(mapped);
        if (!font) {
            auto made = std::make_unique<CFontElement>();
            font = made.get();
            // Without a map the font has no owner to go to: it would leak.
            if (!map) return E_UNEXPECTED;
            map->InsertCreated(fontFormat.Get(), made.release());
        }
        record.font = font;
        record.SetHasFont(true);
    }
    VARIANT_BOOL bold = VARIANT_FALSE, italic = VARIANT_FALSE;
    CComBSTR face;
    ComPtr<ITSL_Color> color;
    CRGBA rgba;
    LONG height = 0;
    if (FAILED(hr = fontFormat->GetBold(&bold)) || FAILED(hr = fontFormat->GetItalic(&italic)) ||
        FAILED(hr = fontFormat->GetFace(face.Receive())) || FAILED(hr = fontFormat->GetColor(color.Receive())) ||
        FAILED(hr = ColorFromCom(color.Get(), rgba)) || FAILED(hr = fontFormat->GetSize(&height)))
        return hr;
    // Only red, green and blue are taken over; the alpha stays, since EditTextToCom does not send
    // the real one.
    record.color = CRGBA(rgba.r, rgba.g, rgba.b, record.color.a);
    // This also runs for a font found in the map. Its values came from the same format object, so
    // setting them again leaves the font as the other texts expect it.
    font->SetFont(face.ToAnsi(), bold != VARIANT_FALSE, italic != VARIANT_FALSE, false);
    record.height = u16(height);
    if (FAILED(hr = source->GetInitialText(initial.Receive()))) return hr;
    record.initialText = std::u16string(initial.View());
    // The flag follows the string that was read, so an empty text clears it even if it was set
    // before.
    record.SetHasText(!record.initialText.empty());
    ComPtr<ITSL_Rect> rect;
    double l = 0, t = 0, r = 0, b = 0;
    if (FAILED(hr = source->GetRect(rect.Receive())) || FAILED(hr = rect->GetRect(&l, &t, &r, &b))) return hr;
    text.bounds = CElementRect{TruncToInt32(l), TruncToInt32(t), TruncToInt32(r), TruncToInt32(b)};
    return NameAndLinkageFromCom(source, text);
}

// ------------------------------------------------------------ elements

// The object of the element from the current map, queried for I.
template <class I>
bool FindCached(CElement* element, ITSL_Object** object, HRESULT* result) {
    // True means that the element is in the map, even when the object lacks the interface. The
    // result then holds the error, and the caller returns it rather than making a second object.
    // On false neither output has been touched, and the caller goes on to convert.
    CElementObjectMap* map = CElementObjectMap::Current();
    ComPtr<IUnknown> cached;
    if (!map || FAILED(map->Find(element, cached.Receive()))) return false;
    ComPtr<I> typed;
    *result = cached->QueryInterface(I::iid, typed.ReceiveVoid());
    if (SUCCEEDED(*result)) *result = typed->QueryInterface(ITSL_Object::iid, reinterpret_cast<void**>(object));
    return true;
}

template <class I>
HRESULT HandOut(CElement* element, const ComPtr<I>& made, ITSL_Object** object) {
    HRESULT hr = made->QueryInterface(ITSL_Object::iid, reinterpret_cast<void**>(object));
    if (FAILED(hr)) return hr;
    if (CElementObjectMap* map = CElementObjectMap::Current()) map->Insert(element, made.Get());
    return S_OK;
}

// Guards against a clip whose timeline places the clip itself.
thread_local std::vector<const CElement*> t_converting;

template <class I, class Element>
HRESULT TimelineOwnerToCom(REFCLSID clsid, Element& element, bool timelineFirst, ITSL_Object** object) {
    // An element enters the map only in HandOut, after its content is done. Until then the map
    // cannot stop a clip that contains itself, directly or through others, and the recursion would
    // not end. Finding the element among those being converted ends it with E_INVALIDARG.
    if (std::find(t_converting.begin(), t_converting.end(), &element) != t_converting.end()) return E_INVALIDARG;
    t_converting.push_back(&element);
    // Pop takes the last entry off on every return and also when an exception passes through. It
    // must be declared right after the push, since it pops without checking what is there.
    struct Pop {
        ~Pop() { t_converting.pop_back(); }
    } pop;
    ComPtr<I> target;
    HRESULT hr = Create(clsid, &target);
    if (FAILED(hr)) return hr;
    ComPtr<ITSL_Timeline> timeline;
    if (FAILED(hr = target->GetTimeline(timeline.Receive()))) return hr;
    auto fillTimeline = [&]() -> HRESULT {
        return element.timeline ? TimelineToCom(element.timeline.get(), timeline.Get()) : S_OK;
    };
    // The flag changes only the order of the calls: buttons fill their timeline before name and
    // linkage, movie clips after. In both cases UpdateBounds comes later, when there is content to
    // measure.
    if (timelineFirst && FAILED(hr = fillTimeline())) return hr;
    if (FAILED(hr = PutName(target.Get(), element.name))) return hr;
    if (FAILED(hr = LinkageToCom(target.Get(), element))) return hr;
    if (!timelineFirst && FAILED(hr = fillTimeline())) return hr;
    if (FAILED(hr = target->UpdateBounds())) return hr;
    return HandOut(&element, target, object);
}

template <class I, class Element>
HRESULT TimelineOwnerFromCom(IUnknown* source, Element& element) {
    ComPtr<I> typed;
    if (FAILED(Query(source, &typed))) return E_UNEXPECTED;
    HRESULT hr;
    ComPtr<ITSL_Timeline> timeline;
    if (FAILED(hr = typed->GetTimeline(timeline.Receive()))) return hr;
    auto fresh = std::make_unique<CTimeline>();
    // A button's timeline carries flags that are not among the things read below. They are copied
    // now, because the assignment to element.timeline destroys the old timeline.
    if constexpr (std::is_same_v<Element, CButtonElement>) fresh->flags = element.timeline ? element.timeline->flags : 0;
    fresh->owner = &element;
    CTimeline* target = fresh.get();
    // The element owns the new timeline before it is read, so a failure leaves nothing loose:
    // deleting the element deletes the timeline too.
    element.timeline = std::move(fresh);
    if (FAILED(hr = TimelineFromCom(timeline.Get(), target))) return hr;
    if (FAILED(hr = NameAndLinkageFromCom(typed.Get(), element))) return hr;
    ComPtr<ITSL_Rect> rect;
    // The bounds are recomputed first and the rectangle is fetched afterwards, so the numbers
    // belong to the present content.
    if (FAILED(hr = typed->UpdateBounds()) || FAILED(hr = typed->GetRect(rect.Receive()))) return hr;
    double l = 0, t = 0, r = 0, b = 0;
    if (FAILED(hr = rect->GetRect(&l, &t, &r, &b))) return hr;
    element.bounds = CElementRect{TruncToInt32(l), TruncToInt32(t), TruncToInt32(r), TruncToInt32(b)};
    return S_OK;
}

HRESULT ElementToComUnguarded(CElement* element, ITSL_Object** object) {
    HRESULT hr = S_OK;
    // The cases share one scheme: look for an object made earlier, otherwise convert the element
    // and let HandOut record the result. When FindCached returns true, hr is the final answer,
    // whether it succeeded or not.
    switch (element->typeCode) {
    case ElementType::kShape: {
        if (FindCached<ITSL_Shape>(element, object, &hr)) return hr;
        ComPtr<ITSL_Shape> made;
        if (FAILED(hr = ShapeToCom(static_cast<CShapeElement&>(*element), &made))) return hr;
        return HandOut(element, made, object);
    }
    case ElementType::kButton:
        if (FindCached<ITSL_Button>(element, object, &hr)) return hr;
        return TimelineOwnerToCom<ITSL_Button>(CLSID_TSL_Button, static_cast<CButtonElement&>(*element), true,
                                               object);
    case ElementType::kMovieClip:
        if (FindCached<ITSL_MovieClip>(element, object, &hr)) return hr;
        return TimelineOwnerToCom<ITSL_MovieClip>(CLSID_TSL_MovieClip, static_cast<CMovieClipElement&>(*element),
                                                  false, object);
    case ElementType::kImage: {
        if (FindCached<ITSL_Image>(element, object, &hr)) return hr;
        // The type code is checked against the real class of the element. A mismatch gives
        // E_INVALIDARG, where a static cast would read the wrong fields.
        auto* image = dynamic_cast<CImageElement*>(element);
        if (!image) return E_INVALIDARG;
        ComPtr<ITSL_Image> made;
        if (FAILED(hr = ImageToCom(*image, &made))) return hr;
        return HandOut(element, made, object);
    }
    case ElementType::kSound: {
        if (FindCached<ITSL_Sound>(element, object, &hr)) return hr;
        auto* sound = dynamic_cast<CSoundElement*>(element);
        if (!sound) return E_INVALIDARG;
        ComPtr<ITSL_Sound> made;
        if (FAILED(hr = SoundToCom(*sound, &made))) return hr;
        return HandOut(element, made, object);
    }
    case ElementType::kVideo: {
        if (FindCached<ITSL_Video>(element, object, &hr)) return hr;
        auto* video = dynamic_cast<CVideoElement*>(element);
        if (!video) return E_INVALIDARG;
        ComPtr<ITSL_Video> made;
        if (FAILED(hr = VideoToCom(*video, &made))) return hr;
        return HandOut(element, made, object);
    }
    case ElementType::kText: {
        if (FindCached<ITSL_Text>(element, object, &hr)) return hr;
        auto* text = dynamic_cast<CTextElement*>(element);
        if (!text) return E_INVALIDARG;
        if (text->textKind == 1) {
            // A static text goes out by its paragraphs and runs; one that
            // holds only glyph records gets its lines from them.
            auto* rich = dynamic_cast<CRichTextElement*>(text);
            // The copy is declared outside the condition because rich may point at it until the
            // conversion is done. It is a working copy only: HandOut records the original element,
            // so the way back leads to the document's text.
            CRichTextElement copy;
            if (!rich) {
                if (text->CopyTo(&copy) != 1) return E_UNEXPECTED;
                rich = &copy;
            }
            rich->EnsureParagraphs();
            ComPtr<ITSL_StaticText> made;
            if (FAILED(hr = StaticTextToCom(*rich, &made))) return hr;
            // Static and edit texts are both looked up by ITSL_Text on the way back, so that
            // pointer must go into the map and not the one of the more specific interface.
            ComPtr<ITSL_Text> asText;
            if (FAILED(hr = made.As(&asText))) return hr;
            return HandOut(element, asText, object);
        }
        if (text->textKind != 2) return E_UNEXPECTED;
        ComPtr<ITSL_EditText> made;
        if (FAILED(hr = EditTextToCom(*text, &made))) return hr;
        ComPtr<ITSL_Text> asText;
        if (FAILED(hr = made.As(&asText))) return hr;
        return HandOut(element, asText, object);
    }
    default:
        return E_INVALIDARG;
    }
}

HRESULT ElementFromComUnguarded(ITSL_Object* object, CElement** element) {
    LONG type = 0;
    HRESULT hr = object->GetType(&type);
    if (FAILED(hr)) return hr;
    // The type selects the interface to ask for, and the pointer it gives is the key for the map,
    // the same one HandOut stored. An object that names a type but lacks its interface is refused.
    IID iid;
    switch (type) {
    case TSL_TYPE_SHAPE: iid = ITSL_Shape::iid; break;
    case TSL_TYPE_BUTTON: iid = ITSL_Button::iid; break;
    case TSL_TYPE_MOVIECLIP: iid = ITSL_MovieClip::iid; break;
    case TSL_TYPE_IMAGE: iid = ITSL_Image::iid; break;
    case TSL_TYPE_SOUND: iid = ITSL_Sound::iid; break;
    case TSL_TYPE_VIDEO: iid = ITSL_Video::iid; break;
    case TSL_TYPE_TEXT: iid = ITSL_Text::iid; break;
    default: return E_INVALIDARG;
    }
    ComPtr<IUnknown> typed;
    if (FAILED(object->QueryInterface(iid, typed.ReceiveVoid()))) return E_UNEXPECTED;
    CObjectElementMap* map = CObjectElementMap::Current();
    // An object known from the outward conversion, or read earlier in this one, returns its
    // element without being read again. This is how unchanged content comes back as the original
    // elements.
    if (map && SUCCEEDED(map->Find(typed.Get(), element))) return S_OK;
    std::unique_ptr<CElement> made;
    switch (type) {
    case TSL_TYPE_SHAPE: {
        auto shape = std::make_unique<CShapeElement>();
        // The cast is valid because typed was obtained by asking for exactly this interface. The
        // same holds for the casts in the other cases.
        hr = ShapeFromCom(static_cast<ITSL_Shape*>(typed.Get()), *shape);
        made = std::move(shape);
        break;
    }
    case TSL_TYPE_IMAGE: {
        auto image = std::make_unique<CImageElement>();
        hr = ImageFromCom(static_cast<ITSL_Image*>(typed.Get()), *image);
        made = std::move(image);
        break;
    }
    case TSL_TYPE_SOUND: {
        auto sound = std::make_unique<CSoundElement>();
        hr = SoundFromCom(static_cast<ITSL_Sound*>(typed.Get()), *sound);
        made = std::move(sound);
        break;
    }
    case TSL_TYPE_VIDEO: {
        auto video = std::make_unique<CVideoElement>();
        hr = VideoFromCom(static_cast<ITSL_Video*>(typed.Get()), *video);
        made = std::move(video);
        break;
    }
    case TSL_TYPE_TEXT: {
        // The object model numbers text kinds from 0, static, and 1, edit, while the elements use
        // 1 and 2. The two must not be compared with each other.
        LONG kind = -1;
        if (FAILED(hr = static_cast<ITSL_Text*>(typed.Get())->GetTextKind(&kind))) return hr;
        if (kind == 0) {
            ComPtr<ITSL_StaticText> rich;
            if (FAILED(Query(typed.Get(), &rich))) return E_UNEXPECTED;
            auto text = std::make_unique<CRichTextElement>();
            hr = StaticTextFromCom(rich.Get(), *text);
            made = std::move(text);
            break;
        }
        ComPtr<ITSL_EditText> edit;
        if (kind != 1 || FAILED(Query(typed.Get(), &edit))) return E_UNEXPECTED;
        auto text = std::make_unique<CTextElement>();
        hr = EditTextFromCom(edit.Get(), *text);
        made = std::move(text);
        break;
    }
    case TSL_TYPE_BUTTON: {
        auto button = std::make_unique<CButtonElement>();
        hr = TimelineOwnerFromCom<ITSL_Button>(typed.Get(), *button);
        made = std::move(button);
        break;
    }
    // Only movie clips arrive here, since the first switch has already turned away unknown types.
    default: {
        auto clip = std::make_unique<CMovieClipElement>();
        hr = TimelineOwnerFromCom<ITSL_MovieClip>(typed.Get(), *clip);
        made = std::move(clip);
        break;
    }
    }
    // On failure made deletes the element that was being read. Elements it refers to that were
    // finished before stay in the created list of the current map, where Discard can find them.
    if (FAILED(hr)) return hr;
    *element = made.get();
    // An element is entered only after its content was read, so whatever it places stands before
    // it in the list. Discard relies on this when it deletes from the end.
    if (map)
        map->InsertCreated(typed.Get(), made.release());
    else
        made.release();  // the caller owns an element read without a map
    return S_OK;
}

}  // namespace

// ------------------------------------------------------------ maps

HRESULT CElementObjectMap::Find(const CElement* element, IUnknown** object) const {
    auto it = m_objects.find(element);
    if (it == m_objects.end()) return E_FAIL;
    // The caller receives a reference of its own and has to release it; the map keeps the one it
    // holds.
    return it->second.CopyTo(object);
}

void CElementObjectMap::Insert(const CElement* element, IUnknown* object) {
    // The map keeps a reference, so the object's address cannot be given to another object while
    // it serves as a key. Entering an element again replaces its object.
    m_objects[element] = ComPtr<IUnknown>(object);
}

void CElementObjectMap::CopyReversed(CObjectElementMap& target) const {
    // Insert is used rather than InsertCreated, so these elements do not count as made by the
    // reading and Discard does not delete them. Removing const is valid because ElementToCom
    // received them as plain pointers.
    for (const auto& [element, object] : m_objects) target.Insert(object.Get(), const_cast<CElement*>(element));
}

CElementObjectMap* CElementObjectMap::Current() { return g_currentForward; }
void CElementObjectMap::SetCurrent(CElementObjectMap* map) { g_currentForward = map; }

CObjectElementMap::~CObjectElementMap() {
    // Only the objects are released here. Elements still in the created list are not deleted, so
    // whoever filled the map has to call TakeCreated or Discard before it goes.
    for (auto& [object, element] : m_elements) object->Release();
}

HRESULT CObjectElementMap::Find(IUnknown* object, CElement** element) const {
    // The element is lent and not handed over. An unknown object gives E_FAIL and leaves the
    // output untouched.
    auto it = m_elements.find(object);
    if (it == m_elements.end()) return E_FAIL;
    *element = it->second;
    return S_OK;
}

void CObjectElementMap::Insert(IUnknown* object, CElement* element) {
    // The map holds exactly one reference for each key. A second entry for the same object only
    // changes the element, which keeps the single Release for each entry in balance.
    auto [it, added] = m_elements.emplace(object, element);
    if (added)
        object->AddRef();
    else
        it->second = element;
}

void CObjectElementMap::InsertCreated(IUnknown* object, CElement* element) {
    // m_created records ownership, while m_elements serves only for lookup. A new element is in
    // both until TakeCreated or Discard empties the first.
    m_created.push_back(element);
    Insert(object, element);
}

std::vector<std::unique_ptr<CElement>> CObjectElementMap::TakeCreated() {
    std::vector<std::unique_ptr<CElement>> out;
    // The space is reserved up front so that the loop cannot fail halfway. Otherwise elements
    // could belong to out and still be listed in m_created.
    out.reserve(m_created.size());
    for (CElement* element : m_created) out.emplace_back(element);
    // Lookups still find these elements afterwards, so the pointers in m_elements are good only as
    // long as the new owners keep them.
    m_created.clear();
    return out;
}

void CObjectElementMap::Discard() {
    // Later elements may place earlier ones: delete in reverse order.
    for (auto it = m_created.rbegin(); it != m_created.rend(); ++it) delete *it;
    m_created.clear();
    // Releasing and clearing belong together: entries left behind would be released a second time
    // by the destructor.
    for (auto& [object, element] : m_elements) object->Release();
    m_elements.clear();
}

CObjectElementMap* CObjectElementMap::Current() { return g_currentBack; }
void CObjectElementMap::SetCurrent(CObjectElementMap* map) { g_currentBack = map; }

// ------------------------------------------------------------ entry points

HRESULT ElementToCom(CElement* element, ITSL_Object** object) {
    if (!element || !object) return E_POINTER;
    *object = nullptr;
    return Guarded([&] { return ElementToComUnguarded(element, object); });
}

HRESULT TimelineToCom(CTimeline* timeline, ITSL_Timeline* target) {
    if (!timeline || !target) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        HRESULT hr;
        if (timeline->initActions) {
            ComPtr<ITSL_Actions> actions;
            if (FAILED(hr = target->GetInitActions(actions.Receive()))) return hr;
            if (FAILED(hr = ActionsToCom(*timeline->initActions, actions.Get()))) return hr;
        }
        ComPtr<ITSL_LayerList> layers;
        if (FAILED(hr = target->GetLayers(layers.Receive()))) return hr;
        for (const auto& layer : timeline->layers) {
            // A layer marked both as mask and as masked goes out as a mask, since that test comes
            // first.
            const LONG kind = layer->mask ? 2 : layer->masked ? 3 : 1;
            CComBSTR name(layer->name);
            ComPtr<ITSL_Layer> added;
            if (FAILED(hr = layers->Add(kind, name.Get(), added.Receive()))) return hr;
            if (FAILED(hr = LayerToCom(*layer, added.Get()))) return hr;
        }
        // The update closes the conversion, when all layers and frames are in, and its result is
        // the result of the whole function.
        return target->Update();
    });
}

HRESULT FillStyleToCom(CFillStyle* style, ITSL_FillStyle** fill) {
    if (!style || !fill) return E_POINTER;
    *fill = nullptr;
    return Guarded([&]() -> HRESULT {
        HRESULT hr;
        ComPtr<IUnknown> made;
        switch (style->type) {
        case CFillStyle::kLinearGradient:
        // The two gradients differ only in their class, so each branch just fetches its stop list
        // and matrix, and the code after them fills both in the same way. A fill without a
        // gradient goes out with no stops added.
        case CFillStyle::kRadialGradient: {
            ComPtr<ITSL_GradientList> records;
            ComPtr<ITSL_Matrix> matrix;
            if (style->type == CFillStyle::kLinearGradient) {
                ComPtr<ITSL_LinearGradientFill> g;
                if (FAILED(hr = Create(CLSID_TSL_LinearGradientFill, &g))) return hr;
                if (FAILED(hr = g->GetGradients(records.Receive())) || FAILED(hr = g->GetMatrix(matrix.Receive())))
                    return hr;
                made = ComPtr<IUnknown>(g.Get());
            } else {
                ComPtr<ITSL_RadialGradientFill> g;
                if (FAILED(hr = Create(CLSID_TSL_RadialGradientFill, &g))) return hr;
                if (FAILED(hr = g->GetGradients(records.Receive())) || FAILED(hr = g->GetMatrix(matrix.Receive())))
                    return hr;
                made = ComPtr<IUnknown>(g.Get());
            }
            if (style->gradient) {
                for (const auto& stop : style->gradient->records) {
                    const CRGBA& c = stop->color;
                    // The ratio is an int in the element and a byte in the object. Limiting it
                    // first turns 300 into 255, where the bare cast would wrap it to 44.
                    hr = records->Add(static_cast<BYTE>(std::clamp(stop->ratio, 0, 255)), c.r, c.g, c.b, c.a);
                    if (FAILED(hr)) return hr;
                }
            }
            if (FAILED(hr = MatrixToCom(style->gradientMatrix, matrix.Get()))) return hr;
            break;
        }
        case CFillStyle::kTiledBitmap:
        case CFillStyle::kClippedBitmap: {
            ComPtr<ITSL_Image> image;
            // A bitmap fill may lack its bitmap; the object is then made without an image. Going
            // through ElementToCom means that fills with the same bitmap share one image object
            // while a map is current.
            if (style->bitmap) {
                ComPtr<ITSL_Object> object;
                if (FAILED(hr = ElementToCom(style->bitmap, object.Receive()))) return hr;
                if (FAILED(hr = object.As(&image))) return hr;
            }
            ComPtr<ITSL_Matrix> matrix;
            if (style->type == CFillStyle::kTiledBitmap) {
                ComPtr<ITSL_TiledBitmapFill> b;
                if (FAILED(hr = Create(CLSID_TSL_TiledBitmapFill, &b))) return hr;
                if (image && FAILED(hr = b->PutImage(image.Get()))) return hr;
                if (FAILED(hr = b->GetMatrix(matrix.Receive()))) return hr;
                made = ComPtr<IUnknown>(b.Get());
            } else {
                ComPtr<ITSL_ClippedBitmapFill> b;
                if (FAILED(hr = Create(CLSID_TSL_ClippedBitmapFill, &b))) return hr;
                if (image && FAILED(hr = b->PutImage(image.Get()))) return hr;
                if (FAILED(hr = b->GetMatrix(matrix.Receive()))) return hr;
                made = ComPtr<IUnknown>(b.Get());
            }
            if (FAILED(hr = MatrixToCom(style->bitmapMatrix, matrix.Get()))) return hr;
            break;
        }
        default: {
            // Every type other than the two gradients and the two bitmap kinds ends here and goes
            // out as a solid fill in the style's colour.
            ComPtr<ITSL_SolidFill> solid;
            if (FAILED(hr = Create(CLSID_TSL_SolidFill, &solid))) return hr;
            ComPtr<ITSL_Color> color;
            if (FAILED(hr = solid->GetColor(color.Receive()))) return hr;
            if (FAILED(hr = ColorToCom(color.Get(), style->color))) return hr;
            made = ComPtr<IUnknown>(solid.Get());
            break;
        }
        }
        // The query gives the caller a separate reference; made releases its own when the lambda
        // ends.
        return made->QueryInterface(ITSL_FillStyle::iid, reinterpret_cast<void**>(fill));
    });
}

HRESULT LineStyleToCom(CLineStyle* style, ITSL_LineStyle** line) {
    if (!style || !line) return E_POINTER;
    *line = nullptr;
    return Guarded([&]() -> HRESULT {
        ComPtr<ITSL_LineStyle> made;
        HRESULT hr;
        if (FAILED(hr = Create(CLSID_TSL_LineStyle, &made))) return hr;
        if (FAILED(hr = made->PutWidth(style->width))) return hr;
        ComPtr<ITSL_Color> color;
        if (FAILED(hr = made->GetColor(color.Receive()))) return hr;
        if (FAILED(hr = ColorToCom(color.Get(), style->color))) return hr;
        *line = made.Detach();
        return S_OK;
    });
}

HRESULT ElementFromCom(ITSL_Object* object, CElement** element) {
    if (!object || !element) return E_POINTER;
    *element = nullptr;
    // When a map is current, a newly made element belongs to its created list; without one the
    // caller has to delete it. An element that was found in the map keeps the owner it had.
    return Guarded([&] { return ElementFromComUnguarded(object, element); });
}

HRESULT TimelineFromCom(ITSL_Timeline* timeline, CTimeline* target) {
    if (!timeline || !target) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        HRESULT hr;
        ComPtr<ITSL_Actions> init;
        if (FAILED(hr = timeline->GetInitActions(init.Receive()))) return hr;
        if (FAILED(hr = ReadActionsInto(init.Get(), target->initActions, CActionElement::kInit))) return hr;
        ComPtr<ITSL_LayerList> layers;
        if (FAILED(hr = timeline->GetLayers(layers.Receive()))) return hr;
        ComPtr<IUnknown> enumerator;
        if (FAILED(hr = layers->GetEnumerator(enumerator.Receive()))) return hr;
        // A layer joins the target only after it was read completely, so a failure leaves the
        // layers before it in place. Such a partial timeline is for the caller to drop, as Build
        // does.
        hr = ForEachItem(enumerator.Get(), [&](IUnknown* item) -> HRESULT {
            ComPtr<ITSL_Layer> source;
            if (FAILED(Query(item, &source))) return E_UNEXPECTED;
            auto layer = std::make_unique<CLayer>();
            HRESULT r = LayerFromCom(source.Get(), *layer);
            if (FAILED(r)) return r;
            target->AddLayer(std::move(layer));
            return S_OK;
        });
        if (FAILED(hr)) return hr;
        // An object without layers still yields a timeline with one empty layer, so code that
        // takes the first layer finds one.
        if (target->layers.empty()) target->AddLayer(std::make_unique<CLayer>("Layer 1"));
        target->editorValue1 = 0;
        return S_OK;
    });
}

HRESULT TimelineFirstFrameFromCom(ITSL_Timeline* timeline, long /*time*/, CTimeline* target) {
    if (!timeline || !target) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        HRESULT hr;
        ComPtr<ITSL_LayerList> layers;
        if (FAILED(hr = timeline->GetLayers(layers.Receive()))) return hr;
        ComPtr<IUnknown> enumerator;
        if (FAILED(hr = layers->GetEnumerator(enumerator.Receive()))) return hr;
        return ForEachItem(enumerator.Get(), [&](IUnknown* item) -> HRESULT {
            ComPtr<ITSL_Layer> source;
            if (FAILED(Query(item, &source))) return E_UNEXPECTED;
            // From each layer only its kind and the instances of its first frame are read. Names,
            // labels, actions, sounds and guide paths are left out, and each layer gets the same
            // short name.
            auto layer = std::make_unique<CLayer>("L");
            HRESULT r = LayerKindFromCom(source.Get(), *layer);
            if (FAILED(r)) return r;
            ComPtr<ITSL_FrameList> frames;
            if (FAILED(r = source->GetFrames(frames.Receive()))) return r;
            LONG count = 0;
            if (FAILED(r = frames->GetCount(&count))) return r;
            // A layer without frames is added all the same, without a key frame, so the order of
            // the layers and the place of the masks among them stay as they were.
            if (count > 0) {
                ComPtr<ITSL_Frame> first;
                if (FAILED(r = frames->GetItem(0, first.Receive()))) return r;
                auto owned = std::make_unique<CKeyFrame>(0, 1);
                owned->owner = layer.get();
                CKeyFrame* frame = owned.get();
                layer->keyFrames.push_back(std::move(owned));
                // Passing false skips clip actions and instance names; the matrix, the colours and
                // the element itself are read as in a full conversion.
                if (FAILED(r = InstancesFromCom(first.Get(), *frame, false))) return r;
            }
            target->AddLayer(std::move(layer));
            return S_OK;
        });
    });
}

HRESULT FillStyleFromCom(ITSL_FillStyle* fill, std::unique_ptr<CFillStyle>* style) {
    if (!fill || !style) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        LONG kind = -1;
        HRESULT hr = fill->GetFillKind(&kind);
        if (FAILED(hr)) return hr;
        auto made = std::make_unique<CFillStyle>();
        ComPtr<ITSL_Color> color;
        ComPtr<ITSL_Matrix> matrix;
        ComPtr<ITSL_GradientList> records;
        ComPtr<ITSL_Image> image;
        // Kinds 0 to 4 are solid, linear gradient, radial gradient, tiled bitmap and clipped
        // bitmap. Each case asks for the interface its kind promises and gives E_UNEXPECTED when
        // it is missing. The caller's style is replaced only at the very end, so a failure leaves
        // it as it was.
        switch (kind) {
        case 0: {
            ComPtr<ITSL_SolidFill> solid;
            if (FAILED(Query(fill, &solid))) return E_UNEXPECTED;
            made->type = CFillStyle::kSolid;
            if (FAILED(hr = solid->GetColor(color.Receive())) || FAILED(hr = ColorFromCom(color.Get(), made->color)))
                return hr;
            break;
        }
        case 1:
        case 2: {
            if (kind == 1) {
                ComPtr<ITSL_LinearGradientFill> g;
                if (FAILED(Query(fill, &g))) return E_UNEXPECTED;
                if (FAILED(hr = g->GetMatrix(matrix.Receive())) || FAILED(hr = g->GetGradients(records.Receive())))
                    return hr;
                made->type = CFillStyle::kLinearGradient;
            } else {
                ComPtr<ITSL_RadialGradientFill> g;
                if (FAILED(Query(fill, &g))) return E_UNEXPECTED;
                if (FAILED(hr = g->GetMatrix(matrix.Receive())) || FAILED(hr = g->GetGradients(records.Receive())))
                    return hr;
                made->type = CFillStyle::kRadialGradient;
            }
            if (FAILED(hr = MatrixFromCom(matrix.Get(), &made->gradientMatrix))) return hr;
            made->gradient = std::make_unique<CGradient>();
            // The matrix is kept in two places, in the style and in its gradient, and both have to
            // agree. FillStyleToCom sends the one in the style.
            made->gradient->matrix = made->gradientMatrix;
            ComPtr<IUnknown> enumerator;
            if (FAILED(hr = records->GetEnumerator(enumerator.Receive()))) return hr;
            hr = ForEachItem(enumerator.Get(), [&](IUnknown* item) -> HRESULT {
                ComPtr<ITSL_GradientRecord> record;
                if (FAILED(Query(item, &record))) return E_UNEXPECTED;
                ComPtr<ITSL_Color> stopColor;
                CRGBA value;
                BYTE ratio = 0;
                HRESULT r;
                if (FAILED(r = record->GetColor(stopColor.Receive())) || FAILED(r = ColorFromCom(stopColor.Get(), value)) ||
                    FAILED(r = record->GetRatio(&ratio)))
                    return r;
                // Stops are added in the order they are enumerated. The ratio arrives as a byte
                // and so already lies between 0 and 255; no limit is needed as on the way out.
                made->gradient->AddRecord(std::make_unique<CGradientRecord>(ratio, value));
                return S_OK;
            });
            if (FAILED(hr)) return hr;
            break;
        }
        case 3:
        case 4: {
            if (kind == 3) {
                ComPtr<ITSL_TiledBitmapFill> b;
                if (FAILED(Query(fill, &b))) return E_UNEXPECTED;
                if (FAILED(hr = b->GetImage(image.Receive())) || FAILED(hr = b->GetMatrix(matrix.Receive()))) return hr;
                made->type = CFillStyle::kTiledBitmap;
            } else {
                ComPtr<ITSL_ClippedBitmapFill> b;
                if (FAILED(Query(fill, &b))) return E_UNEXPECTED;
                if (FAILED(hr = b->GetImage(image.Receive())) || FAILED(hr = b->GetMatrix(matrix.Receive()))) return hr;
                made->type = CFillStyle::kClippedBitmap;
            }
            // A fill without an image is accepted, and its bitmap keeps the default.
            if (image) {
                CElement* element = nullptr;
                if (FAILED(hr = ElementFromCom(image.Get(), &element))) return hr;
                // The fill only points at the image. With a map current, a newly read image is in
                // its created list, and two fills with the same image object get the same element.
                made->bitmap = element;
            }
            if (FAILED(hr = MatrixFromCom(matrix.Get(), &made->bitmapMatrix))) return hr;
            break;
        }
        default:
            return E_UNEXPECTED;
        }
        *style = std::move(made);
        return S_OK;
    });
}

HRESULT LineStyleFromCom(ITSL_LineStyle* line, std::unique_ptr<CLineStyle>* style) {
    if (!line || !style) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        auto made = std::make_unique<CLineStyle>();
        LONG width = 0;
        ComPtr<ITSL_Color> color;
        HRESULT hr;
        if (FAILED(hr = line->GetWidth(&width)) || FAILED(hr = line->GetColor(color.Receive())) ||
            FAILED(hr = ColorFromCom(color.Get(), made->color)))
            return hr;
        // Width and colour are all that is read; the style reaches the caller only when both were.
        made->width = width;
        *style = std::move(made);
        return S_OK;
    });
}

HRESULT MatrixFromCom(ITSL_Matrix* matrix, CMatrix* out) {
    if (!matrix || !out) return E_POINTER;
    // The starting values are those of an identity matrix. The object lists a, b, c, d, but the
    // constructor takes both scales first, so the order in the call is a, d, b, c. The move is cut
    // to whole numbers.
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    HRESULT hr = matrix->GetElements(&a, &b, &c, &d, &tx, &ty);
    if (FAILED(hr)) return hr;
    *out = CMatrix(static_cast<float>(a), static_cast<float>(d), static_cast<float>(b), static_cast<float>(c),
                   TruncToInt32(tx), TruncToInt32(ty));
    return S_OK;
}

HRESULT CxformFromCom(ITSL_ColorTransform* cxform, CCxform* out) {
    if (!cxform || !out) return E_POINTER;
    // Each colour has a factor and an offset. Factors stay fractional, offsets become whole
    // numbers, and the starting values of 1 and 0 change nothing.
    double rm = 1, ro = 0, gm = 1, go = 0, bm = 1, bo = 0, am = 1, ao = 0;
    HRESULT hr = cxform->GetElements(&rm, &ro, &gm, &go, &bm, &bo, &am, &ao);
    if (FAILED(hr)) return hr;
    out->redMul = static_cast<float>(rm);
    out->redAdd = TruncToInt32(ro);
    out->greenMul = static_cast<float>(gm);
    out->greenAdd = TruncToInt32(go);
    out->blueMul = static_cast<float>(bm);
    out->blueAdd = TruncToInt32(bo);
    out->alphaMul = static_cast<float>(am);
    out->alphaAdd = TruncToInt32(ao);
    // Success is reported as S_FALSE, so results must be tested with FAILED, as InstanceFromCom
    // does; a comparison with S_OK would take it for an error.
    return S_FALSE;
}

HRESULT MatrixToCom(const CMatrix& m, ITSL_Matrix* target) {
    if (!target) return E_POINTER;
    // Scales of 2 and 3 with a move of 100, 50 go out as 2, 0, 0, 3, 100, 50. MatrixFromCom passes
    // the same numbers to the constructor as 2, 3, 0, 0, 100, 50.
    return target->SetElements(m.scaleX, m.rotateSkew0, m.rotateSkew1, m.scaleY, m.translateX, m.translateY);
}

HRESULT CxformToCom(const CCxform& c, ITSL_ColorTransform* target) {
    if (!target) return E_POINTER;
    // Factor and offset alternate for red, green, blue and alpha, the order in which CxformFromCom
    // reads them. All eight are numbers, so the compiler would not notice a swap.
    return target->SetElements(c.redMul, c.redAdd, c.greenMul, c.greenAdd, c.blueMul, c.blueAdd, c.alphaMul,
                               c.alphaAdd);
}
