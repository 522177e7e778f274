#pragma once
// The stage editor's cursor library (libBrindle.so): the cursors of the
// drawing tools, handles and guides, ids 102 to 140, drawn by this library.
// The program opens it by full path beside itself; the one entry point
// below is all it exports.
#include <cstdint>

extern "C" {

// One cursor: width x height 0xAARRGGBB pixels, top row first, every alpha
// 0 or 255; the hot spot lies inside. The pixels belong to the library and
// stay while it is loaded.
struct BrindleCursor {
    std::int32_t width;
    std::int32_t height;
    std::int32_t hotX;
    std::int32_t hotY;
    const std::uint32_t* pixels;
};

// Fills out and returns 1 for an id of the library; 0 (out untouched) for
// any other id or a null out.
typedef int (*BrindleGetCursorFunction)(std::int32_t id, BrindleCursor* out);
}

inline constexpr const char* kBrindleLibraryFile = "libBrindle.so";
inline constexpr const char* kBrindleGetCursorSymbol = "BrindleGetCursor";
inline constexpr int kBrindleFirstId = 102;
inline constexpr int kBrindleLastId = 140;
