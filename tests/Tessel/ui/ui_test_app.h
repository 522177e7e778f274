#pragma once
// The application of the ui tests, made by whichever test of the executable
// needs it first. Left alive at exit: input devices that key tests create go
// after it.
#include <QApplication>

inline void EnsureTestApp() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}
