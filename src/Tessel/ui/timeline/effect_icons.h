#pragma once
// The installed effects' icons as the Add Effect menu, the Select Effect
// tree and the timeline show them.

#include <QImage>

#include "Tessel/model/document/effect_list.h"

// The entry's own 16 x 16 icon, which its module carries; the program's
// picture for an effect without one (image 0 of the effect list) for an
// entry without icon or no entry.
QImage EffectListImage(const CEffectList::Entry* entry);
