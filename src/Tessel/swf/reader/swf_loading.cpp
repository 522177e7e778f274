// Loading a movie's bytes: the projector probe, the 8-byte header check and
// the body, inflated when it is compressed.

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Tessel/swf/reader/swf_reader.h"

namespace {

// The offsets are tried in this order and the first match wins. LoadSwfFile takes a prefix of the
// table through probeCount: CSwfReader asks for 8, CSwfHeaderReader for 7, which leaves out the
// last one. Inserting an entry shifts what those counts cover.
constexpr std::uint32_t kProbeOffsets[] = {0x46000, 0x47000, 0x5c000, 0xc8000, 0xf1000, 0xf5000, 0x182000, 0x33c000};
constexpr std::size_t kHeaderBytes = 8;
constexpr std::uint32_t kMinFileLength = 21;

// Looks at the last three letters, in either case, and asks for no dot: "Game.EXE" and "gameexe"
// both match, while a bare "exe" is too short.
bool EndsWithExe(const std::string& name) {
    if (name.size() <= 3) return false;
    const std::string tail = name.substr(name.size() - 3);
    return std::tolower(static_cast<unsigned char>(tail[0])) == 'e' &&
           std::tolower(static_cast<unsigned char>(tail[1])) == 'x' &&
           std::tolower(static_cast<unsigned char>(tail[2])) == 'e';
}

// Returns false so that a caller can fail in one statement. An offset of -1 means that no byte
// position applies.
bool Failure(CSwfReadError& error, std::string message, std::int64_t offset = -1) {
    error.message = std::move(message);
    error.tagCode = -1;
    error.offset = offset;
    return false;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Inflates the body after the header into out.bytes (which holds the header
// already), never beyond kMaxSwfDataBytes. A stream that ends early keeps
// what it gave.
bool Inflate(const std::uint8_t* body, std::size_t bodySize, CSwfMovieData& out, CSwfReadError& error,
             std::uint64_t maxBytes) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return Failure(error, "zlib could not be initialised");
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, inflateEnd);
    std::size_t produced = out.bytes.size();
    // The first guess is twice the compressed size, held between 64 KiB and 16 MiB: a 10,000-byte
    // body starts at 65,536 bytes, a 1,000,000-byte one at 2,000,000.
    std::size_t chunk = std::clamp<std::size_t>(bodySize * 2, std::size_t{1} << 16, std::size_t{16} << 20);
    const auto* next = body;
    std::size_t left = bodySize;
    for (;;) {
        if (produced >= maxBytes) {
            out.bytes.clear();
            out.bytes.shrink_to_fit();
            return Failure(error, "the inflated movie is larger than the " + std::to_string(maxBytes >> 20) +
                                      " MiB the reader holds");
        }
        // Capping the room keeps produced, which counts the 8 header bytes too, from passing
        // maxBytes.
        const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, maxBytes - produced));
        // Growing the vector may move its storage, so next_out is taken from data() anew in each
        // round.
        out.bytes.resize(produced + room);
        // zlib counts in 32-bit units: hand it the input in pieces.
        const uInt take = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
        stream.next_in = const_cast<Bytef*>(next);
        stream.avail_in = take;
        stream.next_out = out.bytes.data() + produced;
        stream.avail_out = static_cast<uInt>(room);
        const int result = inflate(&stream, Z_NO_FLUSH);
        const std::size_t used = take - stream.avail_in;
        const std::size_t made = room - stream.avail_out;
        next += used;
        left -= used;
        produced += made;
        out.bytes.resize(produced);
        if (result == Z_STREAM_END) return true;
        if (used == 0 && made == 0 && result != Z_OK) return true;  // nothing more can come
        if (result == Z_BUF_ERROR || result == Z_OK) {
            // Spare output room with no input left means that zlib holds nothing back. A full
            // output buffer may hide pending bytes, so that case goes round again.
            if (left == 0 && stream.avail_out != 0) return true;  // the stream stops early: keep what came
            chunk = std::min<std::size_t>(chunk * 2, std::size_t{64} << 20);
            continue;
        }
        // The offset counts from the movie's header: with a body of 1000 bytes and 400 left, the
        // damage is reported at 8 + 600 = 608.
        return Failure(error, std::string("the compressed body is damaged: ") + (stream.msg ? stream.msg : "zlib error"),
                       static_cast<std::int64_t>(kHeaderBytes + (bodySize - left)));
    }
}

// Both kinds end as one buffer that starts with the 8 header bytes, so later offsets count from
// the header. An uncompressed movie takes over raw without a copy.
bool Decode(std::vector<std::uint8_t>&& raw, CSwfMovieData& out, CSwfReadError& error, std::uint64_t maxBytes) {
    out = CSwfMovieData{};
    if (raw.size() < kHeaderBytes) return Failure(error, "the file is shorter than the 8-byte SWF header", 0);
    const bool fws = raw[0] == 'F' && raw[1] == 'W' && raw[2] == 'S';
    const bool cws = raw[0] == 'C' && raw[1] == 'W' && raw[2] == 'S';
    if (!fws && !cws) return Failure(error, "not a Shockwave Flash file (the header is neither FWS nor CWS)", 0);
    out.version = raw[3];
    out.compressed = cws;
    // Low byte first: 10 27 00 00 gives 0x2710, or 10000. The casts come before the shifts because
    // a top byte of 0x80 or more would not fit a shifted int.
    out.fileLength = std::uint32_t(raw[4]) | std::uint32_t(raw[5]) << 8 | std::uint32_t(raw[6]) << 16 |
                     std::uint32_t(raw[7]) << 24;
    if (out.fileLength < kMinFileLength) return Failure(error, "the header's file size is too short", 4);
    if (fws) {
        // Bytes after the stated length are dropped, and a short file keeps what it has: a stated
        // 5000 with 4200 present keeps 4200.
        const std::uint64_t keep = std::min<std::uint64_t>(out.fileLength, raw.size());
        if (keep > maxBytes) return Failure(error, "the movie is larger than the reader holds");
        raw.resize(static_cast<std::size_t>(keep));
        out.bytes = std::move(raw);
        return true;
    }
    out.bytes.assign(raw.begin(), raw.begin() + kHeaderBytes);
    return Inflate(raw.data() + kHeaderBytes, raw.size() - kHeaderBytes, out, error, maxBytes);
}

}  // namespace

// Null data counts as empty and fails in Decode as too short. The 8 bytes kept beyond the limit
// let Decode still see an oversized movie: with a limit of 100, 500 bytes become 108, which a
// stated length of 300 turns into a failure.
bool LoadSwfBytes(const std::uint8_t* data, std::size_t size, CSwfMovieData& out, CSwfReadError& error,
                  std::uint64_t maxBytes) {
    if (!data) size = 0;
    std::vector<std::uint8_t> raw;
    // An uncompressed body past the limit is never needed.
    if (size > maxBytes + kHeaderBytes && data[0] == 'F') size = static_cast<std::size_t>(maxBytes + kHeaderBytes);
    raw.assign(data, data + size);
    return Decode(std::move(raw), out, error, maxBytes);
}

// The name in sourceName decides whether to probe for a projector, while path is what gets opened.
bool LoadSwfFile(const std::string& path, const std::string& sourceName, int probeCount, CSwfMovieData& out,
                 CSwfReadError& error, std::uint64_t maxBytes) {
    out = CSwfMovieData{};
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return Failure(error, "cannot open the file " + path);
    if (fseeko(file.get(), 0, SEEK_END) != 0) return Failure(error, "cannot read the file " + path);
    const std::int64_t fileSize = ftello(file.get());
    if (fileSize < 0) return Failure(error, "cannot read the file " + path);

    std::int64_t movieStart = 0;
    if (EndsWithExe(sourceName)) {
        bool found = false;
        const int probes = std::clamp(probeCount, 0, static_cast<int>(std::size(kProbeOffsets)));
        for (int i = 0; i < probes && !found; ++i) {
            // The zeroed fourth byte ends the string for strcmp.
            char signature[4] = {};
            if (fseeko(file.get(), kProbeOffsets[i], SEEK_SET) != 0) continue;
            if (std::fread(signature, 1, 3, file.get()) != 3) continue;
            if (std::strcmp(signature, "FWS") == 0 || std::strcmp(signature, "CWS") == 0) {
                movieStart = kProbeOffsets[i];
                found = true;
            }
        }
        if (!found) return Failure(error, "no movie was found inside the projector " + path);
    }
    if (fseeko(file.get(), movieStart, SEEK_SET) != 0) return Failure(error, "cannot read the file " + path);

    // Read no more than a movie can use: an uncompressed body is cut at its
    // header's length, and neither kind may pass the size limit.
    std::uint64_t want = static_cast<std::uint64_t>(fileSize - movieStart);
    want = std::min<std::uint64_t>(want, maxBytes + kHeaderBytes);
    if (want < kHeaderBytes) return Failure(error, "the file is shorter than the 8-byte SWF header", 0);
    std::vector<std::uint8_t> raw(kHeaderBytes);
    if (std::fread(raw.data(), 1, raw.size(), file.get()) != raw.size())
        return Failure(error, "the file is shorter than the 8-byte SWF header", 0);
    if (raw[0] == 'F') {
        const std::uint32_t length = std::uint32_t(raw[4]) | std::uint32_t(raw[5]) << 8 |
                                     std::uint32_t(raw[6]) << 16 | std::uint32_t(raw[7]) << 24;
        // The lower bound keeps the 8 bytes already read: a stated length of 5 leaves want at 8,
        // and Decode then rejects the header.
        want = std::min<std::uint64_t>(want, std::max<std::uint64_t>(length, kHeaderBytes));
    }
    raw.resize(static_cast<std::size_t>(want));
    const std::size_t got = std::fread(raw.data() + kHeaderBytes, 1, raw.size() - kHeaderBytes, file.get());
    if (got != raw.size() - kHeaderBytes) {
        if (std::ferror(file.get())) return Failure(error, "cannot read the file " + path);
        // A short read without an error keeps what came; trimming stops zero padding from being
        // parsed as tags.
        raw.resize(kHeaderBytes + got);
    }
    return Decode(std::move(raw), out, error, maxBytes);
}
