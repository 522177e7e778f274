#pragma once
// The vector content of shapes in the form of the SWF shape tags: fill
// styles with their gradients, line styles, and the shape records (style
// changes, straight edges, curved edges), all in twips. Each class saves
// into and loads from the document byte streams, clones itself deeply, and
// tells whether it uses transparency.
//
// Records (little-endian; CRGBA 4 bytes, CMatrix its 24-byte record):
//   style change: uint32 hasNewStyles, hasLineStyle, hasFillStyle0,
//     hasFillStyle1, hasMoveTo; int32 moveX, moveY; uint32 fillStyle0,
//     fillStyle1, lineStyle; uint32 count and the new fill styles; uint32
//     count and the new line styles.
//   straight edge: int32 deltaX, deltaY.
//   curved edge: int32 anchorDeltaX, anchorDeltaY, controlDeltaX,
//     controlDeltaY (the anchor first on file).
//   fill style: int32 type; type 1 the colour; types 2, 3 the gradient
//     matrix and the gradient; types 4, 5 the bitmap matrix and the image's
//     int16 character id (0xFFFF for none); other types nothing.
//   line style: the colour, then uint32 width (nothing else is stored).
//   gradient: uint32 count and the stops, then the matrix.
//   gradient stop: the colour, then the ratio as one byte.
// Loading throws CByteReadError for a short or broken record.

#include <cstdint>
#include <memory>
#include <vector>

#include "Tessel/core/geometry/color.h"
#include "Tessel/core/values/matrix.h"
#include "Tessel/core/values/rgba.h"

class CByteReader;
class CByteWriter;
class CElement;

class CGradientRecord {
public:
    CGradientRecord() = default;
    CGradientRecord(std::int32_t ratio, const CRGBA& color) : ratio(ratio), color(color) {}
    virtual ~CGradientRecord() = default;
    virtual CByteWriter& Save(CByteWriter& writer) const;
    virtual void Load(CByteReader& reader);
    std::unique_ptr<CGradientRecord> Clone() const;

    // 0..255.
    std::int32_t ratio = 0;
    CRGBA color;
};

class CGradient {
public:
    CGradient() = default;
    CGradient(const CGradient&) = delete;
    CGradient& operator=(const CGradient&) = delete;
    virtual ~CGradient() = default;
    virtual CByteWriter& Save(CByteWriter& writer) const;
    virtual void Load(CByteReader& reader);
    // Records, matrix, both mode bytes and the focal point.
    std::unique_ptr<CGradient> Clone() const;
    // Appends an owned stop.
    void AddRecord(std::unique_ptr<CGradientRecord> record);

    // In ratio order as given.
    std::vector<std::unique_ptr<CGradientRecord>> records;
    CMatrix matrix;
    // Not saved.
    std::uint8_t spreadBits = 0;
    std::uint8_t interpolationBit = 0;
    // The SWF focal point, 8.8 fixed; not saved.
    std::int32_t focalPoint = 0;
};

class CFillStyle {
public:
    static constexpr std::int32_t kNone = 0;
    static constexpr std::int32_t kSolid = 1;
    static constexpr std::int32_t kLinearGradient = 2;
    static constexpr std::int32_t kRadialGradient = 3;
    static constexpr std::int32_t kTiledBitmap = 4;
    static constexpr std::int32_t kClippedBitmap = 5;

    CFillStyle() = default;
    explicit CFillStyle(std::int32_t type) : type(type) {}
    CFillStyle(const CFillStyle&) = delete;
    CFillStyle& operator=(const CFillStyle&) = delete;
    virtual ~CFillStyle() = default;
    virtual CByteWriter& Save(CByteWriter& writer) const;
    // A bitmap reference that names no element of the context library makes
    // the fill solid with the default colour.
    virtual void Load(CByteReader& reader);
    // Clones the gradient, shares the bitmap.
    std::unique_ptr<CFillStyle> Clone() const;
    // Solid: the colour is not opaque; gradients: a stop is not opaque;
    // anything else (bitmaps included): false.
    bool UsesAlpha() const;
    bool IsGradient() const { return type == kLinearGradient || type == kRadialGradient; }
    bool IsBitmap() const { return type == kTiledBitmap || type == kClippedBitmap; }
    // The colour's four bytes.
    CColor GetColor() const { return CColor(color.r, color.g, color.b, color.a); }
    // Copy the six values into the gradient or the bitmap matrix.
    void SetGradientMatrix(const CMatrix& matrix) { gradientMatrix = matrix; }
    void SetBitmapMatrix(const CMatrix& matrix) { bitmapMatrix = matrix; }

    std::int32_t type = kNone;
    CRGBA color;
    std::unique_ptr<CGradient> gradient;
    CMatrix gradientMatrix;
    // The image element of bitmap fills; not owned.
    CElement* bitmap = nullptr;
    CMatrix bitmapMatrix;
};

class CLineStyle {
public:
    CLineStyle() = default;
    CLineStyle(const CLineStyle&) = delete;
    CLineStyle& operator=(const CLineStyle&) = delete;
    virtual ~CLineStyle() = default;
    virtual CByteWriter& Save(CByteWriter& writer) const;
    // Reads colour and width; every other field takes its new value.
    virtual void Load(CByteReader& reader);
    // Copies every field and clones the fill.
    std::unique_ptr<CLineStyle> Clone() const;
    // The colour is not opaque.
    bool UsesAlpha() const { return color.a != 255; }

    std::int32_t width = 0;
    CRGBA color;
    // 0 none, 1 round, 2 square.
    std::uint8_t capStyle = 1;
    // 0 miter, 1 round, 2 bevel.
    std::uint8_t joinStyle = 1;
    // 8.8 fixed point.
    std::uint16_t miterLimit = 768;
    std::unique_ptr<CFillStyle> fill;
    std::uint8_t pixelHinting = 0;
    // Bit 0: no vertical scaling, bit 1: no horizontal scaling.
    std::uint8_t noScale = 0;
};

class CShapeRecord {
public:
    static constexpr std::int32_t kStyleChange = 1;
    static constexpr std::int32_t kStraightEdge = 2;
    static constexpr std::int32_t kCurvedEdge = 3;

    CShapeRecord() = default;
    CShapeRecord(const CShapeRecord&) = delete;
    CShapeRecord& operator=(const CShapeRecord&) = delete;
    virtual ~CShapeRecord() = default;
    virtual std::unique_ptr<CShapeRecord> Clone() const = 0;
    virtual CByteWriter& Save(CByteWriter& writer) const;
    virtual void Load(CByteReader& reader);

    std::int32_t kind = 0;

protected:
    explicit CShapeRecord(std::int32_t kind) : kind(kind) {}
};

class CStyleChangeRecord : public CShapeRecord {
public:
    CStyleChangeRecord() : CShapeRecord(kStyleChange) {}
    std::unique_ptr<CShapeRecord> Clone() const override;
    CByteWriter& Save(CByteWriter& writer) const override;
    void Load(CByteReader& reader) override;

    std::int32_t hasNewStyles = 0;
    std::int32_t hasLineStyle = 0;
    std::int32_t hasFillStyle0 = 0;
    std::int32_t hasFillStyle1 = 0;
    std::int32_t hasMoveTo = 0;
    std::int32_t moveX = 0;
    std::int32_t moveY = 0;
    // 1-based indices into the style tables in force; 0 = none.
    std::uint32_t fillStyle0 = 0;
    std::uint32_t fillStyle1 = 0;
    std::uint32_t lineStyle = 0;
    std::vector<std::unique_ptr<CFillStyle>> newFillStyles;
    std::vector<std::unique_ptr<CLineStyle>> newLineStyles;
};

class CStraightEdgeRecord : public CShapeRecord {
public:
    CStraightEdgeRecord() : CShapeRecord(kStraightEdge) {}
    CStraightEdgeRecord(std::int32_t dx, std::int32_t dy) : CShapeRecord(kStraightEdge), deltaX(dx), deltaY(dy) {}
    std::unique_ptr<CShapeRecord> Clone() const override;
    CByteWriter& Save(CByteWriter& writer) const override;
    void Load(CByteReader& reader) override;

    // Relative to the pen.
    std::int32_t deltaX = 0;
    std::int32_t deltaY = 0;
};

class CCurvedEdgeRecord : public CShapeRecord {
public:
    CCurvedEdgeRecord() : CShapeRecord(kCurvedEdge) {}
    CCurvedEdgeRecord(std::int32_t cdx, std::int32_t cdy, std::int32_t adx, std::int32_t ady)
        : CShapeRecord(kCurvedEdge), controlDeltaX(cdx), controlDeltaY(cdy), anchorDeltaX(adx), anchorDeltaY(ady) {}
    std::unique_ptr<CShapeRecord> Clone() const override;
    CByteWriter& Save(CByteWriter& writer) const override;
    void Load(CByteReader& reader) override;

    // The control point relative to the pen.
    std::int32_t controlDeltaX = 0;
    std::int32_t controlDeltaY = 0;
    // The anchor relative to the control point; the pen ends on it.
    std::int32_t anchorDeltaX = 0;
    std::int32_t anchorDeltaY = 0;
};
