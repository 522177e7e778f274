// The album template's Template.xml: any bytes give the book script or
// nothing, and the script's placeholders are filled whatever it holds.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Tessel/export/album_template.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto script = ReadAlbumScript(bytes)) (void)FillAlbumScript(*script, AlbumScriptValues{3, 330, 147, 200});
    return 0;
}
