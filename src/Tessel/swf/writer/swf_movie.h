#pragma once
// The SWF movie writer: the file header, frame size, rate and count, every
// tag in the order added, the End tag, optional zlib compression of the body
// (version 6 and later), and the write to disk.
//
// Writing reports progress from 90 to 100 through the "CreateMovie"
// notification when that name is registered, and stops after the current tag
// when the owner raises its cancel flag; the file is still completed with the
// tags written so far. A file that cannot be created or completely written,
// or a body that cannot be compressed, makes the save fail: the caller is
// told and no partial file is left behind.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "Tessel/swf/writer/swf_stream.h"
#include "Tessel/swf/writer/swf_tags.h"

// The deflate level of compressed (CWS) bodies: near-optimal parsing, whose
// output is smaller than zlib's best at a fraction of its time.
constexpr int kSwfBodyDeflateLevel = 10;

class CSwfMovie {
public:
    CSwfMovie() = default;
    CSwfMovie(const CSwfMovie&) = delete;
    CSwfMovie& operator=(const CSwfMovie&) = delete;

    // Counts a ShowFrame as a frame, then appends the tag.
    void AddTag(std::unique_ptr<CSwfTag> tag);
    int GetFrameCount() const { return m_frameCount; }

    // WriteFile with the frame rectangle (0, width, 0, height) in twips.
    bool SaveToFile(const std::filesystem::path& path, int32_t width, int32_t height, float frameRate,
                    uint8_t version, bool compress);
    // Creates the file and writes the whole movie into it; false, with no
    // file left behind, when the file cannot be created or written or the
    // movie cannot be built.
    bool WriteFile(const std::filesystem::path& path, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax,
                   float frameRate, uint8_t version, bool compress);
    // Appends the whole file to output; compression applies from version 6
    // on. Resets the character id counter. False when a tag's data or the
    // body could not be compressed; the output is then not a usable file.
    bool Build(CSwfStream& output, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, float frameRate,
               uint8_t version, bool compress);
    // Writes the tags in order with progress and the cancel check.
    void WriteTags(CSwfStream& stream);
    // 'C' or 'F', 'W', 'S', version, UI32 length into 8 bytes.
    static void WriteHeader(uint8_t* destination, uint32_t length, uint8_t version, bool compress);

    // Raised by the owner, possibly from another thread, to stop writing
    // after the current tag. Not owned; may be null.
    const std::atomic<bool>* cancelFlag = nullptr;

private:
    int m_frameCount = 0;
    std::vector<std::unique_ptr<CSwfTag>> m_tags;
    // The body of the last build, referenced by the output stream as a block.
    std::vector<uint8_t> m_body;
};
