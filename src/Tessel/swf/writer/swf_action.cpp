/*
 * Turns AVM1 actions into the bytes of a SWF action list. The two containers own their actions and
 * write them in the order they were added, through the virtual Write. Both store a byte count
 * ahead of the actions, so they fill a stream of their own first, take its size, and then append
 * it to the caller's stream.
 */
#include "Tessel/swf/writer/swf_action.h"

#include <bit>
#include <cstring>

// Keeps the bit pattern instead of converting the number: 1.0f gives 0x3F800000.
uint32_t SwfFloatBits(float value) { return std::bit_cast<uint32_t>(value); }

void CSwfByteAction::Write(CSwfStream& stream) {
    stream.WriteByte(m_code);
    stream.WriteUI16(1);
    stream.WriteByte(m_value);
}

void CSwfStringAction::Write(CSwfStream& stream) {
    stream.WriteByte(m_code);
    // The length includes the terminating zero, so a label of 4 bytes stores 5.
    stream.WriteUI16(static_cast<uint32_t>(m_text->size() + 1));
    m_text->Write(stream, true);
}

CSwfActionPush::CSwfActionPush(std::unique_ptr<CSwfString> text) : m_form(String), m_text(std::move(text)) {}

CSwfActionPush::CSwfActionPush(uint32_t floatBits) : m_form(Float), m_value(floatBits) {}

CSwfActionPush::CSwfActionPush(const uint8_t* raw, uint16_t length) : m_form(Raw), m_raw(raw, raw + length) {}

void CSwfActionPush::Write(CSwfStream& stream) {
    constexpr uint8_t kPush = 0x96;
    constexpr uint8_t kTypeString = 0;
    constexpr uint8_t kTypeFloat = 1;
    stream.WriteByte(kPush);
    switch (m_form) {
        case String:
            // Two more than the text, for the type byte and the terminating zero: 4 bytes of text
            // store 6.
            stream.WriteUI16(static_cast<uint32_t>(m_text->size() + 2));
            stream.WriteByte(kTypeString);
            m_text->Write(stream, true);
            break;
        case Float:
            stream.WriteUI16(5);
            stream.WriteByte(kTypeFloat);
            stream.WriteUI32(m_value);
            break;
        case Raw:
            stream.WriteUI16(static_cast<uint32_t>(m_raw.size()));
            for (uint8_t b : m_raw) stream.WriteByte(b);
            break;
    }
}

CSwfActionBytes::CSwfActionBytes(uint16_t length, const uint8_t* bytes) : m_bytes(bytes, bytes + length) {}

void CSwfActionBytes::Write(CSwfStream& stream) {
    if (!m_bytes.empty()) stream.AppendBlock(m_bytes.data(), static_cast<int32_t>(m_bytes.size()));
}

void CSwfClipActionRecord::AddAction(std::unique_ptr<CSwfAction> action) { m_actions.push_back(std::move(action)); }

void CSwfClipActionRecord::Write(CSwfStream& stream) {
    CSwfStream actions;
    for (auto& action : m_actions) action->Write(actions);
    if (!actionsEndThemselves) actions.WriteByte(0);
    const bool keyPress = (m_eventFlags & kClipEventKeyPress) != 0;
    stream.WriteUI32(m_eventFlags);
    // The size also covers the key code byte: one Stop and the end byte give 2, or 3 with a key
    // press.
    stream.WriteUI32(static_cast<uint32_t>(actions.GetSize() + (keyPress ? 1 : 0)));
    if (keyPress) stream.WriteByte(m_keyCode);
    stream.Append(actions);
}

void CSwfButtonCondAction::AddAction(std::unique_ptr<CSwfAction> action) { m_actions.push_back(std::move(action)); }

void CSwfButtonCondAction::Write(CSwfStream& stream, bool last) {
    CSwfStream record;
    record.WriteUI16(m_condition);
    for (auto& action : m_actions) action->Write(record);
    record.FlushBits();
    if (!actionsEndThemselves) record.WriteByte(0);
    // The size counts its own two bytes: condition (2), one Stop (1) and the end byte (1) make 4,
    // stored as 6.
    stream.WriteUI16(last ? 0 : static_cast<uint32_t>(record.GetSize() + 2));
    stream.Append(record);
}
