/*
 * Holds a block of 32-bit pixels, fills and blends colours in it, and hands its lower left part to
 * a painter. Create has to succeed first: until then the size is 0 x 0, so Fill and Blend touch no
 * pixel, while Draw and FillRect return at once. Size and pixel block change together, which keeps
 * the row arithmetic inside the block.
 */
#include "Tessel/editor/argb_dib.h"

#include <algorithm>
#include <new>

#include "Tessel/editor/twips_dc.h"

namespace {

// Larger images are refused rather than allocated.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

std::uint32_t PackColor(int red, int green, int blue) {
    return (static_cast<std::uint32_t>(red & 0xFF) << 16) | (static_cast<std::uint32_t>(green & 0xFF) << 8) |
           static_cast<std::uint32_t>(blue & 0xFF);
}

// Works in steps of 1/256: old 100, target 200 and alpha 128 give (25600 + 12800) >> 8 = 150.
// Alpha 0 keeps the old byte, 256 reaches the target.
std::uint32_t BlendByte(std::uint32_t old, int target, int alpha) {
    const int o = static_cast<int>(old);
    return static_cast<std::uint32_t>((256 * o + alpha * (target - o)) >> 8) & 0xFF;
}

}  // namespace

bool CArgbDib::Create(int width, int height) {
    m_bits.reset();
    m_width = m_height = 0;
    if (width <= 0 || height <= 0 || static_cast<std::int64_t>(width) * height > kMaxPixels) return false;
    // The empty parentheses zero the pixels, so a new bitmap starts black with alpha 0.
    m_bits.reset(new (std::nothrow) std::uint32_t[static_cast<std::size_t>(width) * height]());
    if (!m_bits) return false;
    m_width = width;
    m_height = height;
    return true;
}

void CArgbDib::Draw(IStagePainter* painter, int x, int y, int width, int lines) const {
    if (!painter || !m_bits) return;
    // The copy never reads beyond the pixels.
    const int w = std::min(width, m_width), h = std::min(lines, m_height);
    if (w <= 0 || h <= 0) return;
    if (w == m_width) {
        painter->DrawPixels(m_bits.get(), w, h, x, y);
        return;
    }
    // DrawPixels gets a width but no row stride, so a narrower copy needs its rows packed together
    // first.
    std::unique_ptr<std::uint32_t[]> part(new std::uint32_t[static_cast<std::size_t>(w) * h]);
    for (int row = 0; row < h; ++row)
        std::copy_n(&m_bits[static_cast<std::size_t>(row) * m_width], w, &part[static_cast<std::size_t>(row) * w]);
    painter->DrawPixels(part.get(), w, h, x, y);
}

void CArgbDib::Fill(int red, int green, int blue) {
    std::fill_n(m_bits.get(), static_cast<std::size_t>(m_width) * m_height, PackColor(red, green, blue));
}

void CArgbDib::Blend(int red, int green, int blue, int alpha) {
    const std::size_t count = static_cast<std::size_t>(m_width) * m_height;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = m_bits[i];
        m_bits[i] = (p & 0xFF000000u) | (BlendByte((p >> 16) & 0xFF, red, alpha) << 16) |
                    (BlendByte((p >> 8) & 0xFF, green, alpha) << 8) | BlendByte(p & 0xFF, blue, alpha);
    }
}

void CArgbDib::FillRect(int x, int y, int width, int height, int red, int green, int blue) {
    if (!m_bits) return;
    // 64-bit sums: a rectangle near the int range must not wrap.
    std::int64_t x0 = x, y0 = y, w = width, h = height;
    // The far edges are cut while the origin is still as given; a negative origin then shortens
    // the size: x = -5 with width 10 leaves 5 pixels from column 0.
    if (x0 + w >= m_width) w = m_width - x0;
    if (y0 + h >= m_height) h = m_height - y0;
    if (x0 < 0) {
        w += x0;
        x0 = 0;
    }
    if (y0 < 0) {
        h += y0;
        y0 = 0;
    }
    if (w <= 0 || h <= 0) return;
    const std::uint32_t color = PackColor(red, green, blue);
    for (std::int64_t row = y0; row < y0 + h; ++row)
        std::fill_n(&m_bits[static_cast<std::size_t>(row * m_width + x0)], static_cast<std::size_t>(w), color);
}
