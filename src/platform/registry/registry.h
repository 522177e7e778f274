#pragma once
// The registry of this user: class registrations (HKEY_CLASSES_ROOT) and
// user settings (HKEY_CURRENT_USER), kept in one file.
//
// The file is "registry.reg" in GetUserConfigDirectory(); the environment
// variable TESSEL_REGISTRY_FILE or SetRegistryFile() puts it elsewhere
// (tests, the build tree). Every change is made under an exclusive lock on
// "<file>.lock", on the file's current contents, and written to a new file
// that then replaces the old one, so that other processes see either the
// whole change or none of it and a crash never leaves a half-written file.
// Reads see changes that other processes made since the last read.
//
// Functions that change the registry return S_OK, E_INVALIDARG for a
// malformed key path, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) for a key or
// value that does not exist, and REGDB_E_WRITEREGDB or REGDB_E_READREGDB
// when the file cannot be written or is damaged. A damaged file is never
// overwritten.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry_tree.h"

std::filesystem::path GetRegistryFile();
// An empty path returns to the default location.
void SetRegistryFile(const std::filesystem::path& file);

// The arguments of a build-time writer: "[--registry FILE] PATH...". The
// registry file is set when given; the paths come back. An unknown option
// gives no paths.
std::vector<std::string> ReadWriterArguments(int argc, char** argv);

// The named value ("" is the default value).
std::optional<RegistryData> RegistryGetValue(RegistryRoot root, std::string_view key, std::string_view name);
std::optional<std::string> RegistryGetString(RegistryRoot root, std::string_view key, std::string_view name);
std::optional<DWORD> RegistryGetDword(RegistryRoot root, std::string_view key, std::string_view name);
bool RegistryKeyExists(RegistryRoot root, std::string_view key);
// Names of the key's subkeys, in ascending order ignoring case.
HRESULT RegistryEnumSubkeys(RegistryRoot root, std::string_view key, std::vector<std::string>* names);
HRESULT RegistryEnumValues(RegistryRoot root, std::string_view key, std::vector<RegistryValue>* values);

HRESULT RegistryCreateKey(RegistryRoot root, std::string_view key);
// Creates the key when needed.
HRESULT RegistrySetString(RegistryRoot root, std::string_view key, std::string_view name, std::string_view value);
HRESULT RegistrySetDword(RegistryRoot root, std::string_view key, std::string_view name, DWORD value);
HRESULT RegistryDeleteValue(RegistryRoot root, std::string_view key, std::string_view name);
// Removes a key that has no subkeys (E_ACCESSDENIED otherwise).
HRESULT RegistryDeleteKey(RegistryRoot root, std::string_view key);
// Removes a key with everything below it.
HRESULT RegistryDeleteTree(RegistryRoot root, std::string_view key);

// Applies several changes as one: `edit` works on the current contents and
// the result is written only when it returns a success code.
HRESULT RegistryEdit(const std::function<HRESULT(RegistryTree&)>& edit);
// Reads under the registry's lock; `read` sees the current contents.
HRESULT RegistryRead(const std::function<void(const RegistryTree&)>& read);

// A number that changes whenever the contents this process reads may have
// changed: at every change this process makes, when the file is set
// elsewhere, and when a read finds that the file changed (another process
// wrote it) and loads it again. Reading it touches no file, so that what
// is worked out from the contents can be kept in memory until it changes;
// called inside RegistryRead's `read`, it belongs to the contents read.
std::uint64_t RegistryGeneration();
