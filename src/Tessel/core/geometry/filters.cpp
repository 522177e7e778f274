/*
 * Copies filters and subtracts one from another through virtual calls, so a caller holding only
 * CFilter references gets a result of the right class. A typical Difference first narrows the
 * other filter with SameKind, then compares the fields that cannot be subtracted, then copies this
 * filter and overwrites the numeric fields with wrapped differences. The two gradient filters
 * share that work through DifferenceInto, while the colour matrix filter subtracts decomposed
 * slider values instead of matrix cells. A null result means there is no difference to use, so
 * callers must test for it.
 */
#include "Tessel/core/geometry/filters.h"

#include <algorithm>

#include "Tessel/core/geometry/color_matrix.h"

namespace {

// int32 and uint16 fields subtract with wrap-around, as the record's own
// fixed-width arithmetic does.
int32_t Sub(int32_t a, int32_t b) {
    // Unsigned subtraction is defined modulo 2^32, where a signed overflow would be undefined:
    // INT32_MIN minus 1 gives INT32_MAX.
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
// The operands promote to int, so the cast brings a negative result back modulo 65536: 0x0100 -
// 0x0180 becomes 0xFF80.
uint16_t Sub(uint16_t a, uint16_t b) { return static_cast<uint16_t>(a - b); }

// The other filter as the same class, or null.
template <typename T>
const T* SameKind(const CFilter& self, const CFilter& other) {
    // id is a public, writable field, so a matching id does not prove the class; the cast below
    // checks that separately and gives null on a mismatch.
    if (other.id != self.id) return nullptr;
    return dynamic_cast<const T*>(&other);
}

}  // namespace

uint32_t ArgbDifference(uint32_t a, uint32_t b) {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Masking after the subtraction discards any borrow, so bytes do not disturb each other:
        // 0x0110 minus 0x0020 gives 0x01F0, where a plain 32-bit subtraction would give 0x00F0.
        const uint32_t byte = ((a >> shift) - (b >> shift)) & 0xFFu;
        result |= byte << shift;
    }
    return result;
}

// Uses new because the copy constructor is protected and make_unique could not reach it; the
// derived classes have public implicit ones.
std::unique_ptr<CFilter> CFilter::Clone() const { return std::unique_ptr<CFilter>(new CFilter(*this)); }

std::unique_ptr<CFilter> CFilter::Difference(const CFilter& other) const {
    if (other.id != id) return nullptr;
    return std::make_unique<CFilter>(id);
}

std::unique_ptr<CFilter> CDropShadowFilter::Clone() const { return std::make_unique<CDropShadowFilter>(*this); }

std::unique_ptr<CFilter> CDropShadowFilter::Difference(const CFilter& other) const {
    const auto* o = SameKind<CDropShadowFilter>(*this, other);
    if (o == nullptr || o->flags != flags) return nullptr;
    // Starting from a copy carries id and flags over, so only the subtracted fields need
    // assigning. A field added to the class later would silently keep this filter's value unless
    // it is subtracted or compared here.
    auto r = std::make_unique<CDropShadowFilter>(*this);
    r->color = ArgbDifference(color, o->color);
    r->blurX = Sub(blurX, o->blurX);
    r->blurY = Sub(blurY, o->blurY);
    r->angle = Sub(angle, o->angle);
    r->distance = Sub(distance, o->distance);
    r->strength = Sub(strength, o->strength);
    return r;
}

std::unique_ptr<CFilter> CBlurFilter::Clone() const { return std::make_unique<CBlurFilter>(*this); }

std::unique_ptr<CFilter> CBlurFilter::Difference(const CFilter& other) const {
    const auto* o = SameKind<CBlurFilter>(*this, other);
    // The pass count is compared, not subtracted: filters with 1 and 3 passes have no difference.
    if (o == nullptr || o->passes != passes) return nullptr;
    auto r = std::make_unique<CBlurFilter>(*this);
    r->blurX = Sub(blurX, o->blurX);
    r->blurY = Sub(blurY, o->blurY);
    return r;
}

std::unique_ptr<CFilter> CGlowFilter::Clone() const { return std::make_unique<CGlowFilter>(*this); }

std::unique_ptr<CFilter> CGlowFilter::Difference(const CFilter& other) const {
    const auto* o = SameKind<CGlowFilter>(*this, other);
    if (o == nullptr || o->flags != flags) return nullptr;
    auto r = std::make_unique<CGlowFilter>(*this);
    r->color = ArgbDifference(color, o->color);
    r->blurX = Sub(blurX, o->blurX);
    r->blurY = Sub(blurY, o->blurY);
    r->strength = Sub(strength, o->strength);
    return r;
}

std::unique_ptr<CFilter> CBevelFilter::Clone() const { return std::make_unique<CBevelFilter>(*this); }

std::unique_ptr<CFilter> CBevelFilter::Difference(const CFilter& other) const {
    const auto* o = SameKind<CBevelFilter>(*this, other);
    if (o == nullptr || o->flags != flags) return nullptr;
    auto r = std::make_unique<CBevelFilter>(*this);
    r->shadowColor = ArgbDifference(shadowColor, o->shadowColor);
    r->highlightColor = ArgbDifference(highlightColor, o->highlightColor);
    r->blurX = Sub(blurX, o->blurX);
    r->blurY = Sub(blurY, o->blurY);
    r->angle = Sub(angle, o->angle);
    r->distance = Sub(distance, o->distance);
    r->strength = Sub(strength, o->strength);
    return r;
}

bool CGradientFilterBase::DifferenceInto(const CGradientFilterBase& o, CGradientFilterBase& r) const {
    // Equal colour counts keep o.colors[i] in range below. The caller must pass an r whose vectors
    // are at least as long as this filter's, which a copy of this filter satisfies. On false, r
    // has not been touched.
    if (o.flags != flags || o.ColorCount() != ColorCount()) return false;
    for (size_t i = 0; i < colors.size(); ++i) r.colors[i] = ArgbDifference(colors[i], o.colors[i]);
    // The ratio arrays hold one entry per colour; a shorter one is only read
    // as far as both reach.
    const size_t ratioCount = std::min(ratios.size(), o.ratios.size());
    // Wraps modulo 256, so 10 - 20 is stored as 246. Ratios past ratioCount keep what r already
    // held, which is this filter's value when r began as its copy.
    for (size_t i = 0; i < ratioCount; ++i) r.ratios[i] = static_cast<uint8_t>(ratios[i] - o.ratios[i]);
    r.blurX = Sub(blurX, o.blurX);
    r.blurY = Sub(blurY, o.blurY);
    r.angle = Sub(angle, o.angle);
    r.distance = Sub(distance, o.distance);
    r.strength = Sub(strength, o.strength);
    return true;
}

std::unique_ptr<CFilter> CGradientGlowFilter::Clone() const { return std::make_unique<CGradientGlowFilter>(*this); }

std::unique_ptr<CFilter> CGradientGlowFilter::Difference(const CFilter& other) const {
    const auto* o = SameKind<CGradientGlowFilter>(*this, other);
    if (o == nullptr) return nullptr;
    auto r = std::make_unique<CGradientGlowFilter>(*this);
    if (!DifferenceInto(*o, *r)) return nullptr;
    return r;
}

std::unique_ptr<CFilter> CGradientBevelFilter::Clone() const { return std::make_unique<CGradientBevelFilter>(*this); }

std::unique_ptr<CFilter> CGradientBevelFilter::Difference(const CFilter& other) const {
    const auto* o = SameKind<CGradientBevelFilter>(*this, other);
    if (o == nullptr) return nullptr;
    auto r = std::make_unique<CGradientBevelFilter>(*this);
    if (!DifferenceInto(*o, *r)) return nullptr;
    return r;
}

std::unique_ptr<CFilter> CConvolutionFilter::Clone() const { return std::make_unique<CConvolutionFilter>(*this); }

std::unique_ptr<CFilter> CConvolutionFilter::Difference(const CFilter&) const { return nullptr; }

std::unique_ptr<CFilter> CColorMatrixFilter::Clone() const { return std::make_unique<CColorMatrixFilter>(*this); }

std::unique_ptr<CFilter> CColorMatrixFilter::Difference(const CFilter& other) const {
    const auto* o = SameKind<CColorMatrixFilter>(*this, other);
    if (o == nullptr) return nullptr;
    // Works on the four slider values rather than cell by cell, so the result is itself a matrix
    // made by Build, and two equal matrices lead to Build with four zeros.
    CColorMatrix mine, theirs;
    mine.SetFrom4x5(matrix);
    theirs.SetFrom4x5(o->matrix);
    float b1, c1, s1, h1, b2, c2, s2, h2;
    mine.Decompose(b1, c1, s1, h1);
    theirs.Decompose(b2, c2, s2, h2);
    CColorMatrix built;
    built.Build(b1 - b2, c1 - c2, s1 - s2, h1 - h2);
    // Begins from a default object, not a copy, because both id and all 20 matrix cells are
    // overwritten next.
    auto r = std::make_unique<CColorMatrixFilter>();
    r->id = id;
    std::copy(built.m.begin(), built.m.begin() + 20, r->matrix);
    return r;
}
