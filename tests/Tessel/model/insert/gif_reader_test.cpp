/*
 * Checks that CGifAnimation decodes GIFs made by MakeGif into RGBA pictures, one per RenderNext
 * call, and composes each frame over what the one before left. A test reads the bytes, then draws
 * the frames in order; Rewind starts the sequence again. Expected pixels come from Colour, which
 * repeats MakeGif's palette formula and has to change together with it. Damaged input is either
 * refused with a message or reduced to the frames that are whole.
 */
#include "Tessel/model/insert/gif_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "gif_maker.h"

namespace {

using gif_test::FrameSpec;
using gif_test::MakeGif;
using gif_test::Solid;

using Pixel = std::array<std::uint8_t, 4>;

Pixel At(const std::vector<std::uint8_t>& rgba, int width, int x, int y) {
    // Rows are stored top first without padding, four bytes per pixel: in a picture 3 wide, (1, 1)
    // begins at byte (3 + 1) * 4 = 16.
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}
// The opaque colour of palette entry i, as the test GIFs write it.
Pixel Colour(int i) {
    return {static_cast<std::uint8_t>(i * 10), static_cast<std::uint8_t>(255 - i * 10), static_cast<std::uint8_t>(i),
            255};
}
// Transparent pixels must have zero colour channels as well, since the whole pixel is compared.
constexpr Pixel kClear{0, 0, 0, 0};

TEST(GifReader, OneFrameGivesItsPictureWithTransparency) {
    FrameSpec frame = Solid(0, 0, 3, 2, 1);
    // In a frame 3 wide, index 4 is the pixel (1, 1) and index 5 is (2, 1).
    frame.indices[4] = 2;
    frame.indices[5] = 3;
    frame.transparent = 3;
    CGifAnimation gif;
    std::string error;
    ASSERT_TRUE(gif.Read(MakeGif(3, 2, {frame}), &error)) << error;
    EXPECT_EQ(gif.GetWidth(), 3);
    EXPECT_EQ(gif.GetHeight(), 2);
    ASSERT_EQ(gif.GetFrameCount(), 1);
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(gif.RenderNext(rgba));
    ASSERT_EQ(rgba.size(), 3u * 2u * 4u);
    EXPECT_EQ(At(rgba, 3, 0, 0), Colour(1));
    EXPECT_EQ(At(rgba, 3, 1, 1), Colour(2));
    EXPECT_EQ(At(rgba, 3, 2, 1), kClear);
    // After the last frame RenderNext reports the end; it does not start over by itself.
    EXPECT_FALSE(gif.RenderNext(rgba));
}

// Frames are drawn over what the previous one left: kept, cleared to
// transparent, or put back as it was before it.
TEST(GifReader, FramesComposeWithTheDisposalOfTheFrameBefore) {
    FrameSpec first = Solid(0, 0, 4, 4, 1, 10);
    FrameSpec second = Solid(1, 1, 2, 2, 2, 20);
    // Disposal takes effect when the next frame is drawn, so the cleared square first shows in the
    // third picture.
    second.disposal = DISPOSE_BACKGROUND;
    FrameSpec third = Solid(0, 0, 1, 1, 3, 0);
    third.disposal = DISPOSE_PREVIOUS;
    FrameSpec fourth = Solid(3, 3, 1, 1, 0);
    // A frame one row high leaves the later interlace passes empty, which the reader has to cope
    // with.
    fourth.interlace = true;
    CGifAnimation gif;
    ASSERT_TRUE(gif.Read(MakeGif(4, 4, {first, second, third, fourth})));
    ASSERT_EQ(gif.GetFrameCount(), 4);
    EXPECT_EQ(gif.GetDelay(0), 10);
    EXPECT_EQ(gif.GetDelay(1), 20);
    // An index past the last frame gives a delay of 0.
    EXPECT_EQ(gif.GetDelay(9), 0);
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(gif.RenderNext(rgba));
    EXPECT_EQ(At(rgba, 4, 1, 1), Colour(1));
    ASSERT_TRUE(gif.RenderNext(rgba));
    EXPECT_EQ(At(rgba, 4, 1, 1), Colour(2));
    EXPECT_EQ(At(rgba, 4, 0, 0), Colour(1));
    ASSERT_TRUE(gif.RenderNext(rgba));  // the second frame's square is cleared
    EXPECT_EQ(At(rgba, 4, 1, 1), kClear);
    EXPECT_EQ(At(rgba, 4, 0, 0), Colour(3));
    ASSERT_TRUE(gif.RenderNext(rgba));  // the third frame is taken back
    // Pixel (0, 0) goes back to the first frame's colour, not to transparent: DISPOSE_PREVIOUS
    // restores what the third frame had covered.
    EXPECT_EQ(At(rgba, 4, 0, 0), Colour(1));
    EXPECT_EQ(At(rgba, 4, 3, 3), Colour(0));
    gif.Rewind();
    ASSERT_TRUE(gif.RenderNext(rgba));
    // The first picture again, with the square that the second frame's disposal had cleared filled
    // once more.
    EXPECT_EQ(At(rgba, 4, 1, 1), Colour(1));
}

TEST(GifReader, AnInterlacedFrameKeepsItsRowOrder) {
    FrameSpec frame = Solid(0, 0, 1, 9, 0);
    // The rows are stored as 0, 8, 4, 2, 6, 1, 3, 5, 7. A reader that kept this order would show
    // row 8, with index 0, at y = 1, where index 1 is expected.
    for (int y = 0; y < 9; ++y) frame.indices[static_cast<std::size_t>(y)] = static_cast<std::uint8_t>(y % 4);
    frame.interlace = true;
    CGifAnimation gif;
    ASSERT_TRUE(gif.Read(MakeGif(1, 9, {frame})));
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(gif.RenderNext(rgba));
    for (int y = 0; y < 9; ++y) EXPECT_EQ(At(rgba, 1, 0, y), Colour(y % 4)) << y;
}

// A frame beyond the logical screen widens it.
TEST(GifReader, TheScreenGrowsToHoldEveryFrame) {
    CGifAnimation gif;
    ASSERT_TRUE(gif.Read(MakeGif(2, 2, {Solid(0, 0, 2, 2, 1), Solid(3, 1, 2, 3, 2)})));
    // The second frame reaches to 3 + 2 = 5 across and 1 + 3 = 4 down, beyond the 2 x 2 screen in
    // the header.
    EXPECT_EQ(gif.GetWidth(), 5);
    EXPECT_EQ(gif.GetHeight(), 4);
}

TEST(GifReader, DamagedFilesAreRefusedOrKeepTheirWholeFrames) {
    const std::vector<std::uint8_t> good = MakeGif(4, 4, {Solid(0, 0, 4, 4, 1), Solid(0, 0, 4, 4, 2)});
    // Six bytes take away the trailer and the end of the second frame's data, while the first
    // frame stays complete.
    std::vector<std::uint8_t> cutInSecond(good.begin(), good.end() - 6);
    // A screen descriptor claiming 65535 x 65535 with one frame of that size.
    std::vector<std::uint8_t> huge = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                                      ',', 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x4C, 0x01, 0, ';'};
    // The 13-byte cut keeps the signature and the screen descriptor. The 30-byte cut adds the
    // 12-byte palette and ends inside the first frame's control extension. The huge picture would
    // need 65535 * 65535 * 4 bytes, about 17 GB, and has to be refused.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int frames;  // -1: refused
    } cases[] = {
        {"empty", {}, -1},
        {"not a GIF", {'P', 'N', 'G', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, -1},
        {"header only", {good.begin(), good.begin() + 13}, -1},
        {"first frame cut off", {good.begin(), good.begin() + 30}, -1},
        {"no picture", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'}, -1},
        {"too large", huge, -1},
        {"second frame cut off", cutInSecond, 1},
        {"whole", good, 2},
    };
    for (const auto& c : cases) {
        CGifAnimation gif;
        std::string error;
        const bool read = gif.Read(c.bytes, &error);
        EXPECT_EQ(read ? gif.GetFrameCount() : -1, c.frames) << c.name;
        if (!read) {
            EXPECT_FALSE(error.empty()) << c.name;
        }
        std::vector<std::uint8_t> rgba;
        int drawn = 0;
        while (gif.RenderNext(rgba)) ++drawn;
        // After a refused read nothing may be drawn, and otherwise the number of pictures must
        // match the frame count.
        EXPECT_EQ(drawn, read ? c.frames : 0) << c.name;
    }
}

}  // namespace
