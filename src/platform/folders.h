#pragma once
// Per-user folders of the program.
//
// What the program writes beside itself on other systems (error log, caches,
// user templates, text styles, settings) goes to per-user XDG folders here;
// the program's own resources stay read-only. Each folder is created on first
// use. The environment variables TESSEL_CONFIG_HOME, TESSEL_DATA_HOME,
// TESSEL_CACHE_HOME and TESSEL_TEMP_HOME redirect them (tests use this).

#include <filesystem>

// Settings: $XDG_CONFIG_HOME/Kalimbrex (~/.config/Kalimbrex).
std::filesystem::path GetUserConfigDirectory();
// Error log, user templates, styles: $XDG_DATA_HOME/tavisto.
std::filesystem::path GetUserDataDirectory();
// Caches: $XDG_CACHE_HOME/tavisto.
std::filesystem::path GetUserCacheDirectory();
// Temporary files: a directory only this user can enter (mode 0700), under
// $XDG_RUNTIME_DIR or the system temporary folder. It is created without
// races: an existing entry is used only when it is a real directory owned by
// this user with no access for others. Throws std::runtime_error when no
// such directory can be had.
std::filesystem::path GetPrivateTempDirectory();
