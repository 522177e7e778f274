// The effect pack's icons: drawn as bitmap art in effect_icons.art and read
// once, on the first request.
#include <map>

#include "Quorvel/module_bitmaps.h"
#include "Velmora1/module.h"

namespace {

constexpr const char* kArt =
#include "Velmora1/effect_icons.art"
    ;

const std::map<int, QuorvelArtBitmap>& Bitmaps() {
    static const std::map<int, QuorvelArtBitmap> bitmaps = [] {
        std::map<int, QuorvelArtBitmap> parsed;
        // The art is part of this library and checked by its tests: a fault
        // in it leaves the pictures read before it.
        ParseBitmapArt(kArt, parsed);
        return parsed;
    }();
    return bitmaps;
}

}  // namespace

int GetEffectPackBitmap(std::int32_t id, QuorvelBitmap* out) {
    if (!out) return 0;
    const auto found = Bitmaps().find(id);
    if (found == Bitmaps().end()) return 0;
    *out = {found->second.width, found->second.height, found->second.pixels.data()};
    return 1;
}
