#include "Tessel/model/document/element_block.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/text_element.h"

namespace {

std::size_t PositionOf(const std::vector<CElement*>& list, const CElement* element) {
    return static_cast<std::size_t>(std::find(list.begin(), list.end(), element) - list.begin());
}

// The ordering below, on the list itself: for a list that holds an element
// more than once, where an element's position is its first one.
void OrderListWithRepeats(std::vector<CElement*>& list) {
    const std::size_t n = list.size();
    std::size_t movesLeft = (n + 1) * (n + 1);
    std::size_t next = 0;
    while (next < list.size() && movesLeft > 0) {
        CElement* visited = list[next];
        std::vector<CElement*> used;
        visited->CollectUsedElements(used);
        for (CElement* dependency : used) {
            const std::size_t at = PositionOf(list, dependency);
            if (at < PositionOf(list, visited) && movesLeft > 0) {
                list.erase(list.begin() + static_cast<long>(at));
                list.push_back(dependency);
                --movesLeft;
            }
        }
        next = PositionOf(list, visited) + 1;
    }
    std::reverse(list.begin(), list.end());
}

}  // namespace

void OrderElementsByDependency(std::vector<CElement*>& list) {
    const std::size_t n = list.size();
    std::unordered_map<const CElement*, std::size_t> slotOf;
    slotOf.reserve(n);
    for (std::size_t i = 0; i < n; ++i) slotOf.emplace(list[i], i);
    if (slotOf.size() != n) {
        OrderListWithRepeats(list);
        return;
    }
    // The walk visits the list from the front; a dependency found before the
    // element that uses it moves to the end. The list is linked through its
    // slots, and each slot's rank gives the order: a moved slot takes a rank
    // above all others.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    struct Slot {
        std::size_t previous, next, rank;
    };
    std::vector<Slot> slots(n);
    for (std::size_t i = 0; i < n; ++i) slots[i] = {i == 0 ? kNone : i - 1, i + 1 < n ? i + 1 : kNone, i};
    std::size_t head = n ? 0 : kNone, tail = n ? n - 1 : kNone, topRank = n;
    // A well-formed list settles in far fewer moves; the bound only ends
    // lists whose elements use each other in a circle.
    std::size_t movesLeft = (n + 1) * (n + 1);
    std::vector<CElement*> used;
    for (std::size_t visited = head; visited != kNone && movesLeft > 0; visited = slots[visited].next) {
        used.clear();
        list[visited]->CollectUsedElements(used);
        for (CElement* dependency : used) {
            auto found = slotOf.find(dependency);
            if (found == slotOf.end() || movesLeft == 0) continue;
            const std::size_t at = found->second;
            if (slots[at].rank >= slots[visited].rank) continue;
            Slot& moved = slots[at];
            (moved.previous == kNone ? head : slots[moved.previous].next) = moved.next;
            slots[moved.next].previous = moved.previous;
            moved.previous = tail;
            moved.next = kNone;
            moved.rank = topRank++;
            slots[tail].next = at;
            tail = at;
            --movesLeft;
        }
    }
    std::vector<CElement*> ordered;
    ordered.reserve(n);
    for (std::size_t at = tail; at != kNone; at = slots[at].previous) ordered.push_back(list[at]);
    list = std::move(ordered);
}

void WriteElementsForClipboard(std::vector<CElement*>& list, CByteWriter& writer) {
    OrderElementsByDependency(list);
    for (std::size_t i = 0; i < list.size(); ++i) list[i]->characterId = static_cast<std::uint16_t>(i + 1);
    writer.WriteInt16(static_cast<std::int16_t>(list.size()));
    for (CElement* element : list) {
        writer.WriteUInt32(static_cast<std::uint32_t>(element->elementId.processId));
        writer.WriteUInt32(static_cast<std::uint32_t>(element->elementId.stamp));
        writer.WriteUInt32(static_cast<std::uint32_t>(element->elementId.serial));
        writer.WriteInt16(static_cast<std::int16_t>(element->typeCode));
        element->Save(writer);
    }
}

namespace {

// Deletes an element the reading made, its stage content first.
void DeleteReadElement(CElement* element) {
    if (auto free = GetElementOutlineHooks().freeOutline) free(element);
    delete element;
}

}  // namespace

bool ReadElementsFromClipboard(CByteReader& reader, PastedElementList& list) {
    CLendingLibrary temporary;
    CContextLibraryScope scope(&temporary);
    // Elements the read made, and whether each is the document's own.
    PastedElementList read;
    bool ok = true;
    try {
        std::int16_t rawCount = 0;
        reader.ReadInt16(rawCount);
        const std::uint16_t count = static_cast<std::uint16_t>(rawCount);
        for (std::uint16_t i = 1; i <= count; ++i) {
            std::uint32_t processId = 0, stamp = 0, serial = 0;
            std::int16_t type = 0;
            reader.ReadUInt32(processId).ReadUInt32(stamp).ReadUInt32(serial).ReadInt16(type);
            std::unique_ptr<CElement> element = CreateElementByType(static_cast<std::uint16_t>(type));
            if (!element) {
                ok = false;
                break;
            }
            element->Load(reader);
            const CElementId id(static_cast<std::int32_t>(processId), static_cast<std::int32_t>(stamp),
                                static_cast<std::int32_t>(serial));
            CElement* kept = element.get();
            bool owned = true;
            if (kept->typeCode == ElementType::kImage || kept->typeCode == ElementType::kSound) {
                if (CSymbolLibrary* symbols = GetDocumentSymbolLibrary()) {
                    if (CElement* existing = symbols->FindById(id)) {
                        kept = existing;
                        owned = false;
                    }
                }
            }
            if (owned) {
                // A read element has no content yet; freeing first would only
                // drop the raw SWF data that came with its record.
                if (auto ensure = GetElementOutlineHooks().ensureOutline) ensure(element.get());
                element.release();
            }
            kept->elementId = id;
            kept->characterId = i;
            temporary.Lend(kept);
            read.push_back({kept, owned});
        }
    } catch (const CByteReadError&) {
        ok = false;
    }
    if (!ok) {
        ClearPastedElements(read);
        return false;
    }
    // Fonts that reading made for texts join the pasted elements.
    for (CElement* made : temporary.TakeOwnElements()) read.push_back({made, true});
    // Texts show the document's fonts where it has matching ones.
    for (const PastedElement& pasted : read) {
        auto* text = pasted.owned ? dynamic_cast<CTextElement*>(pasted.element) : nullptr;
        if (!text) continue;
        auto replace = [](CFontElement*& font) {
            if (CElement* existing = FindMatchingFont(font)) font = static_cast<CFontElement*>(existing);
        };
        replace(text->editText.font);
        for (auto& character : text->chars) replace(character->font);
    }
    for (const PastedElement& pasted : read)
        if (pasted.element->typeCode != ElementType::kFont) list.push_back(pasted);
    // Fonts come last; a font the document already has is used in place of
    // the read one.
    for (const PastedElement& pasted : read) {
        if (pasted.element->typeCode != ElementType::kFont) continue;
        CElement* existing = pasted.owned ? FindMatchingFont(dynamic_cast<const CFontElement*>(pasted.element)) : nullptr;
        if (existing) {
            DeleteReadElement(pasted.element);
            list.push_back({existing, false});
        } else {
            list.push_back(pasted);
        }
    }
    return true;
}

void ClearPastedElements(PastedElementList& list) {
    for (PastedElement& pasted : list) {
        if (pasted.owned) DeleteReadElement(pasted.element);
    }
    list.clear();
}

CLendingLibrary::~CLendingLibrary() {
    for (auto& element : elements) {
        if (std::find(m_lent.begin(), m_lent.end(), element.get()) != m_lent.end()) element.release();
    }
    std::erase_if(elements, [](const auto& element) { return element == nullptr; });
}

void CLendingLibrary::Lend(CElement* element) {
    if (!element) return;
    m_lent.push_back(element);
    elements.emplace_back(element);
}

std::vector<CElement*> CLendingLibrary::TakeOwnElements() {
    std::vector<CElement*> own;
    for (auto& element : elements) {
        if (element && std::find(m_lent.begin(), m_lent.end(), element.get()) == m_lent.end())
            own.push_back(element.release());
    }
    std::erase_if(elements, [](const auto& element) { return element == nullptr; });
    return own;
}

void AddPastedElementsToLibrary(PastedElementList& list, CLendingLibrary* library) {
    if (!library) return;
    for (PastedElement& pasted : list) library->Lend(pasted.element);
}
