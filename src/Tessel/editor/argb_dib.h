#pragma once
// A 32-bit bitmap in memory with direct access to its pixels, for composing
// small images (colour buttons, previews) before they are shown in one copy.
// Pixels are words with blue in bits 0-7, green 8-15, red 16-23 and an alpha
// byte 24-31; rows follow each other without padding, the bottom row first.
#include <cstdint>
#include <memory>

class IStagePainter;

class CArgbDib {
public:
    CArgbDib() = default;
    CArgbDib(const CArgbDib&) = delete;
    CArgbDib& operator=(const CArgbDib&) = delete;
    virtual ~CArgbDib() = default;

    // Drops the old pixels; false (size 0 x 0) for a size that is not
    // positive or whose pixels cannot be had.
    bool Create(int width, int height);
    // Copies the first lines rows (from the bottom), width pixels each, to
    // the painter at (x, y); (0, 0) in the second form.
    void Draw(IStagePainter* painter, int x, int y, int width, int lines) const;
    void Draw(IStagePainter* painter, int width, int lines) const { Draw(painter, 0, 0, width, lines); }
    // Every pixel = the colour with alpha 0; each component cut to 8 bits.
    void Fill(int red, int green, int blue);
    // Each colour byte moves towards the component by alpha / 256, rounding
    // down; the alpha byte stays.
    void Blend(int red, int green, int blue, int alpha);
    // The colour of Fill in a rectangle clipped to the bitmap; y counts rows
    // in memory order (row 0 is the bottom row).
    void FillRect(int x, int y, int width, int height, int red, int green, int blue);

    std::uint32_t* GetBits() const { return m_bits.get(); }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

private:
    std::unique_ptr<std::uint32_t[]> m_bits;
    int m_width = 0;
    int m_height = 0;
};
