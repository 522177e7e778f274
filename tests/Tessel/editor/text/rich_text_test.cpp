/*
 * Checks the rich text model, from element to line to run: construction, cloning, merging runs,
 * locating a column, comparing and applying formats, and the saved record. Most tests build lines
 * and runs by hand and read the fields back, with no layout involved. The record tests follow one
 * path: an element is filled, Saved turns it into bytes, a fresh element loads them, and the
 * result is saved again for a byte comparison. They share the serialize context's format version,
 * which has to be set before the first save or load.
 */
#include "Tessel/editor/text/rich_text.h"

#include <gtest/gtest.h>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/elements/serialize_context.h"

namespace {

// Records are read in the layout the elements write.
class CurrentFormat : public testing::Environment {
public:
    // gtest runs an environment's SetUp once before the first test, so each test in this binary
    // saves and loads under version 2.60. A test that changed the context's version would have to
    // put it back, because the context is shared by the whole process.
    void SetUp() override {
        CSerializeContext::Instance()->majorVersion = 2;
        CSerializeContext::Instance()->minorVersion = 60;
    }
};
// gtest takes ownership of the environment, so the pointer must not be deleted. Initialising a
// namespace constant makes the registration run during static initialisation, before the tests
// start.
const auto* const kCurrentFormat = testing::AddGlobalTestEnvironment(new CurrentFormat);

TEST(RichTextElement, NewElementIsAnEmptyStaticTextWithAutoSize) {
    CRichTextElement text;
    EXPECT_EQ(text.typeCode, ElementType::kText);
    EXPECT_EQ(text.textKind, 1);
    EXPECT_EQ(text.autoSize, 1);
    EXPECT_TRUE(text.lines.empty());
}

// The second constructor argument says whether the line starts a paragraph and the last one is the
// indent. A line that merely continues a paragraph drops the indent it is given, so 500 becomes 0.
TEST(RichTextElement, ContinuationLinesKeepNoIndent) {
    CTextParagraph first(nullptr, 1, 0, 0, 0, 0, 500);
    CTextParagraph next(nullptr, 0, 0, 0, 0, 0, 500);
    EXPECT_EQ(first.indent, 500);
    EXPECT_EQ(next.indent, 0);
}

// The target takes part in equality, and MergeRuns relies on that: if it were left out, two links
// that open in different windows would be joined into one run.
TEST(RichTextElement, FormatsDifferingOnlyInTheTargetAreNotEqual) {
    const CTextFormat a("Arial", 240, 0xFF, 1, 0, 0, 0, "http://a/", "_self");
    CTextFormat b = a;
    EXPECT_EQ(a, b);
    b.SetTarget("_blank");
    EXPECT_FALSE(a == b);
}

// Clone takes over the name, box, lines and formats, but autoSize comes back as 1 although the
// source holds 0, and the font name map is empty. CopyTo differs: it carries the flag across, as
// AutoSizeIsKeptByTheRecord checks.
TEST(RichTextElement, CloneCopiesTextAndFormatsButStartsFresh) {
    CRichTextElement text;
    text.name = "t";
    text.box = CElementRect{1, 2, 3, 4};
    text.autoSize = 0;
    text.fontNames["Sans"] = "DejaVu Sans";
    auto line = std::make_unique<CTextParagraph>(nullptr, 1, 2, 10, 20, 30, 40);
    line->AppendRun(std::make_unique<CTextRun>(CTextFormat("Arial", 240, 0x10203, 0, 1, 5, 1, "", ""), u"ab"));
    // A width no layout has produced; finding 0 in the clone proves that the value was reset and
    // not copied.
    line->runs[0]->width = 999;
    text.lines.push_back(std::move(line));

    auto clone = text.Clone();
    auto* copy = dynamic_cast<CRichTextElement*>(clone.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, "t");
    EXPECT_EQ(copy->box, text.box);
    EXPECT_EQ(copy->autoSize, 1);
    EXPECT_TRUE(copy->fontNames.empty());
    ASSERT_EQ(copy->lines.size(), 1u);
    const CTextParagraph& back = *copy->lines[0];
    EXPECT_NE(&back, text.lines[0].get());
    EXPECT_EQ(back.alignment, 2);
    EXPECT_EQ(back.indent, 40);
    EXPECT_EQ(back.GetText(), u"ab");
    EXPECT_EQ(back.runs[0]->GetFormat(), text.lines[0]->runs[0]->GetFormat());
    EXPECT_EQ(back.runs[0]->width, 0);  // measurements are the next editor's
    // Each run points back at the line that owns it. A pointer copied unchanged would lead into
    // the source element and dangle once that is destroyed.
    EXPECT_EQ(back.runs[0]->line, &back);

    copy->DestroyContent();
    EXPECT_TRUE(copy->lines.empty());
}

// The lookup ignores case, and a name without an entry is returned as it was given, so callers
// need no separate check for a missing mapping.
TEST(RichTextElement, FontNamesMapWithoutRegardToCase) {
    CRichTextElement text;
    text.fontNames["Sans"] = "DejaVu Sans";
    EXPECT_EQ(text.MapFontName("SANS"), "DejaVu Sans");
    EXPECT_EQ(text.MapFontName("Serif"), "Serif");
}

// Empty runs have to go before neighbours are compared. In the last case the empty run in format b
// stands between "x" and "y"; once it is dropped the two runs in format a meet and become "xy". A
// line always keeps one run, even an empty one, so there is still a format for text typed into it.
TEST(RichTextModel, MergeRunsDropsEmptyRunsAndJoinsEqualFormats) {
    const CTextFormat a("Arial", 240, 0, 0, 0, 0, 0, "u", "_self");
    CTextFormat b = a;
    b.SetTarget("_top");
    struct Case {
        std::vector<std::pair<CTextFormat, std::u16string>> runs;
        std::vector<std::u16string> texts;
    } cases[] = {
        {{{a, u"ab"}, {a, u"cd"}}, {u"abcd"}},
        {{{a, u"ab"}, {b, u"cd"}}, {u"ab", u"cd"}},      // the target alone keeps them apart
        {{{a, u""}, {b, u"cd"}, {b, u""}}, {u"cd"}},
        {{{a, u""}}, {u""}},                              // a sole empty run stays
        {{{a, u"x"}, {b, u""}, {a, u"y"}}, {u"xy"}},
    };
    for (const Case& c : cases) {
        CTextParagraph line(nullptr, 1, 0, 0, 0, 0, 0);
        for (const auto& [format, text] : c.runs) line.AppendRun(std::make_unique<CTextRun>(format, text));
        line.MergeRuns();
        std::vector<std::u16string> texts;
        for (const auto& run : line.runs) texts.push_back(run->text);
        EXPECT_EQ(texts, c.texts);
    }
}

// The runs are "ab", "", "" and "cd", so column 2 is the end of run 0, both empty runs and the
// start of run 3 all at once. The answer is run 2 with offset 0. A column past the end is clamped:
// 9 becomes 4, which is offset 2 in run 3.
TEST(RichTextModel, LocateColumnTieBreaks) {
    const CTextFormat a("A", 1, 0, 0, 0, 0, 0, "", "");
    const CTextFormat b("B", 1, 0, 0, 0, 0, 0, "", "");
    CTextParagraph line(nullptr, 1, 0, 0, 0, 0, 0);
    line.runs.push_back(std::make_unique<CTextRun>(a, u"ab"));
    line.runs.push_back(std::make_unique<CTextRun>(b, u""));
    line.runs.push_back(std::make_unique<CTextRun>(a, u""));
    line.runs.push_back(std::make_unique<CTextRun>(b, u"cd"));
    struct Case {
        int column, run, offset, clamped;
    } cases[] = {
        {0, 0, 0, 0}, {1, 0, 1, 1}, {2, 2, 0, 2},  // the last empty run after a boundary
        {3, 3, 1, 3}, {4, 3, 2, 4}, {9, 3, 2, 4},  // past the end
    };
    for (const Case& c : cases) {
        const RunLocation where = line.LocateColumn(c.column);
        EXPECT_EQ(where.run, c.run) << c.column;
        EXPECT_EQ(where.offset, c.offset) << c.column;
        EXPECT_EQ(where.column, c.clamped) << c.column;
    }
}

TEST(RichTextModel, MasksAndPartialApply) {
    const CTextFormat a("A", 240, 1, 0, 0, 0, 0, "u", "t");
    CTextFormat b = a;
    b.size = 300;
    // A mask of -1 has every bit set. RestrictMask clears the bits of the fields in which the two
    // formats differ, here just the size, 240 against 300.
    EXPECT_EQ(a.RestrictMask(b, -1), -1 & ~FormatMask::kSize);
    // A target without a valid URL bit is no target.
    EXPECT_EQ(a.MergeMask(a, FormatMask::kTarget, -1), 0);
    EXPECT_EQ(a.MergeMask(a, FormatMask::kTarget | FormatMask::kUrl, -1), FormatMask::kTarget | FormatMask::kUrl);
    // A default format has no URL and an empty target. The target is applied only together with
    // the URL bit, so the first call changes nothing and the second sets "t".
    CTextFormat plain;
    plain.ApplyMasked(a, FormatMask::kTarget);  // no URL: the target stays
    EXPECT_EQ(plain.target, "");
    plain.ApplyMasked(a, FormatMask::kTarget | FormatMask::kUrl);
    EXPECT_EQ(plain.target, "t");
    ParagraphFormat p{1, 2, 3, 4, 5};
    ParagraphFormat q = p;
    q.indent = 9;
    EXPECT_EQ(p.MergeMask(q, -1, -1), -1 & ~ParagraphFormat::kIndent);
}

// A split at 0 gives a null first half, so callers must test the halves before using them.
// Substring takes a start and an exclusive end: (2, 2) is empty and gives null, where a start and
// a length would have given "c". Ends outside the text are clamped, so (-3, 2) reads as (0, 2).
TEST(RichTextModel, RunSplitsAndSubstrings) {
    const CTextRun run(CTextFormat("A", 1, 0, 0, 0, 0, 0, "", ""), u"abc");
    auto [before, after] = run.SplitAt(0);
    EXPECT_FALSE(before);
    EXPECT_EQ(after->text, u"abc");
    auto [head, tail] = run.SplitAt(2);
    EXPECT_EQ(head->text, u"ab");
    EXPECT_EQ(tail->text, u"c");
    EXPECT_EQ(run.Substring(-3, 2)->text, u"ab");
    EXPECT_FALSE(run.Substring(2, 2));
    EXPECT_EQ(run.Substring(1, 99)->text, u"bc");
}

// Two paragraphs over three lines, runs in several formats, non-Latin text.
std::unique_ptr<CRichTextElement> MakeText() {
    auto text = std::make_unique<CRichTextElement>();
    text->name = "rich";
    text->box = CElementRect{100, 200, 300, 400};
    auto first = std::make_unique<CTextParagraph>(nullptr, 1, 1, 20, 30, 40, 50);
    first->AppendRun(std::make_unique<CTextRun>(CTextFormat("Arial", 240, 0xFF, 1, 0, -5, 0, "", ""), u"Gr\u00fc\u00dfe "));
    // The last character lies outside the 16-bit range and takes two UTF-16 units, and the URL
    // contains quotes, so a record that cut or escaped text would not load back the same.
    first->AppendRun(std::make_unique<CTextRun>(
        CTextFormat("Times New Roman", 300, 0x00FF00, 0, 1, 0, 1, "http://a/?q=\"x\"", "_blank"), u"\u65e5\u672c\U0001F600"));
    text->lines.push_back(std::move(first));
    // Continues the first paragraph: it repeats the alignment, margins and leading but starts no
    // paragraph and has indent 0.
    auto wrapped = std::make_unique<CTextParagraph>(nullptr, 0, 1, 20, 30, 40, 0);
    wrapped->AppendRun(std::make_unique<CTextRun>(CTextFormat("Arial", 240, 0xFF, 1, 0, -5, 0, "", ""), u"\u0416x"));
    text->lines.push_back(std::move(wrapped));
    auto second = std::make_unique<CTextParagraph>(nullptr, 1, 2, 0, 0, 0, 0);
    second->AppendRun(std::make_unique<CTextRun>(CTextFormat("Arial", 200, 0, 0, 0, 0, 2, "", ""), u""));
    text->lines.push_back(std::move(second));
    return text;
}

// The buffer must have its full size before Flatten writes into it, because Flatten is handed just
// a pointer.
std::vector<std::uint8_t> Saved(const CElement& element) {
    CByteWriter writer;
    element.Save(writer);
    std::vector<std::uint8_t> bytes(writer.GetSize());
    writer.Flatten(bytes.data());
    return bytes;
}

TEST(RichTextModel, SavesLoadsAndClonesToIdenticalRecords) {
    auto text = MakeText();
    const std::vector<std::uint8_t> bytes = Saved(*text);
    CRichTextElement loaded;
    CByteReader reader;
    reader.SetData(bytes.size(), bytes.data());
    loaded.Load(reader);
    // Nothing may be left over: in a longer stream, an unread byte would shift whatever is read
    // next.
    EXPECT_EQ(reader.GetRemaining(), 0u);
    EXPECT_EQ(loaded.box, text->box);
    ASSERT_EQ(loaded.lines.size(), 3u);
    EXPECT_EQ(loaded.lines[0]->runs[1]->text, text->lines[0]->runs[1]->text);  // every character survives
    EXPECT_EQ(loaded.lines[0]->runs[1]->GetFormat(), text->lines[0]->runs[1]->GetFormat());
    EXPECT_EQ(loaded.lines[1]->startsParagraph, 0);
    // Saving the loaded element again compares every stored field at once, including those not
    // checked above.
    EXPECT_EQ(Saved(loaded), bytes);
    auto clone = text->Clone();
    // The clone's autoSize is always reset to 1. The bytes still match because MakeText leaves the
    // flag at that value.
    EXPECT_EQ(Saved(*clone), bytes);
}

// Whether the box is fitted to the text at its first edit is part of the
// record, with lines or without, and a load sets it whatever the element
// held before; records without it (every text saved before) fit their box.
TEST(RichTextModel, AutoSizeIsKeptByTheRecord) {
    struct Case {
        const char* what;
        bool withLines;
        int autoSize;
    };
    for (const Case& c : {Case{"lines, box kept", true, 0}, Case{"lines, box fitted", true, 1},
                          Case{"no lines, box kept", false, 0}, Case{"no lines, box fitted", false, 1}}) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CRichTextElement> text = c.withLines ? MakeText() : std::make_unique<CRichTextElement>();
        if (!c.withLines) text->box = text->bounds;
        text->autoSize = c.autoSize;
        const std::vector<std::uint8_t> bytes = Saved(*text);
        CRichTextElement loaded;
        // The loading element starts with the opposite flag, so a load that left the flag alone
        // would fail.
        loaded.autoSize = 1 - c.autoSize;
        CByteReader reader;
        reader.SetData(bytes.size(), bytes.data());
        loaded.Load(reader);
        EXPECT_EQ(reader.GetRemaining(), 0u);
        EXPECT_EQ(loaded.autoSize, c.autoSize);
        EXPECT_EQ(loaded.lines.size(), text->lines.size());
        EXPECT_EQ(loaded.box, text->box);
        EXPECT_EQ(Saved(loaded), bytes);
        // Copied over another text (as an undo state is), the flag comes too.
        CRichTextElement target;
        target.autoSize = 1 - c.autoSize;
        ASSERT_EQ(loaded.CopyTo(&target), 1);
        EXPECT_EQ(target.autoSize, c.autoSize);
    }
}

TEST(RichTextModel, BoxIsStoredLeftRightTopBottom) {
    CRichTextElement text;
    text.box = CElementRect{100, 200, 300, 400};
    const std::vector<std::uint8_t> bytes = Saved(text);
    // The record ends with the box and a line count of 0.
    ASSERT_GE(bytes.size(), 20u);
    // Five 32-bit values of four bytes each, low byte first: 300 is stored as 2C 01 00 00. In
    // memory the rectangle is left, top, right, bottom, so the right edge moves ahead of the top
    // in the record.
    const std::uint8_t* tail = bytes.data() + bytes.size() - 20;
    const int values[] = {100, 300, 200, 400, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(int(tail[4 * i] | tail[4 * i + 1] << 8 | tail[4 * i + 2] << 16 | tail[4 * i + 3] << 24), values[i]);
}

TEST(RichTextModel, RecordsWithoutLinesLoadAndDamagedOnesFail) {
    // A text element record (as texts were saved before lines were kept).
    CTextElement old;
    old.bounds = CElementRect{1, 2, 3, 4};
    std::vector<std::uint8_t> bytes = Saved(old);
    {
        CRichTextElement text;
        CByteReader reader;
        reader.SetData(bytes.size(), bytes.data());
        text.Load(reader);
        EXPECT_TRUE(text.lines.empty());
        // Without a stored box, the bounds of the old record serve as the box.
        EXPECT_EQ(text.box, old.bounds);
    }
    // A line count that the bytes cannot hold, a negative one, a cut record.
    const std::vector<std::uint8_t> good = Saved(*MakeText());
    std::vector<std::vector<std::uint8_t>> bad;
    // Extends the old record by a zero box of four integers and then the line count, low byte
    // first. No line data follows, so any count above 0 promises more than the bytes hold. Working
    // on a copy leaves the old record intact for the next call.
    auto withCount = [&](std::uint32_t count) {
        std::vector<std::uint8_t> b = bytes;
        for (int v : {0, 0, 0, 0}) b.insert(b.end(), {std::uint8_t(v), 0, 0, 0});
        for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(count >> (8 * i)));
        return b;
    };
    bad.push_back(withCount(1000000));
    // As a signed 32-bit number this is the lowest negative value.
    bad.push_back(withCount(0x80000000u));
    // Cuts into the end of the last line's data, so the count is right but the reading runs out of
    // bytes.
    bad.push_back(std::vector<std::uint8_t>(good.begin(), good.end() - 3));
    for (const auto& data : bad) {
        CRichTextElement text;
        CByteReader reader;
        reader.SetData(data.size(), data.data());
        EXPECT_THROW(text.Load(reader), CByteReadError);
    }
}

}  // namespace
