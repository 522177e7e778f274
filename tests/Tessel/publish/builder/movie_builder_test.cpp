// The movie builder against its own tag order and bytes, read back with the
// test's plain tag splitter.

#include "Tessel/publish/builder/movie_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "Tessel/core/signals/signals.h"
#include "Tessel/swf/writer/swf_media.h"
#include "Tessel/swf/writer/swf_stream.h"
#include "Tessel/swf/writer/swf_tags.h"
#include "builder_test_util.h"

namespace {

using namespace builder_test;

// Builds small documents in memory, has the movie builder write them to disk as SWF files, and
// splits those files back into tags to check order, counts and raw bytes. Most tests fill the main
// timeline through the fixture's helpers, call Build, and then compare the tags with the character
// ids the build left in the elements, so those ids mean something only after the build.
// ExpectDefinedOnceBeforeUse follows a whole movie in file order, sprites included, and checks its
// ids. Progress and cancel tests listen to the signal the builder fires while it is still working.
// The conversion tests need no document: they turn single matrices, colour transforms and sound
// settings into SWF records and look at fields or bytes.
constexpr std::uint16_t kShowFrame = 1, kDefineShape = 2, kSetBackground = 9, kDefineShape2 = 22, kDoAction = 12, kDefineSound = 14,
                        kStartSound = 15, kButtonSound = 17, kStreamBlock = 19, kLossless = 20, kJpeg2 = 21,
                        kPlace = 26, kRemove = 28, kText = 33, kButton = 34, kJpeg3 = 35, kLossless2 = 36,
                        kEditText = 37, kSprite = 39, kLabel = 43, kStreamHead2 = 45, kFont2 = 48, kExport = 56,
                        kImport = 57, kDoInitAction = 59, kVideoStream = 60, kVideoFrame = 61,
                        kFileAttributes = 69, kMetadata = 77;

// Tags whose body begins with the id of the character they define. A definition code left out here
// would not be registered by the walk, and a later placement of its id would be reported as coming
// before its definition. Import tags stay out because their id sits behind the URL and is read
// separately.
const std::set<std::uint16_t> kDefinitions = {kDefineShape, kDefineSound, kLossless, kJpeg2, kText,
                                              kButton,      kJpeg3,       kLossless2, kEditText, kSprite,
                                              kFont2,       kVideoStream, 22,        32, 46, 84};

// The leading part of a placement tag. The id stays 0 when the tag names no character, as in a
// plain move, so check hasCharacter before using it.
struct Placement {
    bool move = false, hasCharacter = false;
    std::uint16_t depth = 0, id = 0;
    std::string name;
};

// Byte 0 holds the flags, bytes 1 and 2 the depth, and bytes 3 and 4 the character id when flag
// 0x02 is set; numbers are little endian. A body starting 06 01 00 05 00 therefore reads as depth
// 1, character 5, not a move. Without flag 0x02 the bytes at 3 belong to some later field, so they
// must not be taken for an id.
Placement ReadPlacement(const Tag& tag) {
    Placement p;
    const std::uint8_t flags = tag.body.empty() ? 0 : tag.body[0];
    p.move = flags & 0x01;
    p.hasCharacter = flags & 0x02;
    p.depth = tag.U16(1);
    if (p.hasCharacter) p.id = tag.U16(3);
    return p;
}

// Every definition appears once, before any tag that places or exports it;
// every placed id is defined (or imported) earlier. Sprites' own tags count
// as coming where the sprite is.
void ExpectDefinedOnceBeforeUse(const Movie& movie) {
    // The ids met so far in file order. It is shared by all levels of the walk, because sprites
    // and the main timeline draw on one set of character ids.
    std::set<std::uint16_t> defined;
    auto use = [&](std::uint16_t id, const char* what) {
        EXPECT_TRUE(defined.count(id)) << what << " of character " << id << " before its definition";
    };
    // A std::function rather than auto, because the lambda has to call itself for the tags of a
    // sprite.
    std::function<void(const std::vector<Tag>&, bool)> walk = [&](const std::vector<Tag>& tags, bool inSprite) {
        for (const Tag& tag : tags) {
            if (tag.code == kPlace) {
                const Placement p = ReadPlacement(tag);
                if (p.hasCharacter) use(p.id, "placement");
            } else if (tag.code == kExport) {
                // Bytes 0 and 1 are the number of assets and bytes 2 and 3 the first asset's id.
                // Only that first id is checked.
                use(tag.U16(2), "export");
            } else if (tag.code == kVideoFrame) {
                // A video frame starts with the id of the stream it belongs to, so the id at its
                // front is a use and not a definition.
                use(tag.Id(), "video frame");
            } else if (tag.code == kImport) {
                // The body is a NUL-terminated URL, a two-byte count and then the first id. For
                // "lib.swf" the NUL is at index 7, the count at 8 and the id at 10, which is end +
                // 3.
                const std::size_t end = std::find(tag.body.begin(), tag.body.end(), 0) - tag.body.begin();
                const std::uint16_t id = tag.U16(end + 3);
                EXPECT_TRUE(defined.insert(id).second) << "character " << id << " imported twice";
            } else if (kDefinitions.count(tag.code)) {
                EXPECT_FALSE(inSprite) << "definition inside a sprite";
                // The children are walked before the sprite's own id is registered, so a sprite
                // that places itself is reported as used before its definition.
                if (tag.code == kSprite) walk(tag.children, true);
                // insert gives false in second when the id is already there, which is how a
                // repeated definition shows up.
                EXPECT_TRUE(defined.insert(tag.Id()).second) << "character " << tag.Id() << " defined twice";
            }
        }
    };
    walk(movie.tags, false);
}

// Reduces a tag list to its codes, so that a test can state the exact order of a whole movie in
// one comparison.
std::vector<std::uint16_t> Codes(const std::vector<Tag>& tags) {
    std::vector<std::uint16_t> codes;
    for (const Tag& tag : tags) codes.push_back(tag.code);
    return codes;
}

// Records every value fired on "CreateMovie" while it lives.
class ProgressRecorder : public CSignalListener {
public:
    // Puts a signal of its own into the registry under the name the builder fires, so a recorder
    // has to exist before the build starts.
    ProgressRecorder() {
        m_signal.Connect(this);
        CSignalRegistry::Instance()->Register("CreateMovie", &m_signal);
    }
    // The destructor body runs before m_signal is destroyed, so the registry is told to let go of
    // the signal while it still exists. This also holds when a failed ASSERT leaves the test
    // early.
    ~ProgressRecorder() override { CSignalRegistry::Instance()->Remove("CreateMovie"); }
    void OnSignal(std::intptr_t value) override {
        values.push_back(int(value));
        // The hook runs while CreateMovie is still at work, which lets a test raise the cancel
        // flag at an exact progress value. The value is stored first, so it is recorded whatever
        // the hook does.
        if (onValue) onValue(int(value));
    }
    std::vector<int> values;
    std::function<void(int)> onValue;

private:
    CSignal m_signal;
};

// Adds one builder per test to the document helpers of the base fixture. Tests that cancel or
// expect a failure call the builder directly, because Build expects success.
class MovieBuilderTest : public BuilderTest {
protected:
    // Writes the current main timeline at 12 frames a second and 550 by 400, and returns the file
    // split into tags. Each call overwrites the same movie.swf, so a second build in one test
    // replaces the file but not the Movie already returned.
    Movie Build(bool compress = false, const char* metadata = nullptr, std::uint32_t background = 0xFFFFFF,
                std::uint8_t version = 8) {
        const fs::path path = dir / "movie.swf";
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and can only be
        // used in void functions.
        EXPECT_TRUE(builder.CreateMovie(path, *main, 12.0f, background, 550, 400, metadata, compress, version, false));
        Movie movie = ReadMovie(path);
        EXPECT_TRUE(movie.ok);
        return movie;
    }
    CMovieBuilder builder;
};

// Builds the same document twice, without and with metadata text, to show that the two extra
// leading tags depend on that text alone.
TEST_F(MovieBuilderTest, MetadataComesFirstAndBackgroundIsReadRedLowest) {
    MainLayer(1)->keyFrames[0]->AddPlacement(AddShape(), At(0, 0), CCxform(), 0, nullptr);
    Movie plain = Build(false, nullptr, 0x00336699);
    ASSERT_FALSE(plain.tags.empty());
    EXPECT_EQ(plain.tags[0].code, kSetBackground);
    // The tag stores red, green, blue. The value 0x00336699 keeps red in its lowest byte, so the
    // bytes come out as 99 66 33.
    EXPECT_EQ(plain.tags[0].body, (Bytes{0x99, 0x66, 0x33}));
    EXPECT_EQ(Count(plain.tags, kFileAttributes), 0u);

    Movie described = Build(false, "<rdf/>", 0x00336699);
    ASSERT_GE(described.tags.size(), 3u);
    EXPECT_EQ(described.tags[0].code, kFileAttributes);
    // Bit 0x10 of the file attributes announces that the movie has metadata. The remaining bytes
    // of the four-byte field are 0.
    EXPECT_EQ(described.tags[0].body, (Bytes{0x10, 0x00, 0x00, 0x00}));
    EXPECT_EQ(described.tags[1].code, kMetadata);
    // An SWF string ends in NUL.
    EXPECT_EQ(std::string(described.tags[1].body.begin(), described.tags[1].body.end()), std::string("<rdf/>", 7));
    EXPECT_EQ(described.tags[2].code, kSetBackground);
}

// A main timeline holding every element kind: definitions come once and
// before their first placement, and each frame holds what the document does.
class EveryKindTest : public MovieBuilderTest, public testing::WithParamInterface<bool> {};

// The parameter is the compress flag, so the same document and the same expectations run once for
// an uncompressed and once for a compressed file.
TEST_P(EveryKindTest, DefinesEachElementOnceBeforeItsFirstPlacement) {
    const EveryKindElements e = MakeEveryKind(true);
    CShapeElement* shape = e.shape;
    CMovieClipElement* clip = e.clip;
    CButtonElement* button = e.button;

    const Movie movie = Build(GetParam());
    EXPECT_EQ(movie.signature, GetParam() ? 'C' : 'F');
    EXPECT_EQ(movie.frameCount, 4);
    ExpectDefinedOnceBeforeUse(movie);
    const auto& tags = movie.tags;
    EXPECT_EQ(Count(tags, kShowFrame), 4u);
    // The bitmap-filled shapes carry their styles in a record of new styles,
    // which DefineShape does not allow.
    EXPECT_EQ(Count(tags, kDefineShape), 1u);
    EXPECT_EQ(Count(tags, kDefineShape2), 2u);
    // The sums here and on the next line accept either tag variant. The test fixes that each image
    // is defined once, not which variant is chosen.
    EXPECT_EQ(Count(tags, kLossless) + Count(tags, kLossless2), 1u);
    EXPECT_EQ(Count(tags, kJpeg2) + Count(tags, kJpeg3), 1u);
    EXPECT_EQ(Count(tags, kText), 1u);
    EXPECT_EQ(Count(tags, kEditText), 1u);
    EXPECT_EQ(Count(tags, kFont2), 1u);
    EXPECT_EQ(Count(tags, kButton), 1u);
    EXPECT_EQ(Count(tags, kSprite), 1u);
    EXPECT_EQ(Count(tags, kDefineSound), 1u);  // the streamed sound needs no definition
    EXPECT_EQ(Count(tags, kStartSound), 1u);
    EXPECT_EQ(Count(tags, kVideoStream), 1u);
    EXPECT_EQ(Count(tags, kVideoFrame), 4u);  // the video shows in all four frames
    EXPECT_EQ(Count(tags, kDoAction), 1u);
    EXPECT_EQ(Count(tags, kLabel), 1u);

    // Elements keep the ids of the build.
    for (CElement* element : std::vector<CElement*>{e.shape, e.lossless, e.jpeg, e.text, e.edit, e.font, e.clip,
                                                    e.sound, e.video})
        EXPECT_NE(element->characterId, 0) << element->typeCode;
    // The button with its own actions is defined at its placement and left undefined after it.
    EXPECT_EQ(button->characterId, 0);

    // Frame 0: seven placements, a label, the frame actions; frame 2: the
    // shape removed at its depth and the clip placed with a ratio.
    std::vector<std::vector<const Tag*>> frames(1);
    // Groups the tags by frame. A ShowFrame closes the current group and is not stored in it, so
    // four of them leave five groups, the last holding whatever follows the final frame.
    for (const Tag& tag : tags) {
        if (tag.code == kShowFrame) {
            frames.emplace_back();
        } else {
            frames.back().push_back(&tag);
        }
    }
    ASSERT_EQ(frames.size(), 5u);
    auto count = [](const std::vector<const Tag*>& frame, std::uint16_t code) {
        return std::count_if(frame.begin(), frame.end(), [&](const Tag* t) { return t->code == code; });
    };
    // New characters per frame; the video also moves to its next frame in every frame.
    auto placed = [](const std::vector<const Tag*>& frame) {
        // Counts placements that bring in a character. A move without a character is skipped,
        // which keeps the video's advance in frames 1 to 3 out of the result.
        return std::count_if(frame.begin(), frame.end(),
                             [](const Tag* t) { return t->code == kPlace && ReadPlacement(*t).hasCharacter; });
    };
    auto moved = [](const std::vector<const Tag*>& frame) {
        // Counts placements with the move flag. The clip that arrives in frame 2 must not carry
        // that flag, otherwise the count there would be 2 instead of 1.
        return std::count_if(frame.begin(), frame.end(),
                             [](const Tag* t) { return t->code == kPlace && ReadPlacement(*t).move; });
    };
    EXPECT_EQ(placed(frames[0]), 7);
    EXPECT_EQ(placed(frames[1]), 0);
    EXPECT_EQ(count(frames[2], kRemove), 1);
    EXPECT_EQ(placed(frames[2]), 1);
    EXPECT_EQ(placed(frames[3]), 0);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(moved(frames[std::size_t(i)]), 1) << "frame " << i;
    // Depth by character id as placed in frame 0. A remove tag names only a depth, so this map is
    // what ties the removal in frame 2 to the shape.
    std::map<std::uint16_t, std::uint16_t> depthOf;
    for (const Tag* tag : frames[0])
        if (tag->code == kPlace) depthOf[ReadPlacement(*tag).id] = ReadPlacement(*tag).depth;
    for (const Tag* tag : frames[2]) {
        if (tag->code == kRemove) {
            EXPECT_EQ(tag->U16(0), depthOf.at(shape->characterId));
        }
        if (tag->code == kPlace && ReadPlacement(*tag).hasCharacter) {
            const Placement p = ReadPlacement(*tag);
            EXPECT_EQ(p.id, clip->characterId);
            EXPECT_TRUE(tag->body[0] & 0x10) << "a clip placed after frame 0 carries its start as ratio";
            EXPECT_TRUE(tag->body[0] & 0x20) << "the instance name";
            EXPECT_TRUE(tag->body[0] & 0x80) << "the clip actions";
        }
    }
    // The sprite holds its own three frames with its sound stream and one placement of the shape.
    const Tag& sprite = tags[Find(tags, kSprite).at(0)];
    // A sprite body begins with its id, followed by its own frame count at offset 2.
    EXPECT_EQ(sprite.U16(2), 3);
    EXPECT_EQ(Count(sprite.children, kShowFrame), 3u);
    EXPECT_EQ(Count(sprite.children, kStreamHead2), 1u);
    EXPECT_GE(Count(sprite.children, kStreamBlock), 2u);
    ASSERT_EQ(Count(sprite.children, kPlace), 1u);
    EXPECT_EQ(ReadPlacement(sprite.children[Find(sprite.children, kPlace)[0]]).id, shape->characterId);
}

INSTANTIATE_TEST_SUITE_P(Compression, EveryKindTest, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Cws" : "Fws"; });

// The clip is exported and has a class name, but is not placed anywhere. The init actions must
// join the linkage name to the class, and must stand between the sprite and its export.
TEST_F(MovieBuilderTest, ExportedClassClipRegistersItsClassInItsInitActions) {
    CMovieClipElement* clip = AddClip(AddShape());
    clip->linkageKind = 1;
    clip->exportInFirstFrame = true;
    clip->linkageIdentifier = "sym";
    clip->className = "a.b.C";
    MainLayer(1);
    const Movie movie = Build();
    ExpectDefinedOnceBeforeUse(movie);
    const auto inits = Find(movie.tags, kDoInitAction);
    ASSERT_EQ(inits.size(), 1u);
    const Tag& init = movie.tags[inits[0]];
    EXPECT_EQ(init.Id(), clip->characterId);
    // The bytes amount to Object.registerClass("sym", a.b.C), with arguments pushed last to first:
    // look up the class, push the name, push the argument count 2 and look up Object, push the
    // method name, call, drop the result, end. Push lengths count type bytes and NULs: 0x07 is 1 +
    // 5 + 1 for "a.b.C", and 0x0D is 1 + 4 for the integer plus 1 + 7 for "Object". The literals
    // are split so that a hex escape does not swallow a following letter such as the a, and the
    // explicit lengths keep the embedded NULs.
    const std::string expected = std::string("\x96\x07\x00\x00" "a.b.C\x00" "\x1C" "\x96\x05\x00\x00" "sym\x00", 19) +
                                 std::string("\x96\x0D\x00\x07\x02\x00\x00\x00\x00" "Object\x00" "\x1C", 17) +
                                 std::string("\x96\x0F\x00\x00" "registerClass\x00" "\x52\x17\x00", 21);
    // The first two bytes are the sprite's id; the actions start after them.
    EXPECT_EQ(std::string(init.body.begin() + 2, init.body.end()), expected);
    // The sprite, its init actions, then its export; all before the first frame ends.
    const auto sprite = Find(movie.tags, kSprite).at(0);
    const auto exported = Find(movie.tags, kExport).at(0);
    EXPECT_LT(sprite, inits[0]);
    EXPECT_LT(inits[0], exported);
    EXPECT_LT(exported, Find(movie.tags, kShowFrame).at(0));
    // The asset name begins at offset 4, after the two-byte count and the two-byte id.
    EXPECT_EQ(std::string(movie.tags[exported].body.begin() + 4, movie.tags[exported].body.end()),
              std::string("sym\0", 4));
}

// The clips are created with the values 5, 2, 9 and are not placed, so the order of the export
// tags shows the sorting and nothing else.
TEST_F(MovieBuilderTest, FirstFrameClipsAreOrderedByTheirInitBlockValue) {
    std::vector<CMovieClipElement*> clips;
    for (std::uint8_t value : {5, 2, 9}) {
        CMovieClipElement* clip = AddClip(nullptr, 1);
        clip->linkageKind = 1;
        clip->linkageIdentifier = "c" + std::to_string(value);
        clip->timeline->initActions = Actions(CActionElement::kInit, {0x00});
        // This value of the first stored block is what the order depends on. It is changed after
        // Actions has made the block, and before the build reads it.
        clip->timeline->initActions->storedBlocks[0].valueByte = value;
        clips.push_back(clip);
    }
    MainLayer(1);
    const Movie movie = Build();
    std::vector<std::string> order;
    for (auto i : Find(movie.tags, kExport))
        order.emplace_back(movie.tags[i].body.begin() + 4, movie.tags[i].body.end() - 1);
    // 5 first; 2 goes in front of 5; 9 has nothing greater before it.
    EXPECT_EQ(order, (std::vector<std::string>{"c2", "c5", "c9"}));
}

TEST_F(MovieBuilderTest, ExportedElementNotInFirstFrameIsExportedAtEachNewPlacement) {
    CShapeElement* shape = AddShape();
    shape->linkageKind = 1;
    shape->exportInFirstFrame = false;
    shape->linkageIdentifier = "later";
    CLayer* layer = MainLayer(0);
    layer->InsertKeyFrame(std::make_unique<CKeyFrame>(0, 1), 0, false);
    layer->InsertKeyFrame(std::make_unique<CKeyFrame>(1, 1), 1, false)->AddPlacement(shape, At(0, 0), CCxform(), 0,
                                                                                     nullptr);
    // The empty key frame takes the shape off the display list, so its return in frame 3 is a new
    // placement and not a move. Without this gap there would be no second placement to export for.
    layer->InsertKeyFrame(std::make_unique<CKeyFrame>(2, 1), 2, false);
    layer->InsertKeyFrame(std::make_unique<CKeyFrame>(3, 1), 3, false)->AddPlacement(shape, At(9, 9), CCxform(), 0,
                                                                                     nullptr);
    const Movie movie = Build();
    ExpectDefinedOnceBeforeUse(movie);
    const auto codes = Codes(movie.tags);
    // Nothing before frame 1; there the definition, its export, the export
    // of the placement and the placement; at frame 3 the export again.
    EXPECT_EQ(codes, (std::vector<std::uint16_t>{kSetBackground, kShowFrame, kDefineShape, kExport, kExport, kPlace,
                                                 kShowFrame, kRemove, kShowFrame, kExport, kPlace, kShowFrame}));
}

// The clip's timeline is where the shape is placed, yet the export tag has to land in the movie's
// own tag list and not among the sprite's children.
TEST_F(MovieBuilderTest, ExportAtAPlacementInsideAClipGoesToTheMovie) {
    CShapeElement* shape = AddShape();
    shape->linkageKind = 1;
    shape->exportInFirstFrame = false;
    shape->linkageIdentifier = "inner";
    MainLayer(1)->keyFrames[0]->AddPlacement(AddClip(shape, 1), At(0, 0), CCxform(), 0, nullptr);
    const Movie movie = Build();
    ExpectDefinedOnceBeforeUse(movie);
    const Tag& sprite = movie.tags[Find(movie.tags, kSprite).at(0)];
    EXPECT_EQ(Count(sprite.children, kExport), 0u);
    // Two exports, as for a first placement on the main timeline: one with the definition and one
    // for the placement.
    EXPECT_EQ(Count(movie.tags, kExport), 2u);
}

// Places two button elements twice each. The actions belong to the placement, so the element with
// actions needs a definition for each use, while the plain one shares a single definition.
TEST_F(MovieBuilderTest, ButtonWithActionsIsDefinedPerPlacement) {
    CShapeElement* shape = AddShape();
    CButtonElement* withActions = AddButton(shape);
    CButtonElement* plain = AddButton(shape);
    CKeyFrame* k = MainLayer(1)->keyFrames[0].get();
    k->AddPlacement(withActions, At(0, 0), CCxform(), 0, nullptr)->clipActions =
        Actions(CActionElement::kButton, {0x06, 0x00}, 0x08);
    k->AddPlacement(withActions, At(0, 500), CCxform(), 0, nullptr)->clipActions =
        Actions(CActionElement::kButton, {0x07, 0x00}, 0x08);
    k->AddPlacement(plain, At(0, 1000), CCxform(), 0, nullptr);
    k->AddPlacement(plain, At(0, 1500), CCxform(), 0, nullptr);
    const Movie movie = Build();
    ExpectDefinedOnceBeforeUse(movie);
    const auto buttons = Find(movie.tags, kButton);
    // Three definitions for four placements: two for the button with actions and one for the plain
    // button.
    ASSERT_EQ(buttons.size(), 3u);
    // Each button with actions carries its own: the last byte before the end of its action list.
    const Tag& first = movie.tags[buttons[0]];
    const Tag& second = movie.tags[buttons[1]];
    EXPECT_EQ(first.body[first.body.size() - 2], 0x06);
    EXPECT_EQ(second.body[second.body.size() - 2], 0x07);
    std::vector<std::uint16_t> placed;
    for (auto i : Find(movie.tags, kPlace)) placed.push_back(ReadPlacement(movie.tags[i]).id);
    // The placements must pick up the ids in the order they were added. The plain button's id
    // appears twice, at the end.
    EXPECT_EQ(placed, (std::vector<std::uint16_t>{first.Id(), second.Id(), movie.tags[buttons[2]].Id(),
                                                  movie.tags[buttons[2]].Id()}));
    EXPECT_EQ(Count(movie.tags, kDefineShape), 1u);
}

// Three frames divide the span from 30 to 90 evenly, giving 30, 50 and 70. Values up to 30 come
// before the frames, and values from 90 to 100 belong to the writer.
TEST_F(MovieBuilderTest, ProgressRunsFromZeroThroughTheFramesToTheWriter) {
    CLayer* layer = MainLayer(3);
    layer->keyFrames[0]->AddPlacement(AddShape(), At(0, 0), CCxform(), 0, nullptr);
    ProgressRecorder progress;
    Build();
    ASSERT_FALSE(progress.values.empty());
    EXPECT_EQ(progress.values.front(), 0);
    const std::vector<int> perFrame = {30, 50, 70};
    // Looks for the three values as one unbroken run, so any other value reported between two
    // frames would make the search fail.
    const auto frames = std::search(progress.values.begin(), progress.values.end(), perFrame.begin(), perFrame.end());
    ASSERT_NE(frames, progress.values.end()) << testing::PrintToString(progress.values);
    EXPECT_TRUE(std::all_of(progress.values.begin(), frames, [](int v) { return v <= 30; }));
    EXPECT_TRUE(std::all_of(frames + 3, progress.values.end(), [](int v) { return v >= 90 && v <= 100; }));
    EXPECT_GE(progress.values.back(), 90) << "the writer reports after the frames";
}

TEST_F(MovieBuilderTest, CancelDuringTheFramesWritesNothing) {
    CLayer* layer = MainLayer(10);
    layer->keyFrames[0]->AddPlacement(AddShape(), At(0, 0), CCxform(), 0, nullptr);
    ProgressRecorder progress;
    int framesDone = 0;
    // Only values from 30 up to but not including 90 are counted, because those belong to the
    // frames. The fourth one raises the flag, and since a fifth would still be counted, framesDone
    // staying at 4 shows that no further frame was built.
    progress.onValue = [&](int value) {
        if (value >= 30 && value < 90 && ++framesDone == 4) builder.CancelFlag() = true;
    };
    const fs::path path = dir / "cancelled.swf";
    EXPECT_FALSE(builder.CreateMovie(path, *main, 12.0f, 0, 100, 100, nullptr, false, 8, false));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(framesDone, 4) << "the build stops after the frame during which Cancel came";
    // Values from 90 on come from the writer, so their absence shows that writing did not begin.
    EXPECT_TRUE(std::none_of(progress.values.begin(), progress.values.end(), [](int v) { return v >= 90; }));
    // The next build numbers its characters from 1 again.
    EXPECT_EQ(CSwfTag::NextCharacterId(), 1);
}

// By the time the flag is raised all frames are built and the writer is running. The call then
// reports failure although a complete file is on disk, so a caller cannot judge by the file's
// existence.
TEST_F(MovieBuilderTest, CancelDuringTheWriteCompletesTheFileButFails) {
    MainLayer(2)->keyFrames[0]->AddPlacement(AddShape(), At(0, 0), CCxform(), 0, nullptr);
    ProgressRecorder progress;
    progress.onValue = [&](int value) {
        if (value >= 90) builder.CancelFlag() = true;
    };
    const fs::path path = dir / "cut.swf";
    EXPECT_FALSE(builder.CreateMovie(path, *main, 12.0f, 0, 100, 100, nullptr, false, 8, false));
    EXPECT_TRUE(ReadMovie(path).ok) << "the writer still completes what it wrote";
}

TEST_F(MovieBuilderTest, AFileThatCannotBeCreatedFailsTheBuild) {
    MainLayer(1)->keyFrames[0]->AddPlacement(AddShape(), At(0, 0), CCxform(), 0, nullptr);
    // The folder "missing" does not exist, so the file cannot be opened.
    EXPECT_FALSE(builder.CreateMovie(dir / "missing" / "movie.swf", *main, 12.0f, 0, 100, 100, nullptr, false, 8,
                                     false));
    // The failure path has to reset the id numbering too, or the next movie's characters would not
    // start at 1.
    EXPECT_EQ(CSwfTag::NextCharacterId(), 1);
}

// Scale and rotation are 16.16 fixed point, so 1.0 is 65536, 0.5 is 32768 and -0.25 is -16384.
// Translation is copied unchanged. The scale part is present when either factor differs from 1,
// and the rotate part when either skew differs from 0.
TEST(MovieBuilderConversions, MatrixRecordsCarryOnlyTheirNonDefaultParts) {
    struct Case {
        CMatrix matrix;
        bool scale, rotate;
        std::int32_t sx, sy, r0, r1;
    } cases[] = {
        {CMatrix(1.0f, 1.0f, 0.0f, 0.0f, 40, -20), false, false, 65536, 65536, 0, 0},
        {CMatrix(2.0f, 1.0f, 0.0f, 0.0f, 0, 0), true, false, 131072, 65536, 0, 0},
        {CMatrix(1.0f, 1.0f, 0.5f, 0.0f, 0, 0), false, true, 65536, 65536, 32768, 0},
        {CMatrix(-0.25f, 0.75f, 0.0f, -1.0f, 0, 0), true, true, -16384, 49152, 0, -65536},
    };
    for (const Case& c : cases) {
        const auto m = MakeSwfMatrix(c.matrix);
        EXPECT_EQ(m->hasScale, c.scale);
        EXPECT_EQ(m->hasRotate, c.rotate);
        // The numbers are compared only when the part is present, since a reader ignores them
        // otherwise.
        if (c.scale) {
            EXPECT_EQ(std::pair(m->scaleX, m->scaleY), std::pair(c.sx, c.sy));
        }
        if (c.rotate) {
            EXPECT_EQ(std::pair(m->skew0, m->skew1), std::pair(c.r0, c.r1));
        }
        EXPECT_EQ(std::pair(m->translateX, m->translateY), std::pair(c.matrix.translateX, c.matrix.translateY));
    }
    // The identity writes neither scale nor rotate part: both flags 0.
    CSwfStream stream;
    MakeSwfMatrix(CMatrix())->Write(stream);
    ASSERT_GE(stream.GetByteCount(), 1);
    // With no scale part, the rotate flag directly follows the scale flag, so the two flags are
    // the top two bits of the first byte.
    EXPECT_EQ(stream.Data()[0] & 0xC0, 0x00);
}

// One term that differs from its default brings in its whole group: changing only the alpha
// multiplier sets hasMultTerms, and changing only the red offset sets hasAddTerms.
TEST(MovieBuilderConversions, ColourTransformsCarryOnlyTheirNonDefaultTerms) {
    CCxform identity;
    auto t = MakeSwfColorTransform(identity);
    EXPECT_FALSE(t->hasMultTerms);
    EXPECT_FALSE(t->hasAddTerms);
    CCxform faded;
    faded.alphaMul = 0.5f;
    faded.redAdd = -10;
    t = MakeSwfColorTransform(faded);
    EXPECT_TRUE(t->hasMultTerms);
    EXPECT_TRUE(t->hasAddTerms);
    // Multipliers are 8.8 fixed point, so 0.5 becomes 0.5 × 256 = 128. Index 3 is alpha. Offsets
    // such as -10 are stored as they are.
    EXPECT_EQ(t->mult[3], 128);
    EXPECT_EQ(t->add[0], -10);
}

// The first expected byte gathers the flags: 0x01 in point, 0x02 out point, 0x04 loops, 0x08
// envelope, 0x20 stop. In the last case the settings' flags are 0 and the byte is still 0x0C,
// because the loop flag comes from the use and the envelope flag from the presence of points. What
// follows there is loop count 2, one point, position 100 as 64 00 00 00, then the levels 0x8000
// and 0x4000, all little endian.
TEST(MovieBuilderConversions, SoundInfoTakesLoopsFromTheUseAndTheRestFromItsSettings) {
    struct Case {
        bool hasLoops;
        std::int32_t loopCount;
        std::uint8_t infoFlags;
        bool envelope;
        Bytes expected;
    } cases[] = {
        // Loops off: no loop count even with a count stored.
        {false, 3, 0x00, false, {0x00}},
        {true, 3, 0x00, false, {0x04, 0x03, 0x00}},
        // SyncStop, in and out points from the settings' flags.
        {false, 1, 0x23, false, {0x23, 0x10, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00}},
        // Envelope points make the envelope part.
        {true, 2, 0x00, true, {0x0C, 0x02, 0x00, 0x01, 0x64, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x40}},
    };
    for (const Case& c : cases) {
        CSoundInfo info;
        info.hasLoops = c.hasLoops;
        info.loopCount = c.loopCount;
        info.settings.infoFlags = c.infoFlags;
        // Both points are set in every case, so the cases without flags 0x01 and 0x02 show that
        // the flags, and not the values, decide whether they are written.
        info.settings.inPoint = 0x10;
        info.settings.outPoint = 0x20;
        if (c.envelope) {
            CSoundEnvelopePoint point;
            point.position = 100;
            point.leftLevel = 0x8000;
            point.rightLevel = 0x4000;
            info.settings.envelopePoints.push_back(point);
        }
        CSwfStream stream;
        MakeSwfSoundInfo(info)->Write(stream);
        EXPECT_EQ(Bytes(stream.Data(), stream.Data() + stream.GetByteCount()), c.expected)
            << "loops " << c.hasLoops << " flags " << int(c.infoFlags);
    }
}

TEST_F(MovieBuilderTest, EditTextBoundsGrowByOneHundredTwipsBelow) {
    CFontElement* font = AddFont();
    MainLayer(1)->keyFrames[0]->AddPlacement(AddEditText(font), At(0, 0), CCxform(), 0, nullptr);
    const Movie movie = Build();
    ExpectDefinedOnceBeforeUse(movie);
    const auto edits = Find(movie.tags, kEditText);
    ASSERT_EQ(edits.size(), 1u);
    // RECT after the id: 5-bit width, then xmin, xmax, ymin, ymax.
    const Bytes& body = movie.tags[edits[0]].body;
    // Gathers the eight bytes after the id into one number, first byte highest, so that bit fields
    // can be cut out by shifting. A right edge of 2000 needs 12 bits with its sign, and 5 + 4 × 12
    // = 53 bits fit into the 64.
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | body[std::size_t(2 + i)];
    const int n = int(bits >> 59);
    auto field = [&](int index) {
        // The left shift drops the width and the earlier fields, and the right shift leaves n
        // bits. With n = 12, field 1 is shifted left by 17 and right by 52.
        const std::uint64_t raw = (bits << (5 + index * n)) >> (64 - n);
        // Restores the sign: when the top bit of the field is set, 2 to the power n is subtracted,
        // so 12 one bits read as -1.
        return std::int64_t(raw) - ((raw >> (n - 1)) & 1 ? (std::int64_t(1) << n) : 0);
    };
    EXPECT_EQ(field(0), 0);
    EXPECT_EQ(field(1), 2000);
    EXPECT_EQ(field(2), 0);
    EXPECT_EQ(field(3), 500);
    // The font comes before the text and is the one the text names.
    const auto fonts = Find(movie.tags, kFont2);
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_LT(fonts[0], edits[0]);
}

// Text records name glyphs by their position in the font and not by character code, so the text
// must use the order the font is finally written in and not the order in which its characters were
// met.
TEST_F(MovieBuilderTest, StaticTextGlyphIndicesFollowTheFontsSortedCodes) {
    CFontElement* font = AddFont();
    // Collected in the order B, A; the font lists A, B.
    MainLayer(1)->keyFrames[0]->AddPlacement(AddStaticText(u"BAB", font), At(0, 0), CCxform(), 0, nullptr);
    const Movie movie = Build();
    const auto fonts = Find(movie.tags, kFont2);
    ASSERT_EQ(fonts.size(), 1u);
    const Bytes& f = movie.tags[fonts[0]].body;
    // id, flags, language, name length and name, glyph count.
    const std::size_t nameLength = f[4];
    // The name starts at offset 5 and is nameLength bytes long; the two bytes after it are the
    // glyph count, low byte first.
    const std::uint16_t glyphCount = f[5 + nameLength] | f[6 + nameLength] << 8;
    ASSERT_EQ(glyphCount, 2);
    const auto texts = Find(movie.tags, kText);
    ASSERT_EQ(texts.size(), 1u);
    // The glyph record of the DefineText2: glyph bits and advance bits are
    // after the bounds and matrix; read the glyph entries plainly.
    const Bytes& t = movie.tags[texts[0]].body;
    // A RECT begins with a five-bit field width, found here in the top bits of the byte after the
    // id.
    const int rectBits = t[2] >> 3;
    // The rectangle is padded to whole bytes, which the + 7 takes care of: a width of 12 gives 53
    // bits and so 7 bytes. An identity matrix is two clear flags and a five-bit zero width, 7 bits
    // padded to one byte. A text with a real matrix would make this offset wrong.
    std::size_t at = 2 + (5 + 4 * std::size_t(rectBits) + 7) / 8 + 1;  // bounds, identity matrix byte
    const int glyphBits = t[at], advanceBits = t[at + 1];
    at += 2;
    // Style record: flags byte 0x8F (font, colour, x, y), font id, RGBA, x, y, height.
    ASSERT_EQ(t[at] & 0x80, 0x80);
    EXPECT_EQ(t[at] & 0x0F, 0x0F);
    // Skips the style record of 13 bytes: flags, font id, RGBA colour, x, y and height. This fits
    // only because the checks above found all four optional parts present.
    at += 1 + 2 + 4 + 2 + 2 + 2;
    const int count = t[at] & 0x7F;
    ASSERT_EQ(count, 3);
    ++at;
    std::vector<int> indices;
    std::size_t bit = 0;
    // Reads n bits, highest first, and moves the shared bit position on. The position counts from
    // the first byte after the glyph count.
    auto read = [&](int n) {
        int value = 0;
        for (int i = 0; i < n; ++i, ++bit)
            value = value << 1 | ((t[at + bit / 8] >> (7 - bit % 8)) & 1);
        return value;
    };
    for (int i = 0; i < count; ++i) {
        indices.push_back(read(glyphBits));
        // The advance is not needed, but its bits must be consumed: glyph entries are packed
        // without byte alignment, and the next index starts right behind it.
        read(advanceBits);
    }
    // A is glyph 0 and B is glyph 1, so "BAB" reads 1, 0, 1. Indices in collection order would
    // have given 0, 1, 0.
    EXPECT_EQ(indices, (std::vector<int>{1, 0, 1}));
}

// A stream belongs to the timeline that plays it, so both the stream head and the blocks must be
// inside the sprite, with the head ahead of everything else there. The half second of sound lasts
// the clip's six frames at 12 frames a second.
TEST_F(MovieBuilderTest, StreamedSoundInAClipGoesIntoTheSprite) {
    CSoundElement* sound = AddSound(0.5);
    CMovieClipElement* clip = AddClip(nullptr, 6);
    auto info = std::make_unique<CSoundInfo>(sound);
    info->useSound = CSoundInfo::kStreamSound;
    clip->timeline->layers[0]->keyFrames[0]->sound = std::move(info);
    MainLayer(1)->keyFrames[0]->AddPlacement(clip, At(0, 0), CCxform(), 0, nullptr);
    const Movie movie = Build();
    ExpectDefinedOnceBeforeUse(movie);
    EXPECT_EQ(Count(movie.tags, kStreamHead2), 0u);
    const Tag& sprite = movie.tags[Find(movie.tags, kSprite).at(0)];
    ASSERT_EQ(Count(sprite.children, kStreamHead2), 1u);
    EXPECT_EQ(sprite.children[0].code, kStreamHead2);
    EXPECT_GE(Count(sprite.children, kStreamBlock), 4u);
    EXPECT_EQ(Count(sprite.children, kShowFrame), 6u);
}

// A 2.0 s sound streamed over a 24-frame key frame at 12 fps: every frame,
// the last one too, has its block, and the blocks announce at least the
// sound's length.
TEST_F(MovieBuilderTest, StreamedSoundHasABlockInEveryFrameOfItsKeyFrame) {
    CSoundElement* sound = AddSound(2.0);
    CLayer* layer = MainLayer(24);
    auto info = std::make_unique<CSoundInfo>(sound);
    info->useSound = CSoundInfo::kStreamSound;
    layer->keyFrames[0]->sound = std::move(info);
    layer->keyFrames[0]->AddPlacement(AddShape(), At(0, 0), CCxform(), 0, nullptr);
    const Movie movie = Build();
    EXPECT_EQ(Count(movie.tags, kShowFrame), 24u);
    const auto blocks = Find(movie.tags, kStreamBlock);
    ASSERT_EQ(blocks.size(), 24u);
    // Frame 24 holds the last block.
    EXPECT_GT(blocks.back(), Find(movie.tags, kShowFrame)[22]);
    int samples = 0;
    // An MP3 stream block begins with the number of samples it holds. The sum must reach 2 × 11025
    // = 22050, two seconds at the default rate.
    for (std::size_t at : blocks) samples += movie.tags[at].U16(0);
    EXPECT_GE(samples, 2 * 11025);
}

// One streamed sound passes its own export settings to the stream. With two there is no single
// source for the format, so the defaults apply even though both sounds here are set alike.
TEST_F(MovieBuilderTest, StreamFormatComesFromTheOnlyStreamedSoundElseTheDefaults) {
    // byte 1 of SoundStreamHead2: compression 2 (MP3), rate code, 16-bit, stereo.
    struct Case {
        int sounds;
        // Read from the high bits, 0x2B is MP3, rate code 2 (22050 Hz), 16-bit and stereo, as set
        // on the sound. 0x26 is MP3, rate code 1 (11025 Hz), 16-bit and mono, the defaults.
        std::uint8_t expected;
    } cases[] = {{1, 0x2B}, {2, 0x26}};
    for (const Case& c : cases) {
        // Drops the timeline of the case before, so that each case counts only its own streamed
        // sounds.
        main.reset();
        CMovieBuilder build;
        for (int i = 0; i < c.sounds; ++i) {
            CSoundElement* sound = AddSound(0.3);
            sound->exportMode = 2;
            sound->exportRateCode = 2;  // 22050 Hz
            sound->exportStereo = 1;
            sound->exportBitRate = 32;
            auto info = std::make_unique<CSoundInfo>(sound);
            info->useSound = CSoundInfo::kStreamSound;
            MainLayer(4)->keyFrames[0]->sound = std::move(info);
        }
        const fs::path path = dir / "stream.swf";
        ASSERT_TRUE(build.CreateMovie(path, *main, 12.0f, 0, 100, 100, nullptr, false, 8, false));
        const Movie movie = ReadMovie(path);
        const auto heads = Find(movie.tags, kStreamHead2);
        ASSERT_EQ(heads.size(), 1u);
        EXPECT_EQ(movie.tags[heads[0]].body.at(1), c.expected) << c.sounds << " streamed sounds";
        EXPECT_GE(Count(movie.tags, kStreamBlock), 3u);
        EXPECT_EQ(Count(movie.tags, kDefineSound), 0u);
    }
}

// The sound info keeps its default kind, which starts an event sound. Each key frame gets a start
// tag, while the definition is written once, ahead of the first start.
TEST_F(MovieBuilderTest, EventSoundStartedTwiceIsDefinedOnce) {
    CSoundElement* sound = AddSound(0.1);
    CLayer* layer = MainLayer(0);
    for (int f = 0; f < 2; ++f)
        layer->InsertKeyFrame(std::make_unique<CKeyFrame>(std::uint16_t(f), 1), f, false)->sound =
            std::make_unique<CSoundInfo>(sound);
    const Movie movie = Build();
    EXPECT_EQ(Codes(movie.tags), (std::vector<std::uint16_t>{kSetBackground, kDefineSound, kStartSound, kShowFrame,
                                                             kStartSound, kShowFrame}));
    EXPECT_EQ(movie.tags[2].Id(), sound->characterId);
    EXPECT_EQ(movie.tags[4].Id(), sound->characterId);
}

TEST_F(MovieBuilderTest, ImportedElementIsImportedNotDefined) {
    CShapeElement* shape = AddShape();
    // Linkage kind 2 marks the shape as imported, where the export tests use 1. The URL names the
    // movie it comes from, and the import tag takes the place of both the definition and the
    // export.
    shape->linkageKind = 2;
    shape->linkageIdentifier = "shared";
    shape->importUrl = "lib.swf";
    MainLayer(1)->keyFrames[0]->AddPlacement(shape, At(0, 0), CCxform(), 0, nullptr);
    const Movie movie = Build();
    ExpectDefinedOnceBeforeUse(movie);
    EXPECT_EQ(Count(movie.tags, kDefineShape), 0u);
    EXPECT_EQ(Count(movie.tags, kExport), 0u);
    const auto imports = Find(movie.tags, kImport);
    ASSERT_EQ(imports.size(), 1u);
    const Bytes& body = movie.tags[imports[0]].body;
    // The expected body is the URL with its NUL, the count 1, the id and the name. Only the id's
    // low byte is inserted; its high byte is the NUL that opens the last literal, so the
    // comparison holds for ids below 256.
    EXPECT_EQ(std::string(body.begin(), body.end()),
              std::string("lib.swf\0\x01\x00", 10) + std::string(1, char(shape->characterId)) +
                  std::string("\0shared\0", 8));
}

// Guards against endless recursion when a clip's own timeline holds the clip. The test asks only
// that the build ends with a single sprite and leaves open what becomes of the inner placement.
TEST_F(MovieBuilderTest, AClipThatPlacesItselfEndsTheRecursion) {
    CMovieClipElement* clip = AddClip(nullptr, 1);
    clip->timeline->layers[0]->keyFrames[0]->AddPlacement(clip, At(10, 10), CCxform(), 0, nullptr);
    MainLayer(1)->keyFrames[0]->AddPlacement(clip, At(0, 0), CCxform(), 0, nullptr);
    const Movie movie = Build();
    EXPECT_EQ(Count(movie.tags, kSprite), 1u);
}

TEST_F(MovieBuilderTest, StoredFontDataIsWrittenBehindAFreshId) {
    auto stored = std::make_unique<CFontElement>("Stored", false, false);
    stored->sourceTagCode = kFont2;
    const Bytes raw = {0x09, 0x00, 0xAA, 0xBB, 0xCC};  // the id it was read with, then the body
    stored->SetRawData(raw.data(), std::int32_t(raw.size()));
    // Exporting the font is what brings it into the movie, since nothing on the timeline uses it.
    // The second font below is exported for the same reason.
    stored->linkageKind = 1;
    stored->linkageIdentifier = "font";
    CFontElement* font = Add(std::move(stored));
    // Too short to hold an id: built from the face instead.
    auto broken = std::make_unique<CFontElement>("Arial", true, false);
    broken->sourceTagCode = kFont2;
    const Bytes one = {0x01};
    broken->SetRawData(one.data(), 1);
    broken->linkageKind = 1;
    broken->linkageIdentifier = "bold";
    Add(std::move(broken));
    MainLayer(1);
    const Movie movie = Build();
    const auto fonts = Find(movie.tags, kFont2);
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_EQ(movie.tags[fonts[0]].Id(), font->characterId);
    // The stored id 09 00 is replaced by the new one, and the rest of the body is passed on byte
    // for byte.
    EXPECT_EQ(Bytes(movie.tags[fonts[0]].body.begin() + 2, movie.tags[fonts[0]].body.end()),
              (Bytes{0xAA, 0xBB, 0xCC}));
    // The stored data was a single byte, so a body of this size can only have been built from the
    // face.
    EXPECT_GT(movie.tags[fonts[1]].body.size(), 8u);
}

// The first two bytes of stored data are the old id, so null data and any length below 2, negative
// ones included, are refused. A length of exactly 2 is accepted and gives an empty body; with 3
// bytes the body starts at data + 2 and is 1 byte long.
TEST(MovieBuilderStoredData, FontBodyNeedsRoomForItsId) {
    const std::uint8_t data[] = {1, 2, 3};
    const std::uint8_t* body = nullptr;
    // Starts at -1 so that the 0 expected further down must have been written by the call.
    std::int32_t length = -1;
    EXPECT_FALSE(StoredFontBody(nullptr, 4, body, length));
    EXPECT_FALSE(StoredFontBody(data, 1, body, length));
    EXPECT_FALSE(StoredFontBody(data, -5, body, length));
    ASSERT_TRUE(StoredFontBody(data, 2, body, length));
    EXPECT_EQ(length, 0);
    ASSERT_TRUE(StoredFontBody(data, 3, body, length));
    EXPECT_EQ(body, data + 2);
    EXPECT_EQ(length, 1);
}

// The element is shown without a document of its own: the builder makes a one-frame movie around
// it, shifted so that the given corner (100, 60) comes to the stage's origin.
TEST_F(MovieBuilderTest, ElementMovieShowsTheElementFromItsCorner) {
    CShapeElement* shape = AddShape();
    const fs::path path = dir / "element.swf";
    ASSERT_TRUE(builder.CreateElementMovie(path, shape, 24.0f, 0xFFFFFF, 100, 60, 4000, 2000, 8));
    const Movie movie = ReadMovie(path);
    ASSERT_TRUE(movie.ok);
    EXPECT_EQ(movie.frameCount, 1);
    EXPECT_EQ(Codes(movie.tags), (std::vector<std::uint16_t>{kSetBackground, kDefineShape, kPlace, kShowFrame}));
    // The placement is translated by (-100, -60) and the element leaves no user behind.
    const auto m = MakeSwfMatrix(CMatrix(1.0f, 1.0f, 0.0f, 0.0f, -100, -60));
    CSwfStream expected;
    m->Write(expected);
    const Bytes& place = movie.tags[2].body;
    // The matrix starts at offset 5, after the flags, the depth and the character id. The expected
    // bytes come from the same matrix writer, so this checks the translation and not the bit
    // packing.
    EXPECT_EQ(Bytes(place.begin() + 5, place.begin() + 5 + expected.GetByteCount()),
              Bytes(expected.Data(), expected.Data() + expected.GetByteCount()));
    EXPECT_TRUE(shape->GetUsers().empty());
}

// At 12 frames a second 0.1 s is 1.2 frames, so the sound needs two. The total of 4 is higher
// because the movie has frames besides those, the opening seek frame among them.
TEST_F(MovieBuilderTest, SoundPreviewOfATenthOfASecondStreamsTwoFrames) {
    CSoundElement* sound = AddSound(0.1);
    const fs::path path = dir / "preview.swf";
    ASSERT_TRUE(BuildSoundPreviewMovie(path, *sound, 12.0f));
    const Movie movie = ReadMovie(path);
    ASSERT_TRUE(movie.ok);
    EXPECT_EQ(movie.signature, 'C');
    EXPECT_EQ(movie.version, 6);
    const auto codes = Codes(movie.tags);
    ASSERT_GE(codes.size(), 5u);
    EXPECT_EQ(codes[0], kSetBackground);
    // The first frame seeks to the frame its host asks for, then the
    // stream follows.
    EXPECT_EQ(codes[1], kDoAction);
    EXPECT_EQ(codes[2], kShowFrame);
    EXPECT_EQ(codes[3], kStreamHead2);
    const Bytes& seek = movie.tags[1].body;
    ASSERT_EQ(seek.size(), 50u);
    // The four bytes before the name are the push action's code, its two-byte length and the type
    // byte.
    EXPECT_EQ(std::string(seek.begin() + 4, seek.begin() + 14), "tesselSeek");
    // Action 0x9F goes to the frame whose number is on the stack; its one data byte, 01, makes the
    // movie play on from there. The last 0 ends the actions.
    EXPECT_EQ(Bytes(seek.end() - 5, seek.end()), (Bytes{0x9F, 0x01, 0x00, 0x01, 0x00}));
    EXPECT_EQ(movie.frameCount, 4);
    EXPECT_EQ(codes[codes.size() - 2], kDoAction);
    EXPECT_EQ(codes.back(), kShowFrame);
    const Bytes& action = movie.tags[Find(movie.tags, kDoAction).back()].body;
    ASSERT_EQ(action.size(), 42u);
    // The name is 24 characters long, so it runs from offset 4 up to 28.
    EXPECT_EQ(std::string(action.begin() + 4, action.begin() + 28), "FSCommand:OnFrameChanged");
    // Action 0x22 reads a property and 0x9A opens a URL taken from the stack, with one data byte
    // of 0. With an FSCommand URL this sends a message to the host instead of loading a page, and
    // the property value travels as its argument.
    EXPECT_EQ(Bytes(action.begin() + 36, action.end()), (Bytes{0x22, 0x9A, 0x01, 0x00, 0x00, 0x00}));
}

// With no data there is nothing to define, and a start tag would name a character that does not
// exist. Both are left out, and the id stays 0.
TEST_F(MovieBuilderTest, SoundWithoutDataDefinesNothingAndStartsNothing) {
    auto silent = std::make_unique<CSoundElement>();
    CSoundElement* sound = Add(std::move(silent));
    MainLayer(1)->keyFrames[0]->sound = std::make_unique<CSoundInfo>(sound);
    const Movie movie = Build();
    EXPECT_EQ(Count(movie.tags, kDefineSound), 0u);
    EXPECT_EQ(Count(movie.tags, kStartSound), 0u);
    EXPECT_EQ(sound->characterId, 0);
}

}  // namespace

namespace {

// Takes two hex digits per byte, so "0a1" gives the single byte 0x0A and drops the odd digit.
// Digits that are not hex make std::stoi throw, which for a constant at namespace scope ends the
// program before any test runs.
Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(std::uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A DefineMorphShape body (after the character id) with a clipped bitmap fill
// of character 1 at offset 8.
const Bytes kMorphBody = FromHex(
    "0000340000000341010000000001020304050607081000000200ff0000ff00ff0000ffff0000ffffff0000ffff0114002800000000ff0909"
    "09ff110d01429da3df930081018200110d01429da3df930081018200");

// The stored morph body refers to its bitmap by an old id. The build must define the image first,
// under a new id, and then write the body unchanged except for that reference.
TEST_F(MovieBuilderTest, MorphShapeDefinesItsImageAndWritesItsStoredBodyWithTheNewId) {
    CShapeElement* filler = AddShape();  // takes the first ids
    CImageElement* image = AddImage(2);
    image->characterId = 1;  // the id the stored body names
    auto morph = std::make_unique<CMorphShapeElement>();
    morph->morphVersion = 1;
    morph->sourceTagCode = 46;
    morph->SetRawData(kMorphBody.data(), std::int32_t(kMorphBody.size()));
    // Parses the raw body, so it has to come after SetRawData.
    morph->ReadSwf();
    CMorphShapeElement* shape = Add(std::move(morph));
    CLayer* layer = MainLayer(3);
    layer->keyFrames[0]->AddPlacement(filler, At(0, 0), CCxform(), 0, nullptr);
    layer->keyFrames[0]->AddPlacement(shape, At(0, 0), CCxform(), 0, nullptr);
    const Movie movie = Build();
    ExpectDefinedOnceBeforeUse(movie);
    const auto morphs = Find(movie.tags, 46);
    ASSERT_EQ(morphs.size(), 1u);
    const Tag& tag = movie.tags[morphs[0]];
    EXPECT_EQ(tag.Id(), shape->characterId);
    ASSERT_EQ(tag.body.size(), kMorphBody.size() + 2);
    // The filler shape is placed first and takes id 1, which forces the image onto another id. If
    // it kept 1, a body written without the replacement would pass unnoticed.
    EXPECT_NE(image->characterId, 1);
    // Offset 8 of the stored body becomes offset 10 in the tag, because the tag puts the morph's
    // own two-byte id in front.
    EXPECT_EQ(tag.U16(10), image->characterId);
    Bytes expected = kMorphBody;
    expected[8] = std::uint8_t(image->characterId);
    expected[9] = std::uint8_t(image->characterId >> 8);
    EXPECT_EQ(Bytes(tag.body.begin() + 2, tag.body.end()), expected);
    // The image comes before the morph; the morph moves with a growing ratio in the later frames.
    EXPECT_LT(Find(movie.tags, kLossless2).at(0), morphs[0]);
    // Frame 0 places the filler and the morph, and frames 1 and 2 each move the morph: 2 + 2 = 4.
    EXPECT_EQ(Count(movie.tags, kPlace), 4u);
}

// A single frame would show only the start of the morph, so its element movie has 24 frames, each
// with one placement tag for the shape.
TEST_F(MovieBuilderTest, ElementMovieOfAMorphShapeRunsTwentyFourFrames) {
    auto morph = std::make_unique<CMorphShapeElement>();
    morph->morphVersion = 1;
    morph->sourceTagCode = 46;
    morph->SetRawData(kMorphBody.data(), std::int32_t(kMorphBody.size()));
    morph->ReadSwf();
    CMorphShapeElement* shape = Add(std::move(morph));
    const fs::path path = dir / "morph.swf";
    ASSERT_TRUE(builder.CreateElementMovie(path, shape, 12.0f, 0, 0, 0, 2000, 2000, 8));
    const Movie movie = ReadMovie(path);
    EXPECT_EQ(movie.frameCount, 24);
    EXPECT_EQ(Count(movie.tags, kPlace), 24u);
}

// The clip is known only through the library's list of unowned elements and is not on the
// timeline. Its sprite, init actions and export must still come before the first definition that
// the timeline needs.
TEST_F(MovieBuilderTest, ClassClipsOfTheSecondListAreDefinedFirst) {
    CShapeElement* shape = AddShape();
    auto classClip = std::make_unique<CMovieClipElement>();
    classClip->linkageKind = 1;
    classClip->linkageIdentifier = "__Packages.a.B";
    classClip->timeline->initActions = Actions(CActionElement::kInit, {0x00});
    // The library gets a plain pointer here; the clip still belongs to the local unique_ptr.
    library.AddUnowned(classClip.get());
    MainLayer(1)->keyFrames[0]->AddPlacement(shape, At(0, 0), CCxform(), 0, nullptr);
    const Movie movie = Build();
    ExpectDefinedOnceBeforeUse(movie);
    EXPECT_EQ(Codes(movie.tags), (std::vector<std::uint16_t>{kSetBackground, kSprite, kDoInitAction, kExport,
                                                             kDefineShape, kPlace, kShowFrame}));
    EXPECT_EQ(movie.tags[1].Id(), classClip->characterId);
    // Empties the list before classClip is destroyed at the end of the test, because the library
    // is part of the fixture and would otherwise outlive the clip it points to.
    library.unownedElements.clear();
}

}  // namespace
