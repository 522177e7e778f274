// The Select Effect dialog's "Effect Preview" profile value on any bytes: a
// damaged value gives a fresh parameter set, never a crash; a value that
// loads saves and loads again.
#include <cstddef>
#include <cstdint>
#include <span>

#include "Tessel/ui/timeline/select_effect_rules.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        CoInitialize(nullptr);
        RegisterTesselComClasses();
        return true;
    }();
    (void)ready;
    ComPtr<ITSL_Parameters> parameters = LoadParameterBlob(std::span<const std::uint8_t>(data, size));
    if (!parameters) __builtin_trap();
    const std::vector<std::uint8_t> saved = SaveParameterBlob(parameters.Get());
    ComPtr<ITSL_Parameters> again = LoadParameterBlob(saved);
    if (!again) __builtin_trap();
    return 0;
}
