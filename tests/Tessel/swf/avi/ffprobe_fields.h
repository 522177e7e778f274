#pragma once
// ffprobe's view of one stream of a movie file, as name=value fields.
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "support/external_tools.h"

namespace avi_test {

// The stream ("v:0", "a:0") with its frames counted; empty when the file
// has no such stream.
inline std::map<std::string, std::string> ProbeStream(const std::filesystem::path& file, const std::string& stream) {
    const auto run = test_support::RunCommand(
        "ffprobe -v error -count_frames -select_streams " + stream +
        " -show_entries stream=codec_name,codec_tag,width,height,r_frame_rate,nb_read_frames,sample_rate,channels,duration"
        " -of default=nw=1 " +
        test_support::ShellQuote(file) + " 2>&1");
    std::map<std::string, std::string> fields;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return fields;
}

}  // namespace avi_test
