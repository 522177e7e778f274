#pragma once
// The rich-text model: character formats, runs of text in one format, laid
// out lines holding the runs of a paragraph, and the text element that keeps
// them in a text box. A line measures itself through its owner editor; lines
// an element holds have no owner and keep no measurements.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/model/elements/text_element.h"

class CByteReader;
class CByteWriter;

// Layout sums are formed in 64 bits and limited to the int range: margins,
// sizes and spacing come from documents and may hold any value.
inline int SaturateToInt(long long value) {
    constexpr long long kMax = 0x7FFFFFFF;
    return int(value > kMax ? kMax : value < -kMax - 1 ? -kMax - 1 : value);
}
class CTextEditor;
class CTextParagraph;

// Bits of a character format mask; -1 means every field.
namespace FormatMask {
constexpr int kFace = 0x001;
constexpr int kSize = 0x002;
constexpr int kColor = 0x004;
constexpr int kBold = 0x008;
constexpr int kItalic = 0x010;
constexpr int kLetterSpacing = 0x020;
constexpr int kBaselineShift = 0x040;
constexpr int kUrl = 0x080;
constexpr int kTarget = 0x100;
constexpr int kAll = -1;
}  // namespace FormatMask

// A character format. Colour is 0x00BBGGRR; baseline shift 0 normal, 1
// superscript, 2 subscript; sizes and spacing in twips.
class CTextFormat {
public:
    CTextFormat() = default;
    CTextFormat(std::string face, int size, std::uint32_t color, int bold, int italic, int letterSpacing,
                int baselineShift, std::string url, std::string target);

    const std::string& GetFace() const { return face; }
    const std::string& GetUrl() const { return url; }
    const std::string& GetTarget() const { return target; }
    void SetFace(std::string value) { face = std::move(value); }
    void SetUrl(std::string value) { url = std::move(value); }
    void SetTarget(std::string value) { target = std::move(value); }
    const CTextFormat& GetFormat() const { return *this; }
    // All nine fields equal.
    bool operator==(const CTextFormat& other) const;
    // Face, size, bold, italic and baseline shift equal: kerning may apply
    // between the two.
    bool IsSameFont(const CTextFormat& other) const;
    // The mask without the bits of fields that differ.
    int RestrictMask(const CTextFormat& other, int mask) const;
    // The mask without the bits clear in otherMask or of fields that differ;
    // the target needs the URL bit in otherMask as well.
    int MergeMask(const CTextFormat& other, int otherMask, int mask) const;
    // Copies the masked fields; the target only when the URL (after the URL
    // bit was applied) is not empty.
    void ApplyMasked(const CTextFormat& source, int mask);
    // Face, int32 size, uint32 colour, int32 bold, italic, letter spacing and
    // baseline shift, URL, target.
    void Save(CByteWriter& writer) const;
    void Load(CByteReader& reader);

    std::string face;
    int size = 0;
    std::uint32_t color = 0;
    int bold = 0;
    int italic = 0;
    int letterSpacing = 0;
    int baselineShift = 0;
    std::string url;
    std::string target;
};

// Paragraph values; alignment 0 left, 1 centre, 2 right, the rest twips.
struct ParagraphFormat {
    static constexpr int kAlignment = 0x01, kLeading = 0x02, kLeftMargin = 0x04, kRightMargin = 0x08,
                         kIndent = 0x10;
    int alignment = 0;
    int leading = 0;
    int leftMargin = 0;
    int rightMargin = 0;
    int indent = 0;
    int MergeMask(const ParagraphFormat& other, int otherMask, int mask) const;
};

// A run of text in one format; it is its own format.
class CTextRun : public CTextFormat {
public:
    CTextRun(const CTextFormat& format, std::u16string text);
    int GetLength() const { return static_cast<int>(text.size()); }

    // The format record, then the text as ANSI (UTF-8) text.
    void Save(CByteWriter& writer) const;
    void Load(CByteReader& reader);
    // Advances and width from the owner editor; nothing without one.
    void Measure();
    void ComputeWidth();
    // Links the run, measures it and takes its height and ascent.
    void SetLine(CTextParagraph* owner);
    void FetchMetrics();
    void SetFormatMasked(const CTextFormat& format, int mask);
    // The text before index and the text from index, null when empty.
    std::pair<std::unique_ptr<CTextRun>, std::unique_ptr<CTextRun>> SplitAt(int index) const;
    // The text between the clamped bounds; null when empty.
    std::unique_ptr<CTextRun> Substring(int from, int to) const;
    // The largest advance of a character in the format changed by the mask;
    // -1 for an empty run.
    int GetMaxAdvanceWith(const CTextFormat& format, int mask) const;

    std::u16string text;
    int width = 0;
    int height = 0;
    int ascent = 0;
    std::vector<int> advances;
    CTextParagraph* line = nullptr;  // not owned
};

// Where a column of a line lies: its run, the offset in the run and the
// column limited to the line.
struct RunLocation {
    int run = 0;
    int offset = 0;
    int column = 0;
};

// One laid-out line of a paragraph with the paragraph's values. The indent
// counts only on a line that starts a paragraph and is 0 on the others.
class CTextParagraph {
public:
    CTextParagraph(CTextEditor* owner, int startsParagraph, int alignment, int leading, int leftMargin,
                   int rightMargin, int indent);
    virtual ~CTextParagraph();
    CTextParagraph(const CTextParagraph&) = delete;
    CTextParagraph& operator=(const CTextParagraph&) = delete;

    int GetLength() const;
    std::u16string GetText() const;
    int GetRunOffset(int runIndex) const;
    int GetRunIndex(const CTextRun* run) const;
    void SetAlignment(int code) { alignment = code; }
    CTextRun* GetFirstRun() const { return runs.empty() ? nullptr : runs.front().get(); }
    CTextRun* GetLastRun() const { return runs.empty() ? nullptr : runs.back().get(); }
    ParagraphFormat GetParagraphFormat() const;
    RunLocation LocateColumn(int column) const;

    // Link the run at the front or the end and recompute the metrics.
    void PrependRun(std::unique_ptr<CTextRun> run);
    void AppendRun(std::unique_ptr<CTextRun> run);
    void InsertRunAtIndex(int index, std::unique_ptr<CTextRun> run);
    std::unique_ptr<CTextRun> TakeRun(int index);
    // Drops empty runs (keeping one on an empty line) and joins neighbours
    // of equal format.
    void MergeRuns();
    void InsertRun(int column, const CTextRun& run);
    void InsertTextAt(int column, const std::u16string& text);

    // Nine int32 values, the run count and the runs.
    void Save(CByteWriter& writer) const;
    void Load(CByteReader& reader);
    // Text and formats; measurements come from the new owner.
    std::unique_ptr<CTextParagraph> Clone(CTextEditor* newOwner) const;

    // Layout (measured lines of an editor).
    void ComputeMetrics();
    void ComputeTop();
    void UpdateTopsFrom();
    int GetTotalWidth() const;
    int GetStartX() const;
    int GetAvailableWidth() const;
    int GetRequiredBoxRight(int width) const;
    int GetRunX(int runIndex) const;
    int GetColumnX(int column) const;
    int GetColumnAtX(int x) const;
    void RedrawFrom(int flush);
    // Wraps the line: 1 when it changed something, 0 when it is stable.
    int Reflow(int& linesAdded, int& depth);
    int ReflowParagraph();

    CTextEditor* owner = nullptr;  // not owned; null for lines an element holds
    int startsParagraph = 1;
    int height = 0;
    int ascent = 0;
    int top = 0;
    int alignment = 0;
    int leading = 0;
    int leftMargin = 0;
    int rightMargin = 0;
    int indent = 0;
    std::vector<std::unique_ptr<CTextRun>> runs;

private:
    int IndexInOwner() const;
    // After text was pulled into this line: measurements, runs, tops.
    void SettleAfterPull();
};

using LineVector = std::vector<std::unique_ptr<CTextParagraph>>;

// The text element with formatted lines in a text box (type code 0x202).
//
// Record: the text element's record, then the box as int32 left, right,
// top, bottom, the int32 line count and the lines. The count's bit
// kKeptBoxBit is set when auto size is off (the box stays as stored); a
// count without it (every text saved before the bit was written) loads with
// auto size on. A record that ends after the text element's part (texts
// saved before lines were kept, and texts with no lines whose box is their
// bounds and auto size on) loads with no lines, the bounds as its box and
// auto size on. That short form ends where its reader's data ends, so it is
// written only for a record that begins its writer (an element's own
// stream); in a sequence of records (the clipboard's, a library's), which
// begins with a count, the box and count always follow, so that the next
// record is never read as them.
class CRichTextElement : public CTextElement {
public:
    // An empty static text with auto size on.
    CRichTextElement();
    ~CRichTextElement() override;

    CByteWriter& Save(CByteWriter& writer) const override;
    void Load(CByteReader& reader) override;
    // Save and load into a new element, which then starts as a new text
    // does: auto size on (a caller stores its own text and box into it).
    std::unique_ptr<CElement> Clone() const override;
    // The text element's part, then the lines, box and sizing.
    int CopyTo(CElement* target) const override;
    void CollectTextChars(std::set<std::uint16_t>& out) const override;
    // Empties the glyph runs and the lines.
    void DestroyContent();
    // The face to use for a font name (the map's keys compared without
    // regard to case); the name itself when the map has none.
    std::string MapFontName(const std::string& name) const;

    // Builds lines when there are none: from the glyph records of a static
    // text, from the initial text of an edit text (as HTML with the flag).
    void EnsureParagraphs();
    void ParseHtmlText();
    // Glyph records (and for edit texts the edit-text record) from measured
    // lines.
    void BuildGlyphRuns();
    void BuildLinesFromGlyphRuns();
    void BuildLinesFromEditText();

    // The bit of the stored line count that says auto size is off.
    static constexpr std::uint32_t kKeptBoxBit = 0x40000000;

    CElementRect box;
    LineVector lines;
    // 1: the text tool fits the box to the text when it first loads it (and
    // clears this); 0: the box stays as it is.
    int autoSize = 1;
    std::map<std::string, std::string> fontNames;
};

// Alignment codes of the edit-text record (0 left, 1 right, 2 centre) and of
// lines (0 left, 1 centre, 2 right).
int LineAlignmentToRecord(int alignment);
int RecordAlignmentToLine(int alignment);

// Writes the lines of the element as the HTML subset into the initial text
// of its edit-text record.
void WriteHtmlText(CRichTextElement& element);
