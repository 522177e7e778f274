/*
 * Gives the canvas tests one lazily made application and synchronous mouse and key events: each
 * send returns only after the target's handlers have run, so a test can check the result on its
 * next line.
 */
#pragma once
// The application the canvas tests run in, and the mouse and key events
// they send.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace canvas_events {

inline QApplication& App() {
    // QApplication holds argc by reference and refers to argv for as long as it lives, so these
    // must be static.
    static int argc = 1;
    static char name[] = "canvas_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

inline void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

inline void Key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
}

}  // namespace canvas_events
