/*
 * The cases here run ReadSwfFilterList over hand-built filter lists and compare what it returns,
 * which filters it keeps and where it stops. Each case pairs the record bytes with the expected
 * filters flattened into plain integer lists, so one parameterised test can compare filters of
 * different classes with a single equality. Damaged lists must fail but still hand over the
 * filters completed before the damage. Lists read to their end must leave the reader exactly at
 * the tag end.
 */
#include "Tessel/swf/bits/swf_filters.h"

#include <cstring>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian bytes of the values, each given with its size.
struct Put {
    Bytes bytes;
    // Keeps only the low byte, which lets U16 and U32 pass shifted values without masking them.
    Put& U8(std::uint32_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Put& U16(std::uint32_t v) { return U8(v).U8(v >> 8); }
    Put& U32(std::uint32_t v) { return U16(v).U16(v >> 16); }
    // Copies the float's bit pattern, so the record holds its IEEE 754 form, low byte first.
    Put& F32(float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, sizeof v);
        return U32(v);
    }
    Put& Rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) { return U8(r).U8(g).U8(b).U8(a); }
};

// A filter as its id and its fields in record order, colours as the model
// holds them, floats times 1000.
std::vector<std::int64_t> Fields(const CFilter& filter) {
    // The elements are 64-bit so that an opaque colour such as 0xFF000000 compares as a positive
    // number with the literals in the cases. A class that no branch below matches yields just its
    // id.
    std::vector<std::int64_t> v{filter.id};
    if (auto* f = dynamic_cast<const CDropShadowFilter*>(&filter))
        v.insert(v.end(), {f->color, f->blurX, f->blurY, f->angle, f->distance, f->strength, f->flags});
    else if (auto* f = dynamic_cast<const CBlurFilter*>(&filter))
        v.insert(v.end(), {f->blurX, f->blurY, f->passes});
    else if (auto* f = dynamic_cast<const CGlowFilter*>(&filter))
        v.insert(v.end(), {f->color, f->blurX, f->blurY, f->strength, f->flags});
    else if (auto* f = dynamic_cast<const CBevelFilter*>(&filter))
        v.insert(v.end(), {f->shadowColor, f->highlightColor, f->blurX, f->blurY, f->angle, f->distance, f->strength,
                           f->flags});
    else if (auto* f = dynamic_cast<const CGradientFilterBase*>(&filter)) {
        v.push_back(f->ColorCount());
        // Each colour is listed next to its ratio here, although the record stores all the colours
        // first and then all the ratios.
        for (std::size_t i = 0; i < f->colors.size(); ++i) v.insert(v.end(), {f->colors[i], f->ratios[i]});
        v.insert(v.end(), {f->blurX, f->blurY, f->angle, f->distance, f->strength, f->flags});
    } else if (auto* f = dynamic_cast<const CConvolutionFilter*>(&filter)) {
        // The cast truncates, so cases should use floats that are exact in binary, such as 0.5,
        // which gives 500.
        v.insert(v.end(), {f->matrixWidth, f->matrixHeight, std::int64_t(f->divisor * 1000), std::int64_t(f->bias * 1000)});
        for (float x : f->values) v.push_back(std::int64_t(x * 1000));
        v.insert(v.end(), {f->defaultColor, f->flags});
    } else if (auto* f = dynamic_cast<const CColorMatrixFilter*>(&filter)) {
        for (float x : f->matrix) v.push_back(std::int64_t(x * 1000));
    }
    return v;
}

// One list and its expected outcome. When whole is false, want still names the filters completed
// before the failure.
struct FilterCase {
    const char* name;
    Bytes bytes;
    bool whole;                                    // the list was read to its end
    std::vector<std::vector<std::int64_t>> want;  // the filters read, as Fields gives them
    std::int64_t end = -1;                         // the tag end; -1: the end of the bytes
};

// Named by its name in test listings.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

// Ten bytes: the id, two 16.16 blur sizes (4.0 and 2.5) and a byte with the pass count in its
// upper five bits. It has no list count, so each case puts its own in front.
const Put kBlur = Put().U8(1).U32(0x40000).U32(0x28000).U8(3 << 3);
const std::vector<std::int64_t> kBlurFields{kBlurFilterId, 0x40000, 0x28000, 3};

std::vector<FilterCase> Cases() {
    std::vector<FilterCase> cases;
    // Damaged lists first: nothing cut short is kept.
    cases.push_back({"NoCountByte", {}, false, {}});
    cases.push_back({"CountWithoutFilters", Put().U8(1).bytes, false, {}});
    {
        Put p = Put().U8(2);
        p.bytes.insert(p.bytes.end(), kBlur.bytes.begin(), kBlur.bytes.end());
        // A full glow record takes 16 bytes with its id; this one stops after 9. The blur before
        // it must survive.
        p.U8(2).Rgba(1, 2, 3, 4).U32(0);  // a glow cut inside its blur
        cases.push_back({"SecondFilterCutShort", p.bytes, false, {kBlurFields}});
    }
    // 200 colours with their ratios would need 1000 bytes, but four are left.
    cases.push_back({"GradientPromisingMoreColoursThanBytes", Put().U8(1).U8(4).U8(200).U32(0).bytes, false, {}});
    // 255 x 255 values would take 260100 bytes, so the size has to be checked against what remains
    // rather than trusted.
    cases.push_back({"ConvolutionPromisingMoreValuesThanBytes",
                     Put().U8(1).U8(5).U8(255).U8(255).F32(1).F32(0).U32(0).bytes, false, {}});
    {
        // The record is whole in the buffer but runs past the tag end.
        Put p = Put().U8(1);
        p.bytes.insert(p.bytes.end(), kBlur.bytes.begin(), kBlur.bytes.end());
        // The list is 11 bytes long and the tag is said to end at 6, so the limit that counts is
        // the tag end and not the buffer size.
        cases.push_back({"FilterPastTheTagEnd", p.bytes, false, {}, 6});
    }
    // An unknown id is one filter of one byte; the next byte is the next id.
    {
        // The count of 2 covers the unknown id 9 and the blur. Skipping more or less than one byte
        // would lose the blur's id.
        Put p = Put().U8(2).U8(9);
        p.bytes.insert(p.bytes.end(), kBlur.bytes.begin(), kBlur.bytes.end());
        cases.push_back({"UnknownIdSkipsOneByte", p.bytes, true, {kBlurFields}});
    }
    cases.push_back({"UnknownIdsOnly", Put().U8(2).U8(8).U8(200).bytes, true, {}});
    // Every kind, whole.
    {
        Put p = Put().U8(1);
        p.bytes.insert(p.bytes.end(), kBlur.bytes.begin(), kBlur.bytes.end());
        cases.push_back({"BlurPassesAreTheTopFiveBits", p.bytes, true, {kBlurFields}});
        // 0xFF >> 3 gives 31 passes; the three low bits are set but must not show up.
        cases.push_back({"BlurReservedBitsIgnored", Put().U8(1).U8(1).U32(0x10000).U32(0x10000).U8(0xFF).bytes, true,
                         {{kBlurFilterId, 0x10000, 0x10000, 31}}});
    }
    // Filter colours keep the byte order of the record read as a little-endian number: 11 22 33 80
    // becomes 0x80332211, with red in the lowest byte. The flags byte is kept raw.
    cases.push_back({"DropShadowColourIsTheLittleEndianRgba",
                     Put().U8(1).U8(0).Rgba(0x11, 0x22, 0x33, 0x80).U32(0x50000).U32(0x60000).U32(0xC90F).U32(0x40000)
                         .U16(0x100).U8(0xA1).bytes,
                     true,
                     {{kDropShadowFilterId, 0x80332211, 0x50000, 0x60000, 0xC90F, 0x40000, 0x100, 0xA1}}});
    cases.push_back({"Glow",
                     Put().U8(1).U8(2).Rgba(0xFF, 0, 0, 0xFF).U32(0x10000).U32(0x20000).U16(0x180).U8(0x81).bytes,
                     true,
                     {{kGlowFilterId, 0xFF0000FF, 0x10000, 0x20000, 0x180, 0x81}}});
    // The shadow colour precedes the highlight colour in the record. Black and white make a swap
    // visible.
    cases.push_back({"Bevel",
                     Put().U8(1).U8(3).Rgba(0, 0, 0, 0xFF).Rgba(0xFF, 0xFF, 0xFF, 0xFF).U32(0x50000).U32(0x50000)
                         .U32(0xC90F).U32(0x40000).U16(0x100).U8(0x91).bytes,
                     true,
                     {{kBevelFilterId, 0xFF000000, 0xFFFFFFFF, 0x50000, 0x50000, 0xC90F, 0x40000, 0x100, 0x91}}});
    cases.push_back({"GradientBevel",
                     Put().U8(1).U8(7).U8(2).Rgba(1, 2, 3, 4).Rgba(5, 6, 7, 8).U8(0).U8(255).U32(0x40000).U32(0x40000)
                         .U32(0).U32(0x20000).U16(0x200).U8(0x11).bytes,
                     true,
                     {{kGradientBevelFilterId, 2, 0x04030201, 0, 0x08070605, 255, 0x40000, 0x40000, 0, 0x20000, 0x200,
                       0x11}}});
    // The 2 x 1 size determines that two values follow the divisor and bias; a wrong product would
    // shift the default colour and flags.
    cases.push_back({"Convolution",
                     Put().U8(1).U8(5).U8(2).U8(1).F32(2).F32(0.5f).F32(1).F32(-1).Rgba(9, 8, 7, 6).U8(3).bytes, true,
                     {{kConvolutionFilterId, 2, 1, 2000, 500, 1000, -1000, 0x06070809, 3}}});
    {
        Put p = Put().U8(1).U8(6);
        std::vector<std::int64_t> want{kColorMatrixFilterId};
        for (int i = 0; i < 20; ++i) {
            // Multiples of 0.25 are exact in a float, so Fields gives exactly i * 250.
            p.F32(i * 0.25f);
            want.push_back(i * 250);
        }
        cases.push_back({"ColorMatrix", p.bytes, true, {want}});
    }
    return cases;
}

class SwfFilterListTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(SwfFilterListTest, ReadsTheRecordsAsTheFormatLaysThemOut) {
    const FilterCase& c = GetParam();
    CSwfBitReader in(c.bytes.data(), c.bytes.size());
    // The tag end is an offset from the start of the buffer, like the reader's Tell().
    const std::int64_t end = c.end < 0 ? static_cast<std::int64_t>(c.bytes.size()) : c.end;
    std::vector<std::unique_ptr<CFilter>> filters;
    EXPECT_EQ(ReadSwfFilterList(in, end, filters), c.whole);
    std::vector<std::vector<std::int64_t>> got;
    for (const auto& f : filters) got.push_back(Fields(*f));
    EXPECT_EQ(got, c.want);
    // The position is checked just for whole lists; after a failure it isn't part of what this
    // test requires.
    if (c.whole) {
        EXPECT_EQ(in.Tell(), end) << "a whole list ends at the end of its bytes";
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique,
// which the name of a new case must respect.
INSTANTIATE_TEST_SUITE_P(Lists, SwfFilterListTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
