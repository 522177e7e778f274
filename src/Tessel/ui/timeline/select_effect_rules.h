#pragma once
// The Select Effect dialog's rules without a window: where an effect goes in
// the tree, the sample text, and the parameter set kept in the profile
// between runs ("Effect Preview", outside bytes: a damaged value gives a
// fresh set).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Tessel/model/document/effect_list.h"
#include "platform/com/com_ptr.h"

struct ITSL_Parameters;

inline constexpr const char* kSelectEffectSection = "Dialogs\\Select Effect";
inline constexpr const char* kDefaultPreviewText = "Vandrel Tavisto";

// The preview's own names (class 1).
const std::vector<std::string>& GetPreviewParameterNames();

// The tree group of an effect: 0 Entrance, 1 Emphasis, 2 Exit, 3 the root
// (other kinds); -1 when it is not listed (motion paths, no name).
int SelectEffectTreeGroup(const CEffectList::Entry& entry);

// "Effect.Preview.Text" trimmed of blanks, or the default text when absent,
// empty or blank.
std::u16string GetPreviewSampleText(ITSL_Parameters* parameters);

// The largest value kept in the profile.
inline constexpr std::size_t kMaxParameterBlob = std::size_t(1) << 24;
// The set saved through its persistence; empty when it cannot be saved.
std::vector<std::uint8_t> SaveParameterBlob(ITSL_Parameters* parameters);
// A set loaded from the bytes; a fresh empty set when they are damaged,
// null only when no set can be made at all.
ComPtr<ITSL_Parameters> LoadParameterBlob(std::span<const std::uint8_t> bytes);
