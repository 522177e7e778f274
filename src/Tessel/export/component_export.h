#pragma once
// Components in exported movies: the generated clip-event code that
// registers a component's classes and hands its instance its parameters,
// the cache that gives all instances of one component id one exported
// clip during an export, and the text field, with its embedded font, that
// the shipped components draw their labels in.

#include <functional>
#include <map>
#include <memory>
#include <string>

class CComponentElement;
class CElement;
class CFontElement;
class CMovieClipElement;
class CPlacement;
class CTextElement;

// Two generated blocks: onClipEvent(initialize) registering the id (and
// each subclass id) with its class, then onClipEvent(construct) assigning
// each parameter in list order.
std::string BuildComponentEventCode(const CComponentElement& component);

// Puts the event code in front of the placement's clip actions (made when
// missing) and makes them clip-event actions.
void AddComponentEventCode(const CComponentElement& component, CPlacement& placement);

// One exported clip per component id (compared exactly) for one export.
// The clips show their components' timelines without owning them; while
// the cache lives, each timeline names its clip as owner.
class CComponentClipCache {
public:
    CComponentClipCache() = default;
    // Gives the borrowed timelines back to their owners, as they were,
    // before the clips go.
    ~CComponentClipCache();
    CComponentClipCache(const CComponentClipCache&) = delete;
    CComponentClipCache& operator=(const CComponentClipCache&) = delete;

    // The clip of the component's id; existed tells whether an earlier call
    // made it. The cache keeps the clip.
    CMovieClipElement* GetClip(const CComponentElement& component, bool& existed);
    std::size_t Size() const { return m_clips.size(); }

private:
    struct Entry {
        std::unique_ptr<CMovieClipElement> clip;
        // The timeline's owner in the document.
        CElement* previousOwner = nullptr;
        // Without them, initialisation actions the movie builder gives the
        // timeline go again.
        bool hadInitActions = false;
    };
    std::map<std::string, Entry> m_clips;
};

// The name under which a movie exports the clip of the shipped components'
// labels: their classes (the package below) attach it and put each label
// into its text field "field", a dynamic text drawn with glyphs the movie
// embeds, so that the label shows as typed and the player needs no font of
// its own.
inline constexpr const char* kComponentLabelField = "TavistoLabelField";
inline constexpr const char* kLabelledComponentPackage = "tavisto.controls.";
// The family the labels are drawn in: the one of the program's texts.
inline constexpr const char* kComponentLabelFamily = "Arial";

// The text a component's class draws in the label field: the value of its
// "label" string parameter when its class is one of the shipped ones;
// empty otherwise.
std::u16string ComponentLabelText(const CComponentElement& component);

// The label field of a movie: a dynamic text (12 pixels, black, centred,
// not selectable, no text of its own) drawn with the glyphs it embeds of
// its font, and a clip exported in the first frame under
// kComponentLabelField that places the text as "field". The field gets its
// font and characters from AddComponentLabelText. Both belong to whoever
// lists them in the export's library.
struct ComponentLabelField {
    std::unique_ptr<CTextElement> field;
    std::unique_ptr<CMovieClipElement> clip;
};
ComponentLabelField MakeComponentLabelField();

// The font of the movie in the family, regular, for the label field. A
// movie has one font of a name: a player finds a text field's font by its
// name, so a second font of the same name would leave one of the fields
// with the other's glyphs.
using LabelFontSource = std::function<CFontElement*(const std::string& family)>;

// Adds the text's characters to those the label field embeds and draws the
// field in the font fontFor gives for kComponentLabelFamily, or, when that
// family's face lacks one of the characters, for a family whose face has
// them all. Call it before the movie is built: the glyphs are made then.
void AddComponentLabelText(CTextElement& field, const std::u16string& text, const LabelFontSource& fontFor);
