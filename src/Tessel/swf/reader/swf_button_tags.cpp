// Button tags: DefineButton, DefineButton2, DefineButtonCxform and
// DefineButtonSound.

#include <algorithm>

#include "Tessel/swf/reader/swf_reader.h"

namespace {

// BUTTONRECORD flags.
enum : std::uint8_t {
    kStateUp = 0x01,
    kStateOver = 0x02,
    kStateDown = 0x04,
    kStateHit = 0x08,
    kHasFilterList = 0x10,
    kHasBlendMode = 0x20,
};

constexpr std::uint8_t kTrackAsMenu = 0x01;
constexpr int kButtonActions = 2;

const char* Yes(bool b) { return b ? "true" : "false"; }

// Joins the set states with spaces in the table's order: 0x09 gives "Up Hit". The filter and blend
// bits share the byte and are ignored.
std::string StateNames(std::uint8_t flags) {
    std::string names;
    for (const auto& [bit, name] : {std::pair{kStateUp, "Up"}, std::pair{kStateOver, "Over"},
                                    std::pair{kStateDown, "Down"}, std::pair{kStateHit, "Hit"}}) {
        if (!(flags & bit)) continue;
        if (!names.empty()) names += ' ';
        names += name;
    }
    return names;
}

// Names the transitions from the highest bit down: 0x0003 gives "OverUpToIdle, IdleToOverUp". Bits
// above 0x0100 add nothing, and a word without named bits gives an empty string.
std::string ConditionNames(std::uint16_t condition) {
    static constexpr std::pair<std::uint16_t, const char*> kNames[] = {
        {0x0100, "OverDownToIdle"},    {0x0080, "IdleToOverDown"},    {0x0040, "OutDownToIdle"},
        {0x0020, "OutDownToOverDown"}, {0x0010, "OverDownToOutDown"}, {0x0008, "OverDownToOverUp"},
        {0x0004, "OverUpToOverDown"},  {0x0002, "OverUpToIdle"},      {0x0001, "IdleToOverUp"}};
    std::string names;
    for (const auto& [bit, name] : kNames) {
        if (!(condition & bit)) continue;
        if (!names.empty()) names += ", ";
        names += name;
    }
    return names;
}

}  // namespace

// Reads one record after its flags byte, which the caller has already taken because a zero there
// ends the list. Optional fields must be read in this order, or the next flags byte would come
// from the wrong place. m_currentButton must already be the button being defined, since characters
// are attached to it.
void CSwfReader::ParseButtonRecord(const std::string& prefix, std::uint8_t flags, bool hasCxform) {
    const std::uint16_t id = m_in.ReadU16();
    const unsigned depth = m_in.ReadU16();
    Print(m_dump, "%s\tParseButtonRecord: char:%d layer:%d ", prefix.c_str(), id, depth);
    if (flags & kStateHit) Print(m_dump, "HIT ");
    if (flags & kStateDown) Print(m_dump, "DOWN ");
    if (flags & kStateOver) Print(m_dump, "OVER ");
    if (flags & kStateUp) Print(m_dump, "UP ");
    Print(m_dump, "\n");
    CSwfMatrixRecord matrix;
    m_in.ReadMatrix(matrix);
    WriteMatrix(matrix, prefix);
    if (hasCxform) {
        CSwfCxformRecord cxform;
        m_in.ReadCxform(cxform, true);
        WriteCxform(prefix, cxform);
    } else {
        // The FButtonRecord2 line below names cx in either case, so it needs a value here.
        Print(m_builder, "\tcx = NULL;\n");
    }
    if (flags & kHasFilterList) {
        // The filters are dropped at the end of this block; reading them brings the input to the
        // blend mode byte.
        std::vector<std::unique_ptr<CFilter>> filters;
        ReadFilterList(filters);
    }
    if (flags & kHasBlendMode) Print(m_dump, "Blend type: %d\n", m_in.ReadU8());
    CSwfContainerNode* button = m_currentButton;
    if (id != 0 && button) {
        button->referencedIds.insert(id);
        // A character already found under the button is left alone: after records with flags 0x01
        // and then 0x08 for one id, it keeps the name "Up" and only the first placement has
        // widened the bounds.
        if (!button->FindById(id, false)) {
            CSwfTagNode* character = m_root->FindById(id, true);
            if (character && character != m_root.get() && button->AddChild(character)) {
                character->userIds.insert(button->id);
                character->name = StateNames(flags);
                const CSwfRectRecord b = matrix.TransformBounds(character->bounds);
                // Grows the button's box to hold the character's box as placed by this record:
                // xmin 0 and -40 give -40.
                CSwfRectRecord& s = button->bounds;
                s = {std::min(s.xmin, b.xmin), std::max(s.xmax, b.xmax), std::min(s.ymin, b.ymin),
                     std::max(s.ymax, b.ymax)};
            }
        }
    }
    Print(m_builder, "\tbRec = new FButtonRecord2(%s, %s, %s, %s, tag%uID, %u, mx, cx);\n", Yes(flags & kStateHit),
          Yes(flags & kStateDown), Yes(flags & kStateOver), Yes(flags & kStateUp), id, depth);
    // The index is the button counter less one, so the counter must have been raised for this tag
    // before its records are parsed.
    Print(m_builder, "\tbutton%u->AddButtonRecord(bRec);\n\n", static_cast<unsigned>(counters[kButtons] - 1));
}

void CSwfReader::ParseDefineButton(const std::string& prefix) {
    const std::uint16_t id = m_in.ReadU16();
    m_currentCharacterId = id;
    m_currentButton = AddContainerNodeToRoot(id, kSwfDefineButton, static_cast<std::uint16_t>(counters[kButtons] - 1));
    Print(m_builder, "\n// Define Button, tag id: %u\n", id);
    for (std::uint8_t flags = m_in.ReadU8(); flags != 0 && !m_in.Overrun(); flags = m_in.ReadU8())
        ParseButtonRecord(prefix, flags, false);
    // After the zero flags byte, the rest of the tag is one action block with no condition. An
    // overrun leaves no sure start for it, so no actions are read.
    if (m_in.Overrun()) return;
    AddEventActions(prefix, kButtonActions, 0, m_tagEnd - m_in.Tell(), m_currentButton, 0, -1, 0);
}

void CSwfReader::ParseDefineButton2(const std::string& prefix) {
    const char* p = prefix.c_str();
    const std::uint16_t id = m_in.ReadU16();
    m_currentCharacterId = id;
    const unsigned n = static_cast<unsigned>(counters[kButtons] - 1);
    CSwfContainerNode* button = AddContainerNodeToRoot(id, kSwfDefineButton2, static_cast<std::uint16_t>(n));
    m_currentButton = button;
    Print(m_builder, "\n// Define Button2, tag id: %u\n", id);
    Print(m_dump, "%stagDefineButton2 \ttagid %-5u\n", p, id);
    const std::uint8_t trackFlags = m_in.ReadU8();
    button->AddProperty("Track As", (trackFlags & kTrackAsMenu) ? "Menu" : "Button");
    Print(m_builder, "\tFDTDefineButton2 *button%u = new FDTDefineButton2(%u);\n\n", n, trackFlags);
    // The offset counts from the start of its own field, so the position is taken before the read:
    // a field at 100 holding 30 puts the first condition at 130.
    const std::int64_t offsetField = m_in.Tell();
    const std::int64_t firstCondition = offsetField + m_in.ReadU16();
    for (std::uint8_t flags = m_in.ReadU8(); flags != 0 && !m_in.Overrun(); flags = m_in.ReadU8())
        ParseButtonRecord(prefix, flags, true);
    // An offset of 0 leads back to the field itself and means there are no actions. One that falls
    // inside the records just read, or past the tag, is ignored too.
    if (firstCondition >= m_in.Tell() && firstCondition < m_tagEnd && firstCondition > offsetField) {
        Print(m_builder, "\t// Add button condition actions\n");
        for (std::int64_t record = firstCondition;;) {
            m_in.Seek(record);
            const unsigned size = m_in.ReadU16();
            // A size of 0 marks the last record, which runs to the tag's end; it is dropped when
            // nothing follows its size field. A record reaching past the tag ends the loop.
            if ((size == 0 && record + 2 >= m_tagEnd) || record + size > m_tagEnd) break;
            Print(m_builder, "\tac = new FActionCondition();\n");
            const std::uint16_t condition = m_in.ReadU16();
            Print(m_builder, "\tac->AddCondition(%s);\n", ConditionNames(condition).c_str());
            Print(m_dump, "%sCondition: %04x\n", p, condition);
            // The size counts its own two bytes and the two of the condition, so 20 leaves 16
            // bytes of actions.
            const std::int64_t length = size == 0 ? m_tagEnd - m_in.Tell() : std::int64_t(size) - 4;
            AddEventActions(prefix, kButtonActions, condition, length, button, 0, -1, 0);
            Print(m_builder, "\tbutton%u->AddActionCondition(ac);\n", n);
            if (size == 0 || record + size >= m_tagEnd) break;
            record += size;
        }
    }
    Print(m_builder, "\tflashObjects->AddFObj(button%u);\n", n);
    Print(m_builder, "\tU16 tag%uID = button%u->ID();\n\n", id, n);
    Print(m_dump, "\n");
}

void CSwfReader::ParseDefineButtonCxform(const std::string& prefix) {
    const std::uint16_t id = m_in.ReadU16();
    Print(m_dump, "%stagDefineButtonCxform \ttagid %-5u\n", prefix.c_str(), id);
    if (!detailSwitch) return;
    // No count is read, so transforms are taken until the tag's end; the overrun test stops the
    // loop if the data runs out first.
    while (m_in.Tell() < m_tagEnd && !m_in.Overrun()) {
        CSwfCxformRecord cxform;
        m_in.ReadCxform(cxform, false);
        WriteCxform(prefix, cxform);
    }
}

void CSwfReader::ParseDefineButtonSound(const std::string& prefix) {
    const char* p = prefix.c_str();
    const std::uint16_t buttonId = m_in.ReadU16();
    CSwfTagNode* node = AddTagNodeToRoot(0, kSwfDefineButtonSound, buttonId);
    m_currentButtonSound = node;
    Print(m_dump, "%stagDefineButtonSound \ttagid %-5u\n", p, buttonId);
    if (!detailSwitch) return;
    static constexpr const char* kNames[] = {"over to idle ", "idel to over ", "over to down ", "down to over "};
    static constexpr const char* kLines[] = {"%sover2idleState \ttagid %-5u\n", "%sidle2overState \ttagid %-5u\n",
                                             "%sup2downState \ttagid %-5u\n", "%sdown2upState \ttagid %-5u\n"};
    for (int i = 0; i < 4 && !m_in.Overrun(); ++i) {
        const std::uint16_t sound = m_in.ReadU16();
        if (m_in.Overrun()) break;
        node->referencedIds.insert(sound);
        // A sound used for two transitions is attached once and keeps the name of the first.
        if (sound != 0 && !node->FindById(sound, false)) {
            CSwfTagNode* found = m_root->FindById(sound, true);
            if (found && found != m_root.get() && node->AddChild(found)) {
                found->userIds.insert(node->id);
                found->name = kNames[i];
            }
        }
        Print(m_dump, "      ");
        Print(m_dump, kLines[i], p, sound);
        // Sound info follows only a non-zero id; reading it after a 0 would consume the next
        // transition's id.
        if (sound != 0) ParseSoundInfo(prefix, true);
    }
}
