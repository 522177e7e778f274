#pragma once
// Shared checks of the bitmap decoder fuzz targets.

#include "Tessel/swf/reader/bitmap_decoding.h"

#include <cstdlib>

inline void Check(bool condition) {
    if (!condition) std::abort();
}

// A decoder result and its outputs agree: 0 leaves them empty, 8 gives a
// full palette, 32 gives whole ARGB pixels.
inline void CheckDecoded(int result, const ByteVector& palette, const ByteVector& pixels) {
    Check(result == 0 || result == 8 || result == 32);
    if (result == 0) Check(palette.empty() && pixels.empty());
    if (result == 8) Check(palette.size() == 1024);
    if (result == 32) Check(pixels.size() % 4 == 0 && !pixels.empty());
}
