#include "Tessel/model/elements/action_element.h"

#include <gtest/gtest.h>

#include "Tessel/model/elements/action_decompiler.h"
#include "Tessel/swf/writer/swf_button.h"
#include "Tessel/swf/writer/swf_movie.h"
#include "Tessel/swf/writer/swf_tags.h"
#include "elements_test_util.h"

namespace {

using namespace elements_test;
using Bytes_ = std::vector<std::uint8_t>;

// GetActionData hands over a buffer and returns its length, which is the sole record of where the
// data ends. For an element with no data the length is 0 and the result is an empty vector.
Bytes_ FlatData(const CActionElement& element) {
    std::unique_ptr<std::uint8_t[]> data;
    const std::int32_t size = element.GetActionData(&data);
    return Bytes_(data.get(), data.get() + size);
}

TEST(ActionElement, NewElementDefaults) {
    CActionElement element;
    EXPECT_EQ(element.typeCode, 0x104);
    EXPECT_EQ(element.actionKind, CActionElement::kFrame);
    EXPECT_EQ(element.swfVersion, 6);
    EXPECT_TRUE(element.compiled);
    EXPECT_TRUE(element.storedBlocks.empty());
    EXPECT_EQ(element.GetActionDataSize(), 0);
    EXPECT_TRUE(element.IsKindOf(0x100));
}

// A button record is a 16-bit size, a 16-bit condition word and the code. The size counts the
// condition word but not itself: 5 means 2 bytes of conditions and 3 of code. A size under 2
// cannot cover the condition word and ends the list, as 0 does. A size of 9 with 3 bytes left
// drops the block instead of shortening it.
TEST(ActionElement, FlatBufferParsesAndWritesBackEachKind) {
    // A clip record is a 32-bit event word, a 32-bit size and the code, and a zero event word ends
    // the list. The terminator and what follows it are not kept, so the 24 input bytes of the
    // two-record case come back as 10 + 9 = 19.
    struct Case {
        const char* name;
        std::uint8_t kind;
        Bytes_ input;
        std::size_t blocks;
        Bytes_ output;  // what GetActionData gives back
    } cases[] = {
        {"button block", CActionElement::kButton, {0x05, 0x00, 0x08, 0x00, 0x06, 0x07, 0x00}, 1,
         {0x05, 0x00, 0x08, 0x00, 0x06, 0x07, 0x00}},
        {"button zero size ends", CActionElement::kButton, {0x03, 0x00, 0x01, 0x00, 0x07, 0x00, 0x00, 0xAA}, 1,
         {0x03, 0x00, 0x01, 0x00, 0x07}},
        {"button size below 2 ends", CActionElement::kButton, {0x01, 0x00, 0x01, 0x00}, 0, {}},
        {"button block past the end is dropped", CActionElement::kButton, {0x09, 0x00, 0x01, 0x00, 0x07}, 0, {}},
        {"two clip records and a zero word", CActionElement::kClipEvent,
         {0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x06, 0x00, 0x04, 0, 0, 0, 0x01, 0, 0, 0, 0x00, 0, 0, 0, 0, 0x99}, 2,
         {0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x06, 0x00, 0x04, 0, 0, 0, 0x01, 0, 0, 0, 0x00}},
        {"key press takes the key byte", CActionElement::kClipEvent,
         {0x00, 0x00, 0x02, 0x00, 0x04, 0, 0, 0, 0x41, 0x06, 0x07, 0x00}, 1,
         {0x00, 0x00, 0x02, 0x00, 0x04, 0, 0, 0, 0x41, 0x06, 0x07, 0x00}},
        {"frame actions are one block", CActionElement::kFrame, {0x07, 0x00}, 1, {0x07, 0x00}},
        {"unknown kind keeps nothing", 9, {0x07, 0x00}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CActionElement element;
        element.actionKind = c.kind;
        element.SetActionData(c.input.data(), static_cast<std::int32_t>(c.input.size()));
        EXPECT_EQ(element.compiledBlocks.size(), c.blocks);
        // The announced size is checked apart from the bytes, since the two calls have to agree
        // for a caller that asks for the size first.
        EXPECT_EQ(element.GetActionDataSize(), static_cast<std::int32_t>(c.output.size()));
        EXPECT_EQ(FlatData(element), c.output);
    }
}

TEST(ActionElement, KeyPressBlockHoldsTheKeyAndTheCode) {
    CActionElement element;
    element.actionKind = CActionElement::kClipEvent;
    // The event word is little-endian, so 00 00 02 00 reads as 0x20000. The size of 4 covers the
    // key byte 0x41 and three code bytes, which is why the code is one byte shorter than the size
    // says.
    const Bytes_ input = {0x00, 0x00, 0x02, 0x00, 0x04, 0, 0, 0, 0x41, 0x06, 0x07, 0x00};
    element.SetActionData(input.data(), static_cast<std::int32_t>(input.size()));
    ASSERT_EQ(element.compiledBlocks.size(), 1u);
    EXPECT_EQ(element.compiledBlocks[0].valueByte, 0x41);
    EXPECT_EQ(element.compiledBlocks[0].code, (Bytes_{0x06, 0x07, 0x00}));
    EXPECT_EQ(element.compiledBlocks[0].conditions, 0x20000u);
}

// An init buffer is not split up: all of it becomes a single block, and the marker is what later
// lets the stored list yield an init tag for it.
TEST(ActionElement, InitDataIsOneMarkedBlock) {
    CActionElement element;
    element.actionKind = CActionElement::kInit;
    const Bytes_ input = {0x07, 0x00};
    element.SetActionData(input.data(), 2);
    ASSERT_EQ(element.compiledBlocks.size(), 1u);
    EXPECT_TRUE(element.compiledBlocks[0].initMarker);
    EXPECT_EQ(element.compiledBlocks[0].valueByte, 0);
}

TEST(ActionElement, EmptyDataClearsOnlyTheCurrentList) {
    CActionElement element;
    element.storedBlocks.push_back({{0x07, 0x00}, 0, 0, false});
    element.compiledBlocks.push_back({{0x06, 0x00}, 0, 0, false});
    // A null pointer counts as empty even with a length of 5, and further down a valid pointer
    // with length 0 does too. While compiled is true the compiled list is the one emptied.
    element.SetActionData(nullptr, 5);
    EXPECT_TRUE(element.compiledBlocks.empty());
    EXPECT_EQ(element.storedBlocks.size(), 1u);
    element.compiledBlocks.push_back({{0x06, 0x00}, 0, 0, false});
    // Switching the flag turns the same call on the stored list and leaves the compiled block
    // alone.
    element.compiled = false;
    const std::uint8_t byte = 0;
    element.SetActionData(&byte, 0);
    EXPECT_TRUE(element.storedBlocks.empty());
    EXPECT_EQ(element.compiledBlocks.size(), 1u);
}

TEST(ActionElement, InitTagsComeFromMarkedStoredBlocksOrEveryCompiledBlock) {
    CActionElement element;
    // Of the two stored blocks just this one carries the marker, while none of the three compiled
    // blocks does. That gives one tag from the stored list and three from the compiled list.
    element.storedBlocks.push_back({{0x07, 0x00}, 0, 0, true});
    element.storedBlocks.push_back({{0x06, 0x00}, 0, 0, false});
    element.compiledBlocks.push_back({{0x01, 0x00}, 0, 0, false});
    element.compiledBlocks.push_back({{0x02, 0x00}, 0, 0, false});
    element.compiledBlocks.push_back({{0x03, 0x00}, 0, 0, false});
    // Builds a whole movie around the tags, because the tags are measured by how much they make
    // the movie grow.
    auto bodySize = [&](bool compiled) {
        element.compiled = compiled;
        CSwfMovie movie;
        element.AddInitActionTags(movie, 5);
        CSwfStream stream;
        EXPECT_TRUE(movie.Build(stream, 0, 100, 0, 100, 12.0f, 6, false));
        return stream.GetSize();
    };
    // The same movie without init tags. The Build arguments must match those in bodySize, or the
    // difference would include more than the tags: 1 * 6 bytes for the stored list and 3 * 6 = 18
    // for the compiled one.
    const std::int32_t none = [] {
        CSwfMovie movie;
        CSwfStream stream;
        movie.Build(stream, 0, 100, 0, 100, 12.0f, 6, false);
        return stream.GetSize();
    }();
    // Each DoInitAction tag: 2-byte header, 2-byte sprite id, 2 code bytes.
    EXPECT_EQ(bodySize(false) - none, 6);
    EXPECT_EQ(bodySize(true) - none, 18);
}

// Size of the tags written for the blocks, as button conditions and as clip
// actions.
std::pair<std::int32_t, std::int32_t> WrittenSizes(const std::vector<CActionBlock>& blocks) {
    // The blocks go into the stored list with compiled off, so that the tag writers take them from
    // there. Both tags are written to separate streams, giving one size for each.
    CActionElement element;
    element.compiled = false;
    element.storedBlocks = blocks;
    CSwfDefineButton2Tag button(0);
    element.AddButtonConditions(button);
    CSwfStream buttonStream;
    button.Write(buttonStream);
    CSwfPlaceObject2Tag place(false, false, true, false, 1, 1, nullptr, nullptr, 0, nullptr, 0);
    element.AddClipActions(place);
    CSwfStream placeStream;
    place.Write(placeStream);
    return {buttonStream.GetSize(), placeStream.GetSize()};
}

// The huge block has 70000 bytes, more than the 65535 that a 16-bit record size can express. It
// has to vanish without taking its neighbour along, so both sizes must equal those for the small
// block alone. The last check rules out that the button sizes match because nothing was written.
TEST(ActionElement, BlocksTooLongForTheirRecordAreLeftOut) {
    const CActionBlock small{{0x07, 0x00}, 8, 0, false};
    const CActionBlock huge{std::vector<std::uint8_t>(70000, 0x02), 8, 0, false};
    const auto both = WrittenSizes({small, huge});
    const auto alone = WrittenSizes({small});
    EXPECT_EQ(both, alone);
    EXPECT_LT(WrittenSizes({}).first, alone.first) << "the small block is written";
}

// A decompiler that names the block it was given.
class FakeDecompiler : public IActionDecompiler {
public:
    // The first code byte steers the fake: 0x88 makes the block define a class and 0x99 makes its
    // text play differently from the code. The length is tested first, so an empty block is never
    // read. The text spells out the length, kind and value received, which lets a test see what
    // the element passed on.
    FakeDecompiler(const std::uint8_t* code, std::int32_t length, std::int32_t kind, std::int32_t value)
        : m_text("block(" + std::to_string(length) + "," + std::to_string(kind) + "," + std::to_string(value) + ");") {
        m_class = length > 0 && code[0] == 0x88;
        m_playsAsPrinted = !(length > 0 && code[0] == 0x99);
    }
    const char* Decompile(std::int32_t indent, std::int32_t options, std::int32_t width) override {
        EXPECT_EQ(indent, 1);
        EXPECT_EQ(options, 0);
        EXPECT_EQ(width, 4);
        return m_text.c_str();
    }
    bool DefinesClass() const override { return m_class; }
    std::string GetClassName() const override { return m_class ? "Shape" : ""; }
    bool PlaysAsPrinted() const override { return m_playsAsPrinted; }

private:
    std::string m_text;
    bool m_class = false;
    bool m_playsAsPrinted = true;
};

// Has the parameter list the factory setter expects. The unnamed parameters are ignored, and the
// checks pin down the fixed values that the element passes for the tag node and the mode.
std::unique_ptr<IActionDecompiler> MakeFake(const std::uint8_t* code, std::int32_t length, std::int32_t, std::int32_t kind,
                                            std::uint32_t, const void* tagNode, std::int32_t value, std::int32_t mode) {
    EXPECT_EQ(tagNode, nullptr);
    EXPECT_EQ(mode, 1);
    return std::make_unique<FakeDecompiler>(code, length, kind, value);
}

TEST(ActionElement, DecompileReadsStoredBlocksThroughTheInstalledDecompiler) {
    CActionElement element;
    element.actionKind = CActionElement::kClipEvent;
    element.sourceText = "old";
    element.storedBlocks.push_back({{0x88, 0x00}, 0, 0, false});
    element.storedBlocks.push_back({{0x07, 0x00, 0x00}, 0x20000, 65, false});
    element.compiledBlocks.push_back({{0x01}, 0, 0, false});
    element.compiled = true;

    SetActionDecompilerFactory(nullptr);
    EXPECT_FALSE(element.Decompile());
    EXPECT_EQ(element.sourceText, "old") << "without a decompiler nothing changes";

    SetActionDecompilerFactory(MakeFake);
    EXPECT_TRUE(element.Decompile());
    // The texts are joined in list order with nothing between them. The second block gives
    // block(3,3,65) because its three code bytes and its value byte 65 reach the factory.
    EXPECT_EQ(element.sourceText, "block(2,3,0);block(3,3,65);");
    EXPECT_EQ(element.decompiledClassFound, 0) << "the class fields describe the last block";
    // With the plain block gone, the class block is the last one, so the class fields now come
    // from it.
    element.storedBlocks.pop_back();
    element.Decompile();
    EXPECT_EQ(element.decompiledClassFound, 1);
    EXPECT_EQ(element.decompiledClassName, "Shape");
    SetActionDecompilerFactory(nullptr);
}

// A block whose text plays otherwise keeps the record's byte code for the
// export, whichever block it is; a text set as the script ends that.
TEST(ActionElement, ATextThatPlaysOtherwiseKeepsTheByteCode) {
    // One block that plays otherwise is enough to set the flag, wherever it stands in the list,
    // unlike the class fields, which follow the last block. The test therefore puts the 0x99 block
    // first and later last.
    SetActionDecompilerFactory(MakeFake);
    CActionElement element;
    element.compiled = false;
    element.storedBlocks.push_back({{0x99, 0x00}, 0, 0, false});
    element.storedBlocks.push_back({{0x07, 0x00}, 0, 0, false});
    ASSERT_TRUE(element.Decompile());
    EXPECT_TRUE(element.keepsByteCode) << "the first of two blocks plays otherwise";
    EXPECT_TRUE(element.UsesStoredBlocks());
    EXPECT_TRUE(element.CloneAction()->keepsByteCode);
    element.storedBlocks.erase(element.storedBlocks.begin());
    ASSERT_TRUE(element.Decompile());
    EXPECT_FALSE(element.keepsByteCode) << "a decompile of blocks that play as printed";
    EXPECT_FALSE(element.UsesStoredBlocks());
    element.storedBlocks.push_back({{0x99, 0x00}, 0, 0, false});
    ASSERT_TRUE(element.Decompile());
    EXPECT_TRUE(element.keepsByteCode) << "the last block plays otherwise";
    element.SetSource("stop();");
    EXPECT_FALSE(element.keepsByteCode) << "a script set in its place";
    EXPECT_FALSE(element.UsesStoredBlocks());
    SetActionDecompilerFactory(nullptr);
}

TEST_F(ElementsTest, CloneOwnsCopiesOfBothLists) {
    auto source = std::make_unique<CActionElement>();
    source->actionKind = CActionElement::kButton;
    source->storedBlocks.push_back({{0x07, 0x00}, 8, 0, false});
    source->compiledBlocks.push_back({{0x06, 0x00}, 8, 0, false});
    source->sourceText = "on(press){stop();}";
    auto handler = std::make_unique<CEventHandlerAction>(CEventHandlerAction::kButtonEvents);
    handler->events = {CEventHandlerAction::kPress};
    source->eventHandlers.push_back(std::move(handler));
    source->decompiledClassName = "X";
    std::unique_ptr<CActionElement> copy = source->CloneAction();
    // The source is destroyed before the checks, so the copy cannot pass by sharing the source's
    // lists or its handlers.
    source.reset();
    ASSERT_EQ(copy->storedBlocks.size(), 1u);
    EXPECT_EQ(copy->storedBlocks[0].code, (Bytes_{0x07, 0x00}));
    EXPECT_EQ(copy->compiledBlocks.size(), 1u);
    EXPECT_EQ(copy->sourceText, "on(press){stop();}");
    EXPECT_EQ(copy->decompiledClassName, "X");
    ASSERT_EQ(copy->eventHandlers.size(), 1u);
    EXPECT_EQ(copy->eventHandlers[0]->events, std::vector<std::int32_t>{CEventHandlerAction::kPress});
    EXPECT_EQ(copy->actionKind, CActionElement::kButton);
}

TEST_F(ElementsTest, SaveAndLoadKeepStoredBlocksFlagsAndSource) {
    CActionElement source;
    source.actionKind = CActionElement::kInit;
    source.swfVersion = 8;
    source.storedBlocks.push_back({{0x96, 0x00, 0x00}, 0, 3, true});
    // A block without code still counts as a block and has to come back with its conditions, not
    // be skipped as empty.
    source.storedBlocks.push_back({{}, 7, 0, false});
    source.compiledBlocks.push_back({{0x06}, 0, 0, false});
    source.compiled = false;
    source.definesClass = true;
    source.sourceText = "class A {}";
    source.decompiledClassFound = 1;
    auto handler = std::make_unique<CEventHandlerAction>(CEventHandlerAction::kFrameEvents);
    handler->InsertChild(std::make_unique<CStopAction>(), false, nullptr);
    source.eventHandlers.push_back(std::move(handler));
    CByteWriter writer;
    source.Save(writer);

    CActionElement loaded;
    CByteReader reader = Reader(Bytes(writer));
    loaded.Load(reader);
    // Nothing left over means that Load consumed exactly what Save wrote, which matters when
    // another record follows in the same stream.
    EXPECT_EQ(reader.GetRemaining(), 0u);
    EXPECT_EQ(loaded.actionKind, CActionElement::kInit);
    EXPECT_EQ(loaded.swfVersion, 8);
    ASSERT_EQ(loaded.storedBlocks.size(), 2u);
    EXPECT_EQ(loaded.storedBlocks[0].code, (Bytes_{0x96, 0x00, 0x00}));
    EXPECT_EQ(loaded.storedBlocks[0].valueByte, 3);
    EXPECT_TRUE(loaded.storedBlocks[0].initMarker);
    EXPECT_TRUE(loaded.storedBlocks[1].code.empty());
    EXPECT_EQ(loaded.storedBlocks[1].conditions, 7u);
    EXPECT_TRUE(loaded.compiledBlocks.empty());
    EXPECT_FALSE(loaded.compiled);
    EXPECT_TRUE(loaded.definesClass);
    EXPECT_EQ(loaded.sourceText, "class A {}");
    EXPECT_EQ(loaded.decompiledClassFound, 0);
    ASSERT_EQ(loaded.eventHandlers.size(), 1u);
    EXPECT_EQ(loaded.eventHandlers[0]->eventKind, CEventHandlerAction::kFrameEvents);
    EXPECT_EQ(loaded.eventHandlers[0]->GetChildren().size(), 1u);
}

// The class flag and the kept byte code share the record's class byte:
// every pair comes back, and a byte no writer of ours makes reads as the
// class byte a bool reader takes it for.
TEST_F(ElementsTest, TheClassByteHoldsBothFlags) {
    for (const bool definesClass : {false, true})
        for (const bool keeps : {false, true}) {
            CActionElement source;
            source.compiled = false;
            source.definesClass = definesClass;
            source.keepsByteCode = keeps;
            source.sourceText = "trace(1);";
            CByteWriter writer;
            source.Save(writer);
            CActionElement loaded;
            CByteReader reader = Reader(Bytes(writer));
            loaded.Load(reader);
            EXPECT_EQ(reader.GetRemaining(), 0u);
            EXPECT_EQ(loaded.definesClass, definesClass) << definesClass << keeps;
            EXPECT_EQ(loaded.keepsByteCode, keeps) << definesClass << keeps;
            EXPECT_EQ(loaded.sourceText, "trace(1);");
        }
    CActionElement source;
    source.compiled = false;
    CByteWriter writer;
    source.Save(writer);
    Bytes_ bytes = Bytes(writer);
    // The class byte stands before the text's length and its (empty) text.
    const std::size_t classByte = bytes.size() - 5;
    ASSERT_EQ(bytes[classByte], 0);
    // The rows fit one rule: bit 1 is the kept byte code, and a nonzero remainder is the class
    // flag. So 2 sets just the second flag, 0x80 just the first, and 0xFF both.
    const std::pair<std::uint8_t, std::pair<bool, bool>> rows[] = {
        {1, {true, false}}, {2, {false, true}}, {3, {true, true}}, {0x80, {true, false}}, {0xFF, {true, true}}};
    for (const auto& [value, flags] : rows) {
        bytes[classByte] = value;
        CActionElement loaded;
        CByteReader reader = Reader(bytes);
        loaded.Load(reader);
        EXPECT_EQ(loaded.definesClass, flags.first) << int(value);
        EXPECT_EQ(loaded.keepsByteCode, flags.second) << int(value);
    }
}

TEST_F(ElementsTest, BrokenRecordsFailTheLoad) {
    CActionElement source;
    CByteWriter base;
    source.CAssetElement::Save(base);
    // Writes the record by hand, so that its counts can promise blocks or handlers for which no
    // bytes follow.
    auto withCount = [&](std::uint32_t blocks, std::uint32_t handlers) {
        CByteWriter writer;
        source.CAssetElement::Save(writer);
        writer.WriteByte(1).WriteUInt32(6).WriteUInt32(blocks);
        writer.WriteUInt32(handlers).WriteBool(true).WriteBool(false).WriteString("");
        return Bytes(writer);
    };
    // The first pair claims 268435456 blocks, which must end in a read error and not in an attempt
    // to allocate them. The other two promise one block or one handler more than the data holds.
    for (auto [blocks, handlers] : {std::pair{0x10000000u, 0u}, std::pair{1u, 0u}, std::pair{0u, 1u}}) {
        CActionElement loaded;
        CByteReader reader = Reader(withCount(blocks, handlers));
        EXPECT_THROW(loaded.Load(reader), CByteReadError) << blocks << " " << handlers;
    }
    CActionElement loaded;
    // The same record with zero counts loads, which shows that the counts alone caused the
    // failures above.
    CByteReader reader = Reader(withCount(0, 0));
    EXPECT_NO_THROW(loaded.Load(reader));
}

}  // namespace
