/*
 * Checks the base element: its type codes and factory, its versioned save record, cloning, the
 * raw-tag reader and the links to its placements. The record tests fill an element, save it, set a
 * format version where needed and load the bytes into a fresh element, so the version must be set
 * before Load. The raw-data tests hand over a byte array with SetRawData and then read from a
 * position that moves along with each call. Reads beyond the data give zeros instead of failing,
 * while a record that is cut short makes Load throw.
 */
#include "Tessel/model/elements/element.h"

#include <gtest/gtest.h>

#include <sstream>

#include "Tessel/core/values/rgba.h"
#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/serialize_context.h"
#include "elements_test_util.h"

namespace {

using namespace elements_test;

TEST(ElementId, EqualOnlyWhenAllThreePartsAre) {
    const CElementId id(1, 2, 3);
    EXPECT_TRUE(id == CElementId(1, 2, 3));
    EXPECT_FALSE(id == CElementId(9, 2, 3));
    EXPECT_FALSE(id == CElementId(1, 9, 3));
    EXPECT_FALSE(id == CElementId(1, 2, 9));
    CElementId copy;
    EXPECT_EQ(copy, CElementId(0, 0, 0));
    copy = id;
    EXPECT_EQ(copy, id);
}

// The high byte of a type code is its category. A question with a zero low byte compares the
// category alone, so 0x202 is a 0x200; with a nonzero low byte the whole code must match, so 0x202
// is not a 0x201.
TEST(Element, IsKindOfComparesCategoriesForAZeroLowByte) {
    struct Case {
        std::int32_t typeCode;
        std::uint16_t asked;
        bool expected;
    } cases[] = {
        {0x201, 0x200, true},  {0x202, 0x200, true},  {0x203, 0x200, true}, {0x204, 0x200, true},
        {0x101, 0x200, false}, {0x201, 0x201, true},  {0x202, 0x201, false}, {0x600, 0x600, true},
        {0x601, 0x600, true},  {0x601, 0x601, true},  {0x600, 0x601, false}, {0x700, 0x600, false},
        {0x104, 0x100, true},  {0x700, 0x700, true},
    };
    for (const Case& c : cases) {
        CElement element;
        element.typeCode = c.typeCode;
        EXPECT_EQ(element.IsKindOf(c.asked), c.expected) << std::hex << c.typeCode << " as " << c.asked;
    }
}

// The factory gives null for an unknown code and also for kinds that are listed but not built
// here, such as 0x104 and 0x601. A caller has to check the result, and a null does not mean that
// the kind is unknown to the format.
TEST(Element, FactoryMakesTheBuiltKindsAndNullForTheRest) {
    struct Case {
        std::uint16_t code;
        bool made;
    } cases[] = {
        {0x600, true},  {0x700, true},  {0x104, false}, {0x601, false}, {0x000, false}, {0x999, false},
        {0x101, true},  {0x102, true},  {0x103, true},  {0x105, true},  {0x201, true},  {0x202, true},
        {0x203, true},  {0x204, true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CElement> element = CreateElementByType(c.code);
        EXPECT_EQ(element != nullptr, c.made) << std::hex << c.code;
        if (element) {
            EXPECT_EQ(element->typeCode, c.code);
        }
    }
    // Every kind of the format has its entry, built or not.
    for (std::uint16_t code : {0x101, 0x102, 0x103, 0x104, 0x105, 0x201, 0x202, 0x203, 0x204, 0x600, 0x601, 0x700})
        EXPECT_NE(FindElementKind(code), nullptr) << std::hex << code;
    EXPECT_EQ(FindElementKind(0x206), nullptr);
}

class ElementRecord : public ElementsTest {
protected:
    // An element with every saved field set.
    static void Fill(CElement& e) {
        // The id lies above 0x7FFF, so reading it back as a signed 16-bit value would show up as a
        // negative number.
        e.characterId = 0xBEEF;
        // The array ends with this function, so the later checks also depend on SetRawData taking
        // a copy.
        const std::uint8_t raw[] = {1, 2, 3};
        e.SetRawData(raw, 3);
        e.name = "Symbol 7";
        e.matrix = CMatrix(2.0f, 3.0f, 0.5f, -0.5f, 100, -200);
        e.cxform.redMul = 0.5f;
        e.cxform.alphaAdd = -20;
        e.bounds = {-10, -20, 30, 40};
        e.linkageKind = 1;
        e.sourceTagCode = 39;
        e.exportInFirstFrame = false;
        e.linkageIdentifier = "linkage";
        e.importUrl = "other.swf";
        e.className = "my.Clip";
    }
};

TEST_F(ElementRecord, EmptyRecordAtTheCurrentVersionIs98Bytes) {
    CElement element;
    CByteWriter writer;
    element.Save(writer);
    EXPECT_EQ(writer.GetSize(), 98u);
}

TEST_F(ElementRecord, CurrentLayoutRestoresEverySavedField) {
    CElement source;
    Fill(source);
    source.hasScalingGrid = 1;  // not saved
    CByteWriter writer;
    source.Save(writer);
    const auto bytes = Bytes(writer);
    // On top of the 98 fixed bytes come 3 of raw data and the text of the four strings, 8 + 7 + 9
    // + 7, for 132 in all. The string lengths are already counted in the 98, and no terminators
    // are added.
    EXPECT_EQ(bytes.size(), 98u + 3 + 8 + 7 + 9 + 7);

    CElement loaded;
    CByteReader reader = Reader(bytes);
    loaded.Load(reader);
    EXPECT_EQ(reader.GetRemaining(), 0u);
    EXPECT_EQ(loaded.characterId, 0xBEEF);
    ASSERT_EQ(loaded.GetRawDataLength(), 3);
    EXPECT_EQ(loaded.GetRawData()[2], 3);
    EXPECT_EQ(loaded.name, "Symbol 7");
    EXPECT_EQ(loaded.matrix.rotateSkew1, -0.5f);
    EXPECT_EQ(loaded.matrix.translateY, -200);
    EXPECT_EQ(loaded.cxform.redMul, 0.5f);
    EXPECT_EQ(loaded.cxform.alphaAdd, -20);
    EXPECT_EQ(loaded.bounds, (CElementRect{-10, -20, 30, 40}));
    EXPECT_EQ(loaded.linkageKind, 1);
    EXPECT_EQ(loaded.sourceTagCode, 39);
    EXPECT_FALSE(loaded.exportInFirstFrame);
    EXPECT_EQ(loaded.linkageIdentifier, "linkage");
    EXPECT_EQ(loaded.importUrl, "other.swf");
    EXPECT_EQ(loaded.className, "my.Clip");
    EXPECT_EQ(loaded.hasScalingGrid, 0);
}

TEST_F(ElementRecord, OlderLayoutSkipsItsUnusedFieldsAndKeepsDefaults) {
    CByteWriter writer;
    writer.WriteInt16(12);
    writer.AddBlob(nullptr, 0);
    writer.WriteString("old");
    CMatrix().Save(writer);
    CCxform().Save(writer);
    writer.WriteInt(1).WriteInt(2).WriteInt(3).WriteInt(4);
    writer.WriteByte(2);
    writer.WriteInt16(-1);  // ignored
    writer.WriteInt16(57);  // source tag code
    writer.WriteInt16(7).WriteInt16(8).WriteInt16(9);  // ignored
    writer.WriteString("id");
    writer.WriteString("url");
    const auto bytes = Bytes(writer);
    // One set of bytes is loaded under three versions, so all three have to share this layout.
    for (auto version : {std::pair{1, 5}, std::pair{1, 61}, std::pair{1, 62}}) {
        SetVersion(std::uint8_t(version.first), std::uint8_t(version.second));
        CElement loaded;
        // Set beforehand to tell a field that Load leaves alone from one that it resets to empty.
        loaded.className = "kept?";
        CByteReader reader = Reader(bytes);
        loaded.Load(reader);
        EXPECT_EQ(reader.GetRemaining(), 0u);
        EXPECT_EQ(loaded.characterId, 12);
        EXPECT_EQ(loaded.name, "old");
        EXPECT_EQ(loaded.bounds, (CElementRect{1, 2, 3, 4}));
        EXPECT_EQ(loaded.linkageKind, 2);
        EXPECT_EQ(loaded.sourceTagCode, 57);
        EXPECT_TRUE(loaded.exportInFirstFrame);
        EXPECT_EQ(loaded.linkageIdentifier, "id");
        EXPECT_EQ(loaded.importUrl, "url");
        EXPECT_EQ(loaded.className, "kept?") << "the older layout has no class name";
    }
}

TEST_F(ElementRecord, VersionsWithoutALayoutAndShortRecordsFail) {
    CElement source;
    CByteWriter writer;
    source.Save(writer);
    auto bytes = Bytes(writer);
    // The bytes are complete here, so the version, which has no layout, is the one reason to fail.
    SetVersion(2, 1);
    {
        CElement loaded;
        CByteReader reader = Reader(bytes);
        EXPECT_THROW(loaded.Load(reader), CByteReadError);
    }
    // Now the version has a layout and the record lacks its last byte. Even a single missing byte
    // has to be reported.
    SetVersion(2, 60);
    bytes.pop_back();
    CElement loaded;
    CByteReader reader = Reader(bytes);
    EXPECT_THROW(loaded.Load(reader), CByteReadError);
}

// The clone keeps the element id, so an id comparison does not tell it from its source. Unlike
// saving, cloning also carries over the scaling grid.
TEST_F(ElementRecord, CloneCopiesFieldsAndKeepsTheId) {
    CElement source;
    Fill(source);
    source.elementId = CElementId(5, 6, 7);
    source.hasScalingGrid = 1;
    source.scalingGrid = {1, 2, 3, 4};
    std::unique_ptr<CElement> copy = source.Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->elementId, source.elementId);
    EXPECT_EQ(copy->name, source.name);
    EXPECT_EQ(copy->scalingGrid, source.scalingGrid);
    ASSERT_EQ(copy->GetRawDataLength(), 3);
    EXPECT_NE(copy->GetRawData(), source.GetRawData()) << "the copy owns its own raw data";
    EXPECT_EQ(source.CopyTo(nullptr), -1);
}

TEST(ElementRawData, TagHeaderShortAndLongForms) {
    CElement element;
    // The header is a little-endian 16-bit word with the code above the low six bits. 0x033F is 12
    // * 64 + 63, and the length 63 means that a 32-bit length follows, here 16. The body starts at
    // 6, so tagEnd is 22 although the buffer holds just the header.
    const std::uint8_t longForm[] = {0x3F, 0x03, 0x10, 0x00, 0x00, 0x00};
    element.SetRawData(longForm, 6);
    EXPECT_EQ(element.ReadTagHeader(), 12);
    EXPECT_EQ(element.tagLength, 16);
    EXPECT_EQ(element.tagEnd, 6 + 16);

    // One length byte is missing, so there is no valid tag and the code is 0.
    const std::uint8_t cut[] = {0x3F, 0x03, 0x10, 0x00, 0x00};
    element.SetRawData(cut, 5);
    EXPECT_EQ(element.ReadTagHeader(), 0);
    EXPECT_EQ(element.position, 2) << "the two header bytes stay consumed";

    const std::uint8_t shortForm[] = {0x45, 0x00};  // code 1, length 5
    element.SetRawData(shortForm, 2);
    EXPECT_EQ(element.ReadTagHeader(), 1);
    EXPECT_EQ(element.tagLength, 5);

    // A single byte cannot form the header word, so nothing is consumed, unlike the cut long form
    // above.
    const std::uint8_t one[] = {0x45};
    element.SetRawData(one, 1);
    EXPECT_EQ(element.ReadTagHeader(), 0);
    EXPECT_EQ(element.position, 0);
}

TEST(ElementRawData, BitReaderSignsAndRects) {
    CElement element;
    const std::uint8_t bits[] = {0b11111011, 0b11000000};
    element.SetRawData(bits, 2);
    element.ResetBits();
    // Bits are taken from the highest down. The five ones read as a signed field give -1, and the
    // next five, 01111, give 15. Ten of the 16 bits are then used, which leaves 6.
    EXPECT_EQ(element.GetSBits(5), -1);
    EXPECT_EQ(element.GetSBits(5), 15);  // 011 11 across the byte boundary
    EXPECT_EQ(element.bitsLeft, 6);

    // RECT with 5-bit fields: xmin 10, xmax 2, ymin -3, ymax 4 (swapped on
    // the x axis).
    const std::uint8_t rect[] = {0b00101010, 0b10000101, 0b11010010, 0b00000000};
    // Six bits of the previous buffer are still unread and ResetBits is not called, so they must
    // not leak into this rectangle.
    element.SetRawData(rect, 4);
    CElementRect r;
    element.ReadRect(r);
    EXPECT_EQ(r, (CElementRect{2, -3, 10, 4}));
}

TEST(ElementRawData, ReadsPastTheEndGiveZeros) {
    CElement element;
    const std::uint8_t data[] = {0x41, 0x42};
    element.SetRawData(data, 2);
    // The two missing high bytes count as zero, so 0x41 and 0x42 give 0x4241. The position is then
    // at the end, and ReadU8 returns 0.
    EXPECT_EQ(element.ReadU32(), 0x4241u);
    EXPECT_EQ(element.ReadU8(), 0);
    element.position = 0;
    EXPECT_EQ(element.ReadCString(), "AB") << "no terminator: the text ends with the data";
    CMatrix m;
    // A zero bit where a scale would be announced means that there is none, so the scale is 1.0
    // and not 0.
    element.ReadMatrix(m);  // all zero bits past the end
    EXPECT_EQ(m.scaleX, 1.0f);
    EXPECT_EQ(m.translateX, 0);
    CRGBA color(1, 2, 3, 4);
    // With false the alpha is not read and keeps its 4, while the three colours become zero.
    element.ReadRGB(color, false);
    EXPECT_EQ(color, CRGBA(0, 0, 0, 4));
}

TEST(ElementRawData, CxformMultipliersAndOffsets) {
    // The fields take 6 + 6 * 10 = 66 bits, padded to 72 so that they fill nine whole bytes. In
    // ten signed bits 1111111011 is 1019 - 1024 = -5. The alpha multiplier keeps its default of
    // 1.0, because the false argument leaves alpha out.
    CElement element;
    // hasAdd 1, hasMult 1, n = 10: mult 128 (0.5), 256, 256; add 10, -5, 0.
    // Bits: 1 1 1010 | 0010000000 0100000000 0100000000 | 0000001010 1111111011 0000000000
    std::string bitsText = "111010" "0010000000" "0100000000" "0100000000" "0000001010" "1111111011" "0000000000";
    while (bitsText.size() % 8) bitsText.push_back('0');
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < bitsText.size(); i += 8)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(bitsText.substr(i, 8), nullptr, 2)));
    element.SetRawData(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    CCxform c;
    element.ReadCxform(c, false);
    EXPECT_EQ(c.redMul, 0.5f);
    EXPECT_EQ(c.greenMul, 1.0f);
    EXPECT_EQ(c.redAdd, 10);
    EXPECT_EQ(c.greenAdd, -5);
    EXPECT_EQ(c.alphaMul, 1.0f);
}

TEST(ElementRawData, LoadFromStream) {
    CElement element;
    // The stream starts with a decimal count, leading blanks allowed, and the data follows
    // directly after the digits.
    std::istringstream text("  3abc");
    EXPECT_EQ(element.LoadFromStream(text), 3);
    ASSERT_EQ(element.GetRawDataLength(), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(element.GetRawData()), 3), "abc");

    std::istringstream bad("x");
    // Without a number the result is -1 and the earlier data is dropped, so a failed load does not
    // leave old bytes behind.
    EXPECT_EQ(element.LoadFromStream(bad), -1);
    EXPECT_EQ(element.GetRawData(), nullptr);

    // The digits end at the letter a, so the count is 1000000000 with two bytes behind it. The
    // returned length is what was read, not what was promised.
    std::istringstream shortData("1000000000ab");
    EXPECT_EQ(element.LoadFromStream(shortData), 2) << "a count beyond the stream keeps what is there";
    // A file that cannot be opened gives 0, unlike the -1 for a stream with no count.
    EXPECT_EQ(element.LoadFromFile("/nonexistent/file"), 0);
}

// The link runs both ways: a placement points to its element, and the element lists its users.
// Whichever side is destroyed first has to clear the other, or a dangling pointer would stay
// behind.
TEST_F(ElementsTest, DestroyedElementLeavesItsPlacementsWithoutElement) {
    auto element = std::make_unique<CElement>();
    CPlacement placement;
    placement.SetElement(element.get());
    EXPECT_EQ(element->GetUsers().size(), 1u);
    element.reset();
    EXPECT_EQ(placement.GetElement(), nullptr);

    CElement other;
    {
        // The inner scope destroys the placement while its element is still alive, the reverse of
        // the order above.
        CPlacement gone;
        gone.SetElement(&other);
    }
    EXPECT_TRUE(other.GetUsers().empty()) << "a destroyed placement leaves its element's users";
}

}  // namespace
