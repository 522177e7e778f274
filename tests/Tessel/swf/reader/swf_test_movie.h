#pragma once
// Small SWF movies written field by field for the reader's tests: tag
// bodies with integers, strings, bit fields, matrices and rectangles, tags
// with short or long headers, and whole FWS or CWS movies.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../image_fixtures.h"
#include "../writer/every_tag_movie.h"
#include "Tessel/swf/bits/swf_bit_reader.h"
#include "Tessel/swf/writer/swf_movie.h"

namespace swf_test_movie {

using Bytes = std::vector<std::uint8_t>;

// Bytes of one tag body, written field by field.
struct Body {
    Bytes b;
    int used = 8;
    Body& U8(unsigned v) {
        used = 8;
        b.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    Body& U16(unsigned v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
    Body& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Body& Str(const std::string& s) {
        for (char c : s) U8(static_cast<unsigned char>(c));
        return U8(0);
    }
    Body& Raw(const Bytes& r) {
        used = 8;
        b.insert(b.end(), r.begin(), r.end());
        return *this;
    }
    Body& Bits(std::uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (used == 8) {
                b.push_back(0);
                used = 0;
            }
            if ((value >> i) & 1u) b.back() |= static_cast<std::uint8_t>(0x80u >> used);
            ++used;
        }
        return *this;
    }
    // A MATRIX with translation only (16-bit fields).
    Body& Translate(int x, int y) {
        Bits(0, 1).Bits(0, 1).Bits(16, 5).Bits(static_cast<std::uint32_t>(x) & 0xFFFF, 16);
        Bits(static_cast<std::uint32_t>(y) & 0xFFFF, 16);
        used = 8;
        return *this;
    }
    // A RECT with 16-bit fields.
    Body& Rect(int xmin, int xmax, int ymin, int ymax) {
        Bits(16, 5);
        for (int v : {xmin, xmax, ymin, ymax}) Bits(static_cast<std::uint32_t>(v) & 0xFFFF, 16);
        used = 8;
        return *this;
    }
};

inline Bytes Tag(unsigned code, const Bytes& body, bool forceLong = false) {
    Body t;
    if (body.size() < 0x3F && !forceLong) {
        t.U16((code << 6) | static_cast<unsigned>(body.size()));
    } else {
        t.U16((code << 6) | 0x3F).U32(static_cast<std::uint32_t>(body.size()));
    }
    t.Raw(body);
    return t.b;
}

inline Bytes Tag(unsigned code, const Body& body) { return Tag(code, body.b); }

// A movie: header, frame rectangle, rate and count, then the tags as given.
struct Movie {
    std::vector<Bytes> tags;
    int version = 8;
    CSwfRectRecord rect{0, 11000, 0, 8000};
    unsigned rate = 0x1800;
    unsigned frames = 1;

    Movie& Add(Bytes tag) {
        tags.push_back(std::move(tag));
        return *this;
    }
    Movie& Add(unsigned code, const Body& body) { return Add(Tag(code, body)); }
    Movie& ShowFrame() { return Add(Tag(1, Bytes{})); }
    Movie& End() { return Add(Tag(0, Bytes{})); }

    Bytes Build(bool compressed = false) const {
        Body body;
        body.Rect(rect.xmin, rect.xmax, rect.ymin, rect.ymax).U16(rate).U16(frames);
        for (const Bytes& t : tags) body.Raw(t);
        Bytes out{compressed ? std::uint8_t('C') : std::uint8_t('F'), 'W', 'S', static_cast<std::uint8_t>(version)};
        const auto length = static_cast<std::uint32_t>(body.b.size() + 8);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
        if (!compressed) {
            out.insert(out.end(), body.b.begin(), body.b.end());
        } else {
            const Bytes packed = fixtures::Deflate(body.b);
            out.insert(out.end(), packed.begin(), packed.end());
        }
        return out;
    }
};

// The project's own export of every content kind into dir, uncompressed
// and compressed: the two files, or none when writing failed.
inline std::vector<std::filesystem::path> WriteOwnExports(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (const bool compress : {false, true}) {
        CSwfMovie movie;
        tessel_test::AddEveryTag(movie, false);
        files.push_back(dir / (compress ? "cws.swf" : "fws.swf"));
        if (!movie.SaveToFile(files.back(), 11000, 8000, 24.0f, 8, compress)) return {};
    }
    return files;
}

}  // namespace swf_test_movie
