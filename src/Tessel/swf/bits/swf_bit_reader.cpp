/*
 * Reads little-endian integers, bit fields, strings and SWF records from a caller's buffer, which
 * it points into and does not copy. Byte reads call Align and take the byte at m_pos; bit reads go
 * through GetBits, which carries the unread bits of a byte over to the next call. A read outside
 * the limit gives zero, still advances and is noted by MarkOverrun, so a parse can run on and be
 * checked afterwards.
 */
#include "Tessel/swf/bits/swf_bit_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>

void CSwfBitReader::Reset(const std::uint8_t* data, std::size_t size) {
    m_data = data;
    // A null buffer counts as empty, whatever size was passed.
    m_size = data ? size : 0;
    m_limit = m_size;
    m_pos = 0;
    Align();
    ClearOverrun();
}

void CSwfBitReader::MarkOverrun(std::int64_t at) {
    // Only the first overrun position is kept, as later ones merely follow from it.
    if (!m_overrun) {
        m_overrun = true;
        m_overrunAt = at;
    }
}

// A negative count moves back. Clamping both count and sum to half the 64-bit range keeps the
// addition from overflowing. Leaving the buffer marks no overrun here; the next read does.
void CSwfBitReader::Skip(std::int64_t count) {
    Align();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max() / 2;
    m_pos = std::clamp(m_pos + std::clamp(count, -kMax, kMax), -kMax, kMax);
}

std::size_t CSwfBitReader::Remaining() const {
    if (m_pos < 0 || m_pos >= static_cast<std::int64_t>(m_limit)) return 0;
    return m_limit - static_cast<std::size_t>(m_pos);
}

const std::uint8_t* CSwfBitReader::Here() const { return Inside(m_pos) ? m_data + m_pos : nullptr; }

void CSwfBitReader::SetBitState(int bitsLeft, std::uint32_t bitBuffer) {
    m_bitsLeft = std::clamp(bitsLeft, 0, 8);
    // Bits above m_bitsLeft are kept zero: with 3 left the mask is 0xFF >> 5 = 0x07.
    m_bitBuffer = bitBuffer & (0xFFu >> (8 - m_bitsLeft));
}

std::uint8_t CSwfBitReader::ReadU8() {
    Align();
    const std::int64_t at = m_pos;
    if (m_pos < std::numeric_limits<std::int64_t>::max() / 2) ++m_pos;
    if (!Inside(at)) {
        MarkOverrun(at);
        return 0;
    }
    return m_data[at];
}

std::uint16_t CSwfBitReader::ReadU16() {
    // The low byte needs its own statement, since C++ does not fix the order in which the operands
    // of | are evaluated.
    const std::uint16_t low = ReadU8();
    return static_cast<std::uint16_t>(low | (ReadU8() << 8));
}

std::uint32_t CSwfBitReader::ReadU32() {
    const std::uint32_t low = ReadU16();
    return low | (std::uint32_t(ReadU16()) << 16);
}

// Takes bits from the top of each byte down. With bytes B4 C0, GetBits(3) gives 5 and leaves 5
// bits (10100); GetBits(7) then takes those as 20, loads C0 and adds its top 2 bits: 20 << 2 | 3 =
// 83.
std::uint32_t CSwfBitReader::GetBits(int n) {
    n = std::clamp(n, 0, 32);
    std::uint64_t result = 0;
    while (n > 0) {
        if (m_bitsLeft == 0) {
            const std::int64_t at = m_pos;
            if (m_pos < std::numeric_limits<std::int64_t>::max() / 2) ++m_pos;
            if (Inside(at)) {
                m_bitBuffer = m_data[at];
            } else {
                MarkOverrun(at);
                m_bitBuffer = 0;
            }
            m_bitsLeft = 8;
        }
        const int take = std::min(n, m_bitsLeft);
        m_bitsLeft -= take;
        result = (result << take) | ((m_bitBuffer >> m_bitsLeft) & ((1u << take) - 1u));
        m_bitBuffer &= (1u << m_bitsLeft) - 1u;
        n -= take;
    }
    return static_cast<std::uint32_t>(result);
}

std::int32_t CSwfBitReader::GetSBits(int n) {
    n = std::clamp(n, 0, 32);
    if (n == 0) return 0;
    std::int64_t v = GetBits(n);
    // Extends the sign: for n = 5, 30 (11110) has bit 4 set, and 30 | -32 is -2. The 64-bit type
    // keeps the shift defined at n = 32.
    if ((v >> (n - 1)) & 1) v |= -(std::int64_t(1) << n);
    return static_cast<std::int32_t>(v);
}

std::string_view CSwfBitReader::ReadString() {
    Align();
    if (!Inside(m_pos)) {
        ReadU8();  // the missing terminator
        return {};
    }
    // The view returned points into the buffer and lives no longer than it. Without a terminator
    // it takes everything up to the limit.
    const auto* begin = m_data + m_pos;
    const std::size_t room = m_limit - static_cast<std::size_t>(m_pos);
    const auto* end = std::find(begin, begin + room, std::uint8_t{0});
    const std::size_t length = static_cast<std::size_t>(end - begin);
    m_pos += static_cast<std::int64_t>(length);
    ReadU8();  // the terminator, or an overrun when there is none
    return {reinterpret_cast<const char*>(begin), length};
}

std::uint32_t CSwfBitReader::ReadColor(bool withAlpha) {
    const std::uint32_t r = ReadU8();
    const std::uint32_t g = ReadU8();
    const std::uint32_t b = ReadU8();
    const std::uint32_t a = withAlpha ? ReadU8() : 0xFFu;
    // Stored as R, G, B, A but packed with alpha on top: 11 22 33 without alpha becomes FF112233.
    return (a << 24) | (r << 16) | (g << 8) | b;
}

CSwfTagHeader CSwfBitReader::ReadTagHeader() {
    CSwfTagHeader h;
    h.start = m_pos;
    const std::uint16_t value = ReadU16();
    // The upper ten bits are the code, the lower six the length: 0x0243 is code 9, length 3. A
    // length of 0x3F means the real one follows in 32 bits.
    h.code = static_cast<std::uint16_t>(value >> 6);
    h.length = value & 0x3Fu;
    if (h.length == 0x3F) {
        h.length = ReadU32();
        h.longHeader = true;
    }
    h.bodyStart = m_pos;
    return h;
}

void CSwfBitReader::ReadRect(CSwfRectRecord& r, bool ordered) {
    Align();
    const int n = static_cast<int>(GetBits(5));
    r.xmin = GetSBits(n);
    r.xmax = GetSBits(n);
    r.ymin = GetSBits(n);
    r.ymax = GetSBits(n);
    if (ordered) {
        if (r.xmax < r.xmin) std::swap(r.xmin, r.xmax);
        if (r.ymax < r.ymin) std::swap(r.ymin, r.ymax);
    }
}

void CSwfBitReader::ReadMatrix(CSwfMatrixRecord& m) {
    Align();
    if (GetBits(1)) {
        const int n = static_cast<int>(GetBits(5));
        m.scaleX = GetSBits(n);
        m.scaleY = GetSBits(n);
    } else {
        // 0x10000 is 1.0 in 16.16 fixed point, so an absent scale leaves sizes unchanged.
        m.scaleX = m.scaleY = 0x10000;
    }
    if (GetBits(1)) {
        const int n = static_cast<int>(GetBits(5));
        m.rotateSkew0 = GetSBits(n);
        m.rotateSkew1 = GetSBits(n);
    } else {
        m.rotateSkew0 = m.rotateSkew1 = 0;
    }
    // The translation has no presence bit; a width of 0 makes both parts zero.
    const int n = static_cast<int>(GetBits(5));
    m.translateX = GetSBits(n);
    m.translateY = GetSBits(n);
}

void CSwfBitReader::ReadCxform(CSwfCxformRecord& c, bool withAlpha) {
    Align();
    const bool hasAdd = GetBits(1) != 0;
    const bool hasMult = GetBits(1) != 0;
    const int n = static_cast<int>(GetBits(4));
    // One width serves all the fields; four bits hold at most 15, so the cast to 16 bits loses
    // nothing.
    auto field = [this, n] { return static_cast<std::int16_t>(GetSBits(n)); };
    c.alphaMul = 256;
    c.alphaAdd = 0;
    // The add flag comes first in the stream, but the multipliers precede the add terms.
    if (hasMult) {
        c.redMul = field();
        c.greenMul = field();
        c.blueMul = field();
        if (withAlpha) c.alphaMul = field();
    } else {
        c.redMul = c.greenMul = c.blueMul = 256;
    }
    if (hasAdd) {
        c.redAdd = field();
        c.greenAdd = field();
        c.blueAdd = field();
        if (withAlpha) c.alphaAdd = field();
    } else {
        c.redAdd = c.greenAdd = c.blueAdd = 0;
    }
}

// Transforms all four corners and boxes them, because rotation or a negative scale can make any
// corner the extreme one.
CSwfRectRecord CSwfMatrixRecord::TransformBounds(const CSwfRectRecord& r) const {
    const double sx = scaleX / 65536.0, sy = scaleY / 65536.0;
    const double r0 = rotateSkew0 / 65536.0, r1 = rotateSkew1 / 65536.0;
    auto snap = [](double v) {
        // Cuts to whole multiples of 20 towards zero: 59 gives 40, -59 gives -40. The translation
        // is added afterwards, uncut.
        const double pixels = std::trunc(0.05 * v) * 20.0;
        return std::clamp(pixels, -2147483648.0, 2147483647.0);
    };
    CSwfRectRecord out;
    bool first = true;
    for (const std::int32_t x : {r.xmin, r.xmax}) {
        for (const std::int32_t y : {r.ymin, r.ymax}) {
            // Clamped before the cast, since converting an out-of-range double to an integer is
            // undefined.
            const double fx = std::clamp(translateX + snap(sx * x + r1 * y), -2147483648.0, 2147483647.0);
            const double fy = std::clamp(translateY + snap(r0 * x + sy * y), -2147483648.0, 2147483647.0);
            const auto X = static_cast<std::int32_t>(fx);
            const auto Y = static_cast<std::int32_t>(fy);
            if (first) {
                out = {X, X, Y, Y};
                first = false;
            } else {
                out.xmin = std::min(out.xmin, X);
                out.xmax = std::max(out.xmax, X);
                out.ymin = std::min(out.ymin, Y);
                out.ymax = std::max(out.ymax, Y);
            }
        }
    }
    return out;
}
