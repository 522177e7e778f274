// Texts converted from rich lines export and play: a static text's glyph
// records, and edit texts whose content the player gives back through their
// text property (the HTML subset and plain text).

#include <gtest/gtest.h>

#include "Tessel/editor/text/text_converter.h"
#include "Tessel/publish/builder/builder_test_util.h"
#include "Tessel/publish/builder/movie_builder.h"
#include "support/external_tools.h"

namespace {

using builder_test::BuilderTest;
using builder_test::Bytes;
namespace fs = std::filesystem;

// Appends one ActionPush record to the bytecode: the opcode 0x96, a two-byte length with the low
// byte first, the type byte 0x00 for a string, then the characters and a closing zero. The length
// counts the type byte and the closing zero too, so "text" gives 4 + 2 = 6 and the record 96 06 00
// 00, the four letters, 00.
void Push(Bytes& code, const std::string& text) {
    const std::size_t length = text.size() + 2;
    code.insert(code.end(), {0x96, std::uint8_t(length), std::uint8_t(length >> 8), 0x00});
    code.insert(code.end(), text.begin(), text.end());
    code.push_back(0);
}

// trace(name.text) for each name.
Bytes TraceTexts(const std::vector<std::string>& names) {
    // GetVariable replaces the pushed name with the object it names, GetMember takes that object
    // and "text" and leaves the value, and Trace takes the value. The stack is therefore empty
    // again before the next name, and the traces come in the order of the names.
    Bytes code;
    for (const std::string& name : names) {
        Push(code, name);
        code.push_back(0x1C);  // GetVariable
        Push(code, "text");
        code.push_back(0x4E);  // GetMember
        code.push_back(0x26);  // Trace
    }
    // The zero action ends the list; the player stops reading actions here.
    code.push_back(0x00);
    return code;
}

// Builds text elements with glyph data ready for export, on top of the movie fixture it derives
// from.
class TextPlayer : public BuilderTest {
protected:
    // A text of the paragraphs (each a list of runs) in a box, laid out with
    // the real fonts.
    CRichTextElement* AddText(int kind, bool html, const std::vector<std::vector<std::pair<CTextFormat, std::u16string>>>& paragraphs) {
        auto text = std::make_unique<CRichTextElement>();
        text->textKind = kind;
        text->box = CElementRect{0, 0, 6000, 1500};
        text->bounds = text->box;
        for (const auto& runs : paragraphs) {
            auto line = std::make_unique<CTextParagraph>(nullptr, 1, 0, 0, 0, 0, 0);
            for (const auto& [format, content] : runs) line->AppendRun(std::make_unique<CTextRun>(format, content));
            text->lines.push_back(std::move(line));
        }
        // Only kind 2 is an edit text. With outlines on, the player draws it from glyphs embedded
        // in the movie, which is why its characters are collected below.
        if (kind == 2) {
            text->editText.SetHtml(html);
            text->editText.SetMultiline(true);
            text->editText.Set(CEditTextRecord::kUseOutlines, true);
        }
        CMeasuringTextHost host;
        LayOutAndBuildGlyphRuns(*text, host);
        if (kind == 2) {
            // The set drops repeated characters, so each code is embedded once however often the
            // text uses it.
            std::set<std::uint16_t> codes;
            text->CollectTextChars(codes);
            for (std::uint16_t c : codes) text->embedChars->extraChars.push_back(c);
        }
        // Ownership goes to Add; the caller gets a plain pointer for placing the text on a frame.
        return Add(std::move(text));
    }
};

TEST_F(TextPlayer, ConvertedTextsExportAndPlay) {
    // Sizes are in twips, 20 to a point, so 240 is 12-point type.
    const CTextFormat arial("Arial", 240, 0x00336699, 0, 0, 0, 0, "", "");
    CTextFormat bold = arial;
    bold.bold = 1;
    // The bold run splits the first paragraph in two formats, and the second paragraph starts a
    // new line. The script never traces this text, so its glyph records are checked here, before
    // the export.
    CRichTextElement* label = AddText(1, false, {{{arial, u"Static "}, {bold, u"text"}}, {{arial, u"second line"}}});
    ASSERT_FALSE(label->chars.empty());
    // The double space and the characters &, <, > and the quote all have a meaning in HTML, so
    // they come back unchanged only if they are escaped on the way out and decoded by the player.
    CRichTextElement* html = AddText(2, true, {{{arial, u"a  b & <c> \"q\""}}});
    CTextFormat linked = arial;
    // The address holds quotes and an ampersand, which would break the link's attribute if they
    // were written as they stand.
    linked.url = "http://example.com/?a=\"1\"&b=2";
    CRichTextElement* paragraphs = AddText(2, true, {{{arial, u"one"}}, {{linked, u"two"}}});
    CRichTextElement* plain = AddText(2, false, {{{arial, u"plain  text"}}});
    // HTML folds a run of spaces into one, so the second space has to be stored as an entity.
    EXPECT_NE(html->editText.initialText.find(u"&nbsp;"), std::u16string::npos);

    CLayer* layer = MainLayer(1);
    CKeyFrame* frame = layer->keyFrames[0].get();
    frame->AddPlacement(label, At(100, 100), CCxform(), 0, nullptr);
    // The script finds the fields by these instance names, so they must match the list given to
    // TraceTexts. The label needs none.
    frame->AddPlacement(html, At(100, 1000), CCxform(), 0, nullptr)->instanceName = "f1";
    frame->AddPlacement(paragraphs, At(100, 2000), CCxform(), 0, nullptr)->instanceName = "f2";
    frame->AddPlacement(plain, At(100, 3000), CCxform(), 0, nullptr)->instanceName = "f3";
    frame->frameActions = Actions(CActionElement::kFrame, TraceTexts({"f1", "f2", "f3"}));

    CMovieBuilder builder;
    const fs::path movie = dir / "texts.swf";
    ASSERT_TRUE(builder.CreateMovie(movie, *main, 12.0f, 0x00FFFFFF, 550, 400, nullptr, false, 8, false));
    std::string reason;
    test_support::PlayOptions options;
    // The movie ends at the last field's text; the wait is generous for a busy machine.
    options.waitMs = 5000;
    // This text belongs to f3, the last name traced, so the other two fields have been traced by
    // the time it appears.
    options.each = {{"plain  text", 0}};
    const auto played = test_support::PlayMovies({movie}, options, reason);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(played[0].loaded) << played[0].error;
    EXPECT_EQ(played[0].problems, std::vector<std::string>());
    // The player gives a field's text with "&nbsp;" as a no-break space and
    // a paragraph end after the last paragraph; both show as the text did.
    auto shown = [](std::string text) {
        // In UTF-8 the no-break space is the two bytes C2 A0. Both are replaced by one plain
        // space, so each pass removes a match and the loop ends.
        for (std::size_t at; (at = text.find("\xC2\xA0")) != std::string::npos;) text.replace(at, 2, " ");
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    };
    // The traces are also joined, and their count is only a lower bound, so the checks for the
    // later fields hold even if the two-paragraph text arrives as more than one trace.
    std::string all;
    for (const std::string& trace : played[0].traces) all += shown(trace) + "\n";
    ASSERT_GE(played[0].traces.size(), 3u) << all;
    EXPECT_EQ(shown(played[0].traces[0]), "a  b & <c> \"q\"");
    EXPECT_NE(all.find("one"), std::string::npos) << all;
    EXPECT_NE(all.find("two"), std::string::npos) << all;
    EXPECT_NE(all.find("plain  text"), std::string::npos) << all;
}

// Texts stored by the text tool's converter: the independent reader finds
// the field settings and the glyph records, and the player gives back the
// typed text through the field's variable.
TEST_F(TextPlayer, ConvertedFieldsKeepTheirSettings) {
    const CTextFormat arial("Arial", 240, 0, 0, 0, 0, 0, "", "");
    // Passes a text through the converter and stores it in a new element. Kind 0 is a static text;
    // 1 and 2 are both edit texts and differ only in the settings handed over.
    auto typed = [&](int kind, const CTextFieldSettings& settings, const std::u16string& text) {
        CRichTextElement source;
        source.textKind = kind == 0 ? 1 : 2;
        source.autoSize = 0;
        source.box = CElementRect{0, 0, 4000, 400};
        auto line = std::make_unique<CTextParagraph>(nullptr, 1, 0, 0, 0, 0, 0);
        line->AppendRun(std::make_unique<CTextRun>(arial, text));
        source.lines.push_back(std::move(line));
        CTextConverter converter;
        converter.LoadFromElement(source);
        // Set after the load, so that nothing read from the source element can replace the
        // settings under test.
        converter.settings = settings;
        auto stored = std::make_unique<CRichTextElement>();
        stored->editText.Set(CEditTextRecord::kUseOutlines, true);
        converter.StoreToElement(*stored);
        if (kind != 0) {
            std::set<std::uint16_t> codes;
            stored->CollectTextChars(codes);
            for (std::uint16_t c : codes) stored->embedChars->extraChars.push_back(c);
        }
        return Add(std::move(stored));
    };
    CRichTextElement* label = typed(0, CTextFieldSettings{}, u"Label");
    // The first value repeats the kind, "typed" becomes the field's variable name and 20 its
    // maximum length.
    CRichTextElement* field = typed(1, CTextFieldSettings{1, 1, 1, 1, "typed", 20, 1}, u"Hello");
    CRichTextElement* html = typed(2, CTextFieldSettings{2, 0, 1, 0, "", 0, 0}, u"Bold");
    CKeyFrame* frame = MainLayer(1)->keyFrames[0].get();
    frame->AddPlacement(label, At(100, 100), CCxform(), 0, nullptr);
    frame->AddPlacement(field, At(100, 1000), CCxform(), 0, nullptr);
    frame->AddPlacement(html, At(100, 2000), CCxform(), 0, nullptr);
    Bytes code;
    // The field has no instance name; its content is read through the variable bound to it.
    Push(code, "typed");
    code.push_back(0x1C);  // GetVariable
    code.push_back(0x26);  // Trace
    code.push_back(0x00);
    frame->frameActions = Actions(CActionElement::kFrame, code);

    CMovieBuilder builder;
    const fs::path movie = dir / "fields.swf";
    ASSERT_TRUE(builder.CreateMovie(movie, *main, 12.0f, 0x00FFFFFF, 550, 400, nullptr, false, 8, false));

    const test_support::ParsedSwf parsed = test_support::ParseSwf(movie);
    // A failed parse counts as a missing tool only when no reader is available. With a reader
    // present it fails the test at the next line.
    if (!parsed.parsed && test_support::NodeReaders().empty()) TESSEL_MISSING_TOOL("swf-parser");
    ASSERT_TRUE(parsed.parsed) << parsed.output;
    auto value = [&](const std::string& key) {
        auto it = parsed.values.find(key);
        return it == parsed.values.end() ? std::string("<none>") : it->second;
    };
    int fields = 0, statics = 0;
    // The reader's output is flat, with keys such as "tags.0.type". The walk ends at the first
    // index that has no type.
    for (int i = 0; parsed.values.count("tags." + std::to_string(i) + ".type"); ++i) {
        const std::string tag = "tags." + std::to_string(i) + ".";
        const std::string type = value(tag + "type");
        if (type == "DefineText") {
            ++statics;
            EXPECT_NE(value(tag + "records.length"), "0");
            EXPECT_EQ(value(tag + "records.0.entries.length"), "5");  // one glyph a letter
        } else if (type == "DefineDynamicText") {
            ++fields;
            // The two fields are told apart by variable name, as only the plain one was given one.
            if (value(tag + "variableName") == "typed") {
                EXPECT_EQ(value(tag + "maxLength"), "20");
                EXPECT_EQ(value(tag + "html"), "false");
                EXPECT_EQ(value(tag + "readonly"), "false");
                EXPECT_EQ(value(tag + "border"), "true");
                EXPECT_EQ(value(tag + "multiline"), "true");
                EXPECT_EQ(value(tag + "wordWrap"), "true");
            } else {
                EXPECT_EQ(value(tag + "html"), "true");
                EXPECT_EQ(value(tag + "readonly"), "true");
                EXPECT_EQ(value(tag + "multiline"), "false");
                EXPECT_EQ(value(tag + "maxLength"), "undefined");  // no maximum
            }
        }
    }
    // Without these counts a movie lacking the tags would pass, since the checks in the loop would
    // never run.
    EXPECT_EQ(statics, 1);
    EXPECT_EQ(fields, 2);

    std::string reason;
    test_support::PlayOptions options;
    options.waitMs = 5000;
    options.until = "Hello";
    const auto played = test_support::PlayMovies({movie}, options, reason);
    if (played.empty()) TESSEL_MISSING_TOOL(reason);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(played[0].loaded) << played[0].error;
    EXPECT_EQ(played[0].problems, std::vector<std::string>());
    ASSERT_FALSE(played[0].traces.empty());
    // The field is not HTML, so its variable holds the bare text without markup.
    EXPECT_EQ(played[0].traces[0], "Hello");
}

}  // namespace
