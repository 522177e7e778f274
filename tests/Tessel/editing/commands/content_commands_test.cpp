/*
 * Changes texts, symbol names, template shapes, image transparency and button labels through
 * undoable commands, and checks the elements after execute, undo and redo. New elements are handed
 * to the symbol library with AddRef, and the tests then keep plain pointers to them. Undo is
 * judged by comparing serialized bytes, element pointers or matrix values with those known
 * beforehand. The button tests work on the static texts found in a button's state frames, where
 * one element can be shown by several placements.
 */
#include "Tessel/editing/commands/content_commands.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Tessel/editing/commands/document_edit.h"
#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editor/text/rich_text.h"
#include "Tessel/effects/sample_text.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/swf/reader/bitmap_decoding.h"
#include "Tessel/swf/render/render_paint.h"
#include "support/external_tools.h"

namespace {

using edit_test::EditTest;
using edit_test::SignalRecorder;
using edit_test::Translation;

class ContentCommandsTest : public EditTest {
protected:
    // A static text of the characters, without fonts.
    static std::unique_ptr<CTextElement> Text(const std::u16string& characters) {
        auto text = std::make_unique<CTextElement>();
        std::int32_t x = 0;
        for (char16_t c : characters) {
            auto character = std::make_unique<CTextChar>();
            character->code = c;
            // Advances before it assigns, so the characters of "old" sit at 200, 400 and 600, and
            // the right bound becomes 600 + 200 = 800.
            character->x = x += 200;
            character->height = 240;
            text->chars.push_back(std::move(character));
        }
        text->bounds = CElementRect{0, 0, x + 200, 240};
        return text;
    }
};

TEST_F(ContentCommandsTest, TextEditsRestoreTheRecordAndKeepTheIds) {
    std::unique_ptr<CTextElement> owned = Text(u"old");
    CTextElement* text = owned.get();
    // The library takes the element over here; text stays usable because only the ownership moved.
    Symbols().AddRef(owned.release());
    CInstance* instance = AddInstance(text, 100, "t");
    RefreshCurrentScene(false);
    const CElementId id = text->elementId;
    const std::vector<std::uint8_t> before = SerializeElement(*text);
    CheckUndoRedo(std::make_unique<CChangeTextCommand>(text, Text(u"a new text")));
    EXPECT_EQ(text->chars.size(), 10u);
    EXPECT_EQ(text->elementId, id);
    EXPECT_NE(instance->stageObject, nullptr);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(SerializeElement(*text), before);
    EXPECT_EQ(text->elementId, id);

    // Damaged bytes leave the element as it was.
    EXPECT_FALSE(ReloadElement(*text, {1, 2, 3}));
    EXPECT_EQ(SerializeElement(*text), before);
}

// A change whose record does not read back (written in one format version,
// read in another) fails: the text stays, and neither the history nor the
// document's modified state claims the change.
TEST_F(ContentCommandsTest, ATextChangeThatDoesNotReadBackFailsAndIsNotRecorded) {
    std::unique_ptr<CTextElement> owned = Text(u"old");
    CTextElement* text = owned.get();
    Symbols().AddRef(owned.release());
    AddInstance(text, 100, "t");
    RefreshCurrentScene(false);
    const std::vector<std::uint8_t> before = SerializeElement(*text);
    // Built while the current format version is set. Execute runs after the switch below, so the
    // record is written under one version and read under another.
    auto change = std::make_unique<CChangeTextCommand>(text, Text(u"a new text"));
    CSerializeContext* context = CSerializeContext::Instance();
    const std::uint8_t major = context->majorVersion, minor = context->minorVersion;
    context->majorVersion = 1;
    context->minorVersion = 62;
    const bool executed = Manager().Execute(std::move(change));
    // Put back before the checks: the context is a shared instance, and SerializeElement has to
    // write in the same version as before for the bytes to compare.
    context->majorVersion = major;
    context->minorVersion = minor;
    EXPECT_FALSE(executed);
    EXPECT_EQ(SerializeElement(*text), before);
    EXPECT_FALSE(Manager().CanUndo());
    EXPECT_FALSE(Manager().IsModified());
}

TEST_F(ContentCommandsTest, RenamingTwiceAndUndoingOnceKeepsTheFirstName) {
    CShapeElement* shape = NewShape(10);
    shape->name = "first";
    AddInstance(shape, 0);
    SignalRecorder signals({"RenameSymbol"});
    CheckUndoRedo(std::make_unique<CRenameSymbolCommand>(shape, "second"));
    ASSERT_TRUE(Manager().Execute(std::make_unique<CRenameSymbolCommand>(shape, "third")));
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(shape->name, "second");
    // Counts from the recorder's creation, so it takes in the signals sent inside CheckUndoRedo as
    // well as those of the third name and its undo.
    EXPECT_EQ(signals.Take().size(), 7u);
}

TEST_F(ContentCommandsTest, TemplateShapeReplacementMovesEveryStateOnce) {
    CShapeElement* oldShape = NewShape(10);
    CShapeElement* newShape = NewShape(20);
    auto* clip = new CMovieClipElement;
    // Three frames. The first placement keeps one state for them all; the second is given a state
    // per frame, so frame 2 can differ.
    CLayer* layer = clip->GetTimeline()->AddLayer(std::make_unique<CLayer>("Layer 1", 3));
    CPlacement* shared = layer->keyFrames[0]->AddPlacement(oldShape, Translation(5, 6), CCxform(), 0, nullptr);
    CPlacement* perFrame = layer->keyFrames[0]->AddPlacement(oldShape, Translation(1, 1), CCxform(), 0, nullptr);
    // Must come before the edit of frame 2, which would otherwise change the state that the frames
    // share.
    perFrame->MakePerFrame();
    perFrame->GetFrame(2)->matrix.translateX = 50;
    Symbols().AddRef(clip);
    AddInstance(clip, 0);
    ASSERT_FALSE(shared->IsPerFrame());

    CheckUndoRedo(std::make_unique<CReplaceTemplateShapeCommand>(shared, newShape, 100, 200));
    EXPECT_EQ(shared->GetElement(), newShape);
    // The frames read one shared state, so the offset may be added once only: 5 + 100 = 105, where
    // a shift per frame would give 305.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shared->GetFrame(i)->matrix.translateX, 105);
    CheckUndoRedo(std::make_unique<CReplaceTemplateShapeCommand>(perFrame, newShape, 10, 0));
    // Here each frame has its own state and is moved on its own: 1 + 10 = 11 in frame 0, 50 + 10 =
    // 60 in frame 2.
    EXPECT_EQ(perFrame->GetFrame(0)->matrix.translateX, 11);
    EXPECT_EQ(perFrame->GetFrame(2)->matrix.translateX, 60);
    ASSERT_TRUE(Manager().Undo());
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(shared->GetElement(), oldShape);
    EXPECT_EQ(shared->GetFrame(1)->matrix.translateY, 6);
}

}  // namespace

namespace {

TEST_F(ContentCommandsTest, TransparencyChangesOnlyTheChosenColoursAlpha) {
    // 2 x 2: red, green / red, blue, all opaque.
    const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255};
    ByteVector png;
    ASSERT_TRUE(EncodePngRgba(png, rgba.data(), rgba.size(), 2, 2));
    auto* image = new CImageElement;
    // A separate heap copy, since SetImageData takes ownership of its buffer while png is still
    // needed for the comparison after undo.
    auto bytes = std::make_unique<std::uint8_t[]>(png.size());
    std::copy(png.begin(), png.end(), bytes.get());
    image->SetImageData(std::move(bytes), static_cast<std::int32_t>(png.size()), CImageElement::kFormatPng);
    BuildElementOutline(nullptr, image);
    Symbols().AddRef(image);
    CShapeElement* shape = CreateImageShape(image, true, false).release();
    Symbols().AddRef(shape);
    AddInstance(shape, 0, "picture");
    RefreshCurrentScene(false);

    // The image has decoded bits and the shape has an outline before the change, so a later
    // failure comes from the command.
    ASSERT_NE(image->displayObject, nullptr);
    ASSERT_TRUE(static_cast<CRenderBitmap*>(image->displayObject)->HasBits());
    ASSERT_TRUE(GetElementOutline(shape).IsValid());
    // Red as the colour button gives it: 0x00BBGGRR.
    CheckUndoRedo(std::make_unique<CSetImageTransparencyCommand>(Scene().instances[0].get(), 0x0000FF, 0x40));
    const auto path = Folder() / "transparent.png";
    {
        // The inner scope closes the stream, so the file is complete before the other program
        // opens it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image->GetData()), image->dataLength);
    }
    // Pillow decodes the file, so the result does not rest on the project's own reader. Red pixels
    // must come out with alpha 0x40 = 64, the others stay at 255.
    const auto result = test_support::RunCommand(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; i = Image.open(sys.argv[1]); "
        "print(i.mode, i.size, list(i.getdata()))\" " + test_support::ShellQuote(path) + " 2>&1");
    // An absent Pillow is told from a wrong picture by its import error, which 2>&1 brings into
    // the output.
    if (result.output.find("No module named") != std::string::npos) TESSEL_MISSING_TOOL("python3-pil");
    EXPECT_EQ(result.output,
              "RGBA (2, 2) [(255, 0, 0, 64), (0, 255, 0, 255), (255, 0, 0, 64), (0, 0, 255, 255)]\n");
    ASSERT_TRUE(Manager().Undo());
    // Byte for byte the first file: a re-encoded picture with equal pixels would not be enough.
    EXPECT_EQ(std::vector<std::uint8_t>(image->GetData(), image->GetData() + image->dataLength), png);
}

}  // namespace

// ---------------------------------------------------------------- button texts

namespace {

class ButtonTextTest : public EditTest {
protected:
    CTextElement* Sample(const std::u16string& text, int size = 400) {
        auto element = MakeSampleText(text, CTextFormat("Arial", size, 0x0000FF, 0, 0, 0, 0, "", ""));
        CRichTextElement* raw = element.release();
        Symbols().AddRef(raw);
        return raw;
    }
    CButtonElement* NewButton() {
        auto* button = new CButtonElement;
        Symbols().AddRef(button);
        return button;
    }
    // Frame 0 is Up, 1 is Over and 2 is Down, on the button's first layer; a new button must
    // therefore already have that layer and its key frames.
    static CKeyFrame& State(CButtonElement* button, int frame) {
        return *button->timeline->layers[0]->keyFrames[static_cast<std::size_t>(frame)];
    }
};

TEST_F(ButtonTextTest, PlainTextJoinsParagraphsAndTrims) {
    CTextElement* go = Sample(u"  Go on ");
    EXPECT_EQ(GetPlainText(*go), "Go on");
    CTextElement* blank = Sample(u"   ");
    EXPECT_EQ(GetPlainText(*blank), "[Empty]");
    // No characters at all, against the blanks above that trimming removes: both read as [Empty].
    CTextElement glyphs;
    EXPECT_EQ(GetPlainText(glyphs), "[Empty]");
}

// Up and Over show one text element: one replacement and one library
// addition; both placements show it, and undo puts everything back.
TEST_F(ButtonTextTest, SharedTextGetsOneReplacementAndUndoRestoresIt) {
    CButtonElement* button = NewButton();
    CTextElement* old = Sample(u"Go");
    CTextElement* other = Sample(u"Stay");
    CPlacement* up = State(button, 0).AddPlacement(old, Translation(100, 50), CCxform(), 0, nullptr);
    CPlacement* over = State(button, 1).AddPlacement(old, Translation(100, 60), CCxform(), 0, nullptr);
    CPlacement* down = State(button, 2).AddPlacement(other, Translation(0, 0), CCxform(), 0, nullptr);
    const std::size_t symbols = Symbols().GetCounts().size();

    // The last argument picks the fit: 1 keeps scale 1 and centres the new text, 0 in the next
    // test stretches it to the old box.
    auto command = std::make_unique<CChangeButtonTextCommand>(button, "Go faster", "Go", 1);
    CChangeButtonTextCommand* raw = command.get();
    ASSERT_TRUE(Manager().Execute(std::move(command)));
    EXPECT_EQ(raw->GetType(), 113);
    ASSERT_EQ(raw->GetChildren().size(), 1u);
    CElement* fresh = up->GetElement();
    EXPECT_NE(fresh, old);
    EXPECT_EQ(over->GetElement(), fresh);
    EXPECT_EQ(down->GetElement(), other);
    ASSERT_EQ(fresh->typeCode, ElementType::kText);
    EXPECT_EQ(GetPlainText(*static_cast<CTextElement*>(fresh)), "Go faster");
    EXPECT_TRUE(Symbols().Contains(fresh));
    EXPECT_EQ(Symbols().GetCounts().size(), symbols + 1);
    // The new text is centred where the old one was (fit to the new text:
    // no scaling).
    const CMatrix& m = up->GetFrame(0)->matrix;
    EXPECT_FLOAT_EQ(m.scaleX, 1.0f);
    // Centres are compared in the button's coordinates: the middle of the bounds plus the
    // translation, with 100 being the old placement's own. One twip of slack allows for integer
    // halving.
    const int oldCentre = (old->bounds.left + old->bounds.right) / 2 + 100;
    const int newCentre = (fresh->bounds.left + fresh->bounds.right) / 2 + m.translateX;
    EXPECT_NEAR(newCentre, oldCentre, 1);

    Manager().Undo();
    EXPECT_EQ(up->GetElement(), old);
    EXPECT_EQ(over->GetElement(), old);
    EXPECT_EQ(up->GetFrame(0)->matrix.translateX, 100);
    EXPECT_EQ(over->GetFrame(0)->matrix.translateY, 60);
    EXPECT_EQ(Symbols().GetCounts().size(), symbols);
    Manager().Redo();
    // Redo brings back the same new element, not another one built from the string.
    EXPECT_EQ(up->GetElement(), fresh);
    EXPECT_EQ(over->GetElement(), fresh);
}

TEST_F(ButtonTextTest, KeepingTheBoxScalesToTheOldSize) {
    CButtonElement* button = NewButton();
    CTextElement* old = Sample(u"Wide");
    // Set by hand so that the expected scale is plain: old size over new size, for width and
    // height separately.
    old->bounds = CElementRect{0, 0, 2000, 600};
    CPlacement* up = State(button, 0).AddPlacement(old, CMatrix(), CCxform(), 0, nullptr);
    ASSERT_TRUE(Manager().Execute(std::make_unique<CChangeButtonTextCommand>(button, "W", "Wide", 0)));
    CElement* fresh = up->GetElement();
    const double width = fresh->bounds.right - fresh->bounds.left;
    const double height = fresh->bounds.bottom - fresh->bounds.top;
    EXPECT_NEAR(up->GetFrame(0)->matrix.scaleX, 2000 / width, 1e-4);
    EXPECT_NEAR(up->GetFrame(0)->matrix.scaleY, 600 / height, 1e-4);
}

// A clip placed twice in the button reaches its text placement twice: it
// is replaced once, and undo shows the old text there again.
TEST_F(ButtonTextTest, PlacementReachedTwiceIsRestoredByUndo) {
    CButtonElement* button = NewButton();
    CTextElement* old = Sample(u"Go");
    auto* clip = new CMovieClipElement;
    Symbols().AddRef(clip);
    CLayer* layer = clip->timeline->AddLayer(std::make_unique<CLayer>("L", 1));
    CPlacement* inner = layer->keyFrames[0]->AddPlacement(old, CMatrix(), CCxform(), 0, nullptr);
    State(button, 0).AddPlacement(clip, Translation(0, 0), CCxform(), 0, nullptr);
    State(button, 1).AddPlacement(clip, Translation(500, 0), CCxform(), 0, nullptr);
    int visits = 0;
    ForEachButtonStaticText(button, [&](CPlacement* placement, CTextElement*) {
        EXPECT_EQ(placement, inner);
        ++visits;
    });
    // The walk itself does not drop repeats, so the command has to: recording the placement again
    // after its replacement would make undo restore the new text.
    EXPECT_EQ(visits, 2);

    ASSERT_TRUE(Manager().Execute(std::make_unique<CChangeButtonTextCommand>(button, "Stop", "Go", 1)));
    EXPECT_NE(inner->GetElement(), old);
    Manager().Undo();
    EXPECT_EQ(inner->GetElement(), old);
    EXPECT_EQ(inner->GetFrame(0)->matrix.translateX, 0);
}

TEST_F(ButtonTextTest, NoMatchingTextBuildsNothing) {
    CButtonElement* button = NewButton();
    State(button, 0).AddPlacement(Sample(u"Go"), CMatrix(), CCxform(), 0, nullptr);
    // Nothing in the button reads "Other", so Execute reports failure and the history stays empty.
    EXPECT_FALSE(Manager().Execute(std::make_unique<CChangeButtonTextCommand>(button, "New", "Other", 1)));
    EXPECT_FALSE(Manager().CanUndo());
}

}  // namespace
