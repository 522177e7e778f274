#pragma once
// The registry's contents in memory, and the text file that keeps them.
//
// Two roots, HKEY_CLASSES_ROOT and HKEY_CURRENT_USER, hold trees of keys.
// A key has subkeys and values; the value named "" is the key's default
// value. Values are strings (UTF-8) or 32-bit DWORDs. Key and value names
// compare without regard to ASCII case and keep the case they were created
// with. A key path names keys from a root, separated by backslashes
// ("CLSID\{...}\InprocServer32"); the empty path is the root itself.
//
// File form, one item per line:
//   TavistoRegistry 1
//   key HKCR "CLSID" "{...}"          a key and its full path
//   value "" s "BigBang Class"        a value of the key above
//   value "Kind" d 4
// Strings are in double quotes with \\, \", \n, \r, \t and \xHH escapes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/com/hresult.h"

enum class RegistryRoot { ClassesRoot, CurrentUser };

using RegistryData = std::variant<std::string, DWORD>;

struct RegistryValue {
    std::string name;
    RegistryData data;
};

// Longest key or value name, and deepest key path, that the registry takes.
inline constexpr std::size_t kRegistryMaxNameLength = 255;
inline constexpr std::size_t kRegistryMaxDepth = 512;

class RegistryKey {
public:
    explicit RegistryKey(std::string name) : name_(std::move(name)) {}
    // Copies are deep.
    RegistryKey(const RegistryKey& other);
    RegistryKey& operator=(const RegistryKey& other);
    RegistryKey(RegistryKey&&) noexcept = default;
    RegistryKey& operator=(RegistryKey&&) noexcept = default;

    const std::string& Name() const { return name_; }
    RegistryKey* FindSubkey(std::string_view name) const;
    // The existing subkey or a new one.
    RegistryKey& CreateSubkey(std::string_view name);
    // Removes the subkey with everything below it; false when absent.
    bool RemoveSubkey(std::string_view name);
    // Subkeys in ascending order of their names, ignoring case.
    const std::vector<std::unique_ptr<RegistryKey>>& Subkeys() const { return subkeys_; }

    const RegistryValue* FindValue(std::string_view name) const;
    void SetValue(std::string_view name, RegistryData data);
    bool RemoveValue(std::string_view name);
    // Values in ascending order of their names, ignoring case.
    const std::vector<RegistryValue>& Values() const { return values_; }

private:
    std::string name_;
    std::vector<std::unique_ptr<RegistryKey>> subkeys_;
    std::vector<RegistryValue> values_;
};

// Splits a key path at backslashes; nullopt when a part is empty, too long
// or the path is too deep.
std::optional<std::vector<std::string_view>> SplitRegistryPath(std::string_view path);
// ASCII case-insensitive comparison of names.
int CompareRegistryNames(std::string_view a, std::string_view b);

class RegistryTree {
public:
    RegistryTree();

    RegistryKey& Root(RegistryRoot root) { return root == RegistryRoot::ClassesRoot ? classes_ : user_; }
    const RegistryKey& Root(RegistryRoot root) const {
        return root == RegistryRoot::ClassesRoot ? classes_ : user_;
    }

    // nullptr when the key is absent or the path is malformed.
    RegistryKey* Find(RegistryRoot root, std::string_view path);
    const RegistryKey* Find(RegistryRoot root, std::string_view path) const;
    // Creates the key and the keys above it; nullptr for a malformed path.
    RegistryKey* Create(RegistryRoot root, std::string_view path);
    // Removes the key with its subtree; false when absent. The root itself is
    // never removed.
    bool RemoveTree(RegistryRoot root, std::string_view path);

    // The file form.
    std::string Serialize() const;
    // Reads the file form. A damaged file gives nullopt and, in `error`, the
    // line and what is wrong with it.
    static std::optional<RegistryTree> Parse(std::string_view text, std::string* error = nullptr);

private:
    RegistryKey classes_;
    RegistryKey user_;
};
