/*
 * Finds the AVM1 bytecode blocks in an SWF movie and writes replacements back with the enclosing
 * lengths corrected. FindActionBlocks inflates the file if needed, then walks its tags, noting
 * where code lies and which length fields surround it. The offsets index MovieBlocks::bytes, the
 * uncompressed image, so that vector must stay unchanged until SpliceActionBlocks has used them.
 * The splice result is uncompressed, and CompressedAsOriginal packs it again if the input was
 * zlib-compressed.
 */
#include "swf_action_blocks.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>

namespace avm1_test {

namespace {

// Byte and bit cursor that stops at m_end. Reading past the end yields zeros and pins the cursor
// there, so walking cut-off data still finishes. The vector is held by reference and must outlive
// the reader.
class CReader {
public:
    CReader(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t end) : m_b(bytes), m_at(at), m_end(end) {}
    bool Need(std::size_t n) const { return m_at + n <= m_end; }
    std::uint8_t U8() { return Need(1) ? m_b[m_at++] : (m_at = m_end, 0); }
    std::uint16_t U16() {
        const std::uint16_t v = static_cast<std::uint16_t>(U8());
        return static_cast<std::uint16_t>(v | (U8() << 8));
    }
    std::uint32_t U32() {
        // The low half gets its own statement because the operands of | have no fixed order of
        // evaluation.
        const std::uint32_t v = U16();
        return v | (static_cast<std::uint32_t>(U16()) << 16);
    }
    void String() {
        while (m_at < m_end && m_b[m_at] != 0) ++m_at;
        if (m_at < m_end) ++m_at;
    }
    // Takes bits from the highest down and keeps the rest of m_byte for the next call. Above 32
    // bits the earliest ones shift out of the result, so such long runs serve only for skipping.
    std::uint32_t Bits(int n) {
        std::uint32_t v = 0;
        for (int k = 0; k < n; ++k) {
            if (m_bit == 0) {
                m_byte = U8();
                m_bit = 8;
            }
            --m_bit;
            v = (v << 1) | ((m_byte >> m_bit) & 1);
        }
        return v;
    }
    // Drops the unread bits of the current byte. U8 ignores m_bit, so without this a later Bits
    // call would continue in a stale byte.
    void Align() { m_bit = 0; }
    void Rect() {
        Align();
        const int n = static_cast<int>(Bits(5));
        // Four values of n bits follow the 5-bit width: n = 15 makes 65 bits in all, so the
        // rectangle takes 9 bytes.
        Bits(4 * n);
        Align();
    }
    void Matrix() {
        Align();
        // The inner call reads the width, the outer one skips two values of that width. The first
        // two pairs are optional, the third is always present.
        if (Bits(1)) Bits(2 * static_cast<int>(Bits(5)));
        if (Bits(1)) Bits(2 * static_cast<int>(Bits(5)));
        Bits(2 * static_cast<int>(Bits(5)));
        Align();
    }
    void Cxform(bool alpha) {
        Align();
        const bool add = Bits(1), mul = Bits(1);
        const int n = static_cast<int>(Bits(4));
        const int count = (alpha ? 4 : 3) * ((add ? 1 : 0) + (mul ? 1 : 0));
        Bits(n * count);
        Align();
    }
    std::size_t At() const { return m_at; }
    std::size_t End() const { return m_end; }
    void Seek(std::size_t at) { m_at = at; }

private:
    const std::vector<std::uint8_t>& m_b;
    std::size_t m_at, m_end;
    std::uint8_t m_byte = 0;
    int m_bit = 0;
};

// Walks the event handlers at the end of a placement tag. Flag fields are 32 bits wide from
// version 6 on and 16 bits before; a zero field ends the list.
void ClipActions(CReader& r, int version, MovieBlocks& movie) {
    r.U16();
    if (version >= 6) r.U32();
    else r.U16();
    while (r.Need(version >= 6 ? 4 : 2)) {
        const std::uint32_t flags = version >= 6 ? r.U32() : r.U16();
        if (flags == 0) break;
        const std::size_t sizeAt = r.At();
        std::uint32_t size = r.U32();
        // The range starts right after the size field, so it includes the key byte that b.offset
        // skips below. With size 10 and a key byte, the block is 9 bytes long but the field still
        // covers 10.
        movie.lengths.push_back({LengthField::U32, sizeAt, sizeAt + 4, std::min<std::size_t>(sizeAt + 4 + size, r.End())});
        ActionBlock b;
        b.kind = 3;
        b.flags = flags;
        if (version >= 6 && (flags & 0x20000) && size > 0) {
            b.eventByte = r.U8();
            --size;
        }
        b.offset = r.At();
        b.length = std::min<std::size_t>(size, r.End() - r.At());
        movie.blocks.push_back(b);
        r.Seek(b.offset + b.length);
    }
}

// Records blocks and length fields for the tags between at and end, calling itself for the tags
// nested in a sprite.
void Tags(std::size_t at, std::size_t end, MovieBlocks& movie, int depth) {
    const std::vector<std::uint8_t>& bytes = movie.bytes;
    std::vector<ActionBlock>& out = movie.blocks;
    CReader r(bytes, at, end);
    while (r.Need(2)) {
        const std::size_t tagAt = r.At();
        const std::uint16_t header = r.U16();
        // The upper 10 bits are the tag code, the lower 6 the length: 0x0305 is tag 12 with 5
        // bytes. A length of 0x3F means that the real one follows as 32 bits.
        const int code = header >> 6;
        std::size_t length = header & 0x3F;
        if (length == 0x3F) length = r.U32();
        const std::size_t start = r.At();
        const std::size_t stop = std::min(end, start + length);
        CReader t(bytes, start, stop);
        movie.lengths.push_back({LengthField::TagHeader, tagAt, start, stop});
        switch (code) {
            case 12: out.push_back({1, 0, 0, start, stop - start}); break;
            case 59:
                t.U16();
                out.push_back({4, 0, 0, t.At(), stop - t.At()});
                break;
            case 39:
                t.U16();
                t.U16();
                // Sprite id and frame count are already consumed, so the nested tags start here.
                // The depth limit bounds recursion on hostile nesting.
                if (depth < 8) Tags(t.At(), stop, movie, depth + 1);
                break;
            case 7: {
                t.U16();
                while (t.Need(1)) {
                    if (t.U8() == 0) break;
                    t.U16();
                    t.U16();
                    t.Matrix();
                }
                // This older button tag has no condition field, so a constant 8 fills the place
                // where case 34 stores the conditions. The code runs to the end of the tag.
                out.push_back({2, 8, 0, t.At(), stop - t.At()});
                break;
            }
            case 34: {
                t.U16();
                t.U8();
                const std::size_t here = t.At();
                const std::uint16_t offset = t.U16();
                if (offset == 0) break;
                // The offset counts from its own field and spans only button records, which
                // splicing leaves alone, so it needs no LengthField.
                std::size_t p = here + offset;
                while (p + 4 <= stop) {
                    CReader c(bytes, p, stop);
                    const std::uint16_t size = c.U16();
                    const std::uint16_t conditions = c.U16();
                    // A record's size counts from its own start: p = 120 with size 30 puts code at
                    // 124 to 150 and the next record at 150. Size 0 marks the last record, which
                    // runs to the end of the tag.
                    const std::size_t codeEnd = size == 0 ? stop : std::min(stop, p + size);
                    // Sizes 1 to 3 cannot hold the record's own header. Stopping here also ensures
                    // that p advances by at least 4 each round.
                    if (codeEnd < c.At()) break;
                    if (size != 0) movie.lengths.push_back({LengthField::U16, p, p, codeEnd});
                    out.push_back({2, conditions, 0, c.At(), codeEnd - c.At()});
                    if (size == 0) break;
                    p += size;
                }
                break;
            }
            case 26:
            case 70: {
                const std::uint8_t flags = t.U8();
                const std::uint8_t flags2 = code == 70 ? t.U8() : 0;
                // Without this bit the tag has no clip actions. Otherwise the optional fields
                // below must be consumed in exactly this order to reach them.
                if (!(flags & 0x80)) break;
                t.U16();
                if (code == 70 && (flags2 & 0x08)) t.String();
                if (flags & 0x02) t.U16();
                if (flags & 0x04) t.Matrix();
                if (flags & 0x08) t.Cxform(true);
                if (flags & 0x10) t.U16();
                if (flags & 0x20) t.String();
                if (flags & 0x40) t.U16();
                if (code == 70 && (flags2 & 0x01)) break;  // filter lists: not walked here
                if (code == 70 && (flags2 & 0x02)) t.U8();
                if (code == 70 && (flags2 & 0x04)) t.U8();
                ClipActions(t, movie.version, movie);
                break;
            }
            default: break;
        }
        // Continues from the declared end, however much of the tag the inner reader consumed.
        r.Seek(stop);
        if (code == 0) break;
    }
}

}  // namespace

// A file that cannot be opened gives an empty vector, which FindActionBlocks reports as "not a
// movie".
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

MovieBlocks FindActionBlocks(const std::vector<std::uint8_t>& file) {
    MovieBlocks movie;
    if (file.size() < 8 || file[1] != 'W' || file[2] != 'S') {
        movie.error = "not a movie";
        return movie;
    }
    movie.version = file[3];
    movie.signature = static_cast<char>(file[0]);
    const std::uint32_t total = file[4] | (file[5] << 8) | (file[6] << 16) | (static_cast<std::uint32_t>(file[7]) << 24);
    if (file[0] == 'F') {
        movie.bytes = file;
    } else if (file[0] == 'C') {
        movie.bytes.assign(file.begin(), file.begin() + 8);
        // The declared length includes the 8 header bytes. It is capped at 64 MiB so that a wrong
        // header cannot force a huge allocation.
        movie.bytes.resize(std::max<std::size_t>(8, std::min<std::uint32_t>(total, 64u << 20)));
        uLongf size = static_cast<uLongf>(movie.bytes.size() - 8);
        const int rc = uncompress(movie.bytes.data() + 8, &size, file.data() + 8, static_cast<uLong>(file.size() - 8));
        // Z_BUF_ERROR means the buffer filled before the stream ended; the part already inflated
        // is still walked.
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            movie.error = "bad zlib data";
            return movie;
        }
        movie.bytes.resize(8 + size);
        // The image now describes itself as uncompressed, while movie.signature keeps the 'C' for
        // CompressedAsOriginal.
        movie.bytes[0] = 'F';
    } else {
        movie.error = "LZMA-compressed movies are not read here";
        return movie;
    }
    CReader r(movie.bytes, 8, movie.bytes.size());
    r.Rect();
    // The rate is 8.8 fixed point: 0x1800 gives 24.0.
    movie.frameRate = r.U16() / 256.0;
    movie.frameCount = r.U16();
    // The file length counts the header too, so its range starts at 0 although the field sits at
    // 4.
    movie.lengths.push_back({LengthField::U32, 4, 0, movie.bytes.size()});
    Tags(r.At(), movie.bytes.size(), movie, 0);
    return movie;
}

// Keys of the map are block offsets as found in movie.blocks; a key that matches no block is
// ignored.
std::vector<std::uint8_t> SpliceActionBlocks(const MovieBlocks& movie,
                                             const std::map<std::size_t, std::vector<std::uint8_t>>& code) {
    struct Edit {
        std::size_t at, length;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Edit> edits;
    for (const ActionBlock& b : movie.blocks) {
        const auto it = code.find(b.offset);
        if (it != code.end()) edits.push_back({b.offset, b.length, it->second});
    }
    // Inner fields first, so that a header that grows counts in the fields around it.
    std::vector<LengthField> fields = movie.lengths;
    std::stable_sort(fields.begin(), fields.end(),
                     [](const LengthField& a, const LengthField& b) { return a.end - a.start < b.end - b.start; });
    const auto little = [](std::uint64_t value, int bytes) {
        std::vector<std::uint8_t> out;
        for (int k = 0; k < bytes; ++k) out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
        return out;
    };
    // Each rewritten field becomes an edit itself, so larger fields see its growth. If a 60-byte
    // action tag in a sprite grows to 70, its header goes from 2 to 6 bytes and the sprite grows
    // by 14.
    for (const LengthField& f : fields) {
        std::ptrdiff_t delta = 0;
        for (const Edit& e : edits)
            if (e.at >= f.start && e.at + e.length <= f.end)
                delta += static_cast<std::ptrdiff_t>(e.bytes.size()) - static_cast<std::ptrdiff_t>(e.length);
        if (delta == 0) continue;
        // A negative delta wraps when cast, but unsigned addition wraps back: 10 with -3 gives 7.
        const std::size_t value = f.end - f.start + static_cast<std::size_t>(delta);
        const std::uint8_t* p = movie.bytes.data() + f.at;
        switch (f.form) {
            case LengthField::U32: edits.push_back({f.at, 4, little(value, 4)}); break;
            case LengthField::U16: edits.push_back({f.at, 2, little(value, 2)}); break;
            case LengthField::TagHeader: {
                const unsigned tag = (p[0] | (p[1] << 8)) >> 6;
                const bool wasLong = (p[0] & 0x3F) == 0x3F;
                std::vector<std::uint8_t> header;
                // The short form stays only while the length is below 63. A header that was long
                // remains long even if the new length would fit.
                if (!wasLong && value < 0x3F) {
                    header = little((tag << 6) | value, 2);
                } else {
                    header = little((tag << 6) | 0x3F, 2);
                    const auto size = little(value, 4);
                    header.insert(header.end(), size.begin(), size.end());
                }
                edits.push_back({f.at, wasLong ? 6u : 2u, header});
                break;
            }
        }
    }
    // The copy below only moves forward, so the edits must be in file order rather than in order
    // of field size.
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
    std::vector<std::uint8_t> out;
    std::size_t at = 0;
    for (const Edit& e : edits) {
        out.insert(out.end(), movie.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                   movie.bytes.begin() + static_cast<std::ptrdiff_t>(e.at));
        out.insert(out.end(), e.bytes.begin(), e.bytes.end());
        at = e.at + e.length;
    }
    out.insert(out.end(), movie.bytes.begin() + static_cast<std::ptrdiff_t>(at), movie.bytes.end());
    return out;
}

std::vector<std::uint8_t> CompressedAsOriginal(const MovieBlocks& movie, const std::vector<std::uint8_t>& uncompressed) {
    if (movie.signature != 'C' || uncompressed.size() < 8) return uncompressed;
    // compressBound gives the worst-case size, so compress2 has room enough; it then sets size to
    // the bytes really written.
    uLongf size = compressBound(static_cast<uLong>(uncompressed.size() - 8));
    std::vector<std::uint8_t> out(8 + size);
    // The 8 header bytes stay uncompressed, and their length field keeps giving the uncompressed
    // size.
    std::copy(uncompressed.begin(), uncompressed.begin() + 8, out.begin());
    out[0] = 'C';
    if (compress2(out.data() + 8, &size, uncompressed.data() + 8, static_cast<uLong>(uncompressed.size() - 8),
                  Z_BEST_COMPRESSION) != Z_OK)
        return uncompressed;
    out.resize(8 + size);
    return out;
}

}  // namespace avm1_test
