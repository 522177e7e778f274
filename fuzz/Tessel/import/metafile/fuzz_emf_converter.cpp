// Plays the input as an EMF file on a converter. Checks: no access outside
// the bytes and no undefined behaviour (sanitizers); a malformed file ends
// with a read failure (code 2), never another exception.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "Tessel/import/metafile/emf_converter.h"
#include "Tessel/import/vector/vector_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    CEmfConverter converter("", "", 70);
    const std::span<const uint8_t> file(data, size);
    try {
        converter.ReadHeader(file);
        converter.PlayRecords(file);
    } catch (const CXMFException& e) {
        if (e.GetCode() != XmfError::ReadSource) std::abort();
    }
    return 0;
}
