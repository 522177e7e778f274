#pragma once
// Deflates a whole buffer at once into the zlib format (RFC 1950), the form
// of CWS bodies and lossless bitmaps. Streams and reading keep using zlib.

#include <cstddef>
#include <cstdint>
#include <vector>

// Replaces out with the zlib-format deflate of the bytes at the level (1
// fastest .. 12 smallest; 0 stores). False, with out emptied, for a level
// outside 0 .. 12 and when memory runs out.
bool DeflateBuffer(const std::uint8_t* data, std::size_t size, int level, std::vector<std::uint8_t>& out);
