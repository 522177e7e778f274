#pragma once
// Finds the action blocks of a movie for the corpus tests: frame actions,
// init-clip actions, button conditions and clip events, in sprites too.

#include <cstdint>
#include <filesystem>
#include <map>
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

// A field that holds the size of a stretch of the movie: a tag header (its
// short or long form), a clip-event record's u32 size, a button condition
// record's u16 offset to the next record, or the header's file length.
struct LengthField {
    enum Form { TagHeader, U32, U16 };
    Form form = U32;
    std::size_t at = 0;  // where the field starts
    std::size_t start = 0, end = 0;  // the stretch it measures
};

struct MovieBlocks {
    int version = 0;
    char signature = 'F';  // the file's compression: 'F' none, 'C' zlib
    double frameRate = 0;  // frames per second
    int frameCount = 0;
    std::vector<std::uint8_t> bytes;  // the whole movie, uncompressed, header included
    std::vector<ActionBlock> blocks;
    std::vector<LengthField> lengths;  // every size field the blocks lie inside
    std::string error;                 // why the movie could not be read
};

// Reads the movie (uncompressed or zlib-compressed); the blocks point into bytes.
MovieBlocks FindActionBlocks(const std::vector<std::uint8_t>& file);

// The uncompressed movie with the code of some blocks replaced (by block
// offset), every size field around them brought up to date; a tag header
// that outgrows its short form takes the long form.
std::vector<std::uint8_t> SpliceActionBlocks(const MovieBlocks& movie,
                                             const std::map<std::size_t, std::vector<std::uint8_t>>& code);

// The movie's file as the original's is written: compressed with zlib when
// the original is, the uncompressed movie as it stands otherwise.
std::vector<std::uint8_t> CompressedAsOriginal(const MovieBlocks& movie, const std::vector<std::uint8_t>& uncompressed);

// The whole file; empty when it cannot be read.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path);

}  // namespace avm1_test
