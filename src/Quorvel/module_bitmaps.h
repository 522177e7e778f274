#pragma once
// The bitmaps a plug-in module carries, found by resource id: the 16 x 16
// icons its effects name through ITSL_EffectInfo::GetBitmapId. A module
// exports one function by the name below; the host opens the module file,
// asks it for the id, copies the pixels and closes the module again.
//
// A module keeps its pictures as text ("bitmap art"): "colour C RRGGBB"
// lines give a character its colour, "bitmap ID" starts a picture whose
// rows follow, one character a pixel; "." is the see-through key colour
// (magenta), "#" starts a comment line. ParseBitmapArt reads it.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

extern "C" {

// One bitmap: width x height pixels 0x00RRGGBB, top row first; pixels of
// kQuorvelBitmapKey are see-through. The pixels belong to the module and
// stay while it is loaded.
struct QuorvelBitmap {
    std::int32_t width;
    std::int32_t height;
    const std::uint32_t* pixels;
};

// Fills out and returns 1 for an id the module carries; 0 (out untouched)
// for any other id or a null out.
typedef int (*QuorvelGetBitmapFunction)(std::int32_t id, QuorvelBitmap* out);
}

inline constexpr const char* kQuorvelGetBitmapSymbol = "QuorvelGetBitmap";
inline constexpr std::uint32_t kQuorvelBitmapKey = 0xFF00FF;

struct QuorvelArtBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, top row first
};

// Reads bitmap art into pictures by id. False, with the line's number and
// what is wrong in error, for a colour line that is not "colour C RRGGBB",
// a pixel of a character without colour, rows of unequal length, a
// picture without rows, an id met twice or an id outside 1..65535.
inline bool ParseBitmapArt(std::string_view text, std::map<int, QuorvelArtBitmap>& out,
                           std::string* error = nullptr) {
    std::map<char, std::uint32_t> colours = {{'.', kQuorvelBitmapKey}};
    QuorvelArtBitmap* current = nullptr;
    int lineNumber = 0;
    auto fail = [&](const std::string& what) {
        if (error) *error = "line " + std::to_string(lineNumber) + ": " + what;
        return false;
    };
    auto hex = [](std::string_view digits, std::uint32_t& value) {
        if (digits.size() != 6) return false;
        value = 0;
        for (char c : digits) {
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : -1;
            if (d < 0) return false;
            value = value << 4 | static_cast<std::uint32_t>(d);
        }
        return true;
    };
    auto finish = [&]() {
        if (current && current->height == 0) return fail("a bitmap without rows");
        current = nullptr;
        return true;
    };
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line.empty()) {
            if (!finish()) return false;
            continue;
        }
        if (line.front() == '#') continue;
        if (line.starts_with("colour ")) {
            if (!finish()) return false;
            std::uint32_t value = 0;
            if (line.size() != 15 || line[8] != ' ' || line[7] == '.' || !hex(line.substr(9), value))
                return fail("not a colour line");
            colours[line[7]] = value;
            continue;
        }
        if (line.starts_with("bitmap ")) {
            if (!finish()) return false;
            int id = 0;
            for (char c : line.substr(7)) {
                if (c < '0' || c > '9' || id > 65535) return fail("a bad bitmap id");
                id = id * 10 + (c - '0');
            }
            if (id < 1 || id > 65535 || line.size() == 7) return fail("a bad bitmap id");
            if (out.count(id)) return fail("bitmap " + std::to_string(id) + " twice");
            current = &out[id];
            continue;
        }
        if (!current) return fail("a row outside a bitmap");
        if (current->height > 0 && static_cast<int>(line.size()) != current->width)
            return fail("rows of unequal length");
        current->width = static_cast<int>(line.size());
        for (char c : line) {
            const auto found = colours.find(c);
            if (found == colours.end()) return fail(std::string("no colour for '") + c + "'");
            current->pixels.push_back(found->second);
        }
        ++current->height;
    }
    return finish();
}

// The pictures of one piece of bitmap art, read when first asked for, as a
// module's QuorvelGetBitmap answers: 1 and out filled for an id the art
// holds, 0 for any other id or a null out. The art is part of the module and
// checked by its tests: a fault in it leaves the pictures read before it.
class CQuorvelArtTable {
public:
    explicit CQuorvelArtTable(const char* art) : m_art(art) {}
    int Get(std::int32_t id, QuorvelBitmap* out) const {
        if (!out) return 0;
        const auto& bitmaps = Bitmaps();
        const auto found = bitmaps.find(id);
        if (found == bitmaps.end()) return 0;
        *out = {found->second.width, found->second.height, found->second.pixels.data()};
        return 1;
    }

private:
    const std::map<int, QuorvelArtBitmap>& Bitmaps() const {
        std::call_once(m_read, [this] { ParseBitmapArt(m_art, m_bitmaps); });
        return m_bitmaps;
    }
    const char* m_art;
    mutable std::once_flag m_read;
    mutable std::map<int, QuorvelArtBitmap> m_bitmaps;
};
