#include "Tessel/model/elements/library.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "Tessel/core/signals/signals.h"
#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/load_checks.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/text_element.h"

const char* const kSymbolWord = "Symbol";

namespace {

// Marks the font's glyph of the code used, building the glyph when the font
// has none yet; a code without an outline has no glyph and stays unmarked.
void MarkGlyphUsed(CFontElement* font, std::uint16_t code) {
    if (!font) return;
    font->GetGlyphShape(char16_t(code), false);
    auto it = font->glyphs.find(code);
    if (it != font->glyphs.end() && it->second) it->second->used = true;
}

std::string TypeCodeText(std::uint16_t code) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", unsigned(code));
    return text;
}

// Makes the element object for a type code read by CLibrary::Load; throws
// for a code the library cannot make.
std::unique_ptr<CElement> MakeLoadedElement(const CLibrary& library, const CByteReader& reader, std::uint16_t code) {
    std::unique_ptr<CElement> element;
    if (code == ElementType::kText && library.hooks.createText) {
        element.reset(library.hooks.createText());
    } else if (code == ElementType::kMovieClip2) {
        element.reset(library.hooks.create601 ? library.hooks.create601() : new CMovieClipElement);
    } else {
        const ElementKindInfo* kind = FindElementKind(code);
        if (!kind || !kind->loadedByLibrary)
            ThrowLoadError(reader, "library element of type code " + TypeCodeText(code));
        if (!kind->create)
            ThrowLoadError(reader, std::string(kind->name) + " element (type code " + TypeCodeText(code) +
                                       "), a kind this build cannot load");
        element = kind->create();
    }
    if (!element) ThrowLoadError(reader, "library element of type code " + TypeCodeText(code) + " (none made)");
    return element;
}

}  // namespace

CLibrary::~CLibrary() {
    for (auto& element : elements) {
        element->ReleaseRawData();
        if (hooks.beforeDelete) hooks.beforeDelete(element.get());
        element.reset();
    }
    elements.clear();
    unownedElements.clear();
}

void CLibrary::DestroyFrom(std::size_t index) {
    while (elements.size() > index) {
        std::unique_ptr<CElement> element = std::move(elements.back());
        elements.pop_back();
        if (hooks.beforeDelete) hooks.beforeDelete(element.get());
    }
}

CByteWriter& CLibrary::Save(CByteWriter& writer) const {
    writer.WriteInt(nameCounter);
    writer.WriteInt(reserved);
    writer.WriteInt(serialCounter);
    writer.WriteUInt32(static_cast<std::uint32_t>(elements.size()));
    for (const auto& element : elements) {
        writer.WriteInt16(static_cast<std::int16_t>(element->typeCode));
        element->Save(writer);
    }
    return writer;
}

void CLibrary::Load(CByteReader& reader) {
    const std::int32_t oldName = nameCounter, oldReserved = reserved, oldSerial = serialCounter;
    const std::size_t oldCount = elements.size();
    try {
        reader.ReadInt(nameCounter);
        reader.ReadInt(reserved);
        reader.ReadInt(serialCounter);
        std::uint32_t count = 0;
        reader.ReadUInt32(count);
        // Every element record holds at least its type code and the base
        // record of the oldest layout.
        CheckCount(reader, count, 2 + 80, "library elements");
        for (std::uint32_t i = 0; i < count; ++i) {
            std::int16_t code = 0;
            reader.ReadInt16(code);
            std::unique_ptr<CElement> element = MakeLoadedElement(*this, reader, static_cast<std::uint16_t>(code));
            element->Load(reader);
            AssignSerial(element.get());
            CElement* added = element.get();
            elements.push_back(std::move(element));
            if (hooks.afterAdd) hooks.afterAdd(nullptr, added);
            if (hooks.afterLoad) hooks.afterLoad(added);
        }
    } catch (...) {
        // Elements loaded before the broken record may be used by nothing
        // else yet; they go with it, so the failed load adds nothing.
        DestroyFrom(oldCount);
        nameCounter = oldName;
        reserved = oldReserved;
        serialCounter = oldSerial;
        throw;
    }
}

CElement* CLibrary::AssignSerial(CElement* element) {
    serialCounter = NextCounter(serialCounter);
    element->elementId.serial = serialCounter;
    return element;
}

CElement* CLibrary::Add(std::unique_ptr<CElement> element, bool assignSerial) {
    CElement* added = element.get();
    if (assignSerial) AssignSerial(added);
    elements.push_back(std::move(element));
    return added;
}

void CLibrary::AddUnowned(CElement* element) { unownedElements.push_back(element); }

CElement* CLibrary::FindByCharacterId(std::uint16_t id) const {
    if (id == 0) return nullptr;
    auto indexed = [&]() -> CElement* {
        auto it = m_idIndex.find(id);
        if (it == m_idIndex.end() || it->second >= elements.size()) return nullptr;
        CElement* element = elements[it->second].get();
        return element && element->characterId == id ? element : nullptr;
    };
    if (CElement* element = indexed()) return element;
    // The index may be stale (elements added, removed or renumbered since it
    // was made). A look through the elements decides; the index is made
    // again only when it missed an element that has the id. An import asks
    // for every new definition's id before adding it, and those misses must
    // not each build the whole index again.
    const auto first = std::find_if(elements.begin(), elements.end(),
                                    [id](const auto& element) { return element && element->characterId == id; });
    if (first == elements.end()) return nullptr;
    m_idIndex.clear();
    m_idIndex.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i)
        if (elements[i]) m_idIndex.emplace(elements[i]->characterId, i);
    return indexed();
}

void CLibrary::ClearCharacterIds() {
    for (const auto& element : elements) element->characterId = 0;
    for (CElement* element : unownedElements)
        if (element) element->characterId = 0;
}

void CLibrary::MakeUniqueName(std::string& out, bool advance) {
    const std::int32_t next = NextCounter(nameCounter);
    out = std::string(kSymbolWord) + " " + std::to_string(next);
    if (advance) nameCounter = next;
}

namespace {

std::string FontKey(const std::string& faceName, bool bold, bool italic) {
    return faceName + '\0' + (bold ? '1' : '0') + (italic ? '1' : '0');
}

CFontElement* AsFont(CElement* element) {
    return element && element->IsKindOf(ElementType::kFont) ? dynamic_cast<CFontElement*>(element) : nullptr;
}

}  // namespace

CFontElement* CLibrary::FindFont(const std::string& faceName, bool bold, bool italic) const {
    const std::string key = FontKey(faceName, bold, italic);
    auto indexed = [&]() -> CFontElement* {
        auto it = m_fontIndex.find(key);
        if (it == m_fontIndex.end() || it->second >= elements.size()) return nullptr;
        CFontElement* font = AsFont(elements[it->second].get());
        return font && font->Matches(faceName, bold, italic) ? font : nullptr;
    };
    if (CFontElement* font = indexed()) return font;
    m_fontIndex.clear();
    for (std::size_t i = 0; i < elements.size(); ++i)
        if (CFontElement* font = AsFont(elements[i].get()))
            m_fontIndex.emplace(FontKey(font->faceName, font->bold, font->italic), i);
    return indexed();
}

CFontElement* CLibrary::FindOrCreateFont(const std::string& faceName, bool bold, bool italic) {
    if (CFontElement* font = FindFont(faceName, bold, italic)) return font;
    auto* font = static_cast<CFontElement*>(Add(std::make_unique<CFontElement>(faceName, bold, italic), true));
    m_fontIndex[FontKey(faceName, bold, italic)] = elements.size() - 1;
    // A font made on demand (a text naming a face the library lacks, also
    // while the library loads) gets its content as a loaded one does, so
    // every element of the library has it.
    if (hooks.afterAdd) hooks.afterAdd(nullptr, font);
    return font;
}

void CLibrary::CollectFontCharacters() {
    CSignal* progress = CSignalRegistry::Instance()->Find("CreateMovie");
    for (const auto& element : elements) {
        if (!element || element->typeCode != ElementType::kFont) continue;
        if (auto* font = dynamic_cast<CFontElement*>(element.get()))
            for (auto& [code, glyph] : font->glyphs)
                if (glyph) glyph->used = false;
    }
    const std::size_t count = elements.size();
    for (std::size_t i = 1; i <= count; ++i) {
        CElement* element = elements[i - 1].get();
        auto* text = element && element->IsKindOf(ElementType::kText) ? dynamic_cast<CTextElement*>(element) : nullptr;
        if (text && text->textKind == 1) {
            if (!text->noGlyphEmbedding)
                for (const auto& c : text->chars)
                    if (c) MarkGlyphUsed(c->font, c->code);
        } else if (text && text->editText.HasFont()) {
            std::set<std::uint16_t> codes;
            if (text->embedChars) text->embedChars->CollectChars(codes);
            text->CollectTextChars(codes);
            for (std::uint16_t code : codes) MarkGlyphUsed(text->editText.font, code);
        }
        if (progress) progress->Fire(std::intptr_t(i * 30 / count));
    }
}
