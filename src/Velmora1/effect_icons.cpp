// The effect pack's icons: drawn as bitmap art in effect_icons.art and read
// once, on the first request.
#include "Quorvel/module_bitmaps.h"
#include "Velmora1/module.h"

namespace {

const CQuorvelArtTable kIcons(
#include "Velmora1/effect_icons.art"
);

}  // namespace

int GetEffectPackBitmap(std::int32_t id, QuorvelBitmap* out) { return kIcons.Get(id, out); }
