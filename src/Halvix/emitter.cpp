#include "Halvix/emitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <string_view>
#include <functional>
#include <span>

namespace halvix {

void AppendString(std::vector<uint8_t>& out, const std::string& s) {
  // A string ends at its first zero byte in the format; text after it is dropped.
  out.insert(out.end(), s.begin(), std::find(s.begin(), s.end(), '\0'));
  out.push_back(0);
}

void AppendU16(std::vector<uint8_t>& out, unsigned v) {
  out.push_back(uint8_t(v & 0xFF));
  out.push_back(uint8_t((v >> 8) & 0xFF));
}

int Emitter::NewLabel() {
  labels_.push_back(-1);
  return int(labels_.size() - 1);
}

void Emitter::Bind(int label) {
  labels_[label] = long(insns_.size());
  barrier_ = insns_.size();
}

void Emitter::Add(uint8_t code, int target, const uint8_t* data, size_t size) {
  if (insns_.empty()) insns_.reserve(64);
  Insn i;
  i.code = code;
  i.target = target;
  i.dataFirst = data_.size();
  i.dataSize = size;
  i.pushFirst = pushes_.size();
  if (size) data_.insert(data_.end(), data, data + size);
  insns_.push_back(i);
}

void Emitter::Op(uint8_t code) { Add(code, -1, nullptr, 0); }

void Emitter::OpData(uint8_t code, const std::vector<uint8_t>& data) { Add(code, -1, data.data(), data.size()); }

void Emitter::Branch(uint8_t code, int label) { Add(code, label, nullptr, 0); }

void Emitter::SizeField(size_t byteOffset, int from, int to) {
  sizes_.push_back({insns_.size() - 1, byteOffset, from, to});
}

void Emitter::Push(PushValue v) {
  // Values merge into the last action when it is a push: its values are the last ones
  // of the list.
  if (insns_.empty() || insns_.size() <= barrier_ || insns_.back().code != kActionPush ||
      insns_.back().pushCount >= 512) {
    Add(kActionPush, -1, nullptr, 0);
    if (pushes_.empty()) pushes_.reserve(64);
  }
  pushes_.push_back(std::move(v));
  ++insns_.back().pushCount;
}

void Emitter::PushString(const std::string& s) {
  PushValue v;
  v.type = PushValue::String;
  v.text = s;
  Push(std::move(v));
}

void Emitter::PushNumber(double d) {
  if (d >= -2147483648.0 && d <= 2147483647.0 && d == std::floor(d) && !(d == 0 && std::signbit(d))) {
    PushInt(int32_t(d));
    return;
  }
  PushValue v;
  v.type = PushValue::Double;
  v.number = d;
  Push(std::move(v));
}

void Emitter::PushInt(int32_t i) {
  PushValue v;
  v.type = PushValue::Int;
  v.integer = i;
  Push(std::move(v));
}

void Emitter::PushBool(bool b) {
  PushValue v;
  v.type = PushValue::Bool;
  v.integer = b;
  Push(std::move(v));
}

void Emitter::PushNull() {
  PushValue v;
  v.type = PushValue::Null;
  Push(std::move(v));
}

void Emitter::PushUndefined() {
  PushValue v;
  v.type = PushValue::Undefined;
  Push(std::move(v));
}

void Emitter::PushRegister(int r) {
  PushValue v;
  v.type = PushValue::Register;
  v.integer = r;
  Push(std::move(v));
}

void Emitter::StoreRegister(int r) {
  const uint8_t reg = uint8_t(r);
  Add(kActionStoreRegister, -1, &reg, 1);
}

namespace {

// Bytes of a string pushed in place: type, the text up to its first zero byte, the terminator.
size_t InlineStringSize(const std::string& s) {
  return 2 + size_t(std::find(s.begin(), s.end(), '\0') - s.begin());
}

void PutU16(uint8_t* p, size_t v) {
  p[0] = uint8_t(v & 0xFF);
  p[1] = uint8_t((v >> 8) & 0xFF);
}

void PutU32(uint8_t* p, uint32_t v) {
  for (int b = 0; b < 4; ++b) p[b] = uint8_t(v >> (8 * b));
}

}  // namespace

bool Emitter::Serialize(bool usePool, std::vector<uint8_t>& out, std::string& error) const {
  // Pool: the strings pushed, the most used first so that they get one-byte indexes.
  struct Use {
    std::string_view text;
    size_t count = 0;
    size_t index = SIZE_MAX;  // place in the pool, SIZE_MAX when left out
  };
  std::vector<Use> uses;  // in the order of their first push
  // One buffer for the use of each value pushed (in the order of pushes_, the use's index
  // plus one, 0 where it is no pooled string), the table of uses and the pool's order.
  std::vector<uint32_t> scratch;
  uint32_t* useOf = nullptr;
  out.clear();
  size_t pooled = 0;
  size_t poolBytes = 0;  // the ConstantPool action's bytes
  if (usePool) {
    size_t strings = 0;
    for (const PushValue& v : pushes_) strings += v.type == PushValue::String;
    // An open-addressed table of the uses, at most half full.
    size_t slotCount = 16;
    while (slotCount < strings * 2) slotCount *= 2;
    scratch.assign(pushes_.size() + slotCount + strings, 0);
    useOf = scratch.data();
    uint32_t* slots = useOf + pushes_.size();  // use index plus one, 0 when free
    uint32_t* order = slots + slotCount;
    uses.reserve(strings);
    const std::hash<std::string_view> hash;
    for (size_t k = 0; k < pushes_.size(); ++k) {
      const PushValue& v = pushes_[k];
      if (v.type != PushValue::String || v.text.find('\0') != std::string::npos) continue;
      const std::string_view text(v.text);
      size_t slot = hash(text) & (slotCount - 1);
      while (slots[slot] && uses[slots[slot] - 1].text != text) slot = (slot + 1) & (slotCount - 1);
      if (!slots[slot]) {
        uses.push_back({text});
        slots[slot] = uint32_t(uses.size());
      }
      ++uses[slots[slot] - 1].count;
      useOf[k] = slots[slot];
    }
    const size_t useCount = uses.size();
    for (size_t k = 0; k < useCount; ++k) order[k] = uint32_t(k);
    auto moreUsed = [&](uint32_t a, uint32_t b) { return uses[a].count > uses[b].count; };
    if (useCount <= 32) {
      // A few strings, as most blocks have: a stable insertion sort, without a buffer.
      for (size_t k = 1; k < useCount; ++k)
        for (size_t j = k; j > 0 && moreUsed(order[j], order[j - 1]); --j) std::swap(order[j], order[j - 1]);
    } else {
      std::stable_sort(order, order + useCount, moreUsed);
    }
    // ConstantPool: u16 size, u16 count, the strings.
    size_t size = 2;
    for (uint32_t u : std::span(order, useCount)) {
      Use& use = uses[u];
      if (pooled >= 65535 || size + use.text.size() + 1 > 65535) break;
      use.index = pooled++;
      size += use.text.size() + 1;
    }
    if (pooled) {
      poolBytes = 3 + size;
      out.resize(poolBytes);
      out[0] = kActionConstantPool;
      PutU16(&out[1], size);
      PutU16(&out[3], pooled);
      uint8_t* at = out.data() + 5;
      for (uint32_t u : std::span(order, useCount)) {
        const Use& use = uses[u];
        if (use.index == SIZE_MAX) break;
        std::memcpy(at, use.text.data(), use.text.size());
        at += use.text.size();
        *at++ = 0;
      }
    }
  }
  auto poolIndex = [&](size_t push) {
    return pooled && useOf[push] ? uses[useOf[push] - 1].index : SIZE_MAX;
  };

  // The place of every action from the start of the action list; an action with data takes
  // its code, a u16 size and the data.
  std::vector<size_t> offsets(insns_.size() + 1);
  size_t at = 0;
  for (size_t k = 0; k < insns_.size(); ++k) {
    const Insn& i = insns_[k];
    size_t body = 0;
    if (i.code == kActionPush) {
      for (size_t p = i.pushFirst; p < i.pushFirst + i.pushCount; ++p) {
        const PushValue& v = pushes_[p];
        switch (v.type) {
          case PushValue::String: {
            size_t index = poolIndex(p);
            body += index == SIZE_MAX ? InlineStringSize(v.text) : index < 256 ? 2 : 3;
            break;
          }
          case PushValue::Int: body += 5; break;
          case PushValue::Double: body += 9; break;
          case PushValue::Bool: case PushValue::Register: body += 2; break;
          case PushValue::Null: case PushValue::Undefined: body += 1; break;
        }
      }
    } else if (i.target >= 0) {
      body = 2;
    } else {
      body = i.dataSize;
    }
    if (body > 65535) {
      error = "An action of the script is too large.";
      out.clear();
      return false;
    }
    offsets[k] = at;
    at += i.code >= 0x80 ? 3 + body : 1;
  }
  offsets[insns_.size()] = at;
  auto labelOffset = [&](int label) -> long {
    long idx = labels_[label];
    return idx < 0 ? -1 : long(offsets[size_t(idx)]);
  };

  // The actions written in place; branch offsets and size fields are filled in as each
  // action is written.
  out.resize(poolBytes + at + 1);
  uint8_t* base = out.data() + poolBytes;
  size_t nextSize = 0;
  for (size_t k = 0; k < insns_.size(); ++k) {
    const Insn& i = insns_[k];
    uint8_t* p = base + offsets[k];
    *p++ = i.code;
    if (i.code < 0x80) continue;
    const size_t bodySize = offsets[k + 1] - offsets[k] - 3;
    PutU16(p, bodySize);
    uint8_t* body = p + 2;
    uint8_t* w = body;
    if (i.code == kActionPush) {
      for (size_t q = i.pushFirst; q < i.pushFirst + i.pushCount; ++q) {
        const PushValue& v = pushes_[q];
        switch (v.type) {
          case PushValue::String: {
            size_t index = poolIndex(q);
            if (index == SIZE_MAX) {
              *w++ = 0;
              const size_t n = InlineStringSize(v.text) - 2;
              std::memcpy(w, v.text.data(), n);
              w += n;
              *w++ = 0;
            } else if (index < 256) {
              *w++ = 8;
              *w++ = uint8_t(index);
            } else {
              *w++ = 9;
              PutU16(w, index);
              w += 2;
            }
            break;
          }
          case PushValue::Int:
            *w++ = 7;
            PutU32(w, uint32_t(v.integer));
            w += 4;
            break;
          case PushValue::Double: {
            // The format stores the high 32 bits first, each half little-endian.
            *w++ = 6;
            uint64_t bits;
            std::memcpy(&bits, &v.number, 8);
            PutU32(w, uint32_t(bits >> 32));
            PutU32(w + 4, uint32_t(bits));
            w += 8;
            break;
          }
          case PushValue::Bool:
            *w++ = 5;
            *w++ = uint8_t(v.integer ? 1 : 0);
            break;
          case PushValue::Null: *w++ = 2; break;
          case PushValue::Undefined: *w++ = 3; break;
          case PushValue::Register:
            *w++ = 4;
            *w++ = uint8_t(v.integer);
            break;
        }
      }
    } else if (i.target >= 0) {
      long target = labelOffset(i.target);
      long delta = target - long(offsets[k + 1]);
      if (target < 0 || delta < -32768 || delta > 32767) {
        error = "The script is too long: a jump does not reach its target.";
        out.clear();
        return false;
      }
      body[0] = uint8_t(delta & 0xFF);
      body[1] = uint8_t((delta >> 8) & 0xFF);
    } else if (i.dataSize) {
      std::memcpy(body, data_.data() + i.dataFirst, i.dataSize);
    }
    // The size fields of this action (sizes_ is in the order of the actions).
    for (; nextSize < sizes_.size() && sizes_[nextSize].insn == k; ++nextSize) {
      const SizeFix& f = sizes_[nextSize];
      long from = labelOffset(f.from), to = labelOffset(f.to);
      long size = to - from;
      if (from < 0 || to < 0 || size < 0 || size > 65535 || f.offset + 1 >= bodySize) {
        error = "The script is too long: a function or block exceeds 65535 bytes.";
        out.clear();
        return false;
      }
      body[f.offset] = uint8_t(size & 0xFF);
      body[f.offset + 1] = uint8_t(size >> 8);
    }
  }
  out.back() = kActionEnd;
  return true;
}

}  // namespace halvix
