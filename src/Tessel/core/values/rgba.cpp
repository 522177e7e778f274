/*
 * Stores a colour as four bytes; Load assigns only after all four reads, so a throwing read
 * changes nothing.
 */
#include "Tessel/core/values/rgba.h"

#include "Tessel/core/values/byte_stream.h"

CByteWriter& CRGBA::Save(CByteWriter& writer) const {
    return writer.WriteByte(r).WriteByte(g).WriteByte(b).WriteByte(a);
}

void CRGBA::Load(CByteReader& reader) {
    CRGBA c;
    reader.ReadByte(c.r).ReadByte(c.g).ReadByte(c.b).ReadByte(c.a);
    *this = c;
}
