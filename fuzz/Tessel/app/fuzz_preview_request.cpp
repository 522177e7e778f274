// The preview server's request reader and its answers on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Tessel/app/preview_http.h"

// Answers the request whatever state the reader left it in, and traps when a complete request
// claims more bytes than the input held.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CHttpRequest request = ReadHttpRequest(bytes);
    static CPreviewFileTable table("00112233445566778899aabbccddeeff");
    // A static's initializer runs once, so later inputs reuse the table with its page already
    // registered.
    static bool registered = [] {
        table.Register("page.htm", "/nonexistent/page.htm");
        return true;
    }();
    (void)registered;
    CHttpResponse response = table.Answer(request);
    if (request.state == CHttpRequest::State::Complete && request.length > size) __builtin_trap();
    (void)CPreviewFileTable::ResponseHead(response.status, response.contentType, 0);
    return 0;
}
