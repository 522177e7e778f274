#pragma once
// The rules of the program's edit fields that need no window: the hex
// colour filter's test, array texts and the scrolling arithmetic of a
// skinned page (the number texts are platform/number_text.h's). No Qt here.
#include <string>
#include <string_view>
#include <vector>

#include "platform/number_text.h"

// True for the empty text, or "#" followed by at most six hex digits, or at
// most six hex digits.
bool IsValidHexColorText(std::string_view text);

// Vertical scrolling of a page whose content is taller than the page.
struct CPageScrollState {
    int minimum = 0;
    int maximum = 0;  // content height - 1 when scrolling, else 0
    int page = 0;     // the page's client height
    int position = 0;
};
// The state after the content or the page changed height: position 0 when
// everything fits, else the position kept within content - page.
CPageScrollState PageScrollRange(int contentHeight, int pageHeight, int position);
// Scroll codes, as the scroll bar reports them.
enum class PageScrollCode { LineUp, LineDown, PageUp, PageDown, ThumbPosition, ThumbTrack, Top, Bottom };
// The new position for a scroll request (10 px a line, 20 a page), or the
// current one when the move is dropped (under 10 px and at no bound).
int PageScrollTarget(const CPageScrollState& state, PageScrollCode code, int thumbPosition);

// The list text of values: each value with "/" written "//" and "," written
// "/,", followed by ",".
std::string JoinEscapedList(const std::vector<std::string>& values);
// The list text without enclosing brackets (a leading "[" and then a
// trailing "]" removed when present).
std::string StripArrayBrackets(std::string_view text);
// What an array field shows: "[" + the values joined by "," + "]".
std::string ArrayDisplayText(const std::vector<std::string>& values);
