// Save, reopen and save again writes the same file, for a document holding
// one element of each kind, read back as the program reads documents (with
// the stage's library hooks, which make every text a rich text).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/text/rich_text.h"
#include "Tessel/editor/text/text_editor.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/document/element_block.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/model_support.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/component_element.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/model/elements/video_element.h"
#include "Tessel/model/document/conversions.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "support/external_tools.h"

#include <clocale>
#include <cstdlib>

namespace {

namespace fs = std::filesystem;

using Streams = std::map<std::string, std::vector<std::uint8_t>>;

// Adds the streams of one storage to out and calls itself for each storage inside, with the path
// so far as prefix. It returns void because the ASSERT macros need that; a failed one leaves just
// the current call, and the test is still marked as failed.
void CollectStreams(IStorage* storage, const std::string& prefix, Streams& out) {
    ComPtr<IEnumSTATSTG> items;
    ASSERT_EQ(storage->EnumElements(0, nullptr, 0, items.Receive()), S_OK);
    STATSTG stat;
    while (items->Next(1, &stat, nullptr) == S_OK) {
        // The enumerator allocates the name and the caller must free it, so it is copied first and
        // the copy is used from here on.
        const std::u16string name(reinterpret_cast<const char16_t*>(stat.pwcsName));
        CoTaskMemFree(stat.pwcsName);
        const std::string path = prefix + WideToAnsiString(name);
        const auto* wide = reinterpret_cast<LPCOLESTR>(name.c_str());
        if (stat.type == STGTY_STORAGE) {
            ComPtr<IStorage> child;
            // Structured storage requires exclusive sharing for an element opened inside another
            // storage, even for reading.
            ASSERT_EQ(storage->OpenStorage(wide, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, child.Receive()),
                      S_OK);
            CollectStreams(child.Get(), path + "/", out);
        } else {
            ComPtr<IStream> stream;
            ASSERT_EQ(storage->OpenStream(wide, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Receive()), S_OK);
            out[path] = model_test::ModelTest::Contents(stream.Get());
        }
    }
}

// Every stream of a document file by its path ("Lib/S1").
Streams FileStreams(const fs::path& path) {
    // A file that cannot be opened gives an empty map. The failure is recorded here, as two empty
    // maps would compare as equal later.
    Streams streams;
    ComPtr<IStorage> root;
    EXPECT_EQ(StgOpenStorage(path, STGM_READ | STGM_SHARE_EXCLUSIVE, root.Receive()), S_OK);
    if (root) CollectStreams(root.Get(), "", streams);
    return streams;
}

// The streams that differ, each with both sizes and the first differing
// offset; empty when the two files hold the same streams.
std::string Differences(const Streams& a, const Streams& b) {
    std::string out;
    // The value has bit 1 for a name in the first file and bit 2 for one in the second, so 3 means
    // both hold it.
    std::map<std::string, int> names;
    for (const auto& [name, bytes] : a) names[name] |= 1;
    for (const auto& [name, bytes] : b) names[name] |= 2;
    for (const auto& [name, in] : names) {
        if (in != 3) {
            out += name + (in == 1 ? " only in the first; " : " only in the second; ");
            continue;
        }
        const auto& x = a.at(name);
        const auto& y = b.at(name);
        if (x == y) continue;
        // When one stream is the beginning of the other, the offset ends at the shorter length: 10
        // and 12 bytes with the same first ten report 10.
        std::size_t at = 0;
        while (at < x.size() && at < y.size() && x[at] == y[at]) ++at;
        out += name + " " + std::to_string(x.size()) + " then " + std::to_string(y.size()) + " bytes, from offset " +
               std::to_string(at) + "; ";
    }
    return out;
}

// Takes in the whole container, including the parts that belong to no stream. A file that cannot
// be opened gives an empty vector.
std::vector<char> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds a closed outline with three straight sides and one curved one. For a side of 400 it goes
// from 0,0 to 400,0 and 400,400, curves through the control point 200,600 to 0,400 and returns to
// 0,0. The side must be even, because the curve covers it in two integer halves and an odd one
// would not close.
std::unique_ptr<CShapeElement> Square(std::int32_t side) {
    auto shape = std::make_unique<CShapeElement>();
    shape->fillStyles.push_back(std::make_unique<CFillStyle>(CFillStyle::kSolid));
    shape->fillStyles.back()->color = CRGBA(200, 30, 40, 255);
    auto start = std::make_unique<CStyleChangeRecord>();
    start->hasMoveTo = 1;
    start->hasFillStyle1 = 1;
    // Fill indices count from 1, so this names the single fill pushed above.
    start->fillStyle1 = 1;
    shape->AddRecord(std::move(start));
    shape->AddRecord(std::make_unique<CStraightEdgeRecord>(side, 0));
    shape->AddRecord(std::make_unique<CStraightEdgeRecord>(0, side));
    shape->AddRecord(std::make_unique<CCurvedEdgeRecord>(-side / 2, side / 2, -side / 2, -side / 2));
    shape->AddRecord(std::make_unique<CStraightEdgeRecord>(0, -side));
    shape->bounds = CElementRect{0, 0, side, side};
    return shape;
}

// Gives each test a fresh document with the stage hooks and the editor state in place. A test may
// replace doc as often as it likes, but must clear the scene stage first and forget any pointer
// into the old document.
class DocumentRoundTrip : public model_test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        model_test::RegisterTestSignals();
        // Settings written by a test go to a file in its own folder, so one test cannot change the
        // defaults of another.
        GetAppProfile().SetPath(Folder() / "profile.ini");
        spin = AddEffect(1, {"Spin", 1, 10});
        LoadEffects();
        InstallDocumentStageHooks();
        GetStageEditor().CreateState();
        doc = std::make_unique<CTesselDoc>();
        ASSERT_TRUE(doc->OnNewDocument());
    }
    // Undoes SetUp from the inside out: the stage lets go of the scene, then the document goes,
    // then the editor state. The hooks and the text maker are global, so they are reset here to
    // keep later tests from running with them.
    void TearDown() override {
        ClearSceneStage(false);
        doc.reset();
        GetStageEditor().DestroyState();
        SetElementOutlineHooks({});
        SetTextElementMaker(nullptr);
        ModelTest::TearDown();
    }

    // Adds the element to the library and places it on the first scene.
    CInstance* Place(CElement* element) {
        doc->GetSymbolLibrary()->AddRef(element);
        // Six different values, so two swapped fields would show up in the saved bytes. The
        // fractions are exact in binary and lose nothing to rounding.
        CMatrix m(1.5f, 0.75f, 0.25f, -0.125f, 300, -120);
        auto& instances = doc->GetMovie()->scenes[0]->instances;
        instances.push_back(std::make_unique<CInstance>(element, m, CCxform()));
        instances.back()->name = element->name;
        // The scene owns the instance; the pointer is valid until the document is replaced.
        return instances.back().get();
    }

    // The library's Arial, made on first use.
    CFontElement* Arial() {
        // Within one document the texts share this font. The pointer must be set back to null with
        // each new document, or it would refer to an element of the old one.
        if (!arial) {
            arial = new CFontElement("Arial", false, false);
            doc->GetSymbolLibrary()->AddRef(arial);
        }
        return arial;
    }

    // A static text of glyph records, as the object model and the SWF
    // import leave it: no lines.
    CTextElement* GlyphText(std::unique_ptr<CTextElement> text) {
        // Works on a plain or a rich text, whichever the caller made, and gives up ownership of
        // it. The six characters are set 200 apart from 0 to 1000, inside the box of 1400.
        text->name = "glyphs";
        text->bounds = CElementRect{0, 0, 1400, 400};
        std::int32_t x = 0;
        for (char16_t c : std::u16string(u"Tavi \u00e9")) {
            text->AddRun(c, Arial(), CRGBA(0, 0, 128), x, 300, 240, 0);
            x += 200;
        }
        text->embedChars->ranges = {0, 2};
        text->embedChars->extraChars = {u'!', u'?'};
        return text.release();
    }

    // An edit text of the edit-text record alone, as the object model makes
    // it for a dynamic field.
    CTextElement* EditText(std::unique_ptr<CTextElement> text) {
        text->name = "field";
        text->textKind = 2;
        text->bounds = CElementRect{-40, -40, 3000, 800};
        // An optional part of the record has a flag beside its value, so the two are set together.
        text->editText.SetHasFont(true);
        text->editText.font = Arial();
        text->editText.height = 240;
        text->editText.SetHasTextColor(true);
        text->editText.color = CRGBA(10, 20, 30, 255);
        text->editText.SetHasText(true);
        text->editText.SetBorder(true);
        text->editText.variableName = u"score";
        // The text holds a carriage return, which has to come back from the file unchanged.
        text->editText.initialText = u"first\rsecond";
        return text.release();
    }

    // A rich text laid out into lines and glyph runs, as the text tool
    // leaves it.
    CTextElement* LaidOutText(bool edit) {
        auto* text = new CRichTextElement;
        text->name = edit ? "laid out field" : "laid out";
        if (edit) {
            text->textKind = 2;
            text->editText.SetHasText(true);
        }
        text->box = CElementRect{0, 0, 2500, 2000};
        auto line = std::make_unique<CTextParagraph>(nullptr, 1, 1, 20, 40, 60, 100);
        line->AppendRun(std::make_unique<CTextRun>(CTextFormat("Arial", 240, 0x00112233, 0, 0, 0, 0, "", ""),
                                                   u"a line long enough to wrap in its box, twice over"));
        text->lines.push_back(std::move(line));
        // Must stay alive until the layout below has run, since it sets the library in force, here
        // none, for its own lifetime.
        CContextLibraryScope scope(nullptr);
        CMeasuringTextHost host;
        LayOutAndBuildGlyphRuns(*text, host);
        return text;
    }

    // Returns a new element the caller has to put in the library, or null for an unknown kind.
    // Clips, buttons and texts also add their content or font to the library of the current
    // document, so doc must already be the one the element is meant for.
    CElement* Build(const std::string& kind) {
        if (kind == "shape") {
            auto shape = Square(400);
            shape->name = "square";
            return shape.release();
        }
        if (kind == "morph shape") {
            auto* morph = new CMorphShapeElement;
            morph->name = "morph";
            // Both ends come from the same function and so have the same sequence of records,
            // differing in size alone, which lets their edges pair up one to one.
            morph->startShape = Square(100);
            morph->endShape = Square(300);
            morph->startShape->isMorphPart = morph->endShape->isMorphPart = true;
            return morph;
        }
        if (kind == "movie clip" || kind == "button" || kind == "component") {
            CElement* inner = Square(200).release();
            inner->name = kind + " content";
            // The content goes into the library before anything is placed, as the placement below
            // refers to it by pointer.
            doc->GetSymbolLibrary()->AddRef(inner);
            std::unique_ptr<CMovieClipElement> clip;
            if (kind == "button") {
                auto* button = new CButtonElement;
                button->name = "button";
                // A new button already has a layer with a key frame, so the content goes into that
                // one. The clip and the component further down get a layer pushed by hand.
                CKeyFrame* up = button->timeline->layers.front()->keyFrames.front().get();
                up->AddPlacement(inner, CMatrix(1.0f, 1.0f, 0.0f, 0.0f, 20, 40), CCxform(), 0, nullptr);
                return button;
            }
            clip = kind == "component" ? std::make_unique<CComponentElement>() : std::make_unique<CMovieClipElement>();
            clip->name = kind;
            auto layer = std::make_unique<CLayer>("Layer 1", 4);
            layer->keyFrames.front()->AddPlacement(inner, CMatrix(1.0f, 1.0f, 0.0f, 0.0f, 10, 10), CCxform(), 0,
                                                   nullptr);
            clip->timeline->layers.push_back(std::move(layer));
            // A component is built through the same steps as a clip and differs by these extra
            // fields, which a plain clip skips because the cast gives null.
            if (auto* component = dynamic_cast<CComponentElement*>(clip.get())) {
                component->params.resize(1);
                component->params[0].name = "label";
                component->params[0].type = "String";
                component->params[0].value = "OK";
                component->id = "Button";
                component->defaultWidth = 100;
                component->defaultHeight = 22;
            }
            return clip.release();
        }
        if (kind == "image") {
            // No image data is set, so this covers an image known by its names and size alone.
            auto* image = new CImageElement;
            image->name = "picture";
            image->sourceName = "picture.png";
            image->width = 2;
            image->height = 1;
            return image;
        }
        if (kind == "sound") {
            auto* sound = new CSoundElement;
            sound->name = "beep";
            sound->sourceName = "beep.wav";
            return sound;
        }
        if (kind == "video") {
            auto* video = new CVideoElement;
            video->name = "clip.flv";
            video->width = 32;
            video->height = 24;
            return video;
        }
        if (kind == "font") {
            auto* font = new CFontElement("Times New Roman", true, false);
            font->name = "Times bold";
            return font;
        }
        // The same content is built as a plain and as a rich text. Since reading makes every text
        // a rich one, the plain kinds check that a text which changes its class on reopening still
        // writes the same bytes.
        if (kind == "glyph text") return GlyphText(std::make_unique<CTextElement>());
        if (kind == "edit text") return EditText(std::make_unique<CTextElement>());
        if (kind == "rich glyph text") return GlyphText(std::make_unique<CRichTextElement>());
        if (kind == "rich edit text") return EditText(std::make_unique<CRichTextElement>());
        if (kind == "laid out text") return LaidOutText(false);
        if (kind == "laid out edit text") return LaidOutText(true);
        return nullptr;
    }

    // Identifies the effect registered in SetUp; the effect instances in the tests are made from
    // it.
    GUID spin;
    std::unique_ptr<CTesselDoc> doc;
    // Not owned: it points into the library of the current document.
    CFontElement* arial = nullptr;
};

TEST_F(DocumentRoundTrip, SaveReopenAndSaveAgainWriteTheSameBytesForEveryElementKind) {
    const char* const kinds[] = {
        "shape", "morph shape", "movie clip", "button", "component", "image", "sound", "video", "font",
        "glyph text", "edit text", "rich glyph text", "rich edit text", "laid out text", "laid out edit text",
    };
    // Fifteen kinds, with and without an effect, make thirty separate documents, and the trace
    // names the one that failed.
    for (const char* kind : kinds) {
        for (bool withEffect : {false, true}) {
            SCOPED_TRACE(std::string(kind) + (withEffect ? " under an effect" : ""));
            ClearSceneStage(false);
            doc = std::make_unique<CTesselDoc>();
            ASSERT_TRUE(doc->OnNewDocument());
            // The font belonged to the document just replaced, so the next text must make its own.
            arial = nullptr;
            CElement* element = Build(kind);
            ASSERT_NE(element, nullptr);
            // Type and name are copied now because the element goes away with its document before
            // they are compared.
            const std::uint16_t type = element->typeCode;
            const std::string elementName = element->name;
            CInstance* instance = Place(element);
            // The bounds of clips, buttons and videos come from their
            // content; the stage keeps them current as the program edits.
            UpdateElementBounds(element);
            if (withEffect) {
                auto effect = std::make_unique<CEffectInstance>(spin);
                effect->start = 1;
                effect->length = 8;
                instance->effects.push_back(std::move(effect));
            }
            const fs::path first = Folder() / "first.zva";
            const fs::path second = Folder() / "second.zva";
            const fs::path third = Folder() / "third.zva";
            ASSERT_TRUE(doc->OnSaveDocument(first.string()));
            ClearSceneStage(false);
            doc = std::make_unique<CTesselDoc>();
            ASSERT_TRUE(doc->OnOpenDocument(first.string()));
            // The reopened library holds new objects, so the element is recognised by name and
            // type and not by address. Without this check, a document that lost the element on its
            // first save could still write the same file twice.
            bool reopened = false;
            for (const auto& [held, count] : doc->GetSymbolLibrary()->GetCounts())
                reopened = reopened || (held->name == elementName && held->typeCode == type);
            EXPECT_TRUE(reopened) << "the reopened library lacks the element";
            ASSERT_TRUE(doc->OnSaveDocument(second.string()));
            const Streams saved = FileStreams(first);
            // The stream comparison comes first because it can say which stream differs and where.
            // The comparison of whole files then covers what lies outside the streams, and its
            // EXPECT_TRUE keeps a failure from printing two long lists of bytes.
            EXPECT_EQ(Differences(saved, FileStreams(second)), "");
            EXPECT_TRUE(FileBytes(second) == FileBytes(first)) << "the files differ outside the streams";
            // And once more from the file saved after a reopen.
            ClearSceneStage(false);
            // A second round from the rewritten file shows that the output has settled and does
            // not drift with each save.
            doc = std::make_unique<CTesselDoc>();
            ASSERT_TRUE(doc->OnOpenDocument(second.string()));
            ASSERT_TRUE(doc->OnSaveDocument(third.string()));
            EXPECT_EQ(Differences(FileStreams(second), FileStreams(third)), "");
            EXPECT_TRUE(FileBytes(third) == FileBytes(second)) << "the files differ outside the streams";
        }
    }
}

// The clipboard holds the copied elements one after another. A text with
// no lines (as the object model and the SWF import make them) keeps its
// box, its sizing and the element after it, in either order: the record
// that a text alone in its stream ends early would take the next element's
// bytes for its box and line count.
TEST_F(DocumentRoundTrip, ATextWithNoLinesOnTheClipboardLeavesTheNextElementAlone) {
    for (bool textFirst : {true, false}) {
        SCOPED_TRACE(textFirst ? "the text first" : "the text last");
        CElement* text = Build("rich edit text");
        CElement* glyphs = Build("rich glyph text");
        CElement* shape = Build("shape");
        // The cast needs no check, as Build makes a rich text for this kind.
        auto* rich = static_cast<CRichTextElement*>(text);
        // Gives the box a known value that can be compared with the bounds after reading.
        rich->box = rich->bounds;
        static_cast<CRichTextElement*>(glyphs)->box = glyphs->bounds;
        for (CElement* element : {text, glyphs, shape}) doc->GetSymbolLibrary()->AddRef(element);
        // The clipboard writes the list in reverse.
        std::vector<CElement*> list =
            textFirst ? std::vector<CElement*>{shape, glyphs, text} : std::vector<CElement*>{text, glyphs, shape};
        CByteWriter writer;
        WriteElementsForClipboard(list, writer);
        std::vector<std::uint8_t> bytes(writer.GetSize());
        writer.Flatten(bytes.data());
        CByteReader reader;
        reader.SetData(bytes.size(), bytes.data());
        PastedElementList pasted;
        ASSERT_TRUE(ReadElementsFromClipboard(reader, pasted));
        // Nothing may be left over: a record that stopped short would leave bytes behind even if
        // the names came out right.
        EXPECT_EQ(reader.GetRemaining(), 0u);
        // The three, and the font the texts name, which the read makes.
        std::vector<std::string> names;
        for (const PastedElement& element : pasted)
            if (element.element->typeCode != ElementType::kFont) names.push_back(element.element->name);
        EXPECT_EQ(names, textFirst ? (std::vector<std::string>{"field", "glyphs", "square"})
                                   : (std::vector<std::string>{"square", "glyphs", "field"}));
        // Saves one element into a stream of its own, so that a pasted element and its original
        // can be compared byte for byte without listing their fields.
        const auto record = [](const CElement& element) {
            CByteWriter out;
            element.Save(out);
            std::vector<std::uint8_t> saved(out.GetSize());
            out.Flatten(saved.data());
            return saved;
        };
        for (const PastedElement& element : pasted) {
            if (element.element->typeCode == ElementType::kFont) continue;
            SCOPED_TRACE(element.element->name);
            // The order changes between the two runs but the names do not, so the original is
            // found by name.
            const CElement& copied =
                element.element->name == "field" ? *text : element.element->name == "glyphs" ? *glyphs : *shape;
            EXPECT_EQ(record(*element.element), record(copied));
            if (auto* read = dynamic_cast<CRichTextElement*>(element.element)) {
                EXPECT_TRUE(read->lines.empty());
                EXPECT_EQ(read->box, read->bounds);
                EXPECT_EQ(read->autoSize, 1);
            }
        }
        // Comes after the last use of the pasted elements, which the loop above reads through the
        // pointers in this list.
        ClearPastedElements(pasted);
    }
}

// Save, reopen and save again, with a check of the reopened document in
// between; the two saves must write the same file.
class DocumentDataRoundTrip : public DocumentRoundTrip {
protected:
    // Saves, puts a newly opened document in place of doc and runs check on it before the second
    // save. Pointers into the document from before the call are invalid afterwards, so check has
    // to look things up again in the document it is given. Its ASSERTs end this function and not
    // the calling test.
    void SaveReopenSave(const std::function<void(CTesselDoc&)>& check) {
        const fs::path first = Folder() / "data_first.zva";
        const fs::path second = Folder() / "data_second.zva";
        ASSERT_TRUE(doc->OnSaveDocument(first.string()));
        ClearSceneStage(false);
        doc = std::make_unique<CTesselDoc>();
        ASSERT_TRUE(doc->OnOpenDocument(first.string()));
        check(*doc);
        ASSERT_TRUE(doc->OnSaveDocument(second.string()));
        EXPECT_EQ(Differences(FileStreams(first), FileStreams(second)), "");
    }
};

// An image the user brought into the document's library (a fill page's
// bitmap list) and no fill uses yet is saved with the document.
TEST_F(DocumentDataRoundTrip, LibraryImagesThatNoFillUsesAreKept) {
    // The square is the one thing on the scene. The two images go to the library alone, so nothing
    // placed in the movie refers to them.
    Place(Square(400).release())->name = "square";
    for (const char* name : {"spare b", "spare a"}) {
        auto* image = new CImageElement;
        image->name = name;
        image->sourceName = std::string(name) + ".png";
        image->width = 2;
        image->height = 1;
        doc->GetSymbolLibrary()->AddRef(image);
    }
    SaveReopenSave([](CTesselDoc& reopened) {
        std::vector<std::string> images;
        for (const auto& [element, count] : reopened.GetSymbolLibrary()->GetCounts())
            if (element->typeCode == ElementType::kImage) images.push_back(element->name);
        // Sorted because the order in which the library lists its elements is not what is being
        // tested.
        std::sort(images.begin(), images.end());
        EXPECT_EQ(images, (std::vector<std::string>{"spare a", "spare b"}));
    });
}

// Fade to colour at 50 percent of pure red gives a red offset of 127.5 in
// the colour page's fixed point; the instance keeps whole offsets (the
// upper half of the fixed value, 127), as the exported movie does, and a
// save keeps the mode and the colour word with the fade amount, from which
// the page shows 50 percent again.
TEST_F(DocumentDataRoundTrip, FadeToColourKeepsItsModeColourAndWholeOffsets) {
    CInstance* instance = Place(Square(400).release());
    CFixedCxform fixed;
    // In 16.16 fixed point 0x8000 is one half, read back below as 0.5. The offset 0x7F8000 is 127
    // x 65536 plus that same half.
    fixed.rMul = fixed.gMul = fixed.bMul = 0x8000;
    fixed.rAdd = 0x7F8000;
    FixedCxformToCxform(fixed, instance->cxform);
    instance->colorMode = 2;
    // The lowest byte is the red, 255, and the highest is the fade amount, 0x80 or 128 of 255,
    // which is the 50 percent.
    instance->fadeColor = 0x800000FFu;
    SaveReopenSave([](CTesselDoc& reopened) {
        const CInstance& back = *reopened.GetMovie()->scenes[0]->instances.at(0);
        EXPECT_EQ(back.colorMode, 2);
        EXPECT_EQ(back.fadeColor, 0x800000FFu);
        EXPECT_EQ(back.cxform.redAdd, 127);
        EXPECT_EQ(back.cxform.redMul, 0.5f);
    });
}

// The default frame rate of new movies is read the same under a locale
// whose decimal mark is a comma.
TEST_F(DocumentDataRoundTrip, DefaultFrameRateReadsAlikeUnderADecimalComma) {
    // The locale is compiled into the test's own folder, so the machine need not have it
    // installed; LOCPATH then tells the C library where to look.
    const fs::path locales = Folder() / "locales";
    fs::create_directories(locales);
    const auto made = test_support::RunCommand("localedef -i de_DE -f UTF-8 " +
                                               test_support::ShellQuote(locales / "de_DE.UTF-8") + " 2>&1");
    const char* previousPath = std::getenv("LOCPATH");
    // Copied before setenv, which may invalidate the pointer from getenv. The pointer itself still
    // tells whether the variable was set at all, so that an unset one is removed again and not
    // left empty.
    const std::string keptPath = previousPath ? previousPath : "";
    ::setenv("LOCPATH", locales.c_str(), 1);
    const bool comma = made.status == 0 && std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    if (!comma) {
        // The path is put back before the missing tool is reported, whatever the macro does with
        // the rest of the test.
        if (previousPath) ::setenv("LOCPATH", keptPath.c_str(), 1); else ::unsetenv("LOCPATH");
        TESSEL_MISSING_TOOL("localedef and the de_DE locale source (Debian package locales): " + made.output);
    }
    // Proves that the comma is really in force: strtod stops at the point and gives 29, so code
    // that relied on the locale would lose the .97.
    ASSERT_EQ(std::strtod("29.97", nullptr), 29.0);  // the locale's own reading
    // Both settings must be in the profile before the new document is made, which is when the
    // default rate is read.
    GetAppProfile().WriteProfileInt("Movie", "Set Default", 1);
    GetAppProfile().WriteProfileString("Movie", "Frame Rate", "29.97");
    ClearSceneStage(false);
    doc = std::make_unique<CTesselDoc>();
    // The result is kept and asserted later, since a failing ASSERT returns at once and would
    // leave the locale and the path changed for the tests after it.
    const bool made_new = doc->OnNewDocument();
    std::setlocale(LC_NUMERIC, "C");
    if (previousPath) ::setenv("LOCPATH", keptPath.c_str(), 1); else ::unsetenv("LOCPATH");
    ASSERT_TRUE(made_new);
    EXPECT_FLOAT_EQ(doc->GetMovie()->frameRate, 29.97f);
    // The rate must also survive the file; this part runs with the C locale back in force.
    SaveReopenSave([](CTesselDoc& reopened) { EXPECT_FLOAT_EQ(reopened.GetMovie()->frameRate, 29.97f); });
    GetAppProfile().WriteProfileInt("Movie", "Set Default", 0);
}

}  // namespace
