#pragma once
// How the model writes to the Output pane: the model never touches a window
// itself; the application installs a pane that shows the text, tests install
// one that records it. The pane is written from export worker threads as well
// as from the user-interface thread, so an implementation marshals to its
// window's thread itself.

#include <string>

class IOutputPane {
public:
    virtual ~IOutputPane() = default;
    // Shows the Output bar unless it is visible already; the compile run
    // passes 1.
    virtual void ShowBar(int code) = 0;
    // Deletes all text of the pane.
    virtual void ClearAll() = 0;
    // Appends the text (UTF-8) at the end of the pane.
    virtual void Print(const std::string& text) = 0;
};

// Installs the process-wide pane (null: output is dropped). Safe on any
// thread; the pane must outlive every compile run that writes to it.
// Process-wide: compile and export runs write to it from worker threads
// below the window layer; the main frame installs its output panel while
// it exists.
void SetOutputPane(IOutputPane* pane);
IOutputPane* GetOutputPane();
