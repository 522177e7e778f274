#pragma once
// What an in-process server library serves. The library compiles in
// tessel::inproc_server_entry, which exports the four entry points of
// platform/com/inproc_server.h over these two functions, holds the
// library's count of live objects and locks, and finds the library's own
// path for registration; the library defines the two functions.

#include <string>

#include "platform/com/object.h"

namespace inproc_server {

// The class object of `clsid`, whose objects and locks count on `module`;
// CLASS_E_CLASSNOTAVAILABLE for a class the library does not serve.
HRESULT GetClassObject(ModuleCount* module, REFCLSID clsid, REFIID riid, void** object);

// Registers (or unregisters) the library's classes for the library at
// modulePath.
HRESULT Register(const std::string& modulePath, bool registering);

}  // namespace inproc_server
