#pragma once
// A folder of a test's own in the temporary folder: made with a unique name
// when the object is made, removed with everything in it when it goes, also
// when the test fails (a failed assertion returns through it).

#include <filesystem>
#include <string>

namespace test_support {

class TempFolder {
public:
    // prefix names the folder ("<prefix>-XXXXXX" in the temporary folder).
    explicit TempFolder(const std::string& prefix = "tessel-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }
    operator const std::filesystem::path&() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace test_support
