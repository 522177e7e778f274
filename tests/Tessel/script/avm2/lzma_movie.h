// Movies compressed with LZMA ("ZWS"), which the SWF reader does not open, as
// the uncompressed movie ("FWS") that it does.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace avm2_test {

// The movie unchanged unless it is LZMA-compressed; then the same movie
// uncompressed, or empty with why set when its stream does not decode.
std::vector<std::uint8_t> UncompressedMovie(const std::vector<std::uint8_t>& movie, std::string& why);

}  // namespace avm2_test
