#include "platform/deflate.h"

#include <libdeflate.h>

#include <array>
#include <memory>

namespace {

constexpr int kMaxLevel = 12;

struct CompressorFree {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorFree>;

// A compressor holds a few hundred kilobytes of tables: each thread keeps
// one per level it used.
libdeflate_compressor* CompressorFor(int level) {
    thread_local std::array<Compressor, kMaxLevel + 1> compressors;
    Compressor& slot = compressors[static_cast<std::size_t>(level)];
    if (!slot) slot.reset(libdeflate_alloc_compressor(level));
    return slot.get();
}

}  // namespace

bool DeflateBuffer(const std::uint8_t* data, std::size_t size, int level, std::vector<std::uint8_t>& out) {
    out.clear();
    if (level < 0 || level > kMaxLevel) return false;
    libdeflate_compressor* compressor = CompressorFor(level);
    if (!compressor) return false;
    try {
        out.resize(libdeflate_zlib_compress_bound(compressor, size));
    } catch (const std::bad_alloc&) {
        out = {};
        return false;
    }
    const std::size_t length = libdeflate_zlib_compress(compressor, size ? data : nullptr, size, out.data(), out.size());
    // The bound always suffices; a zero length cannot happen with it.
    if (length == 0) {
        out.clear();
        return false;
    }
    out.resize(length);
    return true;
}
