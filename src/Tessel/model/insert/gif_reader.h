#pragma once
// Reading GIF files (87a and 89a, one or many frames) for insertion: every
// frame is kept as its palette indices and drawn on request onto the
// logical screen as a whole RGBA picture, with the frame's transparency and
// the previous frame's disposal applied, so each frame shows what a viewer
// of the animation sees at that moment.
//
// Every size comes from the file and is checked before anything is
// allocated: a frame may hold at most kMaxGifPixels pixels and the frames
// together at most kMaxGifTotalPixels; a file beyond that is refused.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr std::size_t kMaxGifPixels = std::size_t(1) << 24;
inline constexpr std::size_t kMaxGifTotalPixels = std::size_t(1) << 26;

class CGifAnimation {
public:
    // Reads the whole file; false with the reason in error. A file cut off
    // inside a later frame keeps the frames read whole before it.
    bool ReadFile(const std::string& path, std::string* error = nullptr);
    bool Read(std::span<const std::uint8_t> data, std::string* error = nullptr);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetFrameCount() const { return static_cast<int>(m_frames.size()); }
    // The frame's delay in hundredths of a second (0 when it has none).
    std::uint16_t GetDelay(int frame) const;

    // Draws the frames in order: the first call gives frame 0, each next
    // call the following one. R, G, B, A rows of width x 4 bytes, top
    // first. False after the last frame.
    bool RenderNext(std::vector<std::uint8_t>& rgba);
    // Starts the drawing again at frame 0.
    void Rewind();

private:
    struct Frame {
        int left = 0, top = 0, width = 0, height = 0;
        std::vector<std::uint8_t> indices;
        // R, G, B of each palette entry; empty when the frame has none.
        std::vector<std::uint8_t> palette;
        int transparent = -1;
        int disposal = 0;
        std::uint16_t delay = 0;
    };

    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint8_t> m_globalPalette;
    std::vector<Frame> m_frames;
    // Drawing state.
    int m_next = 0;
    std::vector<std::uint8_t> m_canvas;
    std::vector<std::uint8_t> m_saved;
};
