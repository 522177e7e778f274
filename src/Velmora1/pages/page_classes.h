#pragma once
// The pages' classes as the module's entry points see them, without the
// windows: the entry points are built without Qt.

#include "platform/com/object.h"

// A class factory of a page of the table; CLASS_E_CLASSNOTAVAILABLE for any
// other CLSID.
HRESULT GetPageClassObject(ModuleCount* module, REFCLSID clsid, REFIID riid, void** object);
