#pragma once
// The bitmap-fill list's arithmetic without its window: the tip of an image
// and the place of its thumbnail inside a cell of the grid list.
#include <cstdint>
#include <string>

#include "QuorvelPages/flex_list_model.h"

// The bitmap-fill list's tip: string 231 with the image's name, its size in
// pixels and its stored data size in KB (bytes / 1024, one decimal).
std::string FormatBitmapFillTip(const std::string& name, int width, int height, std::uint32_t dataBytes);

// The area a thumbnail of a w x h image takes inside a cell: the cell less
// 2 pixels on each side, shrunk along one axis to keep the image's shape
// and centred, and the scale (twips per image pixel) its render uses.
struct CThumbnailArea {
    CFlexRect area;
    float scale = 0;
};
CThumbnailArea FitThumbnail(const CFlexRect& cell, int imageWidth, int imageHeight);
