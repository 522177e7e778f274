#pragma once
// Conversions of values between the document model (float matrices and
// colour transforms) and the renderer's (affine matrices, 16.16 fixed-point
// colour transforms). No allocation, no failure; export threads use them too.

class CAffineMatrix;
class CCxform;
class CFixedCxform;
class CMatrix;

// The six terms copied bit for bit.
void MatrixToAffineMatrix(const CMatrix& matrix, CAffineMatrix& out);
void AffineMatrixToMatrix(const CAffineMatrix& matrix, CMatrix& out);
// Multipliers times 65536, truncated toward zero; offsets shifted up 16 bits.
void CxformToFixedCxform(const CCxform& cxform, CFixedCxform& out);
// Multipliers divided by 65536; offsets are the upper 16 bits, signed.
void FixedCxformToCxform(const CFixedCxform& cxform, CCxform& out);
