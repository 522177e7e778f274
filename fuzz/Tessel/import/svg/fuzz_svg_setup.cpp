#include "fuzz_svg_setup.h"

#include <cstdlib>
#include <filesystem>
#include <string>

void SetUpSvgFuzzing()
{
    static const bool done = [] {
        std::string folder = (std::filesystem::temp_directory_path() / "svgfuzz.XXXXXX").string();
        if (mkdtemp(folder.data())) {
            setenv("TESSEL_CONFIG_HOME", folder.c_str(), 1);
            setenv("TESSEL_APP_DIR", folder.c_str(), 1);
        }
        return true;
    }();
    (void)done;
}
