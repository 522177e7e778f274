/*
 * Points two environment variables at one work folder, overwriting earlier values; the static
 * initialiser runs once per process, however often it is called.
 */
#include "fuzz_svg_setup.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/fuzz_folder.h"

void SetUpSvgFuzzing()
{
    static const bool done = [] {
        const std::string folder = fuzz_support::WorkFolder("svgfuzz").string();
        setenv("TESSEL_CONFIG_HOME", folder.c_str(), 1);
        setenv("TESSEL_APP_DIR", folder.c_str(), 1);
        return true;
    }();
    (void)done;
}
