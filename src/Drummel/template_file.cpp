/*
 * Turns template XML into two results: a description for the template list and a set of layout
 * parameters. Both paths read the file whole, parse it, take the document's last top-level node as
 * the root and flatten its attributes and children into an XmlValueList, from which values are
 * fetched by name. Missing required nodes and unreadable numbers travel as WizardError; the two
 * Parse functions for whole templates catch it, so that one drops the template and the other
 * returns what it had read so far.
 */
#include "Drummel/template_file.h"

#include <charconv>
#include <filesystem>
#include <fstream>

#include "Drummel/strings.h"
#include "Drummel/wizard_error.h"
#include "platform/number_text.h"

namespace drummel {

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kMaxTemplateBytes = 1u << 20;

std::string_view Trim(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

// The text of a node: an element's text is that of every text below it.
std::string NodeText(const pugi::xml_node& node) {
    switch (node.type()) {
    case pugi::node_element: {
        std::string text;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
            text += NodeText(child);
        return text;
    }
    case pugi::node_pcdata:
    case pugi::node_cdata:
    case pugi::node_pi:
        return node.value();
    // Comments end up here and add nothing: "Blue", a comment and "Bar" inside one element give
    // "BlueBar".
    default:
        return {};
    }
}

std::string NodeName(const pugi::xml_node& node) {
    switch (node.type()) {
    case pugi::node_pcdata: return "#text";
    case pugi::node_cdata: return "#cdata-section";
    case pugi::node_comment: return "#comment";
    default: return node.name();
    }
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
    std::error_code error;
    // The size is checked before the buffer is allocated, and a read that falls short of it counts
    // as a failure, not as a shorter text.
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size > kMaxTemplateBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return std::nullopt;
    return bytes;
}

// The document's last top-level node, as the root of a template.
pugi::xml_node LastNode(const pugi::xml_document& document, const std::string& path) {
    return RequireNode(document.last_child(), path);
}

}  // namespace

void XmlValueList::Load(const pugi::xml_node& node, bool includeChildren) {
    m_pairs.clear();
    // Attributes go in first and GetValue returns the first match, so an attribute Type with "A"
    // wins over a child element Type with "B".
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute())
        m_pairs.emplace_back(attribute.name(), attribute.value());
    if (!includeChildren) return;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_comment) continue;
        m_pairs.emplace_back(NodeName(child), NodeText(child));
    }
}

XmlValueList::Value XmlValueList::GetValue(std::string_view name, bool required) const {
    for (const auto& [key, value] : m_pairs)
        if (key == name) return value;
    // Only absence is an error here: a required value that is present but empty passes, and GetInt
    // and GetDouble turn it into 0.
    if (required) WizardError::Throw(FormatWizardString(kStringRequiredNode, std::string(name)));
    return std::nullopt;
}

std::string XmlValueList::GetString(std::string_view name, bool required) const {
    return GetValue(name, required).value_or(std::string());
}

int XmlValueList::GetInt(std::string_view name, bool required) const {
    const Value value = GetValue(name, required);
    if (!value || value->empty()) return 0;
    std::string_view text = Trim(*value);
    // from_chars accepts a minus but no plus, so "+12" has to lose its sign first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text has to be used up: "1.5" stops at the point and throws. So do a number beyond
    // the range of int and a value of blanks alone, which passes the empty test above but has
    // nothing left after Trim.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        WizardError::ThrowCode(DISP_E_TYPEMISMATCH);
    return number;
}

std::optional<double> ParseTemplateNumber(std::string_view raw) {
    std::string_view text = Trim(raw);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    // With a decimal point whatever the user's locale: a template reads the
    // same on every machine, and "1,5" is no number on any.
    const std::string copy(text);
    char* stop = nullptr;
    const double number = StrtodC(copy.c_str(), &stop);
    // stop has to reach the terminating zero: for "12px" it rests on the p, and no number is
    // returned.
    if (stop && *stop == '\0' && stop != copy.c_str()) return number;
    return std::nullopt;
}

double XmlValueList::GetDouble(std::string_view name, bool required) const {
    const Value value = GetValue(name, required);
    if (!value || value->empty()) return 0.0;
    const std::optional<double> number = ParseTemplateNumber(*value);
    if (!number) WizardError::ThrowCode(DISP_E_TYPEMISMATCH);
    return *number;
}

pugi::xml_node RequireNode(const pugi::xml_node& node, const std::string& name) {
    if (!node) WizardError::Throw(FormatWizardString(kStringRequiredNode, name));
    return node;
}

pugi::xml_node SelectRequiredNode(const pugi::xml_node& parent, const std::string& name, bool required) {
    // child finds nodes below the parent only, so a name given as an attribute, which XmlValueList
    // would find, counts as missing here.
    pugi::xml_node found = parent.child(name.c_str());
    if (required) RequireNode(found, name);
    return found;
}

std::pair<double, double> SupportedVersionRange() {
    const std::string range = WizardString(kStringVersionRange);
    const std::size_t dash = range.find('-');
    // A range without a dash is an upper bound alone: "2.0" gives 0 to 2. The table's "1.0-1.0"
    // splits at index 3 and gives 1 to 1, which admits version 1 only. A side that is no number
    // counts as 0.
    if (dash == std::string::npos) return {0.0, ParseTemplateNumber(range).value_or(0.0)};
    return {ParseTemplateNumber(std::string_view(range).substr(0, dash)).value_or(0.0),
            ParseTemplateNumber(std::string_view(range).substr(dash + 1)).value_or(0.0)};
}

std::optional<TemplateDescription> ParseTemplateDescription(std::string_view bytes, const std::string& path) {
    try {
        pugi::xml_document document;
        if (!document.load_buffer(bytes.data(), bytes.size(), kTemplateParseOptions)) return std::nullopt;
        const pugi::xml_node root = LastNode(document, path);
        XmlValueList values;
        values.Load(root, true);
        if (values.GetString("Type", true) != "Navigation") return std::nullopt;
        const double version = values.GetDouble("Version", true);
        const auto [lower, upper] = SupportedVersionRange();
        // The negated form also rejects a NaN, for which both comparisons are false.
        if (!(lower <= version && version <= upper)) return std::nullopt;
        const pugi::xml_node hosts = SelectRequiredNode(root, "ValidHost", true);
        for (pugi::xml_node host = hosts.first_child(); host; host = host.next_sibling()) {
            // The first child named Tessel settles it; without one the loop ends and the template
            // is refused. A missing Name matters only once the host has matched.
            if (NodeName(host) != "Tessel") continue;
            TemplateDescription description;
            description.templatePath = path;
            description.name = values.GetString("Name", true);
            const std::string text = values.GetString("Description", false);
            description.caption = text.empty() ? description.name : description.name + "\r\n" + text;
            description.libraryPath = ReplaceExtension(path, "zvb");
            return description;
        }
    } catch (const WizardError&) {
    }
    return std::nullopt;
}

std::optional<TemplateDescription> ReadTemplateDescription(const std::string& path) {
    const std::optional<std::string> bytes = ReadSmallFile(path);
    if (!bytes) return std::nullopt;
    return ParseTemplateDescription(*bytes, path);
}

std::vector<TemplateDescription> ScanTemplateFolder(const std::string& folder) {
    std::vector<TemplateDescription> found;
    std::error_code error;
    // A folder that cannot be opened gives an empty list. The calls in the body reuse error, but
    // increment sets it afresh before the next test, so trouble with one entry does not end the
    // scan.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& file = it->path();
        if (file.extension() != ".xml" || !it->is_regular_file(error)) continue;
        std::optional<TemplateDescription> description =
            ReadTemplateDescription(CombinePath(file.filename().string(), folder));
        if (!description) continue;
        // The button library is looked for only here; ReadTemplateDescription by itself accepts a
        // template without one.
        if (!fs::exists(description->libraryPath, error)) continue;
        found.push_back(std::move(*description));
    }
    return found;
}

TemplateParameters ParseTemplateParameters(std::string_view bytes) {
    TemplateParameters parameters;
    try {
        pugi::xml_document document;
        if (!document.load_buffer(bytes.data(), bytes.size(), kTemplateParseOptions)) return parameters;
        const pugi::xml_node root = LastNode(document, "");
        XmlValueList values;
        values.Load(root, true);
        const double zoom = values.GetDouble("ZoomRate", false);
        // An absent, empty or zero ZoomRate means 1.0, just as such a FrameRate means 24 below.
        // Each field is set only after its value was read: with ZoomRate "2" and FrameRate "x" the
        // result is zoomRate 2, frameRate 24 and margins of 0.
        parameters.zoomRate = zoom == 0 ? 1.0 : zoom;
        const int rate = values.GetInt("FrameRate", false);
        parameters.frameRate = rate == 0 ? 24 : rate;
        parameters.leftMargin = values.GetInt("LeftMargin", false);
        parameters.topMargin = values.GetInt("TopMargin", false);
        parameters.rightMargin = values.GetInt("RightMargin", false);
        parameters.bottomMargin = values.GetInt("BottomMargin", false);
        parameters.xDistance = values.GetInt("XDistance", false);
        parameters.yDistance = values.GetInt("YDistance", false);
    } catch (const WizardError&) {
    }
    return parameters;
}

TemplateParameters ReadTemplateParameters(const std::string& templatePath) {
    const std::optional<std::string> bytes = ReadSmallFile(templatePath);
    if (!bytes) return {};
    return ParseTemplateParameters(*bytes);
}

}  // namespace drummel
