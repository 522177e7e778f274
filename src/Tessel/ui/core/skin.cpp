/*
 * Keeps the program's current skin as one colour table and one type number, both global to the
 * process. A table is copied from one of two constant columns, and its system colour markers are
 * then replaced through the installed host or by fixed fallbacks. The host should be installed
 * before a skin is applied, since colours are resolved at that moment and not when they are read.
 */
#include "Tessel/ui/core/skin.h"

#include "Tessel/core/signals/stand_ins.h"
#include "Tessel/model/document/progress.h"
#include "platform/profile.h"

namespace {
// Markers of the system colours in the table; real colours never reach
// these values (they have no byte above 0xFF).
constexpr std::uint32_t kSysWindowText = 0x1000000;
constexpr std::uint32_t kSysButtonHighlight = 0x1000001;

// Each inclusion of the table file expands to one column. The struct's fields come from the same
// file, so values and fields stay in the same order.
constexpr CSkinColors kGrayTable{
#define TESSEL_SKIN_ENTRY(name, gray, blue) gray,
#include "Tessel/ui/core/skin_table.inc"
#undef TESSEL_SKIN_ENTRY
};
constexpr CSkinColors kBlueTable{
#define TESSEL_SKIN_ENTRY(name, gray, blue) blue,
#include "Tessel/ui/core/skin_table.inc"
#undef TESSEL_SKIN_ENTRY
};

ISkinHost* g_host = nullptr;
[[maybe_unused]] const bool g_hostRegistered =
    RegisterInstallable("SetSkinHost", [] { return g_host == nullptr; });
int g_skinType = -1;

// Any value but the window text marker resolves to the highlight colour, so only entries holding a
// marker in both columns may be passed.
std::uint32_t SystemColorOf(std::uint32_t marker) {
    SystemColor which = marker == kSysWindowText ? SystemColor::WindowText : SystemColor::ButtonHighlight;
    if (g_host) return g_host->GetSystemColor(which) & 0xFFFFFF;
    return which == SystemColor::WindowText ? 0x000000 : 0xFFFFFF;
}
// Before any skin is applied the table is Gray's with the fallback system
// colours.
CSkinColors g_colors = MakeSkinColors(kSkinGray);
}  // namespace

void SetSkinHost(ISkinHost* host) { g_host = host; }

CSkinColors MakeSkinColors(int skinType) {
    CSkinColors colors = skinType >= kSkinBlue ? kBlueTable : kGrayTable;
    for (std::uint32_t* entry : {&colors.SkinThumbnailColor2, &colors.SkinThumbnailColor3, &colors.SkinThumbnailColor4,
                                 &colors.SkinDockBarColor5})
        *entry = SystemColorOf(*entry);
    return colors;
}

// The reference stays valid across skin changes, but the colours behind it change.
const CSkinColors& GetSkinColors() { return g_colors; }

int GetSkinType() { return g_skinType; }

// The table is replaced before the signal fires, so listeners already read the new colours, while
// GetSkinType still gives the old type until the last line. Without a main window the choice is
// not written to the profile.
void SetSkinType(int skinType) {
    if (skinType == g_skinType || skinType < 0) return;
    g_colors = MakeSkinColors(skinType);
    if (g_host && g_host->HasMainWindow()) {
        FireNamedSignal("ChangeSkin", skinType);
        g_host->SetWorkAreaColor(g_colors.SkinWorkArea);
        GetAppProfile().WriteProfileInt("Skin", "SkinType", skinType);
    }
    g_skinType = skinType;
}

void LoadSkinType() { SetSkinType(GetAppProfile().GetProfileInt("Skin", "SkinType", kSkinGray)); }

void ResetSkinType() {
    g_skinType = -1;
    g_colors = MakeSkinColors(kSkinGray);
}
