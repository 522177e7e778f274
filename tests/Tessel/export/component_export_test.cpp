/*
 * Checks how components are prepared for a movie export. Their parameters become event code that
 * is put in front of an instance's own actions, and a cache lends each component's timeline to one
 * clip per id. The labels of certain classes go to a shared text field, which collects their
 * characters and picks a font that has them all. The tests build small components in memory and
 * compare the results directly, without writing a movie.
 */
#include "Tessel/export/component_export.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "Tessel/core/fonts/font_face.h"
#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/component_element.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"

namespace {

// Only name, value and type matter to these tests; the remaining fields get the same fixed values
// each time.
CComponentParam Param(const char* name, const char* value, const char* type) {
    return {name, value, type, "edit", "", "", false};
}

// The generated code is compared character by character, so the markers, the CRLF ends and the
// spacing here are part of the expectation.
std::string Initialize(const std::string& calls) {
    return "//{{TESSEL_EVENT\r\nonClipEvent(initialize){" + calls + "}//}}TESSEL_EVENT\r\n";
}

// Unlike the initialize block, this one has a space in front of onClipEvent. The statements bring
// their own line ends.
std::string Construct(const std::string& statements) {
    return "//{{TESSEL_EVENT\r\n onClipEvent(construct){" + statements + "}//}}TESSEL_EVENT\r\n";
}

TEST(ComponentEventCodeTest, RegistersTheClassesAndAssignsEachParameter) {
    // The type decides how a value is written. Strings are quoted, with backslashes and quotes
    // escaped; numbers, colours and booleans go in bare, and an empty number or colour becomes
    // undefined. Arrays split at commas, and a comma at the end adds no item: "a,b," gives two.
    // Subclasses are registered after the component's own class, in their given order.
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
        // Registration stands in the initialize block and the assignments in the construct block
        // after it. The construct block is there even without parameters, just empty.
        EXPECT_EQ(BuildComponentEventCode(component), Initialize(c.registrations) + Construct(c.statements));
    }
}

TEST(ComponentEventCodeTest, GeneratedCodeGoesInFrontOfTheInstancesActions) {
    CComponentElement component;
    component.id = "E";
    component.scriptClass = "C";
    const std::string code = BuildComponentEventCode(component);
    // A placement without actions gets a new action element that holds nothing but the generated
    // code.
    CPlacement bare;
    AddComponentEventCode(component, bare);
    ASSERT_TRUE(bare.clipActions);
    EXPECT_EQ(bare.clipActions->actionKind, CActionElement::kClipEvent);
    EXPECT_EQ(bare.clipActions->sourceText, code);

    CPlacement scripted;
    scripted.clipActions = std::make_unique<CActionElement>();
    // Starts with another kind on purpose of the check: the call must change it to clip events,
    // since the generated code consists of onClipEvent handlers.
    scripted.clipActions->actionKind = CActionElement::kButton;
    scripted.clipActions->SetSource("onClipEvent(load){trace(1);}");
    AddComponentEventCode(component, scripted);
    EXPECT_EQ(scripted.clipActions->actionKind, CActionElement::kClipEvent);
    // The instance's own script follows unchanged, so the parameters are assigned by code that
    // comes before it.
    EXPECT_EQ(scripted.clipActions->sourceText, code + "onClipEvent(load){trace(1);}");
}

TEST(ComponentClipCacheTest, OneClipPerIdShowingTheComponentsTimeline) {
    CComponentElement button, other, grid;
    button.id = other.id = "EButton";
    grid.id = "EGrid";
    // Two components with the same id and one common timeline, as two instances of the same
    // component would be; the cache is expected to give both the same clip.
    other.ShareTimeline(button);
    {
        // The inner block ends the cache's life, because handing the timelines back is checked
        // after its destruction.
        CComponentClipCache cache;
        // Starts as true so that the first call is seen to set it to false rather than leave it
        // alone.
        bool existed = true;
        CMovieClipElement* clip = cache.GetClip(button, existed);
        EXPECT_FALSE(existed);
        // The clip shows the component's own timeline object, not a copy, which is why the owner
        // has to change for the time of the run.
        EXPECT_EQ(clip->GetTimeline(), button.GetTimeline());
        EXPECT_EQ(button.GetTimeline()->owner, clip) << "the export's clip owns the timeline for the run";
        EXPECT_EQ(cache.GetClip(other, existed), clip);
        EXPECT_TRUE(existed);
        EXPECT_EQ(cache.GetClip(button, existed), clip);
        EXPECT_TRUE(existed);
        CMovieClipElement* gridClip = cache.GetClip(grid, existed);
        EXPECT_FALSE(existed);
        EXPECT_NE(gridClip, clip);
        // Five components' worth of work is not needed: four calls with two ids leave two clips.
        EXPECT_EQ(cache.Size(), 2u);
    }
    // The timelines go back to their components whole.
    EXPECT_EQ(button.GetTimeline()->owner, &button);
    EXPECT_EQ(grid.GetTimeline()->owner, &grid);
}

// The shipped classes draw their "label" text in the label field; other
// classes, and parameters of another name or type, have nothing drawn there.
TEST(ComponentLabelTest, OnlyTheShippedClassesLabelsGoToTheLabelField) {
    // A label counts only when the class lies in the shipped package, the parameter is named label
    // and its type is string. The package name must match up to its dot, so controlsX gets
    // nothing. Values are UTF-8 and the result UTF-16: the bytes C3 A9 become U+00E9, and E4 B8 AD
    // become U+4E2D.
    const struct {
        const char* scriptClass;
        std::vector<CComponentParam> params;
        std::u16string label;
    } cases[] = {
        {"tavisto.controls.PushButton", {Param("label", "Caf\xc3\xa9 ok", "string"), Param("toggle", "1", "bool")},
         u"Caf\u00e9 ok"},
        {"tavisto.controls.CheckBox", {Param("selected", "true", "bool"), Param("label", "\xe4\xb8\xad", "string")},
         u"\u4e2d"},
        {"tavisto.controls.CheckBox", {Param("label", "", "string")}, u""},
        {"tavisto.controls.PushButton", {Param("label", "12", "number"), Param("caption", "Go", "string")}, u""},
        {"mx.controls.Button", {Param("label", "Go", "string")}, u""},
        {"tavisto.controlsX.Button", {Param("label", "Go", "string")}, u""},
    };
    for (const auto& c : cases) {
        CComponentElement component;
        component.scriptClass = c.scriptClass;
        component.params = c.params;
        EXPECT_EQ(ComponentLabelText(component), c.label) << c.scriptClass;
    }
}

// The label field: a clip exported for the classes that places a dynamic
// text drawn with its embedded glyphs, which are each character of the
// labels once, in the font of the labels' family; a character that family's
// face lacks moves the field to the font of a family whose face has them
// all.
TEST(ComponentLabelTest, TheLabelFieldEmbedsEachCharacterOfTheLabels) {
    ComponentLabelField label = MakeComponentLabelField();
    // Both pointers are dereferenced below, so the test stops here if either is empty.
    ASSERT_TRUE(label.field && label.clip);
    const CMovieClipElement& clip = *label.clip;
    EXPECT_EQ(clip.linkageKind, 1);
    EXPECT_TRUE(clip.exportInFirstFrame);
    EXPECT_EQ(clip.linkageIdentifier, kComponentLabelField);
    ASSERT_EQ(clip.GetTimeline()->layers.size(), 1u);
    const CKeyFrame& keyFrame = *clip.GetTimeline()->layers[0]->keyFrames.at(0);
    ASSERT_EQ(keyFrame.placements.size(), 1u);
    // The placement refers to the very field that is returned, so text added to it later shows up
    // in the clip.
    EXPECT_EQ(keyFrame.placements[0]->GetElement(), label.field.get());
    EXPECT_EQ(keyFrame.placements[0]->instanceName, "field");

    CTextElement& field = *label.field;
    EXPECT_EQ(field.textKind, 2);
    EXPECT_TRUE(field.editText.HasFont());
    EXPECT_TRUE(field.editText.UsesOutlines()) << "drawn with the embedded glyphs";
    EXPECT_FALSE(field.editText.IsSelectable());
    EXPECT_FALSE(field.editText.HasText());
    EXPECT_EQ(field.editText.height, 240);
    EXPECT_EQ(field.editText.align, 2);

    // The movie's fonts by family, as the export finds or makes them.
    std::map<std::string, std::unique_ptr<CFontElement>> fonts;
    std::vector<std::string> asked;
    // Logs every request and makes a font only at the first one for a family, so asked shows how
    // often the field turned to its source.
    const LabelFontSource fontFor = [&](const std::string& family) {
        asked.push_back(family);
        auto& font = fonts[family];
        if (!font) font = std::make_unique<CFontElement>(family, false, false);
        return font.get();
    };
    AddComponentLabelText(field, u"Caf\u00e9 ok", fontFor);
    // Repeats characters of the first label and adds a line break and a tab. The repeats must not
    // be embedded twice, and the control characters not at all, which leaves seven codes.
    AddComponentLabelText(field, u"ok\r\nCaf\u00e9\t", fontFor);
    std::set<std::uint16_t> codes;
    field.embedChars->CollectChars(codes);
    EXPECT_EQ(codes, (std::set<std::uint16_t>{u'C', u'a', u'f', 0xE9, u' ', u'o', u'k'}));
    // The set would hide duplicates, so the length of the list itself is compared too.
    EXPECT_EQ(field.embedChars->extraChars.size(), codes.size());
    EXPECT_EQ(asked, std::vector<std::string>{kComponentLabelFamily}) << "its face has every letter";
    EXPECT_EQ(field.editText.font, fonts[kComponentLabelFamily].get());

    // The label family's face has no glyph for this character, so the field has to change its
    // font.
    AddComponentLabelText(field, u"\u4e2d", fontFor);
    EXPECT_EQ(field.embedChars->extraChars.back(), 0x4E2D);
    ASSERT_EQ(asked.size(), 2u);
    // The new family is sought for all the characters gathered so far, not just the new one, since
    // the field has a single font for every label.
    EXPECT_EQ(asked[1], CFontFace::FamilyCovering(kComponentLabelFamily, false, false, u"Caf\u00e9 ok\u4e2d"));
    EXPECT_NE(asked[1], kComponentLabelFamily);
    EXPECT_EQ(field.editText.font, fonts[asked[1]].get());

    // A field whose labels are only line breaks still has a font: without
    // one it would ask the player for one of its own.
    ComponentLabelField blank = MakeComponentLabelField();
    // Nothing is left to embed once the line breaks are skipped, yet the font of the label family
    // must still be set.
    AddComponentLabelText(*blank.field, u"\r\n", fontFor);
    EXPECT_EQ(blank.field->editText.font, fonts[kComponentLabelFamily].get());
    EXPECT_TRUE(blank.field->embedChars->extraChars.empty());
}

}  // namespace
