#pragma once
// A small assembler for AVM1 action bytes in tests.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace avm1_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes Op(std::uint8_t code) { return {code}; }

inline Bytes Action(std::uint8_t code, const Bytes& payload) {
    Bytes out{code, static_cast<std::uint8_t>(payload.size() & 0xFF), static_cast<std::uint8_t>(payload.size() >> 8)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline Bytes Str(const std::string& s) {
    Bytes out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

inline Bytes U16(int v) { return {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF)}; }

// Push values: each a type byte and its payload.
inline Bytes PStr(const std::string& s) { return Cat({{0}, Str(s)}); }
inline Bytes PInt(std::int32_t v) {
    Bytes out{7, 0, 0, 0, 0};
    std::memcpy(&out[1], &v, 4);
    return out;
}
inline Bytes PDouble(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    const std::uint32_t high = static_cast<std::uint32_t>(bits >> 32), low = static_cast<std::uint32_t>(bits);
    Bytes out{6};
    for (std::uint32_t w : {high, low})
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
    return out;
}
inline Bytes PFloat(float v) {
    Bytes out{1, 0, 0, 0, 0};
    std::memcpy(&out[1], &v, 4);
    return out;
}
inline Bytes PReg(std::uint8_t r) { return {4, r}; }
inline Bytes PBool(bool b) { return {5, static_cast<std::uint8_t>(b ? 1 : 0)}; }
inline Bytes PNull() { return {2}; }
inline Bytes PUndefined() { return {3}; }
inline Bytes PConst(std::uint8_t index) { return {8, index}; }

inline Bytes Push(std::initializer_list<Bytes> values) { return Action(0x96, Cat(values)); }
inline Bytes Jump(int offset) { return Action(0x99, U16(offset)); }
inline Bytes If(int offset) { return Action(0x9D, U16(offset)); }
inline Bytes Pool(std::initializer_list<std::string> names) {
    Bytes payload = U16(static_cast<int>(names.size()));
    for (const std::string& n : names) {
        Bytes s = Str(n);
        payload.insert(payload.end(), s.begin(), s.end());
    }
    return Action(0x88, payload);
}

// for (k in object) { body } as the project's compiler writes it: the names
// come through register 0; with breaks set, the body ends with a break, a
// jump to the loop after the jump back that pops the names left.
inline Bytes ForIn(const std::string& object, const Bytes& body, bool breaks = false) {
    const Bytes cleanup = Cat({Push({PNull()}), Op(0x49), Op(0x12), If(-11)});
    const Bytes pass = Cat({Push({PStr("k"), PReg(0)}), Op(0x1D), body, breaks ? Jump(5) : Bytes{}});
    const Bytes test = Cat({Action(0x87, {0}), Push({PNull()}), Op(0x49),
                            If(static_cast<int>(pass.size() + 5 + cleanup.size()))});
    return Cat({Push({PStr(object)}), Op(0x1C), Op(0x55), test, pass,
                Jump(-static_cast<int>(test.size() + pass.size() + 5)), cleanup});
}

}  // namespace avm1_test
