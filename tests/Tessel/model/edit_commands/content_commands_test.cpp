/*
 * Checks that commands which change text, names, template shapes and image transparency can be
 * undone and redone without loss. The tests build elements, hand them to the symbol library and
 * keep plain pointers to them, then pass a command to CheckUndoRedo, which leaves it applied.
 * After that they look at the elements and step back with Manager().Undo(). Depending on the
 * command, the old state is compared as a serialized record, a name, matrix values or raw image
 * bytes.
 */
#include "Tessel/model/edit_commands/content_commands.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Tessel/model/edit_commands/document_edit.h"
#include "Tessel/model/edit_commands/edit_support.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/swf/reader/bitmap_decoding.h"
#include "Tessel/swf/render/render_paint.h"
#include "support/external_tools.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"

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
            // x grows before it is stored, so the characters of "old" stand at 200, 400 and 600,
            // and the bounds reach to 800.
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
    // release() gives up the element here, and text stays usable because the library holds it from
    // now on.
    Symbols().AddRef(owned.release());
    CInstance* instance = AddInstance(text, 100, "t");
    RefreshCurrentScene(false);
    const CElementId id = text->elementId;
    const std::vector<std::uint8_t> before = SerializeElement(*text);
    CheckUndoRedo(std::make_unique<CChangeTextCommand>(text, Text(u"a new text")));
    EXPECT_EQ(text->chars.size(), 10u);
    // The command puts new content into the same element; its id must not change, nor may the
    // instance lose its stage object.
    EXPECT_EQ(text->elementId, id);
    EXPECT_NE(instance->stageObject, nullptr);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(SerializeElement(*text), before);
    EXPECT_EQ(text->elementId, id);

    // Damaged bytes leave the element as it was.
    EXPECT_FALSE(ReloadElement(*text, {1, 2, 3}));
    EXPECT_EQ(SerializeElement(*text), before);
}

TEST_F(ContentCommandsTest, RenamingTwiceAndUndoingOnceKeepsTheFirstName) {
    CShapeElement* shape = NewShape(10);
    shape->name = "first";
    AddInstance(shape, 0);
    SignalRecorder signals({"RenameSymbol"});
    CheckUndoRedo(std::make_unique<CRenameSymbolCommand>(shape, "second"));
    ASSERT_TRUE(Manager().Execute(std::make_unique<CRenameSymbolCommand>(shape, "third")));
    ASSERT_TRUE(Manager().Undo());
    // Undo goes back one rename, to the name just before "third" and not to "first".
    EXPECT_EQ(shape->name, "second");
    // The 7 includes the signals from the steps that CheckUndoRedo runs, so a change to that
    // helper changes this number.
    EXPECT_EQ(signals.Take().size(), 7u);
}

TEST_F(ContentCommandsTest, TemplateShapeReplacementMovesEveryStateOnce) {
    CShapeElement* oldShape = NewShape(10);
    CShapeElement* newShape = NewShape(20);
    auto* clip = new CMovieClipElement;
    CLayer* layer = clip->GetTimeline()->AddLayer(std::make_unique<CLayer>("Layer 1", 3));
    CPlacement* shared = layer->keyFrames[0]->AddPlacement(oldShape, Translation(5, 6), CCxform(), 0, nullptr);
    CPlacement* perFrame = layer->keyFrames[0]->AddPlacement(oldShape, Translation(1, 1), CCxform(), 0, nullptr);
    // From here on each frame of this placement has its own state, so moving frame 2 leaves frame
    // 0 at 1. The other placement keeps one state for all three frames.
    perFrame->MakePerFrame();
    perFrame->GetFrame(2)->matrix.translateX = 50;
    Symbols().AddRef(clip);
    AddInstance(clip, 0);
    ASSERT_FALSE(shared->IsPerFrame());

    CheckUndoRedo(std::make_unique<CReplaceTemplateShapeCommand>(shared, newShape, 100, 200));
    EXPECT_EQ(shared->GetElement(), newShape);
    // The three frames share one state, so the offset must be added once: 5 + 100 = 105. Adding it
    // for each frame would give 305.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shared->GetFrame(i)->matrix.translateX, 105);
    CheckUndoRedo(std::make_unique<CReplaceTemplateShapeCommand>(perFrame, newShape, 10, 0));
    // Here every frame's own state has to move: 1 + 10 = 11 in frame 0 and 50 + 10 = 60 in frame
    // 2.
    EXPECT_EQ(perFrame->GetFrame(0)->matrix.translateX, 11);
    EXPECT_EQ(perFrame->GetFrame(2)->matrix.translateX, 60);
    // Undo runs backwards, so perFrame is restored first and shared second.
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
    // The image takes over this buffer, while png stays behind for the comparison at the end.
    auto bytes = std::make_unique<std::uint8_t[]>(png.size());
    std::copy(png.begin(), png.end(), bytes.get());
    image->SetImageData(std::move(bytes), static_cast<std::int32_t>(png.size()), CImageElement::kFormatPng);
    BuildElementOutline(nullptr, image);
    Symbols().AddRef(image);
    CShapeElement* shape = CreateImageShape(image, true, false).release();
    Symbols().AddRef(shape);
    AddInstance(shape, 0, "picture");
    RefreshCurrentScene(false);

    // The image needs a display object with decoded bits before the command can be tried on its
    // pixels.
    ASSERT_NE(image->displayObject, nullptr);
    ASSERT_TRUE(static_cast<CRenderBitmap*>(image->displayObject)->HasBits());
    ASSERT_TRUE(GetElementOutline(shape).IsValid());
    // Red as the colour button gives it: 0x00BBGGRR.
    CheckUndoRedo(std::make_unique<CSetImageTransparencyCommand>(Scene().instances[0].get(), 0x0000FF, 0x40));
    const auto path = Folder() / "transparent.png";
    {
        // The inner scope closes the file, so all bytes are written out before Python opens it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image->GetData()), image->dataLength);
    }
    // Standard error is joined to the output so that a failed import shows up in the text searched
    // below.
    const auto result = test_support::RunCommand(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; i = Image.open(sys.argv[1]); "
        "print(i.mode, i.size, list(i.getdata()))\" " + test_support::ShellQuote(path) + " 2>&1");
    if (result.output.find("No module named") != std::string::npos) TESSEL_MISSING_TOOL("python3-pil");
    EXPECT_EQ(result.output,
              "RGBA (2, 2) [(255, 0, 0, 64), (0, 255, 0, 255), (255, 0, 0, 64), (0, 0, 255, 255)]\n");
    ASSERT_TRUE(Manager().Undo());
    // Undo must bring back the very same PNG bytes; a newly encoded file with equal pixels would
    // not be enough.
    EXPECT_EQ(std::vector<std::uint8_t>(image->GetData(), image->GetData() + image->dataLength), png);
}

}  // namespace
