/*
 * Checks the page table and the two mappings between stored parameter values and what a control
 * shows, without creating a widget or a COM object. FieldControlFromValue turns a stored value
 * into a list position or number, and FieldValueFromControl turns it back; the pair may normalise
 * a value, so a round trip need not return the original. The remaining tests look at the table's
 * identities, its links between checked keys and fields, the pixel size of a page and the
 * registration text built from a row.
 */
#include "Velmora1/pages.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/com/runtime.h"

namespace {

// Returns a reference into the page table. An unknown page or key is reported as a failure, and
// the caller still gets a usable, empty field.
const PageField& FieldOf(const char* page, std::string_view key) {
    for (const auto& info : GetPageTable())
        if (info.name == page)
            for (const auto& field : info.fields)
                if (field.key == key) return field;
    ADD_FAILURE() << page << " has no " << key;
    // Static, so that the returned reference stays valid after the call.
    static const PageField none{};
    return none;
}

// Each row runs value to position to written value, feeding the first result into the second call.
// For example, a move direction of 99 is shown at position 1, and position 1 is written as 4.
TEST(PageFields, ListMappingsBetweenValuesAndPositions) {
    struct Row {
        PageFieldKind kind;
        int value, position, writtenBack;
    };
    const Row rows[] = {
        // Order: read values are clamped to 0 .. 6 first; 3 and 4 keep
        // their positions and are written back as 6 and 2.
        {PageFieldKind::kOrder, -3, 0, 0}, {PageFieldKind::kOrder, 1, 1, 1}, {PageFieldKind::kOrder, 2, 4, 2},
        {PageFieldKind::kOrder, 3, 3, 6}, {PageFieldKind::kOrder, 4, 4, 2}, {PageFieldKind::kOrder, 5, 2, 5},
        {PageFieldKind::kOrder, 6, 3, 6}, {PageFieldKind::kOrder, 9, 3, 6},
        // The narrow order list clamps to 0 .. 2: 5 shows "random".
        {PageFieldKind::kOrderNarrow, 5, 4, 2}, {PageFieldKind::kOrderNarrow, 1, 1, 1},
        {PageFieldKind::kInterval, 7, 4, 4}, {PageFieldKind::kInterval, -1, 0, 0},
        {PageFieldKind::kRotation, 5, 1, 1}, {PageFieldKind::kRotation, -5, 0, 0},
        // Move direction: 1, 2 and 3 show "to the right" and become 4.
        {PageFieldKind::kMoveDirection, 0, 0, 0}, {PageFieldKind::kMoveDirection, 2, 1, 4},
        {PageFieldKind::kMoveDirection, -7, 0, 0}, {PageFieldKind::kMoveDirection, 99, 1, 4},
        // Fixed point: 0 shows "left" and becomes 3.
        {PageFieldKind::kFixedPoint, 0, 0, 3}, {PageFieldKind::kFixedPoint, 4, 1, 4},
        {PageFieldKind::kFixedPoint, 70, 1, 4},
        {PageFieldKind::kRadioPair, 0, 0, 0}, {PageFieldKind::kRadioPair, 7, 1, 1},
    };
    for (const Row& row : rows) {
        const int position = FieldControlFromValue(row.kind, row.value);
        // The kind and the value are added to the message because all rows share this one line.
        EXPECT_EQ(position, row.position) << static_cast<int>(row.kind) << " " << row.value;
        EXPECT_EQ(FieldValueFromControl(row.kind, position), row.writtenBack)
            << static_cast<int>(row.kind) << " " << row.value;
    }
    // A check box writes 1 only for the checked state.
    EXPECT_EQ(FieldValueFromControl(PageFieldKind::kCheck, 1), 1);
    EXPECT_EQ(FieldValueFromControl(PageFieldKind::kCheck, 2), 0);
    EXPECT_EQ(FieldControlFromValue(PageFieldKind::kCheck, 5), 5);  // read as it stands
}

// The limits applied on reading are separate from those of the field: a Height of -5000 on
// PagePyramidCaption is shown as -2880 although the field's minimum is 1, while a MoveSpeed of 0
// is shown unchanged below its minimum of 1.
TEST(PageFields, NumberFieldsClampOnReadingOnlyWhereTheTableSays) {
    struct Row {
        const char* page;
        const char* key;
        int value, shown, fieldMin, fieldMax;
    };
    const Row rows[] = {
        {"PagePyramidCaption", "Height", -100, -100, 1, 2880},
        {"PagePyramidCaption", "Height", -5000, -2880, 1, 2880},
        {"PageClock", "Radius", 9999, 9999, 0, 2880},  // not clamped
        {"PageClock", "Times", 0, 1, 1, 10000},
        {"PageClock", "StartAngle", 400, 360, 0, 360},
        {"PageBubbleUp", "MoveSpeed", 0, 0, 1, 100},
        {"PageTensility", "Radius", -4, 1, 1, 2880},
        {"PageRefraction", "RefractionCounts", 2000, 2000, 1, 2880},
        {"PageBreath", "Height", -3, -3, 1, 2880},
        {"PageWind", "MaxXAngleSpeed", 361, 360, 1, 360},
    };
    for (const Row& row : rows) {
        const PageField& field = FieldOf(row.page, row.key);
        EXPECT_EQ(FieldControlFromValue(field, row.value), row.shown) << row.page << " " << row.key;
        EXPECT_EQ(field.number.fieldMin, row.fieldMin) << row.page << " " << row.key;
        EXPECT_EQ(field.number.fieldMax, row.fieldMax) << row.page << " " << row.key;
    }
    // The refraction count's slider stops at 100 while the field takes 2880.
    EXPECT_EQ(FieldOf("PageRefraction", "RefractionCounts").number.helperMax, 100);
}

TEST(PageTable, TwentyTwoPagesWithTheirIdentities) {
    const auto& table = GetPageTable();
    ASSERT_EQ(table.size(), 22u);
    // A set drops duplicates, so its size equals the table's only if no two pages share a CLSID.
    std::set<std::string> ids;
    for (const auto& page : table) {
        ids.insert(GuidToString(page.clsid));
        EXPECT_EQ(page.widthDlu, 250);
        // Checked keys are plain names, so a misspelt one would match no field; each must name a
        // number field of the same page.
        for (std::string_view key : page.checked) {
            bool found = false;
            for (const auto& field : page.fields) found |= field.key == key && field.kind == PageFieldKind::kNumber;
            EXPECT_TRUE(found) << page.name << " checks " << key;
        }
    }
    EXPECT_EQ(ids.size(), 22u);
    EXPECT_EQ(table.front().name, "PageBasicCommon");
    EXPECT_EQ(table.back().name, "PageWind");
    // The index ties the test to the order of the table; moving a row breaks this check and the
    // size check below.
    EXPECT_EQ(PageProgId(table[4]), "Velmora1.PageClock");
    const SIZE clock = DialogUnitsToPixels(table[4].widthDlu, table[4].heightDlu);
    // 250 dialog units become 375 pixels, a horizontal factor of 1.5.
    EXPECT_EQ(clock.cx, 375);
    EXPECT_EQ(clock.cy, 409);
    EXPECT_EQ(FindPage(MakeGuid("{00000000-0000-0000-0000-000000000001}")), nullptr);
}

TEST(PageTable, RegistrationScriptNamesCaptionServerAndProgId) {
    const PageInfo* info = FindPage(MakeGuid("{61A52055-60DB-417F-B24F-F2CD9CAC365F}"));
    ASSERT_TRUE(info);
    const std::string script = PageRegistrationScript(*info);
    // find returns npos when the text is missing, so NE means present here and EQ, in the last
    // check, means absent.
    EXPECT_NE(script.find("{61A52055-60DB-417F-B24F-F2CD9CAC365F} = s 'Settings'"), std::string::npos);
    EXPECT_NE(script.find("ProgID = s 'Velmora1.PageBasicCommon'"), std::string::npos);
    // %MODULE% has to remain in the script as a placeholder, to be replaced by the module's path
    // at registration.
    EXPECT_NE(script.find("InprocServer32 = s '%MODULE%'"), std::string::npos);
    // Without a ThreadingModel value, COM treats an in-process server as single-threaded and
    // creates its objects in the main apartment.
    EXPECT_EQ(script.find("ThreadingModel"), std::string::npos);
}

}  // namespace
