// Converts one SVG file into a movie and ends: the conversion as a user's
// import makes it, in a fresh process, for svg_import_bench to time and
// measure as a child.
//
//   svg_convert_once <source.svg> <target.swf>
//     converts; the exit status is 0 when the conversion succeeded, and the
//     notes, one a line, go to the standard output.
//   svg_convert_once --run <report> <program> [arguments...]
//     runs the program as a child and writes its processor seconds (user
//     and system) and peak resident memory in KiB to the report, exiting
//     with 0 when it ended with 0. A child's peak counts the memory of the
//     process it was forked from, so a large benchmark process measures
//     its children through this small one.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "Tessel/import/svg/svg_converter.h"

namespace {

int RunMeasured(const char* report, char** argv)
{
    const pid_t child = fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        return 1;
    std::FILE* out = std::fopen(report, "w");
    if (!out)
        return 1;
    const double seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    const bool written = std::fprintf(out, "%.6f %ld\n", seconds, usage.ru_maxrss) > 0;
    const bool closed = std::fclose(out) == 0;
    return written && closed && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--run") == 0)
        return RunMeasured(argv[2], argv + 3);
    if (argc != 3) {
        std::fputs("usage: svg_convert_once <source.svg> <target.swf>\n"
                   "       svg_convert_once --run <report> <program> [arguments...]\n",
                   stderr);
        return 2;
    }
    std::vector<std::string> notes;
    const int result = ConvertSvgToSwf(argv[1], argv[2], 70, "800px", "600px", nullptr, &notes);
    for (const std::string& note : notes) std::printf("%s\n", note.c_str());
    return result == 0 ? 0 : 1;
}
