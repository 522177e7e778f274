#pragma once
// What an SWF export makes of a timeline: per frame, the ordered entries of
// what to place, move or remove at which depth, which sound starts or stops,
// the label and the frame actions; for buttons, the state records of the
// Up, Over, Down and Hit frames. Building assigns the placements' depths and
// the mask layers' clip depths, and per-frame ratios of morphs, videos and
// clips placed after the first frame.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CActionElement;
class CLayer;
class CPlacement;
class CPlacementFrame;
class CSoundInfo;
class CTimeline;

class CFrameEntry {
public:
    virtual ~CFrameEntry() = default;

    CPlacementFrame* state = nullptr;  // not owned; its placement gives element, depth, name
    CSoundInfo* sound = nullptr;       // not owned
    CActionElement* actions = nullptr; // not owned
    std::string label;
    std::uint8_t move = 0;
    std::uint8_t newCharacter = 0;
    std::uint8_t hasRatio = 0;
    std::uint8_t hasClipDepth = 0;
    std::uint8_t hasLabel = 0;
    std::uint8_t streamSoundStart = 0;
    std::uint8_t streamSoundStop = 0;
    std::uint8_t eventSound = 0;
    std::uint8_t frameActions = 0;
    std::uint8_t remove = 0;
};

class CButtonStateRecord {
public:
    enum State { kUp = 0, kOver = 1, kDown = 2, kHit = 3 };
    virtual ~CButtonStateRecord() = default;
    bool Has(int stateIndex) const { return flags[std::size_t(stateIndex)] != 0; }

    CPlacementFrame* state = nullptr;  // not owned; null for a sound record
    CSoundInfo* sound = nullptr;       // not owned
    // Indexed by State: Up, Over, Down, Hit.
    std::array<std::uint8_t, 4> flags{};
};

using FrameEntryList = std::vector<std::unique_ptr<CFrameEntry>>;
using ButtonStateList = std::vector<std::unique_ptr<CButtonStateRecord>>;

// The export lists of one timeline; rebuilding destroys the old ones.
class CTimelineEntries {
public:
    // One list per frame of the timeline.
    void BuildFrameEntries(CTimeline& timeline);
    // The list of the frame; an empty list for a frame at or past the count.
    const FrameEntryList& GetFrameEntries(int frame) const;
    int FrameCount() const { return int(m_frames.size()); }

    // The state records of a button's timeline (its frames 0 to 3).
    void BuildButtonStates(CTimeline& timeline);
    const ButtonStateList& GetButtonStates() const { return m_buttonStates; }

private:
    CFrameEntry* Append(int frame);
    void BuildLayerEntries(const CLayer& layer, int frameCount);
    void BuildButtonLayerStates(const CLayer& layer, int& depth, int& highest);

    std::vector<FrameEntryList> m_frames;
    ButtonStateList m_buttonStates;
    int m_depth = 1;
};

// The format of the timeline's streamed sound: the first streamed sound or
// video sound from the top layer down gives rate, bit rate and stereo;
// several is set when there is more than one. False when there is none.
bool FindStreamSoundFormat(const CTimeline& timeline, int& rateHz, int& bitRate, bool& stereo, bool& several);
