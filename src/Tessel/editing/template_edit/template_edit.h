#pragma once
// Editing what a button or movie clip shows without opening it (the
// Advanced sheet), free of windows: the list names of the texts, shapes and
// sounds the template uses, and the edits the sheet's pages make: a text
// retyped and reformatted in every place, a shape or sound replaced
// everywhere, a sound taken out of the key frames that play it. A session
// gathers the pages' commands and settles them as one undo step or none.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Tessel/editing/commands/template_commands.h"
#include "Tessel/editing/style_editors/template_items.h"

class CElement;
class CLayer;
class CPlacement;
class CSoundInfo;
class CTextElement;

// The display-number counters: one for texts and shapes, one for sounds.
// Reset by every collection the sheet makes.
void ResetTemplateNameCounters();
// The sheet's collection: the counters reset, then the items of the element.
void CollectSheetItems(CTemplateItems& out, const CElement* element);

// The placements of a text or shape item, in discovery order.
std::vector<CPlacement*> GetTemplatePlacements(const CTemplateItem& item);
// The key-frame positions of a text or shape item, ascending.
std::set<int> GetTemplatePositions(const CTemplateItem& item);
// The key-frame sound settings of a sound item, in discovery order.
std::vector<CSoundInfo*> GetTemplateSoundUses(const CTemplateItem& item);

enum class TemplateItemKind { kText, kShape, kSound };
// "<name or Unnamed Text/Shape/Sound n> (Frames 1, 3)", or with button
// states "(Up, Over)" for the items of a button (positions from 4 are not
// listed). The item's number is handed out from its counter on first need.
std::string GetTemplateItemName(CTemplateItem& item, TemplateItemKind kind, bool button);

// Every item's element taken again from its first placement (texts,
// shapes) or first use (sounds): replacements and their undo change what
// they show.
void RefreshTemplateItems(CTemplateItems& items);

// The values of the template text dialog. Sizes and offsets in pixels;
// colour 0x00BBGGRR.
struct TemplateTextFields {
    std::string text;
    std::string face;
    int size = 9;
    std::uint32_t color = 0;
    bool bold = false;
    bool italic = false;
    int spacing = 0;
    int offsetX = 0;
    int offsetY = 0;
};
// The fields of a text's first run; offsets 0.
TemplateTextFields ReadTemplateTextFields(const CTextElement& element);
// The colour of the first run (0x00BBGGRR; 0 without runs).
std::uint32_t GetFirstRunColor(const CTextElement& element);
// Whether a text of this colour is previewed on grey: each component at
// least 245.
bool IsLightTextColor(std::uint32_t color);
// A new text built from the fields, keeping the old text's kind, edit-text
// settings, box and bounds and the alignment and margins of its single
// paragraph, put into every placement (moved by the offsets), executed,
// inside a new scene-refreshing composite. Null when it cannot be made.
std::unique_ptr<CRefreshSceneCompositeCommand> RebuildTemplateText(const std::vector<CPlacement*>& places,
                                                                   const CTextElement& old,
                                                                   const TemplateTextFields& fields);

// Puts the shape into every placement of the item, executed, in a new
// scene-refreshing composite whose first child adds the shape to the library.
std::unique_ptr<CRefreshSceneCompositeCommand> ReplaceTemplateShape(const CTemplateItem& item, CElement* shape);
// The shape of a shape library file (".zvs", any case) with an element id
// and the file's name; the elements the reading made, the shape among them,
// go to `created` (the caller adds them to the library). Null for another
// extension, a file that does not read, a class id that is not one of the
// object model's element classes, or an object that is not a shape.
CElement* LoadTemplateShapeFile(const std::filesystem::path& path, std::vector<std::unique_ptr<CElement>>& created);

// Makes every use play the sound, executed, in a new composite whose first
// child adds the sound to the library.
std::unique_ptr<CCompositeCommand> ReplaceTemplateSound(const CTemplateItem& item, CElement* sound);
// Clears the sound of every key frame the item lists, executed; null when
// it lists none.
std::unique_ptr<CCompositeCommand> RemoveTemplateSound(const CTemplateItem& item);

// The commands of the Advanced sheet's three pages, applied while it is
// open.
class CTemplateSession {
public:
    enum Page { kText, kShape, kSound };
    // Adds the command (executing it) to the page's composite, created on the
    // first change; false when it did not run.
    bool Add(Page page, std::unique_ptr<CCommand> command);
    CCompositeCommand* Get(Page page) const { return m_pages[page].get(); }
    // Undoes the pages' composites (text, shape, sound) under an update lock
    // and a selection keeper; on OK with at least one, runs them again as
    // one type-504 composite through the stage editor's history. Whether a
    // step was added.
    bool Settle(bool ok);

private:
    std::array<std::unique_ptr<CCompositeCommand>, 3> m_pages;
};
inline constexpr std::int32_t kTemplateSheetCommandType = 504;
