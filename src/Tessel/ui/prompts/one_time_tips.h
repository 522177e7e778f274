#pragma once
// Tips the program shows once: each appears while the "Show Context
// Sensitive Tips" option is on and until the user has seen it (or asked not
// to see it again); the profile section "Tips" remembers which.
#include <QPoint>

class QWidget;

// Before an effect goes onto several selected elements.
void ShowGroupBeforeEffectTip();
// Beside the colour-picking control; (x, y) is a screen point.
void ShowColorPickerTip(int x, int y);
// After the first click of the pen or curve tool; the point is in the
// design window's client coordinates.
void ShowDrawToolTip(QWidget* designWindow, QPoint point, bool pen);
