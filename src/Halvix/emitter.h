#pragma once
// Writer of AVM1 action records with labels, merged pushes and a constant pool.

#include <cstdint>
#include <string>
#include <vector>

namespace halvix {

// Action codes of the SWF format that the code generator writes.
enum ActionCode : uint8_t {
  kActionEnd = 0x00, kActionNextFrame = 0x04, kActionPrevFrame = 0x05, kActionPlay = 0x06,
  kActionStop = 0x07, kActionToggleQuality = 0x08, kActionStopSounds = 0x09, kActionSubtract = 0x0B,
  kActionMultiply = 0x0C, kActionDivide = 0x0D, kActionAnd = 0x10, kActionOr = 0x11, kActionNot = 0x12,
  kActionStringEquals = 0x13, kActionStringLength = 0x14,
  kActionStringExtract = 0x15, kActionPop = 0x17, kActionToInteger = 0x18, kActionGetVariable = 0x1C,
  kActionSetVariable = 0x1D, kActionSetTarget2 = 0x20, kActionStringAdd = 0x21, kActionGetProperty = 0x22,
  kActionSetProperty = 0x23, kActionCloneSprite = 0x24, kActionRemoveSprite = 0x25, kActionTrace = 0x26,
  kActionStartDrag = 0x27, kActionEndDrag = 0x28, kActionStringLess = 0x29, kActionThrow = 0x2A, kActionCastOp = 0x2B,
  kActionImplementsOp = 0x2C, kActionRandomNumber = 0x30, kActionMBStringLength = 0x31,
  kActionCharToAscii = 0x32, kActionAsciiToChar = 0x33, kActionGetTime = 0x34,
  kActionMBStringExtract = 0x35, kActionMBCharToAscii = 0x36, kActionMBAsciiToChar = 0x37,
  kActionDelete = 0x3A, kActionDelete2 = 0x3B, kActionDefineLocal = 0x3C, kActionCallFunction = 0x3D,
  kActionReturn = 0x3E, kActionModulo = 0x3F, kActionNewObject = 0x40, kActionDefineLocal2 = 0x41,
  kActionInitArray = 0x42, kActionInitObject = 0x43, kActionTypeOf = 0x44, kActionTargetPath = 0x45,
  kActionEnumerate = 0x46, kActionAdd2 = 0x47, kActionLess2 = 0x48, kActionEquals2 = 0x49,
  kActionToNumber = 0x4A, kActionToString = 0x4B, kActionPushDuplicate = 0x4C, kActionStackSwap = 0x4D,
  kActionGetMember = 0x4E, kActionSetMember = 0x4F, kActionIncrement = 0x50, kActionDecrement = 0x51,
  kActionCallMethod = 0x52, kActionNewMethod = 0x53, kActionInstanceOf = 0x54, kActionEnumerate2 = 0x55,
  kActionBitAnd = 0x60, kActionBitOr = 0x61, kActionBitXor = 0x62, kActionBitLShift = 0x63,
  kActionBitRShift = 0x64, kActionBitURShift = 0x65, kActionStrictEquals = 0x66, kActionGreater = 0x67,
  kActionStringGreater = 0x68, kActionExtends = 0x69, kActionGotoFrame = 0x81, kActionGetURL = 0x83,
  kActionStoreRegister = 0x87, kActionConstantPool = 0x88, kActionWaitForFrame = 0x8A, kActionSetTarget = 0x8B,
  kActionGoToLabel = 0x8C, kActionWaitForFrame2 = 0x8D, kActionDefineFunction2 = 0x8E, kActionTry = 0x8F,
  kActionWith = 0x94, kActionPush = 0x96, kActionJump = 0x99, kActionGetURL2 = 0x9A,
  kActionDefineFunction = 0x9B, kActionIf = 0x9D, kActionCall = 0x9E, kActionGotoFrame2 = 0x9F,
};

struct PushValue {
  enum Type { String, Int, Double, Bool, Null, Undefined, Register } type = Undefined;
  std::string text;
  double number = 0;
  int32_t integer = 0;
};

class Emitter {
 public:
  int NewLabel();
  // The label marks the position of the next action.
  void Bind(int label);

  void Op(uint8_t code);
  void OpData(uint8_t code, const std::vector<uint8_t>& data);
  void Branch(uint8_t code, int label);  // Jump or If to the label
  // An action whose data holds a u16 size at byteOffset, filled with the distance in
  // bytes from the label 'from' to the label 'to'.
  void SizeField(size_t byteOffset, int from, int to);

  void PushString(const std::string& s);
  void PushNumber(double v);
  void PushInt(int32_t v);
  void PushBool(bool v);
  void PushNull();
  void PushUndefined();
  void PushRegister(int r);
  void StoreRegister(int r);

  // Changes one byte of the data of an action already written.
  void PatchData(size_t actionIndex, size_t offset, uint8_t value) {
    data_[insns_[actionIndex].dataFirst + offset] = value;
  }

  // Number of actions written so far (ifFrameLoaded counts actions, not bytes).
  size_t ActionCount() const { return insns_.size(); }

  // Lays the actions out: a constant pool first when usePool and any string is pushed,
  // then the actions and a closing End action. Fails with a message when a branch or a
  // size does not fit its field.
  bool Serialize(bool usePool, std::vector<uint8_t>& out, std::string& error) const;

 private:
  struct SizeFix {
    size_t insn;  // the action whose data holds the field
    size_t offset;
    int from;
    int to;
  };
  // An action; its data and its pushed values lie in the emitter's shared lists, so that
  // writing an action allocates nothing of its own.
  struct Insn {
    uint8_t code = 0;
    int target = -1;  // branch label
    size_t dataFirst = 0, dataSize = 0;
    size_t pushFirst = 0, pushCount = 0;
  };
  void Push(PushValue v);
  void Add(uint8_t code, int target, const uint8_t* data, size_t size);

  std::vector<Insn> insns_;
  std::vector<uint8_t> data_;      // every action's data, in the order of the actions
  std::vector<PushValue> pushes_;  // every pushed value, in the order of the actions
  std::vector<SizeFix> sizes_;
  std::vector<long> labels_;  // label -> action index, -1 while unbound
  size_t barrier_ = 0;        // no push merges into an action before this index
};

// Appends a string and its terminator.
void AppendString(std::vector<uint8_t>& out, const std::string& s);
void AppendU16(std::vector<uint8_t>& out, unsigned v);

}  // namespace halvix
