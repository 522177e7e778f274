/*
 * Builds EMF and WMF files as bytes, runs them through the converters and turns the resulting SWF
 * into a map from value path to text. A builder's bytes go to ConvertOnly, which writes them to a
 * folder of this process and calls the converter. ParseSwfs then runs a node script over the
 * movies and splits its printed lines into maps, which Get, Number and TagsOfType look up.
 * Converting needs no node, only the reading back does, so a good conversion may come with an
 * empty map.
 */
#include "metafile_test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <unistd.h>

#include "Tessel/import/metafile/emf_converter.h"
#include "Tessel/import/metafile/wmf_converter.h"
#include "support/external_tools.h"

namespace metafile_test {

EmfBuilder::EmfBuilder(const EmfHeader& h) {
    Bytes body;
    for (int32_t v : h.bounds) body.I32(v);
    for (int32_t v : h.frame) body.I32(v);
    // The fields that count the file's bytes and records are written as 0, and Build does not fill
    // them in afterwards.
    body.U32(h.signature).U32(0x10000).U32(0).U32(0).U16(h.handles).U16(0).U32(0).U32(0).U32(0);
    body.I32(h.device[0]).I32(h.device[1]).I32(h.millimetres[0]).I32(h.millimetres[1]);
    // The body so far is 80 bytes, 88 with the record head; this block adds 20 and makes the 108
    // of the longer header.
    if (h.micrometres[0] != 0 || h.micrometres[1] != 0)
        body.U32(0).U32(0).U32(0).I32(h.micrometres[0]).I32(h.micrometres[1]);
    Record(h.type, body);
}

// The body is not padded, so its length should be a multiple of 4 to keep the next record aligned.
// Three 4-byte values give a size of 8 + 12 = 20.
EmfBuilder& EmfBuilder::Record(uint32_t type, const Bytes& body) {
    m_bytes.U32(type).U32(static_cast<uint32_t>(8 + body.Size()));
    m_bytes.Append(body.data);
    return *this;
}

EmfBuilder& EmfBuilder::Int32s(uint32_t type, std::initializer_list<int32_t> values) {
    Bytes body;
    for (int32_t v : values) body.I32(v);
    return Record(type, body);
}

// The last word repeats the size of this very record, 8 + 3 * 4 = 20.
EmfBuilder& EmfBuilder::Eof() { return Int32s(14, {0, 0, 20}); }

WmfBuilder::WmfBuilder(const WmfPlaceable* p, uint16_t objects) {
    if (p) {
        std::vector<uint16_t> words = {0xCDD7, 0x9AC6, 0, uint16_t(p->box[0]), uint16_t(p->box[1]),
                                       uint16_t(p->box[2]), uint16_t(p->box[3]), p->unitsPerInch, 0, 0};
        // The checksum is the XOR of the ten words before it, so it fits unusual headers too, such
        // as one with 0 units per inch. Only a checksumFlip other than 0 spoils it.
        uint16_t sum = 0;
        for (uint16_t w : words) sum ^= w;
        for (uint16_t w : words) m_bytes.U16(w);
        m_bytes.U16(sum ^ p->checksumFlip);
    }
    m_bytes.U16(1).U16(9).U16(0x300).U32(0).U16(objects).U32(0).U16(0);
}

// Sizes count 16-bit words and include the two of the size itself and the one of the function:
// four parameters give 3 + 4 = 7.
WmfBuilder& WmfBuilder::Record(uint16_t function, const std::vector<uint16_t>& words) {
    m_bytes.U32(static_cast<uint32_t>(3 + words.size())).U16(function);
    for (uint16_t w : words) m_bytes.U16(w);
    return *this;
}

std::vector<uint16_t> TextWords(const std::string& text) {
    std::vector<uint16_t> words;
    // Low byte first: "abc" gives 0x6261 and 0x0063. The casts to uint8_t keep a byte above 0x7F
    // from spreading its sign into the high half.
    for (size_t i = 0; i < text.size(); i += 2)
        words.push_back(uint16_t(uint8_t(text[i]) | (i + 1 < text.size() ? uint8_t(text[i + 1]) << 8 : 0)));
    return words;
}

std::vector<uint8_t> Dib(int32_t width, int32_t height, uint16_t bitCount, const std::vector<uint8_t>& table,
                         const std::vector<uint8_t>& rows, uint32_t colorsUsed) {
    Bytes b;
    b.U32(40).I32(width).I32(height).U16(1).U16(bitCount).U32(0).U32(uint32_t(rows.size())).U32(0).U32(0);
    b.U32(colorsUsed).U32(0);
    b.Append(table).Append(rows);
    return b.data;
}

bool HaveParser() { return !test_support::NodeReaders().empty(); }

std::vector<Parsed> ParseSwfs(const std::vector<fs::path>& swfs) {
    std::vector<Parsed> parsed;
    const fs::path readers = test_support::NodeReaders();
    if (readers.empty() || swfs.empty()) return parsed;
    // The batch script must sit beside parse.mjs; a rename puts it there whole.
    const fs::path script = readers / "parse_many_metafile.mjs";
    // The process id keeps test programs that run side by side from writing the same staged file.
    const fs::path staged = readers / ("parse_many_metafile." + std::to_string(::getpid()) + ".tmp");
    fs::copy_file(fs::path(TESSEL_METAFILE_TEST_DIR) / "parse_many.mjs", staged, fs::copy_options::overwrite_existing);
    fs::rename(staged, script);
    std::string command = "node " + test_support::ShellQuote(script);
    for (const fs::path& swf : swfs) command += " " + test_support::ShellQuote(swf);
    // The script's error output is dropped and its exit status is not looked at; only the marker
    // lines decide what was read.
    const auto result = test_support::RunCommand(command + " 2>/dev/null");
    std::istringstream lines(result.output);
    std::string line;
    Parsed current;
    while (std::getline(lines, line)) {
        if (line.rfind("### file ", 0) == 0) {
            current.clear();
        } else if (line == "### ok" || line == "### failed") {
            if (line == "### failed") current.clear();
            parsed.push_back(std::move(current));
            // A moved-from map may hold anything, so it is emptied before the next file's values.
            current.clear();
        } else if (const auto at = line.find(" = "); at != std::string::npos) {
            // The first " = " splits the line, so a value may contain another one: "a = b = c"
            // gives "b = c" under "a".
            current[line.substr(0, at)] = line.substr(at + 3);
        }
    }
    // If the script stops early, the files it did not reach get empty maps, and index i still
    // belongs to swfs[i].
    parsed.resize(swfs.size());
    return parsed;
}

bool ParseSwf(const fs::path& swf, Parsed& values, std::string& error) {
    // Without the parser ParseSwfs returns an empty list, and at(0) below would throw.
    if (!HaveParser()) {
        error = "node swf-parser";
        return false;
    }
    values = ParseSwfs({swf}).at(0);
    if (values.empty()) error = "swf-parser cannot read " + swf.string();
    return !values.empty();
}

namespace {

// This process's folder of converted files, removed when the process ends.
struct ScratchFolder {
    fs::path path = fs::path(::testing::TempDir()) / ("metafile_tests_" + std::to_string(::getpid()));
    ~ScratchFolder() {
        std::error_code ignored;
        // The error_code overload does not throw on a file system error, which must not leave a
        // destructor.
        fs::remove_all(path, ignored);
    }
};

const fs::path& Scratch() {
    static ScratchFolder folder;
    fs::create_directories(folder.path);
    return folder.path;
}

}  // namespace

int ConvertOnly(const std::vector<uint8_t>& metafile, bool emf, const std::string& name, fs::path& swf) {
    const fs::path& folder = Scratch();
    const fs::path source = folder / (name + (emf ? ".emf" : ".wmf"));
    swf = folder / (name + ".swf");
    {
        // The inner block closes the stream, so the whole file is on disk before the converter
        // opens it.
        std::ofstream out(source, std::ios::binary);
        out.write(reinterpret_cast<const char*>(metafile.data()), std::streamsize(metafile.size()));
    }
    // A movie left by an earlier call with the same name must not pass for this call's output.
    fs::remove(swf);
    return emf ? ConvertEmfToSwf(source.c_str(), swf.c_str(), 70) : ConvertWmfToSwf(source.c_str(), swf.c_str(), 70);
}

std::vector<Parsed> ConvertAndParseAll(const std::vector<std::vector<uint8_t>>& metafiles, bool emf,
                                       const std::string& prefix) {
    std::vector<fs::path> swfs;
    for (const auto& metafile : metafiles) {
        fs::path swf;
        const int result = ConvertOnly(metafile, emf, prefix + std::to_string(swfs.size()), swf);
        // EXPECT and a return, because gtest's ASSERT macros only work in functions returning
        // void.
        EXPECT_EQ(result, 0) << "case " << swfs.size();
        if (result != 0) return {};
        swfs.push_back(swf);
    }
    return ParseSwfs(swfs);
}

Converted Convert(const std::vector<uint8_t>& metafile, bool emf, const std::string& name) {
    Converted c;
    c.result = ConvertOnly(metafile, emf, name, c.path);
    // When this step is skipped both swf and parseError stay empty, so an empty map with no error
    // text means that nothing was parsed.
    if (c.result == 0 && HaveParser()) ParseSwf(c.path, c.swf, c.parseError);
    return c;
}

std::string Get(const Parsed& values, const std::string& path) {
    const auto it = values.find(path);
    return it == values.end() ? std::string("<missing>") : it->second;
}

// Missing and non-numeric values give INT32_MIN. stoi stops at the first character that does not
// fit, so "1.5" reads as 1; compare fractions through Get.
int Number(const Parsed& values, const std::string& path) {
    const std::string text = Get(values, path);
    try {
        return std::stoi(text);
    } catch (...) {
        return INT32_MIN;
    }
}

std::vector<int> TagsOfType(const Parsed& values, const std::string& type) {
    std::vector<int> found;
    // Without a tag count this is INT32_MIN, so the loop does not run and the list is empty.
    const int count = Number(values, "tags.length");
    for (int i = 0; i < count; ++i)
        if (Get(values, "tags." + std::to_string(i) + ".type") == type) found.push_back(i);
    return found;
}

}  // namespace metafile_test
