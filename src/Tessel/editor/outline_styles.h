#pragma once
// The fill and line styles an editable outline refers to: reference-counted
// paints and line styles in 1-based tables, as in SWF shapes. The outline
// code only needs a paint's type, its matrix and a copy of it, a bitmap
// paint's bitmap size and a line style's width and colour.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Tessel/model/geometry/affine_matrix.h"

// Fill types: the SWF fill-style type codes.
enum : int32_t {
    kFillSolid = 0,
    kFillLinearGradient = 16,
    kFillRadialGradient = 18,
    kFillClampedBitmap = 64,
    kFillTiledBitmap = 65,
};

// Base of shared styles. The count starts at 0; the holder whose Release
// brings it back to 0 deletes the object.
class COutlineStyleRef {
public:
    virtual ~COutlineStyleRef() = default;
    void AddRef() { ++refs; }
    // The new count.
    int Release() { return --refs; }
    int RefCount() const { return refs; }

private:
    int refs = 0;
};

// A paint: solid colour, gradient or bitmap.
class COutlineFill : public COutlineStyleRef {
public:
    // A new paint of the same kind and values, with a count of 0.
    virtual COutlineFill* Clone() const = 0;
    virtual int32_t GetFillType() const = 0;
    // Solid paints have the identity and ignore SetMatrix.
    virtual CAffineMatrix GetMatrix() const { return CAffineMatrix(); }
    virtual void SetMatrix(const CAffineMatrix&) {}
};

// Colour as packed 0xAARRGGBB.
class COutlineSolidFill : public COutlineFill {
public:
    explicit COutlineSolidFill(uint32_t argb = 0) : color(argb) {}
    COutlineFill* Clone() const override { return new COutlineSolidFill(color); }
    int32_t GetFillType() const override { return kFillSolid; }
    uint32_t color;
};

struct COutlineGradientStop {
    uint32_t color = 0;  // 0xAARRGGBB
    uint8_t ratio = 0;
    bool operator==(const COutlineGradientStop&) const = default;
};

// Linear or radial gradient; the matrix maps the gradient square (32768
// twips across) into the shape's coordinates.
class COutlineGradientFill : public COutlineFill {
public:
    explicit COutlineGradientFill(bool radial) : radial(radial) {}
    COutlineFill* Clone() const override;
    int32_t GetFillType() const override { return radial ? kFillRadialGradient : kFillLinearGradient; }
    CAffineMatrix GetMatrix() const override { return matrix; }
    void SetMatrix(const CAffineMatrix& m) override { matrix = m; }
    bool radial;
    CAffineMatrix matrix;
    std::vector<COutlineGradientStop> stops;
};

// A bitmap paint, clamped or tiled; the matrix maps bitmap pixels into the
// shape's coordinates. A size of 0 means no usable bitmap.
class COutlineBitmapFill : public COutlineFill {
public:
    explicit COutlineBitmapFill(bool tiled) : tiled(tiled) {}
    COutlineFill* Clone() const override;
    int32_t GetFillType() const override { return tiled ? kFillTiledBitmap : kFillClampedBitmap; }
    CAffineMatrix GetMatrix() const override { return matrix; }
    void SetMatrix(const CAffineMatrix& m) override { matrix = m; }
    bool tiled;
    CAffineMatrix matrix;
    uint16_t characterId = 0;
    int32_t bitmapWidth = 0;
    int32_t bitmapHeight = 0;
};

// Width in twips and colour (0xAARRGGBB).
class COutlineLineStyle : public COutlineStyleRef {
public:
    COutlineLineStyle() = default;
    COutlineLineStyle(int32_t width, uint32_t argb) : width(width), color(argb) {}
    COutlineLineStyle* Clone() const { return new COutlineLineStyle(width, color); }
    int32_t GetWidth() const { return width; }
    void SetWidth(int32_t w) { width = w; }
    int32_t width = 20;
    uint32_t color = 0xFF000000u;
};

// A growable 1-based table of shared styles. Entries may be null (a style
// that converted to nothing keeps its place).
template <class T>
class COutlineStyleArray {
public:
    COutlineStyleArray() = default;
    COutlineStyleArray(const COutlineStyleArray&) = delete;
    COutlineStyleArray& operator=(const COutlineStyleArray&) = delete;
    ~COutlineStyleArray() { RemoveAll(); }
    // Adds a reference; returns the new count, the entry's 1-based index.
    int Add(T* style) {
        if (style) style->AddRef();
        items.push_back(style);
        return static_cast<int>(items.size());
    }
    // Null outside 1..count.
    T* GetAt(int index) const {
        if (index < 1 || index > static_cast<int>(items.size())) return nullptr;
        return items[static_cast<size_t>(index - 1)];
    }
    // 1-based; references the new style, releases the old one.
    void SetAt(int index, T* style) {
        if (index < 1 || index > static_cast<int>(items.size())) return;
        if (style) style->AddRef();
        Drop(items[static_cast<size_t>(index - 1)]);
        items[static_cast<size_t>(index - 1)] = style;
    }
    int GetCount() const { return static_cast<int>(items.size()); }
    // Releases every entry.
    void RemoveAll() {
        for (T* s : items) Drop(s);
        items.clear();
    }

private:
    static void Drop(T* s) {
        if (s && s->Release() == 0) delete s;
    }
    std::vector<T*> items;
};

using COutlineFillArray = COutlineStyleArray<COutlineFill>;
using COutlineLineArray = COutlineStyleArray<COutlineLineStyle>;

// Fill types 16, 18, 64 and 65 carry a matrix; null and every other type do not.
bool HasFillMatrix(const COutlineFill* fill);
