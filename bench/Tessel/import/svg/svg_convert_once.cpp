// Converts one SVG file into a movie and ends: the conversion as a user's
// import makes it, in a fresh process, for svg_import_bench to time and
// measure as a child. Usage: svg_convert_once <source.svg> <target.swf>.
// The exit status is 0 when the conversion succeeded; the notes, one a
// line, go to the standard output.

#include <cstdio>

#include "Tessel/import/svg/svg_converter.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: svg_convert_once <source.svg> <target.swf>\n", stderr);
        return 2;
    }
    std::vector<std::string> notes;
    const int result = ConvertSvgToSwf(argv[1], argv[2], 70, "800px", "600px", nullptr, &notes);
    for (const std::string& note : notes) std::printf("%s\n", note.c_str());
    return result == 0 ? 0 : 1;
}
