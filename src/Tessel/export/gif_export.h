#pragma once
// The animated GIF export: every frame of every main scene drawn by the
// software rasteriser, reduced to one 256-colour palette made from the
// movie's own colours over all its frames (written once as the global
// colour table) and appended to a looping GIF89a whose frames restore the
// background and last one frame time each.
#include <cstdint>
#include <string>
#include <vector>

#include "Tessel/export/bitmap_export.h"

struct CPixelBuffer;
struct GifFileType;

// The palette every frame of one GIF uses: at most 256 colours
// (0xRRGGBB), written once as the global colour table.
class CGifPalette {
public:
    // Black alone.
    CGifPalette();
    // The first 256 of the colours (black alone when there are none).
    explicit CGifPalette(std::vector<std::uint32_t> colours);
    const std::vector<std::uint32_t>& GetColours() const { return m_colours; }
    // The entry nearest to the colour (squared distance; the lower index
    // on a tie).
    std::uint8_t Nearest(int red, int green, int blue) const;

private:
    std::vector<std::uint32_t> m_colours;
    // Entry indices by green, then index: the search walks out from the
    // colour's green and stops once green alone is farther than the best.
    std::vector<std::uint8_t> m_byGreen;
};

// Counts the colours of every frame of a movie and makes the palette all
// its frames share. Colours are counted exactly while there are at most
// 65,536 of them; beyond, per cell of 32 levels a channel (the cell's pixel
// count, colour sums and the colour that holds most of it), so the memory
// stays the same however long the movie is.
class CGifColourCounter {
public:
    CGifColourCounter();
    ~CGifColourCounter();
    CGifColourCounter(const CGifColourCounter&) = delete;
    CGifColourCounter& operator=(const CGifColourCounter&) = delete;

    void AddFrame(const CPixelBuffer& pixels);
    // The number of distinct colours met, while they are counted exactly;
    // 0 after more than that were met.
    std::size_t GetExactCount() const;
    // The movie's own colours when it has at most 256 (each exact); else
    // 256 colours by median cut over every pixel counted: boxes of colours
    // split where the summed squared error falls most, each standing for
    // the mean of its pixels, or for its main colour where that colour
    // holds half of them or more (so that solid colours stay exact).
    CGifPalette MakePalette() const;

private:
    struct Cell;
    void Add(std::uint32_t rgb, std::uint64_t count);
    void AddToCell(std::uint32_t rgb, std::uint64_t count);
    void SpillIntoCells();

    // Open addressing; empty slots hold kNoColour.
    std::vector<std::uint32_t> m_keys;
    std::vector<std::uint64_t> m_counts;
    std::size_t m_exactCount = 0;
    std::vector<Cell> m_cells;
};

// One palette index per pixel, rows top first: the entry nearest to each
// pixel; with dither, the error of each pixel is diffused to its
// neighbours (Floyd-Steinberg).
std::vector<std::uint8_t> QuantizeGifFrame(const CPixelBuffer& pixels, const CGifPalette& palette, bool dither);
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
    // The palette the first frame writes as the global colour table (black
    // alone until set); the frames' indices are into it.
    void SetPalette(const CGifPalette& palette) { m_palette = palette; }
    // Palette indices, rows top first; delay in hundredths of a second.
    bool WriteFrame(const std::vector<std::uint8_t>& indices, int width, int height, int delay, bool first);
    bool Close();

private:
    bool WriteHeader(int width, int height);
    GifFileType* m_file = nullptr;
    CGifPalette m_palette;
};

// The command: asks for the settings, then exports. The dialog's end code
// (1 completed, 2 stopped or failed), 0 when the settings were cancelled.
int ExportGifMovie(void* parent, const char* path);
// The same with the settings given.
int ExportGifMovieWith(void* parent, const char* path, const CGifSettings& settings);
