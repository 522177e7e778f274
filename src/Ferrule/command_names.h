#pragma once
// The command-name library's one entry point. The program opens the library
// at run time and looks this function up by name.

#include <cstdint>

extern "C" {
// The display name (UTF-8) stored under identifier `id`: a command type
// number, or 1 for the general name of commands without a name of their own.
// Null when the table has no string under `id`.
__attribute__((visibility("default"))) const char* FerruleLoadString(int32_t id);
}
