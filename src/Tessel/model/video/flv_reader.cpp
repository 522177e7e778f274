/*
 * Walks an FLV stream tag by tag, over a file or a memory buffer behind one reading interface, and
 * sorts the media bodies into encoded video frames and MP3 data. ReadFlv does the work for both
 * public entry points. Each source keeps a position that moves only after a successful read or
 * skip, and the loop measures what is left of the input against it. MP3 bodies are gathered in
 * separate chunks and joined only after the loop has ended without an error.
 */
#include "Tessel/model/video/flv_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Tessel/model/video/flv_picture.h"
#include "platform/string_table.h"

namespace {

constexpr unsigned kScreenVideoMessage = 63018;
constexpr int kAudioTag = 8;
constexpr int kVideoTag = 9;
constexpr int kMp3Format = 2;
constexpr int kSorensonCodec = 2;
constexpr size_t kTagHeaderSize = 11;

// Sequential reading of the file's bytes; a failed read or seek is a file error.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual bool Read(uint8_t* out, size_t count) = 0;
    virtual bool Skip(uint64_t count) = 0;
    uint64_t position = 0;
    uint64_t length = 0;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const uint8_t* data, size_t size) : m_data(data) { length = size; }
    bool Read(uint8_t* out, size_t count) override {
        // position never passes length, so the subtraction cannot wrap; a test on position + count
        // could overflow for a large count.
        if (count > length - position) return false;
        if (count) std::memcpy(out, m_data + position, count);
        position += count;
        return true;
    }
    bool Skip(uint64_t count) override {
        if (count > length - position) return false;
        position += count;
        return true;
    }

private:
    const uint8_t* m_data;
};

class FileSource : public ByteSource {
public:
    explicit FileSource(std::FILE* file) : m_file(file) {
        // If the end cannot be found, length stays 0 and ReadFlv gives up at its first check.
        // Afterwards the file goes back to its start, where reading begins.
        if (std::fseek(file, 0, SEEK_END) == 0) {
            long long end = ftello(file);
            length = end > 0 ? uint64_t(end) : 0;
        }
        std::fseek(file, 0, SEEK_SET);
    }
    ~FileSource() override { std::fclose(m_file); }
    bool Read(uint8_t* out, size_t count) override {
        if (count > length - position || std::fread(out, 1, count, m_file) != count) return false;
        position += count;
        return true;
    }
    bool Skip(uint64_t count) override {
        // Seeking beyond the end of a file can succeed, so the remaining length is checked first.
        // The seek is absolute and does not depend on where the last read left the file.
        if (count > length - position || fseeko(m_file, off_t(position + count), SEEK_SET) != 0) return false;
        position += count;
        return true;
    }

private:
    std::FILE* m_file;
};

uint32_t Be24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | Be24(p + 1); }

int Report(FlvProgressCallback progress, void* userData, int stage, uint64_t position, uint64_t length) {
    if (!progress) return 1;
    return progress(stage, unsigned(position), unsigned(position >> 32), unsigned(length), unsigned(length >> 32),
                    userData);
}

FlvReadResult ReadFlv(ByteSource& source, const std::string& name, FlvContent& content, FlvProgressCallback progress,
                      void* userData) {
    FlvReadResult result;
    const uint64_t length = source.length;
    uint8_t header[9];
    if (length <= 9 || !source.Read(header, 9)) return result;
    // Only bits 0 and 2 of the flag byte may be set, and the header must state its own size as 9.
    // Input that fails here returns with status Ok and content untouched.
    if (std::memcmp(header, "FLV", 3) != 0 || header[3] != 1 || (header[4] & 0xFA) != 0 || Be32(header + 5) != 9)
        return result;

    auto fail = [&](FlvReadStatus status, std::string message) {
        result.status = status;
        result.message = std::move(message);
        // position is that of the last completed step, so after a failed read the offset marks the
        // start of the bytes that could not be had.
        result.offset = source.position;
    };
    auto fileError = [&] { fail(FlvReadStatus::FileError, "The file \"" + name + "\" could not be read."); };

    Report(progress, userData, 0, 0, length);
    uint16_t maxWidth = 0, maxHeight = 0;
    std::vector<std::vector<uint8_t>> chunks;
    size_t audioTotal = 0;
    for (;;) {
        // Each tag is preceded by the four-byte size of the tag before it. The value is not used,
        // only stepped over.
        uint8_t previousSize[4];
        if (length - source.position < 4) break;  // no room for another tag
        if (!source.Read(previousSize, 4)) {
            fileError();
            break;
        }
        if (source.position + 1 >= length) break;
        uint8_t tag[kTagHeaderSize];
        if (length - source.position < kTagHeaderSize) break;  // a tag cut off by the end of the file
        if (!source.Read(tag, kTagHeaderSize)) {
            fileError();
            break;
        }
        const int type = tag[0];
        const uint32_t dataSize = Be24(tag + 1);
        // Checked before the body buffer is sized from dataSize, so a false size in a tag cannot
        // ask for more memory than the input has bytes.
        if (dataSize > length - source.position) break;  // cut off by the end of the file
        if (type == kAudioTag || type == kVideoTag) {
            if (dataSize == 0) {
                fail(FlvReadStatus::BadTag, "A media tag of the file \"" + name + "\" holds no data.");
                break;
            }
            uint8_t media = 0;
            std::vector<uint8_t> body;
            if (!source.Read(&media, 1)) {
                fileError();
                break;
            }
            // The first body byte describes the media: its high half is the sound format, the low
            // half of a video byte the codec. An audio byte 0x2F gives 2 and is kept; 0x12 on a
            // video tag gives codec 2. The byte itself is not stored with the body.
            const bool keep = type == kVideoTag || (media >> 4) == kMp3Format;
            if (keep) {
                body.resize(dataSize - 1);
                if (!source.Read(body.data(), body.size())) {
                    fileError();
                    break;
                }
            } else if (!source.Skip(dataSize - 1)) {
                fileError();
                break;
            }
            if (type == kAudioTag) {
                if (keep) {
                    audioTotal += body.size();
                    chunks.push_back(std::move(body));
                }
            } else {
                // The frame goes in before the codec is checked, so after an UnsupportedCodec
                // result the refused body is the last entry of frames.
                content.frames.push_back(std::move(body));
                if ((media & 0x0F) != kSorensonCodec) {
                    fail(FlvReadStatus::UnsupportedCodec, LoadStringId(kScreenVideoMessage));
                    break;
                }
                content.codecId = kSorensonCodec;
                uint16_t width = 0, height = 0;
                uint8_t frameType = 0;
                const auto& frame = content.frames.back();
                if (GetH263PictureSize(frame.data(), frame.size(), width, height, frameType)) {
                    if (width > maxWidth) maxWidth = width;
                    if (height > maxHeight) maxHeight = height;
                }
            }
        } else if (!source.Skip(dataSize)) {
            fileError();
            break;
        }
        if (Report(progress, userData, 1, source.position, length) == 0) {
            fail(FlvReadStatus::Cancelled, std::string());
            break;
        }
    }
    // After an error the frames read so far stay in content, while the gathered sound chunks are
    // dropped.
    if (!result.ok()) return result;

    content.width = maxWidth;
    content.height = maxHeight;
    content.streamFlags = 0;
    // The count stops at 65535 while frames keeps them all: 70000 video tags give a frameCount of
    // 65535.
    content.frameCount = uint16_t(content.frames.size() < 0xFFFF ? content.frames.size() : 0xFFFF);
    Report(progress, userData, 2, length, length);
    content.mp3.reserve(audioTotal);
    for (const auto& chunk : chunks) content.mp3.insert(content.mp3.end(), chunk.begin(), chunk.end());
    return result;
}

}  // namespace

FlvReadResult ReadFlvFile(const char* path, FlvContent& content, FlvProgressCallback progress, void* userData) {
    std::string name = path ? path : "";
    std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) {
        FlvReadResult result;
        result.status = FlvReadStatus::FileError;
        result.message = "The file \"" + name + "\" could not be opened: " + std::strerror(errno) + ".";
        return result;
    }
    FileSource source(file);
    return ReadFlv(source, name, content, progress, userData);
}

FlvReadResult ReadFlvData(const uint8_t* data, size_t size, FlvContent& content, FlvProgressCallback progress,
                          void* userData) {
    // A null pointer counts as an empty buffer whatever size says, and so ends at the length check
    // in ReadFlv.
    MemorySource source(data, data ? size : 0);
    return ReadFlv(source, "memory", content, progress, userData);
}
