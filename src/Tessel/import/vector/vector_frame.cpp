/*
 * Runs a vector conversion behind a plain result code and writes the finished movie to disk.
 * Failures travel as CXMFException from the converter or the file writer up to
 * RunVectorConversion, which turns them into a negative result and an optional failure record.
 */
#include "Tessel/import/vector/vector_frame.h"

#include <cstdio>
#include <new>

#include "Tessel/swf/writer/swf_tags.h"

std::string CXMFException::GetMessage() const {
    switch (m_code) {
        case XmfError::OpenSource: return "打开源文件失败。";
        case XmfError::CreateTarget: return "创建目标文件失败。";
        case XmfError::ReadSource: return "读源文件失败。";
        case XmfError::WriteTarget: return "写目标文件失败。";
        case XmfError::OutOfMemory: return "没有足够的内存。";
        // Stopped has no text here, so it gives an empty string just as an unknown code does.
        default: return {};
    }
}

void ThrowIfStopped(const CConversionStop* stop) {
    if (stop && stop->Requested()) throw CXMFException(XmfError::Stopped);
}

int RunVectorConversion(const std::function<void()>& convert, CVectorFailure* failure) {
    auto fail = [failure](int code, std::string detail) {
        if (failure) *failure = CVectorFailure{code, std::move(detail)};
        if (code == XmfError::OpenSource) return -2;
        if (code == XmfError::CreateTarget) return -3;
        return -1;
    };
    try {
        convert();
        return 0;
    } catch (const CXMFException& e) {
        return fail(e.GetCode(), e.GetDetail());
    } catch (const std::bad_alloc&) {
        return fail(XmfError::OutOfMemory, {});
    } catch (...) {
        return fail(-1, {});
    }
}

void WriteOneFrameSwf(const CTwipsRect& frame, CSwfStream& tags, const std::string& targetPath) {
    CSwfShowFrameTag showFrame;
    showFrame.Write(tags);
    CSwfStream header;
    header.WriteByte('F');
    header.WriteByte('W');
    header.WriteByte('S');
    header.WriteByte(4);
    // Placeholder for the file length, filled in once both streams are complete.
    header.WriteUI32(0);
    WriteSwf(frame, header);
    // Frame rate in 8.8 fixed point: 12 * 256 = 0x0C00.
    header.WriteUI16(0x0C00);
    header.WriteUI16(1);
    tags.WriteUI16(0);
    const uint32_t length = static_cast<uint32_t>(header.GetSize()) + static_cast<uint32_t>(tags.GetSize());
    uint8_t* data = header.Data();
    // Lowest byte first at offsets 4 to 7: a length of 300 (0x012C) is stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) data[4 + i] = static_cast<uint8_t>(length >> (8 * i));

    std::FILE* file = std::fopen(targetPath.c_str(), "wb+");
    if (file == nullptr) throw CXMFException(XmfError::CreateTarget);
    bool written = header.WriteToFile(file) && tags.WriteToFile(file);
    written = std::fflush(file) == 0 && written;
    // fclose stands first in the condition so the file is closed even after a failed write.
    if (std::fclose(file) != 0 || !written) throw CXMFException(XmfError::WriteTarget);
}
