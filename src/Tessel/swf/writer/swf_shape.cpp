/*
 * Serialises vector shapes into SWF bit records. Callers add fills and lines to a shape tag, which
 * freezes them into a CSwfShapeWithStyle on NewStyleGroup or on the first record, and then add
 * style changes, edges and an end record. Edges added through the tag are encoded at once into a
 * shared run, while other records keep their values until Write. At the end the tag writes its id,
 * bounds and shape into a temporary stream to learn the length its tag header needs.
 */
#include "Tessel/swf/writer/swf_shape.h"

#include <algorithm>

namespace {

constexpr uint8_t kFillSolid = 0x00;
constexpr uint8_t kFillLinearGradient = 0x10;
constexpr uint8_t kFillRadialGradient = 0x12;
constexpr uint8_t kFillRepeatingBitmap = 0x40;
constexpr uint8_t kFillClippedBitmap = 0x41;
constexpr int kMaxMoveBits = 31;
constexpr int kMaxIndexBits = 15;
// The 4-bit NumBits field of an edge holds NumBits - 2.
constexpr int kMinEdgeBits = 2;
// 15, the largest value of the 4-bit field, plus the 2 that is left out of it.
constexpr int kMaxEdgeBits = 17;

// Style arrays start on a byte boundary, hence the flush. 0xFF marks the long form, so a count of
// exactly 255 must use it too; 300 is written as FF 2C 01.
void WriteStyleCount(CSwfStream& stream, int count) {
    stream.FlushBits();
    if (count < 255) {
        stream.WriteByte(static_cast<uint32_t>(count));
    } else {
        stream.WriteByte(0xFF);
        stream.WriteUI16(static_cast<uint32_t>(count));
    }
}

// Indices are 1-based and 0 selects no style, so the count itself is the largest value to hold: 3
// styles need 2 bits, 4 styles need 3.
int IndexBits(int count) { return CountBits(static_cast<uint32_t>(count), 0); }

int EdgeBits(int bits) { return std::clamp(bits, kMinEdgeBits, kMaxEdgeBits); }

// The bits of an edge record, to anything with WriteBits(value, n).
template <class Out>
void WriteStraightEdge(Out& out, int32_t dx, int32_t dy) {
    const bool vertical = dx == 0, general = dx != 0 && dy != 0;
    // One signed width serves whichever deltas are written. For dx 100, dy 0 the magnitude takes 7
    // bits and the sign one more, so bits is 8, the field holds 6 and the record is 16 bits long.
    // An edge with both deltas 0 goes out as a vertical one of the minimum width.
    const int bits = EdgeBits(CountBits(MaxMagnitude(vertical ? 0 : dx, dx == 0 || general ? dy : 0, 0, 0), 1));
    out.WriteBits(1, 1);  // TypeFlag
    out.WriteBits(1, 1);  // StraightFlag
    out.WriteBits(static_cast<uint32_t>(bits - 2), 4);
    out.WriteBits(general ? 1 : 0, 1);
    if (general) {
        out.WriteBits(static_cast<uint32_t>(dx), bits);
        out.WriteBits(static_cast<uint32_t>(dy), bits);
    } else {
        out.WriteBits(vertical ? 1 : 0, 1);
        out.WriteBits(static_cast<uint32_t>(vertical ? dy : dx), bits);
    }
}

// All four deltas share the width of the largest. Control (10, 0) and anchor (0, -20) have a top
// magnitude of 19, which needs 5 bits plus sign: 6 bits each, 30 for the record. The anchor is
// relative to the control point, as SWF defines it.
template <class Out>
void WriteCurvedEdge(Out& out, int32_t controlDx, int32_t controlDy, int32_t anchorDx, int32_t anchorDy) {
    const int bits = EdgeBits(CountBits(MaxMagnitude(controlDx, controlDy, anchorDx, anchorDy), 1));
    out.WriteBits(1, 1);  // TypeFlag
    out.WriteBits(0, 1);  // StraightFlag
    out.WriteBits(static_cast<uint32_t>(bits - 2), 4);
    out.WriteBits(static_cast<uint32_t>(controlDx), bits);
    out.WriteBits(static_cast<uint32_t>(controlDy), bits);
    out.WriteBits(static_cast<uint32_t>(anchorDx), bits);
    out.WriteBits(static_cast<uint32_t>(anchorDy), bits);
}

}  // namespace

void CSwfSolidFill::Write(CSwfStream& stream) {
    stream.WriteByte(kFillSolid);
    m_color->Write(stream);
}

void CSwfGradientRecord::Write(CSwfStream& stream) {
    stream.WriteByte(m_ratio);
    m_color->Write(stream);
}

void CSwfGradient::Write(CSwfStream& stream) {
    // The records follow a one-byte count and are written in the order added; nothing here sorts
    // them by ratio.
    stream.WriteByte(static_cast<uint32_t>(m_records.size()));
    for (auto& record : m_records) record->Write(stream);
}

void CSwfGradientFill::Write(CSwfStream& stream) {
    stream.WriteByte(m_linear ? kFillLinearGradient : kFillRadialGradient);
    m_matrix->Write(stream);
    m_gradient->Write(stream);
}

void CSwfBitmapFill::Write(CSwfStream& stream) {
    stream.WriteByte(m_repeat ? kFillRepeatingBitmap : kFillClippedBitmap);
    stream.WriteUI16(m_bitmapId);
    m_matrix->Write(stream);
}

void CSwfLineStyle::Write(CSwfStream& stream) {
    stream.WriteUI16(m_width);
    m_color->Write(stream);
}

int CSwfFillStyleArray::Add(std::unique_ptr<CSwfFillStyle> style) {
    m_styles.push_back(std::move(style));
    return GetCount();
}

void CSwfFillStyleArray::Write(CSwfStream& stream) {
    WriteStyleCount(stream, GetCount());
    for (auto& style : m_styles) style->Write(stream);
}

int CSwfLineStyleArray::Add(std::unique_ptr<CSwfLineStyle> style) {
    m_styles.push_back(std::move(style));
    return GetCount();
}

void CSwfLineStyleArray::Write(CSwfStream& stream) {
    WriteStyleCount(stream, GetCount());
    for (auto& style : m_styles) style->Write(stream);
}

// The move width is worked out here from the larger of the two coordinates, sign bit included,
// whether or not moveTo is set; Write uses it only with the flag. The index widths stay 0 until
// the owner sets them.
CSwfStyleChangeRecord::CSwfStyleChangeRecord(bool newStyles, bool hasLineStyle, bool hasFillStyle1, bool hasFillStyle0,
                                             bool moveTo, int32_t moveX, int32_t moveY, int32_t fillStyle0,
                                             int32_t fillStyle1, int32_t lineStyle,
                                             std::unique_ptr<CSwfFillStyleArray> newFillStyles,
                                             std::unique_ptr<CSwfLineStyleArray> newLineStyles)
    : CSwfShapeRecord(StyleChange),
      m_newStyles(newStyles),
      m_hasLineStyle(hasLineStyle),
      m_hasFillStyle1(hasFillStyle1),
      m_hasFillStyle0(hasFillStyle0),
      m_moveTo(moveTo),
      m_moveBits(CountBits(MaxMagnitude(moveX, moveY, 0, 0), 1)),
      m_moveX(moveX),
      m_moveY(moveY),
      m_fillStyle0(fillStyle0),
      m_fillStyle1(fillStyle1),
      m_lineStyle(lineStyle),
      m_newFillStyles(std::move(newFillStyles)),
      m_newLineStyles(std::move(newLineStyles)) {}

// SetFillBits and SetLineBits must have been called before this, since an index written with a
// width of 0 produces no bits at all.
void CSwfStyleChangeRecord::Write(CSwfStream& stream) {
    stream.WriteBits(0, 1);  // TypeFlag
    stream.WriteBits(m_newStyles ? 1 : 0, 1);
    stream.WriteBits(m_hasLineStyle ? 1 : 0, 1);
    stream.WriteBits(m_hasFillStyle1 ? 1 : 0, 1);
    stream.WriteBits(m_hasFillStyle0 ? 1 : 0, 1);
    stream.WriteBits(m_moveTo ? 1 : 0, 1);
    if (m_moveTo) {
        // The width field has 5 bits, so 31 is the most it can state; a coordinate near the int32
        // limits would ask for 32.
        m_moveBits = std::min(m_moveBits, kMaxMoveBits);
        stream.WriteBits(static_cast<uint32_t>(m_moveBits), 5);
        stream.WriteBits(static_cast<uint32_t>(m_moveX), m_moveBits);
        stream.WriteBits(static_cast<uint32_t>(m_moveY), m_moveBits);
    }
    // The values go out as fill 0, fill 1, line, the reverse of the order of their flags. A reader
    // relies on this order, as nothing else tells the indices apart.
    if (m_hasFillStyle0) stream.WriteBits(static_cast<uint32_t>(m_fillStyle0), m_fillBits);
    if (m_hasFillStyle1) stream.WriteBits(static_cast<uint32_t>(m_fillStyle1), m_fillBits);
    if (m_hasLineStyle) stream.WriteBits(static_cast<uint32_t>(m_lineStyle), m_lineBits);
    if (m_newStyles) {
        // Both arrays must be present once the flag is set, so a missing one is written as a count
        // of 0. The count also pads to a byte boundary, after the index bits above.
        if (m_newFillStyles) {
            m_newFillStyles->Write(stream);
        } else {
            WriteStyleCount(stream, 0);
        }
        if (m_newLineStyles) {
            m_newLineStyles->Write(stream);
        } else {
            WriteStyleCount(stream, 0);
        }
        // These announce the index widths for the records that follow.
        // CSwfDefineShapeTag::AddRecord derives the same widths from the same counts, and the two
        // must stay in step.
        stream.WriteBits(static_cast<uint32_t>(std::min(IndexBits(GetNewFillCount()), kMaxIndexBits)), 4);
        stream.WriteBits(static_cast<uint32_t>(std::min(IndexBits(GetNewLineCount()), kMaxIndexBits)), 4);
    }
}

void CSwfStraightEdgeRecord::Write(CSwfStream& stream) { WriteStraightEdge(stream, m_dx, m_dy); }

void CSwfCurvedEdgeRecord::Write(CSwfStream& stream) {
    WriteCurvedEdge(stream, m_controlDx, m_controlDy, m_anchorDx, m_anchorDy);
}

void CSwfEdgeRunRecord::AddStraight(int32_t dx, int32_t dy) { WriteStraightEdge(*this, dx, dy); }

void CSwfEdgeRunRecord::AddCurved(int32_t controlDx, int32_t controlDy, int32_t anchorDx, int32_t anchorDy) {
    WriteCurvedEdge(*this, controlDx, controlDy, anchorDx, anchorDy);
}

// Collects bits in m_pending and moves them to m_words 32 at a time. Fewer than 32 bits are
// pending on entry and at most 32 arrive, so the 64-bit accumulator cannot overflow.
void CSwfEdgeRunRecord::WriteBits(uint32_t value, int n) {
    // As the stream takes them.
    if (n <= 0) return;
    if (n > 32) n = 32;
    // The mask strips the sign extension of negative deltas, which would otherwise overwrite bits
    // already pending. A width of 32 is kept apart because shifting a 32-bit value by 32 is
    // undefined.
    const uint64_t bits = n == 32 ? value : CSwfStream::Fitted(value, n) & ((uint32_t{1} << n) - 1);
    m_pending = m_pending << n | bits;
    m_pendingBits += n;
    if (m_pendingBits >= 32) {
        // With 30 bits pending and 5 added there are 35: the upper 32 become a word and the low 3
        // stay pending.
        m_pendingBits -= 32;
        m_words.push_back(static_cast<uint32_t>(m_pending >> m_pendingBits));
        m_pending &= (uint64_t{1} << m_pendingBits) - 1;
    }
}

// The run may begin at any bit position of the stream, so it is replayed through WriteBits rather
// than copied as bytes. It leaves the run unchanged, and an empty run writes nothing.
void CSwfEdgeRunRecord::Write(CSwfStream& stream) {
    for (const uint32_t word : m_words) stream.WriteBits(word, 32);
    stream.WriteBits(static_cast<uint32_t>(m_pending), m_pendingBits);
}

void CSwfEndShapeRecord::Write(CSwfStream& stream) {
    // The type bit and five clear flags: a style change that changes nothing is what marks the
    // end.
    stream.WriteBits(0, 6);
    stream.FlushBits();
}

// Neither array may be null. The counts are read through the members, as the parameters are
// already moved from; this relies on the arrays being declared before the widths.
CSwfShapeWithStyle::CSwfShapeWithStyle(std::unique_ptr<CSwfFillStyleArray> fills,
                                       std::unique_ptr<CSwfLineStyleArray> lines)
    : m_fills(std::move(fills)),
      m_lines(std::move(lines)),
      m_fillBits(IndexBits(m_fills->GetCount())),
      m_lineBits(IndexBits(m_lines->GetCount())) {}

void CSwfShapeWithStyle::Write(CSwfStream& stream) {
    m_fills->Write(stream);
    m_lines->Write(stream);
    stream.WriteBits(static_cast<uint32_t>(std::min(m_fillBits, kMaxIndexBits)), 4);
    stream.WriteBits(static_cast<uint32_t>(std::min(m_lineBits, kMaxIndexBits)), 4);
    for (auto& record : m_records) record->Write(stream);
    stream.FlushBits();
}

// Unlike CSwfShapeWithStyle, whose records get their widths when added to the tag, this sets them
// just before writing, so the owner may change the public widths until then. It adds no padding of
// its own; that comes from the end record.
void CSwfShape::Write(CSwfStream& stream) {
    stream.WriteBits(static_cast<uint32_t>(std::min(numFillBits, kMaxIndexBits)), 4);
    stream.WriteBits(static_cast<uint32_t>(std::min(numLineBits, kMaxIndexBits)), 4);
    for (auto& record : m_records) {
        record->SetFillBits(numFillBits);
        record->SetLineBits(numLineBits);
        record->Write(stream);
    }
}

CSwfDefineShapeTag::CSwfDefineShapeTag(std::unique_ptr<CTwipsRect> bounds)
    : CSwfDefineShapeTag(kSwfDefineShape, std::move(bounds)) {}

// The character id is taken at construction, so ids follow the order in which tags are created,
// not the order in which they join a movie.
CSwfDefineShapeTag::CSwfDefineShapeTag(uint16_t code, std::unique_ptr<CTwipsRect> bounds)
    : CSwfCharacterTag(NextCharacterId()),
      m_code(code),
      m_bounds(std::move(bounds)),
      m_pendingFills(std::make_unique<CSwfFillStyleArray>()),
      m_pendingLines(std::make_unique<CSwfLineStyleArray>()) {}

CSwfDefineShapeTag::~CSwfDefineShapeTag() = default;

int CSwfDefineShapeTag::AddSolidFill(std::unique_ptr<CSwfColor> color) {
    // Changes the caller's colour object itself, which the fill then owns.
    color->hasAlpha = false;
    return m_pendingFills->Add(std::make_unique<CSwfSolidFill>(std::move(color)));
}

int CSwfDefineShapeTag::AddFillStyle(std::unique_ptr<CSwfFillStyle> style) {
    return m_pendingFills->Add(std::move(style));
}

int CSwfDefineShapeTag::AddLineStyle(uint16_t width, std::unique_ptr<CSwfColor> color) {
    color->hasAlpha = false;
    return m_pendingLines->Add(std::make_unique<CSwfLineStyle>(width, std::move(color)));
}

int CSwfDefineShapeTag::AddLineStyleRGBA(uint16_t width, std::unique_ptr<CSwfColor> color) {
    color->hasAlpha = true;
    return m_pendingLines->Add(std::make_unique<CSwfLineStyle>(width, std::move(color)));
}

// Moves the pending arrays into the shape and leaves them null, so styles cannot be added
// afterwards and a second call would have no arrays to count.
void CSwfDefineShapeTag::NewStyleGroup() {
    m_shape = std::make_unique<CSwfShapeWithStyle>(std::move(m_pendingFills), std::move(m_pendingLines));
    m_fillBits = m_shape->GetFillBits();
    m_lineBits = m_shape->GetLineBits();
}

void CSwfDefineShapeTag::AddRecord(std::unique_ptr<CSwfShapeRecord> record) {
    // A caller that skipped NewStyleGroup gets the styles it added so far.
    if (!m_shape) NewStyleGroup();
    // The record gets the old widths before the new ones are computed below, because its own
    // indices precede its new arrays in the stream.
    record->SetFillBits(m_fillBits);
    record->SetLineBits(m_lineBits);
    if (record->GetKind() == CSwfShapeRecord::StyleChange) {
        auto* change = static_cast<CSwfStyleChangeRecord*>(record.get());
        if (change->CarriesNewStyles()) {
            // DefineShape has no new styles; the next version reads the same.
            if (m_code == kSwfDefineShape) m_code = kSwfDefineShape2;
            m_fillBits = IndexBits(change->GetNewFillCount());
            m_lineBits = IndexBits(change->GetNewLineCount());
        }
    }
    // Any appended record ends the current run; otherwise later edges would join the earlier run
    // and be written ahead of this record.
    m_run = nullptr;
    m_shape->AddRecord(std::move(record));
}

CSwfEdgeRunRecord& CSwfDefineShapeTag::Run() {
    if (!m_run) {
        auto run = std::make_unique<CSwfEdgeRunRecord>();
        CSwfEdgeRunRecord* added = run.get();
        AddRecord(std::move(run));
        // Set only after AddRecord, which clears it. The pointer stays valid as the record list
        // grows, since only the owning pointers move, not the run.
        m_run = added;
    }
    return *m_run;
}

void CSwfDefineShapeTag::AddStraightEdge(int32_t dx, int32_t dy) { Run().AddStraight(dx, dy); }

void CSwfDefineShapeTag::AddCurvedEdge(int32_t controlDx, int32_t controlDy, int32_t anchorDx, int32_t anchorDy) {
    Run().AddCurved(controlDx, controlDy, anchorDx, anchorDy);
}

void CSwfDefineShapeTag::Write(CSwfStream& stream) {
    // A tag that received no records still needs its style arrays and widths written.
    if (!m_shape) NewStyleGroup();
    CSwfStream body;
    body.WriteUI16(m_id);
    WriteSwf(*m_bounds, body);
    m_shape->Write(body);
    stream.WriteTag(m_code, static_cast<uint32_t>(body.GetSize()), &body);
}
