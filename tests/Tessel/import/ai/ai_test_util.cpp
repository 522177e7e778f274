/*
 * Builds, loads and prints Illustrator texts for the tests. Script frames a body with the header
 * lines and empty sections of a file, and Load turns a CXMFException into its code, letting
 * exceptions of other types pass. Describe walks the object tree, calling itself for each
 * container.
 */
#include "ai_test_util.h"

#include <sstream>

#include "Tessel/import/vector/vector_frame.h"

namespace ai_test {

std::string Script(const std::string& body, const std::string& setup, const std::string& header) {
    return "%!PS-Adobe-3.0\n" + header + "%%EndComments\n%%BeginProlog\n%%EndProlog\n%%BeginSetup\n" + setup +
           "%%EndSetup\n" + body;
}

int Load(CAiDocument& document, const std::string& text) {
    try {
        document.LoadText(text);
        return -1;
    } catch (const CXMFException& e) {
        return e.GetCode();
    }
}

std::string Describe(const CAiObjectList& list) {
    std::string out;
    for (const auto& object : list.Objects()) {
        if (!out.empty()) out += "|";
        if (const auto* container = dynamic_cast<const CAiObjectList*>(object.get())) {
            out += std::to_string(object->GetType()) + "{" + Describe(*container) + "}";
            continue;
        }
        std::ostringstream text;
        object->Write(text);
        std::string line = text.str();
        while (!line.empty() && line.back() == '\n') line.pop_back();
        for (char& c : line)
            if (c == '\n') c = '/';
        // An object that writes nothing still leaves its type code, so it cannot drop out of a
        // comparison unseen.
        out += line.empty() ? std::to_string(object->GetType()) : line;
    }
    return out;
}

}  // namespace ai_test
