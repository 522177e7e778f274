#pragma once
// Registration scripts: the text by which an in-process server describes
// the keys it adds to the registry and removes again.
//
//   HKCR
//   {
//       NoRemove CLSID
//       {
//           ForceRemove {67542D72-BE52-437E-89A1-F5800917EF63} = s 'BigBang Class'
//           {
//               InprocServer32 = s '%MODULE%'
//               {
//                   val ThreadingModel = s 'Apartment'
//               }
//           }
//       }
//   }
//
// Roots are HKCR / HKEY_CLASSES_ROOT and HKCU / HKEY_CURRENT_USER. A key is
// a bare word or a 'quoted' name ('' stands for one quote), with an optional
// default value "= s 'text'" or "= d 'number'" (decimal or 0x hex) and an
// optional block of subkeys and "val Name = ..." named values. Modifiers
// before a key: NoRemove (unregistering leaves the key itself), ForceRemove
// (registering first deletes the key's old subtree; unregistering deletes
// the whole subtree), Delete (registering deletes the key). Unregistering
// removes the named values a script sets and every key left without
// subkeys, except NoRemove keys. %NAME% is replaced by the replacement
// given for NAME (names compare ignoring case); %% is one percent sign; an
// unknown name is an error.
//
// The whole script is read before anything changes, and its changes are
// applied as one registry edit: a script with an error changes nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/guid.h"
#include "platform/registry/registry_tree.h"

using RegistryReplacements = std::vector<std::pair<std::string, std::string>>;

// Runs the script against the registry file (registry.h). A syntax error
// gives DISP_E_EXCEPTION and, in `error`, the line and what is wrong.
HRESULT RunRegistryScript(std::string_view script, const RegistryReplacements& replacements, bool registering,
                          std::string* error = nullptr);
// The same against a tree in memory.
HRESULT ApplyRegistryScript(RegistryTree& tree, std::string_view script, const RegistryReplacements& replacements,
                            bool registering, std::string* error = nullptr);

// What an in-process server registers for one of its classes.
struct ServerClassRegistration {
    std::string_view progIdPrefix;  // the server's part of the ProgIDs
    std::string_view name;          // the class name
    CLSID clsid;
    GUID typeLibrary;
    // The category the class is listed in with `kind` as the entry's
    // DWORD; none for a class that is only registered.
    std::optional<CATID> category;
    std::int32_t kind = 0;
};
// The class's script: the ProgIDs "<prefix>.<name>.1" and "<prefix>.<name>"
// (with CurVer), the class key "<name> Class" with both ProgIDs,
// Programmable, InprocServer32 = %MODULE% (apartment threaded), AppID =
// %APPID% and the type library, and the category entry when there is one.
std::string ServerClassRegistrationScript(const ServerClassRegistration& info);
