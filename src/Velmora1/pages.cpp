/*
 * Describes the effects' property pages as data and translates between stored parameter values and
 * what the controls hold. Small builders assemble number specifications and fields, from which
 * GetPageTable makes one row per page. FindPage and the registration loop both read that table, so
 * a new row is found and registered without further code. For a field, FieldControlFromValue turns
 * the stored value into a control state or list position, and FieldValueFromControl turns it back;
 * the list texts from FieldListItems must keep the same positions.
 */
#include "Velmora1/pages.h"

#include <algorithm>

#include "platform/com/object.h"
#include "platform/com/runtime.h"
#include "platform/registry/script.h"

namespace {

// Dialog base units of the pages' font at 96 dots per inch.
constexpr std::int32_t kBaseUnitX = 6;
constexpr std::int32_t kBaseUnitY = 12;
// The same for every page of the table; at the base unit above it comes to 250 * 6 / 4 = 375
// pixels.
constexpr std::int32_t kPageWidthDlu = 250;
// Shared upper limit of many number fields, and with a minus sign the lower limit of heights that
// may be negative.
constexpr int kMaxCoord = 2880;

PageField Interval(int value) { return {"Interval", PageFieldKind::kInterval, value, {}}; }
// The value is the effect's order code, not a list position: Order(5) preselects the third entry,
// "Sides to middle".
PageField Order(int value) { return {"Order", PageFieldKind::kOrder, value, {}}; }
PageField Rotation() { return {"RotationDirection", PageFieldKind::kRotation, 0, {}}; }
// The default 4 is the code for "To the right"; 0 is the other one the list can write.
PageField MoveDirection() { return {"MoveDirection", PageFieldKind::kMoveDirection, 4, {}}; }
// The codes are 3 and 4, so the default 3 selects the first entry, "Left".
PageField FixedPoint() { return {"FixedPoint", PageFieldKind::kFixedPoint, 3, {}}; }
// Control id and label come from the caller, because check boxes differ from page to page, unlike
// the fixed fields above.
PageField Check(std::string_view key, int value, int id, std::string_view label) {
    return {key, PageFieldKind::kCheck, value, {}, id, label};
}

PageField Number(std::string_view key, int value, NumberSpec spec) {
    return {key, PageFieldKind::kNumber, value, spec};
}

// A number field with a spin control.
NumberSpec Spin(int edit, std::string_view label, int readMin, int readMax, int fieldMin, int fieldMax, int spin,
                int accel1 = 10, int accel3 = 20) {
    // Two ranges are kept apart: the read range limits a stored value when it is loaded, the field
    // range belongs to the edit control. The spin control gets the field range too, so both have
    // the same limits.
    NumberSpec spec;
    spec.editId = edit;
    spec.label = label;
    spec.readMin = readMin;
    spec.readMax = readMax;
    spec.fieldMin = fieldMin;
    spec.fieldMax = fieldMax;
    spec.helper = NumberHelper::kSpin;
    spec.helperId = spin;
    spec.helperMin = fieldMin;
    spec.helperMax = fieldMax;
    // The defaults 10 and 20 suit wide ranges; Times passes 1 and 10 and the wind page's speed 1
    // and 5.
    spec.accel1 = accel1;
    spec.accel3 = accel3;
    return spec;
}

// A number field with a drop-down slider on a static control.
NumberSpec Drop(int edit, std::string_view label, int readMin, int readMax, int fieldMin, int fieldMax, int stat,
                int dropMin, int dropMax) {
    // Unlike Spin, the helper has a range of its own, so the slider can cover less than the field
    // accepts: the refraction count goes up to 2880 in the field but only from 1 to 100 on the
    // slider.
    NumberSpec spec;
    spec.editId = edit;
    spec.label = label;
    spec.readMin = readMin;
    spec.readMax = readMax;
    spec.fieldMin = fieldMin;
    spec.fieldMax = fieldMax;
    spec.helper = NumberHelper::kDrop;
    spec.helperId = stat;
    spec.helperMin = dropMin;
    spec.helperMax = dropMax;
    return spec;
}

// This and the next four functions take a specification by value, change one property and return
// it, so they can be nested around Spin or Drop in any order. The digits flag is cleared for
// heights whose range goes below zero.
NumberSpec Signed(NumberSpec spec) {
    spec.digits = false;
    return spec;
}
NumberSpec Unclamped(NumberSpec spec) {
    // Needed wherever the read range is given as 0, 0: with clamping left on,
    // FieldControlFromValue would turn every stored value into 0.
    spec.clampOnRead = false;
    return spec;
}
NumberSpec Degree(NumberSpec spec) {
    spec.degree = true;
    return spec;
}
NumberSpec Labelled(NumberSpec spec, int labelId) {
    spec.labelId = labelId;
    return spec;
}
NumberSpec Suffixed(NumberSpec spec, std::string_view suffix) {
    spec.suffix = suffix;
    return spec;
}

// These labels serve more than one page; a text that belongs to a single page stands in its table
// row. The ampersand marks the letter that follows as the keyboard mnemonic.
constexpr std::string_view kHeight = TRANSLATABLE("Velmora1", "&Height:");
constexpr std::string_view kRadius = TRANSLATABLE("Velmora1", "R&adius:");
constexpr std::string_view kWidth = TRANSLATABLE("Velmora1", "Width:");
constexpr std::string_view kTimes = TRANSLATABLE("Velmora1", "&Times:");
constexpr std::string_view kMoveSpeed = TRANSLATABLE("Velmora1", "&Move speed:");
constexpr std::string_view kStartAngle = TRANSLATABLE("Velmora1", "&Start angle:");

PageField SignedHeight(int value) {
    return Number("Height", value, Signed(Spin(4003, kHeight, -kMaxCoord, kMaxCoord, -kMaxCoord, kMaxCoord, 4004)));
}
PageField Times() {
    // The range 1 to 10000 is the one CMixRound applies when it reads "Times"; a wider range here
    // would let the page store numbers that the effect cuts back.
    return Number("Times", 1, Labelled(Spin(212, kTimes, 1, 10000, 1, 10000, 213, 1, 10), 279));
}
PageField StartAngle(int value) {
    return Number("StartAngle", value, Degree(Drop(4000, kStartAngle, 0, 360, 0, 360, 4001, 0, 360)));
}
PageField MoveSpeed(int value) {
    // Reading accepts a stored 0 and shows it unchanged, while the field and its slider start at
    // 1.
    return Number("MoveSpeed", value, Drop(212, kMoveSpeed, 0, 100, 1, 100, 213, 1, 100));
}

}  // namespace

// The table is built on the first call and lives until the process ends, so references to it and
// the pointers from FindPage stay valid. Initialisation of a local static is thread-safe in C++,
// and the table is const afterwards, so callers need no lock.
const std::vector<PageInfo>& GetPageTable() {
    // A row holds name, class id, a number, width and height in dialog units, the fields, and the
    // keys of those fields that are numbers. A number field added to a row needs its key in that
    // last list too. Defaults and read ranges repeat what the effects use when a parameter is
    // read, such as Order 5 for GentlemanQueue and Radius 60 from 1 to 2880 for Honeybee, so
    // change both sides together.
    static const std::vector<PageInfo> table = {
        {"PageBasicCommon",
         MakeGuid("{61A52055-60DB-417F-B24F-F2CD9CAC365F}"),
         4197,
         kPageWidthDlu,
         220,
         {Interval(2), Order(0)},
         {}},
        {"PageBasicHeight",
         MakeGuid("{95878B1E-167B-4F33-8537-078479AB12BE}"),
         4216,
         kPageWidthDlu,
         220,
         {Interval(2), Order(0), SignedHeight(150)},
         {"Height"}},
        {"PageBreath",
         MakeGuid("{94E3E3CE-FE9D-48CC-AA76-BBBEE8AA84AA}"),
         4217,
         kPageWidthDlu,
         273,
         {Number("OutspreadAnage", 90,
                 Degree(Drop(4017, TRANSLATABLE("Velmora1", "&Outspread angle:"), 10, 160, 10, 160, 4018, 10, 160))),
          Number("Height", 200, Unclamped(Spin(4003, kHeight, 0, 0, 1, kMaxCoord, 4004))),
          Check("ChangeScale", 0, 4016, TRANSLATABLE("Velmora1", "&Change scale"))},
         {"OutspreadAnage", "Height"}},
        {"PageBubbleUp",
         MakeGuid("{5013CAAD-E591-4C37-AC51-BAF31C3945DE}"),
         4198,
         kPageWidthDlu,
         158,
         {Interval(2), Order(5), MoveSpeed(1)},
         {"MoveSpeed"}},
        {"PageClock",
         MakeGuid("{89499B56-6010-48CB-BEE9-BE8C7222FB01}"),
         4206,
         kPageWidthDlu,
         273,
         {Interval(2), Order(0), StartAngle(0),
          Number("Radius", 100, Unclamped(Spin(270, kRadius, 0, 0, 0, kMaxCoord, 271))), Times(), Rotation(),
          Check("Volution", 1, 4015, TRANSLATABLE("Velmora1", "Swirl"))},
         {"StartAngle", "Radius", "Times"}},
        {"PageCommonMoveSpeed",
         MakeGuid("{742D38AD-4677-4099-ACAB-43859B15F18C}"),
         4198,
         kPageWidthDlu,
         158,
         {Interval(4), {"Order", PageFieldKind::kOrderNarrow, 0, {}}, MoveSpeed(2)},
         {"MoveSpeed"}},
        {"PageCyprinoid",
         MakeGuid("{E3F1314A-C6F0-4590-B91E-C52A67ED462E}"),
         4211,
         kPageWidthDlu,
         220,
         {Interval(2), Order(0), FixedPoint()},
         {}},
        {"PageElongate",
         MakeGuid("{3A4309C4-5077-4139-A614-2DF175AA2482}"),
         4221,
         kPageWidthDlu,
         273,
         {Interval(2), Order(0),
          Number("Scale", 800,
                 Suffixed(
                     Labelled(Spin(263, TRANSLATABLE("Velmora1", "Scale:"), 100, kMaxCoord, 100, kMaxCoord, 264), 4020),
                     "%")),
          Rotation()},
         {"Scale"}},
        {"PageFixed",
         MakeGuid("{B65DC8F8-A193-4FFE-83D5-E009B4F64FBB}"),
         4213,
         kPageWidthDlu,
         220,
         {Interval(2), Order(0), FixedPoint()},
         {}},
        {"PageGentlemanQueue",
         MakeGuid("{56CF162B-454E-4420-82BE-E0AC6667D4AF}"),
         4197,
         kPageWidthDlu,
         220,
         {Interval(2), Order(5)},
         {}},
        {"PageHoneyBee",
         MakeGuid("{553FED02-8BA4-4003-ADAD-4853FDF8E56E}"),
         4207,
         kPageWidthDlu,
         220,
         {Interval(2), Order(0), Number("Radius", 60, Spin(270, kRadius, 1, kMaxCoord, 1, kMaxCoord, 271)), Rotation(),
          MoveDirection()},
         {"Radius"}},
        {"PageMixRound",
         MakeGuid("{D52B4A3E-EC9D-4465-9757-9F86C20F0D77}"),
         4220,
         kPageWidthDlu,
         273,
         {Interval(2),
          Order(0),
          Times(),
          Rotation(),
          {"LookAwry",
           PageFieldKind::kRadioPair,
           1,
           {},
           4019,
           TRANSLATABLE("Velmora1", "&Upright"),
           TRANSLATABLE("Velmora1", "&Inclined")}},
         {"Times"}},
        {"PagePyramidCaption",
         MakeGuid("{E28FEC36-6FA4-40A7-9204-553B2BB4A378}"),
         4224,
         kPageWidthDlu,
         220,
         {Interval(0), Order(0), Number("Height", 150, Spin(4003, kHeight, -kMaxCoord, kMaxCoord, 1, kMaxCoord, 4004))},
         {"Height"}},
        {"PageRabbit",
         MakeGuid("{C4C3C7D3-4011-4212-BF26-E424F3A488A2}"),
         4214,
         kPageWidthDlu,
         220,
         {Interval(2), Order(2), Number("Height", 70, Spin(4003, kHeight, 1, kMaxCoord, 1, kMaxCoord, 4004)),
          Number("Width", 30, Spin(272, kWidth, 1, kMaxCoord, 1, kMaxCoord, 273)), MoveDirection()},
         {"Height", "Width"}},
        {"PageRefraction",
         MakeGuid("{665AD63D-CEDA-4509-AFC2-9196689D7459}"),
         4208,
         kPageWidthDlu,
         208,
         {Interval(2), Order(0), Number("Height", 100, Spin(4003, kHeight, 1, kMaxCoord, 1, kMaxCoord, 4004)),
          Number("Width", 200, Spin(272, kWidth, 1, kMaxCoord, 1, kMaxCoord, 273)),
          Number("RefractionCounts", 3,
                 Drop(274, TRANSLATABLE("Velmora1", "&Refractions:"), 1, kMaxCoord, 1, kMaxCoord, 4005, 1, 100)),
          MoveDirection(), Check("Orient", 1, 4002, TRANSLATABLE("Velmora1", "Orient to path"))},
         {"Width", "Height", "RefractionCounts"}},
        {"PageSeaMew",
         MakeGuid("{B5E36327-6C2E-4E9F-858A-074BEA6B469E}"),
         4209,
         kPageWidthDlu,
         220,
         {Interval(1), Order(6), SignedHeight(60)},
         {"Height"}},
        {"PageSimpleMatrix",
         MakeGuid("{71E73DAA-C18A-457C-8456-E25E210642D9}"),
         4215,
         kPageWidthDlu,
         220,
         {Interval(2), Order(0), SignedHeight(150)},
         {"Height"}},
        {"PageSlideFastener",
         MakeGuid("{F68FF48B-26C7-466C-9496-2C00201FB1EC}"),
         4222,
         kPageWidthDlu,
         220,
         {Interval(2), Order(0), Number("Radius", 50, Spin(270, kRadius, 0, kMaxCoord, 0, kMaxCoord, 271))},
         {"Radius"}},
        {"PageSolidRotation",
         MakeGuid("{7E544053-1CFD-46C6-9E09-C4D04E4E8DF8}"),
         4219,
         kPageWidthDlu,
         273,
         {Interval(2), Order(0), StartAngle(90),
          Number("Radius", 120, Unclamped(Spin(270, kRadius, 0, 0, 1, kMaxCoord, 271))), Times(), Rotation()},
         {"StartAngle", "Radius", "Times"}},
        {"PageSpaceContort",
         MakeGuid("{E5E37E67-09A0-49D6-A521-4A8344CD9296}"),
         4223,
         kPageWidthDlu,
         220,
         {Interval(2),
          Number("Width", 400,
                 Suffixed(Spin(272, TRANSLATABLE("Velmora1", "Scale:"), 0, kMaxCoord, 0, kMaxCoord, 273), "%")),
          Number("Move", 10, Spin(274, TRANSLATABLE("Velmora1", "&Move distance:"), 0, kMaxCoord, 0, kMaxCoord, 275))},
         {"Width", "Move"}},
        {"PageTensility",
         MakeGuid("{52392A31-EBD6-472C-9B6E-1DBFBA0AF942}"),
         4218,
         kPageWidthDlu,
         220,
         {Number("Radius", 150, Spin(270, kRadius, 1, kMaxCoord, 1, kMaxCoord, 271))},
         {"Radius"}},
        {"PageWind",
         MakeGuid("{7999A5CF-7EE4-4884-BCA6-D8C47A17D2E1}"),
         4210,
         kPageWidthDlu,
         222,
         {Interval(2), Order(2), Number("MoveSpeed", 3, Spin(4012, kMoveSpeed, 1, kMaxCoord, 1, kMaxCoord, 4013, 1, 5)),
          Number("MaxXAngleSpeed", 8,
                 Drop(4010, TRANSLATABLE("Velmora1", "Max &X angle speed:"), 1, 360, 1, 360, 4009, 1, 360)),
          Number("MaxYAngleSpeed", 8,
                 Drop(4011, TRANSLATABLE("Velmora1", "Max &Y angle speed:"), 1, 360, 1, 360, 4008, 1, 360)),
          Number("MaxXScaleSpeed", 5,
                 Drop(275, TRANSLATABLE("Velmora1", "Max &scale speed:"), 1, 100, 1, 100, 4006, 1, 100)),
          MoveDirection()},
         {"MoveSpeed", "MaxXAngleSpeed", "MaxYAngleSpeed", "MaxXScaleSpeed"}},
    };
    return table;
}

const PageInfo* FindPage(REFCLSID clsid) {
    for (const auto& page : GetPageTable())
        if (page.clsid == clsid) return &page;
    // Null means that the id belongs to no page of the table, so callers have to test the result.
    return nullptr;
}

// For the row "PageClock" this gives "Velmora1.PageClock". The registration script uses it both as
// a key and as the class's ProgID value, so renaming a row changes the registered name.
std::string PageProgId(const PageInfo& info) { return "Velmora1." + std::string(info.name); }

SIZE DialogUnitsToPixels(std::int32_t widthDlu, std::int32_t heightDlu) {
    SIZE size;
    // Multiplying before dividing keeps the precision of the integers; what remains is cut off. A
    // height of 220 gives 220 * 12 / 8 = 330 pixels, and 273 gives 409 rather than 409.5.
    size.cx = widthDlu * kBaseUnitX / 4;
    size.cy = heightDlu * kBaseUnitY / 8;
    return size;
}

// Stored values may lie outside the list, so the list kinds are limited before they become
// positions. Numbers pass through here unchanged, because their range is known only to the
// overload that takes a field.
std::int32_t FieldControlFromValue(PageFieldKind kind, std::int32_t value) {
    switch (kind) {
    case PageFieldKind::kInterval:
        return std::clamp(value, 0, 4);
    case PageFieldKind::kOrder:
    case PageFieldKind::kOrderNarrow:
        // The narrow kind stops at 2, so a stored 5 or 6 becomes 2 and shows as "Random".
        value = std::clamp(value, 0, kind == PageFieldKind::kOrder ? 6 : 2);
        // List positions differ from the order codes: 2 (random) is entry 4, 5 is entry 2 and 6 is
        // entry 3, while 0 and 1 are the same in both. FieldValueFromControl has to stay the exact
        // reverse, so that 0, 1, 2, 5 and 6 survive a round trip.
        return value == 2 ? 4 : value == 5 ? 2 : value == 6 ? 3 : value;
    case PageFieldKind::kRotation:
        return std::clamp(value, 0, 1);
    case PageFieldKind::kMoveDirection:
        return std::clamp(value, 0, 4) == 0 ? 0 : 1;
    case PageFieldKind::kFixedPoint:
        // Anything up to 3 shows as the first entry and anything above as the second.
        return std::clamp(value, 3, 4) == 3 ? 0 : 1;
    case PageFieldKind::kRadioPair:
        // Any value but 0 selects the second button, and saving then writes 1.
        return value == 0 ? 0 : 1;
    case PageFieldKind::kNumber:
    case PageFieldKind::kCheck:
        return value;
    }
    // Reached only by a kind that the switch does not list; its value is passed on as it is.
    return value;
}

// Nothing is limited in this direction: a list position is expected to be one that FieldListItems
// offers, and a number is returned as it was entered.
std::int32_t FieldValueFromControl(PageFieldKind kind, std::int32_t control) {
    switch (kind) {
    case PageFieldKind::kInterval:
    case PageFieldKind::kRotation:
    case PageFieldKind::kNumber:
        return control;
    case PageFieldKind::kOrder:
    case PageFieldKind::kOrderNarrow:
        // Reverses the order mapping: entry 2 writes 5, entry 3 writes 6 and entry 4 writes 2.
        return control == 2 ? 5 : control == 3 ? 6 : control == 4 ? 2 : control;
    case PageFieldKind::kMoveDirection:
        // Position 0 writes 0, any other writes 4; the codes 1 to 3 are never produced here.
        return control == 0 ? 0 : 4;
    case PageFieldKind::kFixedPoint:
        return control == 0 ? 3 : 4;
    case PageFieldKind::kCheck:
        // Only the checked state counts as set; the indeterminate state of a Windows check box, 2,
        // is stored as 0.
        return control == 1 ? 1 : 0;
    case PageFieldKind::kRadioPair:
        return control == 0 ? 0 : 1;
    }
    return control;
}

std::int32_t FieldControlFromValue(const PageField& field, std::int32_t value) {
    // The read range is used, not the field range: a stored Honeybee radius of 5000 shows as 2880
    // and a stored 0 as 1. Unclamped numbers fall through to the other overload and come back
    // unchanged.
    if (field.kind == PageFieldKind::kNumber && field.number.clampOnRead)
        return std::clamp(value, field.number.readMin, field.number.readMax);
    return FieldControlFromValue(field.kind, value);
}

std::int32_t FieldValueFromControl(const PageField& field, std::int32_t control) {
    // The number's specification is not consulted, so the limits apply when a value is loaded and
    // not when it is saved.
    return FieldValueFromControl(field.kind, control);
}

// The sequence of the texts is a contract with the two conversions above, since the index of an
// entry is the control value they work with. Moving or inserting an entry means changing both of
// them.
std::vector<std::string_view> FieldListItems(PageFieldKind kind) {
    switch (kind) {
    case PageFieldKind::kOrder:
    case PageFieldKind::kOrderNarrow:
        // Both order kinds get the same five entries, in the sequence of codes 0, 1, 5, 6 and 2.
        return {TRANSLATABLE("Velmora1", "Left to right"), TRANSLATABLE("Velmora1", "Right to left"),
                TRANSLATABLE("Velmora1", "Sides to middle"), TRANSLATABLE("Velmora1", "Middle to sides"),
                TRANSLATABLE("Velmora1", "Random")};
    case PageFieldKind::kRotation:
        // Here the position is the stored value itself: 0 is clockwise and 1 counter-clockwise.
        return {TRANSLATABLE("Velmora1", "Clockwise"), TRANSLATABLE("Velmora1", "Counter-clockwise")};
    case PageFieldKind::kMoveDirection:
        return {TRANSLATABLE("Velmora1", "To the left"), TRANSLATABLE("Velmora1", "To the right")};
    case PageFieldKind::kFixedPoint:
        return {TRANSLATABLE("Velmora1", "Left"), TRANSLATABLE("Velmora1", "Fit")};
    default:
        // Kinds without a list, such as numbers and check boxes, give an empty vector rather than
        // an error.
        return {};
    }
}

// Builds the text for one page: a ProgID key that points to the class id, and a class key that
// points back and names the module. The opening and closing braces are spread over several
// appends, so an added key must keep them balanced.
std::string PageRegistrationScript(const PageInfo& info) {
    const std::string clsid = GuidToString(info.clsid);
    const std::string progId = PageProgId(info);
    std::string script;
    script += "HKCR\n{\n";
    script += "\tForceRemove " + progId + " = s '" + std::string(kPageCaption) + "'\n\t{\n";
    script += "\t\tCLSID = s '" + clsid + "'\n\t}\n";
    // CLSID is shared by all COM classes of the machine, so NoRemove keeps it when the page is
    // unregistered; ForceRemove stands only on the page's own keys.
    script += "\tNoRemove CLSID\n\t{\n";
    script += "\t\tForceRemove " + clsid + " = s '" + std::string(kPageCaption) + "'\n\t\t{\n";
    script += "\t\t\tProgID = s '" + progId + "'\n";
    // The placeholder is filled in when the script is run, from the replacements in
    // RegisterPageClasses, so this text does not depend on where the library is installed.
    script += "\t\t\tInprocServer32 = s '%MODULE%'\n";
    script += "\t\t}\n\t}\n}\n";
    return script;
}

// The same scripts serve both directions, and the flag decides which one is carried out.
HRESULT RegisterPageClasses(const std::string& modulePath, bool registering) {
    return ComGuard([&]() -> HRESULT {
        const RegistryReplacements replacements = {{"MODULE", modulePath}};
        for (const auto& page : GetPageTable()) {
            HRESULT hr = RunRegistryScript(PageRegistrationScript(page), replacements, registering);
            // Stops at the first failure without undoing the pages already handled, so a failed
            // call can leave part of the table registered.
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    });
}
