/*
 * Looks up help pages by numeric id in a constant table, and takes topic strings apart into a page
 * path and an anchor. The two functions share no state and do not call each other, but the table's
 * pages have the form the splitter accepts. A path that starts with a slash or has an empty or dot
 * component comes back as an empty page, so callers must test the page before using it.
 */
#include "Tessel/model/document/help_topics.h"

#include <algorithm>

namespace {

struct HelpTopic {
    int id;
    const char* page;
};

// The first entry of an id wins.
constexpr HelpTopic kHelpTopics[] = {
    {0, "index.htm"},
    {107, "publish/intro.htm"},
    {4169, "publish/export.htm"},
    {4172, "publish/htmloptions.htm"},
    {4171, "publish/insert.htm"},
    {4173, "publish/copy.htm"},
    {409, "effect/selecteffect.htm"},
    {4209, "dialog/p_general.htm"},
    {4193, "dialog/p_fill.htm"},
    {4198, "dialog/p_line.htm"},
    {4205, "dialog/advanced.htm"},
    {4206, "dialog/advanced.htm"},
    {4204, "dialog/advanced.htm"},
    {4207, "dialog/edittext.htm"},
    {4222, "dialog/editshape.htm"},
    {4223, "dialog/editshape.htm"},
    {530, "dialog/p_parameters.htm"},
    {4195, "dialog/p_color.htm"},
    {4212, "dialog/p_mainscene.htm"},
    {4220, "dialog/p_mainscene.htm"},
    {451, "dialog/p_bkscene.htm"},
    {4192, "dialog/p_movie.htm"},
    {450, "quickstart/flip.htm#set"},
    {4157, "dialog/options.htm"},
    {4160, "dialog/options.htm"},
    {4158, "dialog/options.htm"},
    {4182, "dialog/options.htm"},
    {4175, "dialog/options.htm"},
    {368, "dialog/grid.htm"},
    {412, "dialog/importimage.htm"},
    {581, "using/drawshape.htm"},
    {4201, "dialog/p_format.htm"},
    {4221, "dialog/p_action.htm"},
    {4154, "effect/combineeffect.htm"},
    {4166, "effect/combineeffect.htm"},
    {440, "effect/combineeffect.htm"},
    {448, "using/workwithscene/setbackground.htm"},
    {4186, "quickstart/overview.htm"},
    {4084, "commands/file/file.htm"},
};

}  // namespace

// Scans the table from the top. The result points at a string literal, so the caller must not free
// it.
const char* GetHelpTopicForId(int id) {
    for (const HelpTopic& topic : kHelpTopics) {
        if (topic.id == id) return topic.page;
    }
    return "index.htm";
}

HelpTopicParts SplitHelpTopic(std::string_view topic) {
    HelpTopicParts parts;
    // The anchor is cut off first, so slashes and dots after the '#' are not checked as path
    // components.
    const std::size_t hash = topic.find('#');
    if (hash != std::string_view::npos) {
        parts.anchor = std::string(topic.substr(hash + 1));
        topic = topic.substr(0, hash);
    }
    std::string page(topic);
    std::replace(page.begin(), page.end(), '\\', '/');
    if (page.empty() || page.front() == '/') return {{}, parts.anchor};
    // Every component must be a name: no "..", no ".", no empty one.
    std::size_t start = 0;
    // The bound is <= so that a trailing slash is noticed: "dialog/" has size 7, the second pass
    // starts at 7, finds an empty part and rejects the topic.
    while (start <= page.size()) {
        std::size_t end = page.find('/', start);
        if (end == std::string::npos) end = page.size();
        const std::string_view part(page.data() + start, end - start);
        if (part.empty() || part == "." || part == "..") return {{}, parts.anchor};
        start = end + 1;
    }
    parts.page = std::move(page);
    return parts;
}
