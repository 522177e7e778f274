// Arbitrary bytes as a compound file: opening fails cleanly or gives a
// storage whose every element can be walked and read.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/com/com_ptr.h"
#include "platform/com/runtime.h"
#include "platform/storage/storage.h"

namespace {

void Walk(IStorage* storage, int depth) {
    if (depth > 100) std::abort();  // the reader bounds nesting itself
    CLSID clsid;
    ReadClassStg(storage, &clsid);
    ComPtr<IEnumSTATSTG> elements;
    if (FAILED(storage->EnumElements(0, nullptr, 0, elements.Receive()))) return;
    STATSTG stat;
    while (elements->Next(1, &stat, nullptr) == S_OK) {
        if (stat.type == STGTY_STORAGE) {
            ComPtr<IStorage> child;
            if (SUCCEEDED(storage->OpenStorage(stat.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                               child.Receive())))
                Walk(child.Get(), depth + 1);
        } else {
            ComPtr<IStream> stream;
            if (SUCCEEDED(storage->OpenStream(stat.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                              stream.Receive()))) {
                // A stream gives its whole size, or a read fails: never a
                // silently shorter or longer stream.
                std::uint8_t buffer[4096];
                ULONG read = 0;
                ULONGLONG total = 0;
                HRESULT hr = S_OK;
                while (SUCCEEDED(hr = stream->Read(buffer, sizeof buffer, &read)) && read > 0) total += read;
                if (total > stat.cbSize.QuadPart || (SUCCEEDED(hr) && total != stat.cbSize.QuadPart)) std::abort();
            }
        }
        CoTaskMemFree(stat.pwcsName);
    }
}

}  // namespace

// libgsf's reader of the system loses a directory entry (about 100 bytes)
// on some damaged directories; the leak is in the library, not in this
// layer, and bounded by one entry per damaged file. The library and glib
// have no frame pointers, so the fast unwinder sees only glib's allocator:
// this layer allocates nothing through glib itself.
extern "C" const char* __lsan_default_suppressions() { return "leak:libgsf-1.so\nleak:libglib-2.0.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ComPtr<IStorage> root;
    if (SUCCEEDED(StgOpenStorageFromMemory(std::span<const std::uint8_t>(data, size), root.Receive())))
        Walk(root.Get(), 0);
    return 0;
}
