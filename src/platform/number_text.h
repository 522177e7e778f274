#pragma once
// Number texts of edit fields, read and written in the C locale whatever
// the user's locale ("0.5", never "0,5"), and the text lengths a range
// needs. No Qt here.
#include <string>
#include <string_view>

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
