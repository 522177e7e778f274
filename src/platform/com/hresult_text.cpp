/*
 * Turns result codes into English text: a fixed switch covers nine common failures, and
 * DescribeHresult falls back to the hexadecimal value for the rest.
 */
#include "platform/com/hresult_text.h"

#include <cstdio>

std::optional<std::string> FindHresultText(std::int32_t hr) {
    // Compared as unsigned because labels such as 0x80004005 do not fit in a signed 32-bit value.
    switch (static_cast<std::uint32_t>(hr)) {
    case 0x80004005u: return "Unspecified error";
    case 0x8007000Eu: return "Not enough memory resources are available to complete this operation.";
    case 0x80070057u: return "The parameter is incorrect.";
    case 0x80004003u: return "Invalid pointer";
    case 0x80004001u: return "Not implemented";
    case 0x80004002u: return "No such interface supported";
    case 0x8000FFFFu: return "Catastrophic failure";
    case 0x80004004u: return "Operation aborted";
    case 0x80070005u: return "Access is denied.";
    default: return std::nullopt;
    }
}

std::string DescribeHresult(std::int32_t hr) {
    if (auto text = FindHresultText(hr)) return *text;
    // The fallback text needs 27 bytes with its terminator.
    char text[64];
    std::snprintf(text, sizeof text, "Unknown error (0x%08x)", static_cast<unsigned>(hr));
    return text;
}
