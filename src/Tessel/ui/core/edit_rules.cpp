/*
 * Does the arithmetic and text work behind edit fields and a scrolled page as plain functions that
 * keep nothing between calls. PageScrollRange turns two heights and a position into a scroll
 * state, and PageScrollTarget reads that state to answer a scroll request; storing the result is
 * left to the caller. The text functions test colour text, write a list in escaped form, and put
 * array brackets on or take them off.
 */
#include "Tessel/ui/core/edit_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "platform/profile.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsValidHexColorText(std::string_view text) {
    if (text.empty()) return true;
    const bool hash = text.front() == '#';
    if (text.size() >= (hash ? 8u : 7u)) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '#' && i == 0) continue;
        if (!(IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

CPageScrollState PageScrollRange(int contentHeight, int pageHeight, int position) {
    CPageScrollState state;
    state.page = std::max(pageHeight, 0);
    if (pageHeight >= contentHeight) {
        state.position = 0;
        state.maximum = 0;
    } else {
        // The maximum is the last content pixel: content 300 with page 100 gives 299, and
        // PageScrollTarget gets its last position from it as 299 + 1 - 100 = 200.
        state.maximum = contentHeight - 1;
        state.position = position + pageHeight >= contentHeight ? contentHeight - pageHeight : std::max(position, 0);
    }
    return state;
}

int PageScrollTarget(const CPageScrollState& state, PageScrollCode code, int thumbPosition) {
    int target = state.position;
    switch (code) {
    case PageScrollCode::LineUp: target -= 10; break;
    case PageScrollCode::LineDown: target += 10; break;
    case PageScrollCode::PageUp: target -= 20; break;
    case PageScrollCode::PageDown: target += 20; break;
    case PageScrollCode::ThumbPosition:
    case PageScrollCode::ThumbTrack: target = thumbPosition; break;
    case PageScrollCode::Top: target = state.minimum; break;
    case PageScrollCode::Bottom: target = state.maximum; break;
    }
    const int lower = state.minimum;
    const int upper = state.maximum + 1 - state.page;
    target = std::max(target, lower);
    target = std::min(target, upper);  // the upper bound wins when they cross
    // From position 195 with a last position of 200, a line down is cut to 5 px but kept because
    // it reaches the bound; a thumb drag to 198 is dropped.
    const bool move = std::abs(target - state.position) >= 10 || target == lower ||
                      (target == upper && target != state.position);
    return move ? target : state.position;
}

std::string JoinEscapedList(const std::vector<std::string>& values) {
    std::string text;
    for (const std::string& value : values) {
        for (char c : value) {
            if (c == '/')
                text += "//";
            else if (c == ',')
                text += "/,";
            else
                text += c;
        }
        // The comma ends a value instead of standing between two, so one empty value gives "," and
        // an empty list gives an empty text.
        text += ',';
    }
    return text;
}

std::string StripArrayBrackets(std::string_view text) {
    if (!text.empty() && text.front() == '[') text.remove_prefix(1);
    if (!text.empty() && text.back() == ']') text.remove_suffix(1);
    return std::string(text);
}

std::string ArrayDisplayText(const std::vector<std::string>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) text += ',';
        text += values[i];
    }
    return text + "]";
}
