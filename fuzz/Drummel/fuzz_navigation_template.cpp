// Arbitrary bytes as a navigation template's description: the validity
// check either lists the template (with a name and the library path beside
// the file) or skips it, the layout values keep their defaults where they
// cannot be read, and the value list of every top-level node reads without
// fault; nothing throws out of them.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Drummel/template_file.h"
#include "Drummel/wizard_error.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto found = drummel::ParseTemplateDescription(bytes, "/t/Fuzz.xml")) {
        Check(found->libraryPath == "/t/Fuzz.zvb");
        Check(found->caption.starts_with(found->name));
    }
    const drummel::TemplateParameters parameters = drummel::ParseTemplateParameters(bytes);
    Check(parameters.zoomRate != 0 && parameters.frameRate != 0);

    pugi::xml_document document;
    if (!document.load_buffer(bytes.data(), bytes.size(), drummel::kTemplateParseOptions)) return 0;
    for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling()) {
        drummel::XmlValueList values;
        values.Load(node, true);
        for (const auto& [name, value] : values.Pairs()) {
            (void)value;
            try {
                values.GetDouble(name, true);
            } catch (const drummel::WizardError&) {
            }
            try {
                values.GetInt(name, true);
            } catch (const drummel::WizardError&) {
            }
            Check(values.GetValue(name, true).has_value());
        }
    }
    return 0;
}
