#pragma once
// Checks shared by the element records' loaders: they turn a value that does
// not fit what remains, or a value a record cannot hold, into the byte
// reader's error, so a broken record fails its load as a short one does.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Tessel/core/values/byte_stream.h"

// Throws CByteReadError for what, at the reader's position.
[[noreturn]] inline void ThrowLoadError(const CByteReader& reader, const std::string& what) {
    throw CByteReadError(what, reader.GetPosition(), reader.GetRemaining());
}

// Throws unless count records of at least minBytes bytes each fit in what
// remains.
inline void CheckCount(const CByteReader& reader, std::uint64_t count, std::size_t minBytes, const char* what) {
    if (minBytes == 0) minBytes = 1;
    if (count > reader.GetRemaining() / minBytes)
        ThrowLoadError(reader, std::to_string(count) + " " + what);
}

// counter + 1, wrapping from the largest int32 to the smallest: counters come
// from documents and may hold any value.
inline std::int32_t NextCounter(std::int32_t counter) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + 1u);
}
