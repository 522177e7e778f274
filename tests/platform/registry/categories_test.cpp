/*
 * Enters classes below a category's key in a temporary registry and checks that listing the
 * category returns the subkeys whose names parse as class ids, in any letter case, and skips the
 * rest.
 */
#include "platform/registry/categories.h"

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "support/temp_registry.h"

namespace {

constexpr CATID kCategory = MakeGuid("{D35026DC-C7E9-4193-B680-7E18FCDDE09B}");
constexpr CLSID kFirst = MakeGuid("{015FCC0F-E4B8-4688-B9F9-BCB2CEC74B6E}");
constexpr CLSID kSecond = MakeGuid("{A20B6792-CF9D-436C-A8A0-512674B135B8}");

TEST(Categories, ClassesAreTheSubkeysThatAreClsids) {
    TempRegistry temp;
    EXPECT_TRUE(EnumCategoryClasses(kCategory).empty());
    EXPECT_EQ(CategoryEntryKeyPath(kCategory, kFirst),
              "CLSID\\{D35026DC-C7E9-4193-B680-7E18FCDDE09B}\\{015FCC0F-E4B8-4688-B9F9-BCB2CEC74B6E}");
    // The second class is entered first, yet the expected list starts with kFirst: 015F... sorts
    // before A20B..., so the result does not follow the order of insertion.
    RegistrySetDword(RegistryRoot::ClassesRoot, CategoryEntryKeyPath(kCategory, kSecond), "", 0);
    // Lower-case names are the same class.
    RegistrySetDword(RegistryRoot::ClassesRoot, CategoryKeyPath(kCategory) + "\\{015fcc0f-e4b8-4688-b9f9-bcb2cec74b6e}",
                     "", 2);
    RegistryCreateKey(RegistryRoot::ClassesRoot, CategoryKeyPath(kCategory) + "\\not a clsid");
    EXPECT_EQ(EnumCategoryClasses(kCategory), (std::vector<CLSID>{kFirst, kSecond}));
    EXPECT_TRUE(IsClassInCategory(kCategory, kFirst));
    EXPECT_FALSE(IsClassInCategory(kCategory, kCategory));
}

}  // namespace
