/*
 * Gives the SVG import tests their scratch folders, their input files and a way to look inside a
 * converted movie. ScratchFolder redirects the program's configuration to a temporary tree, so
 * Read, WriteFile and Convert all pass through it before any importer code runs. Convert writes a
 * drawing, runs the converter and hands the result to ReadMovie, which splits the file into tags.
 * A shape tag can then go to ReadShapeOutline, which decodes its bit-packed records into flattened
 * figures, and ShapeOutline::Contains tests points against those.
 */
#include "svg_test_support.h"

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Tessel/import/svg/svg_converter.h"
#include "Tessel/import/vector/vector_frame.h"

namespace svg_test {

namespace fs = std::filesystem;

fs::path W3cFolder()
{
    // The first root that holds the folder wins; with neither present the empty path tells the
    // callers that there are no fixtures.
    for (const char* base : {"/usr/libexec/installed-tests/RSVG", "/usr/share/installed-tests/RSVG"}) {
        const fs::path folder = fs::path(base) / "fixtures/reftests/svg1.1";
        if (fs::is_directory(folder))
            return folder;
    }
    return {};
}

fs::path RsvgFixtures()
{
    const fs::path w3c = W3cFolder();
    // Two steps up from fixtures/reftests/svg1.1 is the fixtures folder.
    return w3c.empty() ? fs::path() : w3c.parent_path().parent_path();
}

fs::path ScratchFolder()
{
    // The initialiser of a static local runs once, so later calls reuse the same tree and leave
    // the environment alone.
    static const fs::path folder = [] {
        // mkdtemp writes the unique name over the X characters, so the pattern must be a mutable
        // string. It returns null on failure, and a fixed folder name is used then.
        std::string pattern = (fs::temp_directory_path() / "svgtest.XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        const fs::path root = made ? fs::path(made) : fs::temp_directory_path() / "svgtest";
        fs::create_directories(root / "config");
        fs::create_directories(root / "app");
        fs::create_directories(root / "files");
        // The last argument 1 replaces a value inherited from the shell, so a developer's own
        // settings never reach the tests.
        setenv("TESSEL_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("TESSEL_APP_DIR", (root / "app").c_str(), 1);
        // atexit takes a plain function, which cannot capture, so the path is kept in a static. It
        // is constructed before the handler is registered and is therefore destroyed only after
        // the handler has run.
        static const fs::path removed = root;
        std::atexit([] {
            // With an error code, a file system failure while the process exits is dropped instead
            // of thrown.
            std::error_code error;
            fs::remove_all(removed, error);
        });
        return root;
    }();
    return folder / "files";
}

fs::path WriteFile(const std::string& name, const std::string& bytes)
{
    const fs::path path = ScratchFolder() / name;
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the path is returned. An existing file of that name is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::unique_ptr<CSvgReader> Read(const std::string& svg)
{
    // Called for its side effect: the environment must point at the scratch tree before a reader
    // exists.
    ScratchFolder();
    auto reader = std::make_unique<CSvgReader>(CSvgLength(CParseString("800px")), CSvgLength(CParseString("600px")));
    reader->LoadSvgData(svg, "file:///test.svg");
    return reader;
}

int CodeOf(const std::function<void()>& call)
{
    // Only CXMFException is turned into a code; any other exception passes through and fails the
    // test.
    try {
        call();
    } catch (const CXMFException& e) {
        return e.GetCode();
    }
    return -100;
}

std::string Gzip(const std::string& text)
{
    z_stream stream{};
    // 15 selects the largest window and the added 16 asks zlib for a gzip header and trailer
    // instead of its own.
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is the worst case for this stream, so a single Z_FINISH call has room for the
    // whole output.
    std::string out(deflateBound(&stream, text.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::vector<uint16_t> SwfMovie::Depths() const
{
    std::vector<uint16_t> depths;
    for (const SwfTag& tag : tags) {
        // The body starts with a flag byte, followed by the depth in little-endian order: bytes 05
        // 01 give 0x0105, or 261.
        if (tag.code == 26 && tag.body.size() >= 3)
            depths.push_back(static_cast<uint16_t>(tag.body[1] | tag.body[2] << 8));
    }
    return depths;
}

std::vector<uint16_t> SwfMovie::Codes() const
{
    std::vector<uint16_t> codes;
    for (const SwfTag& tag : tags)
        codes.push_back(tag.code);
    return codes;
}

// Every early return leaves valid false but keeps the header fields and tags read so far.
SwfMovie ReadMovie(const fs::path& path)
{
    SwfMovie movie;
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();
    movie.fileLength = bytes.size();
    // A missing file reads as no bytes and ends here with fileLength 0. Nine bytes cover the fixed
    // eight and the first byte of the frame rectangle.
    if (bytes.size() < 9 || bytes.compare(0, 3, "FWS") != 0)
        return movie;
    auto u8 = [&](std::size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])); };
    movie.declaredLength = u8(4) | u8(5) << 8 | u8(6) << 16 | u8(7) << 24;
    std::size_t bit = 8 * 8;
    auto bits = [&](int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit)
            v = v << 1 | ((u8(bit / 8) >> (7 - bit % 8)) & 1);
        return v;
    };
    const int nbits = static_cast<int>(bits(5));
    auto sbits = [&](int n) {
        const uint32_t v = bits(n);
        // Copies the sign bit into the upper bits: with n = 5, binary 11000 is 24 and becomes -8.
        return n > 0 && (v >> (n - 1)) ? static_cast<int32_t>(v | ~((1u << n) - 1)) : static_cast<int32_t>(v);
    };
    movie.xmin = sbits(nbits);
    movie.xmax = sbits(nbits);
    movie.ymin = sbits(nbits);
    movie.ymax = sbits(nbits);
    // The rectangle ends on a whole byte. With 15-bit fields it stops at bit 64 + 5 + 60 = 129, so
    // the frame rate starts at byte 17.
    std::size_t pos = (bit + 7) / 8;
    movie.frameRate = static_cast<uint16_t>(u8(pos) | u8(pos + 1) << 8);
    movie.frameCount = static_cast<uint16_t>(u8(pos + 2) | u8(pos + 3) << 8);
    pos += 4;
    while (pos + 2 <= bytes.size()) {
        const uint32_t header = u8(pos) | u8(pos + 1) << 8;
        pos += 2;
        SwfTag tag;
        // Ten bits of code sit above six bits of length: 0x0243 is tag 9 with 3 bytes. A length of
        // 0x3F means that the real one follows in 32 bits.
        tag.code = static_cast<uint16_t>(header >> 6);
        uint32_t length = header & 0x3F;
        if (length == 0x3F) {
            if (pos + 4 > bytes.size())
                return movie;
            length = u8(pos) | u8(pos + 1) << 8 | u8(pos + 2) << 16 | u8(pos + 3) << 24;
            pos += 4;
        }
        if (pos + length > bytes.size())
            return movie;
        tag.body.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                        bytes.begin() + static_cast<std::ptrdiff_t>(pos + length));
        pos += length;
        movie.tags.push_back(std::move(tag));
        if (movie.tags.back().code == 0) {
            // The movie counts as valid only when the end tag is the last thing in the file.
            // declaredLength is not compared here.
            movie.valid = pos == bytes.size();
            break;
        }
    }
    return movie;
}

ShapeOutline ReadShapeOutline(const SwfTag& tag)
{
    ShapeOutline outline;
    const std::vector<uint8_t>& body = tag.body;
    const bool alpha = tag.code == 32;
    std::size_t bit = 16;  // after the character id
    bool overrun = false;
    auto bits = [&](int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit) {
            // Reads past the body yield 0 and set the flag, which the record loop checks at the
            // start of each round.
            if (bit / 8 >= body.size()) {
                overrun = true;
                return 0u;
            }
            v = v << 1 | ((body[bit / 8] >> (7 - bit % 8)) & 1);
        }
        return v;
    };
    auto sbits = [&](int n) {
        const uint32_t v = bits(n);
        return n > 0 && (v >> (n - 1)) ? static_cast<int32_t>(v | ~((1u << n) - 1)) : static_cast<int32_t>(v);
    };
    auto byte = [&]() {
        // Moves up to the next byte boundary, for example from bit 85 to 88; an aligned position
        // stays.
        bit = (bit + 7) / 8 * 8;
        return static_cast<int>(bits(8));
    };
    auto fail = [&outline] {
        outline.figures.clear();
        outline.filled.clear();
        outline.curves = -1;
        return outline;
    };
    const int rectBits = static_cast<int>(bits(5));
    bits(4 * rectBits);
    int fills = byte();
    if (fills == 0xFF && tag.code != 2)
        fills = byte() | byte() << 8;
    for (int i = 0; i < fills; ++i) {
        if (byte() != 0)
            return fail();  // gradients and bitmaps are not read here
        bits(alpha ? 32 : 24);
    }
    int lines = byte();
    if (lines == 0xFF && tag.code != 2)
        lines = byte() | byte() << 8;
    // Line styles are skipped in one go: 16 bits of width and a colour for each.
    bits(lines * (16 + (alpha ? 32 : 24)));
    const int fillBits = static_cast<int>(bits(4)), lineBits = static_cast<int>(bits(4));
    double x = 0, y = 0;
    uint32_t fill0 = 0, fill1 = 0;
    bool open = false;  // whether the last figure takes the next edge
    for (;;) {
        if (overrun)
            return fail();
        if (bits(1) == 0) {
            const uint32_t flags = bits(5);
            if (flags == 0)
                break;
            if (flags & 0x10)
                return fail();  // new styles
            if (flags & 0x01) {
                const int n = static_cast<int>(bits(5));
                // A move is measured from the shape's origin, not from the current point, so it
                // replaces x and y.
                x = sbits(n);
                y = sbits(n);
            }
            if (flags & 0x02)
                fill0 = bits(fillBits);
            if (flags & 0x04)
                fill1 = bits(fillBits);
            // The line style is not kept, but its bits must be consumed to stay in step.
            bits((flags & 0x08) ? lineBits : 0);
            if (flags & 0x07)
                open = false;
            continue;
        }
        // Figures start with their first edge, so style changes without edges leave no empty
        // figure; Contains relies on that.
        if (!open) {
            outline.figures.push_back({{x, y}});
            outline.filled.push_back(fill0 != 0 || fill1 != 0);
            open = true;
        }
        const bool straight = bits(1) != 0;
        // The field stores the width less two.
        const int n = static_cast<int>(bits(4)) + 2;
        if (straight) {
            double dx = 0, dy = 0;
            if (bits(1)) {
                dx = sbits(n);
                dy = sbits(n);
            } else if (bits(1)) {
                dy = sbits(n);
            } else {
                dx = sbits(n);
            }
            x += dx;
            y += dy;
            outline.figures.back().push_back({x, y});
        } else {
            // The control point is relative to the current point and the anchor to the control
            // point.
            const double cx = x + sbits(n), cy = y + sbits(n);
            const double ax = cx + sbits(n), ay = cy + sbits(n);
            constexpr int kSteps = 16;
            // Starts at 1 because the curve's start is already in the figure; the last step gives
            // the anchor itself. x and y must keep the start until the loop ends.
            for (int step = 1; step <= kSteps; ++step) {
                const double t = double(step) / kSteps, u = 1 - t;
                outline.figures.back().push_back({u * u * x + 2 * u * t * cx + t * t * ax,
                                                  u * u * y + 2 * u * t * cy + t * t * ay});
            }
            x = ax;
            y = ay;
            ++outline.curves;
        }
    }
    return outline;
}

bool ShapeOutline::Contains(double px, double py) const
{
    bool inside = false;
    for (std::size_t f = 0; f < figures.size(); ++f) {
        const auto& figure = figures[f];
        if (!filled[f])
            continue;
        // j starts at the last point, so the closing edge is tested too.
        for (std::size_t i = 0, j = figure.size() - 1; i < figure.size(); j = i++) {
            const Point& a = figure[i];
            const Point& b = figure[j];
            // Comparing both ends with the same strict test counts a shared vertex once and skips
            // horizontal edges, so the division never sees equal y values. Crossings at a larger x
            // than the point toggle the result.
            if ((a.y > py) != (b.y > py) && px < (b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x)
                inside = !inside;
        }
    }
    return inside;
}

SwfMovie Convert(const std::string& svg, int& result, const std::string& name)
{
    const fs::path source = WriteFile(name, svg);
    const fs::path target = ScratchFolder() / (name + ".swf");
    // Without this, a failed conversion could be mistaken for the movie of an earlier call with
    // the same name.
    fs::remove(target);
    result = ConvertSvgToSwf(source.c_str(), target.c_str(), 70, "800px", "600px");
    return ReadMovie(target);
}

}  // namespace svg_test
