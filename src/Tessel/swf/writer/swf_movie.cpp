/*
 * Assembles a SWF movie in memory and saves it. Tags queued through AddTag stay in the movie;
 * WriteFile has Build serialise the frame rectangle, rate, frame count and tags into a body
 * stream, flatten that into m_body, deflate it if asked, and place it behind an eight-byte header.
 * The output stream only points at m_body, so it must be consumed before the next Build and while
 * the movie object still exists.
 */
#include "Tessel/swf/writer/swf_movie.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "Tessel/core/signals/signals.h"
#include "Tessel/swf/writer/swf_media.h"

namespace {

constexpr int kHeaderSize = 8;
constexpr uint8_t kFirstCompressedVersion = 6;

// The 8.8 fixed-point frame rate: integer part truncated, fraction in 1/256.
void WriteFrameRate(CSwfStream& body, float frameRate) {
    // Non-finite rates become 0, and the clamp keeps the int32 casts defined. The fraction byte
    // goes first: 29.97 gives fraction 248 and integer 29, so the bytes are F8 1D.
    double rate = std::isfinite(frameRate) ? frameRate : 0.0;
    rate = std::clamp(rate, -65536.0, 65536.0);
    const auto integer = static_cast<int32_t>(rate);
    const auto fraction = static_cast<int32_t>((rate - integer) * 256.0);
    body.WriteByte(static_cast<uint32_t>(fraction) & 0xFF);
    body.WriteByte(static_cast<uint32_t>(integer) & 0xFF);
}

}  // namespace

void CSwfMovie::AddTag(std::unique_ptr<CSwfTag> tag) {
    if (tag->IsShowFrame()) ++m_frameCount;
    m_tags.push_back(std::move(tag));
}

bool CSwfMovie::SaveToFile(const std::filesystem::path& path, int32_t width, int32_t height, float frameRate,
                           uint8_t version, bool compress) {
    return WriteFile(path, 0, width, 0, height, frameRate, version, compress);
}

bool CSwfMovie::WriteFile(const std::filesystem::path& path, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax,
                          float frameRate, uint8_t version, bool compress) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    CSwfStream output;
    bool ok = Build(output, xmin, xmax, ymin, ymax, frameRate, version, compress);
    ok = ok && output.WriteToFile(file);
    // The close stands first in the expression so that it runs even after a failure; its result
    // counts because buffered data may fail to reach the disk only here.
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) {
        // Only a regular file is ours to delete; a device stays.
        std::error_code ignored;
        if (std::filesystem::is_regular_file(path, ignored)) std::filesystem::remove(path, ignored);
    }
    return ok;
}

bool CSwfMovie::Build(CSwfStream& output, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, float frameRate,
                      uint8_t version, bool compress) {
    const bool compressed = compress && version >= kFirstCompressedVersion;
    output.FlushBits();
    const int32_t headerPosition = output.GetByteCount();
    // Placeholder bytes: the length is known only once the body exists, so WriteHeader overwrites
    // them at the end.
    for (int i = 0; i < kHeaderSize; ++i) output.WriteByte(0);

    CSwfStream body;
    CTwipsRect frame;
    frame.Set(xmin, ymin, xmax, ymax);
    WriteSwf(frame, body);
    WriteFrameRate(body, frameRate);
    body.WriteUI16(static_cast<uint32_t>(m_frameCount));
    WriteTags(body);
    body.WriteTag(kSwfEnd, 0, nullptr);

    // The header holds 16 bits of frame count: a longer movie cannot be written.
    bool ok = m_frameCount <= 0xFFFF &&
              std::all_of(m_tags.begin(), m_tags.end(), [](const auto& tag) { return tag->IsComplete(); });
    // Taken before CopyTo, which empties the body's block list, and before compression, since the
    // header states the uncompressed length even for a CWS file.
    const auto size = static_cast<uint32_t>(body.GetSize());
    m_body.assign(size, 0);
    if (size) body.CopyTo(m_body.data());
    if (compressed) {
        std::vector<uint8_t> packed;
        ok = SwfCompress(m_body.data(), m_body.size(), kSwfBodyDeflateLevel, packed) && ok;
        m_body = std::move(packed);
    }
    if (!m_body.empty()) output.AppendBlock(m_body.data(), static_cast<int32_t>(m_body.size()));
    WriteHeader(output.Data() + headerPosition, size + kHeaderSize, version, compressed);

    // The next movie numbers its characters from 1 again.
    CSwfTag::ResetCharacterId();
    return ok;
}

void CSwfMovie::WriteTags(CSwfStream& stream) {
    CSignal* progress = CSignalRegistry::Instance()->Find("CreateMovie");
    const std::size_t n = m_tags.size();
    for (std::size_t i = 0; i < n; ++i) {
        m_tags[i]->Write(stream);
        // The index counts from 0, so four tags report 90, 92, 95 and 97.
        if (progress) progress->Fire(static_cast<int>(static_cast<double>(i) / static_cast<double>(n) * 10.0 + 90.0));
        if (cancelFlag && cancelFlag->load()) break;
    }
}

void CSwfMovie::WriteHeader(uint8_t* destination, uint32_t length, uint8_t version, bool compress) {
    CSwfStream header;
    header.WriteByte(compress ? 'C' : 'F');
    header.WriteByte('W');
    header.WriteByte('S');
    header.WriteByte(version);
    header.WriteUI32(length);
    header.CopyTo(destination);
}
