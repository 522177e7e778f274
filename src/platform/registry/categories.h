#pragma once
// Component categories: a category is the key HKCR\CLSID\{category id}, and
// each class in it is a subkey named by the class's CLSID in registry form.
// The subkey's values are the category's business (an effect's kind, a
// wizard's name and priority).

#include <string>
#include <vector>

#include "platform/com/guid.h"

// "CLSID\{category}".
std::string CategoryKeyPath(REFCATID category);
// "CLSID\{category}\{clsid}".
std::string CategoryEntryKeyPath(REFCATID category, REFCLSID clsid);
// The classes of the category in the order of their subkeys; subkeys whose
// names are not CLSIDs are left out. Empty when the category is absent.
std::vector<CLSID> EnumCategoryClasses(REFCATID category);
// Whether the class has an entry in the category. Callers that create a
// class named by a file or by another program check this first, so that
// only classes registered for the purpose are ever loaded.
bool IsClassInCategory(REFCATID category, REFCLSID clsid);
