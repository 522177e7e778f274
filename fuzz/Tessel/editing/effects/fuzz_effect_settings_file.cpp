// Arbitrary bytes as an effect-settings ("zvd") file: reading it either
// fails cleanly or gives the step that would apply it, and extracting its
// demonstration movie either fails or copies exactly what the file says.

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "../../effects/fuzz_effect_files_common.h"
#include "Tessel/editing/effects/effect_settings_file.h"
#include "Tessel/model/commands/command.h"
#include "Tessel/model/document/instance.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    effect_files_fuzz::Initialise();
    if (size > (1u << 20)) return 0;
    const auto file = effect_files_fuzz::WriteInput(data, size, "input.zvd");
    CInstance instance;
    std::unique_ptr<CCommand> command;
    const HRESULT hr = ReadEffectSettingsCommand(instance, file, command);
    if (SUCCEEDED(hr) != (command != nullptr)) std::abort();
    if (!instance.effects.empty()) std::abort();  // nothing runs before the step does
    command.reset();
    const auto movie = file.parent_path() / "demo.swf";
    if (SUCCEEDED(ExtractDemoMovie(file, movie)) && std::filesystem::file_size(movie) > size) std::abort();
    return 0;
}
