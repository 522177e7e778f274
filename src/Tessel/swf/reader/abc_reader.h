#pragma once
// One ActionScript 3 byte-code block (the body of a DoABC tag), kept as the
// reader's own copy. Parsing and printing come with the AS3 decompiler; the
// SWF reader only keeps one per DoABC tag.

#include <cstdint>
#include <vector>

class CAbcReader {
public:
    // Copies length bytes (none when data is null or length is not above 0).
    CAbcReader(const std::uint8_t* data, std::int32_t length, std::int32_t swfVersion);
    virtual ~CAbcReader() = default;
    CAbcReader(const CAbcReader&) = delete;
    CAbcReader& operator=(const CAbcReader&) = delete;

    const std::uint8_t* GetData() const { return data.data(); }
    std::int32_t GetLength() const { return static_cast<std::int32_t>(data.size()); }
    std::int32_t GetSwfVersion() const { return swfVersion; }

private:
    std::int32_t swfVersion;
    std::vector<std::uint8_t> data;
};
