/*
 * Checks how CSwfMovie turns a list of tags into a complete SWF file, in memory through Build and
 * on disk through SaveToFile. Build writes the signature, version and length, then the frame
 * rectangle, rate and frame count, then the tags in order and an End tag. Along the way it reports
 * progress through a signal looked up by name and watches an optional cancel flag. The signal
 * registry and the character id counter are shared by the process, so tests that touch them put
 * them back.
 */
#include "Tessel/swf/writer/swf_movie.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Tessel/core/signals/signals.h"
#include "Tessel/swf/writer/swf_media.h"
#include "Tessel/swf/writer/test_bytes.h"

namespace {

using tessel_test::Bytes;
using tessel_test::Contents;

// The extents are passed as x minimum, x maximum, y minimum, y maximum. 11000 needs 15 signed
// bits, so the rectangle takes 5 + 4 * 15 = 65 bits, padded to nine bytes, and the frame rate
// starts at offset 17. The bytes are returned even when the build fails; pass ok to see the
// result.
std::vector<uint8_t> Build(CSwfMovie& movie, float rate, uint8_t version, bool compress, bool* ok = nullptr) {
    CSwfStream out;
    const bool built = movie.Build(out, 0, 11000, 0, 8000, rate, version, compress);
    if (ok) *ok = built;
    return Contents(out);
}

// RECT (0, 11000, 0, 8000) as the frame of every movie here.
const std::vector<uint8_t> kFrame = Bytes({0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00});

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Records every progress value fired under "CreateMovie" while it lives.
class ProgressRecorder : public CSignalListener {
public:
    ProgressRecorder() {
        m_signal.Connect(this);
        CSignalRegistry::Instance()->Register("CreateMovie", &m_signal);
    }
    // The registry was given the address of m_signal, so the name must go before the member is
    // destroyed, which the destructor body ensures.
    ~ProgressRecorder() override { CSignalRegistry::Instance()->Remove("CreateMovie"); }
    void OnSignal(std::intptr_t argument) override { values.push_back(static_cast<int>(argument)); }
    std::vector<int> values;

private:
    CSignal m_signal;
};

// A two-byte tag that counts its writes and raises the cancel flag on the third.
class CountingTag : public CSwfTag {
public:
    // The movie owns its tags, so the test reads the count through pointers to its own variables.
    // These must outlive the movie's build; the cancel pointer may be null.
    CountingTag(int* writes, std::atomic<bool>* raiseOnThird) : m_writes(writes), m_cancel(raiseOnThird) {}
    void Write(CSwfStream& stream) override {
        stream.WriteTag(77, 0, nullptr);
        if (++*m_writes == 3 && m_cancel) *m_cancel = true;
    }

private:
    int* m_writes;
    std::atomic<bool>* m_cancel;
};

TEST(SwfMovie, EmptyMovieHeaderAndBody) {
    CSwfMovie movie;
    auto bytes = Build(movie, 12.0f, 5, false);
    const auto body = Concat({kFrame, Bytes({0x00, 0x0C, 0, 0, 0, 0})});
    // The length field counts the eight bytes in front of the body too: 9 for the rectangle, 6 for
    // the rest and 8 make 23.
    EXPECT_EQ(bytes, Concat({Bytes({'F', 'W', 'S', 5, uint8_t(body.size() + 8), 0, 0, 0}), body}));
}

TEST(SwfMovie, FrameRateAsEightDotEight) {
    // The rate is written as 8.8 fixed point with the fraction byte first. 29.97 * 256 is about
    // 7672, or 0x1DF8, so 0xF8 comes before 0x1D.
    struct Case {
        float rate;
        uint8_t fraction, integer;
    } cases[] = {{12.0f, 0x00, 0x0C}, {12.5f, 0x80, 0x0C}, {29.97f, 0xF8, 0x1D}, {0.5f, 0x80, 0x00}, {120.0f, 0, 120}};
    for (const auto& c : cases) {
        CSwfMovie movie;
        auto bytes = Build(movie, c.rate, 8, false);
        EXPECT_EQ(bytes[8 + kFrame.size()], c.fraction) << c.rate;
        EXPECT_EQ(bytes[8 + kFrame.size() + 1], c.integer) << c.rate;
    }
}

TEST(SwfMovie, CompressionFromVersionSixOnly) {
    auto fill = [](CSwfMovie& m) {
        for (int i = 0; i < 10; ++i) m.AddTag(std::make_unique<CSwfShowFrameTag>());
    };
    CSwfMovie plain;
    fill(plain);
    auto uncompressed = Build(plain, 12.0f, 5, true);
    // Version 5 has no compressed form, so the request is ignored and the file stays plain instead
    // of failing.
    EXPECT_EQ(uncompressed[0], 'F');

    CSwfMovie packed;
    fill(packed);
    auto compressed = Build(packed, 12.0f, 6, true);
    ASSERT_EQ(compressed[0], 'C');
    EXPECT_EQ(compressed[3], 6);
    // The top byte is cast before its shift, because shifting it as a signed int could reach the
    // sign bit.
    const uint32_t length = compressed[4] | compressed[5] << 8 | compressed[6] << 16 | uint32_t(compressed[7]) << 24;
    EXPECT_EQ(length, uncompressed.size());  // uncompressed length + 8, not the size on disk

    std::vector<uint8_t> inflated(length - 8);
    uLongf inflatedSize = static_cast<uLongf>(inflated.size());
    // The first eight bytes stay uncompressed, so the zlib stream starts right after them.
    ASSERT_EQ(uncompress(inflated.data(), &inflatedSize, compressed.data() + 8, compressed.size() - 8), Z_OK);
    EXPECT_EQ(inflatedSize, inflated.size());
    EXPECT_EQ(inflated, std::vector<uint8_t>(uncompressed.begin() + 8, uncompressed.end()));
}

TEST(SwfMovie, FrameCountIsTheNumberOfShowFrames) {
    CSwfMovie movie;
    for (int i = 0; i < 10; ++i) {
        if (i == 3 || i == 9) {
            movie.AddTag(std::make_unique<CSwfShowFrameTag>());
        } else {
            movie.AddTag(std::make_unique<CSwfRemoveObject2Tag>(1));
        }
    }
    EXPECT_EQ(movie.GetFrameCount(), 2);
    auto bytes = Build(movie, 12.0f, 5, false);
    EXPECT_EQ(bytes[8 + kFrame.size() + 2], 2);
    EXPECT_EQ(bytes[8 + kFrame.size() + 3], 0);
}

TEST(SwfMovie, MoreFramesThanTheHeaderHoldsFailTheBuild) {
    // The header stores the frame count in 16 bits, so 65535 is the largest count that builds and
    // one more must fail.
    for (int frames : {0xFFFF, 0x10000}) {
        CSwfMovie movie;
        for (int i = 0; i < frames; ++i) movie.AddTag(std::make_unique<CSwfShowFrameTag>());
        CSwfStream output;
        EXPECT_EQ(movie.Build(output, 0, 100, 0, 100, 12.0f, 5, false), frames <= 0xFFFF) << frames;
    }
}

TEST(SwfMovie, ProgressClimbsFromNinetyAndStaysSilentWithoutTheName) {
    {
        ProgressRecorder recorder;
        CSwfMovie movie;
        for (int i = 0; i < 20; ++i) movie.AddTag(std::make_unique<CSwfShowFrameTag>());
        Build(movie, 12.0f, 5, false);
        std::vector<int> expected;
        // Progress covers ten points, spread over the tags by position: tag 0 of 20 gives 90, tag
        // 1 also 90, tag 2 gives 91 and tag 19 gives 99.
        for (int i = 0; i < 20; ++i) expected.push_back(90 + i / 2);
        EXPECT_EQ(recorder.values, expected);
    }
    EXPECT_EQ(CSignalRegistry::Instance()->Find("CreateMovie"), nullptr);
    CSwfMovie quiet;
    quiet.AddTag(std::make_unique<CSwfShowFrameTag>());
    Build(quiet, 12.0f, 5, false);  // no listener to reach, no crash
}

TEST(SwfMovie, CancelStopsAfterTheCurrentTagAndCompletesTheFile) {
    // The flag and the counter are declared before the movie, so they outlive the tags and the
    // cancelFlag pointer that refer to them.
    std::atomic<bool> cancel = false;
    int writes = 0;
    CSwfMovie movie;
    for (int i = 0; i < 6; ++i) movie.AddTag(std::make_unique<CountingTag>(&writes, &cancel));
    movie.cancelFlag = &cancel;
    auto bytes = Build(movie, 12.0f, 5, false);
    EXPECT_EQ(writes, 3);
    // Header, frame, rate, count, three two-byte tags and the End tag.
    EXPECT_EQ(bytes.size(), 8 + kFrame.size() + 4 + 3 * 2 + 2);
    EXPECT_EQ(bytes[bytes.size() - 2], 0);
    EXPECT_EQ(bytes[bytes.size() - 1], 0);
}

TEST(SwfMovie, BuildResetsTheCharacterIds) {
    CSwfMovie movie;
    movie.AddTag(std::make_unique<CSwfDefineSpriteTag>());
    movie.AddTag(std::make_unique<CSwfDefineSpriteTag>());
    Build(movie, 12.0f, 5, false);
    // Tags created after a build start again at id 1, so their ids can clash with those of tags
    // made before it. The reset below keeps this check from affecting later tests.
    EXPECT_EQ(CSwfTag::NextCharacterId(), 1);
    CSwfTag::ResetCharacterId();
}

class SwfMovieFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name in the path keeps the tests of this fixture out of each other's
        // directories.
        m_dir = std::filesystem::temp_directory_path() /
                ("swf_movie_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path m_dir;
};

TEST_F(SwfMovieFile, SavesTheBuiltBytes) {
    CSwfMovie movie;
    movie.AddTag(std::make_unique<CSwfShowFrameTag>());
    const auto path = m_dir / "movie.swf";
    // SaveToFile takes only a width and a height, and its output matches Build with both minimums
    // at 0.
    ASSERT_TRUE(movie.SaveToFile(path, 11000, 8000, 12.0f, 8, false));
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CSwfMovie same;
    same.AddTag(std::make_unique<CSwfShowFrameTag>());
    EXPECT_EQ(bytes, Build(same, 12.0f, 8, false));
}

TEST_F(SwfMovieFile, FailuresAreReportedAndLeaveNoFile) {
    CSwfMovie unopenable;
    EXPECT_FALSE(unopenable.SaveToFile(m_dir / "missing" / "movie.swf", 100, 100, 12.0f, 8, false));

    // A full device: the write or the close fails and the save says so.
    if (std::filesystem::exists("/dev/full")) {
        CSwfMovie full;
        // A local vector declared here would be destroyed before the movie whose tag was given its
        // address; static storage avoids that.
        static std::vector<uint8_t> big(1 << 20, 1);
        full.AddTag(std::make_unique<CSwfGenericTag>(77, static_cast<int32_t>(big.size()), big.data(), false, 0));
        EXPECT_FALSE(full.SaveToFile("/dev/full", 100, 100, 12.0f, 8, false));
        // Removing the output of a failed save must not delete the device node.
        EXPECT_TRUE(std::filesystem::exists("/dev/full"));
    }

    // A tag whose data could not be compressed fails the save, and the
    // truncated file is removed.
    class BrokenTag : public CSwfTag {
    public:
        // The record itself is well formed, so the save can fail only because IsComplete returns
        // false.
        void Write(CSwfStream& stream) override { stream.WriteTag(77, 0, nullptr); }
        bool IsComplete() const override { return false; }
    };
    CSwfMovie broken;
    broken.AddTag(std::make_unique<BrokenTag>());
    const auto path = m_dir / "broken.swf";
    EXPECT_FALSE(broken.SaveToFile(path, 100, 100, 12.0f, 8, true));
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
