/*
 * Runs EncodeFLVFile on real media files and reads the results back with ReadFlvFile. The inputs
 * are generated by ffmpeg in a temporary folder, so the tests need that command but no stored
 * samples. One test covers successful conversions, the other covers inputs and rates that must
 * give zero and leave no target file.
 */
#include "Vidrel/vidrel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Tessel/model/video/flv_reader.h"
#include "support/external_tools.h"

namespace {

namespace fs = std::filesystem;

class Vidrel : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder, which TearDown deletes with all its contents.
        folder_ = fs::path(::testing::TempDir()) / ("vidrel-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // A file made by ffmpeg from its test sources; empty without ffmpeg.
    fs::path Make(const std::string& name, const std::string& inputs, const std::string& codecs) {
        // Callers test for the empty path to tell a missing tool from a failed conversion.
        if (!test_support::HaveCommand("ffmpeg")) return {};
        const fs::path path = folder_ / name;
        // ffmpeg applies options to the file that follows them, so the codecs stand between the
        // inputs and the output path. Redirecting stderr puts ffmpeg's error text into the failure
        // message.
        const auto result = test_support::RunCommand("ffmpeg -v error -y " + inputs + " " + codecs + " " +
                                                     test_support::ShellQuote(path) + " 2>&1");
        // A failure is only recorded here, and the path is still returned, although the file may
        // not exist.
        EXPECT_EQ(result.status, 0) << result.output;
        return path;
    }

    fs::path folder_;
};

// Any video becomes Sorenson H.263 at the movie's rate with MP3 sound; the
// picture size is rounded down to even sides.
TEST_F(Vidrel, VideosBecomeFlvAtTheGivenRate) {
    // The cases vary container, codec and sound; the 65x49 source tests the rounding to 64x48, and
    // the last has no sound track at all.
    const struct {
        const char* name;
        const char* inputs;
        const char* codecs;
        float rate;
        int width, height;
        bool sound;
    } cases[] = {
        {"clip.mp4", "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 -f lavfi -i sine=frequency=440:duration=1",
         "-c:v mpeg4 -c:a aac -pix_fmt yuv420p", 12.0f, 64, 48, true},
        {"odd.avi", "-f lavfi -i testsrc=size=65x49:rate=10:duration=2 -f lavfi -i sine=sample_rate=8000:duration=2",
         "-c:v mjpeg -c:a pcm_s16le -ac 1", 5.0f, 64, 48, true},
        {"silent.mov", "-f lavfi -i testsrc=size=32x32:rate=30:duration=1", "-c:v mpeg4", 24.0f, 32, 32, false},
    };
    for (const auto& c : cases) {
        const fs::path source = Make(c.name, c.inputs, c.codecs);
        if (source.empty()) TESSEL_MISSING_TOOL("ffmpeg makes the source videos");
        const fs::path target = folder_ / (std::string(c.name) + ".flv");
        // Zero means failure, so any other result is accepted here; what was written is judged by
        // reading the file.
        ASSERT_NE(EncodeFLVFile(source.c_str(), target.c_str(), c.rate), 0) << c.name;
        FlvContent content;
        const FlvReadResult read = ReadFlvFile(target.c_str(), content);
        ASSERT_TRUE(read.ok()) << c.name << ": " << read.message;
        // Codec id 2 is Sorenson H.263 in the FLV format.
        EXPECT_EQ(content.codecId, 2u) << c.name;
        EXPECT_EQ(content.width, c.width) << c.name;
        EXPECT_EQ(content.height, c.height) << c.name;
        // Two seconds of odd.avi at 5 frames per second, one second elsewhere.
        const int expected = static_cast<int>(c.rate * (c.name[0] == 'o' ? 2 : 1));
        // Expected are 12 frames for clip.mp4, 10 for odd.avi and 24 for silent.mov; one frame
        // more or less is allowed for rounding at the ends.
        EXPECT_NEAR(static_cast<int>(content.frames.size()), expected, 1) << c.name;
        // Works both ways: sound must be present where the source has it and absent for the silent
        // clip.
        EXPECT_EQ(!content.mp3.empty(), c.sound) << c.name;
    }
}

TEST_F(Vidrel, WhatHoldsNoVideoGivesZeroAndNoFile) {
    const fs::path sound = Make("tone.wav", "-f lavfi -i sine=duration=0.5", "");
    if (sound.empty()) TESSEL_MISSING_TOOL("ffmpeg makes the sound file");
    const fs::path text = folder_ / "notes.txt";
    std::ofstream(text) << "no video here";
    // A valid video, so that in the two rate cases only the rate can be the cause of the refusal.
    const fs::path video = Make("ok.mp4", "-f lavfi -i testsrc=size=16x16:rate=5:duration=1", "-c:v mpeg4");
    const struct {
        const char* name;
        fs::path source;
        float rate;
    } cases[] = {
        {"sound only", sound, 12.0f},
        {"text", text, 12.0f},
        {"missing", folder_ / "missing.mp4", 12.0f},
        {"rate 0", video, 0.0f},
        {"rate too high", video, 500.0f},
    };
    for (const auto& c : cases) {
        const fs::path target = folder_ / "out.flv";
        // The target exists beforehand, so the check below proves that a failed call removes the
        // file rather than merely not creating one. The temporary stream closes at the end of this
        // statement, before the encoder runs.
        std::ofstream(target) << "reserved";
        EXPECT_EQ(EncodeFLVFile(c.source.c_str(), target.c_str(), c.rate), 0) << c.name;
        EXPECT_FALSE(fs::exists(target)) << c.name;
    }
}

}  // namespace
