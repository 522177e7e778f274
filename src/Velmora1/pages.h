#pragma once
// The pack's settings pages as data: every page is a list of fields, each
// field one named integer parameter shown by one kind of control. The
// windows are built from this table by the pages library; this part holds
// the value mappings, sizes and registration, and stays without windows.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Quorvel/Quorvel.h"
#include "platform/com/guid.h"
#include "platform/translatable.h"

// The caption of every page (string 4000). The pages' texts are English
// originals of the context "Velmora1", translated by the pages library.
inline constexpr std::string_view kPageCaption = TRANSLATABLE("Velmora1", "Settings");

// Kinds of field. A field's control state is what its control shows: the
// slider position, the list position, the number or the check state.
enum class PageFieldKind {
    kInterval,       // trackbar 257, 0 .. 4
    kOrder,          // list 258; positions and values differ
    kOrderNarrow,    // list 258 with the value clamped to 0 .. 2 first
    kRotation,       // list 260, 0 .. 1
    kMoveDirection,  // list 259: 0 "to the left", anything else 4
    kFixedPoint,     // list 4014: 3 or 4
    kNumber,         // a number edit with an optional spin or drop-down slider
    kCheck,          // a check box: 1 checked, else 0
    kRadioPair,      // two radio buttons: 0 the first, 1 the second
};

enum class NumberHelper { kNone, kSpin, kDrop };

// A number field: its edit, label and range, and the helper beside it.
struct NumberSpec {
    int editId = 0;
    int labelId = 0;            // 0: the label has no id of its own
    std::string_view label;
    std::string_view suffix;    // text after the edit ("%"), may be empty
    bool digits = true;         // only digits may be typed
    bool clampOnRead = true;
    int readMin = 0, readMax = 0;    // the clamp applied when reading
    int fieldMin = 0, fieldMax = 0;  // the edit's range
    NumberHelper helper = NumberHelper::kNone;
    int helperId = 0;
    int helperMin = 0, helperMax = 0;
    int accel1 = 0, accel3 = 0;      // spin steps after 1 and 3 seconds held
    bool degree = false;             // a degree sign after the edit
};

struct PageField {
    std::string_view key;
    PageFieldKind kind;
    std::int32_t defaultValue;
    NumberSpec number;  // for kNumber only
    int controlId = 0;  // check box, or the first radio button
    std::string_view label = {};
    std::string_view label2 = {};  // the second radio button
};

struct PageInfo {
    std::string_view name;  // class name without its leading "C"
    CLSID clsid;
    std::int32_t templateId;
    // The template's size in dialog units.
    std::int32_t widthDlu;
    std::int32_t heightDlu;
    std::vector<PageField> fields;
    // The number fields checked when the page is left, in this order.
    std::vector<std::string_view> checked;
};

// The 22 pages of the pack.
const std::vector<PageInfo>& GetPageTable();
const PageInfo* FindPage(REFCLSID clsid);
// "Velmora1.Page<Name>".
std::string PageProgId(const PageInfo& info);
// The page size in pixels of a template in dialog units drawn with the
// pages' font ("SimSun" at 9 points: 6 by 12 pixel dialog base units).
SIZE DialogUnitsToPixels(std::int32_t widthDlu, std::int32_t heightDlu);

// The control state a field shows for a value read from the parameters
// (clamped as the field says), and the value a control state writes.
std::int32_t FieldControlFromValue(const PageField& field, std::int32_t value);
std::int32_t FieldValueFromControl(const PageField& field, std::int32_t control);
// The list kinds alone (the number and check kinds pass values through).
std::int32_t FieldControlFromValue(PageFieldKind kind, std::int32_t value);
std::int32_t FieldValueFromControl(PageFieldKind kind, std::int32_t control);
// The strings of a list field, in list order; empty for other kinds.
std::vector<std::string_view> FieldListItems(PageFieldKind kind);

// The registration script of a page: the class key with the caption and
// the module as its in-process server.
std::string PageRegistrationScript(const PageInfo& info);
// Registers or unregisters every page of the table; the first failure.
HRESULT RegisterPageClasses(const std::string& modulePath, bool registering);
