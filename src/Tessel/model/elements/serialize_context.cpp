/*
 * Keeps one lazily created context for the process and, for each thread, an optional library
 * pointer that takes precedence over the context's own. Element constructors take their id parts
 * from the two globals through StampElement.
 */
#include "Tessel/model/elements/serialize_context.h"

#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/library.h"

#include <new>

std::int32_t g_processId = 0;
std::int32_t g_documentStamp = 0;

namespace {
CSerializeContext* g_context = nullptr;
thread_local CLibrary* t_threadLibrary = nullptr;
}  // namespace

CSerializeContext::CSerializeContext() : currentLibrary(new CLibrary) {}

CSerializeContext::~CSerializeContext() { delete currentLibrary; }

CSerializeContext* CSerializeContext::Instance() {
    if (!g_context) {
        try {
            g_context = new CSerializeContext;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return g_context;
}

void CSerializeContext::FreeInstance() {
    delete g_context;
    // Without this reset Instance() would hand out the destroyed context.
    g_context = nullptr;
}

int CSerializeContext::CompareVersion(std::uint8_t major, std::uint8_t minor) const {
    // Packs both bytes into one number so that a single comparison orders them: 1.62 becomes 65598
    // and 2.60 becomes 131132, so the major number decides first.
    const std::uint32_t mine = std::uint32_t(majorVersion) * 65536u + minorVersion;
    const std::uint32_t given = std::uint32_t(major) * 65536u + minor;
    return mine < given ? -1 : mine == given ? 0 : 1;
}

void CSerializeContext::StampElement(CElement* element) {
    element->elementId = CElementId(g_processId, g_documentStamp, 0);
}

CLibrary* CSerializeContext::GetCurrentLibrary() const { return t_threadLibrary ? t_threadLibrary : currentLibrary; }

CLibrary* CSerializeContext::GetThreadLibrary() { return t_threadLibrary; }

CLibrary* CSerializeContext::SetThreadLibrary(CLibrary* library) {
    CLibrary* previous = t_threadLibrary;
    t_threadLibrary = library;
    return previous;
}
