/*
 * Keeps formatted text as lines of runs, edits it by column and moves it to and from binary
 * records. A run linked to a line gets its advances, width, height and ascent through the line's
 * owner editor; with no owner, measuring does nothing. InsertRun finds the place with
 * LocateColumn, splits or extends the run there, then has MergeRuns tidy the line before the
 * metrics are computed. Records nest as element, line, run and format, and their fields carry no
 * tags, so each Load must read in the order of its Save. Cloning goes through these records too.
 */
#include "Tessel/editor/text/rich_text.h"

#include <algorithm>
#include <cctype>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/editor/text/text_editor.h"
#include "Tessel/model/elements/load_checks.h"
#include "Tessel/model/elements/serialize_context.h"
#include "platform/text.h"

namespace {

// Smallest records, for checking counts against the bytes that remain: a
// run is nine values of which three are strings; a line nine int32 values
// and a count.
constexpr std::size_t kMinRunRecord = 4 * 9 + 4;
constexpr std::size_t kMinLineRecord = 4 * 10;
// The element format version that Save writes.
constexpr std::uint8_t kCurrentFormatMajor = 2;
constexpr std::uint8_t kCurrentFormatMinor = 60;

std::string LowerAscii(std::string text) {
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 0x7F can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A reader over what the writer holds.
void CopyInto(const CByteWriter& writer, CByteReader& reader) {
    std::vector<std::uint8_t> bytes(writer.GetSize());
    // An empty vector's data() may be null, so nothing is flattened into it.
    if (!bytes.empty()) writer.Flatten(bytes.data());
    reader.SetData(bytes.size(), bytes.data());
}

}  // namespace

// ---- CTextFormat ----

CTextFormat::CTextFormat(std::string faceName, int sizeTwips, std::uint32_t rgb, int isBold, int isItalic,
                         int spacing, int shift, std::string linkUrl, std::string linkTarget)
    : face(std::move(faceName)),
      size(sizeTwips),
      color(rgb),
      bold(isBold),
      italic(isItalic),
      letterSpacing(spacing),
      baselineShift(shift),
      url(std::move(linkUrl)),
      target(std::move(linkTarget)) {}

// InsertRun and MergeRuns join runs by this test. Raw values are compared, so bold 1 and bold 2
// are different formats here, although both show as bold in WriteHtmlText.
bool CTextFormat::operator==(const CTextFormat& other) const {
    return face == other.face && size == other.size && color == other.color && bold == other.bold &&
           italic == other.italic && letterSpacing == other.letterSpacing && baselineShift == other.baselineShift &&
           url == other.url && target == other.target;
}

// Colour, letter spacing and link are left out on purpose of the comparison: Measure still pairs
// characters across a run boundary where just these change.
bool CTextFormat::IsSameFont(const CTextFormat& other) const {
    return face == other.face && size == other.size && bold == other.bold && italic == other.italic &&
           baselineShift == other.baselineShift;
}

// Bits that stand for no field pass through. With mask -1 and formats that differ in size alone,
// the result is -3, so test single bits and don't compare the result with a sum of them.
int CTextFormat::RestrictMask(const CTextFormat& other, int mask) const {
    if (face != other.face) mask &= ~FormatMask::kFace;
    if (size != other.size) mask &= ~FormatMask::kSize;
    if (color != other.color) mask &= ~FormatMask::kColor;
    if (bold != other.bold) mask &= ~FormatMask::kBold;
    if (italic != other.italic) mask &= ~FormatMask::kItalic;
    if (letterSpacing != other.letterSpacing) mask &= ~FormatMask::kLetterSpacing;
    if (baselineShift != other.baselineShift) mask &= ~FormatMask::kBaselineShift;
    if (url != other.url) mask &= ~FormatMask::kUrl;
    if (target != other.target) mask &= ~FormatMask::kTarget;
    return mask;
}

// Can be applied format after format, feeding the result back as mask, to find the fields a
// selection has in common.
int CTextFormat::MergeMask(const CTextFormat& other, int otherMask, int mask) const {
    mask &= otherMask;
    mask = RestrictMask(other, mask);
    // A target belongs to a link. If otherMask is 0x100, the target bit without the URL bit, the
    // result is 0 even when both targets are equal.
    if (!(otherMask & FormatMask::kUrl)) mask &= ~FormatMask::kTarget;
    return mask;
}

void CTextFormat::ApplyMasked(const CTextFormat& source, int mask) {
    if (mask & FormatMask::kFace) face = source.face;
    if (mask & FormatMask::kSize) size = source.size;
    if (mask & FormatMask::kColor) color = source.color;
    if (mask & FormatMask::kBold) bold = source.bold;
    if (mask & FormatMask::kItalic) italic = source.italic;
    if (mask & FormatMask::kLetterSpacing) letterSpacing = source.letterSpacing;
    if (mask & FormatMask::kBaselineShift) baselineShift = source.baselineShift;
    // Has to come before the target, whose test looks at the URL as it is after this step.
    if (mask & FormatMask::kUrl) url = source.url;
    if ((mask & FormatMask::kTarget) && !url.empty()) target = source.target;
}

void CTextFormat::Save(CByteWriter& writer) const {
    writer.WriteString(face);
    writer.WriteInt(size);
    writer.WriteUInt32(color);
    writer.WriteInt(bold);
    writer.WriteInt(italic);
    writer.WriteInt(letterSpacing);
    writer.WriteInt(baselineShift);
    writer.WriteString(url);
    writer.WriteString(target);
}

// Mirrors Save field by field. Signed values pass through an int32 of the width the record stores,
// and a changed order on one side would shift everything read after it.
void CTextFormat::Load(CByteReader& reader) {
    std::int32_t value = 0;
    reader.ReadString(face);
    reader.ReadInt(value);
    size = value;
    reader.ReadUInt32(color);
    reader.ReadInt(value);
    bold = value;
    reader.ReadInt(value);
    italic = value;
    reader.ReadInt(value);
    letterSpacing = value;
    reader.ReadInt(value);
    baselineShift = value;
    reader.ReadString(url);
    reader.ReadString(target);
}

// A bit survives when it is set in both masks and the values agree. If two paragraphs differ just
// in indent, full masks of 0x1F give 0x0F.
int ParagraphFormat::MergeMask(const ParagraphFormat& other, int otherMask, int mask) const {
    mask &= otherMask;
    if (alignment != other.alignment) mask &= ~kAlignment;
    if (leading != other.leading) mask &= ~kLeading;
    if (leftMargin != other.leftMargin) mask &= ~kLeftMargin;
    if (rightMargin != other.rightMargin) mask &= ~kRightMargin;
    if (indent != other.indent) mask &= ~kIndent;
    return mask;
}

// ---- CTextRun ----

CTextRun::CTextRun(const CTextFormat& format, std::u16string runText) : CTextFormat(format), text(std::move(runText)) {}

void CTextRun::Save(CByteWriter& writer) const {
    // The class name is needed: a plain Save would call this method again without end.
    CTextFormat::Save(writer);
    writer.WriteString(WideToAnsiString(text));
}

// Replaces format and text but not the advances, which match the new text only after the run is
// measured; the line's Load links the run afterwards for that reason.
void CTextRun::Load(CByteReader& reader) {
    CTextFormat::Load(reader);
    std::string narrow;
    reader.ReadString(narrow);
    text = AnsiToWideString(narrow);
}

void CTextRun::ComputeWidth() {
    // Summed in 64 bits, as many large advances could overflow an int.
    long long sum = 0;
    for (int advance : advances) sum += advance;
    width = SaturateToInt(sum);
}

// Finds the advance of each character from the character itself, the one after it and the letter
// spacing. It also corrects the last advance of the nearest non-empty run before this one, because
// that value depends on the character which now follows. Without an owner the old measurements
// stay as they are.
void CTextRun::Measure() {
    if (!line || !line->owner) return;
    const CTextEditor& editor = *line->owner;
    advances.clear();
    width = 0;
    // The run must already be in line->runs for its neighbours to be found, so callers insert it
    // first and link it second.
    const int index = line->GetRunIndex(this);
    CTextRun* previous = nullptr;
    CTextRun* next = nullptr;
    // Empty runs are passed over on both sides, since the characters on either side of them still
    // meet.
    for (int i = index - 1; i >= 0; --i)
        if (!line->runs[std::size_t(i)]->text.empty()) {
            previous = line->runs[std::size_t(i)].get();
            break;
        }
    for (std::size_t i = std::size_t(index) + 1; i < line->runs.size(); ++i)
        if (!line->runs[i]->text.empty()) {
            next = line->runs[i].get();
            break;
        }
    advances.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The size check skips a neighbour whose advances do not belong to its present text, as
        // happens in InsertRun, where a run's text is replaced before it is measured again.
        if (i == 0 && previous && !previous->advances.empty() &&
            previous->advances.size() == previous->text.size()) {
            long long last;
            if (IsSameFont(*previous))
                last = (long long)letterSpacing + editor.GetCharAdvance(previous->text.back(), text.front(), *this);
            else
                last = (long long)previous->letterSpacing +
                       editor.GetCharAdvance(previous->text.back(), 0, *previous);
            // One advance of the other run has changed, so its width must be summed again as well.
            previous->advances.back() = SaturateToInt(std::max(last, 0LL));
            previous->ComputeWidth();
        }
        // Stays 0 at the end of the line or before a run in another font, where there is no
        // partner to pair with.
        char16_t following = 0;
        if (i + 1 < text.size())
            following = text[i + 1];
        else if (next && IsSameFont(*next))
            following = next->text.front();
        // Negative letter spacing can't push text backwards: spacing -300 with a character advance
        // of 200 gives 0, not -100.
        const int advance =
            SaturateToInt(std::max((long long)letterSpacing + editor.GetCharAdvance(text[i], following, *this), 0LL));
        advances.push_back(advance);
    }
    ComputeWidth();
}

// Depends on the format and not on the text, so an empty run gets a height and ascent too.
void CTextRun::FetchMetrics() {
    if (!line || !line->owner) return;
    line->owner->GetFontMetrics(*this, height, ascent);
}

void CTextRun::SetLine(CTextParagraph* owner) {
    // Set first, because both calls below reach the editor through it.
    line = owner;
    Measure();
    FetchMetrics();
}

// Updates this run alone. The line's metrics, and joining it with neighbours whose format is now
// equal, are left to the caller.
void CTextRun::SetFormatMasked(const CTextFormat& format, int mask) {
    ApplyMasked(format, mask);
    Measure();
    FetchMetrics();
}

// The run itself is not changed; both parts are new runs without a line or measurements. "abcd" at
// 1 gives "a" and "bcd", at 0 a null first part, and an empty run gives two nulls.
std::pair<std::unique_ptr<CTextRun>, std::unique_ptr<CTextRun>> CTextRun::SplitAt(int index) const {
    index = std::clamp(index, 0, GetLength());
    std::unique_ptr<CTextRun> before, after;
    if (index > 0) before = std::make_unique<CTextRun>(GetFormat(), text.substr(0, std::size_t(index)));
    if (index < GetLength()) after = std::make_unique<CTextRun>(GetFormat(), text.substr(std::size_t(index)));
    return {std::move(before), std::move(after)};
}

// Bounds outside the text are cut to it: -2 to 9 on "abc" gives the whole text, and 2 to 1 gives
// null.
std::unique_ptr<CTextRun> CTextRun::Substring(int from, int to) const {
    from = std::max(from, 0);
    to = std::min(to, GetLength());
    if (to <= from) return nullptr;
    return std::make_unique<CTextRun>(GetFormat(), text.substr(std::size_t(from), std::size_t(to - from)));
}

// Each character is measured alone, with neither a following character nor letter spacing added.
// The -1 for an empty run differs from the 0 returned when there is no editor to ask.
int CTextRun::GetMaxAdvanceWith(const CTextFormat& format, int mask) const {
    if (text.empty()) return -1;
    if (!line || !line->owner) return 0;
    CTextFormat changed = GetFormat();
    changed.ApplyMasked(format, mask);
    int widest = 0;
    for (char16_t c : text) widest = std::max(widest, line->owner->GetCharAdvance(c, 0, changed));
    return widest;
}

// ---- CTextParagraph: model ----

CTextParagraph::CTextParagraph(CTextEditor* editor, int starts, int align, int lineLeading, int left, int right,
                               int firstIndent)
    : owner(editor),
      startsParagraph(starts),
      alignment(align),
      leading(lineLeading),
      leftMargin(left),
      rightMargin(right),
      indent(starts ? firstIndent : 0) {}

CTextParagraph::~CTextParagraph() = default;

int CTextParagraph::GetLength() const {
    int length = 0;
    for (const auto& run : runs) length += run->GetLength();
    return length;
}

std::u16string CTextParagraph::GetText() const {
    std::u16string text;
    for (const auto& run : runs) text += run->text;
    return text;
}

// An index past the last run gives the length of the line.
int CTextParagraph::GetRunOffset(int runIndex) const {
    int offset = 0;
    for (int i = 0; i < runIndex && i < int(runs.size()); ++i) offset += runs[std::size_t(i)]->GetLength();
    return offset;
}

// Looks for the object itself, not an equal one; -1 when the run is not in this line.
int CTextParagraph::GetRunIndex(const CTextRun* run) const {
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (runs[i].get() == run) return int(i);
    return -1;
}

ParagraphFormat CTextParagraph::GetParagraphFormat() const {
    return ParagraphFormat{alignment, leading, leftMargin, rightMargin, indent};
}

// Maps a column to a run, cutting it to the line. With runs "ab" and "cd", column 3 is run 1
// offset 1, and column 9 becomes run 1 offset 2 with column 4. A line without runs returns all
// zeros although run 0 does not exist, so callers test for that first.
RunLocation CTextParagraph::LocateColumn(int column) const {
    RunLocation where;
    if (runs.empty()) return where;
    column = std::max(column, 0);
    int before = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const int length = runs[i]->GetLength();
        // The >= gives a boundary to the run on its left: column 2 of "ab", "cd" is run 0 offset
        // 2, so InsertTextAt continues the format before the column.
        if (before + length >= column) {
            where.run = int(i);
            where.offset = column - before;
            where.column = column;
            if (where.offset == length) {
                // At a boundary: the last of the empty runs that follow.
                std::size_t j = i + 1;
                while (j < runs.size() && runs[j]->text.empty()) ++j;
                // With "ab", "", "cd", column 2 is run 1 offset 0, so text inserted there takes
                // the format of the empty run.
                if (j > i + 1) {
                    where.run = int(j - 1);
                    where.offset = 0;
                }
            }
            return where;
        }
        before += length;
    }
    where.run = int(runs.size()) - 1;
    where.offset = runs.back()->GetLength();
    where.column = before;
    return where;
}

void CTextParagraph::PrependRun(std::unique_ptr<CTextRun> run) {
    if (!run) return;
    // The pointer is kept because the move below empties run, and linking has to wait until the
    // line holds it.
    CTextRun* linked = run.get();
    runs.insert(runs.begin(), std::move(run));
    linked->SetLine(this);
    ComputeMetrics();
}

void CTextParagraph::AppendRun(std::unique_ptr<CTextRun> run) {
    if (!run) return;
    CTextRun* linked = run.get();
    runs.push_back(std::move(run));
    linked->SetLine(this);
    ComputeMetrics();
}

// Links and measures the run but leaves the line's metrics alone, so a caller making several
// changes computes them once at the end, as InsertRun does.
void CTextParagraph::InsertRunAtIndex(int index, std::unique_ptr<CTextRun> run) {
    if (!run) return;
    index = std::clamp(index, 0, int(runs.size()));
    CTextRun* linked = run.get();
    runs.insert(runs.begin() + index, std::move(run));
    linked->SetLine(this);
}

// The index is not checked and must name an existing run. The line is neither measured again nor
// given a new run if this was its last.
std::unique_ptr<CTextRun> CTextParagraph::TakeRun(int index) {
    std::unique_ptr<CTextRun> run = std::move(runs[std::size_t(index)]);
    runs.erase(runs.begin() + index);
    // Cut the link, so that a later Measure of the loose run does not reach into a line it has
    // left.
    run->line = nullptr;
    return run;
}

// Walks the line once, dropping empty runs while another run remains and joining equal neighbours
// into the left one. Dropped and joined runs are destroyed, so a run pointer taken before the call
// may no longer be valid.
void CTextParagraph::MergeRuns() {
    CTextFormat remembered;
    std::size_t i = 0;
    while (i < runs.size()) {
        CTextRun* current = runs[i].get();
        // The size test spares the last run. Of several runs that are all empty, the last one
        // stays and keeps its format for the line.
        if (current->text.empty() && runs.size() >= 2) {
            remembered = current->GetFormat();
            runs.erase(runs.begin() + std::ptrdiff_t(i));
            // The runs on both sides of the dropped one may now be equal.
            if (i > 0) --i;
            continue;
        }
        bool merged = false;
        // After the empty run in "ab", "", "cd" is dropped and the index steps back, equal formats
        // on both sides join here into "abcd".
        while (i + 1 < runs.size() && current->GetFormat() == runs[i + 1]->GetFormat()) {
            current->text += runs[i + 1]->text;
            runs.erase(runs.begin() + std::ptrdiff_t(i) + 1);
            merged = true;
        }
        // Measured once after all joins, when the text is final.
        if (merged) current->Measure();
        ++i;
    }
    // The loop leaves at least one run, so this is a line that came in with none. The empty run
    // gives it a format and a height.
    if (runs.empty()) {
        auto run = std::make_unique<CTextRun>(remembered, std::u16string());
        CTextRun* linked = run.get();
        runs.push_back(std::move(run));
        linked->SetLine(this);
    }
}

// Inserts a copy of the run's text and format. A column outside the line is cut to its nearest
// end.
void CTextParagraph::InsertRun(int column, const CTextRun& run) {
    if (runs.empty()) {
        AppendRun(std::make_unique<CTextRun>(run.GetFormat(), run.text));
        return;
    }
    const RunLocation where = LocateColumn(column);
    CTextRun* target = runs[std::size_t(where.run)].get();
    if (target->GetFormat() == run.GetFormat()) {
        // Equal format needs no new run; the text grows in place.
        target->text.insert(std::size_t(where.offset), run.text);
        target->Measure();
    } else {
        // The target object stays in its place and becomes the inserted text, with its old text
        // put around it as new runs: "X" at column 2 of "abcd" gives "ab", "X", "cd". An empty
        // target has no parts and simply takes over the new format and text.
        auto [before, after] = target->SplitAt(where.offset);
        // The cast assigns the format part alone and leaves the link to the line intact.
        static_cast<CTextFormat&>(*target) = run.GetFormat();
        target->text = run.text;
        int index = where.run;
        // The part behind goes in first, while index still names the target; inserting the front
        // part moves the target up by one.
        if (after) InsertRunAtIndex(index + 1, std::move(after));
        if (before) {
            InsertRunAtIndex(index, std::move(before));
            ++index;
        }
        // Waits until both parts are in the line, so the advances at the two seams come from the
        // final neighbours.
        target->Measure();
        target->FetchMetrics();
    }
    // The target may be joined into a neighbour and destroyed here, so it must not be used below
    // this call.
    MergeRuns();
    ComputeMetrics();
}

void CTextParagraph::InsertTextAt(int column, const std::u16string& text) {
    CTextFormat format;
    // A line without runs leaves the default format, with no face and size 0.
    if (!runs.empty()) format = runs[std::size_t(LocateColumn(column).run)]->GetFormat();
    InsertRun(column, CTextRun(format, text));
}

// The first nine values fill the slots of the array in Load by position. Height, ascent and top
// are stored as well, since a line without an owner can't compute them again.
void CTextParagraph::Save(CByteWriter& writer) const {
    writer.WriteInt(startsParagraph);
    writer.WriteInt(height);
    writer.WriteInt(ascent);
    writer.WriteInt(top);
    writer.WriteInt(alignment);
    writer.WriteInt(leading);
    writer.WriteInt(leftMargin);
    writer.WriteInt(rightMargin);
    writer.WriteInt(indent);
    writer.WriteInt(static_cast<std::int32_t>(runs.size()));
    for (const auto& run : runs) run->Save(writer);
}

// Meant for a new line: loaded runs are appended to any already there.
void CTextParagraph::Load(CByteReader& reader) {
    std::int32_t values[10] = {};
    for (std::int32_t& value : values) reader.ReadInt(value);
    startsParagraph = values[0];
    height = values[1];
    ascent = values[2];
    top = values[3];
    alignment = values[4];
    leading = values[5];
    leftMargin = values[6];
    rightMargin = values[7];
    indent = values[8];
    // Tested before the cast below, which would turn -1 into 4294967295.
    if (values[9] < 0) ThrowLoadError(reader, "text line with a negative run count");
    CheckCount(reader, std::uint32_t(values[9]), kMinRunRecord, "text runs");
    for (std::int32_t i = 0; i < values[9]; ++i) {
        auto run = std::make_unique<CTextRun>(CTextFormat(), std::u16string());
        // Loaded before it is linked, so that SetLine measures the text that was read.
        run->Load(reader);
        CTextRun* linked = run.get();
        runs.push_back(std::move(run));
        linked->SetLine(this);
    }
    // Without an editor, the stored height, ascent and top remain.
    if (owner) ComputeMetrics();
}

std::unique_ptr<CTextParagraph> CTextParagraph::Clone(CTextEditor* newOwner) const {
    CByteWriter writer;
    Save(writer);
    CByteReader reader;
    CopyInto(writer, reader);
    // The arguments are placeholders, which Load overwrites.
    auto copy = std::make_unique<CTextParagraph>(newOwner, 1, 0, 0, 0, 0, 0);
    copy->Load(reader);
    // While loading, each run was measured before the next one existed. This second pass sees all
    // neighbours.
    for (auto& run : copy->runs) {
        run->Measure();
        run->FetchMetrics();
    }
    if (newOwner) copy->ComputeMetrics();
    return copy;
}

// ---- CRichTextElement ----

CRichTextElement::CRichTextElement() { textKind = 1; }

CRichTextElement::~CRichTextElement() { lines.clear(); }

CByteWriter& CRichTextElement::Save(CByteWriter& writer) const {
    // Only a record that begins its writer is the whole of what its reader
    // reads: after one in a sequence, the next record's bytes would be read
    // as the box and count.
    const bool endsItsStream = writer.GetSize() == 0;
    // Writes bytes, so the test for an empty writer had to be made before it.
    CTextElement::Save(writer);
    // A text with no lines whose box is its bounds, auto size on, is what
    // the text element's record alone loads as: in its own stream it is
    // written in that form, so that a text read from it (as every text the
    // object model or the SWF import made, which have no lines) saves to the
    // record it was read from.
    if (endsItsStream && lines.empty() && box == bounds && autoSize) return writer;
    // Left, right, top, bottom: not the order in which Load passes them to CElementRect.
    writer.WriteInt(box.left);
    writer.WriteInt(box.right);
    writer.WriteInt(box.top);
    writer.WriteInt(box.bottom);
    // Whether the box is kept goes with the count, so that a text whose box
    // the user drew keeps it when read back (from a file, an undo state, the
    // clipboard), while texts saved before keep fitting theirs as they did.
    std::uint32_t count = static_cast<std::uint32_t>(lines.size());
    // Bit 30 leaves the sign bit clear, so Load does not take the count for a negative one. Three
    // lines with a kept box are stored as 0x40000003.
    if (!autoSize) count |= kKeptBoxBit;
    writer.WriteInt(static_cast<std::int32_t>(count));
    for (const auto& line : lines) line->Save(writer);
    return writer;
}

void CRichTextElement::Load(CByteReader& reader) {
    lines.clear();
    CTextElement::Load(reader);
    // Texts saved before lines were kept end here: their glyph records or
    // edit-text record hold the text, and the lines are built on demand.
    if (reader.GetRemaining() == 0) {
        box = bounds;
        autoSize = 1;
        return;
    }
    std::int32_t left = 0, right = 0, top = 0, bottom = 0, stored = 0;
    reader.ReadInt(left).ReadInt(right).ReadInt(top).ReadInt(bottom).ReadInt(stored);
    box = CElementRect{left, top, right, bottom};
    // The sign is tested on the stored value, before the flag bit is masked off and the count is
    // held against the remaining bytes.
    if (stored < 0) ThrowLoadError(reader, "rich text with a negative line count");
    const std::int32_t count = std::int32_t(std::uint32_t(stored) & ~kKeptBoxBit);
    CheckCount(reader, std::uint32_t(count), kMinLineRecord, "text lines");
    // Collected apart, so a load that throws midway leaves the element with no lines instead of
    // some of them.
    LineVector loaded;
    for (std::int32_t i = 0; i < count; ++i) {
        auto line = std::make_unique<CTextParagraph>(nullptr, 1, 0, 0, 0, 0, 0);
        line->Load(reader);
        loaded.push_back(std::move(line));
    }
    lines = std::move(loaded);
    autoSize = (std::uint32_t(stored) & kKeptBoxBit) ? 0 : 1;
}

// Returns 1 on success and -1 when the base part fails. A target that is no rich text has received
// the base part, and that counts as success.
int CRichTextElement::CopyTo(CElement* target) const {
    if (CTextElement::CopyTo(target) != 1) return -1;
    auto* rich = dynamic_cast<CRichTextElement*>(target);
    // Copying onto itself has to stop here, because clearing the target's lines below would
    // destroy the source.
    if (!rich || rich == this) return 1;
    // The lines, box and sizing are the rich text's own: a text given a
    // copy's state shows the copy's lines.
    rich->box = box;
    rich->autoSize = autoSize;
    rich->fontNames = fontNames;
    rich->lines.clear();
    // The copies have no owner, even if the source lines belong to an editor.
    for (const auto& line : lines) rich->lines.push_back(line->Clone(nullptr));
    return 1;
}

std::unique_ptr<CElement> CRichTextElement::Clone() const {
    std::unique_ptr<CRichTextElement> copy;
    // Save writes the current layout, so the copy reads it as such, whatever
    // format a document being read has set meanwhile.
    CSerializeContext* context = CSerializeContext::Instance();
    struct VersionScope {
        CSerializeContext* context;
        std::uint8_t major, minor;
        // A destructor restores the versions on every way out, including the early return and an
        // exception that passes through.
        ~VersionScope() {
            if (context) {
                context->majorVersion = major;
                context->minorVersion = minor;
            }
        }
    } scope{context, context ? context->majorVersion : std::uint8_t(0), context ? context->minorVersion : std::uint8_t(0)};
    if (context) {
        context->majorVersion = kCurrentFormatMajor;
        context->minorVersion = kCurrentFormatMinor;
    }
    // Running out of memory gives null; a load error of another type goes on to the caller, after
    // the versions are restored.
    try {
        copy = std::make_unique<CRichTextElement>();
        CByteWriter writer;
        Save(writer);
        CByteReader reader;
        CopyInto(writer, reader);
        copy->Load(reader);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Overrides what the record said, unlike CopyTo, which carries the source's setting over.
    copy->autoSize = 1;
    return copy;
}

// Adds to the set without clearing it, so several elements can share one. UTF-16 units are
// collected, so a character outside the basic plane adds two entries.
void CRichTextElement::CollectTextChars(std::set<std::uint16_t>& out) const {
    for (const auto& line : lines)
        for (const auto& run : line->runs)
            for (char16_t c : run->text)
                if (c != u'\t' && c != u'\r' && c != u'\n') out.insert(c);
}

void CRichTextElement::DestroyContent() {
    ClearRuns();
    lines.clear();
}

std::string CRichTextElement::MapFontName(const std::string& name) const {
    // The map is ordered with regard to case, so find() would miss "ARIAL" under the key "Arial".
    // All keys are scanned, and among keys that differ in case alone the first in map order wins.
    const std::string wanted = LowerAscii(name);
    for (const auto& [key, face] : fontNames)
        if (LowerAscii(key) == wanted) return face;
    return name;
}

// The two code sets swap 1 and 2: a centred line, 1, is stored as 2. Other values pass unchanged.
int LineAlignmentToRecord(int alignment) {
    if (alignment == 1) return 2;
    if (alignment == 2) return 1;
    return alignment;
}

// The same swap in reverse, except that an unknown code becomes 0, so lines built from a record
// get a known alignment.
int RecordAlignmentToLine(int alignment) {
    if (alignment == 1) return 2;
    if (alignment == 2) return 1;
    return 0;
}
