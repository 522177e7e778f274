#pragma once
// The entry points an in-process server library exports, by these names.
// The runtime loads the library with dlopen and finds them with dlsym.

#include "platform/com/unknown.h"

extern "C" {
// The class object of `clsid`; CLASS_E_CLASSNOTAVAILABLE for a class the
// library does not serve.
HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object);
// S_OK when no object or lock of the library is alive, else S_FALSE.
HRESULT DllCanUnloadNow();
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
}

using DllGetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);
using DllCanUnloadNowFunction = HRESULT (*)();
using DllRegisterServerFunction = HRESULT (*)();
