#include "Tessel/import/metafile/metafile_state.h"

#include <gtest/gtest.h>

namespace {

TEST(MetafileState, PensKeepRgbOrderAndStockObjectsSelect) {
    CMetafileState s;
    s.CreateObjectTable(4);
    s.CreatePen(0, 0, 3, 0x000000FF);  // COLORREF red
    s.SelectObject(0);
    EXPECT_EQ(s.GetPen().color, 0x00FF0000u);
    EXPECT_EQ(s.GetPen().width, 3);

    s.SelectObject(kStockObjectFlag | 5);
    EXPECT_EQ(s.GetBrushStyle(), BrushStyle::Null);
    s.SelectObject(kStockObjectFlag | 8);
    EXPECT_EQ(s.GetPen().style, PenStyle::Null);
    s.SelectObject(kStockObjectFlag | 13);
    EXPECT_EQ(s.GetFaceName(), "System");
    for (uint32_t ignored : {9u, 15u, 18u, 0x7FFFu}) {
        s.SelectObject(kStockObjectFlag | ignored);
        EXPECT_EQ(s.GetPen().style, PenStyle::Null) << ignored;
        EXPECT_EQ(s.GetBrushStyle(), BrushStyle::Null) << ignored;
    }
    s.SelectObject(2);  // a free slot inside the table
    EXPECT_EQ(s.GetPen().style, PenStyle::Null);
}

TEST(MetafileState, SlotsOutsideTheTableAreIgnored) {
    CMetafileState s;
    s.CreateObjectTable(2);
    s.CreatePen(2, 0, 1, 0xFF);
    s.CreateBrush(1000000, 0, 0xFF, 0);
    s.DeleteObject(7);
    s.SelectObject(2);
    EXPECT_EQ(s.GetSlotKind(2), MetafileObjectKind::Free);
    EXPECT_EQ(s.GetPen().style, 6);  // the starting pen

    // First free slot; with none left, new objects are dropped.
    s.AddPen(0, 1, 0x0000FF);
    s.AddBrush(0, 0x00FF00, 0);
    s.AddBrush(0, 0xFF0000, 0);
    EXPECT_EQ(s.GetSlotKind(0), MetafileObjectKind::Pen);
    EXPECT_EQ(s.GetSlotKind(1), MetafileObjectKind::Brush);
    s.DeleteObject(0);
    s.AddFont(LogFont());
    EXPECT_EQ(s.GetSlotKind(0), MetafileObjectKind::Font);
}

// A header may announce the largest table its count field holds; slots are
// made only as records use them, a named one and the first free alike.
TEST(MetafileState, TheLargestTableHoldsObjectsWhereverNamed) {
    CMetafileState s;
    s.CreateObjectTable(0xFFFF);
    EXPECT_EQ(s.GetObjectTableSize(), 0xFFFFu);
    EXPECT_EQ(s.GetSlotKind(0xFFFE), MetafileObjectKind::Free);
    s.CreatePen(1000, 0, 5, 0);
    s.CreatePen(0xFFFF, 0, 7, 0);
    EXPECT_EQ(s.GetSlotKind(1000), MetafileObjectKind::Pen);
    EXPECT_EQ(s.GetSlotKind(0xFFFF), MetafileObjectKind::Free);
    s.SelectObject(1000);
    EXPECT_EQ(s.GetPen().width, 5);
    s.AddBrush(0, 0xFF, 0);
    EXPECT_EQ(s.GetSlotKind(0), MetafileObjectKind::Brush);

    s.CreateObjectTable(1);  // a new table starts empty
    EXPECT_EQ(s.GetSlotKind(0), MetafileObjectKind::Free);
    s.AddPen(0, 1, 0);
    s.AddPen(0, 2, 0);
    EXPECT_EQ(s.GetSlotKind(0), MetafileObjectKind::Pen);
    EXPECT_EQ(s.GetSlotKind(1), MetafileObjectKind::Free);
}

TEST(MetafileState, CurrentObjectsAreCopies) {
    CMetafileState s;
    s.CreateObjectTable(1);
    s.CreatePen(0, 0, 4, 0x00FF00);
    s.SelectObject(0);
    s.DeleteObject(0);
    EXPECT_EQ(s.GetPen().width, 4);
    s.CreatePen(0, 0, 9, 0);  // replacing the object leaves the selection
    EXPECT_EQ(s.GetPen().width, 4);
}

TEST(MetafileState, SaveAndRestoreLevels) {
    CMetafileState s;
    s.RestoreDC(-1);  // nothing saved: nothing happens
    EXPECT_EQ(s.GetSavedLevelCount(), 0u);

    s.SetTextColor(1);
    s.Mapping().SetMapMode(2);
    s.SaveDC();
    s.SetTextColor(2);
    s.Mapping().SetMapMode(3);
    s.SaveDC();
    s.SetTextColor(3);
    s.SetBkMode(2);
    s.RestoreDC(0);  // the first level; the second stays
    EXPECT_EQ(s.GetTextColor(), 1u);
    EXPECT_EQ(s.Mapping().GetMapMode(), 2);
    EXPECT_EQ(s.GetBkMode(), 1);
    EXPECT_EQ(s.GetSavedLevelCount(), 1u);
    s.RestoreDC(-1);
    EXPECT_EQ(s.GetTextColor(), 2u);
    EXPECT_EQ(s.Mapping().GetMapMode(), 3);
    s.SaveDC();
    s.SetPolyFillMode(1);
    s.RestoreDC(57);  // out of range: the most recent
    EXPECT_EQ(s.GetPolyFillMode(), 2);
    EXPECT_EQ(s.GetSavedLevelCount(), 0u);
}

TEST(MetafileState, PalettesCopyTheirEntries) {
    CMetafileState s;
    s.CreateObjectTable(2);
    const uint8_t entries[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    s.CreatePalette(1, 2, entries);
    s.SelectObject(1);
    EXPECT_EQ(s.GetPalette().count, 2);
    EXPECT_EQ(s.GetPalette().entries, (std::vector<uint8_t>(entries, entries + 8)));
}

}  // namespace
