#pragma once
// The application's first look at every event, before its receiver: the
// balloon tip hides itself on clicks, keys and deactivation, then the code
// hint hides and the member list cancels on clicks. Windows that
// need the same look join here rather than filter the application
// themselves.

#include <functional>

// Installs the filter on the application once; later calls do nothing.
// `dialogHelp`, when not empty, is called for an F1 that no control of a dialog
// took (the main window's own F1 does not reach its dialogs), with the
// keyboard focus still in the dialog.
// Process-wide: Qt's application-wide event filter, the place for a first
// look at every event; the application host calls it at start-up.
void InstallAppEventFilter(std::function<void()> dialogHelp);
