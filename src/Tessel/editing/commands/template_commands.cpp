#include "Tessel/editing/commands/template_commands.h"

#include <algorithm>
#include <cctype>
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
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"
#include "platform/files.h"
#include "platform/string_table.h"
#include "platform/text.h"

// ------------------------------------------------------------ commands

bool CRefreshSceneCompositeCommand::Execute() {
    const bool done = CUpdateLockedCommand::Execute();
    RefreshCurrentScene(true);
    return done;
}

bool CRefreshSceneCompositeCommand::Unexecute() {
    const bool done = CUpdateLockedCommand::Unexecute();
    RefreshCurrentScene(true);
    return done;
}

CEditTemplateSoundCommand::CEditTemplateSoundCommand(CLayer* layer, int frame)
    : CCommand(kType), m_layer(layer), m_frame(frame) {
    if (CKeyFrame* key = m_layer ? m_layer->FindKeyFrame(frame) : nullptr; key && key->sound) {
        m_sound = key->sound->sound;
        m_use = key->sound->useSound;
    }
}

bool CEditTemplateSoundCommand::Execute() {
    if (CKeyFrame* key = m_layer ? m_layer->FindKeyFrame(m_frame) : nullptr; key && key->sound) {
        key->sound->useSound = CSoundInfo::kNoSound;
        key->sound->sound = nullptr;
    }
    return CCommand::Execute();
}

bool CEditTemplateSoundCommand::Unexecute() {
    if (CKeyFrame* key = m_layer ? m_layer->FindKeyFrame(m_frame) : nullptr; key && key->sound) {
        key->sound->sound = m_sound;
        key->sound->useSound = m_use;
    }
    return CCommand::Unexecute();
}

// ------------------------------------------------------------ items

namespace {

int g_itemCounter = 1;
int g_soundCounter = 1;

std::string Trimmed(const std::string& text) {
    const auto white = [](unsigned char c) { return std::isspace(c) != 0; };
    auto begin = std::find_if_not(text.begin(), text.end(), white);
    auto end = std::find_if_not(text.rbegin(), std::string::reverse_iterator(begin), white).base();
    return std::string(begin, end);
}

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
    const auto append = [&out](const std::string& text, const std::string& first) {
        out += out.empty() ? " (" + first : ", ";
        out += text;
    };
    if (button) {
        const std::vector<std::string> states = ButtonStateNames();
        for (int state = 0; state < 4; ++state)
            if (std::find(positions.begin(), positions.end(), state) != positions.end() &&
                std::size_t(state) < states.size())
                append(states[std::size_t(state)], "");
    } else {
        const std::string frames = LoadStringId(8016) + " ";
        for (int p : positions) append(std::to_string(p + 1), frames);
    }
    if (!out.empty()) out += ")";
    return out;
}

std::string BaseName(const CElement* element, int& number, int& counter, unsigned unnamedId) {
    std::string name = element ? Trimmed(element->name) : std::string();
    if (!name.empty()) return name;
    if (number == 0) number = counter++;
    return LoadStringId(unnamedId) + " " + std::to_string(number);
}

CTimeline* ContainerTimelineOf(CElement* element) {
    if (!element) return nullptr;
    if (element->typeCode == ElementType::kButton) return static_cast<CButtonElement*>(element)->timeline.get();
    if (element->IsKindOf(ElementType::kMovieClip))
        if (auto* clip = dynamic_cast<CMovieClipElement*>(element)) return clip->GetTimeline();
    return nullptr;
}

bool IsContainer(const CElement* element) {
    return element && (element->typeCode == ElementType::kButton || element->IsKindOf(ElementType::kMovieClip));
}

template <class Item>
Item& FindOrAdd(std::vector<std::unique_ptr<Item>>& list, CElement* element, bool button) {
    for (auto& item : list)
        if (item->element == element) return *item;
    list.push_back(std::make_unique<Item>());
    list.back()->element = element;
    list.back()->button = button;
    return *list.back();
}

}  // namespace

void ResetTemplateNameCounters() { g_itemCounter = g_soundCounter = 1; }

std::string CTemplateItem::GetDisplayName() {
    const unsigned unnamed = element && element->typeCode == ElementType::kText ? 8023 : 8024;
    return BaseName(element, number, g_itemCounter, unnamed) +
           PositionSuffix(std::vector<int>(positions.begin(), positions.end()), button);
}

std::string CTemplateSoundItem::GetDisplayName() {
    std::vector<int> list;
    for (const auto& [layer, position] : positions) list.push_back(position);
    return BaseName(sound, number, g_soundCounter, 8025) + PositionSuffix(list, button);
}

CTemplateItems CollectTemplateItems(CElement* element) {
    ResetTemplateNameCounters();
    CTemplateItems items;
    if (!IsContainer(element)) return items;
    const bool button = element->typeCode == ElementType::kButton;
    // Depth first with an explicit stack, so that a deeply nested document
    // cannot exhaust the call stack; a timeline already open is not entered
    // again (a clip placing itself).
    struct Cursor {
        CTimeline* timeline;
        std::size_t layer = 0, key = 0, placement = 0;
        bool soundDone = false;
    };
    std::vector<Cursor> stack;
    if (CTimeline* timeline = ContainerTimelineOf(element)) stack.push_back({timeline});
    while (!stack.empty()) {
        Cursor& cursor = stack.back();
        if (cursor.layer >= cursor.timeline->layers.size()) {
            stack.pop_back();
            continue;
        }
        CLayer* layer = cursor.timeline->layers[cursor.layer].get();
        if (cursor.key >= layer->keyFrames.size()) {
            ++cursor.layer;
            cursor.key = cursor.placement = 0;
            cursor.soundDone = false;
            continue;
        }
        CKeyFrame& key = *layer->keyFrames[cursor.key];
        const int position = int(cursor.key);
        if (!cursor.soundDone) {
            cursor.soundDone = true;
            if (key.sound && key.sound->sound) {
                CTemplateSoundItem* found = nullptr;
                for (auto& item : items.sounds)
                    if (item->sound == key.sound->sound) found = item.get();
                if (!found) {
                    items.sounds.push_back(std::make_unique<CTemplateSoundItem>());
                    found = items.sounds.back().get();
                    found->sound = key.sound->sound;
                    found->button = button;
                }
                found->uses.push_back(key.sound.get());
                found->positions.insert({layer, position});
            }
        }
        if (cursor.placement >= key.placements.size()) {
            ++cursor.key;
            cursor.placement = 0;
            cursor.soundDone = false;
            continue;
        }
        CPlacement* placement = key.placements[cursor.placement++].get();
        CElement* placed = placement->GetElement();
        if (!placed) continue;
        if (placed->typeCode == ElementType::kText || placed->typeCode == ElementType::kShape) {
            auto& list = placed->typeCode == ElementType::kText ? items.texts : items.shapes;
            CTemplateItem& item = FindOrAdd(list, placed, button);
            item.placements.push_back(placement);
            item.positions.insert(position);
        } else if (IsContainer(placed)) {
            CTimeline* nested = ContainerTimelineOf(placed);
            const bool open = std::any_of(stack.begin(), stack.end(), [nested](const Cursor& c) { return c.timeline == nested; });
            if (nested && !open) stack.push_back({nested});
        }
    }
    return items;
}

bool HasTemplateItems(CElement* element) { return !CollectTemplateItems(element).Empty(); }

void RefreshTemplateItems(CTemplateItems& items) {
    for (auto* list : {&items.texts, &items.shapes})
        for (auto& item : *list)
            if (!item->placements.empty()) item->element = item->placements.front()->GetElement();
    for (auto& item : items.sounds)
        if (!item->uses.empty()) item->sound = item->uses.front()->sound;
}

// ------------------------------------------------------------ texts

namespace {

const CTextRun* FirstRun(const CTextElement& element) {
    const auto* rich = dynamic_cast<const CRichTextElement*>(&element);
    if (!rich || rich->lines.empty()) return nullptr;
    return rich->lines.front()->GetFirstRun();
}

}  // namespace

bool IsLightTextColor(std::uint32_t color) {
    return (color & 0xFF) >= 245 && ((color >> 8) & 0xFF) >= 245 && ((color >> 16) & 0xFF) >= 245;
}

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
        fields.size = run->size / 20;
        fields.color = run->color & 0xFFFFFF;
        fields.bold = run->bold != 0;
        fields.italic = run->italic != 0;
        fields.spacing = run->letterSpacing / 20;
        return fields;
    }
    // A text read from a movie keeps glyph records only.
    const std::string plain = GetPlainText(element);
    if (plain != kEmptyTextLabel) fields.text = plain;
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
    try {
        auto element = std::make_unique<CRichTextElement>();
        const auto* oldRich = dynamic_cast<const CRichTextElement*>(&old);
        element->textKind = old.textKind;
        element->editText = old.editText;
        element->box = oldRich ? oldRich->box : old.bounds;
        element->bounds = old.bounds;
        auto line = std::make_unique<CTextParagraph>(nullptr, 1, 0, 0, 0, 0, 0);
        if (oldRich && oldRich->lines.size() == 1) {
            const CTextParagraph& was = *oldRich->lines.front();
            line->alignment = was.alignment;
            line->startsParagraph = was.startsParagraph;
            line->indent = was.indent;
            line->leftMargin = was.leftMargin;
            line->rightMargin = was.rightMargin;
            if (was.startsParagraph) line->leading = was.leading;
        }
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
        if (!command->AddCommand(std::make_unique<CAddSymbolCommand>(made))) return nullptr;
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
    if (!shape) return nullptr;
    CUpdateLock lock;
    CSelectionKeeper keeper;
    auto command = std::make_unique<CRefreshSceneCompositeCommand>();
    if (!command->AddCommand(std::make_unique<CAddSymbolCommand>(shape))) return nullptr;
    for (CPlacement* place : item.placements)
        command->AddCommand(std::make_unique<CReplaceTemplateShapeCommand>(place, shape, 0, 0));
    RefreshCurrentScene(true);
    return command;
}

CElement* LoadTemplateShapeFile(const std::filesystem::path& path, std::vector<std::unique_ptr<CElement>>& created) {
    std::string extension = path.extension().string();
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
        CCurrentMapScope<CObjectElementMap> scope(&back);
        hr = ElementFromCom(object.Get(), &element);
    }
    if (FAILED(hr) || !element || element->typeCode != ElementType::kShape) {
        back.Discard();
        return nullptr;
    }
    if (CSymbolLibrary* symbols = GetDocumentSymbolLibrary()) symbols->AssignElementId(element);
    element->name = GetFileNamePart(path.string());
    for (auto& made : back.TakeCreated()) created.push_back(std::move(made));
    return element;
}

std::unique_ptr<CCompositeCommand> ReplaceTemplateSound(const CTemplateSoundItem& item, CElement* sound) {
    if (!sound) return nullptr;
    auto command = std::make_unique<CCompositeCommand>();
    if (!command->AddCommand(std::make_unique<CAddSymbolCommand>(sound))) return nullptr;
    for (CSoundInfo* use : item.uses) command->AddCommand(std::make_unique<CReplaceTemplateSoundCommand>(sound, use));
    return command;
}

std::unique_ptr<CCompositeCommand> RemoveTemplateSound(const CTemplateSoundItem& item) {
    auto command = std::make_unique<CCompositeCommand>();
    for (const auto& [layer, position] : item.positions) {
        if (!layer || position < 0 || std::size_t(position) >= layer->keyFrames.size()) continue;
        command->AddCommand(std::make_unique<CEditTemplateSoundCommand>(layer, layer->keyFrames[std::size_t(position)]->start));
    }
    if (command->GetChildren().empty()) return nullptr;
    return command;
}

// ------------------------------------------------------------ session

bool CTemplateSession::Add(Page page, std::unique_ptr<CCommand> command) {
    if (!command) return false;
    auto& composite = m_pages[page];
    if (!composite) composite = std::make_unique<CCompositeCommand>();
    return composite->AddCommand(std::move(command));
}

bool CTemplateSession::Settle(bool ok) {
    CUpdateLock lock;
    CSelectionKeeper keeper;
    int count = 0;
    for (auto& page : m_pages)
        if (page) {
            page->Unexecute();
            ++count;
        }
    if (!ok || count == 0) {
        for (auto& page : m_pages) page.reset();
        return false;
    }
    auto all = std::make_unique<CCompositeCommand>(kTemplateSheetCommandType);
    for (auto& page : m_pages)
        if (page) all->AddCommand(std::move(page));
    if (!all->IsExecuted()) return false;
    return GetStageEditor().GetCommandManager().Execute(std::move(all));
}
