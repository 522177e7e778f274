/*
 * Tests the registry tree in memory, without a file: finding and creating keys by path, the limits
 * on paths, and the text form. Serialize and Parse are checked against each other in a round trip,
 * and Parse alone against a table of broken texts with the exact message for each.
 */
#include "platform/registry/registry_tree.h"

#include <gtest/gtest.h>

namespace {

TEST(RegistryTree, KeysAndValuesIgnoreCaseAndKeepTheirOwn) {
    RegistryTree tree;
    RegistryKey* key = tree.Create(RegistryRoot::ClassesRoot, "CLSID\\{ABC}\\InprocServer32");
    ASSERT_NE(key, nullptr);
    key->SetValue("", std::string("/lib/a.so"));
    key->SetValue("ThreadingModel", std::string("Apartment"));
    // Comparing pointers shows that another spelling reaches the same key, not an equal one.
    EXPECT_EQ(tree.Find(RegistryRoot::ClassesRoot, "clsid\\{abc}\\INPROCSERVER32"), key);
    EXPECT_EQ(tree.Find(RegistryRoot::CurrentUser, "CLSID"), nullptr);
    ASSERT_NE(key->FindValue("threadingmodel"), nullptr);
    EXPECT_EQ(key->FindValue("threadingmodel")->name, "ThreadingModel");
    // The lower-case path joins the existing CLSID key, which keeps the spelling it was created
    // with and now has two subkeys, {ABC} and {DEF}.
    tree.Create(RegistryRoot::ClassesRoot, "clsid\\{DEF}");
    const RegistryKey* clsid = tree.Find(RegistryRoot::ClassesRoot, "CLSID");
    ASSERT_EQ(clsid->Subkeys().size(), 2u);
    EXPECT_EQ(clsid->Name(), "CLSID");
    EXPECT_TRUE(tree.RemoveTree(RegistryRoot::ClassesRoot, "CLSID\\{abc}"));
    EXPECT_EQ(tree.Find(RegistryRoot::ClassesRoot, "CLSID\\{ABC}\\InprocServer32"), nullptr);
    EXPECT_FALSE(tree.RemoveTree(RegistryRoot::ClassesRoot, ""));
}

TEST(RegistryTree, MalformedPathsAreRefused) {
    RegistryTree tree;
    // Each of these paths has an empty name in it: between two backslashes, or before or after
    // one. An empty path as a whole is different and means the root.
    const char* bad[] = {"\\", "a\\\\b", "a\\", "\\a"};
    for (const char* path : bad) {
        EXPECT_EQ(tree.Create(RegistryRoot::ClassesRoot, path), nullptr) << path;
        EXPECT_EQ(tree.Find(RegistryRoot::ClassesRoot, path), nullptr) << path;
    }
    EXPECT_EQ(tree.Create(RegistryRoot::ClassesRoot, std::string(256, 'k')), nullptr);
    std::string deep = "k";
    // The path starts with one name and gains kRegistryMaxDepth more, so it is one level deeper
    // than allowed.
    for (std::size_t i = 0; i < kRegistryMaxDepth; ++i) deep += "\\k";
    EXPECT_EQ(tree.Create(RegistryRoot::ClassesRoot, deep), nullptr);
}

TEST(RegistryTree, FileFormRoundTripsEveryKindOfText) {
    RegistryTree tree;
    RegistryKey* key = tree.Create(RegistryRoot::ClassesRoot, "Odd \"key\"\\tab\there");
    // Covers what a quoted one-line form has to escape or pass through: a line break, a backslash,
    // a quote, a control byte and UTF-8 bytes beyond ASCII.
    key->SetValue("", std::string("line\nbreak \\ quote\" \x01 \xe8\xae\xbe"));
    key->SetValue("Kind", DWORD{4294967295u});
    // A key without values or subkeys has to be written too, or it would be lost on the next load.
    tree.Create(RegistryRoot::CurrentUser, "Software\\Empty");
    tree.Root(RegistryRoot::CurrentUser).SetValue("", DWORD{7});
    std::string text = tree.Serialize();
    std::string error;
    auto back = RegistryTree::Parse(text, &error);
    ASSERT_TRUE(back) << error;
    // Equal texts also cover the value set on the CurrentUser root, which is not looked up
    // separately below.
    EXPECT_EQ(back->Serialize(), text);
    const RegistryKey* k = back->Find(RegistryRoot::ClassesRoot, "Odd \"key\"\\tab\there");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(std::get<std::string>(k->FindValue("")->data), "line\nbreak \\ quote\" \x01 \xe8\xae\xbe");
    EXPECT_EQ(std::get<DWORD>(k->FindValue("kind")->data), 4294967295u);
    EXPECT_NE(back->Find(RegistryRoot::CurrentUser, "Software\\Empty"), nullptr);
}

TEST(RegistryTree, DamagedFilesSayWhere) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "line 0: not a registry file"},
        {"TavistoRegistry 2\n", "line 1: not a registry file"},
        {"TavistoRegistry 1\nvalue \"\" s \"x\"\n", "line 2: value outside a key"},
        {"TavistoRegistry 1\nkey HKLM \"a\"\n", "line 2: unknown root"},
        {"TavistoRegistry 1\nkey HKCR \"a\n", "line 2: bad key name"},
        {"TavistoRegistry 1\nkey HKCR \"\"\n", "line 2: bad key name"},
        {"TavistoRegistry 1\nkey HKCR \"a\\\\b\"\n", "line 2: bad key name"},
        {"TavistoRegistry 1\nkey HKCR \"a\"\nvalue \"v\" d 4294967296\n", "line 3: bad DWORD value"},
        {"TavistoRegistry 1\nkey HKCR \"a\"\nvalue \"v\" d -1\n", "line 3: bad DWORD value"},
        {"TavistoRegistry 1\nkey HKCR \"a\"\nvalue \"v\" s \"\\q\"\n", "line 3: bad string value"},
        {"TavistoRegistry 1\nkey HKCR \"a\"\nvalue \"v\" s \"\\x4\"\n", "line 3: bad string value"},
        {"TavistoRegistry 1\nkey HKCR \"a\"\nvalue \"v\" b \"00\"\n", "line 3: unknown value type"},
        {"TavistoRegistry 1\nkey HKCR \"a\"\nvalue \"v\" d 1 2\n", "line 3: text after the value"},
        {"TavistoRegistry 1\nnonsense\n", "line 2: expected key or value"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(RegistryTree::Parse(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // Windows line ends and blank lines are accepted.
    EXPECT_TRUE(RegistryTree::Parse("TavistoRegistry 1\r\n\r\nkey HKCR \"a\"\r\n"));
}

}  // namespace
