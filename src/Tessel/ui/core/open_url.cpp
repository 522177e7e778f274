/*
 * Builds a getURL script line by trimming and escaping two texts and putting them between double
 * quotes.
 */
#include "Tessel/ui/core/open_url.h"

#include <cstdio>

std::string EscapeActionScriptString(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '"': escaped += "\\\""; break;
        case '\'': escaped += "\\'"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        case '\t': escaped += "\\t"; break;
        default:
            // The cast keeps UTF-8 bytes from 0x80 up out of this branch, so they are copied as
            // they are; byte 1 becomes \x01.
            if (static_cast<unsigned char>(c) < 0x20) {
                char code[8];
                std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(c));
                escaped += code;
            } else {
                escaped += c;
            }
        }
    }
    return escaped;
}

std::string TrimWhiteSpace(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::string MakeGetUrlLine(std::string_view url, std::string_view target) {
    // Trimming comes first, because a line break at the end would otherwise be escaped to \n and
    // stay in the address.
    return "_root.getURL(\"" + EscapeActionScriptString(TrimWhiteSpace(url)) + "\", \"" +
           EscapeActionScriptString(TrimWhiteSpace(target)) + "\");";
}
