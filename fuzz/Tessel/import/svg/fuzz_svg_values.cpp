// The value and transform parsers of the SVG reader: the first byte picks
// the parser, the rest is the text.
#include <cstdint>
#include <string>
#include <vector>

#include "Tessel/import/svg/named_colors.h"
#include "Tessel/import/svg/svg_exception.h"
#include "Tessel/import/svg/svg_transform.h"
#include "Tessel/import/svg/svg_values.h"
#include "fuzz_svg_setup.h"

// Runs one SVG value parser per input and discards its result: a CXMFException counts as an
// ordinary rejection, while other exceptions escape. The colour table is loaded once, after the
// folder setup, and shared by later runs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Byte 0 is read below, and size - 1 would wrap around for an empty input.
    if (size == 0)
        return 0;
    SetUpSvgFuzzing();
    static const bool colours = [] {
        LoadNamedColors();
        return true;
    }();
    (void)colours;
    const CParseString text(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    try {
        // Remainder 8 falls to the default string helpers: byte 17 gives 17 % 9 = 8.
        switch (data[0] % 9) {
        case 0:
            CSvgNumber(text).GetValue();
            break;
        case 1:
            CSvgInteger(text).GetValue();
            break;
        case 2:
            CSvgLength(text).ToUserUnits(400.0);
            break;
        case 3:
            CSvgAngle(text).GetValue();
            break;
        case 4:
            // Braces are needed: with parentheses this would declare a new variable named text and
            // not parse the input.
            CSvgUrlReference{text};
            break;
        case 5:
            CSvgColor(text).GetValue();
            break;
        case 6: {
            std::vector<CDoubleMatrix> list;
            ReadSvgTransformList(text, list);
            break;
        }
        case 7:
            ConvertNumberBase(text, 16, 10);
            break;
        default: {
            CParseString copy(text);
            copy.Replace("a", "bb");
            CParseString field;
            copy.GetField(field, 2, ';');
            GetListItems(text);
            break;
        }
        }
    } catch (const CXMFException&) {
    }
    return 0;
}
