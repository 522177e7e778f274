#include "Tessel/swf/reader/abc_reader.h"

CAbcReader::CAbcReader(const std::uint8_t* bytes, std::int32_t length, std::int32_t version) : swfVersion(version) {
    if (bytes && length > 0) data.assign(bytes, bytes + length);
}
