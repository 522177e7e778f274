/*
 * Builds an outline object either from the bytes of a DefineShape tag (Parse) or from a shape
 * element already in memory (Walk). Both reset the walker, make a new outline, add the styles and
 * then drive the same operations: MoveTo, LineTo, CurveTo and the style setters. These share a pen
 * position, a current vertex, a previous edge and the current style indexes. New styles in
 * mid-shape open a new group and restart everything but the pen. A parse that overruns its data
 * deletes the outline and returns false, and an exception while records are processed deletes it
 * and is passed on.
 */
#include "Tessel/editor/shape_record_walker.h"

#include "Tessel/editor/shape_styles.h"
#include "Tessel/import/vector/vector_frame.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/swf/bits/swf_tag_codes.h"

namespace {

// Flags of a style change record. The fields that follow in the stream come in the order of these
// bits, from the move up to the new styles.
enum : uint32_t {
    kStyleMove = 0x01,
    kStyleFill0 = 0x02,
    kStyleFill1 = 0x04,
    kStyleLine = 0x08,
    kStyleNewStyles = 0x10,
};

// The bit constants test for a family of fill types, and the full values pick a member. Type 0x12
// has the gradient bit but is not the linear value, so it becomes radial; 0x41 has the bitmap bit
// but is not the tiled value, so it is clamped.
constexpr uint8_t kFillGradientBit = 0x10;
constexpr uint8_t kSwfLinearGradient = 0x10;
constexpr uint8_t kSwfFocalGradient = 0x13;
constexpr uint8_t kFillBitmapBit = 0x40;
constexpr uint8_t kFillTiledBitmapType = 0x40;

// A style count can only name as many entries as there are bytes left; the
// check keeps a damaged count from looping over nothing.
constexpr size_t kMinFillStyleBytes = 1;
// The width alone takes two bytes.
constexpr size_t kMinLineStyleBytes = 2;

}  // namespace

// ---------------------------------------------------------------------------
// Building operations

void CShapeRecordWalker::ResetState() {
    in.Reset(nullptr, 0);
    shapeVersion = 1;
    fillBits = lineBits = 0;
    outline.Reset();
    group.Reset();
    currentVertex.Reset();
    previousEdge.Reset();
    penX = penY = 0;
    lineStyle = fillStyle0 = fillStyle1 = 0;
    bounds.SetEmpty();
    errorOffset = 0;
    m_checkStop = CStopEverySteps(m_stop);
}

// Keeps a half-built outline from outliving a failure: the shape is deleted and the handle cleared
// before the exception goes on to the caller.
template <class Run>
void CShapeRecordWalker::DeletingOnThrow(Run run) {
    try {
        run();
    } catch (...) {
        if (outline.IsSet()) outline.DeleteShape(true, true);
        outline.Reset();
        throw;
    }
}

COutlineGroup* CShapeRecordWalker::CurrentGroup() {
    // The first group is made on demand, so styles and edges can arrive without an explicit
    // BeginStyleGroup.
    if (!group.IsSet()) BeginStyleGroup();
    return group.Group();
}

// Edges name a fill by its position in the group's list, so fills must be added in source order.
// AddStyles also passes null here to keep a place occupied.
bool CShapeRecordWalker::AddFillStyle(CRenderFill* fill) {
    CurrentGroup()->fillStyles.Add(fill);
    return true;
}

bool CShapeRecordWalker::AddLineStyle(CRenderLineStyle* line) {
    CurrentGroup()->lineStyles.Add(line);
    return true;
}

// Vertices, edges and style indexes belong to one group, so all of them start afresh. The pen
// stays where it is, which lets a line that follows without a move continue from the same point.
void CShapeRecordWalker::BeginStyleGroup() {
    NewOutlineGroup(group);
    outline.AddGroup(group);
    currentVertex.Reset();
    previousEdge.Reset();
    lineStyle = fillStyle0 = fillStyle1 = 0;
}

namespace {

// Records of a damaged document can carry any deltas: the pen wraps around
// instead of overflowing.
int32_t Advance(int32_t pen, int32_t delta) {
    // Unsigned addition wraps by definition, where signed overflow would be undefined. 2147483647
    // plus 1 becomes -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(pen) + static_cast<uint32_t>(delta));
}

}  // namespace

// Takes absolute coordinates, unlike the edge calls. Clearing the previous edge starts a new
// chain, while the style indexes stay in force.
void CShapeRecordWalker::MoveTo(int32_t x, int32_t y) {
    COutlineGroup* g = CurrentGroup();
    previousEdge.Reset();
    NewOutlineVertex(currentVertex, x, y);
    g->AddVertex(currentVertex);
    penX = x;
    penY = y;
}

void CShapeRecordWalker::LineTo(int32_t dx, int32_t dy) {
    // After a new group, or when the records begin with an edge, there is no vertex to start from,
    // so one is made at the pen.
    if (!currentVertex.IsSet()) MoveTo(penX, penY);
    COutlineGroup* g = CurrentGroup();
    penX = Advance(penX, dx);
    penY = Advance(penY, dy);
    CStagePos next, edge;
    NewOutlineVertex(next, penX, penY);
    g->AddVertex(next);
    // The order of the fills is fillStyle1, then fillStyle0. Swapping them would exchange the two
    // sides of every edge.
    NewStraightEdge(edge, currentVertex, next, lineStyle, fillStyle1, fillStyle0);
    previousEdge = g->LinkEdge(edge, previousEdge);
    currentVertex = next;
}

// The control point is relative to the pen and the end point is relative to the control point.
// From (100, 100), deltas (50, 0) and (0, 50) put the control at (150, 100) and the end at (150,
// 150).
void CShapeRecordWalker::CurveTo(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady) {
    if (!currentVertex.IsSet()) MoveTo(penX, penY);
    COutlineGroup* g = CurrentGroup();
    penX = Advance(penX, cdx);
    penY = Advance(penY, cdy);
    CStagePos control, next, edge;
    NewControlPoint(control, penX, penY);
    g->AddControlPoint(control);
    penX = Advance(penX, adx);
    penY = Advance(penY, ady);
    NewOutlineVertex(next, penX, penY);
    g->AddVertex(next);
    NewCurvedEdge(edge, currentVertex, control, next, lineStyle, fillStyle1, fillStyle0);
    previousEdge = g->LinkEdge(edge, previousEdge);
    currentVertex = next;
}

// The three setters affect only edges made afterwards. They must follow BeginStyleGroup, which
// sets the indexes back to 0.
void CShapeRecordWalker::SetFillStyle0(int32_t index) { fillStyle0 = index; }
void CShapeRecordWalker::SetFillStyle1(int32_t index) { fillStyle1 = index; }
void CShapeRecordWalker::SetLineStyle(int32_t index) { lineStyle = index; }

// The walker keeps its own copy of the bounds, and the outline gets them only if it already
// exists.
void CShapeRecordWalker::SetBounds(const CTwipsRect& r) {
    bounds = r;
    if (outline.IsSet()) outline.SetBounds(r);
}

// ---------------------------------------------------------------------------
// Reading primitives

void CShapeRecordWalker::ReadRect(CTwipsRect& r) {
    CSwfRectRecord rect;
    in.ReadRect(rect, false);
    r.xmin = rect.xmin;
    r.xmax = rect.xmax;
    r.ymin = rect.ymin;
    r.ymax = rect.ymax;
}

void CShapeRecordWalker::ReadMatrix(CAffineMatrix& m) {
    // A matrix starts on a byte boundary, whatever bits the field before it left unread.
    AlignToByte();
    // Scale and rotation are each preceded by a presence bit, and an absent pair keeps these
    // identity values. The translation has no such bit.
    float sx = 1.0f, sy = 1.0f, r0 = 0.0f, r1 = 0.0f;
    if (ReadUBits(1)) {
        const int n = static_cast<int>(ReadUBits(5));
        // The values are 16.16 fixed point, so a raw 32768 becomes 0.5. Both numbers of a pair
        // share one bit width.
        sx = static_cast<float>(ReadSBits(n) / 65536.0);
        sy = static_cast<float>(ReadSBits(n) / 65536.0);
    }
    if (ReadUBits(1)) {
        const int n = static_cast<int>(ReadUBits(5));
        r0 = static_cast<float>(ReadSBits(n) / 65536.0);
        r1 = static_cast<float>(ReadSBits(n) / 65536.0);
    }
    const int n = static_cast<int>(ReadUBits(5));
    const int32_t tx = ReadSBits(n);
    const int32_t ty = ReadSBits(n);
    m.Set(sx, r0, r1, sy, tx, ty);
}

uint32_t CShapeRecordWalker::ReadStyleCount() {
    uint32_t count = ReadU8();
    // 0xFF is an escape for a 16-bit count. The bytes FF 2C 01 mean 300, and a count of exactly
    // 255 needs the long form too.
    if (count == 0xFF) count = ReadU16();
    return count;
}

uint32_t CShapeRecordWalker::ReadColor() {
    const uint32_t r = ReadU8();
    const uint32_t g = ReadU8();
    const uint32_t b = ReadU8();
    // Alpha is stored only from version 3 on; earlier colours are opaque. In version 1 the bytes
    // 10 20 30 become 0xFF102030. Each component has its own statement because the reads must
    // follow stream order.
    const uint32_t a = shapeVersion >= 3 ? ReadU8() : 0xFFu;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

CRenderFill* CShapeRecordWalker::MakeBitmapFill(uint16_t characterId, bool tiled, const CAffineMatrix& m) {
    CSerializeContext* context = CSerializeContext::Instance();
    const CLibrary* library = context ? context->GetCurrentLibrary() : nullptr;
    const CElement* element = library ? library->FindByCharacterId(characterId) : nullptr;
    // Returns null when there is no context, no library, or no element of the required kind under
    // this id; ReadFillStyle then puts a transparent fill in its place.
    if (!element || !element->IsKindOf(0x101)) return nullptr;
    // An image whose content is cached shares its bitmap, so that the
    // outline stored back into a shape leads to the image again.
    CRenderBitmap* bitmap = element->displayObject ? static_cast<CRenderBitmap*>(element->displayObject)
                                                   : DecodeImageBitmap(element);
    CRenderBitmapFill* paint = nullptr;
    if (tiled)
        paint = new CRenderTiledBitmapFill(bitmap);
    else
        paint = new CRenderClampedBitmapFill(bitmap);
    paint->SetMatrix(m);
    return paint;
}

// Returns a new fill on which the caller must take a reference. The colour output serves line
// styles painted with a fill: it is the solid colour or the first gradient stop, and stays opaque
// black for bitmaps and for gradients without stops.
CRenderFill* CShapeRecordWalker::ReadFillStyle(uint32_t& color) {
    const uint8_t type = static_cast<uint8_t>(ReadU8());
    color = 0xFF000000u;
    if (type & kFillGradientBit) {
        CRenderGradientFill* gradient = nullptr;
        if (type == kSwfLinearGradient)
            gradient = new CRenderLinearGradient;
        else
            gradient = new CRenderRadialGradient;
        CAffineMatrix m;
        ReadMatrix(m);
        gradient->SetMatrix(m);
        // From DefineShape4 on, the count byte also holds the spread and
        // interpolation modes in its upper half.
        uint32_t stops = ReadU8();
        // A count byte of 0x43 therefore means 3 stops. Without the mask the loop would read past
        // the gradient into the next style.
        if (shapeVersion >= 4) stops &= 0x0F;
        for (uint32_t s = 0; s < stops && !Overrun(); ++s) {
            const uint8_t ratio = static_cast<uint8_t>(ReadU8());
            const uint32_t stop = ReadColor();
            if (s == 0) color = stop;
            gradient->AddStop(CColor(stop), ratio);
        }
        // A focal gradient is drawn as a radial one about its centre.
        if (shapeVersion >= 4 && type == kSwfFocalGradient) ReadU16();
        return gradient;
    }
    if (type & kFillBitmapBit) {
        const uint16_t id = static_cast<uint16_t>(ReadU16());
        CAffineMatrix m;
        ReadMatrix(m);
        CRenderFill* fill = MakeBitmapFill(id, type == kFillTiledBitmapType, m);
        // A missing or non-image character gives a transparent fill.
        return fill ? fill : new CRenderSolidFill(0u);
    }
    color = ReadColor();
    return new CRenderSolidFill(color);
}

void CShapeRecordWalker::ReadFillStyles() {
    AlignToByte();
    const uint32_t count = ReadStyleCount();
    // A count of 300 with 40 bytes left is refused here. Marking the overrun also stops the loops
    // that follow and makes Parse fail.
    if (count > in.Remaining() / kMinFillStyleBytes) {
        in.SetOverrun();
        return;
    }
    for (uint32_t i = 0; i < count && !Overrun(); ++i) {
        uint32_t color = 0;
        CRenderFill* fill = ReadFillStyle(color);
        // The walker holds its own reference while the group's list takes the fill, and gives it
        // up afterwards.
        fill->AddRef();
        AddFillStyle(fill);
        fill->Release();
    }
    AlignToByte();
}

void CShapeRecordWalker::ReadLineStyles() {
    AlignToByte();
    const uint32_t count = ReadStyleCount();
    if (count > in.Remaining() / kMinLineStyleBytes) {
        in.SetOverrun();
        return;
    }
    for (uint32_t i = 0; i < count && !Overrun(); ++i) {
        const int32_t width = static_cast<int32_t>(ReadU16());
        uint32_t color = 0;
        if (shapeVersion >= 4) {
            // Caps, join and scaling flags; a mitre join carries its limit,
            // and a line painted with a fill takes that fill's (first) colour.
            const uint32_t flags = ReadU16();
            // Flags of 0x20 give (0x20 >> 4) & 3 = 2, so the limit is read. Skipping it would
            // shift every later field by two bytes.
            if (((flags >> 4) & 0x3) == 2) ReadU16();
            if (flags & 0x08) {
                CRenderFill* fill = ReadFillStyle(color);
                // The fill was read only for its colour and to move the stream past it. Taking and
                // dropping a reference disposes of the object.
                fill->AddRef();
                fill->Release();
            } else {
                color = ReadColor();
            }
        } else {
            color = ReadColor();
        }
        auto* line = new CRenderLineStyle(width, CColor(color));
        line->AddRef();
        AddLineStyle(line);
        line->Release();
    }
    AlignToByte();
}

void CShapeRecordWalker::ReadShapeRecords() {
    while (!Overrun()) {
        m_checkStop();
        // The first bit tells a style change (0) from an edge (1); for an edge, a second bit tells
        // straight (1) from curved (0).
        if (ReadUBits(1) == 0) {
            const uint32_t flags = ReadUBits(5);
            // A style change with no flags set marks the end of the records.
            if (Overrun() || flags == 0) return;
            bool moved = false;
            int32_t x = 0, y = 0;
            // The indexes come before the new styles in the stream but must be applied after them,
            // so they wait in locals.
            uint32_t fill0 = 0, fill1 = 0, line = 0;
            if (flags & kStyleMove) {
                const int n = static_cast<int>(ReadUBits(5));
                x = ReadSBits(n);
                y = ReadSBits(n);
                moved = true;
            }
            // Indexes are read with the widths in force before this record. Widths that arrive
            // with new styles apply from the next record on.
            if (flags & kStyleFill0) fill0 = ReadUBits(fillBits);
            if (flags & kStyleFill1) fill1 = ReadUBits(fillBits);
            if (flags & kStyleLine) line = ReadUBits(lineBits);
            // New styles take effect for this very record: the move and the
            // indices it carries belong to the new group.
            if (flags & kStyleNewStyles) {
                BeginStyleGroup();
                ReadFillStyles();
                ReadLineStyles();
                fillBits = static_cast<int>(ReadUBits(4));
                lineBits = static_cast<int>(ReadUBits(4));
            }
            // Values read past the end are not applied; the caller finds the overrun and discards
            // the shape.
            if (Overrun()) return;
            if (moved) MoveTo(x, y);
            if (flags & kStyleFill0) SetFillStyle0(static_cast<int32_t>(fill0));
            if (flags & kStyleFill1) SetFillStyle1(static_cast<int32_t>(fill1));
            if (flags & kStyleLine) SetLineStyle(static_cast<int32_t>(line));
        } else if (ReadUBits(1) == 1) {
            // The stored width is two less than the real one, so 0 means 2 bits and 15 means 17.
            const int n = static_cast<int>(ReadUBits(4)) + 2;
            int32_t dx = 0, dy = 0;
            // A set bit means both deltas are stored. Otherwise a second bit picks the only one
            // present, 1 for vertical and 0 for horizontal, and the other stays 0.
            if (ReadUBits(1)) {
                dx = ReadSBits(n);
                dy = ReadSBits(n);
            } else if (ReadUBits(1)) {
                dy = ReadSBits(n);
            } else {
                dx = ReadSBits(n);
            }
            // An edge cut off by the end of the data is dropped instead of drawn from partial
            // values.
            if (!Overrun()) LineTo(dx, dy);
        } else {
            const int n = static_cast<int>(ReadUBits(4)) + 2;
            const int32_t cdx = ReadSBits(n);
            const int32_t cdy = ReadSBits(n);
            const int32_t adx = ReadSBits(n);
            const int32_t ady = ReadSBits(n);
            if (!Overrun()) CurveTo(cdx, cdy, adx, ady);
        }
    }
}

// ---------------------------------------------------------------------------
// Walk

void CShapeRecordWalker::WalkStyles(std::vector<std::unique_ptr<CFillStyle>>& fills,
                                    const std::vector<std::unique_ptr<CLineStyle>>& lines) {
    // The fills are normalised in place before conversion, which is why this list is not const and
    // the shape's own styles may change.
    for (auto& fill : fills)
        if (fill) NormalizeFillStyle(*fill);
    AddStyles(fills, lines);
}

void CShapeRecordWalker::AddStyles(const std::vector<std::unique_ptr<CFillStyle>>& fills,
                                   const std::vector<std::unique_ptr<CLineStyle>>& lines) {
    for (const auto& fill : fills) {
        // An empty entry is still added, as null, so the styles after it keep the positions that
        // the records refer to.
        CRenderFill* paint = fill ? FillStyleToShapeFill(*fill) : nullptr;
        if (paint) paint->AddRef();
        AddFillStyle(paint);
        if (paint) paint->Release();
    }
    for (const auto& line : lines) {
        // An empty line entry becomes a style of width 0, again to keep the numbering.
        CRenderLineStyle* style = line ? LineStyleToRenderLineStyle(*line) : new CRenderLineStyle(0, CColor());
        style->AddRef();
        AddLineStyle(style);
        style->Release();
    }
}

// Builds from the shape element, with its stored bounds taken over as they are. The result is true
// on each normal return; failure shows only as an exception, after which the outline is gone.
bool CShapeRecordWalker::Walk(CShapeElement& shape) {
    ResetState();
    NewShapeObject(outline);
    CTwipsRect r;
    r.Set(shape.bounds.left, shape.bounds.top, shape.bounds.right, shape.bounds.bottom);
    SetBounds(r);
    DeletingOnThrow([&] {
        WalkStyles(shape.fillStyles, shape.lineStyles);
        WalkRecords(shape, [this](auto& fills, const auto& lines) { WalkStyles(fills, lines); });
    });
    return true;
}

// Replays the stored records in the same order of steps as ReadShapeRecords. The caller supplies
// how new styles are added, so the traversal does not depend on one way of converting them.
void CShapeRecordWalker::WalkRecords(CShapeElement& shape, const StyleWalk& walkStyles) {
    for (const auto& record : shape.records) {
        if (!record) continue;
        m_checkStop();
        switch (record->kind) {
            case CShapeRecord::kStyleChange: {
                auto& change = static_cast<CStyleChangeRecord&>(*record);
                // New styles take effect for this very record.
                if (change.hasNewStyles) {
                    // The group must be opened before its styles are added, and both must precede
                    // the move and indexes below, which would otherwise land in the old group.
                    BeginStyleGroup();
                    walkStyles(change.newFillStyles, change.newLineStyles);
                }
                if (change.hasMoveTo) MoveTo(change.moveX, change.moveY);
                if (change.hasFillStyle0) SetFillStyle0(static_cast<int32_t>(change.fillStyle0));
                if (change.hasFillStyle1) SetFillStyle1(static_cast<int32_t>(change.fillStyle1));
                if (change.hasLineStyle) SetLineStyle(static_cast<int32_t>(change.lineStyle));
                break;
            }
            case CShapeRecord::kStraightEdge: {
                const auto& edge = static_cast<const CStraightEdgeRecord&>(*record);
                LineTo(edge.deltaX, edge.deltaY);
                break;
            }
            case CShapeRecord::kCurvedEdge: {
                const auto& edge = static_cast<const CCurvedEdgeRecord&>(*record);
                CurveTo(edge.controlDeltaX, edge.controlDeltaY, edge.anchorDeltaX, edge.anchorDeltaY);
                break;
            }
            default:
                // Any other kind ends the walk, even if more records follow in the list.
                return;  // the end of the records
        }
    }
}

// ---------------------------------------------------------------------------
// Parse

bool CShapeRecordWalker::Parse(int32_t count, const uint8_t* bytes) {
    ResetState();
    if (!bytes || count < 2) return false;
    in.Reset(bytes, static_cast<size_t>(count));
    const CSwfTagHeader header = in.ReadTagHeader();
    if (in.Overrun()) return false;
    const int code = header.code;
    const uint64_t bodyStart = static_cast<uint64_t>(header.bodyStart);
    // Subtracting from the count avoids adding two untested values. With 100 bytes and a body
    // starting at 6, a length of 94 fits and 95 is refused.
    if (header.length > static_cast<uint64_t>(count) - bodyStart) return false;
    // Reads now stop at the end of this tag, so damaged records cannot run on into the bytes
    // behind it.
    in.SetLimit(static_cast<size_t>(bodyStart + header.length));

    NewShapeObject(outline);
    // The version decides how the rest is read: alpha in colours from 3 on, and line flags,
    // gradient modes and a second rectangle from 4 on.
    switch (code) {
        case kSwfDefineShape: shapeVersion = 1; break;
        case kSwfDefineShape2: shapeVersion = 2; break;
        case kSwfDefineShape3: shapeVersion = 3; break;
        case kSwfDefineShape4: shapeVersion = 4; break;
        default:
            outline.DeleteShape(true, true);
            return false;
    }
    ReadU16();  // character id
    CTwipsRect r;
    ReadRect(r);
    if (!Overrun()) SetBounds(r);
    if (shapeVersion >= 4) {
        // The edge bounds and the stroke-hinting and winding flags.
        CTwipsRect edges;
        // Nothing uses this rectangle or the flag byte, but both must be read to reach the styles.
        ReadRect(edges);
        AlignToByte();
        ReadU8();
    }
    ReadFillStyles();
    ReadLineStyles();
    AlignToByte();
    // The first index widths follow the style lists; the records cannot be decoded without them.
    fillBits = static_cast<int>(ReadUBits(4));
    lineBits = static_cast<int>(ReadUBits(4));
    DeletingOnThrow([this] { ReadShapeRecords(); });
    if (Overrun()) {
        // The offset is saved before the outline is deleted, so the caller can tell where the data
        // ended.
        errorOffset = static_cast<size_t>(in.OverrunOffset());
        outline.DeleteShape(true, true);
        return false;
    }
    return true;
}
