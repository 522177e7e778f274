#include "Tessel/editor/outline_styles.h"

COutlineFill* COutlineGradientFill::Clone() const {
    auto* copy = new COutlineGradientFill(radial);
    copy->matrix = matrix;
    copy->stops = stops;
    return copy;
}

COutlineFill* COutlineBitmapFill::Clone() const {
    auto* copy = new COutlineBitmapFill(tiled);
    copy->matrix = matrix;
    copy->characterId = characterId;
    copy->bitmapWidth = bitmapWidth;
    copy->bitmapHeight = bitmapHeight;
    return copy;
}

bool HasFillMatrix(const COutlineFill* fill) {
    if (!fill) return false;
    switch (fill->GetFillType()) {
        case kFillLinearGradient:
        case kFillRadialGradient:
        case kFillClampedBitmap:
        case kFillTiledBitmap:
            return true;
        default:
            return false;
    }
}
