/*
 * Keeps a document's elements in a map from element to reference count, and the counters for new
 * names and ids. The map alone decides membership: AddRef makes an entry, Release removes it at
 * zero, and Clear deletes whatever is still listed. Searches walk the map in pointer order, so
 * which of several matches comes first can differ between runs.
 */
#include "Tessel/model/document/symbol_library.h"

#include <algorithm>

#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/serialize_context.h"
#include "platform/string_table.h"

namespace {
CSymbolLibrary* g_documentSymbols = nullptr;
}

void SetDocumentSymbolLibrary(CSymbolLibrary* library) { g_documentSymbols = library; }
CSymbolLibrary* GetDocumentSymbolLibrary() { return g_documentSymbols; }

CSymbolLibrary::~CSymbolLibrary() { Clear(); }

std::int32_t CSymbolLibrary::AddRef(CElement* element) {
    if (!element) return 0;
    const CElementId& id = element->elementId;
    if (id.processId == 0 || id.stamp == 0 || id.serial == 0) AssignElementId(element);
    // A new element's entry starts at 0, so its first reference returns 1.
    return ++m_counts[element];
}

std::int32_t CSymbolLibrary::Release(CElement* element) {
    auto it = m_counts.find(element);
    if (it == m_counts.end()) return -1;
    const std::int32_t count = --it->second;
    if (count <= 0) {
        // From here on Clear no longer reaches the element, so its lifetime is up to others.
        m_counts.erase(it);
        return 0;
    }
    return count;
}

void CSymbolLibrary::NewSymbolName(std::string& out) {
    // With the counter at 1 and four elements, n is 5 and the counter becomes 6; a second call
    // before anything is added gives 6, not 5 again.
    const std::int32_t n = std::max<std::int32_t>(m_nameCounter, static_cast<std::int32_t>(m_counts.size()) + 1);
    out = LoadStringId(190) + " " + std::to_string(n);
    m_nameCounter = n + 1;
}

void CSymbolLibrary::Clear() {
    // The library's own routine wins over the installed hook. It has to run before the delete, as
    // it is handed the element itself.
    auto* free = freeOutline ? freeOutline : GetElementOutlineHooks().freeOutline;
    for (auto& [element, count] : m_counts) {
        if (free) free(element);
        delete element;
    }
    m_counts.clear();
    m_nameCounter = 1;
}

CElementId CSymbolLibrary::NewElementId() {
    CElementId id(g_processId, g_documentStamp, m_serialCounter);
    // Serials start at 1, which keeps them apart from the 0 that AddRef takes as a missing id.
    ++m_serialCounter;
    return id;
}

void CSymbolLibrary::AssignElementId(CElement* element) {
    if (element) element->elementId = NewElementId();
}

void CSymbolLibrary::AddAllTo(CLibrary* library) const {
    if (!library) return;
    for (const auto& [element, count] : m_counts) {
        library->AssignSerial(element);
        library->AddUnowned(element);
    }
}

CElement* CSymbolLibrary::FindById(const CElementId& id) const {
    for (const auto& [element, count] : m_counts) {
        if (element->elementId == id) return element;
    }
    return nullptr;
}

bool CSymbolLibrary::FindShapesUsing(CElement* element, std::vector<CElement*>* out) const {
    for (const auto& [candidate, count] : m_counts) {
        if (candidate->typeCode != ElementType::kShape) continue;
        // A fresh list for each shape, so that one shape's elements do not count for the next.
        std::vector<CElement*> used;
        candidate->CollectUsedElements(used);
        if (std::find(used.begin(), used.end(), element) == used.end()) continue;
        if (!out) return true;
        out->push_back(candidate);
    }
    // The result tells whether the list holds anything, so callers pass it in empty.
    return out && !out->empty();
}

CElement* CSymbolLibrary::FindFont(const std::string& faceName, bool bold, bool italic) const {
    for (const auto& [element, count] : m_counts) {
        if (element->typeCode != ElementType::kFont) continue;
        auto* font = dynamic_cast<const CFontElement*>(element);
        if (font && font->Matches(faceName, bold, italic)) return element;
    }
    return nullptr;
}

CElement* FindMatchingFont(const CFontElement* font) {
    if (!font || !g_documentSymbols) return nullptr;
    return g_documentSymbols->FindFont(font->faceName, font->bold, font->italic);
}

bool CSymbolLibrary::Contains(const CElement* element) const {
    return m_counts.count(const_cast<CElement*>(element)) != 0;
}

std::int32_t CSymbolLibrary::GetCount(const CElement* element) const {
    auto it = m_counts.find(const_cast<CElement*>(element));
    return it == m_counts.end() ? 0 : it->second;
}
