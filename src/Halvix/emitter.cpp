#include "Halvix/emitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <string_view>
#include <unordered_map>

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
  data_.insert(data_.end(), data, data + size);
  insns_.push_back(i);
}

void Emitter::Op(uint8_t code) { Add(code, -1, nullptr, 0); }

void Emitter::OpData(uint8_t code, std::vector<uint8_t> data) { Add(code, -1, data.data(), data.size()); }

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

void Emitter::StoreRegister(int r) { OpData(kActionStoreRegister, {uint8_t(r)}); }

bool Emitter::Serialize(bool usePool, std::vector<uint8_t>& out, std::string& error) const {
  // Pool: the strings pushed, the most used first so that they get one-byte indexes.
  struct Use {
    size_t count = 0;
    size_t first = 0;
    size_t index = SIZE_MAX;  // place in the pool, SIZE_MAX when left out
  };
  std::unordered_map<std::string_view, Use> uses;
  // The use of each value pushed, in the order of pushes_; null where it is no pooled string.
  std::vector<const Use*> useOf;
  out.clear();
  size_t pooled = 0;
  if (usePool) {
    std::vector<std::pair<std::string_view, Use*>> order;
    useOf.assign(pushes_.size(), nullptr);
    for (size_t k = 0; k < pushes_.size(); ++k) {
      const PushValue& v = pushes_[k];
      if (v.type == PushValue::String && v.text.find('\0') == std::string::npos) {
        auto [it, added] = uses.try_emplace(std::string_view(v.text));
        if (added) {
          it->second.first = order.size();
          order.push_back({it->first, &it->second});
        }
        ++it->second.count;
        useOf[k] = &it->second;
      }
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.second->count > b.second->count; });
    // ConstantPool: u16 size, u16 count, the strings.
    out.resize(5);
    for (auto& [text, use] : order) {
      if (pooled >= 65535 || out.size() - 3 + text.size() + 1 > 65535) break;
      use->index = pooled++;
      out.insert(out.end(), text.begin(), text.end());
      out.push_back(0);
    }
    if (pooled) {
      size_t size = out.size() - 3;
      out[0] = kActionConstantPool;
      out[1] = uint8_t(size & 0xFF);
      out[2] = uint8_t(size >> 8);
      out[3] = uint8_t(pooled & 0xFF);
      out[4] = uint8_t(pooled >> 8);
    } else {
      out.clear();
    }
  }

  // Encode every action's data into one buffer; branch offsets and sizes are filled in
  // afterwards.
  std::vector<uint8_t> d;
  d.reserve(insns_.size() * 4 + data_.size());
  std::vector<size_t> bodyStart(insns_.size() + 1);
  for (size_t k = 0; k < insns_.size(); ++k) {
    const Insn& i = insns_[k];
    bodyStart[k] = d.size();
    if (i.code == kActionPush) {
      for (size_t p = i.pushFirst; p < i.pushFirst + i.pushCount; ++p) {
        const PushValue& v = pushes_[p];
        switch (v.type) {
          case PushValue::String: {
            size_t index = pooled && useOf[p] ? useOf[p]->index : SIZE_MAX;
            if (index == SIZE_MAX) {
              d.push_back(0);
              AppendString(d, v.text);
            } else if (index < 256) {
              d.push_back(8);
              d.push_back(uint8_t(index));
            } else {
              d.push_back(9);
              AppendU16(d, unsigned(index));
            }
            break;
          }
          case PushValue::Int: {
            d.push_back(7);
            uint32_t u = uint32_t(v.integer);
            for (int b = 0; b < 4; ++b) d.push_back(uint8_t(u >> (8 * b)));
            break;
          }
          case PushValue::Double: {
            // The format stores the high 32 bits first, each half little-endian.
            d.push_back(6);
            uint64_t bits;
            std::memcpy(&bits, &v.number, 8);
            uint32_t hi = uint32_t(bits >> 32), lo = uint32_t(bits);
            for (int b = 0; b < 4; ++b) d.push_back(uint8_t(hi >> (8 * b)));
            for (int b = 0; b < 4; ++b) d.push_back(uint8_t(lo >> (8 * b)));
            break;
          }
          case PushValue::Bool:
            d.push_back(5);
            d.push_back(uint8_t(v.integer ? 1 : 0));
            break;
          case PushValue::Null: d.push_back(2); break;
          case PushValue::Undefined: d.push_back(3); break;
          case PushValue::Register:
            d.push_back(4);
            d.push_back(uint8_t(v.integer));
            break;
        }
      }
    } else if (i.target >= 0) {
      d.push_back(0);
      d.push_back(0);
    } else {
      d.insert(d.end(), data_.begin() + long(i.dataFirst), data_.begin() + long(i.dataFirst + i.dataSize));
    }
    if (d.size() - bodyStart[k] > 65535) {
      error = "An action of the script is too large.";
      out.clear();
      return false;
    }
  }
  bodyStart[insns_.size()] = d.size();
  auto bodySize = [&](size_t k) { return bodyStart[k + 1] - bodyStart[k]; };
  std::vector<size_t> offsets(insns_.size() + 1);
  size_t at = 0;
  for (size_t k = 0; k < insns_.size(); ++k) {
    offsets[k] = at;
    at += insns_[k].code >= 0x80 ? 3 + bodySize(k) : 1;
  }
  offsets[insns_.size()] = at;
  auto labelOffset = [&](int label) -> long {
    long idx = labels_[label];
    return idx < 0 ? -1 : long(offsets[size_t(idx)]);
  };
  size_t nextSize = 0;
  for (size_t k = 0; k < insns_.size(); ++k) {
    const Insn& i = insns_[k];
    uint8_t* body = d.data() + bodyStart[k];
    if (i.target >= 0) {
      long target = labelOffset(i.target);
      long delta = target - long(offsets[k + 1]);
      if (target < 0 || delta < -32768 || delta > 32767) {
        error = "The script is too long: a jump does not reach its target.";
        out.clear();
        return false;
      }
      body[0] = uint8_t(delta & 0xFF);
      body[1] = uint8_t((delta >> 8) & 0xFF);
    }
    // The size fields of this action (sizes_ is in the order of the actions).
    for (; nextSize < sizes_.size() && sizes_[nextSize].insn == k; ++nextSize) {
      const SizeFix& f = sizes_[nextSize];
      long from = labelOffset(f.from), to = labelOffset(f.to);
      long size = to - from;
      if (from < 0 || to < 0 || size < 0 || size > 65535 || f.offset + 1 >= bodySize(k)) {
        error = "The script is too long: a function or block exceeds 65535 bytes.";
        out.clear();
        return false;
      }
      body[f.offset] = uint8_t(size & 0xFF);
      body[f.offset + 1] = uint8_t(size >> 8);
    }
  }
  out.reserve(out.size() + at + 1);
  for (size_t k = 0; k < insns_.size(); ++k) {
    out.push_back(insns_[k].code);
    if (insns_[k].code >= 0x80) {
      AppendU16(out, unsigned(bodySize(k)));
      out.insert(out.end(), d.begin() + long(bodyStart[k]), d.begin() + long(bodyStart[k + 1]));
    }
  }
  out.push_back(kActionEnd);
  return true;
}

}  // namespace halvix
