#pragma once
// Metafiles built byte by byte for the converter tests, and the npm
// swf-parser's reading of the SWF they become.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace metafile_test {

namespace fs = std::filesystem;

// Little-endian byte writer.
struct Bytes {
    std::vector<uint8_t> data;
    Bytes& U8(uint32_t v) {
        data.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Bytes& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    Bytes& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    Bytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    Bytes& F32(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return U32(bits);
    }
    Bytes& Append(const std::vector<uint8_t>& more) {
        data.insert(data.end(), more.begin(), more.end());
        return *this;
    }
    size_t Size() const { return data.size(); }
};

// An EMF: a header with the given bounds (device units), frame
// (hundredths of a millimetre), device size in pixels and millimetres.
struct EmfHeader {
    int32_t bounds[4] = {0, 0, 99, 99};
    int32_t frame[4] = {0, 0, 2539, 2539};
    // A screen of 96 pixels to the inch: one pixel becomes 20 twips.
    int32_t device[2] = {960, 960};
    int32_t millimetres[2] = {254, 254};
    // Written after the basic header (108 bytes in all) when not 0.
    int32_t micrometres[2] = {0, 0};
    uint16_t handles = 8;
    uint32_t signature = 0x464D4520;
    uint32_t type = 1;
};

class EmfBuilder {
public:
    explicit EmfBuilder(const EmfHeader& header = EmfHeader());
    // A record of the type whose body follows the 8-byte head; its size is set.
    EmfBuilder& Record(uint32_t type, const Bytes& body);
    // Common records.
    EmfBuilder& Int32s(uint32_t type, std::initializer_list<int32_t> values);
    EmfBuilder& Eof();
    std::vector<uint8_t> Build() const { return m_bytes.data; }

private:
    Bytes m_bytes;
};

// A WMF, placeable when placeable is set.
struct WmfPlaceable {
    int16_t box[4] = {0, 0, 2880, 1440};
    uint16_t unitsPerInch = 1440;
    int checksumFlip = 0;  // xor into the checksum word
};

class WmfBuilder {
public:
    WmfBuilder(const WmfPlaceable* placeable, uint16_t objects = 8);
    // A record of the function with its parameter words.
    WmfBuilder& Record(uint16_t function, const std::vector<uint16_t>& words);
    WmfBuilder& End() { return Record(0, {}); }
    std::vector<uint8_t> Build() const { return m_bytes.data; }

private:
    Bytes m_bytes;
};

// Parameter words of a text: the bytes padded to whole words.
std::vector<uint16_t> TextWords(const std::string& text);
// A bottom-up BITMAPINFOHEADER with the colour table and rows given.
std::vector<uint8_t> Dib(int32_t width, int32_t height, uint16_t bitCount, const std::vector<uint8_t>& table,
                         const std::vector<uint8_t>& rows, uint32_t colorsUsed = 0);

using Parsed = std::map<std::string, std::string>;

struct Converted {
    int result = 0;
    Parsed swf;              // swf-parser's values by path (empty without the parser)
    std::string parseError;  // what the parser said when it failed
    fs::path path;
};

// Writes the bytes to a file, converts it and reads the SWF back when the
// parser is there; emf chooses the converter.
Converted Convert(const std::vector<uint8_t>& metafile, bool emf, const std::string& name);
// The SWF at path as swf-parser reads it; false with error when it cannot.
bool ParseSwf(const fs::path& swf, Parsed& values, std::string& error);
// Several SWF files in one run of the parser, in order; a file it cannot
// read gives an empty map. Empty without the parser.
std::vector<Parsed> ParseSwfs(const std::vector<fs::path>& swfs);
// Converts each file (all must convert) and reads every result back in one
// run of the parser; an empty list when a conversion failed.
std::vector<Parsed> ConvertAndParseAll(const std::vector<std::vector<uint8_t>>& metafiles, bool emf,
                                       const std::string& prefix);
// Converts without parsing (for ParseSwfs).
int ConvertOnly(const std::vector<uint8_t>& metafile, bool emf, const std::string& name, fs::path& swf);
bool HaveParser();

std::string Get(const Parsed& values, const std::string& path);
int Number(const Parsed& values, const std::string& path);
// Indices of the tags of one type, in order.
std::vector<int> TagsOfType(const Parsed& values, const std::string& type);

}  // namespace metafile_test
