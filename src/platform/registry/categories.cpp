/*
 * Builds HKCR key paths for categories and their classes, and answers membership questions by
 * listing or probing those keys afresh on each call.
 */
#include "platform/registry/categories.h"

#include "platform/registry/registry.h"

std::string CategoryKeyPath(REFCATID category) { return "CLSID\\" + GuidToString(category); }

std::string CategoryEntryKeyPath(REFCATID category, REFCLSID clsid) {
    return CategoryKeyPath(category) + "\\" + GuidToString(clsid);
}

std::vector<CLSID> EnumCategoryClasses(REFCATID category) {
    std::vector<std::string> names;
    std::vector<CLSID> classes;
    // An unreadable registry gives the same empty list as an absent category.
    if (FAILED(RegistryEnumSubkeys(RegistryRoot::ClassesRoot, CategoryKeyPath(category), &names))) return classes;
    for (const std::string& name : names)
        if (auto clsid = GuidFromString(name)) classes.push_back(*clsid);
    return classes;
}

bool IsClassInCategory(REFCATID category, REFCLSID clsid) {
    return RegistryKeyExists(RegistryRoot::ClassesRoot, CategoryEntryKeyPath(category, clsid));
}
