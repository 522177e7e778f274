// The main of every test program: GoogleTest's, inside a temporary folder
// of its own. A run of the program (one test, or all of them when ctest runs
// the program whole) works in a folder that goes when it ends, passed or
// failed: the program makes the folder in the temporary folder it was given,
// points TMPDIR (and so what Qt, the browser and every program a test starts
// put there) into it, and removes it with everything in it before it returns.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <optional>

#include "support/temp_folder.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::optional<test_support::TempFolder> folder;
    folder.emplace("tessel-test");
    // Other users may pass through (not list it): tests that check what a
    // user without rights may do run a child under another user id, which
    // must reach the files they made for it.
    ::chmod(folder->Path().c_str(), 0711);
    ::setenv("TMPDIR", folder->Path().c_str(), 1);
    const int result = RUN_ALL_TESTS();
    folder.reset();
    return result;
}
