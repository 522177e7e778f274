#pragma once
// AVM1 action records and the clip-action and button condition-action
// records that carry them.
//
// Each record writes a complete action: the code byte and, for codes 0x80
// and above, a UI16 length and the payload. Lengths are 16-bit: callers keep
// labels, targets and raw bytes within 65535 bytes.

#include <cstdint>
#include <memory>
#include <vector>

#include "Tessel/swf/writer/swf_stream.h"
#include "Tessel/swf/writer/swf_tags.h"

class CSwfAction {
public:
    virtual ~CSwfAction() = default;
    virtual void Write(CSwfStream& stream) = 0;
};

// An action of one code byte and no payload.
class CSwfOneByteAction : public CSwfAction {
public:
    explicit CSwfOneByteAction(uint8_t code) : m_code(code) {}
    void Write(CSwfStream& stream) override { stream.WriteByte(m_code); }
    uint8_t GetCode() const { return m_code; }

private:
    uint8_t m_code;
};

#define TESSEL_SWF_ONE_BYTE_ACTION(name, code) \
    class name : public CSwfOneByteAction {      \
    public:                                      \
        name() : CSwfOneByteAction(code) {}      \
    };
TESSEL_SWF_ONE_BYTE_ACTION(CSwfActionNextFrame, 0x04)
TESSEL_SWF_ONE_BYTE_ACTION(CSwfActionPreviousFrame, 0x05)
TESSEL_SWF_ONE_BYTE_ACTION(CSwfActionPlay, 0x06)
TESSEL_SWF_ONE_BYTE_ACTION(CSwfActionStop, 0x07)
TESSEL_SWF_ONE_BYTE_ACTION(CSwfActionStopSounds, 0x09)
TESSEL_SWF_ONE_BYTE_ACTION(CSwfActionAdd, 0x0A)
TESSEL_SWF_ONE_BYTE_ACTION(CSwfActionSubtract, 0x0B)
TESSEL_SWF_ONE_BYTE_ACTION(CSwfActionMultiply, 0x0C)
TESSEL_SWF_ONE_BYTE_ACTION(CSwfActionDivide, 0x0D)
TESSEL_SWF_ONE_BYTE_ACTION(CSwfActionSetVariable, 0x1D)
TESSEL_SWF_ONE_BYTE_ACTION(CSwfActionGetProperty, 0x22)
TESSEL_SWF_ONE_BYTE_ACTION(CSwfActionSetProperty, 0x23)
TESSEL_SWF_ONE_BYTE_ACTION(CSwfActionStartDrag, 0x27)
TESSEL_SWF_ONE_BYTE_ACTION(CSwfActionEndDrag, 0x28)
#undef TESSEL_SWF_ONE_BYTE_ACTION

// An action whose payload is one byte the caller packs.
class CSwfByteAction : public CSwfAction {
public:
    CSwfByteAction(uint8_t code, uint8_t value) : m_code(code), m_value(value) {}
    void Write(CSwfStream& stream) override;
    uint8_t GetValue() const { return m_value; }

private:
    uint8_t m_code, m_value;
};

// GetURL2: the SendVarsMethod, LoadTargetFlag and LoadVariablesFlag bits.
class CSwfActionGetURL2 : public CSwfByteAction {
public:
    explicit CSwfActionGetURL2(uint8_t method) : CSwfByteAction(0x9A, method) {}
};
// GotoFrame2: the SceneBiasFlag and PlayFlag bits.
class CSwfActionGotoFrame2 : public CSwfByteAction {
public:
    explicit CSwfActionGotoFrame2(uint8_t flags) : CSwfByteAction(0x9F, flags) {}
};
// WaitForFrame2: the number of actions to skip when the frame is not loaded.
class CSwfActionWaitForFrame2 : public CSwfByteAction {
public:
    explicit CSwfActionWaitForFrame2(uint8_t skipCount) : CSwfByteAction(0x8D, skipCount) {}
};

// An action whose payload is one zero-terminated string.
class CSwfStringAction : public CSwfAction {
public:
    CSwfStringAction(uint8_t code, std::unique_ptr<CSwfString> text) : m_code(code), m_text(std::move(text)) {}
    void Write(CSwfStream& stream) override;
    const CSwfString& GetText() const { return *m_text; }

private:
    uint8_t m_code;
    std::unique_ptr<CSwfString> m_text;
};

class CSwfActionGoToLabel : public CSwfStringAction {
public:
    explicit CSwfActionGoToLabel(std::unique_ptr<CSwfString> label) : CSwfStringAction(0x8C, std::move(label)) {}
};
class CSwfActionSetTarget : public CSwfStringAction {
public:
    explicit CSwfActionSetTarget(std::unique_ptr<CSwfString> target) : CSwfStringAction(0x8B, std::move(target)) {}
};

// Push of one string, one float (given as its bits), or raw typed values.
class CSwfActionPush : public CSwfAction {
public:
    enum Form { String = 0, Float = 1, Raw = 2 };
    explicit CSwfActionPush(std::unique_ptr<CSwfString> text);
    explicit CSwfActionPush(uint32_t floatBits);
    // Copies the bytes; the caller supplies each value's type byte.
    CSwfActionPush(const uint8_t* raw, uint16_t length);
    void Write(CSwfStream& stream) override;
    Form GetForm() const { return m_form; }

private:
    Form m_form;
    std::unique_ptr<CSwfString> m_text;
    uint32_t m_value = 0;
    std::vector<uint8_t> m_raw;
};

// Compiled action bytes, written as they are.
class CSwfActionBytes : public CSwfAction {
public:
    CSwfActionBytes(uint16_t length, const uint8_t* bytes);
    void Write(CSwfStream& stream) override;

private:
    std::vector<uint8_t> m_bytes;
};

// The bits of a float as a Push of the float form expects them.
uint32_t SwfFloatBits(float value);

// One CLIPACTIONRECORD (32-bit event flags).
class CSwfClipActionRecord {
public:
    static constexpr uint32_t kClipEventKeyPress = 0x20000;

    void SetEventFlags(uint32_t flags) { m_eventFlags = flags; }
    void SetKeyCode(uint8_t keyCode) { m_keyCode = keyCode; }
    uint32_t GetEventFlags() const { return m_eventFlags; }
    void AddAction(std::unique_ptr<CSwfAction> action);
    void Write(CSwfStream& stream);

    // Set when the actions already end with the 0 byte of the action list.
    bool actionsEndThemselves = false;

private:
    std::vector<std::unique_ptr<CSwfAction>> m_actions;
    uint32_t m_eventFlags = 0;
    uint8_t m_keyCode = 0;
};

// One BUTTONCONDACTION: condition bits and key code as the owner packs them.
class CSwfButtonCondAction {
public:
    void SetCondition(uint16_t condition) { m_condition = condition; }
    void AddAction(std::unique_ptr<CSwfAction> action);
    // The full form, with its CondActionSize (0 for the last record).
    void Write(CSwfStream& stream, bool last);

    // Set when the actions already end with the 0 byte of the action list.
    bool actionsEndThemselves = false;

private:
    std::vector<std::unique_ptr<CSwfAction>> m_actions;
    uint16_t m_condition = 0;
};
