#include "Tessel/editing/resources/resource_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "Tessel/editing/components/crc32.h"
#include "Tessel/editing/swf_import/swf_document_import.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/swf/reader/swf_reader.h"
#include "TesselCom/support.h"
#include "support/external_tools.h"

namespace fs = std::filesystem;
using namespace test_support;

namespace {

// A file that cannot be opened gives an empty vector rather than an error, because the stream
// iterator is at its end from the start. An index that is missing therefore shows up later as a
// refused parse.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
    // Truncation matters where a test rewrites the same path with less data, as the cut movie
    // does; leftover bytes would make the file longer than intended. The stream closes on return,
    // so the bytes are on disk before the next call reads them.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string Hex(const std::string& text) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    // The loop variable must be unsigned. With a signed char a UTF-8 byte such as 0xC3 would be
    // negative and index outside the digits; here it gives 12 and 3, so "c3".
    for (unsigned char c : text) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::string CacheDbScript() { return ShellQuote(fs::path(TESSEL_CACHE_DB_SCRIPT)); }

// The index as the independent reader prints it, line by line.
std::vector<std::string> PythonRead(const fs::path& file) {
    const CommandResult result = RunCommand("/usr/bin/python3 " + CacheDbScript() + " read " + ShellQuote(file));
    // A function that returns a value cannot use the ASSERT macros, so a failed run is recorded
    // here and whatever lines came out are still returned.
    EXPECT_EQ(result.status, 0) << result.output;
    std::vector<std::string> lines;
    std::istringstream in(result.output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Builds times that share month, day, hour and second, so two of them differ just by year, minute
// and milliseconds. Time(2026, 59) is 14 March 2026, 09:59:30.000.
CCacheTime Time(std::uint16_t year, std::uint16_t minute, std::uint16_t ms = 0) {
    CCacheTime t;
    t.year = year;
    t.month = 3;
    t.dayOfWeek = 5;
    t.day = 14;
    t.hour = 9;
    t.minute = minute;
    t.second = 30;
    t.milliseconds = ms;
    return t;
}

// Raw CRC register over the bytes, appended: a well-formed index around
// whatever the body says.
std::vector<std::uint8_t> Sealed(std::vector<std::uint8_t> body) {
    std::uint32_t crc = 0;
    Crc32Update(body.data(), body.size(), crc);
    // The register goes out low byte first: 0x11223344 is appended as 44 33 22 11. Since the
    // checksum fits the body, a refusal of sealed bytes has to come from the body itself or from
    // the size.
    for (int i = 0; i < 4; ++i) body.push_back(std::uint8_t(crc >> (8 * i)));
    return body;
}

void PutU16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void PutU32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
// Strings carry a 32-bit byte count in front and no terminator, so "Cache" takes 4 + 5 = 9 bytes.
void PutString(std::vector<std::uint8_t>& b, std::string_view s) {
    PutU32(b, std::uint32_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}
// Lays out the fixed start of an index by hand, independent of BuildCacheIndex, so tests can state
// counts and versions the builder would not write. With the magic "Cache" it is 9 + 2 + 4 = 15
// bytes.
std::vector<std::uint8_t> Header(std::string_view magic, std::uint16_t version, std::uint32_t count) {
    std::vector<std::uint8_t> b;
    PutString(b, magic);
    PutU16(b, version);
    PutU32(b, count);
    return b;
}

// Gives each test an empty cache folder, a folder for movies beside it, and helpers to plant an
// index behind the cache's back. The cache object itself is the thing under test, so the helpers
// write files directly instead of going through it.
class ResourceCacheIndexTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time in other processes
        // out of each other's folders.
        m_root = fs::temp_directory_path() / ("resource-cache-" + std::to_string(::getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted earlier run with the same process id may have left, since
        // TearDown would not have run then.
        fs::remove_all(m_root);
        fs::create_directories(m_root / "cache");
        fs::create_directories(m_root / "movies");
        m_cache.SetFolderPath((m_root / "cache").string());
    }
    void TearDown() override { fs::remove_all(m_root); }

    // A stand-in SWF (the index only checks its CRC) and an extraction
    // folder with one item.
    std::string Movie(const std::string& name, const std::string& content = "movie") {
        const fs::path path = m_root / "movies" / name;
        // The name is part of the content, so movies with different names also have different
        // checksums: "a.swf" holds "moviea.swf" by default.
        WriteText(path, content + name);
        return path.string();
    }
    std::string Extraction() {
        // The folder sits directly in the cache folder and has a braced GUID name, the two things
        // that mark it as an extraction of this cache. It is not in an index until a test puts it
        // there.
        const fs::path folder = m_root / "cache" / NewBracedGuid();
        fs::create_directories(folder / "images");
        WriteText(folder / "images" / "a.png", "png");
        return folder.string();
    }
    // The movie must already be written, as its checksum is taken from the file now. Changing the
    // file afterwards is how a test makes the entry out of date.
    CacheEntry Entry(const std::string& movie, const std::string& folder, CCacheTime time) {
        CacheEntry entry;
        EXPECT_EQ(FileCrc32(movie, entry.checksum), 0);
        entry.folder = folder;
        entry.lastUsed = time;
        return entry;
    }
    void Save(const CacheIndex& index) { WriteBytes(m_cache.GetIndexPath(), BuildCacheIndex(index)); }
    // Reads the index back from disk, so tests see what the cache really stored and not a state it
    // holds in memory. It records a failure if the file is missing or refused.
    CacheIndex Load() {
        CacheIndex index;
        EXPECT_TRUE(ParseCacheIndex(ReadBytes(m_cache.GetIndexPath()), index));
        return index;
    }

    fs::path m_root;
    CResourceCache m_cache;
};

// The bytes we write are what an independent reader over struct and zlib
// finds: magic, version, entries in key order with the time fields in the
// file's order, and the raw CRC register over everything before it.
TEST_F(ResourceCacheIndexTest, IndexMatchesAnIndependentReader) {
    CacheIndex index;
    // The keys are entered against byte order: "Ü" starts with 0xC3, "a" is 0x61 and "A" is 0x41.
    // A writer that kept the order of insertion would not match the expected lines.
    index["/movies/Ünïcode.swf"] = {0xDEADBEEF, "/cache/{A}", Time(2026, 7, 999)};
    index["/movies/a.swf"] = {1, "/cache/{B}", Time(2025, 59)};
    index["/movies/A.swf"] = {2, "/cache/{C}", Time(2024, 0)};
    const fs::path file = m_root / "cache.db";
    WriteBytes(file, BuildCacheIndex(index));
    const std::vector<std::string> lines = PythonRead(file);
    std::vector<std::string> expected = {"magic Cache", "version 2", "count 3"};
    for (const auto& [key, entry] : index) {
        const CCacheTime& t = entry.lastUsed;
        std::ostringstream line;
        // Day comes before day of week in this line. The first entry reads "entry 3735928559 2026
        // 3 14 5 9 7 30 999", so swapping 14 and 5 in the file would be noticed.
        line << "entry " << entry.checksum << " " << t.year << " " << t.month << " " << t.day << " " << t.dayOfWeek
             << " " << t.hour << " " << t.minute << " " << t.second << " " << t.milliseconds;
        expected.push_back(line.str());
        expected.push_back("key " + Hex(key));
        // Key and folder are compared as hex, which keeps the non-ASCII path independent of how
        // the script's output is encoded.
        expected.push_back("folder " + Hex(entry.folder));
    }
    expected.push_back("crc_ok 1");
    expected.push_back("rest 0");
    EXPECT_EQ(lines, expected);

    // And an index the independent writer made reads back the same, its
    // upper-case magic included.
    const fs::path theirs = m_root / "theirs.db";
    // 4294967295 is the largest 32-bit checksum and would come back wrong through a signed or
    // narrower type. Day 31 and weekday 4 differ, so exchanging those two fields shows as well.
    const CommandResult written = RunCommand("/usr/bin/python3 " + CacheDbScript() + " write " + ShellQuote(theirs) +
                                             " CACHE 2 /m/x.swf '/c/{X}' 4294967295 2026 12 31 4 23 59 58 997");
    ASSERT_EQ(written.status, 0) << written.output;
    CacheIndex read;
    ASSERT_TRUE(ParseCacheIndex(ReadBytes(theirs), read));
    ASSERT_EQ(read.size(), 1u);
    const CacheEntry& entry = read.at("/m/x.swf");
    EXPECT_EQ(entry.folder, "/c/{X}");
    EXPECT_EQ(entry.checksum, 0xFFFFFFFFu);
    EXPECT_EQ(entry.lastUsed.year, 2026);
    EXPECT_EQ(entry.lastUsed.day, 31);
    EXPECT_EQ(entry.lastUsed.dayOfWeek, 4);
    EXPECT_EQ(entry.lastUsed.milliseconds, 997);

    // The SWF's checksum is the standard CRC-32 of the whole file.
    const std::string movie = Movie("crc.swf", std::string(5000, 'x'));
    std::uint32_t crc = 0;
    ASSERT_EQ(FileCrc32(movie, crc), 0);
    EXPECT_EQ(RunCommand("/usr/bin/python3 " + CacheDbScript() + " crc " + ShellQuote(movie)).output,
              std::to_string(crc) + "\n");
}

TEST_F(ResourceCacheIndexTest, DamagedIndexesAreRefused) {
    // Each damaged variant below starts from this valid index or from a hand-built header. Bodies
    // that go through Sealed get a matching checksum, so the parser has to find their fault by
    // looking at the structure.
    std::vector<std::uint8_t> good = BuildCacheIndex({{"/m.swf", {7, "/c/{A}", Time(2026, 1)}}});
    std::vector<std::uint8_t> lastByte = good;
    lastByte.back() ^= 1;
    std::vector<std::uint8_t> bodyByte = good;
    // Offset 12 is the second byte of the entry count, after 9 bytes of magic and 2 of version.
    // The count goes from 1 to 0x2001, while the stored checksum stays that of the old body.
    bodyByte[12] ^= 0x20;
    std::vector<std::uint8_t> overlong = Header("Cache", 2, 1);
    // The string claims 0xFFFFFFFF bytes and none follow. A check that added this length to a
    // 32-bit offset would wrap around to a small number and let it pass.
    PutU32(overlong, 0xFFFFFFFF);
    std::vector<std::uint8_t> missingTime = Header("Cache", 2, 1);
    PutString(missingTime, "/m.swf");
    PutString(missingTime, "/c");
    // After key, folder and checksum just the year follows, so seven of the eight time fields are
    // missing although the count promises a full entry.
    PutU32(missingTime, 1);
    PutU16(missingTime, 2026);
    std::vector<std::uint8_t> huge = Header("Cache", 2, 0);
    // Sealing adds 4 bytes, so this one ends up one byte above the limit and the next exactly on
    // it. The accepted one also shows that bytes between the last entry and the checksum are
    // tolerated, because its count is zero and the rest is padding.
    huge.resize(kCacheIndexMaxBytes - 3);
    std::vector<std::uint8_t> largest = Header("Cache", 2, 0);
    largest.resize(kCacheIndexMaxBytes - 4);
    // 4 + 5 + 2 + 4 bytes of header and 4 of checksum make 19, the smallest well-formed index for
    // this magic. The variant after it drops the first byte.
    const std::vector<std::uint8_t> nineteen = Sealed(Header("Cache", 2, 0));
    const std::vector<std::uint8_t> eighteen(nineteen.begin() + 1, nineteen.end());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool accepted;
        std::size_t entries;
    } cases[] = {
        {"well formed", good, true, 1},
        {"nineteen bytes, no entries", nineteen, true, 0},
        {"upper-case magic", Sealed(Header("CACHE", 2, 0)), true, 0},
        {"largest size", Sealed(largest), true, 0},
        {"eighteen bytes", eighteen, false, 0},
        {"empty", {}, false, 0},
        {"last byte changed", lastByte, false, 0},
        {"body byte changed", bodyByte, false, 0},
        {"version 1", Sealed(Header("Cache", 1, 0)), false, 0},
        {"other magic", Sealed(Header("Cachf", 2, 0)), false, 0},
        {"longer magic", Sealed(Header("Caches", 2, 0)), false, 0},
        {"count beyond the entries", Sealed(Header("Cache", 2, 2)), false, 0},
        {"string past the end", Sealed(overlong), false, 0},
        {"entry cut inside its time", Sealed(missingTime), false, 0},
        {"above 32768 bytes", Sealed(huge), false, 0},
    };
    for (const Case& c : cases) {
        // The result starts with a stale entry on purpose. The parser must clear it for a refused
        // index as well as for an accepted empty one, or a caller would go on with old entries.
        CacheIndex index{{"stale", {}}};
        std::string why;
        EXPECT_EQ(ParseCacheIndex(c.bytes, index, &why), c.accepted) << c.name;
        EXPECT_EQ(index.size(), c.entries) << c.name;
        if (!c.accepted) EXPECT_FALSE(why.empty()) << c.name;
    }
}

// A damaged index is deleted by the next lookup, and the extraction folders
// nothing names any more go with it; other entries of the cache folder and
// whatever a link points at stay.
TEST_F(ResourceCacheIndexTest, LookupDeletesADamagedIndexAndFreesOrphans) {
    // Nothing will name this folder: the index written below has no entries and is damaged too.
    const std::string orphan = Extraction();
    fs::create_directories(m_root / "cache" / "keep");
    fs::create_directories(m_root / "outside");
    WriteText(m_root / "outside" / "precious.txt", "x");
    // The link has a braced GUID name, so it looks like an extraction folder to the clean-up. The
    // link itself must go, while the folder it points at keeps its file.
    const fs::path link = m_root / "cache" / NewBracedGuid();
    fs::create_directory_symlink(m_root / "outside", link);
    std::vector<std::uint8_t> bytes = BuildCacheIndex({});
    // Inverting the last byte breaks the checksum and leaves the body intact.
    bytes.back() ^= 0xFF;
    WriteBytes(m_cache.GetIndexPath(), bytes);

    std::string folder;
    EXPECT_FALSE(m_cache.Lookup(Movie("a.swf"), folder));
    EXPECT_FALSE(fs::exists(m_cache.GetIndexPath()));
    EXPECT_FALSE(fs::exists(orphan));
    // symlink_status asks about the link itself. A plain exists would follow it and also answer
    // false for a link that stayed behind after its target was deleted.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_TRUE(fs::exists(m_root / "cache" / "keep"));
    EXPECT_TRUE(fs::exists(m_root / "outside" / "precious.txt"));
}

// With 100 entries a lookup keeps the 99 used last; touching a movie drops
// its entry and folder; an entry whose folder is no extraction folder of the
// cache is dropped without deleting that folder; paths differing in case
// are different entries.
TEST_F(ResourceCacheIndexTest, PruneKeepsTheNinetyNineUsedLast) {
    CacheIndex index;
    std::vector<std::string> movies, folders;
    // Minute and milliseconds together give 100 different times: entry 0 has 0 and 0, entry 60 has
    // 0 and 1, entry 99 has 39 and 1. Entry 0 is the single oldest, with entry 60 next.
    for (int i = 0; i < 100; ++i) {
        movies.push_back(Movie("m" + std::to_string(i) + ".swf"));
        folders.push_back(Extraction());
        // Entry 0 is the oldest; the day of week never counts.
        CCacheTime time = Time(2026, std::uint16_t(i % 60), std::uint16_t(i / 60));
        // Entry 0 gets weekday 6, the highest value, and entry 6 gets 0. A comparison that looked
        // at the weekday before the minute would rank entry 0 among the newest and drop a
        // different one.
        time.dayOfWeek = std::uint16_t(6 - i % 7);
        index[movies[i]] = Entry(movies[i], folders[i], time);
    }
    Save(index);
    std::string folder;
    // This one call both finds entry 50 and prunes the index to 99, so the checks below read the
    // state it left on disk.
    ASSERT_TRUE(m_cache.Lookup(movies[50], folder));
    EXPECT_EQ(folder, folders[50]);
    CacheIndex after = Load();
    EXPECT_EQ(after.size(), 99u);
    EXPECT_FALSE(after.count(movies[0]));
    EXPECT_FALSE(fs::exists(folders[0]));
    EXPECT_TRUE(fs::exists(folders[1]));
    // The latest time planted above is minute 59 with 0 milliseconds. Entry 50 started at minute
    // 50, so being later than 59 and 1 shows that the lookup stamped it anew.
    EXPECT_TRUE(CCacheTime(Time(2026, 59, 1)) < after.at(movies[50]).lastUsed);

    // Unchanged: found. Touched: entry and folder gone.
    WriteText(movies[3], "changed");
    // The path is still in the index, but the new content has another checksum, and that alone
    // makes the entry invalid.
    EXPECT_FALSE(m_cache.Lookup(movies[3], folder));
    EXPECT_FALSE(fs::exists(folders[3]));
    EXPECT_FALSE(Load().count(movies[3]));
    EXPECT_TRUE(m_cache.Lookup(movies[4], folder));
    // No such file exists and no entry names it; the lookup has to answer false without disturbing
    // the rest.
    EXPECT_FALSE(m_cache.Lookup(movies[4] + "x", folder));
}

TEST_F(ResourceCacheIndexTest, ForeignFoldersAndCaseDifferingPaths) {
    const std::string lower = Movie("case.swf"), upper = Movie("CASE.swf");
    const std::string lowerFolder = Extraction(), upperFolder = Extraction();
    fs::create_directories(m_root / "victim");
    WriteText(m_root / "victim" / "file", "x");
    const std::string foreign = Movie("foreign.swf");
    CacheIndex index;
    index[lower] = Entry(lower, lowerFolder, Time(2026, 1));
    index[upper] = Entry(upper, upperFolder, Time(2026, 2));
    // The checksum is right and the time is the newest of the three, so the entry can be turned
    // down just for its folder, which lies outside the cache folder.
    index[foreign] = Entry(foreign, (m_root / "victim").string(), Time(2026, 3));
    Save(index);
    std::string folder;
    EXPECT_FALSE(m_cache.Lookup(foreign, folder));
    // Dropping the entry must not lead to deleting what it names, or an index could direct the
    // cache at any folder on the disk.
    EXPECT_TRUE(fs::exists(m_root / "victim" / "file"));
    ASSERT_TRUE(m_cache.Lookup(upper, folder));
    EXPECT_EQ(folder, upperFolder);
    ASSERT_TRUE(m_cache.Lookup(lower, folder));
    EXPECT_EQ(folder, lowerFolder);
    // The foreign entry is gone for good, and the two that differ in case are both kept.
    EXPECT_EQ(Load().size(), 2u);

    // Add keeps an existing entry of the same path and prunes as well.
    m_cache.Add(lower, Extraction());
    // The folder offered to Add is a new one, so finding the old folder here proves the existing
    // entry was not replaced.
    EXPECT_EQ(Load().at(lower).folder, lowerFolder);
}

// Plants both kinds of link inside a real tree, one to a folder and one to a file. Deletion has to
// remove the links as entries of their parent and never descend into or delete their targets.
TEST_F(ResourceCacheIndexTest, DeleteFolderTreeNeverFollowsLinks) {
    fs::create_directories(m_root / "outside" / "deep");
    WriteText(m_root / "outside" / "deep" / "f", "x");
    const fs::path tree = m_root / "tree";
    fs::create_directories(tree / "a" / "b");
    WriteText(tree / "a" / "b" / "c", "x");
    fs::create_directory_symlink(m_root / "outside", tree / "a" / "dirlink");
    fs::create_symlink(m_root / "outside" / "deep" / "f", tree / "filelink");
    EXPECT_TRUE(DeleteFolderTree(tree.string()));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_TRUE(fs::exists(m_root / "outside" / "deep" / "f"));
    // A folder that was never there counts as deleted, so callers need no check of their own
    // before the call.
    EXPECT_TRUE(DeleteFolderTree((m_root / "never").string()));
}

TEST(ResourceCacheNames, ElementNamesBecomeOneSafeComponent) {
    const std::string longName(300, 'x');
    std::string longUtf8;
    // Each "é" is two bytes, 300 in all. The expected 200 bytes are 100 whole letters, which shows
    // that the limit counts bytes; a limit of 200 characters would have left the 150 letters
    // untouched.
    for (int i = 0; i < 150; ++i) longUtf8 += "é";
    // The expected names show the rules: separators and control characters each become an
    // underscore, and so does each dot at the start, while later dots stay. Hence
    // "../../etc/passwd" keeps its second pair of dots, and an empty name still gives one
    // underscore.
    struct Case {
        std::string name, expected;
    } cases[] = {
        {"Symbol 1", "Symbol 1"},
        {"../../etc/passwd", "___.._etc_passwd"},
        {"a/b\\c", "a_b_c"},
        {"..", "__"},
        {".", "_"},
        {".hidden", "_hidden"},
        {"", "_"},
        {std::string("nul\0x", 5), "nul_x"},
        {"tab\there\n", "tab_here_"},
        {"Ünïcode", "Ünïcode"},
        {longName, std::string(200, 'x')},
        {longUtf8, longUtf8.substr(0, 200)},
    };
    for (const Case& c : cases) EXPECT_EQ(SafeItemName(c.name), c.expected) << c.name;
    EXPECT_TRUE(IsBracedGuidName(NewBracedGuid()));
    EXPECT_NE(NewBracedGuid(), NewBracedGuid());
    // Each name breaks the pattern in its own way: too short, no opening brace, the right 32
    // digits grouped wrongly, a letter that is no hex digit, and the index file's own name.
    for (const char* name : {"{0123}", "0123456789AB-CDEF-0123-4567-89ABCDEF0123}", "{0123456789-AB-CDEF-0123-4567-89ABCDEF}",
                             "{G1234567-89AB-CDEF-0123-456789ABCDEF}", "cache.db"})
        EXPECT_FALSE(IsBracedGuidName(name)) << name;
}

// ------------------------------------------------------------- the import

// Progress values and the end of an import, as the dialog sees them.
class CProgressLog {
public:
    // Answers false from the first value at or above stopAt.
    explicit CProgressLog(int stopAt = 100000) : m_stopAt(stopAt) {}
    // The lock is needed because the import reports from its worker while the test thread may read
    // the values. Once stopped, the answer stays false for lower values too: with a stop at 80,
    // the closing -2 is still recorded but answered with false.
    bool operator()(int value) {
        std::lock_guard lock(m_mutex);
        m_values.push_back(value);
        if (value >= m_stopAt) m_stopped = true;
        return !m_stopped;
    }
    std::vector<int> Values() {
        // Returns a copy made under the lock, so the caller can go through it without holding
        // anything.
        std::lock_guard lock(m_mutex);
        return m_values;
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_values;
    // The default lies far above 200, the highest progress value, so a log made without an
    // argument never cancels.
    int m_stopAt;
    bool m_stopped = false;
};

class ResourceCacheImportTest : public TesselComTest {
protected:
    void SetUp() override {
        // The base class is set up first and torn down last, so its support is there for as long
        // as the fixture's own members are used.
        TesselComTest::SetUp();
        m_root = fs::temp_directory_path() / ("resource-import-" + std::to_string(::getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        m_cache.SetFolderPath((m_root / "cache").string());
        // Extractions lists this folder, and directory_iterator throws when the folder does not
        // exist.
        fs::create_directories(m_cache.GetFolderPath());
    }
    void TearDown() override {
        fs::remove_all(m_root);
        TesselComTest::TearDown();
    }

    // An empty path means that the corpus or this file of it is absent. Callers have to check for
    // that before they use the result.
    fs::path Corpus(const std::string& relative) {
        const fs::path dir = CorpusDir();
        if (dir.empty() || !fs::exists(dir / relative)) return {};
        return dir / relative;
    }

    // Runs one import through the cache as the dialog does.
    bool Import(const std::string& movie, CProgressLog& log, std::string& folder) {
        // The callback refers to the caller's log, which must therefore outlive the import. The
        // order matters: the callback goes in before the start, or the first value could be missed
        // or sent to the log of an earlier run.
        m_cache.SetProgressCallback([&log](int value) { return log(value); });
        m_cache.StartImport(movie);
        return m_cache.FinishImport(folder);
    }

    std::vector<fs::path> Extractions() {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(m_cache.GetFolderPath()))
            if (IsBracedGuidName(entry.path().filename().string())) found.push_back(entry.path());
        return found;
    }

    fs::path m_root;
    CResourceCache m_cache;
};

// The elements the importer makes of a movie, by category folder.
std::map<std::string, std::map<std::string, const CElement*>> ExpectedItems(CImportedSwf& imported) {
    // The pointers are borrowed from the imported library, so the import must stay alive while the
    // map is used. Names are keyed in the form they take on disk, and two elements of a category
    // that end up with the same name leave one item here.
    std::map<std::string, std::map<std::string, const CElement*>> items;
    for (const auto& element : imported.library->elements) {
        // An element whose type belongs to no category is skipped, as no file is expected for it.
        for (const ResourceCategory& category : GetResourceCategories())
            if (category.kind == element->typeCode) items[category.folder][SafeItemName(element->name)] = element.get();
    }
    return items;
}

TEST_F(ResourceCacheImportTest, CorpusMoviesOpenAsCategoryFolders) {
    // Together these movies have to produce all five categories; the loop at the end of the test
    // fails if the corpus stops covering one.
    const char* movies[] = {
        "swf-other-writers/ming/BitmapDataDraw/test.swf",
        "swf-other-writers/flash-authoring/DefineButtonCxformSound-MX.swf",
        "swf-avm1/sound/test.swf",
        "swf-other-writers/flash-authoring/DefineBitsJpeg2-MX.swf",
    };
    if (!HaveCommand("identify") || !HaveCommand("ffprobe")) TESSEL_MISSING_TOOL("identify and ffprobe");
    if (RunCommand("/usr/bin/python3 -c 'import olefile'").status != 0) TESSEL_MISSING_TOOL("python3-olefile");
    const std::set<std::string> objectClasses = {
        "{7E815CE2-021F-4F19-AB47-DA843B356976}",  // shape
        "{1E525CD8-CAE2-4C3C-BF6B-A01A586518D4}",  // button
        "{0E9EC269-D170-472E-A2B1-8A171AC8DA7B}",  // movie clip
    };
    std::set<std::string> seen;
    for (const char* relative : movies) {
        SCOPED_TRACE(relative);
        const fs::path source = Corpus(relative);
        if (source.empty()) TESSEL_MISSING_CORPUS(relative);
        // A copy: the index names it, and it stays ours.
        const fs::path movie = m_root / fs::path(relative).filename();
        fs::copy_file(source, movie, fs::copy_options::overwrite_existing);

        CProgressLog log;
        std::string folder;
        ASSERT_TRUE(Import(movie.string(), log, folder)) << m_cache.GetErrorText();
        EXPECT_EQ(m_cache.GetErrorText(), "");
        EXPECT_EQ(fs::path(folder).parent_path(), fs::path(m_cache.GetFolderPath()));
        EXPECT_TRUE(IsBracedGuidName(fs::path(folder).filename().string()));

        // -1 first, -2 last, values between rising within 0..200, both passes
        // reported.
        const std::vector<int> values = log.Values();
        ASSERT_GE(values.size(), 3u);
        EXPECT_EQ(values.front(), -1);
        EXPECT_EQ(values.back(), -2);
        // Skips the opening -1 and the closing -2. The rise is checked from the third value on,
        // since the second has just the -1 before it.
        for (std::size_t i = 1; i + 1 < values.size(); ++i) {
            EXPECT_GE(values[i], 0);
            EXPECT_LE(values[i], 200);
            if (i > 1) EXPECT_GE(values[i], values[i - 1]);
        }
        EXPECT_TRUE(std::count_if(values.begin(), values.end(), [](int v) { return v >= 80 && v < 100; }) > 0);
        EXPECT_TRUE(std::count_if(values.begin(), values.end(), [](int v) { return v >= 100 && v <= 200; }) > 0);

        // The same elements, imported here, say what each folder must hold.
        CSwfReader reader;
        ASSERT_TRUE(reader.ParseFile(movie.c_str()));
        CImportedSwf imported;
        ASSERT_TRUE(ImportParsedSwf(reader, imported));
        const auto expected = ExpectedItems(imported);
        std::set<std::string> folders;
        for (const auto& entry : fs::directory_iterator(folder)) folders.insert(entry.path().filename().string());
        std::set<std::string> expectedFolders;
        for (const auto& [name, items] : expected) expectedFolders.insert(name);
        // Comparing whole sets also catches a category folder created for nothing.
        EXPECT_EQ(folders, expectedFolders);

        for (const auto& [category, items] : expected) {
            seen.insert(category);
            for (const auto& [name, element] : items) {
                fs::path item;
                // The element does not tell the extension, so the file is found by its stem. Only
                // the last extension is stripped, so an element called "a.b" still matches
                // "a.b.png".
                for (const auto& entry : fs::directory_iterator(fs::path(folder) / category))
                    if (entry.path().stem() == name) item = entry.path();
                ASSERT_FALSE(item.empty()) << category << "/" << name;
                const std::vector<std::uint8_t> bytes = ReadBytes(item);
                if (category == "images") {
                    const auto* image = static_cast<const CImageElement*>(element);
                    // Image data must arrive on disk byte for byte, not re-encoded; the external
                    // tool then confirms that the extension and the size tell the truth about it.
                    EXPECT_EQ(bytes, std::vector<std::uint8_t>(image->GetData(), image->GetData() + image->dataLength));
                    // Error output is merged in, so even a warning about the file makes the
                    // comparison fail.
                    const CommandResult id = RunCommand("identify -format '%m %w %h' " + ShellQuote(item) + " 2>&1");
                    const std::string format = item.extension() == ".jpg" ? "JPEG" : item.extension() == ".png" ? "PNG" : "BMP";
                    EXPECT_EQ(id.output, format + " " + std::to_string(image->width) + " " + std::to_string(image->height))
                        << item;
                } else if (category == "sounds") {
                    const auto* sound = static_cast<const CSoundElement*>(element);
                    EXPECT_EQ(bytes, std::vector<std::uint8_t>(sound->GetSoundData(),
                                                               sound->GetSoundData() + sound->GetSoundDataLength()));
                    const CommandResult probe = RunCommand(
                        "ffprobe -v error -show_entries stream=codec_name -of default=nw=1:nk=1 " + ShellQuote(item));
                    // Whatever is not .mp3 has to be 16-bit little-endian PCM.
                    EXPECT_EQ(probe.output, item.extension() == ".mp3" ? "mp3\n" : "pcm_s16le\n") << item;
                } else {
                    const CommandResult ole = RunCommand("/usr/bin/python3 " + ShellQuote(fs::path(TESSEL_OLE_CLASS_SCRIPT)) +
                                                         " " + ShellQuote(item));
                    std::string clsid = ole.output;
                    // The script ends its output with a newline, which would keep the class id
                    // from matching the set.
                    if (!clsid.empty() && clsid.back() == '\n') clsid.pop_back();
                    EXPECT_TRUE(objectClasses.count(clsid)) << item << ": " << ole.output;
                }
            }
        }

        // The index names the movie with its CRC-32.
        std::uint32_t crc = 0;
        ASSERT_EQ(FileCrc32(movie, crc), 0);
        const std::vector<std::string> lines = PythonRead(m_cache.GetIndexPath());
        const auto key = std::find(lines.begin(), lines.end(), "key " + Hex(movie.string()));
        ASSERT_NE(key, lines.end());
        // The reader prints the entry line just before the key line and the folder line just after
        // it. "entry " is six characters long, so searching from 6 finds the space after the
        // checksum and cuts off the time fields.
        EXPECT_EQ(key[-1].substr(0, key[-1].find(' ', 6)), "entry " + std::to_string(crc));
        EXPECT_EQ(key[1], "folder " + Hex(folder));

        // Found again at once while the movie is unchanged.
        CProgressLog again;
        std::string cached;
        ASSERT_TRUE(Import(movie.string(), again, cached));
        EXPECT_EQ(cached, folder);
        // A hit reports the start, jumps to 200 and ends. Any value from a pass would mean that
        // the movie was read again.
        EXPECT_EQ(again.Values(), (std::vector<int>{-1, 200, -2}));
    }
    for (const char* category : {"shapes", "buttons", "movieclips", "images", "sounds"})
        EXPECT_TRUE(seen.count(category)) << category;
}

// Items are written into the category folders they were given: an entry
// already there (a file, a link) is never written over or through, the
// item takes the next free name, and a category folder that is a link gets
// nothing.
TEST_F(ResourceCacheImportTest, ItemsNeverReplaceOrFollowWhatIsThere) {
    // The first movie with a category of two items and another category.
    std::string crowded, linked;
    std::vector<std::string> names;
    fs::path movie;
    for (const char* relative : {"swf-other-writers/ming/BitmapDataDraw/test.swf",
                                 "swf-other-writers/flash-authoring/DefineButtonCxformSound-MX.swf",
                                 "swf-avm1/sound/test.swf", "swf-other-writers/flash-authoring/DefineBitsJpeg2-MX.swf"}) {
        const fs::path candidate = Corpus(relative);
        if (candidate.empty()) TESSEL_MISSING_CORPUS(relative);
        CSwfReader reader;
        ASSERT_TRUE(reader.ParseFile(candidate.c_str()));
        CImportedSwf imported;
        ASSERT_TRUE(ImportParsedSwf(reader, imported));
        crowded.clear();
        linked.clear();
        names.clear();
        // The object-model items, whose extension the category tells.
        const std::map<std::string, std::string> extensions = {
            {"shapes", ".zvs"}, {"buttons", ".zvb"}, {"movieclips", ".zvm"}};
        for (const auto& [category, items] : ExpectedItems(imported)) {
            // The crowded category needs two items because one gets a file in its way and the
            // other a link. Any remaining category can be the linked one: with one button and
            // three shapes, buttons becomes linked and shapes crowded.
            if (crowded.empty() && items.size() >= 2 && extensions.count(category)) {
                crowded = category;
                for (const auto& [name, element] : items) names.push_back(name + extensions.at(category));
            } else if (linked.empty()) {
                linked = category;
            }
        }
        if (!crowded.empty() && !linked.empty()) {
            movie = candidate;
            break;
        }
    }
    ASSERT_FALSE(movie.empty()) << "no corpus movie with two categories, one of two items";

    const fs::path output = m_root / "output";
    const fs::path folder = output / crowded;
    fs::create_directories(folder);
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the import starts.
    std::ofstream(folder / names[0]) << "foreign";
    // The link dangles on purpose. Writing through it would create the target, which is what the
    // check for link-target looks for.
    fs::create_symlink(m_root / "link-target", folder / names[1]);
    fs::create_directories(m_root / "elsewhere");
    fs::create_directory_symlink(m_root / "elsewhere", output / linked);

    m_cache.SetCachingEnabled(false);
    CSwfReader reader;
    // Calls the import directly instead of starting the worker, because the output folder has to
    // be prepared beforehand. It is expected to succeed even though the items of the linked
    // category cannot be written.
    ASSERT_TRUE(m_cache.ImportSwf(movie.string(), output.string(), reader, nullptr)) << m_cache.GetErrorText();
    std::ifstream foreign(folder / names[0]);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(foreign), {}), "foreign");
    EXPECT_TRUE(fs::is_symlink(folder / names[1]));
    EXPECT_FALSE(fs::exists(m_root / "link-target"));
    for (std::size_t i = 0; i < 2; ++i) {
        // The number goes before the extension: "Symbol 1.zvs" becomes "Symbol 1 (2).zvs".
        const fs::path renamed = folder / (fs::path(names[i]).stem().string() + " (2)" + fs::path(names[i]).extension().string());
        EXPECT_TRUE(fs::is_regular_file(renamed)) << renamed;
        EXPECT_GT(fs::file_size(renamed), 0u) << renamed;
    }
    // Items whose names were free keep them, so a clash affects just the item it concerns.
    for (std::size_t i = 2; i < names.size(); ++i) EXPECT_TRUE(fs::is_regular_file(folder / names[i])) << names[i];
    EXPECT_TRUE(fs::is_empty(m_root / "elsewhere"));
}

// Cancel in any pass (reading, converting, first and second pass) leaves
// no folder and no index entry; the error says why.
TEST_F(ResourceCacheImportTest, CancelInEachPassLeavesNothing) {
    const fs::path movie = Corpus("swf-avm1/sound/test.swf");
    if (movie.empty()) TESSEL_MISSING_CORPUS("swf-avm1/sound/test.swf");
    // The values of a whole run say where each pass reports.
    m_cache.SetCachingEnabled(false);
    CProgressLog whole;
    std::string wholeFolder;
    ASSERT_TRUE(Import(movie.string(), whole, wholeFolder));
    // The uncached run leaves its folder behind. It has to go, or the checks for no extractions
    // below would count it.
    ASSERT_TRUE(DeleteFolderTree(wholeFolder));
    // With caching on again a cancelled import has the chance to write an index entry, which is
    // what must not happen.
    m_cache.SetCachingEnabled(true);
    std::vector<int> values = whole.Values();
    int lastBeforeEnd = 0;
    for (int v : values)
        if (v < 200) lastBeforeEnd = std::max(lastBeforeEnd, v);
    // Guarantees that the last stop below falls into the second pass, when files may already have
    // been written.
    ASSERT_GE(lastBeforeEnd, 100);
    // The first four stops are the points where reading, converting, the first and the second pass
    // report. The fifth is the highest value below 200, a cancel just before the import would be
    // complete.
    for (int stopAt : {0, 40, 80, 100, lastBeforeEnd}) {
        SCOPED_TRACE(stopAt);
        CProgressLog log(stopAt);
        std::string folder;
        EXPECT_FALSE(Import(movie.string(), log, folder));
        EXPECT_EQ(log.Values().back(), -2);
        EXPECT_FALSE(m_cache.GetErrorText().empty());
        EXPECT_TRUE(Extractions().empty());
        CacheIndex index;
        // Either no index file or an empty one is acceptable after a cancel.
        if (fs::exists(m_cache.GetIndexPath())) {
            ASSERT_TRUE(ParseCacheIndex(ReadBytes(m_cache.GetIndexPath()), index));
            EXPECT_TRUE(index.empty());
        }
    }
}

TEST_F(ResourceCacheImportTest, CachingOffAndFilesThatAreNoMovie) {
    const fs::path source = Corpus("swf-avm1/sound/test.swf");
    if (source.empty()) TESSEL_MISSING_CORPUS("swf-avm1/sound/test.swf");
    m_cache.SetCachingEnabled(false);
    CProgressLog log;
    std::string first, second;
    ASSERT_TRUE(Import(source.string(), log, first));
    ASSERT_TRUE(Import(source.string(), log, second));
    // Without caching the same movie is extracted afresh into its own folder each time, and no
    // index is written.
    EXPECT_NE(first, second);
    EXPECT_FALSE(fs::exists(m_cache.GetIndexPath()));
    EXPECT_EQ(Extractions().size(), 2u);

    m_cache.SetCachingEnabled(true);
    const fs::path text = m_root / "not a movie.swf";
    WriteText(text, "plain text, not a movie");
    CProgressLog failed;
    std::string folder;
    EXPECT_FALSE(Import(text.string(), failed, folder));
    EXPECT_EQ(m_cache.GetErrorText(), "Failed to import " + text.string() +
                                          ".\r\nNot a Shockwave Flash file (the header is neither FWS nor CWS).");
    // The file is refused before reading reports any progress, yet the end value still comes, so a
    // dialog waiting for it can close.
    EXPECT_EQ(failed.Values(), (std::vector<int>{-1, -2}));
    // The failed import adds no folder, and the two from the uncached runs are still there.
    EXPECT_EQ(Extractions().size(), 2u);
}

// A movie cut short opens as nothing: not as the shape its whole first tag
// holds. The error names the file and says where the data ends; no
// extraction folder and no index entry is left.
TEST_F(ResourceCacheImportTest, AMovieCutShortIsRefusedWithWhereItEnds) {
    // FWS 8, an empty frame rectangle, 24 frames a second, one frame; a
    // DefineShape of id 1 (bytes 13 to 21), its PlaceObject2 at depth 1
    // (22 to 28), ShowFrame (29, 30) and End (31, 32).
    const std::vector<std::uint8_t> whole{'F', 'W', 'S', 8, 33, 0, 0, 0, 0x00, 0x00, 0x18, 1, 0,
                                          0x87, 0x00, 1, 0, 0x00, 0, 0, 0x00, 0x00,
                                          0x85, 0x06, 0x02, 1, 0, 1, 0,
                                          0x40, 0x00, 0x00, 0x00};
    // A tag starts with a 16-bit word holding its code and length. Bytes 0x85 0x06 make 0x0685:
    // the upper ten bits give tag 26, the lower six a length of 5. Its body fills bytes 24 to 28,
    // so a file of 26 bytes has two of the five.
    struct Case {
        const char* what;
        std::size_t length;
        std::string reason;
    } cases[] = {
        {"inside the placement", 26,
         "The file is cut short: tag 26 at byte 22 needs 5 bytes, but the data ends at byte 26."},
        {"before the End tag", 31,
         "The file is cut short: the data ends at byte 31 before the End tag, and its header gives 33 bytes."},
    };
    // The whole movie opens, as its shape.
    const fs::path movie = m_root / "cut.swf";
    WriteBytes(movie, whole);
    m_cache.SetCachingEnabled(false);
    CProgressLog log;
    std::string folder;
    ASSERT_TRUE(Import(movie.string(), log, folder)) << m_cache.GetErrorText();
    EXPECT_TRUE(fs::is_directory(fs::path(folder) / "shapes"));
    // Clears the folder of the successful run so that the checks for no extractions start from
    // nothing.
    ASSERT_TRUE(DeleteFolderTree(folder));
    m_cache.SetCachingEnabled(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(movie, std::span(whole).first(c.length));
        CProgressLog cut;
        // The name is emptied before each run, so finding it still empty shows that a failed
        // import does not fill it in.
        folder.clear();
        EXPECT_FALSE(Import(movie.string(), cut, folder));
        EXPECT_EQ(m_cache.GetErrorText(), "Failed to import " + movie.string() + ".\r\n" + c.reason);
        EXPECT_EQ(cut.Values().back(), -2);
        EXPECT_TRUE(folder.empty());
        EXPECT_TRUE(Extractions().empty());
        std::string cached;
        EXPECT_FALSE(m_cache.Lookup(movie.string(), cached));
    }
}

// An import on the cache's worker keeps its library to itself: elements the
// UI thread registers meanwhile take serials from the UI's library, and
// none of the import's elements (fonts included) land there.
TEST_F(ResourceCacheImportTest, WorkerImportAndUiElementsKeepTheirLibraries) {
    const fs::path movie = Corpus("swf-other-writers/flash-authoring/DefineEditText-MX.swf");
    if (movie.empty()) TESSEL_MISSING_CORPUS("DefineEditText-MX.swf");
    CSerializeContext* context = CSerializeContext::Instance();
    CLibrary ui;
    CLibrary* previous = context->currentLibrary;
    // The UI's library must be current before the worker starts, so that an import using the
    // shared one would show up in it.
    context->currentLibrary = &ui;
    m_cache.SetCachingEnabled(false);
    // The flag is set from the import's callback and polled by the loop below on another thread,
    // so it must be atomic.
    std::atomic<bool> ended{false};
    m_cache.SetProgressCallback([&ended](int value) {
        if (value == kImportEnded) ended = true;
        return true;
    });
    m_cache.StartImport(movie.string());
    std::vector<std::unique_ptr<CElement>> made;
    do {
        made.push_back(std::make_unique<CShapeElement>());
        made.back()->Register();
    } while (!ended.load() || made.size() < 50);
    std::string folder;
    EXPECT_TRUE(m_cache.FinishImport(folder)) << m_cache.GetErrorText();
    // The serials must run 1, 2, 3 without a gap. An element of the import that landed in this
    // library would take a number and shift those after it.
    for (std::size_t i = 0; i < made.size(); ++i) ASSERT_EQ(made[i]->elementId.serial, std::int32_t(i + 1));
    EXPECT_TRUE(ui.elements.empty());
    // Put back before the local library is destroyed, as the context is shared and would otherwise
    // point at a dead object.
    context->currentLibrary = previous;
}

}  // namespace
