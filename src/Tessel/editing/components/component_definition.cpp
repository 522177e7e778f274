// The component definition file "cpn.xml": under the document's last
// top-level node, the element "component" with the component's names and
// sizes, "SubClass" with further (id, class) pairs, "Parameters" with one
// child per parameter and "Events" with one child per event. Element and
// attribute names are case-sensitive; the names of the children are not
// read. Comments among the children are passed over.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <pugixml.hpp>

#include "Tessel/editing/components/component_definition.h"
#include "Tessel/model/elements/component_element.h"
#include "platform/profile.h"

namespace {

// Definitions are a few kilobytes; a larger file is not one.
constexpr std::streamoff kMaxDefinitionBytes = 16 << 20;

class CDefinitionError {
public:
    explicit CDefinitionError(std::string text) : text(std::move(text)) {}
    std::string text;
};

// The attribute's text; a missing required attribute ends the reading.
std::string Required(const pugi::xml_node& node, const char* name) {
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute)
        throw CDefinitionError("the element \"" + std::string(node.name()) + "\" has no attribute \"" + name +
                               "\" (at byte " + std::to_string(node.offset_debug()) + ")");
    return attribute.value();
}

std::string Optional(const pugi::xml_node& node, const char* name) { return node.attribute(name).value(); }

pugi::xml_node RequiredChild(const pugi::xml_node& root, const char* name) {
    const pugi::xml_node child = root.child(name);
    if (!child) throw CDefinitionError("the definition has no element \"" + std::string(name) + "\"");
    return child;
}

// A name of a file inside the component folder.
std::string RequiredFileName(const pugi::xml_node& node, const char* name) {
    std::string value = Required(node, name);
    if (!IsPlainFileName(value))
        throw CDefinitionError("the attribute \"" + std::string(name) + "\" is not a plain file name: " + value);
    return value;
}

// The leading decimal digits (after blanks and a sign); 0 without any.
std::int32_t LeadingInteger(const std::string& text) {
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<std::int32_t>(value);
}

// The children that are elements; comments and other nodes are passed over.
template <class Visit>
void ForEachElement(const pugi::xml_node& parent, Visit visit) {
    for (const pugi::xml_node& child : parent.children())
        if (child.type() == pugi::node_element) visit(child);
}

// A parameter edited with the colour editor: none of the other editors.
bool IsColorParameter(const CComponentParam& param) {
    return param.input != "select" && param.input != "edit" && param.input != "prompt";
}

std::string FormatColor(std::uint32_t colorRef) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text = "0x";
    for (int shift : {0, 8, 16}) {
        const unsigned byte = (colorRef >> shift) & 0xFF;
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

void ReadDefinition(CComponentElement& component, const pugi::xml_node& root) {
    const pugi::xml_node comp = RequiredChild(root, "component");
    component.id = Required(comp, "id");
    component.scriptClass = Required(comp, "class");
    component.implementation = RequiredFileName(comp, "implementation");
    component.src = RequiredFileName(comp, "src");
    component.tooltip = Required(comp, "tooltip");
    component.defaultWidth = LeadingInteger(Required(comp, "defaultWidth"));
    component.defaultHeight = LeadingInteger(Required(comp, "defaultHeight"));
    if (comp.attribute("alpha")) component.hasAlpha = true;

    if (const pugi::xml_node sub = root.child("SubClass")) {
        ForEachElement(sub, [&](const pugi::xml_node& pair) {
            std::string subId = Required(pair, "id");
            component.subclasses.emplace_back(std::move(subId), Required(pair, "class"));
        });
    }

    ForEachElement(RequiredChild(root, "Parameters"), [&](const pugi::xml_node& node) {
        CComponentParam param;
        param.name = Required(node, "name");
        param.value = Required(node, "default");
        param.type = Required(node, "type");
        param.input = Required(node, "input");
        param.enumText = Optional(node, "enum");
        param.reserve = Optional(node, "reserve");
        param.emptyValue = static_cast<bool>(node.attribute("emptyValue"));
        component.params.push_back(std::move(param));
    });

    // The colour the user chose last on the parameter page is the default
    // of a trailing colour parameter.
    if (!component.params.empty() && IsColorParameter(component.params.back())) {
        const auto color = static_cast<std::uint32_t>(GetAppProfile().GetProfileInt("Component", "Default Color", 0));
        component.params.back().value = FormatColor(color);
    }

    const pugi::xml_node events = RequiredChild(root, "Events");
    component.events.clear();
    ForEachElement(events, [&](const pugi::xml_node& node) { component.events.push_back(Required(node, "name")); });
}

}  // namespace

bool ReadComponentDefinition(CComponentElement& component, std::string_view bytes, std::string* error) {
    const auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    // Comments and processing instructions are nodes, so that the last
    // top-level node is what the file ends with; no document type is read,
    // and no entity but the predefined ones.
    pugi::xml_document document;
    const unsigned options = (pugi::parse_default | pugi::parse_comments | pugi::parse_pi) & ~pugi::parse_doctype;
    const pugi::xml_parse_result parsed = document.load_buffer(bytes.data(), bytes.size(), options);
    if (!parsed) return fail(std::string(parsed.description()) + " at byte " + std::to_string(parsed.offset));
    const pugi::xml_node root = document.last_child();
    if (root.type() != pugi::node_element) return fail("the last top-level node is not an element");
    try {
        ReadDefinition(component, root);
    } catch (const CDefinitionError& failure) {
        return fail(failure.text);
    }
    return true;
}

bool CComponentElement::LoadDefinition(const std::filesystem::path& path, std::string* error) {
    std::string reason;
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    if (in) {
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        in.seekg(0);
        if (size >= 0 && size <= kMaxDefinitionBytes) {
            bytes.resize(static_cast<std::size_t>(size));
            in.read(bytes.data(), size);
        }
        if (size < 0 || !in) reason = "the file cannot be read";
        else if (size > kMaxDefinitionBytes) reason = "the file is too large for a definition";
    } else {
        reason = "the file cannot be read";
    }
    if (reason.empty()) {
        definitionFolder = path.parent_path().string();
        if (ReadComponentDefinition(*this, bytes, &reason)) return true;
    }
    if (error) *error = path.string() + ": " + reason;
    return false;
}
