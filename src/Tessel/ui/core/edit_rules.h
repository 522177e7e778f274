#pragma once
// The rules of the program's edit fields that need no window: number texts
// read and written in the C locale whatever the user's locale, the hex
// colour filter's test and the scrolling arithmetic of a skinned page. No Qt
// here.
#include <string>
#include <string_view>
#include <vector>

// The leading real number of a text as C strtod reads it in the C locale:
// white space, a sign, digits with "." as the decimal point and an
// exponent. `ok` (when given) is true when the number reaches the end of the
// text; an empty text gives 0.0 with ok true. No number gives 0.0. A number
// beyond the range of double gives infinity with its sign.
double ParseRealText(std::string_view text, bool* ok = nullptr);
// The text as a signed integer the way a dialog item reads one: spaces
// around it are allowed, anything else fails. A value beyond int saturates
// to the nearest end of int (and still counts as a number).
bool ParseIntText(std::string_view text, int& value);
// The leading integer by C atoi rules (0 when none), saturating.
int LeadingIntText(std::string_view text);
// "1.50" -> "1.5", "2.00" -> "2", "0.0" -> "0"; texts without a "." or
// ending in "." are left alone.
std::string TrimTrailingZeros(std::string text);
// The value with `decimals` decimals ("%.<n>f" in the C locale), trailing
// zeros trimmed when asked.
std::string FormatRealText(double value, int decimals, bool trimZeros);
// Spaces trimmed at both ends.
std::string TrimSpaces(std::string_view text);
// The text length an integer field of that range needs: the digits of the
// larger magnitude plus one for a sign.
int IntTextLimit(int minimum, int maximum);
// The same for a real field: the digits of the larger magnitude (truncated
// toward zero), plus the decimals, plus one.
int RealTextLimit(int precision, double minimum, double maximum);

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
