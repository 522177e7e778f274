#pragma once
// Helpers shared by the element tests: a fresh serialization context per
// test, the format version to read with, and byte images of records.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/serialize_context.h"

namespace elements_test {

// The flattened image of a writer.
inline std::vector<std::uint8_t> Bytes(const CByteWriter& writer) {
    std::vector<std::uint8_t> bytes(writer.GetSize());
    writer.Flatten(bytes.data());
    return bytes;
}

// A reader over bytes.
inline CByteReader Reader(const std::vector<std::uint8_t>& bytes) {
    CByteReader reader;
    reader.SetData(bytes.size(), bytes.data());
    return reader;
}

// Sets the context's format version.
inline void SetVersion(std::uint8_t major, std::uint8_t minor) {
    CSerializeContext* context = CSerializeContext::Instance();
    context->majorVersion = major;
    context->minorVersion = minor;
}

// Each test starts with a fresh context at format 2.60 whose current library
// is the fixture's own, and leaves none behind.
class ElementsTest : public testing::Test {
protected:
    void SetUp() override {
        CSerializeContext::FreeInstance();
        SetVersion(2, 60);
        CSerializeContext* context = CSerializeContext::Instance();
        m_ownLibrary = context->currentLibrary;
        context->currentLibrary = &library;
    }
    void TearDown() override {
        CSerializeContext::Instance()->currentLibrary = m_ownLibrary;
        CSerializeContext::FreeInstance();
    }

    CLibrary library;

private:
    CLibrary* m_ownLibrary = nullptr;
};

}  // namespace elements_test
