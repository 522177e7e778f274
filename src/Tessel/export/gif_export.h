#pragma once
// The animated GIF export: every frame of every main scene drawn by the
// software rasteriser, reduced to one fixed 256-colour palette (written
// once as the global colour table) and appended to a looping GIF89a whose
// frames restore the background and last one frame time each.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Tessel/export/bitmap_export.h"

struct CPixelBuffer;
struct GifFileType;

// The export's palette: a 6 x 6 x 6 colour cube (levels 0, 51, .. 255,
// red slowest) followed by 40 greys. Entries are 0xRRGGBB.
const std::array<std::uint32_t, 256>& GetGifExportPalette();
// The palette entry nearest to the colour (squared distance; the lower
// index on a tie).
std::uint8_t NearestGifPaletteIndex(int red, int green, int blue);
// One palette index per pixel, rows top first; with dither, the error of
// each pixel is diffused to its neighbours (Floyd-Steinberg).
std::vector<std::uint8_t> QuantizeGifFrame(const CPixelBuffer& pixels, bool dither);
// The frame delay in hundredths of a second: one frame time, truncated.
int GifFrameDelay(float frameRate);

// Writes an animated GIF through giflib: the header, the palette as the
// global colour table and the looping extension with the first frame, then
// frames that restore the background; Close writes the trailer. Every call
// reports whether the bytes were written.
class CGifWriter {
public:
    explicit CGifWriter(const std::string& path);
    ~CGifWriter();
    CGifWriter(const CGifWriter&) = delete;
    CGifWriter& operator=(const CGifWriter&) = delete;
    bool IsOpen() const { return m_file != nullptr; }
    // Palette indices, rows top first; delay in hundredths of a second.
    bool WriteFrame(const std::vector<std::uint8_t>& indices, int width, int height, int delay, bool first);
    bool Close();

private:
    bool WriteHeader(int width, int height);
    GifFileType* m_file = nullptr;
};

// The command: asks for the settings, then exports. The dialog's end code
// (1 completed, 2 stopped or failed), 0 when the settings were cancelled.
int ExportGifMovie(void* parent, const char* path);
// The same with the settings given.
int ExportGifMovieWith(void* parent, const char* path, const CGifSettings& settings);
