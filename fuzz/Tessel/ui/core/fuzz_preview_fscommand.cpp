// The preview window's FSCommand table on any command and arguments: the
// bytes up to the first NUL are the command, the rest its arguments.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Tessel/ui/core/preview_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::size_t split = bytes.find('\0');
    std::string command = bytes.substr(0, split);
    std::string arguments = split == std::string::npos ? std::string() : bytes.substr(split + 1);
    CPreviewCommand result = ReadFsCommand(command, arguments);
    bool flag = FsCommandFlag(arguments);
    switch (result.action) {
    case PreviewAction::FullScreenOn:
    case PreviewAction::FullScreenOff:
    case PreviewAction::AllowScale:
    case PreviewAction::ShowMenu:
        if (result.flag != flag) __builtin_trap();
        break;
    case PreviewAction::Trace:
        if (result.line != arguments + "\r\n") __builtin_trap();
        break;
    case PreviewAction::Other:
        if (result.line.size() != command.size() + arguments.size() + 15) __builtin_trap();
        break;
    }
    return 0;
}
