#pragma once
// Small Illustrator files for the reader and converter tests.

#include <string>

#include "Tessel/import/ai/ai_document.h"

namespace ai_test {

// The header every test file starts with, up to the script.
std::string Script(const std::string& body, const std::string& setup = "",
                   const std::string& header = "%%BoundingBox: 0 0 100 50\n");
// Loads the text: -1 when it loaded, else the failure code.
int Load(CAiDocument& document, const std::string& text);
// The objects as their operator texts joined by "|"; containers as their
// type code with their children in braces.
std::string Describe(const CAiObjectList& list);

}  // namespace ai_test
