/*
 * Shows hints until a key in the profile says to stop. Each tip function first asks TipWanted,
 * then shows its tip, then writes its key: the balloon tips write 0 at once and so appear a single
 * time, while the message box lets its check box decide.
 */
#include "Tessel/ui/prompts/one_time_tips.h"

#include <QWidget>

#include "Tessel/ui/core/app_options.h"
#include "Tessel/ui/prompts/balloon_tip_wnd.h"
#include "Tessel/ui/prompts/dlg_check_message_box.h"
#include "platform/profile.h"
#include "platform/string_table.h"

namespace {

constexpr const char* kSection = "Tips";

// A tip shows while the option is on and its key is not 0.
bool TipWanted(const char* key) {
    // A key not yet written reads as 1, so a new profile shows the tips.
    return GetAppOptions().showContextTips && GetAppProfile().GetProfileInt(kSection, key, 1) != 0;
}

}  // namespace

void ShowGroupBeforeEffectTip() {
    constexpr const char* kKey = "Group Before Add Effect";
    if (!TipWanted(kKey)) return;
    int checked = 0;
    MessageBoxWithCheckId(332, 333, checked, kMbIconInformation);
    // Closing the box without OK leaves checked at 0, so 1 is written and the tip comes again.
    GetAppProfile().WriteProfileInt(kSection, kKey, checked ? 0 : 1);
}

void ShowColorPickerTip(int x, int y) {
    constexpr const char* kKey = "Color Button";
    if (!TipWanted(kKey)) return;
    CBalloonTipWnd::GetInstance()->ShowTip(x, y, 347, 348);
    GetAppProfile().WriteProfileInt(kSection, kKey, 0);
}

void ShowDrawToolTip(QWidget* designWindow, QPoint point, bool pen) {
    // One key serves both tools, so the first one used takes up the tip for the other as well.
    constexpr const char* kKey = "Pen";
    if (!TipWanted(kKey)) return;
    const std::string tool = LoadStringId(pen ? 406 : 421);
    const std::string text = FormatText(LoadStringText(317), tool);
    const std::string title = FormatText(LoadStringText(318), tool);
    const QPoint screen = designWindow ? designWindow->mapToGlobal(point) : point;
    CBalloonTipWnd::GetInstance()->ShowText(screen.x() + 5, screen.y() - 5, text, title);
    GetAppProfile().WriteProfileInt(kSection, kKey, 0);
}
