// The SWF reader over small movies built from literal tags: loading and its
// failures, the tag tree, frames with their display lists, sprites, action,
// asset and attribute tags, cancelling, the text outputs and bitmap
// extraction.

#include "Tessel/swf/reader/swf_reader.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "../image_fixtures.h"
#include "Tessel/core/signals/signals.h"
#include "Tessel/swf/reader/bitmap_decoding.h"
#include "support/decimal_comma.h"
#include "swf_test_movie.h"

namespace fs = std::filesystem;

namespace {

using namespace swf_test_movie;

// Builds the body of a DefineShape tag. After the id and the rectangle, the four zero bytes are
// the fill style count, the line style count, the index bit widths and the record that ends the
// shape. Sizes are in twips, so a width of 200 is 10 pixels and comes back as bounds.xmax 200.
Body Shape(unsigned id, int w, int h) {
    // Bounds, no styles, no records.
    Body b;
    b.U16(id).Rect(0, w, 0, h).U8(0).U8(0).U8(0).U8(0);
    return b;
}

// Builds a PlaceObject2 body. The fields must follow in the order the format sets: character,
// matrix, name. Only the bits 0x02, 0x04 and 0x20 add data here, and 0x01 (move) needs none. A
// caller that sets another bit, such as 0x80 for clip actions, would promise fields that are not
// written.
Body Place2(unsigned flags, unsigned depth, unsigned id, int x = 0, int y = 0, const std::string& name = "") {
    Body b;
    b.U8(flags).U16(depth);
    if (flags & 0x02) b.U16(id);
    if (flags & 0x04) b.Translate(x, y);
    if (flags & 0x20) b.Str(name);
    return b;
}

// The reader is held by pointer so that a Parsed can be returned and reassigned while the reader,
// and the tree reached through it, stay at one address.
struct Parsed {
    std::unique_ptr<CSwfReader> reader = std::make_unique<CSwfReader>();
    int result = 0;
};

// The bytes are often a temporary that is gone when the call's statement ends, yet tests look at
// tag data afterwards. They therefore also rely on the reader holding its own copy of the input.
Parsed ParseBytes(const Bytes& bytes) {
    Parsed p;
    p.result = p.reader->ParseData(bytes.data(), bytes.size());
    return p;
}

// Writes the bytes under one folder shared by the tests of this program, so two tests must not use
// the same name for different contents. The stream is a temporary and closes at the end of its
// statement, so the file is complete when the path is returned.
fs::path TempFile(const std::string& name, const Bytes& bytes) {
    // Removed with the files when the program ends.
    static const test_support::TempFolder dir("swf_reader_test");
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Keeps the order and the repeats of the frame's placements, so a comparison with its result
// checks sequence and count as well as ids.
std::vector<std::uint16_t> PlacedIds(const CActionList& frame) {
    std::vector<std::uint16_t> ids;
    for (const auto& e : frame.placements) ids.push_back(e.record->characterId);
    return ids;
}

// ---------------------------------------------------------------------------
// Loading

TEST(SwfReaderLoading, HeaderValuesFromFwsAndCwsAgree) {
    Movie m;
    // The edges are in twips, 20 to a pixel, and the left edge is not zero: (11000 + 200) / 20
    // gives the width 560, and 4000 / 20 the height 200.
    m.rect = {-200, 11000, 0, 4000};
    // The rate is 8.8 fixed point: 0x0C is 12 and 0x80 / 256 is 0.5.
    m.rate = 0x0C80;  // 12.5
    // One ShowFrame follows, so an expected frameCount of 3 proves that the value is the header's
    // and not a count of the frames read.
    m.frames = 3;
    // Tag 9 gives the background as red, green and blue bytes, which are packed as 0x123456. Tag
    // 24 sets the protected flag even with an empty body.
    m.Add(9, Body().U8(0x12).U8(0x34).U8(0x56)).Add(24, Body()).ShowFrame().End();
    for (const bool compressed : {false, true}) {
        Parsed p = ParseBytes(m.Build(compressed));
        ASSERT_EQ(p.result, 1) << p.reader->GetError().message;
        const CSwfReader& r = *p.reader;
        EXPECT_EQ(r.frameWidth, 560);
        EXPECT_EQ(r.frameHeight, 200);
        EXPECT_FLOAT_EQ(r.frameRate, 12.5f);
        EXPECT_EQ(r.frameCount, 3u);
        EXPECT_EQ(r.version, 8u);
        EXPECT_EQ(r.backgroundColor, 0x123456u);
        EXPECT_EQ(r.protectedFlag, 1);
        // The data size is that of the inflated movie, header included, so both forms are measured
        // against the uncompressed build.
        EXPECT_EQ(r.GetDataSize(), m.Build(false).size());
    }
}

TEST(SwfReaderLoading, BadFilesFailWithAClearError) {
    Movie ok;
    ok.End();
    Bytes good = ok.Build();
    Bytes badSignature = good;
    // Changes the last letter of the three-byte signature and leaves the rest of the file good.
    badSignature[2] = 'X';
    Bytes tooShort = good;
    // Bytes 4 to 7 hold the file length, low byte first. A length of 20 is the highest one refused
    // and 21 the lowest one accepted, so the two cases pin the limit from both sides.
    tooShort[4] = 20;
    tooShort[5] = tooShort[6] = tooShort[7] = 0;
    Bytes just21 = tooShort;
    just21[4] = 21;
    Bytes damagedZlib = ok.Build(true);
    // The zlib stream starts at byte 8, after the plain header, so these are its second header
    // byte and the first byte of its data. The stream fails at its very start, unlike one that is
    // merely cut short, which still loads.
    damagedZlib[9] ^= 0xFF;
    damagedZlib[10] ^= 0xFF;
    struct Case {
        const char* what;
        Bytes bytes;
        int result;
        const char* message;
    } cases[] = {
        {"seven bytes", Bytes(good.begin(), good.begin() + 7), 0, "shorter than the 8-byte"},
        {"wrong signature", badSignature, 0, "not a Shockwave Flash"},
        {"length 20", tooShort, 0, "too short"},
        {"length 21", just21, 1, ""},
        {"damaged zlib stream", damagedZlib, 0, "damaged"},
        {"empty", Bytes{}, 0, "shorter than the 8-byte"},
    };
    for (const Case& c : cases) {
        Parsed p = ParseBytes(c.bytes);
        EXPECT_EQ(p.result, c.result) << c.what;
        EXPECT_NE(p.reader->GetError().message.find(c.message), std::string::npos)
            << c.what << ": " << p.reader->GetError().message;
    }

    CSwfReader missing;
    EXPECT_EQ(missing.ParseFile("/nonexistent/folder/movie.swf"), 0);
    EXPECT_NE(missing.GetError().message.find("cannot open"), std::string::npos);
    EXPECT_EQ(missing.frameWidth, 8000);  // defaults stay
}

TEST(SwfReaderLoading, NothingIsSizedFromTheHeaderLength) {
    Movie m;
    m.ShowFrame().End();
    // A compressed movie whose header claims 100 MiB loads what the stream holds.
    Bytes claims = m.Build(true);
    // Low byte first, 00 00 40 06 is 0x06400000, or 104857600 bytes.
    claims[4] = 0;
    claims[5] = 0;
    claims[6] = 0x40;
    claims[7] = 0x06;
    Parsed p = ParseBytes(claims);
    ASSERT_EQ(p.result, 1);
    EXPECT_EQ(p.reader->GetDataSize(), m.Build(false).size());
    // The header's claim is kept as it stands in fileLength, while GetDataSize tells what is
    // really there. Code that walks the data must use the second.
    EXPECT_EQ(p.reader->fileLength, 0x06400000u);
    EXPECT_EQ(p.reader->GetRoot()->frames.size(), 1u);

    // An uncompressed one shorter than its header says is read as far as it goes.
    Bytes longer = m.Build(false);
    // Raises the second length byte, so the header claims at least 4096 bytes for a movie of a few
    // dozen.
    longer[5] = 0x10;
    p = ParseBytes(longer);
    ASSERT_EQ(p.result, 1);
    EXPECT_EQ(p.reader->GetDataSize(), m.Build(false).size());

    // A truncated compressed stream keeps what it inflated.
    Bytes cut = m.Build(true);
    // Four of the six bytes are the checksum that ends a zlib stream and the other two belong to
    // the compressed data, so the stream neither ends nor can be verified.
    cut.resize(cut.size() - 6);
    p = ParseBytes(cut);
    EXPECT_EQ(p.result, 1);
}

TEST(SwfReaderLoading, AZipBombStopsAtTheCeiling) {
    // 4 MiB of zeros deflate to a few KiB; the ceiling is lowered to 1 MiB.
    const Bytes packed = fixtures::Deflate(Bytes(4 << 20, 0));
    // A hand-made header: signature, version 10 and a claimed length of 0x20000000. The compressed
    // zeros follow at byte 8, where the zlib stream of a CWS file belongs.
    Bytes bomb{'C', 'W', 'S', 10, 0, 0, 0, 0x20};
    bomb.insert(bomb.end(), packed.begin(), packed.end());
    CSwfReader reader;
    // The ceiling must be set before the parse. The stream would inflate to 4194304 bytes, four
    // times the 1048576 allowed here.
    reader.maxDataBytes = 1 << 20;
    EXPECT_EQ(reader.ParseData(bomb.data(), bomb.size()), 0);
    EXPECT_NE(reader.GetError().message.find("larger than"), std::string::npos) << reader.GetError().message;
    // Going over the ceiling drops what was already inflated, whereas a cut stream keeps it.
    EXPECT_EQ(reader.GetDataSize(), 0u);
}

TEST(SwfReaderLoading, ProjectorsAreProbedOnlyForExeNames) {
    Movie m;
    m.ShowFrame().End();
    const Bytes movie = m.Build(true);
    // Filler stands in front of the movie, so the file does not begin with a signature and loads
    // only if the reader looks further inside it.
    Bytes exe(0xf1000, 0x90);
    exe.insert(exe.end(), movie.begin(), movie.end());
    const fs::path path = TempFile("player.bin", exe);
    {
        CSwfReader reader;
        // The probe is decided by sourceName and not by the path that is opened: the same
        // player.bin is read in all three blocks. The capitals check that the extension is
        // compared without regard to case.
        reader.sourceName = "C:/Movies/Player.EXE";
        EXPECT_EQ(reader.ParseFile(path.c_str()), 1) << reader.GetError().message;
        EXPECT_EQ(reader.GetRoot()->frames.size(), 1u);
    }
    {
        CSwfReader reader;
        reader.sourceName = "player.bin";
        EXPECT_EQ(reader.ParseFile(path.c_str()), 0);
    }
    {
        // The header reader follows the same rule for names and finds the same movie.
        CSwfHeaderReader header;
        header.sourceName = "a.exe";
        EXPECT_EQ(header.ReadFile(path.c_str()), 1);
        EXPECT_EQ(header.frameWidth, 550);
    }
}

TEST(SwfReaderLoading, ASecondParseFailsAndKeepsTheFirstTree) {
    Movie m;
    m.Add(2, Shape(1, 100, 100)).Add(12, Body().U8(0x07).U8(0)).ShowFrame().End();
    const fs::path path = TempFile("second.swf", m.Build());
    CSwfReader reader;
    ASSERT_EQ(reader.ParseFile(path.c_str()), 1);
    const CActionDecompiler* block = reader.GetRoot()->frames.at(0)->decompilers.at(0).get();
    // The block's data points into the reader's buffer. If a second parse replaced that buffer,
    // this pointer would dangle, so the test compares the address after the refused parse and then
    // reads through it.
    const std::uint8_t* bytes = block->data;
    EXPECT_EQ(reader.ParseFile(path.c_str()), 0);
    EXPECT_NE(reader.GetError().message.find("already"), std::string::npos);
    EXPECT_EQ(reader.GetRoot()->frames.at(0)->decompilers.at(0)->data, bytes);
    EXPECT_EQ(bytes[0], 0x07);
}

TEST(SwfReaderLoading, HeaderReaderKeepsOnlyTheHeaderValues) {
    Movie m;
    m.rect = {0, 2000, 0, 1000};
    // The background colour is a tag and not part of the fixed header, so the header reader has to
    // go on into the tags to find it.
    m.Add(9, Body().U8(1).U8(2).U8(3)).ShowFrame().End();
    CSwfHeaderReader header;
    const Bytes bytes = m.Build(true);
    ASSERT_EQ(header.ReadData(bytes.data(), bytes.size()), 1);
    // 2000 and 1000 twips at 20 to a pixel give 100 by 50.
    EXPECT_EQ(header.frameWidth, 100);
    EXPECT_EQ(header.frameHeight, 50);
    EXPECT_EQ(header.backgroundColor, 0x010203u);
    EXPECT_FLOAT_EQ(header.frameRate, 24.0f);
}

// ---------------------------------------------------------------------------
// Tag loop, frames and display list

TEST(SwfReaderFrames, FrameRecordsCarryTheDisplayListAcrossFrames) {
    Movie m;
    // The origin lies at (-100, -50), so placements on the main timeline are expected to shift by
    // +100 and +50.
    m.rect = {-100, 11000, -50, 8000};
    m.Add(2, Shape(1, 200, 200)).Add(2, Shape(2, 400, 400));
    // 0x06 is a character with a matrix, and 0x26 adds a name.
    m.Add(26, Place2(0x06, 1, 1, 0, 0)).Add(26, Place2(0x26, 2, 2, 20, 40, "clip")).ShowFrame();  // frame 0
    // 0x05 is a move with a matrix and no character, so the id 0 passed here is not written and
    // the depth keeps character 1.
    m.Add(26, Place2(0x05, 1, 0, 300, 0)).ShowFrame();                                             // frame 1: move
    // 0x07 has both the move and the character bit, which replaces the character at an occupied
    // depth.
    m.Add(26, Place2(0x07, 1, 2, 0, 0)).ShowFrame();  // frame 2: new character at depth 1
    // RemoveObject2 holds a depth and no character id.
    m.Add(28, Body().U16(2)).ShowFrame();             // frame 3: remove depth 2
    m.Add(26, Place2(0x06, 3, 999)).ShowFrame();      // frame 4: undefined character
    // No ShowFrame follows, yet the label makes a sixth frame when End is reached. In the other
    // tests End comes straight after a ShowFrame and adds none.
    m.Add(43, Body().Str("last")).End();              // frame 5: label only
    Parsed p = ParseBytes(m.Build());
    ASSERT_EQ(p.result, 1);
    const auto& frames = p.reader->GetRoot()->frames;
    ASSERT_EQ(frames.size(), 6u);

    EXPECT_EQ(PlacedIds(*frames[0]), (std::vector<std::uint16_t>{1, 2}));
    EXPECT_EQ(frames[0]->placements[0].changed, 1);
    // The frame rectangle's origin moves main-timeline placements.
    EXPECT_EQ(frames[0]->placements[0].record->matrix.translateX, 100);
    // 40 from the tag plus 50 from the frame's origin.
    EXPECT_EQ(frames[0]->placements[1].record->matrix.translateY, 90);
    EXPECT_EQ(frames[0]->placements[1].record->instanceName, "clip");
    EXPECT_EQ(frames[0]->hasNamedPlacement, 1);
    // The named clip stays on display in later frames, but only the frame whose tag placed it is
    // listed.
    ASSERT_EQ(p.reader->framesWithNamedPlacements.size(), 1u);

    // The move makes a private copy; frame 0 keeps its own record.
    EXPECT_EQ(frames[1]->placements[0].owns, 1);
    EXPECT_EQ(frames[1]->placements[0].changed, 0);
    // The move gives 300, to which the origin adds 100. The shift has to be applied to the new
    // matrix and not added once more to the old one.
    EXPECT_EQ(frames[1]->placements[0].record->matrix.translateX, 400);
    EXPECT_EQ(frames[0]->placements[0].record->matrix.translateX, 100);
    EXPECT_NE(frames[1]->placements[0].record, frames[0]->placements[0].record);
    // Carried on without change: the same record.
    EXPECT_EQ(frames[1]->placements[1].record, frames[0]->placements[1].record);

    // Character 2 now stands at depths 1 and 2, and the frame lists it once for each depth.
    EXPECT_EQ(PlacedIds(*frames[2]), (std::vector<std::uint16_t>{2, 2}));
    EXPECT_EQ(frames[2]->placements[0].changed, 1);
    EXPECT_EQ(PlacedIds(*frames[3]), (std::vector<std::uint16_t>{2}));
    EXPECT_EQ(frames[3]->tagNodes.at(0)->tagCode, kSwfRemoveObject2);
    // A placement of a character nothing defined is not handed to the frame.
    EXPECT_EQ(PlacedIds(*frames[4]), (std::vector<std::uint16_t>{2}));
    EXPECT_EQ(frames[5]->tagNodes.at(0)->name, "last");
    ASSERT_EQ(p.reader->labelledFrames.size(), 1u);
    EXPECT_EQ(p.reader->labelledFrames[0], frames[5].get());
    for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i]->frameIndex, static_cast<int>(i));

    const CSwfTagNode* shape = p.reader->GetRoot()->FindById(1, false);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetDisplayName(true, false), "shape 1");
    EXPECT_EQ(shape->bounds.xmax, 200);
    // The set tells who places the shape: -1 stands for the main timeline, and a sprite is entered
    // by its ordinal.
    EXPECT_EQ(shape->userIds, (std::set<std::int32_t>{-1}));
}

TEST(SwfReaderFrames, PlaceObject3FiltersBlendModeCacheAndClipActions) {
    Movie m;
    // From version 6 on, clip event flags are 32 bits wide, which is how the body below writes
    // them.
    m.version = 8;
    m.Add(2, Shape(1, 100, 100));
    Body b;
    // The flags are two bytes, low byte first: 0x82 has the meaning it has in PlaceObject2, and
    // 0x07 holds the bits that PlaceObject3 adds.
    b.U16(0x0700 | 0x80 | 0x02).U16(1).U16(1);  // filters, blend, cache; clip actions, character
    b.U8(2);                                      // two filters
    b.U8(1).U32(0x40000).U32(0x40000).U8(1);      // blur
    // The colour is followed by two 16.16 blurs, 1.0 and 2.0, an 8.8 strength of 1.0 and a byte of
    // flags.
    b.U8(2).U32(0xFF0000FF).U32(0x10000).U32(0x20000).U16(0x100).U8(0x80);  // glow
    b.U8(3);                                                                  // blend mode
    // Clip actions: reserved, all flags, then one keyPress record and one Load record.
    b.U16(0).U32(0x20001);
    // The size 3 counts the key code 65 as well as the two action bytes, so the block that results
    // has length 2 and starts at 0x07.
    b.U32(0x20000).U32(3).U8(65).U8(0x07).U8(0);
    b.U32(0x1).U32(1).U8(0);
    // Zero flags end the list of records.
    b.U32(0);
    m.Add(70, b).ShowFrame().End();
    Parsed p = ParseBytes(m.Build());
    ASSERT_EQ(p.result, 1);
    const CSwfContainerNode& root = *p.reader->GetRoot();
    const CPlaceObjectInfo& record = *root.frames.at(0)->placements.at(0).record;
    ASSERT_EQ(record.filters.size(), 2u);
    EXPECT_EQ(record.filters[0]->id, kBlurFilterId);
    EXPECT_EQ(static_cast<const CGlowFilter&>(*record.filters[1]).color, 0xFF0000FFu);
    EXPECT_EQ(record.blendMode, 3);
    EXPECT_EQ(record.cacheAsBitmap, 1);
    EXPECT_GT(record.clipActionLength, 0);
    // Clip actions are collected on the container that holds the placement, whereas DoAction
    // blocks go to their frame.
    ASSERT_EQ(root.decompilers.size(), 2u);
    EXPECT_EQ(root.decompilers[0]->kind, 3);
    EXPECT_EQ(root.decompilers[0]->eventFlags, 0x20000u);
    EXPECT_EQ(root.decompilers[0]->eventByte, 65);
    EXPECT_EQ(root.decompilers[0]->length, 2);  // the record size less the key code
    EXPECT_EQ(root.decompilers[0]->data[0], 0x07);
    // The block is tied to the character being placed, which here is a shape and not a sprite.
    EXPECT_EQ(root.decompilers[0]->spriteId, 1);
    EXPECT_EQ(root.decompilers[0]->frameIndex, 0);
    EXPECT_EQ(root.decompilers[1]->eventFlags, 0x1u);
    EXPECT_EQ(root.hasActions, 1);
}

TEST(SwfReaderFrames, CountsAndSizesStopAtTheTagEnd) {
    Movie m;
    m.Add(2, Shape(1, 100, 100));
    // A filter list promising 200 gradient colours in a short tag, and a
    // clip-action record whose size runs past the tag.
    Body filters;
    // The list claims three filters. The first, a gradient glow, would need 200 colours of four
    // bytes and 200 ratio bytes, 1000 in all, where four bytes are left.
    filters.U16(0x0100 | 0x02).U16(1).U16(1).U8(3).U8(4).U8(200).U32(0);
    Body clip;
    // The record claims 0x7FFFFFFF bytes and has one. Adding such a size to a 32-bit position
    // could overflow, so it is a case for comparing against what remains in the tag.
    clip.U8(0x82).U16(2).U16(1).U16(0).U32(1).U32(1).U32(0x7FFFFFFF).U8(0);
    // Export and SymbolClass counts far above what the tags hold.
    Body exports;
    exports.U16(60000).U16(1).Str("one");
    Body symbols;
    symbols.U16(65535).U16(1).Str("Main");
    m.Add(70, filters).Add(26, clip).Add(56, exports).Add(76, symbols).ShowFrame().End();
    Parsed p = ParseBytes(m.Build());
    ASSERT_EQ(p.result, 1);
    const CSwfContainerNode& root = *p.reader->GetRoot();
    EXPECT_TRUE(root.frames.at(0)->placements.at(0).record->filters.empty());
    EXPECT_TRUE(root.decompilers.empty());
    // The bad filter list and the bad clip action cost only themselves: both placements still
    // reach the frame.
    ASSERT_EQ(root.frames.at(0)->placements.size(), 2u);
    const CSwfTagNode* symbolClass = nullptr;
    for (const CSwfTagNode* n : root.children)
        if (n->tagCode == kSwfSymbolClass) symbolClass = n;
    ASSERT_NE(symbolClass, nullptr);
    // The claimed count has its own property, and after it comes one property for the single entry
    // the tag really holds.
    EXPECT_EQ(symbolClass->propertyNames, (std::vector<std::string>{"Symbols Count", "Main"}));
}

// ---------------------------------------------------------------------------
// Sprites

Bytes Sprite(unsigned id, const std::vector<Bytes>& tags, unsigned frames = 1) {
    Body b;
    b.U16(id).U16(frames);
    for (const Bytes& t : tags) b.Raw(t);
    return Tag(39, b.b, true);
}

TEST(SwfReaderSprites, ASpriteOwnsItsFramesAndUsesItsCharactersOnce) {
    Movie m;
    m.Add(2, Shape(1, 200, 100));
    // The shape spans 0 to 200. Placed at 100 it covers 100 to 300, and at -40 it covers -40 to
    // 160, so the sprite must span -40 to 300.
    m.Add(Sprite(5, {Tag(26, Place2(0x06, 1, 1, 100, 0)), Tag(26, Place2(0x06, 2, 1, -40, 0)), Tag(1, Bytes{}),
                     Tag(0, Bytes{})}));
    m.Add(26, Place2(0x06, 1, 5)).ShowFrame().End();
    Parsed p = ParseBytes(m.Build());
    ASSERT_EQ(p.result, 1);
    CSwfContainerNode& root = *p.reader->GetRoot();
    auto* sprite = static_cast<CSwfContainerNode*>(root.FindByIdAndCode(5, kSwfDefineSprite, false));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->ordinal, 0);
    ASSERT_EQ(sprite->frames.size(), 1u);
    EXPECT_EQ(sprite->frames[0]->owner, sprite);
    EXPECT_EQ(PlacedIds(*sprite->frames[0]), (std::vector<std::uint16_t>{1, 1}));
    // The character is placed twice but becomes one child, as children tell which characters are
    // used and placements how often.
    ASSERT_EQ(sprite->children.size(), 1u);
    EXPECT_EQ(sprite->children[0]->id, 1);
    EXPECT_EQ(*sprite->GetProperty("Frame Count"), "1");
    const CSwfTagNode* shape = root.FindById(1, false);
    // The entry is the sprite's ordinal 0 and not its id 5.
    EXPECT_EQ(shape->userIds, (std::set<std::int32_t>{0}));
    EXPECT_EQ(sprite->bounds.xmin, -40);
    EXPECT_EQ(sprite->bounds.xmax, 300);
    EXPECT_EQ(sprite->bounds.ymax, 100);
    // The sprite is placed on the main timeline; its frames were its own.
    EXPECT_EQ(PlacedIds(*root.frames.at(0)), (std::vector<std::uint16_t>{5}));
}

// A movie cut short is read as far as it goes, and the reader says where
// its tags were cut; data that ends where its header says, even without an
// End tag, and damage inside a sprite are not a cut movie.
TEST(SwfReaderLoading, ACutMovieIsReadAsFarAsItGoesAndSaysWhere) {
    Movie m;
    m.Add(2, Shape(1, 200, 100)).Add(26, Place2(0x06, 1, 1)).ShowFrame();
    m.Add(2, Shape(2, 300, 100)).ShowFrame().End();
    const Bytes whole = m.Build();
    // The second shape tag (2 + 15 bytes) comes before a ShowFrame and the End.
    const std::size_t second = whole.size() - 2 - 2 - 17;
    // Checks the offset worked out above: a tag header keeps the code in its upper ten bits and is
    // stored low byte first, so the code is put together from both bytes.
    ASSERT_EQ(whole[second] >> 6 | whole[second + 1] << 2, 2);

    // Rewrites the header's length. Without this, a movie that lacks its End tag would be two
    // bytes shorter than its header says and would count as cut.
    auto withLength = [](Bytes bytes, std::size_t length) {
        for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
        return bytes;
    };
    Bytes noEnd(whole.begin(), whole.end() - 2);
    Movie inSprite;
    inSprite.Add(2, Shape(1, 10, 10));
    // The six bytes are a tag header in the long form: 0x0AFF is code 43 with the length marker
    // 63, and the next four bytes give a length of 255. The tag therefore runs past the end of its
    // sprite, while the movie itself is whole.
    inSprite.Add(Sprite(5, {Tag(26, Place2(0x06, 1, 1)), Bytes{0xFF, 0x0A, 0xFF, 0, 0, 0}}, 1));
    inSprite.ShowFrame().End();
    Bytes compressedCut = m.Build(true);
    // Removes the four checksum bytes and eight bytes of compressed data. How much inflates from
    // the rest depends on the compressor, so this case does not fix a tag, an offset or a number
    // of frames.
    compressedCut.resize(compressedCut.size() - 12);

    // A cut inside a tag's body is reported with that tag's code and the offset where the tag
    // starts. A cut inside a header or between tags has no tag to name, so the code is -1 and the
    // offset is where the data ends. In this table -3 means that code and offset are not compared,
    // and a negative frame count is not compared either.
    struct Case {
        const char* what;
        Bytes bytes;
        int tagCode;              // of the truncation; -2: none
        std::int64_t offset;
        int frames;               // read before the cut
    } cases[] = {
        {"whole", whole, -2, 0, 2},
        {"no End tag, ending where its header says", withLength(noEnd, noEnd.size()), -2, 0, 2},
        {"damage inside a sprite", inSprite.Build(), -2, 0, 1},
        {"cut inside the second shape", Bytes(whole.begin(), whole.begin() + second + 5), 2,
         static_cast<std::int64_t>(second), 1},
        {"cut inside a tag header", Bytes(whole.begin(), whole.begin() + second + 1), -1,
         static_cast<std::int64_t>(second + 1), 1},
        {"cut between tags", Bytes(whole.begin(), whole.begin() + second), -1, static_cast<std::int64_t>(second), 1},
        {"cut in the frame header", Bytes(whole.begin(), whole.begin() + 12), -1, 12, 0},
        {"compressed, stream cut", compressedCut, -3, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Parsed p = ParseBytes(c.bytes);
        ASSERT_EQ(p.result, 1) << p.reader->GetError().message;
        const CSwfReadError& cut = p.reader->GetTruncation();
        if (c.tagCode == -2) {
            EXPECT_EQ(cut.message, "");
        } else {
            EXPECT_TRUE(cut.message.starts_with("the file is cut short")) << cut.message;
            if (c.tagCode != -3) {
                EXPECT_EQ(cut.tagCode, c.tagCode);
                EXPECT_EQ(cut.offset, c.offset);
            }
        }
        if (c.frames >= 0) EXPECT_EQ(p.reader->GetRoot()->frames.size(), static_cast<std::size_t>(c.frames));
    }
}

TEST(SwfReaderSprites, ASpriteWithoutEndIsClosedAtItsTagEnd) {
    Movie m;
    m.Add(2, Shape(1, 10, 10));
    // The sprite has one ShowFrame and then a label, so its second frame is still open when the
    // tag ends and must be closed there.
    m.Add(Sprite(5, {Tag(26, Place2(0x06, 1, 1)), Tag(1, Bytes{}), Tag(43, Body().Str("tail"))}, 2));
    m.ShowFrame().End();
    Parsed p = ParseBytes(m.Build());
    ASSERT_EQ(p.result, 1);
    auto* sprite = static_cast<CSwfContainerNode*>(p.reader->GetRoot()->FindById(5, false));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->frames.size(), 2u);
    EXPECT_EQ(*sprite->GetProperty("Frame Count"), "2");
    // The movie's own ShowFrame, right after the sprite, must still be read as part of the main
    // timeline.
    EXPECT_EQ(p.reader->GetRoot()->frames.size(), 1u);
}

TEST(SwfReaderSprites, DeepNestingAndSelfReferenceEndCleanly) {
    // Sprites nested 12 deep: those below the depth limit are kept as
    // unknown tags.
    Bytes inner = Sprite(100, {Tag(1, Bytes{}), Tag(0, Bytes{})});
    // Each turn wraps the previous sprite, so 111 is the outermost and 100 the innermost.
    for (unsigned id = 101; id < 112; ++id) inner = Sprite(id, {inner, Tag(1, Bytes{}), Tag(0, Bytes{})});
    // Two sprites that place each other, and one that places itself.
    Movie m;
    m.Add(inner);
    // Sprite 1 places 2 before 2 exists, and 2 then places 1, which does. The second sprite 3
    // finds an earlier sprite with its own id, so a lookup by id succeeds there where it could not
    // for the first.
    m.Add(Sprite(1, {Tag(26, Place2(0x06, 1, 2)), Tag(1, Bytes{}), Tag(0, Bytes{})}));
    m.Add(Sprite(2, {Tag(26, Place2(0x06, 1, 1)), Tag(1, Bytes{}), Tag(0, Bytes{})}));
    m.Add(Sprite(3, {Tag(26, Place2(0x06, 1, 3)), Tag(1, Bytes{}), Tag(0, Bytes{})}));
    m.Add(Sprite(3, {Tag(26, Place2(0x06, 1, 3)), Tag(1, Bytes{}), Tag(0, Bytes{})}));
    m.ShowFrame().End();
    Parsed p = ParseBytes(m.Build());
    ASSERT_EQ(p.result, 1);
    CSwfContainerNode& root = *p.reader->GetRoot();
    int sprites = 0, unknown = 0;
    for (const CSwfTagNode* n : root.children) {
        sprites += n->tagCode == kSwfDefineSprite && n->id != 0;
        unknown += n->tagCode == kSwfDefineSprite && n->id == 0;
    }
    // Eight levels of the nest are read, sprites 111 down to 104, and the other four are those
    // added one by one, with both sprites of id 3 counted.
    EXPECT_EQ(sprites, 8 + 4);
    // Sprite 103 is the ninth level and is kept with id 0. Its contents are not read, so 100 to
    // 102 leave no node at all.
    EXPECT_EQ(unknown, 1);
    // A child that could reach its parent would close a loop, and the recursive lookups below
    // would then not return.
    for (CSwfTagNode* n : root.children)
        for (const CSwfTagNode* c : n->children) EXPECT_FALSE(c->Reaches(n)) << n->id << " under " << c->id;
    EXPECT_EQ(root.FindById(4242, true), nullptr);  // ends
    EXPECT_EQ(root.FindByIdAndCode(4242, 39, true), nullptr);
}

// The id lookup of a node's children: the first child of an id wins, an id
// never added is not found, before and after the node has many ids.
TEST(SwfTagNodeIds, FirstChildOfAnIdIsFoundWithFewAndManyChildren) {
    for (const int count : {3, 16, 17, 600}) {
        CSwfContainerNode parent(0, kSwfMainMovie, 0, 0, 0);
        // The parent takes plain pointers, so the nodes are owned here and must live as long as
        // lookups are made.
        std::vector<std::unique_ptr<CSwfTagNode>> owned;
        // A failed ASSERT inside the lambda leaves the lambda and not the test, and it compiles
        // only because the lambda returns void.
        auto add = [&](std::uint16_t id, std::uint16_t ordinal) {
            owned.push_back(std::make_unique<CSwfTagNode>(id, 2, ordinal, 0, 0));
            ASSERT_TRUE(parent.AddChild(owned.back().get()));
        };
        // The ids run 1, 98, 195 and so on. The largest product is 599 * 97 = 58103, so the
        // remainder does not wrap and no id repeats. That leaves 2 and 65534 free for the lookups
        // that must fail.
        for (int i = 0; i < count; ++i) add(static_cast<std::uint16_t>(i * 97 % 65535 + 1), 0);
        // A second child of an id listed early, and one of the highest id.
        add(1, 1);
        add(65535, 0);
        add(65535, 1);
        for (int i = 0; i < count; ++i) {
            const auto id = static_cast<std::uint16_t>(i * 97 % 65535 + 1);
            const CSwfTagNode* found = parent.FindById(id, false);
            ASSERT_NE(found, nullptr) << count << " children, id " << id;
            EXPECT_EQ(found->id, id);
            EXPECT_EQ(found->ordinal, 0) << count << " children, id " << id;
        }
        EXPECT_EQ(parent.FindById(65535, false)->ordinal, 0) << count;
        EXPECT_EQ(parent.FindById(2, false), nullptr) << count;
        EXPECT_EQ(parent.FindById(65534, true), nullptr) << count;
    }
}

TEST(SwfReaderSprites, CancelFromAnotherThreadStopsTheParse) {
    Movie m;
    m.Add(2, Shape(1, 10, 10));
    for (int i = 0; i < 300; ++i) m.Add(26, Place2(0x06, static_cast<unsigned>(i + 1), 1)).ShowFrame();
    m.Add(Sprite(7, {Tag(1, Bytes{}), Tag(43, Body().Str("x")), Tag(1, Bytes{}), Tag(0, Bytes{})}));
    m.End();
    const Bytes bytes = m.Build(true);
    CSwfReader reader;
    int calls = 0;
    reader.progress = [&](int what, int) {
        // The join makes the flag certain to be set before the callback returns, so the parse
        // meets it at a repeatable point and the test does not depend on timing.
        if (what == 1 && ++calls == 200) std::thread([&] { reader.cancel = true; }).join();
    };
    EXPECT_EQ(reader.ParseData(bytes.data(), bytes.size()), 0);
    EXPECT_NE(reader.GetError().message.find("cancelled"), std::string::npos);
    EXPECT_LT(reader.GetRoot()->frames.size(), 300u);
    // The tree built before the cancel stays readable, although the parse reports failure.
    EXPECT_GT(reader.GetRoot()->frames.size(), 0u);
}

// ---------------------------------------------------------------------------
// Action tags

TEST(SwfReaderActions, BlocksPointIntoTheBufferWithTheirContext) {
    Movie m;
    m.Add(12, Body());  // empty DoAction
    // Nothing defines sprite 9 at this point, so the action has no sprite to belong to. It still
    // uses up init order 0, and those for sprite 4 are numbered from 1.
    m.Add(59, Body().U16(9).U8(0));  // init action for a sprite not yet defined
    m.Add(Sprite(4, {Tag(1, Bytes{}), Tag(0, Bytes{})}));
    m.Add(59, Body().U16(4).U8(0x07).U8(0));
    m.Add(59, Body().U16(4).U8(0));
    // The flags, the name with its terminator and the two version numbers take 4 + 4 + 4 bytes,
    // and the block's length of 12 covers the whole tag body.
    m.Add(82, Body().U32(1).Str("abc").U16(16).U16(46));
    m.ShowFrame().End();
    Parsed p = ParseBytes(m.Build());
    ASSERT_EQ(p.result, 1);
    const CSwfReader& r = *p.reader;
    const CActionList& frame = *r.GetRoot()->frames.at(0);
    // An empty DoAction still gives a block of length 0 and still marks the frame and the movie as
    // having actions.
    ASSERT_EQ(frame.decompilers.size(), 1u);
    EXPECT_EQ(frame.decompilers[0]->length, 0);
    EXPECT_EQ(frame.hasActions, 1);
    EXPECT_EQ(r.GetRoot()->hasActions, 1);
    auto* sprite = static_cast<CSwfContainerNode*>(r.GetRoot()->FindById(4, false));
    ASSERT_EQ(sprite->decompilers.size(), 2u);
    EXPECT_EQ(sprite->decompilers[0]->GetInitOrder(), 1);  // the first init action was dropped after counting
    EXPECT_EQ(sprite->decompilers[1]->GetInitOrder(), 2);
    EXPECT_EQ(sprite->decompilers[0]->spriteId, 4);
    // CopyData allocates the array and passes it to the caller, who has to release it with
    // delete[].
    std::uint8_t* copy = nullptr;
    std::int32_t length = 0;
    sprite->decompilers[0]->CopyData(copy, length);
    ASSERT_EQ(length, 2);
    EXPECT_EQ(copy[0], 0x07);
    delete[] copy;
    EXPECT_EQ(r.scriptKind, 2);
    EXPECT_EQ(r.requiredVersion, 9);
    ASSERT_EQ(r.GetAbcBlocks().size(), 1u);
    EXPECT_EQ(r.GetAbcBlocks()[0]->GetLength(), 12);
}

// ---------------------------------------------------------------------------
// Asset and movie-attribute tags

TEST(SwfReaderAssets, ExportsImportsAttributesGridAndSymbols) {
    Movie m;
    // 0x19 is 0x01 for network access, 0x08 for ActionScript 3 and 0x10 for metadata, the three
    // values expected below.
    m.Add(69, Body().U32(0x19));
    m.Add(Sprite(3, {Tag(1, Bytes{}), Tag(0, Bytes{})}));
    m.Add(2, Shape(8, 10, 10));
    m.Add(56, Body().U16(1).U16(3).Str("Hero"));  // before the first frame
    // The rectangle lists xmin, xmax, ymin, ymax, while the property prints the corner and the
    // size: 400 - 20 is 380 and 300 - 40 is 260. The numbers stay in twips.
    m.Add(78, Body().U16(8).Rect(20, 400, 40, 300));
    m.Add(26, Place2(0x06, 1, 3)).ShowFrame();
    m.Add(56, Body().U16(1).U16(8).Str("Box"));  // after it, for a shape nothing places
    // One tag imports three assets and gives three nodes, told apart by their ordinals 0 to 2.
    m.Add(71, Body().Str("lib.swf").U8(1).U8(0).U16(3).U16(20).Str("a").U16(21).Str("b").U16(22).Str("c"));
    m.Add(76, Body().U16(0));
    m.Add(58, Body().Str("secret"));
    m.ShowFrame().End();
    Parsed p = ParseBytes(m.Build());
    ASSERT_EQ(p.result, 1);
    CSwfContainerNode& root = *p.reader->GetRoot();
    std::vector<const CSwfTagNode*> exports, imports;
    const CSwfTagNode* attributes = nullptr;
    const CSwfTagNode* symbols = nullptr;
    for (const CSwfTagNode* n : root.children) {
        if (n->tagCode == kSwfExportAssets) exports.push_back(n);
        if (n->tagCode == kSwfImportAssets2) imports.push_back(n);
        if (n->tagCode == kSwfFileAttributes) attributes = n;
        if (n->tagCode == kSwfSymbolClass) symbols = n;
    }
    ASSERT_EQ(exports.size(), 2u);
    EXPECT_EQ(*exports[0]->GetProperty("Export in first frame"), "true");
    EXPECT_EQ(*exports[0]->GetProperty("Export"), "sprite3 as \"Hero\"");
    EXPECT_EQ(*exports[1]->GetProperty("Export in first frame"), "true");  // set after the parse
    // An export also gives its name to the character it refers to.
    EXPECT_EQ(root.FindById(3, false)->name, "Hero");
    ASSERT_EQ(imports.size(), 3u);
    EXPECT_EQ(imports[2]->ordinal, 2);
    EXPECT_EQ(*imports[1]->GetProperty("Import"), "Symbol 21 as \"b\"");
    EXPECT_EQ(*imports[0]->GetProperty("From"), "lib.swf");
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(attributes->propertyValues, (std::vector<std::string>{"network only", "yes", "yes"}));
    EXPECT_EQ(*root.FindById(8, false)->GetProperty("9-slice scaling grid"), "(20,40) [380 x 260]");
    ASSERT_NE(symbols, nullptr);
    EXPECT_EQ(symbols->propertyValues, (std::vector<std::string>{"0"}));
}

// ---------------------------------------------------------------------------
// Outputs and progress

class RecordingSignal : public CSignal {
public:
    void Fire(std::intptr_t value) override { values.push_back(value); }
    std::vector<std::intptr_t> values;
};

TEST(SwfReaderOutputs, DumpHidesPasswordsAndBuilderEscapesNames) {
    Movie m;
    m.Add(2, Shape(1, 10, 10));
    m.Add(64, Body().U16(0).Str("$1$hash"));
    m.Add(26, Place2(0x26, 1, 1, 0, 0, "a\"b\\c\n"));
    m.ShowFrame().End();
    const Bytes bytes = m.Build();
    // Declared before the reader, so the streams outlive it. The reader is given their addresses,
    // which must stay valid while it writes.
    std::ostringstream dump, builder;
    CSwfReader reader;
    reader.SetDumpOutput(&dump);
    reader.SetBuilderOutput(&builder);
    ASSERT_EQ(reader.ParseData(bytes.data(), bytes.size()), 1);
    EXPECT_NE(dump.str().find("tagEnableDebugger2: flag: 0\tpassword: set"), std::string::npos);
    EXPECT_EQ(dump.str().find("$1$hash"), std::string::npos);
    // Quote, backslash and line break come out as C escapes, so a name cannot end the string
    // literal it is written into.
    EXPECT_NE(builder.str().find("\"a\\\"b\\\\c\\n\""), std::string::npos) << builder.str();
    EXPECT_NE(dump.str().find("***** Finished Dumping SWF File Information *****"), std::string::npos);

    CSwfReader silent;  // nothing attached: nothing written, same tree
    ASSERT_EQ(silent.ParseData(bytes.data(), bytes.size()), 1);
    EXPECT_EQ(silent.GetRoot()->frames.size(), 1u);
}

// Reals in the dump and in the tree's properties as in the C locale, under a
// decimal comma too (both the C library's locale and the C++ global one).
TEST(SwfReaderOutputs, RealsPrintAlikeUnderADecimalComma) {
    // Copies the float's bit pattern into an integer for U32. A cast of the pointer would break
    // the aliasing rules.
    const auto bits = [](float v) {
        std::uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    Movie m;
    m.rate = 0x1D80;  // 29.5 frames a second
    m.Add(2, Shape(1, 30, 10));
    // The settings refer to a character by id and end up as properties of that node, here the
    // shape.
    m.Add(74, Body().U16(1).U8(0x40).U32(bits(1.5f)).U32(bits(-0.25f)).U8(0));
    m.ShowFrame().End();
    const Bytes bytes = m.Build();
    const auto read = [&] {
        std::ostringstream dump;
        CSwfReader reader;
        reader.SetDumpOutput(&dump);
        EXPECT_EQ(reader.ParseData(bytes.data(), bytes.size()), 1);
        const CSwfTagNode* shape = reader.GetRoot()->FindById(1, false);
        // A missing property is turned into the word none, so it shows up as a failed comparison
        // and not as a null dereference.
        const std::string* thickness = shape ? shape->GetProperty("CSMTextSetting thickness") : nullptr;
        const std::string* sharpness = shape ? shape->GetProperty("CSMTextSetting sharpness") : nullptr;
        return std::make_pair(dump.str(), (thickness ? *thickness : "none") + " " + (sharpness ? *sharpness : "none"));
    };
    const auto check = [&](const char* where) {
        const auto [dump, properties] = read();
        EXPECT_NE(dump.find("Frame rate \t29.5\n"), std::string::npos) << where << "\n" << dump;
        // The dump prints these reals with three decimals, while the properties use the short
        // form, so the two paths are checked separately.
        EXPECT_NE(dump.find("Thickness: 1.500 \tSharpness: -0.250\n"), std::string::npos) << where << "\n" << dump;
        EXPECT_EQ(properties, "1.5 -0.25") << where;
    };
    // Runs before the locale changes, so a failure here lies in the format itself and not in the
    // decimal comma.
    check("in the C locale");
    TESSEL_UNDER_DECIMAL_COMMA(comma);
    check("under a decimal comma");
}

TEST(SwfReaderOutputs, ImportSignalRisesFromZeroToForty) {
    RecordingSignal signal;
    CSignalRegistry::Instance()->Register("ImportSWF", &signal);
    Movie m;
    for (int i = 0; i < 50; ++i) m.Add(12, Body().U8(0x07).U8(0)).ShowFrame();
    m.End();
    const Bytes bytes = m.Build();
    CSwfReader reader;
    const int result = reader.ParseData(bytes.data(), bytes.size());
    // Done before any ASSERT, since a failed one leaves the test and the registry would then hold
    // a pointer to a signal that no longer exists.
    CSignalRegistry::Instance()->Remove("ImportSWF");
    ASSERT_EQ(result, 1);
    ASSERT_GT(signal.values.size(), 50u);
    EXPECT_LE(signal.values.front(), 2);
    EXPECT_GE(signal.values.back(), 38);
    EXPECT_LE(signal.values.back(), 40);
    // Equal neighbours are allowed: there are more than 50 values for a range of about 40, so the
    // progress may stand still but must not fall.
    EXPECT_TRUE(std::is_sorted(signal.values.begin(), signal.values.end()));
}

// ---------------------------------------------------------------------------
// Bitmap extraction

TEST(SwfReaderBitmaps, EachBitmapKindGivesDataTheDecodersRead) {
    // A 2 x 2 image: red, green / blue, half-transparent white.
    const Bytes argb{255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128, 128, 128, 128};
    // JPEG subsamples colour: a plain red 16 x 16 square keeps its colour.
    Bytes rgb;
    for (int i = 0; i < 256; ++i) rgb.insert(rgb.end(), {255, 0, 0});
    const Bytes jpeg = fixtures::MakeJpeg(16, 16, 3, rgb);
    Bytes xrgb = argb;
    // DefineBitsLossless has no alpha, and the first byte of each pixel is unused. Clearing it
    // checks that the decoded picture is opaque all the same, with 255 in that place.
    for (std::size_t i = 0; i < xrgb.size(); i += 4) xrgb[i] = 0;
    Movie m;
    m.Add(20, Body().U16(1).U8(5).U16(2).U16(2).Raw(fixtures::Deflate(xrgb)));
    m.Add(36, Body().U16(2).U8(5).U16(2).U16(2).Raw(fixtures::Deflate(argb)));
    m.Add(21, Body().U16(3).Raw(jpeg));
    Bytes alpha(256, 255);
    alpha[3] = 128;
    // The alpha plane has one byte for each of the 256 pixels and follows the JPEG data. The
    // stored length of the JPEG tells where it starts.
    m.Add(35, Body().U16(4).U32(static_cast<std::uint32_t>(jpeg.size())).Raw(jpeg).Raw(fixtures::Deflate(alpha)));
    m.Add(6, Body().U16(5).Raw(jpeg));
    m.ShowFrame().End();
    Parsed p = ParseBytes(m.Build());
    ASSERT_EQ(p.result, 1);
    CSwfContainerNode& root = *p.reader->GetRoot();

    Bytes out, palette, pixels;
    // The kind of tag decides the form of the data: plain lossless pixels come as a BMP, pixels
    // with alpha as a PNG, and JPEG data without an alpha plane as a JPEG.
    ASSERT_TRUE(p.reader->GetBitmapData(out, *root.FindById(1, false)));
    ASSERT_EQ(DecodeBmp(out.data(), out.size(), palette, pixels, false), 32);
    EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 8), (Bytes{255, 255, 0, 0, 255, 0, 255, 0}));

    ASSERT_TRUE(p.reader->GetBitmapData(out, *root.FindById(2, false)));
    ASSERT_EQ(DecodePngPixels(out.data(), out.size(), palette, pixels), 32);
    // The last pixel was stored as 128 with alpha 128. Undoing the multiplication gives 128 * 255
    // / 128 = 255, so it is white at half opacity.
    EXPECT_EQ(Bytes(pixels.begin() + 12, pixels.end()), (Bytes{128, 255, 255, 255}));  // un-premultiplied

    for (const std::uint16_t id : {3, 5}) {
        ASSERT_TRUE(p.reader->GetBitmapData(out, *root.FindById(id, false)));
        int w = 0, h = 0;
        ASSERT_TRUE(DecodeJpeg(out.data(), out.size(), pixels, w, h)) << id;
        EXPECT_EQ(w, 16);
        // JPEG is lossy, so the colour is compared with a tolerance.
        EXPECT_NEAR(pixels[0], 255, 8);
        EXPECT_NEAR(pixels[1], 0, 8);
    }
    ASSERT_TRUE(p.reader->GetBitmapData(out, *root.FindById(4, false)));
    ASSERT_EQ(DecodePngPixels(out.data(), out.size(), palette, pixels), 32);
    // The altered alpha belongs to pixel 3, and with four bytes a pixel, alpha first, it stands at
    // byte 12.
    EXPECT_EQ(pixels[12], 128);

    // A lossless tag cut short fails instead of reading past it.
    CSwfTagNode cut(9, kSwfDefineBitsLossless, 0, root.FindById(1, false)->dataOffset, 6);
    EXPECT_FALSE(p.reader->GetBitmapData(out, cut));
}

// ---------------------------------------------------------------------------
// Tree

TEST(SwfTagTree, LookupsNamesAndProperties) {
    CSwfContainerNode root(0, kSwfMainMovie, 0, 0, 0);
    CSwfTagNode a(7, kSwfDefineShape, 0, 0, 0), b(7, kSwfDefineSprite, 0, 0, 0), c(9, kSwfDefineShape, 0, 0, 0);
    EXPECT_TRUE(root.AddChild(&a));
    EXPECT_TRUE(root.AddChild(&b));
    EXPECT_TRUE(b.AddChild(&c));
    // c is already under b, so b under c would make lookups run in a circle. AddChild refuses and
    // returns false, and the next line does the same for a node under itself.
    EXPECT_FALSE(c.AddChild(&b));  // a cycle
    EXPECT_FALSE(b.AddChild(&b));
    // a and b share the id 7, and the one added first is returned. The lookup with a tag code is
    // the way to reach b.
    EXPECT_EQ(root.FindById(7, false), &a);
    // c is a child of b, so it is found only when the search goes below the direct children.
    EXPECT_EQ(root.FindById(9, false), nullptr);
    EXPECT_EQ(root.FindById(9, true), &c);
    // The search starts with the node itself, which has id 0.
    EXPECT_EQ(root.FindById(0, false), &root);
    EXPECT_EQ(root.FindByIdAndCode(7, kSwfDefineSprite, false), &b);
    EXPECT_EQ(root.GetDisplayName(false, false), "unknown0");
    b.name = "intro";
    EXPECT_EQ(b.GetDisplayName(true, true), "sprite 7 (intro)");
    a.AddProperty("Export in first frame", "false");
    // Setting an existing property replaces its value, so the list still has one entry and names
    // and values stay paired.
    a.SetProperty("Export in first frame", "true");
    EXPECT_EQ(a.propertyValues, (std::vector<std::string>{"true"}));
    // Includes 300, a code with no name of its own, which must give the fallback.
    const std::pair<unsigned, const char*> kinds[] = {{16, "unknown"}, {22, "shape"}, {3, "FreeCharacter"}, {300, "unknown"}};
    for (const auto& [code, kind] : kinds) EXPECT_STREQ(TagKindName(code), kind) << code;
}

}  // namespace
