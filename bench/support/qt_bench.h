#pragma once
// What the benchmarks of windows share: one QApplication for the process on
// the offscreen platform, and the step of scrolling a list one page and
// painting what then shows into an image.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QSize>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/removed_at_exit.h"

namespace bench_support {

// The process's application, made on the first call with `name` as its
// program name. QT_QPA_PLATFORM is set to "offscreen" unless the
// environment already names a platform. Without XDG_RUNTIME_DIR, Qt would
// make a runtime folder of its own in the temporary folder and leave it
// there: the process gets a private one, removed at exit. `beforeCreate`,
// when given, runs once just before the application is made (for set-up Qt
// needs first).
// Never destroyed: the process ends with it, and Qt's caches go after it.
inline QApplication& OffscreenApplication(const char* name, void (*beforeCreate)() = nullptr) {
    static QApplication* app = [name, beforeCreate] {
        // QApplication keeps argc and argv for its whole life.
        static std::string program = name;
        static int argc = 1;
        static char* argv[] = {program.data(), nullptr};
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (!std::getenv("XDG_RUNTIME_DIR")) {
            namespace fs = std::filesystem;
            const fs::path runtime =
                RemovedAtExit(fs::temp_directory_path() / ("bench-runtime-" + std::to_string(::getpid())));
            std::error_code error;
            fs::create_directories(runtime, error);
            fs::permissions(runtime, fs::perms::owner_all, error);
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        }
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
