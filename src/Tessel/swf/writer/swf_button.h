#pragma once
// DefineButton2 with its button records and condition actions, and
// DefineButtonSound.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Tessel/swf/writer/swf_action.h"
#include "Tessel/swf/writer/swf_media.h"
#include "Tessel/swf/writer/swf_tags.h"

// BUTTONRECORD of DefineButton2; the colour transform is required.
class CSwfButtonRecord {
public:
    CSwfButtonRecord(bool hitTest, bool down, bool over, bool up, uint16_t characterId, uint16_t depth,
                     std::unique_ptr<CSwfMatrix> matrix, std::unique_ptr<CSwfColorTransform> colorTransform);
    virtual void Write(CSwfStream& stream);
    virtual ~CSwfButtonRecord() = default;

private:
    bool m_hitTest, m_down, m_over, m_up;
    uint16_t m_characterId, m_depth;
    std::unique_ptr<CSwfMatrix> m_matrix;
    std::unique_ptr<CSwfColorTransform> m_colorTransform;
};

class CSwfDefineButton2Tag : public CSwfCharacterTag {
public:
    // trackAsMenu is written as the whole flags byte.
    explicit CSwfDefineButton2Tag(uint8_t trackAsMenu);
    void AddRecord(std::unique_ptr<CSwfButtonRecord> record) { m_records.push_back(std::move(record)); }
    void AddCondAction(std::unique_ptr<CSwfButtonCondAction> action) { m_condActions.push_back(std::move(action)); }
    void Write(CSwfStream& stream) override;

private:
    uint8_t m_trackAsMenu;
    std::vector<std::unique_ptr<CSwfButtonRecord>> m_records;
    std::vector<std::unique_ptr<CSwfButtonCondAction>> m_condActions;
};

// Sounds of the four transitions OverUpToIdle, IdleToOverUp,
// OverUpToOverDown and OverDownToOverUp; a sound id of 0 plays nothing.
class CSwfDefineButtonSoundTag : public CSwfCharacterTag {
public:
    CSwfDefineButtonSoundTag(uint16_t buttonId, uint16_t sound0, std::unique_ptr<CSwfSoundInfo> info0,
                             uint16_t sound1, std::unique_ptr<CSwfSoundInfo> info1, uint16_t sound2,
                             std::unique_ptr<CSwfSoundInfo> info2, uint16_t sound3,
                             std::unique_ptr<CSwfSoundInfo> info3);
    void Write(CSwfStream& stream) override;

private:
    uint16_t m_buttonId;
    std::array<uint16_t, 4> m_soundIds;
    std::array<std::unique_ptr<CSwfSoundInfo>, 4> m_infos;
};
