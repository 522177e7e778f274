// The editor's undo steps and the text converter: field settings, line
// modes, loading and storing elements, growing and centring the box.

#include <gtest/gtest.h>

#include <thread>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/editor/text/fixed_host.h"
#include "Tessel/editor/text/text_converter.h"
#include "Tessel/editor/text/text_edit_actions.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/serialize_context.h"

namespace {

using text_test::FixedHost;
using text_test::Plain;

// A step that writes "name+" when run and "name-" when undone, and
// "name~" when deleted.
class Recorded : public CTextEditSingleAction {
public:
    // The log is held by reference and written to from the destructor as well, so it must outlive
    // every list that can still own a step.
    Recorded(std::string name, std::string& log) : m_name(std::move(name)), m_log(log) {}
    ~Recorded() override { m_log += m_name + "~ "; }
    void Execute() override { m_log += m_name + "+ "; }
    void Unexecute() override { m_log += m_name + "- "; }

private:
    std::string m_name;
    std::string& m_log;
};

TEST(TextEditUndo, StepsJoinInTheOrderTheyRan) {
    enum Join { kPush, kExecute, kMerged, kAppend };
    struct Case {
        std::vector<Join> joins;
        const char* ran;     // log after the steps
        const char* undone;  // log of one Undo
        std::size_t steps;
    };
    // The letters name the steps in the order they are made. PushUndo records a step without
    // running it, so the first case logs only "b+". ExecuteMerged and AppendToLastStep run the
    // step and join it to the newest entry, which one Undo then takes back in reverse. In the last
    // case c joins b and not a, so Undo gives "c- b- " and a remains as a step of its own.
    const Case cases[] = {
        {{kPush, kExecute}, "b+ ", "b- ", 2},
        {{kMerged}, "a+ ", "a- ", 1},  // an empty list: as ExecuteAction
        {{kExecute, kMerged}, "a+ b+ ", "b- a- ", 1},
        {{kExecute, kMerged, kMerged}, "a+ b+ c+ ", "c- b- a- ", 1},
        {{kExecute, kAppend, kAppend}, "a+ b+ c+ ", "c- b- a- ", 1},
        {{kExecute, kMerged, kAppend}, "a+ b+ c+ ", "c- b- a- ", 1},
        {{kExecute, kExecute, kMerged}, "a+ b+ c+ ", "c- b- ", 2},
    };
    for (const Case& test : cases) {
        // Declared outside the inner block, so the steps that the base destroys at its end still
        // have a log to write to.
        std::string log;
        {
            CTextEditBase base;
            EXPECT_EQ(base.changed, 0);
            char name = 'a';
            for (Join join : test.joins) {
                auto step = std::make_unique<Recorded>(std::string(1, name++), log);
                switch (join) {
                case kPush: base.PushUndo(std::move(step)); break;
                case kExecute: base.ExecuteAction(std::move(step)); break;
                case kMerged: base.ExecuteMerged(std::move(step)); break;
                case kAppend: base.AppendToLastStep(std::move(step)); break;
                }
            }
            EXPECT_EQ(log, test.ran);
            EXPECT_EQ(base.undo.size(), test.steps);
            // Even a step that was pushed without running marks the text as changed.
            EXPECT_EQ(base.changed, 1);
            log.clear();
            base.Undo();
            EXPECT_EQ(log, test.undone);
            log.clear();
            base.Redo();
            // Redo runs the step's parts in their first order again.
            std::string redone = test.undone;
            std::vector<std::string> parts;
            // Each entry such as "c- " loses its sign and becomes "c+ ". After the last blank the
            // position equals the length, which ends the loop. From "c- b- a- " come the parts c,
            // b, a, and walking them backwards gives the expected "a+ b+ c+ ".
            for (std::size_t at = 0; at < redone.size(); at = redone.find(' ', at) + 1)
                parts.push_back(redone.substr(at, redone.find(' ', at) - at - 1) + "+ ");
            std::string expected;
            for (auto it = parts.rbegin(); it != parts.rend(); ++it) expected += *it;
            EXPECT_EQ(log, expected);
            log.clear();
        }
    }
}

TEST(TextEditUndo, NewStepDeletesTheRedoListAndEmptyListsDoNothing) {
    std::string log;
    CTextEditBase base;
    base.Undo();
    base.Redo();
    EXPECT_EQ(log, "");
    base.ExecuteAction(std::make_unique<Recorded>("a", log));
    base.ExecuteAction(std::make_unique<Recorded>("b", log));
    base.Undo();
    log.clear();
    base.ExecuteAction(std::make_unique<Recorded>("c", log));
    // The undone step b is destroyed before c runs. The order matters where a step in the redo
    // list refers to content that the new step changes.
    EXPECT_EQ(log, "b~ c+ ");
    EXPECT_FALSE(base.CanRedo());
    // Joining a group leaves the redo list alone.
    base.Undo();
    base.ExecuteMerged(std::make_unique<Recorded>("d", log));
    base.ExecuteMerged(std::make_unique<Recorded>("e", log));
    EXPECT_FALSE(base.CanRedo());  // the new group was pushed
    // Placed in the redo list by hand, since the new group has just cleared it. The next merged
    // step joins the existing group and so has to leave this entry in place.
    base.redo.push_back(std::make_unique<Recorded>("r", log));
    base.ExecuteMerged(std::make_unique<Recorded>("f", log));
    EXPECT_TRUE(base.CanRedo());
}

// Typing merged with two growths of the box undoes to the first box.
TEST(TextEditUndo, TypingWithTwoGrowthsUndoesToTheFirstBox) {
    FixedHost host;
    CTextEditor editor(&host);
    text_test::Fill(editor, 3000, {u"ab"});
    const CElementRect first = editor.box;
    editor.InsertText(u"x");
    CElementRect middle = first;
    middle.bottom += 500;
    // Joins the step made by InsertText, so typing and growth form one entry. Each box action has
    // to restore the box it found: undoing goes from last to middle to first, and redoing runs the
    // parts forwards and ends at last again.
    editor.ExecuteMerged(std::make_unique<CBoxRectAction>(editor, middle));
    CElementRect last = middle;
    last.bottom += 500;
    editor.ExecuteMerged(std::make_unique<CBoxRectAction>(editor, last));
    EXPECT_EQ(editor.box, last);
    ASSERT_EQ(editor.undo.size(), 1u);
    editor.Undo();
    EXPECT_EQ(editor.box, first);
    EXPECT_EQ(editor.lines[0]->GetText(), u"ab");
    editor.Redo();
    EXPECT_EQ(editor.box, last);
    EXPECT_EQ(editor.lines[0]->GetText(), u"xab");
}

// Type 0 is a single line, 1 is multiline with wrapping, 2 is multiline without wrapping and 3 is
// a password. Any other combination of the three flags reads as 4, which stands for mixed.
TEST(TextFieldSettings, LineModesMapOntoTheRecordFlags) {
    struct Case {
        bool wrap, multi, password;
        int type;
    };
    const Case cases[] = {
        {false, false, false, 0}, {true, true, false, 1}, {false, true, false, 2}, {false, false, true, 3},
        {true, false, false, 4},  {true, true, true, 4},  {false, true, true, 4},  {true, false, true, 4},
    };
    for (const Case& test : cases) {
        CEditTextRecord record;
        record.SetWordWrap(test.wrap);
        record.SetMultiline(test.multi);
        record.SetPassword(test.password);
        EXPECT_EQ(ReadMultilineType(record), test.type);
        CEditTextRecord written;
        // Starts with no flags set, so what is read back comes from ApplyMultilineType alone.
        written.flags = 0;
        ApplyMultilineType(written, test.type);
        if (test.type < 4) {
            EXPECT_EQ(ReadMultilineType(written), test.type);
        } else {
            // A mixed mode leaves whatever the record holds.
            ApplyMultilineType(record, test.type);
            EXPECT_EQ(record.IsWordWrap(), test.wrap);
            EXPECT_EQ(record.IsPassword(), test.password);
        }
    }
}

class TextConverterTest : public testing::Test {
protected:
    void SetUp() override {
        CSerializeContext* context = CSerializeContext::Instance();
        m_previous = context->currentLibrary;
        context->currentLibrary = &library;
    }
    void TearDown() override { CSerializeContext::Instance()->currentLibrary = m_previous; }

    static std::unique_ptr<CRichTextElement> Text(int kind, std::vector<std::u16string> paragraphs,
                                                  CElementRect box) {
        auto text = std::make_unique<CRichTextElement>();
        text->textKind = kind;
        // With the flag off, loading starts from the given box. With it on, the box would be
        // fitted to the text, and the box each test passes in would not count.
        text->autoSize = 0;
        text->box = box;
        for (const auto& paragraph : paragraphs) {
            auto line = std::make_unique<CTextParagraph>(nullptr, 1, 0, 0, 0, 0, 0);
            line->AppendRun(std::make_unique<CTextRun>(Plain(), paragraph));
            text->lines.push_back(std::move(line));
        }
        return text;
    }

    CLibrary library;
    FixedHost host;

private:
    CLibrary* m_previous = nullptr;
};

TEST_F(TextConverterTest, SettingsSurviveStoreAndLoad) {
    const CTextFieldSettings cases[] = {
        {0, 0, 1, 0, "", 0, 1},
        {1, 1, 1, 1, "score", 12, 0},
        {2, 0, 0, 1, "html", 0, 2},
        {1, 0, 1, 0, "pw", 8, 3},
    };
    for (const CTextFieldSettings& settings : cases) {
        auto text = Text(1, {u"one"}, CElementRect{0, 0, 3000, 1000});
        CTextConverter converter(&host);
        converter.LoadFromElement(*text);
        converter.settings = settings;
        CRichTextElement stored;
        converter.StoreToElement(stored);
        // Settings kinds and element kinds are numbered differently: 0 is static text, stored as
        // textKind 1, while 1 and 2 both become textKind 2 and are told apart by the HTML flag.
        EXPECT_EQ(stored.textKind, settings.kind == 0 ? 1 : 2);
        EXPECT_EQ(stored.editText.IsHtml(), settings.kind == 2);
        // A maximum length of 0 means no limit, so the record must not claim to have one.
        EXPECT_EQ(stored.editText.HasMaxLength(), settings.maxLength > 0);
        EXPECT_EQ(stored.box, (CElementRect{0, 0, 3000, 1000}));
        // Storing sets the bounds to the box as well; the two must not drift apart.
        EXPECT_EQ(stored.bounds, stored.box);
        EXPECT_EQ(stored.autoSize, 0);
        CTextConverter back(&host);
        back.LoadFromElement(stored);
        CTextFieldSettings expected = settings;
        // A field that can be edited can always be selected.
        if (expected.canEdit) expected.canSelect = 1;
        EXPECT_EQ(back.settings, expected) << settings.variableName;
        ASSERT_EQ(back.GetEditor().lines.size(), 1u);
        EXPECT_EQ(back.GetEditor().lines[0]->GetText(), u"one");
    }
}

TEST_F(TextConverterTest, LoadingGrowsALowBoxWithoutAnUndoStep) {
    // Three paragraphs of 300 twips need 900 + 80.
    auto text = Text(1, {u"a", u"b", u"c"}, CElementRect{100, 200, 3000, 500});
    CTextConverter converter(&host);
    converter.LoadFromElement(*text);
    const CTextEditor& editor = converter.GetEditor();
    // The box is 300 high and the text needs 980, so the bottom moves to 1180 while the other
    // three edges stay.
    EXPECT_EQ(editor.box, (CElementRect{100, 200, 3000, 200 + 900 + 80}));
    EXPECT_TRUE(editor.undo.empty());
    // The result is 1 when the box already holds the text and 0 when it had to grow, as
    // GrowthJoinsTheTypingStep shows.
    EXPECT_EQ(converter.FitBoxToText(), 1);

    // A dynamic auto-sized text is raised to the text height + 81.
    auto dynamic = Text(2, {u"a", u"b"}, CElementRect{0, 0, 3000, 100});
    dynamic->autoSize = 1;
    CTextConverter second(&host);
    second.LoadFromElement(*dynamic);
    EXPECT_EQ(second.GetEditor().box.bottom, 600 + 81);
    // Loading changes the element it reads: the flag is cleared once the box has been fitted, so a
    // second load does not fit it again.
    EXPECT_EQ(dynamic->autoSize, 0);
}

// The box grown on loading holds the text as it is wrapped in that box: here
// a later paragraph widens the box, so a first line of a billion twips'
// leading wraps into two only after the first wrap.
TEST_F(TextConverterTest, TheGrownBoxHoldsTheTextWrappedInIt) {
    // The second paragraph needs 40 + 100 + 100 + 100 + 40 twips for insets, margins and its one
    // glyph, and the right edge ends one beyond that, at 381. Fitting the height to the first wrap
    // alone would leave the box one line short.
    auto text = Text(1, {u"ab", u"c"}, CElementRect{0, 0, 340, 100});
    CTextParagraph& first = *text->lines[0];
    first.leading = 1000000000;
    first.leftMargin = first.rightMargin = 100;
    first.indent = -50;
    text->lines[1]->leftMargin = text->lines[1]->rightMargin = 100;
    CTextConverter converter(&host);
    converter.LoadFromElement(*text);
    const CTextEditor& editor = converter.GetEditor();
    ASSERT_EQ(text_test::Layout(editor), "a/b|c");
    // Two lines of 1000000300 plus 300 and 80 make 2000000980, which still fits a signed 32-bit
    // integer; a third line with this leading would not.
    EXPECT_EQ(editor.box, (CElementRect{0, 0, 381, 2 * (1000000000 + 300) + 300 + 80}));
    EXPECT_TRUE(editor.undo.empty());
}

TEST_F(TextConverterTest, AutoSizedStaticTextSitsAtItsFirstGlyph) {
    auto text = Text(1, {u"ab"}, CElementRect{0, 0, 3000, 1000});
    text->BuildGlyphRuns();  // unmeasured: the glyph positions are what count
    // The generated records are replaced by a single glyph at a known place, so the expected box
    // can be worked out by hand.
    text->ClearRuns();
    text->AddRun(u'a', nullptr, CRGBA(), 500, 700, 200, 0);
    // CMatrix takes the two scales first, then the skews, then the translation. CAffineMatrix,
    // used in the next test, has the scales in first and fourth place, so the arguments can't be
    // carried from one to the other.
    text->textMatrix = CMatrix(1, 1, 0, 0, 1000, 2000);
    text->autoSize = 1;
    CTextConverter converter(&host);
    converter.LoadFromElement(*text);
    // Left = 1500 - the line's start (40); top = 2700 - ascent 240 - 40.
    const CElementRect box = converter.GetEditor().box;
    EXPECT_EQ(box.left, 1460);
    EXPECT_EQ(box.top, 2420);
    // The box shrinks to the text: two glyphs of 100 and 40 on either side. The height below is
    // one line of 300 plus the same 80.
    EXPECT_EQ(box.right, 1460 + 200 + 80);
    EXPECT_EQ(box.bottom, 2420 + 300 + 80);
}

TEST_F(TextConverterTest, CentredOriginMovesIntoTheMatrix) {
    CTextConverter converter(&host);
    CTextEditor& editor = converter.GetEditor();
    editor.box = CElementRect{100, 100, 301, 201};
    converter.CentreBoxOrigin();
    // The centre is rounded down: (100 + 301) / 2 gives 200 and (100 + 201) / 2 gives 150. Both
    // are subtracted from the box and added to the matrix, so the box keeps its size and the text
    // its place. With an odd width the right edge ends up one further out than the left, 101
    // against -100.
    EXPECT_EQ(editor.box, (CElementRect{-100, -50, 101, 51}));
    EXPECT_EQ(editor.matrix, CAffineMatrix(1, 0, 0, 1, 200, 150));
}

TEST_F(TextConverterTest, GrowthJoinsTheTypingStep) {
    CTextConverter converter(&host);
    CTextEditor& editor = converter.GetEditor();
    text_test::Fill(editor, 3000, {u"a"});
    // Exactly one line of 300 plus 80, so the second paragraph is bound to overflow the box.
    editor.box.bottom = 300 + 80;
    editor.MoveToTextEnd();
    editor.InsertParagraphBreak();
    editor.InsertText(u"b");
    EXPECT_EQ(converter.FitBoxToText(), 0);
    EXPECT_EQ(editor.box.bottom, 600 + 80);
    // The break is one step and the typed text another; the growth has joined the second. A single
    // Undo therefore removes "b" and the growth together but leaves the empty second paragraph
    // standing.
    ASSERT_EQ(editor.undo.size(), 2u);
    editor.Undo();
    EXPECT_EQ(editor.box.bottom, 300 + 80);
    EXPECT_EQ(editor.lines.size(), 2u);
    EXPECT_EQ(editor.lines[1]->GetText(), u"");
}

// The converter keeps to its own objects: two run side by side on two
// threads while a third edits, and each gives what it gives alone.
TEST_F(TextConverterTest, ConvertersOnWorkerThreadsBesideAnEdit) {
    // Both converters measure through the fixture's one host, so its measuring calls run on two
    // threads at once. The texts, converters and writers are local to each call.
    auto convert = [this](std::u16string word, std::vector<std::uint8_t>& out) {
        auto text = Text(1, {word, word}, CElementRect{0, 0, 4000, 100});
        CTextConverter converter(&host);
        converter.LoadFromElement(*text);
        CRichTextElement stored;
        converter.StoreToElement(stored);
        // The stored lines are compared as saved bytes, which covers text, formats and paragraph
        // fields in one comparison.
        CByteWriter writer;
        for (const auto& line : stored.lines) line->Save(writer);
        out.assign(writer.GetSize(), 0);
        writer.Flatten(out.data());
    };
    std::vector<std::uint8_t> alone, first, second;
    // Runs by itself before any thread starts and gives the result the threaded run is held to.
    convert(u"alpha", alone);
    FixedHost editHost;
    CTextEditor editor(&editHost);
    text_test::Fill(editor, 3000, {u"x"});
    std::thread a([&] { convert(u"alpha", first); });
    std::thread b([&] { convert(u"beta", second); });
    // Edits on the main thread with a host of its own while the two workers are converting.
    for (int i = 0; i < 50; ++i) editor.TypeChar(u'y');
    // Both threads must have finished before their output vectors are read, and before the locals
    // they refer to go out of scope.
    a.join();
    b.join();
    EXPECT_EQ(first, alone);
    EXPECT_FALSE(second.empty());
    int typed = 0;
    // The 51 characters are too wide for one line of this box, so the lengths are added up over
    // all lines; the total is the same wherever the text wraps.
    for (const auto& line : editor.lines) typed += line->GetLength();
    EXPECT_EQ(typed, 51);
}

}  // namespace
