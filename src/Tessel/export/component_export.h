#pragma once
// Components in exported movies: the generated clip-event code that
// registers a component's classes and hands its instance its parameters,
// and the cache that gives all instances of one component id one exported
// clip during an export.

#include <map>
#include <memory>
#include <string>

class CComponentElement;
class CElement;
class CMovieClipElement;
class CPlacement;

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
