/*
 * Reads a filter list record by record: each id byte picks a branch of ReadFilter, which builds
 * the filter object, and ReadSwfFilterList appends it only after checking where the cursor
 * stopped. The helpers all advance the same bit reader, so the order of the reads is the record
 * layout. Failures travel through the reader's sticky overrun flag, because a null filter alone
 * also stands for an unknown id.
 */
#include "Tessel/swf/bits/swf_filters.h"

#include <algorithm>
#include <cstring>

namespace {

float FloatFromBits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::int32_t ReadFixed(CSwfBitReader& in) { return static_cast<std::int32_t>(in.ReadU32()); }

// The fields that the shadow, glow, bevel and gradient filters end with:
// blur, (angle and distance), strength and the flag byte.
template <class Filter>
void ReadShadowTail(CSwfBitReader& in, Filter& f) {
    f.blurX = ReadFixed(in);
    f.blurY = ReadFixed(in);
    // Angle and distance are read only for filter types that have an angle field, so the type
    // settles at compile time whether these eight bytes belong to the record.
    if constexpr (requires { f.angle; }) {
        f.angle = ReadFixed(in);
        f.distance = ReadFixed(in);
    }
    f.strength = in.ReadU16();
    f.flags = in.ReadU8();
}

// The bytes left before both the end and the reader's limit.
std::int64_t BytesLeft(const CSwfBitReader& in, std::int64_t end) {
    // The cursor may already be past end, which makes the difference negative; it then counts as 0
    // bytes left.
    return std::max<std::int64_t>(0, std::min<std::int64_t>(static_cast<std::int64_t>(in.Remaining()), end - in.Tell()));
}

// One filter record after its id; null for an unknown id. A count that
// promises more than the bytes left marks an overrun.
std::unique_ptr<CFilter> ReadFilter(CSwfBitReader& in, std::uint8_t id, std::int64_t end) {
    switch (id) {
        case kDropShadowFilterId: {
            auto f = std::make_unique<CDropShadowFilter>();
            f->color = in.ReadU32();
            ReadShadowTail(in, *f);
            return f;
        }
        case kBlurFilterId: {
            auto f = std::make_unique<CBlurFilter>();
            f->blurX = ReadFixed(in);
            f->blurY = ReadFixed(in);
            f->passes = static_cast<std::uint8_t>(in.ReadU8() >> 3);  // UB[5] passes, UB[3] reserved
            return f;
        }
        case kGlowFilterId: {
            auto f = std::make_unique<CGlowFilter>();
            f->color = in.ReadU32();
            ReadShadowTail(in, *f);
            return f;
        }
        case kBevelFilterId: {
            auto f = std::make_unique<CBevelFilter>();
            f->shadowColor = in.ReadU32();
            f->highlightColor = in.ReadU32();
            ReadShadowTail(in, *f);
            return f;
        }
        case kGradientGlowFilterId:
        case kGradientBevelFilterId: {
            std::unique_ptr<CGradientFilterBase> f;
            if (id == kGradientGlowFilterId)
                f = std::make_unique<CGradientGlowFilter>();
            else
                f = std::make_unique<CGradientBevelFilter>();
            const unsigned colours = in.ReadU8();
            // Each colour takes four bytes and its ratio one, so 3 colours need 15 bytes and fail
            // with 14 left. Testing first keeps a false count from filling the vectors with zeros.
            if (std::int64_t{colours} * 5 > BytesLeft(in, end)) {
                in.SetOverrun();
                return nullptr;
            }
            for (unsigned c = 0; c < colours; ++c) f->colors.push_back(in.ReadU32());
            for (unsigned c = 0; c < colours; ++c) f->ratios.push_back(in.ReadU8());
            ReadShadowTail(in, *f);
            return f;
        }
        case kConvolutionFilterId: {
            auto f = std::make_unique<CConvolutionFilter>();
            f->matrixWidth = in.ReadU8();
            f->matrixHeight = in.ReadU8();
            f->divisor = FloatFromBits(in.ReadU32());
            f->bias = FloatFromBits(in.ReadU32());
            const std::int64_t values = std::int64_t{f->matrixWidth} * f->matrixHeight;
            // A 3 by 3 matrix needs 9 floats, 36 bytes. The product is taken in 64 bits and tested
            // before any value is stored.
            if (values * 4 > BytesLeft(in, end)) {
                in.SetOverrun();
                return nullptr;
            }
            for (std::int64_t v = 0; v < values; ++v) f->values.push_back(FloatFromBits(in.ReadU32()));
            f->defaultColor = in.ReadU32();
            f->flags = in.ReadU8();
            return f;
        }
        case kColorMatrixFilterId: {
            auto f = std::make_unique<CColorMatrixFilter>();
            for (float& v : f->matrix) v = FloatFromBits(in.ReadU32());
            return f;
        }
        default:
            return nullptr;
    }
}

}  // namespace

bool ReadSwfFilterList(CSwfBitReader& in, std::int64_t end, std::vector<std::unique_ptr<CFilter>>& out) {
    const unsigned count = in.ReadU8();
    // The overrun flag is sticky, so one set before this call makes the list fail as well.
    if (in.Overrun() || in.Tell() > end) return false;
    for (unsigned i = 0; i < count; ++i) {
        if (in.Tell() >= end) return false;
        const std::uint8_t id = in.ReadU8();
        std::unique_ptr<CFilter> filter = ReadFilter(in, id, end);
        // The reader's limit may lie beyond end, so the cursor is tested too; a filter that
        // crossed end is dropped here, before it reaches out.
        if (in.Overrun() || in.Tell() > end) return false;
        if (filter) out.push_back(std::move(filter));
    }
    return true;
}
