#pragma once
// The windows that effect configuration and the element-file commands open:
// the plug-in settings sheet, the file dialog and the main window they sit
// over. The model never includes a window: the application installs an
// implementation over its own, tests install one that edits the working
// set. Without one, no sheet or dialog opens (as if cancelled).

#include <string>
#include <vector>

#include "platform/com/unknown.h"

struct ITSL_Parameters;

// x or y of a sheet: centred over the parent window.
inline constexpr int kSheetCentred = int(0x80000000u);

class IEffectWindows {
public:
    virtual ~IEffectWindows() = default;

    // The main window's native handle; null when there is none.
    virtual void* GetMainWindow() = 0;
    // Shows the tabbed settings sheet modally over the parent at x, y
    // (kSheetCentred: centred), one tab per page class in order, every page
    // editing the set, opening on startPage (page 0 when it lies beyond the
    // last page). True when the user confirmed it with OK.
    virtual bool ShowPropertySheet(void* parent, int x, int y, const std::string& title, ITSL_Parameters* edited,
                                   const std::vector<CLSID>& pages, int startPage) = 0;
    // The program's file dialog in save mode: filter "Name (*.ext)|*.ext||",
    // the extension as default, the initial file name. True with the chosen
    // path when the user confirmed it.
    virtual bool AskSaveFileName(const std::string& title, const std::string& filter,
                                 const std::string& defaultExtension, const std::string& initialName,
                                 std::string& path) = 0;
    // The wait cursor, shown between the two calls.
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}
};

// No windows: no main window, every sheet and dialog is cancelled.
class CNoEffectWindows : public IEffectWindows {
public:
    void* GetMainWindow() override { return nullptr; }
    bool ShowPropertySheet(void*, int, int, const std::string&, ITSL_Parameters*, const std::vector<CLSID>&,
                           int) override {
        return false;
    }
    bool AskSaveFileName(const std::string&, const std::string&, const std::string&, const std::string&,
                         std::string&) override {
        return false;
    }
};

// Installs the windows (null: the behaviour without windows).
// Process-wide: the effect settings and element file commands lie below the
// windows and are run from menus and bars that do not hold the main frame;
// the main frame installs itself while it exists.
void SetEffectWindows(IEffectWindows* windows);
IEffectWindows& GetEffectWindows();

// Shows the wait cursor for its lifetime.
class CWaitCursorScope {
public:
    CWaitCursorScope() { GetEffectWindows().BeginWaitCursor(); }
    ~CWaitCursorScope() { GetEffectWindows().EndWaitCursor(); }
    CWaitCursorScope(const CWaitCursorScope&) = delete;
    CWaitCursorScope& operator=(const CWaitCursorScope&) = delete;
};
