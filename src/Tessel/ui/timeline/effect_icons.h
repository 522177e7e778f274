#pragma once
// The installed effects' icons as the Add Effect menu, the Select Effect
// tree and the timeline show them.

#include <QImage>

#include "Tessel/model/document/effect_list.h"

// The entry's own 16 x 16 icon, which its module carries; the program's
// picture for an effect without one (image 0 of the effect list) for an
// entry without icon or no entry.
QImage EffectListImage(const CEffectList::Entry* entry);
// The picture of a kind of effect (0 entrance, 1 emphasis, 2 exit): cell
// `kind` of the program's strip of the three; null for any other kind.
QImage EffectKindImage(int kind);
