#include "Tessel/ui/skin.h"

#include "Tessel/model/document/progress.h"
#include "platform/profile.h"

namespace {
// Menu colours are the same in both skins; the Parts give them as COLORREF
// (blue in the high byte), written here as 0xRRGGBB.
constexpr CSkinColors kGray{
    0xFAFAFA, 0x3C3C3C, 0xFAFAFA, 0x969696, 0x316AC5, 0x316AC5, 0x6E6E6E,
    0xE4E4E4, 0xD0D0D0, 0xACACAC, 0xC8C8C8, 0x9A9A9A, 0x202020,
};
constexpr CSkinColors kBlue{
    0xFAFAFA, 0x3C3C3C, 0xFAFAFA, 0x969696, 0x316AC5, 0x316AC5, 0x6E6E6E,
    0xDCE8F5, 0xBBD3FF, 0xA3B7D0, 0xA8C4EC, 0x7D9CC8, 0x10203A,
};
int g_skinType = kSkinGray;
}  // namespace

const CSkinColors& GetSkinColors(int skinType) { return skinType == kSkinBlue ? kBlue : kGray; }
const CSkinColors& GetSkinColors() { return GetSkinColors(g_skinType); }
int GetSkinType() { return g_skinType; }

void SetSkinType(int skinType) {
    g_skinType = skinType == kSkinBlue ? kSkinBlue : kSkinGray;
    GetAppProfile().WriteProfileInt("Skin", "SkinType", g_skinType);
    FireNamedSignal("ChangeSkin", g_skinType);
}

void LoadSkinType() { SetSkinType(GetAppProfile().GetProfileInt("Skin", "SkinType", kSkinGray)); }
