#pragma once
// References from records to library elements, and the converters from SWF
// fixed-point matrix and colour-transform records to the document's values.

#include <cstdint>

class CByteReader;
class CByteWriter;
class CCxform;
class CElement;
class CFontElement;
class CMatrix;

// Writes the element's character id as int16 (0 for no element).
void WriteElementRef(CByteWriter& writer, const CElement* element);
// Reads an int16 id and returns the element of the serialization context's
// current library with that character id; null when none has it.
CElement* ReadElementRef(CByteReader& reader);

// Font reference: string face name, bool bold, bool italic, bool wide codes.
// A null font is written as "Arial", regular.
void WriteFontRef(CByteWriter& writer, const CFontElement* font);
// The font of the serialization context's library with that face and style,
// created and added when missing (CLibrary::FindOrCreateFont); null without a
// current library. The wide-codes flag is read and not used.
CFontElement* ReadFontRef(CByteReader& reader);

// SWF MATRIX values a, b, c, d (16.16 fixed point), tx, ty.
struct SwfMatrixRecord {
    std::int32_t a = 0x10000, b = 0, c = 0, d = 0x10000, tx = 0, ty = 0;
};
// scaleX = a, rotateSkew0 = b, rotateSkew1 = c, scaleY = d (each / 65536).
void SwfMatrixToMatrix(const SwfMatrixRecord& in, CMatrix& out);

// SWF CXFORM values, multipliers in 8.8 fixed point, in the order alpha
// multiplier, alpha offset, red, red offset, green, green offset, blue, blue
// offset.
struct SwfCxformRecord {
    std::int16_t alphaMul = 256, alphaAdd = 0, redMul = 256, redAdd = 0;
    std::int16_t greenMul = 256, greenAdd = 0, blueMul = 256, blueAdd = 0;
};
void SwfCxformToCxform(const SwfCxformRecord& in, CCxform& out);
