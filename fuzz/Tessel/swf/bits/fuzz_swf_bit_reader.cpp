// The SWF bit reader over any bytes: the first bytes choose a limit and a
// program of reads; every read must stay inside the limit, and once a read
// passed it the overrun flag stays set.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Tessel/swf/bits/swf_bit_reader.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // Clamped to what follows the first byte: a length byte of 200 in an 11-byte input gives a
    // 10-byte program and an empty buffer to read.
    const std::size_t programSize = std::min<std::size_t>(data[0], size - 1);
    const std::uint8_t* program = data + 1;
    const std::uint8_t* bytes = program + programSize;
    const std::size_t count = size - 1 - programSize;
    CSwfBitReader in(bytes, count);
    // The limit can fall anywhere from 0 to count: with count 10 and data[1] at 25 it is 10 - 25 %
    // 11 = 7. Unless the program is empty, data[1] is also its first operation.
    in.SetLimit(count - (count ? data[1] % (count + 1) : 0));
    bool overrun = false;
    for (std::size_t i = 0; i < programSize; ++i) {
        const std::uint8_t op = program[i];
        switch (op & 0x0F) {
            case 0: in.ReadU8(); break;
            case 1: in.ReadU16(); break;
            // Bit 3 of op is clear here and in the next case, so the widths are even, 0 to 30: op
            // 0x53 asks for 10 bits.
            case 2: in.ReadU32(); break;
            case 3: in.GetBits(op >> 3); break;
            case 4: in.GetSBits(op >> 3); break;
            case 5: {
                const auto text = in.ReadString();
                if (!text.empty()) Check(text.data() >= reinterpret_cast<const char*>(bytes) &&
                                         text.data() + text.size() <= reinterpret_cast<const char*>(bytes) + in.Limit());
                break;
            }
            case 6: in.ReadColor(op & 0x10); break;
            case 7: in.ReadTagHeader(); break;
            case 8: {
                CSwfRectRecord r;
                in.ReadRect(r, op & 0x10);
                if (op & 0x10) Check(r.xmin <= r.xmax && r.ymin <= r.ymax);
                break;
            }
            case 9: {
                CSwfMatrixRecord m;
                in.ReadMatrix(m);
                m.TransformBounds(CSwfRectRecord{-(op << 8), op << 12, -op, op << 20});
                break;
            }
            case 10: {
                CSwfCxformRecord c;
                in.ReadCxform(c, op & 0x10);
                break;
            }
            // Targets run from -53 to 187, so positions before the start are tried as well.
            case 11: in.Seek(static_cast<std::int64_t>(op) - 64); break;
            case 12: in.Skip(static_cast<std::int64_t>(op) * 1000); break;
            case 13: in.Align(); break;
            default: {
                const std::uint8_t* here = in.Here();
                // A pointer equal to the limit's end fails, so at the end Here has to give null.
                if (here) Check(here >= bytes && here < bytes + in.Limit());
                Check(in.Remaining() <= in.Limit());
            }
        }
        // Compares against the flag left by the previous operation, so even a Seek backwards must
        // not clear it.
        if (overrun) Check(in.Overrun());
        overrun = in.Overrun();
    }
    return 0;
}
