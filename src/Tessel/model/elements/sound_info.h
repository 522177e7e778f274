#pragma once
// The use of a sound at a key frame (or in a scene, the movie or a video):
// which sound, and the SWF SOUNDINFO settings it plays with.

#include <cstdint>
#include <memory>
#include <vector>

#include "Tessel/swf/sound/sound_envelope.h"

class CByteReader;
class CByteWriter;
class CElement;
class CSoundInfo;

// One envelope point: a sample position at 44.1 kHz and the two channel
// levels (0..32768 = 0..1), with the slopes prepared for playback.
struct CSoundEnvelopePoint {
    std::uint32_t position = 0;
    std::uint16_t leftLevel = 0;
    std::uint16_t rightLevel = 0;
    float leftSlope = 0.0f;
    float rightSlope = 0.0f;
};

// SWF SOUNDINFO settings. Record (format versions above 1.61): byte info
// flags, uint32 in point, uint32 out point, uint16 loop count, byte effect,
// byte point count, per point uint32 position, uint16 left, uint16 right.
// Versions up to 1.61 lack the effect byte.
class CSoundSettings {
public:
    static constexpr std::uint8_t kHasLoops = 0x04;
    enum Effect : std::uint8_t {
        kNone = 0, kLeftOnly = 1, kRightOnly = 2, kFadeLeftToRight = 3, kFadeRightToLeft = 4,
        kFadeIn = 5, kFadeOut = 6, kCustom = 255,
    };

    explicit CSoundSettings(CSoundInfo* owner = nullptr) : owner(owner) {}
    virtual ~CSoundSettings() = default;

    CByteWriter& Save(CByteWriter& writer) const;
    // Throws CByteReadError for a short record.
    void Load(CByteReader& reader);
    // Copies every field but the owner.
    void CopyFrom(const CSoundSettings& other);
    // Prepares the envelope for playback: the effect's points (the stored
    // ones for custom) over the owner's sound length at 44.1 kHz times its
    // loops (the loop count when loops are on, else 1), a closing point at
    // that length and the slopes between points. Without an owner or a sound
    // element the length is 0.
    void PrepareEnvelope() const;
    // The sample scaled by the prepared envelope at position (44.1 kHz
    // samples) on the asked channel; unchanged without prepared points or
    // before the first one.
    std::int16_t ApplyEnvelope(std::int16_t sample, std::uint32_t position, bool rightChannel) const;

    CSoundInfo* owner = nullptr;
    std::uint8_t infoFlags = 0;
    std::uint32_t inPoint = 0;
    std::uint32_t outPoint = 0;
    std::uint16_t loopCount = 0;
    std::uint8_t effect = kNone;
    // At most 255 points (the record counts them in a byte).
    std::vector<CSoundEnvelopePoint> envelopePoints;
    // What PrepareEnvelope built; playback state, not saved. Its point count
    // is at most 256 (the stored points and the closing one).
    mutable CSoundEnvelope prepared;
};

// Record: int32 use, the sound's reference when use is not 0, the settings,
// bool has loops, int32 loop count.
class CSoundInfo {
public:
    enum Use : std::int32_t { kNoSound = 0, kEventSound = 1, kStreamSound = 2 };

    // No sound, loops off, loop count 1.
    CSoundInfo();
    // An event sound of the element, loops on, loop count 1.
    explicit CSoundInfo(CElement* sound);
    virtual ~CSoundInfo() = default;
    CSoundInfo(const CSoundInfo&) = delete;
    CSoundInfo& operator=(const CSoundInfo&) = delete;

    CByteWriter& Save(CByteWriter& writer) const;
    // Resolves the sound in the serialization context's library; a sound
    // reference that names no sound element loads as no sound element.
    void Load(CByteReader& reader);
    // Same sound, a copy of the settings, loops and use.
    std::unique_ptr<CSoundInfo> Clone() const;

    std::int32_t useSound = kNoSound;
    // The sound element (kind 0x102); not owned.
    CElement* sound = nullptr;
    CSoundSettings settings{this};
    bool hasLoops = false;
    std::int32_t loopCount = 1;
};
