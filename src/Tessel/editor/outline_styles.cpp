/*
 * Sorts fills by type alone, so a caller can ask before it touches a fill's matrix.
 */
#include "Tessel/editor/outline_styles.h"

bool HasFillMatrix(const CRenderFill* fill) {
    if (!fill) return false;
    switch (fill->GetFillType()) {
        case kRenderFillLinearGradient:
        case kRenderFillRadialGradient:
        case kRenderFillClampedBitmap:
        case kRenderFillTiledBitmap:
            return true;
        default:
            return false;
    }
}
