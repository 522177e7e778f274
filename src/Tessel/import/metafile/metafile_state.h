#pragma once
// The replay state of a metafile, standing for the device context its
// records were made on: current pen, brush, font and palette, fill mode,
// colours and background mode, the object table that records create, select
// and delete by slot, the saved levels of SaveDC, the coordinate mapping and
// the drawing context in which drawing records build paths.
//
// Colours: brush, text and background colours are COLORREF (red in the low
// byte); the pen colour is kept as 0x00RRGGBB (CreatePen swaps red and blue).
// Slots, handles and levels come from files: any that lie outside the
// table or the saved levels are ignored.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Tessel/import/metafile/metafile_mapping.h"
#include "Tessel/import/vector/drawing_context.h"
#include "Tessel/import/vector/drawing_objects.h"

struct MetafilePalette {
    uint16_t version = 0;
    uint16_t count = 0;
    std::vector<uint8_t> entries;  // four bytes an entry
};

// Kinds of the object table's slots.
namespace MetafileObjectKind {
constexpr int32_t Free = -1;
constexpr int32_t Pen = 1;
constexpr int32_t Brush = 2;
constexpr int32_t Palette = 5;
constexpr int32_t Font = 6;
}  // namespace MetafileObjectKind

// Stock object handles carry this in their high word.
constexpr uint32_t kStockObjectFlag = 0x80000000;

class CMetafileState {
public:
    CMetafileState();
    ~CMetafileState();
    CMetafileState(const CMetafileState&) = delete;
    CMetafileState& operator=(const CMetafileState&) = delete;

    // A table of n free slots, replacing any earlier one with its objects.
    void CreateObjectTable(uint32_t n);
    size_t GetObjectTableSize() const { return m_tableSize; }
    int32_t GetSlotKind(uint32_t slot) const;

    // Objects into a named slot (EMF); a slot outside the table is ignored,
    // an occupied slot is replaced.
    void CreatePen(uint32_t slot, int32_t style, int32_t width, uint32_t colorRef);
    void CreateBrush(uint32_t slot, int32_t style, uint32_t colorRef, int32_t hatch);
    void CreateFont(uint32_t slot, const LogFont& font);
    void CreatePalette(uint32_t slot, uint16_t count, std::span<const uint8_t> entries);
    // Objects into the first free slot (WMF); with none free they are ignored.
    void AddPen(int32_t style, int32_t width, uint32_t colorRef);
    void AddBrush(int32_t style, uint32_t colorRef, int32_t hatch);
    void AddFont(const LogFont& font);
    void AddPalette(uint16_t count, std::span<const uint8_t> entries);
    void DeleteObject(uint32_t slot);
    // A slot holding an object makes a copy of it current; otherwise a
    // stock object handle (0x8000xxxx) selects the stock object.
    void SelectObject(uint32_t handle);
    void SelectPalette(uint32_t slot);

    void SetPolyFillMode(int32_t mode) { m_polyFillMode = mode; }
    int32_t GetPolyFillMode() const { return m_polyFillMode; }
    void SetTextColor(uint32_t color) { m_textColor = color; }
    uint32_t GetTextColor() const { return m_textColor; }
    void SetBkMode(int32_t mode) { m_bkMode = mode; }
    int32_t GetBkMode() const { return m_bkMode; }
    void SetBkColor(uint32_t color) { m_bkColor = color; }
    uint32_t GetBkColor() const { return m_bkColor; }
    void SetTextAlign(uint32_t align) { m_textAlign = align; }
    uint32_t GetTextAlign() const { return m_textAlign; }

    const LogPen& GetPen() const { return m_pen; }
    const LogBrush& GetBrush() const { return m_brush; }
    int32_t GetBrushStyle() const { return m_brush.style; }
    const LogFont& GetFont() const { return m_font; }
    int32_t GetFontHeight() const { return m_font.height; }
    std::string GetFaceName() const { return m_font.FaceName(); }
    const MetafilePalette& GetPalette() const { return m_palette; }

    void BeginPath();
    void EndPath();
    void CloseFigure();
    bool IsPathOpen() const { return m_dc.IsPathOpen(); }

    // Pushes pen, brush, font, palette, background mode, fill mode, a copy
    // of the mapping's mode and extents, background and text colours.
    void SaveDC();
    // Restores level b (level when 0 <= level < n, else the most recent)
    // and removes it; levels above it stay. Nothing saved: nothing happens.
    void RestoreDC(int32_t level);
    size_t GetSavedLevelCount() const { return m_saved.size(); }

    CMetafileMapping& Mapping() { return m_mapping; }
    const CMetafileMapping& Mapping() const { return m_mapping; }
    CDrawingContext& DC() { return m_dc; }

private:
    struct Slot {
        int32_t kind = MetafileObjectKind::Free;
        LogPen pen;
        LogBrush brush;
        LogFont font;
        MetafilePalette palette;
    };
    struct SavedLevel {
        LogPen pen;
        LogBrush brush;
        LogFont font;
        MetafilePalette palette;
        int32_t bkMode;
        int32_t polyFillMode;
        CMetafileMapping mapping;
        uint32_t bkColor;
        uint32_t textColor;
    };
    Slot* SlotAt(uint32_t slot);
    // The slot to create an object in, made as it is first used: a header may
    // announce tens of thousands of slots that the records never use.
    Slot* NewSlotAt(uint32_t slot);
    Slot* FirstFreeSlot();

    CDrawingContext m_dc;
    LogPen m_pen{6, 0, 0, 0xFFFFFF};
    LogBrush m_brush{0, 0xFFFFFF, 0};  // the white brush a fresh device context holds
    LogFont m_font;
    MetafilePalette m_palette;
    int32_t m_polyFillMode = 2;
    uint32_t m_textColor = 0;
    int32_t m_bkMode = 1;
    uint32_t m_bkColor = 0xFFFFFF;
    uint32_t m_textAlign = 0;
    std::vector<Slot> m_slots;  // the table's slots up to the last one used
    uint32_t m_tableSize = 0;
    std::vector<SavedLevel> m_saved;
    CMetafileMapping m_mapping;
};

// COLORREF 0x00BBGGRR to 0x00RRGGBB and back (the same swap).
inline uint32_t SwapRedBlue(uint32_t color) {
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}
