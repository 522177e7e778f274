// The SVG reader and converter on any bytes: plain or gzip data, entities,
// the element tree, then the whole conversion into a movie that is thrown
// away.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Tessel/import/svg/svg_converter.h"
#include "Tessel/import/svg/svg_exception.h"
#include "fuzz_svg_setup.h"
#include "support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUpSvgFuzzing();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        CSvgReader reader(CSvgLength(800.0), CSvgLength(600.0));
        reader.LoadSvgData(bytes, "file:///fuzz.svg");
    } catch (const CXMFException&) {
    }
    static const std::string source = [] {
        return (fuzz_support::WorkFolder("svgfuzz") / "input.svg").string();
    }();
    if (std::FILE* file = std::fopen(source.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        ConvertSvgToSwf(source.c_str(), "/dev/null", 70, "800px", "600px");
    }
    return 0;
}
