#pragma once
// The process-wide table of named colours of the SVG reader, filled from
// the user-editable colour table file "Color.ini" (sections in brackets,
// key=value lines): section "Colors" lists the names as Color0, Color1, ...
// without gaps, and one section per name holds Red, Green and Blue.
//
// The file is read from the program folder when it is there, else from the
// user's configuration folder; when neither exists the built-in table of
// the 147 SVG colour keywords is written to the configuration folder and
// used. Once a file exists it alone decides the known colours.

#include <map>
#include <string>
#include <string_view>

#include "Tessel/import/svg/svg_values.h"

// The name of the colour table file.
inline constexpr const char* kColorTableFileName = "Color.ini";

using NamedColorTable = std::map<std::string, SvgColorRef, std::less<>>;

// Empties the table and fills it again from the file (see above). Never fails.
void LoadNamedColors();
// The colour of the name, trimmed of spaces and compared exactly; an
// unknown name gives 0 (black).
SvgColorRef LookupNamedColor(const CParseString& name);

// The colours a colour table file's text defines, in the file's rules: a
// name listed twice keeps its first colour, a missing component is 0 and
// every component is cut to its low 8 bits.
NamedColorTable ParseColorTable(std::string_view text);
// The text of the colour table file for the built-in table.
std::string FormatBuiltInColorTable();
// The built-in table.
const NamedColorTable& BuiltInNamedColors();
