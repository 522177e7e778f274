#pragma once
// How long operations report progress: the application installs a reporter
// over its status bar; without one, progress is not shown.

class IProgressReporter {
public:
    virtual ~IProgressReporter() = default;
    virtual void BeginProgress() = 0;
    // 0 to 100.
    virtual void SetProgress(int percent) = 0;
    virtual void EndProgress() = 0;
};

// Installs the process-wide reporter (null: none).
// Process-wide: the document's loading reports progress from the model
// layer, with no window at hand; the main frame installs its status bar
// while it exists.
void SetProgressReporter(IProgressReporter* reporter);
IProgressReporter* GetProgressReporter();
// Forward to the installed reporter; nothing without one.
void BeginProgress();
void SetProgress(int percent);
void EndProgress();

// Fires the named notification with the argument, when it is registered.
void FireNamedSignal(const char* name, long argument = 0);
