/*
 * Checks that a sound effect becomes a table of volume points and that the table scales samples as
 * expected. Prepare turns an effect code, or stored points for the custom effect, into points that
 * end with one at the sound's length, and Apply interpolates between them for one channel. A level
 * of 32768 is full volume, and the last argument of Apply selects the right channel. An empty
 * table stands for no effect.
 */
#include "Tessel/swf/sound/sound_envelope.h"

#include <gtest/gtest.h>

namespace {

struct Point {
    uint32_t position;
    uint16_t left, right;
};

void ExpectPoints(const CSoundEnvelope& envelope, std::initializer_list<Point> expected) {
    const auto& points = envelope.Points();
    // The assertion leaves this helper on a size mismatch, before the loop could index past the
    // shorter table.
    ASSERT_EQ(points.size(), expected.size());
    size_t i = 0;
    for (const Point& p : expected) {
        EXPECT_EQ(points[i].position, p.position) << i;
        EXPECT_EQ(points[i].leftLevel, p.left) << i;
        EXPECT_EQ(points[i].rightLevel, p.right) << i;
        ++i;
    }
}

}  // namespace

TEST(SoundEnvelope, FadeIn) {
    auto envelope = CSoundEnvelope::Prepare(kSoundEffectFadeIn, {}, 40000);
    // The rise takes a quarter of the length, 40000 / 4 = 10000. Halfway up, at 5000, the level is
    // 16384, so 1000 becomes 500.
    ExpectPoints(envelope, {{0, 0, 0}, {10000, 32768, 32768}, {40000, 32768, 32768}});
    EXPECT_EQ(envelope.Apply(1000, 5000, false), 500);
    EXPECT_EQ(envelope.Apply(1000, 20000, true), 1000);
    EXPECT_EQ(envelope.Apply(1000, 90000, true), 1000);  // the closing point holds its level
}

TEST(SoundEnvelope, Effects) {
    const uint32_t l = 1000;
    ExpectPoints(CSoundEnvelope::Prepare(kSoundEffectLeft, {}, l), {{0, 32768, 0}, {l, 32768, 0}});
    ExpectPoints(CSoundEnvelope::Prepare(kSoundEffectRight, {}, l), {{0, 0, 32768}, {l, 0, 32768}});
    // The closing point is added even where the effect already ends at the length, so the last
    // point appears twice with no distance between the two.
    ExpectPoints(CSoundEnvelope::Prepare(kSoundEffectFadeLeftToRight, {}, l),
                 {{0, 32768, 0}, {l, 0, 32768}, {l, 0, 32768}});
    ExpectPoints(CSoundEnvelope::Prepare(kSoundEffectFadeRightToLeft, {}, l),
                 {{0, 0, 32768}, {l, 32768, 0}, {l, 32768, 0}});
    ExpectPoints(CSoundEnvelope::Prepare(kSoundEffectFadeOut, {}, l), {{750, 32768, 32768}, {l, 0, 0}, {l, 0, 0}});
    ExpectPoints(CSoundEnvelope::Prepare(kSoundEffectNone, {}, l), {});
    // An unknown effect code gives an empty table, just as no effect does.
    ExpectPoints(CSoundEnvelope::Prepare(17, {}, l), {});

    auto left = CSoundEnvelope::Prepare(kSoundEffectLeft, {}, l);
    EXPECT_EQ(left.Apply(1234, 10, false), 1234);
    EXPECT_EQ(left.Apply(1234, 10, true), 0);
    auto fade = CSoundEnvelope::Prepare(kSoundEffectFadeLeftToRight, {}, l);
    EXPECT_EQ(fade.Apply(-2000, 500, false), -1000);
    EXPECT_EQ(fade.Apply(-2000, 500, true), -1000);
}

TEST(SoundEnvelope, CustomPoints) {
    const SoundEnvelopeLevel stored[] = {{100, 0, 32768}, {300, 32768, 0}};
    auto envelope = CSoundEnvelope::Prepare(kSoundEffectCustom, stored, 1000);
    ExpectPoints(envelope, {{100, 0, 32768}, {300, 32768, 0}, {1000, 32768, 0}});
    EXPECT_EQ(envelope.Apply(800, 50, false), 800);  // before the first point: unchanged
    // Position 200 is halfway from 100 to 300, so both channels stand at 16384 and 800 becomes
    // 400.
    EXPECT_EQ(envelope.Apply(800, 200, false), 400);
    EXPECT_EQ(envelope.Apply(800, 200, true), 400);
    EXPECT_EQ(envelope.Apply(800, 300, true), 0);
    EXPECT_FLOAT_EQ(envelope.Points()[0].leftSlope, 32768.0f / 200);

    // Levels above full volume are clamped instead of wrapping.
    const SoundEnvelopeLevel loud[] = {{0, 65535, 65535}};
    // The product, 30000 * 65535 / 32768, is about 59999 and is limited to the 16-bit maximum.
    EXPECT_EQ(CSoundEnvelope::Prepare(kSoundEffectCustom, loud, 10).Apply(30000, 5, false), 32767);

    // A table never grows past 256 points.
    std::vector<SoundEnvelopeLevel> many(400, SoundEnvelopeLevel{0, 1, 1});
    EXPECT_EQ(CSoundEnvelope::Prepare(kSoundEffectCustom, many, 10).Points().size(), 256u);
    // Points out of order get no slope.
    const SoundEnvelopeLevel backwards[] = {{500, 0, 0}, {100, 32768, 32768}};
    auto odd = CSoundEnvelope::Prepare(kSoundEffectCustom, backwards, 1000);
    // The second point lies before the first, so there is no forward distance to divide the level
    // change by.
    EXPECT_EQ(odd.Points()[0].leftSlope, 0.0f);
    EXPECT_EQ(odd.Apply(1000, 200, false), 1000);
}
