#include "Halvix/emitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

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

void Emitter::Op(uint8_t code) {
  Insn i;
  i.code = code;
  insns_.push_back(std::move(i));
}

void Emitter::OpData(uint8_t code, std::vector<uint8_t> data) {
  Insn i;
  i.code = code;
  i.data = std::move(data);
  insns_.push_back(std::move(i));
}

void Emitter::Branch(uint8_t code, int label) {
  Insn i;
  i.code = code;
  i.target = label;
  insns_.push_back(std::move(i));
}

void Emitter::SizeField(size_t byteOffset, int from, int to) {
  insns_.back().sizes.push_back({byteOffset, from, to});
}

void Emitter::Push(PushValue v) {
  if (!insns_.empty() && insns_.size() > barrier_ && insns_.back().code == kActionPush &&
      insns_.back().pushes.size() < 512) {
    insns_.back().pushes.push_back(std::move(v));
    return;
  }
  Insn i;
  i.code = kActionPush;
  i.pushes.push_back(std::move(v));
  insns_.push_back(std::move(i));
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
  std::map<std::string, size_t> poolIndex;
  std::vector<uint8_t> pool;
  if (usePool) {
    std::map<std::string, std::pair<size_t, size_t>> uses;  // text -> (count, first use)
    size_t order = 0;
    for (const Insn& i : insns_)
      for (const PushValue& v : i.pushes)
        if (v.type == PushValue::String && v.text.find('\0') == std::string::npos) {
          auto& u = uses[v.text];
          if (u.first++ == 0) u.second = order++;
        }
    std::vector<std::pair<std::string, std::pair<size_t, size_t>>> sorted(uses.begin(), uses.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
      if (a.second.first != b.second.first) return a.second.first > b.second.first;
      return a.second.second < b.second.second;
    });
    size_t bytes = 2;
    std::vector<uint8_t> data;
    AppendU16(data, 0);
    for (const auto& [text, use] : sorted) {
      if (poolIndex.size() >= 65535 || bytes + text.size() + 1 > 65535) break;
      poolIndex[text] = poolIndex.size();
      bytes += text.size() + 1;
      AppendString(data, text);
    }
    if (!poolIndex.empty()) {
      data[0] = uint8_t(poolIndex.size() & 0xFF);
      data[1] = uint8_t(poolIndex.size() >> 8);
      pool.push_back(kActionConstantPool);
      AppendU16(pool, unsigned(data.size()));
      pool.insert(pool.end(), data.begin(), data.end());
    }
  }

  // Encode every action's data; branch offsets and sizes are filled in afterwards.
  std::vector<std::vector<uint8_t>> bodies(insns_.size());
  for (size_t k = 0; k < insns_.size(); ++k) {
    const Insn& i = insns_[k];
    std::vector<uint8_t>& d = bodies[k];
    if (i.code == kActionPush) {
      for (const PushValue& v : i.pushes) {
        switch (v.type) {
          case PushValue::String: {
            auto it = poolIndex.find(v.text);
            if (it == poolIndex.end()) {
              d.push_back(0);
              AppendString(d, v.text);
            } else if (it->second < 256) {
              d.push_back(8);
              d.push_back(uint8_t(it->second));
            } else {
              d.push_back(9);
              AppendU16(d, unsigned(it->second));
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
      d = {0, 0};
    } else {
      d = i.data;
    }
    if (d.size() > 65535) {
      error = "An action of the script is too large.";
      return false;
    }
  }
  std::vector<size_t> offsets(insns_.size() + 1);
  size_t at = 0;
  for (size_t k = 0; k < insns_.size(); ++k) {
    offsets[k] = at;
    at += insns_[k].code >= 0x80 ? 3 + bodies[k].size() : 1;
  }
  offsets[insns_.size()] = at;
  auto labelOffset = [&](int label) -> long {
    long idx = labels_[label];
    return idx < 0 ? -1 : long(offsets[size_t(idx)]);
  };
  for (size_t k = 0; k < insns_.size(); ++k) {
    const Insn& i = insns_[k];
    std::vector<uint8_t>& d = bodies[k];
    if (i.target >= 0) {
      long target = labelOffset(i.target);
      long delta = target - long(offsets[k + 1]);
      if (target < 0 || delta < -32768 || delta > 32767) {
        error = "The script is too long: a jump does not reach its target.";
        return false;
      }
      d[0] = uint8_t(delta & 0xFF);
      d[1] = uint8_t((delta >> 8) & 0xFF);
    }
    for (const SizeFix& f : i.sizes) {
      long from = labelOffset(f.from), to = labelOffset(f.to);
      long size = to - from;
      if (from < 0 || to < 0 || size < 0 || size > 65535 || f.offset + 1 >= d.size()) {
        error = "The script is too long: a function or block exceeds 65535 bytes.";
        return false;
      }
      d[f.offset] = uint8_t(size & 0xFF);
      d[f.offset + 1] = uint8_t(size >> 8);
    }
  }
  out = pool;
  out.reserve(pool.size() + at + 1);
  for (size_t k = 0; k < insns_.size(); ++k) {
    out.push_back(insns_[k].code);
    if (insns_[k].code >= 0x80) {
      AppendU16(out, unsigned(bodies[k].size()));
      out.insert(out.end(), bodies[k].begin(), bodies[k].end());
    }
  }
  out.push_back(kActionEnd);
  return true;
}

}  // namespace halvix
