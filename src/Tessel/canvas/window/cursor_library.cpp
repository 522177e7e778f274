#include "Tessel/canvas/window/cursor_library.h"

#include <QImage>
#include <QPixmap>

#include "Brindle/cursor_loader.h"

CQtCursorLibrary::CQtCursorLibrary(const std::string& path) : m_loader(std::make_unique<CCursorLoader>(path)) {}

CQtCursorLibrary::~CQtCursorLibrary() = default;

CCursorHandle CQtCursorLibrary::LoadCursor(int id) {
    if (const auto found = m_cursors.find(id); found != m_cursors.end()) return found->second.get();
    CCursorImage image;
    if (!m_loader->Load(id, image)) return nullptr;
    // Alpha is 0 or 255, so the straight pixels are premultiplied ones too.
    const QImage pixels(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height,
                        image.width * 4, QImage::Format_ARGB32);
    auto cursor = std::make_unique<QCursor>(QPixmap::fromImage(pixels.copy()), image.hotX, image.hotY);
    const QCursor* handle = cursor.get();
    m_cursors.emplace(id, std::move(cursor));
    return handle;
}

CQtCursorLibrary& CQtCursorLibrary::Program() {
    // Kept to the end of the run, as the library itself stays loaded: the
    // editor's cursor table holds these handles.
    static auto* library = new CQtCursorLibrary();
    return *library;
}
