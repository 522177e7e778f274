// Arbitrary bytes as an element file asked for its description: the
// answer is at most 1024 bytes, whatever the file says.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Tessel/effects/element_file.h"
#include "platform/com/com_ptr.h"
#include "fuzz_effect_files_common.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    effect_files_fuzz::Initialise();
    if (size > (1u << 20)) return 0;
    const auto file = effect_files_fuzz::WriteInput(data, size, "input.zvs");
    ComPtr<ITSL_Object> object;
    std::string text;
    const HRESULT hr = ReadDescription(file, object.Receive(), text);
    if (text.size() > CElementFileInfo::kMaxDescription) std::abort();
    if (hr == E_POINTER) std::abort();
    return 0;
}
