/*
 * Edge arithmetic on four int32 values. Size and movement results are computed in 64 bits and then
 * wrapped, while the tests compare the raw edges. No operation but Normalize puts reversed edges
 * in order, so call it first when the order is unknown.
 */
#include "Tessel/core/geometry/twips_rect.h"

#include <algorithm>
#include <utility>

namespace {

// Differences and sums are formed in 64 bits and wrap into int32 like the
// record's own arithmetic, without signed overflow.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

}  // namespace

void CTwipsRect::SetEmpty() { xmin = xmax = ymin = ymax = 0; }

void CTwipsRect::Clear() { SetEmpty(); }

void CTwipsRect::Set(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    xmin = left;
    xmax = right;
    ymin = top;
    ymax = bottom;
}

// Reversed edges give a negative width. Edges -2000000000 and 2000000000 differ by 4000000000,
// which wraps to -294967296.
int32_t CTwipsRect::Width() const { return Wrap(int64_t{xmax} - xmin); }

int32_t CTwipsRect::Height() const { return Wrap(int64_t{ymax} - ymin); }

bool CTwipsRect::IsEmpty() const { return xmax == xmin && ymax == ymin; }

// Negative amounts shrink and may cross the edges: 0 and 10 with dx = -6 become 6 and 4.
void CTwipsRect::Inflate(int32_t dx, int32_t dy) {
    xmin = Wrap(int64_t{xmin} - dx);
    xmax = Wrap(int64_t{xmax} + dx);
    ymin = Wrap(int64_t{ymin} - dy);
    ymax = Wrap(int64_t{ymax} + dy);
}

void CTwipsRect::OffsetEdges(int32_t dLeft, int32_t dTop, int32_t dRight, int32_t dBottom) {
    xmin = Wrap(int64_t{xmin} + dLeft);
    ymin = Wrap(int64_t{ymin} + dTop);
    xmax = Wrap(int64_t{xmax} + dRight);
    ymax = Wrap(int64_t{ymax} + dBottom);
}

bool CTwipsRect::ContainsPoint(int32_t x, int32_t y) const {
    return xmin < x && x < xmax && ymin < y && y < ymax;
}

// A zero-width rectangle strictly within the other still intersects it.
bool CTwipsRect::Intersects(const CTwipsRect& other) const {
    return xmin < other.xmax && ymin < other.ymax && other.xmin < xmax && other.ymin < ymax;
}

bool CTwipsRect::IsInside(const CTwipsRect& other) const {
    return other.xmin <= xmin && xmax <= other.xmax && other.ymin <= ymin && ymax <= other.ymax;
}

void CTwipsRect::Normalize() {
    if (xmin > xmax) std::swap(xmin, xmax);
    if (ymin > ymax) std::swap(ymin, ymax);
}

void CTwipsRect::Union(const CTwipsRect& other) {
    // Emptiness does not depend on position, so an empty rectangle at (500, 500) must not stretch
    // the result to that point.
    if (IsEmpty()) {
        *this = other;
        return;
    }
    if (other.IsEmpty()) return;
    xmin = std::min(xmin, other.xmin);
    xmax = std::max(xmax, other.xmax);
    ymin = std::min(ymin, other.ymin);
    ymax = std::max(ymax, other.ymax);
}

// The mean of two int32 values fits in int32, so nothing wraps here.
void CTwipsRect::GetCenter(int32_t& x, int32_t& y) const {
    // The sum is formed in 64 bits so that far-apart edges do not overflow;
    // the arithmetic shift rounds halves down (-3 >> 1 is -2).
    x = static_cast<int32_t>((int64_t{xmin} + xmax) >> 1);
    y = static_cast<int32_t>((int64_t{ymin} + ymax) >> 1);
}
