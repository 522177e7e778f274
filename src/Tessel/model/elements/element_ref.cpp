/*
 * Writes and reads the links that records hold to other elements, and turns SWF fixed-point values
 * into floats. An element is linked by number and must already be in the current library to be
 * found, while a font is linked by face and style and can be created on the spot. Both readers
 * take all their fields before they look for a library, so the next field is read from the right
 * place even when the result is null.
 */
#include "Tessel/model/elements/element_ref.h"

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/core/values/cxform.h"
#include "Tessel/core/values/matrix.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/serialize_context.h"

void WriteElementRef(CByteWriter& writer, const CElement* element) {
    // Ids above 32767 turn negative here and are restored by the unsigned cast in ReadElementRef:
    // 40000 is stored as -25536.
    writer.WriteInt16(static_cast<std::int16_t>(element ? element->characterId : 0));
}

CElement* ReadElementRef(CByteReader& reader) {
    std::int16_t id = 0;
    reader.ReadInt16(id);
    CSerializeContext* context = CSerializeContext::Instance();
    if (!context || !context->GetCurrentLibrary()) return nullptr;
    return context->GetCurrentLibrary()->FindByCharacterId(static_cast<std::uint16_t>(id));
}

void WriteFontRef(CByteWriter& writer, const CFontElement* font) {
    writer.WriteString(font ? font->GetFontName() : std::string("Arial"));
    writer.WriteBool(font && font->bold);
    writer.WriteBool(font && font->italic);
    writer.WriteBool(font && font->wideCodes);
}

CFontElement* ReadFontRef(CByteReader& reader) {
    std::string name;
    bool isBold = false, isItalic = false, wide = false;
    reader.ReadString(name);
    reader.ReadBool(isBold);
    reader.ReadBool(isItalic);
    // Has to be read although unused, or the flag would be taken for the next field.
    reader.ReadBool(wide);
    CSerializeContext* context = CSerializeContext::Instance();
    if (!context || !context->GetCurrentLibrary()) return nullptr;
    return context->GetCurrentLibrary()->FindOrCreateFont(name, isBold, isItalic);
}

void SwfMatrixToMatrix(const SwfMatrixRecord& in, CMatrix& out) {
    // For example 0x18000 is 98304, and 98304 / 65536 gives 1.5. The translation below is copied
    // unscaled.
    out.scaleX = static_cast<float>(in.a / 65536.0);
    out.scaleY = static_cast<float>(in.d / 65536.0);
    out.rotateSkew0 = static_cast<float>(in.b / 65536.0);
    out.rotateSkew1 = static_cast<float>(in.c / 65536.0);
    out.translateX = in.tx;
    out.translateY = in.ty;
}

void SwfCxformToCxform(const SwfCxformRecord& in, CCxform& out) {
    // A multiplier of 128 becomes 0.5 and 256 becomes 1; the offsets are not fractions and are
    // copied as they are.
    out.alphaMul = in.alphaMul / 256.0f;
    out.alphaAdd = in.alphaAdd;
    out.redMul = in.redMul / 256.0f;
    out.redAdd = in.redAdd;
    out.greenMul = in.greenMul / 256.0f;
    out.greenAdd = in.greenAdd;
    out.blueMul = in.blueMul / 256.0f;
    out.blueAdd = in.blueAdd;
}
