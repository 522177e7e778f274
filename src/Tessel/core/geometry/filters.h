#pragma once
// The SWF filters a placement can carry, as small polymorphic values with a
// deep copy and a field-by-field difference (used to step a filter from one
// key frame's value to the next).
//
// Fields hold the values exactly as the SWF filter record stores them: blur,
// angle and distance are 16.16 fixed point, strength is 8.8 fixed point, and
// a colour is the record's four bytes red, green, blue, alpha taken as one
// little-endian 32-bit value.

#include <cstdint>
#include <memory>
#include <vector>

// The SWF filter id of each kind.
enum FilterId : uint8_t {
    kDropShadowFilterId = 0,
    kBlurFilterId = 1,
    kGlowFilterId = 2,
    kBevelFilterId = 3,
    kGradientGlowFilterId = 4,
    kConvolutionFilterId = 5,
    kColorMatrixFilterId = 6,
    kGradientBevelFilterId = 7,
};

// Each byte of a and b subtracted modulo 256, in its own byte position.
uint32_t ArgbDifference(uint32_t a, uint32_t b);

class CFilter {
public:
    explicit CFilter(uint8_t id = 0) : id(id) {}
    virtual ~CFilter() = default;
    // A new object of the same class with every field copied.
    virtual std::unique_ptr<CFilter> Clone() const;
    // this minus other, field by field, as a new value of the same class; null
    // when other is of another class or a field that must be equal differs
    // (the two values cannot be interpolated then). Fields that must be equal
    // are copied from this filter.
    virtual std::unique_ptr<CFilter> Difference(const CFilter& other) const;

    uint8_t id;

protected:
    CFilter(const CFilter&) = default;
    CFilter& operator=(const CFilter&) = default;
};

class CDropShadowFilter : public CFilter {
public:
    CDropShadowFilter() : CFilter(kDropShadowFilterId) {}
    std::unique_ptr<CFilter> Clone() const override;
    std::unique_ptr<CFilter> Difference(const CFilter& other) const override;

    uint32_t color = 0;
    int32_t blurX = 0;
    int32_t blurY = 0;
    int32_t angle = 0;
    int32_t distance = 0;
    uint16_t strength = 0;
    uint16_t flags = 0;
};

class CBlurFilter : public CFilter {
public:
    CBlurFilter() : CFilter(kBlurFilterId) {}
    std::unique_ptr<CFilter> Clone() const override;
    std::unique_ptr<CFilter> Difference(const CFilter& other) const override;

    int32_t blurX = 0;
    int32_t blurY = 0;
    uint8_t passes = 0;
};

class CGlowFilter : public CFilter {
public:
    CGlowFilter() : CFilter(kGlowFilterId) {}
    std::unique_ptr<CFilter> Clone() const override;
    std::unique_ptr<CFilter> Difference(const CFilter& other) const override;

    uint32_t color = 0;
    int32_t blurX = 0;
    int32_t blurY = 0;
    uint16_t strength = 0;
    uint16_t flags = 0;
};

class CBevelFilter : public CFilter {
public:
    CBevelFilter() : CFilter(kBevelFilterId) {}
    std::unique_ptr<CFilter> Clone() const override;
    std::unique_ptr<CFilter> Difference(const CFilter& other) const override;

    uint32_t shadowColor = 0;
    uint32_t highlightColor = 0;
    int32_t blurX = 0;
    int32_t blurY = 0;
    int32_t angle = 0;
    int32_t distance = 0;
    uint16_t strength = 0;
    uint16_t flags = 0;
};

// Shared by the gradient glow and gradient bevel: colors and ratios have one
// entry per gradient stop (the colour count).
class CGradientFilterBase : public CFilter {
public:
    int32_t ColorCount() const { return static_cast<int32_t>(colors.size()); }

    std::vector<uint32_t> colors;
    std::vector<uint8_t> ratios;
    int32_t blurX = 0;
    int32_t blurY = 0;
    int32_t angle = 0;
    int32_t distance = 0;
    uint16_t strength = 0;
    uint16_t flags = 0;

protected:
    explicit CGradientFilterBase(uint8_t id) : CFilter(id) {}
    // Fills result with this minus other; false when they cannot be subtracted.
    bool DifferenceInto(const CGradientFilterBase& other, CGradientFilterBase& result) const;
};

class CGradientGlowFilter : public CGradientFilterBase {
public:
    CGradientGlowFilter() : CGradientFilterBase(kGradientGlowFilterId) {}
    std::unique_ptr<CFilter> Clone() const override;
    std::unique_ptr<CFilter> Difference(const CFilter& other) const override;
};

class CGradientBevelFilter : public CGradientFilterBase {
public:
    CGradientBevelFilter() : CGradientFilterBase(kGradientBevelFilterId) {}
    std::unique_ptr<CFilter> Clone() const override;
    std::unique_ptr<CFilter> Difference(const CFilter& other) const override;
};

// Never interpolated: Difference is always null.
class CConvolutionFilter : public CFilter {
public:
    CConvolutionFilter() : CFilter(kConvolutionFilterId) {}
    std::unique_ptr<CFilter> Clone() const override;
    std::unique_ptr<CFilter> Difference(const CFilter& other) const override;

    uint8_t matrixWidth = 0;
    uint8_t matrixHeight = 0;
    std::vector<float> values;  // matrixWidth x matrixHeight, row by row
    float divisor = 0.0f;
    float bias = 0.0f;
    uint32_t defaultColor = 0;
    uint8_t flags = 0;
};

// Its difference goes through the slider values: both matrices are turned
// back into brightness, contrast, saturation and hue, those are subtracted,
// and a matrix is built from the differences.
class CColorMatrixFilter : public CFilter {
public:
    CColorMatrixFilter() : CFilter(kColorMatrixFilterId) {}
    std::unique_ptr<CFilter> Clone() const override;
    std::unique_ptr<CFilter> Difference(const CFilter& other) const override;

    // Rows red, green, blue, alpha; columns red, green, blue, alpha
    // multipliers and the offset.
    float matrix[20] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
};
