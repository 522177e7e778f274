// Rich texts in documents: texts saved before lines were kept still open
// with every text intact and save in the new form; rich texts save, open
// and save again to the same records.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/editor/stage_editor.h"
#include "Tessel/editor/text/text_editor.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/model_support.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/font_element.h"
#include "platform/profile.h"

namespace {

// The path comes from a compile-time macro, so it names the stored data and not the test folder.
// The disabled writer test below overwrites this very path, while the test that reads it works on
// a copy.
const std::filesystem::path kFixture = std::filesystem::path(TESSEL_TEXT_DATA) / "texts_saved_before_lines.zva";

// Saves the element through a byte writer and flattens the result into one block. Comparing two
// such blocks covers each field that Save writes, without the tests having to name the fields.
std::vector<std::uint8_t> Saved(const CElement& element) {
    CByteWriter writer;
    element.Save(writer);
    std::vector<std::uint8_t> bytes(writer.GetSize());
    writer.Flatten(bytes.data());
    return bytes;
}

class TextDocument : public model_test::ModelTest {
protected:
    // The base set-up runs first because Folder() is used right after it. The hooks and the editor
    // state are in place before the document is made.
    void SetUp() override {
        ModelTest::SetUp();
        model_test::RegisterTestSignals();
        GetAppProfile().SetPath(Folder() / "profile.ini");
        InstallDocumentStageHooks();
        GetStageEditor().CreateState();
        doc = std::make_unique<CTesselDoc>();
        ASSERT_TRUE(doc->OnNewDocument());
    }
    // Undoes SetUp from the inside out: the stage is cleared while its document still exists, and
    // the document goes before the editor state. The hooks and the text maker are set through free
    // functions and would outlast the test, so they are cleared here too.
    void TearDown() override {
        ClearSceneStage(false);
        doc.reset();
        GetStageEditor().DestroyState();
        SetElementOutlineHooks({});
        SetTextElementMaker(nullptr);
        ModelTest::TearDown();
    }

    // Registers the element in the library and puts an instance of it in the first scene, moved
    // down by y. The tests hand over elements made with new and don't delete them afterwards.
    void Place(CElement* element, int y) {
        doc->GetSymbolLibrary()->AddRef(element);
        CMatrix m;
        m.translateY = y;
        doc->GetMovie()->scenes[0]->instances.push_back(std::make_unique<CInstance>(element, m, CCxform()));
    }

    // The document's texts by name.
    std::map<std::string, CTextElement*> Texts() const {
        // Keyed by name, so two texts of the same name would count once. The pointers belong to
        // the current document and are of no use after Reopen.
        std::map<std::string, CTextElement*> texts;
        for (const auto& [element, count] : doc->GetSymbolLibrary()->GetCounts())
            if (element->typeCode == ElementType::kText) texts[element->name] = dynamic_cast<CTextElement*>(element);
        return texts;
    }

    // Replaces the document, which ends the life of the old one and its elements. Whatever a test
    // still needs from them has to be taken before this call.
    void Reopen(const std::filesystem::path& path) {
        ClearSceneStage(false);
        doc = std::make_unique<CTesselDoc>();
        ASSERT_TRUE(doc->OnOpenDocument(path.string()));
    }

    std::unique_ptr<CTesselDoc> doc;
};

// Writes the fixture: texts as the text element stored them before lines
// were kept (run with --gtest_also_run_disabled_tests to write it again).
TEST_F(TextDocument, DISABLED_WriteFixtureOfTextsSavedBeforeLines) {
    auto* font = new CFontElement("Arial", false, false);
    doc->GetSymbolLibrary()->AddRef(font);
    auto* label = new CTextElement;
    label->name = "label";
    int x = 0;
    for (char16_t c : std::u16string(u"Hello \u00e9")) {
        label->AddRun(c, font, CRGBA(0, 0, 128), x, 300, 240, 0);
        // Seven characters, 200 apart, leave x at 1400, which becomes the right edge of the
        // bounds.
        x += 200;
    }
    label->bounds = CElementRect{0, 0, x, 400};
    Place(label, 0);
    auto* field = new CTextElement;
    field->name = "field";
    field->textKind = 2;
    field->bounds = CElementRect{0, 0, 3000, 800};
    field->editText.SetHasFont(true);
    field->editText.font = font;
    field->editText.height = 240;
    field->editText.SetHasTextColor(true);
    field->editText.color = CRGBA(10, 20, 30, 255);
    field->editText.SetHasText(true);
    // The carriage return separates two paragraphs; the reading test expects two lines from this
    // text.
    field->editText.initialText = u"first\rsecond \u65e5";
    Place(field, 1000);
    auto* html = new CTextElement;
    html->name = "html";
    html->textKind = 2;
    html->bounds = CElementRect{0, 0, 3000, 800};
    html->editText.SetHtml(true);
    html->editText.SetHasText(true);
    html->editText.initialText = u"<P ALIGN=\"RIGHT\"><FONT FACE=\"Arial\" SIZE=\"14\" COLOR=\"#FF0000\">red</FONT></P>";
    Place(html, 2000);
    ASSERT_TRUE(doc->OnSaveDocument(kFixture.string()));
}

TEST_F(TextDocument, TextsSavedBeforeLinesOpenIntactAndSaveInTheNewForm) {
    const std::filesystem::path copy = Folder() / "old.zva";
    // Opening a copy keeps the stored fixture out of reach of the saves below.
    std::filesystem::copy_file(kFixture, copy);
    Reopen(copy);
    // Round 0 reads the old form. It ends by reopening the file it has just saved, so round 1 puts
    // the same checks to the new form.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto texts = Texts();
        ASSERT_EQ(texts.size(), 3u);
        // Each text must open as the rich class; the static casts below depend on it.
        for (const auto& [name, text] : texts) ASSERT_TRUE(dynamic_cast<CRichTextElement*>(text)) << name;
        auto* label = static_cast<CRichTextElement*>(texts["label"]);
        std::u16string codes;
        for (const auto& c : label->chars) codes += char16_t(c->code);
        EXPECT_EQ(codes, u"Hello \u00e9");
        ASSERT_TRUE(label->chars.front()->font);
        EXPECT_EQ(label->chars.front()->font->GetFontName(), "Arial");
        EXPECT_EQ(texts["field"]->editText.initialText, u"first\rsecond \u65e5");
        auto* html = static_cast<CRichTextElement*>(texts["html"]);
        // Only the opening paragraph tag, 17 characters long, is compared; the rest of the markup
        // is not checked here.
        EXPECT_EQ(html->editText.initialText.substr(0, 17), u"<P ALIGN=\"RIGHT\">");

        // Their lines come from what they hold.
        label->EnsureParagraphs();
        ASSERT_EQ(label->lines.size(), 1u);
        EXPECT_EQ(label->lines[0]->GetText(), u"Hello \u00e9");
        auto* field = static_cast<CRichTextElement*>(texts["field"]);
        field->EnsureParagraphs();
        ASSERT_EQ(field->lines.size(), 2u);
        EXPECT_EQ(field->lines[1]->GetText(), u"second \u65e5");
        html->EnsureParagraphs();
        ASSERT_EQ(html->lines.size(), 1u);
        EXPECT_EQ(html->lines[0]->alignment, 2);
        // SIZE 14 in the markup is in points and the run holds twips: 14 * 20 = 280.
        EXPECT_EQ(html->lines[0]->runs[0]->size, 280);

        // Saved again, the records carry the box and the lines.
        const std::filesystem::path again = Folder() / ("again" + std::to_string(round) + ".zva");
        ASSERT_TRUE(doc->OnSaveDocument(again.string()));
        // Taken before Reopen, which destroys the document that label belongs to.
        const std::vector<std::uint8_t> record = Saved(*label);
        Reopen(again);
        auto* reopened = dynamic_cast<CRichTextElement*>(Texts()["label"]);
        ASSERT_TRUE(reopened);
        // EnsureParagraphs is not called on the reopened text, so this line must have come from
        // the record itself.
        EXPECT_EQ(reopened->lines.size(), 1u);
        EXPECT_EQ(Saved(*reopened), record);
    }
}

TEST_F(TextDocument, RichTextsSaveOpenAndSaveAgainToTheSameRecords) {
    const CTextFormat arial("Arial", 240, 0x00112233, 0, 0, 0, 0, "", "");
    CTextFormat italic = arial;
    italic.italic = 1;
    italic.face = "Times New Roman";
    italic.url = "http://example.com/";
    auto* text = new CRichTextElement;
    text->name = "rich";
    text->box = CElementRect{0, 0, 2500, 2000};
    // The last three numbers are the left margin 40, the right margin 60 and the first-line indent
    // 100. Values that differ from each other would show up in the bytes if two were swapped.
    auto first = std::make_unique<CTextParagraph>(nullptr, 1, 1, 20, 40, 60, 100);
    first->AppendRun(std::make_unique<CTextRun>(arial, u"Stra\u00dfe und "));
    // A second format in the same paragraph, with characters beyond Latin-1, makes the record
    // carry several runs and full 16-bit text.
    first->AppendRun(std::make_unique<CTextRun>(italic, u"\u6771\u4eac \u0416\u0443\u043a"));
    text->lines.push_back(std::move(first));
    auto second = std::make_unique<CTextParagraph>(nullptr, 1, 0, 0, 0, 0, 0);
    second->AppendRun(std::make_unique<CTextRun>(arial, u"second paragraph, long enough to wrap in the box"));
    text->lines.push_back(std::move(second));
    {
        // The null library applies to the layout only; the scope ends before the text is placed
        // and saved.
        CContextLibraryScope scope(nullptr);
        CMeasuringTextHost host;
        LayOutAndBuildGlyphRuns(*text, host);
    }
    EXPECT_GT(text->lines.size(), 2u);  // the second paragraph wrapped
    Place(text, 0);
    const std::filesystem::path firstPath = Folder() / "rich1.zva";
    const std::filesystem::path secondPath = Folder() / "rich2.zva";
    ASSERT_TRUE(doc->OnSaveDocument(firstPath.string()));
    // The reference bytes are taken after layout, so they include the wrapped lines, and before
    // Reopen destroys text.
    const std::vector<std::uint8_t> record = Saved(*text);
    Reopen(firstPath);
    CTextElement* loaded = Texts()["rich"];
    ASSERT_TRUE(loaded);
    EXPECT_EQ(Saved(*loaded), record);
    // Saves what was loaded, not what was built, so a loss on the first load or a drift on the
    // second save would both show.
    ASSERT_TRUE(doc->OnSaveDocument(secondPath.string()));
    Reopen(secondPath);
    EXPECT_EQ(Saved(*Texts()["rich"]), record);
    // A clone is what saving and loading give.
    auto clone = Texts()["rich"]->Clone();
    EXPECT_EQ(Saved(*clone), record);
}

}  // namespace
