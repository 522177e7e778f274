/*
 * Checks that a video element keeps its frames, size and attached sound through save and load,
 * cloning and reading FLV files. VideoWithSound builds the common sample: frames as byte vectors,
 * plus a sound element and the CSoundInfo that points to it. The save tests write the sample and
 * read it back under the current version or an older one. The FLV test makes a real clip with
 * ffmpeg, then a hand-built one in a format that must be refused.
 */
#include "Tessel/model/elements/video_element.h"

#include <gtest/gtest.h>

#include "support/external_tools.h"

#include <cstdlib>
#include <filesystem>

#include "Tessel/model/elements/elements_test_util.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/video/flv_test_util.h"
#include "Tessel/swf/sound/sound_test_util.h"
#include "media_test_util.h"

using namespace elements_test;

namespace {

std::unique_ptr<CVideoElement> VideoWithSound() {
    auto video = std::make_unique<CVideoElement>();
    video->codecId = 2;
    video->width = 64;
    video->height = 48;
    // The middle frame is empty, so the round trip also proves that a frame without bytes keeps
    // its place.
    video->frames = {{1, 2, 3}, {}, {4, 5}};
    video->frameCount = 3;
    video->videoFlags = 1;
    auto sound = std::make_unique<CSoundElement>();
    auto wav = sound_test::Wav16(11025, 1, std::vector<std::int16_t>(500, 9));
    auto data = std::make_unique<std::uint8_t[]>(wav.size());
    std::copy(wav.begin(), wav.end(), data.get());
    EXPECT_TRUE(sound->SetSoundData(std::move(data), std::int32_t(wav.size())));
    // The info takes a raw pointer to the sound. Moving the unique_ptr into SetSound later does
    // not move the object itself, so the pointer stays valid.
    auto info = std::make_unique<CSoundInfo>(sound.get());
    info->useSound = CSoundInfo::kStreamSound;
    info->hasLoops = true;
    // Loops are set on the info only. After a round trip the nested settings must show them too,
    // as loopCount 3 and the kHasLoops flag.
    info->loopCount = 3;
    info->settings.effect = CSoundSettings::kFadeOut;
    video->SetSound(std::move(info), std::move(sound));
    return video;
}

class VideoElementTest : public ElementsTest {};

}  // namespace

TEST_F(VideoElementTest, SaveLoadWithSound) {
    auto video = VideoWithSound();
    CByteWriter writer;
    video->Save(writer);
    auto bytes = Bytes(writer);
    auto reader = Reader(bytes);
    CVideoElement loaded;
    loaded.Load(reader);
    EXPECT_EQ(reader.GetRemaining(), 0u);
    EXPECT_EQ(loaded.codecId, 2u);
    EXPECT_EQ(loaded.width, 64);
    EXPECT_EQ(loaded.height, 48);
    EXPECT_EQ(loaded.frameCount, 3);
    EXPECT_EQ(loaded.videoFlags, 1);
    EXPECT_EQ(loaded.frames, video->frames);
    ASSERT_NE(loaded.GetSoundInfo(), nullptr);
    ASSERT_NE(loaded.GetSoundElement(), nullptr);
    // The pointer cannot come from the stream, so the loaded info must be tied to the newly loaded
    // sound.
    EXPECT_EQ(loaded.GetSoundInfo()->sound, loaded.GetSoundElement());
    EXPECT_EQ(loaded.GetSoundInfo()->useSound, CSoundInfo::kStreamSound);
    EXPECT_EQ(loaded.GetSoundInfo()->loopCount, 3);
    EXPECT_EQ(loaded.GetSoundInfo()->settings.loopCount, 3);
    EXPECT_TRUE(loaded.GetSoundInfo()->settings.infoFlags & CSoundSettings::kHasLoops);
    EXPECT_EQ(loaded.GetSoundInfo()->settings.effect, CSoundSettings::kFadeOut);
    EXPECT_EQ(loaded.GetSoundElement()->sampleCount, 500u);

    // A frame count larger than what remains is refused before allocating.
    CByteWriter bad;
    CElement().Save(bad);
    // The last value claims 0x40000000 frames, over a billion, and no bytes follow it. Load must
    // compare the count with what remains, or it would try to allocate that many vectors first.
    bad.WriteUInt32(2).WriteInt16(1).WriteInt16(1).WriteInt16(1).WriteByte(0).WriteUInt32(0x40000000);
    auto badBytes = Bytes(bad);
    auto badReader = Reader(badBytes);
    CVideoElement refused;
    EXPECT_THROW(refused.Load(badReader), CByteReadError);
}

TEST_F(VideoElementTest, Version23EndsAfterTheFrames) {
    auto video = VideoWithSound();
    video->SetSound(nullptr, nullptr);
    CByteWriter writer;
    video->Save(writer);
    auto bytes = Bytes(writer);
    // Set after saving, so the bytes have the newer layout while Load follows the older one. That
    // is why the 4 bytes of the sound's use are left over.
    SetVersion(2, 3);
    auto reader = Reader(bytes);
    CVideoElement loaded;
    loaded.Load(reader);
    EXPECT_EQ(reader.GetRemaining(), 4u);  // the sound's use is not read
    EXPECT_EQ(loaded.frames.size(), 3u);
    EXPECT_EQ(loaded.GetSoundInfo(), nullptr);
}

TEST_F(VideoElementTest, CloneHasFramesButNoSound) {
    auto video = VideoWithSound();
    auto copy = video->Clone();
    auto* clone = dynamic_cast<CVideoElement*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->frames, video->frames);
    EXPECT_EQ(clone->width, 64);
    // The clone gets the frames and size but no sound, so code that copies a video must not count
    // on GetSoundInfo being set.
    EXPECT_EQ(clone->GetSoundInfo(), nullptr);
    EXPECT_EQ(video->CopyTo(nullptr), -1);
    auto made = CreateElementByType(ElementType::kVideo);
    EXPECT_NE(dynamic_cast<CVideoElement*>(made.get()), nullptr);
}

TEST_F(VideoElementTest, ReadsFlvFilesWithSound) {
    if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) TESSEL_MISSING_TOOL("ffmpeg");
    // The process id keeps test runs going on at the same time out of each other's files.
    auto dir = std::filesystem::temp_directory_path() / ("video_element_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto path = (dir / "clip.flv").string();
    // One second at 12 frames a second gives the 12 frames expected below. With -g 6 the key
    // frames fall at 0 and 6, so most frames depend on earlier ones.
    std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=80x60:rate=12 -f lavfi -i "
                          "sine=frequency=440:sample_rate=22050 -t 1 -c:v flv -g 6 -c:a libmp3lame -b:a 32k -ac 1 '" +
                          path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    CVideoElement video;
    // Filled beforehand to show that a successful read empties the message.
    std::string message = "stale";
    ASSERT_TRUE(ReadFlvFile(path.c_str(), &video, nullptr, nullptr, &message));
    EXPECT_TRUE(message.empty());
    EXPECT_EQ(video.codecId, 2u);
    EXPECT_EQ(video.width, 80);
    EXPECT_EQ(video.height, 60);
    EXPECT_EQ(video.frameCount, 12);
    ASSERT_NE(video.GetSoundElement(), nullptr);
    const CSoundElement& sound = *video.GetSoundElement();
    EXPECT_EQ(sound.soundFormat, kSoundMp3);
    EXPECT_EQ(video.GetSoundInfo()->useSound, CSoundInfo::kStreamSound);
    EXPECT_TRUE(video.GetSoundInfo()->hasLoops);
    EXPECT_EQ(sound.GetSampleRateHz(), 22050);
    EXPECT_EQ(sound.exportRateCode, 2);
    EXPECT_EQ(sound.exportBitRate, 32);
    EXPECT_EQ(sound.exportFormat, 2);
    // MP3 stores whole blocks, 576 samples at this rate or about 0.026 seconds, so the length
    // cannot match exactly.
    EXPECT_NEAR(sound.GetDuration(), 1.0, 0.1);

    // Frame 11 is the last one and not a key frame, so decoding it has to work through the frames
    // before it. Indices start at 0, which makes 12 the first one out of range.
    auto picture = DecodeVideoFrameToDib(video, 11);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 80);
    EXPECT_EQ(picture->height, 60);
    EXPECT_FALSE(DecodeVideoFrameToDib(video, 12).has_value());

    // Screen video stops the read with the message to show.
    auto screen = flv_test::Header();
    flv_test::PutTag(screen, 9, flv_test::Picture(40, 40, 0));
    // In 0x13 the high digit marks a key frame and the low digit, 3, is the screen video codec.
    // The valid picture before it shows that the read stops midway.
    flv_test::PutTag(screen, 9, flv_test::Picture(40, 40, 0, 0x13));
    auto screenPath = (dir / "screen.flv").string();
    media_test::WriteFile(screenPath, screen);
    CVideoElement failed;
    EXPECT_FALSE(ReadFlvFile(screenPath.c_str(), &failed, nullptr, nullptr, &message));
    EXPECT_EQ(message, "Sorry, Flash Screen Video format is not supported.");
    // Both pictures have been stored by the time the read gives up, but frameCount is still 0.
    // After a failure the element is partly filled and must not be used as a finished video.
    EXPECT_EQ(failed.frames.size(), 2u);
    EXPECT_EQ(failed.frameCount, 0);
    std::filesystem::remove_all(dir);
}
