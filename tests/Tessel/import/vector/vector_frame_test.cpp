/*
 * Checks the outer shell of a vector conversion: how exceptions become result codes, which bytes a
 * one-frame SWF consists of, and which code is thrown when the target cannot be created or
 * written. The files are written for real and read back whole.
 */
#include "Tessel/import/vector/vector_frame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "Tessel/swf/writer/swf_stream.h"

namespace {

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(VectorFrame, FrontDoorResultsByCode) {
    const struct {
        int code;
        int result;
    } cases[] = {{XmfError::OpenSource, -2}, {XmfError::CreateTarget, -3}, {XmfError::ReadSource, -1},
                 {XmfError::WriteTarget, -1}, {XmfError::OutOfMemory, -1}, {1001, -1}};
    // Codes without a result of their own, 1001 among them, end as -1, as does running out of
    // memory below.
    for (const auto& c : cases) EXPECT_EQ(RunVectorConversion([&] { throw CXMFException(c.code); }), c.result);
    EXPECT_EQ(RunVectorConversion([] { throw std::bad_alloc(); }), -1);
    EXPECT_EQ(RunVectorConversion([] {}), 0);
    EXPECT_EQ(CXMFException(XmfError::ReadSource).GetMessage(), "读源文件失败。");
    EXPECT_EQ(CXMFException(9).GetMessage(), "");
}

TEST(VectorFrame, OneFrameFileLayout) {
    const auto path = std::filesystem::path(::testing::TempDir()) / "vector_frame_layout.swf";
    CTwipsRect frame;
    frame.Set(0, 0, 200, 100);
    // Left empty, so the bytes after the header are just the two closing tags.
    CSwfStream tags;
    WriteOneFrameSwf(frame, tags, path.string());
    const std::vector<uint8_t> bytes = ReadAll(path);
    // FWS 4, the length, a RECT of 9-bit fields (6 bytes), rate 12.0, one frame, ShowFrame, End.
    const std::vector<uint8_t> expected = {'F', 'W', 'S', 4, 22, 0, 0, 0, 0x48, 0x01, 0x90, 0x00, 0x32,
                                           0x00, 0x00, 0x0C, 0x01, 0x00, 0x40, 0x00, 0x00, 0x00};
    EXPECT_EQ(bytes, expected);
    std::filesystem::remove(path);
}

TEST(VectorFrame, TargetFailuresThrowTheirCodes) {
    CSwfStream tags;
    CTwipsRect frame;
    try {
        WriteOneFrameSwf(frame, tags, "/nonexistent-folder/x.swf");
        // Without this a call that throws nothing would pass the test.
        ADD_FAILURE() << "no exception";
    } catch (const CXMFException& e) {
        EXPECT_EQ(e.GetCode(), XmfError::CreateTarget);
    }
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    CSwfStream more;
    try {
        // This device opens normally and refuses the data with a full-disk error, so the failure
        // shows up only when bytes are written or flushed.
        WriteOneFrameSwf(frame, more, "/dev/full");
        ADD_FAILURE() << "no exception";
    } catch (const CXMFException& e) {
        EXPECT_EQ(e.GetCode(), XmfError::WriteTarget);
    }
}

}  // namespace
