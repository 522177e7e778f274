/*
 * Turns plain input values into the canvas's decisions: scroll positions, nudge steps, guide hits
 * and edits, the next instance to select, zoom and ruler steps, tip texts and drop kinds. The
 * functions are independent of each other and keep nothing between calls, apart from
 * CNudgeAccelerator, which remembers the current burst of requests. The guide functions share one
 * condition: both lists of CGuideLines stay in ascending order without duplicates, because the hit
 * test searches them by bisection.
 */
#include "Tessel/editor/design_rules.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "Tessel/editor/stage_editor.h"
#include "platform/string_table.h"
#include "platform/text.h"

std::optional<int> ScrollTarget(int code, const CScrollBarInfo& bar, int thumb) {
    const int position = bar.position;
    int target = position;
    switch (code) {
    case kScrollLineUp: target = position - std::min(position, kScrollLine); break;
    case kScrollLineDown: target = position + std::min(bar.maximum - position, kScrollLine); break;
    case kScrollPageUp: target = position - std::min(position, bar.page); break;
    case kScrollPageDown: target = position + std::min(bar.maximum - position, bar.page); break;
    case kScrollThumbPosition:
    case kScrollThumbTrack: target = thumb; break;
    case kScrollTop: target = 0; break;
    case kScrollBottom: target = bar.maximum; break;
    default: return std::nullopt;
    }
    // The upper bound is raised to the minimum when the range is empty or reversed, since
    // std::clamp requires its low bound not to exceed the high one.
    return std::clamp(target, bar.minimum, std::max(bar.minimum, bar.maximum));
}

int WheelTarget(int delta, const CScrollBarInfo& bar) {
    // A positive delta lowers the position: 240 is two steps, 100 pixels up. A turn of less than
    // 120 gives no step and its remainder is not kept.
    const int steps = delta / 120;
    return std::clamp(bar.position - kScrollLine * steps, bar.minimum, std::max(bar.minimum, bar.maximum));
}

CNudgeAccelerator::CNudgeAccelerator(Clock clock) : m_clock(std::move(clock)) {
    if (!m_clock)
        m_clock = [] {
            using namespace std::chrono;
            return static_cast<std::uint32_t>(
                duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
        };
}

// Each call counts as one key repeat: it both reads the step and marks the time from which the
// next pause is measured. The unsigned subtractions stay right when the millisecond counter wraps.
int CNudgeAccelerator::GetStep() {
    const std::uint32_t now = m_clock();
    int step;
    if (!m_started || now - m_lastRequest > m_gap) {
        m_started = true;
        m_burstStart = now;
        step = m_startStep;
    } else {
        // Growth depends on the time since the burst began, not on the number of calls: with the
        // default values 500 ms give 20 + 500 * 4 / 100 = 40, and the limit of 160 is reached
        // after 3500 ms. The 64-bit product keeps a long burst from overflowing before the limit
        // applies.
        const std::int64_t grown = m_startStep + static_cast<std::int64_t>(now - m_burstStart) * m_rate / 100;
        step = static_cast<int>(std::min<std::int64_t>(grown, m_maxStep));
    }
    m_lastRequest = now;
    return step;
}

namespace {
// Distance from value to the nearest entry of an ascending list; the
// tolerance plus one pixel for an empty list.
std::int64_t NearestDistance(const std::vector<std::int32_t>& list, std::int32_t value, std::int32_t& nearest,
                             int tolerance) {
    if (list.empty()) return tolerance + 20;
    // Only two entries can be nearest: the first one not below the value and the one before it. On
    // equal distances the former stays, as the second test is strict.
    auto it = std::lower_bound(list.begin(), list.end(), value);
    std::int64_t best = -1;
    if (it != list.end()) {
        best = std::int64_t(*it) - value;
        nearest = *it;
    }
    if (it != list.begin()) {
        const std::int64_t before = std::int64_t(value) - *(it - 1);
        if (best < 0 || before < best) {
            best = before;
            nearest = *(it - 1);
        }
    }
    return best;
}
}  // namespace

std::optional<CGuideHit> HitTestGuides(const CGuideLines& guides, std::int32_t x, std::int32_t y, int zoomPercent) {
    if (zoomPercent <= 0) return std::nullopt;
    // At 100 percent this is 60 twips, at 200 percent 30, so the reach on screen stays the same.
    // The comparisons below are strict, so a guide exactly at the tolerance is missed.
    const int tolerance = 6000 / zoomPercent;
    std::int32_t nearestY = 0, nearestX = 0;
    const std::int64_t dy = NearestDistance(guides.horizontal, y, nearestY, tolerance);
    const std::int64_t dx = NearestDistance(guides.vertical, x, nearestX, tolerance);
    if (dx < dy && dx < tolerance) return CGuideHit{nearestX, false};
    if (dy < tolerance) return CGuideHit{nearestY, true};
    return std::nullopt;
}

int InsertGuideLine(CGuideLines& guides, std::int32_t position, bool horizontal) {
    std::vector<std::int32_t>& list = horizontal ? guides.horizontal : guides.vertical;
    const int index = guides.FindIndex(position, horizontal);
    // The index serves both as the place where an equal entry would stand and as the insertion
    // point that keeps the list ascending.
    if (index < static_cast<int>(list.size()) && list[static_cast<std::size_t>(index)] == position) return -1;
    list.insert(list.begin() + index, position);
    return index;
}

int RemoveGuideLine(CGuideLines& guides, std::int32_t position, bool horizontal) {
    std::vector<std::int32_t>& list = horizontal ? guides.horizontal : guides.vertical;
    const int index = guides.FindIndex(position, horizontal);
    if (index >= static_cast<int>(list.size()) || list[static_cast<std::size_t>(index)] != position) return -1;
    list.erase(list.begin() + index);
    return index;
}

int WalkInstances(const std::vector<bool>& visible, int start, bool forward) {
    const int count = static_cast<int>(visible.size());
    if (count == 0) return -1;
    if (start >= count) start = -1;
    // Adding count - 1 steps backwards without a negative remainder: with 3 instances, going back
    // from 0 gives (0 + 2) % 3 = 2.
    int candidate = start < 0 ? (forward ? 0 : count - 1) : (forward ? (start + 1) % count : (start + count - 1) % count);
    // Every instance is looked at once at most: without a start the walk
    // would otherwise never come back to one.
    for (int looked = 0; looked < count; ++looked) {
        // Coming back to the start ends the walk, so a visible start that is the only visible
        // instance is returned itself.
        if (visible[candidate] || candidate == start) break;
        candidate = forward ? (candidate + 1) % count : (candidate + count - 1) % count;
    }
    return visible[candidate] ? candidate : -1;
}

int NearestZoomPosition(int percent) {
    int i = 0;
    while (i < kZoomPositions - 1 && kZoomTable[i] <= percent) ++i;
    // Here i is the first entry above the percent, or the last position. For 125 the neighbours
    // 100 and 150 are equally far and 150 stays; for 110 the lower one wins.
    if (i > 0 && percent - kZoomTable[i - 1] < kZoomTable[i] - percent) return i - 1;
    return i;
}

int FitWindowPercent(int clientWidth, int clientHeight, int movieWidth, int movieHeight) {
    if (movieWidth <= 0 || movieHeight <= 0) return 100;
    const double scale = std::min(double(clientWidth - 2) / movieWidth, double(clientHeight - 2) / movieHeight);
    // Truncation rounds the percent down so that the movie still fits: a client of 802 x 602 and a
    // movie of 550 x 400 give the smaller ratio 800 / 550, thus 145.
    return static_cast<int>(scale * 100.0);
}

// Takes the room a digit needs, at least 5, converts it to stage pixels and rounds up to 1, 2, 5
// or a multiple of 10: width 6 and k = 3.5 give 7 * 3.5 = 24, thus 30.
int RulerTickStep(double k, int fiveWidth) {
    const int m = fiveWidth >= 4 ? fiveWidth + 1 : 5;
    const int b = static_cast<int>(m * k);
    if (b <= 1) return 1;
    if (b == 2) return 2;
    if (b <= 5) return 5;
    if (b <= 9) return 10;
    return (b + 9) / 10 * 10;
}

// Type codes of the element kinds that get a tip.
constexpr int kMovieClipFamily = 0x600, kComponentFamily = 0x700;

std::string HoverTipText(int typeCode, bool group, const std::string& name, const std::string& componentTip) {
    std::string text;
    if ((typeCode & 0xFF00) == kMovieClipFamily)
        text = FormatStringId(group ? 165 : 169, name);
    else if (typeCode == 515)
        text = FormatStringId(170, name);
    else if (typeCode == 514)
        text = FormatStringId(375, name);
    else if (typeCode == 513)
        text = FormatStringId(171, name);
    else if (typeCode == 261)
        text = FormatStringId(63019, name);
    else if ((typeCode & 0xFF00) == kComponentFamily)
        text = componentTip + ": " + name;
    else
        return {};
    // Trimming removes the separator left over when one part is empty: a component tip "Button"
    // with no name gives "Button: " and ends as "Button".
    const auto trimmed = [](char c) { return c == ':' || c == ' '; };
    while (!text.empty() && trimmed(text.back())) text.pop_back();
    std::size_t first = 0;
    while (first < text.size() && trimmed(text[first])) ++first;
    text.erase(0, first);
    // The cut follows the trimming, so stripped characters do not count towards the 80.
    if (text.size() > 80) text.resize(80);
    return text;
}

DropKind DropKindForExtension(const std::string& extension) {
    const std::string e = AsciiLower(extension);
    struct Row {
        const char* extension;
        DropKind kind;
    };
    // The entries must be in lower case, because the extension is lowered before the exact
    // comparison. One that is not listed, the empty one included, is ignored.
    static constexpr Row kRows[] = {
        {"bmp", DropKind::kImage},      {"jpg", DropKind::kImage},       {"jpe", DropKind::kImage},
        {"jpeg", DropKind::kImage},     {"png", DropKind::kImage},       {"gif", DropKind::kGif},
        {"wmf", DropKind::kVector},     {"emf", DropKind::kVector},      {"svg", DropKind::kVector},
        {"zvs", DropKind::kShapeFile},  {"zvb", DropKind::kLibraryFile}, {"zvm", DropKind::kLibraryFile},
        {"wav", DropKind::kSound},      {"mp3", DropKind::kSound},       {"zva", DropKind::kDocument},
        {"swf", DropKind::kSwf},        {"mpg", DropKind::kVideo},       {"mpeg", DropKind::kVideo},
        {"wmv", DropKind::kVideo},      {"asf", DropKind::kVideo},       {"avi", DropKind::kVideo},
        {"mov", DropKind::kVideo},      {"rm", DropKind::kVideo},        {"qt", DropKind::kVideo},
        {"rmvb", DropKind::kVideo},     {"mp4", DropKind::kVideo},       {"m1v", DropKind::kVideo},
        {"m2v", DropKind::kVideo},      {"vob", DropKind::kVideo},       {"3gp", DropKind::kVideo},
        {"flv", DropKind::kVideo},      {"xml", DropKind::kComponent},
    };
    for (const Row& row : kRows)
        if (e == row.extension) return row.kind;
    return DropKind::kIgnore;
}
