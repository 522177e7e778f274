// Drives CByteReader with a sequence of reads chosen by the input over bytes
// taken from the input. Checks: no access outside the buffer (sanitizers), a
// failed read throws CByteReadError and leaves the position, and values with
// an exact encoding write back to the very bytes they were read from.

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/core/values/cxform.h"
#include "Tessel/core/values/matrix.h"
#include "Tessel/core/values/rgba.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

enum ReadKind : std::uint8_t {
    kByte, kBool, kInt16, kUInt32, kInt, kFloat, kDouble, kBlob, kWideString, kString,
    kMatrix, kCxform, kRgba, kReadKindCount
};

void Check(bool condition) {
    if (!condition) std::abort();
}

// The flattened image of what the writer holds.
std::vector<std::uint8_t> Image(const CByteWriter& writer) {
    std::vector<std::uint8_t> bytes(writer.GetSize());
    writer.Flatten(bytes.data());
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    const std::size_t opCount = provider.ConsumeIntegralInRange<std::size_t>(0, 32);
    const std::vector<std::uint8_t> ops = provider.ConsumeBytes<std::uint8_t>(opCount);
    const std::vector<std::uint8_t> buffer = provider.ConsumeRemainingBytes<std::uint8_t>();

    CByteReader reader;
    // An exact-size heap copy, so that the sanitizers see any byte beyond it.
    reader.SetData(buffer.size(), buffer.data());

    for (std::uint8_t op : ops) {
        const std::size_t before = reader.GetPosition();
        CByteWriter echo;  // the value written back, when its encoding is exact
        bool exact = true;
        try {
            switch (static_cast<ReadKind>(op % kReadKindCount)) {
            case kByte: { std::uint8_t v; reader.ReadByte(v); echo.WriteByte(v); break; }
            case kBool: { bool v; reader.ReadBool(v); exact = false; break; }
            case kInt16: { std::int16_t v; reader.ReadInt16(v); echo.WriteInt16(v); break; }
            case kUInt32: { std::uint32_t v; reader.ReadUInt32(v); echo.WriteUInt32(v); break; }
            case kInt: { std::int32_t v; reader.ReadInt(v); echo.WriteInt(v); break; }
            case kFloat: { float v; reader.ReadFloat(v); echo.WriteInt(v); break; }
            case kDouble: { double v; reader.ReadDouble(v); echo.WriteDouble(v); break; }
            case kBlob: {
                std::unique_ptr<std::uint8_t[]> blob;
                std::uint32_t length = 0;
                reader.ReadBlob(blob, length);
                Check((length == 0) == (blob == nullptr));
                echo.AddBlob(blob.get(), length);
                const auto image = Image(echo);  // flatten while the blob is alive
                Check(image.size() == reader.GetPosition() - before);
                Check(std::memcmp(image.data(), buffer.data() + before, image.size()) == 0);
                exact = false;
                break;
            }
            case kWideString: {
                std::u16string text;
                reader.ReadWideString(text);
                // Only the wide form encodes exactly.
                exact = buffer[before] == 0xFF && buffer[before + 1] == 0xFF && buffer[before + 2] == 0xFF &&
                        buffer[before + 3] == 0xFF;
                if (exact) echo.WriteWideString(text);
                break;
            }
            case kString: { std::string text; reader.ReadString(text); exact = false; break; }
            case kMatrix: { CMatrix m; m.Load(reader); m.Save(echo); break; }
            case kCxform: { CCxform c; c.Load(reader); c.Save(echo); break; }
            case kRgba: { CRGBA c; c.Load(reader); c.Save(echo); break; }
            default: break;
            }
        } catch (const CByteReadError& error) {
            // A single read leaves the position; a record fails at the value
            // that did not fit, after the values before it.
            const std::size_t at = reader.GetPosition();
            Check(error.GetOffset() == at && at <= reader.GetSize());
            if (op % kReadKindCount < kMatrix) Check(at == before);
            else Check(at >= before);
            continue;
        }
        const std::size_t after = reader.GetPosition();
        Check(after > before && after <= reader.GetSize());
        if (exact) {
            const auto image = Image(echo);
            Check(image.size() == after - before);
            Check(std::memcmp(image.data(), buffer.data() + before, image.size()) == 0);
        }
    }
    return 0;
}
