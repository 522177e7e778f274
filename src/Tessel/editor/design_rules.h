#pragma once
// The design canvas's rules that need no window: scroll requests, the wheel,
// the nudge step of held arrow keys, the guide hit test, the Tab walk over
// a scene's instances, the option bar's zoom table and Fit window, and the
// rulers' tick step. The windows call them; tests call them directly.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Tessel/editor/stage_window.h"

struct CGuideLines;

// Scroll-bar request codes.
enum : int {
    kScrollLineUp = 0,
    kScrollLineDown = 1,
    kScrollPageUp = 2,
    kScrollPageDown = 3,
    kScrollThumbPosition = 4,
    kScrollThumbTrack = 5,
    kScrollTop = 6,
    kScrollBottom = 7,
    kScrollEnd = 8,
};

// The position a bar request leads to, clamped to the bar's range; none for
// a code above kScrollBottom. thumb is the position a thumb request carries.
std::optional<int> ScrollTarget(int code, const CScrollBarInfo& bar, int thumb);
// The vertical bar's position after a wheel turn of delta (120 a notch);
// steps truncate towards zero and each moves 50 pixels.
int WheelTarget(int delta, const CScrollBarInfo& bar);
// Pixels scrolled by a line request and by a wheel notch.
inline constexpr int kScrollLine = 50;

// The growing step of a held arrow key, in twips: one pixel at first, then
// 4 twips more every 100 ms up to 8 pixels; a pause of more than 200 ms
// starts again. The clock gives milliseconds; tests drive it.
class CNudgeAccelerator {
public:
    using Clock = std::function<std::uint32_t()>;
    explicit CNudgeAccelerator(Clock clock = {});
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    int GetStep();

private:
    Clock m_clock;
    int m_startStep = 20;
    int m_maxStep = 160;
    int m_rate = 4;
    std::uint32_t m_gap = 200;
    std::uint32_t m_lastRequest = 0;
    std::uint32_t m_burstStart = 0;
    bool m_started = false;
};

// A guide under a point.
struct CGuideHit {
    std::int32_t position = 0;
    bool horizontal = false;
    bool operator==(const CGuideHit&) const = default;
};
// The guide nearest to the stage point (twips) within 3 pixels at the zoom;
// a vertical guide wins only when strictly nearer than the horizontal one.
std::optional<CGuideHit> HitTestGuides(const CGuideLines& guides, std::int32_t x, std::int32_t y, int zoomPercent);

// The editor's guide lines: InsertGuideLine answers the index of the new
// guide, or -1 without change when the position holds one already;
// RemoveGuideLine answers the former index, or -1 when it was not there.
int InsertGuideLine(CGuideLines& guides, std::int32_t position, bool horizontal);
int RemoveGuideLine(CGuideLines& guides, std::int32_t position, bool horizontal);

// The Tab walk over a scene's instances (visible flags in list order) from
// the start (-1: none), forwards for Tab and backwards for Shift+Tab: the
// index of the instance to select, or -1. Goes at most once round.
int WalkInstances(const std::vector<bool>& visible, int start, bool forward);

// The option bar's zoom table, slider positions 0 to 18.
inline constexpr int kZoomTable[] = {10, 23, 30, 40, 50, 60, 70, 80, 90, 100, 150, 200, 250, 300, 400, 500, 600, 800, 1000};
inline constexpr int kZoomPositions = static_cast<int>(std::size(kZoomTable));
// The slider position nearest to the percent; a tie takes the larger entry.
int NearestZoomPosition(int percent);
// The percent that shows the whole movie in the canvas, one pixel spare on
// each side.
int FitWindowPercent(int clientWidth, int clientHeight, int movieWidth, int movieHeight);

// The rulers' tick step in stage pixels for the stage twips per view twip k
// and the width of "5" in the ruler font.
int RulerTickStep(double k, int fiveWidth);

// The hover tip's text for an element type code (and whether a movie clip is
// a group), the instance name and, for a component, its definition's tip;
// empty when the kind has no tip. Colons and blanks are trimmed from both
// ends; at most 80 characters are kept.
std::string HoverTipText(int typeCode, bool group, const std::string& name, const std::string& componentTip);

// What a file dropped on the canvas becomes, by its extension.
enum class DropKind {
    kIgnore,
    kImage,
    kGif,
    kVector,
    kShapeFile,
    kLibraryFile,
    kSound,
    kDocument,
    kSwf,
    kVideo,
    kComponent,
};
// Compared without regard to case; extension without the dot.
DropKind DropKindForExtension(const std::string& extension);
