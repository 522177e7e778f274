/*
 * Keeps the drawing state that replayed metafile records change and read. The Create calls store
 * an object in a slot and SelectObject copies it into the current pen, brush, font or palette, so
 * deleting or replacing the slot afterwards leaves the current object as it was. The Add calls
 * pick a slot and hand over to the Create calls. CreateObjectTable has to come first, since until
 * then the table size is 0 and new objects are dropped. SaveDC and RestoreDC copy the current
 * values to and from a list of levels.
 */
#include "Tessel/import/metafile/metafile_state.h"

#include <algorithm>

CMetafileState::CMetafileState() = default;
CMetafileState::~CMetafileState() = default;

void CMetafileState::CreateObjectTable(uint32_t n) {
    m_slots.clear();
    m_tableSize = n;
}

int32_t CMetafileState::GetSlotKind(uint32_t slot) const {
    return slot < m_slots.size() ? m_slots[slot].kind : MetafileObjectKind::Free;
}

CMetafileState::Slot* CMetafileState::SlotAt(uint32_t slot) {
    return slot < m_slots.size() ? &m_slots[slot] : nullptr;
}

CMetafileState::Slot* CMetafileState::NewSlotAt(uint32_t slot) {
    if (slot >= m_tableSize) return nullptr;
    // Growing can move the slots, so a Slot pointer taken before this call may no longer hold.
    // With 2 slots made and a table of 10, slot 5 makes 6 of them, and slots 2 to 4 stay Free.
    if (slot >= m_slots.size()) m_slots.resize(size_t{slot} + 1);
    return &m_slots[slot];
}

CMetafileState::Slot* CMetafileState::FirstFreeSlot() {
    for (Slot& s : m_slots)
        if (s.kind == MetafileObjectKind::Free) return &s;
    // There is no gap among the slots made so far, so the next index is tried; once their number
    // equals the table size this gives null.
    return NewSlotAt(static_cast<uint32_t>(m_slots.size()));
}

void CMetafileState::CreatePen(uint32_t slot, int32_t style, int32_t width, uint32_t colorRef) {
    if (Slot* s = NewSlotAt(slot)) {
        *s = Slot{};
        s->kind = MetafileObjectKind::Pen;
        // The mask drops the high byte before the swap: 0x020000FF, a red, becomes 0x00FF0000.
        s->pen = {style, width, 0, SwapRedBlue(colorRef & 0xFFFFFF)};
    }
}

void CMetafileState::CreateBrush(uint32_t slot, int32_t style, uint32_t colorRef, int32_t hatch) {
    if (Slot* s = NewSlotAt(slot)) {
        *s = Slot{};
        s->kind = MetafileObjectKind::Brush;
        s->brush = {style, colorRef, hatch};
    }
}

void CMetafileState::CreateFont(uint32_t slot, const LogFont& font) {
    if (Slot* s = NewSlotAt(slot)) {
        *s = Slot{};
        s->kind = MetafileObjectKind::Font;
        s->font = font;
    }
}

void CMetafileState::CreatePalette(uint32_t slot, uint16_t count, std::span<const uint8_t> entries) {
    if (Slot* s = NewSlotAt(slot)) {
        *s = Slot{};
        s->kind = MetafileObjectKind::Palette;
        s->palette.count = count;
        // Copies no more than the span holds; count keeps the announced number, so entries may
        // have fewer than count * 4 bytes.
        s->palette.entries.assign(entries.begin(), entries.begin() + std::min<size_t>(entries.size(), size_t{count} * 4));
    }
}

void CMetafileState::AddPen(int32_t style, int32_t width, uint32_t colorRef) {
    // The slot already exists here, so the NewSlotAt call inside CreatePen does not grow the
    // vector again.
    if (Slot* s = FirstFreeSlot()) CreatePen(static_cast<uint32_t>(s - m_slots.data()), style, width, colorRef);
}

void CMetafileState::AddBrush(int32_t style, uint32_t colorRef, int32_t hatch) {
    if (Slot* s = FirstFreeSlot()) CreateBrush(static_cast<uint32_t>(s - m_slots.data()), style, colorRef, hatch);
}

void CMetafileState::AddFont(const LogFont& font) {
    if (Slot* s = FirstFreeSlot()) CreateFont(static_cast<uint32_t>(s - m_slots.data()), font);
}

void CMetafileState::AddPalette(uint16_t count, std::span<const uint8_t> entries) {
    if (Slot* s = FirstFreeSlot()) CreatePalette(static_cast<uint32_t>(s - m_slots.data()), count, entries);
}

void CMetafileState::DeleteObject(uint32_t slot) {
    if (Slot* s = SlotAt(slot)) *s = Slot{};
}

void CMetafileState::SelectObject(uint32_t handle) {
    // A filled slot wins over the stock test below. A free or unknown one goes on to it:
    // 0x80000005 lies past the slots made and asks for stock object 5.
    if (Slot* s = SlotAt(handle); s && s->kind != MetafileObjectKind::Free) {
        switch (s->kind) {
            case MetafileObjectKind::Pen: m_pen = s->pen; break;
            case MetafileObjectKind::Brush: m_brush = s->brush; break;
            case MetafileObjectKind::Palette: SelectPalette(handle); break;
            case MetafileObjectKind::Font: m_font = s->font; break;
            default: break;
        }
        return;
    }
    if ((handle & 0xFFFF0000) != kStockObjectFlag) return;
    const auto stock = GetStockObject(handle & 0xFFFF);
    if (!stock) return;
    switch (stock->kind) {
        case StockObject::Brush: m_brush = stock->brush; break;
        case StockObject::Pen: m_pen = stock->pen; break;
        case StockObject::Font: m_font = stock->font; break;
    }
}

void CMetafileState::SelectPalette(uint32_t slot) {
    if (Slot* s = SlotAt(slot); s && s->kind == MetafileObjectKind::Palette) m_palette = s->palette;
}

void CMetafileState::BeginPath() { m_dc.BeginPath(); }
void CMetafileState::EndPath() { m_dc.EndPath(); }
void CMetafileState::CloseFigure() { m_dc.CloseFigure(); }

void CMetafileState::SaveDC() {
    // The text alignment has no place in a level and keeps its value through a restore.
    SavedLevel level{m_pen, m_brush, m_font, m_palette, m_bkMode, m_polyFillMode, CMetafileMapping(), m_bkColor,
                     m_textColor};
    level.mapping.CopyFrom(m_mapping);
    m_saved.push_back(std::move(level));
}

void CMetafileState::RestoreDC(int32_t level) {
    if (m_saved.empty()) return;
    const size_t n = m_saved.size();
    // With three levels saved, 1 picks index 1, while -1 and 5 both pick index 2, the newest.
    const size_t b = level >= 0 && static_cast<size_t>(level) < n ? static_cast<size_t>(level) : n - 1;
    SavedLevel& saved = m_saved[b];
    m_pen = saved.pen;
    m_brush = saved.brush;
    m_font = saved.font;
    // The palette can be moved out because the level is erased below.
    m_palette = std::move(saved.palette);
    m_bkMode = saved.bkMode;
    m_polyFillMode = saved.polyFillMode;
    m_mapping.CopyFrom(saved.mapping);
    m_bkColor = saved.bkColor;
    m_textColor = saved.textColor;
    m_saved.erase(m_saved.begin() + static_cast<std::ptrdiff_t>(b));
}
