#pragma once
// Rectangles in twips, in the field order of the SWF RECT record.

#include <cstdint>

// Four int32 twips: xmin, xmax, ymin, ymax. Empty means xmin == xmax and
// ymin == ymax; a rectangle of zero width but some height is not empty.
struct CTwipsRect {
    int32_t xmin = 0;
    int32_t xmax = 0;
    int32_t ymin = 0;
    int32_t ymax = 0;

    // All four fields 0.
    void SetEmpty();
    void Clear();
    // xmin = left, xmax = right, ymin = top, ymax = bottom; no ordering.
    void Set(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // xmax - xmin.
    int32_t Width() const;
    // ymax - ymin.
    int32_t Height() const;
    // xmax == xmin and ymax == ymin.
    bool IsEmpty() const;
    // Grows each side outwards by dx horizontally and dy vertically.
    void Inflate(int32_t dx, int32_t dy);
    // Adds each amount to its own edge.
    void OffsetEdges(int32_t dLeft, int32_t dTop, int32_t dRight, int32_t dBottom);
    // Strictly inside: a point on the border is not contained.
    bool ContainsPoint(int32_t x, int32_t y) const;
    // Strict overlap: rectangles that only touch do not intersect.
    bool Intersects(const CTwipsRect& other) const;
    // This rectangle lies within other on all four sides, borders included.
    bool IsInside(const CTwipsRect& other) const;
    // Swaps edges so that xmin <= xmax and ymin <= ymax.
    void Normalize();
    // An empty rectangle becomes other; an empty other changes nothing;
    // otherwise each edge takes the outer value.
    void Union(const CTwipsRect& other);
    // (xmin + xmax) >> 1 and (ymin + ymax) >> 1: halves round down.
    void GetCenter(int32_t& x, int32_t& y) const;

    bool operator==(const CTwipsRect&) const = default;
};
