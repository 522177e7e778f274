#pragma once
// Paints, line styles and bitmaps of the software rasteriser.
//
// A paint is prepared once per drawing pass for the pass's colour transform
// and view matrix (twips to quarter pixels) and then asked, span by span,
// for the colours of a row of samples. Span and point coordinates are the
// rasteriser's device coordinates: quarter pixels for x, the sample row for
// y; both ends of a span are inclusive, so a span from x0 to x1 fills
// dst[0] .. dst[x1 - x0].
//
// Paints, line styles and bitmaps are reference counted. The count starts
// at 0; every holder calls AddRef when it stores a pointer and Release when
// it drops it, and the Release that brings the count to 0 deletes the
// object, which therefore must have been made with new. Counts are atomic:
// the export thread may render with objects that the user-interface thread
// also holds. Preparing and drawing with one paint is still one thread's
// work at a time.

#include "Tessel/core/geometry/affine_matrix.h"
#include "Tessel/core/geometry/color.h"
#include "Tessel/core/geometry/fixed_cxform.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CImageSource;

// The fill-style type codes that paints report.
inline constexpr int kRenderFillSolid = 0;
inline constexpr int kRenderFillLinearGradient = 16;
inline constexpr int kRenderFillRadialGradient = 18;
inline constexpr int kRenderFillClampedBitmap = 64;
inline constexpr int kRenderFillTiledBitmap = 65;

class CRefCounted {
public:
    CRefCounted() = default;
    // A copy starts unreferenced.
    CRefCounted(const CRefCounted&) : m_refs(0) {}
    CRefCounted& operator=(const CRefCounted&) { return *this; }
    virtual ~CRefCounted() = default;

    // A new object of the same kind (paints and line styles), or null.
    virtual CRefCounted* Clone() const = 0;

    // Returns the new count.
    int AddRef();
    // Returns the new count; deletes the object when it reaches 0.
    int Release();
    int GetRefCount() const { return m_refs.load(); }

private:
    std::atomic<int> m_refs{0};
};

// A holder's reference: AddRef on store, Release on drop.
template <class T>
class CRef {
public:
    CRef() = default;
    explicit CRef(T* p) : m_p(p) { if (m_p) m_p->AddRef(); }
    CRef(const CRef& o) : CRef(o.m_p) {}
    CRef(CRef&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    CRef& operator=(CRef o) { std::swap(m_p, o.m_p); return *this; }
    ~CRef() { if (m_p) m_p->Release(); }
    void Reset(T* p = nullptr) { *this = CRef(p); }
    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// Width x height 0xAARRGGBB pixels, stored bottom row first.
class CRenderBitmap : public CRefCounted {
public:
    // No pixels, size 0.
    CRenderBitmap() = default;
    // Bitmaps are not cloned: null.
    CRefCounted* Clone() const override { return nullptr; }

    void FreeBits();
    // Frees the pixels and lets the source decode into this bitmap.
    bool Load(CImageSource& source);
    // Takes the pixels; their count must be width x height.
    void SetBits(std::vector<std::uint32_t> bits, int width, int height);
    void SetWidth(int width) { m_width = width; }
    void SetHeight(int height) { m_height = height; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    // True when there are width x height pixels to sample.
    bool HasBits() const;
    const std::uint32_t* GetBits() const { return m_bits.data(); }
    std::uint32_t* GetBits() { return m_bits.data(); }

private:
    std::int32_t m_height = 0;
    std::int32_t m_width = 0;
    std::vector<std::uint32_t> m_bits;
};

// The abstract paint.
class CRenderFill : public CRefCounted {
public:
    CRenderFill* Clone() const override = 0;
    virtual void SetCxform(const CFixedCxform& cxform) { m_cxform = cxform; }
    virtual void GetCxform(CFixedCxform& out) const { out = m_cxform; }
    // The prepared colour at one device point.
    virtual CColor GetColorAt(std::int32_t x, std::int32_t y) const = 0;
    virtual CAffineMatrix GetMatrix() const = 0;
    virtual void SetMatrix(const CAffineMatrix& matrix) = 0;
    virtual int GetFillType() const = 0;
    // Blends the paint over dst by each colour's alpha.
    virtual void BlendSpan(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t* dst) const = 0;
    // Writes the paint's colours (alpha included) into dst.
    virtual void CopySpan(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t* dst) const = 0;
    // Per-pass preparation for the colour transform and the view matrix.
    virtual void Prepare(const CFixedCxform& cxform, const CAffineMatrix& view) = 0;
    // True when every prepared colour of the paint is argb, alpha 255.
    virtual bool GetOpaqueColor(std::uint32_t& argb) const {
        (void)argb;
        return false;
    }

protected:
    CFixedCxform m_cxform;
};

// d + ((s - d) * alpha >> 8) on red, green and blue; alpha byte 0.
std::uint32_t BlendPixel(std::uint32_t source, std::uint32_t dest, std::uint32_t alpha);

class CRenderSolidFill : public CRenderFill {
public:
    // Colour 0.
    CRenderSolidFill() = default;
    explicit CRenderSolidFill(const CColor& color);
    explicit CRenderSolidFill(std::uint32_t argb);

    CRenderSolidFill* Clone() const override;
    CColor GetColorAt(std::int32_t x, std::int32_t y) const override;
    CAffineMatrix GetMatrix() const override { return CAffineMatrix(); }
    void SetMatrix(const CAffineMatrix&) override {}
    int GetFillType() const override { return kRenderFillSolid; }
    void BlendSpan(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t* dst) const override;
    void CopySpan(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t* dst) const override;
    void Prepare(const CFixedCxform& cxform, const CAffineMatrix& view) override;
    bool GetOpaqueColor(std::uint32_t& argb) const override {
        argb = m_prepared;
        return (m_prepared >> 24) == 0xFF;
    }

    CColor GetColor() const { return CColor(m_color); }
    // The prepared colour follows at the next Prepare.
    void SetColor(const CColor& color) { m_color = color.GetARGB(); }
    std::uint32_t GetPreparedColor() const { return m_prepared; }

private:
    std::uint32_t m_color = 0;
    std::uint32_t m_prepared = 0;
};

// One gradient stop: packed ARGB colour and ratio 0..255.
struct CRenderGradientStop {
    std::uint32_t color = 0;
    std::uint8_t ratio = 0;
};

// Base of the linear and radial gradients: a 256-entry ramp, the gradient
// matrix (the gradient square of +-16384 units to twips) and the stops.
class CRenderGradientFill : public CRenderFill {
public:
    CRenderGradientFill() = default;
    CRenderGradientFill(const CRenderGradientFill& other);
    CRenderGradientFill& operator=(const CRenderGradientFill&) = delete;

    CColor GetColorAt(std::int32_t x, std::int32_t y) const override;
    CAffineMatrix GetMatrix() const override { return m_matrix; }
    void SetMatrix(const CAffineMatrix& matrix) override { m_matrix = matrix; }
    void BlendSpan(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t* dst) const override;
    void CopySpan(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t* dst) const override;
    void Prepare(const CFixedCxform& cxform, const CAffineMatrix& view) override;

    virtual void FreeRamp() { m_ramp.reset(); }
    // Inserts the stop after every stop whose ratio is lower or equal.
    virtual void AddStop(const CColor& color, std::uint8_t ratio);
    virtual const std::vector<CRenderGradientStop>& GetStops() const { return m_stops; }

    // The prepared ramp (null before the first Prepare).
    const std::uint32_t* GetRamp() const { return m_ramp.get(); }
    // The ramp index at a device point.
    virtual int IndexAt(std::int32_t x, std::int32_t y) const = 0;

protected:
    // Maps the gradient square to the ramp's index space.
    virtual CAffineMatrix IndexMatrix() const = 0;
    void BuildRamp(const CFixedCxform& cxform);

    std::unique_ptr<std::uint32_t[]> m_ramp;
    std::int32_t m_a = 0, m_b = 0, m_c = 0, m_d = 0, m_tx = 0, m_ty = 0;
    CAffineMatrix m_matrix;
    std::vector<CRenderGradientStop> m_stops;

private:
    template <bool blend>
    void FillSpan(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t* dst) const;
};

class CRenderLinearGradient : public CRenderGradientFill {
public:
    CRenderLinearGradient() = default;
    CRenderLinearGradient* Clone() const override { return new CRenderLinearGradient(*this); }
    int GetFillType() const override { return kRenderFillLinearGradient; }
    int IndexAt(std::int32_t x, std::int32_t y) const override;

protected:
    CAffineMatrix IndexMatrix() const override;
};

class CRenderRadialGradient : public CRenderGradientFill {
public:
    CRenderRadialGradient() = default;
    CRenderRadialGradient* Clone() const override { return new CRenderRadialGradient(*this); }
    int GetFillType() const override { return kRenderFillRadialGradient; }
    int IndexAt(std::int32_t x, std::int32_t y) const override;

protected:
    CAffineMatrix IndexMatrix() const override;
};

// Base of the clamped and tiled bitmap paints: the bitmap matrix (bitmap
// pixels to twips) and a referenced bitmap.
class CRenderBitmapFill : public CRenderFill {
public:
    CRenderBitmapFill() = default;
    explicit CRenderBitmapFill(CRenderBitmap* bitmap) : m_bitmap(bitmap) {}

    CAffineMatrix GetMatrix() const override { return m_matrix; }
    void SetMatrix(const CAffineMatrix& matrix) override { m_matrix = matrix; }
    void BlendSpan(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t* dst) const override;
    void Prepare(const CFixedCxform& cxform, const CAffineMatrix& view) override;

    CRenderBitmap* GetBitmap() const { return m_bitmap.Get(); }
    void SetBitmap(CRenderBitmap* bitmap);

protected:
    bool Drawable() const { return m_bitmap && m_bitmap->HasBits(); }
    template <typename Column, typename Row>
    void CopySmoothedSpan(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t* dst, Column column,
                          Row row) const;

    CAffineMatrix m_matrix;
    std::int32_t m_a = 0, m_b = 0, m_c = 0, m_d = 0, m_tx = 0, m_ty = 0;
    CFixedCxform m_combined;
    bool m_transformed = false;
    CRef<CRenderBitmap> m_bitmap;
};

class CRenderClampedBitmapFill : public CRenderBitmapFill {
public:
    using CRenderBitmapFill::CRenderBitmapFill;
    CRenderClampedBitmapFill* Clone() const override { return new CRenderClampedBitmapFill(*this); }
    int GetFillType() const override { return kRenderFillClampedBitmap; }
    CColor GetColorAt(std::int32_t x, std::int32_t y) const override;
    void CopySpan(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t* dst) const override;
};

class CRenderTiledBitmapFill : public CRenderBitmapFill {
public:
    using CRenderBitmapFill::CRenderBitmapFill;
    CRenderTiledBitmapFill* Clone() const override { return new CRenderTiledBitmapFill(*this); }
    int GetFillType() const override { return kRenderFillTiledBitmap; }
    CColor GetColorAt(std::int32_t x, std::int32_t y) const override;
    void CopySpan(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t* dst) const override;
};

// A stroke: width in twips (default 20), colour (default opaque black) and
// a paint made from the colour on first use unless one was set.
class CRenderLineStyle : public CRefCounted {
public:
    CRenderLineStyle() = default;
    CRenderLineStyle(std::int32_t width, const CColor& color) : m_width(width), m_color(color) {}

    // Same width and colour; the paint object is shared.
    CRenderLineStyle* Clone() const override;
    // Same width and colour with a copy of the paint, when one was set.
    CRenderLineStyle* CloneWithOwnFill() const;

    void SetWidth(std::int32_t width) { m_width = width; }
    std::int32_t GetWidth() const { return m_width; }
    CColor GetColor() const { return m_color; }
    void SetColor(const CColor& color) { m_color = color; }
    void SetFill(CRenderFill* fill);
    // The stroke's paint, created from the colour on first use.
    CRenderFill* GetFill();
    void Prepare(const CFixedCxform& cxform, const CAffineMatrix& view);
    void SetCxform(const CFixedCxform& cxform) { m_cxform = cxform; }

private:
    CFixedCxform m_cxform;
    std::int32_t m_width = 20;
    CColor m_color{0, 0, 0, 255};
    CRef<CRenderFill> m_fill;
};

// A 1-based table of referenced styles, as in SWF shapes (0 is no style).
class CRenderStyleArray {
public:
    CRenderStyleArray() = default;
    CRenderStyleArray(const CRenderStyleArray&) = delete;
    CRenderStyleArray& operator=(const CRenderStyleArray&) = delete;
    ~CRenderStyleArray() { RemoveAll(); }

    // Appends (a null entry too) and returns the entry's 1-based index.
    int Add(CRefCounted* item);
    // Null outside 1..count.
    CRefCounted* GetAt(int index) const;
    // index must be 1..count.
    void SetAt(int index, CRefCounted* item);
    void RemoveAll();
    int GetCount() const { return static_cast<int>(m_items.size()); }

protected:
    std::vector<CRefCounted*> m_items;
};

class CRenderFillArray : public CRenderStyleArray {
public:
    int Add(CRenderFill* fill) { return CRenderStyleArray::Add(fill); }
    CRenderFill* GetAt(int index) const { return static_cast<CRenderFill*>(CRenderStyleArray::GetAt(index)); }
    void Prepare(const CFixedCxform& cxform, const CAffineMatrix& view);
};

class CRenderLineArray : public CRenderStyleArray {
public:
    int Add(CRenderLineStyle* style) { return CRenderStyleArray::Add(style); }
    CRenderLineStyle* GetAt(int index) const {
        return static_cast<CRenderLineStyle*>(CRenderStyleArray::GetAt(index));
    }
    void Prepare(const CFixedCxform& cxform, const CAffineMatrix& view);
};
