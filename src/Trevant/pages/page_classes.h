#pragma once
// The pages' classes as the module's entry points see them, without the
// windows: the entry points are built without Qt.

#include <string>

#include "platform/com/object.h"

// The class factories of both pages; CLASS_E_CLASSNOTAVAILABLE otherwise.
HRESULT GetPathPageClassObject(ModuleCount* module, REFCLSID clsid, REFIID riid, void** object);
// Registers or unregisters both page classes with their ProgIDs.
HRESULT RegisterPathPages(const std::string& modulePath, bool registering);

// A text of the path effects (an effect's name, a page's label) in the
// user's language: the library's catalogue beside the module is taken on
// first use.
std::string TranslatePathText(const char* context, const char* text);
