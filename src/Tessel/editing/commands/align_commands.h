#pragma once
// Modify > Align, Make Same Size and Space Evenly: each operation moves or
// scales the selected objects relative to each other and submits the new
// matrices as one transform command, so that one use is one undo step and
// repeating it on an unchanged selection merges into that step.

#include <cstdint>

class CStageObjectListBase;

enum class AlignType : int {
    kLeft = 1,
    kTop = 2,
    kRight = 3,
    kBottom = 4,
    kCenter = 5,  // horizontal centres
    kMiddle = 6,  // vertical centres
    kSameWidth = 7,
    kSameHeight = 8,
    kSameSize = 9,
    kSpaceHorizontally = 10,
    kSpaceVertically = 11,
};

// Command ids of the eleven operations.
namespace AlignCommandId {
constexpr int kAlignLeft = 32973;
constexpr int kAlignTop = 32974;
constexpr int kAlignRight = 32975;
constexpr int kAlignBottom = 32976;
constexpr int kAlignCenter = 32977;
constexpr int kAlignMiddle = 32978;
constexpr int kSameHeight = 32980;
constexpr int kSameSize = 32981;
constexpr int kSameWidth = 32982;
constexpr int kSpaceHorizontally = 32983;
constexpr int kSpaceVertically = 32984;
}  // namespace AlignCommandId

// Runs the operation over the selection through the stage editor's command
// manager; nothing with fewer than two objects or a type outside 1..11.
// The six Align and three Make Same Size operations leave the reference
// object (the primary item, else the first) as it is.
void AlignObjects(const CStageObjectListBase& selection, int type);
// The operation of a command id; 0 for another id.
int GetAlignType(int commandId);
// The shared update rule: at least two objects selected, none locked.
bool CanAlignSelection();
