#include "one_time_tips.h"

// Placeholder bodies; the tips arrive with the balloon window and the
// check message box.
void ShowGroupBeforeEffectTip() {}
void ShowColorPickerTip(int, int) {}
void ShowDrawToolTip(QWidget*, QPoint, bool) {}
