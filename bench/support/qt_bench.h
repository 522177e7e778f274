#pragma once
// What the benchmarks of windows share: one QApplication for the process on
// the offscreen platform, and the step of scrolling a list one page and
// painting what then shows into an image.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QSize>

#include <cstdlib>
#include <string>

namespace bench_support {

// The process's application, made on the first call with `name` as its
// program name. QT_QPA_PLATFORM is set to "offscreen" unless the
// environment already names a platform. `beforeCreate`, when given, runs
// once just before the application is made (for set-up Qt needs first).
// Never destroyed: the process ends with it, and Qt's caches go after it.
inline QApplication& OffscreenApplication(const char* name, void (*beforeCreate)() = nullptr) {
    static QApplication* app = [name, beforeCreate] {
        // QApplication keeps argc and argv for its whole life.
        static std::string program = name;
        static int argc = 1;
        static char* argv[] = {program.data(), nullptr};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (beforeCreate) beforeCreate();
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Sizes the view, shows it and lets it lay itself out; the image returned
// has the size of its viewport, to paint the viewport into.
inline QImage ShowForPainting(QAbstractScrollArea& view, QSize size) {
    view.resize(size);
    view.show();
    QApplication::processEvents();
    return QImage(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
}

// One page down (back to the top once past the end) and a repaint of what
// shows into `target`.
inline void ScrollPageAndPaint(QAbstractScrollArea& view, QImage& target) {
    QScrollBar* bar = view.verticalScrollBar();
    int next = bar->value() + bar->pageStep();
    if (next > bar->maximum()) next = 0;
    bar->setValue(next);
    view.viewport()->render(&target);
}

}  // namespace bench_support
