#pragma once
// What the element-file and effect-settings fuzzers share: COM with the
// object model's classes, and the input as a file in a private folder.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "TesselCom/tesselcom.h"
#include "support/fuzz_folder.h"
#include "platform/com/runtime.h"

namespace effect_files_fuzz {

inline void Initialise() {
    static const bool ready = [] {
        CoInitialize(nullptr);
        RegisterTesselComClasses();
        return true;
    }();
    (void)ready;
}

// The bytes as a file the readers open by path; the same path each run.
inline std::filesystem::path WriteInput(const std::uint8_t* data, std::size_t size, const char* name) {
    static const std::filesystem::path folder = fuzz_support::WorkFolder("tessel-fuzz");
    const std::filesystem::path file = folder / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return file;
}

}  // namespace effect_files_fuzz
