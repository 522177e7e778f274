#pragma once
// The interface colours of the two skins, 0 Gray and 1 Blue. Panels, bars,
// menus, tab controls, the timeline and skinned pages read the current
// table whenever they paint; SetSkinType fills it for a skin, stores the
// choice under "Skin" / "SkinType" and fires "ChangeSkin". No Qt here: the
// program installs a host that reads system colours and knows its main
// window.
#include <cstdint>

// Colours as 0xRRGGBB; "bitmap" entries are picture resource ids.
struct CSkinColors {
#define TESSEL_SKIN_ENTRY(name, gray, blue) std::uint32_t name;
#include "Tessel/ui/core/skin_table.inc"
#undef TESSEL_SKIN_ENTRY
};

constexpr int kSkinGray = 0;
constexpr int kSkinBlue = 1;

// System colours the skins borrow.
enum class SystemColor { WindowText, ButtonHighlight };

// What SetSkinType needs of the program's windows.
class ISkinHost {
public:
    virtual ~ISkinHost() = default;
    // The system colour at this moment, 0xRRGGBB.
    virtual std::uint32_t GetSystemColor(SystemColor color) = 0;
    // True once the application has its main window.
    virtual bool HasMainWindow() = 0;
    // The colour of the work area around the stage.
    virtual void SetWorkAreaColor(std::uint32_t color) = 0;
};
// Installs the host (null: none; system colours are then black text and a
// white highlight, and there is no main window). Process-wide: the skin is
// one for the whole program, kept here without Qt, and every window reads
// it; there is no window to hand the host to.
void SetSkinHost(ISkinHost* host);

// The table of a skin type: 1 and above Blue, else Gray; system colours as
// they are now.
CSkinColors MakeSkinColors(int skinType);
// The current table (Gray's before the first SetSkinType).
const CSkinColors& GetSkinColors();
// The current type; -1 before the first SetSkinType.
int GetSkinType();
// Makes the skin current: the same type again changes nothing; a negative
// type changes nothing; a type above 1 applies Blue but is kept as given.
// With a main window it fires "ChangeSkin" (the type as argument), gives
// the stage its work-area colour and writes the type to the profile.
void SetSkinType(int skinType);
// The stored skin ("Skin" / "SkinType", default 0), applied.
void LoadSkinType();
// Forgets the current type (-1) and the table; for tests.
void ResetSkinType();
