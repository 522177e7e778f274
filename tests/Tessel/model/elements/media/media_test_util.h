#pragma once
// Helpers of the media element tests.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/core/values/cxform.h"
#include "Tessel/core/values/matrix.h"

namespace media_test {

// The element base record in the layout of formats below 2.0.
inline void WriteOldElementBase(CByteWriter& writer) {
    writer.WriteInt16(7);
    writer.AddBlob(nullptr, 0);
    writer.WriteString("");
    CMatrix().Save(writer);
    CCxform().Save(writer);
    for (int i = 0; i < 4; ++i) writer.WriteInt(0);
    writer.WriteByte(0);
    for (int i = 0; i < 5; ++i) writer.WriteInt16(0);
    writer.WriteString("");
    writer.WriteString("");
}

inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace media_test
