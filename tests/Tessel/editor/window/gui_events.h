#pragma once
// The application and the events of the canvas tests offscreen.
#include <QApplication>
#include <QMouseEvent>

namespace gui_test {

// The process's application, made on the first call.
inline QApplication& App() {
    static int argc = 1;
    static char name[] = "tessel_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

inline void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

}  // namespace gui_test
