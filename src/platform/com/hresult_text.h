#pragma once
// The texts of the result codes the program and its plug-ins show.

#include <cstdint>
#include <optional>
#include <string>

// The system text of a known failure code; nothing for a code the table
// does not know.
std::optional<std::string> FindHresultText(std::int32_t hr);
// The text for a failing HRESULT: a known system text or "Unknown error
// (0x%08x)".
std::string DescribeHresult(std::int32_t hr);
