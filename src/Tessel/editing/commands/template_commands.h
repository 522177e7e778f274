#pragma once
// Editing what a button or movie clip shows without opening it: the texts,
// shapes and sounds found anywhere in its timeline (nested clips and buttons
// included), their list names, and the commands that retype a text, replace
// a shape or a sound in every place it is used, or take a sound out of the
// key frames that play it. A session gathers the commands of the Advanced
// sheet's pages and settles them as one undo step or none.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Tessel/model/commands/command.h"

class CElement;
class CLayer;
class CPlacement;
class CRichTextElement;
class CSoundInfo;
class CTextElement;

// An update-locked composite that rebuilds the current scene's stage objects
// (firing "ModifyCurrentScene2") after every Execute and Unexecute.
class CRefreshSceneCompositeCommand : public CUpdateLockedCommand {
public:
    bool Execute() override;
    bool Unexecute() override;
};

// Clears the sound of the key frame holding a frame of a layer; undo puts
// the sound and its use back. Fires nothing.
class CEditTemplateSoundCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 119;
    CEditTemplateSoundCommand(CLayer* layer, int frame);
    bool Execute() override;
    bool Unexecute() override;

private:
    CLayer* m_layer;
    int m_frame;
    CElement* m_sound = nullptr;
    std::int32_t m_use = 0;
};

// One text or shape of a template and the placements showing it.
struct CTemplateItem {
    CElement* element = nullptr;
    // Discovery order; the first is the reference placement.
    std::vector<CPlacement*> placements;
    // Key-frame indices within their layers (not frame numbers).
    std::set<int> positions;
    int number = 0;
    bool button = false;
    // "<name or Unnamed Text/Shape n> (Frames 1, 3)" or "(Up, Over)"; hands
    // out the item's number from the shared counter on first need.
    std::string GetDisplayName();
};

// One sound of a template and the key-frame sound settings playing it.
struct CTemplateSoundItem {
    CElement* sound = nullptr;
    std::vector<CSoundInfo*> uses;
    // (layer, key-frame index), ordered by layer first.
    std::set<std::pair<CLayer*, int>> positions;
    int number = 0;
    bool button = false;
    std::string GetDisplayName();
};

// The display-number counters: one for texts and shapes, one for sounds.
void ResetTemplateNameCounters();

struct CTemplateItems {
    std::vector<std::unique_ptr<CTemplateItem>> texts;
    std::vector<std::unique_ptr<CTemplateItem>> shapes;
    std::vector<std::unique_ptr<CTemplateSoundItem>> sounds;
    bool Empty() const { return texts.empty() && shapes.empty() && sounds.empty(); }
};

// Resets the counters and walks the element's timeline when it is a button
// or a movie clip: layers in order, key frames in order (their index is the
// position), each key frame's sound first, then its placements; nested
// clips and buttons are walked with the same rules. A clip already being
// walked is not entered again.
CTemplateItems CollectTemplateItems(CElement* element);
// Whether the element is a button or movie clip showing a text, shape or
// sound anywhere in its timeline.
bool HasTemplateItems(CElement* element);

// Every page item element taken again from its first placement or use
// (replacements and their undo change what they show).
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
// The fields of a text's first run; offsets 0. Defaults for a text without
// runs.
TemplateTextFields ReadTemplateTextFields(const CTextElement& element);
// Whether a text of this colour is previewed on grey: each component at
// least 245.
bool IsLightTextColor(std::uint32_t color);
// The colour of the first run (0 without runs).
std::uint32_t GetFirstRunColor(const CTextElement& element);
// A new text built from the fields, keeping the old text's kind, edit-text
// settings, box and bounds and the alignment and margins of its single
// paragraph, then executed in every placement (moved by the offsets) inside
// a new scene-refreshing composite. Null when the text cannot be made.
std::unique_ptr<CRefreshSceneCompositeCommand> RebuildTemplateText(const std::vector<CPlacement*>& places,
                                                                   const CTextElement& old,
                                                                   const TemplateTextFields& fields);

// Puts the shape into every placement, executed, in a new scene-refreshing
// composite whose first child adds the shape to the library.
std::unique_ptr<CRefreshSceneCompositeCommand> ReplaceTemplateShape(const CTemplateItem& item, CElement* shape);
// The shape of a shape library file (".zvs", any case) with an element id
// and the file's name; the elements the reading made, the shape among
// them, go to `created` (the caller adds them to the library). Null for
// another extension, a file that does not read, a class that is not one of
// the object model's, or an object that is not a shape.
CElement* LoadTemplateShapeFile(const std::filesystem::path& path, std::vector<std::unique_ptr<CElement>>& created);

// Makes every use play the sound, executed, in a new composite whose first
// child adds the sound to the library.
std::unique_ptr<CCompositeCommand> ReplaceTemplateSound(const CTemplateSoundItem& item, CElement* sound);
// Clears the sound of every key frame the item lists, executed.
std::unique_ptr<CCompositeCommand> RemoveTemplateSound(const CTemplateSoundItem& item);

// The commands of the Advanced sheet's three pages (text, shape, sound),
// applied while it is open.
class CTemplateSession {
public:
    enum Page { kText, kShape, kSound };
    // Adds the executed (or executable) command to the page's composite,
    // which is created on the first change; false when it did not run.
    bool Add(Page page, std::unique_ptr<CCommand> command);
    CCompositeCommand* Get(Page page) const { return m_pages[page].get(); }
    // Undoes every page's composite (text, shape, sound) under an update lock
    // and a selection keeper; on OK with at least one of them, runs them
    // again as one type-504 composite through the stage editor's history.
    // Returns whether a step was added.
    bool Settle(bool ok);

private:
    std::array<std::unique_ptr<CCompositeCommand>, 3> m_pages;
};
inline constexpr std::int32_t kTemplateSheetCommandType = 504;
