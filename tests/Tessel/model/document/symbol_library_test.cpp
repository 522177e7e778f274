/*
 * Checks how a symbol library counts, names and finds elements, and how elements travel through a
 * clipboard block of bytes and back. The tests build small clips and texts by hand, write them
 * with WriteElementsForClipboard, flatten the writer into a vector and read that with
 * ReadElementsFromClipboard. Writing numbers the elements through characterId, and the placements
 * read back point at the pasted copies. Fonts depend on shared state as well: the library given to
 * SetDocumentSymbolLibrary supplies its own font for an equal pasted one, so it has to be set
 * before reading and reset before that library is destroyed.
 */
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/document/element_block.h"

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/core/values/rgba.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"
#include "model_support.h"

namespace {

class SymbolLibraryTest : public model_test::ModelTest {};

// A clip that places each of the given elements.
CMovieClipElement* ClipUsing(std::vector<CElement*> used, const char* name) {
    // The caller owns the returned clip. The placements get plain pointers, so the used elements
    // must stay alive for as long as the clip is used.
    auto* clip = new CMovieClipElement();
    clip->name = name;
    // A new layer already has a key frame, so front() below has something to return.
    auto layer = std::make_unique<CLayer>("", 1);
    for (CElement* element : used) {
        auto placement = std::make_unique<CPlacement>();
        placement->SetElement(element);
        layer->keyFrames.front()->placements.push_back(std::move(placement));
    }
    clip->timeline->layers.push_back(std::move(layer));
    return clip;
}

TEST_F(SymbolLibraryTest, IdsNamesAndCounts) {
    // Both globals become part of the ids handed out, followed by a serial that starts at 1 in a
    // new library.
    g_processId = 77;
    g_documentStamp = 5;
    CSymbolLibrary symbols;
    auto* a = new CMovieClipElement();
    auto* b = new CMovieClipElement();
    auto* c = new CMovieClipElement();
    EXPECT_EQ(symbols.AddRef(a), 1);
    // A second AddRef only raises the count. It uses up no serial, so c, the third element, gets 3
    // and not 4.
    EXPECT_EQ(symbols.AddRef(a), 2);
    EXPECT_EQ(a->elementId, CElementId(77, 5, 1));
    symbols.AddRef(b);
    symbols.AddRef(c);
    EXPECT_EQ(c->elementId.serial, 3);
    EXPECT_EQ(symbols.FindById(CElementId(77, 5, 2)), b);
    // The whole id has to match: serial 2 exists, but under stamp 5.
    EXPECT_EQ(symbols.FindById(CElementId(77, 6, 2)), nullptr);

    // Three elements and the counter at 1 give "Symbol 4"; then 5.
    std::string name;
    symbols.NewSymbolName(name);
    EXPECT_EQ(name, "Symbol 4");
    symbols.NewSymbolName(name);
    EXPECT_EQ(name, "Symbol 5");

    CLibrary exportLibrary;
    symbols.AddAllTo(&exportLibrary);
    // The elements go to the list that the export library does not own, because symbols still
    // holds them.
    EXPECT_EQ(exportLibrary.unownedElements.size(), 3u);
    EXPECT_TRUE(exportLibrary.elements.empty());

    // Clear keeps the serials going but restarts the names.
    symbols.Clear();
    EXPECT_TRUE(symbols.GetCounts().empty());
    auto* d = new CMovieClipElement();
    symbols.AddRef(d);
    EXPECT_EQ(d->elementId.serial, 4);
    // One element plus the counter back at 1 gives 2.
    symbols.NewSymbolName(name);
    EXPECT_EQ(name, "Symbol 2");
    // The process id is global, so it is put back for the tests that follow.
    g_processId = 0;
}

TEST_F(SymbolLibraryTest, ReleaseLowersTheCountAndDropsTheEntryAtZero) {
    CSymbolLibrary symbols;
    // Declared after symbols, the element is destroyed first, so the library must have dropped its
    // entry by then.
    auto element = std::make_unique<CMovieClipElement>();
    symbols.AddRef(element.get());
    symbols.AddRef(element.get());
    EXPECT_EQ(symbols.Release(element.get()), 1);
    EXPECT_TRUE(symbols.Contains(element.get()));
    // 0 means that this call took away the last reference, unlike the -1 below for an element
    // without an entry.
    EXPECT_EQ(symbols.Release(element.get()), 0);
    EXPECT_FALSE(symbols.Contains(element.get()));
    // Not in the library (any more): nothing to lower.
    EXPECT_EQ(symbols.Release(element.get()), -1);
    EXPECT_EQ(symbols.Release(nullptr), -1);
    // The library no longer owns it; the caller deletes it here.
}

TEST_F(SymbolLibraryTest, DependencyOrderPutsUsedElementsFirst) {
    auto leaf = std::make_unique<CMovieClipElement>();
    std::unique_ptr<CMovieClipElement> middle(ClipUsing({leaf.get()}, "middle"));
    // top uses leaf directly and also through middle, so leaf has to come before both and still
    // appear only once.
    std::unique_ptr<CMovieClipElement> top(ClipUsing({middle.get(), leaf.get()}, "top"));
    auto lone = std::make_unique<CMovieClipElement>();
    std::vector<CElement*> list = {top.get(), lone.get(), middle.get(), leaf.get()};
    OrderElementsByDependency(list);
    // For a missing element this gives the list size, one past the last valid position.
    auto at = [&](CElement* e) { return std::find(list.begin(), list.end(), e) - list.begin(); };
    EXPECT_EQ(list.size(), 4u);
    EXPECT_LT(at(leaf.get()), at(middle.get()));
    EXPECT_LT(at(middle.get()), at(top.get()));

    // A list that is already in order must come back unchanged.
    std::vector<CElement*> collected = {leaf.get(), middle.get(), top.get()};
    OrderElementsByDependency(collected);
    EXPECT_EQ(collected, (std::vector<CElement*>{leaf.get(), middle.get(), top.get()}));
    std::vector<CElement*> none;
    OrderElementsByDependency(none);
    EXPECT_TRUE(none.empty());
}

TEST_F(SymbolLibraryTest, ElementBlocksRoundTrip) {
    auto leaf = std::make_unique<CMovieClipElement>();
    leaf->name = "leaf";
    // No library hands out ids here, so fixed ones make the bytes predictable.
    leaf->elementId = CElementId(1, 2, 3);
    std::unique_ptr<CMovieClipElement> top(ClipUsing({leaf.get()}, "top"));
    top->elementId = CElementId(1, 2, 4);
    // The user stands before the element it uses. Writing has to turn this round, which is why
    // leaf gets character id 1 and top gets 2.
    std::vector<CElement*> list = {top.get(), leaf.get()};
    CByteWriter writer;
    WriteElementsForClipboard(list, writer);
    EXPECT_EQ(leaf->characterId, 1);
    EXPECT_EQ(top->characterId, 2);
    std::vector<std::uint8_t> bytes(writer.GetSize());
    writer.Flatten(bytes.data());
    // The count 2 takes two bytes, then the leaf's id follows as the four-byte integers 1, 2 and
    // 3, all low byte first. The type code starts after that.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 16),
              (std::vector<std::uint8_t>{2, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 6}));

    CByteReader reader;
    reader.SetData(bytes.size(), bytes.data());
    PastedElementList pasted;
    ASSERT_TRUE(ReadElementsFromClipboard(reader, pasted));
    ASSERT_EQ(pasted.size(), 2u);
    EXPECT_TRUE(pasted[0].owned);
    EXPECT_EQ(pasted[0].element->name, "leaf");
    EXPECT_EQ(pasted[0].element->elementId, CElementId(1, 2, 3));
    auto* pastedTop = static_cast<CMovieClipElement*>(pasted[1].element);
    // The placement must lead to the pasted leaf, not to the original one, which is still alive
    // here.
    EXPECT_EQ(pastedTop->timeline->layers[0]->keyFrames[0]->placements[0]->GetElement(), pasted[0].element);
    {
        // The inner scope destroys the library while pasted still holds the elements, so the
        // library may only borrow them.
        CLendingLibrary library;
        AddPastedElementsToLibrary(pasted, &library);
        EXPECT_EQ(library.FindByCharacterId(2), pasted[1].element);
    }
    ClearPastedElements(pasted);
    EXPECT_TRUE(pasted.empty());

    // Every cut of the block fails and leaves nothing behind.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        CByteReader part;
        part.SetData(cut, bytes.data());
        PastedElementList none;
        EXPECT_FALSE(ReadElementsFromClipboard(part, none)) << cut;
        EXPECT_TRUE(none.empty());
    }
    // A type code the factory cannot make.
    bytes[14] = 0x09;
    CByteReader unknown;
    unknown.SetData(bytes.size(), bytes.data());
    PastedElementList none;
    EXPECT_FALSE(ReadElementsFromClipboard(unknown, none));
}

}  // namespace

namespace {

class PasteFontsTest : public model_test::ModelTest {};

TEST_F(PasteFontsTest, DocumentFontsReplacePastedOnes) {
    CSymbolLibrary documentSymbols;
    auto* documentFont = new CFontElement("Arial", true, false);
    documentSymbols.AddRef(documentFont);
    auto* otherCase = new CFontElement("arial", false, false);
    documentSymbols.AddRef(otherCase);
    // A font is found by its exact face name, case included, together with both flags.
    EXPECT_EQ(documentSymbols.FindFont("Arial", true, false), documentFont);
    EXPECT_EQ(documentSymbols.FindFont("ARIAL", true, false), nullptr);
    EXPECT_EQ(documentSymbols.FindFont("Arial", true, true), nullptr);
    SetDocumentSymbolLibrary(&documentSymbols);

    // Equal to documentFont in face and flags but a separate object, so comparing pointers below
    // shows which of the two was used.
    auto font = std::make_unique<CFontElement>("Arial", true, false);
    auto lonely = std::make_unique<CFontElement>("Courier", false, false);
    auto text = std::make_unique<CTextElement>();
    text->AddRun(u'x', font.get(), CRGBA(), 0, 0, 12, 0);
    text->AddRun(u'y', lonely.get(), CRGBA(), 0, 0, 12, 0);
    std::vector<CElement*> list = {text.get(), font.get(), lonely.get()};
    CByteWriter writer;
    WriteElementsForClipboard(list, writer);
    std::vector<std::uint8_t> bytes(writer.GetSize());
    writer.Flatten(bytes.data());

    CByteReader reader;
    reader.SetData(bytes.size(), bytes.data());
    PastedElementList pasted;
    ASSERT_TRUE(ReadElementsFromClipboard(reader, pasted));
    // The text first, then the fonts: the document's Arial (not owned), the
    // pasted Courier, and the default font a new text takes.
    ASSERT_GE(pasted.size(), 3u);
    auto* pastedText = dynamic_cast<CTextElement*>(pasted[0].element);
    ASSERT_NE(pastedText, nullptr);
    const PastedElement* arial = nullptr;
    const PastedElement* courier = nullptr;
    // The fonts are looked up instead of being expected at fixed positions: Arial by pointer,
    // Courier by face name.
    for (std::size_t i = 1; i < pasted.size(); ++i) {
        EXPECT_EQ(pasted[i].element->typeCode, ElementType::kFont);
        auto* font = static_cast<CFontElement*>(pasted[i].element);
        if (pasted[i].element == documentFont) arial = &pasted[i];
        if (font->faceName == "Courier") courier = &pasted[i];
    }
    ASSERT_NE(arial, nullptr);
    ASSERT_NE(courier, nullptr);
    EXPECT_FALSE(arial->owned);
    EXPECT_TRUE(courier->owned);
    // The character x was written with the local Arial and must now refer to the document's
    // object.
    EXPECT_EQ(pastedText->chars.front()->font, documentFont);
    EXPECT_EQ(pastedText->chars.back()->font, courier->element);
    // Entries that are not owned must survive this, since documentFont still belongs to
    // documentSymbols.
    ClearPastedElements(pasted);
    SetDocumentSymbolLibrary(nullptr);
}

}  // namespace
