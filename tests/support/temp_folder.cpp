/*
 * Makes a uniquely named directory and deletes it through the stored path.
 */
#include "support/temp_folder.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace test_support {

TempFolder::TempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp overwrites the X's in place, so pattern then holds the real path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder like " + pattern);
    m_path = pattern;
}

TempFolder::~TempFolder() {
    // With an error_code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

}  // namespace test_support
