#pragma once
// The instance name rules of the instance page: what a typed name becomes
// and which names are accepted.

#include <string>
#include <string_view>

// The text without white space at either end.
std::string TrimInstanceName(std::string_view text);
// Letters and '_', and digits after the first character; the empty name is
// valid.
bool IsValidInstanceName(std::string_view name);
