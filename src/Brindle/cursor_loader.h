#pragma once
// Reading the cursor library from the program's side: the library is opened
// by full path, each cursor it hands out is checked (size, hot spot,
// pixels) and copied. A missing library or a bad entry gives no cursor.
#include <cstdint>
#include <string>
#include <vector>

#include "Brindle/brindle.h"

struct CCursorImage {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, top row first
};

class CCursorLoader {
public:
    // Opens the library at path (a full path: nothing is searched); an
    // empty path means the library beside the program.
    explicit CCursorLoader(std::string path = {});
    CCursorLoader(const CCursorLoader&) = delete;
    CCursorLoader& operator=(const CCursorLoader&) = delete;
    // The library stays loaded: cursors handed out may point into it.
    ~CCursorLoader() = default;

    bool IsLoaded() const { return m_getCursor != nullptr; }
    // The checked copy of a cursor; false for an id the library does not
    // have, a bad entry or no library.
    bool Load(int id, CCursorImage& out) const;

    // Largest side a cursor may have.
    static constexpr int kMaxSide = 256;

private:
    BrindleGetCursorFunction m_getCursor = nullptr;
};
