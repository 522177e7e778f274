/*
 * Feeds ReadFlvData with files assembled in memory, and ReadFlvFile with one on disk, then checks
 * the status, the collected content and the progress calls. A complete read reports stage 0 once,
 * stage 1 after each tag and stage 2 at the end. Totals such as the size, the frame count and the
 * joined sound are filled in only by a read that gets that far, while frames are stored as they
 * are met.
 */
#include "Tessel/model/video/flv_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "flv_test_util.h"

using namespace flv_test;

namespace {

struct ProgressLog {
    std::vector<int> stages;
    std::vector<uint64_t> positions;
    int cancelAfter = -1;  // cancel at this stage-1 call
};

// Progress callback; user is the ProgressLog to fill. The call is logged before the stage-1 calls
// are counted, so the count includes the current one: with cancelAfter 2 the second tag's call
// returns 0, which asks the reader to stop. The default of -1 never equals a count.
int Record(int stage, unsigned low, unsigned high, unsigned lengthLow, unsigned lengthHigh, void* user) {
    auto* log = static_cast<ProgressLog*>(user);
    log->stages.push_back(stage);
    log->positions.push_back(uint64_t(high) << 32 | low);
    int calls = int(std::count(log->stages.begin(), log->stages.end(), 1));
    return stage == 1 && calls == log->cancelAfter ? 0 : 1;
}

FlvReadResult Read(const std::vector<uint8_t>& bytes, FlvContent& content, ProgressLog& log) {
    return ReadFlvData(bytes.data(), bytes.size(), content, Record, &log);
}

}  // namespace

TEST(FlvReader, HeaderWithoutTags) {
    auto file = Header();
    // The previous-tag-size field that closes the file, making it 13 bytes long.
    PutBe(file, 0, 4);
    FlvContent content;
    ProgressLog log;
    EXPECT_TRUE(Read(file, content, log).ok());
    EXPECT_EQ(content.frameCount, 0);
    EXPECT_EQ(content.width, 0);
    EXPECT_EQ(content.codecId, 0u);
    EXPECT_EQ(log.stages, (std::vector<int>{0, 2}));
    EXPECT_EQ(log.positions.back(), file.size());
}

TEST(FlvReader, NotFlvReadsNothing) {
    // A signature cut short, then headers with unexpected flag bits; below come a wrong version
    // and a wrong header size.
    std::vector<std::vector<uint8_t>> cases = {{'F', 'L', 'V'}, Header(0x08), Header(0x25)};
    auto version = Header();
    version[3] = 2;
    cases.push_back(version);
    auto size = Header();
    size[8] = 10;
    cases.push_back(size);
    for (auto& bytes : cases) {
        // A good video tag follows each bad header, so empty content proves that the header was
        // refused. The result is still ok, and the callback is not called at all.
        PutTag(bytes, 9, Picture(10, 10, 0));
        FlvContent content;
        ProgressLog log;
        EXPECT_TRUE(Read(bytes, content, log).ok());
        EXPECT_TRUE(content.frames.empty());
        EXPECT_TRUE(log.stages.empty());
    }
}

TEST(FlvReader, FramesSizesAndSound) {
    auto file = Header(1);  // the audio flag is clear, the audio is read all the same
    // The sizes differ in both directions because width and height are maximised separately: 40x90
    // and 120x30 give 120x90, a size that no single picture has.
    PutTag(file, 9, Picture(40, 90, 0));
    // The high four bits of the first sound byte are the format: 0x2E is format 2, 0x3E format 3.
    PutTag(file, 8, {0x2E, 0xFF, 0xFB, 0x90});       // MP3
    PutTag(file, 8, {0x3E, 1, 2, 3, 4, 5});          // PCM: skipped by its size
    PutTag(file, 18, {2, 0, 10, 'o', 'n', 'M', 'e'}); // script data
    PutTag(file, 9, Picture(120, 30, 1));
    PutTag(file, 8, {0x2E, 0x44, 0x55});
    PutTag(file, 9, {0x22, 0x01});                     // unreadable picture header: no size
    FlvContent content;
    ProgressLog log;
    ASSERT_TRUE(Read(file, content, log).ok());
    EXPECT_EQ(content.codecId, 2u);
    ASSERT_EQ(content.frames.size(), 3u);
    EXPECT_EQ(content.frameCount, 3);
    EXPECT_EQ(content.width, 120);
    EXPECT_EQ(content.height, 90);
    const auto first = Picture(40, 90, 0);
    // Frames are stored without their leading codec byte, and sound without its format byte.
    EXPECT_EQ(content.frames[0], std::vector<uint8_t>(first.begin() + 1, first.end()));
    EXPECT_EQ(content.frames[2], std::vector<uint8_t>{0x01});
    EXPECT_EQ(content.mp3, (std::vector<uint8_t>{0xFF, 0xFB, 0x90, 0x44, 0x55}));
    // Seven tags give seven stage-1 calls, whether or not their data was used.
    EXPECT_EQ(log.stages, (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 1, 2}));
}

TEST(FlvReader, ScreenVideoStopsTheRead) {
    auto file = Header();
    PutTag(file, 9, Picture(40, 40, 0));
    PutTag(file, 8, {0x2E, 0xFF});
    // The low four bits of the first byte are the codec, so 0x13 means 3.
    PutTag(file, 9, Picture(40, 40, 0, 0x13));  // codec 3
    PutTag(file, 9, Picture(40, 40, 0));
    FlvContent content;
    ProgressLog log;
    auto result = Read(file, content, log);
    EXPECT_EQ(result.status, FlvReadStatus::UnsupportedCodec);
    EXPECT_EQ(result.message, "Sorry, Flash Screen Video format is not supported.");
    EXPECT_EQ(content.frames.size(), 2u);  // the frame that stopped the read is kept
    // Size, frame count and sound are still unset although two frames are stored, so callers must
    // look at the status before using the content.
    EXPECT_EQ(content.width, 0);
    EXPECT_EQ(content.frameCount, 0);
    EXPECT_TRUE(content.mp3.empty());
    EXPECT_EQ(std::count(log.stages.begin(), log.stages.end(), 2), 0);
}

TEST(FlvReader, CancelStopsWithoutSound) {
    auto file = Header();
    PutTag(file, 8, {0x2E, 0xFF});
    PutTag(file, 9, Picture(40, 40, 0));
    PutTag(file, 9, Picture(40, 40, 1));
    FlvContent content;
    ProgressLog log;
    // The second tag is the first video tag. Its frame is already stored when the callback returns
    // 0, which is why one frame is kept.
    log.cancelAfter = 2;
    auto result = Read(file, content, log);
    EXPECT_EQ(result.status, FlvReadStatus::Cancelled);
    EXPECT_TRUE(result.message.empty());
    EXPECT_EQ(content.frames.size(), 1u);
    EXPECT_TRUE(content.mp3.empty());
    EXPECT_EQ(log.stages, (std::vector<int>{0, 1, 1}));
}

TEST(FlvReader, DamagedTags) {
    // A media tag without its header byte is refused.
    auto empty = Header();
    PutTag(empty, 9, {});
    FlvContent content;
    ProgressLog log;
    EXPECT_EQ(Read(empty, content, log).status, FlvReadStatus::BadTag);

    // A tag cut off by the end of the file ends the read like the end.
    auto cut = Header();
    PutTag(cut, 9, Picture(64, 48, 0));
    PutTag(cut, 9, Picture(200, 200, 0));
    // The second picture loses its last three bytes, so its 200x200 size must not count.
    cut.resize(cut.size() - 3);
    FlvContent partial;
    ProgressLog log2;
    ASSERT_TRUE(Read(cut, partial, log2).ok());
    EXPECT_EQ(partial.frames.size(), 1u);
    EXPECT_EQ(partial.width, 64);
    EXPECT_EQ(log2.stages.back(), 2);

    // A data size far past the end allocates nothing.
    auto huge = Header();
    PutTag(huge, 9, Picture(64, 48, 0));
    // Skips the 9-byte header, the 4-byte size field and the tag type to reach the top byte of the
    // data size, turning 8 into 0xFF0008.
    huge[9 + 4 + 1] = 0xFF;
    FlvContent none;
    ProgressLog log3;
    EXPECT_TRUE(Read(huge, none, log3).ok());
    EXPECT_TRUE(none.frames.empty());
}

TEST(FlvReader, FileErrors) {
    FlvContent content;
    auto result = ReadFlvFile("/nonexistent/dir/movie.flv", content);
    EXPECT_EQ(result.status, FlvReadStatus::FileError);
    EXPECT_NE(result.message.find("movie.flv"), std::string::npos);

    // The process id keeps test runs going on at the same time from sharing a file.
    auto path = std::filesystem::temp_directory_path() / ("flv_reader_" + std::to_string(::getpid()) + ".flv");
    auto file = Header();
    PutTag(file, 9, Picture(50, 60, 0));
    PutTag(file, 8, {0x2E, 0xAA});
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    FlvContent fromFile;
    EXPECT_TRUE(ReadFlvFile(path.c_str(), fromFile).ok());
    std::filesystem::remove(path);
    EXPECT_EQ(fromFile.frames.size(), 1u);
    EXPECT_EQ(fromFile.height, 60);
    EXPECT_EQ(fromFile.mp3, std::vector<uint8_t>{0xAA});
}
