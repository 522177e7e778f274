#pragma once
// Navigation templates: an XML description beside a button library file of
// the same name with the extension "zvb", in the folder "Templates" beside
// the wizard library. The description's values may be attributes of its
// root or child elements of it; XmlValueList reads both.
//
// Template files are outside input: they are read with the XML parser's
// own bounds, no document type or entity is resolved, and any fault leaves
// the template out (or the parameters at their defaults).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

namespace drummel {

// The parser options of every template read: comments and processing
// instructions are nodes, so one after the root element is the document's
// last node.
inline constexpr unsigned kTemplateParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;

// The named values of one node: its attributes, then (when asked) its
// child nodes other than comments, each with its text.
class XmlValueList {
public:
    using Value = std::optional<std::string>;

    void Load(const pugi::xml_node& node, bool includeChildren);
    // The first value of the name (exact); nothing when there is none and it
    // is not required, a WizardError (message 153) when it is.
    Value GetValue(std::string_view name, bool required) const;
    std::string GetString(std::string_view name, bool required) const;
    // Empty or absent gives 0; text that is no whole number is an error.
    int GetInt(std::string_view name, bool required) const;
    // Read with a decimal point under every locale (ParseTemplateNumber);
    // empty or absent gives 0; text that is no number is an error.
    double GetDouble(std::string_view name, bool required) const;

    const std::vector<std::pair<std::string, std::string>>& Pairs() const { return m_pairs; }

private:
    std::vector<std::pair<std::string, std::string>> m_pairs;
};

// The node, or a WizardError (message 153 with the name) when it is empty.
pugi::xml_node RequireNode(const pugi::xml_node& node, const std::string& name);
// The first child element of the name; required: passed through RequireNode.
pugi::xml_node SelectRequiredNode(const pugi::xml_node& parent, const std::string& name, bool required);

// A number read as the text of a value, blanks and one "+" around it
// allowed: what C strtod reads whole in the C locale, with a decimal point
// whatever the user's locale ("1,5" is none); nothing when it is none.
std::optional<double> ParseTemplateNumber(std::string_view text);

// A valid template as the template list shows it.
struct TemplateDescription {
    std::string templatePath;  // the XML file
    std::string libraryPath;   // the button library beside it
    std::string name;
    std::string caption;       // name, or name CR LF description
};

// The lower and upper bound of the versions this library reads.
std::pair<double, double> SupportedVersionRange();

// The validity check of one description: nothing (never an exception) when
// the bytes are not a valid navigation template for this host. The path
// names the file the bytes came from.
std::optional<TemplateDescription> ParseTemplateDescription(std::string_view bytes, const std::string& path);
// The same for a file (read up to 1 MiB; a larger file is no template).
std::optional<TemplateDescription> ReadTemplateDescription(const std::string& path);
// Every valid template of the folder ("*.xml", not recursive, in the order
// the folder lists them) whose button library exists.
std::vector<TemplateDescription> ScanTemplateFolder(const std::string& folder);

// The layout values of a template: pixels for the margins and distances.
struct TemplateParameters {
    double zoomRate = 1.0;
    int frameRate = 24;
    int leftMargin = 0, topMargin = 0, rightMargin = 0, bottomMargin = 0;
    int xDistance = 0, yDistance = 0;
};
// Reads the parameters in their order; a failure keeps the values read
// before it and the defaults for the rest.
TemplateParameters ReadTemplateParameters(const std::string& templatePath);
TemplateParameters ParseTemplateParameters(std::string_view bytes);

}  // namespace drummel
