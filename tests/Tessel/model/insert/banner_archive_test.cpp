/*
 * Checks that the first archive entry with a wanted extension is taken out of a ZIP, into memory
 * or into a file, and that unusable archives are refused with a message. MakeZip builds the
 * archives in memory, and the damaged ones are derived from one good archive. Reading a file that
 * is not there must also remove a target left by an earlier extraction.
 */
#include "Tessel/model/insert/banner_archive.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "zip_maker.h"

namespace {

namespace fs = std::filesystem;
using zip_test::Entries;
using zip_test::MakeZip;

std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(BannerArchive, TheFirstDocumentEntryIsTakenOut) {
    // The first match in archive order wins, whatever its folder or letter case. An empty document
    // counts as found, so success has to be told from the return value and not from the output
    // size. The name "zva" fails because the dot belongs to the extension.
    const struct {
        const char* name;
        Entries entries;
        const char* expected;  // null: refused
    } cases[] = {
        {"document after pictures", {{"banner/top.png", "png"}, {"banner/Ad.zva", "first"}, {"b.zva", "second"}}, "first"},
        {"upper-case extension", {{"AD.ZVA", "upper"}}, "upper"},
        {"empty document", {{"a.txt", "x"}, {"empty.zva", ""}}, ""},
        {"no document", {{"read.me", "x"}, {"zva", "no dot"}}, nullptr},
        {"empty archive", {}, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out;
        std::string error;
        const bool read = ReadFirstArchiveEntry(MakeZip(c.entries), ".zva", out, &error);
        EXPECT_EQ(read, c.expected != nullptr) << c.name << ": " << error;
        // The expected text is null for refused cases and must not reach the string comparison.
        if (c.expected && read) EXPECT_EQ(Text(out), c.expected) << c.name;
    }
}

TEST(BannerArchive, DamagedArchivesAreRefused) {
    // Text that does not compress, so the data is most of the archive.
    std::string body;
    // The fixed seed gives the same text on each run. The letter is taken from the higher bits
    // because the low bits of such a generator repeat after short periods.
    for (std::uint32_t state = 7; body.size() < 4000; state = state * 1103515245u + 12345u)
        body.push_back(static_cast<char>('a' + (state >> 16) % 26));
    std::vector<std::uint8_t> good = MakeZip({{"doc.zva", body}});
    std::vector<std::uint8_t> flipped = good;
    // A local header has 30 bytes before the name, and doc.zva takes 7 more, so offset 60 is past
    // both.
    flipped[60] ^= 0xFF;  // inside the compressed data: the checksum no longer matches
    // A ZIP keeps its directory at the end, so the first half alone has lost it.
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"nothing", {}},
        {"not an archive", {'P', 'K', 3, 4, 'x', 'y'}},
        {"cut in half", cut},
        {"damaged data", flipped},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out;
        std::string error;
        EXPECT_FALSE(ReadFirstArchiveEntry(c.bytes, ".zva", out, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    std::vector<std::uint8_t> out;
    // The undamaged archive still reads, so the refusals above come from the damage. The error
    // argument may be left out.
    ASSERT_TRUE(ReadFirstArchiveEntry(good, ".zva", out));
    EXPECT_EQ(Text(out), body);
}

TEST(BannerArchive, ExtractionWritesTheTargetOrLeavesNothing) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const fs::path folder = fs::path(::testing::TempDir()) / ("banner-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path archive = folder / "banner.zip";
    const std::vector<std::uint8_t> bytes = MakeZip({{"x/banner.zva", "document"}});
    // The temporary stream closes at the end of the statement, so the archive is completely
    // written before it is opened below.
    std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
    const fs::path target = folder / "out.zva";
    // The longer old text would leave a tail behind "document" if the target were not truncated.
    std::ofstream(target) << "old contents that are longer";
    ASSERT_TRUE(ExtractFirstArchiveEntry(archive.string(), ".zva", target.string()));
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "document");

    std::string error;
    EXPECT_FALSE(ExtractFirstArchiveEntry((folder / "missing.zip").string(), ".zva", target.string(), &error));
    EXPECT_FALSE(error.empty());
    // The target from the successful call is gone too: after a failure no older file can be
    // mistaken for the result.
    EXPECT_FALSE(fs::exists(target));
    fs::remove_all(folder);
}

}  // namespace
