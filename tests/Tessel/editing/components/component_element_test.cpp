/*
 * Covers the component element without any installed files: splitting escaped lists, building the
 * update request for the preview movie, the scroll bar and preview pixel rules, the saved record,
 * and timeline sharing. Param builds parameters for most of these cases, while MakeComponent fills
 * a complete element for the record tests. Those save through a CByteWriter and load through a
 * CByteReader, then compare fields, bytes or the exception. A record consists of the movie clip
 * part followed by a versioned component part, which several tests rely on to find or forge a
 * position in the bytes.
 */
#include "Tessel/model/elements/component_element.h"

#include <gtest/gtest.h>

#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/model/elements/elements_test_util.h"

namespace {

using namespace elements_test;

using Items = std::vector<std::string>;

// A comma ends an item, so text after the last unescaped comma is dropped: "a,b,c" gives a and b.
// A slash makes the next character literal. In "x///,," the first two slashes give "/", the next
// slash and comma give ",", and the final comma ends the item "x/,". In "/," the comma is escaped,
// so no item is ever completed.
TEST(SplitEscapedListTest, ItemsEndWithUnescapedCommas) {
    const struct {
        const char* text;
        Items items;
    } cases[] = {
        {"", {}},
        {"a,b,c", {"a", "b"}},
        {"a,b,c,", {"a", "b", "c"}},
        {",x,", {"", "x"}},
        {"a,,b,", {"a", "", "b"}},
        {"x///,,", {"x/,"}},
        {"a//,", {"a/"}},
        {"/,", {}},
        {"red,green,blue,", {"red", "green", "blue"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitEscapedList(c.text), c.items) << c.text;
}

// The input kind is fixed to edit, and enumText and reserve keep their defaults; tests that need
// those set them afterwards.
CComponentParam Param(const char* name, const char* value, const char* type, bool emptyValue = false) {
    CComponentParam param;
    param.name = name;
    param.value = value;
    param.type = type;
    param.input = "edit";
    param.emptyValue = emptyValue;
    return param;
}

// Strips the fixed envelope so that the tables need to list just the encoded arguments. Searching
// with rfind from position 0 matches at the very start or not at all, which makes it a prefix
// check.
std::string Arguments(const CComponentElement& component, bool blank) {
    const std::string request = component.BuildUpdateRequest(blank);
    const std::string head = "<invoke name=\"onUpdate\" returntype=\"xml\"><arguments>";
    const std::string tail = "</arguments></invoke>";
    EXPECT_EQ(request.rfind(head, 0), 0u);
    EXPECT_EQ(request.substr(request.size() - tail.size()), tail);
    return request.substr(head.size(), request.size() - head.size() - tail.size());
}

// A blank request replaces the content with a single space, but only where emptyValue is set and
// the type is sent as text. Numbers and booleans keep their value even with the flag, and a string
// without it stays as it is.
TEST(ComponentUpdateRequestTest, EachTypeHasItsEncoding) {
    const struct {
        CComponentParam param;
        const char* normal;
        const char* blank;
    } cases[] = {
        {Param("n", "12", "number", true), "<number>12</number>", "<number>12</number>"},
        {Param("b", "true", "bool", true), "<true />", "<true />"},
        {Param("s", "a<b>c", "string"), "<string>a&lt;b&gt;c</string>", "<string>a&lt;b&gt;c</string>"},
        {Param("s", "R&D &lt;", "string"), "<string>R&amp;D &amp;lt;</string>", "<string>R&amp;D &amp;lt;</string>"},
        {Param("s", "go", "string", true), "<string>go</string>", "<string> </string>"},
        {Param("c", "0xff0000", "color", true), "<string>0xff0000</string>", "<string> </string>"},
        {Param("a", "red,green,", "array", true),
         "<array><property id=\"0\"><string>red</string></property><property id=\"1\"><string>green</string>"
         "</property></array>",
         "<array><property id=\"0\"><string> </string></property><property id=\"1\"><string> </string>"
         "</property></array>"},
        {Param("a", "", "array"), "<array></array>", "<array></array>"},
    };
    for (const auto& c : cases) {
        CComponentElement component;
        component.params.push_back(c.param);
        EXPECT_EQ(Arguments(component, false), c.normal) << c.param.value;
        EXPECT_EQ(Arguments(component, true), c.blank) << c.param.value;
        EXPECT_EQ(component.params[0], c.param) << "blank values change only the request";
    }
}

TEST(ComponentUpdateRequestTest, ArgumentsFollowTheParameterOrder) {
    CComponentElement component;
    component.params = {Param("label", "Go", "string"), Param("size", "3", "number")};
    // Arguments are positional: parameter names do not appear in the request, so a changed order
    // would hand values to the wrong parameters.
    EXPECT_EQ(Arguments(component, false), "<string>Go</string><number>3</number>");
}

// Two ids qualify. The parameter may stand anywhere in the list, but the first one with that name
// decides, so false followed by true is not horizontal. The value is compared exactly, and "True"
// does not count.
TEST(ComponentElementTest, HorizontalScrollBarNeedsTheIdAndTheExactFirstValue) {
    const struct {
        const char* id;
        std::vector<CComponentParam> params;
        bool horizontal;
    } cases[] = {
        {"EScrollBar", {Param("horizontal", "true", "bool")}, true},
        {"ETextScrollBar", {Param("size", "1", "number"), Param("horizontal", "true", "bool")}, true},
        {"EScrollBar", {Param("horizontal", "True", "bool")}, false},
        {"EScrollBar", {Param("horizontal", "false", "bool"), Param("horizontal", "true", "bool")}, false},
        {"EButton", {Param("horizontal", "true", "bool")}, false},
        {"EScrollBar", {}, false},
    };
    for (const auto& c : cases) {
        CComponentElement component;
        component.id = c.id;
        component.params = c.params;
        EXPECT_EQ(component.IsHorizontalScrollBar(), c.horizontal) << c.id;
    }
}

// The four sizes are all different, so exchanging values across the two pairs would show up as
// well as forgetting one of them.
TEST(ComponentElementTest, SwapDimensionsExchangesBothSizePairs) {
    CComponentElement component;
    component.defaultWidth = 100;
    component.defaultHeight = 16;
    component.previewWidth = 200;
    component.previewHeight = 32;
    component.SwapDimensions();
    EXPECT_EQ(component.defaultWidth, 16);
    EXPECT_EQ(component.defaultHeight, 100);
    EXPECT_EQ(component.previewWidth, 32);
    EXPECT_EQ(component.previewHeight, 200);
}

TEST(ComponentElementTest, OnlyPixelsOfTheExactBackgroundBecomeTransparent) {
    CComponentElement component;
    component.previewWidth = 3;
    component.previewHeight = 1;
    // Blue, green, red, alpha: the background 0x336699 (red 0x33), one a
    // step off, and another colour.
    component.previewPixels = {0x99, 0x66, 0x33, 7, 0x99, 0x66, 0x34, 7, 0, 0, 0, 7};
    // The colour has red in the low byte and the pixels are stored blue first, so 0x996633 has to
    // match the bytes 99 66 33. The second pixel differs by one in red only, which rules out a
    // tolerance.
    const std::uint32_t background = 0x996633;  // red in the low byte
    component.ApplyPreviewAlpha(background);
    EXPECT_EQ(component.previewPixels[3], 255) << "without alpha every pixel is opaque";
    EXPECT_EQ(component.previewPixels[7], 255);
    component.hasAlpha = true;
    // The earlier call left every alpha byte at 255, so this run shows that the matching pixel is
    // actively cleared and the others stay opaque.
    component.ApplyPreviewAlpha(background);
    EXPECT_EQ(component.previewPixels[3], 0);
    EXPECT_EQ(component.previewPixels[7], 255);
    EXPECT_EQ(component.previewPixels[11], 255);
}

class ComponentRecordTest : public ElementsTest {
protected:
    static std::unique_ptr<CComponentElement> MakeComponent() {
        auto component = std::make_unique<CComponentElement>();
        component->name = "button 1";
        // The layer has two frames, and the record tests use that frame count to tell that the
        // clip part was read.
        component->timeline->AddLayer(std::make_unique<CLayer>("Layer 1", 2));
        component->id = "EButton";
        component->scriptClass = "mx.Button";
        component->tooltip = "Button";
        component->implementation = "button.swf";
        component->src = "button.tlb";
        component->definitionFolder = "C:\\Program\\Component\\Objects\\Button";
        component->hasAlpha = true;
        component->defaultWidth = 100;
        component->defaultHeight = 22;
        component->previewWidth = 2;
        component->previewHeight = 3;
        // Gives 24 distinct bytes, 0 to 253 in steps of 11, for 2 by 3 pixels of four bytes. None
        // repeats, so a shifted or shortened blob cannot compare equal.
        for (int i = 0; i < 2 * 3 * 4; ++i) component->previewPixels.push_back(static_cast<std::uint8_t>(i * 11));
        component->params = {Param("label", "Go", "string", true), Param("items", "a,b,", "array")};
        component->params[1].enumText = "x,y";
        component->params[1].reserve = "1";
        component->events = {"click", "change"};
        component->subclasses = {{"EButtonSkin", "mx.ButtonSkin"}};
        return component;
    }
};

// Fields are compared first, then the loaded element is saved again. Equal bytes also cover fields
// that have no check of their own here.
TEST_F(ComponentRecordTest, SavedRecordLoadsBackByteForByte) {
    const auto source = MakeComponent();
    CByteWriter writer;
    source->Save(writer);
    const std::vector<std::uint8_t> bytes = Bytes(writer);

    CComponentElement loaded;
    CByteReader reader = Reader(bytes);
    loaded.Load(reader);
    // Nothing may be left over, since a record that reads too little would leave the next one
    // starting at the wrong place.
    EXPECT_EQ(reader.GetRemaining(), 0u);
    EXPECT_EQ(loaded.previewPixels, source->previewPixels);
    EXPECT_TRUE(loaded.HasPreview());
    EXPECT_EQ(loaded.params, source->params);
    EXPECT_EQ(loaded.events, source->events);
    EXPECT_EQ(loaded.subclasses, source->subclasses);
    EXPECT_EQ(loaded.definitionFolder, source->definitionFolder);
    EXPECT_EQ(loaded.timeline->GetFrameCount(), 2);
    CByteWriter again;
    loaded.Save(again);
    EXPECT_EQ(Bytes(again), bytes);

    // The type tag must produce this class as well, or a loaded document would get a plain element
    // in its place.
    auto loadedByKind = CreateElementByType(ElementType::kComponent);
    ASSERT_NE(dynamic_cast<CComponentElement*>(loadedByKind.get()), nullptr);
}

TEST_F(ComponentRecordTest, EmptyPreviewSavesAnEmptyBlob) {
    CComponentElement empty;
    CByteWriter writer;
    empty.Save(writer);
    CComponentElement loaded;
    CByteReader reader = Reader(Bytes(writer));
    loaded.Load(reader);
    EXPECT_TRUE(loaded.previewPixels.empty());
    EXPECT_FALSE(loaded.HasPreview());
    EXPECT_EQ(reader.GetRemaining(), 0u);
}

TEST_F(ComponentRecordTest, AnotherVersionKeepsOnlyTheClipPart) {
    const auto source = MakeComponent();
    CByteWriter clipPart;
    // The qualified call bypasses the override and writes the clip part alone. Its length is the
    // offset at which the component version begins in the full record.
    source->CMovieClipElement::Save(clipPart);
    const std::size_t clipSize = clipPart.GetSize();
    CByteWriter writer;
    source->Save(writer);
    std::vector<std::uint8_t> bytes = Bytes(writer);
    bytes[clipSize] = 2;  // the component version

    CComponentElement loaded;
    loaded.id = "kept";
    CByteReader reader = Reader(bytes);
    loaded.Load(reader);
    EXPECT_EQ(loaded.timeline->GetFrameCount(), 2);
    // The load does not throw on an unknown version. It stops before the component fields, so an
    // id set beforehand survives and no parameters appear.
    EXPECT_EQ(loaded.id, "kept");
    EXPECT_TRUE(loaded.params.empty());
}

TEST_F(ComponentRecordTest, DamagedRecordsFailToLoad) {
    const auto source = MakeComponent();
    CByteWriter writer;
    source->Save(writer);
    const std::vector<std::uint8_t> bytes = Bytes(writer);
    // The cuts fall at the last byte, near the end and in the middle. Each must end in an
    // exception rather than in a partly filled element taken for a good one.
    for (std::size_t cut : {bytes.size() - 1, bytes.size() - 20, bytes.size() / 2}) {
        std::vector<std::uint8_t> shorter(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        CComponentElement loaded;
        CByteReader reader = Reader(shorter);
        EXPECT_THROW(loaded.Load(reader), CByteReadError) << cut;
    }
    // A parameter count far beyond the record.
    CComponentElement counted;
    // Builds a record by hand up to the parameter count: clip part, version 1, six strings, the
    // alpha flag, four sizes and an empty preview blob. The steps must follow the order that Save
    // uses, or the load would fail earlier and for another reason.
    CByteWriter head;
    counted.CMovieClipElement::Save(head);
    head.WriteInt16(1);
    for (int i = 0; i < 6; ++i) head.WriteString("");
    head.WriteBool(false);
    for (int i = 0; i < 4; ++i) head.WriteInt(std::int32_t{0});
    head.AddBlob(nullptr, 0);
    // No parameters follow this count, so the load has to fail on the missing data and not try to
    // make room for two billion entries.
    head.WriteInt(std::int32_t{0x7FFFFFFF});
    CComponentElement loaded;
    CByteReader reader = Reader(Bytes(head));
    EXPECT_THROW(loaded.Load(reader), CByteReadError);
}

TEST_F(ComponentRecordTest, CloneIsAComponentWithItsOwnTimeline) {
    const auto source = MakeComponent();
    const std::unique_ptr<CElement> copy = source->Clone();
    auto* component = dynamic_cast<CComponentElement*>(copy.get());
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->params, source->params);
    EXPECT_EQ(component->previewPixels, source->previewPixels);
    // A clone must not share the timeline, or an edit to one copy would change the other.
    EXPECT_NE(component->GetTimeline(), source->GetTimeline());
    EXPECT_TRUE(component->OwnsTimeline());
}

TEST_F(ComponentRecordTest, SecondComponentSharesTheFirstOnesTimeline) {
    // Declared before the components so that it is destroyed after them; their placements refer to
    // it.
    CMovieClipElement content;
    auto first = MakeComponent();
    first->timeline->layers[0]->keyFrames[0]->AddPlacement(&content, CMatrix(), CCxform(), 0, nullptr);
    auto second = std::make_unique<CComponentElement>();
    second->ShareTimeline(*first);
    EXPECT_FALSE(second->OwnsTimeline());
    EXPECT_EQ(second->GetTimeline(), first->GetTimeline());
    // Sharing leaves the owner as it was. The timeline still points back at the first element,
    // which is the one that frees it.
    EXPECT_EQ(first->GetTimeline()->owner, first.get());

    // Loading a record into the sharing element gives it a timeline of its
    // own and leaves the shared one alone.
    auto third = std::make_unique<CComponentElement>();
    third->ShareTimeline(*first);
    CByteWriter writer;
    first->Save(writer);
    CByteReader reader = Reader(Bytes(writer));
    third->Load(reader);
    EXPECT_TRUE(third->OwnsTimeline());
    EXPECT_NE(third->GetTimeline(), first->GetTimeline());

    // Destroying a sharer and a former sharer must not touch the first timeline. The single user
    // left on content shows that the original placement is still registered and that the copy
    // loaded into the third element is gone.
    second.reset();
    third.reset();
    ASSERT_EQ(first->timeline->layers.size(), 1u);
    EXPECT_EQ(first->timeline->layers[0]->keyFrames[0]->placements.size(), 1u);
    EXPECT_EQ(content.GetUsers().size(), 1u);
}

// Both kinds of slash are refused whatever the platform, as are the empty name and the two dot
// names. Dots at the start of a longer name, as in "..x", are harmless to the folder and stay
// allowed.
TEST(ComponentElementTest, PlainFileNamesStayInTheirFolder) {
    for (const char* name : {"button.swf", "a b.tlb", "..x"}) EXPECT_TRUE(IsPlainFileName(name)) << name;
    for (const char* name : {"", ".", "..", "../x", "a/b", "a\\b", "/etc/passwd"})
        EXPECT_FALSE(IsPlainFileName(name)) << name;
}

}  // namespace
