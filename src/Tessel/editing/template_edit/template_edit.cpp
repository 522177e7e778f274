/*
 * Lists the texts, shapes and sounds used inside a button or movie clip and builds the commands
 * that replace or remove them. A recursive walk through the nested timelines gathers one item per
 * element, with every place that uses it; naming, refreshing and editing all work from those
 * places. The edit functions return a composite command, or null when there is nothing to apply.
 * CTemplateSession gathers these by page while the sheet is open, and Settle either takes them
 * back or turns them into one step of the document's history.
 */
#include "Tessel/editing/template_edit/template_edit.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <new>

#include "Tessel/editing/commands/content_commands.h"
#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editing/commands/scene_commands.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/editor/stage/selection_guards.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/text/rich_text.h"
#include "Tessel/editor/text/text_converter.h"
#include "Tessel/effects/conversion.h"
#include "Tessel/effects/element_file.h"
#include "Tessel/model/commands/command_manager.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"
#include "platform/files.h"
#include "platform/string_table.h"
#include "platform/text.h"

// ------------------------------------------------------------ items

namespace {

// Counting starts at 1 because a number of 0 in an item means that none has been handed out yet.
int g_itemCounter = 1;
int g_soundCounter = 1;

// Text of nothing but white space comes back empty, which makes GetTemplateItemName treat the
// element as unnamed.
std::string Trimmed(const std::string& text) {
    const char* white = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(white);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(white) - first + 1);
}

// Splits one string resource at its bars; the index of a part is the button state it names. "a||b"
// gives three parts with an empty one in the middle, so a missing name does not shift the later
// states.
std::vector<std::string> ButtonStateNames() {
    std::vector<std::string> names;
    const std::string all = LoadStringId(8005);
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = all.find('|', start);
        names.push_back(all.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return names;
}

// The suffix of the positions: button states in state order, else the
// 1-based positions in the order given.
std::string PositionSuffix(const std::vector<int>& positions, bool button) {
    std::string out;
    // The opening parenthesis and the label are written with the first entry only, recognised by
    // the output still being empty. Positions 0 and 2 of a clip thus give the frame label once,
    // followed by "1, 3".
    const auto append = [&out](const std::string& text, const std::string& first) {
        out += out.empty() ? " (" + first : ", ";
        out += text;
    };
    if (button) {
        const std::vector<std::string> states = ButtonStateNames();
        // Looping over the states instead of the positions gives state order and lists a state
        // once however often it occurs.
        for (int state = 0; state < 4; ++state)
            if (std::find(positions.begin(), positions.end(), state) != positions.end() &&
                std::size_t(state) < states.size())
                append(states[std::size_t(state)], "");
    } else {
        const std::string frames = LoadStringId(8016) + " ";
        for (int p : positions) append(std::to_string(p + 1), frames);
    }
    // Without an entry no parenthesis was opened, and the name stays without a suffix.
    if (!out.empty()) out += ")";
    return out;
}

// A place stores the index of its key frame, not a pointer, so the index is checked against the
// layer as it is now. Null means that the key frame is gone or has no sound settings.
CSoundInfo* SoundAt(const CTemplatePlace& place) {
    if (!place.layer || place.keyFrame < 0 || std::size_t(place.keyFrame) >= place.layer->keyFrames.size())
        return nullptr;
    return place.layer->keyFrames[std::size_t(place.keyFrame)]->sound.get();
}

}  // namespace

void ResetTemplateNameCounters() { g_itemCounter = g_soundCounter = 1; }

namespace {

// Buttons are matched by their exact type code, movie clips by the high byte, so every code of
// that family counts. The timeline still belongs to the element; null means that there is nothing
// to walk into.
const CTimeline* ContainerTimeline(const CElement* element) {
    if (!element) return nullptr;
    if (element->typeCode == ElementType::kButton) return static_cast<const CButtonElement*>(element)->timeline.get();
    if ((element->typeCode & 0xFF00) == ElementType::kMovieClips)
        return static_cast<const CMovieClipElement*>(element)->timeline.get();
    return nullptr;
}

// The walk of the General page's collection, in the same order, with the
// entries found through a map: a template of many placements is collected
// in about the time a walk takes that only counts them.
// Element -> entry by open addressing: the lookup of every placement must
// cost about what visiting it costs.
class CEntryTable {
public:
    // The slot count must be a power of two, with m_mask one less (64 and 63), so that masking can
    // stand in for a modulo.
    CEntryTable() : m_slots(64) {}
    // The entry of the element; null when it has none yet (the caller fills
    // the reference).
    [[gnu::always_inline]] CTemplateItem*& Slot(const CElement* element) {
        // The element must not be null, since a null key marks a free slot. The returned reference
        // holds until the next call, which may grow the table.
        std::size_t at = Hash(element);
        for (;;) {
            auto& slot = m_slots[at];
            if (slot.first == element) return slot.second;
            // Entries are never removed, so the first free slot on the probe path proves that the
            // element is not in the table.
            if (!slot.first) break;
            at = (at + 1) & m_mask;
        }
        // Keeps the table at most half full, so that a probe always meets a free slot. With 64
        // slots the 32nd element still fits (2 * 32 = 64), and the 33rd doubles the table first
        // (66 > 64).
        if (2 * (m_used + 1) > m_slots.size()) {
            Grow();
            // The slot found before belongs to the old mask, so the search starts over in the
            // larger table.
            return Slot(element);
        }
        ++m_used;
        m_slots[at].first = element;
        return m_slots[at].second;
    }

private:
    std::size_t Hash(const CElement* element) const {
        // Aligned addresses share their low bits; the multiplication spreads the differences
        // upwards, and the shift picks bits from there before the mask cuts them to the table
        // size.
        return std::size_t((std::uint64_t(reinterpret_cast<std::uintptr_t>(element)) * 0x9E3779B97F4A7C15ull) >> 40) &
               m_mask;
    }
    void Grow() {
        std::vector<std::pair<const CElement*, CTemplateItem*>> old(m_slots.size() * 2);
        // After the swap the members hold the larger empty table and the local one the old
        // entries. Putting these back through Slot restores m_used and cannot grow the table
        // again, as it is then at most a quarter full.
        old.swap(m_slots);
        m_mask = m_slots.size() - 1;
        m_used = 0;
        for (const auto& [element, entry] : old)
            if (element) Slot(element) = entry;
    }
    std::vector<std::pair<const CElement*, CTemplateItem*>> m_slots;
    std::size_t m_mask = 63;
    std::size_t m_used = 0;
};

struct SheetCollector {
    CTemplateItems& out;
    // One table per list: 0 for texts, 1 for shapes, 2 for sounds, the numbers Entry is called
    // with.
    CEntryTable found[3];
    std::vector<const CElement*> walking;

    [[gnu::always_inline]] CTemplateItem& Entry(int list, CElement* element) {
        // This reference is filled before the table is searched again, so it cannot dangle. The
        // table may keep plain pointers to the items because each is allocated on its own and
        // stays put when its list grows.
        CTemplateItem*& entry = found[list].Slot(element);
        if (!entry) {
            auto& items = list == 0 ? out.texts : list == 1 ? out.shapes : out.sounds;
            items.push_back(std::make_unique<CTemplateItem>());
            entry = items.back().get();
            entry->element = element;
        }
        return *entry;
    }

    // Appended in place: no temporary record is copied.
    [[gnu::always_inline]] static void Record(CTemplateItem& entry, CLayer* layer, int index, CPlacement* placement) {
        CTemplatePlace& place = entry.places.emplace_back();
        place.layer = layer;
        place.keyFrame = index;
        place.placement = placement;
    }

    void Walk(const CElement* element) {
        const CTimeline* timeline = ContainerTimeline(element);
        // A clip that places itself, directly or not, is walked once.
        if (!timeline || std::find(walking.begin(), walking.end(), element) != walking.end()) return;
        // Holds just the chain of containers from the root down to this one. A clip found inside
        // itself is skipped, while a clip placed twice side by side is walked twice and its places
        // are recorded both times.
        walking.push_back(element);
        const bool button = element->typeCode == ElementType::kButton;
        for (const auto& layer : timeline->layers) {
            if (!layer) continue;
            for (std::size_t k = 0; k < layer->keyFrames.size(); ++k) {
                CKeyFrame* frame = layer->keyFrames[k].get();
                if (!frame) continue;
                // The index counts key frames within this layer, so an item from a nested clip
                // carries positions of that clip's timeline, not of the outer one.
                const int index = static_cast<int>(k);
                if (frame->sound && frame->sound->sound) {
                    CTemplateItem& entry = Entry(2, frame->sound->sound);
                    // The first place decides whether a sound counts as a button's; later places
                    // in other containers leave the mark alone.
                    if (entry.places.empty()) entry.inButton = button;
                    // A sound hangs on the key frame itself, so its place has no placement;
                    // GetTemplatePlacements relies on the null to leave it out.
                    Record(entry, layer.get(), index, nullptr);
                }
                for (const auto& placement : frame->placements) {
                    CElement* placed = placement ? placement->GetElement() : nullptr;
                    if (!placed) continue;
                    // Texts and shapes become items, clips and buttons are entered without being
                    // listed, and other element types are passed over.
                    if (placed->typeCode == ElementType::kText)
                        Record(Entry(0, placed), layer.get(), index, placement.get());
                    else if (placed->typeCode == ElementType::kShape)
                        Record(Entry(1, placed), layer.get(), index, placement.get());
                    else if ((placed->typeCode & 0xFF00) == ElementType::kMovieClips ||
                             placed->typeCode == ElementType::kButton)
                        Walk(placed);
                }
            }
        }
        walking.pop_back();
    }
};

}  // namespace

// A null element, or one that is neither button nor movie clip, leaves the lists empty.
void CollectSheetItems(CTemplateItems& out, const CElement* element) {
    ResetTemplateNameCounters();
    out.Clear();
    SheetCollector collector{out, {}, {}};
    collector.Walk(element);
}

std::vector<CPlacement*> GetTemplatePlacements(const CTemplateItem& item) {
    std::vector<CPlacement*> out;
    for (const CTemplatePlace& place : item.places)
        if (place.placement) out.push_back(place.placement);
    return out;
}

// Layers are not told apart: a shape in the first key frame of two layers gives position 0 once.
std::set<int> GetTemplatePositions(const CTemplateItem& item) {
    std::set<int> out;
    for (const CTemplatePlace& place : item.places) out.insert(place.keyFrame);
    return out;
}

std::vector<CSoundInfo*> GetTemplateSoundUses(const CTemplateItem& item) {
    std::vector<CSoundInfo*> out;
    for (const CTemplatePlace& place : item.places)
        if (CSoundInfo* use = SoundAt(place)) out.push_back(use);
    return out;
}

// The number is stored in the item, so asking again gives the same name. Texts and shapes draw
// from one counter: an unnamed text followed by an unnamed shape get 1 and 2, while the first
// unnamed sound gets 1 again.
std::string GetTemplateItemName(CTemplateItem& item, TemplateItemKind kind, bool button) {
    std::string name = item.element ? Trimmed(item.element->name) : std::string();
    if (name.empty()) {
        int& counter = kind == TemplateItemKind::kSound ? g_soundCounter : g_itemCounter;
        if (item.number == 0) item.number = counter++;
        const unsigned unnamed = kind == TemplateItemKind::kText ? 8023 : kind == TemplateItemKind::kShape ? 8024 : 8025;
        name = LoadStringId(unnamed) + " " + std::to_string(item.number);
    }
    std::vector<int> positions;
    if (kind == TemplateItemKind::kSound) {
        // (layer, position) pairs, each once, ordered by layer first.
        std::set<std::pair<CLayer*, int>> pairs;
        for (const CTemplatePlace& place : item.places) pairs.insert({place.layer, place.keyFrame});
        // Here layers do count: a sound starting in the first key frame of two layers of a clip is
        // listed as "1, 1", where a text or shape would show "1".
        for (const auto& [layer, position] : pairs) positions.push_back(position);
    } else {
        const std::set<int> set = GetTemplatePositions(item);
        positions.assign(set.begin(), set.end());
    }
    return name + PositionSuffix(positions, button);
}

// The first place can stand for the others because a replacement puts the same element into every
// place of the item. An item without places keeps the element it had.
void RefreshTemplateItems(CTemplateItems& items) {
    for (auto* list : {&items.texts, &items.shapes})
        for (auto& item : *list)
            if (!item->places.empty() && item->places.front().placement)
                item->element = item->places.front().placement->GetElement();
    for (auto& item : items.sounds)
        if (!item->places.empty())
            if (CSoundInfo* use = SoundAt(item->places.front())) item->element = use->sound;
}

// ------------------------------------------------------------ texts

namespace {

// Only rich texts have runs; null sends the callers to the glyph records instead.
const CTextRun* FirstRun(const CTextElement& element) {
    const auto* rich = dynamic_cast<const CRichTextElement*>(&element);
    if (!rich || rich->lines.empty()) return nullptr;
    return rich->lines.front()->GetFirstRun();
}

}  // namespace

// The top byte is ignored. 0xF5FAFF passes with 245 as its lowest component, while 0xF4FFFF fails
// because 0xF4 is 244.
bool IsLightTextColor(std::uint32_t color) {
    return (color & 0xFF) >= 245 && ((color >> 8) & 0xFF) >= 245 && ((color >> 16) & 0xFF) >= 245;
}

// Falls back from the first run to the first glyph, and then to black. Glyph colours are packed
// with red lowest: red 255, green 128, blue 0 gives 0x0080FF.
std::uint32_t GetFirstRunColor(const CTextElement& element) {
    if (const CTextRun* run = FirstRun(element)) return run->color & 0xFFFFFF;
    if (!element.chars.empty()) {
        const CRGBA& c = element.chars.front()->color;
        return std::uint32_t(c.r) | std::uint32_t(c.g) << 8 | std::uint32_t(c.b) << 16;
    }
    return 0;
}

TemplateTextFields ReadTemplateTextFields(const CTextElement& element) {
    TemplateTextFields fields;
    if (const CTextRun* run = FirstRun(element)) {
        fields.text = WideToAnsiString(run->text);
        fields.face = run->face;
        // Elements measure in twentieths of a pixel and the fields in whole pixels, so 240 becomes
        // 12; a remainder is cut off.
        fields.size = run->size / 20;
        fields.color = run->color & 0xFFFFFF;
        fields.bold = run->bold != 0;
        fields.italic = run->italic != 0;
        fields.spacing = run->letterSpacing / 20;
        return fields;
    }
    // A text read from a movie keeps glyph records only.
    const std::string plain = GetPlainText(element);
    // An empty text is reported as a placeholder label, which must not reach the edit field as if
    // it were content.
    if (plain != kEmptyTextLabel) fields.text = plain;
    // Bold, italic and spacing keep their defaults on this path, and without any glyph the size
    // stays 9.
    if (!element.chars.empty()) {
        const CTextChar& c = *element.chars.front();
        if (c.font) fields.face = c.font->faceName;
        fields.size = c.height / 20;
        fields.color = GetFirstRunColor(element);
    }
    return fields;
}

std::unique_ptr<CRefreshSceneCompositeCommand> RebuildTemplateText(const std::vector<CPlacement*>& places,
                                                                   const CTextElement& old,
                                                                   const TemplateTextFields& fields) {
    // The scene is made again around the retyped text: what was selected
    // (the clip the sheet edits) stays selected.
    CUpdateLock lock;
    // Declared after the lock and therefore destroyed before it, while updates are still held
    // back.
    CSelectionKeeper keeper;
    try {
        auto element = std::make_unique<CRichTextElement>();
        const auto* oldRich = dynamic_cast<const CRichTextElement*>(&old);
        element->textKind = old.textKind;
        element->editText = old.editText;
        // Only a rich text has a box of its own; for other texts the bounds take its place.
        element->box = oldRich ? oldRich->box : old.bounds;
        element->bounds = old.bounds;
        auto line = std::make_unique<CTextParagraph>(nullptr, 1, 0, 0, 0, 0, 0);
        // Paragraph settings carry over only when the old text has exactly one paragraph; with
        // several, the new single paragraph keeps the values it was constructed with.
        if (oldRich && oldRich->lines.size() == 1) {
            const CTextParagraph& was = *oldRich->lines.front();
            line->alignment = was.alignment;
            line->startsParagraph = was.startsParagraph;
            line->indent = was.indent;
            line->leftMargin = was.leftMargin;
            line->rightMargin = was.rightMargin;
            if (was.startsParagraph) line->leading = was.leading;
        }
        // Back from pixels to twentieths, the reverse of ReadTemplateTextFields: size 12 is stored
        // as 240.
        const CTextFormat format(fields.face, fields.size * 20, fields.color & 0xFFFFFF, fields.bold ? 1 : 0,
                                 fields.italic ? 1 : 0, fields.spacing * 20, 0, "", "");
        line->AppendRun(std::make_unique<CTextRun>(format, AnsiToWideString(fields.text)));
        element->lines.push_back(std::move(line));
        element->bounds = old.bounds;
        // Laid out as the text tool lays out what it stores.
        CTextConverter converter;
        converter.LoadFromElement(*element);
        converter.StoreToElement(*element);
        EnsureElementOutline(element.get());

        auto command = std::make_unique<CRefreshSceneCompositeCommand>();
        CElement* made = element.release();
        // The element goes into the library before any placement shows it; if that fails, no
        // placement has been touched.
        if (!command->AddCommand(std::make_unique<CAddSymbolCommand>(made))) return nullptr;
        // All placements share the one new element, each moved by the offsets turned into
        // twentieths: 3 pixels become 60.
        for (CPlacement* place : places)
            command->AddCommand(std::make_unique<CReplaceTemplateShapeCommand>(place, made, fields.offsetX * 20,
                                                                               fields.offsetY * 20));
        RefreshCurrentScene(true);
        return command;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ------------------------------------------------------------ shapes and sounds

std::unique_ptr<CRefreshSceneCompositeCommand> ReplaceTemplateShape(const CTemplateItem& item, CElement* shape) {
    // Null is a valid answer to callers, since CTemplateSession::Add takes it as "no change".
    if (!shape || !shape->IsKindOf(ElementType::kShape)) return nullptr;
    CUpdateLock lock;
    CSelectionKeeper keeper;
    auto command = std::make_unique<CRefreshSceneCompositeCommand>();
    if (!command->AddCommand(std::make_unique<CAddSymbolCommand>(shape))) return nullptr;
    // Zero offsets leave the placements where they are.
    for (CPlacement* place : GetTemplatePlacements(item))
        command->AddCommand(std::make_unique<CReplaceTemplateShapeCommand>(place, shape, 0, 0));
    RefreshCurrentScene(true);
    return command;
}

// Reads the file into a COM object first and then builds model elements from that. The returned
// pointer does not own the shape: it lives in `created`, which the caller must keep or pass on.
CElement* LoadTemplateShapeFile(const std::filesystem::path& path, std::vector<std::unique_ptr<CElement>>& created) {
    std::string extension = path.extension().string();
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold for letters outside ASCII.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (extension != ".zvs") return nullptr;
    ComPtr<ITSL_Object> object;
    CElementFileInfo info;
    if (FAILED(ReadObjectFile(path, object.Receive(), info)) || !object) return nullptr;
    CObjectElementMap back;
    CElement* element = nullptr;
    HRESULT hr;
    {
        // The map is the current one only inside this block, so just this conversion records its
        // elements in it.
        CCurrentMapScope<CObjectElementMap> scope(&back);
        hr = ElementFromCom(object.Get(), &element);
    }
    if (FAILED(hr) || !element || element->typeCode != ElementType::kShape) {
        // Building may have made elements before failing, or a whole object of another type; they
        // are dropped here and `created` stays as it was.
        back.Discard();
        return nullptr;
    }
    if (CSymbolLibrary* symbols = GetDocumentSymbolLibrary()) symbols->AssignElementId(element);
    element->name = GetFileNamePart(path.string());
    // Every element made goes to the caller, not the shape alone.
    for (auto& made : back.TakeCreated()) created.push_back(std::move(made));
    return element;
}

// Works on key-frame sound settings instead of placements, so it does without the update lock,
// selection keeper and scene refresh that ReplaceTemplateShape uses.
std::unique_ptr<CCompositeCommand> ReplaceTemplateSound(const CTemplateItem& item, CElement* sound) {
    if (!sound || sound->typeCode != ElementType::kSound) return nullptr;
    auto command = std::make_unique<CCompositeCommand>();
    if (!command->AddCommand(std::make_unique<CAddSymbolCommand>(sound))) return nullptr;
    for (CSoundInfo* use : GetTemplateSoundUses(item)) command->AddCommand(std::make_unique<CReplaceTemplateSoundCommand>(sound, use));
    return command;
}

std::unique_ptr<CCompositeCommand> RemoveTemplateSound(const CTemplateItem& item) {
    auto command = std::make_unique<CCompositeCommand>();
    // The set reduces places recorded more than once to a single command per key frame.
    std::set<std::pair<CLayer*, int>> pairs;
    for (const CTemplatePlace& place : item.places) pairs.insert({place.layer, place.keyFrame});
    for (const auto& [layer, position] : pairs) {
        if (!layer || position < 0 || std::size_t(position) >= layer->keyFrames.size()) continue;
        // The command is given the key frame's start, not its index in the layer; the two differ
        // as soon as an earlier key frame spans several frames.
        command->AddCommand(std::make_unique<CEditTemplateSoundCommand>(layer, layer->keyFrames[std::size_t(position)]->start));
    }
    // Happens when the item has no places or none of them still names an existing key frame.
    if (command->GetChildren().empty()) return nullptr;
    return command;
}

// ------------------------------------------------------------ session

bool CTemplateSession::Add(Page page, std::unique_ptr<CCommand> command) {
    // Lets callers pass on the result of an edit function without testing it first.
    if (!command) return false;
    auto& composite = m_pages[page];
    if (!composite) composite = std::make_unique<CCompositeCommand>();
    return composite->AddCommand(std::move(command));
}

// The pages' changes are already applied while the sheet is open, so they are taken back in either
// case. On cancel that is the whole job; on OK it lets them run again inside one composite instead
// of on top of themselves.
bool CTemplateSession::Settle(bool ok) {
    CUpdateLock lock;
    CSelectionKeeper keeper;
    int count = 0;
    for (auto& page : m_pages)
        if (page) {
            page->Unexecute();
            ++count;
        }
    // With text and sound changed, the count is 2 and the empty shape page is skipped; OK then
    // gives one undo step with two children.
    if (!ok || count == 0) {
        for (auto& page : m_pages) page.reset();
        return false;
    }
    auto all = std::make_unique<CCompositeCommand>(kTemplateSheetCommandType);
    for (auto& page : m_pages)
        if (page) all->AddCommand(std::move(page));
    // A composite that did not run does not enter the history, and the caller learns that no step
    // was added.
    if (!all->IsExecuted()) return false;
    return GetStageEditor().GetCommandManager().Execute(std::move(all));
}
