/*
 * Tests the library that owns a document's elements: serials and generated names, lookup by
 * character id and font, marking the glyphs that texts need, and loading and saving. A load
 * appends to what the library holds and numbers each new element from the saved counter, and a
 * load that throws must leave the library as it was. The save tests compare whole byte images, and
 * one image is written by hand in an older layout. Records are read through the shared
 * serialization context, so the loading tests use the fixture and switch its current library when
 * they load into another one.
 */
#include "Tessel/model/elements/library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Tessel/core/signals/signals.h"
#include "Tessel/core/values/cxform.h"
#include "Tessel/core/values/matrix.h"
#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/text_element.h"
#include "elements_test_util.h"
#include "rich_library.h"

namespace {

using namespace elements_test;

// Counts live instances, to see which elements a library destroys.
struct CountedElement : CElement {
    // The counter is held by reference, so it has to outlive every instance that counts in it.
    explicit CountedElement(int& live) : live(live) { ++live; }
    ~CountedElement() override { --live; }
    int& live;
};

// A serial is the counter after adding one, so the first is 1 and 0 means none was given. An
// element added without a serial uses up no number: a gets 1, c gets 2, and b gets 3 when asked
// for later.
TEST(Library, AddAssignsSerialsOnlyWhenAskedAndKeepsOrder) {
    CLibrary library;
    CElement* a = library.Add(std::make_unique<CElement>(), true);
    CElement* b = library.Add(std::make_unique<CElement>(), false);
    CElement* c = library.Add(std::make_unique<CElement>(), true);
    EXPECT_EQ(a->elementId.serial, 1);
    EXPECT_EQ(b->elementId.serial, 0);
    EXPECT_EQ(c->elementId.serial, 2);
    EXPECT_EQ(library.serialCounter, 2);
    ASSERT_EQ(library.elements.size(), 3u);
    EXPECT_EQ(library.elements[0].get(), a);
    EXPECT_EQ(library.elements[2].get(), c);
    EXPECT_EQ(library.AssignSerial(b), b);
    EXPECT_EQ(b->elementId.serial, 3);
}

// The hooks are plain functions without a context argument, so the calls are counted in globals,
// which each test resets before use.
int g_beforeDeleteCalls = 0;
int g_afterAddCalls = 0;
int g_afterLoadCalls = 0;
void CountBeforeDelete(CElement*) { ++g_beforeDeleteCalls; }
void CountAfterAdd(const CConversionStop* stop, CElement*) {
    // A load is expected to pass no stop object; the call count alone would not show this.
    EXPECT_EQ(stop, nullptr);
    ++g_afterAddCalls;
}
void CountAfterLoad(CElement*) { ++g_afterLoadCalls; }

TEST(Library, DestroysOwnedElementsButNotUnownedOnes) {
    int live = 0;
    g_beforeDeleteCalls = 0;
    // Declared outside the inner block, so it is still alive when the library is destroyed and its
    // survival can be counted.
    CountedElement outside(live);
    {
        CLibrary library;
        library.hooks.beforeDelete = CountBeforeDelete;
        library.Add(std::make_unique<CountedElement>(live), true);
        library.Add(std::make_unique<CountedElement>(live), true);
        library.AddUnowned(&outside);
        EXPECT_EQ(live, 3);
    }
    // Destroying the library took the two owned elements and left the outside one. The hook ran
    // for the owned ones only.
    EXPECT_EQ(live, 1);
    EXPECT_EQ(g_beforeDeleteCalls, 2);
}

// The name uses the counter plus one, and the flag only decides whether that number is stored.
// With the counter at 0 both first calls give "Symbol 1"; the second stores 1, so the third gives
// "Symbol 2" and leaves the counter at 1.
TEST(Library, UniqueNamesAdvanceOnlyWhenAsked) {
    CLibrary library;
    std::string name;
    library.MakeUniqueName(name, false);
    EXPECT_EQ(name, "Symbol 1");
    library.MakeUniqueName(name, true);
    EXPECT_EQ(name, "Symbol 1");
    library.MakeUniqueName(name, false);
    EXPECT_EQ(name, "Symbol 2");
    EXPECT_EQ(library.nameCounter, 1);
}

// An id of 0 means none, so asking for it finds nothing even though an element holds it. Of two
// elements with the same id, the one added first is returned.
TEST(Library, FindByCharacterIdIgnoresZeroAndUnownedElements) {
    CLibrary library;
    CElement* zero = library.Add(std::make_unique<CElement>(), true);
    CElement* five = library.Add(std::make_unique<CElement>(), true);
    CElement* alsoFive = library.Add(std::make_unique<CElement>(), true);
    CElement outside;
    outside.characterId = 9;
    library.AddUnowned(&outside);
    zero->characterId = 0;
    five->characterId = 5;
    alsoFive->characterId = 5;
    EXPECT_EQ(library.FindByCharacterId(0), nullptr);
    EXPECT_EQ(library.FindByCharacterId(5), five);
    EXPECT_EQ(library.FindByCharacterId(9), nullptr);
    library.ClearCharacterIds();
    EXPECT_EQ(library.FindByCharacterId(5), nullptr);
    // Clearing reaches unowned elements too, although the lookup does not: the outside one goes
    // from 9 to 0.
    EXPECT_EQ(outside.characterId, 0);
}

// The lookup stays right however the elements change after it was last
// asked: added, renumbered, taken out (the others move up) or asked for an
// id no element has, again and again.
TEST(Library, FindByCharacterIdFollowsTheElementsAsTheyChange) {
    CLibrary library;
    std::vector<CElement*> added;
    for (std::uint16_t id = 1; id <= 4; ++id) {
        // Each id is asked for just before its element exists, so a remembered miss would hide the
        // element added next.
        EXPECT_EQ(library.FindByCharacterId(id), nullptr);
        added.push_back(library.Add(std::make_unique<CElement>(), true));
        added.back()->characterId = id;
        EXPECT_EQ(library.FindByCharacterId(id), added.back());
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(library.FindByCharacterId(77), nullptr);
    added[1]->characterId = 20;
    // The old id has to stop matching as soon as the element is renumbered, without the library
    // being told.
    EXPECT_EQ(library.FindByCharacterId(2), nullptr);
    EXPECT_EQ(library.FindByCharacterId(20), added[1]);
    added[3]->characterId = 1;  // a second element with id 1: the first keeps it
    EXPECT_EQ(library.FindByCharacterId(1), added[0]);
    // This destroys added[0], so that pointer must not be followed any more. The others move up
    // one place, and added[3], until now the second holder of id 1, becomes the one to find.
    library.elements.erase(library.elements.begin());
    EXPECT_EQ(library.FindByCharacterId(1), added[3]);
    EXPECT_EQ(library.FindByCharacterId(3), added[2]);
    EXPECT_EQ(library.FindByCharacterId(20), added[1]);
}

TEST(Library, FindsFontsByExactFaceAndStyleAndCreatesMissingOnes) {
    CLibrary library;
    // This plain element takes serial 1, so the font created below gets 2, and the font search has
    // to pass over an element that is no font.
    library.Add(std::make_unique<CElement>(), true);
    EXPECT_EQ(library.FindFont("DejaVu Sans", false, false), nullptr);
    CFontElement* regular = library.FindOrCreateFont("DejaVu Sans", false, false);
    ASSERT_NE(regular, nullptr);
    EXPECT_EQ(regular->elementId.serial, 2);
    EXPECT_EQ(library.elements.back().get(), regular);
    EXPECT_EQ(library.FindFont("DejaVu Sans", false, false), regular);
    // Asking again returns the same font and adds nothing, which the unchanged element count
    // confirms.
    EXPECT_EQ(library.FindOrCreateFont("DejaVu Sans", false, false), regular);
    EXPECT_EQ(library.elements.size(), 2u);

    // Case and each style flag tell fonts apart.
    EXPECT_EQ(library.FindFont("dejavu sans", false, false), nullptr);
    CFontElement* bold = library.FindOrCreateFont("DejaVu Sans", true, false);
    CFontElement* italic = library.FindOrCreateFont("DejaVu Sans", false, true);
    EXPECT_NE(bold, regular);
    EXPECT_NE(italic, regular);
    EXPECT_NE(italic, bold);
    EXPECT_EQ(library.elements.size(), 4u);
    // Only the four additions used a serial; the repeated lookups did not.
    EXPECT_EQ(library.serialCounter, 4);

    // Unowned fonts are not found.
    CFontElement other("Liberation Sans", false, false);
    library.AddUnowned(&other);
    EXPECT_EQ(library.FindFont("Liberation Sans", false, false), nullptr);
}

// Records the arguments a signal is fired with.
struct ProgressRecorder : CSignalListener {
    void OnSignal(std::intptr_t argument) override { values.push_back(argument); }
    std::vector<std::intptr_t> values;
};

// A glyph may be in the font's map without being marked, so both are checked; a missing glyph
// counts as unused.
bool IsUsed(const CFontElement& font, char16_t code) {
    auto it = font.glyphs.find(std::uint16_t(code));
    return it != font.glyphs.end() && it->second->used;
}

TEST(Library, CollectFontCharactersMarksWhatTheTextsEmbed) {
    CLibrary library;
    CFontElement* sans = library.FindOrCreateFont("DejaVu Sans", false, false);
    CFontElement* serif = library.FindOrCreateFont("Liberation Serif", false, false);
    // A glyph marked by an earlier export is cleared.
    sans->GetGlyphShape(u'Z', false);
    sans->glyphs.at(u'Z')->used = true;

    auto addChar = [](CTextElement& text, CFontElement* font, char16_t code) {
        auto c = std::make_unique<CTextChar>();
        c->font = font;
        c->code = code;
        text.chars.push_back(std::move(c));
    };
    auto* shown = static_cast<CTextElement*>(library.Add(std::make_unique<CTextElement>(), true));
    addChar(*shown, sans, u'A');
    addChar(*shown, serif, u'B');
    // A font whose face is closed builds no glyph: nothing to mark, nothing breaks.
    CFontElement* closed = library.FindOrCreateFont("DejaVu Sans", true, false);
    closed->ReleaseFontObjects();
    addChar(*shown, closed, u'A');
    auto* unembedded = static_cast<CTextElement*>(library.Add(std::make_unique<CTextElement>(), true));
    // The text opts out of embedding, so its C must stay unmarked although the font is open and in
    // the library.
    unembedded->noGlyphEmbedding = true;
    addChar(*unembedded, sans, u'C');

    auto* field = static_cast<CTextElement*>(library.Add(std::make_unique<CTextElement>(), true));
    // Kind 2 is an edit text. It takes its characters from the embed set and its font from the
    // edit settings, so x and y are marked in serif.
    field->textKind = 2;
    field->editText.SetHasFont(true);
    field->editText.font = serif;
    field->embedChars = std::make_unique<CEmbedCharSet>();
    field->embedChars->extraChars = {u'x', u'y'};
    addChar(*field, serif, u'q');  // an edit text's characters are not collected
    auto* fontless = static_cast<CTextElement*>(library.Add(std::make_unique<CTextElement>(), true));
    fontless->textKind = 2;
    // The font pointer is set but the flag says there is no font, so the flag decides and z stays
    // unmarked.
    fontless->editText.SetHasFont(false);
    fontless->editText.font = serif;
    fontless->embedChars = std::make_unique<CEmbedCharSet>();
    fontless->embedChars->extraChars = {u'z'};

    CSignal createMovie;
    ProgressRecorder progress;
    createMovie.Connect(&progress);
    CSignalRegistry::Instance()->Register("CreateMovie", &createMovie);
    library.CollectFontCharacters();
    // The registry was given the address of a local signal, so the entry is taken out before that
    // signal goes out of scope.
    CSignalRegistry::Instance()->Remove("CreateMovie");

    EXPECT_TRUE(IsUsed(*sans, u'A'));
    EXPECT_TRUE(IsUsed(*serif, u'B'));
    EXPECT_FALSE(IsUsed(*sans, u'Z'));
    EXPECT_FALSE(IsUsed(*sans, u'C'));
    EXPECT_TRUE(IsUsed(*serif, u'x'));
    EXPECT_TRUE(IsUsed(*serif, u'y'));
    EXPECT_FALSE(IsUsed(*serif, u'q'));
    EXPECT_FALSE(IsUsed(*serif, u'z'));
    EXPECT_TRUE(closed->glyphs.empty());
    EXPECT_EQ(sans->GetGlyphIndex(u'A'), 0);
    // The signal fires once for each of the seven elements with 30 * i / 7 cut to a whole number:
    // the third gives 90 / 7 = 12, the fourth 120 / 7 = 17, and the last exactly 30.
    EXPECT_EQ(progress.values, (std::vector<std::intptr_t>{4, 8, 12, 17, 21, 25, 30}));

    // Without the notification the collection still runs.
    sans->glyphs.at(u'Z')->used = true;
    library.CollectFontCharacters();
    EXPECT_FALSE(IsUsed(*sans, u'Z'));
    EXPECT_TRUE(IsUsed(*sans, u'A'));
}

TEST_F(ElementsTest, LoadGivesFreshSerialsAfterTheSavedCounterAndCallsTheHooks) {
    CLibrary source;
    source.nameCounter = 4;
    source.serialCounter = 10;
    // The elements are saved without serials, so the numbers checked after the load can only have
    // been given by the load.
    for (int i = 0; i < 3; ++i) source.Add(std::make_unique<CMovieClipElement>(), false);
    CByteWriter writer;
    source.Save(writer);

    g_afterAddCalls = g_afterLoadCalls = 0;
    library.hooks.afterAdd = CountAfterAdd;
    library.hooks.afterLoad = CountAfterLoad;
    // The hooks are already set at this point, and the counts of three below show that a direct
    // Add does not call them.
    library.Add(std::make_unique<CMovieClipElement>(), true);  // loading appends
    CByteReader reader = Reader(Bytes(writer));
    library.Load(reader);
    ASSERT_EQ(library.elements.size(), 4u);
    // The saved counter 10 replaces the library's own, and each loaded element then takes the next
    // number, from 11 to 13.
    EXPECT_EQ(library.elements[1]->elementId.serial, 11);
    EXPECT_EQ(library.elements[2]->elementId.serial, 12);
    EXPECT_EQ(library.elements[3]->elementId.serial, 13);
    EXPECT_EQ(library.serialCounter, 13);
    EXPECT_EQ(library.nameCounter, 4);
    EXPECT_EQ(g_afterAddCalls, 3);
    EXPECT_EQ(g_afterLoadCalls, 3);
}

// A library image holding one good clip and then an element of the code.
std::vector<std::uint8_t> ImageWithCode(std::uint16_t code) {
    CLibrary source;
    source.serialCounter = 7;
    source.Add(std::make_unique<CMovieClipElement>(), false);
    CByteWriter writer;
    source.Save(writer);
    auto bytes = Bytes(writer);
    // The element count follows three four-byte integers with its low byte first, so changing this
    // one byte turns the saved count of 1 into 2.
    bytes[12] = 2;  // two elements
    const std::size_t second = bytes.size();
    CMovieClipElement clip;
    CByteWriter element;
    // A type code stands before each element's record and selects the class to create. The cast
    // keeps the same 16 bits.
    element.WriteInt16(static_cast<std::int16_t>(code));
    clip.Save(element);
    const auto more = Bytes(element);
    bytes.insert(bytes.end(), more.begin(), more.end());
    EXPECT_GT(bytes.size(), second);
    return bytes;
}

// Plays the part of a create hook that yields no element, which a load has to treat as a failure.
CElement* MakeNothing() { return nullptr; }

TEST_F(ElementsTest, CodesTheLibraryCannotMakeFailTheWholeLoad) {
    struct Case {
        std::uint16_t code;
        const char* message;
    } cases[] = {
        {0x0999, "type code 0x0999"}, {0x0104, "type code 0x0104"}, {0x0700, "type code 0x0700"},
        {0x0000, "type code 0x0000"},
    };
    // The Add below raises this counter to 4, while the image carries 7, so a failed load that
    // kept the image's counter would be noticed.
    library.serialCounter = 3;
    library.Add(std::make_unique<CMovieClipElement>(), true);
    for (const Case& c : cases) {
        CByteReader reader = Reader(ImageWithCode(c.code));
        try {
            // The good clip comes first in the image, so it has been read by the time the bad code
            // is met and has to be dropped again. All cases use the same library, so anything left
            // behind would also upset the next one.
            library.Load(reader);
            ADD_FAILURE() << "loaded code " << c.code;
        } catch (const CByteReadError& error) {
            // The message has to name the code in hex, so that a failed load can be traced to the
            // element type that caused it.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
        EXPECT_EQ(library.elements.size(), 1u) << "nothing of a failed load stays";
        EXPECT_EQ(library.serialCounter, 4);
    }
}

TEST_F(ElementsTest, SecondClipCodeLoadsAsAClipOrThroughItsHook) {
    {
        CByteReader reader = Reader(ImageWithCode(0x601));
        library.Load(reader);
        ASSERT_EQ(library.elements.size(), 2u);
        // With no hook set, code 0x601 gives an element that also counts as kind 0x600.
        EXPECT_TRUE(library.elements[1]->IsKindOf(0x600));
    }
    // Once a hook is set it alone decides: a null result fails the load and does not fall back to
    // a clip. The two elements from before stay.
    library.hooks.create601 = MakeNothing;
    CByteReader reader = Reader(ImageWithCode(0x601));
    EXPECT_THROW(library.Load(reader), CByteReadError);
    EXPECT_EQ(library.elements.size(), 2u);
}

// Adding one to 0x7FFFFFFF gives 0x80000000, which is -2147483648 as a signed number. Signed
// overflow is undefined in C++ and the counters come from the document, so both the serial and the
// name number have to wrap.
TEST_F(ElementsTest, CountersFromADocumentWrapInsteadOfOverflowing) {
    CLibrary source;
    source.serialCounter = 0x7FFFFFFF;
    source.nameCounter = 0x7FFFFFFF;
    source.Add(std::make_unique<CMovieClipElement>(), false);
    CByteWriter writer;
    source.Save(writer);
    CByteReader reader = Reader(Bytes(writer));
    library.Load(reader);
    EXPECT_EQ(library.elements[0]->elementId.serial, std::int32_t(0x80000000u));
    std::string name;
    library.MakeUniqueName(name, false);
    EXPECT_EQ(name, "Symbol -2147483648");
}

TEST_F(ElementsTest, HugeElementCountFailsBeforeReadingRecords) {
    CByteWriter writer;
    // Three header integers and then a count of 4294967295 with no element data after it.
    writer.WriteInt(0).WriteInt(0).WriteInt(0).WriteUInt32(0xFFFFFFFFu);
    CByteReader reader = Reader(Bytes(writer));
    EXPECT_THROW(library.Load(reader), CByteReadError);
    EXPECT_TRUE(library.elements.empty());
}

TEST_F(ElementsTest, SaveLoadSaveOfARichLibraryGivesTheSameBytes) {
    BuildRichLibrary(library);
    CByteWriter first;
    library.Save(first);
    const auto bytes = Bytes(first);

    CLibrary loaded;
    // The current library is switched to the one being loaded, so that references inside the
    // records lead to its elements and not to the source's.
    CSerializeContext::Instance()->currentLibrary = &loaded;
    CByteReader reader = Reader(bytes);
    loaded.Load(reader);
    EXPECT_EQ(reader.GetRemaining(), 0u);
    CByteWriter second;
    loaded.Save(second);
    auto again = Bytes(second);
    // Loading gives every element a fresh serial after the saved counter, so
    // the counter (bytes 8 to 11) is the one field that moves on.
    ASSERT_EQ(again.size(), bytes.size());
    // Each loaded element moved the counter on by one, so the difference equals the number of
    // elements.
    EXPECT_EQ(loaded.serialCounter, library.serialCounter + std::int32_t(library.elements.size()));
    for (int i = 0; i < 4; ++i) again[8 + std::size_t(i)] = bytes[8 + std::size_t(i)];
    EXPECT_EQ(again, bytes);

    // References resolved to the loaded elements, and shared states stayed
    // shared.
    ASSERT_EQ(loaded.elements.size(), library.elements.size());
    auto* top = dynamic_cast<CMovieClipElement*>(loaded.elements.back().get());
    ASSERT_NE(top, nullptr);
    std::vector<CElement*> used;
    top->CollectUsedElements(used);
    ASSERT_FALSE(used.empty());
    for (CElement* element : used) {
        // Elements are compared by address: a placement still pointing into the source library
        // would hold an equal element but fail here.
        EXPECT_NE(std::find_if(loaded.elements.begin(), loaded.elements.end(),
                               [element](const auto& e) { return e.get() == element; }),
                  loaded.elements.end());
    }
    const CPlacement* shared = FindSharedPlacement(loaded);
    ASSERT_NE(shared, nullptr);
    ASSERT_GT(shared->GetFrameCount(), 1);
    // These are pointers, so the check is that all frames use one state object. Separate states
    // with equal values would not pass.
    for (int i = 1; i < shared->GetFrameCount(); ++i) EXPECT_EQ(shared->GetFrame(i), shared->GetFrame(0));
    // The local library is about to be destroyed, so the context is pointed back at the fixture's.
    CSerializeContext::Instance()->currentLibrary = &library;
}

TEST_F(ElementsTest, EveryTruncationOfARichLibraryFailsCleanly) {
    BuildRichLibrary(library);
    CByteWriter writer;
    library.Save(writer);
    const auto bytes = Bytes(writer);

    CLibrary target;
    CSerializeContext::Instance()->currentLibrary = &target;
    // Every cut from no bytes at all to one byte short is tried, so each field in the image is at
    // some point the one that is missing.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        CByteReader reader;
        reader.SetData(length, bytes.data());
        EXPECT_THROW(target.Load(reader), CByteReadError) << length;
        // The same target serves every length, so an element or counter left by one failed load
        // would spoil the next. Stopping at the first such case keeps the output short.
        ASSERT_TRUE(target.elements.empty()) << length;
        ASSERT_EQ(target.serialCounter, 0);
    }
    CSerializeContext::Instance()->currentLibrary = &library;
}

// A library of format 1.61 written by hand: two clips, the second placing
// the first for three frames. Older layouts: the element base with its
// ignored fields, placements without the per-frame flag, sound settings
// without the effect byte.
std::vector<std::uint8_t> OldLibrary() {
    CByteWriter w;
    // The third integer is the serial counter and the last value is the number of elements.
    w.WriteInt(2).WriteInt(0).WriteInt(5).WriteUInt32(2);
    auto clip = [&w](std::int16_t id, const char* name, bool placesFirst) {
        w.WriteInt16(0x600);
        w.WriteInt16(id);
        w.AddBlob(nullptr, 0);
        w.WriteString(name);
        CMatrix().Save(w);
        CCxform().Save(w);
        w.WriteInt(0).WriteInt(0).WriteInt(100).WriteInt(100);
        w.WriteByte(0);
        // The second of these values, 39, is what the check below expects as the source tag code.
        w.WriteInt16(0).WriteInt16(39).WriteInt16(0).WriteInt16(0).WriteInt16(0);
        w.WriteString("").WriteString("");
        // Timeline: one layer.
        w.WriteUInt32(1);
        w.WriteUInt32(1).WriteString("Layer 1").WriteByte(1).WriteByte(0).WriteByte(0).WriteByte(0);
        w.WriteUInt32(1);  // one key frame
        // Flags, then start 0 and length 3, in the same order as in the current layout.
        w.WriteUInt32(0x102).WriteInt16(0).WriteInt16(3);
        w.WriteUInt32(placesFirst ? 1 : 0);
        if (placesFirst) {
            w.WriteInt16(1).WriteInt16(0).WriteString("inst").WriteInt16(0).WriteBool(false);
            w.WriteInt(0).WriteInt(0).WriteInt(0).WriteUInt32(0x80FFFFFF);
            // The number of states comes first, then a matrix, a color transform and a 16-bit
            // value for each.
            w.WriteUInt32(3);
            for (int i = 0; i < 3; ++i) {
                // Every state moves 20 further along x, giving 0, 20 and 40, so a load that mixed
                // up or shared the states would be seen.
                CMatrix(1, 1, 0, 0, 20 * i, 0).Save(w);
                CCxform().Save(w);
                w.WriteInt16(0);
            }
        }
        w.WriteString("label");
        w.WriteByte(0);
        w.WriteInt(0);  // no sound
        w.WriteByte(0).WriteUInt32(0).WriteUInt32(0).WriteInt16(0).WriteByte(0);  // settings, no effect byte
        w.WriteBool(false).WriteInt(1);
        w.WriteByte(1).WriteByte(1).WriteByte(1).WriteByte(1);
        w.WriteInt(0).WriteInt(0).WriteInt(0).WriteInt(0).WriteInt(0);
        w.WriteBool(false).WriteBool(true);
        w.WriteUInt32(0);  // guide paths
        w.WriteInt(-1).WriteInt(0).WriteInt(1).WriteUInt32(0).WriteBool(false).WriteUInt32(0).WriteUInt32(0);
        w.WriteString("").WriteBool(false).WriteBool(false);
    };
    // The first clip is written before the one that places it, so it is already in the library
    // when the placement is read.
    clip(1, "first", false);
    clip(2, "second", true);
    return Bytes(w);
}

TEST_F(ElementsTest, OlderLibraryLoadsAndSavesInTheCurrentLayout) {
    // The version has to be set before the load, because the record carries none and the context
    // tells the readers which layout to expect.
    SetVersion(1, 61);
    CByteReader reader = Reader(OldLibrary());
    library.Load(reader);
    EXPECT_EQ(reader.GetRemaining(), 0u);
    ASSERT_EQ(library.elements.size(), 2u);
    // Run on the library read from the old image and again on the one read from its re-saved form,
    // so both have to hold the same content.
    auto check = [](const CLibrary& lib) {
        auto* second = dynamic_cast<CMovieClipElement*>(lib.elements[1].get());
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->name, "second");
        EXPECT_EQ(second->sourceTagCode, 39);
        EXPECT_TRUE(second->exportInFirstFrame);
        const CKeyFrame& keyFrame = *second->timeline->layers[0]->keyFrames[0];
        EXPECT_EQ(keyFrame.label, "label");
        ASSERT_EQ(keyFrame.placements.size(), 1u);
        const CPlacement& placement = *keyFrame.placements[0];
        EXPECT_EQ(placement.GetElement(), lib.elements[0].get());
        // The old record has no per-frame flag, and its three stored states come in as one state
        // per frame.
        EXPECT_TRUE(placement.IsPerFrame());
        ASSERT_EQ(placement.GetFrameCount(), 3);
        EXPECT_EQ(placement.GetFrame(2)->matrix.translateX, 40);
    };
    check(library);

    CByteWriter current;
    // The context still says 1.61 while saving, yet the result is read as 2.60 below: Save writes
    // the current layout whatever version was loaded.
    library.Save(current);
    SetVersion(2, 60);
    CLibrary again;
    CSerializeContext::Instance()->currentLibrary = &again;
    CByteReader currentReader = Reader(Bytes(current));
    again.Load(currentReader);
    check(again);
    CSerializeContext::Instance()->currentLibrary = &library;
}

}  // namespace
