// The SWF import over any movie bytes: the movie is parsed and imported
// into a library with the document's hooks and a movie clip, as File >
// Import does. An FWS movie whose version byte has bit 0x80 set is
// compressed into a CWS movie first (with the bit cleared). Movies that
// unpack to more than 256 KB are refused by the reader.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Tessel/editing/swf_import/swf_document_import.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/script/avm1/install.h"
#include "Tessel/swf/reader/swf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool installed = [] {
        InstallActionDecompiler();
        CSerializeContext::Instance()->majorVersion = 2;
        CSerializeContext::Instance()->minorVersion = 60;
        return true;
    }();
    (void)installed;
    std::vector<std::uint8_t> movie(data, data + size);
    const std::uint8_t mode = size > 3 && movie[0] == 'F' ? movie[3] : 0;
    if (mode & 0x80) {
        movie[3] &= 0x7F;
        if (movie.size() >= 8) {
            uLongf packedSize = compressBound(static_cast<uLong>(movie.size() - 8));
            std::vector<std::uint8_t> packed(8 + packedSize);
            if (compress2(packed.data() + 8, &packedSize, movie.data() + 8, static_cast<uLong>(movie.size() - 8),
                          1) == Z_OK) {
                std::copy(movie.begin(), movie.begin() + 8, packed.begin());
                packed[0] = 'C';
                packed.resize(8 + packedSize);
                movie = std::move(packed);
            }
        }
    }
    CSwfReader reader;
    // A few kilobytes of compressed movie can inflate to megabytes of sound,
    // which the import decodes and resamples whole for its preview: a
    // second an input. A quarter of a megabyte still takes in every tag and
    // sound kind.
    reader.maxDataBytes = std::uint64_t{256} << 10;
    if (!reader.ParseData(movie.data(), movie.size())) return 0;
    CImportedSwf imported;
    ImportParsedSwf(reader, imported);
    return 0;
}
