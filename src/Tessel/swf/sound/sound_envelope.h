#pragma once
// Volume envelopes of placed sounds. Positions count samples at 44.1 kHz;
// levels run from 0 to 32768 (= full volume).

#include <cstdint>
#include <span>
#include <vector>

// A stored envelope point.
struct SoundEnvelopeLevel {
    uint32_t position = 0;
    uint16_t leftLevel = 0;
    uint16_t rightLevel = 0;
};

// A point prepared for playback: its levels and their change per sample
// up to the next point.
struct PreparedEnvelopePoint {
    uint32_t position = 0;
    uint16_t leftLevel = 0;
    uint16_t rightLevel = 0;
    float leftSlope = 0.0f;
    float rightSlope = 0.0f;
};

// Envelope effect codes.
enum SoundEffect : uint8_t {
    kSoundEffectNone = 0,
    kSoundEffectLeft = 1,
    kSoundEffectRight = 2,
    kSoundEffectFadeLeftToRight = 3,
    kSoundEffectFadeRightToLeft = 4,
    kSoundEffectFadeIn = 5,
    kSoundEffectFadeOut = 6,
    kSoundEffectCustom = 255,
};

// The largest prepared table: 255 stored points and the closing point.
inline constexpr int kMaxPreparedEnvelopePoints = 256;

class CSoundEnvelope {
public:
    // Builds the table for an effect over a sound of length samples at
    // 44.1 kHz (loops included); custom uses the stored points (at most 255).
    static CSoundEnvelope Prepare(uint8_t effect, std::span<const SoundEnvelopeLevel> stored, uint32_t length);

    // The sample scaled by the level at position; unchanged without points or
    // before the first point.
    int16_t Apply(int16_t sample, uint32_t position, bool rightChannel) const;

    const std::vector<PreparedEnvelopePoint>& Points() const { return m_points; }

private:
    std::vector<PreparedEnvelopePoint> m_points;
};
