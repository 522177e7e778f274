#include "Tessel/editing/components/crc32.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

namespace {

// The system code "CRC error".
constexpr int kCrcError = 23;
// The block is read and then summed while it is still in the core's own
// cache: small enough to stay there (a megabyte goes back out to memory
// before the sum reads it), large enough that the calls cost nothing.
constexpr std::size_t kReadBlock = 256 << 10;

// The summing is libdeflate's, which uses the processor's carry-less multiply
// where there is one and is several times faster than zlib's table walk; its
// value is zlib's. zlib's value v over data started from s is ~raw(data, ~s):
// the register that runs without inversion is the inverse of zlib's value
// started from the inverse.
std::uint32_t RawUpdate(std::uint32_t raw, const std::uint8_t* data, std::size_t length) {
    return ~libdeflate_crc32(~raw, data, length);
}

}  // namespace

void Crc32UpdateByte(std::uint8_t byte, std::uint32_t& crc) {
    static const z_crc_t* const table = get_crc_table();
    crc = static_cast<std::uint32_t>(table[(crc ^ byte) & 0xFF]) ^ (crc >> 8);
}

void Crc32Update(const std::uint8_t* data, std::size_t length, std::uint32_t& crc) {
    if (!data || length == 0) return;
    crc = RawUpdate(crc, data, length);
}

int FileCrc32(const std::filesystem::path& path, std::uint32_t& crc) {
    crc = 0xFFFFFFFFu;
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        const int error = errno;
        crc = 0;
        return error ? error : ENOENT;
    }
    ::posix_fadvise(file, 0, 0, POSIX_FADV_SEQUENTIAL);
    int result = 0;
    try {
        std::vector<std::uint8_t> block(kReadBlock);
        for (;;) {
            const ssize_t got = ::read(file, block.data(), block.size());
            if (got < 0) {
                if (errno == EINTR) continue;
                // A sum over part of the file is no sum of the file.
                result = errno ? errno : EIO;
                break;
            }
            if (got == 0) break;
            Crc32Update(block.data(), static_cast<std::size_t>(got), crc);
        }
    } catch (...) {
        result = kCrcError;
    }
    ::close(file);
    crc = ~crc;
    return result;
}
