// The SWF import into library elements over small movies written tag by tag:
// the cursor readers, the top-level loop, placements, timelines with masks,
// labels, actions and sounds, the class name of an init clip, and damaged or
// cyclic files that must end cleanly.

#include "Tessel/editing/swf_import/swf_importer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../../swf/reader/swf_test_movie.h"
#include "Tessel/core/signals/signals.h"
#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/script/avm1/install.h"
#include "Tessel/swf/reader/swf_reader.h"

namespace {

using namespace swf_test_movie;

// The body carries the id and bounds, then no fill styles, no line styles, zero index bits and an
// end record. The shape therefore parses as a complete definition that draws nothing, and the
// tests tell shapes apart by id and bounds alone.
Body Shape(unsigned id, int w, int h) {
    Body b;
    b.U16(id).Rect(0, w, 0, h).U8(0).U8(0).U8(0).U8(0);
    return b;
}

// PlaceObject2: flags, depth, then the fields the flags announce.
Body Place2(unsigned flags, unsigned depth, unsigned id, int x = 0, int y = 0, const std::string& name = "",
            unsigned clipDepth = 0) {
    Body b;
    b.U8(flags).U16(depth);
    // The optional fields go out in the order the format fixes: character, matrix, name, clip
    // depth. Bit 0x01 (move) announces no field of its own. Bits 0x08, 0x10 and 0x80 would
    // announce fields that this helper does not write, so callers that need clip actions build the
    // body by hand.
    if (flags & 0x02) b.U16(id);
    if (flags & 0x04) b.Translate(x, y);
    if (flags & 0x20) b.Str(name);
    if (flags & 0x40) b.U16(clipDepth);
    return b;
}

// Builds a complete tag 39, header included, with the nested tags inside. Nothing is appended to
// the list, so the caller supplies the ShowFrame (1) and End (0) tags of the sprite itself.
Bytes Sprite(unsigned id, const std::vector<Bytes>& tags, unsigned frames = 1) {
    Body b;
    b.U16(id).U16(frames);
    for (const Bytes& t : tags) b.Raw(t);
    return Tag(39, b);
}

// A signal that is also its own listener: the constructor connects the object to itself, so
// whatever is sent through it ends up in values in the order of sending.
class RecordingSignal : public CSignal, public CSignalListener {
public:
    RecordingSignal() { Connect(this); }
    void OnSignal(std::intptr_t value) override { values.push_back(static_cast<int>(value)); }
    std::vector<int> values;
};

class SwfImporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallActionDecompiler();
        // The serialize context is shared by the whole process, so the earlier library is
        // remembered here and put back in TearDown. In between, the test's own library is the
        // current one.
        m_previous = CSerializeContext::Instance()->currentLibrary;
        CSerializeContext::Instance()->currentLibrary = &library;
    }
    void TearDown() override {
        // The clip goes first, while the test library is still current. Left to the fixture's
        // destructor, it would die after the context had been switched back.
        clip.reset();
        CSerializeContext::Instance()->currentLibrary = m_previous;
    }

    // Parses the movie and imports it into the library and the clip.
    bool Import(const Movie& movie) {
        bytes = movie.Build();
        reader = std::make_unique<CSwfReader>();
        // This has to be an EXPECT, because the ASSERT macros return without a value and cannot be
        // used in a function that returns bool. ParseData reports success as 1.
        EXPECT_EQ(reader->ParseData(bytes.data(), bytes.size()), 1) << reader->GetError().message;
        // Each call makes a new reader and importer but keeps the library and the clip. A test
        // that imports twice clears library.elements and makes a new clip in between.
        importer = std::make_unique<CSwfImporter>(reader.get(), &library);
        return importer->Import(reader->GetRoot(), clip.get());
    }
    CTimeline& Timeline() { return *clip->timeline; }
    std::vector<std::string> LayerNames(const CTimeline& timeline) {
        std::vector<std::string> names;
        for (const auto& layer : timeline.layers) names.push_back(layer->name);
        return names;
    }
    CLayer& Layer(const std::string& name) {
        CLayer* layer = Timeline().FindLayerByName(name);
        EXPECT_NE(layer, nullptr) << name;
        // A missing layer fails the test, yet the caller still needs a reference to something, so
        // it gets one default layer shared by all such calls.
        static CLayer none;
        return layer ? *layer : none;
    }
    // Start and length of each key frame of the layer.
    static std::vector<std::pair<int, int>> Spans(const CLayer& layer) {
        std::vector<std::pair<int, int>> spans;
        for (const auto& k : layer.keyFrames) spans.emplace_back(k->start, k->length);
        return spans;
    }

    // Members are destroyed in reverse order: the importer goes before the reader and the library
    // it was given pointers to, and the reader goes before the bytes it parsed.
    CLibrary library;
    std::unique_ptr<CMovieClipElement> clip = std::make_unique<CMovieClipElement>();
    Bytes bytes;
    std::unique_ptr<CSwfReader> reader;
    std::unique_ptr<CSwfImporter> importer;

private:
    CLibrary* m_previous = nullptr;
};

// ---------------------------------------------------------------- cursors

TEST(SwfImporterCursors, ReadU32TakesFourBytesAnywhereInsideTheBytes) {
    // With five bytes, offset 1 is the last one that leaves room for four. The value is
    // little-endian, so 01 02 03 04 gives 0x04030201. Offset 9 lies past the end, where an
    // unsigned size minus cursor would wrap to a huge number and wrongly pass a check for four
    // remaining bytes.
    const Bytes bytes{0x01, 0x02, 0x03, 0x04, 0x05};
    struct Case {
        std::size_t cursor;
        std::optional<std::uint32_t> value;
        std::size_t after;
    } cases[] = {
        {0, 0x04030201u, 4},
        {1, 0x05040302u, 5},
        {2, std::nullopt, 2},  // only three bytes left: nothing read
        {5, std::nullopt, 5},
        {9, std::nullopt, 9},
    };
    for (const Case& c : cases) {
        std::size_t cursor = c.cursor;
        EXPECT_EQ(CSwfImporter::ReadU32(bytes, cursor), c.value) << c.cursor;
        EXPECT_EQ(cursor, c.after) << c.cursor;
    }
}

TEST(SwfImporterCursors, ReadCStringStopsAtItsTerminatorOrGivesNothing) {
    // The bytes hold AB, C, an empty string and an unfinished D. The empty string is a real result
    // that moves the cursor over its terminator from 5 to 6, while the unfinished one gives
    // nullopt and leaves the cursor at 6. Offset 7 equals the size, so there is nothing to read at
    // all.
    const Bytes bytes{0x41, 0x42, 0x00, 0x43, 0x00, 0x00, 0x44};
    std::size_t cursor = 0;
    EXPECT_EQ(CSwfImporter::ReadCString(bytes, cursor), "AB");
    EXPECT_EQ(cursor, 3u);
    EXPECT_EQ(CSwfImporter::ReadCString(bytes, cursor), "C");
    EXPECT_EQ(cursor, 5u);
    EXPECT_EQ(CSwfImporter::ReadCString(bytes, cursor), "");
    EXPECT_EQ(cursor, 6u);
    // "D" has no terminator inside the bytes.
    EXPECT_EQ(CSwfImporter::ReadCString(bytes, cursor), std::nullopt);
    EXPECT_EQ(cursor, 6u);
    cursor = 7;
    EXPECT_EQ(CSwfImporter::ReadCString(bytes, cursor), std::nullopt);
}

// ---------------------------------------------------------------- import loop

TEST_F(SwfImporterTest, ProgressRisesFromFortyToEightyOverTheTopLevelTags) {
    RecordingSignal signal;
    CSignalRegistry::Instance()->Register("ImportSWF", &signal);
    Movie m;
    m.Add(2, Shape(1, 100, 100)).Add(2, Shape(2, 100, 100)).Add(2, Shape(3, 100, 100)).Add(2, Shape(4, 100, 100));
    m.ShowFrame().End();
    ASSERT_TRUE(reader = std::make_unique<CSwfReader>());
    bytes = m.Build();
    ASSERT_EQ(reader->ParseData(bytes.data(), bytes.size()), 1);
    // Parsing reports through the same signal. Without this clear its values would stand in front
    // of those from the import.
    signal.values.clear();  // what the parse reported
    CSwfImporter importer(reader.get(), &library);
    EXPECT_TRUE(importer.Import(reader->GetRoot(), clip.get()));
    CSignalRegistry::Instance()->Remove("ImportSWF");
    // The import owns the 40 points from 40 to 80. Four shapes share them, 10 each, and the value
    // is sent after a tag is done, so the first is 50 and the last is 80. ShowFrame and End add no
    // values of their own.
    EXPECT_EQ(signal.values, (std::vector<int>{50, 60, 70, 80}));
    EXPECT_EQ(library.elements.size(), 4u);
}

TEST_F(SwfImporterTest, NewElementsAreNamedByTheLibraryCounterAndDuplicatesAreDropped) {
    Movie m;
    // The counter is raised before it is used, so 6 makes the first new element Symbol 7. The
    // dropped second definition of id 5 takes neither a name nor a serial: id 9 becomes Symbol 8,
    // and its serial directly follows that of id 5.
    library.nameCounter = 6;
    m.Add(2, Shape(5, 100, 100)).Add(2, Shape(5, 300, 300)).Add(2, Shape(9, 10, 10));
    m.ShowFrame().End();
    ASSERT_TRUE(Import(m));
    ASSERT_EQ(library.elements.size(), 2u);
    EXPECT_EQ(library.elements[0]->name, "Symbol 7");
    EXPECT_EQ(library.elements[0]->characterId, 5);
    EXPECT_EQ(library.elements[0]->bounds.right, 100);  // the first definition of id 5 stays
    EXPECT_EQ(library.elements[1]->name, "Symbol 8");
    EXPECT_EQ(library.elements[0]->elementId.serial + 1, library.elements[1]->elementId.serial);
    // The importer holds the clip as its target only while Import runs.
    EXPECT_EQ(importer->target, nullptr);
}

TEST_F(SwfImporterTest, CancelStopsAfterTheCurrentTagAndBuildsNoTimeline) {
    Movie m;
    m.Add(2, Shape(1, 100, 100)).Add(2, Shape(2, 100, 100)).Add(26, Place2(0x02, 1, 1)).ShowFrame().End();
    bytes = m.Build();
    reader = std::make_unique<CSwfReader>();
    ASSERT_EQ(reader->ParseData(bytes.data(), bytes.size()), 1);
    // The flag is set after parsing, so only the import sees it. Shape 1 is still taken in because
    // the check follows the work on a tag. Shape 2 is not reached, and the placement gives no
    // layer because the timeline step is skipped.
    reader->cancel = true;
    CSwfImporter importer(reader.get(), &library);
    EXPECT_FALSE(importer.Import(reader->GetRoot(), clip.get()));
    EXPECT_EQ(importer.target, nullptr);
    EXPECT_EQ(library.elements.size(), 1u);
    EXPECT_TRUE(Timeline().layers.empty());
}

TEST_F(SwfImporterTest, DestroyingTheImporterLeavesReaderLibraryAndElements) {
    Movie m;
    m.Add(2, Shape(1, 100, 100)).ShowFrame().End();
    bytes = m.Build();
    reader = std::make_unique<CSwfReader>();
    ASSERT_EQ(reader->ParseData(bytes.data(), bytes.size()), 1);
    {
        // The inner scope ends the importer's life before the checks. The elements belong to the
        // library and the tag tree to the reader, so both must outlive it.
        CSwfImporter fresh(reader.get(), &library);
        EXPECT_EQ(fresh.target, nullptr);
        EXPECT_TRUE(fresh.Import(reader->GetRoot(), clip.get()));
    }
    ASSERT_EQ(library.elements.size(), 1u);
    EXPECT_EQ(library.elements[0]->characterId, 1);
    EXPECT_NE(reader->GetRoot(), nullptr);
}

// ---------------------------------------------------------------- placements

TEST_F(SwfImporterTest, PlacementsTakeTheRecordsAttributes) {
    Movie m;
    m.Add(2, Shape(1, 100, 100));
    // PlaceObject3 with blend mode 3 and bitmap caching at depth 1.
    Body p3;
    // The low flag byte has the same meaning as in PlaceObject2, here character, matrix and name.
    // The high byte 0x06 adds blend mode (0x02) and bitmap caching (0x04), whose bytes come after
    // the name in that order.
    p3.U16(0x0600 | 0x02 | 0x04 | 0x20).U16(1).U16(1).Translate(40, 60).Str("first").U8(3).U8(1);
    m.Add(70, p3);
    // The same shape placed again at depth 2 without a matrix.
    m.Add(26, Place2(0x02, 2, 1));
    // Nothing defines character 77.
    m.Add(26, Place2(0x02, 3, 77));
    m.ShowFrame().End();
    ASSERT_TRUE(Import(m));
    // Both placements share the one element, and the reference to character 77 adds nothing to the
    // library.
    ASSERT_EQ(library.elements.size(), 1u);
    CElement* shape = library.elements[0].get();
    const CPlacement& first = *Layer("Layer 1").keyFrames.at(0)->placements.at(0);
    EXPECT_EQ(first.GetElement(), shape);
    EXPECT_EQ(first.instanceName, "first");
    EXPECT_EQ(first.blendMode, 3);
    EXPECT_EQ(first.bitmapCaching, 1);
    EXPECT_EQ(first.GetFrame(0)->matrix.translateX, 40);
    EXPECT_EQ(first.GetFrame(0)->matrix.translateY, 60);
    const CPlacement& second = *Layer("Layer 2").keyFrames.at(0)->placements.at(0);
    EXPECT_EQ(second.GetElement(), shape);
    EXPECT_EQ(second.blendMode, 0);
    EXPECT_EQ(second.bitmapCaching, 0);
    // A record without a matrix must give the identity matrix, with scale 1. A zeroed matrix would
    // shrink the shape to nothing.
    EXPECT_EQ(second.GetFrame(0)->matrix.scaleX, 1.0f);
    EXPECT_EQ(second.GetFrame(0)->matrix.translateX, 0);
    // The unknown character leaves an empty key frame, so the layer goes.
    EXPECT_EQ(Timeline().FindLayerByName("Layer 3"), nullptr);
}

TEST_F(SwfImporterTest, PlaceObjectCreatesAMissingCharacterOnceAndLeavesImagesUnplaced) {
    Movie m;
    m.Add(2, Shape(4, 100, 100)).ShowFrame().End();
    ASSERT_TRUE(Import(m));
    // The import has already created shape 4, so the library is emptied to force the next
    // placement to build it again from the reader's tags. The second call must then find that
    // element rather than make another.
    library.elements.clear();
    CLayer layer("spare");
    CPlaceObjectInfo record(1, 4, 0, 0);
    CKeyFrame* first = importer->PlaceObject(&layer, 0, record);
    CKeyFrame* second = importer->PlaceObject(&layer, 1, record);
    ASSERT_EQ(library.elements.size(), 1u);
    EXPECT_EQ(first->placements.at(0)->GetElement(), second->placements.at(0)->GetElement());
    EXPECT_EQ(Spans(layer), (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
    // An element of a kind that is never placed gives an empty key frame.
    library.elements[0]->typeCode = ElementType::kImage;
    EXPECT_TRUE(importer->PlaceObject(&layer, 2, record)->placements.empty());
    // Even when nothing can be placed, the call returns a key frame, not null, so callers can use
    // the result without a check.
    EXPECT_TRUE(importer->PlaceObject(&layer, 3, CPlaceObjectInfo(1, 999, 0, 0))->placements.empty());
}

TEST_F(SwfImporterTest, ClipActionsBecomeStoredBlocksAndStopAtTheirEnd) {
    Movie m;
    // From SWF 6 on, clip event flags take four bytes instead of two. The U32 fields below match
    // only such a version.
    m.version = 8;
    m.Add(39, Body().U16(3).U16(1).Raw(Tag(1, Bytes{})).Raw(Tag(0, Bytes{})));
    // A key-press record and a load record, then the list end.
    Body b;
    b.U8(0x80 | 0x02).U16(1).U16(3);
    // After a reserved word comes the union of all events in the list: 0x20000 for key press and
    // 0x1 for load.
    b.U16(0).U32(0x20001);
    // The length of 3 counts the key code as well as the actions. Byte 65 goes to valueByte, and
    // the two bytes left, stop (0x07) and the end action, become the block's code.
    b.U32(0x20000).U32(3).U8(65).U8(0x07).U8(0);
    b.U32(0x1).U32(1).U8(0);
    b.U32(0);
    m.Add(26, b);
    // A record that announces more bytes than the tag holds is dropped.
    Body cut;
    cut.U8(0x80 | 0x02).U16(2).U16(3);
    cut.U16(0).U32(0x1);
    // The record claims 400 bytes and one follows. The placement and its action element must
    // survive, only without a block.
    cut.U32(0x1).U32(400).U8(0x07);
    m.Add(26, cut).ShowFrame().End();
    ASSERT_TRUE(Import(m));
    const CPlacement& placed = *Layer("Layer 1").keyFrames.at(0)->placements.at(0);
    ASSERT_NE(placed.clipActions, nullptr);
    const CActionElement& actions = *placed.clipActions;
    EXPECT_EQ(actions.actionKind, CActionElement::kClipEvent);
    EXPECT_EQ(actions.swfVersion, 8);
    EXPECT_FALSE(actions.compiled);
    ASSERT_EQ(actions.storedBlocks.size(), 2u);
    EXPECT_EQ(actions.storedBlocks[0].conditions, 0x20000u);
    EXPECT_EQ(actions.storedBlocks[0].valueByte, 65);
    EXPECT_EQ(actions.storedBlocks[0].code, (Bytes{0x07, 0x00}));
    EXPECT_EQ(actions.storedBlocks[1].conditions, 0x1u);
    EXPECT_NE(actions.sourceText.find("stop"), std::string::npos) << actions.sourceText;
    const CPlacement& damaged = *Layer("Layer 2").keyFrames.at(0)->placements.at(0);
    ASSERT_NE(damaged.clipActions, nullptr);
    EXPECT_TRUE(damaged.clipActions->storedBlocks.empty());
}

TEST_F(SwfImporterTest, AButtonPlacedWithClipActionsKeepsItsOwnActions) {
    Movie m;
    m.Add(2, Shape(1, 100, 100));
    // DefineButton2: one up-state record, then one condition action (stop).
    Body button;
    button.U16(2).U8(0).U16(0);
    // The body so far is the id (2 bytes), the flags (1) and the offset field (2), so the field
    // begins at byte 3. It is filled in later, once the length of the record list is known.
    const std::size_t offsetAt = button.b.size() - 2;
    button.U8(0x01).U16(1).U16(1).Translate(0, 0).U8(0);  // up state, shape 1, depth 1, empty cxform
    button.U8(0);                                          // record list end
    const std::size_t actionsStart = button.b.size();
    // The format counts this offset from the field itself to the first condition action. Only the
    // low byte is written, so the distance has to stay below 256.
    button.b[offsetAt] = static_cast<std::uint8_t>(actionsStart - offsetAt);
    // Size 0 marks the last condition action, and 0x0008 is the change from pressed to released
    // over the button.
    button.U16(0).U16(0x0008).U8(0x07).U8(0);
    m.Add(34, button);
    Body place;
    place.U8(0x80 | 0x02).U16(1).U16(2);
    // The placement brings a load record of its own whose only byte is the end action, 0x00. That
    // makes it distinguishable from the button's block, which starts with stop.
    place.U16(0).U32(0x1).U32(0x1).U32(1).U8(0).U32(0);
    m.Add(26, place).ShowFrame().End();
    ASSERT_TRUE(Import(m));
    const CPlacement& placed = *Layer("Layer 1").keyFrames.at(0)->placements.at(0);
    ASSERT_EQ(placed.GetElement()->typeCode, ElementType::kButton);
    ASSERT_NE(placed.clipActions, nullptr);
    EXPECT_EQ(placed.clipActions->actionKind, CActionElement::kButton);
    ASSERT_EQ(placed.clipActions->storedBlocks.size(), 1u);
    // The first byte 0x07 shows that the block came from the button and not from the placement's
    // load record.
    EXPECT_EQ(placed.clipActions->storedBlocks[0].code.front(), 0x07);
    // The button's temporary actions are gone after the import.
    EXPECT_EQ(static_cast<CButtonElement*>(placed.GetElement())->actions, nullptr);
}

// ---------------------------------------------------------------- timelines

TEST_F(SwfImporterTest, AMovieOfEmptyFramesGivesOnlyADummyLayer) {
    Movie m;
    // The header's frame count is set by hand and has to agree with the number of ShowFrame tags.
    m.frames = 4;
    m.ShowFrame().ShowFrame().ShowFrame().ShowFrame().End();
    ASSERT_TRUE(Import(m));
    EXPECT_EQ(LayerNames(Timeline()), (std::vector<std::string>{"Dummy Layer"}));
    EXPECT_EQ(Timeline().GetFrameCount(), 4);
}

TEST_F(SwfImporterTest, ContinuedPlacementsGrowTheirKeyFramesAndChangesGetStates) {
    Movie m;
    m.frames = 4;
    m.Add(2, Shape(1, 100, 100)).Add(26, Place2(0x06, 1, 1, 0, 0)).ShowFrame();
    m.ShowFrame();                                   // unchanged
    // Flags 0x05 mean move plus matrix. Bit 0x02 is clear, so the id argument 0 is not written and
    // the shape already at depth 1 stays in place.
    m.Add(26, Place2(0x05, 1, 0, 200, 0)).ShowFrame();  // moved
    m.Add(26, Place2(0x05, 1, 0, 400, 0)).ShowFrame();  // moved again
    m.End();
    ASSERT_TRUE(Import(m));
    const CLayer& layer = Layer("Layer 1");
    ASSERT_EQ(Spans(layer), (std::vector<std::pair<int, int>>{{0, 4}}));
    const CPlacement& p = *layer.keyFrames[0]->placements.at(0);
    // The single key frame covers frames 0 to 3, and the placement holds a state for each of them.
    // Frame 1 changed nothing and repeats x 0, followed by 200 and 400.
    ASSERT_EQ(p.GetFrameCount(), 4);
    EXPECT_TRUE(p.IsPerFrame());
    EXPECT_EQ(p.GetFrame(1)->matrix.translateX, 0);
    EXPECT_EQ(p.GetFrame(2)->matrix.translateX, 200);
    EXPECT_EQ(p.GetFrame(3)->matrix.translateX, 400);
}

TEST_F(SwfImporterTest, AClipDepthMakesAMaskLayerAndItsMaskedLayers) {
    Movie m;
    m.Add(2, Shape(1, 100, 100));
    // The shape at depth 2 clips everything above it up to depth 5. Depths 3 and 4 fall inside
    // that range and depth 7 outside. The masked shapes are added as 4, 3, 7 so that the result
    // cannot simply follow the order of the records.
    m.Add(26, Place2(0x02 | 0x40, 2, 1, 0, 0, "", 5));
    m.Add(26, Place2(0x02, 4, 1)).Add(26, Place2(0x02, 3, 1)).Add(26, Place2(0x02, 7, 1));
    m.ShowFrame().End();
    ASSERT_TRUE(Import(m));
    // Layers run from the top down. By depth alone the mask would come below 3 and 4, but a mask
    // layer has to stand directly above the layers it masks. The number after the dash is the
    // depth of the mask.
    EXPECT_EQ(LayerNames(Timeline()), (std::vector<std::string>{"Layer 7", "Mask Layer 2", "Masked Layer 4 - 2",
                                                                "Masked Layer 3 - 2"}));
    EXPECT_EQ(Layer("Mask Layer 2").mask, 1);
    EXPECT_EQ(Layer("Masked Layer 4 - 2").masked, 1);
    EXPECT_EQ(Layer("Mask Layer 2").keyFrames.at(0)->placements.at(0)->clipDepth, 5);
}

TEST_F(SwfImporterTest, LabelsGoOnLabelLayersAboveTheDepthLayers) {
    {
        Movie m;
        m.Add(2, Shape(1, 100, 100)).Add(26, Place2(0x02, 1, 1));
        m.Add(43, Body().Str("one")).Add(43, Body().Str("two")).ShowFrame().End();
        ASSERT_TRUE(Import(m));
        EXPECT_EQ(LayerNames(Timeline()), (std::vector<std::string>{"Label Layer", "Label Layer", "Layer 1"}));
        EXPECT_EQ(Timeline().layers[0]->keyFrames.at(0)->label, "one");
        EXPECT_EQ(Timeline().layers[1]->keyFrames.at(0)->label, "two");
    }
    // Import adds to whatever is there, so the second movie needs an empty library and a new clip.
    library.elements.clear();
    clip = std::make_unique<CMovieClipElement>();
    {
        Movie m;
        // With nothing placed, both labels of the frame land on the same label layer and the later
        // one wins. In the movie above, which places a shape, each label gets its own layer.
        m.Add(43, Body().Str("one")).Add(43, Body().Str("two")).ShowFrame().End();
        ASSERT_TRUE(Import(m));
        EXPECT_EQ(LayerNames(Timeline()), (std::vector<std::string>{"Label Layer"}));
        EXPECT_EQ(Timeline().layers[0]->keyFrames.at(0)->label, "two");
    }
}

TEST_F(SwfImporterTest, FrameActionsAreStoredAndDecompiledOnTheActionLayer) {
    Movie m;
    m.frames = 2;
    // Two DoAction tags in one frame, stop (0x07) and play (0x06), become two blocks of a single
    // action element in file order. The closing zero byte stays part of the stored code.
    m.Add(12, Body().U8(0x07).U8(0)).Add(12, Body().U8(0x06).U8(0)).ShowFrame().ShowFrame().End();
    ASSERT_TRUE(Import(m));
    const CKeyFrame& key = *Layer("Action Layer").keyFrames.at(0);
    ASSERT_NE(key.frameActions, nullptr);
    EXPECT_EQ(key.frameActions->actionKind, CActionElement::kFrame);
    EXPECT_FALSE(key.frameActions->compiled);
    ASSERT_EQ(key.frameActions->storedBlocks.size(), 2u);
    EXPECT_EQ(key.frameActions->storedBlocks[1].code, (Bytes{0x06, 0x00}));
    EXPECT_NE(key.frameActions->sourceText.find("stop"), std::string::npos);
    EXPECT_NE(key.frameActions->sourceText.find("play"), std::string::npos);
    // The second frame has no actions of its own and must still count.
    EXPECT_EQ(Timeline().GetFrameCount(), 2);
}

TEST_F(SwfImporterTest, SymbolClassNamesTheMainClipAndDefinitions) {
    Movie m;
    m.Add(2, Shape(3, 100, 100));
    // Character 0 in SymbolClass stands for the main movie, so Main goes to the target clip and
    // not to a library element. Character 3 is the shape defined above.
    m.Add(76, Body().U16(2).U16(0).Str("Main").U16(3).Str("Box"));
    m.Add(56, Body().U16(1).U16(3).Str("boxLink"));
    m.ShowFrame().End();
    ASSERT_TRUE(Import(m));
    EXPECT_EQ(clip->className, "Main");
    EXPECT_EQ(clip->linkageIdentifier, "Main");
    EXPECT_EQ(clip->linkageKind, 1);
    // For the shape, the export name from tag 56 ends up as the linkage identifier, while the
    // class from tag 76 stays in className. The main clip has no export entry, and Main fills both
    // fields.
    EXPECT_EQ(library.elements.at(0)->linkageIdentifier, "boxLink");
    EXPECT_EQ(library.elements.at(0)->className, "Box");
}

TEST_F(SwfImporterTest, ALoneRegisterClassInitClipBecomesTheClassName) {
    // Object.registerClass("Foo", Foo);
    Body code;
    // The arguments are pushed last first, as AVM1 calls expect: the class, then its name, the
    // argument count, the object and finally the method name.
    code.U8(0x96).U16(4).U8(0).Str("Foo").U8(0x1C);                    // push "Foo"; getVariable
    code.U8(0x96).U16(4).U8(0).Str("Foo");                             // push "Foo"
    code.U8(0x96).U16(5).U8(7).U32(2);                                 // push 2
    code.U8(0x96).U16(7).U8(0).Str("Object").U8(0x1C);                 // push "Object"; getVariable
    code.U8(0x96).U16(14).U8(0).Str("registerClass").U8(0x52).U8(0x17);  // callMethod; pop
    code.U8(0);
    // The same code is given once and then twice. A single block turns into className and leaves
    // no init actions. Two blocks are no longer a lone registration, so className stays empty and
    // both are kept.
    for (int blocks : {1, 2}) {
        Movie m;
        m.Add(Sprite(5, {Tag(1, Bytes{}), Tag(0, Bytes{})}));
        for (int i = 0; i < blocks; ++i) m.Add(59, Body().U16(5).Raw(code.b));
        m.ShowFrame().End();
        library.elements.clear();
        clip = std::make_unique<CMovieClipElement>();
        ASSERT_TRUE(Import(m));
        auto* sprite = static_cast<CMovieClipElement*>(library.FindByCharacterId(5));
        ASSERT_NE(sprite, nullptr);
        if (blocks == 1) {
            EXPECT_EQ(sprite->className, "Foo");
            EXPECT_EQ(sprite->timeline->initActions, nullptr);
        } else {
            EXPECT_EQ(sprite->className, "");
            ASSERT_NE(sprite->timeline->initActions, nullptr);
            EXPECT_EQ(sprite->timeline->initActions->storedBlocks.size(), 2u);
            EXPECT_TRUE(sprite->timeline->initActions->storedBlocks[0].initMarker);
        }
    }
}

TEST_F(SwfImporterTest, AStreamSoundWithAGapBecomesOneKeyFramePerRun) {
    Movie m;
    m.frames = 15;
    // Uncompressed 8-bit mono PCM at 5.5 kHz, 4 samples a frame.
    m.Add(18, Body().U8(0x00).U8(0x00).U16(4));
    for (int frame = 0; frame < 15; ++frame) {
        // Frames 10 and 11 carry no sound block. The frames with sound therefore form two runs, 0
        // to 9 and 12 to 14, which are the spans {0, 10} and {12, 3} expected below.
        if (frame < 10 || frame >= 12) m.Add(19, Body().U8(0x80).U8(0x90).U8(0xA0).U8(0xB0));
        m.ShowFrame();
    }
    m.End();
    ASSERT_TRUE(Import(m));
    const CLayer& layer = Layer("Stream Sound Layer");
    std::vector<std::pair<int, int>> sounding;
    // Only key frames that carry stream sound are collected. The layer may hold others to cover
    // the gap, and the test says nothing about them.
    for (const auto& key : layer.keyFrames)
        if (key->sound && key->sound->useSound == CSoundInfo::kStreamSound) {
            sounding.emplace_back(key->start, key->length);
            EXPECT_EQ(key->sound->loopCount, 1);
            EXPECT_FALSE(key->sound->hasLoops);
            ASSERT_NE(key->sound->sound, nullptr);
        }
    EXPECT_EQ(sounding, (std::vector<std::pair<int, int>>{{0, 10}, {12, 3}}));
}

TEST_F(SwfImporterTest, StartSoundFindsAFreeKeyFrameAndReadsItsSoundInfo) {
    Movie m;
    Body sound;
    sound.U16(8).U8(0x02).U32(20);  // 8-bit mono PCM at 5.5 kHz
    for (int i = 0; i < 20; ++i) sound.U8(0x80 + i);
    m.Add(14, sound);
    // Loops 3 and a one-point envelope (right channel only).
    m.Add(15, Body().U16(8).U8(0x0C).U16(3).U8(1).U32(0).U16(0).U16(32768));
    // A sound info that announces an envelope the tag does not hold.
    m.Add(15, Body().U16(8).U8(0x08).U8(5).U32(0));
    m.ShowFrame().End();
    ASSERT_TRUE(Import(m));
    const CLayer& layer = Layer("Event Sound Layer");
    // The second StartSound claims five envelope points but holds only the first few bytes of one.
    // It must neither add a key frame nor disturb the values read from the first, whose flags 0x0C
    // announce loops (0x04) and an envelope (0x08).
    ASSERT_EQ(layer.keyFrames.size(), 1u);
    const CSoundInfo& info = *layer.keyFrames[0]->sound;
    EXPECT_EQ(info.useSound, CSoundInfo::kEventSound);
    EXPECT_EQ(info.sound, library.FindByCharacterId(8));
    EXPECT_TRUE(info.hasLoops);
    EXPECT_EQ(info.settings.loopCount, 3);
    EXPECT_EQ(info.settings.envelopePoints.size(), 1u);
    // The only point has left level 0 and right level 32768, so the effect is right only.
    EXPECT_EQ(info.settings.effect, CSoundSettings::kRightOnly);
}

TEST(SwfImporterEnvelopes, EnvelopeShapesGiveTheirEffectCodes) {
    const std::uint32_t n = 44100;
    using P = CSoundEnvelopePoint;
    // Each point is a position, a left level and a right level. A cross-fade runs from position 0
    // to the sound's end at n. A fade in rises from silence at 0 to full at a nearby point such as
    // 500, and a fade out starts from full and reaches silence at n.
    struct Case {
        std::vector<P> points;
        std::uint8_t expected;
    } cases[] = {
        {{}, CSoundSettings::kNone},
        {{P{0, 0, 32768}}, CSoundSettings::kRightOnly},
        {{P{0, 32768, 0}}, CSoundSettings::kLeftOnly},
        {{P{0, 0, 32768}, P{n, 32768, 0}}, CSoundSettings::kFadeRightToLeft},
        {{P{0, 32768, 0}, P{n, 0, 32768}}, CSoundSettings::kFadeLeftToRight},
        {{P{0, 0, 0}, P{500, 32768, 32768}}, CSoundSettings::kFadeIn},
        {{P{900, 32768, 32768}, P{n, 0, 0}}, CSoundSettings::kFadeOut},
        {{P{0, 1, 2}, P{n, 3, 4}}, 42},  // no known shape: unchanged
        {{P{0, 0, 0}, P{1, 0, 0}, P{2, 0, 0}}, CSoundSettings::kNone},
    };
    for (const Case& c : cases) {
        CSoundInfo info;
        info.settings.envelopePoints = c.points;
        // The last argument is the effect to keep when no shape matches, which is why two points
        // with odd levels give 42. No points, or three silent ones, give kNone instead.
        EXPECT_EQ(ClassifySoundEnvelope(info, n, 42), c.expected) << c.points.size();
    }
}

// ---------------------------------------------------------------- damage

TEST_F(SwfImporterTest, ASpriteThatPlacesItselfEndsInAnEmptyKeyFrame) {
    Movie m;
    m.Add(2, Shape(1, 100, 100));
    // Sprite 5 places shape 1 at depth 1 and itself at depth 2. Building it again while it is
    // still being built would never end, so the inner placement stays empty and its layer is
    // removed, while the layer of the shape remains.
    m.Add(Sprite(5, {Tag(26, Place2(0x02, 1, 1).b), Tag(26, Place2(0x02, 2, 5).b), Tag(1, Bytes{}), Tag(0, Bytes{})}));
    m.Add(26, Place2(0x02, 1, 5)).ShowFrame().End();
    ASSERT_TRUE(Import(m));
    auto* sprite = static_cast<CMovieClipElement*>(library.FindByCharacterId(5));
    ASSERT_NE(sprite, nullptr);
    EXPECT_NE(sprite->timeline->FindLayerByName("Layer 1"), nullptr);
    EXPECT_EQ(sprite->timeline->FindLayerByName("Layer 2"), nullptr);
    EXPECT_EQ(Layer("Layer 1").keyFrames.at(0)->placements.at(0)->GetElement(), sprite);
}

TEST_F(SwfImporterTest, ALongChainOfSpritesDefinedBeforeWhatTheyPlaceEndsCleanly) {
    Movie m;
    const unsigned count = 400;
    // Each sprite places the next id, which the file defines only later, so building sprite 1 can
    // ask for 2, that one for 3, and so on for 400 levels. The last asks for 401, which does not
    // exist. However deep the import follows the chain, each sprite must appear in the library
    // exactly once.
    for (unsigned id = 1; id <= count; ++id)
        m.Add(Sprite(id, {Tag(26, Place2(0x02, 1, id + 1).b), Tag(1, Bytes{}), Tag(0, Bytes{})}));
    m.Add(26, Place2(0x02, 1, 1)).ShowFrame().End();
    ASSERT_TRUE(Import(m));
    EXPECT_EQ(library.elements.size(), count);
}

TEST_F(SwfImporterTest, TruncatedBodiesSetNothingBeyondTheirEnd) {
    Movie m;
    m.Add(2, Shape(1, 100, 100));
    // ExportAssets and SymbolClass names without terminators.
    m.Add(Tag(56, Bytes{0x01, 0x00, 0x01, 0x00, 'a', 'b'}));
    // The count of 1 and character 1 are intact and point at the shape defined above. If the
    // unfinished name Cl were accepted, it would show up in that element's className.
    m.Add(Tag(76, Bytes{0x01, 0x00, 0x01, 0x00, 'C', 'l'}));
    // ImportAssets whose URL runs to the end.
    m.Add(Tag(57, Bytes{'h', 't', 't', 'p'}));
    // DefineButtonSound of a button that does not exist, and one cut short.
    m.Add(Tag(17, Bytes{0x09, 0x00, 0x08}));
    m.ShowFrame().End();
    ASSERT_TRUE(Import(m));
    ASSERT_EQ(library.elements.size(), 1u);
    EXPECT_EQ(library.elements[0]->linkageIdentifier, "");
    EXPECT_EQ(library.elements[0]->className, "");
}

}  // namespace
