/*
 * Computes a bitmap's tip text and thumbnail placement without keeping any state. A missing format
 * string is replaced by a built-in one, and an empty formatted result by the bare name.
 */
#include "Tessel/ui/core/bitmap_fill_tip.h"

#include <algorithm>

#include "platform/string_table.h"

namespace {
constexpr unsigned kStringBitmapFillTip = 231;
}  // namespace

std::string FormatBitmapFillTip(const std::string& name, int width, int height, std::uint32_t dataBytes) {
    std::string format = LoadStringId(kStringBitmapFillTip);
    if (format.empty()) format = "%s\nDimensions: %d x %d\nSize: %.1f KB";
    const double kb = static_cast<double>(dataBytes) / 1024.0;
    std::string text = FormatText(format.c_str(), name, width, height, kb);
    return text.empty() ? name : text;
}

CThumbnailArea FitThumbnail(const CFlexRect& cell, int imageWidth, int imageHeight) {
    CThumbnailArea out;
    out.area = {cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2};
    const int w = out.area.right - out.area.left, h = out.area.bottom - out.area.top;
    // Nothing can be fitted here, so the scale stays 0 and the area is just the inset cell.
    if (w <= 0 || h <= 0 || imageWidth <= 0 || imageHeight <= 0) return out;
    const float sx = static_cast<float>(w) * 20.0f / static_cast<float>(imageWidth);
    const float sy = static_cast<float>(h) * 20.0f / static_cast<float>(imageHeight);
    out.scale = std::min(sx, sy);
    // The axis with the larger scale has room to spare and is shrunk. An 80 x 40 image in a 44 x
    // 44 cell has 40 x 40 to fill: sx is 10, sy 20, the height becomes 20 and the top moves from 2
    // to 12.
    if (sx > sy) {
        const int fitted = std::max(1, static_cast<int>(static_cast<float>(w) * sy / sx));
        out.area.left += (w - fitted) / 2;
        out.area.right = out.area.left + fitted;
    } else if (sx < sy) {
        const int fitted = std::max(1, static_cast<int>(static_cast<float>(h) * sx / sy));
        out.area.top += (h - fitted) / 2;
        out.area.bottom = out.area.top + fitted;
    }
    return out;
}
