#pragma once
// The pages' classes as the module's entry points see them, without the
// windows: the entry points are built without Qt.

#include <string>

#include "platform/com/object.h"

// A class factory of a page of the table; CLASS_E_CLASSNOTAVAILABLE for any
// other CLSID.
HRESULT GetPageClassObject(ModuleCount* module, REFCLSID clsid, REFIID riid, void** object);

// A text of the pack (an effect's name, a page's label) in the user's
// language: the pack's catalogue beside the module is taken on first use.
std::string TranslatePackText(const char* context, const char* text);
