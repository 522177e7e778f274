/*
 * Chains colour transforms and moves them to and from a byte record. Concat passes each channel's
 * pair of transforms through ConcatChannel, which folds them into one multiplier and one offset.
 * Load builds a complete transform before it touches the object.
 */
#include "Tessel/core/values/cxform.h"

#include "Tessel/core/values/byte_stream.h"

#include <cmath>

namespace {

struct Channel {
    float mul;
    std::int32_t add;
};

// (c*m1 + a1)*m2 + a2 gives multiplier m1*m2 and offset a1*m2 + a2. With 0.5 and 100 followed by 2
// and 100, the offset 300 is clamped to 255. The clamp precedes the cast, so an infinite offset
// converts too.
Channel ConcatChannel(float thisMul, std::int32_t thisAdd, float otherMul, std::int32_t otherAdd) {
    double v = double(thisAdd) * otherMul + otherAdd;
    if (std::isnan(v)) v = 0;  // a NaN multiplier: no defined offset, keep none
    if (v < -255) v = -255;
    if (v > 255) v = 255;
    return {thisMul * otherMul, static_cast<std::int32_t>(v)};
}

}  // namespace

CByteWriter& CCxform::Save(CByteWriter& writer) const {
    return writer.WriteInt(redMul).WriteInt(greenMul).WriteInt(blueMul).WriteInt(alphaMul)
        .WriteInt(redAdd).WriteInt(greenAdd).WriteInt(blueAdd).WriteInt(alphaAdd);
}

void CCxform::Load(CByteReader& reader) {
    // Filled as a local, so a read that throws never reaches the assignment.
    CCxform c;
    reader.ReadFloat(c.redMul).ReadFloat(c.greenMul).ReadFloat(c.blueMul).ReadFloat(c.alphaMul)
        .ReadInt(c.redAdd).ReadInt(c.greenAdd).ReadInt(c.blueAdd).ReadInt(c.alphaAdd);
    *this = c;
}

void CCxform::Concat(CCxform& output, const CCxform& other) const {
    // All four results exist before output is written, since output may be one of the inputs.
    const Channel a = ConcatChannel(alphaMul, alphaAdd, other.alphaMul, other.alphaAdd);
    const Channel r = ConcatChannel(redMul, redAdd, other.redMul, other.redAdd);
    const Channel g = ConcatChannel(greenMul, greenAdd, other.greenMul, other.greenAdd);
    const Channel b = ConcatChannel(blueMul, blueAdd, other.blueMul, other.blueAdd);
    output.alphaMul = a.mul;
    output.alphaAdd = a.add;
    output.redMul = r.mul;
    output.redAdd = r.add;
    output.greenMul = g.mul;
    output.greenAdd = g.add;
    output.blueMul = b.mul;
    output.blueAdd = b.add;
}
