#pragma once
// The text form in which the profile keeps the stops of the drawing tools'
// current gradient: records "0x%08x_%d;" of the stop's 0xAARRGGBB colour and
// its ratio, in stop order. The text is outside input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Tessel/swf/render/render_paint.h"

// The most records written, and read.
inline constexpr std::size_t kMaxGradientRecords = 17;

// The stops of the text. Records end at each semicolon; a record shorter
// than 12 characters, one whose first ten are not "0x" and eight hex digits,
// or whose ratio (from the twelfth character on) is not a decimal number
// from 0 to 255, is skipped; text after the last semicolon is ignored; at
// most kMaxGradientRecords stops are read. skipped, when given, counts the
// records that were dropped.
std::vector<CRenderGradientStop> ParseGradientRecords(std::string_view text, std::size_t* skipped = nullptr);
// The records of the first kMaxGradientRecords stops.
std::string FormatGradientRecords(const std::vector<CRenderGradientStop>& stops);
