#pragma once
// Finds the action blocks of a movie for the corpus tests: frame actions,
// init-clip actions, button conditions and clip events, in sprites too.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace avm1_test {

struct ActionBlock {
    int kind = 1;                // 1 frame, 2 button condition, 3 clip event, 4 init clip
    std::uint32_t flags = 0;     // the condition word or the clip-event flags
    std::uint8_t eventByte = 0;  // the key code of a keyPress clip event
    std::size_t offset = 0;      // where the code starts in the movie's uncompressed bytes
    std::size_t length = 0;
};

struct MovieBlocks {
    int version = 0;
    std::vector<std::uint8_t> bytes;  // the whole movie, uncompressed, header included
    std::vector<ActionBlock> blocks;
    std::string error;                // why the movie could not be read
};

// Reads the movie (uncompressed or zlib-compressed); the blocks point into bytes.
MovieBlocks FindActionBlocks(const std::vector<std::uint8_t>& file);

// The whole file; empty when it cannot be read.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path);

}  // namespace avm1_test
