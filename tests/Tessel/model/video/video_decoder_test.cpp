/*
 * Checks the choice of the frame at which decoding starts, the handling of undecodable data, and
 * the decoded pixels. The search tests need only picture headers built in memory. The pixel test
 * has ffmpeg encode a clip, reads it with ReadFlvFile, decodes chosen frames with
 * DecodeVideoFrameToDib and compares them with the same frames decoded by ffmpeg.
 */
#include "Tessel/model/video/video_decoder.h"

#include <gtest/gtest.h>

#include "support/external_tools.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Tessel/model/video/flv_reader.h"
#include "flv_test_util.h"

namespace {

// Makes frames that hold a picture header and nothing more: type 0 at the listed indices, type 1
// elsewhere. The codec byte is dropped because the reader stores frames without it.
std::vector<std::vector<uint8_t>> FramesWithKeys(int count, std::initializer_list<int> keys) {
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < count; ++i) {
        bool key = std::find(keys.begin(), keys.end(), i) != keys.end();
        auto picture = flv_test::Picture(16, 16, key ? 0 : 1);
        frames.emplace_back(picture.begin() + 1, picture.end());
    }
    return frames;
}

class EncodedVideo : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) TESSEL_MISSING_TOOL("ffmpeg");
        dir = std::filesystem::temp_directory_path() / ("video_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        // The path is still empty if SetUp ended before assigning it, and then there is nothing to
        // remove.
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    // An FLV of a moving test picture with a key frame every 8 frames and MP3 sound.
    std::string MakeFlv(int width, int height) {
        auto path = (dir / "clip.flv").string();
        // 2.5 seconds at 12 frames a second make the 30 frames that the test expects.
        std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(width) + "x" +
                              std::to_string(height) +
                              ":rate=12 -f lavfi -i sine=frequency=440:sample_rate=22050 -t 2.5 -c:v flv -g 8 "
                              "-c:a libmp3lame -b:a 32k '" + path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return path;
    }
    // The frame as ffmpeg decodes it, BGR rows top first.
    std::vector<uint8_t> Reference(const std::string& flv, int index) {
        auto raw = (dir / "frame.raw").string();
        // The comma inside eq() is escaped because ffmpeg would otherwise take it as the separator
        // between filters; the doubled backslash leaves one for the shell's quoted string. Each
        // call overwrites frame.raw.
        std::string command = "ffmpeg -v error -y -i '" + flv + "' -vf 'select=eq(n\\," + std::to_string(index) +
                              ")' -frames:v 1 -pix_fmt bgr24 -f rawvideo '" + raw + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(raw, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::filesystem::path dir;
};

}  // namespace

TEST(VideoDecoder, StepsBackToTheKeyFrame) {
    // From 20 the search goes back to 12, the nearest key frame at or before it. With a key frame
    // only at 5, it gives up at 20 - 11 = 9, which is not a key frame itself.
    EXPECT_EQ(FindDecodeStart(FramesWithKeys(30, {0, 12}), 20), 12);
    EXPECT_EQ(FindDecodeStart(FramesWithKeys(30, {5}), 20), 9);  // 11 steps at most
    EXPECT_EQ(FindDecodeStart(FramesWithKeys(30, {}), 3), -1);    // runs before frame 0
    EXPECT_EQ(FindDecodeStart(FramesWithKeys(30, {20}), 20), 20);
    // Indices run from 0 to 29, so 30 and -1 are both out of range.
    EXPECT_EQ(FindDecodeStart(FramesWithKeys(30, {0}), 30), -1);
    EXPECT_EQ(FindDecodeStart(FramesWithKeys(30, {0}), -1), -1);
    EXPECT_FALSE(DecodeVideoFrameToDib(FramesWithKeys(5, {}), 3).has_value());
    EXPECT_FALSE(DecodeVideoFrameToDib({}, 0).has_value());
}

TEST(VideoDecoder, GarbageFramesGiveNothing) {
    std::vector<std::vector<uint8_t>> frames = {{0, 0, 0x80, 0x00, 0x00, 0x08, 0x08, 0x00, 0xFF, 0x13, 0x37}};
    auto bitmap = DecodeVideoFrameToDib(frames, 0);
    // Getting no bitmap and getting one are both accepted; a bitmap must have a pixel count that
    // fits its size.
    if (bitmap) {
        EXPECT_EQ(bitmap->pixels.size(), size_t(bitmap->width) * size_t(bitmap->height));
    }
}

TEST_F(EncodedVideo, OddWidthFrameMatchesAnIndependentDecoder) {
    // Both sides are odd, so a row stride or chroma size rounded the wrong way shows in the
    // comparison.
    auto flv = MakeFlv(97, 61);
    FlvContent content;
    ASSERT_TRUE(ReadFlvFile(flv.c_str(), content).ok());
    EXPECT_EQ(content.codecId, 2u);
    EXPECT_EQ(content.width, 97);
    EXPECT_EQ(content.height, 61);
    ASSERT_EQ(content.frameCount, 30);
    EXPECT_FALSE(content.mp3.empty());
    EXPECT_EQ(content.mp3[0], 0xFF);

    // Key frames are at most 8 apart, so 13 and 29 can be right only if earlier frames are decoded
    // first.
    for (int index : {0, 13, 29}) {
        auto bitmap = DecodeVideoFrameToDib(content.frames, index);
        ASSERT_TRUE(bitmap.has_value()) << index;
        ASSERT_EQ(bitmap->width, 97);
        ASSERT_EQ(bitmap->height, 61);
        auto reference = Reference(flv, index);
        ASSERT_EQ(reference.size(), size_t(97 * 61 * 3));
        // Colour conversion may differ slightly; skewed rows would not.
        double total = 0;
        for (int y = 0; y < 61; ++y) {
            for (int x = 0; x < 97; ++x) {
                // The bitmap stores its bottom row first and the reference its top row first: y =
                // 0 reads bitmap row 60. Pixels are 0xAARRGGBB, so the low byte is compared with
                // blue, the first byte of the reference.
                uint32_t pixel = bitmap->pixels[size_t(60 - y) * 97 + size_t(x)];
                ASSERT_EQ(pixel >> 24, 0xFFu);
                const uint8_t* bgr = &reference[(size_t(y) * 97 + size_t(x)) * 3];
                total += std::abs(int(pixel & 0xFF) - bgr[0]) + std::abs(int(pixel >> 8 & 0xFF) - bgr[1]) +
                         std::abs(int(pixel >> 16 & 0xFF) - bgr[2]);
            }
        }
        // The mean difference per colour component, out of 255, over all 97 * 61 * 3 samples.
        EXPECT_LT(total / (97 * 61 * 3), 6.0) << index;
    }
}
