#pragma once
// Reading component definitions ("cpn.xml") from bytes; the element's
// LoadDefinition reads the file and hands its bytes here.

#include <string>
#include <string_view>

class CComponentElement;

// Reads the definition text into the element; false with the reason in
// error (with the byte offset for text that does not parse). The element
// keeps what was read before a failure.
bool ReadComponentDefinition(CComponentElement& component, std::string_view bytes, std::string* error);
