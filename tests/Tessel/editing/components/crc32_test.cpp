/*
 * Checks the file checksum and the running register beneath it against each other, against known
 * values and against Python's zlib. FileCrc32 gives the finished CRC-32 of a file and returns a
 * system error code, while Crc32Update and Crc32UpdateByte advance a raw register whose start
 * value and final inversion are left to the caller. The fixture supplies a folder per process for
 * the files.
 */
#include "Tessel/editing/components/crc32.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/external_tools.h"

namespace {

namespace fs = std::filesystem;

class Crc32Test : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("tessel-crc-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path Write(const std::string& name, const std::string& bytes) {
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the path is returned.
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
        return folder_ / name;
    }
    fs::path folder_;
};

// The pointer is borrowed from the string and is valid as long as the string lives unchanged.
const std::uint8_t* Data(const std::string& text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

TEST_F(Crc32Test, FilesGiveTheStandardChecksum) {
    const struct {
        std::string bytes;
        std::uint32_t crc;
    } cases[] = {
        {"", 0},
        {"123456789", 0xCBF43926u},
        {"a", 0xE8B7BE43u},
        {std::string(10000, '\xFF'), 0},  // filled in below from the running register
    };
    for (const auto& c : cases) {
        // Starting from 1 shows that the 0 expected for an empty file was really stored.
        std::uint32_t crc = 1;
        EXPECT_EQ(FileCrc32(Write("file", c.bytes), crc), 0);
        // The standard checksum starts with all bits set and inverts the register at the end. With
        // no bytes that gives ~0xFFFFFFFF = 0.
        std::uint32_t raw = 0xFFFFFFFFu;
        Crc32Update(Data(c.bytes), c.bytes.size(), raw);
        EXPECT_EQ(crc, ~raw) << c.bytes.size();
        // The long row is checked through the register comparison alone.
        if (c.bytes.size() < 100) EXPECT_EQ(crc, c.crc) << c.bytes;
    }
}

TEST_F(Crc32Test, RunningRegisterIsTheTableStepPerByte) {
    const std::string text = "The quick brown fox jumps over the lazy dog";
    for (std::uint32_t start : {0u, 0xFFFFFFFFu, 0x12345678u}) {
        std::uint32_t bulk = start;
        Crc32Update(Data(text), text.size(), bulk);
        std::uint32_t stepped = start;
        for (char c : text) Crc32UpdateByte(static_cast<std::uint8_t>(c), stepped);
        EXPECT_EQ(bulk, stepped) << start;
        std::uint32_t unchanged = start;
        Crc32Update(Data(text), 0, unchanged);
        EXPECT_EQ(unchanged, start);
    }
    // The resource cache's value: from 0, no inversion.
    std::uint32_t fromZero = 0;
    // The temporary string lives until the call has returned, so the pointer into it holds.
    Crc32Update(Data(std::string("123456789")), 9, fromZero);
    EXPECT_EQ(fromZero, 0x2DFD2D88u);
    std::uint32_t one = 0;
    // With a register of 0 the byte itself picks the table entry and nothing is mixed in, so the
    // result is entry 1.
    Crc32UpdateByte(0x01, one);
    EXPECT_EQ(one, 0x77073096u) << "table entry 1";
}

TEST_F(Crc32Test, AgreesWithPythonsZlib) {
    if (!test_support::HaveCommand("python3")) TESSEL_MISSING_TOOL("python3");
    std::string bytes;
    // 70000 bytes is more than 64 KiB, so reading in blocks of that size or less takes several
    // steps. The byte for i = 1 is 7919 >> 3 = 989, cut to 0xDD.
    for (int i = 0; i < 70000; ++i) bytes += static_cast<char>((i * 7919) >> 3);
    const fs::path path = Write("mixed.bin", bytes);
    const auto result = test_support::RunCommand("python3 -c 'import sys,zlib; print(zlib.crc32(open(sys.argv[1],\"rb\").read()))' " +
                                                 test_support::ShellQuote(path));
    ASSERT_EQ(result.status, 0);
    std::uint32_t crc = 0;
    ASSERT_EQ(FileCrc32(path, crc), 0);
    // Python's print ends the number with a newline.
    EXPECT_EQ(std::to_string(crc) + "\n", result.output);
}

TEST_F(Crc32Test, FailuresReturnTheSystemCode) {
    std::uint32_t crc = 5;
    EXPECT_EQ(FileCrc32(folder_ / "missing", crc), ENOENT);
    // A failed open resets the caller's value from 5 to 0.
    EXPECT_EQ(crc, 0u);
    // A folder opens but cannot be read: the error, not a sum of nothing.
    crc = 5;
    EXPECT_EQ(FileCrc32(folder_, crc), EISDIR);
}

}  // namespace
