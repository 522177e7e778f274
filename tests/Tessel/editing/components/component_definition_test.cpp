/*
 * Checks how CComponentElement::LoadDefinition turns the text of a cpn.xml into fields, and how a
 * stored folder name leads back to a component folder on this machine. Most cases build a whole
 * document with Definition, alter one piece of it and pass it through the fixture's Read, which
 * writes it to disk before loading, so file access is covered along with parsing. Failures are
 * judged by fragments of the error text. The colour cases also depend on the application profile,
 * which has to be set before the load that consults it.
 */
#include <gtest/gtest.h>

#include "Tessel/editing/components/component_definition.h"
#include "components_test_util.h"

namespace {

using namespace components_test;

// The XML comment sits between two parameters so that a reader which counts every child node, not
// just elements, would give the wrong number of parameters. The colour parameter has to stay last,
// because the chosen colour replaces the value of a trailing colour parameter.
const char* const kParams =
    "<p name=\"label\" default=\"Go\" type=\"string\" input=\"edit\" emptyValue=\"1\"/>"
    "<!-- a comment among the parameters -->"
    "<p name=\"items\" default=\"a,b,\" type=\"array\" input=\"prompt\" enum=\"x,y\" reserve=\"1\"/>"
    "<p name=\"color\" default=\"0x123456\" type=\"color\" input=\"color\"/>";

class ComponentDefinitionTest : public ComponentsTest {
protected:
    // Each call overwrites the same cpn.xml in the Button folder, so one test can load many
    // variants in a row. The path matters as well as the text: definitionFolder is taken from it.
    bool Read(const std::string& text, CComponentElement& component, std::string& error) {
        const fs::path path = ComponentFolder("Button") / "cpn.xml";
        WriteText(path, text);
        return component.LoadDefinition(path, &error);
    }
};

TEST_F(ComponentDefinitionTest, ReadsEveryPartOfTheDefinition) {
    CComponentElement component;
    std::string error;
    // The label and its id are the same word here, while the folder is Button, so the later checks
    // can tell a value read from the XML from one derived from the path.
    ASSERT_TRUE(Read(Definition("EButton", kParams,
                                "<SubClass><!-- skins --><s id=\"ESkin\" class=\"mx.Skin\"/></SubClass>"
                                "<Events><e name=\"click\"/><!-- --><e name=\"change\"/></Events>"),
                     component, error))
        << error;
    EXPECT_EQ(component.id, "EButton");
    EXPECT_EQ(component.scriptClass, "EButtonClass");
    EXPECT_EQ(component.implementation, "preview.swf");
    EXPECT_EQ(component.src, "clip.tlb");
    EXPECT_EQ(component.tooltip, "EButton tip");
    EXPECT_EQ(component.defaultWidth, 100);
    EXPECT_EQ(component.defaultHeight, 40);
    EXPECT_FALSE(component.hasAlpha);
    EXPECT_EQ(component.definitionFolder, ComponentFolder("Button").string());
    EXPECT_EQ(component.GetComponentFolder(), ComponentFolder("Button"));
    ASSERT_EQ(component.params.size(), 3u);
    EXPECT_EQ(component.params[0].value, "Go");
    EXPECT_TRUE(component.params[0].emptyValue);
    EXPECT_EQ(component.params[1].enumText, "x,y");
    EXPECT_EQ(component.params[1].reserve, "1");
    EXPECT_FALSE(component.params[1].emptyValue);
    // The default 0x123456 written in the definition is not kept: with no profile entry the colour
    // put into the last parameter is 0.
    EXPECT_EQ(component.params[2].value, "0x000000") << "no colour chosen yet: black";
    EXPECT_EQ(component.events, (std::vector<std::string>{"click", "change"}));
    EXPECT_EQ(component.subclasses, (std::vector<std::pair<std::string, std::string>>{{"ESkin", "mx.Skin"}}));
}

TEST_F(ComponentDefinitionTest, AttributesReadAsTheirTextSays) {
    const struct {
        const char* attributes;
        int width;
        bool alpha;
    } cases[] = {
        {"defaultWidth=\"120px\" alpha=\"0\"", 120, true},
        {"defaultWidth=\"wide\"", 0, false},
        {"defaultWidth=\" 7\" alpha=\"\"", 7, true},
        {"defaultWidth=\"99999999999\"", 2147483647, false},
    };
    for (const auto& c : cases) {
        std::string text = Definition("E", "");
        const std::string size = "defaultWidth=\"100\"";
        // Putting the case's attributes in place of defaultWidth keeps the document otherwise
        // complete, and lets a case add alpha next to the width.
        text.replace(text.find(size), size.size(), c.attributes);
        CComponentElement component;
        std::string error;
        ASSERT_TRUE(Read(text, component, error)) << error;
        EXPECT_EQ(component.defaultWidth, c.width) << c.attributes;
        EXPECT_EQ(component.hasAlpha, c.alpha) << c.attributes;
    }
}

TEST_F(ComponentDefinitionTest, ChosenColourGoesOnlyIntoATrailingColourParameter) {
    // Pure red, as the colour button stores it (red in the low byte).
    ASSERT_TRUE(GetAppProfile().WriteProfileInt("Component", "Default Color", 0x0000FF));
    const struct {
        const char* input;
        const char* value;
    } cases[] = {
        {"color", "0xff0000"},
        {"", "0xff0000"},
        {"select", "3"},
        {"edit", "3"},
        {"prompt", "3"},
    };
    for (const auto& c : cases) {
        CComponentElement component;
        std::string error;
        ASSERT_TRUE(Read(Definition("E", "<p name=\"text\" default=\"t\" type=\"string\" input=\"edit\"/>"
                                         "<p name=\"last\" default=\"3\" type=\"number\" input=\"" +
                                             std::string(c.input) + "\"/>"),
                         component, error));
        ASSERT_EQ(component.params.size(), 2u);
        // The first parameter is no candidate even though a colour is set; the last one alone is
        // examined.
        EXPECT_EQ(component.params[0].value, "t");
        EXPECT_EQ(component.params[1].value, c.value) << c.input;
    }
    CComponentElement none;
    std::string error;
    EXPECT_TRUE(Read(Definition("E", ""), none, error)) << "no parameter: nowhere to put the colour";
    EXPECT_TRUE(none.params.empty());
}

TEST_F(ComponentDefinitionTest, BrokenDefinitionsSayWhatIsWrong) {
    const std::string good = Definition("E", kParams);
    // Both helpers work on a copy of the good text and touch the first match only. If the part is
    // not found, find gives npos and erase or replace throws, so a stale case fails loudly instead
    // of loading an unchanged document.
    const auto without = [&](const std::string& part) {
        std::string text = good;
        text.erase(text.find(part), part.size());
        return text;
    };
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const struct {
        std::string text;
        const char* says;
    } cases[] = {
        {"", "No document element"},
        {"<def><component id=\"x\"", "at byte"},
        {good + "<!-- trailing -->", "last top-level node"},
        {good + "<?pi after?>", "last top-level node"},
        {replaced("<component", "<Component"), "no element \"component\""},
        {replaced(" id=\"E\"", ""), "no attribute \"id\""},
        {replaced(" tooltip=", " tip="), "no attribute \"tooltip\""},
        {replaced("<Parameters>", "<P>"), "mismatch"},
        {without("<Events><e name=\"click\"/></Events>"), "no element \"Events\""},
        {replaced("name=\"click\"", "nam=\"click\""), "no attribute \"name\""},
        {replaced("default=\"Go\"", ""), "no attribute \"default\""},
        {replaced("preview.swf", "../../preview.swf"), "not a plain file name"},
        {replaced("clip.tlb", "/etc/passwd"), "not a plain file name"},
        {replaced("clip.tlb", ".."), "not a plain file name"},
    };
    for (const auto& c : cases) {
        CComponentElement component;
        std::string error;
        EXPECT_FALSE(Read(c.text, component, error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // The message must name the file too, whether the fault was found by the parser or by the
        // later checks.
        EXPECT_NE(error.find("cpn.xml"), std::string::npos) << error;
    }
    CComponentElement missing;
    std::string error;
    EXPECT_FALSE(missing.LoadDefinition(folder_ / "nowhere" / "cpn.xml", &error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

TEST_F(ComponentDefinitionTest, DocumentTypesAndEntitiesAreNotFollowed) {
    WriteText(folder_ / "secret.txt", "secret");
    // The substr applies to the result of Definition alone. It drops the first 22 characters so
    // that the DOCTYPE opens the document instead of following them.
    const std::string text = "<!DOCTYPE def [<!ENTITY x SYSTEM \"file://" + (folder_ / "secret.txt").string() +
                             "\">]>" + Definition("E", "<p name=\"a\" default=\"&x;\" type=\"string\" input=\"edit\"/>"
                                                       "<p name=\"b\" default=\"&lt;&amp;\" type=\"string\" "
                                                       "input=\"edit\"/>")
                                           .substr(22);
    CComponentElement component;
    std::string error;
    ASSERT_TRUE(Read(text, component, error)) << error;
    ASSERT_EQ(component.params.size(), 2u);
    // An external entity must not pull the contents of the file into the value. The load still
    // succeeds; what stands in place of the reference is left open here.
    EXPECT_EQ(component.params[0].value.find("secret"), std::string::npos);
    EXPECT_EQ(component.params[1].value, "<&") << "the predefined entities only";
}

TEST_F(ComponentDefinitionTest, StoredFolderFindsTheComponentInstalledHere) {
    const struct {
        const char* stored;
        fs::path folder;
    } cases[] = {
        {"C:\\Program Files\\Tool\\Component\\Objects\\Button", ComponentFolder("Button")},
        {"/opt/other/Component/Objects/Grid", ComponentFolder("Grid")},
        {"Plain", ComponentFolder("Plain")},
        {"C:\\Objects\\..", {}},
        {"", {}},
        {"C:\\Objects\\", {}},
    };
    for (const auto& c : cases) {
        CComponentElement component;
        component.definitionFolder = c.stored;
        component.implementation = "preview.swf";
        EXPECT_EQ(component.GetComponentFolder(), c.folder) << c.stored;
        // An empty folder must give an empty file path, not a bare preview.swf that would resolve
        // against the working directory.
        EXPECT_EQ(component.GetComponentFile("preview.swf"), c.folder.empty() ? fs::path() : c.folder / "preview.swf");
        EXPECT_TRUE(component.GetComponentFile("../x").empty());
    }
}

}  // namespace
