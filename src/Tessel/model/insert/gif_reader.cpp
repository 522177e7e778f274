/*
 * Decodes a GIF held in memory with giflib and composes its frames into full RGBA pictures. Read
 * walks the records once, storing each image as palette indices together with the transparency,
 * disposal and delay announced before it, and grows the screen to fit. RenderNext draws one stored
 * frame per call onto a canvas that carries over between calls, so frames come out strictly in
 * order, and going back means Rewind and drawing from frame 0. A successful Read must come first.
 */
#include "Tessel/model/insert/gif_reader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// The input giflib reads from. It only views the bytes, and position never exceeds data.size(),
// which keeps the subtraction in ReadFromMemory from wrapping.
struct MemoryInput {
    std::span<const std::uint8_t> data;
    std::size_t position = 0;
};

// Near the end of the data this returns fewer bytes than asked for, which giflib takes as a read
// failure, so a cut-off file shows up as GIF_ERROR in Read.
int ReadFromMemory(GifFileType* gif, GifByteType* out, int length) {
    auto* input = static_cast<MemoryInput*>(gif->UserData);
    if (length <= 0) return 0;
    const std::size_t count = std::min(static_cast<std::size_t>(length), input->data.size() - input->position);
    if (count) std::memcpy(out, input->data.data() + input->position, count);
    input->position += count;
    return static_cast<int>(count);
}

// Closes the giflib handle on every way out of Read, early returns included. Copying is disabled
// because two owners would close the same handle twice.
class GifCloser {
public:
    explicit GifCloser(GifFileType* gif) : m_gif(gif) {}
    ~GifCloser() {
        int error = 0;
        if (m_gif) DGifCloseFile(m_gif, &error);
    }
    GifCloser(const GifCloser&) = delete;
    GifCloser& operator=(const GifCloser&) = delete;

private:
    GifFileType* m_gif;
};

// Flattens a colour map into R, G, B triples, so 256 entries give 768 bytes. A missing map or a
// count outside 1..256 yields an empty vector, which for a frame makes RenderNext use the global
// palette.
std::vector<std::uint8_t> PaletteOf(const ColorMapObject* map) {
    std::vector<std::uint8_t> out;
    if (!map || !map->Colors || map->ColorCount <= 0 || map->ColorCount > 256) return out;
    out.reserve(static_cast<std::size_t>(map->ColorCount) * 3);
    for (int i = 0; i < map->ColorCount; ++i) {
        out.push_back(map->Colors[i].Red);
        out.push_back(map->Colors[i].Green);
        out.push_back(map->Colors[i].Blue);
    }
    return out;
}

// Reads past the compressed data of an image that is not kept.
bool SkipImageData(GifFileType* gif) {
    // DGifGetCodeNext sets block to null at the end of the image. Every block has to be consumed,
    // or the next record would be looked for in the middle of this data.
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
    while (block)
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
    return true;
}

std::string Reason(const char* what, int code) {
    const char* text = GifErrorString(code);
    return std::string(what) + (text ? std::string(": ") + text : std::string());
}

}  // namespace

bool CGifAnimation::ReadFile(const std::string& path, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error) *error = "cannot open the file";
        return false;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return Read(bytes, error);
}

// A true result can still leave text in error, when damage ended the file after at least one whole
// frame, so callers must test the result and not the text.
bool CGifAnimation::Read(std::span<const std::uint8_t> data, std::string* error) {
    *this = CGifAnimation();
    std::string ignored;
    std::string& reason = error ? *error : ignored;
    MemoryInput input{data, 0};
    int code = 0;
    GifFileType* gif = DGifOpen(&input, ReadFromMemory, &code);
    if (!gif) {
        reason = Reason("not a GIF file", code);
        return false;
    }
    // Declared after input and therefore destroyed before it, so giflib is closed while its user
    // data still exists.
    GifCloser closer(gif);
    if (gif->SWidth < 0 || gif->SHeight < 0) {
        reason = "bad screen size";
        return false;
    }
    m_globalPalette = PaletteOf(gif->SColorMap);
    std::size_t total = 0;
    // Kept outside the loop because the graphics control extension is a record of its own, read
    // before the image it applies to. It is reset after each image so that one frame's settings do
    // not leak into the next.
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    int screenWidth = gif->SWidth, screenHeight = gif->SHeight;
    bool damaged = false;
    for (bool done = false; !done;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            damaged = true;
            reason = Reason("damaged record", gif->Error);
            break;
        }
        switch (type) {
        case IMAGE_DESC_RECORD_TYPE: {
            if (DGifGetImageDesc(gif) == GIF_ERROR) {
                damaged = true;
                reason = Reason("damaged image descriptor", gif->Error);
                done = true;
                break;
            }
            const GifImageDesc& desc = gif->Image;
            // An image without area or with a negative offset is not stored, but its data is still
            // read past so that the following records stay readable.
            if (desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0) {
                if (!SkipImageData(gif)) {
                    damaged = true;
                    reason = Reason("damaged image data", gif->Error);
                    done = true;
                }
                control = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
                break;
            }
            const std::size_t pixels = static_cast<std::size_t>(desc.Width) * static_cast<std::size_t>(desc.Height);
            // A frame reaching past the screen enlarges it: on a 100 x 50 screen, a frame 20 wide
            // at left 90 makes the width 110. RenderNext relies on every frame lying inside the
            // final screen.
            const int right = desc.Left + desc.Width, bottom = desc.Top + desc.Height;
            const int width = std::max(screenWidth, right), height = std::max(screenHeight, bottom);
            // Tested before the indices are allocated. A 4096 x 4096 frame is exactly
            // kMaxGifPixels and passes, and four of them reach kMaxGifTotalPixels; a fifth is
            // refused.
            if (pixels > kMaxGifPixels || total + pixels > kMaxGifTotalPixels ||
                static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > kMaxGifPixels) {
                reason = "the picture is too large";
                return false;
            }
            Frame frame;
            frame.left = desc.Left;
            frame.top = desc.Top;
            frame.width = desc.Width;
            frame.height = desc.Height;
            frame.palette = PaletteOf(desc.ColorMap);
            frame.indices.resize(pixels);
            bool whole = true;
            auto readRow = [&](int row) {
                return DGifGetLine(gif, frame.indices.data() + static_cast<std::size_t>(row) * desc.Width,
                                   desc.Width) != GIF_ERROR;
            };
            if (desc.Interlace) {
                // Interlaced rows arrive in four passes. With a height of 10 the order is 0, 8,
                // then 4, then 2, 6, then 1, 3, 5, 7, 9; each row is stored at its final place, so
                // drawing needs no notion of interlacing.
                static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
                for (int pass = 0; pass < 4 && whole; ++pass)
                    for (int row = kStart[pass]; row < desc.Height && whole; row += kStep[pass]) whole = readRow(row);
            } else {
                for (int row = 0; row < desc.Height && whole; ++row) whole = readRow(row);
            }
            // The incomplete frame is dropped here, before the total and the screen size are
            // updated, so it leaves no trace in either.
            if (!whole) {
                damaged = true;
                reason = Reason("damaged image data", gif->Error);
                done = true;
                break;
            }
            frame.transparent = control.TransparentColor;
            frame.disposal = control.DisposalMode;
            frame.delay = static_cast<std::uint16_t>(control.DelayTime);
            control = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
            total += pixels;
            screenWidth = width;
            screenHeight = height;
            m_frames.push_back(std::move(frame));
            break;
        }
        case EXTENSION_RECORD_TYPE: {
            int function = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &function, &block) == GIF_ERROR) {
                damaged = true;
                reason = Reason("damaged extension", gif->Error);
                done = true;
                break;
            }
            // The first byte of a block is the number of data bytes after it, so the control
            // fields begin at block + 1.
            if (function == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
                DGifExtensionToGCB(block[0], block + 1, &control);
            // Extensions of other kinds are drained here as well, since the next record starts
            // only after their last block. The break leaves just this loop; done ends the outer
            // one.
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
                    damaged = true;
                    reason = Reason("damaged extension", gif->Error);
                    done = true;
                    break;
                }
            }
            break;
        }
        case TERMINATE_RECORD_TYPE: done = true; break;
        default: break;
        }
    }
    // Damage is fatal only when no whole frame came before it. The reason already set for the
    // damage is kept in preference to the general one.
    if (m_frames.empty()) {
        if (!damaged) reason = "the file holds no picture";
        m_globalPalette.clear();
        return false;
    }
    m_width = screenWidth;
    m_height = screenHeight;
    Rewind();
    return true;
}

std::uint16_t CGifAnimation::GetDelay(int frame) const {
    return frame >= 0 && frame < GetFrameCount() ? m_frames[static_cast<std::size_t>(frame)].delay : 0;
}

void CGifAnimation::Rewind() {
    m_next = 0;
    // The screen is made clear by the first frame drawn: a caller that only
    // reads the file's size and frames never pays for it.
    m_canvas.clear();
    m_saved.clear();
}

// First undoes the previous frame as its disposal asks, then draws the current one. After the last
// frame it returns false and leaves rgba untouched.
bool CGifAnimation::RenderNext(std::vector<std::uint8_t>& rgba) {
    if (m_next >= GetFrameCount()) return false;
    const std::size_t stride = static_cast<std::size_t>(m_width) * 4;
    if (m_next == 0) m_canvas.assign(stride * static_cast<std::size_t>(m_height), 0);
    if (m_next > 0) {
        // What the previous frame asked to leave behind it.
        const Frame& previous = m_frames[static_cast<std::size_t>(m_next - 1)];
        // The previous frame's rectangle becomes fully transparent; the file's background colour
        // is not used.
        if (previous.disposal == DISPOSE_BACKGROUND) {
            for (int y = 0; y < previous.height; ++y)
                std::fill_n(m_canvas.begin() + static_cast<std::ptrdiff_t>((previous.top + y) * stride +
                                                                           previous.left * 4),
                            previous.width * 4, std::uint8_t(0));
        } else if (previous.disposal == DISPOSE_PREVIOUS && m_saved.size() == m_canvas.size()) {
            m_canvas = m_saved;
        }
    }
    const Frame& frame = m_frames[static_cast<std::size_t>(m_next)];
    // Taken after the previous frame's disposal and before this frame's pixels, so the next call
    // can restore exactly what lay beneath this frame.
    if (frame.disposal == DISPOSE_PREVIOUS) m_saved = m_canvas;
    const std::vector<std::uint8_t>& palette = frame.palette.empty() ? m_globalPalette : frame.palette;
    const std::size_t colors = palette.size() / 3;
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t* row = frame.indices.data() + static_cast<std::size_t>(y) * frame.width;
        // Byte offset of the row's first pixel: with a width of 100 the stride is 400, so row 3 of
        // a frame at top 2, left 5 starts at 5 * 400 + 20 = 2020.
        std::uint8_t* out = m_canvas.data() + (frame.top + y) * stride + static_cast<std::size_t>(frame.left) * 4;
        for (int x = 0; x < frame.width; ++x, out += 4) {
            const int index = row[x];
            // Indices past the palette show nothing, as transparent ones do.
            if (index == frame.transparent || static_cast<std::size_t>(index) >= colors) continue;
            out[0] = palette[index * 3];
            out[1] = palette[index * 3 + 1];
            out[2] = palette[index * 3 + 2];
            out[3] = 0xFF;
        }
    }
    // The caller gets a copy, because the canvas is the starting point for the next frame.
    rgba = m_canvas;
    ++m_next;
    return true;
}
