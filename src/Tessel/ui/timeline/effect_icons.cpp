/*
 * Turns an entry's icon pixels, or one cell of a stock strip, into an image, with a stock picture
 * when there is no usable icon.
 */
#include "Tessel/ui/timeline/effect_icons.h"

#include "Tessel/ui/drawing/drawing.h"

QImage EffectListImage(const CEffectList::Entry* entry) {
    constexpr int side = CEffectList::kIconSide;
    // The size test also keeps the index y * side + x inside the icon's data.
    if (!entry || entry->icon.size() != static_cast<std::size_t>(side * side)) return LoadPicture(4442);
    QImage image(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) row[x] = entry->icon[static_cast<std::size_t>(y * side + x)];
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage EffectKindImage(int kind) {
    if (kind < 0 || kind > 2) return {};
    return StripImage(LoadPicture(411), kind, CEffectList::kIconSide);
}
