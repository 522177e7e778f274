// The AVI writer read back by ffprobe and decoded by ffmpeg: frame counts,
// sizes and rates, uncompressed frames exact at every width, every offered
// encoder readable and close to its input, and failures reported.
#include "Tessel/swf/avi/avi_writer.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "Tessel/swf/avi/ffprobe_fields.h"
#include "support/external_tools.h"

namespace {

namespace fs = std::filesystem;
namespace ts = test_support;

// Gives each test a scratch folder named after the process and the test, so parallel runs do not
// overwrite each other's movies.
class AviWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("tessel-avi-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A killed run may have left a folder under the same process id; its old files must not be
        // read as results.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        if (!ts::HaveCommand("ffprobe") || !ts::HaveCommand("ffmpeg")) TESSEL_MISSING_TOOL("ffprobe and ffmpeg");
    }
    void TearDown() override { fs::remove_all(folder_); }

    // A frame of smooth colours that move with the frame number, in the
    // writer's layout (BGR, rows bottom first, padded to 4 bytes).
    static std::vector<std::uint8_t> MakeFrame(int w, int h, int n) {
        const std::size_t stride = AviRowBytes(w);
        std::vector<std::uint8_t> bits(stride * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Picture row y is stored at row h - 1 - y: at 16x8 the top row starts at byte 7 *
                // 48 = 336. Padding bytes stay zero.
                std::uint8_t* p = &bits[static_cast<std::size_t>(h - 1 - y) * stride + x * 3];
                // Blue grows to the right and green downwards, so a flipped or mirrored picture
                // differs from the expected one. Red is 40, 70 and 100 for frames 0 to 2, which
                // exposes frames that are swapped or repeated; it would wrap from n = 8 on.
                p[0] = static_cast<std::uint8_t>(x * 255 / w);
                p[1] = static_cast<std::uint8_t>(y * 255 / h);
                p[2] = static_cast<std::uint8_t>(40 + n * 30);
            }
        return bits;
    }
    // The frame as ffmpeg's bgr24 output has it: rows top first, unpadded.
    static std::string TopFirst(const std::vector<std::uint8_t>& bits, int w, int h) {
        // The stride steps over the padding while only w * 3 bytes are taken: at width 13 that is
        // 39 of the 40 bytes in a row.
        const std::size_t stride = AviRowBytes(w);
        std::string out;
        for (int y = 0; y < h; ++y)
            out.append(reinterpret_cast<const char*>(&bits[static_cast<std::size_t>(h - 1 - y) * stride]), w * 3);
        return out;
    }
    static std::map<std::string, std::string> Probe(const fs::path& file) {
        return avi_test::ProbeStream(file, "v:0");
    }
    std::string Decode(const fs::path& file) {
        const fs::path raw = folder_ / "decoded.rgb";
        ts::RunCommand("ffmpeg -v error -y -i " + ts::ShellQuote(file) + " -f rawvideo -pix_fmt bgr24 " +
                       ts::ShellQuote(raw) + " 2>&1");
        std::ifstream in(raw, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path folder_;
};

TEST_F(AviWriterTest, UncompressedFramesDecodeExactlyAtEveryWidth) {
    // The widths cover every possible padding: rows of 48, 39, 30 and 45 bytes need 0, 1, 2 and 3
    // more to reach a multiple of 4. The rate 29.97 must come out as the exact fraction 2997/100.
    struct Case {
        int w, h;
        float rate;
        const char* expectedRate;
    } cases[] = {{16, 8, 12.0f, "12/1"}, {13, 7, 29.97f, "2997/100"}, {10, 11, 24.0f, "24/1"}, {15, 4, 1.0f, "1/1"}};
    std::string inputs, outputs, expected[std::size(cases)];
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const fs::path file = folder_ / ("raw" + std::to_string(i) + ".avi");
        CAviWriter writer;
        ASSERT_TRUE(writer.Open(file.string(), c.w, c.h, c.rate, 0));
        EXPECT_EQ(writer.GetCompressor(), 0u);
        for (int n = 0; n < 3; ++n) {
            const auto bits = MakeFrame(c.w, c.h, n);
            ASSERT_TRUE(writer.WriteFrame(bits.data(), bits.size(), nullptr, 0));
            expected[i] += TopFirst(bits, c.w, c.h);
        }
        EXPECT_TRUE(writer.Close());
        inputs += " -i " + ts::ShellQuote(file);
        // Input i of the shared ffmpeg run goes to raw file i. The inputs are collected apart from
        // the outputs because each -map refers to an input by its position on the command line.
        outputs += " -map " + std::to_string(i) + ":v -f rawvideo -pix_fmt bgr24 " +
                   ts::ShellQuote(folder_ / ("raw" + std::to_string(i) + ".rgb"));
    }
    const auto run = ts::RunCommand("ffmpeg -v error -y" + inputs + outputs + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        auto fields = Probe(folder_ / ("raw" + std::to_string(i) + ".avi"));
        EXPECT_EQ(fields["codec_name"], "rawvideo") << c.w;
        EXPECT_EQ(fields["width"], std::to_string(c.w));
        EXPECT_EQ(fields["height"], std::to_string(c.h));
        EXPECT_EQ(fields["r_frame_rate"], c.expectedRate) << c.w;
        EXPECT_EQ(fields["nb_read_frames"], "3");
        std::ifstream in(folder_ / ("raw" + std::to_string(i) + ".rgb"), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // Compared inside EXPECT_TRUE, so a mismatch does not print the binary frames.
        EXPECT_TRUE(text.str() == expected[i]) << "frames differ at width " << c.w;
        // The video format declares the padded rows it holds.
        std::ifstream avi(folder_ / ("raw" + std::to_string(i) + ".avi"), std::ios::binary);
        const std::string head((std::istreambuf_iterator<char>(avi)), std::istreambuf_iterator<char>());
        const std::size_t strf = head.find("strf");
        ASSERT_NE(strf, std::string::npos);
        std::uint32_t imageSize = 0;
        // Skips the chunk's 8 bytes of id and length, then 20 bytes into the BITMAPINFOHEADER to
        // biSizeImage. For 13x7 the value must be 40 * 7 = 280, not the unpadded 273.
        std::memcpy(&imageSize, head.data() + strf + 8 + 20, 4);
        EXPECT_EQ(imageSize, AviRowBytes(c.w) * c.h) << c.w;
    }
}

TEST_F(AviWriterTest, EveryOfferedEncoderGivesAReadableFile) {
    const int w = 32, h = 24;
    // The encoders are asked for at the very size that the files below are opened with.
    const std::vector<CAviCodec> codecs = ListAviCodecs(w, h);
    ASSERT_FALSE(codecs.empty());
    std::string expected;
    for (int n = 0; n < 3; ++n) expected += TopFirst(MakeFrame(w, h, n), w, h);
    // One ffmpeg run decodes every file, each into a raw file of its own.
    std::string inputs, outputs;
    for (std::size_t i = 0; i < codecs.size(); ++i) {
        const CAviCodec& codec = codecs[i];
        SCOPED_TRACE(codec.description);
        EXPECT_FALSE(codec.description.empty());
        EXPECT_EQ(GetAviCodecDescription(codec.fourCC), codec.description);
        const fs::path file = folder_ / ("codec" + std::to_string(i) + ".avi");
        CAviWriter writer;
        ASSERT_TRUE(writer.Open(file.string(), w, h, 12.0f, codec.fourCC));
        // A listed code must be kept as given, not replaced by 0 as an unknown code is.
        EXPECT_EQ(writer.GetCompressor(), codec.fourCC);
        for (int n = 0; n < 3; ++n) {
            const auto bits = MakeFrame(w, h, n);
            ASSERT_TRUE(writer.WriteFrame(bits.data(), bits.size(), nullptr, 0));
        }
        // Closing has to succeed before ffmpeg reads the file.
        ASSERT_TRUE(writer.Close());
        inputs += " -i " + ts::ShellQuote(file);
        outputs += " -map " + std::to_string(i) + ":v -f rawvideo -pix_fmt bgr24 " +
                   ts::ShellQuote(folder_ / ("codec" + std::to_string(i) + ".rgb"));
    }
    const auto run = ts::RunCommand("ffmpeg -v error -y" + inputs + outputs + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.output;
    for (std::size_t i = 0; i < codecs.size(); ++i) {
        SCOPED_TRACE(codecs[i].description);
        std::ifstream in(folder_ / ("codec" + std::to_string(i) + ".rgb"), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const std::string decoded = text.str();
        // Three frames of the size.
        ASSERT_EQ(decoded.size(), expected.size());
        // The size check above keeps the index into the expected bytes in range and the divisor
        // below above zero.
        double error = 0;
        for (std::size_t b = 0; b < decoded.size(); ++b) {
            // Without the casts, bytes from 128 up would count as negative where char is signed,
            // and the differences would be wrong.
            const double d = static_cast<unsigned char>(decoded[b]) - static_cast<unsigned char>(expected[b]);
            error += d * d;
        }
        const double mse = error / decoded.size();
        // An exact match has no error to divide by and gets 99 instead. The limit of 20 dB below
        // corresponds to a mean squared error of 650.25, an average deviation of about 25 levels
        // out of 255.
        const double psnr = mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
        // Smooth pictures survive every encoder well above this.
        EXPECT_GT(psnr, 20.0);
    }
    // The stream header names the encoder's code.
    auto fields = Probe(folder_ / "codec0.avi");
    // ffprobe prints the tag as a hexadecimal number, hence base 16.
    EXPECT_EQ(std::stoul(fields["codec_tag"], nullptr, 16), codecs[0].fourCC);
    EXPECT_EQ(fields["nb_read_frames"], "3");
}

TEST_F(AviWriterTest, UnknownCodeFallsBackToUncompressed) {
    const fs::path file = folder_ / "unknown.avi";
    CAviWriter writer;
    // Opening succeeds despite the unknown code; the caller learns of the fallback only from
    // GetCompressor returning 0.
    ASSERT_TRUE(writer.Open(file.string(), 8, 8, 12.0f, MakeFourCC('Z', 'Z', 'Z', 'Z')));
    EXPECT_EQ(writer.GetCompressor(), 0u);
    const auto bits = MakeFrame(8, 8, 0);
    EXPECT_TRUE(writer.WriteFrame(bits.data(), bits.size(), nullptr, 0));
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(Probe(file)["codec_name"], "rawvideo");
}

TEST_F(AviWriterTest, FailuresAreReported) {
    CAviWriter unopened;
    EXPECT_FALSE(unopened.AddAudioStream(2, 128, 1));
    const auto bits = MakeFrame(8, 8, 0);
    EXPECT_FALSE(unopened.WriteFrame(bits.data(), bits.size(), nullptr, 0));
    CAviWriter missing;
    // The parent folders do not exist, and Open must fail rather than report a file it could not
    // create.
    EXPECT_FALSE(missing.Open((folder_ / "no/such/folder.avi").string(), 8, 8, 12.0f, 0));

    // Audio comes before the first frame; a short frame is refused.
    CAviWriter late;
    ASSERT_TRUE(late.Open((folder_ / "late.avi").string(), 8, 8, 12.0f, 0));
    // The buffer is right but its stated length is one byte short. The refused frame must neither
    // stop the next one nor be counted, so the count below is 1.
    EXPECT_FALSE(late.WriteFrame(bits.data(), bits.size() - 1, nullptr, 0));
    EXPECT_TRUE(late.WriteFrame(bits.data(), bits.size(), nullptr, 0));
    EXPECT_FALSE(late.AddAudioStream(2, 128, 1));
    EXPECT_EQ(late.GetFrameCount(), 1);

    // A full disk: the write that does not fit fails and the counter stays.
    auto handler = signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    // One 32x32 frame takes 3072 bytes, so two cannot fit into 4000. Only the soft limit is
    // lowered, since an unprivileged process could not raise the hard limit again.
    limit.rlim_cur = 4000;
    setrlimit(RLIMIT_FSIZE, &limit);
    CAviWriter full;
    // The result is kept and asserted later: a fatal assertion here would leave the test with the
    // limit still in force.
    bool opened = full.Open((folder_ / "full.avi").string(), 32, 32, 12.0f, 0);
    int written = 0;
    const auto big = MakeFrame(32, 32, 0);
    while (opened && written < 20 && full.WriteFrame(big.data(), big.size(), nullptr, 0)) ++written;
    const bool closed = full.Close();
    // The limit applies to every file the process writes, so it is lifted before any check can
    // return early or report.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, handler);
    ASSERT_TRUE(opened);
    EXPECT_LT(written, 20);
    // The failed write must not be counted, and Close must report the failure as well.
    EXPECT_EQ(full.GetFrameCount(), written);
    EXPECT_FALSE(closed);
}

}  // namespace
