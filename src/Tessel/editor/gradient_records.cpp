/*
 * Converts gradient stops to and from semicolon-terminated text records. Parsing cuts the text at
 * the semicolons and judges one record at a time, so a bad record costs only itself; formatting
 * writes the same layout back under the same limit.
 */
#include "Tessel/editor/gradient_records.h"

#include <cstdio>

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseRecord(std::string_view record, CRenderGradientStop& stop) {
    // Twelve is the shortest usable length: "0x", eight hex digits, one separator and one ratio
    // digit. "0xff00ff00_128" gives colour 0xff00ff00 and ratio 128.
    if (record.size() < 12 || record[0] != '0' || (record[1] != 'x' && record[1] != 'X')) return false;
    std::uint32_t color = 0;
    for (std::size_t i = 2; i < 10; ++i) {
        const int digit = HexDigit(record[i]);
        if (digit < 0) return false;
        color = (color << 4) | static_cast<std::uint32_t>(digit);
    }
    const std::string_view ratioText = record.substr(11);
    // With three digits at most, the value built below cannot pass 999 before the range check;
    // "007" is read as 7.
    if (ratioText.empty() || ratioText.size() > 3) return false;
    int ratio = 0;
    for (char c : ratioText) {
        if (c < '0' || c > '9') return false;
        ratio = ratio * 10 + (c - '0');
    }
    if (ratio > 255) return false;
    stop.color = color;
    stop.ratio = static_cast<std::uint8_t>(ratio);
    return true;
}

}  // namespace

std::vector<CRenderGradientStop> ParseGradientRecords(std::string_view text, std::size_t* skipped) {
    std::vector<CRenderGradientStop> stops;
    std::size_t dropped = 0;
    std::size_t start = 0;
    for (std::size_t semicolon = text.find(';'); semicolon != std::string_view::npos;
         start = semicolon + 1, semicolon = text.find(';', start)) {
        const std::string_view record = text.substr(start, semicolon - start);
        CRenderGradientStop stop;
        // The limit is tested first, so once the list is full each further record counts as
        // dropped, even a well-formed one.
        if (stops.size() < kMaxGradientRecords && ParseRecord(record, stop))
            stops.push_back(stop);
        else
            ++dropped;
    }
    if (skipped) *skipped = dropped;
    return stops;
}

std::string FormatGradientRecords(const std::vector<CRenderGradientStop>& stops) {
    std::string text;
    for (std::size_t i = 0; i < stops.size() && i < kMaxGradientRecords; ++i) {
        char record[32];
        std::snprintf(record, sizeof record, "0x%08x_%d;", stops[i].color, stops[i].ratio);
        text += record;
    }
    return text;
}
