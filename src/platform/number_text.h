#pragma once
// Number texts, read and written in the C locale whatever the user's locale
// ("0.5", never "0,5"): those of edit fields, with the text lengths a range
// needs, and the C library's conversions for every other text the program
// and its plug-ins read or write. No Qt here.
#include <cstdarg>
#include <string>
#include <string_view>

// The C library's conversions with the C locale's rules, whatever locale
// the process or the calling thread has taken (a library that adopts the
// user's locale gives "1,5" to printf and stops strtod at "1.5"'s point).
// Scripts, code printed from movies, templates, settings, imported drawings,
// listings and messages read and write numbers through these, so that they
// accept and write exactly what they would in the C locale.
//
// strtod: leading white space, a sign, decimal or hexadecimal digits with
// "." as the point, an exponent, "inf" and "nan". `end` (when given) points
// after the number, or at `text` when there is none.
double StrtodC(const char* text, char** end = nullptr);
// strtol.
long StrtolC(const char* text, char** end, int base);
// printf into a text: FormatC("%E", 1.5) is "1.500000E+00" under every
// locale. A null format, or one printf refuses, gives an empty text.
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormatC(const char* format, va_list args);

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
