/*
 * Exercises the registry functions that work on a file: where the file lies, what a write leaves
 * in it, and which error each refused operation returns. Each test makes a TempRegistry first, so
 * the calls that follow read and write a file in a temporary folder instead of the user's own.
 * Several tests go round the functions and look at the file directly, by parsing it or comparing
 * its bytes. One test forks writers to check that simultaneous edits of the one file are merged.
 */
#include "platform/registry/registry.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_registry.h"
#include "platform/folders.h"

namespace {

// Binary mode keeps the bytes as they are, which the comparison with the damaged file relies on. A
// file that can't be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Registry, FileIsPerUserUnlessRedirected) {
    const char* config = std::getenv("TESSEL_CONFIG_HOME");
    // The text is copied because a later setenv may invalidate the pointer from getenv; afterwards
    // the pointer serves only to tell set from unset.
    std::string saved = config ? config : "";
    TempRegistry temp;
    // An empty path drops the redirection, so that the environment decides. The steps below go up
    // in precedence: the config folder, then TESSEL_REGISTRY_FILE, then a path given to
    // SetRegistryFile.
    SetRegistryFile({});
    setenv("TESSEL_CONFIG_HOME", temp.Folder().c_str(), 1);
    EXPECT_EQ(GetRegistryFile(), GetUserConfigDirectory() / "registry.reg");
    EXPECT_EQ(GetRegistryFile().parent_path().parent_path(), temp.Folder());
    setenv("TESSEL_REGISTRY_FILE", (temp.Folder() / "other.reg").c_str(), 1);
    EXPECT_EQ(GetRegistryFile(), temp.Folder() / "other.reg");
    SetRegistryFile(temp.File());
    EXPECT_EQ(GetRegistryFile(), temp.File());
    unsetenv("TESSEL_REGISTRY_FILE");
    // The environment belongs to the whole process, so later tests would see the temporary folder.
    // A variable that was unset is removed again, not set to empty.
    if (config) setenv("TESSEL_CONFIG_HOME", saved.c_str(), 1); else unsetenv("TESSEL_CONFIG_HOME");
}

TEST(Registry, ValuesPersistInTheFile) {
    TempRegistry temp;
    EXPECT_EQ(GetRegistryFile(), temp.File());
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, "CLSID"));
    ASSERT_EQ(RegistrySetString(RegistryRoot::ClassesRoot, "Tessel.BigBang.1", "", "BigBang Class"), S_OK);
    ASSERT_EQ(RegistrySetDword(RegistryRoot::CurrentUser, "Software\\Tessel", "Loop Effect", 1), S_OK);
    EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, "tessel.bigbang.1", ""), "BigBang Class");
    EXPECT_EQ(RegistryGetDword(RegistryRoot::CurrentUser, "Software\\Tessel", "loop effect"), 1u);
    EXPECT_FALSE(RegistryGetDword(RegistryRoot::ClassesRoot, "Tessel.BigBang.1", ""));  // a string, not a DWORD
    // The file is parsed afresh, so this finds the key only if it has reached the disk.
    auto tree = RegistryTree::Parse(ReadFile(temp.File()));
    ASSERT_TRUE(tree);
    EXPECT_NE(tree->Find(RegistryRoot::CurrentUser, "Software\\Tessel"), nullptr);
    // No temporary file is left beside it.
    int files = 0;
    // The lock file is left out of the count; what remains must be the registry file alone.
    for (auto& entry : std::filesystem::directory_iterator(temp.Folder()))
        files += entry.path().filename() != "registry.reg.lock";
    EXPECT_EQ(files, 1);
}

TEST(Registry, DeletingKeysAndValues) {
    TempRegistry temp;
    RegistryCreateKey(RegistryRoot::ClassesRoot, "CLSID\\{A}\\InprocServer32");
    RegistrySetString(RegistryRoot::ClassesRoot, "CLSID\\{A}", "AppID", "{X}");
    // The key still has the subkey InprocServer32, and RegistryDeleteKey removes only keys without
    // subkeys. RegistryDeleteTree below takes both, but leaves the parent CLSID, which is then
    // empty and can be deleted plainly.
    EXPECT_EQ(RegistryDeleteKey(RegistryRoot::ClassesRoot, "CLSID\\{A}"), E_ACCESSDENIED);
    EXPECT_EQ(RegistryDeleteValue(RegistryRoot::ClassesRoot, "CLSID\\{A}", "AppID"), S_OK);
    EXPECT_EQ(RegistryDeleteValue(RegistryRoot::ClassesRoot, "CLSID\\{A}", "AppID"),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegistryDeleteTree(RegistryRoot::ClassesRoot, "CLSID\\{A}"), S_OK);
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, "CLSID"));
    EXPECT_EQ(RegistryDeleteKey(RegistryRoot::ClassesRoot, "CLSID"), S_OK);
    EXPECT_EQ(RegistryDeleteTree(RegistryRoot::ClassesRoot, "CLSID"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // An empty path means the root itself, which can't be deleted.
    EXPECT_EQ(RegistryDeleteTree(RegistryRoot::ClassesRoot, ""), E_INVALIDARG);
    std::vector<std::string> names;
    EXPECT_EQ(RegistryEnumSubkeys(RegistryRoot::ClassesRoot, "CLSID", &names),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

TEST(Registry, SubkeysEnumerateInOrderIgnoringCase) {
    TempRegistry temp;
    for (const char* name : {"b", "C", "a"}) RegistryCreateKey(RegistryRoot::ClassesRoot, std::string("Cat\\") + name);
    RegistrySetDword(RegistryRoot::ClassesRoot, "Cat", "", 3);
    std::vector<std::string> names;
    ASSERT_EQ(RegistryEnumSubkeys(RegistryRoot::ClassesRoot, "Cat", &names), S_OK);
    // Compared byte by byte, "C" would come before "a" and "b"; the order ignores case while the
    // names keep theirs.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "C"}));
    std::vector<RegistryValue> values;
    ASSERT_EQ(RegistryEnumValues(RegistryRoot::ClassesRoot, "Cat", &values), S_OK);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(std::get<DWORD>(values[0].data), 3u);
}

TEST(Registry, ChangesOfOtherProcessesAreSeenAndKept) {
    TempRegistry temp;
    ASSERT_EQ(RegistrySetString(RegistryRoot::ClassesRoot, "Mine", "", "1"), S_OK);
    EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, "Mine", ""), "1");
    // Several processes add keys at once; none of the additions is lost.
    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i) {
        // Four children add ten keys each under distinct names, 0-0 to 3-9, which makes the 40
        // counted below. A writer that saved over another's change without reading it first would
        // lower the count.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int j = 0; j < 10; ++j)
                ok = ok && SUCCEEDED(RegistryCreateKey(RegistryRoot::ClassesRoot,
                                                       "Other\\" + std::to_string(i) + "-" + std::to_string(j)));
            // _exit leaves without running the exit handlers and buffer flushes the child
            // inherited from the test program.
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::string> names;
    ASSERT_EQ(RegistryEnumSubkeys(RegistryRoot::ClassesRoot, "Other", &names), S_OK);
    EXPECT_EQ(names.size(), 40u);
    EXPECT_EQ(RegistryGetString(RegistryRoot::ClassesRoot, "Mine", ""), "1");
}

TEST(Registry, DamagedFileIsReportedAndNeverOverwritten) {
    TempRegistry temp;
    const std::string damaged = "TavistoRegistry 1\nkey HKCR \"unterminated\n";
    {
        std::ofstream out(temp.File(), std::ios::binary);
        out << damaged;
    }
    // The yes-or-no answer has no room for an error, so an unreadable file looks like a missing
    // key here; the calls that return an HRESULT tell the two apart.
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, "unterminated"));
    std::vector<std::string> names;
    EXPECT_EQ(RegistryEnumSubkeys(RegistryRoot::ClassesRoot, "", &names), REGDB_E_READREGDB);
    EXPECT_EQ(RegistrySetString(RegistryRoot::ClassesRoot, "New", "", "x"), REGDB_E_READREGDB);
    EXPECT_EQ(ReadFile(temp.File()), damaged);
}

TEST(Registry, EditThatFailsChangesNothing) {
    TempRegistry temp;
    RegistrySetString(RegistryRoot::ClassesRoot, "Keep", "", "1");
    // The callback changes the tree it is given, and its result decides whether the changes are
    // kept: after E_FAIL both the new key and the removal are dropped.
    HRESULT hr = RegistryEdit([](RegistryTree& tree) {
        tree.Create(RegistryRoot::ClassesRoot, "Half");
        tree.RemoveTree(RegistryRoot::ClassesRoot, "Keep");
        return E_FAIL;
    });
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, "Keep"));
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, "Half"));
}

}  // namespace
