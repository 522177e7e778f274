// Style declarations and class style sheets: the text is a sheet, and its
// first line a declaration text and a class name looked up in the sheet.
#include <cstdint>
#include <string>

#include "Tessel/import/svg/named_colors.h"
#include "Tessel/import/svg/svg_exception.h"
#include "Tessel/import/svg/svg_style.h"
#include "fuzz_svg_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUpSvgFuzzing();
    static const bool colours = [] {
        LoadNamedColors();
        return true;
    }();
    (void)colours;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string firstLine = text.substr(0, text.find('\n'));
    CSvgStyleSheet root(nullptr);
    CSvgStyleSheet sheet(&root);
    root.Parse(CParseString(text));
    CSvgStyle parent(nullptr);
    CSvgStyle style(&parent);
    try {
        style.SetProperties(CParseString(text));
    } catch (const CXMFException&) {
    }
    try {
        CParseString name(firstLine);
        name.Trim();
        name.MakeLower();
        style.SetProperties(sheet.FindClass(name));
    } catch (const CXMFException&) {
    }
    for (int p = 0; p < kSvgPropertyCount; ++p)
        style.Find(static_cast<SvgProperty>(p));
    return 0;
}
