#pragma once
// The stage editor's cursors as Qt cursors: each cursor of the cursor
// library (opened by full path beside the program) becomes a QCursor once,
// kept for the rest of the run. The handles handed to the stage editor are
// QCursor pointers, as the design window shows them.
#include <QCursor>

#include <map>
#include <memory>
#include <string>

#include "Tessel/editor/stage_window.h"

class CCursorLoader;

class CQtCursorLibrary : public ICursorLibrary {
public:
    // An empty path: the library beside the program.
    explicit CQtCursorLibrary(const std::string& path = {});
    ~CQtCursorLibrary() override;
    // Null when the library is missing or lacks the id.
    CCursorHandle LoadCursor(int id) override;

    // The program's library, made on first use and kept.
    static CQtCursorLibrary& Program();

private:
    std::unique_ptr<CCursorLoader> m_loader;
    std::map<int, std::unique_ptr<QCursor>> m_cursors;
};
