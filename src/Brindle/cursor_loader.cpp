/*
 * Resolves the cursor library's entry point once, at construction, and keeps it as a function
 * pointer. A null pointer is the one sign of a failed start, and loads then return false at once.
 */
#include "Brindle/cursor_loader.h"

#include <dlfcn.h>

#include "Brindle/brindle.h"
#include "platform/files.h"

CCursorLoader::CCursorLoader(std::string path) {
    if (path.empty()) path = GetAppDirectory() + "/" + kBrindleLibraryFile;
    // Only a full path is opened: the loader's search path is never asked.
    if (path.empty() || path.front() != '/') return;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return;
    void* symbol = dlsym(module, kBrindleGetCursorSymbol);
    if (!symbol) {
        dlclose(module);
        return;
    }
    m_getCursor = reinterpret_cast<BrindleGetCursorFunction>(symbol);
}

bool CCursorLoader::Load(int id, CCursorImage& out) const {
    if (!m_getCursor) return false;
    BrindleCursor cursor{};
    if (m_getCursor(id, &cursor) != 1) return false;
    // The hot spot must lie below the size: at width 32, hotX may be 0 to 31. out is written only
    // after this test, so a refused entry leaves it unchanged.
    if (cursor.width <= 0 || cursor.height <= 0 || cursor.width > kMaxSide || cursor.height > kMaxSide ||
        cursor.hotX < 0 || cursor.hotY < 0 || cursor.hotX >= cursor.width || cursor.hotY >= cursor.height ||
        cursor.pixels == nullptr)
        return false;
    out.width = cursor.width;
    out.height = cursor.height;
    out.hotX = cursor.hotX;
    out.hotY = cursor.hotY;
    out.pixels.assign(cursor.pixels, cursor.pixels + static_cast<std::size_t>(cursor.width) * cursor.height);
    return true;
}
