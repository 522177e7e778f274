#pragma once
// The placement numbers the property pages show for a matrix over a stage
// object (position, size, scale and axis angles) and the two ways a page
// turns typed numbers back into a matrix: by position and size, or by scale
// and skew. Used for an instance's matrix and for a fill's matrix alike.
//
// The appliers never return a matrix with a non-finite coefficient: an axis
// whose current extent is 0 keeps its scale (only the translation applies),
// and a result that would not be finite leaves the matrix as it was.

#include <cstdint>

#include "Tessel/core/geometry/affine_matrix.h"
#include "Tessel/core/geometry/twips_rect.h"
#include "Tessel/editor/stage_model.h"

struct CTransformValues {
    // Registration point and the size of the mapped bounds, in twips.
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Factors (1 is 100 %) and axis angles in degrees.
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float angleX = 0.0f;
    float angleY = 0.0f;
    bool operator==(const CTransformValues&) const = default;
};

// Pixels to twips: times 20, rounded half away from zero, clamped to the
// int32 range; a non-finite value gives 0.
std::int32_t PixelsToTwips(double pixels);
// Twips to pixels (times 0.05).
double TwipsToPixels(std::int32_t twips);

// The values for the matrix over bounds given in the object's own space.
void ComputeTransformValues(CTransformValues& out, const CTwipsRect& bounds, const CAffineMatrix& matrix);
// The same over the stage object's outline bounds (zeros when unset).
void ComputeTransformValues(CTransformValues& out, CStagePos object, const CAffineMatrix& matrix);

// The matrix followed by a scaling about the point `about` (in the object's
// space, mapped through the matrix) that brings the mapped bounds to width x
// height, then a translation that puts the mapped point at (x, y). An axis
// whose mapped extent is 0, or whose new size is not above 0, keeps its
// scale. The values come back as given: a size reached by a float factor is
// the typed twips (the factor nearest the quotient that gives them), a size
// that stays keeps its coefficients, and with the registration point as
// `about` the translation is (x, y) itself.
CAffineMatrix ApplyPositionAndSize(const CAffineMatrix& matrix, const CTwipsRect& bounds, CTwipsPoint about,
                                   std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

// A new matrix of the scales and axis angles whose translation keeps the
// pivot (object space) where the old matrix put it. A scale below 0.01 in
// magnitude becomes 0.01.
CAffineMatrix ApplyScaleAndSkew(const CAffineMatrix& matrix, CTwipsPoint pivot, float scaleX, float scaleY,
                                float angleX, float angleY);

// Every coefficient finite.
bool IsFiniteMatrix(const CAffineMatrix& matrix);
