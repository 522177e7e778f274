#pragma once
// Creation limited to the classes of one component category.
//
// A CLSID that comes from a document, a settings file or another program is
// created only when the registry lists it in the category that the caller
// expects (an effect in the effect category, for instance); any other class
// is refused as not registered, the same answer an uninstalled class gets,
// and no library is loaded for it.

#include "platform/com/unknown.h"

// CoCreateInstance(clsid, no outer object, CLSCTX_ALL, riid) when `clsid`
// has an entry in `category`; REGDB_E_CLASSNOTREG otherwise.
HRESULT CreateInstanceInCategory(REFCATID category, REFCLSID clsid, REFIID riid, void** object);
