// The editor without a window: navigation, editing, formats, undo and the
// clipboard, with fixed metrics.

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "Tessel/editor/text/fixed_host.h"
#include "Tessel/editor/text/text_edit_actions.h"
#include "Tessel/model/document/clipboard_transport.h"

namespace {

using text_test::Fill;
using text_test::FixedHost;
using text_test::Layout;
using text_test::Plain;

// What the editor can observe of its state, for comparing before and after.
struct Snapshot {
    // The text of the lines as one string: "/" stands before a soft-wrapped line and "|" before a
    // new paragraph, as in "abcde/fgh|xyz".
    std::string layout;
    // One list per line with one format per run, so a run left split shows as a difference even
    // when the text is the same.
    std::vector<std::vector<CTextFormat>> formats;
    TextPos caret, anchor, end;
    bool operator==(const Snapshot&) const = default;
};

// Copies values only, so the snapshot stays valid while the editor goes on changing. TextPos takes
// the column first, then the line.
Snapshot Take(const CTextEditor& editor) {
    Snapshot s;
    s.layout = Layout(editor);
    for (const auto& line : editor.lines) {
        s.formats.emplace_back();
        for (const auto& run : line->runs) s.formats.back().push_back(run->GetFormat());
    }
    s.caret = TextPos{editor.caretColumn, editor.caretLine};
    s.anchor = editor.anchor;
    s.end = editor.end;
    return s;
}

// Keeps the blocks in a map by format name, so tests can read what Copy wrote or plant data for
// Paste.
class RecordingClipboard : public IClipboardTransport {
public:
    bool RegisterFormat(const std::string&, std::string&) override { return true; }
    bool IsFormatAvailable(const std::string& name) override { return blocks.count(name) != 0; }
    // An unknown format returns false and leaves data as it was.
    bool GetData(const std::string& name, std::vector<std::uint8_t>& data) override {
        auto it = blocks.find(name);
        if (it == blocks.end()) return false;
        data = it->second;
        return true;
    }
    // Setting one format drops all others, so the clipboard never mixes old and new content.
    bool SetData(const std::string& name, std::vector<std::uint8_t> data) override {
        blocks.clear();
        blocks[name] = std::move(data);
        return true;
    }
    // Replaces the whole content with the list; if a name occurs twice, the later block stays.
    bool SetBlocks(std::vector<NamedClipboardBlock> list) override {
        blocks.clear();
        for (auto& block : list) blocks[block.name] = std::move(block.data);
        return true;
    }
    std::map<std::string, std::vector<std::uint8_t>> blocks;
};

// An editor with the fixed host and a recording clipboard.
struct Rig {
    // The transport is global, so the latest rig to be made receives the copies. A rig made inside
    // a TextEditing test takes over from the fixture's own, and none is set once it is gone.
    Rig() { SetClipboardTransport(&clipboard); }
    // The destructor body runs before the members are destroyed, so the transport is unset while
    // the clipboard still exists.
    ~Rig() { SetClipboardTransport(nullptr); }
    void Type(const std::u16string& text) {
        for (char16_t c : text) editor.OnChar(c);
    }
    // Puts the caret at the end position, then sets the selection from (ac, al) to (ec, el).
    // Columns come before lines. Equal positions give an empty selection, which tests use to place
    // the caret.
    void Select(int ac, int al, int ec, int el) {
        editor.MoveCaret(ec, el, 1);
        editor.SetSelection(ac, al, ec, el);
    }

    // Declared before the editor, which gets its address; members are destroyed in reverse, so the
    // host outlives the editor.
    FixedHost host;
    CTextEditor editor{&host};
    RecordingClipboard clipboard;
};

class TextEditing : public testing::Test, public Rig {};

TEST_F(TextEditing, ShiftArrowsExtendAndLeftCollapses) {
    // A box of 5079 leaves 5000 twips, or fifty characters of 100, so nothing wraps.
    Fill(editor, 5079, {u"abcdefgh"});
    editor.MoveCaret(2, 0, 1);
    editor.CollapseToCaret();
    host.shift = true;
    for (int i = 0; i < 3; ++i) editor.OnKeyDown(TextKey::kRight);
    EXPECT_EQ(editor.anchor, (TextPos{2, 0}));
    EXPECT_EQ(editor.end, (TextPos{5, 0}));
    host.shift = false;
    // Without shift, Left collapses the selection to its start, column 2, instead of moving one
    // column back from 5.
    editor.OnKeyDown(TextKey::kLeft);
    EXPECT_EQ(editor.anchor, (TextPos{2, 0}));
    EXPECT_EQ(editor.end, (TextPos{2, 0}));
    EXPECT_EQ(editor.caretColumn, 5);  // the caret stays

    editor.SetSelection(5, 2, 1, 0);  // ordered and clamped
    EXPECT_EQ(editor.anchor, (TextPos{1, 0}));
    EXPECT_EQ(editor.end, (TextPos{8, 0}));
}

TEST_F(TextEditing, NavigationAcrossSoftWrapsAndParagraphs) {
    Fill(editor, 579, {u"abcdefgh", u"xyz"});
    ASSERT_EQ(Layout(editor), "abcde/fgh|xyz");
    editor.MoveCaret(0, 0, 1);
    editor.OnKeyDown(TextKey::kEnd);
    EXPECT_EQ(editor.caretColumn, 5);  // End goes to the full length
    // Column 4 is the line end column here because the next line continues the same word. Right
    // therefore skips column 5, which End did reach.
    editor.MoveCaret(4, 0, 1);
    editor.OnKeyDown(TextKey::kRight);  // at the line end column: on to the next line
    EXPECT_EQ((TextPos{editor.caretColumn, editor.caretLine}), (TextPos{0, 1}));
    editor.OnKeyDown(TextKey::kDown);
    EXPECT_EQ(editor.caretLine, 2);
    editor.OnKeyDown(TextKey::kHome);
    editor.OnKeyDown(TextKey::kLeft);  // back to the end of the line above
    EXPECT_EQ((TextPos{editor.caretColumn, editor.caretLine}), (TextPos{3, 1}));
    editor.MoveToTextEnd();
    EXPECT_EQ((TextPos{editor.caretColumn, editor.caretLine}), (TextPos{3, 2}));
    editor.SelectAll();
    EXPECT_EQ(editor.anchor, (TextPos{0, 0}));
    EXPECT_EQ(editor.end, (TextPos{3, 2}));
}

TEST_F(TextEditing, MouseClicksDragsAndDoubleClicks) {
    Fill(editor, 5079, {u"abc def", u"x"});
    // With the translation, the left edge of the box is at 1000 + 500 = 1500 in mouse coordinates,
    // and its top at 2000.
    editor.box = CElementRect{1000, 2000, 6079, 4000};
    editor.matrix.SetTranslation(500, 0);  // the element sits 500 twips right
    // Outside the box: nothing happens.
    EXPECT_EQ(editor.OnLButtonDown(0, 0), 0);
    // Press on the second character, drag to the fifth.
    EXPECT_EQ(editor.OnLButtonDown(1500 + 150, 2010), 1);
    // 150 into the box less the 40 where the text starts is 110, which falls in the second
    // character, so column 1.
    EXPECT_EQ((TextPos{editor.caretColumn, editor.caretLine}), (TextPos{1, 0}));
    // 450 - 40 = 410 gives column 4; the anchor stays where the button went down.
    editor.OnMouseDrag(1500 + 450, 2010);
    EXPECT_EQ(editor.anchor, (TextPos{1, 0}));
    EXPECT_EQ(editor.end, (TextPos{4, 0}));
    // Double clicks select a word, a blank, or nothing past the end.
    struct Case {
        int column;
        TextPos anchor, end;
    } cases[] = {{1, {0, 0}, {3, 0}}, {3, {3, 0}, {4, 0}}, {5, {4, 0}, {7, 0}}};
    for (const Case& c : cases) {
        // Moves the selection to the other line first, so a double click that did nothing would
        // fail the checks.
        editor.SetSelection(0, 1, 0, 1);
        // 1500 is the box edge, 40 the start of the text, and 10 lands just inside the character
        // at that column.
        editor.OnLButtonDblClk(1500 + 40 + 100 * c.column + 10, 2010);
        EXPECT_EQ(editor.anchor, c.anchor) << c.column;
        EXPECT_EQ(editor.end, c.end) << c.column;
    }
    editor.SetSelection(0, 1, 0, 1);
    editor.SelectWordAt(7, 0);
    EXPECT_EQ(editor.anchor, (TextPos{0, 1}));
}

TEST_F(TextEditing, EveryEditKindUndoesAndRedoes) {
    struct Step {
        const char* name;
        std::function<void(Rig&)> run;
    };
    // Each step works on the same three paragraphs, "abcd", "efgh ij" and "klm", with the second
    // in italics. A step may add several entries to the undo list.
    const std::vector<Step> steps = {
        {"type", [](Rig& t) { t.Type(u"xy"); }},
        {"type over two paragraphs", [](Rig& t) { t.Select(2, 0, 1, 2); t.Type(u"Q"); }},
        {"enter on a selection", [](Rig& t) { t.Select(1, 0, 3, 0); t.editor.OnChar(13); }},
        {"backspace", [](Rig& t) { t.Select(2, 1, 2, 1); t.editor.DeleteBackward(); }},
        {"backspace joins", [](Rig& t) { t.Select(0, 2, 0, 2); t.editor.DeleteBackward(); }},
        {"delete", [](Rig& t) { t.Select(0, 0, 0, 0); t.editor.DeleteForward(); }},
        {"delete joins", [](Rig& t) { t.Select(4, 0, 4, 0); t.editor.DeleteForward(); }},
        {"bold", [](Rig& t) { t.Select(1, 0, 3, 1); t.editor.SetBold(1); }},
        {"size", [](Rig& t) { t.Select(0, 0, 2, 0); t.editor.SetSize(400); }},
        {"link", [](Rig& t) { t.Select(0, 1, 2, 1); t.editor.SetUrl("http://a/?x=\"1\""); }},
        {"alignment", [](Rig& t) { t.Select(1, 0, 1, 1); t.editor.SetAlignment(2); }},
        {"leading", [](Rig& t) { t.Select(1, 1, 1, 1); t.editor.SetLeading(60); }},
        {"left margin", [](Rig& t) { t.Select(1, 0, 1, 2); t.editor.SetLeftMargin(300); }},
        {"indent", [](Rig& t) { t.Select(1, 0, 1, 0); t.editor.SetIndent(200); }},
        {"paste", [](Rig& t) {
             // Copies the second and third paragraphs whole, then pastes them inside the first, so
             // the paste has to split a paragraph and bring in two formats.
             t.Select(0, 1, 3, 2);
             t.editor.Copy();
             t.Select(1, 0, 1, 0);
             t.editor.Paste();
         }},
        {"box", [](Rig& t) { t.editor.ExecuteBoxChange({0, 0, 479, 2000}, t.editor.box); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // A fresh rig for each step keeps the undo list and the clipboard free of what earlier
        // steps left.
        Rig t;
        Fill(t.editor, 1079, {u"abcd", u"efgh ij", u"klm"});
        // Set on the run directly, so it adds no undo entry. The differing formats make a join or
        // a deletion show whether undo brings back the right one.
        t.editor.lines[1]->runs[0]->italic = 1;
        t.editor.lines[1]->MergeRuns();
        t.editor.MoveCaret(1, 0, 1);
        t.editor.CollapseToCaret();
        const Snapshot before = Take(t.editor);
        step.run(t);
        const Snapshot after = Take(t.editor);
        ASSERT_FALSE(t.editor.undo.empty());
        // Counted before undoing, since Undo takes entries off this list. Typing "xy", for
        // example, needs two.
        const std::size_t steps = t.editor.undo.size();
        for (std::size_t i = 0; i < steps; ++i) t.editor.Undo();
        const Snapshot undone = Take(t.editor);
        // Only the layout and formats are compared after undoing. Many steps move the caret
        // themselves with Select, after the first snapshot was taken.
        EXPECT_EQ(undone.layout, before.layout);
        EXPECT_EQ(undone.formats, before.formats);
        for (std::size_t i = 0; i < steps; ++i) t.editor.Redo();
        const Snapshot redone = Take(t.editor);
        EXPECT_EQ(redone.layout, after.layout);
        EXPECT_EQ(redone.formats, after.formats);
        EXPECT_EQ(redone.caret, after.caret);
    }
}

TEST_F(TextEditing, TypingIsOneStepPerCharacterAndRestoresTheCaret) {
    Fill(editor, 5079, {u""});
    Type(u"abc");
    EXPECT_EQ(editor.lines[0]->GetText(), u"abc");
    ASSERT_EQ(editor.undo.size(), 3u);
    editor.Undo();
    EXPECT_EQ(editor.lines[0]->GetText(), u"ab");
    EXPECT_EQ(editor.caretColumn, 2);
    editor.Undo();
    editor.Undo();
    EXPECT_EQ(editor.lines[0]->GetText(), u"");
    EXPECT_EQ(editor.caretColumn, 0);
    // After three undos this brings back only "a" and leaves two steps that could be redone;
    // typing "z" must drop them.
    editor.Redo();
    Type(u"z");
    EXPECT_TRUE(editor.redo.empty());  // a new step drops what could be redone
    EXPECT_EQ(editor.lines[0]->GetText(), u"az");
    editor.OnChar(u'\t');  // tabs are not typed
    editor.OnChar(7);
    EXPECT_EQ(editor.lines[0]->GetText(), u"az");
}

TEST_F(TextEditing, BackspaceAndDeleteAtLineEdges) {
    Fill(editor, 579, {u"abcdefgh", u"xy"});
    ASSERT_EQ(Layout(editor), "abcde/fgh|xy");
    // At column 0 of a soft-wrapped line: the last character above goes.
    Select(0, 1, 0, 1);
    // The "e" that ends the line above goes, and the rewrap pulls "f" up into its place.
    editor.DeleteBackward();
    EXPECT_EQ(Layout(editor), "abcdf/gh|xy");
    // At a paragraph start: the paragraphs join, no character goes.
    Select(0, 2, 0, 2);
    editor.DeleteBackward();
    // "gh" and "xy" make four characters, which fit in one line of five, so the joined paragraph
    // needs no further wrap.
    EXPECT_EQ(Layout(editor), "abcdf/ghxy");
    // At the end of the text: nothing, and no step.
    const std::size_t steps = editor.undo.size();
    editor.MoveToTextEnd();
    editor.CollapseToCaret();
    editor.DeleteForward();
    EXPECT_EQ(editor.undo.size(), steps);
    EXPECT_EQ(Layout(editor), "abcdf/ghxy");
}

TEST_F(TextEditing, FormatsSplitAndMergeRuns) {
    Fill(editor, 5079, {u"abcdef"});
    Select(2, 0, 4, 0);
    // Splits the single run at both ends of the selection, into "ab", "cd" and "ef".
    editor.SetBold(1);
    ASSERT_EQ(editor.lines[0]->runs.size(), 3u);
    EXPECT_EQ(editor.lines[0]->runs[1]->text, u"cd");
    EXPECT_EQ(editor.lines[0]->runs[1]->bold, 1);
    // Setting the value a run already has must not split it further.
    editor.SetBold(1);
    EXPECT_EQ(editor.lines[0]->runs.size(), 3u);
    CTextFormat format;
    // The returned mask holds the attributes that are the same all through the selection.
    EXPECT_EQ(editor.GetSelectionFormat(format) & FormatMask::kBold, FormatMask::kBold);
    // Takes in "b" and "e", which are plain, around the bold "cd", so the bold bit must be
    // missing.
    Select(1, 0, 5, 0);
    EXPECT_EQ(editor.GetSelectionFormat(format) & FormatMask::kBold, 0);  // mixed
    Select(2, 0, 4, 0);
    // With bold gone the three runs have equal formats and merge back into one.
    editor.SetBold(0);
    EXPECT_EQ(editor.lines[0]->runs.size(), 1u);
    // With nothing selected only the current format changes.
    Select(3, 0, 3, 0);
    editor.SetItalic(1);
    EXPECT_EQ(editor.lines[0]->runs.size(), 1u);
    EXPECT_EQ(editor.currentFormat.italic, 1);
}

TEST_F(TextEditing, MarginsKeepRoomForTheWidestCharacter) {
    Fill(editor, 1079, {u"ab", u"cd"});
    // A margin of its own on the second line shows that undo restores each line's value and not
    // one value for both.
    editor.lines[1]->leftMargin = 50;
    Select(0, 0, 1, 1);
    editor.SetLeftMargin(100000);
    // Box 1000 less the insets, the widest character (100 + 1) and no indent.
    EXPECT_EQ(editor.lines[0]->leftMargin, 1079 - 79 - 101);
    EXPECT_EQ(editor.lines[1]->leftMargin, 1079 - 79 - 101);
    editor.Undo();
    EXPECT_EQ(editor.lines[0]->leftMargin, 0);
    EXPECT_EQ(editor.lines[1]->leftMargin, 50);
}

TEST_F(TextEditing, CopyWritesParagraphGroupsAndPasteRestoresThem) {
    Fill(editor, 5079, {u"one", u"two", u"three"});
    editor.lines[1]->runs[0]->letterSpacing = 30;
    // The spacing was set directly on the run, so its advances have to be measured again.
    editor.lines[1]->runs[0]->Measure();
    Select(1, 0, 2, 2);
    editor.Copy();
    std::string text(clipboard.blocks[kClipboardFormatText].begin(), clipboard.blocks[kClipboardFormatText].end());
    // Plain text has CR LF between paragraphs and a closing zero, which counts in the size: 12
    // bytes here.
    EXPECT_EQ(text, std::string("ne\r\ntwo\r\nth") + '\0');
    const auto& rich = clipboard.blocks[kClipboardFormatRichText];
    ASSERT_GE(rich.size(), 4u);
    // The data starts with a four-byte paragraph count, low byte first.
    EXPECT_EQ(rich[0], 3);  // three paragraph groups
    // Two bytes for each character, the closing zero included: 24 against 12.
    EXPECT_EQ(clipboard.blocks[kClipboardFormatUnicodeText].size(), 2 * text.size());

    Select(5, 2, 5, 2);
    editor.Paste();
    // The first group continues the line at the caret, giving "threene"; the other two become
    // paragraphs of their own.
    EXPECT_EQ(Layout(editor), "one|two|threene|two|th");
    // Plain text could not carry the spacing, so this shows that the rich block was the one
    // pasted.
    EXPECT_EQ(editor.lines[3]->runs[0]->letterSpacing, 30);
    // One Undo takes back the whole paste, all three groups of it.
    editor.Undo();
    EXPECT_EQ(Layout(editor), "one|two|three");

    // An empty selection copies nothing rich; a selection in one run is one group of one run.
    CByteWriter empty;
    Select(1, 0, 1, 0);
    editor.WriteSelectionRich(empty);
    EXPECT_EQ(empty.GetSize(), 0u);
    CByteWriter one;
    Select(0, 2, 3, 2);
    editor.WriteSelectionRich(one);
    std::vector<std::uint8_t> bytes(one.GetSize());
    one.Flatten(bytes.data());
    EXPECT_EQ(bytes[0], 1);
    // The run count of the first paragraph follows the four-byte paragraph count.
    EXPECT_EQ(bytes[4], 1);
}

TEST_F(TextEditing, TextFromOtherProgramsPastesInTheCaretFormat) {
    Fill(editor, 5079, {u"ab"});
    editor.lines[0]->runs[0]->bold = 1;
    // The zero ends the text, so "z" must not be pasted; CR LF starts a new paragraph.
    clipboard.blocks[kClipboardFormatText] = {'x', '\r', '\n', 'y', 0, 'z'};
    Select(1, 0, 1, 0);
    editor.Paste();
    EXPECT_EQ(Layout(editor), "ax|yb");
    EXPECT_EQ(editor.lines[1]->runs[0]->bold, 1);
    // Unicode text wins over the narrow text.
    clipboard.blocks[kClipboardFormatUnicodeText] = {0x3B, 0x04, 0, 0};
    editor.Paste();
    // Layout shows a character outside the narrow range as "?", so the next check looks at the
    // real text. The literal is split because "b" would otherwise be read as part of the hex
    // escape.
    EXPECT_EQ(Layout(editor), "ax|y\x3F" "b");
    EXPECT_EQ(editor.lines[1]->GetText(), u"y\u043Bb");
}

TEST_F(TextEditing, DamagedRichClipboardDataInsertsNothing) {
    Fill(editor, 5079, {u"ab"});
    Select(0, 0, 2, 0);
    CByteWriter writer;
    editor.WriteSelectionRich(writer);
    std::vector<std::uint8_t> good(writer.GetSize());
    writer.Flatten(good.data());
    Select(1, 0, 1, 0);
    // Returns the number of characters inserted: "ab" put between "a" and "b" gives "aabb".
    EXPECT_EQ(editor.InsertRich(good.data(), good.size()), 2);
    EXPECT_EQ(editor.lines[0]->GetText(), u"aabb");
    // Short data, counts beyond the bytes, a zero paragraph count.
    std::vector<std::vector<std::uint8_t>> bad = {
        std::vector<std::uint8_t>(good.begin(), good.end() - 1),
        {0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0},
        {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
        {0, 0, 0, 0},
        {1, 0, 0},
    };
    // Each block must be refused as a whole. The one that lacks only its last byte would leave
    // part of its text behind if insertion began before all the data had been read.
    for (const auto& data : bad) {
        EXPECT_EQ(editor.InsertRich(data.data(), data.size()), 0);
        EXPECT_EQ(editor.lines[0]->GetText(), u"aabb");
    }
}

}  // namespace
