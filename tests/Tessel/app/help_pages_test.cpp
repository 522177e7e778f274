// The help as built for the program: every topic the program can open (by
// window or dialog id, by the focused window, from the tabs of the resource
// panel, from the menus, the banner dialog and the script editor) names a
// page that exists, at an anchor that page has; the script reference has an
// anchor for every class and function of the code-hint files; and no page
// links to a page or anchor that is not there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Tessel/app/frame_rules.h"
#include "Tessel/model/document/help_topics.h"
#include "Tessel/script/as_edit/code_hints.h"
#include "Tessel/ui/resources/resource_panel.h"
#include "platform/string_table.h"

namespace fs = std::filesystem;

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "help_pages_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A link's path with its %XX escapes decoded.
std::string Unescaped(const std::string& link) {
    std::string text;
    for (std::size_t i = 0; i < link.size(); ++i) {
        if (link[i] == '%' && i + 2 < link.size() && std::isxdigit(static_cast<unsigned char>(link[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(link[i + 2]))) {
            text += static_cast<char>(std::stoi(link.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            text += link[i];
        }
    }
    return text;
}

// The built help, with each page's anchors read once.
class HelpFolder {
public:
    HelpFolder() : m_root(TESSEL_HELP_DIR) {}
    const fs::path& Root() const { return m_root; }

    // "" when the topic opens its page at its anchor, else what is wrong.
    std::string Check(const std::string& topic) {
        const HelpTopicParts parts = SplitHelpTopic(topic);
        if (parts.page.empty()) return "names no page inside the help";
        const fs::path file = m_root / parts.page;
        if (!fs::is_regular_file(file)) return "its page " + file.string() + " is missing";
        if (!parts.anchor.empty() && !Anchors(file).count(parts.anchor))
            return "its page has no anchor '" + parts.anchor + "'";
        return {};
    }

    const std::set<std::string>& Anchors(const fs::path& file) {
        auto found = m_anchors.find(file);
        if (found != m_anchors.end()) return found->second;
        std::set<std::string>& anchors = m_anchors[file];
        static const std::regex id(R"re(\s(?:id|name)="([^"]+)")re");
        const std::string text = ReadText(file);
        for (std::sregex_iterator it(text.begin(), text.end(), id), end; it != end; ++it) anchors.insert((*it)[1]);
        return anchors;
    }

private:
    fs::path m_root;
    std::map<fs::path, std::set<std::string>> m_anchors;
};

TEST(HelpPages, EveryTopicTheProgramOpensHasItsPageAndAnchor) {
    App();
    std::set<std::string> topics;
    // Every window and dialog id, listed or not.
    for (int id = 0; id <= 0xFFFF; ++id) topics.insert(GetHelpTopicForId(id));
    for (FocusKind kind : {FocusKind::None, FocusKind::SceneList, FocusKind::BkSceneList, FocusKind::Timeline,
                           FocusKind::DesignCanvas, FocusKind::CommonTab, FocusKind::CompTab, FocusKind::OutputView,
                           FocusKind::Other})
        topics.insert(HelpTopicForFocus(kind));
    // The controls of the resource panel's tabs with topics of their own.
    QWidget control;
    for (const char* id : {"1", "3", "4100", "4660"}) {
        control.setObjectName(QString::fromLatin1(id));
        for (const std::string& topic : {CCommonTabWnd::GetHelpTopic(&control), CCompTabWnd::GetHelpTopic(&control)})
            if (!topic.empty()) topics.insert(topic);
    }
    // Help Topics, Tutorial, View Samples, the banner dialog's Quick Start
    // Guide, and the script editor's page.
    for (const std::string& topic : {std::string("index.htm"), std::string("tutorial/overview.htm"), LoadStringId(352),
                                     std::string("quickstart/banner.htm"), std::string("as\\index.htm")})
        topics.insert(topic);

    EXPECT_GE(topics.size(), 40u);
    HelpFolder help;
    for (const std::string& topic : topics) EXPECT_EQ(help.Check(topic), "") << "the help topic " << topic;
}

TEST(HelpPages, ScriptReferenceHasAnAnchorForEveryClassAndFunction) {
    HelpFolder help;
    const fs::path reference = help.Root() / "as" / "index.htm";
    ASSERT_TRUE(fs::is_regular_file(reference));
    const std::set<std::string>& anchors = help.Anchors(reference);
    int classes = 0, functions = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(TESSEL_CODE_HINTS_DIR)) {
        if (entry.path().extension() != ".as") continue;
        CCodeHintFile file;
        ASSERT_TRUE(file.Load(entry.path().string())) << entry.path();
        ++classes;
        EXPECT_TRUE(anchors.count(file.name)) << "no anchor for the class " << file.name;
        for (const auto& [name, function] : file.functions) {
            ++functions;
            EXPECT_TRUE(anchors.count(file.name + "." + name)) << "no anchor for " << file.name << "." << name;
            // F1 in the script editor asks for the bare word.
            EXPECT_EQ(help.Check("as\\index.htm#" + name), "") << "the script editor's help for " << name;
        }
    }
    EXPECT_GE(classes, 10);
    EXPECT_GE(functions, 100);
}

TEST(HelpPages, EveryLinkLeadsToAPageAndAnchor) {
    HelpFolder help;
    static const std::regex href(R"re(href="([^"]*)")re");
    int pages = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(help.Root())) {
        if (entry.path().extension() != ".htm") continue;
        ++pages;
        const std::string text = ReadText(entry.path());
        const fs::path relative = fs::relative(entry.path().parent_path(), help.Root());
        for (std::sregex_iterator it(text.begin(), text.end(), href), end; it != end; ++it) {
            std::string link = (*it)[1];
            if (link.find(':') != std::string::npos) continue;  // an address outside the help
            if (!link.ends_with(".htm") && link.find(".htm#") == std::string::npos && link.front() != '#') {
                // A style sheet, or a file of the program's data beside the
                // help (a sample document): it is there.
                EXPECT_TRUE(fs::is_regular_file(entry.path().parent_path() / Unescaped(link)))
                    << entry.path() << " links to " << link;
                continue;
            }
            std::string topic;
            if (link.front() == '#') {
                topic = fs::relative(entry.path(), help.Root()).generic_string() + link;
            } else {
                topic = (relative / link).lexically_normal().generic_string();
            }
            EXPECT_EQ(help.Check(topic), "") << entry.path() << " links to " << link;
        }
    }
    EXPECT_GE(pages, 40);
}

}  // namespace
