#pragma once
// SVG transform items: matrix(), translate(), scale(), rotate(), skewX()
// and skewY(), each a keyword directly followed by its parenthesised
// arguments (keywords in any case), and the transform attribute's list.

#include <vector>

#include "Tessel/import/vector/double_matrix.h"
#include "Tessel/import/vector/parse_string.h"

// Syntax check of one transform item.
bool IsSvgTransform(CParseString item);
// Applies one item to the matrix; throws CSVGException 1004 when the item
// is malformed. Readers only apply items to a fresh identity.
void ApplySvgTransform(CDoubleMatrix& matrix, const CParseString& item);
// The matrix of one item (the identity with the item applied).
CDoubleMatrix MakeSvgTransform(const CParseString& item);
// Appends one matrix per item of a transform attribute, in the order
// written; an empty attribute is malformed (1004).
void ReadSvgTransformList(const CParseString& value, std::vector<CDoubleMatrix>& out);
