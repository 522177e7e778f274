/*
 * Drives the document's edit commands through their handlers and free functions and checks the
 * scene, the history and the messages shown. A fake clipboard and a recording message sink replace
 * the real ones; the base fixture's windows member says which window has the focus and what is
 * selected there, and records the calls made to it. Focus and selection must be set before a
 * command runs, because they decide whether a copy or paste concerns instances, scenes, timeline
 * items or an edited text. Taking the recorded calls also clears them, so expectations depend on
 * the previous Take.
 */
#include "Tessel/editing/commands/document_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "Tessel/editing/commands/edit_support.h"
#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/commands/update_lock.h"
#include "Tessel/model/document/clipboard_transport.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/sound_info.h"
#include "platform/profile.h"
#include "platform/string_table.h"

namespace {

using edit_test::EditTest;

// An in-memory clipboard. SetData empties it first, so a copy leaves exactly one format; a test
// that needs two writes into data directly.
class FakeClipboard : public IClipboardTransport {
public:
    std::map<std::string, std::vector<std::uint8_t>> data;
    bool RegisterFormat(const std::string&, std::string&) override { return true; }
    bool IsFormatAvailable(const std::string& name) override { return data.count(name) != 0; }
    bool GetData(const std::string& name, std::vector<std::uint8_t>& out) override {
        auto it = data.find(name);
        if (it == data.end()) return false;
        out = it->second;
        return true;
    }
    bool SetData(const std::string& name, std::vector<std::uint8_t> block) override {
        data.clear();
        data[name] = std::move(block);
        return true;
    }
};

// Keeps the message texts instead of showing them, so an empty list means that nothing was
// reported.
class RecordingSink : public IMessageSink {
public:
    std::vector<std::string> messages;
    void ShowMessage(const std::string& text, MessageBoxType) override { messages.push_back(text); }
};

class DocumentEditTest : public EditTest {
protected:
    // Base set-up first, then the two fakes are installed globally; they are members, so they live
    // as long as the test.
    void SetUp() override {
        EditTest::SetUp();
        SetClipboardTransport(&clipboard);
        SetMessageSink(&sink);
    }
    void TearDown() override {
        // Cleared while the fakes still exist, since the globals would otherwise point into a
        // destroyed fixture.
        SetClipboardTransport(nullptr);
        SetMessageSink(nullptr);
        EditTest::TearDown();
    }
    // Asks the registered handler; at throws for an id without one, which fails the test.
    static bool Enabled(int id) { return GetDocumentEditHandlers().at(id).enabled(); }
    static void Run(int id) { GetDocumentEditHandlers().at(id).handler(); }

    // A packed 2 x 2 bitmap: the 40-byte header and what follows it.
    static ClipboardBlock Dib(std::uint32_t headerSize, std::uint16_t bits, std::uint32_t compression,
                              std::uint32_t colorsUsed, std::size_t extra) {
        // headerSize is only written into the first field; the block itself stays laid out as a
        // 40-byte header plus extra.
        ClipboardBlock dib(40 + extra, 0);
        auto put32 = [&](std::size_t at, std::uint32_t v) {
            // Lowest byte first, as bitmap headers are stored: 1024 becomes 0, 4, 0, 0.
            for (int i = 0; i < 4; ++i) dib[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        put32(0, headerSize);
        put32(4, 2);
        put32(8, 2);
        dib[12] = 1;
        dib[14] = static_cast<std::uint8_t>(bits);
        put32(16, compression);
        put32(32, colorsUsed);
        for (std::size_t i = 40; i < dib.size(); ++i) dib[i] = static_cast<std::uint8_t>(i * 37);
        return dib;
    }
    // The field at byte 10 of a bitmap file, lowest byte first. The top byte is made unsigned
    // before the shift, as an int could be shifted into its sign bit.
    static std::uint32_t PixelOffset(const ClipboardBlock& file) {
        return file[10] | file[11] << 8 | file[12] << 16 | std::uint32_t(file[13]) << 24;
    }

    FakeClipboard clipboard;
    RecordingSink sink;
};

TEST_F(DocumentEditTest, UpdateRulesFollowTheSelectionAndTheHistory) {
    using namespace EditCommandId;
    EXPECT_FALSE(Enabled(kUndo));
    EXPECT_FALSE(Enabled(kRedo));
    Run(kUndo);  // an empty history: nothing happens
    EXPECT_TRUE(windows.Take().empty());

    std::vector<CInstance*> v = AddInstances({"A", "B", "C"});
    // Nothing is selected yet, so there is nothing to lock, unlock or reorder.
    EXPECT_FALSE(Enabled(kLock));
    EXPECT_FALSE(Enabled(kUnlock));
    EXPECT_FALSE(Enabled(kBringToFront));
    Select({v[2]});
    // The topmost cannot come forward; it can go back.
    EXPECT_FALSE(Enabled(kBringToFront));
    EXPECT_TRUE(Enabled(kSendToBack));
    EXPECT_FALSE(Enabled(kGroup));
    EXPECT_FALSE(Enabled(kUnlock));
    Select({v[0], v[1]});
    EXPECT_TRUE(Enabled(kGroup));
    v[1]->locked = 1;
    EXPECT_FALSE(Enabled(kGroup));
    EXPECT_FALSE(Enabled(kBringForward));
    // A mixed selection enables both: v[0] can still be locked and v[1] unlocked.
    EXPECT_TRUE(Enabled(kLock));
    EXPECT_TRUE(Enabled(kUnlock));
    Run(kUnlock);
    EXPECT_EQ(v[1]->locked, 0);
    EXPECT_TRUE(Enabled(kUndo));
    Run(kUndo);
    EXPECT_EQ(v[1]->locked, 1);
    EXPECT_EQ(windows.Take(), (std::vector<std::string>{"InvalidateTimeline", "CommitFocusedEdit", "DeactivateTool",
                                                        "InvalidateTimeline", "UpdateToolbarTips"}));
    // Reset directly, not through a command, so the history is not touched before the grouping
    // below.
    v[1]->locked = 0;

    // A component among the selection cannot be grouped.
    auto* component = new CComponentElement;
    Symbols().AddRef(component);
    CInstance* c = AddInstance(component, 0, "component");
    RefreshCurrentScene(false);
    Select({v[0], c});
    EXPECT_FALSE(Enabled(kGroup));

    Select({v[0], v[1]});
    Run(kGroup);
    // Four instances, two of them now one group: 4 - 2 + 1 = 3.
    EXPECT_EQ(Scene().instances.size(), 3u);
    EXPECT_TRUE(Enabled(kBreakApart));
    EXPECT_TRUE(Enabled(kUngroup));
    Run(kUngroup);
    // The members come back as unnamed instances on top.
    EXPECT_EQ(Order(), "C,component,,");
    // Position 2 is the first of the two trailing empty names, so the group's lower member came
    // back below the other.
    EXPECT_EQ(Scene().instances[2]->element, v[0]->element);
}

// A paste draws only the pasted objects over the canvas; the pixels must be
// those of a full render, also when another repaint waits in an outer lock
// and the paste joins it instead.
TEST_F(DocumentEditTest, PastedObjectsDrawnOverTheCanvasGiveTheFullRendersPixels) {
    CStageEditor& editor = GetStageEditor();
    const std::vector<CInstance*> v = AddInstances({"a", "b", "c"});
    ClipboardBlock block;
    ASSERT_EQ(CopyInstancesToBlock(v, block), S_OK);
    for (const bool outerRepaint : {false, true}) {
        SCOPED_TRACE(outerRepaint ? "with an outer repaint" : "alone");
        editor.RepaintAll();
        // A mark far from the paste, which only a render of all the view
        // paints over.
        CRasterCanvas& canvas = editor.GetCanvas();
        // Taken before the mark, to find the marked pixels and to know what a full render puts
        // there.
        const std::vector<std::uint32_t> clean = canvas.GetBitmap().pixels;
        canvas.FillRectTwips(6000, 4000, 6020, 4020, CColor(10, 20, 30, 255));
        std::vector<std::size_t> marks;
        for (std::size_t i = 0; i < clean.size(); ++i)
            if (canvas.GetBitmap().pixels[i] != clean[i]) marks.push_back(i);
        ASSERT_FALSE(marks.empty());
        const int renders = editor.GetRenderCount();
        {
            // Repaints are held until this lock leaves its scope, so the render count and the
            // pixels are read only after the closing brace.
            CUpdateLock outer;
            if (outerRepaint) {
                CTwipsRect corner;
                corner.Set(0, 0, 60, 60);
                editor.RepaintRect(corner);
            }
            // Half-pixel offsets, so that the edges blend with what is under them.
            ASSERT_EQ(PasteInstancesFromGlobal(block, 150, 30), S_OK);
        }
        // One render in both rounds: the paste either draws alone or joins the waiting repaint,
        // never both.
        EXPECT_EQ(editor.GetRenderCount(), renders + 1);
        std::vector<std::uint32_t> drawn = canvas.GetBitmap().pixels;
        editor.RepaintAll();
        // Alone, the mark must survive, which shows that the paste did not repaint the whole view;
        // with the outer repaint it must be gone.
        for (std::size_t i : marks) {
            // The repaint joined the pending one, which the stage refresh
            // widens to all of it.
            EXPECT_EQ(drawn[i] == clean[i], outerRepaint) << i;
            EXPECT_EQ(canvas.GetBitmap().pixels[i], clean[i]) << i;
            // The mark has been checked, so it is patched out; the comparison below then covers
            // the rest of the canvas exactly.
            drawn[i] = clean[i];
        }
        EXPECT_TRUE(drawn == canvas.GetBitmap().pixels);
    }
    // Three placed at the start and three from each of the two rounds: 3 + 2 * 3 = 9.
    EXPECT_EQ(Scene().instances.size(), 9u);
}

// A paste gives the stage the pasted instances' objects; afterwards the
// stage must be the one a rebuild of the scene makes (objects, links,
// selection, guides), also when the stage it found had fallen behind the
// scene.
TEST_F(DocumentEditTest, AfterAPasteTheStageIsTheOneTheSceneBuilds) {
    CStageEditor& editor = GetStageEditor();
    // Writes the stage as text: per layer its mode and whether it is current, per object the name,
    // whether the instance points back at it (1 or 0), the content, matrix, parts of the colour
    // transform and the pivot, then the guides. Equal texts mean that two stages agree in these
    // points.
    auto describe = [&] {
        std::ostringstream out;
        CStageRoot* root = editor.GetRoot();
        for (CStagePos layer = root->GetLayersBegin(); layer != root->GetLayersEnd(); ++layer) {
            out << "layer " << layer.GetLayerMode() << (layer == editor.GetCurrentLayer() ? " current" : "") << ":";
            for (CStagePos object = layer.GetChildrenBegin(); object != layer.GetChildrenEnd(); ++object) {
                const CStageObject& o = *object.Object();
                const auto* instance = static_cast<const CInstance*>(o.owner);
                const CAffineMatrix& m = o.matrix;
                out << " [" << (instance ? instance->name : "-") << (instance && instance->stageObject == object.Get())
                    << " " << o.content << " " << m.a << "," << m.b << "," << m.c << "," << m.d << "," << m.tx << ","
                    << m.ty << " " << o.cxform.rMul << "," << o.cxform.aMul << "," << o.cxform.aAdd << " "
                    << o.pivotX << "," << o.pivotY << "]";
            }
        }
        out << " guides";
        for (std::int32_t g : editor.GetGuides().horizontal) out << " h" << g;
        for (std::int32_t g : editor.GetGuides().vertical) out << " v" << g;
        return out.str();
    };
    auto selected = [] {
        std::string names;
        for (CInstance* instance : Selected()) names += instance->name + ",";
        return names;
    };
    int round = 0;
    for (const bool behind : {false, true}) {
        SCOPED_TRACE(behind ? "stage behind the scene" : "stage up to date");
        // Gives each round its own names, so that no copy of the second round meets a name of the
        // first and the expected CopyOf_ names stay plain.
        const std::string tag = std::to_string(round++);
        const std::vector<CInstance*> v = AddInstances({"a" + tag, "b" + tag, "c" + tag});
        Scene().horizontalGuides = {100 + round};
        Scene().verticalGuides = {300};
        RefreshCurrentScene(false);
        // Values away from the defaults, so that a paste which lost the pivot or the alpha would
        // show up in the description.
        v[2]->transformCenterX = 7;
        v[2]->cxform.alphaMul = 0.5f;
        RefreshCurrentScene(false);
        Select({v[1]});
        ClipboardBlock block;
        ASSERT_EQ(CopyInstancesToBlock({v[0], v[2]}, block), S_OK);
        // Changed behind the stage's back: only a rebuild shows it.
        if (behind) v[1]->matrix.translateX += 40;
        ASSERT_EQ(PasteInstancesFromGlobal(block, 20, 20), S_OK);
        const std::string pasted = describe();
        const std::string chosen = selected();
        EXPECT_EQ(chosen, "CopyOf_a" + tag + ",CopyOf_c" + tag + ",");
        // The stage is rebuilt from the scene as the reference, then the same instances are
        // selected again, so that a difference in the descriptions comes from the paste.
        const std::vector<CInstance*> keep = Selected();
        RefreshCurrentScene(false);
        Select(keep);
        EXPECT_EQ(pasted, describe());
        EXPECT_EQ(chosen, selected());
        // Undone and done again, the same.
        Run(EditCommandId::kUndo);
        Run(EditCommandId::kRedo);
        EXPECT_EQ(pasted, describe());
    }
}

TEST_F(DocumentEditTest, CopyAndPasteOnTheCanvasNameTheCopiesAndUndoAsOneStep) {
    windows.focus = FocusedWindow::kCanvas;
    // The first two names that a copy of "a" would get are taken, so the paste has to go on to
    // CopyOf_a_2.
    std::vector<CInstance*> v = AddInstances({"a", "CopyOf_a", "CopyOf_a_1", ""});
    EXPECT_FALSE(CanEditClipboard(kClipboardCopy));
    EXPECT_FALSE(CanEditClipboard(kClipboardPaste));
    Select({v[0], v[3]});
    ASSERT_TRUE(CanEditClipboard(kClipboardCopy));
    Run(EditCommandId::kCopy);
    ASSERT_TRUE(clipboard.IsFormatAvailable(kClipboardFormatInstance));
    ASSERT_TRUE(Enabled(EditCommandId::kPaste));

    const edit_test::Streams before = Snapshot();
    Run(EditCommandId::kPaste);
    // The two empty names are the unnamed original and its copy: a copy of an unnamed instance
    // gets no name.
    EXPECT_EQ(Order(), "a,CopyOf_a,CopyOf_a_1,,,CopyOf_a_2");
    EXPECT_EQ(Selected().size(), 2u);
    EXPECT_TRUE(sink.messages.empty());
    const edit_test::Streams after = Snapshot();
    // Placing the instances left no entry in the history; the paste of both copies is its one
    // step.
    ASSERT_EQ(Manager().GetHistory().size(), 1u);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Snapshot(), before);
    ASSERT_TRUE(Manager().Redo());
    EXPECT_EQ(Snapshot(), after);

    // Cut: copied, then deleted as one step.
    Select({v[1]});
    Run(EditCommandId::kCut);
    EXPECT_EQ(Order(), "a,CopyOf_a_1,,,CopyOf_a_2");
    Run(EditCommandId::kDelete);
    EXPECT_TRUE(GetStageEditor().GetSelection().IsEmpty());

    // Damaged data changes nothing and says so.
    clipboard.data[kClipboardFormatInstance] = {1, 2, 3};
    // Taken just before the paste, to show that the three bytes leave no partial result behind.
    const edit_test::Streams intact = Snapshot();
    Run(EditCommandId::kPaste);
    EXPECT_EQ(sink.messages, std::vector<std::string>{LoadStringId(459)});
    EXPECT_EQ(Snapshot(), intact);
}

TEST_F(DocumentEditTest, ScenesPasteAsNamedCopiesAndCutDeletesInOneStep) {
    windows.focus = FocusedWindow::kSceneList;
    Movie().scenes[0]->name = "Intro";
    AddInstances({"a"});
    // Occupies the name the first copy would get, so the pasted scene becomes "Copy of Intro 1".
    auto copy = std::make_unique<CScene>(&Movie());
    copy->name = "Copy of Intro";
    Movie().scenes.push_back(std::move(copy));
    ASSERT_TRUE(CopyFromFocusedWindow());
    ASSERT_TRUE(CanEditClipboard(kClipboardPaste));
    PasteToFocusedWindow();
    ASSERT_EQ(Movie().scenes.size(), 3u);
    EXPECT_EQ(Movie().scenes[2]->name, "Copy of Intro 1");
    EXPECT_EQ(Movie().currentScene, Movie().scenes[2].get());
    EXPECT_EQ(Movie().scenes[2]->instances.size(), 1u);
    EXPECT_EQ(windows.Take().back(), "RefreshSceneList 1");
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Movie().scenes.size(), 2u);
    EXPECT_EQ(Movie().currentScene->name, "Intro");

    // Cut of the current scene: the neighbour becomes current, one undo step.
    const std::size_t steps = Manager().GetHistory().size();
    CutFromFocusedWindow();
    EXPECT_EQ(Movie().scenes.size(), 1u);
    EXPECT_EQ(Movie().currentScene->name, "Copy of Intro");
    // The undone paste was still in the history; the cut drops it and adds its own step, so the
    // size does not change.
    EXPECT_EQ(Manager().GetHistory().size(), steps);
    // The only main scene is never deleted.
    DeleteFromFocusedWindow();
    EXPECT_EQ(Movie().scenes.size(), 1u);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Movie().currentScene->name, "Intro");
    EXPECT_EQ(Movie().scenes.size(), 2u);

    // The block itself, handed over without the clipboard: appended the same way; a block too
    // short for its kind changes nothing and says so.
    const ClipboardBlock block = clipboard.data.begin()->second;
    // Emptied so that PasteScene can only work from the block it is given.
    clipboard.data.clear();
    PasteScene(block);
    ASSERT_EQ(Movie().scenes.size(), 3u);
    EXPECT_EQ(Movie().scenes[2]->name, "Copy of Intro 1");
    EXPECT_EQ(Movie().currentScene, Movie().scenes[2].get());
    EXPECT_TRUE(sink.messages.empty());
    PasteScene(ClipboardBlock(block.begin(), block.begin() + 3));
    EXPECT_EQ(Movie().scenes.size(), 3u);
    EXPECT_EQ(sink.messages, std::vector<std::string>{LoadStringId(459)});
}

TEST_F(DocumentEditTest, BitmapFilesFromClipboardPicturesCheckTheirSizes) {
    struct Case {
        const char* name;
        ClipboardBlock dib;
        bool ok;
        std::uint32_t offset;
    };
    // Offsets are the 14-byte file header plus the 40-byte header, 54, and then the colour table
    // or masks: 256 colours of 4 bytes add 1024, 3 colours add 12, three masks add 12. The pixels
    // of 2 x 2 at 24 bits are two rows of 6 bytes padded to 8, hence 16. A colour count of
    // 0xFFFFFFFF times 4 does not fit into 32 bits, so the size check must not wrap.
    const std::vector<Case> cases = {
        {"too short", ClipboardBlock(39, 0), false, 0},
        {"version 5 header", Dib(124, 24, 0, 0, 200), false, 0},
        {"8 bits, colour table missing", Dib(40, 8, 0, 0, 100), false, 0},
        {"colours used beyond the block", Dib(40, 8, 0, 0xFFFFFFFF, 100), false, 0},
        {"8 bits, full table", Dib(40, 8, 0, 0, 1024 + 8), true, 54 + 1024},
        {"4 bits, 3 colours", Dib(40, 4, 0, 3, 12 + 4), true, 54 + 12},
        {"24 bits", Dib(40, 24, 0, 0, 16), true, 54},
        {"bit fields count their masks", Dib(40, 32, 3, 0, 12 + 16), true, 54 + 12},
        {"bit fields without masks", Dib(40, 32, 3, 0, 8), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardBlock file;
        ASSERT_EQ(MakeBitmapFileFromDib(c.dib, file), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        // The block keeps its size behind the 14 added bytes.
        EXPECT_EQ(file.size(), c.dib.size() + 14);
        EXPECT_EQ(PixelOffset(file), c.offset);
    }
}

TEST_F(DocumentEditTest, APictureOnTheClipboardIsPastedAsAnImageBeforeInstances) {
    windows.focus = FocusedWindow::kCanvas;
    std::vector<CInstance*> v = AddInstances({"a"});
    Select({v[0]});
    ASSERT_TRUE(CopySelectionToClipboard());
    // Put beside the instance block already there; going through SetData would remove it.
    clipboard.data[kClipboardFormatDib] = Dib(40, 24, 0, 0, 16);
    PasteToFocusedWindow();
    ASSERT_TRUE(sink.messages.empty()) << sink.messages.front();
    ASSERT_EQ(Scene().instances.size(), 2u);
    CElement* shape = Scene().instances.back()->element;
    EXPECT_EQ(shape->typeCode, ElementType::kShape);
    // Half of a 550-pixel width, in twips: 275 * 20 = 5500.
    EXPECT_EQ(Scene().instances.back()->matrix.translateX, 550 / 2 * 20);
    // The image and its shape entered the library; undo takes both out.
    std::size_t images = 0;
    // Each comparison adds 0 or 1, which counts the image elements.
    for (const auto& [element, count] : Symbols().GetCounts()) images += element->typeCode == ElementType::kImage;
    EXPECT_EQ(images, 1u);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Scene().instances.size(), 1u);
    EXPECT_EQ(Symbols().GetCounts().size(), 1u);

    clipboard.data[kClipboardFormatDib] = Dib(124, 24, 0, 0, 200);
    PasteDibAsImage();
    EXPECT_EQ(sink.messages, std::vector<std::string>{LoadStringId(175)});
    EXPECT_EQ(Scene().instances.size(), 1u);
}

// The import-image question: asked only when the profile says so; Cancel adds nothing; a
// background fills the movie from the stage's centre, behind everything, tiled when chosen.
TEST_F(DocumentEditTest, TheImportImageQuestionDecidesBackgroundAndTiling) {
    // Kept to be put back at the end, because the profile is global and outlives this test; the
    // process id below keeps the folders of parallel runs apart.
    const std::filesystem::path profile = GetAppProfile().GetPath();
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                         ("import-image-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    GetAppProfile().SetPath(folder / "profile.ini");
    ClipboardBlock file;
    ASSERT_TRUE(MakeBitmapFileFromDib(Dib(40, 24, 0, 0, 16), file));
    const std::string bitmap = (folder / "two.bmp").string();
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // InsertImage opens it.
    std::ofstream(bitmap, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    AddInstances({"a"});
    const std::size_t steps = Manager().GetHistory().size();

    windows.importAnswer = false;
    EXPECT_FALSE(InsertImage(bitmap, 10, 20, true));
    EXPECT_EQ(windows.Take(), std::vector<std::string>{"AskImportImage"});
    EXPECT_EQ(Scene().instances.size(), 1u);
    EXPECT_EQ(Manager().GetHistory().size(), steps);

    // The answer is now yes, with background and tiling both chosen.
    windows.importAnswer = windows.importBackground = windows.importTiled = true;
    ASSERT_TRUE(InsertImage(bitmap, 10, 20, true));
    ASSERT_EQ(Scene().instances.size(), 2u);
    // The first instance is the lowest in the stack, so the picture went behind the one placed
    // earlier.
    const CInstance& back = *Scene().instances.front();
    // The given 10, 20 is not used: half the movie's width counts, at 20 twips per pixel.
    EXPECT_EQ(back.matrix.translateX, Movie().width * 20 / 2);
    EXPECT_EQ(back.matrix.translateY, Movie().height * 20 / 2);
    const auto* shape = dynamic_cast<const CShapeElement*>(back.element);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->bounds.right - shape->bounds.left, Movie().width * 20);
    ASSERT_FALSE(shape->fillStyles.empty());
    EXPECT_EQ(shape->fillStyles[0]->type, CFillStyle::kTiledBitmap);
    // One step: undo takes the image, its shape and the stacking back.
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Scene().instances.size(), 1u);

    // Not asked when told not to, or when the profile's "Show" is off: placed normally.
    windows.Take();
    ASSERT_TRUE(InsertImage(bitmap, 10, 20, false));
    // 10 pixels at 20 twips each: the caller's position counts again for a picture that is no
    // background.
    EXPECT_EQ(Scene().instances.back()->matrix.translateX, 200);
    ASSERT_TRUE(GetAppProfile().WriteProfileInt("Tips\\Import Image", "Show", 0));
    ASSERT_TRUE(InsertImage(bitmap, 10, 20, true));
    const std::vector<std::string> calls = windows.Take();
    // Covers both imports since the last Take: the one told not to ask and the one silenced by the
    // profile.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "AskImportImage"), 0);
    const auto* plain = dynamic_cast<const CShapeElement*>(Scene().instances.back()->element);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->fillStyles[0]->type, CFillStyle::kClippedBitmap);
    EXPECT_TRUE(sink.messages.empty());
    GetAppProfile().SetPath(profile);
    std::filesystem::remove_all(folder);
}

TEST_F(DocumentEditTest, TimelineSoundsCopyAndPasteThroughTheSoundFormat) {
    windows.focus = FocusedWindow::kTimeline;
    auto* element = new CSoundElement;
    Symbols().AddRef(element);
    auto sound = std::make_unique<CSceneSound>();
    sound->name = "beep";
    sound->soundInfo->sound = element;
    // Taken before the move below; the sound object itself stays where it is, only its owner
    // changes.
    windows.timelineSound = sound.get();
    Scene().sounds.push_back(std::move(sound));
    // The sound is there, but the window does not say yet that a scene sound is selected.
    EXPECT_FALSE(CanEditClipboard(kClipboardCopy));
    windows.timelineKind = TimelineSelectionKind::kSceneSound;
    ASSERT_TRUE(CopyFromFocusedWindow());
    ASSERT_TRUE(CanEditClipboard(kClipboardPaste));
    const edit_test::Streams before = Snapshot();
    PasteToFocusedWindow();
    ASSERT_TRUE(sink.messages.empty());
    ASSERT_EQ(Scene().sounds.size(), 2u);
    EXPECT_EQ(Scene().sounds[1]->name, "beep");
    // The document's own sound element is reused.
    EXPECT_EQ(Scene().sounds[1]->soundInfo->sound, element);
    EXPECT_EQ(Symbols().GetCounts().size(), 1u);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Snapshot(), before);
    // A damaged effect block pastes nothing.
    windows.timelineKind = TimelineSelectionKind::kInstanceRow;
    // A single byte under the effect format, with an instance row selected in the timeline.
    clipboard.data = {{kClipboardFormatEffect, {0}}};
    PasteToFocusedWindow();
    EXPECT_EQ(sink.messages, std::vector<std::string>{LoadStringId(459)});
}

TEST_F(DocumentEditTest, AnEffectCopiedInTheTimelinePastesBeforeTheSelectedEffect) {
    std::vector<CInstance*> v = AddInstances({"A", "B"});
    for (int i = 0; i < 2; ++i) {
        auto effect = std::make_unique<CEffectInstance>(model_test::EffectClsid(7));
        // A gets start 0 and length 5, B start 10 and length 6, so the pasted effect can be told
        // from the one already there.
        effect->start = 10 * i;
        effect->length = 5 + i;
        (i == 0 ? v[0] : v[1])->effects.push_back(std::move(effect));
    }
    windows.focus = FocusedWindow::kTimeline;
    windows.timelineKind = TimelineSelectionKind::kEffect;
    windows.timelineInstance = v[0];
    windows.timelineEffect = v[0]->effects[0].get();
    ASSERT_TRUE(CopyFromFocusedWindow());

    windows.timelineInstance = v[1];
    windows.timelineEffect = v[1]->effects[0].get();
    const edit_test::Streams before = Snapshot();
    PasteToFocusedWindow();
    ASSERT_TRUE(sink.messages.empty());
    ASSERT_EQ(v[1]->effects.size(), 2u);
    EXPECT_EQ(v[1]->effects[0]->start, 0);
    EXPECT_EQ(v[1]->effects[0]->length, 5);
    // The selected effect is still the same object, pushed from place 0 to 1.
    EXPECT_EQ(v[1]->effects[1].get(), windows.timelineEffect);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Snapshot(), before);
}

// While a text is edited in place the four edit commands reach its editor,
// enabled by the editor's selection and the clipboard's text; the stage's
// selected objects and the object clipboard stay as they were.
TEST_F(DocumentEditTest, WhileATextIsEditedTheEditCommandsReachTheTextEditor) {
    windows.focus = FocusedWindow::kCanvas;
    std::vector<CInstance*> v = AddInstances({"a"});
    Select({v[0]});
    windows.textEditing = true;
    const edit_test::Streams before = Snapshot();

    struct Case {
        bool selection, canPaste;
        bool copy, cut, paste, del;
    };
    // Copy and cut follow the editor's selection and paste follows its clipboard text; delete
    // stays enabled throughout, even with nothing selected.
    for (const Case& c : {Case{false, false, false, false, false, true}, Case{true, false, true, true, false, true},
                          Case{false, true, false, false, true, true}}) {
        windows.textHasSelection = c.selection;
        windows.textCanPaste = c.canPaste;
        EXPECT_EQ(Enabled(EditCommandId::kCopy), c.copy) << c.selection << c.canPaste;
        EXPECT_EQ(Enabled(EditCommandId::kCut), c.cut) << c.selection << c.canPaste;
        EXPECT_EQ(Enabled(EditCommandId::kPaste), c.paste) << c.selection << c.canPaste;
        EXPECT_EQ(Enabled(EditCommandId::kDelete), c.del) << c.selection << c.canPaste;
    }

    windows.Take();
    // The last case left no selection, yet the handlers pass copy and cut on to the editor all the
    // same.
    for (int id : {EditCommandId::kCopy, EditCommandId::kCut, EditCommandId::kPaste, EditCommandId::kDelete}) Run(id);
    EXPECT_EQ(windows.Take(),
              (std::vector<std::string>{"TextEditorCopy", "TextEditorCut", "TextEditorPaste", "TextEditorDelete"}));
    EXPECT_TRUE(clipboard.data.empty());
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Selected().size(), 1u);
    EXPECT_TRUE(Manager().GetHistory().empty());
}

}  // namespace
