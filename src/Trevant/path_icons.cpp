// The path effects' icons: drawn as bitmap art in path_icons.art and read
// once, on the first request.
#include "Quorvel/module_bitmaps.h"
#include "Trevant/module.h"

namespace {

const CQuorvelArtTable kIcons(
#include "Trevant/path_icons.art"
);

}  // namespace

int GetPathEffectBitmap(std::int32_t id, QuorvelBitmap* out) { return kIcons.Get(id, out); }
