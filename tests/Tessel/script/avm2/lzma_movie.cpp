#include "lzma_movie.h"

#include <lzma.h>

namespace avm2_test {

std::vector<std::uint8_t> UncompressedMovie(const std::vector<std::uint8_t>& movie, std::string& why) {
    // "ZWS", version, u32 length of the whole uncompressed movie, u32 length of
    // the stream, five bytes of LZMA properties, the raw LZMA stream.
    if (movie.size() < 3 || movie[0] != 'Z' || movie[1] != 'W' || movie[2] != 'S') return movie;
    if (movie.size() < 17) {
        why = "the LZMA header is cut short";
        return {};
    }
    const std::uint32_t total = movie[4] | movie[5] << 8 | movie[6] << 16 | std::uint32_t(movie[7]) << 24;
    if (total < 8 || total > (1u << 30)) {
        why = "the uncompressed length is out of range";
        return {};
    }
    // The stream as the LZMA tools write it alone: properties, then the
    // uncompressed length of the body as eight bytes.
    std::vector<std::uint8_t> stream(movie.begin() + 12, movie.begin() + 17);
    const std::uint64_t body = total - 8;
    for (int k = 0; k < 8; ++k) stream.push_back(static_cast<std::uint8_t>(body >> (8 * k)));
    stream.insert(stream.end(), movie.begin() + 17, movie.end());

    std::vector<std::uint8_t> out(movie.begin(), movie.begin() + 8);
    out[0] = 'F';
    out.resize(total);
    lzma_stream z = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&z, UINT64_MAX) != LZMA_OK) {
        why = "the LZMA decoder does not start";
        return {};
    }
    z.next_in = stream.data();
    z.avail_in = stream.size();
    z.next_out = out.data() + 8;
    z.avail_out = body;
    const lzma_ret result = lzma_code(&z, LZMA_FINISH);
    const bool complete = z.avail_out == 0;
    lzma_end(&z);
    if ((result != LZMA_STREAM_END && result != LZMA_OK) || !complete) {
        why = "the LZMA stream does not decode";
        return {};
    }
    return out;
}

}  // namespace avm2_test
