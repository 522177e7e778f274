#include "Tessel/export/component_export.h"

#include <gtest/gtest.h>

#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/component_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/timeline.h"

namespace {

CComponentParam Param(const char* name, const char* value, const char* type) {
    return {name, value, type, "edit", "", "", false};
}

std::string Initialize(const std::string& calls) {
    return "//{{TESSEL_EVENT\r\nonClipEvent(initialize){" + calls + "}//}}TESSEL_EVENT\r\n";
}

std::string Construct(const std::string& statements) {
    return "//{{TESSEL_EVENT\r\n onClipEvent(construct){" + statements + "}//}}TESSEL_EVENT\r\n";
}

TEST(ComponentEventCodeTest, RegistersTheClassesAndAssignsEachParameter) {
    const struct {
        std::vector<CComponentParam> params;
        std::vector<std::pair<std::string, std::string>> subclasses;
        std::string registrations;
        std::string statements;
    } cases[] = {
        {{Param("label", "Go, blank, now in \"double quotes\"", "string"), Param("enabled", "true", "bool")},
         {},
         "Object.registerClass(\"EButton\",mx.Button);",
         "label = \"Go, blank, now in \\\"double quotes\\\"\";\r\nenabled = true;\r\n"},
        {{}, {}, "Object.registerClass(\"EButton\",mx.Button);", ""},
        {{Param("path", "C:\\dir\\\"x\"", "string")}, {}, "Object.registerClass(\"EButton\",mx.Button);",
         "path = \"C:\\\\dir\\\\\\\"x\\\"\";\r\n"},
        {{Param("items", "a,b,", "array"), Param("none", "", "array"), Param("quoted", "say \"hi\",", "array")},
         {},
         "Object.registerClass(\"EButton\",mx.Button);",
         "items = new Array(\"a\",\"b\");\r\nnone = new Array();\r\nquoted = new Array(\"say \\\"hi\\\"\");\r\n"},
        {{Param("size", "", "number"), Param("tint", "", "color"), Param("text", "", "string")},
         {},
         "Object.registerClass(\"EButton\",mx.Button);",
         "size = undefined;\r\ntint = undefined;\r\ntext = \"\";\r\n"},
        {{Param("size", "12", "number"), Param("tint", "0xff0000", "color")},
         {{"ESkin", "mx.Skin"}, {"EIcon", "mx.Icon"}},
         "Object.registerClass(\"EButton\",mx.Button);Object.registerClass(\"ESkin\",mx.Skin);"
         "Object.registerClass(\"EIcon\",mx.Icon);",
         "size = 12;\r\ntint = 0xff0000;\r\n"},
    };
    for (const auto& c : cases) {
        CComponentElement component;
        component.id = "EButton";
        component.scriptClass = "mx.Button";
        component.params = c.params;
        component.subclasses = c.subclasses;
        EXPECT_EQ(BuildComponentEventCode(component), Initialize(c.registrations) + Construct(c.statements));
    }
}

TEST(ComponentEventCodeTest, GeneratedCodeGoesInFrontOfTheInstancesActions) {
    CComponentElement component;
    component.id = "E";
    component.scriptClass = "C";
    const std::string code = BuildComponentEventCode(component);
    CPlacement bare;
    AddComponentEventCode(component, bare);
    ASSERT_TRUE(bare.clipActions);
    EXPECT_EQ(bare.clipActions->actionKind, CActionElement::kClipEvent);
    EXPECT_EQ(bare.clipActions->sourceText, code);

    CPlacement scripted;
    scripted.clipActions = std::make_unique<CActionElement>();
    scripted.clipActions->actionKind = CActionElement::kButton;
    scripted.clipActions->SetSource("onClipEvent(load){trace(1);}");
    AddComponentEventCode(component, scripted);
    EXPECT_EQ(scripted.clipActions->actionKind, CActionElement::kClipEvent);
    EXPECT_EQ(scripted.clipActions->sourceText, code + "onClipEvent(load){trace(1);}");
}

TEST(ComponentClipCacheTest, OneClipPerIdShowingTheComponentsTimeline) {
    CComponentElement button, other, grid;
    button.id = other.id = "EButton";
    grid.id = "EGrid";
    other.ShareTimeline(button);
    {
        CComponentClipCache cache;
        bool existed = true;
        CMovieClipElement* clip = cache.GetClip(button, existed);
        EXPECT_FALSE(existed);
        EXPECT_EQ(clip->GetTimeline(), button.GetTimeline());
        EXPECT_EQ(button.GetTimeline()->owner, clip) << "the export's clip owns the timeline for the run";
        EXPECT_EQ(cache.GetClip(other, existed), clip);
        EXPECT_TRUE(existed);
        EXPECT_EQ(cache.GetClip(button, existed), clip);
        EXPECT_TRUE(existed);
        CMovieClipElement* gridClip = cache.GetClip(grid, existed);
        EXPECT_FALSE(existed);
        EXPECT_NE(gridClip, clip);
        EXPECT_EQ(cache.Size(), 2u);
    }
    // The timelines go back to their components whole.
    EXPECT_EQ(button.GetTimeline()->owner, &button);
    EXPECT_EQ(grid.GetTimeline()->owner, &grid);
}

}  // namespace
