/*
 * Converts face names between std::string and the fixed 32-byte field of a font description, and
 * builds the stock pens, brushes and fonts from their numbers. The lookup keeps no state: each
 * call makes a new object through one of three helpers, which set the kind and the one member it
 * selects and leave the others at their defaults.
 */
#include "Tessel/import/vector/drawing_objects.h"

#include <algorithm>
#include <cstring>

std::string LogFont::FaceName() const {
    // The search is bounded because a name that fills the whole field has no zero byte to stop at;
    // "System" gives length 6.
    const void* end = std::memchr(faceName, 0, sizeof(faceName));
    const size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - faceName) : sizeof(faceName);
    return std::string(faceName, length);
}

void LogFont::SetFaceName(const std::string& name) {
    // Clearing first removes the tail of a longer earlier name: "Courier" written over "MS Sans
    // Serif" would otherwise read back as "Courier Serif".
    std::memset(faceName, 0, sizeof(faceName));
    std::memcpy(faceName, name.data(), std::min(name.size(), sizeof(faceName)));
}

namespace {

StockObject MakeBrush(int32_t style, uint32_t color) {
    StockObject object;
    object.kind = StockObject::Brush;
    object.brush = {style, color, 0};
    return object;
}

StockObject MakePen(int32_t style, uint32_t color) {
    StockObject object;
    object.kind = StockObject::Pen;
    // Values follow the field order of LogPen, so the colour comes last, after width and reserved.
    object.pen = {style, 0, 0, color};
    return object;
}

StockObject MakeFont(int32_t height, int32_t weight, uint8_t charSet, uint8_t pitchAndFamily, const char* face) {
    StockObject object;
    object.kind = StockObject::Font;
    object.font.height = height;
    object.font.weight = weight;
    object.font.charSet = charSet;
    object.font.pitchAndFamily = pitchAndFamily;
    object.font.SetFaceName(face);
    return object;
}

}  // namespace

std::optional<StockObject> GetStockObject(uint32_t number) {
    constexpr uint8_t kAnsi = 0, kOem = 255;
    // The low bits give the pitch (1 fixed, 2 variable) and the high four the family, so 0x31 is
    // 0x30 | 0x01.
    constexpr uint8_t kFixedModern = 0x31, kVariableSwiss = 0x22, kFixed = 0x01, kVariable = 0x02;
    switch (number) {
        // The three colour bytes are equal in every entry, so byte order cannot matter.
        case 0: return MakeBrush(BrushStyle::Solid, 0xFFFFFF);
        case 1: return MakeBrush(BrushStyle::Solid, 0xC0C0C0);
        case 2: return MakeBrush(BrushStyle::Solid, 0x808080);
        case 3: return MakeBrush(BrushStyle::Solid, 0x404040);
        case 4: return MakeBrush(BrushStyle::Solid, 0x000000);
        case 5: return MakeBrush(BrushStyle::Null, 0x000000);
        case 6: return MakePen(PenStyle::Solid, 0xFFFFFF);
        case 7: return MakePen(PenStyle::Solid, 0x000000);
        case 8: return MakePen(PenStyle::Null, 0x000000);
        case 10: return MakeFont(12, 400, kOem, kFixedModern, "Terminal");
        case 11: return MakeFont(12, 400, kAnsi, kFixedModern, "Courier");
        case 12: return MakeFont(13, 400, kAnsi, kVariableSwiss, "MS Sans Serif");
        case 13: return MakeFont(16, 700, kAnsi, kVariableSwiss, "System");
        case 14: return MakeFont(16, 700, kAnsi, kVariable, "System");
        case 16: return MakeFont(15, 400, kAnsi, kFixed, "Fixedsys");
        // The one negative height here: 11 is the character height, not the cell height.
        case 17: return MakeFont(-11, 400, kAnsi, kVariable, "MS Shell Dlg");
        // Empty rather than a default StockObject, which would equal number 4, the solid black
        // brush.
        default: return std::nullopt;
    }
}
