/*
 * Turns a value into its saved bytes and back, through a CByteWriter and a CByteReader.
 */
#pragma once
// Save/Load helpers shared by the value tests.

#include "Tessel/core/values/byte_stream.h"

#include <vector>

template <typename Value>
std::vector<std::uint8_t> SaveBytes(const Value& value) {
    CByteWriter writer;
    value.Save(writer);
    std::vector<std::uint8_t> bytes(writer.GetSize());
    writer.Flatten(bytes.data());
    return bytes;
}

// Value must be default-constructible; consumed, when given, receives the reader's end position,
// so a test can compare it with bytes.size().
template <typename Value>
Value LoadBytes(const std::vector<std::uint8_t>& bytes, std::size_t* consumed = nullptr) {
    CByteReader reader;
    reader.SetData(bytes.size(), bytes.data());
    Value value;
    value.Load(reader);
    if (consumed) *consumed = reader.GetPosition();
    return value;
}
