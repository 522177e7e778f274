// GIF reading of arbitrary bytes, and the drawing of every frame it keeps.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "Tessel/model/insert/gif_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CGifAnimation gif;
    if (!gif.Read(std::span<const std::uint8_t>(data, size))) return 0;
    const std::size_t expected = static_cast<std::size_t>(gif.GetWidth()) * static_cast<std::size_t>(gif.GetHeight()) * 4;
    // Drawing copies the whole screen per frame: large screens only slow the search.
    if (expected > (std::size_t(4) << 20)) return 0;
    std::vector<std::uint8_t> rgba;
    int frames = 0;
    while (gif.RenderNext(rgba)) {
        if (rgba.size() != expected) __builtin_trap();
        ++frames;
    }
    if (frames != gif.GetFrameCount()) __builtin_trap();
    return 0;
}
