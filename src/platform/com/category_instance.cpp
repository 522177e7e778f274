/*
 * Looks the class up in the category before creating it; a refused class leaves null in *object
 * and never reaches CoCreateInstance.
 */
#include "platform/com/category_instance.h"

#include "platform/com/runtime.h"
#include "platform/registry/categories.h"

HRESULT CreateInstanceInCategory(REFCATID category, REFCLSID clsid, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsClassInCategory(category, clsid)) return REGDB_E_CLASSNOTREG;
    return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, riid, object);
}
