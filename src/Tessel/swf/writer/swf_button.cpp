/*
 * Writes a button's definition and the sounds of its state changes as two separate tags. A button
 * tag gathers placed characters and condition actions, and its Write lays them out as id, flags,
 * action offset, character records and then the actions. The sound tag refers to its button by id
 * and holds four fixed slots. Both build their body in a local stream, because the tag header
 * needs the finished size.
 */
#include "Tessel/swf/writer/swf_button.h"

namespace {
uint32_t Bit(bool flag) { return flag ? 1 : 0; }
}  // namespace

CSwfButtonRecord::CSwfButtonRecord(bool hitTest, bool down, bool over, bool up, uint16_t characterId, uint16_t depth,
                                   std::unique_ptr<CSwfMatrix> matrix,
                                   std::unique_ptr<CSwfColorTransform> colorTransform)
    : m_hitTest(hitTest),
      m_down(down),
      m_over(over),
      m_up(up),
      m_characterId(characterId),
      m_depth(depth),
      m_matrix(std::move(matrix)),
      m_colorTransform(std::move(colorTransform)) {}

// The four zero bits and four state flags fill one byte, so the id after them starts on a byte
// boundary. A record needs at least one state set, since a flags byte of 0 is the mark that ends
// the record list.
void CSwfButtonRecord::Write(CSwfStream& stream) {
    stream.WriteBits(0, 4);  // ButtonReserved, no filter list, no blend mode
    stream.WriteBits(Bit(m_hitTest), 1);
    stream.WriteBits(Bit(m_down), 1);
    stream.WriteBits(Bit(m_over), 1);
    stream.WriteBits(Bit(m_up), 1);
    stream.WriteUI16(m_characterId);
    stream.WriteUI16(m_depth);
    // The record has no flag to say that a matrix is absent, so a null one is replaced by a
    // default matrix.
    if (m_matrix) {
        m_matrix->Write(stream);
    } else {
        CSwfMatrix().Write(stream);
    }
    if (m_colorTransform) {
        m_colorTransform->Write(stream);
    } else {
        // The record of DefineButton2 cannot omit its transform: write the identity.
        CSwfColorTransform(false, false, 256, 256, 256, 256, 0, 0, 0, 0).Write(stream);
    }
}

CSwfDefineButton2Tag::CSwfDefineButton2Tag(uint8_t trackAsMenu)
    : CSwfCharacterTag(NextCharacterId()), m_trackAsMenu(trackAsMenu) {}

void CSwfDefineButton2Tag::Write(CSwfStream& stream) {
    CSwfStream body;
    body.WriteUI16(m_id);
    body.WriteByte(m_trackAsMenu);
    // The records go to a stream of their own because the offset to the actions precedes them: 20
    // bytes of records, end byte included, give an offset of 22. A button without actions stores
    // 0.
    CSwfStream records;
    for (auto& record : m_records) record->Write(records);
    records.WriteByte(0);  // CharacterEndFlag
    // ActionOffset counts from its own first byte.
    body.WriteUI16(m_condActions.empty() ? 0 : static_cast<uint32_t>(records.GetSize() + 2));
    body.Append(records);
    for (std::size_t i = 0; i < m_condActions.size(); ++i)
        m_condActions[i]->Write(body, i + 1 == m_condActions.size());
    stream.WriteTag(kSwfDefineButton2, static_cast<uint32_t>(body.GetSize()), &body);
}

CSwfDefineButtonSoundTag::CSwfDefineButtonSoundTag(uint16_t buttonId, uint16_t sound0,
                                                   std::unique_ptr<CSwfSoundInfo> info0, uint16_t sound1,
                                                   std::unique_ptr<CSwfSoundInfo> info1, uint16_t sound2,
                                                   std::unique_ptr<CSwfSoundInfo> info2, uint16_t sound3,
                                                   std::unique_ptr<CSwfSoundInfo> info3)
    : CSwfCharacterTag(0),
      m_buttonId(buttonId),
      m_soundIds{sound0, sound1, sound2, sound3},
      m_infos{std::move(info0), std::move(info1), std::move(info2), std::move(info3)} {}

void CSwfDefineButtonSoundTag::Write(CSwfStream& stream) {
    CSwfStream body;
    body.WriteUI16(m_buttonId);
    for (std::size_t i = 0; i < 4; ++i) {
        body.WriteUI16(m_soundIds[i]);
        // An empty slot is its two id bytes alone, and an info passed with it is ignored. With
        // four empty slots the body is 10 bytes.
        if (m_soundIds[i] == 0) continue;
        if (m_infos[i]) {
            m_infos[i]->Write(body);
        } else {
            // A sound needs its SOUNDINFO; an empty one plays it plainly.
            CSwfSoundInfo(0, false, false, false, false, 0, 0, 0, nullptr).Write(body);
        }
    }
    stream.WriteTag(kSwfDefineButtonSound, static_cast<uint32_t>(body.GetSize()), &body);
}
