#pragma once
// The application's first look at every event, before its receiver: the
// balloon tip hides itself on clicks, keys and deactivation, then the code
// hint hides and the member list cancels on clicks. Windows that
// need the same look join here rather than filter the application
// themselves.

// Installs the filter on the application once; later calls do nothing.
// Process-wide by nature: it filters the application object itself.
void InstallAppEventFilter();
