#pragma once
// Shape tags (DefineShape, DefineShape2, DefineShape3) with their style
// arrays and shape records, and the bare SHAPE record of font glyphs.
//
// The widths of style indices in shape records are settled by the shape tag
// as records are added: a style-change record that carries new styles is
// written with the widths current before it, and the records after it use
// the widths of its new arrays.

#include <cstdint>
#include <memory>
#include <vector>

#include "Tessel/swf/writer/swf_tags.h"

class CSwfFillStyle {
public:
    virtual ~CSwfFillStyle() = default;
    virtual void Write(CSwfStream& stream) = 0;
};

// FillStyleType 0x00: a solid colour, RGB or RGBA by the colour's flag.
class CSwfSolidFill : public CSwfFillStyle {
public:
    explicit CSwfSolidFill(std::unique_ptr<CSwfColor> color) : m_color(std::move(color)) {}
    void Write(CSwfStream& stream) override;
    CSwfColor& GetColor() { return *m_color; }

private:
    std::unique_ptr<CSwfColor> m_color;
};

class CSwfGradientRecord {
public:
    CSwfGradientRecord(uint8_t ratio, std::unique_ptr<CSwfColor> color) : m_ratio(ratio), m_color(std::move(color)) {}
    virtual ~CSwfGradientRecord() = default;
    virtual void Write(CSwfStream& stream);

private:
    uint8_t m_ratio;
    std::unique_ptr<CSwfColor> m_color;
};

class CSwfGradient {
public:
    void Add(std::unique_ptr<CSwfGradientRecord> record) { m_records.push_back(std::move(record)); }
    // UI8 number of records, then each record.
    void Write(CSwfStream& stream);

private:
    std::vector<std::unique_ptr<CSwfGradientRecord>> m_records;
};

// FillStyleType 0x10 (linear) or 0x12 (radial).
class CSwfGradientFill : public CSwfFillStyle {
public:
    CSwfGradientFill(bool linear, std::unique_ptr<CSwfMatrix> matrix, std::unique_ptr<CSwfGradient> gradient)
        : m_linear(linear), m_matrix(std::move(matrix)), m_gradient(std::move(gradient)) {}
    void Write(CSwfStream& stream) override;

private:
    bool m_linear;
    std::unique_ptr<CSwfMatrix> m_matrix;
    std::unique_ptr<CSwfGradient> m_gradient;
};

// FillStyleType 0x40 (repeating) or 0x41 (clipped).
class CSwfBitmapFill : public CSwfFillStyle {
public:
    CSwfBitmapFill(bool repeat, uint16_t bitmapId, std::unique_ptr<CSwfMatrix> matrix)
        : m_repeat(repeat), m_bitmapId(bitmapId), m_matrix(std::move(matrix)) {}
    void Write(CSwfStream& stream) override;

private:
    bool m_repeat;
    uint16_t m_bitmapId;
    std::unique_ptr<CSwfMatrix> m_matrix;
};

class CSwfLineStyle {
public:
    CSwfLineStyle(uint16_t width, std::unique_ptr<CSwfColor> color) : m_width(width), m_color(std::move(color)) {}
    virtual ~CSwfLineStyle() = default;
    virtual void Write(CSwfStream& stream);
    CSwfColor& GetColor() { return *m_color; }

private:
    uint16_t m_width;
    std::unique_ptr<CSwfColor> m_color;
};

// Counts below 255 take one byte, larger ones 0xFF and a UI16.
class CSwfFillStyleArray {
public:
    virtual ~CSwfFillStyleArray() = default;
    // Returns the style's 1-based index.
    int Add(std::unique_ptr<CSwfFillStyle> style);
    int GetCount() const { return static_cast<int>(m_styles.size()); }
    virtual void Write(CSwfStream& stream);

private:
    std::vector<std::unique_ptr<CSwfFillStyle>> m_styles;
};

class CSwfLineStyleArray {
public:
    // Returns the style's 1-based index.
    int Add(std::unique_ptr<CSwfLineStyle> style);
    int GetCount() const { return static_cast<int>(m_styles.size()); }
    void Write(CSwfStream& stream);

private:
    std::vector<std::unique_ptr<CSwfLineStyle>> m_styles;
};

class CSwfShapeRecord {
public:
    enum Kind { StyleChange = 0, Edge = 1, End = 2 };
    explicit CSwfShapeRecord(Kind kind) : m_kind(kind) {}
    virtual ~CSwfShapeRecord() = default;
    virtual void Write(CSwfStream& stream) = 0;
    // Widths of fill and line style indices; only style changes use them.
    virtual void SetFillBits(int n) {}
    virtual void SetLineBits(int n) {}
    Kind GetKind() const { return m_kind; }

private:
    Kind m_kind;
};

class CSwfStyleChangeRecord : public CSwfShapeRecord {
public:
    // The flag order is that of the SWF record.
    CSwfStyleChangeRecord(bool newStyles, bool hasLineStyle, bool hasFillStyle1, bool hasFillStyle0, bool moveTo,
                          int32_t moveX, int32_t moveY, int32_t fillStyle0, int32_t fillStyle1, int32_t lineStyle,
                          std::unique_ptr<CSwfFillStyleArray> newFillStyles,
                          std::unique_ptr<CSwfLineStyleArray> newLineStyles);
    void Write(CSwfStream& stream) override;
    void SetFillBits(int n) override { m_fillBits = n; }
    void SetLineBits(int n) override { m_lineBits = n; }
    // Counts of the new arrays (0 when absent).
    bool CarriesNewStyles() const { return m_newStyles; }
    int GetNewFillCount() const { return m_newFillStyles ? m_newFillStyles->GetCount() : 0; }
    int GetNewLineCount() const { return m_newLineStyles ? m_newLineStyles->GetCount() : 0; }

private:
    bool m_newStyles, m_hasLineStyle, m_hasFillStyle1, m_hasFillStyle0, m_moveTo;
    int m_moveBits;
    int32_t m_moveX, m_moveY;
    int32_t m_fillStyle0, m_fillStyle1, m_lineStyle;
    int m_fillBits = 0, m_lineBits = 0;
    std::unique_ptr<CSwfFillStyleArray> m_newFillStyles;
    std::unique_ptr<CSwfLineStyleArray> m_newLineStyles;
};

// A straight edge: vertical when dx is 0, horizontal when dy is 0, else general.
class CSwfStraightEdgeRecord : public CSwfShapeRecord {
public:
    CSwfStraightEdgeRecord(int32_t dx, int32_t dy) : CSwfShapeRecord(Edge), m_dx(dx), m_dy(dy) {}
    void Write(CSwfStream& stream) override;

private:
    int32_t m_dx, m_dy;
};

class CSwfCurvedEdgeRecord : public CSwfShapeRecord {
public:
    CSwfCurvedEdgeRecord(int32_t controlDx, int32_t controlDy, int32_t anchorDx, int32_t anchorDy)
        : CSwfShapeRecord(Edge), m_controlDx(controlDx), m_controlDy(controlDy), m_anchorDx(anchorDx), m_anchorDy(anchorDy) {}
    void Write(CSwfStream& stream) override;

private:
    int32_t m_controlDx, m_controlDy, m_anchorDx, m_anchorDy;
};

// Edge records one after another, held as the bits they are written as: a
// shape of many edges takes a few bytes an edge instead of an object.
class CSwfEdgeRunRecord : public CSwfShapeRecord {
public:
    CSwfEdgeRunRecord() : CSwfShapeRecord(Edge) {}
    // As a CSwfStraightEdgeRecord and a CSwfCurvedEdgeRecord of the same
    // deltas are written.
    void AddStraight(int32_t dx, int32_t dy);
    void AddCurved(int32_t controlDx, int32_t controlDy, int32_t anchorDx, int32_t anchorDy);
    void Write(CSwfStream& stream) override;
    // The bits held, for WriteBits: most significant first.
    void WriteBits(uint32_t value, int n);

private:
    std::vector<uint32_t> m_words;  // full words of bits, first bit highest
    uint64_t m_pending = 0;         // the last bits, not a full word yet
    int m_pendingBits = 0;
};

// Six zero bits, then byte alignment.
class CSwfEndShapeRecord : public CSwfShapeRecord {
public:
    CSwfEndShapeRecord() : CSwfShapeRecord(End) {}
    void Write(CSwfStream& stream) override;
};

// SHAPEWITHSTYLE: the initial styles and the records.
class CSwfShapeWithStyle {
public:
    CSwfShapeWithStyle(std::unique_ptr<CSwfFillStyleArray> fills, std::unique_ptr<CSwfLineStyleArray> lines);
    void AddRecord(std::unique_ptr<CSwfShapeRecord> record) { m_records.push_back(std::move(record)); }
    int GetFillBits() const { return m_fillBits; }
    int GetLineBits() const { return m_lineBits; }
    void Write(CSwfStream& stream);

private:
    std::unique_ptr<CSwfFillStyleArray> m_fills;
    std::unique_ptr<CSwfLineStyleArray> m_lines;
    int m_fillBits, m_lineBits;
    std::vector<std::unique_ptr<CSwfShapeRecord>> m_records;
};

// SHAPE: a glyph outline; its owner sets the index widths (1 and 0 for fonts).
class CSwfShape {
public:
    virtual ~CSwfShape() = default;
    void AddRecord(std::unique_ptr<CSwfShapeRecord> record) { m_records.push_back(std::move(record)); }
    virtual void Write(CSwfStream& stream);

    int numFillBits = 0;
    int numLineBits = 0;

private:
    std::vector<std::unique_ptr<CSwfShapeRecord>> m_records;
};

// DefineShape; DefineShape2 and DefineShape3 differ only in their code.
// Calling order: styles, NewStyleGroup once, records ending with an end record.
class CSwfDefineShapeTag : public CSwfCharacterTag {
public:
    explicit CSwfDefineShapeTag(std::unique_ptr<CTwipsRect> bounds);
    ~CSwfDefineShapeTag() override;
    // Appends a solid fill of the colour forced to RGB; returns its index.
    int AddSolidFill(std::unique_ptr<CSwfColor> color);
    // Appends the fill unchanged; returns its index.
    int AddFillStyle(std::unique_ptr<CSwfFillStyle> style);
    // Appends a line style of the colour forced to RGB; returns its index.
    int AddLineStyle(uint16_t width, std::unique_ptr<CSwfColor> color);
    // The same with the colour forced to RGBA (DefineShape3).
    int AddLineStyleRGBA(uint16_t width, std::unique_ptr<CSwfColor> color);
    // Closes the initial styles; their counts give the first index widths.
    void NewStyleGroup();
    // Gives the record the current index widths and appends it.
    void AddRecord(std::unique_ptr<CSwfShapeRecord> record);
    // Append an edge record of these deltas, written as the record classes
    // above write them, held with the edges added before it with no other
    // record between.
    void AddStraightEdge(int32_t dx, int32_t dy);
    void AddCurvedEdge(int32_t controlDx, int32_t controlDy, int32_t anchorDx, int32_t anchorDy);
    void Write(CSwfStream& stream) override;

protected:
    CSwfDefineShapeTag(uint16_t code, std::unique_ptr<CTwipsRect> bounds);

private:
    uint16_t m_code;
    std::unique_ptr<CTwipsRect> m_bounds;
    std::unique_ptr<CSwfFillStyleArray> m_pendingFills;
    std::unique_ptr<CSwfLineStyleArray> m_pendingLines;
    std::unique_ptr<CSwfShapeWithStyle> m_shape;
    int m_fillBits = 0, m_lineBits = 0;
    // The last record when it is a run of edges, else null.
    CSwfEdgeRunRecord* m_run = nullptr;
    // The last record, made a run of edges when it is not one.
    CSwfEdgeRunRecord& Run();
};

class CSwfDefineShape2Tag : public CSwfDefineShapeTag {
public:
    explicit CSwfDefineShape2Tag(std::unique_ptr<CTwipsRect> bounds)
        : CSwfDefineShapeTag(kSwfDefineShape2, std::move(bounds)) {}
};

class CSwfDefineShape3Tag : public CSwfDefineShapeTag {
public:
    explicit CSwfDefineShape3Tag(std::unique_ptr<CTwipsRect> bounds)
        : CSwfDefineShapeTag(kSwfDefineShape3, std::move(bounds)) {}
};
