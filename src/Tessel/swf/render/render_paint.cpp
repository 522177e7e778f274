/*
 * Turns paints into rows of 32-bit colours for the software rasteriser and keeps the counted
 * tables that hold paints and line styles. Prepare should run before drawing, and again after a
 * change of colour, matrix, stops or pass: it joins the colour transforms and, for gradients and
 * bitmaps, inverts the paint-to-device map into six 16.16 steps. Spans and point lookups then only
 * read that prepared state, walking through a colour ramp or a bitmap's pixels. Tables hand
 * Prepare on to their entries, and a line style hands it to its paint.
 */
#include "Tessel/swf/render/render_paint.h"

#include "Tessel/swf/render/image_source.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The last valid index is 65534; callers test for it and use 255 beyond. Entries from 64771 on are
// 255 as well, so the change-over does not show.
constexpr int kRadialTableSize = 65535;

// Entry i = min(255, round(sqrt(i))): the ramp index of a squared radius.
const std::array<std::uint8_t, kRadialTableSize>& RadialTable() {
    // Built on the first call; C++ guarantees that a static local is initialised once even when
    // two threads arrive together.
    static const auto table = [] {
        std::array<std::uint8_t, kRadialTableSize> t{};
        // The cap matters: from i = 65281 the root rounds to 256, which would become 0 in a byte.
        for (int i = 0; i < kRadialTableSize; ++i)
            t[i] = static_cast<std::uint8_t>(std::min(255L, std::lround(std::sqrt(double(i)))));
        return t;
    }();
    return table;
}

// 16.16 of a value, rounded to the nearest: the view's scale of 0.2 is not
// exact in float, and truncating 0.2499999 * 65536 would lose a step.
std::int32_t ToFixed(double v) {
    const double f = std::nearbyint(v * 65536.0);
    // Written as a negated comparison so that NaN also ends here instead of reaching the cast,
    // which is undefined for values outside the range.
    if (!(f > -2147483648.0)) return INT32_MIN;
    if (!(f < 2147483647.0)) return INT32_MAX;
    return static_cast<std::int32_t>(f);
}

// An affine map in double, for preparing paints: the matrix type rounds
// every translation up to a whole unit, which would shift a bitmap by up to
// a pixel once inverted.
struct ExactMatrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    explicit ExactMatrix(const CAffineMatrix& m) : a(m.a), b(m.b), c(m.c), d(m.d), tx(m.tx), ty(m.ty) {}
    ExactMatrix(double a_, double b_, double c_, double d_, double tx_, double ty_)
        : a(a_), b(b_), c(c_), d(d_), tx(tx_), ty(ty_) {}
    // This then o.
    ExactMatrix Then(const ExactMatrix& o) const {
        // Points are row vectors: x' = a*x + c*y + tx and y' = b*x + d*y + ty. Swapping the
        // operands gives a different map.
        return ExactMatrix(o.a * a + o.c * b, o.b * a + o.d * b, o.a * c + o.c * d, o.b * c + o.d * d,
                           o.a * tx + o.c * ty + o.tx, o.b * tx + o.d * ty + o.ty);
    }
    // A singular map has no inverse; the identity stands in, as for
    // CAffineMatrix::Invert.
    ExactMatrix Inverse() const {
        const double det = a * d - b * c;
        if (det == 0.0) return ExactMatrix(1, 0, 0, 1, 0, 0);
        const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return ExactMatrix(ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id));
    }
};

// The six 16.16 steps of the device-to-paint map.
void MatrixSteps(const ExactMatrix& m, std::int32_t& a, std::int32_t& b, std::int32_t& c, std::int32_t& d,
                 std::int32_t& tx, std::int32_t& ty) {
    a = ToFixed(m.a);
    b = ToFixed(m.b);
    c = ToFixed(m.c);
    d = ToFixed(m.d);
    tx = ToFixed(m.tx);
    ty = ToFixed(m.ty);
}

// (n rem p + p) rem p for the remainder that takes the dividend's sign.
std::int64_t Wrap(std::int64_t n, std::int64_t p) { return ((n % p) + p) % p; }

bool IsIdentity(const CFixedCxform& t) { return t == CFixedCxform(); }

}  // namespace

// ---- CRefCounted ----------------------------------------------------------

int CRefCounted::AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }

int CRefCounted::Release() {
    // The new count is kept in a local because no member may be read after the delete.
    // Acquire-release ordering makes the other holders' earlier writes visible to the thread that
    // deletes.
    const int n = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n == 0) delete this;
    return n;
}

// ---- CRenderBitmap --------------------------------------------------------

void CRenderBitmap::FreeBits() { std::vector<std::uint32_t>().swap(m_bits); }

bool CRenderBitmap::Load(CImageSource& source) {
    // The old pixels go first, so they are lost even when Decode returns false.
    FreeBits();
    return source.Decode(this);
}

void CRenderBitmap::SetBits(std::vector<std::uint32_t> bits, int width, int height) {
    m_bits = std::move(bits);
    m_width = width;
    m_height = height;
}

bool CRenderBitmap::HasBits() const {
    // The sizes are tested before the casts, since a negative int would become a huge size_t;
    // multiplying as size_t also avoids int overflow on large images.
    return m_width > 0 && m_height > 0 && m_bits.size() == std::size_t(m_width) * std::size_t(m_height);
}

// ---- blending and the solid paint -----------------------------------------

std::uint32_t BlendPixel(std::uint32_t s, std::uint32_t d, std::uint32_t alpha) {
    const std::uint32_t drb = d & 0xFF00FF;
    // Red and blue share one word. A negative difference wraps, and adding d undoes the wrap; the
    // mask drops fractions and carries. For blue 100 over 200 at alpha 128: -100 * 128 >> 8 = -50,
    // giving 150. At alpha 255 the result can stop one short: 255 over 0 gives 254.
    const std::uint32_t rb = (drb + ((((s & 0xFF00FF) - drb) * alpha) >> 8)) & 0xFF00FF;
    const std::uint32_t dg = d & 0xFF00;
    const std::uint32_t g = (dg + ((((s & 0xFF00) - dg) * alpha) >> 8)) & 0xFF00;
    return rb | g;
}

CRenderSolidFill::CRenderSolidFill(const CColor& color) : m_color(color.GetARGB()), m_prepared(m_color) {}
CRenderSolidFill::CRenderSolidFill(std::uint32_t argb) : m_color(argb), m_prepared(argb) {}

CRenderSolidFill* CRenderSolidFill::Clone() const { return new CRenderSolidFill(*this); }

CColor CRenderSolidFill::GetColorAt(std::int32_t, std::int32_t) const { return CColor(m_prepared); }

void CRenderSolidFill::BlendSpan(std::int32_t, std::int32_t x0, std::int32_t x1, std::uint32_t* dst) const {
    const std::uint32_t alpha = m_prepared >> 24;
    for (std::int32_t i = 0; i <= x1 - x0; ++i) dst[i] = BlendPixel(m_prepared, dst[i], alpha);
}

void CRenderSolidFill::CopySpan(std::int32_t, std::int32_t x0, std::int32_t x1, std::uint32_t* dst) const {
    // An empty span must be skipped here, because std::fill needs its end not to lie before its
    // start.
    if (x1 >= x0) std::fill(dst, dst + (x1 - x0 + 1), m_prepared);
}

// The result always starts from m_color, never from the last prepared colour, so repeated passes
// do not pile up transforms. The view is ignored because the colour is the same everywhere.
void CRenderSolidFill::Prepare(const CFixedCxform& cxform, const CAffineMatrix&) {
    CFixedCxform combined;
    m_cxform.Concat(combined, cxform);
    m_prepared = combined.Apply(m_color);
}

// ---- gradients ------------------------------------------------------------

CRenderGradientFill::CRenderGradientFill(const CRenderGradientFill& other)
    : CRenderFill(other), m_matrix(other.m_matrix), m_stops(other.m_stops) {}

void CRenderGradientFill::AddStop(const CColor& color, std::uint8_t ratio) {
    // Keeps the stops sorted by ratio, which BuildRamp relies on. Stops of equal ratio stay in the
    // order they were added, and that order decides the colours on each side of a hard edge.
    const auto at = std::upper_bound(m_stops.begin(), m_stops.end(), ratio,
                                     [](std::uint8_t r, const CRenderGradientStop& s) { return r < s.ratio; });
    m_stops.insert(at, CRenderGradientStop{color.GetARGB(), ratio});
}

void CRenderGradientFill::BuildRamp(const CFixedCxform& cxform) {
    if (!m_ramp) m_ramp = std::make_unique<std::uint32_t[]>(256);
    // Without stops a newly made ramp keeps its zeros, so the gradient is fully transparent.
    if (m_stops.empty()) return;
    CFixedCxform combined;
    m_cxform.Concat(combined, cxform);
    std::uint32_t* ramp = m_ramp.get();
    std::uint32_t previous = combined.Apply(m_stops.front().color);
    int r0 = m_stops.front().ratio;
    // Entries up to and including the first stop's ratio take its colour.
    std::fill(ramp, ramp + r0 + 1, previous);
    for (std::size_t s = 1; s < m_stops.size(); ++s) {
        const std::uint32_t next = combined.Apply(m_stops[s].color);
        const int r1 = m_stops[s].ratio;
        // Two stops at one ratio write nothing here and only replace the previous colour, which
        // makes a hard edge. With black at 0, then white and red both at 128, entries up to 128
        // run towards white and 129 onwards are red.
        if (r1 > r0) {
            const int n = r1 - r0;
            std::int32_t value[4], step[4];
            for (int ch = 0; ch < 4; ++ch) {
                const std::int32_t p = (previous >> (8 * ch)) & 0xFF;
                const std::int32_t q = (next >> (8 * ch)) & 0xFF;
                value[ch] = p * 65536;
                // 16.16 step per entry, truncated towards zero so that the sum never passes the
                // next stop. A channel going from 0 at ratio 0 to 200 at ratio 100 steps by 2:
                // entry 1 is 0, entry 2 is 2, entry 100 is 198, and 200 itself starts at entry
                // 101.
                step[ch] = (q - p) * 65536 / n;
            }
            for (int i = 0; i < n && r0 + 1 + i < 256; ++i) {
                std::uint32_t c = 0;
                for (int ch = 0; ch < 4; ++ch) {
                    c |= static_cast<std::uint32_t>(value[ch] >> 16 & 0xFF) << (8 * ch);
                    value[ch] += step[ch];
                }
                ramp[r0 + 1 + i] = c;
            }
        }
        previous = next;
        r0 = r1;
    }
    std::fill(ramp + std::min(r0 + 1, 256), ramp + 256, previous);
}

void CRenderGradientFill::Prepare(const CFixedCxform& cxform, const CAffineMatrix& view) {
    // The order matters: gradient to twips to device, then the whole inverted, then scaled into
    // index space. Folding all of it into one map leaves two additions per sample.
    const ExactMatrix toIndex =
        ExactMatrix(m_matrix).Then(ExactMatrix(view)).Inverse().Then(ExactMatrix(IndexMatrix()));
    MatrixSteps(toIndex, m_a, m_b, m_c, m_d, m_tx, m_ty);
    BuildRamp(cxform);
}

CColor CRenderGradientFill::GetColorAt(std::int32_t x, std::int32_t y) const {
    if (!m_ramp) return CColor(0, 0, 0, 0);
    return CColor(m_ramp[IndexAt(x, y)]);
}

// Shared body of both span calls, with blending fixed at compile time. It repeats the arithmetic
// of the two IndexAt methods to avoid a virtual call per sample, so a change to one must be made
// in the other.
template <bool blend>
void CRenderGradientFill::FillSpan(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t* dst) const {
    // A cloned gradient copies matrix and stops but no ramp, so it leaves dst untouched until it
    // is prepared.
    if (!m_ramp) return;
    const std::uint32_t* ramp = m_ramp.get();
    const bool radial = GetFillType() == kRenderFillRadialGradient;
    // 64-bit products cannot overflow here, and as the steps are integers, repeated addition
    // matches the direct formula exactly.
    std::int64_t u = std::int64_t{x0} * m_a + std::int64_t{y} * m_c + m_tx;
    std::int64_t v = std::int64_t{x0} * m_b + std::int64_t{y} * m_d + m_ty;
    const auto& table = RadialTable();
    for (std::int32_t i = 0; i <= x1 - x0; ++i, u += m_a, v += m_b) {
        int index;
        if (radial) {
            const std::int64_t su = u >> 16, sv = v >> 16;
            // Points outside the square around the circle take the last entry at once.
            if (su > 128 || su < -128 || sv > 128 || sv < -128) {
                index = 255;
            } else {
                // The factor 4 doubles the radius, turning 0..128 into ramp positions 0..256. For
                // su = 30 and sv = 40, p = 10000 and the index is 100, twice the radius of 50.
                const std::int64_t p = 4 * (su * su + sv * sv);
                index = p <= kRadialTableSize - 1 ? table[p] : 255;
            }
        } else {
            // The limits are checked on the 64-bit value before narrowing, so far-off samples take
            // an end colour instead of a wrapped index.
            index = u < 0 ? 0 : u >= (std::int64_t{256} << 16) ? 255 : static_cast<int>(u >> 16);
        }
        const std::uint32_t c = ramp[index];
        dst[i] = blend ? BlendPixel(c, dst[i], c >> 24) : c;
    }
}

void CRenderGradientFill::BlendSpan(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t* dst) const {
    FillSpan<true>(y, x0, x1, dst);
}

void CRenderGradientFill::CopySpan(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t* dst) const {
    FillSpan<false>(y, x0, x1, dst);
}

int CRenderLinearGradient::IndexAt(std::int32_t x, std::int32_t y) const {
    const std::int64_t i = std::int64_t{x} * m_a + std::int64_t{y} * m_c + m_tx;
    return i < 0 ? 0 : i >= (std::int64_t{256} << 16) ? 255 : static_cast<int>(i >> 16);
}

CAffineMatrix CRenderLinearGradient::IndexMatrix() const {
    // Sends -16384 to -128 + 128 = 0 and 16384 to 256, so the square's width spans the whole ramp.
    return CAffineMatrix(1.0f / 128, 0, 0, 1.0f / 128, 128, 128);
}

int CRenderRadialGradient::IndexAt(std::int32_t x, std::int32_t y) const {
    // The shift rounds down, so u and v are whole units before squaring, just as in FillSpan.
    const std::int64_t u = (std::int64_t{x} * m_a + std::int64_t{y} * m_c + m_tx) >> 16;
    const std::int64_t v = (std::int64_t{x} * m_b + std::int64_t{y} * m_d + m_ty) >> 16;
    if (u > 128 || u < -128 || v > 128 || v < -128) return 255;
    const std::int64_t p = 4 * (u * u + v * v);
    return p <= kRadialTableSize - 1 ? RadialTable()[p] : 255;
}

CAffineMatrix CRenderRadialGradient::IndexMatrix() const {
    // No offset: the centre stays at 0 and the square's edge lands on 128, the limit that the
    // radial lookup tests.
    return CAffineMatrix(1.0f / 128, 0, 0, 1.0f / 128, 0, 0);
}

// ---- bitmaps --------------------------------------------------------------

void CRenderBitmapFill::SetBitmap(CRenderBitmap* bitmap) {
    if (bitmap != m_bitmap.Get()) m_bitmap.Reset(bitmap);
}

void CRenderBitmapFill::Prepare(const CFixedCxform& cxform, const CAffineMatrix& view) {
    m_cxform.Concat(m_combined, cxform);
    // Lets a span skip the colour transform when it would change nothing.
    m_transformed = !IsIdentity(m_combined);
    // There is no index matrix here: the steps lead straight to image pixels, with row 0 at the
    // top.
    MatrixSteps(ExactMatrix(m_matrix).Then(ExactMatrix(view)).Inverse(), m_a, m_b, m_c, m_d, m_tx, m_ty);
}

void CRenderBitmapFill::BlendSpan(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t* dst) const {
    CopySpan(y, x0, x1, dst);
}

namespace {

// a + (b - a) * f / 256 on all four channels at once, f in 0..256.
inline std::uint32_t Lerp(std::uint32_t a, std::uint32_t b, std::uint32_t f) {
    const std::uint32_t g = 256 - f;
    // The weights add up to 256, so a channel's sum is at most 255 * 256 = 65280 and never spills
    // into its neighbour. Mixing 100 and 200 with f = 64 gives (19200 + 12800) >> 8 = 125.
    const std::uint32_t rb = ((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f) >> 8 & 0x00FF00FFu;
    // Alpha and green are moved down to be multiplied, and the product by 256 puts them back in
    // their own bytes, so only the mask is needed.
    const std::uint32_t ag = ((a >> 8 & 0x00FF00FFu) * g + (b >> 8 & 0x00FF00FFu) * f) & 0xFF00FF00u;
    return rb | ag;
}

}  // namespace

template <typename Column, typename Row>
void CRenderBitmapFill::CopySmoothedSpan(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t* dst,
                                         Column column, Row row) const {
    // Smoothed, as the player draws bitmap fills: the paint is taken at the
    // centre of each pixel (every quarter sample of a pixel shares it), and
    // the four image pixels whose centres surround that point are mixed by
    // distance. Column and row map an image pixel index that may lie outside
    // the image to a stored column and a stored (bottom-up) row.
    const std::int64_t w = m_bitmap->GetWidth();
    const std::uint32_t* bits = m_bitmap->GetBits();
    // Subtracting half an image pixel makes whole numbers fall on pixel centres. A point at 2.75
    // becomes 2.25: column 2 with fx = 64, so three quarters of column 2 and one quarter of column
    // 3.
    const std::int64_t rowU = std::int64_t{y} * m_c + m_tx - 0x8000;
    const std::int64_t rowV = std::int64_t{y} * m_d + m_ty - 0x8000;
    // 64 bits wide, so stepping past the largest possible x1 cannot overflow.
    std::int64_t x = x0;
    while (x <= x1) {
        // x = 5 gives centre 6, as do 4, 6 and 7. A span that starts inside a pixel therefore gets
        // the same colour as one that covers it whole.
        const std::int64_t centre = (x >> 2) * 4 + 2;
        const std::int64_t u = centre * m_a + rowU, v = centre * m_b + rowV;
        const std::int64_t cu = u >> 16, rv = v >> 16;
        const std::uint32_t fx = std::uint32_t(u >> 8 & 0xFF), fy = std::uint32_t(v >> 8 & 0xFF);
        const std::int64_t c0 = column(cu), c1 = column(cu + 1);
        // The row mapper has already flipped the index, so "bottom", the next image row down,
        // normally lies earlier in memory.
        const std::uint32_t* top = bits + row(rv) * w;
        const std::uint32_t* bottom = bits + row(rv + 1) * w;
        std::uint32_t p = Lerp(Lerp(top[c0], top[c1], fx), Lerp(bottom[c0], bottom[c1], fx), fy);
        // Applied after mixing, so once for each pixel rather than for four neighbours.
        if (m_transformed) p = m_combined.Apply(p);
        // centre | 3 is the pixel's last quarter sample, 7 for centre 6, cut off at the end of the
        // span.
        const std::int64_t end = std::min<std::int64_t>(x1, centre | 3);
        for (; x <= end; ++x) dst[x - x0] = p;
    }
}

// Takes the single image pixel under the point, without the mixing that CopySpan does, so the two
// can differ.
CColor CRenderClampedBitmapFill::GetColorAt(std::int32_t x, std::int32_t y) const {
    if (!Drawable()) return CColor(0, 0, 0, 0);
    const std::int64_t w = m_bitmap->GetWidth(), h = m_bitmap->GetHeight();
    const std::int64_t u = std::int64_t{x} * m_a + std::int64_t{y} * m_c + m_tx;
    const std::int64_t v = std::int64_t{x} * m_b + std::int64_t{y} * m_d + m_ty;
    const std::int64_t col = u < 0 ? 0 : std::min(w - 1, u >> 16);
    const std::int64_t row = v < 0 ? 0 : std::min(h - 1, v >> 16);
    return CColor(m_combined.Apply(m_bitmap->GetBits()[col + (h - 1 - row) * w]));
}

void CRenderClampedBitmapFill::CopySpan(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t* dst) const {
    // With no pixels to sample, dst keeps its contents.
    if (!Drawable()) return;
    const std::int64_t w = m_bitmap->GetWidth(), h = m_bitmap->GetHeight();
    // Indices beyond the edge repeat the border pixel: at column -1 both neighbours are column 0,
    // so the mix is that colour unchanged.
    CopySmoothedSpan(y, x0, x1, dst, [w](std::int64_t c) { return std::clamp<std::int64_t>(c, 0, w - 1); },
                     [h](std::int64_t r) { return h - 1 - std::clamp<std::int64_t>(r, 0, h - 1); });
}

CColor CRenderTiledBitmapFill::GetColorAt(std::int32_t x, std::int32_t y) const {
    if (!Drawable()) return CColor(0, 0, 0, 0);
    const std::int64_t w = m_bitmap->GetWidth(), h = m_bitmap->GetHeight();
    // This lookup repeats with a period one pixel short of the image; a
    // one-pixel-wide or -high image repeats its only column or row.
    const std::int64_t pw = w > 1 ? w - 1 : 1, ph = h > 1 ? h - 1 : 1;
    const std::int64_t u = std::int64_t{x} * m_a + std::int64_t{y} * m_c + m_tx;
    const std::int64_t v = std::int64_t{x} * m_b + std::int64_t{y} * m_d + m_ty;
    const std::int64_t col = Wrap(u >> 16, pw);
    const std::int64_t row = (h - 1) - Wrap(v >> 16, ph);
    return CColor(m_combined.Apply(m_bitmap->GetBits()[col + row * w]));
}

void CRenderTiledBitmapFill::CopySpan(std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint32_t* dst) const {
    if (!Drawable()) return;
    const std::int64_t w = m_bitmap->GetWidth(), h = m_bitmap->GetHeight();
    // Wraps over the full size, so the last column mixes with the first across the seam: with w =
    // 4, column 4 is 0 and column -1 is 3.
    CopySmoothedSpan(y, x0, x1, dst, [w](std::int64_t c) { return Wrap(c, w); },
                     [h](std::int64_t r) { return h - 1 - Wrap(r, h); });
}

// ---- line styles and tables -----------------------------------------------

CRenderLineStyle* CRenderLineStyle::Clone() const {
    auto* copy = new CRenderLineStyle(m_width, m_color);
    copy->m_cxform = m_cxform;
    // Both styles now refer to one paint, so preparing or changing it through either shows in the
    // other.
    copy->m_fill = m_fill;
    return copy;
}

CRenderLineStyle* CRenderLineStyle::CloneWithOwnFill() const {
    CRenderLineStyle* copy = Clone();
    // Drops the shared reference that Clone took. Without a paint there is nothing to copy, and
    // each style makes its own in GetFill.
    if (m_fill) copy->m_fill.Reset(m_fill->Clone());
    return copy;
}

void CRenderLineStyle::SetFill(CRenderFill* fill) {
    // Null drops the paint, and the next GetFill makes a new one from the colour.
    if (fill != m_fill.Get()) m_fill.Reset(fill);
}

CRenderFill* CRenderLineStyle::GetFill() {
    // Made once and kept, so a later SetColor does not alter a paint that already exists.
    if (!m_fill) m_fill.Reset(new CRenderSolidFill(m_color));
    return m_fill.Get();
}

void CRenderLineStyle::Prepare(const CFixedCxform& cxform, const CAffineMatrix& view) {
    GetFill()->Prepare(cxform, view);
}

int CRenderStyleArray::Add(CRefCounted* item) {
    if (item) item->AddRef();
    // Grows the room by ten entries at a time, so that the push_back below need not reallocate.
    if (m_items.size() == m_items.capacity()) m_items.reserve(m_items.size() + 10);
    m_items.push_back(item);
    return static_cast<int>(m_items.size());
}

CRefCounted* CRenderStyleArray::GetAt(int index) const {
    if (index < 1 || index > GetCount()) return nullptr;
    return m_items[index - 1];
}

void CRenderStyleArray::SetAt(int index, CRefCounted* item) {
    if (index < 1 || index > GetCount()) return;
    // The new item is counted before the old one is released; otherwise storing the same item
    // again could delete it when the table is its only holder.
    if (item) item->AddRef();
    CRefCounted*& slot = m_items[index - 1];
    if (slot) slot->Release();
    slot = item;
}

void CRenderStyleArray::RemoveAll() {
    // The table is empty while its items are released; its storage comes
    // back afterwards, so that refilling it allocates nothing.
    std::vector<CRefCounted*> items;
    items.swap(m_items);
    for (CRefCounted* item : items)
        if (item) item->Release();
    items.clear();
    // If a destructor added items to the table during the release, those are kept and the old
    // storage is dropped.
    if (m_items.empty()) m_items.swap(items);
}

void CRenderFillArray::Prepare(const CFixedCxform& cxform, const CAffineMatrix& view) {
    // Null entries are skipped. A paint listed twice is prepared twice with the same result, since
    // Prepare works from its stored settings.
    for (int i = 1; i <= GetCount(); ++i)
        if (CRenderFill* fill = GetAt(i)) fill->Prepare(cxform, view);
}

void CRenderLineArray::Prepare(const CFixedCxform& cxform, const CAffineMatrix& view) {
    // Goes through each style's GetFill, so after this every style in the table has a paint to
    // draw with.
    for (int i = 1; i <= GetCount(); ++i)
        if (CRenderLineStyle* style = GetAt(i)) style->Prepare(cxform, view);
}
