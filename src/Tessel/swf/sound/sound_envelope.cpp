/*
 * Builds volume envelopes and applies them to single samples. Prepare turns an effect code or
 * stored points into a table of levels with slopes, and Apply finds the point that governs a
 * position and follows its slope from there. An effect that yields no points leaves an empty
 * table, which passes samples through unchanged.
 */
#include "Tessel/swf/sound/sound_envelope.h"

#include <algorithm>

CSoundEnvelope CSoundEnvelope::Prepare(uint8_t effect, std::span<const SoundEnvelopeLevel> stored, uint32_t length) {
    CSoundEnvelope envelope;
    auto& points = envelope.m_points;
    auto add = [&points](uint32_t position, uint16_t left, uint16_t right) {
        PreparedEnvelopePoint point;
        point.position = position;
        point.leftLevel = left;
        point.rightLevel = right;
        points.push_back(point);
    };
    const uint32_t l = length;
    switch (effect) {
    case kSoundEffectLeft: add(0, 32768, 0); break;
    case kSoundEffectRight: add(0, 0, 32768); break;
    case kSoundEffectFadeLeftToRight:
        add(0, 32768, 0);
        add(l, 0, 32768);
        break;
    case kSoundEffectFadeRightToLeft:
        add(0, 0, 32768);
        add(l, 32768, 0);
        break;
    case kSoundEffectFadeIn:
        add(0, 0, 0);
        add(l / 4, 32768, 32768);
        break;
    case kSoundEffectFadeOut:
        // Apply leaves positions before this first point unchanged, which amounts to full volume.
        add(l - l / 4, 32768, 32768);
        add(l, 0, 0);
        break;
    case kSoundEffectCustom:
        for (size_t i = 0; i < stored.size() && i + 1 < size_t(kMaxPreparedEnvelopePoints); ++i)
            add(stored[i].position, stored[i].leftLevel, stored[i].rightLevel);
        break;
    default: break;
    }
    if (points.empty()) return envelope;
    // The closing point repeats the last level, so the level holds to the end. With length 40000 a
    // fade in has points at 0, 10000 and 40000 with slopes 3.2768, 0 and 0.
    add(l, points.back().leftLevel, points.back().rightLevel);
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        PreparedEnvelopePoint& point = points[i];
        const PreparedEnvelopePoint& next = points[i + 1];
        // Points out of order or at the same position keep slope 0; the unsigned difference would
        // wrap or be zero.
        if (next.position > point.position) {
            float span = float(next.position - point.position);
            point.leftSlope = (float(next.leftLevel) - float(point.leftLevel)) / span;
            point.rightSlope = (float(next.rightLevel) - float(point.rightLevel)) / span;
        }
    }
    return envelope;
}

int16_t CSoundEnvelope::Apply(int16_t sample, uint32_t position, bool rightChannel) const {
    if (m_points.empty() || position < m_points.front().position) return sample;
    // The last point in table order at or before the position; custom points
    // need not be sorted.
    const PreparedEnvelopePoint* point = nullptr;
    for (auto it = m_points.rbegin(); it != m_points.rend(); ++it) {
        if (it->position <= position) {
            point = &*it;
            break;
        }
    }
    if (!point) return sample;
    float level = rightChannel ? point->rightLevel : point->leftLevel;
    float slope = rightChannel ? point->rightSlope : point->leftSlope;
    // Single precision, as the levels were always computed: a fade of 3.2768
    // per sample reaches exactly half volume after 5000 samples.
    float current = level + float(position - point->position) * slope;
    double scaled = double(sample) * double(current) / 32768.0;
    // Stored levels can go up to 65535, almost twice full volume, so the product may leave 16
    // bits.
    return int16_t(std::clamp(scaled, -32768.0, 32767.0));
}
