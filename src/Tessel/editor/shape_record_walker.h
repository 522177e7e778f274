#pragma once
// Turns a shape into an editable outline: a shape element's styles and
// records (Walk) or the bytes of a DefineShape, DefineShape2 or DefineShape3
// tag (Parse) are reduced to calls of the
// walker's virtual operations (style arrays, style indices, moves, edges);
// the walker's own implementations build a new shape stage object that the
// caller takes afterwards. A subclass may override the operations to draw
// instead.
//
// The reader never reads past the tag: a read beyond its end fails Parse.
//
// A style change that carries new styles starts the new style group first;
// its move and style indices then belong to the new group, as in SWF.
//
// A walker given a stop (an import on a worker thread) looks at it every few
// thousand records and throws its exception once it is set, the outline
// built so far deleted.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Tessel/editor/outline_styles.h"
#include "Tessel/editor/stage_model.h"
#include "Tessel/import/vector/vector_frame.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/swf/bits/swf_bit_reader.h"

class CShapeRecordWalker {
public:
    CShapeRecordWalker() = default;
    CShapeRecordWalker(const CShapeRecordWalker&) = delete;
    CShapeRecordWalker& operator=(const CShapeRecordWalker&) = delete;
    // Frees nothing but the walker; the outline is the caller's.
    virtual ~CShapeRecordWalker() = default;

    // Appends the paint to the current style group (starting one when there
    // is none). False would make the caller delete the paint.
    virtual bool AddFillStyle(CRenderFill* fill);
    virtual bool AddLineStyle(CRenderLineStyle* line);
    // A new style group; current vertex and previous edge unset, current
    // style indices 0. The pen position stays.
    virtual void BeginStyleGroup();
    // Starts a new path at (x, y), absolute twips.
    virtual void MoveTo(int32_t x, int32_t y);
    // Straight edge from the pen position by (dx, dy).
    virtual void LineTo(int32_t dx, int32_t dy);
    // Quadratic edge; control and anchor each relative to the point before.
    virtual void CurveTo(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady);
    virtual void SetFillStyle0(int32_t index);
    virtual void SetFillStyle1(int32_t index);
    virtual void SetLineStyle(int32_t index);
    virtual void SetBounds(const CTwipsRect& r);

    // Walks the element's styles and records. Fill styles that cannot be
    // drawn (no type, a gradient without stops, a bitmap without a usable
    // image) become transparent solid fills in the element itself. Always
    // true.
    bool Walk(CShapeElement& shape);
    // Reads one shape tag, header included. False when the bytes are
    // missing, shorter than their header or the length it announces, not a
    // DefineShape, DefineShape2 or DefineShape3 tag, or end before their
    // records do; the outline is then already deleted.
    bool Parse(int32_t count, const uint8_t* bytes);

    // The stop that Walk and Parse look at; none (the default) runs them to
    // their end. The stop outlives the walk.
    void SetStop(const CConversionStop* stop) {
        m_stop = stop;
        m_checkStop = CStopEverySteps(stop);
    }

    // The outline built by the last run; the caller owns it from now on.
    CStagePos GetOutline() const { return outline; }
    CStagePos TakeOutline() {
        CStagePos out = outline;
        outline.Reset();
        return out;
    }

    // Where a failed Parse stopped: the byte offset in the tag.
    size_t GetErrorOffset() const { return errorOffset; }

protected:
    // Reading primitives over the tag body through the shared SWF bit
    // reader, limited to the tag: every read past its end sets the overrun
    // flag and gives 0, and fails Parse.
    uint32_t ReadU8() { return in.ReadU8(); }
    uint32_t ReadU16() { return in.ReadU16(); }
    uint32_t ReadU32() { return in.ReadU32(); }
    uint32_t ReadUBits(int n) { return in.GetBits(n); }
    int32_t ReadSBits(int n) { return in.GetSBits(n); }
    bool Overrun() const { return in.Overrun(); }
    // Restarts reading at a byte boundary.
    void AlignToByte() { in.Align(); }
    void ReadRect(CTwipsRect& r);
    void ReadMatrix(CAffineMatrix& m);
    // A style-array count: one byte, 0xFF announcing a u16.
    uint32_t ReadStyleCount();
    // Red, green, blue and (shape versions 3 and 4) alpha, as 0xAARRGGBB.
    uint32_t ReadColor();
    // One fill style as a new paint (the caller takes its reference);
    // color receives a solid fill's colour or a gradient's first stop.
    CRenderFill* ReadFillStyle(uint32_t& color);
    // The fill-style and line-style arrays, handed to AddFillStyle and
    // AddLineStyle.
    void ReadFillStyles();
    void ReadLineStyles();
    // The shape records up to the end record.
    void ReadShapeRecords();
    // The paint a bitmap fill refers to; null when the id names no image.
    virtual CRenderFill* MakeBitmapFill(uint16_t characterId, bool tiled, const CAffineMatrix& m);
    // Hands the element's records to the operations, in order, up to the
    // end record. A style change that carries new styles begins the new
    // group and gives its styles to walkStyles before its move and indices.
    using StyleWalk = std::function<void(std::vector<std::unique_ptr<CFillStyle>>& fills,
                                         const std::vector<std::unique_ptr<CLineStyle>>& lines)>;
    void WalkRecords(CShapeElement& shape, const StyleWalk& walkStyles);
    // Hands the fill and line styles as they are to AddFillStyle and
    // AddLineStyle; a fill that makes no paint keeps its place empty, so
    // that the indices after it stay right.
    void AddStyles(const std::vector<std::unique_ptr<CFillStyle>>& fills,
                   const std::vector<std::unique_ptr<CLineStyle>>& lines);

    CSwfBitReader in;
    int shapeVersion = 1;
    int fillBits = 0;
    int lineBits = 0;

private:
    void ResetState();
    // Runs the walk, deleting the outline when it throws.
    template <class Run>
    void DeletingOnThrow(Run run);
    // Normalises the element's fill styles, then AddStyles.
    void WalkStyles(std::vector<std::unique_ptr<CFillStyle>>& fills,
                    const std::vector<std::unique_ptr<CLineStyle>>& lines);
    COutlineGroup* CurrentGroup();

    CStagePos outline;
    CStagePos group;
    CStagePos currentVertex;
    CStagePos previousEdge;
    int32_t penX = 0;
    int32_t penY = 0;
    int32_t lineStyle = 0;
    int32_t fillStyle0 = 0;
    int32_t fillStyle1 = 0;
    CTwipsRect bounds;
    size_t errorOffset = 0;
    const CConversionStop* m_stop = nullptr;
    // Looks at the stop every few thousand records.
    CStopEverySteps m_checkStop;
};
