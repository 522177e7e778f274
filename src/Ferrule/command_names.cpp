/*
 * Gives the display text of an editing command by its number, out of a constant table searched by
 * halving. The search relies on the table's ascending order, which is checked when the code is
 * compiled. The numbers have gaps, and one without an entry gives a null pointer, so a caller has
 * to test the result before using it as a string.
 */
#include "Ferrule/command_names.h"

#include <algorithm>
#include <iterator>

namespace {

struct CommandName {
    int32_t id;
    const char* text;
};

// Ascending by identifier. Where one type number serves several actions the
// name covers them all, or names the first of them.
constexpr CommandName kCommandNames[] = {
    {1, "Edit"},
    {101, "Draw Shape"},
    {103, "Transform"},
    {104, "Change Color Transform"},
    {105, "Change Line Style"},
    {106, "Change Fill"},
    {108, "Move Transform Center"},
    {110, "Move Points"},
    {111, "Move Control Point"},
    {112, "Apply Effect Settings"},
    {113, "Change Button Text"},
    {114, "Change Movie Properties"},
    {115, "Change Text"},
    {116, "Replace Effect"},
    {117, "Create Instance"},
    {118, "Change Scene Background"},
    {119, "Change Template Sound"},
    {120, "Set Transparency"},
    {121, "Lock"},
    {122, "Rename Instance"},
    {123, "Change Album Properties"},
    {124, "Change Background Scenes"},
    {125, "Move"},
    {126, "Add Instance"},
    {127, "Change Component Parameters"},
    {128, "Add Symbol"},
    {129, "Delete"},
    {130, "Insert Component"},
    {131, "Unlock"},
    {134, "Insert Point"},
    {135, "Reshape Point"},
    {136, "Bend Edge"},
    {138, "Transform Fill"},
    {139, "Bring Forward"},
    {140, "Send Backward"},
    {141, "Bring to Front"},
    {142, "Send to Back"},
    {143, "Group"},
    {144, "Break Apart"},
    {151, "Show"},
    {152, "Hide"},
    {153, "Change Scene Link"},
    {154, "Copy Effects"},
    {166, "Insert Text"},
    {167, "Insert Image"},
    {170, "Change Scene Sounds"},
    {184, "Change Actions"},
    {185, "Import Vector File"},
    {186, "Add Guide"},
    {187, "Remove Guide"},
    {188, "Move Guide"},
    {189, "Insert Sound"},
    {193, "Insert Scene"},
    {194, "Delete Scene"},
    {195, "Change Current Scene"},
    {196, "Move Scene"},
    {197, "Set Actions"},
    {198, "Configure Effect"},
    {200, "Change Frame Count"},
    {201, "Rename Scene"},
    {203, "Change Effect Parameters"},
    {204, "Add Effect"},
    {205, "Remove Effects"},
    {206, "Transform Motion Path"},
    {207, "Move Motion Path"},
    {208, "Change Mask"},
    {209, "Remove Symbol"},
    {210, "Replace Shape"},
    {211, "Replace Template Sound"},
    {212, "Insert File"},
    {504, "Change Movie Clip Template"},
    {505, "Change Effect Timing"},
    {506, "Change Sound Timing"},
    {507, "Reorder Effects"},
    {508, "Rename Symbol"},
};

// A new entry has to go in at its number's place, or the build stops here. Equal neighbours pass
// this comparison, and the search would then return the first of them, so the numbers must also be
// kept unique.
static_assert(std::is_sorted(std::begin(kCommandNames), std::end(kCommandNames),
                             [](const CommandName& a, const CommandName& b) { return a.id < b.id; }),
              "command names must stay in ascending identifier order");

} // namespace

const char* FerruleLoadString(int32_t id)
{
    auto entry = std::lower_bound(std::begin(kCommandNames), std::end(kCommandNames), id,
                                  [](const CommandName& name, int32_t key) { return name.id < key; });
    // lower_bound gives the first entry not below id, which need not be id itself: 102 lands on
    // 103 and 509 runs past the end, and both give null.
    if (entry == std::end(kCommandNames) || entry->id != id)
        return nullptr;
    // The text is a string literal: it stays valid as long as the module is loaded and is not the
    // caller's to free.
    return entry->text;
}
