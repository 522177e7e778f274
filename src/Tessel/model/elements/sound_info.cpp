/*
 * Stores a sound's use and its playback settings, and turns those settings into the envelope that
 * scales samples. Save and Load go through the fields in one fixed order, so the two must change
 * together. Loop data stands both in the use and in its settings, and loading brings the settings
 * into line with the use. PrepareEnvelope reaches the sound's length through the owner; run it
 * again after a change of points, effect, loops or sound, since ApplyEnvelope sees only the
 * prepared result.
 */
#include "Tessel/model/elements/sound_info.h"

#include <algorithm>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/element_ref.h"
#include "Tessel/model/elements/load_checks.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/sound_element.h"

namespace {
// Bytes of one saved point: 4 for the position and 2 for each level; the slopes are not stored.
constexpr std::size_t kPointRecord = 4 + 2 + 2;
}

CByteWriter& CSoundSettings::Save(CByteWriter& writer) const {
    writer.WriteByte(infoFlags);
    writer.WriteUInt32(inPoint);
    writer.WriteUInt32(outPoint);
    writer.WriteInt16(static_cast<std::int16_t>(loopCount));
    writer.WriteByte(effect);
    // The count must fit its byte: of 300 points the first 255 are written, where a bare cast
    // would announce 44.
    const std::size_t count = envelopePoints.size() > 255 ? 255 : envelopePoints.size();
    writer.WriteByte(static_cast<std::uint8_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const CSoundEnvelopePoint& point = envelopePoints[i];
        writer.WriteUInt32(point.position);
        writer.WriteInt16(static_cast<std::int16_t>(point.leftLevel));
        writer.WriteInt16(static_cast<std::int16_t>(point.rightLevel));
    }
    return writer;
}

void CSoundSettings::Load(CByteReader& reader) {
    const bool withEffect = CSerializeContext::Instance()->CompareVersion(1, 61) > 0;
    reader.ReadByte(infoFlags);
    reader.ReadUInt32(inPoint);
    reader.ReadUInt32(outPoint);
    std::int16_t value = 0;
    reader.ReadInt16(value);
    // The cast restores the unsigned value: 40000 is written as -25536 and becomes 40000 again
    // here.
    loopCount = static_cast<std::uint16_t>(value);
    if (withEffect) reader.ReadByte(effect);
    std::uint8_t count = 0;
    reader.ReadByte(count);
    CheckCount(reader, count, kPointRecord, "envelope points");
    envelopePoints.assign(count, CSoundEnvelopePoint{});
    for (CSoundEnvelopePoint& point : envelopePoints) {
        reader.ReadUInt32(point.position);
        reader.ReadInt16(value);
        point.leftLevel = static_cast<std::uint16_t>(value);
        reader.ReadInt16(value);
        point.rightLevel = static_cast<std::uint16_t>(value);
    }
    // Without an effect byte, stored points can only take effect as a custom envelope.
    if (!withEffect && count > 0) effect = kCustom;
}

// The owner stays as it is, so that PrepareEnvelope on the copy asks the copy's own use for sound
// and loops.
void CSoundSettings::CopyFrom(const CSoundSettings& other) {
    infoFlags = other.infoFlags;
    inPoint = other.inPoint;
    outPoint = other.outPoint;
    loopCount = other.loopCount;
    effect = other.effect;
    envelopePoints = other.envelopePoints;
    prepared = other.prepared;
}

void CSoundSettings::PrepareEnvelope() const {
    const CSoundElement* sound = owner ? GetSoundElement(*owner) : nullptr;
    // A negative loop count is taken as 0, which makes the length 0. With 2 loops of 44100 samples
    // the length is 88200.
    const std::uint32_t loops = owner && owner->hasLoops ? std::uint32_t(std::max(owner->loopCount, 0)) : 1u;
    const std::uint32_t length = sound ? loops * sound->GetSampleCount44k() : 0;
    std::vector<SoundEnvelopeLevel> stored;
    stored.reserve(envelopePoints.size());
    for (const CSoundEnvelopePoint& point : envelopePoints)
        stored.push_back({point.position, point.leftLevel, point.rightLevel});
    prepared = CSoundEnvelope::Prepare(effect, stored, length);
}

std::int16_t CSoundSettings::ApplyEnvelope(std::int16_t sample, std::uint32_t position, bool rightChannel) const {
    return prepared.Apply(sample, position, rightChannel);
}

CSoundInfo::CSoundInfo() = default;

CSoundInfo::CSoundInfo(CElement* sound) : useSound(kEventSound), sound(sound), hasLoops(true) {}

CByteWriter& CSoundInfo::Save(CByteWriter& writer) const {
    writer.WriteInt(useSound);
    if (useSound != kNoSound) WriteElementRef(writer, sound);
    settings.Save(writer);
    writer.WriteBool(hasLoops);
    writer.WriteInt(loopCount);
    return writer;
}

void CSoundInfo::Load(CByteReader& reader) {
    reader.ReadInt(useSound);
    // Cleared first, so that a record without a usable sound leaves no pointer from an earlier
    // state.
    sound = nullptr;
    if (useSound != kNoSound) {
        CElement* element = ReadElementRef(reader);
        // Only a sound element may stand here; anything else would be taken
        // for one by the sound encoding.
        if (element && element->IsKindOf(ElementType::kSound)) sound = element;
    }
    settings.Load(reader);
    reader.ReadBool(hasLoops);
    reader.ReadInt(loopCount);
    // The use's own loop fields, read last, override the settings' flag; the settings' count is
    // replaced only when loops are on.
    if (hasLoops) {
        settings.loopCount = static_cast<std::uint16_t>(loopCount);
        settings.infoFlags |= CSoundSettings::kHasLoops;
    } else {
        settings.infoFlags &= static_cast<std::uint8_t>(~CSoundSettings::kHasLoops);
    }
}

std::unique_ptr<CSoundInfo> CSoundInfo::Clone() const {
    auto copy = std::make_unique<CSoundInfo>();
    copy->useSound = useSound;
    copy->sound = sound;
    copy->settings.CopyFrom(settings);
    copy->hasLoops = hasLoops;
    copy->loopCount = loopCount;
    return copy;
}
