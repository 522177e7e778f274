#pragma once
// The interface colours of the two skins, 0 Gray and 1 Blue. Menus,
// toolbar, docking bars and panels read the current table; SetSkinType
// rebuilds it, stores the choice under "Skin" / "SkinType" and fires
// "ChangeSkin".
#include <cstdint>

// Colours as 0xRRGGBB.
struct CSkinColors {
    std::uint32_t menuBackground;
    std::uint32_t menuText;
    std::uint32_t selectedText;
    std::uint32_t disabledText;
    std::uint32_t highlightFill;
    std::uint32_t highlightFrame;
    std::uint32_t menuBorder;
    std::uint32_t menuBarBackground;
    std::uint32_t toolbarBackground;
    std::uint32_t toolbarLine;
    std::uint32_t captionBand;
    std::uint32_t captionLine;
    std::uint32_t titleText;
};

constexpr int kSkinGray = 0;
constexpr int kSkinBlue = 1;

// The table of a skin; any other number gives Gray's.
const CSkinColors& GetSkinColors(int skinType);
// The table of the current skin.
const CSkinColors& GetSkinColors();
int GetSkinType();
// Makes the skin current (values other than 1 mean Gray), writes it to the
// profile and fires "ChangeSkin".
void SetSkinType(int skinType);
// The stored skin ("Skin" / "SkinType", default 0), made current.
void LoadSkinType();
